// Dialogs built from their templates, in dialog units that follow the dialog font.
#include "dialogwidget.h"

#include <QFontMetrics>

using namespace os2pm;

/* Builds a dialog from template idDlg of module hmod (0: the program) and sends it
   WM_INITDLG (mp1 = the first tab stop, mp2 = pCreateParams); it is not shown yet. Dialog units
   follow the dialog font: x in quarters of its average character width, y in eighths of its
   height, counted upwards from the lower left; the template's size is the client area.
   Controls keep template order, which is also their tab order. An entry field with ES_MARGIN
   gets its border outside the template's rectangle, as on OS/2. Dialogs are
   top-level windows placed by their owner, so the parent is accepted and not used. */
HWND APIENTRY WinLoadDlg(HWND, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                         PVOID pCreateParams)
{
    if (!Initialized() || !ToolkitWindows())
        return NULLHANDLE;
    const DLGTEMPLATEDEF *tpl = FindDialog(hmod, idDlg);
    if (!tpl)
        return NULLHANDLE;
    QWidget *ownerWidget = WidgetOf(hwndOwner);
    auto *widget = new DialogWidget(ownerWidget ? ownerWidget->window() : nullptr);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (tpl->frame.flCreateFlags & FCF_TITLEBAR)
        flags |= Qt::WindowTitleHint;
    if (tpl->frame.flCreateFlags & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    widget->drawsBorder = !(tpl->frame.flCreateFlags & FCF_TITLEBAR) &&
                          ((tpl->frame.flCreateFlags & FCF_DLGBORDER) || (tpl->frame.flStyle & FS_DLGBORDER));
    widget->idDlg = idDlg;
    widget->frameFlags = tpl->frame.flCreateFlags;

    const QFontMetrics metrics(widget->font());
    const int average = metrics.averageCharWidth();
    const int height = metrics.height();
    auto px = [average](int x) { return x * average / 4; };
    auto py = [height](int y) { return y * height / 8; };
    widget->setFixedSize(px(tpl->frame.cx), py(tpl->frame.cy));
    widget->templatePosition = QPoint(px(tpl->frame.x), py(tpl->frame.y));

    Window dialog;
    dialog.kind = Kind::Dialog;
    dialog.proc = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
    dialog.widget = widget;
    dialog.id = tpl->frame.id ? tpl->frame.id : idDlg;
    dialog.style = tpl->frame.flStyle;
    dialog.parent = HWND_DESKTOP;
    dialog.owner = hwndOwner;
    dialog.text = tpl->frame.pszText ? tpl->frame.pszText : "";
    const HWND hwndDlg = Register(std::move(dialog));
    SetTitle(*Find(hwndDlg), Find(hwndDlg)->text);
    if (tpl->frame.flCreateFlags & FCF_TITLEBAR)
        TitleBarOf(hwndDlg);

    QWidget *previous = nullptr;
    HWND firstTabStop = NULLHANDLE;
    for (USHORT i = 0; i < tpl->cControls; ++i) {
        const DLGITEMDEF &item = tpl->pControls[i];
        const HWND hwnd = CreateWindowOf(hwndDlg, item.pszClass, item.pszText, item.flStyle, px(item.x), py(item.y),
                                         px(item.cx), py(item.cy), hwndDlg, HWND_BOTTOM, item.id, nullptr, hmod,
                                         true);
        Window *control = Find(hwnd);
        if (!control) {
            WinDestroyWindow(hwndDlg);
            return NULLHANDLE;
        }
        QWidget *w = control->widget;
        if (control->kind == Kind::EntryField && (item.flStyle & ES_MARGIN))
            w->setGeometry(w->geometry().adjusted(-3, -3, 3, 3));
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
            if (!firstTabStop && (item.flStyle & WS_TABSTOP))
                firstTabStop = hwnd;
        }
    }
    widget->initialFocus = firstTabStop;
    Find(hwndDlg)->created = true;
    const MRESULT focusSet = WinSendMsg(hwndDlg, WM_INITDLG, MPFROMHWND(firstTabStop), pCreateParams);
    if (DialogWidget *d = DialogOf(hwndDlg))
        d->procSetFocus = focusSet != MRESULT(0);
    return hwndDlg;
}
