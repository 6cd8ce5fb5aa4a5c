// Tests of name resolution: case rules, the listing cache, Os2ComparePaths, Os2QueryWithin
// and Os2QueryListedName.
#include <os2.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// Asks for the current directory of the current drive. The answer has neither drive nor leading
// backslash: in C:\ABC it is "ABC".
std::string CurrentDirectory()
{
    char buffer[512];
    // The size goes in as the room that the buffer offers, so it must be set before the call.
    USHORT size = sizeof buffer;
    EXPECT_EQ(DosQCurDir(0, buffer, &size), NO_ERROR);
    return buffer;
}

// Returns the code instead of checking it, since many callers expect a refusal. The copy is there
// because the call takes a writable, null-terminated string.
USHORT ChDir(const std::string &path)
{
    std::string copy = path;
    return DosChDir(copy.data(), 0);
}

// A whole file read through DosOpen and DosRead; empty, with the code, when it cannot be
// opened.
std::string ReadThroughOpen(const std::string &name, USHORT &rc)
{
    std::string copy = name;
    HFILE hf = 0;
    USHORT action = 0;
    // A name that is not there must fail and must not be created: tests use this helper to ask
    // whether a name is gone, and a file made by the asking would change the directory under test.
    rc = DosOpen(copy.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                 OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0);
    if (rc != NO_ERROR)
        return "";
    std::string content;
    char buffer[256];
    USHORT count = 0;
    // A count of 0 is the end of the file. An error ends the loop as well, so a read that fails
    // midway shows up as content that is too short.
    while (DosRead(hf, buffer, sizeof buffer, &count) == NO_ERROR && count > 0)
        content.append(buffer, count);
    DosClose(hf);
    return content;
}

// For files that have to be there. A failed open is recorded as a test failure with the name, and
// the caller goes on with an empty text.
std::string ReadThroughOpen(const std::string &name)
{
    USHORT rc = 0;
    std::string content = ReadThroughOpen(name, rc);
    EXPECT_EQ(rc, NO_ERROR) << name;
    return content;
}

// The names a search lists, in its order.
std::vector<std::string> Listed(const std::string &spec)
{
    std::string copy = spec;
    std::vector<std::string> names;
    // HDIR_CREATE asks for a search handle of its own, so a listing does not disturb another
    // search. With a count of 1 each call brings one entry, which is what the single FILEFINDBUF
    // has room for.
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF buffer;
    USHORT count = 1;
    USHORT rc = DosFindFirst(copy.data(), &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0);
    while (rc == NO_ERROR) {
        names.push_back(buffer.achName);
        rc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
    }
    // The first pass of the loop stores a name before anything else, so the list is empty exactly
    // when DosFindFirst failed and there is no handle to close.
    if (!names.empty())
        DosFindClose(hdir);
    return names;
}

// DCPY_EXISTING lets the copy replace a target that is there; the copy onto a hidden twin depends
// on it.
USHORT Copy(const std::string &source, const std::string &target)
{
    std::string from = source, to = target;
    return DosCopy(from.data(), to.data(), DCPY_EXISTING, 0);
}

// Folds a to z alone, as the platform does with names: 'n' (0x6E) becomes 'N' (0x4E), while bytes
// such as 0x82 stay. A fold that follows the locale could change those too and ask for another
// name.
std::string Upper(std::string text)
{
    for (char &ch : text)
        ch = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
    return text;
}

// Drive D is the directory Data of drive C, so one directory has two platform names, C:\Data and
// D:\. The tests that compare directories across drives rest on this.
class Paths : public testing::Test {
protected:
    void SetUp() override
    {
        // D is mapped to a directory that the next line makes; both must be done before a test
        // resolves a name on D.
        MapDrives({{'C', m_temp.path()}, {'D', m_temp / "Data"}});
        MakeDir(m_temp / "Data");
        // Relative names in the tests, such as "Data", start from here and so mean C:\Data.
        ChangeHostDirectory(m_temp.path());
    }
    TempDir m_temp;
};

