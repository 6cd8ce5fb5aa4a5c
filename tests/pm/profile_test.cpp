// Profiles: round trips through the user and system files, the fallback of HINI_PROFILE,
// defaults, cut strings, data, removal, atomic replacement of the file, gathered writes,
// profiles that are no regular file or cannot be written, and the rewrite of a file that
// other applications share.
#include <QSettings>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "pm_fixture.h"
#include "stderrcapture.h"
#include "tempdrive.h"

using namespace pmtest;
using testsupport::TempDir;

namespace {

// Checks the profile calls against real files in a temporary directory, reading results back both
// through the calls and as raw bytes of the file. The fixture points USER_INI and SYSTEM_INI into
// that directory before the layer starts; the environment outlives a test, so both are set afresh
// each time. Several tests change these variables later and expect the very next call to follow
// the new path. Odd file kinds, rewrites, path bytes and large files run as tables through classes
// derived from the fixture. Tests of messages capture stderr around the calls and compare the
// whole list of lines, so a repeated message fails as surely as a missing one.
class ProfileTest : public PmTest {
protected:
    void SetUp() override
    {
        setenv("USER_INI", (dir / "user/os2.ini").c_str(), 1);
        setenv("SYSTEM_INI", (dir / "system/os2sys.ini").c_str(), 1);
        PmTest::SetUp();
    }

    TempDir dir;
};

PSZ P(const char *text)
{
    return const_cast<PSZ>(text);
}

// The default "none" stands for a missing key, so no test value may be "none". The buffer holds
// 127 characters and a terminator; a longer value would come back cut.
std::string Query(HINI hini, const char *app, const char *key, const char *def = "none")
{
    char buffer[128];
    PrfQueryProfileString(hini, P(app), P(key), P(def), buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST_F(ProfileTest, StringsRoundTripAndTheUserProfileComesFirst)
{
    // Both gets a different value in each file, so the answer tells which file was read.
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, P("App"), P("Both"), P("system")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, P("App"), P("SystemOnly"), P("from system")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Both"), P("user")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_PROFILE, P("App"), P("Written"), P("to the user \x81")));
    struct Row {
        const char *name;
        HINI hini;
        const char *key;
        const char *expected;
    } const rows[] = {
        {"user first", HINI_PROFILE, "Both", "user"},
        {"falls back to the system", HINI_PROFILE, "SystemOnly", "from system"},
        {"the user profile alone", HINI_USERPROFILE, "SystemOnly", "none"},
        {"the system profile alone", HINI_SYSTEMPROFILE, "Both", "system"},
        {"HINI_PROFILE writes the user profile", HINI_USERPROFILE, "Written", "to the user \x81"},
        {"a missing key gives the default", HINI_PROFILE, "Missing", "none"},
    };
    // Written was saved through HINI_PROFILE but is asked of the user profile alone, which shows
    // where such a write goes.
    for (const Row &row : rows)
        EXPECT_EQ(Query(row.hini, "App", row.key), row.expected) << row.name;
    // Strings are kept readable in the file: code page 437 becomes UTF-8.
    EXPECT_NE(testsupport::ReadFile(dir / "user/os2.ini").find("to the user \xC3\xBC"), std::string::npos);
}

TEST_F(ProfileTest, AStringIsCutToTheBufferAndTheAnswerCountsTheNul)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("C:\\SYNC")));
    struct Row {
        const char *name;
        const char *key;
        ULONG cchMax;
        ULONG answer;
        const char *expected;
    } const rows[] = {
        {"large", "Key", 32, 8, "C:\\SYNC"},
        {"exactly enough", "Key", 8, 8, "C:\\SYNC"},
        {"one too small", "Key", 7, 7, "C:\\SYN"},
        {"the default, cut alike", "Missing", 4, 4, "def"},
    };
    for (const Row &row : rows) {
        GuardedBuffer buffer(40);
        EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P("App"), P(row.key), P("default"), buffer.data(), row.cchMax),
                  row.answer)
            << row.name;
        EXPECT_STREQ(buffer.data(), row.expected) << row.name;
        // As the answer counts the NUL, it is also the index of the first byte that must stay
        // untouched.
        EXPECT_EQ(buffer[row.answer], kSentinel) << row.name;
    }
    GuardedBuffer buffer(8);
    // With no entry and a null default the answer is 0, yet the buffer must still be terminated.
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P("App"), P("Missing"), nullptr, buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(ProfileTest, DataRoundTripsAsBytes)
{
    // Zero bytes would end a string, 0xFF is never valid UTF-8, and the slashes have meanings of
    // their own in settings files; the data must come back whole despite them.
    const unsigned char data[] = {0x00, 0x01, 0xFF, '/', '\\', 0x00, 'x'};
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, P("App"), P("Data"), const_cast<unsigned char *>(data),
                                    sizeof data));
    GuardedBuffer buffer(16);
    // The count goes both ways: the buffer's size goes in, the number of bytes comes out. It must
    // be set again before each query.
    ULONG cb = buffer.size();
    ASSERT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), buffer.data(), &cb));
    EXPECT_EQ(cb, sizeof data);
    EXPECT_EQ(std::memcmp(buffer.data(), data, sizeof data), 0);
    EXPECT_EQ(buffer[sizeof data], kSentinel);

    cb = 0;
    EXPECT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), nullptr, &cb));
    EXPECT_EQ(cb, sizeof data) << "a null buffer asks for the size";

    // Only 3 of the 7 bytes fit: the call fails, the count stays 3 and the fourth byte is
    // untouched.
    cb = 3;
    buffer.Fill();
    EXPECT_FALSE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), buffer.data(), &cb)) << "a cut record is no success";
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(buffer[3], kSentinel);

    cb = buffer.size();
    EXPECT_FALSE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Missing"), buffer.data(), &cb));
    // A missing entry sets the count to 0, which tells it from a cut record.
    EXPECT_EQ(cb, 0u);

    // A string read as data keeps its terminator, as OS/2 stores strings.
    PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Text"), P("ab"));
    cb = buffer.size();
    ASSERT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Text"), buffer.data(), &cb));
    EXPECT_EQ(cb, 3u);
    // Three bytes are compared, so the NUL after "ab" is checked as well.
    EXPECT_EQ(std::memcmp(buffer.data(), "ab", 3), 0);
}

