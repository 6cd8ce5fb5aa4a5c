// Tests of the directories of a walk: what a listing gives and in which order, entering a
// subdirectory only while it is one (never through a link), and the subdirectories that a
// walk creates: exclusively, with the source's stamp, and its bits once finished.
#include <os2.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

struct Listed {
    std::string name;
    USHORT kind;
    std::string visible;
    bool operator==(const Listed &other) const = default;
};

std::ostream &operator<<(std::ostream &out, const Listed &entry)
{
    return out << entry.name << "/" << entry.kind << (entry.visible.empty() ? "" : "/" + entry.visible);
}

BOOL Collect(const WALKENTRY *pEntry, PVOID pContext)
{
    static_cast<std::vector<Listed> *>(pContext)->push_back({pEntry->achName, pEntry->usKind, pEntry->achVisible});
    return TRUE;
}

constexpr time_t kStamp = 1700000000;

class WalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string top = Top();
        MakeDir(top + "/b");
        MakeDir(top + "/A");
        MakeDir(top + "/TW");
        MakeDir(top + "/tw");
        MakeDir(top + "/.hidden");
        WriteFile(top + "/c.txt", "a file");
        WriteFile(top + "/.dotfile", "a hidden file");
        MakeDir(m_temp / "outside");
        symlink((m_temp / "outside").c_str(), (top + "/dl").c_str());
        symlink("c.txt", (top + "/fl").c_str());
        MakeDir(m_temp / "source");
        chmod((m_temp / "source").c_str(), 0750);
        SetMtime(m_temp / "source", kStamp);
        MapDrives({{'C', m_temp.path()}});
        ASSERT_EQ(Os2OpenWalkTop(const_cast<PSZ>("C:\\TOP"), FALSE, &m_top), NO_ERROR);
    }
    void TearDown() override
    {
        if (m_top)
            Os2CloseWalkDir(m_top);
    }
    std::string Top() const { return m_temp / "top"; }

    TempDir m_temp;
    HWALKDIR m_top = nullptr;
};

// Every subdirectory with its kind and the names of the other entries, in the order in which
// a search lists names; a hidden file is left out, as no search lists it.
TEST_F(WalkTest, AListingGivesEachSubdirectoryItsKindInTheOrderOfNames)
{
    std::vector<Listed> listed;
    ASSERT_EQ(Os2ListWalkDir(m_top, Collect, &listed), NO_ERROR);
    const std::vector<Listed> expected = {
        {".hidden", WALK_HIDDEN, ""}, {"A", WALK_DIRECTORY, ""}, {"b", WALK_DIRECTORY, ""},
        {"c.txt", WALK_OTHER, ""},    {"dl", WALK_LINK, ""},     {"fl", WALK_OTHER, ""},
        {"TW", WALK_DIRECTORY, ""},   {"tw", WALK_TWIN, "TW"},
    };
    EXPECT_EQ(listed, expected);
}

BOOL CollectUnlisted(const UNLISTEDBUF *pBuf, PVOID pContext)
{
    static_cast<std::vector<Listed> *>(pContext)->push_back({pBuf->achName, pBuf->usKind, pBuf->achVisible});
    return TRUE;
}

// One read for both gives what each of the two calls gives alone.
TEST_F(WalkTest, OneReadGivesTheListingAndWhatTheDirectoryHoldsBesideItsFiles)
{
    std::vector<Listed> listedAlone, unlistedAlone, listed, unlisted;
    ASSERT_EQ(Os2ListWalkDir(m_top, Collect, &listedAlone), NO_ERROR);
    ASSERT_EQ(Os2ListWalkUnlisted(m_top, CollectUnlisted, &unlistedAlone), NO_ERROR);
    ASSERT_EQ(Os2ListWalkDirAndUnlisted(m_top, Collect, &listed, CollectUnlisted, &unlisted), NO_ERROR);
    EXPECT_EQ(listed, listedAlone);
    EXPECT_EQ(unlisted, unlistedAlone);
    EXPECT_FALSE(unlisted.empty());
}

// A search of a held directory lends its read to the next listing of the walk, which then
// shows the directory as the search found it; the listing after that reads it again, and a
// search of another directory lends nothing.
TEST_F(WalkTest, AListingAfterASearchShowsWhatTheSearchReadAndTheNextReadsAgain)
{
    std::vector<Listed> before, lent, after, expected;
    ASSERT_EQ(Os2ListWalkDir(m_top, Collect, &before), NO_ERROR);
    FILEFINDBUF findbuf;
    HDIR hdir = HDIR_CREATE;
    USHORT cFound = 1;
    ASSERT_EQ(DosFindFirst(const_cast<PSZ>("C:\\TOP\\*.*"), &hdir, FILE_DIRECTORY, &findbuf, sizeof findbuf, &cFound, 0),
              NO_ERROR);
    DosFindClose(hdir);
    MakeDir(Top() + "/new");
    hdir = HDIR_CREATE;
    cFound = 1;
    ASSERT_EQ(DosFindFirst(const_cast<PSZ>("C:\\SOURCE\\*.*"), &hdir, FILE_DIRECTORY, &findbuf, sizeof findbuf, &cFound,
                           0),
              NO_ERROR);
    DosFindClose(hdir);
    ASSERT_EQ(Os2ListWalkDir(m_top, Collect, &lent), NO_ERROR);
    ASSERT_EQ(Os2ListWalkDir(m_top, Collect, &after), NO_ERROR);
    EXPECT_EQ(lent, before);
    expected = before;
    expected.insert(expected.begin() + 6, {"new", WALK_DIRECTORY, ""});
    EXPECT_EQ(after, expected);
}

