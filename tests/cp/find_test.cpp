// Tests of directory searches: attributes, order, patterns, visibility, buffers and handles.
#include <os2.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "permissions.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// A name and its attributes as one value, so that whole listings can be compared and a wrong order
// fails as surely as a wrong entry.
struct Found {
    std::string name;
    USHORT attributes;
    bool operator==(const Found &other) const = default;
};

// Lets a failed comparison print readable entries, such as ro.txt/0x1. The stream goes back to
// decimal at the end, or numbers printed after it would come out in hexadecimal.
std::ostream &operator<<(std::ostream &out, const Found &found)
{
    return out << found.name << "/0x" << std::hex << found.attributes << std::dec;
}

// Every entry of a search, one per call, on the handle given.
USHORT ListAll(const std::string &spec, USHORT attributes, std::vector<Found> &out, HDIR handle = HDIR_CREATE)
{
    // The search takes a pointer to writable characters, so it gets a copy of the constant
    // specification.
    std::string copy = spec;
    HDIR hdir = handle;
    FILEFINDBUF buffer;
    USHORT count = 1;
    USHORT rc = DosFindFirst2(copy.data(), &hdir, attributes, &buffer, sizeof buffer, &count, FIL_STANDARD, 0);
    while (rc == NO_ERROR) {
        // The count is both the number asked for and the number returned. While each call returns
        // one entry it stays 1 and need not be set again.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(buffer.cchName, std::strlen(buffer.achName));
        out.push_back({buffer.achName, buffer.attrFile});
        rc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
    }
    // A search that found something stays open after its last entry and has to be closed. If the
    // first call failed, no search was opened and there is nothing to close. This is judged by the
    // contents of the list, so the caller must pass it in empty.
    if (rc == ERROR_NO_MORE_FILES && !out.empty()) {
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    }
    // Reaching the end after at least one entry counts as success. A first call that fails returns
    // its own code, so a pattern without a match gives ERROR_NO_MORE_FILES, and an error midway is
    // passed on too.
    return out.empty() ? rc : (rc == ERROR_NO_MORE_FILES ? NO_ERROR : rc);
}

// Drops the return code, so a failed search and one without a match both give an empty list. Tests
// that care about the difference call ListAll or the search itself.
std::vector<std::string> Names(const std::string &spec, USHORT attributes = FILE_DIRECTORY | 0x07)
{
    std::vector<Found> found;
    ListAll(spec, attributes, found);
    std::vector<std::string> names;
    for (const Found &entry : found)
        names.push_back(entry.name);
    return names;
}

// Drive C is the temporary directory, while E is mapped to a directory that is not created, for
// the drive that is not ready. The host's current directory is set to the root of C, so
// specifications without a drive letter are looked up there.
class Find : public testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', m_temp.path()}, {'E', m_temp / "gone"}});
        ChangeHostDirectory(m_temp.path());
    }
    TempDir m_temp;
};

