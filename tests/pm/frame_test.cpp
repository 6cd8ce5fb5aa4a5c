// Standard frames: creation and WM_CREATE, the frame's parts, closing, sizing, icons, and
// child windows placed with y upwards.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstring>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

class FrameTest : public PmTest {};

const char *const kRefusingClass = "PmTestRefusesClose";
// A window procedure has no access to the test object, so the count is global. The test sets it to
// 0 before it closes the frame.
int g_closes = 0;

MRESULT EXPENTRY RefuseCloseProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // WM_CLOSE is answered here and never reaches the default procedure, so nothing ends the
    // message loop or the window.
    if (msg == WM_CLOSE) {
        ++g_closes;
        return MRESULT(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

TEST_F(FrameTest, TheClientHearsWmCreateBeforeTheCallReturnsAndFindsItsFrame)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(client, 0u);
    ASSERT_FALSE(Log().empty());
    // The log already has entries when the creation call has returned, and the first is the
    // client's WM_CREATE.
    EXPECT_EQ(Log().front().msg, WM_CREATE);
    EXPECT_EQ(Log().front().hwnd, client);
    // The windows form a chain: the desktop is the frame's parent and the frame is the client's.
    // In the other direction the client is found by its fixed id, FID_CLIENT.
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT, FALSE), frame);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT, FALSE), HWND_DESKTOP);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    EXPECT_TRUE(WinIsWindowVisible(frame));

    const HWND title = WinWindowFromID(frame, FID_TITLEBAR);
    ASSERT_NE(title, 0u);
    // The text is set on the title bar and read from the frame. It is 13 bytes long: twelve for
    // the word and its space, and one for the accented letter.
    ASSERT_TRUE(WinSetWindowText(title, const_cast<PSZ>("Synchronize \x84")));
    GuardedBuffer text(40);
    EXPECT_EQ(WinQueryWindowText(frame, SHORT(text.size()), text.data()), 13);
    EXPECT_STREQ(text.data(), "Synchronize \x84");
    // Qt's title is Unicode, so the byte 0x84 of code page 437 must show there as the letter ä.
    EXPECT_EQ(WidgetFor(frame)->windowTitle(), QString::fromUtf8("Synchronize \xC3\xA4"));
}

TEST_F(FrameTest, AMissingMenuResourceFailsTheCall)
{
    ULONG flags = FCF_TITLEBAR | FCF_MENU;
    // The handle starts as 1, not 0, so the last check can show that the failing call wrote to it.
    HWND client = 1;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, const_cast<PSZ>(kClientClass), nullptr, 0, 0, 999, &client),
              0u);
    EXPECT_EQ(client, 0u);
}

TEST_F(FrameTest, TheWindowManagersCloseReachesTheProcedure)
{
    // The class must exist before a frame can name it for its client. Its procedure counts closes
    // instead of writing to the log.
    ASSERT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kRefusingClass), RefuseCloseProc, 0, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_SHELLPOSITION;
    HWND client = 0;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, const_cast<PSZ>(kRefusingClass),
                                          nullptr, 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    // The count is reset after creation, so it covers only the close that follows.
    g_closes = 0;
    t::CloseFromSystemMenu(frame);
    EXPECT_EQ(g_closes, 1);
    EXPECT_TRUE(WinIsWindow(hab, frame)) << "the procedure refused, so the frame stays";
    EXPECT_TRUE(WinIsWindowVisible(frame));
}

TEST_F(FrameTest, TheDefaultAnswerToCloseEndsTheMessageLoop)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    t::CloseFromSystemMenu(frame);
    // The close is asked of the frame but handled by the client, which is where a program's
    // procedure can refuse it.
    ASSERT_EQ(LogOf(WM_CLOSE).size(), 1u);
    EXPECT_EQ(LogOf(WM_CLOSE)[0].hwnd, client);
    QMSG qmsg;
    // WinGetMsg returns FALSE for WM_QUIT but still fills in the message, so it can be checked
    // after the loop. The loop ends only if the default answer to WM_CLOSE led to that message.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

TEST_F(FrameTest, TheClientHearsItsNewSize)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    // SWP_SIZE alone makes the call ignore the position, so the two zeros do not move the frame.
    ASSERT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 0, 0, 400, 300, SWP_SIZE));
    RECTL rect;
    SWP swp;
    // The new size may arrive in several steps. The wait ends when the last WM_SIZE agrees with
    // the client's rectangle and the frame reports 400 x 300.
    ASSERT_TRUE(t::RunUntil([&] {
        WinQueryWindowRect(client, &rect);
        WinQueryWindowPos(frame, &swp);
        const std::vector<Received> sizes = LogOf(WM_SIZE);
        return !sizes.empty() && SHORT1FROMMP(sizes.back().mp2) == rect.xRight &&
               SHORT2FROMMP(sizes.back().mp2) == rect.yTop && swp.cx == 400 && swp.cy == 300;
    }));
    EXPECT_LE(rect.xRight, 400) << "the frame's border is part of its size";
    // The exact border is left open: the client may be 381 to 400 wide.
    EXPECT_GT(rect.xRight, 380);
    EXPECT_LT(rect.yTop, 300) << "the menu bar takes its share of the frame";
}

