// The list box: insertion order and sorting, item texts cut to the buffer, selection and
// the notifications of clicks and keys, and its own scroll bar.
#include <QWidget>

#include <cstring>
#include <string>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

class ListBoxTest : public PmTest {};

SHORT Insert(HWND list, SHORT where, const char *text)
{
    return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text))));
}

std::vector<std::string> Items(HWND list)
{
    std::vector<std::string> items;
    const SHORT count = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT i = 0; i < count; ++i) {
        char text[64];
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
        items.push_back(text);
    }
    return items;
}

std::vector<USHORT> Notifications(USHORT id)
{
    std::vector<USHORT> codes;
    for (const Received &r : LogOf(WM_CONTROL))
        if (SHORT1FROMMP(r.mp1) == id)
            codes.push_back(SHORT2FROMMP(r.mp1));
    return codes;
}

// Runs body inside the test dialog, with its list box, then ends the dialog.
void InDialog(const std::function<void(HWND dlg, HWND list)> &body)
{
    t::OnDialog([&](HWND dlg, USHORT) {
        body(dlg, WinWindowFromID(dlg, ID_LIST));
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

} // namespace

TEST_F(ListBoxTest, InsertsAtAnIndexAtTheEndAndInSortedPlace)
{
    struct Row {
        const char *name;
        SHORT where;
        const char *text;
        SHORT index;
    } const rows[] = {
        {"first at the end", LIT_END, "b", 0},
        {"second at the end", LIT_END, "d", 1},
        {"at index 0", 0, "a", 0},
        {"sorted between", LIT_SORTASCENDING, "C", 2},
        {"sorted after its case-folded equal", LIT_SORTASCENDING, "c", 3},
        {"an index past the end appends", 99, "z", 5},
        {"sorted before every other", LIT_SORTASCENDING, "0", 0},
    };
    InDialog([&](HWND, HWND list) {
        for (const Row &row : rows)
            EXPECT_EQ(Insert(list, row.where, row.text), row.index) << row.name;
        EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "a", "b", "C", "c", "d", "z"}));
        EXPECT_EQ(Insert(list, -5, "bad"), LIT_ERROR);
        EXPECT_EQ(WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID), MRFROMSHORT(TRUE));
        EXPECT_TRUE(Items(list).empty());
    });
}

TEST_F(ListBoxTest, ItemTextIsCopiedAndCutToTheBuffer)
{
    struct Row {
        const char *name;
        SHORT cchMax;
        USHORT answer;
        const char *expected;
    } const rows[] = {
        {"large", 32, 5, "H\x81llo"},
        {"exactly enough", 6, 5, "H\x81llo"},
        {"one too small", 5, 4, "H\x81ll"},
        {"room for the terminator only", 1, 0, ""},
    };
    InDialog([&](HWND, HWND list) {
        Insert(list, LIT_END, "H\x81llo");
        // The text was copied: changing the caller's buffer changes nothing.
        char mine[] = "Other";
        Insert(list, LIT_END, mine);
        std::strcpy(mine, "XXXXX");
        for (const Row &row : rows) {
            char buffer[40];
            std::memset(buffer, kSentinel, sizeof buffer);
            EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, row.cchMax), MPFROMP(buffer))),
                      row.answer)
                << row.name;
            EXPECT_STREQ(buffer, row.expected) << row.name;
            EXPECT_EQ(buffer[row.answer + 1], kSentinel) << row.name;
        }
        char buffer[4];
        std::memset(buffer, kSentinel, sizeof buffer);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 0), MPFROMP(buffer))), 0);
        EXPECT_EQ(buffer[0], kSentinel) << "no room, nothing written";
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), MPVOID)), 5);
        EXPECT_EQ(Items(list)[1], "Other");
    });
}