struct EnterRow {
    const char *name;
    const char *entry;
    USHORT expected;
};

// A subdirectory is entered only while the name holds a directory: a link to one, a file or
// a name that is gone is refused, and so is a directory replaced by a link since the top
// was opened.
TEST_F(WalkTest, ASubdirectoryIsEnteredOnlyWhileItIsOneAndNeverThroughALink)
{
    ASSERT_EQ(rename((Top() + "/A").c_str(), (Top() + "/A.moved").c_str()), 0);
    ASSERT_EQ(symlink((m_temp / "outside").c_str(), (Top() + "/A").c_str()), 0);
    const EnterRow rows[] = {
        {"a directory", "b", NO_ERROR},
        {"a link to a directory", "dl", ERROR_DIR_CHANGED},
        {"a directory replaced by a link", "A", ERROR_DIR_CHANGED},
        {"a file", "c.txt", ERROR_DIR_CHANGED},
        {"a name that is gone", "gone", ERROR_PATH_NOT_FOUND},
        {"a name that climbs", "..", ERROR_INVALID_NAME},
        {"a name that climbs through a host separator", "b/../../outside", ERROR_INVALID_NAME},
    };
    for (const EnterRow &row : rows) {
        HWALKDIR hwd = nullptr;
        EXPECT_EQ(Os2OpenWalkDir(m_top, row.entry, &hwd), row.expected) << row.name;
        EXPECT_EQ(hwd != nullptr, row.expected == NO_ERROR) << row.name;
        if (hwd) {
            DIRIDENTITY walked, named;
            ASSERT_EQ(Os2QueryWalkIdentity(hwd, &walked), NO_ERROR);
            ASSERT_EQ(Os2QueryDirIdentity(const_cast<PSZ>("C:\\TOP\\B"), &named), NO_ERROR);
            EXPECT_EQ(std::memcmp(&walked, &named, sizeof walked), 0) << row.name;
            Os2CloseWalkDir(hwd);
        }
    }
}

// A subdirectory is made only where its name is free (a link there is never followed), with
// the source's stamp at once and, once finished, the source's bits; before, only the user
// may use it, so that its files go in whatever the source's bits allow.
TEST_F(WalkTest, ADirectoryIsMadeExclusivelyWithTheSourcesStampAndItsBitsOnceFinished)
{
    HWALKDIR source = nullptr;
    ASSERT_EQ(Os2OpenWalkTop(const_cast<PSZ>("C:\\SOURCE"), FALSE, &source), NO_ERROR);
    HWALKDIR made = nullptr;
    ASSERT_EQ(Os2MakeWalkDir(m_top, "new", source, &made), NO_ERROR);
    struct stat seen;
    ASSERT_EQ(stat((Top() + "/new").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 0777, 0700u);
    EXPECT_EQ(seen.st_mtime, kStamp);
    WriteFile(Top() + "/new/in.txt", "a file put in");
    ASSERT_EQ(Os2FinishWalkDir(made, source), NO_ERROR);
    ASSERT_EQ(stat((Top() + "/new").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 0777, 0750u);
    EXPECT_EQ(seen.st_mtime, kStamp);
    Os2CloseWalkDir(made);

    for (const char *taken : {"new", "dl", "c.txt", "TW"}) {
        HWALKDIR again = nullptr;
        EXPECT_EQ(Os2MakeWalkDir(m_top, taken, source, &again), ERROR_ACCESS_DENIED) << taken;
        EXPECT_EQ(again, nullptr) << taken;
    }
    EXPECT_EQ(ListDir(m_temp / "outside"), std::vector<std::string>{}) << "nothing made through the link";
    Os2CloseWalkDir(source);
}

// A parent that has been removed since it was entered takes no new directory.
TEST_F(WalkTest, AParentRemovedSinceItWasEnteredTakesNoDirectory)
{
    HWALKDIR parent = nullptr, source = nullptr, made = nullptr;
    ASSERT_EQ(Os2OpenWalkDir(m_top, "b", &parent), NO_ERROR);
    ASSERT_EQ(Os2OpenWalkTop(const_cast<PSZ>("C:\\SOURCE"), FALSE, &source), NO_ERROR);
    ASSERT_EQ(rmdir((Top() + "/b").c_str()), 0);
    EXPECT_EQ(Os2MakeWalkDir(parent, "new", source, &made), ERROR_DIR_CHANGED);
    EXPECT_EQ(made, nullptr);
    Os2CloseWalkDir(parent);
    Os2CloseWalkDir(source);
}

} // namespace
