// The test seam: handlers for the next message box or dialog, records of what was shown,
// drawn and sounded, running the event loop until a condition holds, and input as a user
// gives it.
#include "pm_private.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <atomic>
#include <deque>

namespace os2pm {
namespace {

// Set by test::Enable; atomic, as the check of the window thread reads it on any thread.
std::atomic<bool> g_testMode{false};
// Handlers and records: the window thread only (the thread the test runs on), no lock.
int g_handlerDepth = 0;
std::deque<test::MessageBoxHandler> g_boxHandlers;
std::deque<test::DialogHandler> g_dialogHandlers;
std::vector<test::MessageBoxRecord> g_boxes;
std::vector<USHORT> g_alarms;
std::vector<test::DrawnText> g_drawn;
std::vector<test::DrawnCursor> g_cursors;

// The widget that takes a user's keys in hwnd's window: its focus widget, else the window.
QWidget *KeyTarget(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return nullptr;
    QWidget *top = widget->window();
    if (IsBlocked(top))
        return nullptr;
    if (QWidget *focus = top->focusWidget())
        return focus;
    return top;
}

void SendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QPointer<QWidget> guard = target;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(guard, &release);
}

void SendMouse(QWidget *target, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The list box as a user sees it: the item scrolled into view, and the point at its middle in
// the widget that takes the clicks.
QWidget *ListForClick(HWND hwnd, SHORT index, QPoint &at)
{
    QWidget *list = WidgetOf(hwnd);
    if (!list || IsBlocked(list) || !list->isEnabled())
        return nullptr;
    return ListBoxItemPoint(hwnd, index, at);
}

} // namespace

bool TestMode()
{
    return g_testMode;
}

bool HandlerRunning()
{
    return g_handlerDepth > 0;
}

bool RunDialogHandler(HWND hwndDlg, USHORT idDlg)
{
    if (g_dialogHandlers.empty())
        return false;
    test::DialogHandler handler = std::move(g_dialogHandlers.front());
    g_dialogHandlers.pop_front();
    ++g_handlerDepth;
    handler(hwndDlg, idDlg);
    --g_handlerDepth;
    return true;
}

bool TakeMessageBoxHandler(std::function<USHORT(const test::MessageBoxRecord &)> &handler)
{
    if (g_boxHandlers.empty())
        return false;
    handler = std::move(g_boxHandlers.front());
    g_boxHandlers.pop_front();
    return true;
}

size_t RecordMessageBox(const test::MessageBoxRecord &record)
{
    g_boxes.push_back(record);
    return g_boxes.size() - 1;
}

void SetMessageBoxAnswer(size_t index, USHORT answer)
{
    if (index < g_boxes.size())
        g_boxes[index].answer = answer;
}

void RecordAlarm(USHORT type)
{
    g_alarms.push_back(type);
}

void RecordDrawnText(HPS hps, HWND hwnd, const std::string &text, LONG x, LONG y)
{
    if (g_testMode)
        g_drawn.push_back(test::DrawnText{hps, hwnd, text, x, y});
}

void RecordDrawnCursor(HWND hwnd, SHORT index, LONG x, LONG y, LONG cx, LONG cy)
{
    if (g_testMode)
        g_cursors.push_back(test::DrawnCursor{hwnd, index, x, y, cx, cy});
}

} // namespace os2pm

