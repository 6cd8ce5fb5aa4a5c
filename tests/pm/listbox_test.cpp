// The list box: insertion order and sorting, item texts cut to the buffer, selection and
// the notifications of clicks and keys, its own scroll bars, and the drawing of its lines.
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Drives a list box with window messages, clicks and keys, and checks its answers, the
// notifications it sends and the records of what it drew. Work inside a dialog happens in a
// callback handed to OnDialog before WinDlgBox is called, since that call comes back only once the
// dialog is dismissed. Tests that judge a paint clear the drawing records, send WM_PAINT and then
// read the records, so they see that one paint. The message log, the drawing records and g_stream
// are shared state, cleared or reset before the step they describe.
class ListBoxTest : public PmTest {};

// Answers the index the item got. The low word of the result is unsigned, so it is cast back to
// SHORT; otherwise a negative answer such as LIT_ERROR would not compare equal to its constant.
SHORT Insert(HWND list, SHORT where, const char *text)
{
    return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text))));
}

std::vector<std::string> Items(HWND list)
{
    return testsupport::ListBoxLines(list);
}

// The notification codes logged for the control id, in order of arrival. WM_CONTROL packs the id
// in the low word of mp1 and the code in the high word. The log is read from its start, so a
// caller clears it before the step it wants to judge.
std::vector<USHORT> Notifications(USHORT id)
{
    std::vector<USHORT> codes;
    for (const Received &r : LogOf(WM_CONTROL))
        if (SHORT1FROMMP(r.mp1) == id)
            codes.push_back(SHORT2FROMMP(r.mp1));
    return codes;
}

// Runs body inside the test dialog, with its list box, then ends the dialog.
void InDialog(const std::function<void(HWND dlg, HWND list)> &body)
{
    // The handler goes in first because WinDlgBox blocks until the dialog ends. A failed ASSERT in
    // body returns from body alone, so the dialog is still dismissed and the test does not hang in
    // it.
    t::OnDialog([&](HWND dlg, USHORT) {
        body(dlg, WinWindowFromID(dlg, ID_LIST));
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

} // namespace

TEST_F(ListBoxTest, InsertsAtAnIndexAtTheEndAndInSortedPlace)
{
    // The rows fill one list in turn, so each index depends on the rows before it: "b", "d" and
    // "a" give a b d, "C" then sorts in at 2 and "c" behind it at 3, 99 appends "z" at 5, and "0"
    // goes to the front.
    struct Row {
        const char *name;
        SHORT where;
        const char *text;
        SHORT index;
    } const rows[] = {
        {"first at the end", LIT_END, "b", 0},
        {"second at the end", LIT_END, "d", 1},
        {"at index 0", 0, "a", 0},
        {"sorted between", LIT_SORTASCENDING, "C", 2},
        {"sorted after its case-folded equal", LIT_SORTASCENDING, "c", 3},
        {"an index past the end appends", 99, "z", 5},
        {"sorted before every other", LIT_SORTASCENDING, "0", 0},
    };
    InDialog([&](HWND, HWND list) {
        for (const Row &row : rows)
            EXPECT_EQ(Insert(list, row.where, row.text), row.index) << row.name;
        EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "a", "b", "C", "c", "d", "z"}));
        // A negative index that is not one of the LIT_ codes is refused, whereas 99, too large,
        // was taken as the end.
        EXPECT_EQ(Insert(list, -5, "bad"), LIT_ERROR);
        EXPECT_EQ(WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID), MRFROMSHORT(TRUE));
        EXPECT_TRUE(Items(list).empty());
    });
}

