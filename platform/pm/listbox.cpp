// The list box class: items held as code page 437 texts, insertion at an index, at the end or
// in sorted place, selection, LN_SELECT and LN_ENTER for its owner, its scroll bars, and the
// drawing of its lines, paced to the frame, with the cursor of the list that has the focus.
#include "pm_private.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace os2pm {
namespace {

constexpr int kMargin = 3;      // pixels between the list's edge and the start of each line
constexpr qint64 kFrameMs = 16; // one frame of a 60 Hz display
// A frame that no change brings comes this much later: while lines come, each frame is drawn
// just after the window took a line, while the worker copies its next file, and not at a
// moment when the worker may be waiting for the window to take one.
constexpr qint64 kLateMs = 8;

// A change of a list box (a line more, another selection) is shown at most once a frame, so
// that a log taking a line for every copied file is drawn once for many lines, and the worker,
// which waits until each line is taken, does not wait for the drawing. A change asks for a
// frame: at once when the last frame is a frame ago, else when this frame is over. A frame
// only asks Qt to paint; every paint that Qt then makes draws all it covers. Three things bring
// a frame that is due: the next change, the delivery of any posted message (PaintDueFrames),
// because a steady stream of posts keeps a modal loop's timers from running, and a timer,
// for the last change of a stream.
class FramePacer {
public:
    explicit FramePacer(std::function<void()> frame) : m_frame(std::move(frame))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_pending)
                Request();
        });
    }
    ~FramePacer() { Forget(); }

    void Request()
    {
        if (!m_pending) {
            m_pending = true;
            Pending().push_back(this);
        }
        if (!RunIfDue() && !m_timer.isActive())
            m_timer.start(static_cast<int>(std::max<qint64>(1, kFrameMs + kLateMs - m_last.elapsed())));
    }

    // Runs the frame if one is asked for and the last is a frame ago; answers whether it ran.
    bool RunIfDue()
    {
        if (!m_pending || (m_last.isValid() && m_last.elapsed() < kFrameMs))
            return false;
        RunNow();
        return true;
    }

    void RunNow()
    {
        Painted();
        m_frame();
    }

    // A paint made by other means counts as this frame.
    void Painted()
    {
        Forget();
        m_timer.stop();
        m_last.start();
    }

    static void RunAllDue()
    {
        // A frame takes its pacer off the list, so walk a copy.
        const std::vector<FramePacer *> pending = Pending();
        for (FramePacer *pacer : pending)
            if (std::find(Pending().begin(), Pending().end(), pacer) != Pending().end())
                pacer->RunIfDue();
    }

private:
    static std::vector<FramePacer *> &Pending()
    {
        // Never destroyed: a list box may go after the statics at the end of a process.
        static auto *pending = new std::vector<FramePacer *>;
        return *pending;
    }

    void Forget()
    {
        if (!m_pending)
            return;
        m_pending = false;
        auto &pending = Pending();
        pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    }

    std::function<void()> m_frame;
    QTimer m_timer;
    QElapsedTimer m_last;
    bool m_pending = false;
};

