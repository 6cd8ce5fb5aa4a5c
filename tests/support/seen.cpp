// What a pass's listings show of a copy's two ends.
#include "seen.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The file as a listing gives it; false where the listing does not hold it.
bool Listed(const std::string &file, FILEFINDBUF &found)
{
    std::string path = file;
    HDIR hdir = HDIR_CREATE;
    USHORT cSearch = 1;
    const bool listed = DosFindFirst(path.data(), &hdir, FILE_ARCHIVED, &found, sizeof found, &cSearch, 0) == NO_ERROR;
    if (hdir != HDIR_CREATE)
        DosFindClose(hdir);
    return listed;
}

} // namespace

COPYEXPECT CopySeen(const std::string &sourceDirectory, const std::string &source,
                    const std::string &targetDirectory, const std::string &target)
{
    COPYEXPECT expect{};
    std::string dir = sourceDirectory;
    EXPECT_EQ(Os2QueryDirIdentity(dir.data(), &expect.didSource), NO_ERROR) << sourceDirectory;
    dir = targetDirectory;
    EXPECT_EQ(Os2QueryDirIdentity(dir.data(), &expect.didTarget), NO_ERROR) << targetDirectory;
    FILEFINDBUF found;
    if (Listed(source, found)) {
        expect.fdateSource = found.fdateLastWrite;
        expect.ftimeSource = found.ftimeLastWrite;
        expect.cbSource = found.cbFile;
    }
    if (Listed(target, found)) {
        expect.fListed = TRUE;
        expect.fdateLastWrite = found.fdateLastWrite;
        expect.ftimeLastWrite = found.ftimeLastWrite;
        expect.cbFile = found.cbFile;
    }
    return expect;
}

} // namespace testsupport
