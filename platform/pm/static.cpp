// The static class: texts (aligned, word-wrapped, clipped by the control; paths shortened in
// the middle), group boxes, icons and rectangles.
#include "pm_private.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>

#include <cstdlib>

namespace os2pm {
namespace {

// A group box as the platform draws it: the title sits in the frame's top line, so the
// top of the template's rectangle is the middle of the title and the controls placed
// just below it stay clear of the text.
class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(0, top, width() - 1, height() - 1 - top);
        if (title().isEmpty())
            return;
        const int indent = metrics.averageCharWidth();
        const QRect titleRect(indent, 0, metrics.horizontalAdvance(title()) + indent, metrics.height());
        painter.fillRect(titleRect, palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(titleRect, Qt::AlignCenter, title());
    }
};

const char *const kPathProperty = "os2pm.path";

// A path that does not fit the width: its beginning and its end around "...". The end, which
// tells apart two paths of one tree, gets the room that the beginning leaves.
QString FitPath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QString dots = QStringLiteral("...");
    const int room = width - metrics.horizontalAdvance(dots);
    const qsizetype length = path.size();
    qsizetype head = 0;
    while (head < length && metrics.horizontalAdvance(path.left(head + 1)) <= room / 2)
        ++head;
    qsizetype tail = 0;
    while (head + tail < length && metrics.horizontalAdvance(path.left(head) + path.right(tail + 1)) <= room)
        ++tail;
    return path.left(head) + dots + path.right(tail);
}

// Shows a text in a label; a path label fits it to its width and tells the whole path in its
// tooltip when it had to shorten it. Other texts are shown whole and clipped by the control.
void ShowText(QLabel *label, const QString &text)
{
    if (!label->property(kPathProperty).toBool()) {
        label->setText(text);
        return;
    }
    const QString shown = FitPath(text, label->fontMetrics(), label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

ULONG StaticKind(ULONG style)
{
    return style & 0x000FUL;
}

Qt::Alignment AlignmentOf(ULONG style)
{
    Qt::Alignment alignment = Qt::AlignLeft;
    if (style & DT_CENTER)
        alignment = Qt::AlignHCenter;
    else if (style & DT_RIGHT)
        alignment = Qt::AlignRight;
    if (style & DT_VCENTER)
        alignment |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        alignment |= Qt::AlignBottom;
    else
        alignment |= Qt::AlignTop;
    return alignment;
}

// A static text shows "~" as a mnemonic only with DT_MNEMONIC; statics take no focus, so
// the mark is simply dropped.
QString StaticText(ULONG style, const std::string &text)
{
    QString shown = FromCp437(text.c_str());
    if (style & DT_MNEMONIC)
        shown.remove(QLatin1Char('~'));
    return shown;
}

// "#256" names icon 256 of the dialog's module, else of the program.
QPixmap IconOfText(const char *text, HMODULE hmod)
{
    if (!text || text[0] != '#')
        return QPixmap();
    const long id = std::strtol(text + 1, nullptr, 10);
    if (id <= 0 || id > 0xFFFF)
        return QPixmap();
    HPOINTER icon = LoadIcon(hmod, static_cast<USHORT>(id));
    if (icon == NULLHANDLE && hmod != 0)
        icon = LoadIcon(0, static_cast<USHORT>(id));
    return IconPixmap(icon);
}

} // namespace

QWidget *CreateStatic(QWidget *parent, ULONG style, const char *text, HMODULE hmod)
{
    const ULONG kind = StaticKind(style);
    if (kind == SS_GROUPBOX) {
        auto *box = new GroupFrame(StaticText(style, text ? text : ""), parent);
        // The box is drawn behind the controls it frames, which stay its siblings.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->lower();
        return box;
    }
    auto *label = new QLabel(parent);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);
    switch (kind) {
    case SS_ICON:
    case SS_SYSICON: {
        const QPixmap pixmap = IconOfText(text, hmod);
        label->setPixmap(pixmap);
        label->resize(pixmap.size());
        break;
    }
    case SS_FGNDRECT:
    case SS_HALFTONERECT:
    case SS_BKGNDRECT:
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAutoFillBackground(true);
        label->setBackgroundRole(kind == SS_BKGNDRECT ? QPalette::Window : QPalette::WindowText);
        break;
    case SS_FGNDFRAME:
    case SS_HALFTONEFRAME:
    case SS_BKGNDFRAME:
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        break;
    default:
        ShowText(label, StaticText(style, text ? text : ""));
        label->setAlignment(AlignmentOf(style));
        label->setWordWrap((style & DT_WORDBREAK) != 0);
        break;
    }
    return label;
}

void SetStaticText(QWidget *widget, const std::string &text)
{
    Window *window = Find(OwnHandle(widget));
    const ULONG style = window ? window->style : SS_TEXT;
    if (auto *box = dynamic_cast<QGroupBox *>(widget))
        box->setTitle(StaticText(style, text));
    else if (auto *label = dynamic_cast<QLabel *>(widget); label && label->pixmap().isNull())
        ShowText(label, StaticText(style, text));
}

/* The static's procedure: statics answer no messages of their own. */
MRESULT EXPENTRY StaticProc(HWND, USHORT, MPARAM, MPARAM)
{
    return MRESULT(0);
}

} // namespace os2pm

using namespace os2pm;

/* Marks a static text as a path and shows its text as one. */
BOOL APIENTRY Os2ShowAsPath(HWND hwndStatic)
{
    Window *window = Find(hwndStatic);
    if (!window || window->kind != Kind::Static || StaticKind(window->style) != SS_TEXT)
        return FALSE;
    auto *label = dynamic_cast<QLabel *>(window->widget.data());
    if (!label)
        return FALSE;
    label->setProperty(kPathProperty, true);
    SetStaticText(label, window->text);
    return TRUE;
}
