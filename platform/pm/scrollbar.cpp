// The scroll bar class, also standing for a frame's FID_VERTSCROLL and a list box's own bar.
#include "pm_private.h"

#include <QScrollBar>

namespace os2pm {

QWidget *CreateScrollBar(QWidget *parent, ULONG style)
{
    auto *bar = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    bar->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    return bar;
}

/* The scroll bar's procedure. SBM_QUERYRANGE answers MRFROM2SHORT(first, last); SBM_SETPOS
   (mp1 = position) moves the slider, and so the list of a list box's own bar; SBM_QUERYPOS
   answers the position; SBM_SETSCROLLBAR (mp1 = position, mp2 = MPFROM2SHORT(first, last)) sets
   both; SBM_SETTHUMBSIZE (mp1 = MPFROM2SHORT(visible, total)) sets the page. */
MRESULT EXPENTRY ScrollBarProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget)
        return MRESULT(0);
    auto *bar = static_cast<QScrollBar *>(window->widget.data());
    if (Window *parent = Find(window->parent); parent && parent->kind == Kind::ListBox)
        SyncListBoxLayout(parent->widget);
    switch (msg) {
    case SBM_QUERYRANGE:
        return MRFROM2SHORT(bar->minimum(), bar->maximum());
    case SBM_SETPOS:
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        return MRFROMSHORT(TRUE);
    case SBM_QUERYPOS:
        return MRFROMSHORT(bar->value());
    case SBM_SETSCROLLBAR:
        bar->setRange(static_cast<SHORT>(SHORT1FROMMP(mp2)), static_cast<SHORT>(SHORT2FROMMP(mp2)));
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        return MRFROMSHORT(TRUE);
    case SBM_SETTHUMBSIZE:
        bar->setPageStep(std::max<int>(1, SHORT1FROMMP(mp1)));
        return MRFROMSHORT(TRUE);
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
