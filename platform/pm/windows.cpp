// Window handles and classes: creation and destruction, relations, positions, texts,
// focus and window words.
#include "pm_private.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace os2pm {
namespace {

const char *const kHandleProperty = "os2pm.hwnd";

struct ClassInfo {
    PFNWP proc;
    ULONG style;
    USHORT cbWindowData;
};

std::mutex g_tableMutex;
std::unordered_map<HWND, std::unique_ptr<Window>> g_windows;
// Handles count up and are never reused, so a stale handle never names a new window.
HWND g_nextHandle = 0x00010000;
std::map<std::string, ClassInfo> g_classes;

bool OnWindowThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

void CollectSubtree(HWND hwnd, std::vector<HWND> &out)
{
    Window *window = Find(hwnd);
    if (!window)
        return;
    out.push_back(hwnd);
    for (HWND child : window->children)
        CollectSubtree(child, out);
}

// Takes a window and its children out of the table.
void Unregister(HWND hwnd)
{
    std::vector<HWND> subtree;
    CollectSubtree(hwnd, subtree);
    std::lock_guard lock(g_tableMutex);
    for (HWND h : subtree)
        g_windows.erase(h);
}

// A rectangle in the platform's coordinates as Qt places it in the parent.
QRect ToQtRect(const QWidget *parent, LONG x, LONG y, LONG cx, LONG cy)
{
    return QRect(x, ParentHeight(parent) - y - cy, cx, cy);
}

// Shows a window's text as its kind shows it.
void ApplyText(Window &window)
{
    switch (window.kind) {
    case Kind::Frame:
    case Kind::Dialog:
    case Kind::TitleBar:
        SetTitle(window, window.text);
        break;
    case Kind::EntryField:
        SetEntryFieldText(window.widget, window.text);
        break;
    case Kind::Button:
        SetButtonText(window.widget, window.text);
        break;
    case Kind::Static:
        SetStaticText(window.widget, window.text);
        break;
    case Kind::Client:
    case Kind::ListBox:
    case Kind::ScrollBar:
    case Kind::Menu:
        break;
    }
}

// The text that a window shows now (an entry field's as typed).
std::string CurrentText(const Window &window)
{
    if (window.kind == Kind::EntryField && window.widget)
        return EntryFieldText(window.widget);
    if (window.kind == Kind::TitleBar) {
        // The title bar shows its frame's text.
        Window *frame = Find(window.parent);
        return frame ? frame->text : window.text;
    }
    return window.text;
}

} // namespace

HWND Register(Window window)
{
    std::lock_guard lock(g_tableMutex);
    const HWND hwnd = g_nextHandle++;
    auto entry = std::make_unique<Window>(std::move(window));
    entry->hwnd = hwnd;
    if (entry->widget && entry->ownsWidget)
        entry->widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(hwnd));
    g_windows.emplace(hwnd, std::move(entry));
    return hwnd;
}

Window *Find(HWND hwnd)
{
    std::lock_guard lock(g_tableMutex);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second.get();
}

bool Exists(HWND hwnd)
{
    std::lock_guard lock(g_tableMutex);
    return g_windows.count(hwnd) != 0;
}

HWND HandleOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kHandleProperty);
        if (value.isValid() && Exists(value.value<quint32>()))
            return value.value<quint32>();
    }
    return NULLHANDLE;
}

HWND OwnHandle(const QWidget *widget)
{
    if (!widget)
        return NULLHANDLE;
    const QVariant value = widget->property(kHandleProperty);
    return value.isValid() ? value.value<quint32>() : NULLHANDLE;
}

Window *FindChild(HWND parent, USHORT id)
{
    Window *window = Find(parent);
    if (!window)
        return nullptr;
    for (HWND child : window->children) {
        Window *c = Find(child);
        if (c && c->id == id)
            return c;
    }
    return nullptr;
}

