// Whole passes over real directories, with the worker thread and a real client window.
#include <algorithm>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kestrel.h>

#include "passfixture.h"

namespace {

using namespace testsupport;

struct File {
    std::string name;
    std::string content;
    time_t mtime;
};

// One copy that a pass should report. A usDirection other than DIR_FIRST_TO_SECOND is read as
// second to first, so DIR_BOTH has no place here.
struct Copied {
    std::string name; // as the report line names it
    USHORT usDirection;
};

// A pair of sides laid out as files, the pass's direction option and the copies expected
// of it, in the order in which they must be made.
struct Scenario {
    const char *name;
    std::vector<File> first, second;
    std::string pattern1, pattern2; // behind the side's directory, or empty
    USHORT usOption;
    std::vector<Copied> copies;
};

// Changes only the bytes a to z, by 32 as in ASCII, so the result does not depend on a locale and
// bytes above 127 stay as they are.
std::string Fold(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; });
    return text;
}

// Every file of a host directory, by its name with a to z folded.
std::map<std::string, FileState> Contents(const std::string &dir)
{
    std::map<std::string, FileState> files;
    // A second name with the same folded key is reported as a failure instead of being dropped
    // unseen. A directory that holds both A.TXT and a.txt therefore cannot be checked with this
    // function.
    for (const std::string &name : ListDir(dir))
        EXPECT_TRUE(files.emplace(Fold(name), StateOf(dir + "/" + name)).second) << "two names fold alike: " << name;
    return files;
}

// Works out beforehand how both sides must look, from the files laid and the copies named in the
// scenario, and compares that with the directories after the pass. A copy too many, a missing one
// or a wrong stamp thus shows up even when the log is right.
class PassTest : public PassFixture {
protected:
    // Runs the scenario in directories of its own (A:\name, B:\name) and checks the copies,
    // the log and both sides afterwards; then a second pass over the same pair must copy
    // nothing.
    void RunScenario(const Scenario &row, const std::string &dir)
    {
        MakeDir(HostA(dir));
        MakeDir(HostB(dir));
        std::map<std::string, FileState> expect1, expect2;
        for (const File &file : row.first) {
            WriteFile(HostA(dir + "/" + file.name), file.content, file.mtime);
            // The state is read back from disk rather than taken from file, so the expectation
            // holds the stamp as the file system keeps it.
            expect1[Fold(file.name)] = StateOf(HostA(dir + "/" + file.name));
        }
        for (const File &file : row.second) {
            WriteFile(HostB(dir + "/" + file.name), file.content, file.mtime);
            expect2[Fold(file.name)] = StateOf(HostB(dir + "/" + file.name));
        }
        std::string dir1 = "A:\\" + dir, dir2 = "B:\\" + dir;
        std::vector<std::string> lines;
        // Copies take their source as it was before the pass, so these stay fixed while expect1
        // and expect2 are updated.
        const auto start1 = expect1, start2 = expect2;
        for (const Copied &copy : row.copies) {
            bool fFirstToSecond = copy.usDirection == DIR_FIRST_TO_SECOND;
            // For NEW1.TXT in S0 this gives NEW1.TXT  copied  from A:\S0 to B:\S0, with two blanks
            // before and after the verb.
            lines.push_back(copy.name + "  copied  from " + (fFirstToSecond ? dir1 : dir2) + " to " +
                            (fFirstToSecond ? dir2 : dir1));
            // The target's entry becomes the source's state, mtime included, since a copy must
            // carry its source's stamp. The folded key lets readme.txt replace README.TXT in the
            // expectation. at() throws if a scenario names a copy whose source it has not laid.
            if (fFirstToSecond)
                expect2[Fold(copy.name)] = start1.at(Fold(copy.name));
            else
                expect1[Fold(copy.name)] = start2.at(Fold(copy.name));
        }
        SetSides(dir1 + row.pattern1, dir2 + row.pattern2, row.usOption);
        RunPass();
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        EXPECT_EQ(Ending().fCancel, 0);
        EXPECT_EQ(CopyLines(), lines);
        std::reverse(lines.begin(), lines.end());
        EXPECT_EQ(Log(), lines) << "the later copy is on top";
        EXPECT_EQ(Contents(HostA(dir)), expect1) << "first side";
        EXPECT_EQ(Contents(HostB(dir)), expect2) << "second side";

        // Copied pairs now have equal stamps, and with a single direction the files that would go
        // the other way still stay put, so nothing is left to do. CopyLines holds the lines of the
        // latest pass alone.
        SetSides(dir1 + row.pattern1, dir2 + row.pattern2, row.usOption);
        RunPass();
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        EXPECT_TRUE(CopyLines().empty()) << "a second pass over the same pair copies nothing";
    }

    void RunScenarios(const std::vector<Scenario> &rows)
    {
        int iRow = 0;
        for (const Scenario &row : rows) {
            SCOPED_TRACE(row.name);
            RunScenario(row, "S" + std::to_string(iRow++));
        }
    }

    // n files F0.TXT ... in a host directory.
    static void LayFiles(const std::string &dir, int cFiles, const std::string &prefix = "F")
    {
        MakeDir(dir);
        // All files get the same stamp, so a name laid on both sides would count as equal and not
        // be copied; tests that count copies from both sides use different prefixes.
        for (int i = 0; i < cFiles; ++i)
            WriteFile(dir + "/" + prefix + std::to_string(i) + ".TXT", "content " + std::to_string(i), Stamp(10, 0, 0));
    }
};

const std::vector<File> kFirst = {
    {"NEW1.TXT", "first, newer", Stamp(12, 0, 0)}, {"NEW2.TXT", "first, older", Stamp(9, 0, 0)},
    {"ONLY1.TXT", "first only", Stamp(10, 0, 0)},  {"SAME.TXT", "first, same minute", Stamp(10, 0, 10)},
    {"TICK.TXT", "first, a minute earlier", Stamp(10, 0, 58)},
};
// Stamps are compared by the minute. SAME.TXT is 40 seconds apart, 10:00:10 and 10:00:50, and
// counts as equal. TICK.TXT is 4 seconds apart, but 10:00:58 and 10:01:02 fall in different
// minutes, so the second side's file is newer.
const std::vector<File> kSecond = {
    {"NEW1.TXT", "second, older", Stamp(9, 0, 0)}, {"NEW2.TXT", "second, newer", Stamp(12, 0, 0)},
    {"ONLY2.TXT", "second only", Stamp(10, 0, 0)}, {"SAME.TXT", "second, same minute", Stamp(10, 0, 50)},
    {"TICK.TXT", "second, a minute later", Stamp(10, 1, 2)},
};

