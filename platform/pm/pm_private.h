// Shared state of the window layer: the window table, text conversion, the posted-message
// machinery, presentation spaces and the test seam's hooks.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os2.h"
#include "os2/pmtest.h"

class QEventLoop;
class QPainter;
class QTimer;
struct xcb_connection_t;

namespace os2pm {

// What a handle stands for. Public classes get their own procedure; windows of registered
// classes run the procedure of their class.
enum class Kind { Client, Frame, Dialog, ListBox, EntryField, Button, Static, ScrollBar, TitleBar, Menu };

struct Window {
    HWND hwnd = NULLHANDLE;
    Kind kind = Kind::Client;
    QPointer<QWidget> widget;
    PFNWP proc = nullptr;
    std::string className;
    USHORT id = 0;
    HWND parent = NULLHANDLE; // HWND_DESKTOP for top-level windows
    HWND owner = NULLHANDLE;
    ULONG style = 0;
    uintptr_t user = 0;          // QWL_USER, pointer-sized
    std::vector<BYTE> words;     // the class's window words beyond QWL_USER
    std::vector<HWND> children;  // z-order, top first; dialog controls in template order
    std::string text;            // cp437 window text for kinds that keep it themselves
    bool created = false;        // WM_CREATE has returned
    bool ownsWidget = true;      // false for parts of another window (title bar, menu, scroll bar)
    QPainter *painter = nullptr; // set while the window paints
    QRect paintRect;             // what that paint covers, Qt coordinates
};

// The window table. All calls but Exists run on the window thread; Find, through which every
// window is reached, checks it.
HWND Register(Window window);
void Unregister(HWND hwnd); // the window and its children
Window *Find(HWND hwnd);
bool Exists(HWND hwnd); // any thread
HWND HandleOf(const QWidget *widget);   // the window of a widget or of its nearest parent
HWND OwnHandle(const QWidget *widget);  // the widget's own window only
Window *FindChild(HWND parent, USHORT id);
// A window and every window below it, parents before children.
void CollectSubtree(HWND hwnd, std::vector<HWND> &out);
std::vector<HWND> AllWindows();

// Widgets of the parent, or nullptr for the desktop.
QWidget *WidgetOf(HWND hwnd);

// Code page 437 <-> Unicode through the Control Program's table.
QString FromCp437(const char *psz);
QString FromCp437(const char *pch, size_t cch);
std::string ToCp437(const QString &text); // characters the code page lacks become '?'
bool IsCp437(const QString &text);
// Menu and button texts: "~" marks the mnemonic, Qt wants "&".
QString MnemonicText(const char *psz);
// Copies at most cchMax - 1 bytes and a NUL; answers the bytes copied without the NUL.
LONG CopyOut(const std::string &text, PCH buffer, LONG cchMax);

// Coordinates: the platform counts y upwards from the parent's lower left corner, which
// needs the parent's height (the screen's for a top-level window).
int ParentHeight(const QWidget *widget);
// A rectangle in the platform's coordinates as Qt places it in the parent.
QRect ToQtRect(const QWidget *parent, LONG x, LONG y, LONG cx, LONG cy);
// Keeps a window's frame (top left corner and size, Qt's screen coordinates) on the
// available part of the screen.
QPoint KeepOnScreen(QPoint topLeft, QSize size);

// Creation of windows of every class; the public classes build their widgets here.
// Dialogs add their controls in template order (appendInOrder), which is also their tab order.
HWND CreateWindowOf(HWND hwndParent, PSZ pszClass, PCSZ pszText, ULONG flStyle, SHORT x, SHORT y, SHORT cx,
                    SHORT cy, HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData,
                    HMODULE hmod = 0, bool appendInOrder = false);
// Gives the window the kind and procedure of its class (and a registered class's window
// words) and builds its widget; nullptr for a class that cannot be created here.
QWidget *CreateWidgetOfClass(Window &window, PSZ pszClass, QWidget *parentWidget, ULONG flStyle, const char *text,
                             HMODULE hmod);
// Gives the window the kind, procedure and window words of a registered class; false for a
// name that no program registered.
bool TakeRegisteredClass(Window &window, PSZ pszClass);
QWidget *CreateListBox(QWidget *parent, ULONG style);
QWidget *CreateEntryField(QWidget *parent, ULONG style);
QWidget *CreateButton(QWidget *parent, ULONG style, const char *text);
QWidget *CreateStatic(QWidget *parent, ULONG style, const char *text, HMODULE hmod);
QWidget *CreateScrollBar(QWidget *parent, ULONG style);
QWidget *CreateClientWidget(QWidget *parent);
MRESULT EXPENTRY ListBoxProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY EntryFieldProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ButtonProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY StaticProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ScrollBarProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MenuProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// A list box's own scroll bar, made a window on first request: FID_VERTSCROLL, or FID_HORZSCROLL
// for a list of style LS_HORZSCROLL.
HWND ListBoxScrollBar(HWND hwndListBox, USHORT id);
// The middle of a list box's item in the widget that takes its clicks, after scrolling it into
// view; nullptr when the list cannot show it.
QWidget *ListBoxItemPoint(HWND hwndListBox, SHORT index, QPoint &at);
// The title bar of a frame or dialog, made a window on first request.
HWND TitleBarOf(HWND hwndFrame);
void SetEntryFieldText(QWidget *widget, const std::string &text);
std::string EntryFieldText(QWidget *widget);
void SetButtonText(QWidget *widget, const std::string &text);
void SetStaticText(QWidget *widget, const std::string &text);
// The frame controls (FCF_TITLEBAR, FCF_SYSMENU, FCF_MINBUTTON, FCF_MAXBUTTON, FCF_SIZEBORDER)
// that the window manager is asked to give a top-level window, and nothing else; this makes
// the window's native window. FrameControlsOf answers what the window manager was told.
void SetFrameControls(QWidget *window, ULONG flControls);
ULONG FrameControlsOf(QWidget *window);
// Top-level window titles (frames and dialogs).
void SetTitle(Window &window, const std::string &text);
// Shows a window's text as its kind shows it.
void ApplyText(Window &window);

// The controls of hwndControl's group among its siblings: a group starts at a WS_GROUP
// control and runs to the next one.
std::vector<HWND> GroupOf(HWND hwndControl);
// Brings a list box's scroll range up to date with its items.
void SyncListBoxLayout(QWidget *listBox);
// Runs the paints of list boxes whose frame is due; called at every posted message, so that
// a stream of posts never holds painting back.
void PaintDueFrames();

// Notifications of controls go to their owner as WM_CONTROL.
void Notify(HWND hwndControl, USHORT notification);

// Modal state: windows blocked by an open modal dialog or box take no input.
bool IsBlocked(const QWidget *widget);
// Nested loops deliver posted messages at once; the outermost WinGetMsg queues them.
void EnterNestedLoop();
void LeaveNestedLoop();
// Counts posted messages delivered, so a test's stuck modal loop can be told from a busy one.
unsigned long DeliveredCount();
bool Initialized();
// True on the window thread: the thread of the toolkit's event loop, the only one that may
// touch windows and widgets.
bool OnWindowThread();
// Whether the toolkit's windows can be made: false where the layer was started for object
// windows only (WI_OBJECTWINDOWS), which runs the toolkit's event loop without its window
// system.
bool ToolkitWindows();
// Whether the toolkit's window system can start here (a display answers, or a platform
// that needs none was chosen); asked before the toolkit starts, as it cannot fail softly.
// The connection that asked stays open while the probe lives: an X server resets when its
// last client leaves and refuses connections meanwhile, so the probe is kept until the
// toolkit has connected.
class WindowSystemProbe {
public:
    WindowSystemProbe();
    ~WindowSystemProbe();
    WindowSystemProbe(const WindowSystemProbe &) = delete;
    WindowSystemProbe &operator=(const WindowSystemProbe &) = delete;
    bool CanStart() const { return m_canStart; }

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_canStart = false;
};

// Resources of a module (handle 0: the program).
const MENUDEF *FindMenu(HMODULE hmod, USHORT id);
const DLGTEMPLATEDEF *FindDialog(HMODULE hmod, USHORT id);
const ICONDEF *FindIcon(HMODULE hmod, USHORT id);

// Menus of frames.
QWidget *BuildMenuBar(QWidget *frame, const MENUDEF *menu, HWND hwndFrame);
bool TriggerMenuItem(HWND hwndMenu, USHORT id); // as a user's click: FALSE when it may not
// The id of the menu's help item (MIS_HELP), 0 when it has none; FALSE when that item is
// disabled, so that F1 does nothing where the item could not be chosen.
bool HelpItemOf(HWND hwndMenu, USHORT &id);

// Icons.
HPOINTER LoadIcon(HMODULE hmod, USHORT id);
QPixmap IconPixmap(HPOINTER hptr);

// Painting of clients: the drawing done outside a paint is shown at the next one.
void PaintPendingInk(Window &window, QPainter &painter);
void DropPresentationSpacesOf(HWND hwnd);

// Hides a modal dialog or box; when it was the active window, activeBefore (the window that
// was active as it opened) is activated again.
void HideModal(QWidget *modal, QWidget *activeBefore);

// The message box that is shown (the last one opened), or nullptr.
QWidget *OpenMessageBox();

// A dialog destroyed while its modal loop runs ends that loop with DID_ERROR.
void EndDialogLoop(HWND hwndDlg);

// Dialogs and the seam.
bool TestMode();
void RecordDrawnText(HPS hps, HWND hwnd, const std::string &text, LONG x, LONG y);
void RecordDrawnCursor(HWND hwnd, SHORT index, LONG x, LONG y, LONG cx, LONG cy);
bool RunDialogHandler(HWND hwndDlg, USHORT idDlg); // false when none was queued
// Runs the dialog's queued handler once its loop runs, and aborts the test, naming the
// dialog, when the loop sits with nothing happening for a long while.
void WatchDialogLoop(QEventLoop &loop, QTimer &watchdog, HWND hwndDlg, USHORT idDlg);
bool HandlerRunning();
bool TakeMessageBoxHandler(std::function<USHORT(const test::MessageBoxRecord &)> &handler);
size_t RecordMessageBox(const test::MessageBoxRecord &record);
void SetMessageBoxAnswer(size_t index, USHORT answer);
void RecordAlarm(USHORT type);
void ClearSwitchList();
void ClearIcons();
// Stops every timer (timers.cpp), as the window layer ends.
void ClearTimers();

// Profiles: the host paths of the user and the system profile, taken from the environment
// byte for byte, and the parts of a host path.
std::string UserProfilePath();
std::string SystemProfilePath();
std::string DirectoryOf(const std::string &path);
std::string LastNameOf(const std::string &path);

// A name by which Qt, which names files by text and turns it into bytes as UTF-8, reaches
// the file or directory at a host path that may hold any bytes. While the object lives,
// name() reaches that file; it is empty, with the host error in error(), when none could be
// made.
class QtFileName {
public:
    explicit QtFileName(const std::string &hostPath);
    ~QtFileName();
    QtFileName(const QtFileName &) = delete;
    QtFileName &operator=(const QtFileName &) = delete;
    const QString &name() const { return m_name; }
    int error() const { return m_error; }

private:
    QString m_name;
    std::string m_directory; // where a link of the object's own lies, if one was needed
    std::string m_link;
    int m_error = 0;
};

// Profiles: one change to an application's entries, in the form QSettings keeps them (the
// application and key already escaped for it). No key: the whole application goes.
struct IniChange {
    enum class Kind { String, Data, Remove };
    QString group;
    std::optional<QString> key;
    Kind kind = Kind::Remove;
    std::string bytes; // code page 437 text, or the data
};

// Writes a profile anew into outputFd from its old form (inputFd, -1 for none) and the
// changes: the sections of the applications that change go through QSettings (in scratch
// files in scratchDirectory), every other byte is copied unchanged, so that the work grows
// with the file only as a copy does. False with the host error when reading, writing or a
// scratch file failed.
bool RewriteProfile(int inputFd, int outputFd, const QString &scratchDirectory, const std::vector<IniChange> &changes,
                    int &error);

} // namespace os2pm
