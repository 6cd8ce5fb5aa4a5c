// The modal loop of dialogs: showing a loaded dialog, running it until it is dismissed, ending it.
#include "dialogwidget.h"

#include <QApplication>
#include <QTimer>

namespace os2pm {
void EndDialogLoop(HWND hwndDlg)
{
    DialogWidget *dialog = DialogOf(hwndDlg);
    if (dialog && !dialog->dismissed)
        WinDismissDlg(hwndDlg, DID_ERROR);
}

} // namespace os2pm

using namespace os2pm;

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
    dialog->activeBefore = QApplication::activeWindow();
    dialog->show();
    dialog->activateWindow();
    if (!dialog->procSetFocus && dialog->initialFocus)
        WinSetFocus(HWND_DESKTOP, dialog->initialFocus);

    const USHORT idDlg = dialog->idDlg;
    QEventLoop loop;
    dialog->loop = &loop;
    QTimer watchdog;
    if (TestMode())
        WatchDialogLoop(loop, watchdog, hwndDlg, idDlg);
    EnterNestedLoop();
    if (dialog && !dialog->dismissed)
        loop.exec();
    LeaveNestedLoop();
    watchdog.stop();
    if (!dialog)
        return DID_ERROR;
    dialog->loop = nullptr;
    HideModal(dialog, dialog->activeBefore);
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
    HideModal(dialog, dialog->activeBefore);
    return TRUE;
}
