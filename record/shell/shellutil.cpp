// Small helpers of the shell: the maximum path length and the one form of its error boxes.
#include "shell.h"

// Answers the system's maximum path length, terminating zero included. Each routine asks
// anew when it makes its buffers, as the system's value is the one measure of them all.
USHORT QUERYMAXPATH(VOID)
{
    USHORT cbMaxPath = 0;
    DosQSysInfo(Q_MAX_PATH_LENGTH, &cbMaxPath, sizeof cbMaxPath);
    return cbMaxPath;
}

// Shows one error box of the program: the text of a message from a message file, with the
// program's caption, no insertions.
VOID REPORTERROR(HWND hwndOwner, USHORT usMsg, USHORT usSource)
{
    ERRORHANDLER(hwndOwner, const_cast<PSZ>(SYNCH_TITLE), nullptr, 0, usMsg, usSource, 0);
}
