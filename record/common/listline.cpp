// The lines of a list file: each line read and cut into the pair of directories it names.
#include "common.h"

#include <cstring>

namespace {

BOOL ISSEPARATOR(CHAR ch)
{
    return ch == ' ' || ch == '\t';
}

// Cuts the next token out of the line in place: answers its start, or null when only
// separators remain, and leaves *ppch behind it.
PSZ NEXTTOKEN(PSZ *ppch)
{
    PSZ pch = *ppch;
    while (ISSEPARATOR(*pch)) {
        ++pch;
    }
    if (*pch == '\0') {
        *ppch = pch;
        return nullptr;
    }
    PSZ pszToken = pch;
    while (*pch != '\0' && !ISSEPARATOR(*pch)) {
        ++pch;
    }
    if (*pch != '\0') {
        *pch++ = '\0';
    }
    *ppch = pch;
    return pszToken;
}

} // namespace

// Reads the next line of the list file into the job's two sides. Lines without tokens are
// passed over, a line with one token gives LIBMSG_ONE_DIRECTORY and two equal tokens
// LIBMSG_SAME_DIRECTORY, to be passed over after the message. A token too long for a path
// buffer is never cut, as a cut token would name another directory: the line is passed over
// with LIBMSG_DIRECTORY_TOO_LONG, which says so. A line too long for the line buffer ends
// processing with LIBMSG_LINE_TOO_LONG; the end of the file and a read error end it too.
// *pusMsg and *pusSource receive the message to show, *pusMsg 0 when there is none.
USHORT READLISTLINE(HFILE hfList, PSYNCHJOB pjob, PUSHORT pusMsg, PUSHORT pusSource)
{
    *pusMsg = 0;
    *pusSource = MSGSRC_SYSTEM;
    USHORT cbMaxPath = Os2QueryMaxPath();
    USHORT cbLine = static_cast<USHORT>(3 * cbMaxPath);
    PSZ pszLine = static_cast<PSZ>(Os2HeapAlloc(cbLine));
    if (pszLine == nullptr) {
        *pusMsg = ERROR_NOT_ENOUGH_MEMORY;
        return LISTLINE_END;
    }
    USHORT usStatus = FGETS_ERROR;
    USHORT usRC = OS2FGETS(pszLine, cbLine, hfList, &usStatus);
    USHORT usResult = LISTLINE_PAIR;
    PSZ pch = pszLine;
    PSZ pszFirst = nullptr;
    PSZ pszSecond = nullptr;
    if (usStatus == FGETS_TOOLONG) {
        *pusMsg = LIBMSG_LINE_TOO_LONG;
        *pusSource = MSGSRC_LIBRARY;
        usResult = LISTLINE_END;
    } else if (usStatus == FGETS_EOF) {
        usResult = LISTLINE_END;
    } else if (usStatus != FGETS_LINE) {
        *pusMsg = usRC;
        usResult = LISTLINE_END;
    } else if ((pszFirst = NEXTTOKEN(&pch)) == nullptr) {
        usResult = LISTLINE_SKIP;
    } else {
        *pusSource = MSGSRC_LIBRARY;
        pszSecond = NEXTTOKEN(&pch);
        if (std::strlen(pszFirst) >= cbMaxPath || (pszSecond != nullptr && std::strlen(pszSecond) >= cbMaxPath)) {
            *pusMsg = LIBMSG_DIRECTORY_TOO_LONG;
        } else if (pszSecond == nullptr) {
            *pusMsg = LIBMSG_ONE_DIRECTORY;
        } else if (std::strcmp(pszFirst, pszSecond) == 0) {
            *pusMsg = LIBMSG_SAME_DIRECTORY;
        } else {
            std::strcpy(pjob->pszDir1, pszFirst);
            std::strcpy(pjob->pszDir2, pszSecond);
        }
        if (*pusMsg != 0) {
            usResult = LISTLINE_SKIP;
        }
    }
    Os2HeapFree(pszLine);
    return usResult;
}
