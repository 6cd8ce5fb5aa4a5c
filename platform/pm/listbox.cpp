// The list box class: items held as code page 437 texts, insertion at an index, at the end or
// in sorted place, selection, and LN_SELECT and LN_ENTER for its owner.
#include "pm_private.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <cstring>

namespace os2pm {
namespace {

constexpr int kTextRole = Qt::UserRole + 1; // the item's cp437 bytes, exactly as inserted

// A log that takes a line for every copied file would otherwise be laid out and drawn again,
// scroll bar and all, for every line, and the worker, which waits until each line is taken,
// would run at the pace of the painting. The pacer lets a widget paint at most once a frame;
// a paint that comes sooner is put off to the end of the frame.
class PaintPacer : public QObject {
public:
    explicit PaintPacer(QWidget *widget) : QObject(widget), m_widget(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        constexpr qint64 frameMs = 16;
        if (m_lastPaint.isValid() && m_lastPaint.elapsed() < frameMs) {
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(frameMs - m_lastPaint.elapsed(), this, [this] {
                    m_pending = false;
                    m_widget->update();
                });
            }
            return true;
        }
        m_lastPaint.restart();
        return false;
    }

private:
    QWidget *m_widget;
    QElapsedTimer m_lastPaint;
    bool m_pending = false;
};

bool IsVerticalKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The keys that move within the list; the dialog never sees them.
bool IsMovementKey(int key)
{
    return IsVerticalKey(key) || key == Qt::Key_Left || key == Qt::Key_Right;
}

class ListBoxWidget : public QListWidget {
public:
    explicit ListBoxWidget(QWidget *parent) : QListWidget(parent)
    {
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            selectionChangedNow = true;
            Notify(OwnHandle(this), LN_SELECT);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this] { Notify(OwnHandle(this), LN_ENTER); });
        new PaintPacer(viewport());
        new PaintPacer(verticalScrollBar());
        new PaintPacer(horizontalScrollBar());
    }

    bool selectionChangedNow = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter belongs to the list box: the dialog's default button is not pressed.
            Notify(OwnHandle(this), LN_ENTER);
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
        if (IsMovementKey(event->key()) && !event->isAccepted()) {
            // At either end the keys stay in the list, and the item under the cursor is
            // selected if it is not yet, so that a list of one item is chosen with them too.
            if (QListWidgetItem *item = currentItem(); item && !item->isSelected() && IsVerticalKey(event->key()) &&
                                                       selectionMode() == QAbstractItemView::SingleSelection)
                setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            event->accept();
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A click on the item that is already selected selects it again.
        selectionChangedNow = false;
        QListWidget::mousePressEvent(event);
        if (!selectionChangedNow && itemAt(event->position().toPoint()) && event->button() == Qt::LeftButton)
            Notify(OwnHandle(this), LN_SELECT);
    }
};

ListBoxWidget *ListOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::ListBox)
        return nullptr;
    return static_cast<ListBoxWidget *>(window->widget.data());
}

std::string ItemText(const QListWidgetItem *item)
{
    return item ? item->data(kTextRole).toByteArray().toStdString() : std::string();
}

// Sorting compares texts with a-z folded onto A-Z, then byte by byte, as the platform's
// file names compare; an item equal to others goes after them.
int CompareFolded(const std::string &a, const std::string &b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
        const int ca = fold(static_cast<unsigned char>(a[i]));
        const int cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

SHORT Insert(ListBoxWidget *list, SHORT where, const char *psz)
{
    const std::string text = psz ? psz : "";
    const int count = list->count();
    int index = count;
    if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
        const int sign = where == LIT_SORTASCENDING ? 1 : -1;
        index = 0;
        while (index < count && sign * CompareFolded(ItemText(list->item(index)), text) <= 0)
            ++index;
    } else if (where >= 0 && where < count) {
        index = where;
    } else if (where != LIT_END && where < 0) {
        return LIT_ERROR;
    }
    auto *item = new QListWidgetItem(FromCp437(text.c_str()));
    item->setData(kTextRole, QByteArray::fromStdString(text));
    list->insertItem(index, item);
    return static_cast<SHORT>(index);
}

} // namespace