// Normal and read-only files are listed whatever is asked. The hidden, system and directory bits
// each widen the list, and an entry carrying two of them, such as .hdir, needs both to be asked
// for.
TEST_F(Find, AttributesChooseWhatIsListed)
{
    MakeDir(m_temp / "Dir/Sub");
    MakeDir(m_temp / "Dir/.hdir");
    WriteFile(m_temp / "Dir/plain.txt", "abc");
    WriteFile(m_temp / "Dir/ro.txt", "x");
    chmod((m_temp / "Dir/ro.txt").c_str(), 0444);
    WriteFile(m_temp / "Dir/.hidden", "");
    // A link to a directory is shown as a directory. A link to a file, a link that leads nowhere
    // and a FIFO are shown as system files, so a plain search leaves them out.
    symlink("plain.txt", (m_temp / "Dir/flink").c_str());
    symlink("Sub", (m_temp / "Dir/dlink").c_str());
    symlink("nothing", (m_temp / "Dir/dangle").c_str());
    mkfifo((m_temp / "Dir/pipe").c_str(), 0644);

    const std::vector<Found> files = {{"plain.txt", FILE_NORMAL}, {"ro.txt", FILE_READONLY}};
    const std::vector<Found> hiddenAndSystem = {{".hidden", FILE_HIDDEN}, {"dangle", FILE_SYSTEM},
                                                {"flink", FILE_SYSTEM},   {"pipe", FILE_SYSTEM},
                                                {"plain.txt", FILE_NORMAL}, {"ro.txt", FILE_READONLY}};
    // The names "." and ".." begin with a dot but do not count as hidden, unlike .hdir, which is
    // missing here.
    const std::vector<Found> directories = {{".", FILE_DIRECTORY},     {"..", FILE_DIRECTORY},
                                            {"dlink", FILE_DIRECTORY}, {"plain.txt", FILE_NORMAL},
                                            {"ro.txt", FILE_READONLY}, {"Sub", FILE_DIRECTORY}};
    const std::vector<Found> everything = {
        {".", FILE_DIRECTORY},       {"..", FILE_DIRECTORY},  {".hdir", FILE_DIRECTORY | FILE_HIDDEN},
        {".hidden", FILE_HIDDEN},    {"dangle", FILE_SYSTEM}, {"dlink", FILE_DIRECTORY},
        {"flink", FILE_SYSTEM},      {"pipe", FILE_SYSTEM},   {"plain.txt", FILE_NORMAL},
        {"ro.txt", FILE_READONLY},   {"Sub", FILE_DIRECTORY}};
    struct Row {
        const char *name;
        USHORT attributes;
        const std::vector<Found> *expected;
    };
    const Row rows[] = {
        {"normal files", FILE_NORMAL, &files},
        {"archived asks for no more", FILE_ARCHIVED, &files},
        {"read-only asks for no more", FILE_READONLY, &files},
        {"hidden and system", FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY, &hiddenAndSystem},
        {"directories", FILE_DIRECTORY, &directories},
        {"everything", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY, &everything},
    };
    // The directory is called Dir on the host, so the specification also shows that the path is
    // found without regard to case.
    for (const Row &row : rows) {
        std::vector<Found> found;
        EXPECT_EQ(ListAll("C:\\DIR\\*.*", row.attributes, found), NO_ERROR) << row.name;
        EXPECT_EQ(found, *row.expected) << row.name;
    }
}

// In a root the dot entries are left out, though the default attributes ask for directories and
// hidden entries. The second specification has no drive and depends on the current directory set
// in SetUp.
TEST_F(Find, RootHasNoDotEntries)
{
    MakeDir(m_temp / "Sub");
    EXPECT_EQ(Names("C:\\*"), std::vector<std::string>{"Sub"});
    EXPECT_EQ(Names("\\*.*"), std::vector<std::string>{"Sub"});
}

// Names are ordered as if in upper case. That is why "_x" comes last: the underscore lies after
// "Z" but before "a", so folding to lower case would put it first.
TEST_F(Find, CaseInsensitiveOrder)
{
    MakeDir(m_temp / "Dir");
    for (const char *name : {"b", "A", "c.TXT", "C.a", "_x", "a1"})
        WriteFile(m_temp / ("Dir/" + std::string(name)), "");
    EXPECT_EQ(Names("C:\\Dir\\*", FILE_NORMAL), (std::vector<std::string>{"A", "a1", "b", "C.a", "c.TXT", "_x"}));
}

// A pattern has to match the whole name, so *.TXT does not list a.txt.bak. A star also runs across
// dots, as *.BAK shows, and ".*" at the end accepts a name without a dot, as README shows for
// READ*.*. A question mark stands for one character here, so ?.txt leaves out ab.txt.
TEST_F(Find, Patterns)
{
    MakeDir(m_temp / "Dir");
    const std::vector<std::string> names = {"README", "a.txt", "B.Txt", "ab.txt", "a.txt.bak", "x.c"};
    for (const std::string &name : names)
        WriteFile(m_temp / ("Dir/" + name), "");
    struct Row {
        const char *pattern;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"*.*", {"a.txt", "a.txt.bak", "ab.txt", "B.Txt", "README", "x.c"}},
        {"*", {"a.txt", "a.txt.bak", "ab.txt", "B.Txt", "README", "x.c"}},
        {"*.TXT", {"a.txt", "ab.txt", "B.Txt"}},
        {"?.txt", {"a.txt", "B.Txt"}},
        {"A*", {"a.txt", "a.txt.bak", "ab.txt"}},
        {"readme", {"README"}},
        {"READ*.*", {"README"}},
        {"*.c", {"x.c"}},
        {"*.BAK", {"a.txt.bak"}},
        {"*x*", {"a.txt", "a.txt.bak", "ab.txt", "B.Txt", "x.c"}},
        {"z*", {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Names("C:\\Dir\\" + std::string(row.pattern), FILE_NORMAL), row.expected) << row.pattern;
        // Os2MatchName judges a name as the search does: it matches exactly the names listed.
        for (const std::string &name : names) {
            // Names outside the expected list must be refused as well, so each pattern is tried
            // against each file, and the row z* expects a refusal for them all.
            bool fListed = std::find(row.expected.begin(), row.expected.end(), name) != row.expected.end();
            EXPECT_EQ(Os2MatchName(row.pattern, name.c_str()), fListed ? TRUE : FALSE) << row.pattern << " " << name;
        }
    }
    // Names gives an empty list for z* whatever the reason, so the code is checked here on its
    // own.
    std::vector<Found> found;
    EXPECT_EQ(ListAll("C:\\Dir\\z*", FILE_NORMAL, found), ERROR_NO_MORE_FILES);
}

