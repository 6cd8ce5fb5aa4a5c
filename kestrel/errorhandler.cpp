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

// ERRORTEXT: writes into pchText (cbText bytes, at least 2) the one-line text of message
// usMsg of the message file of usSource, the text that ERRORHANDLER shows, for a program that
// says it elsewhere than in a box (on standard error, say). Two rules keep the text truthful:
// a source other than the three known ones fetches nothing (the name left over from an
// earlier call would give some other file's message) and is composed with code 318, as for a
// message file that cannot be read; and a fetched text that fills the whole buffer is cut one
// byte short so that it stays terminated. Answers the message file's code: 0 when the text
// came from the file, or 87 for a buffer of fewer than 2 bytes, which is left alone.
USHORT APIENTRY ERRORTEXT(PCHAR pchText, USHORT cbText, PCH *apchIns, USHORT cIns, USHORT usMsg, USHORT usSource)
{
    if (!pchText || cbText < 2)
        return ERROR_INVALID_PARAMETER;
    std::memset(pchText, 0, cbText);
    USHORT usRC = ERROR_MR_UN_ACC_MSGF;
    if (SelectMessageFile(usSource)) {
        USHORT cbMessage = 0;
        usRC = DosGetMessage(apchIns, cIns, pchText, cbText, usMsg, g_szMessageFile, &cbMessage);
    }
    if (usRC != NO_ERROR) {
        std::snprintf(pchText, cbText,
                      "MSG%04d: Error text unavailable. Original error %04d. Message repository error %04d.\n", usMsg,
                      usMsg, usRC);
    } else {
        pchText[cbText - 1] = '\0';
        STRIPCRLF(pchText);
    }
    return usRC;
}

// ERRORHANDLER: sounds the error alarm and shows the text of message usMsg of the message
// file of usSource (as ERRORTEXT composes it) in a box owned by hwndOwner; answers the box's
// result. When no text buffer can be had, the box says so, with room for a five-digit
// message number.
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
    ERRORTEXT(pchText, kTextBufferSize, apchIns, cIns, usMsg, usSource);
    USHORT usAnswer = ShowBox(hwndOwner, pchText, pszCaption);
    Os2HeapFree(pchText);
    return usAnswer;
}