TEST_F(ListBoxTest, ItemTextIsCopiedAndCutToTheBuffer)
{
    InDialog([&](HWND, HWND list) {
        // Five bytes, one of them outside ASCII; the escape ends at "81" because "l" is no
        // hexadecimal digit. The length asked for below is 5, so that byte counts as one
        // character.
        Insert(list, LIT_END, "H\x81llo");
        // The text was copied: changing the caller's buffer changes nothing.
        char mine[] = "Other";
        Insert(list, LIT_END, mine);
        std::strcpy(mine, "XXXXX");
        // The lambda gives the query the shape the helper calls: item 0 and the room go into mp1,
        // the buffer into mp2, and the answer is widened to LONG.
        ExpectCutToTheBuffer("H\x81llo", [list](SHORT cchMax, PCH pchBuffer) {
            return LONG(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, cchMax), MPFROMP(pchBuffer))));
        });
        // With a room of 0 even a terminating null would be one byte too many, so the first byte
        // must still hold the sentinel.
        GuardedBuffer buffer(4);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 0), MPFROMP(buffer.data()))), 0);
        EXPECT_EQ(buffer[0], kSentinel) << "no room, nothing written";
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), MPVOID)), 5);
        EXPECT_EQ(Items(list)[1], "Other");
    });
}

TEST_F(ListBoxTest, ClicksAndKeysSelectAndEnter)
{
    InDialog([&](HWND dlg, HWND list) {
        for (const char *text : {"one", "two", "three"})
            Insert(list, LIT_END, text);
        // The low word is unsigned, so LIT_NONE has to be cast as well; after promotion to int a
        // bare -1 would not equal 65535.
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)),
                  USHORT(LIT_NONE));
        Log().clear();
        t::ClickListItem(list, 1);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT}));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)), 1);
        // The second parameter of the notification carries the handle of the list, so an owner can
        // tell the sender without looking up the id.
        EXPECT_EQ(HWNDFROMMP(LogOf(WM_CONTROL)[0].mp2), list);

        Log().clear();
        t::ClickListItem(list, 1);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT})) << "a click on the selected item";

        Log().clear();
        t::DoubleClickListItem(list, 2);
        // The order counts: the selection is reported before LN_ENTER, so an owner that acts on
        // LN_ENTER has already been told of the new item.
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT, LN_ENTER}));

        // Enter in a list box is the list's: LN_ENTER, and the default button stays unpressed.
        Log().clear();
        WinSetFocus(HWND_DESKTOP, list);
        t::PressKey(dlg, t::Key::Enter);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_ENTER}));
        EXPECT_TRUE(LogOf(WM_COMMAND).empty());

        Log().clear();
        // Selecting by message sends the same LN_SELECT as a click does, so an owner that selects
        // an item from its own code is notified too.
        EXPECT_EQ(WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE)), MRFROMSHORT(TRUE));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)), 0);
        EXPECT_EQ(Notifications(ID_LIST), (std::vector<USHORT>{LN_SELECT}));
        // LIT_NONE in place of an index takes the selection away, and the query then answers
        // LIT_NONE again.
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMSHORT(FALSE));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)),
                  USHORT(LIT_NONE));
    });
}

// A typed letter moves to the next item that begins with it, whatever the case of either.
TEST_F(ListBoxTest, ATypedLetterMovesToTheNextItemThatBeginsWithIt)
{
    // Each row gets a new dialog, so typing starts with nothing selected. For "aa" the first
    // letter selects "Apple.syc" at 0 and the second goes on past "banana.syc" to "apricot.syc" at
    // 2. The letters are thus separate searches and not a prefix, since no item begins with "aa".
    struct Row {
        const char *name;
        const char *typed;
        SHORT selected;
    } const rows[] = {
        {"lower case reaches an upper-case item", "z", 3},
        {"upper case reaches a lower-case item", "B", 1},
        {"the next one after the cursor", "aa", 2},
        {"a letter that no item begins with", "q", LIT_NONE},
    };
    for (const Row &row : rows) {
        InDialog([&](HWND, HWND list) {
            for (const char *text : {"Apple.syc", "banana.syc", "apricot.syc", "Zed.syc"})
                Insert(list, LIT_END, text);
            t::TypeText(list, row.typed);
            EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID))),
                      row.selected)
                << row.name;
        });
    }
}

