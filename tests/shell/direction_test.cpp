// The direction buttons in dialogs 1100, 1200 and 1400: the default checked at every
// opening, a click handed on, and an option that no button stands for.
#include <cstring>

#include "shellfixture.h"

namespace {

using namespace shelltest;
using testsupport::MakeDir;

// Calls SETDIRECTIONOPTION directly, without a dialog. The option is preset to 0x5A5A, so a
// control that is no direction button must leave exactly that value behind.
TEST(DirectionOption, ButtonsStoreTheirOptionAndOtherControlsNothing)
{
    struct Row {
        const char *name;
        USHORT idControl;
        USHORT usExpected;
    } rows[] = {
        {"both directions", IDC_BOTHDIRECTIONS, DIR_BOTH},
        {"first to second", IDC_FIRSTTOSECOND, DIR_FIRST_TO_SECOND},
        {"second to first", IDC_SECONDTOFIRST, DIR_SECOND_TO_FIRST},
        {"first path field", IDC_FIRSTPATH, 0x5A5A},
        {"search path field", IDC_PATH, 0x5A5A},
        {"save defaults box", IDC_SAVEDEFAULTS, 0x5A5A},
    };
    for (const Row &row : rows) {
        USHORT usOption = 0x5A5A;
        SETDIRECTIONOPTION(NULLHANDLE, row.idControl, &usOption);
        EXPECT_EQ(usOption, row.usExpected) << row.name;
    }
}

// Run takes each of the three dialogs through the same cycle: store an option, load it, open the
// dialog, click, accept and read back the result. The job only borrows the fixture's path buffers
// and defaults record, so the two loaded strings are all that TearDown has to free.
class DirectionDialogTest : public ShellFixture {
protected:
    void SetUp() override
    {
        StartWindowSystem();
        MakeDir(Host("A"));
        MakeDir(Host("B"));
        job.pszDir1 = achDir1;
        job.pszDir2 = achDir2;
        job.pDefaults = &defaults;
    }
    void TearDown() override
    {
        Os2HeapFree(defaults.pattern);
        Os2HeapFree(defaults.path);
    }

    // Opens the dialog with the stored option, checks what it shows, clicks the button (0:
    // none), accepts, and answers the option that the dialog handed on.
    USHORT Run(USHORT idDlg, USHORT usStored, USHORT idClick, USHORT idExpectChecked)
    {
        // Only the low byte is filled from usStored, so the tests must pass values below 256.
        BYTE abOption[2] = {static_cast<BYTE>(usStored), 0};
        PrfWriteProfileData(HINI_USERPROFILE, const_cast<PSZ>("Synchronize Directories"),
                            const_cast<PSZ>("SynchDefaults"), abOption, 2);
        // A dialog is run many times on one record, so the last run's buffers go before the next
        // load.
        Os2HeapFree(defaults.pattern);
        Os2HeapFree(defaults.path);
        EXPECT_EQ(LOADDEFAULTS(&defaults), 0);
        // The marker must be replaced by the dialog, even when no button is clicked.
        job.usOption = 0x5A5A;
        // Refilled for each run because the Immediate dialog overwrites them with qualified text
        // such as C:\A\*.*.
        std::strcpy(achDir1, "C:\\A");
        std::strcpy(achDir2, "C:\\B");
        pmt::OnDialog([&](HWND hwndDlg, USHORT) {
            EXPECT_EQ(CheckedDirection(hwndDlg), idExpectChecked);
            if (idClick != 0) {
                Click(hwndDlg, idClick);
                // The second click on the same button must keep it chosen, not switch it off.
                Click(hwndDlg, idClick);
            }
            // This dialog opens with empty fields, and OK needs two existing directories.
            if (idDlg == IDD_IMMEDIATE) {
                Type(hwndDlg, IDC_FIRSTPATH, "C:\\A");
                Type(hwndDlg, IDC_SECONDPATH, "C:\\B");
            }
            Click(hwndDlg, idDlg == IDD_CONFIRM ? IDB_YES : IDB_OK);
        });
        PFNWP pfnDlg = idDlg == IDD_IMMEDIATE ? IMMEDIATEDLGPROC : idDlg == IDD_CONFIRM ? CONFIRMDLGPROC : DEFAULTSDLGPROC;
        // The Defaults dialog works on the record itself and the others on the job, so the option
        // is read back from the matching place.
        PVOID pCreate = idDlg == IDD_DEFAULTS ? static_cast<PVOID>(&defaults) : static_cast<PVOID>(&job);
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, pfnDlg, 0, idDlg, pCreate), 0);
        return idDlg == IDD_DEFAULTS ? defaults.option : job.usOption;
    }

    char achDir1[1024];
    char achDir2[1024];
    SYNCHDEFAULTS defaults = {};
    SYNCHJOB job = {};
};

TEST_F(DirectionDialogTest, EveryDialogStartsFromTheDefaultAndHandsOnTheLastClick)
{
    // An idExpectChecked of 0 means that no button is checked. A stored 3 is then handed on as 3
    // until a click replaces it.
    struct Row {
        const char *name;
        USHORT usStored;
        USHORT idClick;
        USHORT idExpectChecked;
        USHORT usHandedOn;
    } rows[] = {
        {"both, no click", DIR_BOTH, 0, IDC_BOTHDIRECTIONS, DIR_BOTH},
        {"first to second, no click", DIR_FIRST_TO_SECOND, 0, IDC_FIRSTTOSECOND, DIR_FIRST_TO_SECOND},
        {"second to first, no click", DIR_SECOND_TO_FIRST, 0, IDC_SECONDTOFIRST, DIR_SECOND_TO_FIRST},
        {"both, clicked second to first", DIR_BOTH, IDC_SECONDTOFIRST, IDC_BOTHDIRECTIONS, DIR_SECOND_TO_FIRST},
        {"second to first, clicked both", DIR_SECOND_TO_FIRST, IDC_BOTHDIRECTIONS, IDC_SECONDTOFIRST, DIR_BOTH},
        {"stored 3, no click", 3, 0, 0, 3},
        {"stored 3, clicked first to second", 3, IDC_FIRSTTOSECOND, 0, DIR_FIRST_TO_SECOND},
    };
    // Seven rows in three dialogs make 21 runs, and the check after the loops covers the message
    // boxes of all of them.
    for (USHORT idDlg : {IDD_IMMEDIATE, IDD_CONFIRM, IDD_DEFAULTS}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", dialog " + std::to_string(idDlg));
            EXPECT_EQ(Run(idDlg, row.usStored, row.idClick, row.idExpectChecked), row.usHandedOn);
        }
    }
    EXPECT_TRUE(pmt::MessageBoxes().empty());
}

} // namespace
