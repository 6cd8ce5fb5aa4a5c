// Dialogs from templates: layout in dialog units, the modal loop, the keyboard interface,
// the default dialog procedure and the dialog item calls.
#include <cstring>
#include <functional>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Each test but one sets a handler with t::OnDialog before it calls WinDlgBox, since WinDlgBox
// returns only once the dialog has ended. The handler does its checks while the dialog is open and
// must also bring about its end, by dismissing or destroying it or by causing a command that ends
// it.
class DialogsTest : public PmTest {};

// The size of the dialog's font in pixels, which fixes its dialog units: four horizontal units
// make one average character width, eight vertical units one line height. With an average of 6 and
// a height of 16, the template point 10, 8 lies at 10 * 6 / 4 = 15 and 8 * 16 / 8 = 16.
struct DialogUnits {
    LONG average;
    LONG height;
};

// Measures the font through the dialog's own presentation space, so that the expected positions
// follow whatever font the dialog uses and no pixel numbers are fixed in the tests.
DialogUnits UnitsOf(HWND hwndDlg)
{
    const HPS hps = WinGetPS(hwndDlg);
    FONTMETRICS fm;
    EXPECT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    return {fm.lAveCharWidth, fm.lMaxBaselineExt};
}

} // namespace

TEST_F(DialogsTest, ControlsStandWhereTheTemplatePutsThem)
{
    // Positions and sizes in dialog units, as the template ID_DIALOG gives them; a change to the
    // template must be repeated here. The y values count upwards from the lower edge.
    struct Row {
        const char *name;
        USHORT id;
        SHORT x, y, cx, cy;
    } const rows[] = {
        {"push button", ID_OK, 10, 8, 40, 14},
        {"entry field", ID_ENTRY, 10, 80, 100, 8},
        {"radio button", ID_RADIO2, 124, 46, 70, 10},
        {"list box", ID_LIST, 10, 30, 100, 40},
        {"group box", ID_GROUPBOX, 120, 28, 80, 50},
    };
    t::OnDialog([&](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, ID_DIALOG);
        const DialogUnits u = UnitsOf(hwndDlg);
        // With a unit of zero every expected position would be zero too, and the comparisons below
        // would prove nothing.
        ASSERT_GT(u.average, 0);
        ASSERT_GT(u.height, 0);
        RECTL client;
        ASSERT_TRUE(WinQueryWindowRect(hwndDlg, &client));
        // The template's client area is 210 by 110 units. The product is taken before the
        // division, so that the fraction is dropped only once: with an average of 7 this gives
        // 1470 / 4 = 367, where 210 / 4 * 7 would give 364.
        EXPECT_EQ(client.xRight, 210 * u.average / 4);
        EXPECT_EQ(client.yTop, 110 * u.height / 8);
        for (const Row &row : rows) {
            SWP swp;
            ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(hwndDlg, row.id), &swp)) << row.name;
            EXPECT_EQ(swp.x, row.x * u.average / 4) << row.name;
            EXPECT_EQ(swp.y, row.y * u.height / 8) << row.name;
            EXPECT_EQ(swp.cx, row.cx * u.average / 4) << row.name;
            EXPECT_EQ(swp.cy, row.cy * u.height / 8) << row.name;
        }
        // An icon static of size 0 x 0 takes the icon's own size at its template position.
        SWP icon;
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(hwndDlg, ID_ICONSTATIC), &icon));
        // The icon's 4 by 4 are pixels and are not scaled by the font, while its position below is
        // still converted from dialog units.
        EXPECT_EQ(icon.cx, 4);
        EXPECT_EQ(icon.cy, 4);
        EXPECT_EQ(icon.y, 90 * u.height / 8);
        // The 7 has no meaning of its own; it must come back as the result of WinDlgBox.
        WinDismissDlg(hwndDlg, 7);
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr), 7);
}

