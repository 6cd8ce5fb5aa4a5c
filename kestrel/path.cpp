// Path name services: qualify and classify a path specification, cut off its last
// component, save and restore the current drive and directory.
#include <kestrel.h>

#include <mutex>

namespace {

constexpr char BACKSLASH = '\\';

// PARSEFILENAME changes the current drive and directory while it probes. The worker's
// qualification of a pair and a dialog's on the main thread must never interleave those
// changes, so one lock covers each call from its SAVEPATH to its RESTOREPATH.
std::mutex g_probeLock;

USHORT Length(PCSZ psz)
{
    USHORT length = 0;
    while (psz[length] != '\0')
        ++length;
    return length;
}

// Position of the last backslash of a text, or -1 when it holds none.
LONG LastBackslash(PCSZ psz, USHORT length)
{
    for (LONG i = LONG(length) - 1; i >= 0; --i) {
        if (psz[i] == BACKSLASH)
            return i;
    }
    return -1;
}

bool HoldsWildcard(PCSZ psz)
{
    for (; *psz != '\0'; ++psz) {
        if (*psz == '*' || *psz == '?')
            return true;
    }
    return false;
}

// Two backslashes in a row name an empty component, which no directory holds.
bool HoldsEmptyComponent(PCSZ psz)
{
    for (; psz[0] != '\0'; ++psz) {
        if (psz[0] == BACKSLASH && psz[1] == BACKSLASH)
            return true;
    }
    return false;
}

// Writes the text before the last backslash of the first cbMax - 1 bytes of pszPath into
// pszDir, or an empty string when they hold no backslash. Each byte keeps its position, so
// the two may be the same buffer.
void CutAtLastBackslash(PCSZ pszPath, PSZ pszDir, USHORT cbMax)
{
    USHORT length = 0;
    while (length < cbMax - 1 && pszPath[length] != '\0')
        ++length;
    LONG cut = LastBackslash(pszPath, length);
    USHORT kept = cut < 0 ? 0 : USHORT(cut);
    for (USHORT i = 0; i < kept; ++i)
        pszDir[i] = pszPath[i];
    pszDir[kept] = '\0';
}

// The full path as it is composed in the caller's output buffer, which holds the maximum
// path length. Every append is measured first: what does not fit is refused with 206 and
// nothing is written past the buffer; the text stays terminated at every step.
class FullPath {
public:
    FullPath(PSZ pszBuffer, USHORT cbBuffer) : m_psz(pszBuffer), m_cb(cbBuffer) { m_psz[0] = '\0'; }

    USHORT Append(PCSZ psz, USHORT cch)
    {
        if (ULONG(m_length) + cch + 1 > m_cb)
            return ERROR_FILENAME_EXCED_RANGE;
        for (USHORT i = 0; i < cch; ++i)
            m_psz[m_length + i] = psz[i];
        m_length = USHORT(m_length + cch);
        m_psz[m_length] = '\0';
        return NO_ERROR;
    }
    USHORT Append(PCSZ psz) { return Append(psz, Length(psz)); }
    USHORT Append(char ch) { return Append(&ch, 1); }

    // Appends the current directory of the current drive, read straight into the rest of
    // the buffer. *pfRoot tells whether the text read was empty.
    USHORT AppendCurrentDirectory(bool *pfRoot)
    {
        USHORT cbRest = USHORT(m_cb - m_length);
        USHORT rc = DosQCurDir(0, m_psz + m_length, &cbRest);
        if (rc != NO_ERROR) {
            m_psz[m_length] = '\0';
            return rc;
        }
        USHORT cbLeft = USHORT(m_cb - m_length);
        USHORT cch = 0;
        while (cch < cbLeft && m_psz[m_length + cch] != '\0')
            ++cch;
        if (cch == cbLeft) {
            m_psz[m_length] = '\0';
            return ERROR_FILENAME_EXCED_RANGE;
        }
        m_length = USHORT(m_length + cch);
        *pfRoot = cch == 0;
        return NO_ERROR;
    }

    // Upper-cases the letters a to z of the text composed so far, by the platform's rule.
    void UpperCase() { Os2FoldCase(m_psz); }