// Sorting compares texts by the platform's rule for names (Os2CompareNames), then texts
// that fold alike byte by byte, as a search orders file names; an item equal to others goes
// after them.
int CompareFolded(const std::string &a, const std::string &b)
{
    if (const SHORT folded = Os2CompareNames(a.c_str(), b.c_str()))
        return folded;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Where a scroll bar draws its slider for a range from 0, a page and a value.
QRect SliderRect(const QScrollBar *bar, int maximum, int page, int value)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = 0;
    option.maximum = maximum;
    option.pageStep = page;
    option.singleStep = bar->singleStep();
    option.sliderPosition = value;
    option.sliderValue = value;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

struct Item {
    std::string text;    // cp437 bytes, exactly as inserted
    uint64_t serial = 0; // names the item for the cache of laid-out lines, unique in its list
    int width = -1;      // pixels; measured only for a list with a horizontal scroll bar
    bool selected = false;
};

// The list box draws its lines itself: each paint draws every line it covers, whole, from the
// left margin, and the viewport clips what does not fit, as the platform's list boxes clip.
// Items sit in a deque, so the log's insertion at the top costs the same however long it is.
class ListBoxWidget : public QAbstractScrollArea {
public:
    ListBoxWidget(QWidget *parent, ULONG style)
        : QAbstractScrollArea(parent), m_multiple(style & LS_MULTIPLESEL), m_horizontal(style & LS_HORZSCROLL),
          m_pacer([this] { Frame(); })
    {
        setHorizontalScrollBarPolicy(m_horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(1);
        // A click or a turn of the wheel on a scroll bar acts on the list as it stands.
        verticalScrollBar()->installEventFilter(&m_barInput);
        horizontalScrollBar()->installEventFilter(&m_barInput);
        m_barInput.list = this;
    }

    int Count() const { return static_cast<int>(m_items.size()); }
    const std::string &Text(int index) const { return m_items[static_cast<size_t>(index)].text; }
    int Top() const { return m_top; }
    bool Scrolls() const { return m_horizontal; } // has a horizontal scroll bar

    int Insert(int where, const std::string &text)
    {
        const int count = Count();
        int index = count;
        if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
            const int sign = where == LIT_SORTASCENDING ? 1 : -1;
            index = 0;
            while (index < count && sign * CompareFolded(Text(index), text) <= 0)
                ++index;
        } else if (where >= 0 && where < count) {
            index = where;
        }
        m_items.insert(m_items.begin() + index, Item{text, ++m_serial});
        // A list scrolled away from its top keeps showing the same lines; at its top it shows
        // the new one.
        if (m_top > 0 && index <= m_top)
            ++m_top;
        if (m_current >= index)
            ++m_current;
        Changed();
        return index;
    }

    bool Delete(int index)
    {
        if (index < 0 || index >= Count())
            return false;
        m_items.erase(m_items.begin() + index);
        if (index < m_top)
            --m_top;
        if (m_current == index)
            m_current = -1;
        else if (m_current > index)
            --m_current;
        ClampTop();
        Changed();
        return true;
    }

    void Clear()
    {
        m_items.clear();
        m_top = 0;
        m_current = -1;
        horizontalScrollBar()->setValue(0);
        Changed();
    }

    void SetText(int index, const std::string &text)
    {
        Item &item = m_items[static_cast<size_t>(index)];
        item.text = text;
        item.serial = ++m_serial;
        item.width = -1;
        Changed();
    }

    bool IsSelected(int index) const { return m_items[static_cast<size_t>(index)].selected; }

    // Selects an item (alone, unless the list takes several) or deselects it; LN_SELECT goes
    // to the owner when the selection changed.
    void Select(int index, bool select)
    {
        bool changed = false;
        if (select) {
            if (!m_multiple)
                changed = DeselectAllBut(index);
            changed = SetSelected(index, true) || changed;
            m_current = index;
            ScrollIntoView(index);
        } else {
            changed = SetSelected(index, false);
        }
        Changed();
        if (changed)
            Notify(OwnHandle(this), LN_SELECT);
    }

    void DeselectAll()
    {
        const bool changed = DeselectAllBut(-1);
        Changed();
        if (changed)
            Notify(OwnHandle(this), LN_SELECT);
    }

    void SetTop(int index)
    {
        m_top = index;
        ClampTop();
        Changed();
    }

    // Brings the scroll bars up to date with the items now, before the next frame would.
    void SyncScrollBars()
    {
        if (m_syncing)
            return;
        m_syncing = true;
        int widest = 0;
        if (m_horizontal) {
            const QFontMetrics metrics = fontMetrics();
            for (Item &item : m_items) {
                if (item.width < 0)
                    item.width = metrics.horizontalAdvance(FromCp437(item.text.data(), item.text.size()));
                widest = std::max(widest, item.width);
            }
            horizontalScrollBar()->setSingleStep(std::max(1, metrics.averageCharWidth()));
        }
        // A scroll bar that comes or goes resizes the viewport, and so the ranges.
        for (int round = 0; round < 3; ++round) {
            const QSize before = viewport()->size();
            ClampTop();
            QScrollBar *vertical = verticalScrollBar();
            vertical->setRange(0, std::max(0, Count() - FullRows()));
            vertical->setPageStep(std::max(1, FullRows()));
            vertical->setValue(m_top);
            if (m_horizontal) {
                QScrollBar *horizontal = horizontalScrollBar();
                horizontal->setRange(0, std::max(0, widest + 2 * kMargin - viewport()->width()));
                horizontal->setPageStep(std::max(1, viewport()->width()));
            }
            if (viewport()->size() == before)
                break;
        }
        m_syncing = false;
    }

    // Shows the list as it is now, without waiting for the frame.
    void PaintNow()
    {
        m_pacer.Painted();
        SyncScrollBars();
        viewport()->repaint();
    }

    // The middle of an item in the viewport, after scrolling it into view; false when the
    // list has no room to show it.
    bool ItemCentre(int index, QPoint &at)
    {
        if (index < 0 || index >= Count())
            return false;
        ScrollIntoView(index);
        SyncScrollBars();
        const QRect rect = ItemRect(index);
        if (rect.isEmpty() || !viewport()->rect().contains(rect.center()))
            return false;
        at = rect.center();
        return true;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const QFontMetrics metrics = fontMetrics();
        const int height = RowHeight();
        const QRect area = event->rect();
        const int first = m_top + std::max(0, area.top() / height);
        const int last = std::min(Count() - 1, m_top + area.bottom() / height);
        const int x = kMargin - horizontalScrollBar()->value();
        const HWND hwnd = OwnHandle(this);
        const QPoint origin = viewport()->mapTo(this, QPoint(0, 0));
        const QPalette &colours = palette();
        // The lines laid out for the last paint are kept while they stay in view: a log that
        // moves down a line or two a frame lays out only its new lines.
        std::unordered_map<uint64_t, QStaticText> shaped;
        const int lastShown = std::min(Count() - 1, m_top + viewport()->height() / height);
        for (int row = m_top; row <= lastShown; ++row) {
            const uint64_t serial = m_items[static_cast<size_t>(row)].serial;
            if (auto it = m_shaped.find(serial); it != m_shaped.end())
                shaped.emplace(serial, std::move(it->second));
        }
        m_shaped = std::move(shaped);
        for (int row = first; row <= last; ++row) {
            const Item &item = m_items[static_cast<size_t>(row)];
            const QRect rect(0, (row - m_top) * height, viewport()->width(), height);
            if (item.selected)
                painter.fillRect(rect, colours.color(QPalette::Highlight));
            painter.setPen(colours.color(item.selected ? QPalette::HighlightedText : QPalette::Text));
            const int baseline = rect.top() + 1 + metrics.ascent();
            auto [line, added] = m_shaped.try_emplace(item.serial);
            if (added) {
                line->second.setText(FromCp437(item.text.data(), item.text.size()));
                line->second.setTextFormat(Qt::PlainText);
                line->second.setPerformanceHint(QStaticText::AggressiveCaching);
                line->second.prepare(QTransform(), font());
            }
            painter.drawStaticText(QPointF(x, rect.top() + 1), line->second);
            RecordDrawnText(NULLHANDLE, hwnd, item.text, origin.x() + x, this->height() - (origin.y() + baseline));
        }
        if (WinQueryFocus(HWND_DESKTOP, FALSE) == hwnd)
            DrawCursor(painter, area);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        SyncScrollBars();
    }

    void scrollContentsBy(int, int dy) override
    {
        if (m_syncing)
            return;
        if (dy != 0)
            m_top = verticalScrollBar()->value();
        viewport()->update();
    }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange) {
            for (Item &item : m_items)
                item.width = -1;
            m_shaped.clear();
            Changed();
        }
        QAbstractScrollArea::changeEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        SyncScrollBars();
        const int rows = std::max(1, FullRows());
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter belongs to the list box: the dialog's default button is not pressed.
            Notify(OwnHandle(this), LN_ENTER);
            break;
        // Where no item is current yet, the first arrow key takes the item that the cursor
        // is drawn on.
        case Qt::Key_Up:
            MoveCursor(m_current < 0 ? Cursor() : m_current - 1);
            break;
        case Qt::Key_Down:
            MoveCursor(m_current < 0 ? Cursor() : m_current + 1);
            break;
        case Qt::Key_PageUp:
            MoveCursor(Cursor() - rows);
            break;
        case Qt::Key_PageDown:
            MoveCursor(Cursor() + rows);
            break;
        case Qt::Key_Home:
            MoveCursor(0);
            break;
        case Qt::Key_End:
            MoveCursor(Count() - 1);
            break;
        case Qt::Key_Left:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Space:
            if (const int cursor = Cursor(); cursor >= 0)
                Select(cursor, !(m_multiple && IsSelected(cursor)));
            break;
        default:
            if (!JumpToInitial(event->text())) {
                event->ignore();
                return;
            }
        }
        event->accept();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        SyncScrollBars();
        if (event->button() != Qt::LeftButton)
            return;
        if (focusPolicy() & Qt::ClickFocus)
            setFocus(Qt::MouseFocusReason);
        const int row = RowAt(event->position().toPoint());
        if (row < 0)
            return;
        m_current = row;
        if (m_multiple) {
            Select(row, !IsSelected(row));
            return;
        }
        // A click on the item that is already selected selects it again.
        DeselectAllBut(row);
        SetSelected(row, true);
        ScrollIntoView(row);
        Changed();
        Notify(OwnHandle(this), LN_SELECT);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_multiple || !(event->buttons() & Qt::LeftButton))
            return;
        const int row = RowAt(event->position().toPoint());
        if (row >= 0 && row != m_current)
            Select(row, true);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && RowAt(event->position().toPoint()) >= 0)
            Notify(OwnHandle(this), LN_ENTER);
    }

    void wheelEvent(QWheelEvent *event) override
    {
        SyncScrollBars();
        QAbstractScrollArea::wheelEvent(event);
    }

