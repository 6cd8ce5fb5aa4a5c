// The window layer's seam for tests. A test says what happens when a message box or a
// dialog opens, acting through the same Win* calls that a user's keys and clicks cause,
// and reads back every box that was shown. Nothing here sleeps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "os2.h"

namespace os2pm::test {

struct MessageBoxRecord {
    HWND hwndOwner;
    std::string text;    // code page 437, as passed
    std::string caption; // code page 437, as passed
    USHORT style;
    USHORT answer; // the MBID_* that closed the box
};

// Answers one message box: returns the MBID_* of the button that closes it.
using MessageBoxHandler = std::function<USHORT(const MessageBoxRecord &box)>;
// Acts on one dialog once it has opened (after WM_INITDLG), inside its modal loop.
using DialogHandler = std::function<void(HWND hwndDlg, USHORT idDlg)>;

// Puts the layer into test mode. A message box with no handler queued is then answered
// with its first button (MBID_OK or MBID_YES) and recorded; a modal loop that runs on
// with nothing left to do aborts the test with a message instead of hanging.
OS2_API void Enable();

// Handlers are queued and each serves the next box or dialog that opens, in order.
OS2_API void OnMessageBox(MessageBoxHandler handler);
OS2_API void OnDialog(DialogHandler handler);

// Every message box shown since Enable or the last ClearRecords, in order.
OS2_API std::vector<MessageBoxRecord> MessageBoxes();
// The frame controls (FCF_TITLEBAR, FCF_SYSMENU, FCF_MINBUTTON, FCF_MAXBUTTON, FCF_SIZEBORDER)
// that the window manager was asked to give a frame or dialog (on an X server, as the window
// holds them); 0 for other windows. For the open message box, pass NULLHANDLE.
OS2_API ULONG FrameControls(HWND hwnd);
// What a static text shows now (code page 437), which may be shorter than its window text,
// and its tooltip ("" when it has none).
OS2_API std::string ShownText(HWND hwnd);
OS2_API std::string ToolTip(HWND hwnd);
// Where the message box that is open stands: its frame's position (y upwards from the
// screen's lower left corner) and size, as WinQueryWindowPos gives a frame's. FALSE when no
// box is shown (a box without a handler is answered unseen).
OS2_API BOOL QueryMessageBoxPos(PSWP pswp);
// One string drawn with GpiCharStringAt, or a line that a list box drew (hps NULLHANDLE): where
// its baseline starts, y upwards from the lower left corner of the window (a list box's line
// starts left of it when the list is scrolled sideways). Each paint records what it draws.
struct DrawnText {
    HPS hps;
    HWND hwnd;
    std::string text; // code page 437, as passed
    LONG x;
    LONG y;
};

// Every string drawn since Enable or the last ClearRecords, in order.
OS2_API std::vector<DrawnText> DrawnTexts();
// The cursor that a list box with the focus drew: the item it stands on (LIT_NONE in an empty
// list, where it frames the first line) and its rectangle, its lower left corner counted
// upwards from the list's lower left corner. Each paint that covers it records it.
struct DrawnCursor {
    HWND hwnd;
    SHORT index;
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
};
// Every cursor drawn since Enable or the last ClearRecords, in order.
OS2_API std::vector<DrawnCursor> DrawnCursors();
// Every WinAlarm sounded (WA_* values), in order.
OS2_API std::vector<USHORT> Alarms();
OS2_API void ClearRecords();

// Runs the event loop, handling posted messages as they come, until done() answers true.
// Answers false if it has not after timeoutMs of waiting (a failing test, not a hang).
OS2_API bool RunUntil(const std::function<bool()> &done, int timeoutMs = 20000);
// Handles every event and posted message that is already waiting, then returns.
OS2_API void ProcessPending();

// Input as a user gives it.
enum class Key { Enter, Escape, Tab, BackTab, Space, Up, Down, Left, Right, Home, End, F1 };
OS2_API void PressKey(HWND hwnd, Key key);           // to the window that has the focus in hwnd's window
OS2_API void TypeText(HWND hwnd, const char *pszCp437); // into an entry field
OS2_API void ClickListItem(HWND hwndListBox, SHORT index);       // select: LN_SELECT
OS2_API void DoubleClickListItem(HWND hwndListBox, SHORT index); // LN_SELECT then LN_ENTER
OS2_API void ChooseMenuItem(HWND hwndFrame, USHORT id);          // as a click on the menu item
OS2_API void CloseFromSystemMenu(HWND hwndFrame);                 // the window manager's close

} // namespace os2pm::test
