// Error reporting: the error alarm and a message box with a numbered message's text.
#include <cstdio>
#include <cstring>

#include <kestrel.h>

namespace {

constexpr USHORT kTextBufferSize = 1024;

// The name of the message file selected by the last call: room for an eight-plus-three name.
char g_szMessageFile[13] = "nnnnnnnn.ttt";

// The text shown when no text buffer can be had. It is sized for a five-digit message
// number, the widest that a 16-bit number prints, so that no number is ever cut.
char g_szNoStorage[sizeof "MSG00000: Error text unavailable due to lack of storage\n"] =
    "MSG0000: Error text unavailable due to lack of storage\n";

// Copies the file name of a message source into the name buffer; answers FALSE for a
// source that has no message file.
BOOL SelectMessageFile(USHORT usSource)
{
    const char *pszFile = nullptr;
    switch (usSource) {
    case MSGSRC_LIBRARY:
        pszFile = "kestrel.msg";
        break;
    case MSGSRC_SYSTEM:
        pszFile = "oso001.msg";
        break;
    case MSGSRC_HLLAPI:
        pszFile = "hllapi.msg";
        break;
    default:
        return FALSE;
    }
    std::snprintf(g_szMessageFile, sizeof g_szMessageFile, "%s", pszFile);
    return TRUE;
}

USHORT ShowBox(HWND hwndOwner, PSZ pszText, PSZ pszCaption)
{
    return WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, pszCaption, 0, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// ERRORHANDLER: sounds the error alarm and shows the text of message usMsg of the message
// file of usSource in a box owned by hwndOwner; answers the box's result.
// Three rules keep the box truthful: a source other than the three known ones fetches
// nothing (the name left over from an earlier call would show some other file's message)
// and shows the composed text with code 318, as for a message file that cannot be read; a
// fetched text that fills the whole buffer is cut one byte short so that it stays
// terminated; and the no-storage text has room for a five-digit message number.
USHORT APIENTRY ERRORHANDLER(HWND hwndOwner, PSZ pszCaption, PCH *apchIns, USHORT cIns, USHORT usMsg,
                             USHORT usSource, USHORT)
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);

    PCHAR pchText = static_cast<PCHAR>(Os2HeapAlloc(kTextBufferSize));
    if (!pchText) {
        std::snprintf(g_szNoStorage, sizeof g_szNoStorage, "MSG%04d: Error text unavailable due to lack of storage\n",
                      usMsg);
        return ShowBox(hwndOwner, g_szNoStorage, pszCaption);
    }
    std::memset(pchText, 0, kTextBufferSize);

    USHORT usRC = ERROR_MR_UN_ACC_MSGF;
    if (SelectMessageFile(usSource)) {
        USHORT cbMessage = 0;
        usRC = DosGetMessage(apchIns, cIns, pchText, kTextBufferSize, usMsg, g_szMessageFile, &cbMessage);
    }
    if (usRC != NO_ERROR) {
        std::snprintf(pchText, kTextBufferSize,
                      "MSG%04d: Error text unavailable. Original error %04d. Message repository error %04d.\n", usMsg,
                      usMsg, usRC);
    } else {
        pchText[kTextBufferSize - 1] = '\0';
        STRIPCRLF(pchText);
    }

    USHORT usAnswer = ShowBox(hwndOwner, pchText, pszCaption);
    Os2HeapFree(pchText);
    return usAnswer;
}
