// Tests of the path name services: qualification and classification, the cut of the last
// component, and saving and restoring the current drive and directory.
#include <kestrel.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// The current directory of a drive (0 = the current drive), as DosQCurDir answers it.
std::string CurrentDirectory(USHORT usDrive)
{
    // DosQCurDir answers without a drive or a leading backslash, so the root comes back as an
    // empty string. The buffer starts zeroed, so the text is still terminated if the call writes
    // nothing.
    std::vector<char> buffer(Os2QueryMaxPath(), '\0');
    USHORT cb = USHORT(buffer.size());
    EXPECT_EQ(DosQCurDir(usDrive, buffer.data(), &cb), NO_ERROR);
    return buffer.data();
}

// Adds the drive number to the same base that SelectDrive subtracts. The helper returns a value,
// so it can use only EXPECT macros: a failed query is recorded and the caller goes on.
char CurrentDrive()
{
    USHORT usDrive = 0;
    ULONG ulMap = 0;
    EXPECT_EQ(DosQCurDisk(&usDrive, &ulMap), NO_ERROR);
    return char(DRIVE_LETTER_BASE + usDrive);
}

// The current drive and its directory, "C:\DATA" or "C:\" at the root.
std::string CurrentPath()
{
    // Drive 0 stands for the current drive, so the letter and the directory belong together. At
    // the root the second part is empty and the result is just "C:\".
    return std::string(1, CurrentDrive()) + ":\\" + CurrentDirectory(0);
}

// A path with a drive letter sets that drive's own current directory and leaves the selected drive
// alone, which the tests use to prepare C and D independently. The ASSERT leaves only this helper,
// so a failure does not stop the calling test.
void ChangeDirectory(const std::string &path)
{
    // DosChDir takes a writable string, hence the copy.
    std::string copy = path;
    ASSERT_EQ(DosChDir(copy.data(), 0), NO_ERROR) << path;
}

void SelectDrive(char letter)
{
    ASSERT_EQ(DosSelectDisk(USHORT(letter - DRIVE_LETTER_BASE)), NO_ERROR) << letter;
}

// Drive C with a data directory, files in the root and below it, a hidden file and a
// system entry (a link to a file); drive D with a work directory; drive E mapped to a
// directory that does not exist. The process starts on C at its root.
class PathTest : public ::testing::Test {
protected:
    // Derived fixtures override this to lay out the same drives under another maximum path length.
    void SetUp() override { Lay(0); }

    void Lay(int maxPath)
    {
        // The directories come first because the files below are written into them.
        MakeDir(c / "DATA/SUB");
        // The lower-case letters matter: PARSEFILENAME must answer this name as MIXED, while
        // SAVEPATH must keep it as the host spells it.
        MakeDir(c / "Mixed");
        WriteFile(c / "DATA/OLD.TXT", "old");
        WriteFile(c / "README.TXT", "readme");
        WriteFile(c / ".HIDDEN", "hidden");
        // The link target is relative, so the host resolves it next to the link, to the README.TXT
        // written above. A fatal failure here also keeps the test body from running, since
        // GoogleTest checks for one after SetUp.
        ASSERT_EQ(symlink("README.TXT", (c / "LINK.TXT").c_str()), 0);
        MakeDir(d / "WORK");
        // Nothing creates "missing", so E is a known drive without a directory behind it. That
        // separates ERROR_NOT_READY (E) from ERROR_INVALID_DRIVE (a letter such as Q that is not
        // in this list).
        MapDrives({{'C', c.path()}, {'D', d.path()}, {'E', d / "missing"}}, maxPath);
        ChangeHostDirectory(c.path());
    }

    TempDir c;
    TempDir d;
};

// One call of PARSEFILENAME. Each row states the whole starting position, both directories and the
// drive, so rows do not depend on their order.
struct ParseRow {
    const char *name;
    char currentDrive;       // drive selected before the call
    const char *directoryC;  // current directory of C before the call
    const char *directoryD;  // current directory of D before the call
    const char *spec;
    USHORT rc;
    USHORT kind;
    const char *full;        // expected full path, checked when the call succeeds
    // The call edits the specification in place: "c:\data\old.txt" becomes "C:\DATA", because the
    // letters are upper-cased and the last component is cut off. Without a backslash nothing is
    // cut, so "*.txt" becomes "*.TXT".
    const char *specAfter;   // what the caller's buffer holds afterwards
};

