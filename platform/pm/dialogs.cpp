// Dialogs from templates: building them in dialog units, their modal loop, the keyboard
// interface (Tab from stop to stop, arrows within a group, Enter, Escape, F1) and the default
// dialog procedure.
#include "dialogwidget.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace os2pm {
namespace {

// How long a test's modal loop may sit with nothing happening before the test is aborted.
constexpr int kIdleAbortMs = 30000;

} // namespace

QPoint KeepOnScreen(QPoint topLeft, QSize size)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect avail = screen->availableGeometry();
    const int x = std::max(avail.left(), std::min(topLeft.x(), avail.right() + 1 - size.width()));
    const int y = std::max(avail.top(), std::min(topLeft.y(), avail.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

void EndDialogLoop(HWND hwndDlg)
{
    DialogWidget *dialog = DialogOf(hwndDlg);
    if (dialog && !dialog->dismissed)
        WinDismissDlg(hwndDlg, DID_ERROR);
}

} // namespace os2pm

using namespace os2pm;

/* Builds a dialog from template idDlg of module hmod (0: the program) and sends it
   WM_INITDLG (mp1 = the first tab stop, mp2 = pCreateParams); it is not shown yet. Dialog units
   follow the dialog font: x in quarters of its average character width, y in eighths of its
   height, counted upwards from the lower left; the template's size is the client area.
   Controls keep template order, which is also their tab order. An entry field with ES_MARGIN
   gets its border outside the template's rectangle, as on the original platform. Dialogs are
   top-level windows placed by their owner, so the parent is accepted and not used. */
HWND APIENTRY WinLoadDlg(HWND, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                         PVOID pCreateParams)
{
    if (!Initialized())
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

/* Shows a loaded dialog and runs its modal loop until WinDismissDlg; answers the value given
   to it. The dialog stands at its template position relative to its owner's lower left corner,
   kept on the screen; while it is open no other window takes input, the owner's frame and menu
   included. Posted messages are handled meanwhile. */
USHORT APIENTRY WinProcessDlg(HWND hwndDlg)
{
    QPointer<DialogWidget> dialog = DialogOf(hwndDlg);
    if (!dialog)
        return DID_ERROR;
    if (dialog->dismissed)
        return dialog->result;
    Window *window = Find(hwndDlg);
    QPoint origin(0, ParentHeight(nullptr));
    if (QWidget *owner = WidgetOf(window->owner))
        origin = owner->mapToGlobal(QPoint(0, owner->height()));
    // The window exists from here on, so its frame, and the frame's size, are known.
    SetFrameControls(dialog, dialog->frameFlags);
    const QSize frame = dialog->frameGeometry().size();
    const QPoint topLeft(origin.x() + dialog->templatePosition.x(),
                         origin.y() - dialog->templatePosition.y() - frame.height());
    dialog->move(KeepOnScreen(topLeft, frame));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->activateWindow();
    if (!dialog->procSetFocus && dialog->initialFocus)
        WinSetFocus(HWND_DESKTOP, dialog->initialFocus);

    const USHORT idDlg = dialog->idDlg;
    QEventLoop loop;
    dialog->loop = &loop;
    QTimer watchdog;
    if (TestMode()) {
        QTimer::singleShot(0, &loop, [hwndDlg, idDlg] { RunDialogHandler(hwndDlg, idDlg); });
        unsigned long seen = DeliveredCount();
        watchdog.setInterval(kIdleAbortMs);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&seen, hwndDlg, idDlg] {
            if (HandlerRunning() || DeliveredCount() != seen) {
                seen = DeliveredCount();
                return;
            }
            std::fprintf(stderr,
                         "os2pm: dialog %u (window %#x) is still open and nothing is happening; "
                         "no test handler dismissed it\n",
                         idDlg, hwndDlg);
            std::fflush(stderr);
            std::abort();
        });
        watchdog.start();
    }
    EnterNestedLoop();
    if (dialog && !dialog->dismissed)
        loop.exec();
    LeaveNestedLoop();
    watchdog.stop();
    if (!dialog)
        return DID_ERROR;
    dialog->loop = nullptr;
    dialog->hide();
    return dialog->result;
}

/* Builds, runs and destroys a dialog; answers the value given to WinDismissDlg, or DID_ERROR
   when the template is missing. */
USHORT APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                          PVOID pCreateParams)
{
    const HWND hwndDlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!hwndDlg)
        return DID_ERROR;
    const USHORT result = WinProcessDlg(hwndDlg);
    WinDestroyWindow(hwndDlg);
    return result;
}

/* Ends a dialog's modal loop with usResult and hides it. */
BOOL APIENTRY WinDismissDlg(HWND hwndDlg, USHORT usResult)
{
    DialogWidget *dialog = DialogOf(hwndDlg);
    if (!dialog)
        return FALSE;
    dialog->dismissed = true;
    dialog->result = usResult;
    if (dialog->loop)
        dialog->loop->exit();
    dialog->hide();
    return TRUE;
}

/* The default dialog procedure: WM_COMMAND dismisses the dialog with the command's id as its
   result (so Escape's DID_CANCEL closes a dialog that does not handle it); WM_CLOSE posts
   WM_COMMAND DID_CANCEL; WM_HELP (F1) goes on to the owner, so that a dialog without help of
   its own gives the program's; WM_INITDLG answers FALSE so that the first tab stop gets the
   focus. */
MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return MRESULT(0);
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRESULT(0);
    case WM_HELP:
        if (Window *dialog = Find(hwndDlg); dialog && dialog->owner != HWND_DESKTOP && Exists(dialog->owner))
            return WinSendMsg(dialog->owner, WM_HELP, mp1, mp2);
        return MRESULT(0);
    case WM_INITDLG:
        return MRFROMSHORT(FALSE);
    default:
        return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

/* Sends a message to the control idItem of a dialog. */
MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    return hwnd ? WinSendMsg(hwnd, msg, mp1, mp2) : MRESULT(0);
}

/* Sets the text of the control idItem of a dialog. */
BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PSZ pszText)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    return hwnd ? WinSetWindowText(hwnd, pszText) : FALSE;
}

/* Copies a control's text: at most cchBufferMax - 1 bytes and a NUL, so a long text arrives
   cut. Answers the bytes copied. */
USHORT APIENTRY WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer)
{
    const HWND hwnd = WinWindowFromID(hwndDlg, idItem);
    if (!hwnd) {
        CopyOut(std::string(), pchBuffer, cchBufferMax);
        return 0;
    }
    return static_cast<USHORT>(WinQueryWindowText(hwnd, cchBufferMax, pchBuffer));
}
