// Small helpers that the snapshot, the copy and the pass share.
#pragma once

#include <cstring>

#include <os2.h>

#include "synch.h"

namespace synch {

inline char FoldCase(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Equal texts when the letters a to z are folded, as the platform compares names.
inline bool SameFolded(PCSZ psz1, PCSZ psz2)
{
    while (*psz1 && FoldCase(*psz1) == FoldCase(*psz2)) {
        ++psz1;
        ++psz2;
    }
    return FoldCase(*psz1) == FoldCase(*psz2);
}

// Writes directory, backslash and name into a buffer of cbBuffer bytes. Answers false,
// with the buffer an empty text, when the path would not fit: a path is never cut.
inline bool JoinPath(PSZ pszBuffer, USHORT cbBuffer, PCSZ pszDir, PCSZ pszName)
{
    size_t cchDir = strlen(pszDir);
    size_t cchName = strlen(pszName);
    if (cchDir + 1 + cchName + 1 > cbBuffer) {
        if (cbBuffer)
            pszBuffer[0] = '\0';
        return false;
    }
    memcpy(pszBuffer, pszDir, cchDir);
    pszBuffer[cchDir] = '\\';
    memcpy(pszBuffer + cchDir + 1, pszName, cchName + 1);
    return true;
}

// Asks the platform under which name a directory lists the file that a name reaches in it
// (Os2QueryListedName), into pszListed; pszPath is a buffer for the path asked about. Both
// buffers have cbBuffer bytes. A path that does not fit answers 206.
inline USHORT QueryListedName(PCSZ pszDir, PCSZ pszName, PSZ pszPath, PSZ pszListed, USHORT cbBuffer)
{
    if (!JoinPath(pszPath, cbBuffer, pszDir, pszName))
        return ERROR_FILENAME_EXCED_RANGE;
    return Os2QueryListedName(pszPath, pszListed, cbBuffer);
}

// The last component of a path: the text behind its last backslash.
inline PCSZ LastComponent(PCSZ pszPath)
{
    PCSZ pszLast = strrchr(pszPath, '\\');
    return pszLast ? pszLast + 1 : pszPath;
}

// Whether a file of either side takes part in the pass: its name must match the last
// component of both specifications, judged by the platform's own rule for searches. Every
// other name is left alone on both sides, so that no file is copied over one that the
// other side's pattern never let the pass compare it with.
inline bool TakesPart(PSYNCHJOB pjob, PCSZ pszName)
{
    return Os2MatchName(LastComponent(pjob->pszSpec1), pszName) &&
           Os2MatchName(LastComponent(pjob->pszSpec2), pszName);
}

} // namespace synch