TEST_F(Paths, EverySpellingResolvesToTheFirstInByteOrder)
{
    // Byte order: "ABC" < "Abc" < "abc".
    MakeDir(m_temp / "abc");
    MakeDir(m_temp / "Abc");
    MakeDir(m_temp / "ABC");
    // Capitals have the lower bytes: B (0x42) sorts before b (0x62), so ABC comes before Abc. The
    // last two spellings match no directory exactly, and even the exact "abc" and "Abc" must lead
    // to ABC.
    for (const char *path : {"C:\\abc", "C:\\Abc", "C:\\ABC", "C:\\aBC", "C:\\abC"}) {
        EXPECT_EQ(ChDir(path), NO_ERROR) << path;
        EXPECT_EQ(CurrentDirectory(), "ABC") << path;
    }
}

TEST_F(Paths, FoldingIsLimitedToAsciiLetters)
{
    MakeDir(m_temp / "\xC3\xA9t\xC3\xA9");  // "été"
    // The host's two-byte e acute is the single byte 0x82 on the platform. T finds t by folding,
    // while 0x82 has to match itself.
    EXPECT_EQ(ChDir("C:\\\x82T\x82"), NO_ERROR);
    // The answer is spelled as the directory lists it, with a small t, not as the caller gave it.
    EXPECT_EQ(CurrentDirectory(), "\x82t\x82");
    // 0x90 is the capital E acute: a different name, not a folded one.
    EXPECT_EQ(ChDir("C:\\\x90T\x90"), ERROR_PATH_NOT_FOUND);
}