// In the full path a directory ends in a backslash and ".." stays unresolved, so ".." from C:\DATA
// gives "C:\DATA\..\". A specification that names an existing directory is upper-cased but not
// cut. A doubled backslash is refused as a missing path and also leaves the text uncut, whereas
// "c:\nope\x.txt" fails with its last component already gone.
const ParseRow PARSE_ROWS[] = {
    {"empty names the current directory", 'C', "C:\\DATA", "D:\\", "", 0, PATH_DIRECTORY, "C:\\DATA\\", ""},
    {"empty at the root", 'C', "C:\\", "D:\\", "", 0, PATH_DIRECTORY, "C:\\", ""},
    {"drive alone names its current directory", 'D', "C:\\DATA", "D:\\WORK", "c:", 0, PATH_DIRECTORY, "C:\\DATA\\",
     "C:"},
    {"drive alone at its root", 'C', "C:\\DATA", "D:\\", "d:", 0, PATH_DIRECTORY, "D:\\", "D:"},
    {"lone backslash is the root", 'C', "C:\\DATA", "D:\\", "\\", 0, PATH_DIRECTORY, "C:\\", "\\"},
    {"root with drive", 'D', "C:\\DATA", "D:\\WORK", "c:\\", 0, PATH_DIRECTORY, "C:\\", "C:\\"},
    {"wildcard in the current directory", 'C', "C:\\DATA", "D:\\", "*.txt", 0, PATH_WILDCARD, "C:\\DATA\\*.TXT",
     "*.TXT"},
    {"wildcard with a directory", 'C', "C:\\", "D:\\", "d:\\work\\*.*", 0, PATH_WILDCARD, "D:\\WORK\\*.*",
     "D:\\WORK"},
    {"question mark is a wildcard", 'C', "C:\\", "D:\\", "c:\\data\\o?d.txt", 0, PATH_WILDCARD,
     "C:\\DATA\\O?D.TXT", "C:\\DATA"},
    {"new file", 'C', "C:\\", "D:\\", "c:\\data\\new.txt", 0, PATH_NEWFILE, "C:\\DATA\\NEW.TXT", "C:\\DATA"},
    {"existing file", 'C', "C:\\", "D:\\", "c:\\data\\old.txt", 0, PATH_FILE, "C:\\DATA\\OLD.TXT", "C:\\DATA"},
    {"existing file in the root", 'C', "C:\\DATA", "D:\\", "C:\\README.TXT", 0, PATH_FILE, "C:\\README.TXT", "C:"},
    {"existing file in the root of the current drive", 'C', "C:\\DATA", "D:\\", "\\readme.txt", 0, PATH_FILE,
     "C:\\README.TXT", ""},
    {"hidden file counts as new", 'C', "C:\\", "D:\\", "C:\\.HIDDEN", 0, PATH_NEWFILE, "C:\\.HIDDEN", "C:"},
    {"system file counts as new", 'C', "C:\\", "D:\\", "C:\\link.txt", 0, PATH_NEWFILE, "C:\\LINK.TXT", "C:"},
    {"relative directory", 'C', "C:\\DATA", "D:\\", "sub", 0, PATH_DIRECTORY, "C:\\DATA\\SUB\\", "SUB"},
    {"relative new file below a directory", 'C', "C:\\DATA", "D:\\", "sub\\x.txt", 0, PATH_NEWFILE,
     "C:\\DATA\\SUB\\X.TXT", "SUB"},
    {"relative file on another drive", 'C', "C:\\", "D:\\WORK", "d:new.txt", 0, PATH_NEWFILE, "D:\\WORK\\NEW.TXT",
     "D:NEW.TXT"},
    {"parent directory", 'C', "C:\\DATA", "D:\\", "..", 0, PATH_DIRECTORY, "C:\\DATA\\..\\", ".."},
    {"file in the parent directory", 'C', "C:\\DATA", "D:\\", "..\\readme.txt", 0, PATH_FILE,
     "C:\\DATA\\..\\README.TXT", ".."},
    {"current directory read in upper case", 'C', "C:\\MIXED", "D:\\", "", 0, PATH_DIRECTORY, "C:\\MIXED\\", ""},
    {"only a to z are upper-cased", 'C', "C:\\DATA", "D:\\", "\x81x\xe4.txt", 0, PATH_NEWFILE,
     "C:\\DATA\\\x81X\xe4.TXT", "\x81X\xe4.TXT"},
    {"drive that is not mapped", 'C', "C:\\DATA", "D:\\", "q:\\x", ERROR_INVALID_DRIVE, PATH_INVALID, nullptr, "Q:\\X"},
    {"mapped drive whose directory is missing", 'C', "C:\\DATA", "D:\\", "e:\\x", ERROR_NOT_READY, PATH_INVALID,
     nullptr, "E:\\X"},
    {"missing directory part", 'C', "C:\\", "D:\\", "c:\\nope\\x.txt", ERROR_PATH_NOT_FOUND, PATH_INVALID, nullptr,
     "C:\\NOPE"},
    {"missing directory with a trailing backslash", 'C', "C:\\", "D:\\", "c:\\nope\\", ERROR_PATH_NOT_FOUND,
     PATH_INVALID, nullptr, "C:\\NOPE"},
    {"file used as a directory", 'C', "C:\\", "D:\\", "c:\\readme.txt\\x", ERROR_PATH_NOT_FOUND, PATH_INVALID,
     nullptr, "C:\\README.TXT"},
    {"wildcard in a directory part", 'C', "C:\\", "D:\\", "c:\\d*\\x", ERROR_PATH_NOT_FOUND, PATH_INVALID, nullptr,
     "C:\\D*"},
    {"directory with its trailing backslash", 'C', "C:\\", "D:\\", "c:\\data\\", 0, PATH_DIRECTORY, "C:\\DATA\\",
     "C:\\DATA\\"},
    {"empty component in a directory", 'C', "C:\\", "D:\\", "c:\\data\\\\sub", ERROR_PATH_NOT_FOUND, PATH_INVALID,
     nullptr, "C:\\DATA\\\\SUB"},
    {"empty component before a file", 'C', "C:\\", "D:\\", "c:\\data\\\\old.txt", ERROR_PATH_NOT_FOUND,
     PATH_INVALID, nullptr, "C:\\DATA\\\\OLD.TXT"},
    {"two trailing backslashes", 'C', "C:\\", "D:\\", "c:\\data\\\\", ERROR_PATH_NOT_FOUND, PATH_INVALID, nullptr,
     "C:\\DATA\\\\"},
    {"empty component at the start", 'C', "C:\\DATA", "D:\\", "\\\\data", ERROR_PATH_NOT_FOUND, PATH_INVALID, nullptr,
     "\\\\DATA"},
    {"empty component in a relative path", 'C', "C:\\DATA", "D:\\", "sub\\\\x.txt", ERROR_PATH_NOT_FOUND,
     PATH_INVALID, nullptr, "SUB\\\\X.TXT"},
};

