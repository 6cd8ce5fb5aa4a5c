// Buttons outside dialogs: what a click does to each style's state and what it tells the
// owner, and the button messages.
#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Each test gets a main window of its own. Its client is both parent and owner of the buttons, so
// a click's notification arrives in the client's log.
class ButtonTest : public PmTest {
protected:
    void SetUp() override
    {
        // The base set-up comes before any window is created. If the frame then fails, the fatal
        // assertion ends the set-up and googletest skips the test body.
        PmTest::SetUp();
        frame = CreateMainWindow(&client);
        ASSERT_NE(frame, 0u);
    }

    // Each new button goes below the others, so creation order is z-order, as groups need.
    HWND Make(ULONG style, USHORT id)
    {
        // The client is passed twice: as the parent that places the button and as the owner that
        // receives its messages.
        return WinCreateWindow(client, WC_BUTTON, const_cast<PSZ>("~Button"), style | WS_VISIBLE, 10, 10, 80, 20,
                               client, HWND_BOTTOM, id, nullptr, nullptr);
    }

    HWND frame = 0;
    HWND client = 0;
};

// The check state comes back in the low word: 0 is unchecked, 1 checked and 2 the third state of a
// three-state box.
USHORT State(HWND button)
{
    return SHORT1FROMMR(WinSendMsg(button, BM_QUERYCHECK, MPVOID, MPVOID));
}

} // namespace

TEST_F(ButtonTest, AClickChangesWhatTheStyleSaysAndTellsTheOwner)
{
    struct Row {
        const char *name;
        ULONG style;
        std::vector<USHORT> states; // after each of three clicks
        USHORT msg;
    } const rows[] = {
        {"push button", BS_PUSHBUTTON, {0, 0, 0}, WM_COMMAND},
        {"automatic check box", BS_AUTOCHECKBOX, {1, 0, 1}, WM_CONTROL},
        {"plain check box: the program decides", BS_CHECKBOX, {0, 0, 0}, WM_CONTROL},
        {"automatic radio button stays checked", BS_AUTORADIOBUTTON, {1, 1, 1}, WM_CONTROL},
        {"plain radio button: the program decides", BS_RADIOBUTTON, {0, 0, 0}, WM_CONTROL},
        {"automatic three-state box", BS_AUTO3STATE, {1, 2, 0}, WM_CONTROL},
    };
    // The id is raised before use, so the rows get 201 to 206 and a message can be traced to its
    // own button.
    USHORT id = 200;
    for (const Row &row : rows) {
        const HWND button = Make(row.style, ++id);
        ASSERT_NE(button, 0u) << row.name;
        // Messages from creating the button are dropped, so the count below is of clicks alone.
        Log().clear();
        std::vector<USHORT> states;
        for (int i = 0; i < 3; ++i) {
            // The message is sent, not posted, so the click is finished when the state is read on
            // the next line.
            WinSendMsg(button, BM_CLICK, MPVOID, MPVOID);
            states.push_back(State(button));
        }
        EXPECT_EQ(states, row.states) << row.name;
        const std::vector<Received> told = LogOf(row.msg);
        ASSERT_EQ(told.size(), 3u) << row.name;
        EXPECT_EQ(told[0].hwnd, client) << row.name;
        EXPECT_EQ(SHORT1FROMMP(told[0].mp1), id) << row.name;
        // WM_CONTROL packs the id and the notification code into mp1. WM_COMMAND has the id there
        // too, but its source is in mp2.
        if (row.msg == WM_CONTROL)
            EXPECT_EQ(SHORT2FROMMP(told[0].mp1), BN_CLICKED) << row.name;
        else
            EXPECT_EQ(SHORT1FROMMP(told[0].mp2), CMDSRC_PUSHBUTTON) << row.name;
        // Without this, the radio buttons of two rows would share the client and a click could
        // uncheck the other one.
        WinDestroyWindow(button);
    }
}

TEST_F(ButtonTest, SetCheckAnswersTheStateBeforeAndLeavesTheGroupAlone)
{
    const HWND first = Make(BS_AUTORADIOBUTTON | WS_GROUP, 301);
    const HWND second = Make(BS_AUTORADIOBUTTON, 302);
    // BM_SETCHECK returns the previous state. Both buttons start unchecked and answer 0, and the
    // later call that clears the first answers 1.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(first, BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 0);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(second, BM_SETCHECK, MPFROMSHORT(1), MPVOID)), 0);
    EXPECT_EQ(State(first), 1) << "BM_SETCHECK is the program's and unchecks nothing";
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(first, BM_SETCHECK, MPFROMSHORT(0), MPVOID)), 1);
    EXPECT_EQ(State(first), 0);
    Log().clear();
    WinSendMsg(second, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    EXPECT_TRUE(LogOf(WM_CONTROL).empty()) << "setting the state notifies nobody";
    // Both buttons are unchecked here. The first click checks the first button, and the second
    // click moves the check to its neighbour.
    WinSendMsg(first, BM_CLICK, MPVOID, MPVOID);
    WinSendMsg(second, BM_CLICK, MPVOID, MPVOID);
    EXPECT_EQ(State(first), 0) << "a click does uncheck the rest of the group";
    // The index counts from 0 within the group, so 1 is the second button, whichever member is
    // asked.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(second, BM_QUERYCHECKINDEX, MPVOID, MPVOID)), 1);
}