// The order of the expected copies is part of the check. Names of the first side come first, in
// listing order and whatever the direction of their copy; files found only on the second side
// follow. So ONLY2.TXT comes after TICK.TXT although it sorts before it.
TEST_F(PassTest, CopiesWhatTheStampsAndTheDirectionSay)
{
    // With an empty second side and DIR_SECOND_TO_FIRST there is nothing to copy, and the first
    // side's files must stay: a missing source deletes nothing.
    RunScenarios({
        {"both directions", kFirst, kSecond, "", "", DIR_BOTH,
         {{"NEW1.TXT", DIR_FIRST_TO_SECOND},
          {"NEW2.TXT", DIR_SECOND_TO_FIRST},
          {"ONLY1.TXT", DIR_FIRST_TO_SECOND},
          {"TICK.TXT", DIR_SECOND_TO_FIRST},
          {"ONLY2.TXT", DIR_SECOND_TO_FIRST}}},
        {"first to second only", kFirst, kSecond, "", "", DIR_FIRST_TO_SECOND,
         {{"NEW1.TXT", DIR_FIRST_TO_SECOND}, {"ONLY1.TXT", DIR_FIRST_TO_SECOND}}},
        {"second to first only", kFirst, kSecond, "", "", DIR_SECOND_TO_FIRST,
         {{"NEW2.TXT", DIR_SECOND_TO_FIRST}, {"TICK.TXT", DIR_SECOND_TO_FIRST}, {"ONLY2.TXT", DIR_SECOND_TO_FIRST}}},
        {"empty first side", {}, kSecond, "", "", DIR_BOTH,
         {{"NEW1.TXT", DIR_SECOND_TO_FIRST},
          {"NEW2.TXT", DIR_SECOND_TO_FIRST},
          {"ONLY2.TXT", DIR_SECOND_TO_FIRST},
          {"SAME.TXT", DIR_SECOND_TO_FIRST},
          {"TICK.TXT", DIR_SECOND_TO_FIRST}}},
        {"empty second side", kFirst, {}, "", "", DIR_SECOND_TO_FIRST, {}},
        {"a pattern on both sides", kFirst, kSecond, "\\N*.TXT", "\\N*.TXT", DIR_BOTH,
         {{"NEW1.TXT", DIR_FIRST_TO_SECOND}, {"NEW2.TXT", DIR_SECOND_TO_FIRST}}},
    });
}

// The report names the file as the first side spells it, even when the copy comes from the second:
// ReadMe.Txt is newer, yet the line says readme.txt. Contents goes by folded names, so the
// spelling that the target keeps is not part of this check.
TEST_F(PassTest, NamesThatDifferInCaseAreComparedNotCopiedOver)
{
    RunScenarios({
        {"same minute", {{"readme.txt", "first", Stamp(10, 0, 10)}}, {{"README.TXT", "second", Stamp(10, 0, 40)}}, "",
         "", DIR_BOTH, {}},
        {"first newer", {{"readme.txt", "first", Stamp(11, 0, 0)}}, {{"README.TXT", "second", Stamp(10, 0, 0)}}, "",
         "", DIR_BOTH, {{"readme.txt", DIR_FIRST_TO_SECOND}}},
        {"second newer", {{"readme.txt", "first", Stamp(10, 0, 0)}}, {{"ReadMe.Txt", "second", Stamp(11, 0, 0)}}, "",
         "", DIR_BOTH, {{"readme.txt", DIR_SECOND_TO_FIRST}}},
    });
}

// The second side holds A.TXT and a.txt, which sorts after it and is hidden, although it is
// the newest of all: the pass compares the first side's a.txt with A.TXT, replaces A.TXT,
// and leaves the hidden a.txt exactly as it was.
TEST_F(PassTest, HiddenCaseTwinIsNeverReplaced)
{
    MakeDir(HostA("T"));
    MakeDir(HostB("T"));
    WriteFile(HostA("T/a.txt"), "first", Stamp(11, 0, 0));
    WriteFile(HostB("T/A.TXT"), "second, visible", Stamp(10, 0, 0));
    WriteFile(HostB("T/a.txt"), "second, hidden", Stamp(12, 0, 0));
    const FileState hidden = StateOf(HostB("T/a.txt"));
    for (const char *pass : {"first pass", "second pass"}) {
        SCOPED_TRACE(pass);
        SetSides("A:\\T", "B:\\T");
        RunPass();
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        // The first pass gives A.TXT the stamp of the first side's a.txt, 11:00, so the second
        // finds the pair equal. The hidden twin of 12:00 would win if it were compared.
        EXPECT_EQ(CopyLines(), pass[0] == 'f' ? std::vector<std::string>{"a.txt  copied  from A:\\T to B:\\T"}
                                              : std::vector<std::string>{});
        EXPECT_EQ(StateOf(HostB("T/A.TXT")), StateOf(HostA("T/a.txt")));
        EXPECT_EQ(StateOf(HostB("T/a.txt")), hidden);
        EXPECT_EQ(ListDir(HostB("T")), (std::vector<std::string>{"A.TXT", "a.txt"}));
    }
}

