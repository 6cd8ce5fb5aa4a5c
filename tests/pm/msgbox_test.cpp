// Message boxes: their buttons and answers, what they show, the records a test reads, and
// the alarms.
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Each test runs a box through one blocking call. WinMessageBox returns after the box has closed,
// so whatever concerns the open box is checked inside the handler given to OnMessageBox, where
// OpenBox, Key and ButtonLabelled reach the Qt widget. What outlasts the box, such as its owner,
// style and answer, is read afterwards from MessageBoxes. The handler's lambdas capture locals by
// reference, which holds because the blocking call ends before those locals do.
class MessageBoxTest : public PmTest {};

// Returns the answer once the box is closed, so a handler must be installed before the call. The
// casts are needed because PSZ points to non-const characters.
USHORT Show(const char *text, USHORT style, HWND owner = HWND_DESKTOP)
{
    return WinMessageBox(HWND_DESKTOP, owner, const_cast<PSZ>(text), const_cast<PSZ>("Synchronize Directories"), 0,
                         style);
}

// Gives null both when no modal widget is active and when the active one is of another class,
// because qobject_cast checks the type. It finds a box only while that box is open.
QMessageBox *OpenBox()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// Delivers the press straight to the target and returns after it was handled, so the result does
// not depend on keyboard focus or on an event loop. No release follows; the press alone has to do
// the work.
void Key(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Compares the whole label, mnemonic mark included: "&Yes" finds the button and "Yes" does not. A
// label that no button bears gives null.
QPushButton *ButtonLabelled(QMessageBox *box, const char *label)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QString::fromLatin1(label))
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

TEST_F(MessageBoxTest, WithoutAHandlerTheFirstButtonAnswersAndTheBoxIsRecorded)
{
    // No handler is installed here, so the expected answer is the first button the style names,
    // for example MBID_ABORT for MB_ABORTRETRYIGNORE.
    struct Row {
        const char *name;
        USHORT style;
        USHORT answer;
    } const rows[] = {
        {"OK", MB_OK | MB_ICONEXCLAMATION, MBID_OK},
        {"Yes and No", MB_YESNO | MB_ICONQUESTION, MBID_YES},
        {"OK and Cancel", MB_OKCANCEL, MBID_OK},
        {"Retry and Cancel", MB_RETRYCANCEL, MBID_RETRY},
        {"Abort, Retry and Ignore", MB_ABORTRETRYIGNORE, MBID_ABORT},
        {"Cancel", MB_CANCEL, MBID_CANCEL},
        {"Enter", MB_ENTER, MBID_ENTER},
    };
    for (const Row &row : rows) {
        // Without this the records of earlier rows would stay and the count of one below would
        // hold for the first row alone.
        t::ClearRecords();
        // The owner is an arbitrary number, not a window made by this test; it serves to show that
        // the record keeps the value as it was passed.
        EXPECT_EQ(Show(row.name, row.style, 0x12345), row.answer) << row.name;
        const std::vector<t::MessageBoxRecord> boxes = t::MessageBoxes();
        // This must be fatal, because the lines below index the first record.
        ASSERT_EQ(boxes.size(), 1u) << row.name;
        EXPECT_EQ(boxes[0].hwndOwner, 0x12345u) << row.name;
        EXPECT_EQ(boxes[0].text, row.name) << row.name;
        EXPECT_EQ(boxes[0].caption, "Synchronize Directories") << row.name;
        EXPECT_EQ(boxes[0].style, row.style) << row.name;
        EXPECT_EQ(boxes[0].answer, row.answer) << row.name;
    }
}