TEST_F(ListBoxTest, ArrowKeysStayInTheListAtItsEnds)
{
    // The list shares its group with two push buttons, so a key that it let go would move the
    // focus to them.
    struct Row {
        // The first Down or Up in a list with nothing selected selects the item under the cursor.
        // So Down, Up, Up, Home ends at 0, and End, Down, Down stays at 2. In "Left and Right" the
        // list has a second item to move to, so a Right that acted as Down would show as 1.
        const char *name;
        std::vector<const char *> items;
        std::vector<t::Key> keys;
        SHORT selected;
    } const rows[] = {
        {"a single item is selected with Down", {"only"}, {t::Key::Down}, 0},
        {"a single item is selected with Up", {"only"}, {t::Key::Up}, 0},
        {"Up at the first item", {"a", "b", "c"}, {t::Key::Down, t::Key::Up, t::Key::Up, t::Key::Home}, 0},
        {"Down at the last item", {"a", "b", "c"}, {t::Key::End, t::Key::Down, t::Key::Down}, 2},
        {"Left and Right", {"a", "b"}, {t::Key::Down, t::Key::Left, t::Key::Right}, 0},
        {"an empty list", {}, {t::Key::Down, t::Key::Up}, LIT_NONE},
    };
    for (const Row &row : rows) {
        // Opened here and not through InDialog, because the focus must start outside the list and
        // the other tab stops of ID_STOPS must be there to take it. The callback holds row by
        // reference, which is sound because WinDlgBox returns before the next row begins.
        t::OnDialog([&](HWND dlg, USHORT) {
            const HWND list = WinWindowFromID(dlg, ID_LIST);
            for (const char *text : row.items)
                Insert(list, LIT_END, text);
            // Two tabs bring the focus from where the dialog puts it to the list. The assertion
            // after them guards the row: without the focus the keys would go to another control.
            t::PressKey(dlg, t::Key::Tab);
            t::PressKey(dlg, t::Key::Tab);
            ASSERT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            for (t::Key key : row.keys) {
                t::PressKey(dlg, key);
                // Checked after each key and not just at the end, since a later key could bring a
                // lost focus back and hide the loss.
                EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            }
            EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID))),
                      row.selected)
                << row.name;
            WinDismissDlg(dlg, 0);
        });
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_STOPS, nullptr);
    }
}

TEST_F(ListBoxTest, ItsOwnScrollBarAnswersTheRangeAndScrollsTheList)
{
    InDialog([&](HWND, HWND list) {
        // Forty lines are more than the list shows at once, so its scroll bar has a range to
        // answer.
        for (int i = 0; i < 40; ++i)
            Insert(list, LIT_END, ("line " + std::to_string(i)).c_str());
        const HWND bar = WinWindowFromID(list, FID_VERTSCROLL);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(WinWindowFromID(list, FID_VERTSCROLL), bar) << "the same window each time";
        const MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID);
        EXPECT_EQ(SHORT1FROMMR(range), 0);
        // The end of the range is the last index that can stand at the top. It is above 0 because
        // the lines do not all fit, and below 40 because the last index is 39.
        const USHORT last = SHORT2FROMMR(range);
        EXPECT_GT(last, 0);
        EXPECT_LT(last, 40);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), 0);
        // The position counts items, so setting the bar to its end must make that same number the
        // top index of the list.
        WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(last), MPVOID);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), last);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), last);
    });
}

TEST_F(ListBoxTest, ShowingAListWhoseUpdatesWereOffPaintsItAgain)
{
    InDialog([&](HWND, HWND list) {
        // Turning updates off makes the window count as not visible, although nothing hid it.
        ASSERT_TRUE(WinEnableWindowUpdate(list, FALSE));
        EXPECT_FALSE(WinIsWindowVisible(list));
        Insert(list, LIT_END, "filled meanwhile");
        ASSERT_TRUE(WinShowWindow(list, TRUE));
        EXPECT_TRUE(WinIsWindowVisible(list));
        // The widget is asked as well, because Qt paints nothing in a widget whose updates are
        // disabled; a list that only claimed to be visible would stay blank with its new line.
        EXPECT_TRUE(WidgetFor(list)->updatesEnabled());
        ASSERT_TRUE(WinShowWindow(list, FALSE));
        EXPECT_FALSE(WinIsWindowVisible(list));
    });
}