TEST_F(PassTest, OnlyNamesThatBothPatternsMatchTakePart)
{
    const std::vector<File> first = {
        {"A.TXT", "first, newer", Stamp(11, 0, 0)},   {"BAR.DAT", "first, older", Stamp(9, 0, 0)},
        {"BAZ.DAT", "first, same", Stamp(10, 0, 0)},  {"FOO.DAT", "first, newer", Stamp(11, 0, 0)},
        {"ONLY.DAT", "first only", Stamp(10, 0, 0)},  {"ONLY.TXT", "first only", Stamp(10, 0, 0)},
    };
    const std::vector<File> second = {
        {"A.TXT", "second, older", Stamp(10, 0, 0)},  {"BAR.DAT", "second, newer", Stamp(11, 0, 0)},
        {"BAZ.DAT", "second, same", Stamp(10, 0, 30)}, {"FOO.DAT", "second, older", Stamp(10, 0, 0)},
        {"NEW.DAT", "second only", Stamp(10, 0, 0)},  {"NEW.TXT", "second only", Stamp(10, 0, 0)},
    };
    // Names in lower case on disk: the patterns match them whatever their case.
    const std::vector<File> lowerFirst = {{"a.txt", "first, newer", Stamp(11, 0, 0)},
                                          {"foo.dat", "first, newer", Stamp(11, 0, 0)}};
    const std::vector<File> lowerSecond = {{"a.txt", "second, older", Stamp(10, 0, 0)},
                                           {"foo.dat", "second, older", Stamp(10, 0, 0)},
                                           {"new.txt", "second only", Stamp(10, 0, 0)}};
    RunScenarios({
        {"first side narrower", first, second, "\\*.TXT", "", DIR_BOTH,
         {{"A.TXT", DIR_FIRST_TO_SECOND}, {"ONLY.TXT", DIR_FIRST_TO_SECOND}, {"NEW.TXT", DIR_SECOND_TO_FIRST}}},
        {"second side narrower", first, second, "", "\\*.TXT", DIR_BOTH,
         {{"A.TXT", DIR_FIRST_TO_SECOND}, {"ONLY.TXT", DIR_FIRST_TO_SECOND}, {"NEW.TXT", DIR_SECOND_TO_FIRST}}},
        {"two patterns that overlap", first, second, "\\*.DAT", "\\B*.*", DIR_BOTH,
         {{"BAR.DAT", DIR_SECOND_TO_FIRST}}},
        {"one file named on the first side", first, second, "\\FOO.DAT", "", DIR_BOTH,
         {{"FOO.DAT", DIR_FIRST_TO_SECOND}}},
        {"one file named on the second side", first, second, "", "\\BAR.DAT", DIR_BOTH,
         {{"BAR.DAT", DIR_SECOND_TO_FIRST}}},
        {"one file named on the first side, copied nowhere else", first, second, "\\ONLY.DAT", "", DIR_BOTH,
         {{"ONLY.DAT", DIR_FIRST_TO_SECOND}}},
        {"patterns match names whatever their case", lowerFirst, lowerSecond, "\\*.TXT", "", DIR_BOTH,
         {{"a.txt", DIR_FIRST_TO_SECOND}, {"new.txt", DIR_SECOND_TO_FIRST}}},
    });
}

TEST_F(PassTest, SnapshotLimitCountsOnlyTheFilesThatTakePart)
{
    MakeDir(HostB("MIXED"));
    // These 300 exceed the 256 entries a snapshot holds, but they fail the first side's *.TXT and
    // must not be counted. The two files laid next do match and are copied.
    for (int i = 0; i < 300; ++i)
        WriteFile(HostB("MIXED/M" + std::to_string(i) + ".DAT"), "m");
    LayFiles(HostB("MIXED"), 2);
    SetSides("A:\\ONE\\*.TXT", "B:\\MIXED");
    RunPass();
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(CopyLines(), (std::vector<std::string>{"F0.TXT  copied  from B:\\MIXED to A:\\ONE",
                                                     "F1.TXT  copied  from B:\\MIXED to A:\\ONE"}));
    EXPECT_EQ(ListDir(HostB("MIXED")).size(), 302u);
}