TEST_F(ProfileTest, NullValuesRemoveKeysAndApplicationsAndNamesAreListed)
{
    // QSettings takes a slash as the separator of groups and turns a backslash into one, so these
    // names survive only if they are escaped in the file.
    PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("One"), P("1"));
    PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("Two\\"), P("2"));
    PrfWriteProfileString(HINI_USERPROFILE, P("Other"), P("Key"), P("3"));
    GuardedBuffer list(64);
    // A null key asks for the names of the keys. Each ends with a NUL and one more ends the list:
    // 4 bytes for "One", 5 for "Two\" and 1 make 10.
    const ULONG length = PrfQueryProfileString(HINI_USERPROFILE, P("A/pp"), nullptr, P(""), list.data(), list.size());
    EXPECT_EQ(std::string(list.data(), length), std::string("One\0Two\\\0\0", 10));

    // A null value removes one key; the null key further down removes the application, while Other
    // must keep its entry.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("One"), nullptr));
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "One"), "none");
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "Two\\"), "2");
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), nullptr, nullptr));
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "Two\\"), "none");
    EXPECT_EQ(Query(HINI_USERPROFILE, "Other", "Key"), "3");
}

TEST_F(ProfileTest, WritesReplaceTheFileAndLeaveNoTemporaryFile)
{
    for (int i = 0; i < 20; ++i) {
        const std::string value = "value " + std::to_string(i);
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P(value.c_str())));
        ASSERT_EQ(Query(HINI_USERPROFILE, "App", "Key"), value) << "a write is seen at once";
    }
    // The whole directory is compared, so any temporary or lock file left by one of the twenty
    // writes fails the test.
    EXPECT_EQ(testsupport::ListDir(dir / "user"), (std::vector<std::string>{"os2.ini"}));
}

TEST_F(ProfileTest, WithoutUserIniTheUserProfileLivesUnderTheConfigHome)
{
    // The config home counts only while USER_INI is unset. Neither config nor config/os2 exists
    // yet, so the write has to make both.
    unsetenv("USER_INI");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("here")));
    EXPECT_TRUE(testsupport::Exists(dir / "config/os2/os2.ini"));
    EXPECT_EQ(Query(HINI_PROFILE, "App", "Key"), "here");
}

TEST_F(ProfileTest, AnyTextSurvivesTheFile)
{
    struct Row {
        const char *name;
        const char *app;
        const char *key;
        const char *value;
    } const rows[] = {
        {"the program's own entry", "Synchronize Directories", "SynchPath", "C:\\"},
        {"commas and semicolons", "App", "List", "a, b; c = d"},
        {"blanks at both ends", "App", "Blanks", "  padded  "},
        {"an empty string", "App", "Empty", ""},
        {"a leading at sign", "App", "At", "@ByteArray(x)"},
        {"quotes and line ends", "App", "Quotes", "\"q\"\r\nnext"},
        {"code page 437 names", "\x8E\x99", "\x9A=key", "\xE1\xC4\xFE"},
    };
    // All rows are written before any is read, so a write that harmed another row's entry would
    // show.
    for (const Row &row : rows)
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P(row.app), P(row.key), P(row.value))) << row.name;
    for (const Row &row : rows) {
        EXPECT_EQ(Query(HINI_PROFILE, row.app, row.key), row.value) << row.name;
        // Found, so never the default: an empty string stays an empty string.
        char buffer[64];
        // The answer counts the NUL: the empty string gives 1, where the default would give 8.
        EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P(row.app), P(row.key), P("default"), buffer, sizeof buffer),
                  std::strlen(row.value) + 1)
            << row.name;
    }
}