// Of three names that differ only in case, one is shown: A.TXT, the first in byte order. The
// accented letter comes back as the single byte 0x82, its place in code pages 437 and 850. The
// Euro sign, a byte that is not valid UTF-8, and names holding a wildcard or a backslash keep
// their files off the list.
TEST_F(Find, OnlyNamesThePlatformCanShowAreListed)
{
    MakeDir(m_temp / "Dir");
    for (const char *name : {"a.txt", "A.TXT", "A.txt", "Caf\xC3\xA9.txt", "Euro\xE2\x82\xAC.txt", "bad\xFF.txt",
                             "star*.txt", "back\\slash.txt"})
        WriteFile(m_temp / ("Dir/" + std::string(name)), "");
    EXPECT_EQ(Names("C:\\Dir\\*", FILE_NORMAL), (std::vector<std::string>{"A.TXT", "Caf\x82.txt"}));
}

TEST_F(Find, SeveralEntriesArePackedIntoOneBuffer)
{
    MakeDir(m_temp / "Dir");
    for (const char *name : {"a", "bb", "ccc"})
        WriteFile(m_temp / ("Dir/" + std::string(name)), name);
    // An entry takes the fixed part up to achName, then the name and its terminating zero, with no
    // padding before the next one. "a" needs header + 2 bytes and "bb" needs header + 3, which
    // together make the exact fit for two.
    const size_t header = offsetof(FILEFINDBUF, achName);
    const size_t two = (header + 2) + (header + 3);
    struct Row {
        const char *name;
        size_t bufferSize;
        USHORT asked;
        USHORT rc;
        USHORT returned;
    };
    // The number returned is limited by the count asked for, by the files there are and by the
    // whole entries that fit. A partly fitting entry is left for later, but a buffer too small for
    // even the first is an error.
    const Row rows[] = {
        {"all three", 1000, 5, NO_ERROR, 3},
        {"asked for two", 1000, 2, NO_ERROR, 2},
        {"exactly two", two, 3, NO_ERROR, 2},
        {"one byte short of two", two - 1, 3, NO_ERROR, 1},
        {"exactly one", header + 2, 3, NO_ERROR, 1},
        {"one byte short of one", header + 1, 3, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Row &row : rows) {
        GuardedBuffer buffer(row.bufferSize);
        std::string spec = "C:\\Dir\\*";
        HDIR hdir = HDIR_CREATE;
        USHORT count = row.asked;
        EXPECT_EQ(DosFindFirst2(spec.data(), &hdir, FILE_NORMAL, buffer.data(), static_cast<USHORT>(row.bufferSize),
                                &count, FIL_STANDARD, 0),
                  row.rc)
            << row.name;
        EXPECT_EQ(count, row.returned) << row.name;
        size_t offset = 0;
        const char *names[] = {"a", "bb", "ccc"};
        for (USHORT i = 0; i < count; ++i) {
            FILEFINDBUF entry;
            // Only the bytes that belong to this entry are copied, since a full FILEFINDBUF could
            // reach past the end of the buffer. The copy also avoids reading fields through a
            // pointer that may be misaligned, as a packed entry can start at any offset.
            std::memcpy(&entry, buffer.data() + offset, header + std::strlen(names[i]) + 1);
            EXPECT_EQ(entry.cchName, std::strlen(names[i])) << row.name << " entry " << i;
            EXPECT_STREQ(entry.achName, names[i]) << row.name << " entry " << i;
            // Each file holds its own name as its contents, so its size equals the length of its
            // name.
            EXPECT_EQ(entry.cbFile, std::strlen(names[i])) << row.name << " entry " << i;
            offset += header + entry.cchName + 1;
        }
        // Nothing may be written beyond the last entry returned, and a failed call may not write
        // at all, so there the check begins at byte 0.
        const size_t changed = buffer.Changed(row.rc == NO_ERROR ? offset : 0);
        ASSERT_EQ(changed, GuardedBuffer::npos) << row.name << " byte " << changed;
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(DosFindClose(hdir), NO_ERROR) << row.name;
        }
    }
}

