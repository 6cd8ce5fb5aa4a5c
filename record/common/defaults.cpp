// The three defaults and their entries in the profile.
#include "common.h"

namespace {

// A search path stored as a drive and colon alone ("C:", which a profile may hold) stands
// for that drive's root: as it stands it would name the drive's current directory, and Open
// would start wherever that happens to be rather than at the root.
VOID ROOTOFBAREDRIVE(PSZ pszPath)
{
    CHAR chDrive = pszPath[0];
    BOOL fLetter = (chDrive >= 'A' && chDrive <= 'Z') || (chDrive >= 'a' && chDrive <= 'z');
    if (fLetter && pszPath[1] == ':' && pszPath[2] == '\0') {
        pszPath[2] = '\\';
        pszPath[3] = '\0';
    }
}

} // namespace

// Fills the defaults record from the profile (user, then system), with fresh buffers of the
// maximum path length; a missing entry gives "*.SYC", "C:\" and DIR_BOTH, and a search path
// of a drive alone is read as its root ("C:" as "C:\"). Both buffers are taken before
// anything changes: when they cannot be had the record keeps its buffers and values, and
// the answer is 8, so that nothing is ever written through a null buffer.
// Answers 0 otherwise. The buffers that the record held before are the caller's to release.
USHORT LOADDEFAULTS(PSYNCHDEFAULTS pdef)
{
    USHORT cbMaxPath = Os2QueryMaxPath();
    PSZ pszPattern = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    PSZ pszPath = static_cast<PSZ>(Os2HeapAlloc(cbMaxPath));
    if (pszPattern == nullptr || pszPath == nullptr) {
        Os2HeapFree(pszPattern);
        Os2HeapFree(pszPath);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pdef->pattern = pszPattern;
    pdef->path = pszPath;
    PrfQueryProfileString(HINI_PROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHPATH),
                          const_cast<PSZ>(DEFAULT_SYNCHPATH), pdef->path, cbMaxPath);
    ROOTOFBAREDRIVE(pdef->path);
    PrfQueryProfileString(HINI_PROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHPATTERN),
                          const_cast<PSZ>(DEFAULT_SYNCHPATTERN), pdef->pattern, cbMaxPath);
    // The option is stored low byte first, whatever the host's byte order.
    BYTE abOption[2] = {0, 0};
    ULONG cbOption = sizeof abOption;
    if (PrfQueryProfileData(HINI_PROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHDEFAULTS),
                            abOption, &cbOption)) {
        pdef->option = static_cast<USHORT>(abOption[0] | (abOption[1] << 8));
    } else {
        pdef->option = DIR_BOTH;
    }
    return NO_ERROR;
}

// Writes the three defaults to the user profile, gathered into one replacement of the file,
// so that a save reads and writes the file once and takes all three or none. A failed save
// leaves the profile as it was; the platform says once why a profile cannot be written.
VOID SAVEDEFAULTS(PSYNCHDEFAULTS pdef)
{
    BOOL fDeferred = Os2DeferProfileWrites(HINI_USERPROFILE);
    PrfWriteProfileString(HINI_USERPROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHPATH),
                          pdef->path);
    PrfWriteProfileString(HINI_USERPROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHPATTERN),
                          pdef->pattern);
    BYTE abOption[2] = {static_cast<BYTE>(pdef->option & 0xFF), static_cast<BYTE>(pdef->option >> 8)};
    PrfWriteProfileData(HINI_USERPROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHDEFAULTS),
                        abOption, sizeof abOption);
    if (fDeferred) {
        Os2CommitProfileWrites(HINI_USERPROFILE);
    }
}

// Answers whether the profile (user, then system) holds a saved direction, as LOADDEFAULTS
// reads it, so that a client can say whether the direction of a pass came from the saved
// defaults or is the built-in one.
BOOL DIRECTIONSAVED(VOID)
{
    BYTE abOption[2] = {0, 0};
    ULONG cbOption = sizeof abOption;
    return PrfQueryProfileData(HINI_PROFILE, const_cast<PSZ>(SYNCH_TITLE), const_cast<PSZ>(PRF_SYNCHDEFAULTS),
                               abOption, &cbOption);
}