TEST_F(DialogsTest, InitDialogBringsTheCreationParameterAndTheTitleShows)
{
    // Only the address counts: it is passed as the last argument of WinDlgBox and must arrive
    // unchanged in mp2 of WM_INITDLG.
    int data = 0;
    t::OnDialog([&](HWND hwndDlg, USHORT) {
        char title[64];
        EXPECT_EQ(WinQueryWindowText(hwndDlg, sizeof title, title), SHORT(std::strlen("Test Dialog")));
        EXPECT_STREQ(title, "Test Dialog");
        const HWND bar = WinWindowFromID(hwndDlg, FID_TITLEBAR);
        ASSERT_NE(bar, 0u);
        // The text is set on the title bar control but read back from the dialog window, which
        // shows that the two answer with one and the same title.
        EXPECT_TRUE(WinSetWindowText(bar, const_cast<PSZ>("Renamed")));
        WinQueryWindowText(hwndDlg, sizeof title, title);
        EXPECT_STREQ(title, "Renamed");
        WinDismissDlg(hwndDlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, &data);
    const std::vector<Received> init = LogOf(WM_INITDLG);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].mp2, &data);
    EXPECT_EQ(LogOf(WM_INITDLG)[0].hwnd, Log().front().hwnd) << "WM_INITDLG is the first message";
}

// No action here calls WinDismissDlg: the WM_COMMAND it causes must end the dialog. The command's
// id is therefore checked twice, in the message and as the result of WinDlgBox, and the low word
// of mp2 tells where the command came from.
TEST_F(DialogsTest, KeysAndCommandsEndTheDialog)
{
    struct Row {
        const char *name;
        std::function<void(HWND)> act;
        USHORT result;
        USHORT source;
    } const rows[] = {
        {"Enter in the entry field presses the default button",
         [](HWND dlg) {
             WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_ENTRY));
             t::PressKey(dlg, t::Key::Enter);
         },
         ID_OK, CMDSRC_PUSHBUTTON},
        {"Enter on a focused push button presses it",
         [](HWND dlg) {
             // The focus is put on a button other than the default one, so that the result tells
             // the focused button from ID_OK, which Enter gives in the row above.
             WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_CANCEL));
             t::PressKey(dlg, t::Key::Enter);
         },
         ID_CANCEL, CMDSRC_PUSHBUTTON},
        {"Escape gives DID_CANCEL", [](HWND dlg) { t::PressKey(dlg, t::Key::Escape); }, DID_CANCEL, CMDSRC_OTHER},
        {"a command of the program ends it with its id",
         [](HWND dlg) { WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(1234), MPFROM2SHORT(CMDSRC_OTHER, FALSE)); },
         1234, CMDSRC_OTHER},
        {"BM_CLICK on a push button",
         [](HWND dlg) { WinSendDlgItemMsg(dlg, ID_CANCEL, BM_CLICK, MPVOID, MPVOID); }, ID_CANCEL,
         CMDSRC_PUSHBUTTON},
        {"the window manager's close posts DID_CANCEL", [](HWND dlg) { t::CloseFromSystemMenu(dlg); }, DID_CANCEL,
         CMDSRC_OTHER},
    };
    for (const Row &row : rows) {
        // The count of commands below must cover this row alone.
        Log().clear();
        t::OnDialog([&](HWND hwndDlg, USHORT) { row.act(hwndDlg); });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr), row.result) << row.name;
        const std::vector<Received> commands = LogOf(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << row.name;
        EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), row.result) << row.name;
        EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), row.source) << row.name;
    }
}