// The list of names is fixed by the first call. The file b is deleted before it is reached and is
// still returned, while c, created in the meantime, does not appear.
TEST_F(Find, SearchIsReadOnceAtTheStart)
{
    MakeDir(m_temp / "Dir");
    WriteFile(m_temp / "Dir/a", "");
    WriteFile(m_temp / "Dir/b", "");
    std::string spec = "C:\\Dir\\*";
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF buffer;
    USHORT count = 1;
    ASSERT_EQ(DosFindFirst(spec.data(), &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    EXPECT_STREQ(buffer.achName, "a");
    unlink((m_temp / "Dir/b").c_str());
    WriteFile(m_temp / "Dir/c", "");
    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    EXPECT_STREQ(buffer.achName, "b");
    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0);
    // The call before left the count at 0, so it is set to 1 again to ask for an entry. A finished
    // search keeps answering that there are no more files; its handle does not become invalid.
    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, (count = 1, &count)), ERROR_NO_MORE_FILES);
}

// Three searches are open at once, two of them over the same directory, and each must keep its own
// position.
TEST_F(Find, CreatedHandlesAreIndependent)
{
    MakeDir(m_temp / "One");
    MakeDir(m_temp / "Two");
    WriteFile(m_temp / "One/1a", "");
    WriteFile(m_temp / "One/1b", "");
    WriteFile(m_temp / "Two/2a", "");
    std::string one = "C:\\One\\*", two = "C:\\Two\\*";
    HDIR first = HDIR_CREATE, second = HDIR_CREATE, system = HDIR_SYSTEM;
    FILEFINDBUF buffer;
    USHORT count = 1;
    ASSERT_EQ(DosFindFirst(one.data(), &first, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    ASSERT_EQ(DosFindFirst(two.data(), &second, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    ASSERT_EQ(DosFindFirst(two.data(), &system, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    EXPECT_NE(first, HDIR_CREATE);
    EXPECT_NE(first, HDIR_SYSTEM);
    EXPECT_NE(first, second);
    // The two later searches must not have moved this one, which goes on with its second file.
    EXPECT_EQ(DosFindNext(first, &buffer, sizeof buffer, &count), NO_ERROR);
    EXPECT_STREQ(buffer.achName, "1b");
    EXPECT_EQ(DosFindNext(second, &buffer, sizeof buffer, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(first), NO_ERROR);
    // Closing frees the handle at once, so both a further read and a second close are refused. The
    // other created handle still closes normally, although its search has already reached the end.
    EXPECT_EQ(DosFindNext(first, &buffer, sizeof buffer, (count = 1, &count)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(second), NO_ERROR);
}

// HDIR_SYSTEM holds one search at a time on a thread. After the second DosFindFirst the next entry
// is 2b, not 1b, and the handle value itself does not change.
TEST_F(Find, NewSearchOnTheSystemHandleReplacesTheLast)
{
    MakeDir(m_temp / "One");
    MakeDir(m_temp / "Two");
    WriteFile(m_temp / "One/1a", "");
    WriteFile(m_temp / "One/1b", "");
    WriteFile(m_temp / "Two/2a", "");
    WriteFile(m_temp / "Two/2b", "");
    std::string one = "C:\\One\\*", two = "C:\\Two\\*", none = "C:\\Two\\x*";
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF buffer;
    USHORT count = 1;
    ASSERT_EQ(DosFindFirst(one.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    ASSERT_EQ(DosFindFirst(two.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    EXPECT_EQ(hdir, HDIR_SYSTEM);
    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    EXPECT_STREQ(buffer.achName, "2b");
    ASSERT_EQ(DosFindFirst(one.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    // A search that finds nothing still ends the one before it. The next call therefore reports an
    // invalid handle and does not return 1b from the earlier search.
    EXPECT_EQ(DosFindFirst(none.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, (count = 1, &count)), ERROR_INVALID_HANDLE);
}

// Carries the specification to the other thread and its results back, so that the checks run on
// the thread of the test. The semaphore starts at 1, which means set; the starter waits until the
// thread clears it, and must keep this object alive until then.
struct ThreadSearch {
    std::string spec;
    ULONG done = 1;
    USHORT firstRc = 0;
    USHORT nextRc = 0;
    USHORT foreignRc = 0;
    std::string first, next;
};

void SearchOnAnotherThread(PVOID argument)
{
    auto *search = static_cast<ThreadSearch *>(argument);
    FILEFINDBUF buffer;
    USHORT count = 1;
    // This has to come before the thread's own search: once that has begun, HDIR_SYSTEM is valid
    // here and the call would no longer show whether another thread's search can be reached.
    search->foreignRc = DosFindNext(HDIR_SYSTEM, &buffer, sizeof buffer, &count);
    HDIR hdir = HDIR_SYSTEM;
    search->firstRc = DosFindFirst(search->spec.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0);
    search->first = buffer.achName;
    search->nextRc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
    search->next = buffer.achName;
    // Clearing comes last, after all results are stored, because the waiting thread then reads
    // them and may destroy the object.
    DosSemClear(&search->done);
}

// Both threads use the same handle value with different directories. The main thread opens its
// search first, so the other thread has something it could wrongly reach, and continues it
// afterwards to show that it was not disturbed.
TEST_F(Find, SystemHandleBelongsToEachThread)
{
    MakeDir(m_temp / "One");
    MakeDir(m_temp / "Two");
    for (const char *name : {"One/1a", "One/1b", "Two/2a", "Two/2b"})
        WriteFile(m_temp / name, "");
    std::string one = "C:\\One\\*";
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF buffer;
    USHORT count = 1;
    ASSERT_EQ(DosFindFirst(one.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR);

    ThreadSearch search;
    search.spec = "C:\\Two\\*";
    TID tid;
    ASSERT_EQ(DosCreateThread(SearchOnAnotherThread, &search, &tid, nullptr, 0), NO_ERROR);
    ASSERT_EQ(DosSemWait(&search.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(search.foreignRc, ERROR_INVALID_HANDLE);
    EXPECT_EQ(search.firstRc, NO_ERROR);
    EXPECT_EQ(search.first, "2a");
    EXPECT_EQ(search.nextRc, NO_ERROR);
    EXPECT_EQ(search.next, "2b");

    EXPECT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    EXPECT_STREQ(buffer.achName, "1b");
}

// A thread started after another has ended may run on the host thread that ran it: what
// that one left on HDIR_SYSTEM ends with its function all the same.
TEST_F(Find, SystemHandleEndsWithTheThreadsFunction)
{
    MakeDir(m_temp / "Two");
    // The thread reads two of the three files, so its search still has 2c to give when the
    // function returns. If that search lived on, the next round's first call could succeed where
    // an invalid handle is expected.
    for (const char *name : {"Two/2a", "Two/2b", "Two/2c"})
        WriteFile(m_temp / name, "");
    // Whether a host thread is used again is not certain in a single round, so many rounds give it
    // the chance to happen.
    for (int round = 0; round < 32; ++round) {
        ThreadSearch search;
        search.spec = "C:\\Two\\*";
        TID tid;
        ASSERT_EQ(DosCreateThread(SearchOnAnotherThread, &search, &tid, nullptr, 0), NO_ERROR) << round;
        ASSERT_EQ(DosSemWait(&search.done, SEM_INDEFINITE_WAIT), NO_ERROR) << round;
        EXPECT_EQ(search.foreignRc, ERROR_INVALID_HANDLE) << "round " << round;
        EXPECT_EQ(search.firstRc, NO_ERROR) << "round " << round;
        EXPECT_EQ(search.nextRc, NO_ERROR) << "round " << round;
    }
}

TEST_F(Find, Errors)
{
    MakeDir(m_temp / "Dir");
    WriteFile(m_temp / "Dir/file", "");
    // Its names may be read, but none of them examined.
    MakeDir(m_temp / "Unsearchable");
    WriteFile(m_temp / "Unsearchable/file", "");
    chmod((m_temp / "Unsearchable").c_str(), 0644);
    // The mode set above does not bind a privileged process, and the two rows for Unsearchable
    // would then find the file and fail. The permission must therefore be given up before the
    // searches run.
    DropPermissionOverride();
    const std::string longSpec = "C:\\" + std::string(300, 'x');
    struct Row {
        const char *name;
        std::string spec;
        USHORT level;
        USHORT rc;
    };
    // A drive without a mapping and one whose directory is missing have different codes. A
    // backslash at the end leaves an empty pattern, which simply matches nothing, while an empty
    // component before the last one makes the path itself wrong.
    const Row rows[] = {
        {"missing directory part", "C:\\Missing\\*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"file as directory part", "C:\\Dir\\file\\*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"unmapped drive", "Q:\\*", FIL_STANDARD, ERROR_INVALID_DRIVE},
        {"mapped directory missing", "E:\\*", FIL_STANDARD, ERROR_NOT_READY},
        {"too long", longSpec, FIL_STANDARD, ERROR_FILENAME_EXCED_RANGE},
        {"no match", "C:\\Dir\\none", FIL_STANDARD, ERROR_NO_MORE_FILES},
        {"trailing backslash", "C:\\Dir\\", FIL_STANDARD, ERROR_NO_MORE_FILES},
        {"empty component before the pattern", "C:\\Dir\\\\*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"empty component in the directory part", "C:\\\\Dir\\*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"other level", "C:\\Dir\\*", 2, ERROR_INVALID_PARAMETER},
        // Leaving out what cannot be examined would show a directory that holds files as empty.
        {"directory that may be read but not searched", "C:\\Unsearchable\\*", FIL_STANDARD,
         ERROR_ACCESS_DENIED},
        {"a name in it, as PARSEFILENAME looks for one", "C:\\Unsearchable\\file", FIL_STANDARD,
         ERROR_ACCESS_DENIED},
    };
    for (const Row &row : rows) {
        std::string spec = row.spec;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF buffer;
        USHORT count = 1;
        EXPECT_EQ(DosFindFirst2(spec.data(), &hdir, 0, &buffer, sizeof buffer, &count, row.level, 0), row.rc)
            << row.name;
        // A failed search hands out no handle, so the variable keeps the value it was given.
        EXPECT_EQ(hdir, HDIR_CREATE) << row.name;
    }
    // Files in a directory cannot be removed without search permission on it, so the mode is
    // restored for the cleanup of the tree.
    chmod((m_temp / "Unsearchable").c_str(), 0755);
    // A handle number that no search returned is refused both for starting a search and for
    // continuing one.
    HDIR unknown = 0x1234;
    FILEFINDBUF buffer;
    USHORT count = 1;
    std::string spec = "C:\\Dir\\*";
    EXPECT_EQ(DosFindFirst(spec.data(), &unknown, 0, &buffer, sizeof buffer, &count, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindNext(0x1234, &buffer, sizeof buffer, &count), ERROR_INVALID_HANDLE);
}

// The three forms depend on the current directory in different ways: a bare pattern, a drive
// letter without a backslash, and a path that goes up to the root and down again. All must reach
// the same file.
TEST_F(Find, RelativeSpecificationUsesTheCurrentDirectory)
{
    MakeDir(m_temp / "Dir");
    WriteFile(m_temp / "Dir/here.txt", "");
    std::string dir = "C:\\DIR";
    ASSERT_EQ(DosChDir(dir.data(), 0), NO_ERROR);
    EXPECT_EQ(Names("*.txt", FILE_NORMAL), std::vector<std::string>{"here.txt"});
    EXPECT_EQ(Names("C:HERE.TXT", FILE_NORMAL), std::vector<std::string>{"here.txt"});
    EXPECT_EQ(Names("..\\Dir\\*", FILE_NORMAL), std::vector<std::string>{"here.txt"});
}

}  // namespace