TEST_F(ListBoxTest, ClicksAndKeysSelectAndEnter)
{
    InDialog([&](HWND dlg, HWND list) {
        for (const char *text : {"one", "two", "three"})
            Insert(list, LIT_END, text);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)),
                  USHORT(LIT_NONE));
        Log().clear();
        t::ClickListItem(list, 1);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT}));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)), 1);
        EXPECT_EQ(HWNDFROMMP(LogOf(WM_CONTROL)[0].mp2), list);

        Log().clear();
        t::ClickListItem(list, 1);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT})) << "a click on the selected item";

        Log().clear();
        t::DoubleClickListItem(list, 2);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT, LN_ENTER}));

        // Enter in a list box is the list's: LN_ENTER, and the default button stays unpressed.
        Log().clear();
        WinSetFocus(HWND_DESKTOP, list);
        t::PressKey(dlg, t::Key::Enter);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_ENTER}));
        EXPECT_TRUE(LogOf(WM_COMMAND).empty());

        Log().clear();
        EXPECT_EQ(WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE)), MRFROMSHORT(TRUE));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)), 0);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT}));
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMSHORT(FALSE));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)),
                  USHORT(LIT_NONE));
    });
}

TEST_F(ListBoxTest, ArrowKeysStayInTheListAtItsEnds)
{
    // The list shares its group with two push buttons, so a key that it let go would move the
    // focus to them.
    struct Row {
        const char *name;
        std::vector<const char *> items;
        std::vector<t::Key> keys;
        SHORT selected;
    } const rows[] = {
        {"a single item is selected with Down", {"only"}, {t::Key::Down}, 0},
        {"a single item is selected with Up", {"only"}, {t::Key::Up}, 0},
        {"Up at the first item", {"a", "b", "c"}, {t::Key::Down, t::Key::Up, t::Key::Up, t::Key::Home}, 0},
        {"Down at the last item", {"a", "b", "c"}, {t::Key::End, t::Key::Down, t::Key::Down}, 2},
        {"Left and Right", {"a", "b"}, {t::Key::Down, t::Key::Left, t::Key::Right}, 0},
        {"an empty list", {}, {t::Key::Down, t::Key::Up}, LIT_NONE},
    };
    for (const Row &row : rows) {
        t::OnDialog([&](HWND dlg, USHORT) {
            const HWND list = WinWindowFromID(dlg, ID_LIST);
            for (const char *text : row.items)
                Insert(list, LIT_END, text);
            t::PressKey(dlg, t::Key::Tab);
            t::PressKey(dlg, t::Key::Tab);
            ASSERT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            for (t::Key key : row.keys) {
                t::PressKey(dlg, key);
                EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            }
            EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID))),
                      row.selected)
                << row.name;
            WinDismissDlg(dlg, 0);
        });
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_STOPS, nullptr);
    }
}

TEST_F(ListBoxTest, ItsOwnScrollBarAnswersTheRangeAndScrollsTheList)
{
    InDialog([&](HWND, HWND list) {
        for (int i = 0; i < 40; ++i)
            Insert(list, LIT_END, ("line " + std::to_string(i)).c_str());
        const HWND bar = WinWindowFromID(list, FID_VERTSCROLL);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(WinWindowFromID(list, FID_VERTSCROLL), bar) << "the same window each time";
        const MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID);
        EXPECT_EQ(SHORT1FROMMR(range), 0);
        const USHORT last = SHORT2FROMMR(range);
        EXPECT_GT(last, 0);
        EXPECT_LT(last, 40);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), 0);
        WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(last), MPVOID);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), last);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), last);
    });
}

TEST_F(ListBoxTest, ShowingAListWhoseUpdatesWereOffPaintsItAgain)
{
    InDialog([&](HWND, HWND list) {
        ASSERT_TRUE(WinEnableWindowUpdate(list, FALSE));
        EXPECT_FALSE(WinIsWindowVisible(list));
        Insert(list, LIT_END, "filled meanwhile");
        ASSERT_TRUE(WinShowWindow(list, TRUE));
        EXPECT_TRUE(WinIsWindowVisible(list));
        EXPECT_TRUE(WidgetFor(list)->updatesEnabled());
        ASSERT_TRUE(WinShowWindow(list, FALSE));
        EXPECT_FALSE(WinIsWindowVisible(list));
    });
}
