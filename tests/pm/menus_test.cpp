// Menus of frames: what choosing an item sends, item attributes, and the items that a click
// cannot reach (disabled, or blocked by a modal dialog).
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>

#include <cstring>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Gives each test a main window with its frame, client and menu, chooses items as a user would and
// reads from the message log what reached the client. Attributes are set and read by messages to
// the menu bar, which finds an item inside submenus when asked to. Since the log keeps growing, a
// test clears it before a step whose messages it counts, unless it is known to be empty. Two
// things are looked at from the Qt side as well: the order of the bar's actions and the pixels of
// its separator.
class MenusTest : public PmTest {
protected:
    void SetUp() override
    {
        PmTest::SetUp();
        frame = CreateMainWindow(&client);
        ASSERT_NE(frame, 0u);
        menu = WinWindowFromID(frame, FID_MENU);
        ASSERT_NE(menu, 0u);
        // Creating the windows may log messages of its own, which the tests must not count.
        Log().clear();
    }

    // TRUE lets the search go down into submenus, and the mask 0xFFFF asks for all attribute bits,
    // so a result of 0 means that none is set.
    USHORT Attributes(USHORT id)
    {
        return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(0xFFFF)));
    }

    HWND frame = 0;
    HWND client = 0;
    HWND menu = 0;
};

// The low word of mp1 is the id of the item, both for WM_COMMAND and for WM_HELP.
std::vector<USHORT> Sent(USHORT msg)
{
    std::vector<USHORT> ids;
    for (const Received &r : LogOf(msg))
        ids.push_back(SHORT1FROMMP(r.mp1));
    return ids;
}

} // namespace

TEST_F(MenusTest, ChoosingAnItemSendsItsMessageToTheClient)
{
    struct Row {
        const char *name;
        USHORT id;
        USHORT msg;
    } const rows[] = {
        {"an item of a submenu", ID_OPEN, WM_COMMAND},
        {"an item two submenus down", ID_DEEP, WM_COMMAND},
        {"the help button", ID_HELP, WM_HELP},
    };
    for (const Row &row : rows) {
        Log().clear();
        t::ChooseMenuItem(frame, row.id);
        const std::vector<Received> got = LogOf(row.msg);
        ASSERT_EQ(got.size(), 1u) << row.name;
        EXPECT_EQ(got[0].hwnd, client) << row.name;
        EXPECT_EQ(SHORT1FROMMP(got[0].mp1), row.id) << row.name;
        // The low word of mp2 tells where the command came from; the F1 test below expects
        // CMDSRC_ACCELERATOR here instead.
        EXPECT_EQ(SHORT1FROMMP(got[0].mp2), CMDSRC_MENU) << row.name;
    }
}

TEST_F(MenusTest, ADisabledItemInASubmenuDoesNothing)
{
    EXPECT_EQ(Attributes(ID_CANCELITEM), MIA_DISABLED) << "disabled by the template";
    t::ChooseMenuItem(frame, ID_CANCELITEM);
    EXPECT_TRUE(Sent(WM_COMMAND).empty());

    // The second parameter holds a mask and then the new values for the bits in it. A value of 0
    // under the mask MIA_DISABLED enables the item, and MIA_DISABLED under the same mask disables
    // it.
    EXPECT_EQ(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(ID_CANCELITEM, TRUE), MPFROM2SHORT(MIA_DISABLED, 0)),
              MRFROMSHORT(TRUE));
    EXPECT_EQ(Attributes(ID_CANCELITEM), 0);
    t::ChooseMenuItem(frame, ID_CANCELITEM);
    EXPECT_EQ(Sent(WM_COMMAND), (std::vector<USHORT>{ID_CANCELITEM}));

    Log().clear();
    EXPECT_EQ(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(ID_OPEN, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)),
              MRFROMSHORT(TRUE));
    EXPECT_EQ(Attributes(ID_OPEN), MIA_DISABLED);
    t::ChooseMenuItem(frame, ID_OPEN);
    EXPECT_TRUE(Sent(WM_COMMAND).empty());

    // Without fIncludeSubmenus only the bar's own items are found.
    EXPECT_EQ(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(ID_OPEN, FALSE), MPFROM2SHORT(MIA_DISABLED, 0)),
              MRFROMSHORT(FALSE));
    EXPECT_EQ(Attributes(ID_OPEN), MIA_DISABLED);
    EXPECT_EQ(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(999, TRUE), MPFROM2SHORT(MIA_DISABLED, 0)),
              MRFROMSHORT(FALSE));
}