TEST_F(PathTest, ParseFileNameTable)
{
    const USHORT cbMax = Os2QueryMaxPath();
    for (const ParseRow &row : PARSE_ROWS) {
        SCOPED_TRACE(row.name);
        // Both directories are set before the drive is selected; neither call changes the selected
        // drive, and setting both keeps one row's directories from leaking into the next.
        ChangeDirectory(row.directoryC);
        ChangeDirectory(row.directoryD);
        SelectDrive(row.currentDrive);
        // Taken after the row's setup, since the call must come back to exactly this place on
        // success and on failure.
        const std::string before = CurrentPath();

        // The buffer is exactly as long as the text and its terminator, so a call that lengthens
        // the specification by a single byte damages the guard. For the empty specification that
        // is one byte, and even an added backslash would show.
        const size_t cbSpec = strlen(row.spec) + 1;
        GuardedBuffer spec(cbSpec);
        memcpy(spec.data(), row.spec, cbSpec);
        GuardedBuffer full(cbMax);
        // A value that matches no expected kind, so a call that forgets to store the kind cannot
        // pass.
        USHORT kind = 0xBEEF;

        EXPECT_EQ(PARSEFILENAME(spec.data(), full.data(), &kind), row.rc);
        EXPECT_EQ(kind, row.kind);
        EXPECT_STREQ(spec.data(), row.specAfter);
        EXPECT_TRUE(spec.GuardIntact());
        // These two hold for refused specifications as well: the output must be a terminated
        // string inside its buffer whatever the return code.
        EXPECT_TRUE(full.Terminated());
        EXPECT_TRUE(full.GuardIntact());
        // Rows that expect an error have no full path, and the text left in the buffer is not
        // compared.
        if (row.full) {
            EXPECT_STREQ(full.data(), row.full);
        }
        EXPECT_EQ(CurrentPath(), before);
    }
}

