// What a pass's listing shows of a copy's target.
#include "seen.h"

#include <gtest/gtest.h>

namespace testsupport {

// Gathers a directory's identity and the search result for one file into a single COPYEXPECT. The
// struct starts zeroed, so a target the search doesn't find leaves fListed, the stamp and the size
// at zero.
COPYEXPECT TargetSeen(const std::string &directory, const std::string &target)
{
    COPYEXPECT expect{};
    std::string dir = directory;
    EXPECT_EQ(Os2QueryDirIdentity(dir.data(), &expect.didTarget), NO_ERROR) << directory;
    std::string path = target;
    HDIR hdir = HDIR_CREATE;
    USHORT cSearch = 1;
    FILEFINDBUF found;
    if (DosFindFirst(path.data(), &hdir, FILE_ARCHIVED, &found, sizeof found, &cSearch, 0) == NO_ERROR) {
        expect.fListed = TRUE;
        expect.fdateLastWrite = found.fdateLastWrite;
        expect.ftimeLastWrite = found.ftimeLastWrite;
        expect.cbFile = found.cbFile;
    }
    // Closes only a handle the search put in place of HDIR_CREATE.
    if (hdir != HDIR_CREATE)
        DosFindClose(hdir);
    return expect;
}

} // namespace testsupport