namespace {

// The lines that a list box drew since the records were last cleared, in the order drawn.
std::vector<t::DrawnText> LinesDrawn(HWND list)
{
    // The records cover the windows that drew text, so other controls in the dialog are filtered
    // out by handle.
    std::vector<t::DrawnText> lines;
    for (const t::DrawnText &drawn : t::DrawnTexts())
        if (drawn.hwnd == list)
            lines.push_back(drawn);
    return lines;
}

// Just the texts, in the same order, so that a whole paint can be compared with one list of
// strings.
std::vector<std::string> TextsOf(const std::vector<t::DrawnText> &lines)
{
    std::vector<std::string> texts;
    for (const t::DrawnText &line : lines)
        texts.push_back(line.text);
    return texts;
}

// A list box of the given style and width on a shown main window.
HWND CreateList(HWND client, ULONG style, SHORT cx, SHORT cy)
{
    // The client is both parent and owner of the list, and the list is a child at a fixed place
    // with the fixed id 50, so a test that makes several destroys one before it creates the next.
    return WinCreateWindow(client, WC_LISTBOX, const_cast<PSZ>(""), WS_VISIBLE | style, 10, 10, cx, cy, client,
                           HWND_TOP, 50, nullptr, nullptr);
}

// Above WM_USER, so it does not meet a message of the system; StreamDlgProc handles it and passes
// on the rest.
constexpr USHORT UM_STREAM = WM_USER + 50;

// A window that keeps a message of its own posted at all times, as a busy worker does. As the
// stream starts, its list has drawn "line 0" and taken "line 1" within the same frame, so that
// line waits for the next frame; each post adds a line more, or nothing. The stream stops once
// the list has drawn a line after the first.
struct Stream {
    bool everyPostAddsALine = true;
    int added = 0; // the number of the newest line
    // Messages handled so far, told in the failure text to show how long the list was held back.
    int posted = 0;
    std::vector<std::string> drawnDuring; // what the list drew, as the stream stopped
    // Looked at on each post; without it a list that is not painted would keep the dialog, and so
    // the test, open without end.
    std::chrono::steady_clock::time_point giveUp;
} g_stream;

void AddLine(HWND list)
{
    Insert(list, 0, ("line " + std::to_string(g_stream.added++)).c_str());
}

// One step of the stream: count the post, perhaps add a line, look at what the list has drawn,
// then either end the dialog or post the next message. Posting from inside the handler is what
// keeps a message waiting whenever the modal loop looks at its queue.
MRESULT EXPENTRY StreamDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != UM_STREAM)
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    const HWND list = WinWindowFromID(hwnd, ID_LIST);
    ++g_stream.posted;
    if (g_stream.everyPostAddsALine)
        AddLine(list);
    // The records are not cleared between posts, so this is everything the list drew since the
    // stream began, not just since the last post.
    g_stream.drawnDuring = TextsOf(LinesDrawn(list));
    const bool done = std::any_of(g_stream.drawnDuring.begin(), g_stream.drawnDuring.end(),
                                  [](const std::string &line) { return line != "line 0"; });
    // The dialog result tells the test how it ended: 0 for a paint seen, 1 for time run out. A
    // paint seen on the last post still counts as success, even past the deadline.
    if (done || std::chrono::steady_clock::now() > g_stream.giveUp)
        WinDismissDlg(hwnd, done ? 0 : 1);
    else
        WinPostMsg(hwnd, UM_STREAM, MPVOID, MPVOID);
    return MRESULT(0);
}

} // namespace