// The current drive E is mapped to a directory that is missing, as after a pick of that
// drive in the file dialog: only a specification that needs E's directory is refused.
TEST_F(PathTest, ParseFileNameWhileTheCurrentDriveIsNotReady)
{
    // Selecting E succeeds although its directory is missing, and E stays selected for the whole
    // loop, because the ChangeDirectory calls below name C and D explicitly.
    SelectDrive('E');
    // The first seven rows name another drive and must work. The last four fall back on E: by a
    // relative name, by an empty text, by a leading backslash without a drive, and by naming E
    // itself.
    struct Row {
        const char *name;
        const char *spec;
        USHORT rc;
        USHORT kind;
        const char *full;
    } rows[] = {
        {"directory with its drive", "c:\\data\\sub", 0, PATH_DIRECTORY, "C:\\DATA\\SUB\\"},
        {"root of another drive", "d:\\", 0, PATH_DIRECTORY, "D:\\"},
        {"wildcard with its drive", "d:\\work\\*.*", 0, PATH_WILDCARD, "D:\\WORK\\*.*"},
        {"file with its drive", "c:\\readme.txt", 0, PATH_FILE, "C:\\README.TXT"},
        {"new file with its drive", "c:\\data\\new.txt", 0, PATH_NEWFILE, "C:\\DATA\\NEW.TXT"},
        {"another drive's current directory", "d:", 0, PATH_DIRECTORY, "D:\\WORK\\"},
        {"relative to another drive's directory", "c:sub", 0, PATH_DIRECTORY, "C:\\DATA\\SUB\\"},
        {"relative to the current directory", "data", ERROR_NOT_READY, PATH_INVALID, nullptr},
        {"empty", "", ERROR_NOT_READY, PATH_INVALID, nullptr},
        {"absolute on the current drive", "\\data", ERROR_NOT_READY, PATH_INVALID, nullptr},
        {"the current drive named", "e:\\data", ERROR_NOT_READY, PATH_INVALID, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ChangeDirectory("C:\\DATA");
        ChangeDirectory("D:\\WORK");
        std::string spec = row.spec;
        GuardedBuffer full(Os2QueryMaxPath());
        USHORT kind = 0xBEEF;
        EXPECT_EQ(PARSEFILENAME(spec.data(), full.data(), &kind), row.rc);
        EXPECT_EQ(kind, row.kind);
        EXPECT_TRUE(full.Terminated());
        EXPECT_TRUE(full.GuardIntact());
        if (row.full) {
            EXPECT_STREQ(full.data(), row.full);
        }
        // Only the letter is compared. CurrentPath would also ask for the directory of E, and its
        // helper expects that query to succeed.
        EXPECT_EQ(CurrentDrive(), 'E');
    }
}

// A missing specification or output buffer refuses the call before any work is done; the kind is
// still set to PATH_INVALID when its pointer is given.
TEST_F(PathTest, ParseFileNameRefusesNullPointers)
{
    const std::string before = CurrentPath();
    char achSpec[] = "c:\\data";
    GuardedBuffer full(Os2QueryMaxPath());
    USHORT kind = 0xBEEF;

    EXPECT_EQ(PARSEFILENAME(nullptr, full.data(), &kind), ERROR_INVALID_DATA);
    EXPECT_EQ(kind, PATH_INVALID);
    // The first byte still holds the fill value, so the output buffer was not even given a
    // terminator.
    EXPECT_EQ(full[0], kSentinel);

    kind = 0xBEEF;
    EXPECT_EQ(PARSEFILENAME(achSpec, nullptr, &kind), ERROR_INVALID_DATA);
    EXPECT_EQ(kind, PATH_INVALID);
    // The specification is still in lower case, which shows that the refusal comes before the
    // editing in place.
    EXPECT_STREQ(achSpec, "c:\\data");

    // With the kind pointer null too, the call must return its error without storing a kind
    // anywhere.
    EXPECT_EQ(PARSEFILENAME(nullptr, nullptr, nullptr), ERROR_INVALID_DATA);
    EXPECT_EQ(CurrentPath(), before);
}

// The kind is optional: without a pointer for it the path is qualified just the same.
TEST_F(PathTest, ParseFileNameWithoutKindPointer)
{
    char achSpec[] = "c:\\data";
    GuardedBuffer full(Os2QueryMaxPath());
    EXPECT_EQ(PARSEFILENAME(achSpec, full.data(), nullptr), NO_ERROR);
    EXPECT_STREQ(full.data(), "C:\\DATA\\");
}

TEST_F(PathTest, ParseFileNameLeavesNoBlocks)
{
    const ULONG live = Os2HeapLiveBlocks();
    // One specification for each way out: a directory, an existing file, a missing directory and
    // an unmapped drive. The result is ignored here, as only the number of live blocks counts.
    for (const char *text : {"c:\\data", "c:\\data\\old.txt", "c:\\nope\\x", "q:\\x"}) {
        std::string spec = text;
        GuardedBuffer full(Os2QueryMaxPath());
        USHORT kind = 0;
        PARSEFILENAME(spec.data(), full.data(), &kind);
        EXPECT_EQ(Os2HeapLiveBlocks(), live) << text;
    }
}

// Every allocation of the call fails in turn: the call is refused with 8 and the current
// drive and directory are as before.
TEST_F(PathTest, ParseFileNameOutOfMemory)
{
    ChangeDirectory("C:\\DATA");
    const std::string before = CurrentPath();
    const ULONG live = Os2HeapLiveBlocks();
    // Failing the second allocation is the harder case: the first has succeeded by then and must
    // be released again, which the block count at the end of the loop checks.
    for (ULONG nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        char achSpec[] = "c:\\readme.txt";
        GuardedBuffer full(Os2QueryMaxPath());
        USHORT kind = 0xBEEF;
        Os2HeapFailAt(nth);
        EXPECT_EQ(PARSEFILENAME(achSpec, full.data(), &kind), ERROR_NOT_ENOUGH_MEMORY);
        // Disarmed straight after the call, so that a pending failure cannot hit the checks that
        // follow.
        Os2HeapFailAt(0);
        EXPECT_EQ(kind, PATH_INVALID);
        EXPECT_TRUE(full.GuardIntact());
        EXPECT_EQ(CurrentPath(), before);
        EXPECT_EQ(Os2HeapLiveBlocks(), live);
    }
}

// Two threads qualify paths on different drives at the same time; each must see its own
// drive's directories, never the other's changes.
TEST_F(PathTest, ParseFileNameCallsDoNotInterleave)
{
    ChangeDirectory("C:\\DATA");
    ChangeDirectory("D:\\WORK");
    // Each thread counts failures in its own variable through the pointer, so no lock is needed.
    // The kind is checked along with the text, because a name looked up on the wrong drive could
    // come out as a new file.
    auto qualify = [](const char *text, const char *expected, int *failures) {
        for (int i = 0; i < 2000; ++i) {
            std::string spec = text;
            std::vector<char> full(Os2QueryMaxPath(), '\0');
            USHORT kind = 0;
            if (PARSEFILENAME(spec.data(), full.data(), &kind) != NO_ERROR || kind != PATH_DIRECTORY ||
                strcmp(full.data(), expected) != 0)
                ++*failures;
        }
    };
    int failuresWorker = 0;
    int failuresMain = 0;
    // The worker's "sub" depends on the selected drive C, while the main thread works on D. If D
    // were current for a moment in between, "sub" would be qualified below D:\WORK and counted as
    // a failure.
    std::thread worker(qualify, "sub", "C:\\DATA\\SUB\\", &failuresWorker);
    qualify("d:", "D:\\WORK\\", &failuresMain);
    // The worker's counter may be read only after the join.
    worker.join();
    EXPECT_EQ(failuresWorker, 0);
    EXPECT_EQ(failuresMain, 0);
    // After 4000 calls on two threads the process must still stand where it began.
    EXPECT_EQ(CurrentPath(), "C:\\DATA");
}

class PathLengthTest : public PathTest {
protected:
    static constexpr int MAX_PATH_LENGTH = 32;
    // The names that Lay creates are short enough for this limit; the tests add the long ones
    // themselves.
    void SetUp() override { Lay(MAX_PATH_LENGTH); }
};

// The specification is a std::string because the rows build it from repeated letters, while
// directoryC only points at text that must outlive the row.
struct LengthRow {
    const char *name;
    const char *directoryC;  // current directory of C before the call
    std::string spec;
    USHORT rc;
    USHORT kind;
};

// With a maximum path length of 32 a full path holds at most 31 characters.
TEST_F(PathLengthTest, FullPathMustFit)
{
    // All lengths below are worked out for this limit, so the test stops if it is not in force.
    ASSERT_EQ(Os2QueryMaxPath(), MAX_PATH_LENGTH);
    // "C:\" and 27 letters make 30 characters, and the closing backslash of a directory makes 31,
    // which fits. With 28 letters the name alone fills 31 and the backslash is one too many. Below
    // DATA the prefix "C:\DATA\" takes 8, so 23 letters reach 31 in the same way.
    MakeDir(c / std::string(27, 'L'));
    MakeDir(c / std::string(28, 'M'));
    MakeDir(c / ("DATA/" + std::string(23, 'N')));
    // Must stay alive as long as the rows, two of which keep a pointer into it.
    const std::string dir27 = "C:\\" + std::string(27, 'L');

    // The same name length can fit or not depending on what it names: 28 letters pass for a new
    // file (3 + 28 = 31) but not for the existing directory of M's, which needs a backslash more.
    // The long current directory takes 31 characters with its backslash, so even "x" is refused.
    const LengthRow rows[] = {
        {"new file that fits exactly", "C:\\", "c:\\" + std::string(28, 'a'), 0, PATH_NEWFILE},
        {"new file one too long", "C:\\", "c:\\" + std::string(29, 'a'), ERROR_FILENAME_EXCED_RANGE, PATH_INVALID},
        {"directory with its backslash fits exactly", "C:\\", "c:\\" + std::string(27, 'l'), 0, PATH_DIRECTORY},
        {"directory whose backslash does not fit", "C:\\", "c:\\" + std::string(28, 'm'),
         ERROR_FILENAME_EXCED_RANGE, PATH_INVALID},
        {"relative name that fits exactly", "C:\\DATA", std::string(23, 'b'), 0, PATH_NEWFILE},
        {"relative name one too long", "C:\\DATA", std::string(24, 'b'), ERROR_FILENAME_EXCED_RANGE, PATH_INVALID},
        {"relative directory whose backslash does not fit", "C:\\DATA", std::string(23, 'n'),
         ERROR_FILENAME_EXCED_RANGE, PATH_INVALID},
        {"long current directory alone", dir27.c_str(), "", 0, PATH_DIRECTORY},
        {"long current directory and a name", dir27.c_str(), "x", ERROR_FILENAME_EXCED_RANGE, PATH_INVALID},
    };
    for (const LengthRow &row : rows) {
        SCOPED_TRACE(row.name);
        ChangeDirectory(row.directoryC);
        const std::string before = CurrentPath();
        std::string spec = row.spec;
        GuardedBuffer full(MAX_PATH_LENGTH);
        USHORT kind = 0xBEEF;
        EXPECT_EQ(PARSEFILENAME(spec.data(), full.data(), &kind), row.rc);
        EXPECT_EQ(kind, row.kind);
        // A path that is too long must still leave a terminated string within the 32 bytes.
        EXPECT_TRUE(full.Terminated());
        EXPECT_TRUE(full.GuardIntact());
        EXPECT_EQ(CurrentPath(), before);
    }
}

class PathHostLimitTest : public PathTest {
protected:
    // The limit is raised so that the host's own limit is the one that is hit: 20 names of 250
    // characters with 19 separators are 5019, plus "C:\" 5022, well below 8000.
    void SetUp() override { Lay(8000); }
};

// A specification whose host path is longer than the host allows is refused with 206 (too
// long), not taken for a path that does not exist.
TEST_F(PathHostLimitTest, HostPathTooLongIsRefusedWith206)
{
    // 20 levels of 250 bytes: the full path fits the maximum path length, the host path does not.
    DeepDirectories deep(c.path(), std::string(250, 'd'), 20);
    const std::string path = "C:\\" + deep.platform();
    // The same deep directory as a directory, with a trailing backslash, as the parent of a new
    // file and as the parent of a wildcard; each form must report the length.
    for (const std::string &spec : {path, path + "\\", path + "\\NEW.TXT", path + "\\*.*"}) {
        std::string text = spec;
        GuardedBuffer full(Os2QueryMaxPath());
        USHORT kind = 0xBEEF;
        // The message shows only the last eight characters, since that is where the four
        // specifications differ.
        EXPECT_EQ(PARSEFILENAME(text.data(), full.data(), &kind), ERROR_FILENAME_EXCED_RANGE) << spec.substr(spec.size() - 8);
        EXPECT_EQ(kind, PATH_INVALID);
        EXPECT_TRUE(full.GuardIntact());
        EXPECT_EQ(CurrentPath(), "C:\\");
    }
}

struct SplitRow {
    const char *name;
    const char *path;
    const char *dir;
};

// The text is cut at its last backslash, which goes too: in "C:\*.*" it stands at index 2, leaving
// "C:". Without a backslash the result is empty, so "C:X.TXT" loses its drive as well.
const SplitRow SPLIT_ROWS[] = {
    {"root drops its backslash", "C:\\*.*", "C:"},
    {"directory", "C:\\DATA\\*.*", "C:\\DATA"},
    {"two levels", "C:\\DATA\\SUB\\X.TXT", "C:\\DATA\\SUB"},
    {"trailing backslash", "C:\\DATA\\", "C:\\DATA"},
    {"leading backslash only", "\\X", ""},
    {"no backslash", "C:X.TXT", ""},
    {"empty", "", ""},
};

// The cut is the same with the scratch buffer and without it, into a separate buffer and
// in place.
TEST_F(PathTest, SplitTable)
{
    const USHORT cbMax = Os2QueryMaxPath();
    for (bool fScratch : {true, false}) {
        for (const SplitRow &row : SPLIT_ROWS) {
            SCOPED_TRACE(std::string(row.name) + (fScratch ? "" : ", no scratch buffer"));
            std::string path = row.path;
            GuardedBuffer dir(cbMax);
            // Making the first allocation fail takes the scratch buffer away; the result must be
            // the same without it.
            Os2HeapFailAt(fScratch ? 0 : 1);
            SPLITFN(path.data(), dir.data(), 3, 1);
            EXPECT_STREQ(dir.data(), row.dir);
            EXPECT_TRUE(dir.GuardIntact());
            // With a separate output the source must come through unchanged.
            EXPECT_EQ(path, row.path);

            GuardedBuffer same(cbMax);
            memcpy(same.data(), row.path, strlen(row.path) + 1);
            // Armed anew, so that the call in place also runs without its scratch buffer.
            Os2HeapFailAt(fScratch ? 0 : 1);
            // Source and output are the same memory here, so the cut must not overwrite text that
            // it still has to read.
            SPLITFN(same.data(), same.data(), 3, 1);
            Os2HeapFailAt(0);
            EXPECT_STREQ(same.data(), row.dir);
            EXPECT_TRUE(same.GuardIntact());
        }
    }
}

// A path longer than the maximum path length is cut within the output's size.
TEST_F(PathTest, SplitStaysInsideItsBuffer)
{
    const USHORT cbMax = Os2QueryMaxPath();
    // The last backslash lies beyond what the output can hold. Only the first part of the path
    // fits, and after "C:\" that part is nothing but A's, so the last backslash it contains is at
    // index 2 and "C:" remains.
    std::string path = "C:\\" + std::string(cbMax, 'A') + "\\X";
    GuardedBuffer dir(cbMax);
    SPLITFN(path.data(), dir.data(), 3, 1);
    EXPECT_TRUE(dir.Terminated());
    EXPECT_TRUE(dir.GuardIntact());
    EXPECT_STREQ(dir.data(), "C:");
}

TEST_F(PathTest, SaveAndRestore)
{
    struct Row {
        const char *name;
        char drive;
        const char *directory;
        // The expected text of the saved path; it differs from the directory asked for when the
        // host spells the name differently.
        const char *saved;
    } rows[] = {
        {"root", 'C', "C:\\", "C:\\"},
        {"directory", 'C', "C:\\DATA\\SUB", "C:\\DATA\\SUB"},
        {"other drive", 'D', "D:\\WORK", "D:\\WORK"},
        {"host case kept", 'C', "C:\\mixed", "C:\\Mixed"},
    };
    const ULONG live = Os2HeapLiveBlocks();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ChangeDirectory(row.directory);
        SelectDrive(row.drive);
        PSZ pszSaved = nullptr;
        ASSERT_EQ(SAVEPATH(&pszSaved), NO_ERROR);
        ASSERT_NE(pszSaved, nullptr);
        EXPECT_STREQ(pszSaved, row.saved);

        // Moves away in both respects: another drive is selected and the saved drive gets another
        // directory. Restoring only one of the two would leave CurrentPath different from the
        // saved path.
        SelectDrive(row.drive == 'C' ? 'D' : 'C');
        ChangeDirectory(row.drive == 'C' ? "C:\\DATA" : "D:\\");
        EXPECT_EQ(RESTOREPATH(&pszSaved), NO_ERROR);
        // Restoring consumes the saved path: the variable is cleared and, as the block count below
        // shows, the memory is released.
        EXPECT_EQ(pszSaved, nullptr);
        EXPECT_EQ(CurrentPath(), row.saved);
        EXPECT_EQ(Os2HeapLiveBlocks(), live);
    }
}