    bool EndsInBackslash() const { return m_length > 0 && m_psz[m_length - 1] == BACKSLASH; }
    PSZ Text() const { return m_psz; }

private:
    PSZ m_psz;
    USHORT m_cb;
    USHORT m_length = 0;
};

// Drive and path: writes the drive letter, the colon and the path from the root, and
// answers where the remaining specification (behind a drive prefix) begins.
USHORT ComposeFullPath(PSZ pszSpec, FullPath &full, PSZ *ppszRest)
{
    PSZ pszRest = pszSpec;
    USHORT rc;
    if (pszSpec[0] != '\0' && pszSpec[1] == ':') {
        rc = full.Append(pszSpec[0]);
        if (rc != NO_ERROR)
            return rc;
        // An invalid letter is not reported here: the composed path fails the probe.
        DosSelectDisk(USHORT(UCHAR(pszSpec[0]) - DRIVE_LETTER_BASE));
        pszRest = pszSpec + 2;
    } else {
        USHORT usDrive = 0;
        ULONG ulMap = 0;
        rc = DosQCurDisk(&usDrive, &ulMap);
        if (rc != NO_ERROR)
            return rc;
        rc = full.Append(char(usDrive + DRIVE_LETTER_BASE));
        if (rc != NO_ERROR)
            return rc;
    }
    *ppszRest = pszRest;
    rc = full.Append(':');
    if (rc != NO_ERROR)
        return rc;

    if (pszRest[0] == BACKSLASH)
        return full.Append(pszRest);

    rc = full.Append(BACKSLASH);
    if (rc != NO_ERROR)
        return rc;
    bool fRoot = true;
    rc = full.AppendCurrentDirectory(&fRoot);
    if (rc != NO_ERROR)
        return rc;
    // The platform answers the current directory in the case the names were created with;
    // the full path is upper case throughout, so that two spellings of one path compare equal.
    full.UpperCase();
    if (pszRest[0] == '\0')
        return NO_ERROR;
    if (!fRoot) {
        rc = full.Append(BACKSLASH);
        if (rc != NO_ERROR)
            return rc;
    }
    return full.Append(pszRest);
}

// Classifies the last component of a specification that is not a directory, in the
// directory it names. The backslash before the name is cut off in the caller's text.
USHORT ClassifyName(PSZ pszRest, PUSHORT pusKind)
{
    PSZ pszName = pszRest;
    LONG cut = LastBackslash(pszRest, Length(pszRest));
    if (cut >= 0) {
        pszRest[cut] = '\0';
        pszName = pszRest + cut + 1;
        char achRoot[] = {BACKSLASH, '\0'};
        USHORT rc = DosChDir(cut == 0 ? achRoot : pszRest, 0);
        if (rc != NO_ERROR)
            return rc;
        if (pszName[0] == '\0')
            return ERROR_INVALID_DATA;
    }

    if (HoldsWildcard(pszName)) {
        *pusKind = PATH_WILDCARD;
        return NO_ERROR;
    }

    // Normal files only: hidden files, system files and directories are not found. The
    // search handle stays open; the next search on HDIR_SYSTEM replaces it.
    PFILEFINDBUF pfindbuf = static_cast<PFILEFINDBUF>(Os2HeapAlloc(sizeof(FILEFINDBUF)));
    if (!pfindbuf)
        return ERROR_NOT_ENOUGH_MEMORY;
    HDIR hdir = HDIR_SYSTEM;
    USHORT cFound = 1;
    USHORT rc = DosFindFirst2(pszName, &hdir, FILE_ARCHIVED, pfindbuf, sizeof(FILEFINDBUF), &cFound, FIL_STANDARD, 0);
    Os2HeapFree(pfindbuf);
    switch (rc) {
    case NO_ERROR:
        *pusKind = PATH_FILE;
        return NO_ERROR;
    case ERROR_NO_MORE_FILES:
    case ERROR_FILE_NOT_FOUND:
        *pusKind = PATH_NEWFILE;
        return NO_ERROR;
    default:
        // A search that failed found no file: the name is refused with the search's code
        // rather than taken for an existing file.
        return rc;
    }
}

// The steps of PARSEFILENAME between saving and restoring the current drive and directory.
USHORT QualifyAndClassify(PSZ pszSpec, PSZ pszFull, USHORT cbMax, PUSHORT pusKind)
{
    Os2FoldCase(pszSpec);

    FullPath full(pszFull, cbMax);
    PSZ pszRest = pszSpec;
    USHORT rc = ComposeFullPath(pszSpec, full, &pszRest);
    if (rc != NO_ERROR)
        return rc;
    // Refused as a missing component rather than classified: the name's directory part would
    // otherwise be taken for the directory before the empty component.
    if (HoldsEmptyComponent(full.Text()))
        return ERROR_PATH_NOT_FOUND;

    rc = DosChDir(full.Text(), 0);
    switch (rc) {
    case NO_ERROR:
        if (!full.EndsInBackslash()) {
            rc = full.Append(BACKSLASH);
            if (rc != NO_ERROR)
                return rc;
        }
        *pusKind = PATH_DIRECTORY;
        return NO_ERROR;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
        return ClassifyName(pszRest, pusKind);
    default:
        return rc;
    }
}

} // namespace