TEST_F(MessageBoxTest, TheBoxAnswersTheButtonThatClosesIt)
{
    struct Row {
        const char *name;
        USHORT style;
        // Runs while the box is open and has to leave it closed by a button. It returns void,
        // which lets a row use the fatal ASSERT macros.
        std::function<void(QMessageBox *)> act;
        USHORT answer;
    } const rows[] = {
        {"Yes clicked", MB_YESNO | MB_ICONQUESTION, [](QMessageBox *box) { ButtonLabelled(box, "&Yes")->click(); },
         MBID_YES},
        {"No clicked", MB_YESNO | MB_ICONQUESTION, [](QMessageBox *box) { ButtonLabelled(box, "&No")->click(); },
         MBID_NO},
        {"Escape without a Cancel button answers No", MB_YESNO, [](QMessageBox *box) { Key(box, Qt::Key_Escape); },
         MBID_NO},
        {"Escape answers Cancel", MB_YESNOCANCEL, [](QMessageBox *box) { Key(box, Qt::Key_Escape); }, MBID_CANCEL},
        {"Enter presses the default button", MB_YESNO | MB_DEFBUTTON2,
         [](QMessageBox *box) { Key(box, Qt::Key_Return); }, MBID_NO},
        {"Escape does not abort", MB_ABORTRETRYIGNORE,
         [](QMessageBox *box) {
             // Three buttons without Cancel give Escape nothing to answer, so the box must survive
             // the key. The row then closes it with Retry, and MBID_RETRY proves that the key
             // press left no answer behind.
             Key(box, Qt::Key_Escape);
             ASSERT_EQ(OpenBox(), box) << "still open";
             ButtonLabelled(box, "&Retry")->click();
         },
         MBID_RETRY},
    };
    for (const Row &row : rows) {
        t::OnMessageBox([&](const t::MessageBoxRecord &) {
            QMessageBox *box = OpenBox();
            // An ASSERT would not compile in this lambda, since it returns without a value where
            // USHORT is expected. The check is therefore an EXPECT followed by a test for null.
            EXPECT_NE(box, nullptr) << row.name;
            if (box)
                row.act(box);
            // The rows expect the answer of the button that closed the box, so this value must not
            // come through. For "Yes clicked" the result is MBID_YES, not MBID_ERROR.
            return USHORT(MBID_ERROR);
        });
        EXPECT_EQ(Show(row.name, row.style), row.answer) << row.name;
        // Records pile up over the rows here, so the latest one belongs to this row.
        EXPECT_EQ(t::MessageBoxes().back().answer, row.answer) << row.name;
    }
}

