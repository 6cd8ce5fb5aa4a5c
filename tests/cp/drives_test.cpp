// Tests of drives and current directories: start-up, DosChDir's answers, DosQCurDir, DosSelectDisk.
#include <os2.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// Gives a drive's directory as DosQCurDir reports it, without a drive letter or a leading
// backslash, so the root is an empty string. Drive 0 means the current drive, 1 is A and 3 is C.
std::string CurrentDirectory(USHORT drive)
{
    char buffer[512];
    USHORT size = sizeof buffer;
    // This is EXPECT and not ASSERT because GoogleTest's ASSERT macros return without a value and
    // so do not compile in a function that returns one.
    EXPECT_EQ(DosQCurDir(drive, buffer, &size), NO_ERROR);
    return buffer;
}

USHORT CurrentDrive()
{
    USHORT drive = 0;
    ULONG map = 0;
    EXPECT_EQ(DosQCurDisk(&drive, &map), NO_ERROR);
    return drive;
}

// DosChDir takes a pointer to writable characters, so the path is copied into a string of its own
// first.
USHORT ChDir(const std::string &path)
{
    std::string copy = path;
    return DosChDir(copy.data(), 0);
}

// Start-up: the drive and directory taken from the host's working directory.
struct StartRow {
    const char *name;
    const char *cDir;      // below the temporary directory
    const char *dDir;      // below the temporary directory, or null for no drive D
    const char *cwd;       // below the temporary directory
    int maxPath;           // 0 for the default
    USHORT drive;          // expected current drive
    // Relative to the root of the expected drive, with backslashes and the host's case.
    const char *directory; // expected current directory (code page 437)
};

const StartRow kStartRows[] = {
    {"root_of_C", "", nullptr, "", 0, 3, ""},
    {"nested_below_C", "", nullptr, "Home/Me", 0, 3, "Home\\Me"},
    {"longest_prefix_wins", "", "Home", "Home/Me", 0, 4, "Me"},
    {"prefix_only_at_a_component_boundary", "Home", "Ho", "Home/Me", 0, 3, "Me"},
    {"outside_every_drive_starts_first_drive_at_root", "c", "d", "Home", 0, 3, ""},
    {"name_converted_to_the_code_page", "", nullptr, "Caf\xC3\xA9", 0, 3, "Caf\x82"},
    {"unnameable_name_starts_at_root", "", nullptr, "Euro\xE2\x82\xAC/x", 0, 3, ""},
    {"too_long_starts_at_root", "", nullptr, "abcdefghijklm", 16, 3, ""},
    {"just_fits", "", nullptr, "abcdefghijkl", 16, 3, "abcdefghijkl"},
};

void PrintTo(const StartRow &row, std::ostream *out)
{
    *out << row.name;
}

class StartPosition : public testing::TestWithParam<StartRow> {};