TEST_F(Paths, ChangesInADirectorySeenAtOnce)
{
    // Asking before the directory exists gives the cache a chance to keep a listing without the
    // name; the same question after MakeDir must not be answered from it.
    EXPECT_EQ(ChDir("C:\\NEW"), ERROR_PATH_NOT_FOUND);
    MakeDir(m_temp / "new");
    EXPECT_EQ(ChDir("C:\\NEW"), NO_ERROR);
    // Back to the root, so that the current directory is not the one about to be renamed.
    ASSERT_EQ(ChDir("C:\\"), NO_ERROR);
    ASSERT_EQ(std::rename((m_temp / "new").c_str(), (m_temp / "renamed").c_str()), 0);
    EXPECT_EQ(ChDir("C:\\NEW"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ChDir("C:\\RENAMED"), NO_ERROR);
    ASSERT_EQ(ChDir("C:\\"), NO_ERROR);
    // A spelling that sorts first appears: it becomes the visible one.
    MakeDir(m_temp / "RENAMED");
    // This spelling matches neither "renamed" nor "RENAMED" exactly. E (0x45) sorts before e
    // (0x65), so RENAMED is reached although the older directory is still there.
    EXPECT_EQ(ChDir("C:\\Renamed"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(), "RENAMED");
}

// A deep path resolved again after a change on its way reaches what the change left there,
// however the change was made: names created, removed and renamed in a directory on the
// way, whose reports the kernel gives, and a mount over one, of which it gives none.
TEST_F(Paths, DeepPathResolvedAgainReachesWhatAChangeOnItsWayLeft)
{
    const std::string other = m_temp / "Other", a = m_temp / "a";
    // A directory that holds the file F.TXT with the content given.
    const auto lay = [](const std::string &dir, const char *content) {
        MakeDir(dir);
        WriteFile(dir + "/F.TXT", content);
    };
    MakeDir(a);
    MakeDir(a + "/b");
    lay(a + "/b/c", "laid");
    // The visible spelling of the other directory's C, and a hidden twin of it where the
    // tree spells it c.
    MakeDir(other);
    lay(other + "/C", "other");
    lay(other + "/c", "hidden twin");
    // The content read back tells which directory was reached, as the file is called F.TXT in all
    // of them.
    struct Step {
        const char *name;
        std::function<bool()> change;  // false: the change cannot be made here, and is skipped
        const char *content;
    };
    // The steps build on one another: each starts from the tree that the one before it left, so
    // they cannot be reordered or run alone.
    const Step steps[] = {
        {"as laid", [] { return true; }, "laid"},
        {"a spelling that sorts first beside a directory on the way",
         [&] {
             // B (0x42) sorts before b (0x62), so the path that led through b a moment ago must
             // now lead through B.
             MakeDir(a + "/B");
             lay(a + "/B/c", "first spelling");
             return true;
         },
         "first spelling"},
        {"that directory renamed away and another made under its name",
         [&] {
             // The renamed directory lives on as Old with its file. A resolution that held on to
             // the directory itself, and not to its name, would still read "first spelling" there.
             std::rename((a + "/B").c_str(), (a + "/Old").c_str());
             MakeDir(a + "/B");
             lay(a + "/B/c", "made again");
             return true;
         },
         "made again"},
        {"the last directory replaced",
         [&] {
             // Here the change is in the directory B, one level deeper than before; B itself stays
             // the same directory.
             std::rename((a + "/B/c").c_str(), (a + "/Old/c2").c_str());
             lay(a + "/B/c", "last replaced");
             return true;
         },
         "last replaced"},
        {"a directory on the way replaced by a link",
         [&] {
             // Behind the link the last directory has another visible spelling, C instead of c.
             // Reusing the spelling found earlier would open the twin and read "hidden twin".
             std::rename((a + "/B").c_str(), (a + "/Old2").c_str());
             return symlink(other.c_str(), (a + "/B").c_str()) == 0;
         },
         "other"},
        {"a directory mounted over one on the way",
         [&] {
             // Removes the link itself, not the directory it points to, and then puts the real B
             // back under its name.
             unlink((a + "/B").c_str());
             std::rename((a + "/Old2").c_str(), (a + "/B").c_str());
             // Resolves the path once before the mount, so that the mount changes the way of a
             // path that is already known. The step goes on only if this reads what B held before
             // the link.
             if (ReadThroughOpen("C:\\A\\B\\C\\F.TXT") != "last replaced")
                 return false;
             // A bind mount needs privileges that a test run may lack; the step then counts as one
             // that cannot be made here.
             return mount(other.c_str(), (a + "/B").c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         "other"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.change()) {
            std::printf("skipped %s: it cannot be made here\n", step.name);
            continue;
        }
        // All capitals and all small letters must reach the same file, even where the host has
        // both b and B on the way.
        EXPECT_EQ(ReadThroughOpen("C:\\A\\B\\C\\F.TXT"), step.content);
        EXPECT_EQ(ReadThroughOpen("C:\\a\\b\\c\\f.txt"), step.content);
    }
    // The fixture's directory is removed only after the test body, so the mount has to come off
    // here. MNT_DETACH takes it off even while it is in use; where no mount was made the call
    // fails, which does no harm.
    umount2((a + "/B").c_str(), MNT_DETACH);
}

TEST_F(Paths, ComparePathsTellsSpellingsOfOneDirectoryFromTwoDirectories)
{
    MakeDir(m_temp / "Data/Sub");
    MakeDir(m_temp / "Other");
    WriteFile(m_temp / "Data/file.txt", "x");
    symlink("Data", (m_temp / "link").c_str());
    struct Row {
        const char *name;
        const char *first;
        const char *second;
        USHORT rc;
        BOOL same;
    };
    // A missing last component answers ERROR_FILE_NOT_FOUND, a missing directory before it
    // ERROR_PATH_NOT_FOUND. The 2 in the failing rows is the value put in before the call, which
    // must still be there.
    const Row rows[] = {
        {"same spelling", "C:\\Data", "C:\\Data", NO_ERROR, TRUE},
        {"case and dots", "C:\\DATA", "c:\\data\\sub\\..\\", NO_ERROR, TRUE},
        {"through another drive", "C:\\Data", "D:\\", NO_ERROR, TRUE},
        {"through a link", "C:\\Data", "C:\\LINK", NO_ERROR, TRUE},
        {"relative", "Data", "C:\\Data", NO_ERROR, TRUE},
        {"files", "C:\\Data\\FILE.TXT", "D:\\file.txt", NO_ERROR, TRUE},
        {"two directories", "C:\\Data", "C:\\Other", NO_ERROR, FALSE},
        {"parent and child", "C:\\Data", "C:\\Data\\Sub", NO_ERROR, FALSE},
        {"second missing", "C:\\Data", "C:\\Missing", ERROR_FILE_NOT_FOUND, 2},
        {"directory part missing", "C:\\Missing\\x", "C:\\Data", ERROR_PATH_NOT_FOUND, 2},
        {"unmapped drive", "C:\\Data", "Q:\\Data", ERROR_INVALID_DRIVE, 2},
    };
    for (const Row &row : rows) {
        std::string first = row.first, second = row.second;
        // 2 is neither TRUE nor FALSE, so a row can tell an answer that was written from a
        // variable left alone.
        BOOL same = 2;
        EXPECT_EQ(Os2ComparePaths(first.data(), second.data(), &same), row.rc) << row.name;
        EXPECT_EQ(same, row.same) << row.name;
    }
}

// A directory lies within another where the kernel reaches it below that one, whatever the
// spelling, the drive or the links on the way; a parent, a sibling or a file does not.
TEST_F(Paths, QueryWithinTellsADirectoryBelowAnotherAsTheKernelReachesIt)
{
    MakeDir(m_temp / "Data/Sub/Deep");
    MakeDir(m_temp / "Other");
    WriteFile(m_temp / "Data/file.txt", "x");
    // Two links against a comparison of the texts alone: C:\TOSUB\Deep does not begin with C:\Data
    // but lies in it, and C:\Data\TOOTHER begins with it but leads to C:\Other.
    symlink("Data/Sub", (m_temp / "tosub").c_str());
    symlink("../Other", (m_temp / "Data/toother").c_str());
    struct Row {
        const char *name;
        const char *dir;
        const char *outer;
        USHORT rc;
        BOOL within;
    };
    const Row rows[] = {
        {"itself", "C:\\Data", "C:\\DATA", NO_ERROR, TRUE},
        {"a child", "C:\\Data\\Sub", "C:\\Data", NO_ERROR, TRUE},
        {"a grandchild through another drive", "D:\\SUB\\DEEP", "C:\\Data", NO_ERROR, TRUE},
        {"below, reached through a link outside", "C:\\TOSUB\\Deep", "C:\\Data", NO_ERROR, TRUE},
        {"a link inside that leads outside", "C:\\Data\\TOOTHER", "C:\\Data", NO_ERROR, FALSE},
        {"the parent", "C:\\Data", "C:\\Data\\Sub", NO_ERROR, FALSE},
        {"a sibling", "C:\\Other", "C:\\Data", NO_ERROR, FALSE},
        {"the root holds all", "C:\\Data\\Sub", "C:\\", NO_ERROR, TRUE},
        {"a file", "C:\\Data\\FILE.TXT", "C:\\Data", ERROR_PATH_NOT_FOUND, FALSE},
        {"within a file", "C:\\Data", "C:\\Data\\FILE.TXT", ERROR_PATH_NOT_FOUND, FALSE},
        {"missing", "C:\\Missing", "C:\\Data", ERROR_FILE_NOT_FOUND, FALSE},
    };
    for (const Row &row : rows) {
        std::string dir = row.dir, outer = row.outer;
        // Unlike Os2ComparePaths, this call must write its answer on failure too: the 2 has to
        // become FALSE in the rows that expect an error.
        BOOL within = 2;
        EXPECT_EQ(Os2QueryWithin(dir.data(), outer.data(), &within), row.rc) << row.name;
        EXPECT_EQ(within, row.within) << row.name;
    }
}

TEST_F(Paths, QueryListedNameAnswersTheNameThatASpellingReaches)
{
    MakeDir(m_temp / "Data/Sub");
    WriteFile(m_temp / "Data/file.txt", "x");
    WriteFile(m_temp / "Data/A.TXT", "visible");
    WriteFile(m_temp / "Data/a.txt", "hidden twin");
    WriteFile(m_temp / "Data/caf\xC3\xA9.txt", "e acute");
    struct Row {
        const char *name;
        const char *path;
        USHORT cbListed;
        USHORT rc;
        const char *listed;
    };
    // "file.txt" takes 8 bytes and its terminator one more, so 9 is just enough, and 8 is refused
    // with an empty text instead of a cut name.
    const Row rows[] = {
        {"exact spelling", "C:\\Data\\file.txt", 64, NO_ERROR, "file.txt"},
        {"other case of a to z", "C:\\DATA\\FILE.TXT", 64, NO_ERROR, "file.txt"},
        {"exactly enough room", "C:\\Data\\FILE.TXT", 9, NO_ERROR, "file.txt"},
        {"one byte short", "C:\\Data\\FILE.TXT", 8, ERROR_FILENAME_EXCED_RANGE, ""},
        {"hidden twin", "C:\\Data\\a.txt", 64, NO_ERROR, "A.TXT"},
        {"a directory", "D:\\SUB", 64, NO_ERROR, "Sub"},
        {"e acute, other case of a to z", "C:\\Data\\CAF\x82.TXT", 64, NO_ERROR, "caf\x82.txt"},
        // This file system holds E acute apart from e acute.
        {"E acute where e acute is listed", "C:\\Data\\CAF\x90.TXT", 64, ERROR_FILE_NOT_FOUND, ""},
        {"missing", "C:\\Data\\none.txt", 64, ERROR_FILE_NOT_FOUND, ""},
        {"a drive's root", "D:\\", 64, ERROR_FILE_NOT_FOUND, ""},
        {"wildcard", "C:\\Data\\*.txt", 64, ERROR_FILE_NOT_FOUND, ""},
        {"directory part missing", "C:\\None\\file.txt", 64, ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = row.path;
        // Larger than any size the rows pass, so that the byte just behind the room given, at
        // index cbListed, belongs to the buffer and can be checked. With a size of 8 that is the
        // ninth byte.
        GuardedBuffer buffer(80);
        EXPECT_EQ(Os2QueryListedName(path.data(), buffer.data(), row.cbListed), row.rc);
        EXPECT_STREQ(buffer.data(), row.listed);
        EXPECT_EQ(buffer[row.cbListed], kSentinel) << "written past the buffer";
    }
}

// A directory holding A.TXT and a.txt shows only A.TXT, the first in byte order; no call
// reaches a.txt, whatever spelling it is given.
TEST_F(Paths, HiddenCaseTwinIsOutOfReachOfEveryCall)
{
    MakeDir(m_temp / "Src");
    MakeDir(m_temp / "Out");
    WriteFile(m_temp / "Src/NEW.TXT", "new data");
    struct Row {
        const char *name;
        std::function<USHORT()> call;
        USHORT rc;
        const char *visibleAfter;  // A.TXT's content afterwards
    };
    // The rows name a.txt exactly, and each expects A.TXT to be read, replaced or found in its
    // place.
    const Row rows[] = {
        {"open for reading",
         [] {
             USHORT rc = 0;
             EXPECT_EQ(ReadThroughOpen("C:\\Twins\\a.txt", rc), "visible");
             return rc;
         },
         NO_ERROR, "visible"},
        {"copy from it",
         [this] {
             USHORT rc = Copy("C:\\Twins\\a.txt", "C:\\Out\\COPY.TXT");
             EXPECT_EQ(ReadFile(m_temp / "Out/COPY.TXT"), "visible");
             return rc;
         },
         NO_ERROR, "visible"},
        {"copy onto it", [] { return Copy("C:\\Src\\NEW.TXT", "C:\\Twins\\a.txt"); }, NO_ERROR, "new data"},
        {"open replacing it",
         [] {
             std::string name = "C:\\Twins\\a.txt";
             HFILE hf = 0;
             USHORT action = 0;
             USHORT rc = DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL,
                                 OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                 OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
             if (rc == NO_ERROR) {
                 // FILE_TRUNCATED tells that an existing file was replaced; a newly created one
                 // would be reported by another action.
                 EXPECT_EQ(action, FILE_TRUNCATED);
                 char text[] = "written";
                 USHORT written = 0;
                 EXPECT_EQ(DosWrite(hf, text, 7, &written), NO_ERROR);
                 DosClose(hf);
             }
             return rc;
         },
         NO_ERROR, "written"},
        {"create it anew",
         [] {
             std::string name = "C:\\Twins\\a.txt";
             HFILE hf = 0;
             USHORT action = 0;
             // The name counts as taken because A.TXT has it, so the create is refused and there
             // is no handle to close.
             return DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL,
                            OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                            OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
         },
         ERROR_OPEN_FAILED, "visible"},
        {"search for it",
         [] {
             EXPECT_EQ(Listed("C:\\Twins\\a.txt"), std::vector<std::string>{"A.TXT"});
             EXPECT_EQ(Listed("C:\\Twins\\*"), std::vector<std::string>{"A.TXT"});
             return NO_ERROR;
         },
         NO_ERROR, "visible"},
        {"compare it",
         [] {
             std::string hidden = "C:\\Twins\\a.txt", visible = "C:\\Twins\\A.TXT";
             BOOL same = FALSE;
             USHORT rc = Os2ComparePaths(hidden.data(), visible.data(), &same);
             EXPECT_TRUE(same);
             return rc;
         },
         NO_ERROR, "visible"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are laid anew for each row, so a row that overwrites A.TXT, such as the copy
        // onto it, leaves nothing behind for the next.
        MakeDir(m_temp / "Twins");
        WriteFile(m_temp / "Twins/A.TXT", "visible");
        WriteFile(m_temp / "Twins/a.txt", "hidden");
        EXPECT_EQ(row.call(), row.rc);
        EXPECT_EQ(ReadFile(m_temp / "Twins/A.TXT"), row.visibleAfter);
        // Read through the host, since no platform name reaches this file. Together with the
        // listing below it shows that the call neither changed the twin nor added a third
        // spelling.
        EXPECT_EQ(ReadFile(m_temp / "Twins/a.txt"), "hidden");
        EXPECT_EQ(ListDir(m_temp / "Twins"), (std::vector<std::string>{"A.TXT", "a.txt"}));
    }
}

// Each file holds its own host name, so that what a name resolves to can be read back.
void LayNamed(const std::string &dir, const std::string &name)
{
    WriteFile(dir + "/" + name, name);
}

// Steps that change a directory, by this process and by others between two of its own
// changes; after each, searches and every other call see the same, current names.
void FollowChanges(const TempDir &temp)
{
    MakeDir(temp / "Src");
    MakeDir(temp / "Dir");
    LayNamed(temp / "Src", "new.txt");
    LayNamed(temp / "Src", "x1.txt");
    LayNamed(temp / "Src", "x2.txt");
    LayNamed(temp / "Dir", "b.txt");
    const std::string dir = temp / "Dir";
    struct Step {
        const char *name;
        std::function<void()> change;
        std::vector<std::string> listed;  // each must also open, in any case, as itself
        std::vector<std::string> gone;
    };
    // The steps build on one another and keep their order. Changes "by another" are direct host
    // calls made in this same process: they go past the layer, which has to notice them without
    // having made them.
    const Step steps[] = {
        {"as laid", [] {}, {"b.txt"}, {"new.txt"}},
        {"a copy of ours", [] { EXPECT_EQ(Copy("C:\\Src\\NEW.TXT", "C:\\Dir\\new.txt"), NO_ERROR); },
         {"b.txt", "new.txt"}, {}},
        {"a twin that sorts first, made by another", [&] { LayNamed(dir, "B.TXT"); }, {"B.TXT", "new.txt"}, {}},
        {"a file that our open creates",
         [] {
             std::string name = "C:\\Dir\\Made.txt";
             HFILE hf = 0;
             USHORT action = 0;
             ASSERT_EQ(DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                               OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0),
                       NO_ERROR);
             char text[] = "Made.txt";
             USHORT written = 0;
             DosWrite(hf, text, 8, &written);
             DosClose(hf);
         },
         {"B.TXT", "Made.txt", "new.txt"}, {}},
        {"another's removal between two copies of ours",
         [&] {
             // Removing B.TXT brings b.txt back into sight. A listing brought up to date with our
             // two copies alone would still show B.TXT.
             EXPECT_EQ(Copy("C:\\Src\\X1.TXT", "C:\\Dir\\x1.txt"), NO_ERROR);
             unlink((dir + "/B.TXT").c_str());
             EXPECT_EQ(Copy("C:\\Src\\X2.TXT", "C:\\Dir\\x2.txt"), NO_ERROR);
         },
         {"b.txt", "Made.txt", "new.txt", "x1.txt", "x2.txt"}, {}},
        {"a rename by another",
         [&] {
             // The renamed file still holds "new.txt", so it is written again to hold its own
             // name, which the check after the step compares.
             std::rename((dir + "/new.txt").c_str(), (dir + "/Renamed.txt").c_str());
             LayNamed(dir, "Renamed.txt");
         },
         {"b.txt", "Made.txt", "Renamed.txt", "x1.txt", "x2.txt"}, {"new.txt"}},
        {"two names exchanged by another",
         [&] {
             // An exchange leaves the set of names as it was; only the files behind them change
             // places. Afterwards b.txt holds "x1.txt" and the reverse, hence the two writes that
             // follow.
             ASSERT_EQ(renameat2(AT_FDCWD, (dir + "/b.txt").c_str(), AT_FDCWD, (dir + "/x1.txt").c_str(),
                                 RENAME_EXCHANGE),
                       0);
             LayNamed(dir, "b.txt");
             LayNamed(dir, "x1.txt");
         },
         {"b.txt", "Made.txt", "Renamed.txt", "x1.txt", "x2.txt"}, {}},
        {"the directory replaced by another",
         [&] {
             // The old files still exist, but under Old. The path C:\Dir now means a new
             // directory, in which b.txt must no longer be found.
             std::rename(dir.c_str(), (temp / "Old").c_str());
             MakeDir(dir);
             LayNamed(dir, "z.txt");
         },
         {"z.txt"}, {"b.txt", "x1.txt"}},
        {"a copy of ours into the new directory",
         [] { EXPECT_EQ(Copy("C:\\Src\\NEW.TXT", "C:\\Dir\\NEW.TXT"), NO_ERROR); }, {"NEW.TXT", "z.txt"}, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(Listed("C:\\Dir\\*"), step.listed);
        for (const std::string &name : step.listed) {
            // Opened in capitals, most names are spelled otherwise than listed. NEW.TXT is the one
            // file whose content differs from its name: it was copied from new.txt and holds that
            // text.
            EXPECT_EQ(ReadThroughOpen("C:\\Dir\\" + Upper(name)), name == "NEW.TXT" ? "new.txt" : name);
        }
        for (const std::string &name : step.gone) {
            USHORT rc = 0;
            ReadThroughOpen("C:\\Dir\\" + name, rc);
            EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << name;
        }
    }
}

TEST_F(Paths, ListingFollowsChangesOfThisProcessAndOfOthers)
{
    FollowChanges(m_temp);
}

// Without the kernel's reports of changes (here: no descriptor left for them when the first
// listing is read) every listing is tied to its directory's stamps, and stays as right.
TEST_F(Paths, ListingFollowsChangesWithoutReportsOfThem)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // A new descriptor gets the lowest free number, so this finds the number that the next open
    // will receive.
    int next = open("/dev/null", O_RDONLY);
    ASSERT_GE(next, 0);
    close(next);
    // Room for the directory being read, none for a second descriptor.
    struct rlimit tight = limit;
    // The limit is one above the highest number allowed: if the next descriptor is 5, a limit of 6
    // permits it and refuses 6. Lowering the soft limit alone lets the old value be set again
    // without privileges.
    tight.rlim_cur = rlim_t(next) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    USHORT rc = 0;
    ReadThroughOpen("C:\\NONE.TXT", rc);
    // The limit is restored before the code is checked, so that the rest of the test, and the
    // tests after it, have their descriptors again.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    FollowChanges(m_temp);
}

// More directories than the cache keeps, and more changes behind the process's back than
// the kernel keeps reports of: every listing is still right.
TEST_F(Paths, ManyDirectoriesChangedBehindTheProcessesBack)
{
    constexpr int kDirectories = 300;
    constexpr int kWatchedAgain = 200;
    constexpr int kFilesEach = 90;
    auto dirName = [](int i) { return "D" + std::to_string(i); };
    for (int i = 0; i < kDirectories; ++i) {
        MakeDir(m_temp / dirName(i));
        LayNamed(m_temp / dirName(i), "x.txt");
        ASSERT_EQ(ReadThroughOpen("C:\\" + dirName(i) + "\\X.TXT"), "x.txt");
    }
    // Reads the first 200 again after later directories may have pushed them out of the cache, so
    // that listings taken up a second time are put to the test as well.
    for (int i = 0; i < kWatchedAgain; ++i)
        ASSERT_EQ(ReadThroughOpen("C:\\" + dirName(i) + "\\X.TXT"), "x.txt");
    // Adds 91 files to each of 300 directories, 27,300 in all, with no platform call in between
    // that could take note of them.
    for (int i = 0; i < kDirectories; ++i) {
        for (int j = 0; j < kFilesEach; ++j)
            LayNamed(m_temp / dirName(i), "f" + std::to_string(j));
        // X (0x58) sorts before x (0x78), so the name that read "x.txt" until now must read
        // "X.TXT".
        LayNamed(m_temp / dirName(i), "X.TXT");
    }
    for (int i = 0; i < kDirectories; ++i) {
        SCOPED_TRACE(dirName(i));
        EXPECT_EQ(ReadThroughOpen("C:\\" + dirName(i) + "\\x.txt"), "X.TXT");
        // The host holds 92 files here, but x.txt is hidden behind X.TXT, which leaves the 90
        // numbered ones and one more.
        EXPECT_EQ(Listed("C:\\" + dirName(i) + "\\*").size(), size_t(kFilesEach + 1));
    }
}

// A directory whose host path is longer than the host allows is refused with 206, as a path
// too long, not taken for one that is missing.
TEST_F(Paths, HostPathTooLongIsRefusedWith206)
{
    // Each level takes 250 bytes and a separator, so 20 of them make 5,020 bytes: more than the
    // 4,096 that Linux takes in one path, and less than the 8000 given here.
    MapDrives({{'C', m_temp.path()}}, 8000);
    WriteFile(m_temp / "SRC.TXT", "x");
    // 20 levels of 250 bytes: the platform path fits its maximum, the host path does not.
    DeepDirectories deep(m_temp.path(), std::string(250, 'd'), 20);
    const std::string path = "C:\\" + deep.platform();
    struct Row {
        const char *name;
        std::function<USHORT()> call;
    };
    const Row rows[] = {
        {"change to it", [&] { return ChDir(path); }},
        {"search in it",
         [&] {
             std::string spec = path + "\\*";
             HDIR hdir = HDIR_CREATE;
             FILEFINDBUF buffer;
             USHORT count = 1;
             return DosFindFirst(spec.data(), &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0);
         }},
        {"create a file in it",
         [&] {
             std::string name = path + "\\F.TXT";
             HFILE hf = 0;
             USHORT action = 0;
             return DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                            OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
         }},
        {"copy into it", [&] { return Copy("C:\\SRC.TXT", path + "\\F.TXT"); }},
        {"compare it",
         [&] {
             // One path too long is enough for the refusal; the other is the plain root.
             std::string first = path, second = "C:\\";
             BOOL same = FALSE;
             return Os2ComparePaths(first.data(), second.data(), &same);
         }},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.call(), ERROR_FILENAME_EXCED_RANGE) << row.name;
}

// The worker copies while the main thread searches and opens: every name a search shows can
// be opened, names once shown stay, and in the end all are there.
TEST(Threads, NamesResolveWhileAnotherThreadAddsThem)
{
    TempDir temp;
    MakeDir(temp / "Src");
    MakeDir(temp / "Dir");
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i)
        LayNamed(temp / "Src", "F" + std::to_string(i) + ".TXT");
    MapDrives({{'C', temp.path()}});
    ChangeHostDirectory(temp.path());

    struct Work {
        ULONG done = 0;
        int failures = 0;
    } work;
    // Set before the thread exists. Set later, the main thread could find the semaphore clear
    // before a single file was copied, or the worker's clear could be undone.
    DosSemSet(&work.done);
    // The thread function takes a plain pointer, so the lambda captures nothing and gets its state
    // through the argument. Failures are counted here and judged by the main thread at the end.
    auto copyAll = [](PVOID argument) {
        auto *work = static_cast<Work *>(argument);
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "F" + std::to_string(i) + ".TXT";
            if (Copy("C:\\Src\\" + name, "C:\\Dir\\" + name) != NO_ERROR)
                ++work->failures;
        }
        // This is the worker's last use of the shared structure; once the main thread sees the
        // semaphore clear, the failure count is final.
        DosSemClear(&work->done);
    };
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(copyAll, &work, &tid, nullptr, 0), NO_ERROR);
    size_t seen = 0;
    bool finished = false;
    // The structure lives on this stack, so the test must not return while the worker runs. The
    // checks in the loop are therefore EXPECT ones, which record a failure and go on.
    while (!finished) {
        // A wait of 0 only asks. Asking before the listing makes the last round list the directory
        // after the worker has ended; asked afterwards, files added in between could be missing
        // from the final count.
        finished = DosSemWait(&work.done, 0) == NO_ERROR;
        std::vector<std::string> names = Listed("C:\\Dir\\*");
        EXPECT_GE(names.size(), seen);
        seen = names.size();
        // Each source file holds its own name, so reading the name back shows that a file is
        // complete as soon as a search lists it.
        for (const std::string &name : names)
            EXPECT_EQ(ReadThroughOpen("C:\\Dir\\" + name), name);
    }
    EXPECT_EQ(work.failures, 0);
    EXPECT_EQ(seen, size_t(kFiles));
}

}  // namespace