private:
    struct BarInput : QObject {
        ListBoxWidget *list = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            const QEvent::Type type = event->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress)
                list->SyncScrollBars();
            return false;
        }
    };

    int RowHeight() const { return fontMetrics().height() + 2; }
    int FullRows() const { return viewport()->height() / RowHeight(); }

    // The item that the cursor stands on: the current one, else the top one shown, so that a
    // list that has the focus always shows where the keys act; -1 in an empty list.
    int Cursor() const { return m_current >= 0 ? m_current : std::min(m_top, Count() - 1); }

    // The cursor of the list that has the focus, the window that WinQueryFocus answers and
    // the keys reach: a dotted frame around the item it stands on, in the colour of that
    // item's text; an empty list frames its first line, so that it shows the focus as well.
    // It is drawn however the focus came, by Tab, by a click or from the program.
    void DrawCursor(QPainter &painter, const QRect &area)
    {
        const int cursor = Cursor();
        const QRect rect = ItemRect(cursor < 0 ? m_top : cursor);
        if (!rect.intersects(area) || !viewport()->rect().intersects(rect))
            return;
        const bool selected = cursor >= 0 && IsSelected(cursor);
        QPen pen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        const QPoint origin = viewport()->mapTo(this, rect.bottomLeft());
        RecordDrawnCursor(OwnHandle(this), static_cast<SHORT>(cursor < 0 ? LIT_NONE : cursor), origin.x(),
                          height() - 1 - origin.y(), rect.width(), rect.height());
    }

    QRect ItemRect(int index) const
    {
        return QRect(0, (index - m_top) * RowHeight(), viewport()->width(), RowHeight());
    }

    int RowAt(QPoint at) const
    {
        if (at.y() < 0)
            return -1;
        const int row = m_top + at.y() / RowHeight();
        return row < Count() ? row : -1;
    }

    void ClampTop()
    {
        m_top = std::max(0, std::min(m_top, Count() - FullRows()));
    }

    void ScrollIntoView(int index)
    {
        const int rows = std::max(1, FullRows());
        if (index < m_top)
            m_top = index;
        else if (index >= m_top + rows)
            m_top = index - rows + 1;
        ClampTop();
    }

    bool SetSelected(int index, bool selected)
    {
        Item &item = m_items[static_cast<size_t>(index)];
        if (item.selected == selected)
            return false;
        item.selected = selected;
        return true;
    }

    bool DeselectAllBut(int keep)
    {
        bool changed = false;
        for (int i = 0; i < Count(); ++i)
            if (i != keep)
                changed = SetSelected(i, false) || changed;
        return changed;
    }

    // The cursor moves and stays within the list at its ends; without several selections the
    // selection follows it.
    void MoveCursor(int index)
    {
        if (Count() == 0)
            return;
        index = std::max(0, std::min(index, Count() - 1));
        if (m_multiple) {
            m_current = index;
            ScrollIntoView(index);
            Changed();
        } else if (index != m_current || !IsSelected(index)) {
            Select(index, true);
        }
    }

    // A typed character moves to the next item that starts with it.
    bool JumpToInitial(const QString &typed)
    {
        if (typed.size() != 1 || !typed.at(0).isPrint() || typed.at(0).isSpace() || Count() == 0)
            return false;
        const std::string key = ToCp437(typed);
        for (int step = 1; step <= Count(); ++step) {
            const int index = (std::max(m_current, -1) + step) % Count();
            if (!Text(index).empty() && Os2CompareNames(Text(index).substr(0, 1).c_str(), key.c_str()) == 0) {
                MoveCursor(index);
                return true;
            }
        }
        return false;
    }

    void Changed() { m_pacer.Request(); }

    // A frame draws the lines again, and the scroll bars only when they would look different:
    // the range grows with every line, but after the first few hundred lines of a log the
    // slider no longer changes, and drawing a scroll bar costs more than drawing the lines.
    // A bar left behind is brought up to date before anything reads or moves it.
    void Frame()
    {
        if (m_horizontal || VerticalBarChanges())
            SyncScrollBars();
        viewport()->update();
    }

    bool VerticalBarChanges()
    {
        ClampTop();
        const QScrollBar *bar = verticalScrollBar();
        const int maximum = std::max(0, Count() - FullRows());
        const int page = std::max(1, FullRows());
        if ((bar->maximum() > 0) != (maximum > 0))
            return true;
        return maximum > 0 &&
               SliderRect(bar, bar->maximum(), bar->pageStep(), bar->value()) != SliderRect(bar, maximum, page, m_top);
    }

    std::deque<Item> m_items;
    uint64_t m_serial = 0;
    std::unordered_map<uint64_t, QStaticText> m_shaped; // the lines laid out, by item
    int m_top = 0;      // the index of the top line shown
    int m_current = -1; // the cursor, -1 for none
    bool m_syncing = false;
    const bool m_multiple;
    const bool m_horizontal;
    BarInput m_barInput;
    FramePacer m_pacer;
};