TEST_F(ProfileTest, AWriteThatCannotBeMadeAnswersFalseAndLeavesTheOldProfile)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("old")));
    // A plain file stands where the profile's directory would have to be, so neither the directory
    // nor the profile can be made.
    testsupport::WriteFile(dir / "blocker", "a file, not a directory");
    setenv("USER_INI", (dir / "blocker/os2.ini").c_str(), 1);
    EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new")));
    // Reading the impossible path is no error to the caller; it gives the default.
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "none");
    // Pointing back to the first path shows that the failed write did not reach the old profile.
    setenv("USER_INI", (dir / "user/os2.ini").c_str(), 1);
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "old");
    EXPECT_EQ(testsupport::ReadFile(dir / "blocker"), "a file, not a directory");
}

namespace {

std::string Prefix()
{
    return std::string(program_invocation_short_name) + ": ";
}

bool IsFifo(const std::string &path)
{
    struct stat status;
    // lstat does not follow links, so a link put in the FIFO's place would not pass for it.
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A profile path that holds no regular file: made by the row, then checked to be unchanged.
struct NotAFileRow {
    const char *name;
    const char *variable; // the variable that names the profile, or XDG_CONFIG_HOME
    const char *kind;     // as the message says it
    // Puts the odd object at the path before the profile calls run.
    void (*make)(const std::string &path);
    // Tells afterwards whether an object of the same kind is still there.
    bool (*still)(const std::string &path);
};

void MakeFifo(const std::string &path)
{
    // ASSERT macros return from the function they stand in, so each maker has to return void.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

void MakeDirectory(const std::string &path)
{
    testsupport::MakeDir(path);
}

void MakeSocket(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array; the strict comparison keeps room for the NUL that strcpy adds.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // Binding is what creates the socket's entry in the directory; closing the descriptor leaves
    // that entry in place.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsSocket(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

const NotAFileRow kNotAFileRows[] = {
    {"UserFifo", "USER_INI", "a FIFO", MakeFifo, IsFifo},
    {"UserDirectory", "USER_INI", "a directory", MakeDirectory, IsDirectory},
    {"UserSocket", "USER_INI", "a socket", MakeSocket, IsSocket},
    {"SystemFifo", "SYSTEM_INI", "a FIFO", MakeFifo, IsFifo},
    {"DefaultUserPathFifo", "XDG_CONFIG_HOME", "a FIFO", MakeFifo, IsFifo},
};

// Found by gtest through argument-dependent lookup, so a failure names the row instead of dumping
// its bytes.
void PrintTo(const NotAFileRow &row, std::ostream *out)
{
    *out << row.name;
}

class NotAFileTest : public ProfileTest, public testing::WithParamInterface<NotAFileRow> {};

// Neither read (a FIFO would block the reader for ever) nor replaced; said once, whatever
// is asked of it afterwards.
TEST_P(NotAFileTest, IsIgnoredAndSaidOnce)
{
    const NotAFileRow &row = GetParam();
    const bool system = std::strcmp(row.variable, "SYSTEM_INI") == 0;
    std::string path = dir / "odd.ini";
    // This row reaches the profile by the default path, so USER_INI must be gone, and config/os2
    // must exist because mkfifo makes no parent directories.
    if (std::strcmp(row.variable, "XDG_CONFIG_HOME") == 0) {
        unsetenv("USER_INI");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        testsupport::MakeDir(dir / "config/os2");
        path = dir / "config/os2/os2.ini";
    } else {
        setenv(row.variable, path.c_str(), 1);
    }
    row.make(path);
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        // The other profile does not exist, so the default is the right answer in every row. The
        // second query is there to show that the message is not repeated.
        EXPECT_EQ(Query(HINI_PROFILE, "App", "Key"), "none");
        EXPECT_EQ(Query(HINI_PROFILE, "App", "Key"), "none");
        char list[16];
        // An empty list of applications is a single NUL, hence the answer 1.
        EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, nullptr, nullptr, P(""), list, sizeof list), 1u);
        // Writes must name the odd profile itself, as HINI_PROFILE would always write the user's.
        const HINI hini = system ? HINI_SYSTEMPROFILE : HINI_USERPROFILE;
        EXPECT_FALSE(PrfWriteProfileString(hini, P("App"), P("Key"), P("new")));
        ASSERT_TRUE(Os2DeferProfileWrites(hini));
        // A gathered write only joins the gathering and so succeeds; the refusal comes at the
        // commit, which is the first to need the file.
        EXPECT_TRUE(PrfWriteProfileString(hini, P("App"), P("Key"), P("new")));
        EXPECT_FALSE(Os2CommitProfileWrites(hini));
        errors = capture.Lines();
    }
    EXPECT_TRUE(row.still(path));
    // One line is expected for all the queries, the direct write and the failed commit together.
    EXPECT_EQ(errors, (std::vector<std::string>{Prefix() + (system ? "the system profile " : "the user profile ") +
                                                path + " is " + row.kind +
                                                ", not a regular file; it is ignored: nothing is read from it or "
                                                "saved to it."}));
}

// Row names become part of the test names, so they may hold only letters, digits and underscores
// and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Profiles, NotAFileTest, testing::ValuesIn(kNotAFileRows),
                         [](const testing::TestParamInfo<NotAFileRow> &info) { return std::string(info.param.name); });

} // namespace