std::vector<HWND> GroupOf(HWND hwndControl)
{
    Window *control = Find(hwndControl);
    Window *parent = control ? Find(control->parent) : nullptr;
    if (!parent)
        return {hwndControl};
    std::vector<HWND> group;
    bool found = false;
    for (HWND sibling : parent->children) {
        Window *w = Find(sibling);
        if (!w || !w->ownsWidget)
            continue;
        if (w->style & WS_GROUP) {
            if (found)
                break;
            group.clear();
        }
        group.push_back(sibling);
        if (sibling == hwndControl)
            found = true;
    }
    return group;
}

std::vector<HWND> AllWindows()
{
    std::lock_guard lock(g_tableMutex);
    std::vector<HWND> all;
    for (const auto &entry : g_windows)
        all.push_back(entry.first);
    return all;
}

QWidget *WidgetOf(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP || hwnd == NULLHANDLE)
        return nullptr;
    Window *window = Find(hwnd);
    return window ? window->widget.data() : nullptr;
}

int ParentHeight(const QWidget *widget)
{
    if (widget)
        return widget->height();
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

HWND CreateWindowOf(HWND hwndParent, PSZ pszClass, PCSZ pszText, ULONG flStyle, SHORT x, SHORT y, SHORT cx,
                    SHORT cy, HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, HMODULE hmod,
                    bool appendInOrder)
{
    if (!OnWindowThread() || !pszClass)
        return NULLHANDLE;
    Window *parentWindow = nullptr;
    if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT) {
        parentWindow = Find(hwndParent);
        if (!parentWindow || !parentWindow->widget)
            return NULLHANDLE;
    }
    QWidget *parentWidget = parentWindow ? parentWindow->widget.data() : nullptr;
    const char *text = pszText ? pszText : "";

    Window window;
    window.id = id;
    window.style = flStyle;
    window.parent = parentWindow ? hwndParent : HWND_DESKTOP;
    window.owner = hwndOwner;
    window.text = text;
    QWidget *widget = nullptr;
    if (pszClass == WC_LISTBOX) {
        window.kind = Kind::ListBox;
        window.proc = ListBoxProc;
        widget = CreateListBox(parentWidget, flStyle);
    } else if (pszClass == WC_ENTRYFIELD) {
        window.kind = Kind::EntryField;
        window.proc = EntryFieldProc;
        widget = CreateEntryField(parentWidget, flStyle);
    } else if (pszClass == WC_BUTTON) {
        window.kind = Kind::Button;
        window.proc = ButtonProc;
        widget = CreateButton(parentWidget, flStyle, text);
    } else if (pszClass == WC_STATIC) {
        window.kind = Kind::Static;
        window.proc = StaticProc;
        widget = CreateStatic(parentWidget, flStyle, text, hmod);
    } else if (pszClass == WC_SCROLLBAR) {
        window.kind = Kind::ScrollBar;
        window.proc = ScrollBarProc;
        widget = CreateScrollBar(parentWidget, flStyle);
    } else {
        // Frames come from WinCreateStdWindow and dialogs from their templates; every other
        // public class number is not offered here.
        if ((reinterpret_cast<uintptr_t>(pszClass) >> 16) == 0xFFFF)
            return NULLHANDLE;
        auto it = g_classes.find(pszClass);
        if (it == g_classes.end())
            return NULLHANDLE;
        window.kind = Kind::Client;
        window.className = pszClass;
        window.proc = it->second.proc;
        window.words.assign(it->second.cbWindowData, 0);
        widget = CreateClientWidget(parentWidget);
    }
    window.widget = widget;
    widget->hide();
    if (window.kind == Kind::Static && cx == 0 && cy == 0) {
        // An icon static of size 0 x 0 takes the icon's own size.
        const QSize own = widget->sizeHint();
        widget->setGeometry(ToQtRect(parentWidget, x, y, own.width(), own.height()));
    } else {
        widget->setGeometry(ToQtRect(parentWidget, x, y, cx, cy));
    }
    if (flStyle & WS_DISABLED)
        widget->setEnabled(false);
    const HWND hwnd = Register(std::move(window));
    Window *created = Find(hwnd);
    if (created->kind == Kind::EntryField)
        ApplyText(*created);

    if (parentWindow) {
        auto &siblings = parentWindow->children;
        if (appendInOrder) {
            siblings.push_back(hwnd);
        } else if (hwndInsertBehind == HWND_BOTTOM) {
            siblings.push_back(hwnd);
            widget->lower();
        } else {
            siblings.insert(siblings.begin(), hwnd);
            widget->raise();
        }
    }

    if (created->kind == Kind::Client) {
        const MRESULT refuse = created->proc(hwnd, WM_CREATE, pCtlData, MPVOID);
        if (refuse) {
            WinDestroyWindow(hwnd);
            return NULLHANDLE;
        }
    }
    if (Window *again = Find(hwnd)) {
        again->created = true;
        if (flStyle & WS_VISIBLE)
            widget->show();
    }
    return hwnd;
}

} // namespace os2pm

