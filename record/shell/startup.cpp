// Start-up of the program, its message loop and its end.
#include "shell.h"

#include <cstdio>
#include <cstring>

#include "ids.h"
#include "resources.h"

namespace {

// Said after the reasons why the settings cannot be used.
constexpr CHAR SETTINGS_REFUSED[] = "The program does not start until the settings are mended.";

// Said when the window system cannot start, which is where no display answers: the ways on.
constexpr CHAR WINDOW_SYSTEM_WAYS[] = "start it in a desktop session, or under xvfb-run, or give it two directories "
                                      "to synchronize them from the command line (record --help says how).";

// Before the window system runs, standard error is the only place to say what failed.
USHORT FAILEARLY(PCSZ pszWhat)
{
    std::fprintf(stderr, "%s: %s\n", SYNCH_TITLE, pszWhat);
    return 1;
}

// Once the queue exists, a failure is shown in a box.
USHORT FAILINBOX(PCSZ pszWhat)
{
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, const_cast<PSZ>(pszWhat), const_cast<PSZ>(SYNCH_TITLE), 0,
                  MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

// Refuses to start on settings that the platform cannot use (a drive map with a wrong
// entry, a maximum path length out of range): each reason goes to standard error first, as
// no window system may be there to show it, then into a box when the window system starts.
// Answers 0 when the settings can be used.
USHORT CHECKSETTINGS(VOID)
{
    CHAR achFault[1024];
    if (Os2QuerySettingsFault(achFault, sizeof achFault) == NO_ERROR) {
        return NO_ERROR;
    }
    for (PCSZ pszLine = achFault; *pszLine != '\0';) {
        PCSZ pszEnd = std::strchr(pszLine, '\n');
        int cchLine = pszEnd ? static_cast<int>(pszEnd - pszLine) : static_cast<int>(std::strlen(pszLine));
        std::fprintf(stderr, "%s: %.*s\n", SYNCH_TITLE, cchLine, pszLine);
        pszLine += cchLine + (pszEnd ? 1 : 0);
    }
    std::fprintf(stderr, "%s: %s\n", SYNCH_TITLE, SETTINGS_REFUSED);
    std::fflush(stderr);
    HAB hab = WinInitialize(0);
    if (hab != NULLHANDLE) {
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        if (hmq != NULLHANDLE) {
            CHAR achBox[sizeof achFault + sizeof SETTINGS_REFUSED + 2];
            std::snprintf(achBox, sizeof achBox, "%s\n\n%s", achFault, SETTINGS_REFUSED);
            FAILINBOX(achBox);
            WinDestroyMsgQueue(hmq);
        }
        WinTerminate(hab);
    }
    return 1;
}

} // namespace

// Checks the platform's settings, registers the program's resources, starts the window
// system, and creates the main window, whose WM_CREATE builds the job record. Settings that
// cannot be used are said and nothing starts. Every call is checked: a failure is said (on
// standard error before the queue exists, in a box after), what was made is taken down
// again, and the answer is nonzero. Answers 0 with papp filled in.
USHORT STARTRECORD(PRECORDAPP papp)
{
    *papp = {};
    Os2RegisterModule("RECORD", &RecordResources, TRUE);
    if (CHECKSETTINGS() != NO_ERROR) {
        return 1;
    }
    papp->hab = WinInitialize(0);
    if (papp->hab == NULLHANDLE) {
        FAILEARLY("the window system cannot be started.");
        return FAILEARLY(WINDOW_SYSTEM_WAYS);
    }
    papp->hmq = WinCreateMsgQueue(papp->hab, 0);
    if (papp->hmq == NULLHANDLE) {
        WinTerminate(papp->hab);
        return FAILEARLY("the message queue cannot be created.");
    }
    USHORT usRC = NO_ERROR;
    if (!WinRegisterClass(papp->hab, const_cast<PSZ>(SYNCH_TITLE), CLIENTWNDPROC, CS_SIZEREDRAW, 0)) {
        usRC = FAILINBOX("The window class of the program cannot be registered.");
    } else {
        ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                         FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
        papp->hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, const_cast<PSZ>(SYNCH_TITLE),
                                             const_cast<PSZ>(""), 0, 0, ID_RECORD, &papp->hwndClient);
        if (papp->hwndFrame == NULLHANDLE) {
            // A client that refused its creation has already shown why.
            usRC = CLIENTCREATEFAILED() ? 1 : FAILINBOX("The main window cannot be created.");
        }
    }
    if (usRC != NO_ERROR) {
        WinDestroyMsgQueue(papp->hmq);
        WinTerminate(papp->hab);
        *papp = {};
    }
    return usRC;
}

// Dispatches the main thread's messages until WM_QUIT.
VOID RUNRECORD(PRECORDAPP papp)
{
    QMSG qmsg;
    while (WinGetMsg(papp->hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(papp->hab, &qmsg);
    }
}

// Takes the main window, the queue and the window system down.
VOID ENDRECORD(PRECORDAPP papp)
{
    WinDestroyWindow(papp->hwndFrame);
    WinDestroyMsgQueue(papp->hmq);
    WinTerminate(papp->hab);
    *papp = {};
}

// The whole program. It leaves through DosExit(EXIT_PROCESS), which ends the process at
// once: a worker that still runs when the window closes never sees static destructors run
// under it.
int RECORDMAIN(VOID)
{
    RECORDAPP app;
    USHORT usRC = STARTRECORD(&app);
    if (usRC == NO_ERROR) {
        RUNRECORD(&app);
        ENDRECORD(&app);
    }
    DosExit(EXIT_PROCESS, usRC);
    return usRC;
}
