// The keyboard interface of dialogs: Tab from stop to stop, arrows within a group, Enter, Escape, F1.
#include "dialogwidget.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace os2pm {
namespace {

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

} // namespace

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

} // namespace os2pm
