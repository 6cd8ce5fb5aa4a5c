// Dialogs from templates: building them in dialog units, their modal loop, the keyboard
// interface (Tab from stop to stop, arrows within a group, Enter, Escape, F1) and the default
// dialog procedure.
#include "pm_private.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace os2pm {
namespace {

// How long a test's modal loop may sit with nothing happening before the test is aborted.
constexpr int kIdleAbortMs = 30000;

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget *parent) : QDialog(parent) {}
    ~DialogWidget() override
    {
        if (loop)
            loop->exit();
    }

    USHORT idDlg = 0;
    bool dismissed = false;
    USHORT result = 0;
    bool procSetFocus = false;
    HWND initialFocus = NULLHANDLE;
    QPoint templatePosition; // pixels, y upwards, relative to the owner's lower left corner
    QEventLoop *loop = nullptr;
    bool drawsBorder = false; // a dialog border without a title bar, which no window manager draws
    ULONG frameFlags = 0;     // the template's frame creation flags

    void reject() override {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QDialog::paintEvent(event);
        if (!drawsBorder)
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Dark), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (const HWND hwnd = OwnHandle(this))
            WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    }

private:
    void PressDefault();
    void MoveInGroup(int step);
};

bool IsPushButton(const Window *w)
{
    return w && w->kind == Kind::Button &&
           ((w->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON || (w->style & BS_PRIMARYSTYLES) == BS_USERBUTTON);
}

bool TakesFocus(const Window *w)
{
    if (!w || !w->widget || !w->ownsWidget || !w->widget->isVisibleTo(w->widget->window()) ||
        !w->widget->isEnabled())
        return false;
    return w->kind == Kind::Button || w->kind == Kind::EntryField || w->kind == Kind::ListBox ||
           w->kind == Kind::ScrollBar;
}

// Enter presses the push button that has the focus, else the dialog's default button.
void DialogWidget::PressDefault()
{
    Window *dialog = Find(OwnHandle(this));
    if (!dialog)
        return;
    Window *focus = Find(HandleOf(focusWidget()));
    if (IsPushButton(focus) && focus->parent == dialog->hwnd) {
        static_cast<QAbstractButton *>(focus->widget.data())->click();
        return;
    }
    for (HWND child : dialog->children) {
        Window *w = Find(child);
        if (IsPushButton(w) && w->widget->isEnabled() &&
            ((w->style & BS_DEFAULT) || static_cast<QPushButton *>(w->widget.data())->isDefault())) {
            static_cast<QAbstractButton *>(w->widget.data())->click();
            return;
        }
    }
}

// The arrow keys move the focus within the focus control's group, wrapping at its ends; an
// automatic radio button that gets the focus this way is also checked, as a click would.
void DialogWidget::MoveInGroup(int step)
{
    const HWND focus = HandleOf(focusWidget());
    if (!Find(focus) || Find(focus)->parent != OwnHandle(this))
        return;
    std::vector<HWND> group = GroupOf(focus);
    std::vector<HWND> candidates;
    for (HWND h : group)
        if (h == focus || TakesFocus(Find(h)))
            candidates.push_back(h);
    if (candidates.size() < 2)
        return;
    const auto here = std::find(candidates.begin(), candidates.end(), focus) - candidates.begin();
    const auto count = static_cast<long>(candidates.size());
    const HWND next = candidates[static_cast<size_t>(((here + step) % count + count) % count)];
    Window *target = Find(next);
    target->widget->setFocus(Qt::TabFocusReason);
    if (target->kind == Kind::Button && (target->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON)
        static_cast<QAbstractButton *>(target->widget.data())->click();
}

bool IsRadio(const Window *w)
{
    const ULONG primary = w ? (w->style & BS_PRIMARYSTYLES) : 0;
    return w && w->kind == Kind::Button && (primary == BS_RADIOBUTTON || primary == BS_AUTORADIOBUTTON);
}

bool IsChecked(const Window *w)
{
    return static_cast<QAbstractButton *>(w->widget.data())->isChecked();
}

// Where Tab lands when it reaches the tab stop hwndStop: a radio button that is not checked
// stands for its group, and the focus goes to the group's checked button when that button
// is no tab stop of its own (the usual group, whose first button carries the group's stop).
// A checked button that is a tab stop is reached in its own turn.
HWND LandingOf(HWND hwndStop)
{
    Window *stop = Find(hwndStop);
    if (!IsRadio(stop) || IsChecked(stop))
        return hwndStop;
    for (HWND other : GroupOf(hwndStop)) {
        Window *w = Find(other);
        if (IsRadio(w) && IsChecked(w) && TakesFocus(w) && !(w->style & WS_TABSTOP))
            return other;
    }
    return hwndStop;
}

// Tab and Backtab go from tab stop to tab stop (WS_TABSTOP controls that are shown and
// enabled) in template order, wrapping at either end; a stop whose landing is the control
// that has the focus already is passed over, so that the focus always moves on.
bool DialogWidget::focusNextPrevChild(bool next)
{
    Window *dialog = Find(OwnHandle(this));
    if (!dialog)
        return false;
    const std::vector<HWND> &controls = dialog->children;
    const auto count = static_cast<long>(controls.size());
    if (count == 0)
        return false;
    const HWND focus = HandleOf(focusWidget());
    const auto found = std::find(controls.begin(), controls.end(), focus);
    // With the focus outside the controls, Tab starts at the first and Backtab at the last.
    long here = found == controls.end() ? (next ? -1 : count) : found - controls.begin();
    const long step = next ? 1 : -1;
    for (long walked = 0; walked < count; ++walked) {
        here = ((here + step) % count + count) % count;
        Window *w = Find(controls[static_cast<size_t>(here)]);
        if (!TakesFocus(w) || !(w->style & WS_TABSTOP))
            continue;
        const HWND landing = LandingOf(w->hwnd);
        if (landing == focus)
            continue;
        Find(landing)->widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void DialogWidget::keyPressEvent(QKeyEvent *event)
{
    const HWND hwnd = OwnHandle(this);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PressDefault();
        break;
    case Qt::Key_Escape:
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        break;
    case Qt::Key_F1:
        WinSendMsg(hwnd, WM_HELP, MPFROMSHORT(0), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        MoveInGroup(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        MoveInGroup(1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

DialogWidget *DialogOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::Dialog)
        return nullptr;
    return static_cast<DialogWidget *>(window->widget.data());
}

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
