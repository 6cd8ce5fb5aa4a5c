// The button class: push buttons send WM_COMMAND to their owner; check boxes and radio
// buttons send WM_CONTROL with BN_CLICKED and BN_DBLCLICKED. Automatic radio buttons are
// exclusive within their group.
#include "pm_private.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace os2pm {
namespace {

ULONG PrimaryStyle(ULONG style)
{
    return style & BS_PRIMARYSTYLES;
}

bool IsAutoRadio(const Window *w)
{
    return w && w->kind == Kind::Button && PrimaryStyle(w->style) == BS_AUTORADIOBUTTON;
}

// Arrow keys go on to the dialog, which moves within the group.
bool IsArrow(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

template <typename Base> class ButtonWidget : public Base {
public:
    ButtonWidget(QWidget *parent, ULONG style) : Base(parent), m_style(style) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (IsArrow(event)) {
            event->ignore();
            return;
        }
        Base::keyPressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        Base::mouseDoubleClickEvent(event);
        if (PrimaryStyle(m_style) != BS_PUSHBUTTON && PrimaryStyle(m_style) != BS_USERBUTTON)
            Notify(OwnHandle(this), BN_DBLCLICKED);
    }

    // What a click does to the check state: automatic styles change it, the others leave it
    // to the program.
    void nextCheckState() override
    {
        const ULONG primary = PrimaryStyle(m_style);
        if (primary == BS_AUTOCHECKBOX) {
            Base::nextCheckState();
        } else if (primary == BS_AUTO3STATE) {
            // Unchecked, checked, indeterminate, and round again.
            if (auto *box = dynamic_cast<QCheckBox *>(static_cast<Base *>(this))) {
                const Qt::CheckState now = box->checkState();
                box->setCheckState(now == Qt::Unchecked ? Qt::Checked
                                   : now == Qt::Checked ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
            }
        } else if (primary == BS_AUTORADIOBUTTON) {
            this->setChecked(true);
            const HWND self = OwnHandle(this);
            for (HWND other : GroupOf(self)) {
                Window *w = Find(other);
                if (other != self && IsAutoRadio(w))
                    static_cast<QAbstractButton *>(w->widget.data())->setChecked(false);
            }
        }
    }

    ULONG m_style;
};

QAbstractButton *ButtonOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::Button)
        return nullptr;
    return static_cast<QAbstractButton *>(window->widget.data());
}

int CheckState(const QAbstractButton *button)
{
    if (auto *box = dynamic_cast<const QCheckBox *>(button))
        return box->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0;
    return button->isChecked() ? 1 : 0;
}

void OnClicked(QAbstractButton *button, ULONG style)
{
    const HWND hwnd = OwnHandle(button);
    Window *window = Find(hwnd);
    if (!window || !window->created)
        return;
    const ULONG primary = PrimaryStyle(style);
    if (primary == BS_PUSHBUTTON || primary == BS_USERBUTTON) {
        const USHORT msg = (style & BS_HELP) ? WM_HELP : (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
        WinSendMsg(window->owner, msg, MPFROMSHORT(window->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return;
    }
    Notify(hwnd, BN_CLICKED);
}

} // namespace

QWidget *CreateButton(QWidget *parent, ULONG style, const char *text)
{
    QAbstractButton *button = nullptr;
    switch (PrimaryStyle(style)) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto *box = new ButtonWidget<QCheckBox>(parent, style);
        box->setTristate(PrimaryStyle(style) == BS_3STATE || PrimaryStyle(style) == BS_AUTO3STATE);
        button = box;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto *radio = new ButtonWidget<QRadioButton>(parent, style);
        // Exclusivity follows the platform's groups, not Qt's siblings.
        radio->setAutoExclusive(false);
        button = radio;
        break;
    }
    default: {
        auto *push = new ButtonWidget<QPushButton>(parent, style);
        push->setAutoDefault(false);
        push->setDefault((style & BS_DEFAULT) != 0);
        button = push;
        break;
    }
    }
    button->setText(MnemonicText(text));
    Qt::FocusPolicy policy = (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    if (style & BS_NOPOINTERFOCUS)
        policy = (style & WS_TABSTOP) ? Qt::TabFocus : Qt::NoFocus;
    button->setFocusPolicy(policy);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, style] { OnClicked(button, style); });
    return button;
}

void SetButtonText(QWidget *widget, const std::string &text)
{
    if (auto *button = dynamic_cast<QAbstractButton *>(widget))
        button->setText(MnemonicText(text.c_str()));
}

/* The button's procedure. BM_CLICK clicks it as the user would; BM_SETCHECK (mp1 = 0, 1 or 2)
   sets the check state and answers the one before, without touching the rest of a radio
   group; BM_QUERYCHECK answers the state; BM_QUERYCHECKINDEX the position of the checked
   radio button within the group, or -1; BM_SETDEFAULT, BM_SETHILITE and BM_QUERYHILITE set and
   answer the default and pressed looks. */
MRESULT EXPENTRY ButtonProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM)
{
    QAbstractButton *button = ButtonOf(hwnd);
    if (!button)
        return MRESULT(0);
    switch (msg) {
    case BM_CLICK:
        button->click();
        return MRESULT(0);
    case BM_QUERYCHECK:
        return MRFROMSHORT(button->isCheckable() ? CheckState(button) : 0);
    case BM_SETCHECK: {
        if (!button->isCheckable())
            return MRFROMSHORT(0);
        const int before = CheckState(button);
        const USHORT state = SHORT1FROMMP(mp1);
        if (auto *box = dynamic_cast<QCheckBox *>(button); box && box->isTristate())
            box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
        else
            button->setChecked(state != 0);
        return MRFROMSHORT(before);
    }
    case BM_QUERYCHECKINDEX: {
        SHORT position = 0;
        for (HWND h : GroupOf(hwnd)) {
            Window *w = Find(h);
            if (!w || w->kind != Kind::Button)
                continue;
            const ULONG primary = PrimaryStyle(w->style);
            if (primary != BS_RADIOBUTTON && primary != BS_AUTORADIOBUTTON)
                continue;
            if (static_cast<QAbstractButton *>(w->widget.data())->isChecked())
                return MRFROMSHORT(position);
            ++position;
        }
        return MRFROMSHORT(static_cast<USHORT>(-1));
    }
    case BM_SETDEFAULT:
        if (auto *push = dynamic_cast<QPushButton *>(button))
            push->setDefault(SHORT1FROMMP(mp1) != 0);
        return MRFROMSHORT(TRUE);
    case BM_SETHILITE: {
        const bool before = button->isDown();
        button->setDown(SHORT1FROMMP(mp1) != 0);
        return MRFROMSHORT(before);
    }
    case BM_QUERYHILITE:
        return MRFROMSHORT(button->isDown());
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