using namespace os2pm;

/* Registers a window class for this process. A name registered again takes the new
   procedure and style, as the later registration is the one the program means. */
BOOL APIENTRY WinRegisterClass(HAB, PSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData)
{
    if (!pszClassName || !pfnWndProc || (reinterpret_cast<uintptr_t>(pszClassName) >> 16) == 0xFFFF)
        return FALSE;
    g_classes[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

/* Creates a window of a registered or public class. Coordinates count y upwards from the
   parent's lower left corner. WM_CREATE reaches a registered class's procedure before the
   call returns; a nonzero answer to it refuses the creation. Only the thread that called
   WinInitialize can own windows (Qt has one window thread). A new window goes on top of its
   siblings unless hwndInsertBehind is HWND_BOTTOM; groups of controls (from a WS_GROUP control
   to the next) follow that order, as on the original platform. */
HWND APIENTRY WinCreateWindow(HWND hwndParent, PSZ pszClass, PSZ pszName, ULONG flStyle, SHORT x, SHORT y,
                              SHORT cx, SHORT cy, HWND hwndOwner, HWND hwndInsertBehind, USHORT id,
                              PVOID pCtlData, PVOID)
{
    return CreateWindowOf(hwndParent, pszClass, pszName, flStyle, x, y, cx, cy, hwndOwner, hwndInsertBehind, id,
                          pCtlData);
}

/* Destroys a window and its children: each gets WM_DESTROY, parents before children, and
   its handle is dead before the call returns (WinPostMsg to it answers FALSE). A dialog
   destroyed inside its modal loop ends the loop, which answers DID_ERROR. */
BOOL APIENTRY WinDestroyWindow(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    std::vector<HWND> subtree;
    CollectSubtree(hwnd, subtree);
    for (HWND h : subtree) {
        Window *w = Find(h);
        if (w && w->proc && w->kind != Kind::TitleBar && w->kind != Kind::Menu)
            w->proc(h, WM_DESTROY, MPVOID, MPVOID);
    }
    window = Find(hwnd);
    if (!window)
        return TRUE;
    if (window->kind == Kind::Dialog)
        EndDialogLoop(hwnd);
    QPointer<QWidget> widget = window->widget;
    const bool owns = window->ownsWidget;
    if (Window *parent = Find(window->parent)) {
        auto &siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    for (HWND h : subtree)
        DropPresentationSpacesOf(h);
    Unregister(hwnd);
    if (widget && owns) {
        widget->hide();
        widget->deleteLater();
    }
    return TRUE;
}

/* Answers a window related to hwnd: its parent (HWND_DESKTOP for a top-level window), its
   owner, its top or bottom child, or its next or previous sibling in z-order. */
HWND APIENTRY WinQueryWindow(HWND hwnd, SHORT cmd, BOOL)
{
    Window *window = Find(hwnd);
    if (!window)
        return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return window->parent;
    case QW_OWNER:
    case QW_FRAMEOWNER:
        return window->owner;
    case QW_TOP:
        return window->children.empty() ? NULLHANDLE : window->children.front();
    case QW_BOTTOM:
        return window->children.empty() ? NULLHANDLE : window->children.back();
    case QW_NEXT:
    case QW_PREV: {
        Window *parent = Find(window->parent);
        if (!parent)
            return NULLHANDLE;
        auto &siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), hwnd);
        if (it == siblings.end())
            return NULLHANDLE;
        if (cmd == QW_NEXT)
            return (it + 1) == siblings.end() ? NULLHANDLE : *(it + 1);
        return it == siblings.begin() ? NULLHANDLE : *(it - 1);
    }
    default:
        return NULLHANDLE;
    }
}