// Every save that fails fails alike; the user hears of it once.
TEST_F(ProfileTest, AProfileThatCannotBeWrittenIsSaidOnce)
{
    testsupport::WriteFile(dir / "blocker", "a file, not a directory");
    const std::string path = dir / "blocker/os2.ini";
    setenv("USER_INI", path.c_str(), 1);
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        // Each save must answer FALSE by itself, although only the first may print the message.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new"))) << "save " << i;
        errors = capture.Lines();
    }
    EXPECT_EQ(errors, (std::vector<std::string>{Prefix() + "the user profile " + path +
                                                " cannot be written (its directory cannot be made); changes are not "
                                                "saved to it."}));
}

TEST_F(ProfileTest, AReadOnlyProfileIsNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("old")));
    const std::string path = dir / "user/os2.ini";
    // Replacing a file by renaming another over it asks only for write permission on the
    // directory, so mode 0444 protects the profile only if the writer looks at the file's own
    // mode.
    chmod(path.c_str(), 0444);
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new")));
        EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("newer")));
        errors = capture.Lines();
    }
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "old");
    EXPECT_EQ(errors, (std::vector<std::string>{Prefix() + "the user profile " + path +
                                                " is read-only; changes are not saved to it."}));
}

// A link to the profile stays a link; the file it names takes the change.
TEST_F(ProfileTest, ALinkedProfileStaysALink)
{
    testsupport::MakeDir(dir / "dotfiles");
    testsupport::WriteFile(dir / "dotfiles/os2.ini", "[App]\nKey=old\n");
    testsupport::MakeDir(dir / "user");
    // The link's target is given as a full path, so it does not depend on the working directory.
    ASSERT_EQ(symlink((dir / "dotfiles/os2.ini").c_str(), (dir / "user/os2.ini").c_str()), 0);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new")));
    struct stat status;
    // lstat looks at the link itself; a new file renamed over the link's name would show here as a
    // regular file.
    ASSERT_EQ(lstat((dir / "user/os2.ini").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "new");
    // The replacement happens in the target's directory, so that is where a leftover would lie.
    EXPECT_EQ(testsupport::ListDir(dir / "dotfiles"), (std::vector<std::string>{"os2.ini"}));
}

// Gathered writes reach the file together at the commit, in one replacement, and not before.
TEST_F(ProfileTest, GatheredWritesReachTheFileTogether)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Gone"), P("here")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("Other"), P("Key"), P("kept")));
    const std::string path = dir / "user/os2.ini";
    // Kept to compare byte for byte while the gathering is open.
    const std::string before = testsupport::ReadFile(path);
    struct stat first;
    ASSERT_EQ(stat(path.c_str(), &first), 0);

    ASSERT_TRUE(Os2DeferProfileWrites(HINI_USERPROFILE));
    // HINI_PROFILE writes the user profile, so this would be a second gathering of the same file.
    EXPECT_FALSE(Os2DeferProfileWrites(HINI_PROFILE)) << "one gathering at a time";
    EXPECT_FALSE(Os2CommitProfileWrites(HINI_SYSTEMPROFILE)) << "another file";
    const unsigned char data[] = {2, 0};
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Path"), P("C:\\DATA")));
    // A write through HINI_PROFILE joins the gathering of the user profile.
    EXPECT_TRUE(PrfWriteProfileData(HINI_PROFILE, P("App"), P("Option"), const_cast<unsigned char *>(data), 2));
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Gone"), nullptr));
    // Path is written twice in one gathering; the later value, "C:\LAST", must win at the commit.
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Path"), P("C:\\LAST")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, P("App"), P("System"), P("at once")))
        << "another file is written at once";
    // Four accepted writes have not changed a byte of the file so far.
    EXPECT_EQ(testsupport::ReadFile(path), before);
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Gone"), "here") << "queries answer from the file";

    ASSERT_TRUE(Os2CommitProfileWrites(HINI_USERPROFILE));
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Path"), "C:\\LAST");
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Gone"), "none");
    // Other was not part of the gathering and must come through the replacement.
    EXPECT_EQ(Query(HINI_USERPROFILE, "Other", "Key"), "kept");
    GuardedBuffer option(4);
    ULONG cb = option.size();
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, P("App"), P("Option"), option.data(), &cb));
    EXPECT_EQ(cb, 2u);
    EXPECT_EQ(option[0], 2);
    EXPECT_EQ(testsupport::ListDir(dir / "user"), (std::vector<std::string>{"os2.ini"}));
    // A commit without an open gathering is refused, even for the profile that was just committed.
    EXPECT_FALSE(Os2CommitProfileWrites(HINI_USERPROFILE)) << "the gathering has ended";
    // Writes go to the file at once again.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("After"), P("1")));
    EXPECT_NE(testsupport::ReadFile(path).find("After=1"), std::string::npos);
}