TEST_F(DialogsTest, AutomaticRadioButtonsAreExclusiveWithinTheirGroup)
{
    t::OnDialog([&](HWND dlg, USHORT) {
        auto checked = [dlg](USHORT id) { return SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, MPVOID, MPVOID)); };
        // The check box and the first radio button are set beforehand, so that the click on the
        // third has one mark to clear within the group and one outside it to leave alone.
        WinSendDlgItemMsg(dlg, ID_CHECK, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        WinSendDlgItemMsg(dlg, ID_RADIO1, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        // Drops whatever the preparation logged, so that the single WM_CONTROL expected below can
        // only stem from the click.
        Log().clear();
        WinSendDlgItemMsg(dlg, ID_RADIO3, BM_CLICK, MPVOID, MPVOID);
        EXPECT_EQ(checked(ID_RADIO1), 0);
        EXPECT_EQ(checked(ID_RADIO2), 0);
        EXPECT_EQ(checked(ID_RADIO3), 1);
        EXPECT_EQ(checked(ID_CHECK), 1) << "a check box of another group keeps its state";
        const std::vector<Received> controls = LogOf(WM_CONTROL);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(SHORT1FROMMP(controls[0].mp1), ID_RADIO3);
        EXPECT_EQ(SHORT2FROMMP(controls[0].mp1), BN_CLICKED);
        EXPECT_EQ(HWNDFROMMP(controls[0].mp2), WinWindowFromID(dlg, ID_RADIO3));

        // The arrow keys move within the group and check what they reach, wrapping at the end.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_RADIO3));
        // The third button is the last of the group, so Down wraps to the first, and Up from there
        // wraps back to the third.
        t::PressKey(dlg, t::Key::Down);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), WinWindowFromID(dlg, ID_RADIO1));
        EXPECT_EQ(checked(ID_RADIO1), 1);
        EXPECT_EQ(checked(ID_RADIO3), 0);
        t::PressKey(dlg, t::Key::Up);
        EXPECT_EQ(checked(ID_RADIO3), 1);

        // Tab into the group lands on its checked button; Tab again leaves the group.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_ENTRY));
        // The third button is checked again at this point, so Tab must pass by the first two
        // buttons to reach it.
        t::PressKey(dlg, t::Key::Tab);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), WinWindowFromID(dlg, ID_RADIO3));
        t::PressKey(dlg, t::Key::Tab);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), WinWindowFromID(dlg, ID_CHECK));
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

// The dialog is placed from its owner's lower left corner plus the template's offset of 20, 20
// units. With an average width of 6 the offset is 30 pixels and the client 315 wide: from 100 it
// ends near 445, but from 700 it would end near 1045, beyond the screen's 800, so it is moved left
// until its right edge is at 800.
TEST_F(DialogsTest, TheDialogStandsRelativeToItsOwnerAndStaysOnTheScreen)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    struct Row {
        const char *name;
        SHORT frameX, frameY;
        bool clampedRight;
    } const rows[] = {
        {"inside the screen", 100, 150, false},
        {"pushed back from the right edge", 700, 150, true},
    };
    for (const Row &row : rows) {
        WinSetWindowPos(frame, NULLHANDLE, row.frameX, row.frameY, 300, 200, SWP_MOVE | SWP_SIZE);
        SWP owner;
        // The move may take effect only later, so the dialog is not opened before the frame
        // reports the new position; otherwise it could be placed from the old one.
        ASSERT_TRUE(t::RunUntil([&] {
            WinQueryWindowPos(frame, &owner);
            return owner.x == row.frameX && owner.y == row.frameY;
        })) << row.name;
        t::OnDialog([&](HWND dlg, USHORT) {
            const DialogUnits u = UnitsOf(dlg);
            SWP swp;
            // The position is read once the dialog is shown.
            t::RunUntil([&] {
                WinQueryWindowPos(dlg, &swp);
                return swp.fs & SWP_SHOW;
            });
            // The client fills the frame below its menu, so their lower left corners meet but for
            // the frame's border.
            const LONG border = 8;
            EXPECT_NEAR(swp.y, row.frameY + 20 * u.height / 8, border) << row.name;
            if (row.clampedRight)
                EXPECT_EQ(swp.x + swp.cx, 800) << row.name;
            else
                EXPECT_NEAR(swp.x, row.frameX + 20 * u.average / 4, border) << row.name;
            WinDismissDlg(dlg, 0);
        });
        WinDlgBox(HWND_DESKTOP, client, LogDlgProc, 0, ID_DIALOG, nullptr);
    }
}