TEST_F(MessageBoxTest, TheBoxShowsItsTextAsWrittenAndBlocksItsOwner)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    // Drops the messages of the window's creation, so that the search for WM_COMMAND at the end
    // covers just the time from here on.
    Log().clear();
    t::OnMessageBox([&](const t::MessageBoxRecord &record) {
        QMessageBox *box = OpenBox();
        EXPECT_NE(box, nullptr);
        if (box) {
            // The byte C4 passed below is a horizontal line in code page 437, which is U+2500, or
            // E2 94 80 in UTF-8. The line breaks must arrive unchanged as well.
            EXPECT_EQ(box->text(), QString::fromUtf8("Synch in progress\n\nDo you really want to close? \xE2\x94\x80"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Synchronize Directories"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
        }
        EXPECT_EQ(record.hwndOwner, client);
        // Tries the owner's menu while the box is still open. Were the owner not blocked, the
        // client would log a WM_COMMAND and the last check would fail.
        t::ChooseMenuItem(frame, ID_OPEN);
        // No button was pressed in this handler, so its return value becomes the box's answer,
        // which the call below expects.
        return USHORT(MBID_NO);
    });
    EXPECT_EQ(Show("Synch in progress\n\nDo you really want to close? \xC4", MB_YESNO | MB_ICONQUESTION, client), MBID_NO);
    EXPECT_TRUE(LogOf(WM_COMMAND).empty()) << "the owner's menu took no input while the box was open";
}

TEST_F(MessageBoxTest, TheBoxFitsItsCaptionAndStandsCentredOverItsOwnerOnTheScreen)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // In the last row the window spans x from -300 to 100 and y from -250 to 50, counted from the
    // lower left corner. Its centre lies at (-100, -100), off the screen, so a box cannot be
    // centred there and yet be visible; that row checks the screen limits alone.
    struct Row {
        const char *name;
        SHORT x, y;         // the main window's position; its size is 400 x 300
        bool fromDialog;    // the box is owned by a dialog of the main window
        bool ofDesktop;     // the box is owned by the desktop
        bool centred;       // else only kept on the screen
    } const rows[] = {
        {"over the main window", 100, 150, false, false, true},
        {"over a dialog", 100, 150, true, false, true},
        {"of the desktop", 100, 150, false, true, true},
        {"the main window reaching past the screen's lower left corner", -300, -250, false, false, false},
    };
    for (const Row &row : rows) {
        WinSetWindowPos(frame, NULLHANDLE, row.x, row.y, 400, 300, SWP_MOVE | SWP_SIZE);
        // The new position may not be reported at once, so the test waits for it. A failure is
        // fatal, because the expected centre is computed from this position.
        ASSERT_TRUE(t::RunUntil([&] {
            SWP swp;
            WinQueryWindowPos(frame, &swp);
            return swp.x == row.x && swp.y == row.y;
        })) << row.name;
        // Opens one box for the given owner and checks its place from within the handler. It is
        // shared by the rows that own the box by the client and those that own it by a dialog.
        auto check = [&](HWND owner) {
            SWP over{};
            // The zeroed x and y matter for the desktop, where just the width and height are
            // filled in.
            if (row.ofDesktop) {
                over.cx = static_cast<SHORT>(screen.width());
                over.cy = static_cast<SHORT>(screen.height());
            } else {
                // A box owned by the client is centred over the whole main window, so the frame is
                // measured in place of the client. A dialog is measured itself.
                WinQueryWindowPos(owner == client ? frame : owner, &over);
            }
            // Stays false if the handler never runs; the check after the call then fails instead
            // of passing with nothing examined.
            bool shown = false;
            t::OnMessageBox([&](const t::MessageBoxRecord &) {
                SWP box{};
                shown = t::QueryMessageBoxPos(&box);
                // The caption is measured in bold, which gives a wider lower bound than the plain
                // font usually would. Three font heights are added for the buttons.
                QFont bold = QApplication::font();
                bold.setBold(true);
                const QFontMetrics metrics(bold);
                EXPECT_GE(box.cx, metrics.horizontalAdvance(QStringLiteral("Synchronize Directories - Defaults")) +
                                      3 * metrics.height())
                    << row.name << ": room for the caption and the title bar's buttons";
                if (row.centred) {
                    // The tolerance of 2 absorbs the halves lost in integer division: a width of
                    // 301 gives 150, not 150.5, and the owner's size can lose a half too.
                    EXPECT_NEAR(box.x + box.cx / 2, over.x + over.cx / 2, 2) << row.name;
                    EXPECT_NEAR(box.y + box.cy / 2, over.y + over.cy / 2, 2) << row.name;
                }
                // The screen limits apply to centred boxes as well, so these four checks stand
                // outside the condition.
                EXPECT_GE(box.x, 0) << row.name;
                EXPECT_GE(box.y, 0) << row.name;
                EXPECT_LE(box.x + box.cx, screen.width()) << row.name;
                EXPECT_LE(box.y + box.cy, screen.height()) << row.name;
                return USHORT(MBID_OK);
            });
            WinMessageBox(HWND_DESKTOP, row.ofDesktop ? HWND_DESKTOP : owner, const_cast<PSZ>("Done."),
                          const_cast<PSZ>("Synchronize Directories - Defaults"), 0, MB_OK);
            EXPECT_TRUE(shown) << row.name;
            // The query must fail now that the box is closed. It may use the variable again
            // because the expected position is no longer needed.
            EXPECT_FALSE(t::QueryMessageBoxPos(&over)) << row.name << ": the box is gone";
        };
        if (row.fromDialog) {
            // WinDlgBox blocks, so the box is opened from this handler while the dialog runs. The
            // dialog is awaited until visible before it is measured, and dismissed last, which
            // lets WinDlgBox return and the loop go on.
            t::OnDialog([&](HWND dlg, USHORT) {
                t::RunUntil([&] { return WinIsWindowVisible(dlg); });
                check(dlg);
                WinDismissDlg(dlg, 0);
            });
            WinDlgBox(HWND_DESKTOP, client, LogDlgProc, 0, ID_DIALOG, nullptr);
        } else {
            check(client);
        }
    }
}

TEST_F(MessageBoxTest, AlarmsAreRecordedInOrder)
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    // Comparing whole vectors checks the order and the number of the alarms together.
    EXPECT_EQ(t::Alarms(), (std::vector<USHORT>{WA_ERROR, WA_NOTE}));
    // The same call that empties the message box records must empty the alarms too.
    t::ClearRecords();
    EXPECT_TRUE(t::Alarms().empty());
}