TEST_F(PathTest, SaveAndRestoreNest)
{
    ChangeDirectory("C:\\DATA");
    PSZ pszOuter = nullptr;
    ASSERT_EQ(SAVEPATH(&pszOuter), NO_ERROR);

    SelectDrive('D');
    ChangeDirectory("D:\\WORK");
    PSZ pszInner = nullptr;
    ASSERT_EQ(SAVEPATH(&pszInner), NO_ERROR);
    // Each save has a block of its own, so the inner one does not overwrite the outer.
    EXPECT_NE(pszInner, pszOuter);

    // C is moved to its root as well, so the outer restore has to bring back its directory and not
    // just select the drive.
    SelectDrive('C');
    ChangeDirectory("C:\\");
    // Restored in the reverse order of saving; each step must lead back to the place of its own
    // save.
    EXPECT_EQ(RESTOREPATH(&pszInner), NO_ERROR);
    EXPECT_EQ(CurrentPath(), "D:\\WORK");
    EXPECT_EQ(RESTOREPATH(&pszOuter), NO_ERROR);
    EXPECT_EQ(CurrentPath(), "C:\\DATA");
    EXPECT_EQ(pszInner, nullptr);
    EXPECT_EQ(pszOuter, nullptr);
}

TEST_F(PathTest, SaveWithoutMemory)
{
    ChangeDirectory("C:\\DATA");
    // Starts as some non-null pointer, so the null check below proves that a failed save clears
    // the variable and leaves nothing for a later restore to act on.
    PSZ pszSaved = reinterpret_cast<PSZ>(&pszSaved);
    Os2HeapFailAt(1);
    EXPECT_EQ(SAVEPATH(&pszSaved), ERROR_NOT_ENOUGH_MEMORY);
    Os2HeapFailAt(0);
    EXPECT_EQ(pszSaved, nullptr);

    // Restoring a variable that holds nothing changes nothing.
    SelectDrive('D');
    EXPECT_EQ(RESTOREPATH(&pszSaved), NO_ERROR);
    EXPECT_EQ(pszSaved, nullptr);
    EXPECT_EQ(CurrentPath(), "D:\\");
}

} // namespace
