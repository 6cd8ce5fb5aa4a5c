// The entry field class: one line of code page 437 text with a text limit, and EN_CHANGE,
// EN_SETFOCUS and EN_KILLFOCUS for its owner.
#include "pm_private.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace os2pm {
namespace {

// An entry field takes 32 characters until the program sets a limit, as on OS/2.
constexpr int kDefaultTextLimit = 32;

// Only characters that code page 437 has can be typed or pasted.
class Cp437Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override { return IsCp437(input) ? Acceptable : Invalid; }
};

class EntryFieldWidget : public QLineEdit {
public:
    explicit EntryFieldWidget(QWidget *parent) : QLineEdit(parent)
    {
        setValidator(new Cp437Validator(this));
        setMaxLength(kDefaultTextLimit);
        connect(this, &QLineEdit::textChanged, this, [this] {
            changed = true;
            Notify(OwnHandle(this), EN_CHANGE);
        });
    }

    bool changed = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Up and Down move within the dialog's group, as for every other control.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        Notify(OwnHandle(this), EN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        Notify(OwnHandle(this), EN_KILLFOCUS);
    }
};

EntryFieldWidget *FieldOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::EntryField)
        return nullptr;
    return static_cast<EntryFieldWidget *>(window->widget.data());
}

} // namespace

QWidget *CreateEntryField(QWidget *parent, ULONG style)
{
    auto *field = new EntryFieldWidget(parent);
    field->setFrame((style & ES_MARGIN) != 0);
    field->setReadOnly((style & ES_READONLY) != 0);
    if (style & ES_UNREADABLE)
        field->setEchoMode(QLineEdit::Password);
    if (style & ES_CENTER)
        field->setAlignment(Qt::AlignCenter);
    else if (style & ES_RIGHT)
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    return field;
}

void SetEntryFieldText(QWidget *widget, const std::string &text)
{
    if (auto *field = dynamic_cast<EntryFieldWidget *>(widget))
        field->setText(FromCp437(text.c_str()));
}

std::string EntryFieldText(QWidget *widget)
{
    auto *field = dynamic_cast<EntryFieldWidget *>(widget);
    return field ? ToCp437(field->text()) : std::string();
}

/* The entry field's procedure. EM_SETTEXTLIMIT (mp1 = characters) limits what can be typed
   (a longer text is cut to it); EM_QUERYCHANGED answers whether the text changed since the
   last query; EM_SETSEL (mp1 = MPFROM2SHORT(first, last)) and EM_QUERYSEL select. */
MRESULT EXPENTRY EntryFieldProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM)
{
    EntryFieldWidget *field = FieldOf(hwnd);
    if (!field)
        return MRESULT(0);
    switch (msg) {
    case EM_SETTEXTLIMIT:
        field->setMaxLength(static_cast<SHORT>(SHORT1FROMMP(mp1)) < 0 ? 0 : SHORT1FROMMP(mp1));
        return MRFROMSHORT(TRUE);
    case EM_QUERYCHANGED: {
        const bool changed = field->changed;
        field->changed = false;
        return MRFROMSHORT(changed);
    }
    case EM_SETSEL: {
        const int first = SHORT1FROMMP(mp1);
        const int last = SHORT2FROMMP(mp1);
        field->setSelection(first, std::max(0, last - first));
        return MRFROMSHORT(TRUE);
    }
    case EM_QUERYSEL: {
        const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        const int end = field->hasSelectedText() ? field->selectionEnd() : field->cursorPosition();
        return MRFROM2SHORT(start, end);
    }
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