// PARSEFILENAME: turns a path specification into a full path (drive, colon, path from the
// root) and classifies it as a directory, a wildcard pattern, an existing normal file or
// a new file. The specification is upper-cased in place and, when a last component is
// split off, cut at the backslash before it. Two backslashes in a row (an empty component)
// are refused with 3, as a component that does not exist. The current drive and its
// directory are restored before every return.
// A full path that does not fit in the maximum path length is refused with 206, so that
// nothing is written past the output buffer; a lock keeps two threads from probing at the
// same time; when the current directory cannot be saved the call is refused with that code,
// as it could not be put back; a name search that fails with a code other than "nothing
// found" refuses the name with that code instead of reporting an existing file.
USHORT APIENTRY PARSEFILENAME(PSZ pszSpec, PSZ pszFull, PUSHORT pusKind)
{
    USHORT usKind = PATH_INVALID;
    if (pusKind)
        *pusKind = PATH_INVALID;
    if (!pszSpec || !pszFull)
        return ERROR_INVALID_DATA;

    USHORT cbMax = Os2QueryMaxPath();

    // Drive errors come back as codes. The setting stays in force for the process.
    DosError(HARDERROR_DISABLE);

    std::lock_guard<std::mutex> lock(g_probeLock);
    PSZ pszSaved = nullptr;
    USHORT rc = SAVEPATH(&pszSaved);
    // A current drive that is not ready keeps no directory that the probing could change,
    // and the saved text puts the drive itself back: a specification that names its own
    // drive and path is qualified all the same, and one that needs the current drive's
    // directory is refused with 21 where that directory is read.
    if (rc == ERROR_NOT_READY)
        rc = NO_ERROR;
    if (rc == NO_ERROR)
        rc = QualifyAndClassify(pszSpec, pszFull, cbMax, &usKind);
    RESTOREPATH(&pszSaved);

    if (rc != NO_ERROR)
        usKind = PATH_INVALID;
    if (pusKind)
        *pusKind = usKind;
    return rc;
}

// SPLITFN: writes the path up to, not including, its last backslash (C:\DATA\*.* gives
// C:\DATA, C:\*.* gives C:). The two last arguments are not looked at.
// A path without a backslash gives an empty string. When the scratch buffer cannot be had
// the cut is made straight into the output, which loses nothing (each byte keeps its
// position, so the cut is sound even when both arguments name the same buffer), rather
// than an empty answer, which would drop the caller's directory.
VOID APIENTRY SPLITFN(PSZ pszPath, PSZ pszDir, USHORT, USHORT)
{
    if (!pszDir)
        return;
    if (!pszPath) {
        pszDir[0] = '\0';
        return;
    }
    USHORT cbMax = Os2QueryMaxPath();

    PSZ pszScratch = static_cast<PSZ>(Os2HeapAlloc(cbMax));
    if (!pszScratch) {
        CutAtLastBackslash(pszPath, pszDir, cbMax);
        return;
    }
    USHORT length = 0;
    while (length < cbMax - 1 && pszPath[length] != '\0') {
        pszScratch[length] = pszPath[length];
        ++length;
    }
    pszScratch[length] = '\0';
    CutAtLastBackslash(pszScratch, pszDir, cbMax);
    Os2HeapFree(pszScratch);
}

// SAVEPATH: allocates a buffer of the maximum path length from the library's heap, fills
// it with the current drive, a colon, a backslash and that drive's current directory
// (C:\ or C:\OS2\DLL) and hands it to the caller's variable, which goes back through
// RESTOREPATH. Answers the directory query's code.
// When no buffer can be had the answer is 8 and the variable stays null. When the directory
// cannot be read the buffer keeps the drive alone ("C:"), so that RESTOREPATH selects the
// drive and changes no directory; when even the drive cannot be read it keeps an empty text
// and RESTOREPATH changes nothing.
USHORT APIENTRY SAVEPATH(PSZ *ppszSaved)
{
    if (!ppszSaved)
        return ERROR_INVALID_DATA;
    *ppszSaved = nullptr;

    USHORT cbMax = Os2QueryMaxPath();
    PSZ pszSaved = static_cast<PSZ>(Os2HeapAlloc(cbMax));
    if (!pszSaved)
        return ERROR_NOT_ENOUGH_MEMORY;
    pszSaved[0] = '\0';
    *ppszSaved = pszSaved;

    USHORT usDrive = 0;
    ULONG ulMap = 0;
    USHORT rc = DosQCurDisk(&usDrive, &ulMap);
    if (rc != NO_ERROR)
        return rc;
    FullPath saved(pszSaved, cbMax);
    const char achDrive[] = {char(usDrive + DRIVE_LETTER_BASE), ':', BACKSLASH};
    rc = saved.Append(achDrive, sizeof(achDrive));
    if (rc != NO_ERROR)
        return rc;
    bool fRoot = true;
    rc = saved.AppendCurrentDirectory(&fRoot);
    if (rc != NO_ERROR)
        pszSaved[2] = '\0';
    return rc;
}

// RESTOREPATH: selects the saved drive, changes to the saved directory, releases the
// buffer and sets the caller's variable to null. Always answers 0; the codes of the drive
// selection and the directory change are not looked at.
// A null variable (a SAVEPATH that got no buffer) does nothing; a saved text without a
// directory (see SAVEPATH) changes only the drive, or nothing when it holds no drive
// either.
USHORT APIENTRY RESTOREPATH(PSZ *ppszSaved)
{
    if (!ppszSaved || !*ppszSaved)
        return NO_ERROR;
    PSZ pszSaved = *ppszSaved;
    if (pszSaved[0] != '\0' && pszSaved[1] == ':') {
        DosSelectDisk(USHORT(UCHAR(pszSaved[0]) - DRIVE_LETTER_BASE));
        if (pszSaved[2] == BACKSLASH)
            DosChDir(pszSaved, 0);
    }
    Os2HeapFree(pszSaved);
    *ppszSaved = nullptr;
    return NO_ERROR;
}