TEST_F(ListBoxTest, EveryPaintDrawsEveryLineItCovers)
{
    // The rows act on one list in turn. Two insert nothing and paint again at once, which shows
    // that a paint does not draw only what changed since the one before.
    struct Row {
        const char *name;
        const char *inserted; // at the top before the paint, or none
    } const rows[] = {
        {"the first paint", nullptr},
        {"a paint at once after it", nullptr},
        {"a paint after a line went on top", "newest"},
        {"and at once after that", nullptr},
    };
    InDialog([&](HWND, HWND list) {
        for (int i = 0; i < 40; ++i)
            Insert(list, 0, ("line " + std::to_string(i)).c_str());
        t::ProcessPending(); // the dialog is on the screen
        // Set by the first paint and then the measure for the others; 0 means not measured yet,
        // which the assertion of at least two lines keeps apart from a real count.
        size_t cShown = 0;
        for (const Row &row : rows) {
            if (row.inserted)
                Insert(list, 0, row.inserted);
            // Cleared after the insertion, so that a paint the insertion may have caused is not
            // counted with the one sent here.
            t::ClearRecords();
            WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
            const std::vector<t::DrawnText> lines = LinesDrawn(list);
            ASSERT_GE(lines.size(), 2u) << row.name;
            if (cShown == 0)
                cShown = lines.size();
            EXPECT_EQ(lines.size(), cShown) << row.name << ": as many lines as the list shows";
            // The list stands at its top, so the line drawn as number i must be item i. That holds
            // after "newest" goes in too, since a list at its top shows the new line.
            for (size_t i = 0; i < lines.size(); ++i) {
                char expected[64];
                WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof expected), MPFROMP(expected));
                EXPECT_EQ(lines[i].text, expected) << row.name << ", line " << i;
                // Window coordinates grow upwards from the bottom left, so a line further down has
                // the smaller y.
                if (i > 0) {
                    EXPECT_LT(lines[i].y, lines[i - 1].y) << row.name << ": each line below the one before";
                }
            }
        }
        // The records are those of the last row, which inserted nothing: the line of the row
        // before must be drawn again, and first.
        EXPECT_EQ(LinesDrawn(list).front().text, "newest");
    });
}

TEST_F(ListBoxTest, AStreamOfPostsDoesNotHoldPaintingBack)
{
    // Inside a dialog's modal loop, where a message that is always waiting would keep timers
    // from running.
    struct Row {
        // The first row leaves the drawn lines empty, since how many lines the posts add before a
        // paint depends on timing; there it is enough that some later line was drawn.
        const char *name;
        bool everyPostAddsALine;
        std::vector<std::string> drawn; // what the list has drawn when the stream stops, or none to check
    } const rows[] = {
        {"each post adds a line", true, {}},
        {"the posts add nothing", false, {"line 1", "line 0"}},
    };
    for (const Row &row : rows) {
        // A new Stream sets the line numbers and the post count back to 0 and forgets what the
        // last row drew. It must be ready before the dialog opens, as the callback already adds
        // lines.
        g_stream = Stream{};
        g_stream.everyPostAddsALine = row.everyPostAddsALine;
        g_stream.giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        t::OnDialog([](HWND dlg, USHORT) {
            const HWND list = WinWindowFromID(dlg, ID_LIST);
            AddLine(list);
            t::ProcessPending(); // "line 0" is drawn
            t::ClearRecords();
            AddLine(list);
            WinPostMsg(dlg, UM_STREAM, MPVOID, MPVOID);
        });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, StreamDlgProc, 0, ID_DIALOG, nullptr), 0u)
            << row.name << ": nothing after the first line was drawn in " << g_stream.posted << " posts";
        if (!row.drawn.empty()) {
            EXPECT_EQ(g_stream.drawnDuring, row.drawn) << row.name << ": the newest on top, the earlier still shown";
        }
    }
}