ListBoxWidget *ListOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::ListBox)
        return nullptr;
    return static_cast<ListBoxWidget *>(window->widget.data());
}

} // namespace

QWidget *CreateListBox(QWidget *parent, ULONG style)
{
    return new ListBoxWidget(parent, style);
}

void SyncListBoxLayout(QWidget *listBox)
{
    if (auto *list = dynamic_cast<ListBoxWidget *>(listBox))
        list->SyncScrollBars();
}

void PaintDueFrames()
{
    FramePacer::RunAllDue();
}

QWidget *ListBoxItemPoint(HWND hwndListBox, SHORT index, QPoint &at)
{
    ListBoxWidget *list = ListOf(hwndListBox);
    if (!list || !list->ItemCentre(index, at))
        return nullptr;
    return list->viewport();
}

HWND ListBoxScrollBar(HWND hwndListBox, USHORT id)
{
    if (Window *bar = FindChild(hwndListBox, id))
        return bar->hwnd;
    ListBoxWidget *list = ListOf(hwndListBox);
    if (!list || (id == FID_HORZSCROLL && !list->Scrolls()))
        return NULLHANDLE;
    Window part;
    part.kind = Kind::ScrollBar;
    part.id = id;
    part.parent = hwndListBox;
    part.owner = hwndListBox;
    part.widget = id == FID_HORZSCROLL ? list->horizontalScrollBar() : list->verticalScrollBar();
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
   (mp1 = index or LIT_NONE, mp2 = TRUE to select) selects, and WM_PAINT paints at once. */
MRESULT EXPENTRY ListBoxProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    ListBoxWidget *list = ListOf(hwnd);
    if (!list)
        return MRESULT(0);
    const SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const bool valid = index >= 0 && index < list->Count();
    switch (msg) {
    case LM_INSERTITEM:
        if (index < 0 && index != LIT_END && index != LIT_SORTASCENDING && index != LIT_SORTDESCENDING)
            return MRFROMSHORT(LIT_ERROR);
        return MRFROMSHORT(list->Insert(index, mp2 ? static_cast<const char *>(mp2) : ""));
    case LM_DELETEALL:
        list->Clear();
        return MRFROMSHORT(TRUE);
    case LM_DELETEITEM:
        list->Delete(index);
        return MRFROMSHORT(list->Count());
    case LM_QUERYITEMCOUNT:
        return MRFROMSHORT(list->Count());
    case LM_QUERYSELECTION:
        for (int i = index < 0 ? 0 : index + 1; i < list->Count(); ++i)
            if (list->IsSelected(i))
                return MRFROMSHORT(i);
        return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
    case LM_SELECTITEM:
        if (index == LIT_NONE) {
            list->DeselectAll();
            return MRFROMSHORT(TRUE);
        }
        if (!valid)
            return MRFROMSHORT(FALSE);
        list->Select(index, SHORT1FROMMP(mp2) != 0);
        return MRFROMSHORT(TRUE);
    case LM_QUERYITEMTEXT: {
        const SHORT cchMax = static_cast<SHORT>(SHORT2FROMMP(mp1));
        return MRFROMSHORT(CopyOut(valid ? list->Text(index) : std::string(), static_cast<PCH>(mp2), cchMax));
    }
    case LM_QUERYITEMTEXTLENGTH:
        return MRFROMSHORT(valid ? list->Text(index).size() : static_cast<USHORT>(LIT_ERROR));
    case LM_SETITEMTEXT:
        if (!valid)
            return MRFROMSHORT(FALSE);
        list->SetText(index, mp2 ? static_cast<const char *>(mp2) : "");
        return MRFROMSHORT(TRUE);
    case LM_SETTOPINDEX:
        if (!valid)
            return MRFROMSHORT(FALSE);
        list->SetTop(index);
        return MRFROMSHORT(TRUE);
    case LM_QUERYTOPINDEX:
        return MRFROMSHORT(list->Count() == 0 ? static_cast<USHORT>(LIT_NONE) : list->Top());
    case WM_PAINT:
        list->PaintNow();
        return MRESULT(0);
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