// When a dialog or a message box closes, the window that was active before it is active
// again and has its focus back, with or without a window manager to hand it back.
TEST_F(DialogsTest, TheWindowActiveBeforeADialogOrABoxIsActiveAgainAfterIt)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    ASSERT_NE(frame, 0u);
    // The window is brought to the front, as a user or the window manager does.
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    struct Row {
        const char *name;
        std::function<void()> open; // opens the modal window and closes it again
    } const rows[] = {
        {"a dialog",
         [client] {
             t::OnDialog([](HWND dlg, USHORT) {
                 // Waits until a control of the dialog has the focus. If the dialog were dismissed
                 // sooner, the focus might never have left the client, and the check after the row
                 // would pass without anything having been given back.
                 EXPECT_TRUE(t::RunUntil([dlg] { return WinQueryWindow(WinQueryFocus(HWND_DESKTOP, FALSE), QW_PARENT, FALSE) == dlg; }));
                 WinDismissDlg(dlg, 0);
             });
             WinDlgBox(HWND_DESKTOP, client, LogDlgProc, 0, ID_DIALOG, nullptr);
         }},
        {"a message box",
         [client] {
             t::OnMessageBox([client](const t::MessageBoxRecord &) {
                 // The handler makes no use of a window handle for the box, so it waits only for
                 // the focus to leave the client, for the same reason as in the dialog's row.
                 EXPECT_TRUE(t::RunUntil([client] { return WinQueryFocus(HWND_DESKTOP, FALSE) != client; }));
                 return USHORT(MBID_OK);
             });
             WinMessageBox(HWND_DESKTOP, client, const_cast<PSZ>("Text"), const_cast<PSZ>("Caption"), 0, MB_OK);
         }},
    };
    for (const Row &row : rows) {
        // Every row starts with the focus in the client, whatever the row before left behind.
        WinSetFocus(HWND_DESKTOP, client);
        ASSERT_TRUE(t::RunUntil([client] { return WinQueryFocus(HWND_DESKTOP, FALSE) == client; })) << row.name;
        row.open();
        EXPECT_TRUE(t::RunUntil([client] { return WinQueryFocus(HWND_DESKTOP, FALSE) == client; }, 2000))
            << row.name << ": the focus is back in the window";
    }
}

TEST_F(DialogsTest, ADialogDestroyedInItsLoopEndsItWithDidError)
{
    // The window is destroyed without a result having been set by WinDismissDlg, yet WinDlgBox
    // must leave its loop and answer DID_ERROR.
    t::OnDialog([](HWND dlg, USHORT) { WinDestroyWindow(dlg); });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr), DID_ERROR);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, 4321, nullptr), DID_ERROR) << "no such template";
}

TEST_F(DialogsTest, ADialogDismissedDuringInitDialogDoesNotRun)
{
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP,
                        [](HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
                            // The dismissal comes while WM_INITDLG is still being handled, before
                            // the modal loop, so its result 42 must be kept until WinDlgBox
                            // returns. A procedure of its own stands in for LogDlgProc to dismiss
                            // at that very moment.
                            if (msg == WM_INITDLG) {
                                WinDismissDlg(hwnd, 42);
                                return MRFROMSHORT(FALSE);
                            }
                            return WinDefDlgProc(hwnd, msg, mp1, mp2);
                        },
                        0, ID_DIALOG, nullptr),
              42);
}

namespace {

// Answers the focused window's id and not its handle, so that a walk can be compared with a list
// of template ids.
USHORT FocusId()
{
    return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP, FALSE), QWS_ID);
}

// The ids that get the focus, one per key press.
std::vector<USHORT> FocusWalk(HWND dlg, t::Key key, size_t presses)
{
    std::vector<USHORT> ids;
    // The id is noted after each press, so the control where the walk starts is listed only if the
    // walk comes back to it.
    for (size_t i = 0; i < presses; ++i) {
        t::PressKey(dlg, key);
        ids.push_back(FocusId());
    }
    return ids;
}

} // namespace

