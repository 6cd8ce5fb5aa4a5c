// Tests of Os2ListUnlisted: what a directory holds beside the files that a search lists, each
// entry with its reason, as a pattern matches them.
#include <os2.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

struct Unlisted {
    std::string name;
    USHORT kind;
    std::string visible;
    bool operator==(const Unlisted &other) const = default;
};

std::ostream &operator<<(std::ostream &out, const Unlisted &entry)
{
    return out << entry.name << "/" << entry.kind << (entry.visible.empty() ? "" : "/" + entry.visible);
}

BOOL Collect(const UNLISTEDBUF *pEntry, PVOID pContext)
{
    static_cast<std::vector<Unlisted> *>(pContext)->push_back({pEntry->achName, pEntry->usKind, pEntry->achVisible});
    return TRUE;
}

class UnlistedTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = m_temp / "c/Dir";
        MakeDir(dir + "/sub");
        WriteFile(dir + "/plain.txt", "a file that a search lists");
        WriteFile(dir + "/.hidden", "dot");
        symlink("plain.txt", (dir + "/link.txt").c_str());
        symlink("sub", (dir + "/dirlink").c_str());
        mkfifo((dir + "/fifo").c_str(), 0644);
        WriteFile(dir + "/Euro\xE2\x82\xAC.txt", "beyond the code page");
        WriteFile(dir + "/TWIN.TXT", "seen");
        WriteFile(dir + "/twin.txt", "behind it");
        MapDrives({{'C', m_temp / "c"}});
    }
    TempDir m_temp;
};

struct UnlistedRow {
    const char *name;
    const char *spec;
    std::vector<Unlisted> expected;
};

// Every entry that a search for files does not list comes with its reason, in the order of
// the platform's names: a name that the code page cannot hold with '?' for what it lacks, a
// twin with the name seen in its place; the pattern chooses among them as a search's does.
TEST_F(UnlistedTest, EachEntryThatASearchDoesNotListComesWithItsReason)
{
    const UnlistedRow rows[] = {
        {"every name",
         "C:\\DIR\\*.*",
         {{".hidden", UNLISTED_HIDDEN, ""},
          {"dirlink", UNLISTED_LINK, ""},
          {"Euro?.txt", UNLISTED_UNNAMEABLE, ""},
          {"fifo", UNLISTED_SPECIAL, ""},
          {"link.txt", UNLISTED_LINK, ""},
          {"sub", UNLISTED_DIRECTORY, ""},
          {"twin.txt", UNLISTED_TWIN, "TWIN.TXT"}}},
        {"a pattern", "C:\\DIR\\*.TXT", {{"Euro?.txt", UNLISTED_UNNAMEABLE, ""}, {"link.txt", UNLISTED_LINK, ""},
                                         {"twin.txt", UNLISTED_TWIN, "TWIN.TXT"}}},
        {"one name", "C:\\DIR\\TWIN.TXT", {{"twin.txt", UNLISTED_TWIN, "TWIN.TXT"}}},
        {"nothing beside the files", "C:\\DIR\\PLAIN.TXT", {}},
    };
    for (const UnlistedRow &row : rows) {
        std::vector<Unlisted> found;
        EXPECT_EQ(Os2ListUnlisted(const_cast<PSZ>(row.spec), Collect, &found), NO_ERROR) << row.name;
        EXPECT_EQ(found, row.expected) << row.name;
    }
}

// A caller that answers FALSE is told of no further entry; a directory that cannot be
// reached answers the resolution's code.
TEST_F(UnlistedTest, AnswersAndStops)
{
    int calls = 0;
    auto once = [](const UNLISTEDBUF *, PVOID pContext) -> BOOL {
        ++*static_cast<int *>(pContext);
        return FALSE;
    };
    EXPECT_EQ(Os2ListUnlisted(const_cast<PSZ>("C:\\DIR\\*.*"), once, &calls), NO_ERROR);
    EXPECT_EQ(calls, 1);
    std::vector<Unlisted> found;
    EXPECT_EQ(Os2ListUnlisted(const_cast<PSZ>("C:\\MISSING\\*.*"), Collect, &found), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Os2ListUnlisted(const_cast<PSZ>("Q:\\*.*"), Collect, &found), ERROR_INVALID_DRIVE);
    EXPECT_TRUE(found.empty());
}

} // namespace