TEST_P(StartPosition, FollowsTheHostWorkingDirectory)
{
    const StartRow &row = GetParam();
    TempDir temp;
    MakeDir(temp / row.cDir);
    MakeDir(temp / row.cwd);
    // Drive C is always mapped; D joins it only in rows that test the choice between two drives.
    std::vector<std::pair<char, std::string>> drives = {{'C', temp / row.cDir}};
    if (row.dDir) {
        MakeDir(temp / row.dDir);
        drives.push_back({'D', temp / row.dDir});
    }
    // The map is set first and the working directory changed after it; the first OS/2 call comes
    // only when both are in place, as the start position depends on the two together.
    MapDrives(drives, row.maxPath);
    ChangeHostDirectory(temp / row.cwd);
    EXPECT_EQ(CurrentDrive(), row.drive);
    EXPECT_EQ(CurrentDirectory(0), row.directory);
    // The other drive starts at its root.
    if (row.dDir) {
        EXPECT_EQ(CurrentDirectory(row.drive == 3 ? 4 : 3), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, StartPosition, testing::ValuesIn(kStartRows),
                         [](const testing::TestParamInfo<StartRow> &info) { return std::string(info.param.name); });

TEST(Drives, DefaultMapIsTheHostRootAsC)
{
    // With no map and the host root as working directory, the start is C at its root. The
    // directory entered as TMP is reported as tmp, the spelling the host holds.
    unsetenv("OS2_DRIVES");
    ChangeHostDirectory("/");
    USHORT drive = 0;
    ULONG map = 0;
    ASSERT_EQ(DosQCurDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 3);
    EXPECT_EQ(map, 1UL << 2);
    EXPECT_EQ(ChDir("C:\\TMP"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(3), "tmp");
}

TEST(Drives, MapHasABitPerMappedLetterAndSelectKeepsToIt)
{
    TempDir temp;
    MakeDir(temp / "a");
    MakeDir(temp / "z");
    // Letters are accepted in either case. E is mapped to a directory that does not exist and
    // still gets its bit: A, C, E and Z are bits 0, 2, 4 and 25.
    MapDrives({{'A', temp / "a"}, {'c', temp.path()}, {'Z', temp / "z"}, {'E', temp / "missing"}});
    ChangeHostDirectory(temp.path());
    USHORT drive = 0;
    ULONG map = 0;
    ASSERT_EQ(DosQCurDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 3);
    EXPECT_EQ(map, (1UL << 0) | (1UL << 2) | (1UL << 4) | (1UL << 25));

    struct Row {
        USHORT drive;
        USHORT rc;
    };
    // Zero is refused here, although DosQCurDir takes it as the current drive. Drive 2 is B, which
    // is not mapped, and 27 lies beyond Z. Drive 5 is E, which can be selected although its
    // directory is missing.
    const Row rows[] = {{0, ERROR_INVALID_DRIVE}, {2, ERROR_INVALID_DRIVE}, {27, ERROR_INVALID_DRIVE},
                        {26, NO_ERROR},          {5, NO_ERROR},           {1, NO_ERROR}};
    for (const Row &row : rows) {
        // A refused selection must leave the current drive as it was, so the drive is noted before
        // each call.
        USHORT before = CurrentDrive();
        EXPECT_EQ(DosSelectDisk(row.drive), row.rc) << "drive " << row.drive;
        EXPECT_EQ(CurrentDrive(), row.rc == NO_ERROR ? row.drive : before) << "drive " << row.drive;
    }
}

// DosChDir's answers, which the path services rely on exactly.
struct ChDirRow {
    const char *name;
    const char *path;
    USHORT rc;
    // An empty string is the root; null means the call fails and the directory must not change.
    const char *directory;  // drive C's directory afterwards, for rc 0
};

// Builds a fresh tree for each test: C and D are the sibling directories c and d, and E points to
// a directory that is not created. The directory outside lies beside c, so it can be reached from
// drive C only through the link out.
class ChDirAnswers : public testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_temp / "c/Data/Sub");
        MakeDir(m_temp / "c/Caf\xC3\xA9");
        MakeDir(m_temp / "c/Euro\xE2\x82\xAC");
        MakeDir(m_temp / "c/star*dir");
        WriteFile(m_temp / "c/Data/file.txt", "x");
        // The relative targets are resolved from the directory that holds the link, so link leads
        // to c/Data/Sub.
        symlink("Sub", (m_temp / "c/Data/link").c_str());
        symlink("nothing", (m_temp / "c/Data/dangle").c_str());
        symlink("file.txt", (m_temp / "c/Data/filelink").c_str());
        MakeDir(m_temp / "outside");
        symlink((m_temp / "outside").c_str(), (m_temp / "c/out").c_str());
        MakeDir(m_temp / "d/X");
        MapDrives({{'C', m_temp / "c"}, {'D', m_temp / "d"}, {'E', m_temp / "gone"}});
        ChangeHostDirectory(m_temp / "c");
    }
    TempDir m_temp;
};

// These two must stay above kChDirRows, which stores their c_str() pointers: objects in one source
// file are initialised in order of definition, so a later string would not exist yet. The first
// path is 303 characters long; the second has 259, of which 256 are a single component.
const std::string kLongPath = "C:\\" + std::string(300, 'a');
const std::string kLongComponent = "C:\\" + std::string(256, 'a');

