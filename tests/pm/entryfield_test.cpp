// The entry field: what can be typed (code page 437 only, up to the limit), EN_CHANGE, and
// its text read back cut to the buffer.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>
#include <string>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

class EntryFieldTest : public PmTest {};

// Reads the field through its dialog. The result holds code page 437 bytes, one for each
// character, and not UTF-8.
std::string TextOf(HWND dlg)
{
    char text[300];
    WinQueryDlgItemText(dlg, ID_ENTRY, sizeof text, text);
    return text;
}

// Each call opens a new dialog, so text and limit start afresh. The dialog is dismissed after the
// body, which therefore must not close it.
void InDialog(const std::function<void(HWND dlg, HWND field)> &body)
{
    t::OnDialog([&](HWND dlg, USHORT) {
        body(dlg, WinWindowFromID(dlg, ID_ENTRY));
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

// A key press that carries a Unicode character, as a keyboard layout delivers it.
void TypeUnicode(HWND field, const QString &text)
{
    QWidget *widget = WidgetFor(field);
    ASSERT_NE(widget, nullptr);
    // One event is sent for each UTF-16 unit, which suits characters that need only one. The key
    // code is 0, so the event's text alone says what was typed.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

TEST_F(EntryFieldTest, TypingStopsAtTheTextLimit)
{
    struct Row {
        const char *name;
        int limit; // 0: the field's own default
        const char *typed;
        const char *expected;
    } const rows[] = {
        {"within the limit", 10, "abc", "abc"},
        {"exactly the limit", 5, "abcde", "abcde"},
        {"beyond the limit", 5, "abcdefgh", "abcde"},
        {"the default limit of 32", 0, "0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    };
    for (const Row &row : rows) {
        InDialog([&](HWND dlg, HWND field) {
            // A limit of 0 sends no message and leaves the field's default in force. In that row
            // 40 digits are typed and the first 32 stay.
            if (row.limit) {
                EXPECT_EQ(WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(row.limit), MPVOID), MRFROMSHORT(TRUE));
            }
            t::TypeText(field, row.typed);
            EXPECT_EQ(TextOf(dlg), row.expected) << row.name;
        });
    }
}

TEST_F(EntryFieldTest, OnlyCharactersOfCodePage437CanBeTyped)
{
    InDialog([&](HWND dlg, HWND field) {
        WinSetFocus(HWND_DESKTOP, field);
        // ü and the line character are in the code page; the euro sign and a CJK character are not.
        TypeUnicode(field, QString::fromUtf8("\xC3\xBC\xE2\x82\xAC\xE2\x94\x80\xE4\xB8\xAD"));
        // Four characters are typed and two bytes remain. A refused character leaves no substitute
        // and does not stop the one after it: the line character still arrives after the euro
        // sign.
        EXPECT_EQ(TextOf(dlg), "\x81\xC4");
    });
}

TEST_F(EntryFieldTest, TypingNotifiesTheOwner)
{
    InDialog([&](HWND, HWND field) {
        Log().clear();
        t::TypeText(field, "ab");
        int changes = 0;
        // The field may send other notifications as well, so only EN_CHANGE from this field is
        // counted: one for each of the two characters.
        for (const Received &r : LogOf(WM_CONTROL))
            if (SHORT1FROMMP(r.mp1) == ID_ENTRY && SHORT2FROMMP(r.mp1) == EN_CHANGE)
                ++changes;
        EXPECT_EQ(changes, 2);
        // Asking also resets the flag, so the second query answers FALSE although the text is
        // still there.
        EXPECT_EQ(WinSendMsg(field, EM_QUERYCHANGED, MPVOID, MPVOID), MRFROMSHORT(TRUE));
        EXPECT_EQ(WinSendMsg(field, EM_QUERYCHANGED, MPVOID, MPVOID), MRFROMSHORT(FALSE));
    });
}

TEST_F(EntryFieldTest, QueryDlgItemTextCutsToTheBuffer)
{
    InDialog([&](HWND dlg, HWND) {
        // The two escapes are single bytes of code page 437, so the text is six bytes long. A hex
        // digit right after an escape would become part of it; the p does not.
        ASSERT_TRUE(WinSetDlgItemText(dlg, ID_ENTRY, const_cast<PSZ>("\x8E\xC4path")));
        ExpectCutToTheBuffer("\x8E\xC4path", [dlg](SHORT cchMax, PCH pchBuffer) {
            return LONG(WinQueryDlgItemText(dlg, ID_ENTRY, cchMax, pchBuffer));
        });
        GuardedBuffer buffer(8);
        EXPECT_EQ(WinQueryDlgItemText(dlg, 4321, SHORT(buffer.size()), buffer.data()), 0) << "no such control";
        // A failed query still writes an empty string, so the caller's buffer can be read
        // afterwards.
        EXPECT_EQ(buffer[0], '\0');
    });
}
