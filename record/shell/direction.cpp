// The three direction buttons of dialogs 1100, 1200 and 1400 and the option they stand for.
#include "shell.h"

#include "ids.h"

namespace {

struct DirectionButton {
    USHORT idButton;
    USHORT usOption;
};

const DirectionButton DirectionButtons[] = {
    {IDC_BOTHDIRECTIONS, DIR_BOTH},
    {IDC_FIRSTTOSECOND, DIR_FIRST_TO_SECOND},
    {IDC_SECONDTOFIRST, DIR_SECOND_TO_FIRST},
};

} // namespace

// Checks the button that shows the record's direction option. An option that no button
// stands for checks none.
VOID SETDIRECTIONBUTTON(HWND hwndDlg, PSYNCHDEFAULTS pdef)
{
    for (const DirectionButton &button : DirectionButtons) {
        if (button.usOption == pdef->option) {
            WinSendDlgItemMsg(hwndDlg, button.idButton, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        }
    }
}

// Stores the option of the direction button with the given id. Any other control leaves
// the option as it was, so notifications of entry fields and check boxes change nothing.
VOID SETDIRECTIONOPTION(HWND, USHORT idControl, PUSHORT pusOption)
{
    for (const DirectionButton &button : DirectionButtons) {
        if (button.idButton == idControl) {
            *pusOption = button.usOption;
        }
    }
}