namespace os2pm::test {

/* Puts the layer into test mode: boxes go to the queued handlers or answer with their first
   button, alarms and drawn strings are recorded, and a dialog left open with nothing happening
   aborts the test with a message naming it. */
void Enable()
{
    g_testMode = true;
}

/* Queues a handler for the next message box that opens; it runs inside the box's loop. */
void OnMessageBox(MessageBoxHandler handler)
{
    g_boxHandlers.push_back(std::move(handler));
}

/* Queues a handler for the next dialog that opens; it runs inside the dialog's loop once the
   dialog is shown and WM_INITDLG has run. */
void OnDialog(DialogHandler handler)
{
    g_dialogHandlers.push_back(std::move(handler));
}

/* The boxes shown, in the order they opened, each with the answer that closed it. */
std::vector<MessageBoxRecord> MessageBoxes()
{
    return g_boxes;
}

/* The frame controls that the window manager was asked for. */
ULONG FrameControls(HWND hwnd)
{
    if (hwnd == NULLHANDLE) {
        QWidget *box = OpenMessageBox();
        return box ? FrameControlsOf(box) : 0;
    }
    Window *window = Find(hwnd);
    if (!window || !window->widget || (window->kind != Kind::Frame && window->kind != Kind::Dialog))
        return 0;
    return FrameControlsOf(window->widget);
}

/* The text that a static's label shows. */
std::string ShownText(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (window && window->kind == Kind::Static)
        if (auto *label = dynamic_cast<QLabel *>(window->widget.data()))
            return ToCp437(label->text());
    return window ? window->text : std::string();
}

/* A window's tooltip. */
std::string ToolTip(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    return widget ? ToCp437(widget->toolTip()) : std::string();
}

/* The frame of the open message box in the platform's coordinates. */
BOOL QueryMessageBoxPos(PSWP pswp)
{
    QWidget *box = OpenMessageBox();
    if (!pswp || !box)
        return FALSE;
    const QRect frame = box->frameGeometry();
    pswp->fs = SWP_SHOW;
    pswp->cx = static_cast<SHORT>(frame.width());
    pswp->cy = static_cast<SHORT>(frame.height());
    pswp->x = static_cast<SHORT>(frame.x());
    pswp->y = static_cast<SHORT>(ParentHeight(nullptr) - frame.y() - frame.height());
    pswp->hwndInsertBehind = NULLHANDLE;
    pswp->hwnd = NULLHANDLE;
    return TRUE;
}

/* The strings drawn with GpiCharStringAt, in order. */
std::vector<DrawnText> DrawnTexts()
{
    return g_drawn;
}

/* The cursors that list boxes with the focus drew, in order. */
std::vector<DrawnCursor> DrawnCursors()
{
    return g_cursors;
}

/* The alarms sounded, in order. */
std::vector<USHORT> Alarms()
{
    return g_alarms;
}

/* Forgets the boxes, alarms, strings and cursors recorded so far. */
void ClearRecords()
{
    g_boxes.clear();
    g_alarms.clear();
    g_drawn.clear();
    g_cursors.clear();
}

/* Runs the event loop, posted messages included, until done() holds or timeoutMs have
   passed. A short timer wakes the loop now and then, so that a condition that another thread
   changes without posting anything is seen as well. */
bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (!Initialized())
        return done();
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&timedOut] { timedOut = true; });
    deadline.start(timeoutMs);
    QTimer wake;
    wake.start(10);
    EnterNestedLoop();
    bool ok = true;
    while (!done()) {
        if (timedOut) {
            ok = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    LeaveNestedLoop();
    return ok;
}

/* Handles every event and posted message that is waiting, and what they post in turn. */
void ProcessPending()
{
    if (!Initialized())
        return;
    EnterNestedLoop();
    for (int round = 0; round < 1000; ++round) {
        const unsigned long before = DeliveredCount();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (DeliveredCount() == before)
            break;
    }
    LeaveNestedLoop();
}

/* Presses and releases a key in the window that has the focus in hwnd's top-level window,
   through Qt's key events, so the controls and the dialog react as to a keyboard. A window
   that a modal window blocks takes no keys. */
void PressKey(HWND hwnd, Key key)
{
    QWidget *target = KeyTarget(hwnd);
    if (!target)
        return;
    switch (key) {
    case Key::Enter:
        SendKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        break;
    case Key::Escape:
        SendKey(target, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        break;
    case Key::Tab:
        SendKey(target, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        break;
    case Key::BackTab:
        SendKey(target, Qt::Key_Backtab, Qt::ShiftModifier, QString());
        break;
    case Key::Space:
        SendKey(target, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        break;
    case Key::Up:
        SendKey(target, Qt::Key_Up, Qt::NoModifier, QString());
        break;
    case Key::Down:
        SendKey(target, Qt::Key_Down, Qt::NoModifier, QString());
        break;
    case Key::Left:
        SendKey(target, Qt::Key_Left, Qt::NoModifier, QString());
        break;
    case Key::Right:
        SendKey(target, Qt::Key_Right, Qt::NoModifier, QString());
        break;
    case Key::Home:
        SendKey(target, Qt::Key_Home, Qt::NoModifier, QString());
        break;
    case Key::End:
        SendKey(target, Qt::Key_End, Qt::NoModifier, QString());
        break;
    case Key::F1:
        SendKey(target, Qt::Key_F1, Qt::NoModifier, QString());
        break;
    }
}

/* Types code page 437 text into a window (an entry field), which gets the focus first as a
   click would give it. Each character is one key press, so the field's limits apply. */
void TypeText(HWND hwnd, const char *pszCp437)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget || !pszCp437 || IsBlocked(widget) || !widget->isEnabled())
        return;
    widget->setFocus(Qt::MouseFocusReason);
    for (const char *p = pszCp437; *p; ++p)
        SendKey(widget, 0, Qt::NoModifier, FromCp437(p, 1));
}

/* Clicks an item with the mouse, after scrolling it into view. An item that cannot be shown
   (a list box without room, or one that a modal window blocks) gets no click. */
void ClickListItem(HWND hwndListBox, SHORT index)
{
    QPoint at;
    QPointer<QWidget> viewport = ListForClick(hwndListBox, index, at);
    if (!viewport)
        return;
    SendMouse(viewport, QEvent::MouseButtonPress, at);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, at);
}

/* Double-clicks an item as a mouse does: press, release, double click, release. */
void DoubleClickListItem(HWND hwndListBox, SHORT index)
{
    QPoint at;
    QPointer<QWidget> viewport = ListForClick(hwndListBox, index, at);
    if (!viewport)
        return;
    SendMouse(viewport, QEvent::MouseButtonPress, at);
    SendMouse(viewport, QEvent::MouseButtonRelease, at);
    SendMouse(viewport, QEvent::MouseButtonDblClick, at);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, at);
}

/* Chooses a menu item as a click does: nothing happens for a disabled item, an item under a
   disabled submenu, or a frame that a modal dialog or box blocks. */
void ChooseMenuItem(HWND hwndFrame, USHORT id)
{
    const HWND menu = WinWindowFromID(hwndFrame, FID_MENU);
    if (menu)
        TriggerMenuItem(menu, id);
}

/* Closes a frame as the window manager does: a real close event, which the frame turns into
   WM_CLOSE. A frame that a modal window blocks gets none, as with a real window manager. */
void CloseFromSystemMenu(HWND hwndFrame)
{
    QWidget *widget = WidgetOf(hwndFrame);
    if (!widget || IsBlocked(widget))
        return;
    widget->window()->close();
}

} // namespace os2pm::test
