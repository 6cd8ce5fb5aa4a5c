// The program's dialogs from the keyboard: where each one puts the focus, the order in which
// Tab and Backtab go through its tab stops, and F1 inside a dialog.
#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::WriteFile;
using Ids = std::vector<USHORT>;

class KeyboardTest : public ShellFixture {
protected:
    void SetUp() override { Start(); }

    // Opens the dialog as the user does, with the handler running inside it.
    void Open(USHORT idDlg, const pmt::DialogHandler &handler)
    {
        if (idDlg == IDD_CONFIRM) {
            WriteFile(Host("LIST.SYC"), "C:\\A C:\\B\r\n");
            ChooseFile("C:\\LIST.SYC");
        }
        pmt::OnDialog(handler);
        switch (idDlg) {
        case IDD_CONFIRM:
            Command(IDM_OPEN);
            EXPECT_TRUE(pmt::RunUntil([] { return !LISTFILEOPEN(); })) << "processing did not end";
            break;
        case IDD_IMMEDIATE:
            Command(IDM_IMMEDIATE);
            break;
        case IDD_DEFAULTS:
            Command(IDM_DEFAULTS);
            break;
        default:
            Command(IDM_ABOUT);
            break;
        }
        pmt::ProcessPending();
    }
};

USHORT FocusId()
{
    return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP, FALSE), QWS_ID);
}

// The ids that get the focus, one per key press.
Ids Walk(HWND hwndDlg, pmt::Key key, size_t cPresses)
{
    Ids ids;
    for (size_t i = 0; i < cPresses; ++i) {
        pmt::PressKey(hwndDlg, key);
        ids.push_back(FocusId());
    }
    return ids;
}

// How the dialog ends once the walk is done.
void Leave(HWND hwndDlg, USHORT idDlg)
{
    Click(hwndDlg, idDlg == IDD_CONFIRM ? IDB_NO : idDlg == IDD_ABOUT ? DID_OK : IDB_CANCEL);
}

} // namespace

TEST_F(KeyboardTest, TabAndBacktabGoThroughEveryStopOfEachDialog)
{
    struct Row {
        const char *name;
        USHORT idDlg;
        USHORT clicked; // a direction button clicked before the walk, or 0
        USHORT first;   // the focus when the dialog opens
        Ids tab;        // from there on
        Ids backtab;    // from the end of the Tab walk on
    } const rows[] = {
        {"Immediate: the direction group is one stop, its checked button", IDD_IMMEDIATE, 0, IDC_FIRSTPATH,
         {IDC_SECONDPATH, IDB_OK, IDB_CANCEL, IDC_BOTHDIRECTIONS, IDC_FIRSTPATH},
         {IDC_BOTHDIRECTIONS, IDB_CANCEL, IDB_OK, IDC_SECONDPATH, IDC_FIRSTPATH}},
        {"Immediate with the last direction checked", IDD_IMMEDIATE, IDC_SECONDTOFIRST, IDC_FIRSTPATH,
         {IDC_SECONDPATH, IDB_OK, IDB_CANCEL, IDC_SECONDTOFIRST, IDC_FIRSTPATH},
         {IDC_SECONDTOFIRST, IDB_CANCEL, IDB_OK, IDC_SECONDPATH, IDC_FIRSTPATH}},
        {"Synchronize Paths: each direction button is a stop", IDD_CONFIRM, 0, IDB_YES,
         {IDB_NO, IDC_BOTHDIRECTIONS, IDC_FIRSTTOSECOND, IDC_SECONDTOFIRST, IDB_YES},
         {IDC_SECONDTOFIRST, IDC_FIRSTTOSECOND, IDC_BOTHDIRECTIONS, IDB_NO, IDB_YES}},
        {"Synchronize Paths with another direction checked", IDD_CONFIRM, IDC_FIRSTTOSECOND, IDB_YES,
         {IDB_NO, IDC_BOTHDIRECTIONS, IDC_FIRSTTOSECOND, IDC_SECONDTOFIRST, IDB_YES},
         {IDC_SECONDTOFIRST, IDC_FIRSTTOSECOND, IDC_BOTHDIRECTIONS, IDB_NO, IDB_YES}},
        {"Defaults", IDD_DEFAULTS, IDC_FIRSTTOSECOND, IDC_PATTERN,
         {IDC_PATH, IDC_FIRSTTOSECOND, IDB_OK, IDB_CANCEL, IDC_SAVEDEFAULTS, IDC_PATTERN},
         {IDC_SAVEDEFAULTS, IDB_CANCEL, IDB_OK, IDC_FIRSTTOSECOND, IDC_PATH, IDC_PATTERN}},
        {"About: its one stop keeps the focus", IDD_ABOUT, 0, DID_OK, {DID_OK, DID_OK}, {DID_OK, DID_OK}},
    };
    for (const Row &row : rows) {
        bool fRan = false;
        Open(row.idDlg, [&](HWND hwndDlg, USHORT idDlg) {
            fRan = true;
            EXPECT_EQ(idDlg, row.idDlg) << row.name;
            EXPECT_EQ(FocusId(), row.first) << row.name;
            if (row.clicked) {
                Click(hwndDlg, row.clicked);
                WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, row.first));
            }
            EXPECT_EQ(Walk(hwndDlg, pmt::Key::Tab, row.tab.size()), row.tab) << row.name;
            EXPECT_EQ(Walk(hwndDlg, pmt::Key::BackTab, row.backtab.size()), row.backtab) << row.name;
            Leave(hwndDlg, idDlg);
        });
        EXPECT_TRUE(fRan) << row.name;
    }
}

TEST_F(KeyboardTest, F1InADialogShowsTheHelpBoxAndTheDialogStays)
{
    for (USHORT idDlg : {IDD_IMMEDIATE, IDD_CONFIRM, IDD_DEFAULTS, IDD_ABOUT}) {
        pmt::ClearRecords();
        Open(idDlg, [&](HWND hwndDlg, USHORT) {
            pmt::PressKey(hwndDlg, pmt::Key::F1);
            EXPECT_TRUE(WinIsWindowVisible(hwndDlg)) << idDlg;
            Leave(hwndDlg, idDlg);
        });
        std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << idDlg;
        EXPECT_EQ(boxes[0].text, "No help implemented yet") << idDlg;
        EXPECT_EQ(boxes[0].hwndOwner, app.hwndClient) << idDlg;
    }
}