TEST_F(MenusTest, ADisabledSubmenuKeepsItsItemsFromAClick)
{
    // Only the submenu is disabled, not ID_DEEP itself, so the item must be out of reach because
    // of what it lies in.
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(ID_MORE, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    t::ChooseMenuItem(frame, ID_DEEP);
    EXPECT_TRUE(Sent(WM_COMMAND).empty());
}

TEST_F(MenusTest, AModalDialogBlocksTheOwnersMenu)
{
    // The clicks are made while the dialog is open, but the log is checked only after it has
    // closed, so a choice that was merely delayed would show up too.
    t::OnDialog([&](HWND dlg, USHORT) {
        t::ChooseMenuItem(frame, ID_OPEN);
        t::ChooseMenuItem(frame, ID_HELP);
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, client, WinDefDlgProc, 0, ID_DIALOG, nullptr);
    EXPECT_TRUE(Sent(WM_COMMAND).empty());
    EXPECT_TRUE(Sent(WM_HELP).empty());
    t::ChooseMenuItem(frame, ID_OPEN);
    EXPECT_EQ(Sent(WM_COMMAND), (std::vector<USHORT>{ID_OPEN})) << "the menu works again once the dialog is gone";
}

TEST_F(MenusTest, TheHelpButtonStandsLastOnTheBarAfterASeparator)
{
    QMenuBar *bar = nullptr;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *found = qobject_cast<QMenuBar *>(widget))
            bar = found;
    ASSERT_NE(bar, nullptr);
    const QList<QAction *> actions = bar->actions();
    // Three items and the separator between the last two.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Actions"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("&Help"));

    // The separator is drawn: a line of the frame's dark colour down the middle of the bar
    // between Actions and Help, and none between File and Actions.
    const QImage image = bar->grab().toImage();
    const QColor line = bar->palette().color(QPalette::Dark);
    // Counts the pixels of exactly the dark colour in the gap between two items, over the full
    // height of the right one. QRect::right() is the last column inside, so the scan starts one
    // further, and it takes in the first two columns of the right item: with edges at 99 and 110
    // it covers 100 to 111.
    auto darkBetween = [&](QAction *left, QAction *right) {
        const QRect a = bar->actionGeometry(left);
        const QRect b = bar->actionGeometry(right);
        int dark = 0;
        for (int x = a.right() + 1; x < b.left() + 2; ++x)
            for (int y = b.top(); y <= b.bottom(); ++y)
                dark += image.pixel(x, y) == line.rgb();
        return dark;
    };
    // Half the height is enough, so the line may stop short of the bar's edges.
    EXPECT_GE(darkBetween(actions[1], actions[3]), bar->actionGeometry(actions[3]).height() / 2);
    EXPECT_EQ(darkBetween(actions[0], actions[1]), 0);
}

TEST_F(MenusTest, F1ChoosesTheHelpItem)
{
    t::PressKey(frame, t::Key::F1);
    const std::vector<Received> help = LogOf(WM_HELP);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].hwnd, client);
    EXPECT_EQ(SHORT1FROMMP(help[0].mp1), ID_HELP);
    EXPECT_EQ(SHORT1FROMMP(help[0].mp2), CMDSRC_ACCELERATOR);

    Log().clear();
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(ID_HELP, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    t::PressKey(frame, t::Key::F1);
    EXPECT_TRUE(LogOf(WM_HELP).empty()) << "no help while the item is disabled";
}

TEST_F(MenusTest, ItemTextIsReadCutAndSet)
{
    GuardedBuffer text(8);
    // A size of 4 leaves room for three characters and the null, hence "~Op" and the answer 3. The
    // byte at index 4 is the first one past that size and must be untouched, though the buffer
    // really has 8.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_OPEN, 4), MPFROMP(text.data()))), 3);
    EXPECT_STREQ(text.data(), "~Op");
    EXPECT_EQ(text[4], kSentinel);
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("~Load"));
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_OPEN, text.size()), MPFROMP(text.data()));
    EXPECT_STREQ(text.data(), "~Load");
    // The separator is not counted, although Qt has it as a fourth action.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 3);
}