QWidget *CreateListBox(QWidget *parent, ULONG style)
{
    auto *list = new ListBoxWidget(parent);
    list->setSelectionMode((style & LS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy((style & LS_HORZSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setUniformItemSizes(true);
    list->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    return list;
}

void SyncListBoxLayout(QWidget *listBox)
{
    if (auto *list = dynamic_cast<ListBoxWidget *>(listBox))
        list->doItemsLayout();
}

HWND ListBoxScrollBar(HWND hwndListBox)
{
    if (Window *bar = FindChild(hwndListBox, FID_VERTSCROLL))
        return bar->hwnd;
    ListBoxWidget *list = ListOf(hwndListBox);
    if (!list)
        return NULLHANDLE;
    Window part;
    part.kind = Kind::ScrollBar;
    part.id = FID_VERTSCROLL;
    part.parent = hwndListBox;
    part.owner = hwndListBox;
    part.widget = list->verticalScrollBar();
    part.proc = ScrollBarProc;
    part.ownsWidget = false;
    part.created = true;
    const HWND hwnd = Register(std::move(part));
    Find(hwndListBox)->children.push_back(hwnd);
    return hwnd;
}

/* The list box's procedure. LM_INSERTITEM (mp1 = index, LIT_END or LIT_SORTASCENDING, mp2 = text)
   copies the text and answers its index; LM_QUERYITEMTEXT (mp1 = MPFROM2SHORT(index, cchMax))
   copies at most cchMax - 1 bytes and a NUL and answers the bytes copied; LM_QUERYSELECTION
   answers the selected index after mp1 (LIT_FIRST: the first) or LIT_NONE; LM_SELECTITEM
   (mp1 = index or LIT_NONE, mp2 = TRUE to select) selects, and WM_PAINT repaints. */
MRESULT EXPENTRY ListBoxProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    ListBoxWidget *list = ListOf(hwnd);
    if (!list)
        return MRESULT(0);
    const SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    switch (msg) {
    case LM_INSERTITEM:
        return MRFROMSHORT(Insert(list, index, static_cast<const char *>(mp2)));
    case LM_DELETEALL:
        list->clear();
        return MRFROMSHORT(TRUE);
    case LM_DELETEITEM:
        if (index < 0 || index >= list->count())
            return MRFROMSHORT(list->count());
        delete list->takeItem(index);
        return MRFROMSHORT(list->count());
    case LM_QUERYITEMCOUNT:
        return MRFROMSHORT(list->count());
    case LM_QUERYSELECTION: {
        const int start = index < 0 ? 0 : index + 1;
        for (int i = start; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                return MRFROMSHORT(i);
        return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
    }
    case LM_SELECTITEM:
        if (index == LIT_NONE) {
            list->clearSelection();
            return MRFROMSHORT(TRUE);
        }
        if (index < 0 || index >= list->count())
            return MRFROMSHORT(FALSE);
        if (SHORT1FROMMP(mp2)) {
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(index));
        } else {
            list->item(index)->setSelected(false);
        }
        return MRFROMSHORT(TRUE);
    case LM_QUERYITEMTEXT: {
        const SHORT cchMax = static_cast<SHORT>(SHORT2FROMMP(mp1));
        if (index < 0 || index >= list->count()) {
            CopyOut(std::string(), static_cast<PCH>(mp2), cchMax);
            return MRFROMSHORT(0);
        }
        return MRFROMSHORT(CopyOut(ItemText(list->item(index)), static_cast<PCH>(mp2), cchMax));
    }
    case LM_QUERYITEMTEXTLENGTH:
        if (index < 0 || index >= list->count())
            return MRFROMSHORT(static_cast<USHORT>(LIT_ERROR));
        return MRFROMSHORT(ItemText(list->item(index)).size());
    case LM_SETITEMTEXT: {
        if (index < 0 || index >= list->count())
            return MRFROMSHORT(FALSE);
        const std::string text = mp2 ? static_cast<const char *>(mp2) : "";
        list->item(index)->setText(FromCp437(text.c_str()));
        list->item(index)->setData(kTextRole, QByteArray::fromStdString(text));
        return MRFROMSHORT(TRUE);
    }
    case LM_SETTOPINDEX:
        if (index < 0 || index >= list->count())
            return MRFROMSHORT(FALSE);
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
        return MRFROMSHORT(TRUE);
    case LM_QUERYTOPINDEX: {
        if (list->count() == 0)
            return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
        QListWidgetItem *top = list->itemAt(1, 1);
        return MRFROMSHORT(top ? list->row(top) : 0);
    }
    case WM_PAINT:
        list->viewport()->update();
        return MRESULT(0);
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