TEST_F(DialogsTest, TabAndBacktabVisitEveryStopAndWrapRound)
{
    using Ids = std::vector<USHORT>;
    // Each list is as long as the dialog has stops and ends with ID_OK, so its last press proves
    // the wrap: six presses in the first row, five in the last, where the disabled entry field
    // drops out.
    struct Row {
        const char *name;
        USHORT idDlg;
        USHORT checked;  // the radio button checked before the walk
        USHORT disabled; // a control disabled before the walk, or 0
        Ids tab;         // from the OK button on
        Ids backtab;     // from the OK button on
    } const rows[] = {
        {"a group whose stop is its first button lands on its checked button", ID_DIALOG, ID_RADIO3, 0,
         {ID_CANCEL, ID_ENTRY, ID_RADIO3, ID_CHECK, ID_LIST, ID_OK},
         {ID_LIST, ID_CHECK, ID_RADIO3, ID_ENTRY, ID_CANCEL, ID_OK}},
        {"the checked first button is the group's stop", ID_DIALOG, ID_RADIO1, 0,
         {ID_CANCEL, ID_ENTRY, ID_RADIO1, ID_CHECK, ID_LIST, ID_OK},
         {ID_LIST, ID_CHECK, ID_RADIO1, ID_ENTRY, ID_CANCEL, ID_OK}},
        {"buttons that are stops of their own are each visited", ID_STOPS, ID_RADIO2, 0,
         {ID_CANCEL, ID_LIST, ID_RADIO1, ID_RADIO2, ID_RADIO3, ID_OK},
         {ID_RADIO3, ID_RADIO2, ID_RADIO1, ID_LIST, ID_CANCEL, ID_OK}},
        {"a disabled stop is passed over", ID_DIALOG, ID_RADIO2, ID_ENTRY,
         {ID_CANCEL, ID_RADIO2, ID_CHECK, ID_LIST, ID_OK},
         {ID_LIST, ID_CHECK, ID_RADIO2, ID_CANCEL, ID_OK}},
    };
    for (const Row &row : rows) {
        t::OnDialog([&](HWND dlg, USHORT) {
            WinSendDlgItemMsg(dlg, row.checked, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
            if (row.disabled)
                WinEnableWindow(WinWindowFromID(dlg, row.disabled), FALSE);
            WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_OK));
            EXPECT_EQ(FocusWalk(dlg, t::Key::Tab, row.tab.size()), row.tab) << row.name;
            // This walk also starts at the OK button, because the Tab walk before it ended there.
            EXPECT_EQ(FocusWalk(dlg, t::Key::BackTab, row.backtab.size()), row.backtab) << row.name;
            // Unlike the arrow keys, Tab must only move the focus. In the row with ID_STOPS it
            // passes over unchecked buttons, and checking one of them would have cleared
            // ID_RADIO2.
            EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(dlg, row.checked, BM_QUERYCHECK, MPVOID, MPVOID)), 1)
                << row.name << ": Tab checks nothing";
            WinDismissDlg(dlg, 0);
        });
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, row.idDlg, nullptr);
    }
}

TEST_F(DialogsTest, F1AsksTheDialogForHelpAndTheDefaultAsksItsOwner)
{
    HWND client = 0;
    CreateMainWindow(&client);
    t::OnDialog([&](HWND dlg, USHORT) {
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ID_ENTRY));
        Log().clear();
        t::PressKey(dlg, t::Key::F1);
        const std::vector<Received> help = LogOf(WM_HELP);
        // One key press gives two messages, in this order: the dialog gets the request first, then
        // the client window, which is the owner passed to WinDlgBox below.
        ASSERT_EQ(help.size(), 2u);
        EXPECT_EQ(help[0].hwnd, dlg);
        EXPECT_EQ(help[1].hwnd, client) << "WinDefDlgProc hands the request to the owner";
        EXPECT_EQ(SHORT1FROMMP(help[0].mp2), CMDSRC_ACCELERATOR);
        EXPECT_EQ(WinWindowFromID(dlg, ID_ENTRY), WinQueryFocus(HWND_DESKTOP, FALSE)) << "the focus stays";
        WinDismissDlg(dlg, 0);
    });
    // The 0 is the handler's own dismissal value, given after the checks.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, LogDlgProc, 0, ID_DIALOG, nullptr), 0) << "the dialog stays open";
}