/* Finds the child of hwndParent with the given id. A list box answers FID_VERTSCROLL and
   FID_HORZSCROLL with its own scroll bars, and frames and dialogs answer FID_TITLEBAR with
   their title bar. */
HWND APIENTRY WinWindowFromID(HWND hwndParent, USHORT id)
{
    if (Window *child = FindChild(hwndParent, id))
        return child->hwnd;
    Window *parent = Find(hwndParent);
    if (!parent)
        return NULLHANDLE;
    if (parent->kind == Kind::ListBox && (id == FID_VERTSCROLL || id == FID_HORZSCROLL))
        return ListBoxScrollBar(hwndParent, id);
    if ((parent->kind == Kind::Dialog || parent->kind == Kind::Frame) && id == FID_TITLEBAR)
        return TitleBarOf(hwndParent);
    return NULLHANDLE;
}

/* Moves, sizes, shows, hides, minimizes, maximizes, restores or restacks a window. Positions
   count y upwards from the parent's lower left corner (the screen's for a top-level window,
   whose position and size include the window manager's border). SWP_ACTIVATE on a child window
   does nothing. */
BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget)
        return FALSE;
    QWidget *widget = window->widget;
    if (window->kind == Kind::TitleBar || window->kind == Kind::Menu)
        return TRUE;
    if ((fs & (SWP_SIZE | SWP_MOVE)) && widget->isWindow()) {
        // A top-level window's position and size are its frame's, the window manager's border
        // included where the toolkit knows it.
        const QRect frame = widget->frameGeometry();
        const int borderWidth = frame.width() - widget->width();
        const int borderHeight = frame.height() - widget->height();
        const int width = (fs & SWP_SIZE) ? cx : frame.width();
        const int height = (fs & SWP_SIZE) ? cy : frame.height();
        const int screenHeight = ParentHeight(nullptr);
        if (fs & SWP_SIZE)
            widget->resize(std::max(0, width - borderWidth), std::max(0, height - borderHeight));
        if (fs & SWP_MOVE)
            widget->move(x, screenHeight - y - height);
    } else if (fs & (SWP_SIZE | SWP_MOVE)) {
        QWidget *parent = widget->parentWidget();
        const int width = (fs & SWP_SIZE) ? cx : widget->width();
        const int height = (fs & SWP_SIZE) ? cy : widget->height();
        const int parentHeight = ParentHeight(parent);
        const int left = (fs & SWP_MOVE) ? x : widget->x();
        const int bottom = (fs & SWP_MOVE) ? y : parentHeight - widget->y() - widget->height();
        widget->setGeometry(QRect(left, parentHeight - bottom - height, std::max(0, width), std::max(0, height)));
    }
    if (fs & SWP_ZORDER) {
        if (Window *parent = Find(window->parent)) {
            auto &siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
            if (hwndInsertBehind == HWND_BOTTOM)
                siblings.push_back(hwnd);
            else
                siblings.insert(siblings.begin(), hwnd);
        }
        if (hwndInsertBehind == HWND_BOTTOM)
            widget->lower();
        else
            widget->raise();
    }
    if (fs & SWP_MINIMIZE)
        widget->showMinimized();
    else if (fs & SWP_MAXIMIZE)
        widget->showMaximized();
    else if (fs & SWP_RESTORE)
        widget->showNormal();
    if (fs & SWP_SHOW)
        widget->show();
    if (fs & SWP_HIDE)
        widget->hide();
    if ((fs & SWP_ACTIVATE) && widget->isWindow())
        widget->activateWindow();
    return TRUE;
}

/* Answers a window's position (y upwards from its parent's lower left corner, the screen's for
   a top-level window, whose frame includes the window manager's border) and size, and whether
   it is shown, minimized or maximized. */
BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget || !pswp)
        return FALSE;
    QWidget *widget = window->widget;
    QRect rect = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
    int parentHeight = ParentHeight(widget->isWindow() ? nullptr : widget->parentWidget());
    if (!window->ownsWidget && window->kind != Kind::ScrollBar) {
        // Title bar and menu stand for their frame.
        rect = widget->window()->frameGeometry();
        parentHeight = ParentHeight(nullptr);
    }
    pswp->fs = 0;
    if (widget->isVisible())
        pswp->fs |= SWP_SHOW;
    if (widget->isMinimized())
        pswp->fs |= SWP_MINIMIZE;
    if (widget->isMaximized())
        pswp->fs |= SWP_MAXIMIZE;
    pswp->cx = static_cast<SHORT>(rect.width());
    pswp->cy = static_cast<SHORT>(rect.height());
    pswp->x = static_cast<SHORT>(rect.x());
    pswp->y = static_cast<SHORT>(parentHeight - rect.y() - rect.height());
    pswp->hwndInsertBehind = NULLHANDLE;
    pswp->hwnd = hwnd;
    return TRUE;
}

/* Answers a window's rectangle in its own coordinates: (0, 0) to its width and height. */
BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget || !prclDest)
        return FALSE;
    prclDest->xLeft = 0;
    prclDest->yBottom = 0;
    prclDest->xRight = window->widget->width();
    prclDest->yTop = window->widget->height();
    return TRUE;
}

/* Sets a window's text: a frame's or dialog's title, a control's text. Texts are code page 437. */
BOOL APIENTRY WinSetWindowText(HWND hwnd, PSZ pszText)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    const std::string text = pszText ? pszText : "";
    if (window->kind == Kind::TitleBar) {
        Window *frame = Find(window->parent);
        if (!frame)
            return FALSE;
        frame->text = text;
        ApplyText(*frame);
        return TRUE;
    }
    window->text = text;
    ApplyText(*window);
    return TRUE;
}

/* Copies a window's text into the buffer: at most cchBufferMax - 1 bytes and a NUL, so a long
   text arrives cut. Answers the bytes copied. */
SHORT APIENTRY WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer)
{
    Window *window = Find(hwnd);
    if (!window) {
        CopyOut(std::string(), pchBuffer, cchBufferMax);
        return 0;
    }
    return static_cast<SHORT>(CopyOut(CurrentText(*window), pchBuffer, cchBufferMax));
}

/* Shows or hides a window. Showing also turns its painting back on after
   WinEnableWindowUpdate(FALSE), as on the original platform, where both are one flag. */
BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    if (fShow)
        widget->setUpdatesEnabled(true);
    widget->setVisible(fShow != FALSE);
    return TRUE;
}

/* Enables or disables a window for input. */
BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setEnabled(fEnable != FALSE);
    return TRUE;
}

/* TRUE when the window takes input. */
BOOL APIENTRY WinIsWindowEnabled(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    return widget && widget->isEnabled();
}

/* TRUE when the window and all its parents are shown and painting; a window whose painting
   WinEnableWindowUpdate turned off counts as not visible, as on the original platform. */
BOOL APIENTRY WinIsWindowVisible(HWND hwnd)
{
    QWidget *widget = WidgetOf(hwnd);
    return widget && widget->isVisible() && widget->updatesEnabled();
}

/* TRUE while the handle names a window. */
BOOL APIENTRY WinIsWindow(HAB, HWND hwnd)
{
    return Exists(hwnd);
}

/* Turns the painting of a window on or off, leaving it shown; turning it on repaints it. */
BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setUpdatesEnabled(fEnable != FALSE);
    return TRUE;
}

/* Schedules a repaint of a window, or of a rectangle of it (y upwards). Children are
   repainted with it when fIncludeChildren is TRUE. */
BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    if (prcl) {
        const int height = widget->height();
        widget->update(QRect(prcl->xLeft, height - prcl->yTop, prcl->xRight - prcl->xLeft,
                             prcl->yTop - prcl->yBottom));
    } else {
        widget->update();
    }
    if (fIncludeChildren) {
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->update();
    }
    return TRUE;
}

