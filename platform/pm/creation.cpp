// Creating and destroying windows of every class.
#include "pm_private.h"

#include <algorithm>

namespace os2pm {

namespace {

// An object window takes messages only: it is never shown, so it has no widget, and the layer
// needs none of the toolkit's window system for it. It is of a registered class.
HWND CreateObjectWindow(PSZ pszClass, const char *text, ULONG flStyle, HWND hwndOwner, USHORT id, PVOID pCtlData)
{
    Window window;
    window.id = id;
    window.style = flStyle;
    window.parent = HWND_DESKTOP;
    window.owner = hwndOwner;
    window.text = text;
    if (!TakeRegisteredClass(window, pszClass))
        return NULLHANDLE;
    const HWND hwnd = Register(std::move(window));
    if (Find(hwnd)->proc(hwnd, WM_CREATE, pCtlData, MPVOID)) {
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    if (Window *created = Find(hwnd))
        created->created = true;
    return hwnd;
}

} // namespace

HWND CreateWindowOf(HWND hwndParent, PSZ pszClass, PCSZ pszText, ULONG flStyle, SHORT x, SHORT y, SHORT cx,
                    SHORT cy, HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, HMODULE hmod,
                    bool appendInOrder)
{
    if (!OnWindowThread() || !pszClass)
        return NULLHANDLE;
    const char *text = pszText ? pszText : "";
    if (hwndParent == HWND_OBJECT)
        return CreateObjectWindow(pszClass, text, flStyle, hwndOwner, id, pCtlData);
    if (!ToolkitWindows())
        return NULLHANDLE;
    Window *parentWindow = nullptr;
    if (hwndParent != HWND_DESKTOP) {
        parentWindow = Find(hwndParent);
        if (!parentWindow || !parentWindow->widget)
            return NULLHANDLE;
    }
    QWidget *parentWidget = parentWindow ? parentWindow->widget.data() : nullptr;

    Window window;
    window.id = id;
    window.style = flStyle;
    window.parent = parentWindow ? hwndParent : HWND_DESKTOP;
    window.owner = hwndOwner;
    window.text = text;
    QWidget *widget = CreateWidgetOfClass(window, pszClass, parentWidget, flStyle, text, hmod);
    if (!widget)
        return NULLHANDLE;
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

/* Creates a window of a registered or public class. Coordinates count y upwards from the
   parent's lower left corner. WM_CREATE reaches a registered class's procedure before the
   call returns; a nonzero answer to it refuses the creation. Only the thread that called
   WinInitialize can own windows (Qt has one window thread). A new window goes on top of its
   siblings unless hwndInsertBehind is HWND_BOTTOM; groups of controls (from a WS_GROUP control
   to the next) follow that order, as on OS/2. A child of HWND_OBJECT is an object window of a
   registered class: it takes sent and posted messages, is never shown, and has no size; it is
   the only kind of window that a layer started with WI_OBJECTWINDOWS makes. */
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
