// Small helpers of the shell: the one form of its error boxes.
#include "shell.h"

// Shows one error box of the program: the text of a message from a message file, with the
// program's caption, no insertions.
VOID REPORTERROR(HWND hwndOwner, USHORT usMsg, USHORT usSource)
{
    ERRORHANDLER(hwndOwner, const_cast<PSZ>(SYNCH_TITLE), nullptr, 0, usMsg, usSource, 0);
}
