// Relations between windows: descendants, children by id, groups, parent, owner and z-order.
#include "pm_private.h"

#include <algorithm>

namespace os2pm {

void CollectSubtree(HWND hwnd, std::vector<HWND> &out)
{
    Window *window = Find(hwnd);
    if (!window)
        return;
    out.push_back(hwnd);
    for (HWND child : window->children)
        CollectSubtree(child, out);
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

} // namespace os2pm

using namespace os2pm;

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