// A side whose last component names nothing that exists is refused before anything is
// listed, so that the directory holding it, which the user never named, is left alone.
TEST_F(PassTest, MistypedDirectoryIsRefusedAndItsParentLeftAlone)
{
    MakeDir(HostA("PARENT"));
    WriteFile(HostA("PARENT/KEEP.TXT"), "parent, newer", Stamp(12, 0, 0));
    WriteFile(HostA("PARENT/MINE.TXT"), "parent only");
    WriteFile(HostR("ROOT.TXT"), "root only");
    WriteFile(HostB("TWO/KEEP.TXT"), "other, older", Stamp(9, 0, 0));
    WriteFile(HostB("TWO/THEIRS.TXT"), "other only");
    const auto parentBefore = Contents(HostA("PARENT"));
    const auto rootBefore = Contents(HostR());
    const auto otherBefore = Contents(HostB("TWO"));
    // In each row TYPO is the missing last part: below an ordinary directory on either side, below
    // a path with no backslash after the drive, and directly below a root. KEEP.TXT and MINE.TXT
    // are there to be copied if the parent were taken for the side.
    struct Row {
        const char *name;
        const char *pszSide1, *pszSide2;
    } rows[] = {
        {"first side", "A:\\PARENT\\TYPO", "B:\\TWO"},
        {"second side", "B:\\TWO", "A:\\PARENT\\TYPO"},
        {"relative to the current directory", "B:\\TWO", "A:PARENT\\TYPO"},
        {"below the root of a drive", "R:\\TYPO", "B:\\TWO"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetSides(row.pszSide1, row.pszSide2);
        RunPass();
        ASSERT_EQ(Notes().size(), 1u) << "nothing is copied before the pass ends";
        EXPECT_EQ(Ending().msg, UM_PATHFAILED);
        EXPECT_EQ(Ending().usRC, ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(Ending().usMsgSource, MSGSRC_SYSTEM);
        EXPECT_EQ(Contents(HostA("PARENT")), parentBefore);
        EXPECT_EQ(Contents(HostR()), rootBefore);
        EXPECT_EQ(Contents(HostB("TWO")), otherBefore);
    }
}

// A line is handed over only once its file stands whole in its place; the lines come in
// the order of the decisions, the later one on top.
TEST_F(PassTest, EachReportLineComesOnceItsFileIsInPlace)
{
    LayFiles(HostA("ONE"), 6);
    SetSides("A:\\ONE", "B:\\TWO");
    onCopied = [this](const Note &note) {
        const std::string name = note.text.substr(0, note.text.find(' '));
        EXPECT_EQ(ReadFile(HostB("TWO/" + name)), ReadFile(HostA("ONE/" + name))) << "line " << note.text;
    };
    RunPass();
    std::vector<std::string> expected;
    for (int i = 5; i >= 0; --i)
        expected.push_back("F" + std::to_string(i) + ".TXT  copied  from A:\\ONE to B:\\TWO");
    EXPECT_EQ(Log(), expected);
}

TEST_F(PassTest, EachWayAPassEndsEarly)
{
    MakeDir(HostB("MANY"));
    for (int i = 0; i < 257; ++i)
        WriteFile(HostB("MANY/M" + std::to_string(i)), "m");
    LayFiles(HostA("LOCKED"), 1);
    LayFiles(HostB("LOCKED"), 1);
    // Without read permission the directories can still be entered, so the check of the sides
    // finds them and the failure comes at the listing.
    chmod(HostA("LOCKED").c_str(), 0311);
    chmod(HostB("LOCKED").c_str(), 0311);
    ASSERT_EQ(symlink("ONE", HostA("LINK").c_str()), 0);
    // Files that the pass over ONE and MANY would copy if it went on after the failed snapshot;
    // the count of MANY at the end shows that it did not.
    LayFiles(HostA("ONE"), 2, "KEEP");
    DropPermissionOverride();

    // Two sides are the same when they lead to one host directory: other case, drive C, a link or
    // a different file pattern makes no difference.
    struct Row {
        const char *name;
        const char *pszSide1, *pszSide2;
        // The message tells which step failed: UM_PATHFAILED the check of the two sides,
        // UM_PREPFAILED the snapshot of the second side, UM_SCANFAILED the listing of the first.
        // usMsgSource says whether usRC is a system code or one of the LIBMSG_ values.
        USHORT msg, usRC, usMsgSource;
    } rows[] = {
        {"first side missing", "A:\\NOPE\\DEEP", "B:\\TWO", UM_PATHFAILED, ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM},
        {"first side on a drive not mapped", "Q:\\X", "B:\\TWO", UM_PATHFAILED, ERROR_INVALID_DRIVE, MSGSRC_SYSTEM},
        {"second side missing", "A:\\ONE", "B:\\NOPE\\DEEP", UM_PATHFAILED, ERROR_PATH_NOT_FOUND, MSGSRC_SYSTEM},
        {"same directory", "A:\\ONE", "A:\\ONE", UM_PATHFAILED, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY},
        {"same directory in other case", "a:\\one", "A:\\ONE", UM_PATHFAILED, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY},
        {"same directory through another drive", "C:\\", "A:\\ONE", UM_PATHFAILED, LIBMSG_SAME_DIRECTORY,
         MSGSRC_LIBRARY},
        {"same directory through a link", "A:\\ONE", "A:\\LINK", UM_PATHFAILED, LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY},
        {"same directory, other pattern", "A:\\ONE\\KEEP0.*", "A:\\ONE\\*.*", UM_PATHFAILED, LIBMSG_SAME_DIRECTORY,
         MSGSRC_LIBRARY},
        {"257 files on the second side", "A:\\ONE", "B:\\MANY", UM_PREPFAILED, LIBMSG_TOO_MANY_FILES, MSGSRC_LIBRARY},
        {"second side cannot be listed", "A:\\ONE", "B:\\LOCKED", UM_PREPFAILED, ERROR_ACCESS_DENIED, MSGSRC_SYSTEM},
        {"first side cannot be listed", "A:\\LOCKED", "B:\\TWO", UM_SCANFAILED, ERROR_ACCESS_DENIED, MSGSRC_SYSTEM},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetSides(row.pszSide1, row.pszSide2);
        // The pass names the message source itself, whatever the job held.
        job.usMsgSource = row.usMsgSource == MSGSRC_SYSTEM ? MSGSRC_LIBRARY : MSGSRC_SYSTEM;
        RunPass();
        ASSERT_EQ(Notes().size(), 1u) << "nothing is copied before the pass ends";
        EXPECT_EQ(Ending().msg, row.msg);
        EXPECT_EQ(Ending().usRC, row.usRC);
        EXPECT_EQ(Ending().usMsgSource, row.usMsgSource);
    }
    EXPECT_EQ(ListDir(HostB("TWO")), std::vector<std::string>{});
    EXPECT_EQ(ListDir(HostB("MANY")).size(), 257u);
}

// A side that a walk reached is taken as the walk names it and listed only while its path
// still leads to the directory walked to: a side whose path leads elsewhere ends the pass
// with 8111 before anything is copied to or from it, and one that is gone is a path not
// found, as for a side typed.
TEST_F(PassTest, ASideThatAWalkReachedMustStillBeTheDirectoryWalkedTo)
{
    LayFiles(HostA("ONE"), 2, "KEEP");
    MakeDir(HostB("TWO"));
    MakeDir(HostB("ELSEWHERE"));
    DIRIDENTITY didOne, didTwo, didElsewhere;
    ASSERT_EQ(Os2QueryDirIdentity(const_cast<PSZ>("A:\\ONE"), &didOne), NO_ERROR);
    ASSERT_EQ(Os2QueryDirIdentity(const_cast<PSZ>("B:\\TWO"), &didTwo), NO_ERROR);
    ASSERT_EQ(Os2QueryDirIdentity(const_cast<PSZ>("B:\\ELSEWHERE"), &didElsewhere), NO_ERROR);
    struct Row {
        const char *name;
        const char *pszSecond;
        const DIRIDENTITY *pdid1, *pdid2;
        USHORT msg, usRC;
    } rows[] = {
        {"the second side elsewhere", "B:\\TWO", &didOne, &didElsewhere, UM_PATHFAILED, ERROR_DIR_CHANGED},
        {"the first side elsewhere", "B:\\TWO", &didElsewhere, &didTwo, UM_PATHFAILED, ERROR_DIR_CHANGED},
        {"the second side gone", "B:\\GONE", &didOne, &didTwo, UM_PATHFAILED, ERROR_PATH_NOT_FOUND},
        {"both where walked to", "B:\\TWO", &didOne, &didTwo, UM_SYNCHDONE, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetSides("A:\\ONE", row.pszSecond);
        job.didWalked1 = *row.pdid1;
        job.didWalked2 = *row.pdid2;
        RunPass();
        EXPECT_EQ(Ending().msg, row.msg);
        if (row.msg != UM_SYNCHDONE) {
            EXPECT_EQ(Ending().usRC, row.usRC);
            EXPECT_EQ(ListDir(HostB("TWO")), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(ListDir(HostB("TWO")).size(), 2u);
    job.didWalked1 = {};
    job.didWalked2 = {};
}

TEST_F(PassTest, SecondSideOf256FilesIsCopiedInFull)
{
    LayFiles(HostB("FULL"), 256);
    SetSides("A:\\ONE", "B:\\FULL");
    RunPass();
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(CopyLines().size(), 256u);
    EXPECT_EQ(ListDir(HostA("ONE")).size(), 256u);
}

TEST_F(PassTest, HiddenAndSystemFilesAndSubdirectoriesAreLeftAlone)
{
    // Both sides get the same kinds of entry under names of their own; the hidden file and the
    // subdirectory also come under a common name. That tries both the copy of a missing entry and
    // the comparison of a pair.
    for (const auto &[host, tag] : {std::pair{HostA("ONE"), "1"}, std::pair{HostB("TWO"), "2"}}) {
        std::string t = tag;
        WriteFile(host + "/.HIDDEN" + t, "hidden " + t);
        // Three hours newer on the first side, so it would replace the second side's file if
        // hidden files took part.
        WriteFile(host + "/.BOTH", "hidden on both " + t, Stamp(t == "1" ? 12 : 9, 0, 0));
        MakeDir(host + "/SUB" + t);
        WriteFile(host + "/SUB" + t + "/INNER.TXT", "inner " + t);
        MakeDir(host + "/SUBBOTH");
        ASSERT_EQ(symlink("NORMAL.TXT", (host + "/LINK" + t).c_str()), 0);
        ASSERT_EQ(mkfifo((host + "/FIFO" + t).c_str(), 0644), 0);
    }
    // The one ordinary pair; its copy shows that the pass did its work around the entries it
    // leaves alone. It is also what the links point to.
    WriteFile(HostA("ONE/NORMAL.TXT"), "first, newer", Stamp(12, 0, 0));
    WriteFile(HostB("TWO/NORMAL.TXT"), "second, older", Stamp(9, 0, 0));
    SetSides("A:\\ONE", "B:\\TWO");
    RunPass();
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(CopyLines(), std::vector<std::string>{"NORMAL.TXT  copied  from A:\\ONE to B:\\TWO"});
    EXPECT_EQ(ListDir(HostA("ONE")),
              (std::vector<std::string>{".BOTH", ".HIDDEN1", "FIFO1", "LINK1", "NORMAL.TXT", "SUB1", "SUBBOTH"}));
    EXPECT_EQ(ListDir(HostB("TWO")),
              (std::vector<std::string>{".BOTH", ".HIDDEN2", "FIFO2", "LINK2", "NORMAL.TXT", "SUB2", "SUBBOTH"}));
    EXPECT_EQ(ReadFile(HostB("TWO/.BOTH")), "hidden on both 2");
    EXPECT_EQ(ListDir(HostB("TWO/SUBBOTH")), std::vector<std::string>{});
}

TEST_F(PassTest, RootOfADriveAsASide)
{
    WriteFile(HostR("F.TXT"), "f");
    WriteFile(HostB("TWO/G.TXT"), "g");
    SetSides("R:\\", "B:\\TWO");
    RunPass();
    // The root is given with its backslash but reported as R: without one. The log reads from the
    // top, so F.TXT of the first side was copied first and G.TXT, a leftover, second.
    EXPECT_EQ(Log(), (std::vector<std::string>{"G.TXT  copied  from B:\\TWO to R:",
                                               "F.TXT  copied  from R: to B:\\TWO"}));
    EXPECT_EQ(ReadFile(HostR("G.TXT")), "g");
    EXPECT_EQ(ReadFile(HostB("TWO/F.TXT")), "f");
}

TEST_F(PassTest, FailedCopyHoldsTheWorkerAndTheScanGoesOn)
{
    WriteFile(HostA("ONE/A.TXT"), "a");
    WriteFile(HostA("ONE/DIR.TXT"), "no place for it");
    MakeDir(HostB("TWO/DIR.TXT"));
    WriteFile(HostA("ONE/NEWER.TXT"), "first, newer", Stamp(12, 0, 0));
    WriteFile(HostB("TWO/NEWER.TXT"), "second, older", Stamp(9, 0, 0));
    WriteFile(HostB("TWO/ZLEFT.TXT"), "left over");
    SetSides("A:\\ONE", "B:\\TWO");
    // Leaves semHold set at the failure, as an open error box does, so the worker must stop there.
    holdFailures = true;
    Start();
    // The two are A.TXT copied and DIR.TXT failed, because a directory stands in its place;
    // NEWER.TXT is next in line.
    ASSERT_TRUE(RunUntilNotes(2));
    os2pm::test::ProcessPending();
    ASSERT_EQ(Notes().size(), 2u) << "nothing more comes while the error box is open";
    EXPECT_EQ(Notes()[1].msg, UM_COPYFAILED);
    EXPECT_EQ(Notes()[1].usRC, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(HostB("TWO/NEWER.TXT")), "second, older");
    // Stands for closing the box: the worker goes on with NEWER.TXT and then the leftover
    // ZLEFT.TXT.
    DosSemClear(&job.semHold);
    FinishPass();
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(CopyLines(), (std::vector<std::string>{"A.TXT  copied  from A:\\ONE to B:\\TWO",
                                                     "NEWER.TXT  copied  from A:\\ONE to B:\\TWO",
                                                     "ZLEFT.TXT  copied  from B:\\TWO to A:\\ONE"}));
    EXPECT_EQ(ReadFile(HostA("ONE/NEWER.TXT")), "first, newer");
    EXPECT_EQ(ReadFile(HostB("TWO/NEWER.TXT")), "first, newer");
}

// A Cancel answered Yes while the window takes a line: the copies of that line's group were
// made before its lines, and are all reported; no copy is started after it. The descriptors
// that the test allows make groups of four copies.
TEST_F(PassTest, CancelQuestionDuringThePass)
{
    struct Row {
        const char *name;
        int cFirst, cSecond;
        size_t iAskAt; // the question opens while the window takes this copy's line
        USHORT fAnswerYes;
        size_t cCopies;
    } rows[] = {
        {"Yes during the scan", 6, 2, 2, 1, 4},
        {"Yes during the leftovers", 0, 6, 1, 1, 4},
        {"Yes at the last line of a group", 2, 7, 4, 1, 4},
        {"Yes in the second group", 3, 3, 5, 1, 6},
        {"No", 3, 2, 1, 0, 5},
    };
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_LT(ListDir("/proc/self/fd").size(), 40u) << "too many descriptors open for a small limit";
    rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    int iRow = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = "C" + std::to_string(iRow++);
        LayFiles(HostA(dir), row.cFirst, "P");
        LayFiles(HostB(dir), row.cSecond, "Q");
        SetSides("A:\\" + dir, "B:\\" + dir);
        onCopied = [&](const Note &) {
            if (CopyLines().size() != row.iAskAt)
                return;
            DosSemSet(&job.semHold);
            Later([&] {
                SetCancel(row.fAnswerYes);
                DosSemClear(&job.semHold);
            });
        };
        RunPass();
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        EXPECT_EQ(Ending().fCancel, row.fAnswerYes);
        EXPECT_EQ(CopyLines().size(), row.cCopies);
        EXPECT_EQ(ListDir(HostA(dir)).size() + ListDir(HostB(dir)).size(),
                  size_t(row.cFirst + row.cSecond) + row.cCopies);
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(PassTest, CancelConfirmedWhileTheWorkerValidatesStopsThePassBeforeAnyCopy)
{
    LayFiles(HostA("ONE"), 3);
    LayFiles(HostB("TWO"), 2, "G");
    SetSides("A:\\ONE", "B:\\TWO");
    // The shell's way: the question holds semHold, then the answer sets fCancel.
    DosSemSet(&job.semHold);
    ASSERT_EQ(StartThroughShell(), 0);
    // Set after the start, because the start itself clears fCancel. The worker cannot have copied
    // yet, as semHold is still set.
    SetCancel(1);
    DosSemClear(&job.semHold);
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(Ending().fCancel, 1);
    EXPECT_TRUE(CopyLines().empty());
    EXPECT_EQ(ListDir(HostB("TWO")).size(), 2u);
}

TEST_F(PassTest, StartClearsACancelLeftFromThePreviousPass)
{
    LayFiles(HostA("ONE"), 2);
    SetSides("A:\\ONE", "B:\\TWO");
    // Stands for what a cancelled pass leaves; the start has to reset it, or this pass would end
    // without its 2 copies.
    SetCancel(1);
    ASSERT_EQ(StartThroughShell(), 0);
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(Ending().fCancel, 0);
    EXPECT_EQ(CopyLines().size(), 2u);
}

TEST_F(PassTest, WorkerEndsWhenTheWindowIsGone)
{
    struct Row {
        const char *name;
        const char *pszSide1;
        std::vector<std::string> expectSecond; // the second side afterwards
    } rows[] = {
        // The copies of a group are made before its first report.
        {"at the first report", "A:\\W0", {"A.TXT", "B.TXT"}},
        {"at a failed copy", "A:\\W1", {"A.TXT"}},
        {"at the ending of a refused pass", "A:\\NOPE\\DEEP", {}},
        {"at the ending of a pass with nothing to copy", "A:\\W3", {}},
    };
    MakeDir(HostA("W0"));
    WriteFile(HostA("W0/A.TXT"), "a");
    WriteFile(HostA("W0/B.TXT"), "b");
    MakeDir(HostA("W1"));
    WriteFile(HostA("W1/A.TXT"), "a");
    WriteFile(HostA("W1/B.TXT"), "b");
    MakeDir(HostA("W3"));
    WinDestroyWindow(hwndClient);
    int iRow = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = "G" + std::to_string(iRow++);
        MakeDir(HostB(dir));
        if (iRow == 2)
            MakeDir(HostB(dir + "/A.TXT"));
        SetSides(row.pszSide1, "B:\\" + dir);
        ULONG liveBefore = Os2HeapLiveBlocks();
        Start();
        ASSERT_TRUE(WaitForThread()) << "the worker did not end";
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore) << "the worker released what it held";
        EXPECT_TRUE(Notes().empty());
        EXPECT_EQ(std::atomic_ref<ULONG>(job.semReport).load(), 0u);
        EXPECT_EQ(std::atomic_ref<ULONG>(job.semHold).load(), 0u);
        EXPECT_EQ(ListDir(HostB(dir)), row.expectSecond) << "the worker stops at once";
    }
}

TEST_F(PassTest, EveryAllocationThatFailsEndsThePassCleanly)
{
    bool fTableRefused = false, fCopyRefused = false;
    // Some failures are absorbed (a scratch buffer of KESTREL's); the sweep ends once ten
    // passes in a row go through untouched, the failure then lying beyond the pass's last
    // allocation.
    int cCleanInARow = 0;
    // Each round arms the failure of one allocation, counted from the start of the pass's thread.
    // RunPass checks every time that no heap block is left behind and that there is exactly one
    // ending.
    for (ULONG ulNth = 1; cCleanInARow < 10; ++ulNth) {
        SCOPED_TRACE("allocation " + std::to_string(ulNth));
        ASSERT_LT(ulNth, 200u);
        // A new pair of directories for each round, because an earlier round may have made some of
        // the copies.
        std::string dir = "H" + std::to_string(ulNth);
        MakeDir(HostA(dir));
        MakeDir(HostB(dir));
        WriteFile(HostA(dir + "/A.TXT"), "first only");
        WriteFile(HostA(dir + "/B.TXT"), "first, newer", Stamp(12, 0, 0));
        WriteFile(HostB(dir + "/B.TXT"), "second, older", Stamp(9, 0, 0));
        WriteFile(HostB(dir + "/C.DAT"), "second only");
        // Different patterns: C.DAT does not take part.
        SetSides("A:\\" + dir + "\\*.TXT", "B:\\" + dir);
        failAllocationAt = ulNth;
        RunPass();
        // Both are reset at once: the field for later starts, and the heap's own count because the
        // pass may have ended before reaching it and the next round's preparations must not fail.
        failAllocationAt = 0;
        Os2HeapFailAt(0);
        bool fAllCopied = CopyLines().size() == 2;
        for (const Note &note : Notes()) {
            if (note.msg == UM_COPYFAILED) {
                EXPECT_EQ(note.usRC, ERROR_NOT_ENOUGH_MEMORY);
                fCopyRefused = true;
                fAllCopied = false;
            }
        }
        // The snapshot comes before the first copy, so when it fails there may be no report lines
        // at all.
        if (Ending().msg == UM_PREPFAILED) {
            EXPECT_EQ(Ending().usRC, ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(Ending().usMsgSource, MSGSRC_SYSTEM);
            EXPECT_TRUE(CopyLines().empty());
            fTableRefused = true;
        }
        // A round counts when the pass ended normally with both copies made; another outcome
        // starts the count again. Once the failure lies beyond the last allocation, the streak
        // grows undisturbed to 10.
        cCleanInARow = Ending().msg == UM_SYNCHDONE && fAllCopied ? cCleanInARow + 1 : 0;
    }
    // Without these two checks the sweep could succeed without having hit the snapshot or a copy.
    EXPECT_TRUE(fTableRefused) << "a snapshot that cannot be allocated ends the pass with UM_PREPFAILED";
    EXPECT_TRUE(fCopyRefused) << "a copy that cannot be prepared is reported";
}

// What a preview must leave exactly as it was: every name of a directory, hidden ones
// included, each entry's size, inode, content and stamps of change to the nanosecond, and
// the directory's own stamps, which a working file made and removed again would move.
std::string TreeState(const std::string &dir)
{
    std::string state;
    auto add = [&](const std::string &name, const std::string &path) {
        struct stat st {};
        // lstat describes the entry itself, so a link is not followed to its target.
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        // A program can set mtime back but not ctime, so ctime gives away even a write that
        // restores the mtime. The access time is left out, as reading the files here can move it.
        state += name + " size " + std::to_string(st.st_size) + " inode " + std::to_string(st.st_ino) + " mtime " +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ctime " +
                 std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + "\n";
        // Only regular files are read; opening a pipe would wait for a writer.
        if (S_ISREG(st.st_mode))
            state += "  " + ReadFile(path) + "\n";
    };
    add(".", dir);
    for (const std::string &name : ListDir(dir))
        add(name, dir + "/" + name);
    return state;
}

// Runs the preview over one tree and the pass over a second, equal one, so both start from the
// same state and their lines can be compared; apart from the directory, just the verb differs.
class PreviewTest : public PassTest {
protected:
    // The tree in A:\dir and B:\dir: kFirst and kSecond, with copies either way, a file
    // missing on each side and a pair in the same minute, and .DAT files that the first
    // side's pattern *.TXT leaves alone (one newer on the first side, one on each side only).
    void LayTree(const std::string &dir)
    {
        MakeDir(HostA(dir));
        MakeDir(HostB(dir));
        for (const File &file : kFirst)
            WriteFile(HostA(dir + "/" + file.name), file.content, file.mtime);
        for (const File &file : kSecond)
            WriteFile(HostB(dir + "/" + file.name), file.content, file.mtime);
        WriteFile(HostA(dir + "/KEEP.DAT"), "first, newer", Stamp(12, 0, 0));
        WriteFile(HostB(dir + "/KEEP.DAT"), "second, older", Stamp(9, 0, 0));
        WriteFile(HostA(dir + "/ALONE.DAT"), "first only");
        WriteFile(HostB(dir + "/THEIRS.DAT"), "second only");
    }

    void SetTreeSides(const std::string &dir, USHORT usOption = DIR_BOTH)
    {
        // The pattern stands on the first side alone but also keeps THEIRS.DAT of the second side
        // out.
        SetSides("A:\\" + dir + "\\*.TXT", "B:\\" + dir, usOption);
    }

    // The report lines of the copies over the tree in dir, with the verb of a pass or a preview.
    static std::vector<std::string> Lines(const std::vector<Copied> &copies, const std::string &dir,
                                          const std::string &verb)
    {
        std::vector<std::string> lines;
        for (const Copied &copy : copies) {
            bool fFirstToSecond = copy.usDirection == DIR_FIRST_TO_SECOND;
            std::string first = "A:\\" + dir, second = "B:\\" + dir;
            lines.push_back(copy.name + "  " + verb + "  from " + (fFirstToSecond ? first : second) + " to " +
                            (fFirstToSecond ? second : first));
        }
        return lines;
    }

    // Runs a preview over the tree in dir through run, checks that both sides are as they
    // were, and answers its report lines.
    std::vector<std::string> PreviewUnchanged(const std::string &dir, const std::function<void()> &run)
    {
        const std::string before1 = TreeState(HostA(dir)), before2 = TreeState(HostB(dir));
        // Set for this run alone, since the caller's next pass must copy for real. A failing
        // ASSERT returns within run, so the flag is cleared in that case too.
        job.fPreview = 1;
        run();
        job.fPreview = 0;
        EXPECT_EQ(TreeState(HostA(dir)), before1) << "the preview changed the first side";
        EXPECT_EQ(TreeState(HostB(dir)), before2) << "the preview changed the second side";
        return CopyLines();
    }
};

// A preview reports what a pass over the same tree copies, file for file, in the same order
// and the same directions, under each direction option, and changes nothing.
TEST_F(PreviewTest, ReportsTheCopiesOfThePassAndChangesNothing)
{
    struct Row {
        const char *name;
        USHORT usOption;
        std::vector<Copied> copies;
    } rows[] = {
        {"both directions", DIR_BOTH,
         {{"NEW1.TXT", DIR_FIRST_TO_SECOND},
          {"NEW2.TXT", DIR_SECOND_TO_FIRST},
          {"ONLY1.TXT", DIR_FIRST_TO_SECOND},
          {"TICK.TXT", DIR_SECOND_TO_FIRST},
          {"ONLY2.TXT", DIR_SECOND_TO_FIRST}}},
        {"first to second only", DIR_FIRST_TO_SECOND,
         {{"NEW1.TXT", DIR_FIRST_TO_SECOND}, {"ONLY1.TXT", DIR_FIRST_TO_SECOND}}},
        {"second to first only", DIR_SECOND_TO_FIRST,
         {{"NEW2.TXT", DIR_SECOND_TO_FIRST}, {"TICK.TXT", DIR_SECOND_TO_FIRST}, {"ONLY2.TXT", DIR_SECOND_TO_FIRST}}},
    };
    int iRow = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The two names are initialized in turn, so they get the same number, P0 and R0, and the
        // increment prepares the next row.
        const std::string previewed = "P" + std::to_string(iRow), copied = "R" + std::to_string(iRow++);
        LayTree(previewed);
        LayTree(copied);
        std::vector<std::string> preview = PreviewUnchanged(previewed, [&] {
            SetTreeSides(previewed, row.usOption);
            RunPass();
        });
        EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
        EXPECT_EQ(Notes().size(), preview.size() + 1) << "a preview fails no copy here";
        EXPECT_EQ(preview, Lines(row.copies, previewed, "would be copied"));

        SetTreeSides(copied, row.usOption);
        RunPass();
        EXPECT_EQ(CopyLines(), Lines(row.copies, copied, "copied"));
        EXPECT_EQ(ReadFile(HostA(copied + "/KEEP.DAT")), "first, newer");
        EXPECT_EQ(ReadFile(HostB(copied + "/KEEP.DAT")), "second, older") << "the pattern leaves .DAT alone";
    }
}

// A cancel ends a preview where it ends a pass: confirmed while the worker validates, before
// any copy; answered Yes at the second report, after it in a preview, and after the copies
// of its group in a pass, which were made before their lines (here all five).
TEST_F(PreviewTest, CancelEndsAPreviewLikeAPass)
{
    const std::vector<Copied> firstTwo = {{"NEW1.TXT", DIR_FIRST_TO_SECOND}, {"NEW2.TXT", DIR_SECOND_TO_FIRST}};
    struct Row {
        const char *name;
        size_t iAskAt; // 0: the cancel is confirmed while the worker validates
        size_t cPreviewed, cCopies;
    } rows[] = {
        {"confirmed while the worker validates", 0, 0, 0},
        {"Yes at the second report", 2, 2, 5},
    };
    int iRow = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto cancelledPass = [&](const std::string &dir) {
            SetTreeSides(dir);
            onCopied = [&](const Note &) {
                if (CopyLines().size() != row.iAskAt)
                    return;
                DosSemSet(&job.semHold);
                Later([&] {
                    SetCancel(1);
                    DosSemClear(&job.semHold);
                });
            };
            // The shell's way before a copy: the question holds semHold, then the answer sets fCancel.
            if (row.iAskAt == 0)
                DosSemSet(&job.semHold);
            Start();
            if (row.iAskAt == 0) {
                SetCancel(1);
                DosSemClear(&job.semHold);
            }
            FinishPass();
            onCopied = nullptr;
            EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
            EXPECT_EQ(Ending().fCancel, 1);
        };
        const std::string previewed = "P" + std::to_string(iRow), copied = "R" + std::to_string(iRow++);
        LayTree(previewed);
        LayTree(copied);
        const std::vector<Copied> expected(firstTwo.begin(), firstTwo.begin() + row.cPreviewed);
        EXPECT_EQ(PreviewUnchanged(previewed, [&] { cancelledPass(previewed); }),
                  Lines(expected, previewed, "would be copied"));
        cancelledPass(copied);
        const std::vector<std::string> lines = CopyLines();
        ASSERT_EQ(lines.size(), row.cCopies);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + row.cPreviewed),
                  Lines(expected, copied, "copied"));
    }
}

using SmallPathPassTest = SmallPathFixture;

TEST_F(SmallPathPassTest, SpecificationThatDoesNotFitIsRefused)
{
    // The maximum path length is 40: "A:\" and 33 letters with "\*.*" need 41 bytes.
    const std::string deep = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG";
    MakeDir(HostA(deep));
    MakeDir(HostB(deep));
    WriteFile(HostA(deep + "/F.TXT"), "f");
    struct Row {
        const char *name;
        std::string side1, side2;
    } rows[] = {
        {"first side", "A:\\" + deep, "B:\\TWO"},
        {"second side", "A:\\ONE", "B:\\" + deep},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The long side has 36 characters and passes the length check of SetSides; it is the pass,
        // adding \*.* and the null, that runs over 40.
        SetSides(row.side1, row.side2);
        RunPass();
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Ending().msg, UM_PATHFAILED);
        EXPECT_EQ(Ending().usRC, ERROR_FILENAME_EXCED_RANGE);
        EXPECT_EQ(Ending().usMsgSource, MSGSRC_SYSTEM);
    }
}

TEST_F(SmallPathPassTest, FileWhosePathDoesNotFitIsReportedAndThePassGoesOn)
{
    // "B:\" and 28 letters leave room for names of up to 7 bytes.
    const std::string deep = "ABCDEFGHIJKLMNOPQRSTUVWXYZAB";
    MakeDir(HostB(deep));
    WriteFile(HostA("ONE/LONGNAME.TXT"), "long");
    WriteFile(HostA("ONE/S.TXT"), "short");
    // The second side with \*.* and the null needs 36 bytes and fits, so the pass starts and the
    // limit is met at the single file.
    SetSides("A:\\ONE", "B:\\" + deep);
    RunPass();
    // LONGNAME.TXT would need 32 + 12 + 1 = 45 bytes on B and fails, while S.TXT needs 38 and is
    // copied. With the ending that makes three notifications.
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_EQ(Notes()[0].msg, UM_COPYFAILED);
    EXPECT_EQ(Notes()[0].usRC, ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(Notes()[1].text, "S.TXT  copied  from A:\\ONE to B:\\" + deep);
    EXPECT_EQ(Ending().msg, UM_SYNCHDONE);
    EXPECT_EQ(ListDir(HostB(deep)), std::vector<std::string>{"S.TXT"});
}

} // namespace