// A replacement that cannot be written whole (here the file size limit stops it) leaves the
// old profile as it was and nothing beside it.
TEST_F(ProfileTest, AReplacementCutShortLeavesTheOldProfileWhole)
{
    const std::string path = dir / "user/os2.ini";
    testsupport::MakeDir(dir / "user");
    std::string content = "[App]\nKey=old\n[Other]\n";
    // Makes the profile at least 200000 bytes, twice the limit set below, so that the replacement
    // must fail partway through.
    for (int i = 0; content.size() < 200000; ++i)
        content += "Entry" + std::to_string(i) + "=some text of another application\n";
    testsupport::WriteFile(path, content);
    struct sigaction ignore = {}, previous = {};
    // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG instead,
    // whose text "File too large" appears in the message.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limit, old;
    getrlimit(RLIMIT_FSIZE, &old);
    limit = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        ASSERT_TRUE(Os2DeferProfileWrites(HINI_USERPROFILE));
        PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new"));
        PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("More"), P("more"));
        // The two writes before it are only gathered, so the commit is where the size limit is
        // met.
        EXPECT_FALSE(Os2CommitProfileWrites(HINI_USERPROFILE));
        errors = capture.Lines();
    }
    // The limit and the signal's handling belong to the whole process, so both are restored before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(testsupport::ReadFile(path), content);
    EXPECT_EQ(testsupport::ListDir(dir / "user"), (std::vector<std::string>{"os2.ini"}));
    EXPECT_EQ(errors, (std::vector<std::string>{Prefix() + "the user profile " + path +
                                                " cannot be written (File too large); changes are not saved to it."}));
}