// On success the directory is reported in the host's spelling, and a link appears under its own
// name, not its target's: LINK gives Data\link, not Data\Sub. A wildcard character never matches,
// even where the host has a name that contains it.
const ChDirRow kChDirRows[] = {
    {"directory", "C:\\Data", 0, "Data"},
    {"host case kept", "C:\\DATA\\SUB", 0, "Data\\Sub"},
    {"trailing backslash", "C:\\data\\sub\\", 0, "Data\\Sub"},
    {"root", "C:\\", 0, ""},
    {"dot dot", "C:\\Data\\Sub\\..", 0, "Data"},
    {"dot dot above root stays at root", "C:\\..\\..\\Data", 0, "Data"},
    {"dot", "C:\\Data\\.\\Sub", 0, "Data\\Sub"},
    {"link to a directory", "C:\\Data\\LINK", 0, "Data\\link"},
    {"link leaving the drive", "C:\\OUT", 0, "out"},
    {"code page name", "C:\\CAF\x82", 0, "Caf\x82"},
    {"missing", "C:\\NoSuch", ERROR_PATH_NOT_FOUND, nullptr},
    {"missing below missing", "C:\\NoSuch\\Deeper", ERROR_PATH_NOT_FOUND, nullptr},
    {"a file", "C:\\Data\\file.txt", ERROR_PATH_NOT_FOUND, nullptr},
    {"below a file", "C:\\Data\\file.txt\\x", ERROR_PATH_NOT_FOUND, nullptr},
    {"dangling link", "C:\\Data\\dangle", ERROR_PATH_NOT_FOUND, nullptr},
    {"link to a file", "C:\\Data\\filelink", ERROR_PATH_NOT_FOUND, nullptr},
    {"wildcard star", "C:\\Da*", ERROR_PATH_NOT_FOUND, nullptr},
    {"wildcard question mark", "C:\\Data\\S?b", ERROR_PATH_NOT_FOUND, nullptr},
    {"host name with a star", "C:\\star*dir", ERROR_PATH_NOT_FOUND, nullptr},
    {"slash cannot be represented", "C:\\Data/Sub", ERROR_PATH_NOT_FOUND, nullptr},
    {"empty component", "C:\\Data\\\\Sub", ERROR_PATH_NOT_FOUND, nullptr},
    {"empty component at the start", "C:\\\\Data", ERROR_PATH_NOT_FOUND, nullptr},
    {"two trailing backslashes", "C:\\Data\\\\", ERROR_PATH_NOT_FOUND, nullptr},
    {"empty component in a relative path", "Data\\\\Sub", ERROR_PATH_NOT_FOUND, nullptr},
    {"name with a character the code page lacks", "C:\\EURO", ERROR_PATH_NOT_FOUND, nullptr},
    {"unmapped letter", "Q:\\", ERROR_INVALID_DRIVE, nullptr},
    {"not a letter", "1:\\", ERROR_INVALID_DRIVE, nullptr},
    {"mapped directory missing", "E:\\", ERROR_NOT_READY, nullptr},
    {"path too long", kLongPath.c_str(), ERROR_FILENAME_EXCED_RANGE, nullptr},
    {"component too long", kLongComponent.c_str(), ERROR_FILENAME_EXCED_RANGE, nullptr},
};

TEST_F(ChDirAnswers, AnswerTable)
{
    for (const ChDirRow &row : kChDirRows) {
        // Going back to Data\Sub makes the rows independent of each other and gives a refused path
        // a directory that it must leave alone.
        ASSERT_EQ(ChDir("C:\\Data\\Sub"), NO_ERROR);
        EXPECT_EQ(ChDir(row.path), row.rc) << row.name;
        EXPECT_EQ(CurrentDirectory(3), row.directory ? row.directory : "Data\\Sub") << row.name;
    }
}