TEST_F(ListBoxTest, ALineTooLongIsClippedWholeAndTheHorizontalBarScrollsIt)
{
    // The beginning and the end differ from the middle, so a text cut at either end or shortened
    // with dots would not compare equal.
    const std::string longLine = "A line much longer than the list box is wide, " + std::string(120, 'x') + " end";
    struct Row {
        const char *name;
        ULONG style;
        bool scrolls;
    } const rows[] = {
        {"without a horizontal scroll bar", 0, false},
        {"with a horizontal scroll bar", LS_HORZSCROLL, true},
    };
    HWND client;
    ASSERT_NE(CreateMainWindow(&client), 0u);
    for (const Row &row : rows) {
        const HWND list = CreateList(client, row.style, 120, 80);
        Insert(list, LIT_END, longLine.c_str());
        Insert(list, LIT_END, "short");
        t::ProcessPending();
        t::ClearRecords();
        WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
        std::vector<t::DrawnText> lines = LinesDrawn(list);
        ASSERT_EQ(TextsOf(lines), (std::vector<std::string>{longLine, "short"})) << row.name << ": whole, not elided";
        // The left margin, small but not 0; it is kept as the base for the scrolled position
        // below.
        const LONG x = lines[0].x;
        EXPECT_GT(x, 0) << row.name;
        EXPECT_LT(x, 10) << row.name;
        const HWND bar = WinWindowFromID(list, FID_HORZSCROLL);
        EXPECT_EQ(bar != NULLHANDLE, row.scrolls) << row.name;
        // Without the style there is no bar to ask, so the row ends here; its list goes first,
        // because the next one takes the same place and id.
        if (!row.scrolls) {
            WinDestroyWindow(list);
            continue;
        }
        const MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID);
        EXPECT_EQ(SHORT1FROMMR(range), 0) << row.name;
        EXPECT_GT(SHORT2FROMMR(range), 120) << row.name << ": the line is far wider than the list";
        // The position is in the units of the drawn x. Were the margin 4, both lines would now
        // begin at -36, the short one as well, although it would fit without scrolling.
        WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(40), MPVOID);
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), 40) << row.name;
        t::ClearRecords();
        WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
        lines = LinesDrawn(list);
        ASSERT_EQ(lines.size(), 2u) << row.name;
        EXPECT_EQ(lines[0].x, x - 40) << row.name << ": the lines move left by the position";
        EXPECT_EQ(lines[1].x, x - 40) << row.name;
        WinDestroyWindow(list);
    }
}

TEST_F(ListBoxTest, ALineOnTopShowsAtTheTopOrKeepsAScrolledListWhereItWas)
{
    struct Row {
        const char *name;
        SHORT top;         // where the list is scrolled before the line goes on top
        SHORT topAfter;    // the top index after it
        const char *shown; // the line at the top after it
    } const rows[] = {
        {"at its top, the new line shows", 0, 0, "new"},
        {"scrolled down, the same lines stay", 10, 11, "line 29"},
    };
    InDialog([&](HWND, HWND list) {
        for (const Row &row : rows) {
            // Both rows use one list, and the first leaves its "new" behind, which would shift the
            // indexes of the second.
            WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
            for (int i = 0; i < 40; ++i)
                Insert(list, 0, ("line " + std::to_string(i)).c_str());
            t::ProcessPending();
            WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(row.top), MPVOID);
            // If the list had not scrolled as asked, the row would test the wrong case, so it
            // stops here.
            ASSERT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), row.top) << row.name;
            Insert(list, 0, "new");
            EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)), row.topAfter) << row.name;
            t::ClearRecords();
            WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
            ASSERT_FALSE(LinesDrawn(list).empty()) << row.name;
            EXPECT_EQ(LinesDrawn(list).front().text, row.shown) << row.name;
            const HWND bar = WinWindowFromID(list, FID_VERTSCROLL);
            EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), row.topAfter)
                << row.name << ": the scroll bar follows";
        }
    });
}