TEST_F(FrameTest, ChildrenArePlacedUpwardsAndKeepTheirDistanceFromTheBottom)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    // The 7 is the distance from the client's lower edge to the child's lower edge, not from the
    // top.
    const HWND child = WinCreateWindow(client, WC_LISTBOX, const_cast<PSZ>("Log"), WS_VISIBLE, 5, 7, 50, 20, client,
                                       HWND_BOTTOM, 50, nullptr, nullptr);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(WinWindowFromID(client, 50), child);
    EXPECT_EQ(WinQueryWindow(child, QW_OWNER, FALSE), client);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(child, &swp));
    EXPECT_EQ(swp.x, 5);
    EXPECT_EQ(swp.y, 7);
    EXPECT_EQ(swp.cx, 50);
    EXPECT_EQ(swp.cy, 20);
    // The old height is kept so that the wait below can tell when the resize has reached the
    // client.
    RECTL before;
    WinQueryWindowRect(client, &before);
    WinSetWindowPos(frame, NULLHANDLE, 0, 0, 500, 420, SWP_SIZE);
    ASSERT_TRUE(t::RunUntil([&] {
        RECTL now;
        WinQueryWindowRect(client, &now);
        return now.yTop != before.yTop;
    }));
    WinQueryWindowPos(child, &swp);
    // Counted from the top, the child has to move. In a client 300 high its upper edge is 273 from
    // the top, and in one 400 high it is 373, while y stays 7.
    EXPECT_EQ(swp.y, 7);
    // With SWP_MOVE the zeros are a real position, the lower left corner, unlike in the resize of
    // the frame above.
    WinSetWindowPos(child, NULLHANDLE, 0, 0, 30, 10, SWP_MOVE | SWP_SIZE);
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ(swp.x, 0);
    EXPECT_EQ(swp.y, 0);
    EXPECT_EQ(swp.cx, 30);
}

TEST_F(FrameTest, IconsAreSetAndQueried)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    const HPOINTER first = LONGFROMMR(WinSendMsg(frame, WM_QUERYICON, MPVOID, MPVOID));
    EXPECT_NE(first, 0u) << "FCF_ICON loads the resource";
    // A second load gives a different handle, so the query after WM_SETICON can tell the new icon
    // from the first.
    const HPOINTER other = WinLoadPointer(HWND_DESKTOP, 0, ID_MAIN);
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, first);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 999), 0u);
    WinSendMsg(frame, WM_SETICON, MPFROMLONG(other), MPVOID);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(frame, WM_QUERYICON, MPVOID, MPVOID)), other);
    EXPECT_TRUE(WinInvalidateRect(frame, nullptr, TRUE));
    // A pointer can be destroyed once; the second call reports FALSE for the handle that is gone.
    EXPECT_TRUE(WinDestroyPointer(other));
    EXPECT_FALSE(WinDestroyPointer(other));
}

TEST_F(FrameTest, DestroyingAFrameTellsAndDestroysItsClient)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    // Creation messages are dropped, so the only WM_DESTROY in the log is the one caused below.
    Log().clear();
    ASSERT_TRUE(WinDestroyWindow(frame));
    ASSERT_EQ(LogOf(WM_DESTROY).size(), 1u);
    EXPECT_EQ(LogOf(WM_DESTROY)[0].hwnd, client);
    // Destroying the frame takes the client along. Both handles are then invalid, and destroying
    // the frame again fails.
    EXPECT_FALSE(WinIsWindow(hab, client));
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinDestroyWindow(frame));
}

TEST_F(FrameTest, TheWindowManagerIsAskedForTheFrameControlsOfTheFlagsAlone)
{
    // The mask keeps the flags that concern the window manager. Menu, icon, shell position and
    // dialog border drop out, so the last row expects 0. FCF_MINMAX stands for both buttons.
    constexpr ULONG kControls = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SIZEBORDER;
    struct Row {
        const char *name;
        ULONG flags;
    } const rows[] = {
        {"the standard frame", FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_ICON},
        {"a title bar alone", FCF_TITLEBAR | FCF_SHELLPOSITION},
        {"a system menu and no buttons", FCF_TITLEBAR | FCF_SYSMENU | FCF_SHELLPOSITION},
        {"a border alone", FCF_DLGBORDER | FCF_SHELLPOSITION},
    };
    for (const Row &row : rows) {
        // The call takes a pointer to changeable flags, so each row's constant value is copied
        // first.
        ULONG flags = row.flags;
        HWND client = 0;
        const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, const_cast<PSZ>(kClientClass),
                                              const_cast<PSZ>(""), 0, 0, ID_MAIN, &client);
        ASSERT_NE(frame, 0u) << row.name;
        EXPECT_EQ(t::FrameControls(frame), row.flags & kControls) << row.name;
        WinDestroyWindow(frame);
    }
    // The calls nest: the open dialog sets a handler for the message box and then opens it. The
    // handler's MBID_OK closes the box, and only then is the dialog dismissed.
    t::OnDialog([](HWND dlg, USHORT) {
        EXPECT_EQ(t::FrameControls(dlg), FCF_TITLEBAR) << "a dialog with a title bar gets nothing else";
        t::OnMessageBox([](const t::MessageBoxRecord &) {
            // The handler receives no window handle, so NULLHANDLE is used to ask about the open
            // message box.
            EXPECT_EQ(t::FrameControls(NULLHANDLE), FCF_TITLEBAR) << "a message box";
            return USHORT(MBID_OK);
        });
        WinMessageBox(HWND_DESKTOP, dlg, const_cast<PSZ>("Text"), const_cast<PSZ>("Caption"), 0, MB_OK);
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

TEST_F(FrameTest, WindowsCarryTheProgramsName)
{
    // The X window class and the desktop entry that a dock looks for are the program's name.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("pm_tests"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("pm_tests"));
}