TEST_F(ChDirAnswers, RelativePathsStartAtTheDrivesDirectory)
{
    EXPECT_EQ(ChDir("Data"), NO_ERROR);
    EXPECT_EQ(ChDir("sub"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "Data\\Sub");
    EXPECT_EQ(ChDir(".."), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "Data");
    // Without a backslash after the colon the path is relative to the directory of drive C, so
    // this goes from Data to Data\Sub.
    EXPECT_EQ(ChDir("C:Sub"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "Data\\Sub");
    // An empty path, and a drive with nothing after it, succeed and change nothing.
    EXPECT_EQ(ChDir(""), NO_ERROR);
    EXPECT_EQ(ChDir("C:"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "Data\\Sub");
    EXPECT_EQ(ChDir("\\"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "");
}

TEST_F(ChDirAnswers, OtherDriveChangesWithoutBeingSelected)
{
    // Each drive keeps a directory of its own. Drive 0 still answers for C until D is selected,
    // and then shows the X that was set here.
    EXPECT_EQ(ChDir("d:\\x"), NO_ERROR);
    EXPECT_EQ(CurrentDrive(), 3);
    EXPECT_EQ(CurrentDirectory(4), "X");
    EXPECT_EQ(CurrentDirectory(0), "");
    ASSERT_EQ(DosSelectDisk(4), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(0), "X");
}

TEST_F(ChDirAnswers, DirectoryThatCannotBeSearched)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    MakeDir(m_temp / "c/Locked/Inner");
    // Mode 0600 leaves reading and writing but takes away the search permission. Locked itself can
    // still be found, yet it must be refused just like the directory inside it.
    chmod((m_temp / "c/Locked").c_str(), 0600);
    EXPECT_EQ(ChDir("C:\\Locked"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ChDir("C:\\Locked\\Inner"), ERROR_ACCESS_DENIED);
    // Without the search permission Inner could be neither reached nor removed afterwards.
    chmod((m_temp / "c/Locked").c_str(), 0755);
}

TEST(Drives, QCurDirBufferSizes)
{
    TempDir temp;
    MakeDir(temp / "Data/Sub");
    MapDrives({{'C', temp.path()}, {'E', temp / "gone"}});
    ChangeHostDirectory(temp / "Data/Sub");
    const std::string expected = "Data\\Sub";

    struct Row {
        const char *name;
        USHORT size;
        USHORT rc;
    };
    // The name has 8 characters, so 9 bytes are needed with the null: 9 succeeds and 8 does not.
    const Row rows[] = {
        {"large", 64, NO_ERROR},
        {"exactly enough", static_cast<USHORT>(expected.size() + 1), NO_ERROR},
        {"one too small", static_cast<USHORT>(expected.size()), ERROR_FILENAME_EXCED_RANGE},
        {"empty", 0, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Row &row : rows) {
        // The buffer is larger than any size in the table, so a write past the stated size would
        // land on a sentinel.
        GuardedBuffer buffer(80);
        USHORT size = row.size;
        EXPECT_EQ(DosQCurDir(0, buffer.data(), &size), row.rc) << row.name;
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(buffer.Text(), expected) << row.name;
            EXPECT_EQ(buffer[expected.size() + 1], kSentinel) << row.name;
            EXPECT_EQ(size, row.size) << row.name;
        } else {
            // On failure the size becomes the one needed, 9 here, and the buffer is untouched; on
            // success the size keeps the value passed in.
            EXPECT_EQ(size, expected.size() + 1) << row.name;
            EXPECT_EQ(buffer[0], kSentinel) << row.name;
        }
    }
    char buffer[80];
    USHORT size = sizeof buffer;
    EXPECT_EQ(DosQCurDir(3, buffer, &size), NO_ERROR);
    // Drive 4 is not mapped at all, whereas 5 is mapped to a directory that does not exist, hence
    // the different answers.
    EXPECT_EQ(DosQCurDir(4, buffer, &size), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosQCurDir(5, buffer, &size), ERROR_NOT_READY);
    EXPECT_EQ(DosQCurDir(0, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