// The list that has the focus shows it: a cursor on the item where the keys act, drawn on
// every paint while the focus stays, and gone with the focus.
TEST_F(ListBoxTest, TheListWithTheFocusDrawsItsCursorWhereTheKeysAct)
{
    struct Row {
        const char *name;
        int items;  // "line 0", "line 1", ...
        // With nothing selected the cursor starts at the top line shown. Scrolled to 5, the first
        // Down selects item 5 and not 6, just as it selects 0 in a list that is not scrolled; only
        // the second Down moves on.
        SHORT top;  // scrolled so before the keys
        std::vector<t::Key> keys;
        SHORT cursor;   // the item the cursor frames, LIT_NONE for the first line of an empty list
        SHORT selected; // LIT_NONE for none
    } const rows[] = {
        {"an empty list frames its first line", 0, 0, {}, LIT_NONE, LIT_NONE},
        {"nothing selected: the first item", 3, 0, {}, 0, LIT_NONE},
        {"the first Down selects the item under the cursor", 3, 0, {t::Key::Down}, 0, 0},
        {"the cursor follows the keys", 3, 0, {t::Key::Down, t::Key::Down}, 1, 1},
        {"End", 3, 0, {t::Key::End}, 2, 2},
        {"scrolled, nothing selected: the top line shown", 20, 5, {}, 5, LIT_NONE},
        {"scrolled: Down selects the top line shown", 20, 5, {t::Key::Down}, 5, 5},
        {"scrolled: Space selects it too", 20, 5, {t::Key::Space}, 5, 5},
    };
    for (const Row &row : rows) {
        t::OnDialog([&](HWND dlg, USHORT) {
            const HWND list = WinWindowFromID(dlg, ID_LIST);
            for (int i = 0; i < row.items; ++i)
                Insert(list, LIT_END, ("line " + std::to_string(i)).c_str());
            // Scrolled before the focus arrives, so that the cursor has to take its place from the
            // scrolled view.
            if (row.top > 0)
                WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(row.top), MPVOID);
            t::ProcessPending(); // the dialog is on the screen
            t::PressKey(dlg, t::Key::Tab);
            t::PressKey(dlg, t::Key::Tab);
            ASSERT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            for (t::Key key : row.keys)
                t::PressKey(dlg, key);
            EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID))),
                      row.selected)
                << row.name;
            t::ClearRecords();
            WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
            const std::vector<t::DrawnCursor> cursors = t::DrawnCursors();
            // Exactly one cursor in the one paint; none would mean that the focus does not show,
            // two that an old cursor was drawn as well.
            ASSERT_EQ(cursors.size(), 1u) << row.name;
            const t::DrawnCursor &cursor = cursors[0];
            EXPECT_EQ(cursor.hwnd, list) << row.name;
            EXPECT_EQ(cursor.index, row.cursor) << row.name;
            EXPECT_GT(cursor.cx, 0) << row.name;
            EXPECT_GT(cursor.cy, 0) << row.name;
            const std::vector<t::DrawnText> lines = LinesDrawn(list);
            if (row.cursor == LIT_NONE) {
                EXPECT_TRUE(lines.empty()) << row.name;
            } else {
                // The cursor frames the line of its item.
                const std::string text = "line " + std::to_string(row.cursor);
                // Looked up by text, because in a scrolled list the place among the drawn lines is
                // not the index of the item.
                const auto line = std::find_if(lines.begin(), lines.end(),
                                               [&](const t::DrawnText &drawn) { return drawn.text == text; });
                ASSERT_NE(line, lines.end()) << row.name;
                // y grows upwards, so the frame reaches from cursor.y up to, but not including,
                // cursor.y + cursor.cy, and the line must start within it.
                EXPECT_GE(line->y, cursor.y) << row.name;
                EXPECT_LT(line->y, cursor.y + cursor.cy) << row.name;
            }

            // With the focus gone, no cursor is drawn.
            t::PressKey(dlg, t::Key::Tab);
            ASSERT_NE(WinQueryFocus(HWND_DESKTOP, FALSE), list) << row.name;
            t::ClearRecords();
            WinSendMsg(list, WM_PAINT, MPVOID, MPVOID);
            EXPECT_TRUE(t::DrawnCursors().empty()) << row.name;
            WinDismissDlg(dlg, 0);
        });
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_STOPS, nullptr);
    }
}