namespace {

// Every key and value that QSettings reads from a file.
std::map<QString, QVariant> Everything(const std::string &path)
{
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    // A map orders the keys, so two files compare equal whatever the order of their sections.
    std::map<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values[key] = settings.value(key);
    return values;
}

// A profile as a person or another program may have left it, one change to it, and the
// file after it: the application's sections as QSettings writes them, every other byte kept.
struct RewriteRow {
    const char *name;
    std::string content;
    const char *app;
    const char *key;   // null: the whole application goes
    const char *value; // null: the key goes
    std::string expected;
};

// In ContinuedLineHidesAHeader the backslash joins the next line to k, so "[App]" is part of a
// value, x=1 belongs to Other and a new section is appended after a blank line. In
// SectionsOfOneApplicationTwice the first section becomes A=a and Key=new, while the second loses
// its Key=2 and keeps B=b. An application named General is stored as [%General], because QSettings
// reads [General] as the keys without a group. Comments and CRLF ends inside the changed section
// go; those of other sections stay.
const RewriteRow kRewriteRows[] = {
    {"EmptyFile", "", "App", "Key", "new", "[App]\nKey=new\n"},
    {"NoFinalLineEnd", "[Other]\nx=1", "App", "Key", "new", "[Other]\nx=1\n\n[App]\nKey=new\n"},
    {"ValueOverLinesHidesAHeader", "[Other]\nk=\"a\n[App]\nKey=hidden\"\n[App]\nKey=old\n", "App", "Key", "new",
     "[Other]\nk=\"a\n[App]\nKey=hidden\"\n[App]\nKey=new\n"},
    {"ContinuedLineHidesAHeader", "[Other]\nk=abc\\\n[App]\nx=1\n", "App", "Key", "new",
     "[Other]\nk=abc\\\n[App]\nx=1\n\n[App]\nKey=new\n"},
    {"CommentBeforeTheNextSection", "[App]\nKey=old\n\n; the editor's own\n[Editor]\nw=1\n", "App", "Key", "new",
     "[App]\nKey=new\n\n; the editor's own\n[Editor]\nw=1\n"},
    {"CommentAfterAValue", "[Other]\nk=v ; [App]\n[App]\nKey=old ; a note\nStay=1\n", "App", "Key", "new",
     "[Other]\nk=v ; [App]\n[App]\nKey=new\nStay=1\n"},
    {"SectionsOfOneApplicationTwice", "[App]\nKey=1\nA=a\n[Other]\nx=1\n[App]\nKey=2\nB=b\n", "App", "Key", "new",
     "[App]\nA=a\nKey=new\n[Other]\nx=1\n[App]\nB=b\n"},
    {"HeaderWithBlanks", "  [ App ]  \nKey=old\n[Other]\nx=1\n", "App", "Key", "new", "  [App]\nKey=new\n[Other]\nx=1\n"},
    {"HeaderWithoutItsBracket", "[Other\nx=1\n[App]\nKey=old\n", "App", "Key", "new", "[Other\nx=1\n[App]\nKey=new\n"},
    {"TopLevelAndTheApplicationGeneral", "top=1\n[General]\ng=2\n[%General]\nKey=old\n", "General", "Key", "new",
     "top=1\n[General]\ng=2\n[%General]\nKey=new\n"},
    {"ByteOrderMark", "\xEF\xBB\xBF[App]\nKey=old\n[Other]\nx=1\n", "App", "Key", "new",
     "\xEF\xBB\xBF[App]\nKey=new\n[Other]\nx=1\n"},
    {"CarriageReturnLineEnds", "[App]\r\nKey=old\r\n[Other]\r\nx=1\r\n", "App", "Key", "new",
     "[App]\nKey=new\n[Other]\r\nx=1\r\n"},
    {"EscapedSectionName", "[Synchronize%20Directories]\nSynchPath=C:\\\\\n[Other]\nx=1\n", "Synchronize Directories",
     "SynchPath", "D:\\", "[Synchronize%20Directories]\nSynchPath=D:\\\\\n[Other]\nx=1\n"},
    {"KeyRemoved", "[App]\nKey=old\nStay=1\n[Other]\nx=1\n", "App", "Key", nullptr, "[App]\nStay=1\n[Other]\nx=1\n"},
    {"ApplicationRemovedFromEverySection", "[App]\nKey=1\n[Other]\nx=1\n[App]\nMore=2\n", "App", nullptr, nullptr,
     "[Other]\nx=1\n"},
};

void PrintTo(const RewriteRow &row, std::ostream *out)
{
    *out << row.name;
}

class RewriteTest : public ProfileTest, public testing::WithParamInterface<RewriteRow> {};

// The file reads as QSettings makes it with the same change, and is the row's text.
TEST_P(RewriteTest, ChangesOneApplicationAndKeepsTheRest)
{
    const RewriteRow &row = GetParam();
    testsupport::MakeDir(dir / "user");
    const std::string path = dir / "user/os2.ini";
    const std::string expected = dir / "expected.ini";
    testsupport::WriteFile(path, row.content);
    testsupport::WriteFile(expected, row.content);
    {
        // QSettings makes the same change to a copy and serves as the reference. The block
        // matters: its destructor writes the copy to disk before the files are compared.
        QSettings settings(QString::fromStdString(expected), QSettings::IniFormat);
        // The names and values of the rows are ASCII, where Latin-1 and code page 437 agree.
        settings.beginGroup(QString::fromLatin1(row.app));
        // Inside a group, removing the empty key removes everything in that group, which matches a
        // null key in the profile call.
        if (!row.key)
            settings.remove(QString());
        else if (!row.value)
            settings.remove(QString::fromLatin1(row.key));
        else
            settings.setValue(QString::fromLatin1(row.key), QString::fromLatin1(row.value));
    }
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P(row.app), row.key ? P(row.key) : nullptr,
                                      row.value ? P(row.value) : nullptr));
    // Compares the meaning first, in which two sections of one name are merged; the next check
    // compares the exact bytes, including comments and order.
    EXPECT_EQ(Everything(path), Everything(expected));
    EXPECT_EQ(testsupport::ReadFile(path), row.expected);
    EXPECT_EQ(testsupport::ListDir(dir / "user"), (std::vector<std::string>{"os2.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Profiles, RewriteTest, testing::ValuesIn(kRewriteRows),
                         [](const testing::TestParamInfo<RewriteRow> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A profile path from the environment that holds bytes that are no UTF-8, and so no text
// in the encoding Qt names files in.
struct ByteNameRow {
    const char *name;
    const char *variable; // the variable set (HOME and XDG_CONFIG_HOME with USER_INI unset)
    const char *value;    // below the test's directory
    // Differs from the value for HOME and XDG_CONFIG_HOME, which name a directory above the
    // profile.
    const char *file;     // where the profile must lie, below the test's directory
    HINI hini;
};

// 0xFE and 0xFF never occur in UTF-8; 0xC3 and 0xE9 would begin a longer sequence, but what
// follows them here cannot complete it.
const ByteNameRow kByteNameRows[] = {
    {"Home", "HOME", "h\xFFme", "h\xFFme/.config/os2/os2.ini", HINI_USERPROFILE},
    {"ConfigHome", "XDG_CONFIG_HOME", "c\xE9", "c\xE9/os2/os2.ini", HINI_USERPROFILE},
    {"UserIniDirectory", "USER_INI", "u\xFE\xFF/os2.ini", "u\xFE\xFF/os2.ini", HINI_USERPROFILE},
    {"UserIniName", "USER_INI", "\xE9t\xE9.ini", "\xE9t\xE9.ini", HINI_USERPROFILE},
    {"SystemIni", "SYSTEM_INI", "s\xC3/os2sys.ini", "s\xC3/os2sys.ini", HINI_SYSTEMPROFILE},
};

void PrintTo(const ByteNameRow &row, std::ostream *out)
{
    *out << row.name;
}

class ByteNameTest : public ProfileTest, public testing::WithParamInterface<ByteNameRow> {};

// The profile lies at the path's very bytes: what is saved there is found there, also when
// the file was written by an earlier run, and nothing is made under another name, nor left
// in the temporary directory through which Qt is given the file.
TEST_P(ByteNameTest, TheProfileLiesWhereThePathSays)
{
    const ByteNameRow &row = GetParam();
    // The profile and the temporary files get separate directories, so each can be listed at the
    // end for strays.
    const std::string root = dir / "root";
    const std::string temporary = dir / "tmp";
    testsupport::MakeDir(root);
    testsupport::MakeDir(temporary);
    // Set before the first profile call, so temporary files made under TMPDIR land where the last
    // check looks.
    setenv("TMPDIR", temporary.c_str(), 1);
    if (std::strcmp(row.variable, "HOME") == 0 || std::strcmp(row.variable, "XDG_CONFIG_HOME") == 0) {
        unsetenv("USER_INI");
        // HOME decides the path only when both other variables are unset; the XDG_CONFIG_HOME row
        // sets its own again below.
        unsetenv("XDG_CONFIG_HOME");
        // A home or config home is made beforehand, as a real one would exist; in the other rows
        // the write itself has to make the missing directory.
        testsupport::MakeDir(root + "/" + row.value);
    }
    setenv(row.variable, (root + "/" + row.value).c_str(), 1);
    const std::string file = root + "/" + row.file;

    ASSERT_TRUE(PrfWriteProfileString(row.hini, P("App"), P("Path"), P("C:\\DATA")));
    const unsigned char option[] = {1, 0};
    ASSERT_TRUE(PrfWriteProfileData(row.hini, P("App"), P("Option"), const_cast<unsigned char *>(option), 2));
    EXPECT_TRUE(testsupport::Exists(file)) << "the profile is not at the path's bytes";
    // HINI_PROFILE serves the SystemIni row too: the user profile has no such entry, so the query
    // falls back to the system's.
    EXPECT_EQ(Query(HINI_PROFILE, "App", "Path"), "C:\\DATA");
    ULONG cb = 2;
    // Filled with a value that was not stored, so the 1 checked below can only come from the
    // query.
    unsigned char read[2] = {0xEE, 0xEE};
    EXPECT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Option"), read, &cb));
    EXPECT_EQ(read[0], 1);

    // A file placed there as an earlier run saved it.
    testsupport::WriteFile(file, "[App]\nPath=C:\\\\EARLIER\n");
    // The file was rewritten without the profile calls, so this answer must come from its present
    // bytes and not from what was saved before.
    EXPECT_EQ(Query(HINI_PROFILE, "App", "Path"), "C:\\EARLIER");
    char names[16];
    // "App" with its NUL takes 4 bytes and the NUL that ends the list makes 5.
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, nullptr, nullptr, P(""), names, sizeof names), 5u);
    EXPECT_STREQ(names, "App");

    // The single entry is the first part of the row's path; a converted name, such as one with
    // replacement characters, would add a second.
    EXPECT_EQ(testsupport::ListDir(root).size(), 1u) << "a profile directory under another name";
    EXPECT_EQ(testsupport::ListDir(temporary), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Profiles, ByteNameTest, testing::ValuesIn(kByteNameRows),
                         [](const testing::TestParamInfo<ByteNameRow> &info) { return std::string(info.param.name); });

// A profile of a size that no program of the platform writes.
struct LargeRow {
    const char *name;
    const char *variable;
    // An off_t, as two gibibytes do not fit a 32-bit int.
    off_t size;
    // False means that queries give the default, as if there were no profile.
    bool read; // still taken for a profile
};

// The limit is 1048576 bytes and belongs to the accepted sizes; one byte more is refused. The cast
// to off_t comes before the shift, because 2 << 30 would overflow an int.
const LargeRow kLargeRows[] = {
    {"UserAtTheLimit", "USER_INI", 1 << 20, true},
    {"UserJustPastTheLimit", "USER_INI", (1 << 20) + 1, false},
    {"UserTwoGibibytes", "USER_INI", off_t(2) << 30, false},
    {"SystemTwoGibibytes", "SYSTEM_INI", off_t(2) << 30, false},
};

void PrintTo(const LargeRow &row, std::ostream *out)
{
    *out << row.name;
}

class LargeProfileTest : public ProfileTest, public testing::WithParamInterface<LargeRow> {};

// A profile far beyond any that is written is neither read nor replaced, and said once: the
// defaults hold and start-up never waits for the file. One at the limit is read, but not
// written past it, which would lose it to every later query.
TEST_P(LargeProfileTest, IsIgnoredAndSaidOnceBeyondTheLimit)
{
    const LargeRow &row = GetParam();
    const bool system = std::strcmp(row.variable, "SYSTEM_INI") == 0;
    const HINI hini = system ? HINI_SYSTEMPROFILE : HINI_USERPROFILE;
    const std::string path = dir / "large.ini";
    setenv(row.variable, path.c_str(), 1);
    // The entry first, then comment lines to the size or the limit, the rest a hole.
    const size_t written = std::min<size_t>(size_t(row.size), 1 << 20);
    std::string content = "[App]\nKey=stored\n";
    // Each line is a semicolon, 62 letters and a line end, 64 bytes. After the 17 bytes of the
    // entry, 16383 lines fit and bring the text to 1048529 bytes.
    while (content.size() + 64 <= written)
        content += ";" + std::string(62, 'x') + "\n";
    // Fills the remaining 47 bytes exactly: a semicolon, 45 letters and a line end. The remainder
    // must be at least 2, or the unsigned subtraction would wrap.
    content += ";" + std::string(written - content.size() - 2, 'x') + "\n";
    testsupport::WriteFile(path, content);
    // Extends the file with a hole, so two gibibytes take next to no disk space; at the limit the
    // size stays as it is.
    ASSERT_EQ(truncate(path.c_str(), row.size), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        // The entry stands at the very start, so "none" shows that the file was refused by its
        // size and not merely read in part.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Query(HINI_PROFILE, "App", "Key"), row.read ? "stored" : "none") << "query " << i;
        // At the limit there is no room for another entry, so this write fails as well, though for
        // another reason and with another message.
        EXPECT_FALSE(PrfWriteProfileString(hini, P("App"), P("Other"), P("new")));
        EXPECT_FALSE(PrfWriteProfileString(hini, P("App"), P("Other"), P("newer")));
        errors = capture.Lines();
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // A replacement by renaming would bring a new inode, even with the same size and content.
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const std::string which = Prefix() + (system ? "the system profile " : "the user profile ") + path;
    // One line for three queries and two writes: the readable profile complains only of the write,
    // the others of their size.
    EXPECT_EQ(errors, std::vector<std::string>{
                          row.read ? which + " cannot be written (it would grow past 1048576 bytes, the most a "
                                             "profile holds); changes are not saved to it."
                                   : which + " holds " + std::to_string(row.size) +
                                         " bytes, far more than any profile; it is ignored: nothing is read from it "
                                         "or saved to it."});
}

INSTANTIATE_TEST_SUITE_P(Profiles, LargeProfileTest, testing::ValuesIn(kLargeRows),
                         [](const testing::TestParamInfo<LargeRow> &info) { return std::string(info.param.name); });

} // namespace