/* Gives the keyboard focus to a window (its client, for a frame); NULLHANDLE takes it away. */
BOOL APIENTRY WinSetFocus(HWND, HWND hwndFocus)
{
    if (hwndFocus == NULLHANDLE || hwndFocus == HWND_DESKTOP) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        return TRUE;
    }
    Window *window = Find(hwndFocus);
    if (!window || !window->widget)
        return FALSE;
    if (window->kind == Kind::Frame) {
        if (Window *client = FindChild(hwndFocus, FID_CLIENT))
            window = client;
    }
    QWidget *widget = window->widget;
    widget->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

/* Answers the window that has the keyboard focus: the focus widget of the active window, or
   of the topmost modal window while the window system has activated none (offscreen) or has
   not yet activated the modal one, which alone takes input. */
HWND APIENTRY WinQueryFocus(HWND, BOOL)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->focusWidget() && (!focus || focus->window() != modal))
        focus = modal->focusWidget();
    if (!focus) {
        QWidget *top = QApplication::activeModalWidget();
        if (!top)
            top = QApplication::activeWindow();
        if (top)
            focus = top->focusWidget();
    }
    return focus ? HandleOf(focus) : NULLHANDLE;
}

/* Answers the process and thread of a window. The process id is the host's, cut to the 16
   bits that PID holds; windows belong to the thread that called WinInitialize, which the
   platform numbers 1. */
BOOL APIENTRY WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid)
{
    if (!Exists(hwnd))
        return FALSE;
    if (ppid)
        *ppid = static_cast<PID>(getpid());
    if (ptid)
        *ptid = 1;
    return TRUE;
}

namespace {

// A value in the class's window words at a byte offset; FALSE when it does not lie inside them.
template <typename T>
bool StoreWord(Window *window, SHORT index, T value)
{
    if (index < 0 || static_cast<size_t>(index) + sizeof value > window->words.size())
        return false;
    std::memcpy(window->words.data() + index, &value, sizeof value);
    return true;
}

// The value at a byte offset of the window words, or 0 when it does not lie inside them.
template <typename T>
T LoadWord(const Window *window, SHORT index)
{
    T value{};
    if (index >= 0 && static_cast<size_t>(index) + sizeof value <= window->words.size())
        std::memcpy(&value, window->words.data() + index, sizeof value);
    return value;
}

} // namespace

/* Window words. QWL_USER is pointer-sized here: WinSetWindowULong stores its value
   zero-extended and WinQueryWindowULong answers its low 32 bits, while WinSetWindowPtr and
   WinQueryWindowPtr keep a whole pointer. Other indexes are byte offsets into the class's
   window words. */
BOOL APIENTRY WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    if (index == QWL_USER) {
        window->user = ul;
        return TRUE;
    }
    return StoreWord(window, index, ul) ? TRUE : FALSE;
}

/* Reads a 32-bit window word; QWL_USER answers its low 32 bits. */
ULONG APIENTRY WinQueryWindowULong(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return 0;
    if (index == QWL_USER)
        return static_cast<ULONG>(window->user);
    return LoadWord<ULONG>(window, index);
}

/* Keeps a whole pointer in QWL_USER or in the class's window words. */
BOOL APIENTRY WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    if (index == QWL_USER) {
        window->user = reinterpret_cast<uintptr_t>(p);
        return TRUE;
    }
    return StoreWord(window, index, p) ? TRUE : FALSE;
}

/* Reads a pointer kept with WinSetWindowPtr. */
PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return nullptr;
    if (index == QWL_USER)
        return reinterpret_cast<PVOID>(window->user);
    return LoadWord<PVOID>(window, index);
}

/* Reads a 16-bit window word; QWS_ID answers the window's id, QWL_USER its low 16 bits. */
USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return 0;
    if (index == QWS_ID)
        return window->id;
    if (index == QWL_USER)
        return static_cast<USHORT>(window->user);
    return LoadWord<USHORT>(window, index);
}
