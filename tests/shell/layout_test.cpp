// The program's windows as a person sees them: the frame controls each one is given, and the
// paths of the confirmation dialog when they are too long for their fields.
#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::WriteFile;

class LayoutTest : public ShellFixture {
protected:
    // A fatal failure inside Start() also counts as one of SetUp, so googletest then skips the
    // test body and no test works on a window that was not made.
    void SetUp() override { Start(); }
};

} // namespace

TEST_F(LayoutTest, EachWindowGetsTheFrameControlsOfItsFlagsAlone)
{
    EXPECT_EQ(pmt::FrameControls(app.hwndFrame),
              FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON);
    struct Row {
        const char *name;
        USHORT idCommand;
        ULONG controls;
    } const rows[] = {
        {"Immediate", IDM_IMMEDIATE, FCF_TITLEBAR},
        {"Defaults", IDM_DEFAULTS, FCF_TITLEBAR},
        {"About, whose border the platform draws", IDM_ABOUT, 0},
        {"the file dialog", IDM_OPEN, FCF_TITLEBAR},
    };
    for (const Row &row : rows) {
        // The checks on a dialog sit in its handler. If the dialog did not open they would pass
        // unnoticed, so this flag proves that the handler ran.
        bool fRan = false;
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            fRan = true;
            EXPECT_EQ(pmt::FrameControls(hwndDlg), row.controls) << row.name;
            // Each dialog gets a button command of its own: DID_OK for About, 370 for the file
            // dialog, IDB_CANCEL for the other two.
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(row.idCommand == IDM_ABOUT ? DID_OK : row.idCommand == IDM_OPEN ? 370 : IDB_CANCEL),
                       MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
        Command(row.idCommand);
        pmt::ProcessPending();
        EXPECT_TRUE(fRan) << row.name;
    }
    // This start value differs from FCF_TITLEBAR, so the check at the end also fails when no box
    // came up.
    ULONG boxControls = 0xFFFF;
    pmt::OnMessageBox([&](const pmt::MessageBoxRecord &) {
        boxControls = pmt::FrameControls(NULLHANDLE);
        return USHORT(MBID_OK);
    });
    pmt::PressKey(app.hwndFrame, pmt::Key::F1);
    pmt::ProcessPending();
    EXPECT_EQ(boxControls, FCF_TITLEBAR) << "the help box";
}

TEST_F(LayoutTest, LongPathsOfAPairShowTheirEndsAndTheirWholeTextAsTooltip)
{
    const std::string base = "C:\\PROJECTS\\CUSTOMERS\\NORTHWIND\\ARCHIVE\\2023\\REPORTS\\QUARTERLY\\";
    // The two pairs differ only in the last four characters of their paths, EAST against WEST, so
    // only a field that shows the end of a path tells them apart.
    const std::string pairs[][2] = {
        {base + "FIRST\\EAST", base + "SECOND\\EAST"},
        {base + "FIRST\\WEST", base + "SECOND\\WEST"},
    };
    WriteFile(Host("LIST.SYC"), pairs[0][0] + " " + pairs[0][1] + "\r\n" + pairs[1][0] + " " + pairs[1][1] + "\r\n");
    ChooseFile("C:\\LIST.SYC");
    std::vector<std::string> shown;
    for (const auto &pair : pairs) {
        // The handlers run only at the Open command below; pair refers to an element of the array,
        // which outlives the loop.
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            EXPECT_EQ(pmt::FrameControls(hwndDlg), FCF_TITLEBAR);
            for (int i = 0; i < 2; ++i) {
                const HWND hwndPath = WinWindowFromID(hwndDlg, i == 0 ? IDC_CONFIRMDIR1 : IDC_CONFIRMDIR2);
                const std::string &whole = pair[i];
                const std::string seen = pmt::ShownText(hwndPath);
                EXPECT_EQ(ItemText(hwndDlg, i == 0 ? IDC_CONFIRMDIR1 : IDC_CONFIRMDIR2), whole)
                    << "the control holds the token whole";
                EXPECT_EQ(pmt::ToolTip(hwndPath), whole);
                const size_t dots = seen.find("...");
                ASSERT_NE(dots, std::string::npos) << whole << " does not fit its field";
                EXPECT_EQ(whole.compare(0, dots, seen, 0, dots), 0) << seen << ": the beginning is shown";
                // With C:\PRO...\EAST as the shown text, dots is 6 and the end is \EAST, which
                // with its 5 characters is the shortest end accepted.
                const std::string end = seen.substr(dots + 3);
                EXPECT_GE(end.size(), 5u) << seen;
                EXPECT_EQ(whole.compare(whole.size() - end.size(), end.size(), end), 0) << seen << ": the end is shown";
                shown.push_back(seen);
            }
            Click(hwndDlg, IDB_NO);
        });
    }
    Command(IDM_OPEN);
    EXPECT_TRUE(pmt::RunUntil([] { return !LISTFILEOPEN(); })) << "processing did not end";
    ASSERT_EQ(shown.size(), 4u);
    // shown holds the first and second side of one pair, then those of the next, so 0 and 2 are
    // the two first sides.
    EXPECT_NE(shown[0], shown[2]) << "the two pairs look different";
    EXPECT_NE(shown[1], shown[3]) << "the two pairs look different";
}
