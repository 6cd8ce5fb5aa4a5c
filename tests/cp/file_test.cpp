// Tests of files: opening actions, reading and writing, handles, serials and share modes.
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

// The flags say separately what to do if the file exists and if it does not: here open the one and
// fail on the other.
constexpr USHORT kOpenExisting = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr USHORT kReadShared = OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

// Wraps DosOpen with defaults that open an existing file for reading. The arguments are reordered
// so that the ones the tests vary most come first; size matters to the tests that create a file.
// The name is copied because DosOpen takes writable characters.
USHORT Open(const std::string &name, HFILE &hf, USHORT &action, USHORT flags = kOpenExisting,
            USHORT mode = kReadShared, ULONG size = 0, USHORT attributes = FILE_NORMAL)
{
    std::string copy = name;
    return DosOpen(copy.data(), &hf, &action, size, attributes, flags, mode, 0);
}

class Files : public testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', m_temp.path()}});
        ChangeHostDirectory(m_temp.path());
        // Ten bytes, under a name in mixed case that the tests also open in other spellings.
        WriteFile(m_temp / "List.syc", "0123456789");
    }
    TempDir m_temp;
};

TEST_F(Files, ReadToTheEnd)
{
    HFILE hf = 0;
    USHORT action = 0;
    ASSERT_EQ(Open("C:\\LIST.SYC", hf, action), NO_ERROR);
    EXPECT_EQ(action, FILE_EXISTED);
    EXPECT_GT(hf, 2);
    GuardedBuffer buffer(8);
    // A value that none of the reads can return, so that a count left unwritten is noticed.
    USHORT count = 99;
    EXPECT_EQ(DosRead(hf, buffer.data(), 4, &count), NO_ERROR);
    EXPECT_EQ(count, 4);
    // Four bytes were asked for, so the fifth must still hold the sentinel: a read adds no
    // terminating null.
    EXPECT_EQ(std::string(buffer.data(), 5), "0123" + std::string(1, kSentinel));
    // Eight bytes are asked for, but after the first four only 6 of the 10 remain. A short read is
    // a success, and so is the next one at the end of the file, with a count of 0.
    EXPECT_EQ(DosRead(hf, buffer.data(), USHORT(buffer.size()), &count), NO_ERROR);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(buffer.data(), 6), "456789");
    EXPECT_EQ(DosRead(hf, buffer.data(), USHORT(buffer.size()), &count), NO_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DosRead(hf, buffer.data(), 0, &count), NO_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DosWrite(hf, buffer.data(), 1, &count), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    // The closed handle must be refused by each later call, not only by a second close.
    EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRead(hf, buffer.data(), 1, &count), ERROR_INVALID_HANDLE);
}

TEST_F(Files, Actions)
{
    WriteFile(m_temp / "exists.txt", "old data");
    MakeDir(m_temp / "Dir");
    // On the host, a plain open of a fifo waits until its other end is opened as well, so a call
    // that did not turn the fifo away first would hang the test.
    mkfifo((m_temp / "fifo").c_str(), 0644);
    constexpr USHORT readWrite = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE;
    struct Row {
        const char *name;
        const char *path;
        USHORT flags;
        USHORT mode;
        USHORT rc;
        // Compared only when the open succeeds.
        USHORT action;
        const char *hostName;  // what the host holds afterwards, with...
        const char *contents;  // ...these contents
    };
    // The rows share one directory and run in order: exists.txt must still hold its old data until
    // the replace row empties it. Replacing a file keeps the host's spelling, though the path says
    // Exists.txt, whereas a new file takes the spelling of the path.
    const Row rows[] = {
        {"open existing", "C:\\EXISTS.TXT", kOpenExisting, kReadShared, NO_ERROR, FILE_EXISTED, "exists.txt", "old data"},
        {"missing without create", "C:\\none.txt", kOpenExisting, kReadShared, ERROR_FILE_NOT_FOUND, 0, nullptr, nullptr},
        {"create keeps the case written", "C:\\New.TXT", OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
         readWrite, NO_ERROR, FILE_CREATED, "New.TXT", ""},
        {"fail if exists", "C:\\exists.txt", OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, readWrite,
         ERROR_OPEN_FAILED, 0, "exists.txt", "old data"},
        {"replace", "C:\\Exists.txt", OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, readWrite, NO_ERROR,
         FILE_TRUNCATED, "exists.txt", ""},
        {"replace needs write access", "C:\\exists.txt", OPEN_ACTION_REPLACE_IF_EXISTS, kReadShared,
         ERROR_INVALID_PARAMETER, 0, nullptr, nullptr},
        {"directory", "C:\\Dir", kOpenExisting, kReadShared, ERROR_ACCESS_DENIED, 0, nullptr, nullptr},
        {"root", "C:\\", kOpenExisting, kReadShared, ERROR_ACCESS_DENIED, 0, nullptr, nullptr},
        {"fifo for reading", "C:\\fifo", kOpenExisting, kReadShared, ERROR_ACCESS_DENIED, 0, nullptr, nullptr},
        {"fifo for writing", "C:\\fifo", kOpenExisting, OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY,
         ERROR_ACCESS_DENIED, 0, nullptr, nullptr},
        {"missing directory", "C:\\none\\x.txt", kOpenExisting, kReadShared, ERROR_PATH_NOT_FOUND, 0, nullptr, nullptr},
        {"wildcard", "C:\\*.txt", kOpenExisting, kReadShared, ERROR_FILE_NOT_FOUND, 0, nullptr, nullptr},
        {"no share mode", "C:\\exists.txt", kOpenExisting, OPEN_ACCESS_READONLY, ERROR_INVALID_PARAMETER, 0, nullptr,
         nullptr},
    };
    for (const Row &row : rows) {
        HFILE hf = 0;
        USHORT action = 0;
        EXPECT_EQ(Open(row.path, hf, action, row.flags, row.mode), row.rc) << row.name;
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(action, row.action) << row.name;
            EXPECT_EQ(DosClose(hf), NO_ERROR) << row.name;
        }
        // Rows that fail mostly name no file here; the listing after the loop shows that they
        // created none.
        if (row.hostName) {
            EXPECT_EQ(ReadFile(m_temp / row.hostName), row.contents) << row.name;
        }
    }
    // The expected names are in byte order, upper case before lower. New.TXT is the only addition
    // to what the test and the fixture made.
    EXPECT_EQ(ListDir(m_temp.path()), (std::vector<std::string>{"Dir", "List.syc", "New.TXT", "exists.txt", "fifo"}));
}

TEST_F(Files, WriteAndSetSize)
{
    HFILE hf;
    USHORT action;
    ASSERT_EQ(Open("C:\\out.bin", hf, action, OPEN_ACTION_CREATE_IF_NEW,
                   OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY, 0),
              NO_ERROR);
    char data[] = "written";
    USHORT count = 0;
    EXPECT_EQ(DosWrite(hf, data, 7, &count), NO_ERROR);
    EXPECT_EQ(count, 7);
    // The access mode is kept with the handle: one opened for writing only cannot read, even
    // though the file has data.
    EXPECT_EQ(DosRead(hf, data, 1, &count), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "out.bin"), "written");

    // Nothing is written to this handle. The size given on creation alone makes the file 100 bytes
    // long, and they read as zeros.
    ASSERT_EQ(Open("C:\\sized.bin", hf, action, OPEN_ACTION_CREATE_IF_NEW, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE,
                   100),
              NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(ReadFile(m_temp / "sized.bin"), std::string(100, '\0'));
}

TEST_F(Files, ReadOnlyFileIsNotOpenedForWriting)
{
    WriteFile(m_temp / "ro.txt", "keep");
    chmod((m_temp / "ro.txt").c_str(), 0444);
    HFILE hf;
    USHORT action;
    EXPECT_EQ(Open("C:\\ro.txt", hf, action, kOpenExisting, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE),
              ERROR_ACCESS_DENIED);
    // Replacing would empty the file, so the refusal has to come before any truncation; the
    // contents are compared below to show it.
    EXPECT_EQ(Open("C:\\ro.txt", hf, action, OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(m_temp / "ro.txt"), "keep");
    ASSERT_EQ(Open("C:\\ro.txt", hf, action), NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

// A handle number may return after a close, but a serial identifies one particular open. Serials
// grow with each open, so a caller that kept one can tell a reused handle from the one it knew.
TEST_F(Files, SerialsAreNeverReused)
{
    HFILE first, second;
    USHORT action;
    ULONG serial1 = 0, serial2 = 0, serial3 = 0;
    ASSERT_EQ(Open("C:\\List.syc", first, action, kOpenExisting, OPEN_SHARE_DENYNONE), NO_ERROR);
    ASSERT_EQ(Os2QueryOpenSerial(first, &serial1), NO_ERROR);
    ASSERT_EQ(DosClose(first), NO_ERROR);
    EXPECT_EQ(Os2QueryOpenSerial(first, &serial2), ERROR_INVALID_HANDLE);
    ASSERT_EQ(Open("C:\\List.syc", second, action, kOpenExisting, OPEN_SHARE_DENYNONE), NO_ERROR);
    EXPECT_EQ(second, first);  // the handle number comes back...
    ASSERT_EQ(Os2QueryOpenSerial(second, &serial2), NO_ERROR);
    EXPECT_NE(serial2, serial1);  // ...its serial does not
    // Opened while second is still open, so this one must get a different number.
    HFILE third;
    ASSERT_EQ(Open("C:\\List.syc", third, action, kOpenExisting, OPEN_SHARE_DENYNONE), NO_ERROR);
    EXPECT_NE(third, second);
    ASSERT_EQ(Os2QueryOpenSerial(third, &serial3), NO_ERROR);
    EXPECT_GT(serial3, serial2);
    EXPECT_GT(serial2, serial1);
}

// Two opens conflict when either denies an access that the other asks for, whichever came first.
// For example, RW with DR and then W with DN is allowed, as only reading is denied and the second
// open only writes; R in place of W is a violation.
TEST_F(Files, ShareModesHoldAmongThisProcessesHandles)
{
    constexpr USHORT R = OPEN_ACCESS_READONLY, W = OPEN_ACCESS_WRITEONLY, RW = OPEN_ACCESS_READWRITE;
    constexpr USHORT DRW = OPEN_SHARE_DENYREADWRITE, DW = OPEN_SHARE_DENYWRITE, DR = OPEN_SHARE_DENYREAD,
                     DN = OPEN_SHARE_DENYNONE;
    struct Row {
        const char *name;
        USHORT firstMode;
        USHORT secondMode;
        USHORT rc;
    };
    const Row rows[] = {
        {"two readers sharing", R | DN, R | DN, NO_ERROR},
        {"two readers denying writes", R | DW, R | DW, NO_ERROR},
        {"reader denying writes, then a writer", R | DW, W | DN, ERROR_SHARING_VIOLATION},
        {"writer, then a reader denying writes", W | DN, R | DW, ERROR_SHARING_VIOLATION},
        {"exclusive, then a reader", R | DRW, R | DN, ERROR_SHARING_VIOLATION},
        {"reader, then exclusive", R | DN, R | DRW, ERROR_SHARING_VIOLATION},
        {"denying reads, then a writer", RW | DR, W | DN, NO_ERROR},
        {"denying reads, then a reader", W | DR, R | DN, ERROR_SHARING_VIOLATION},
        {"writer and writer sharing", RW | DN, RW | DN, NO_ERROR},
    };
    for (const Row &row : rows) {
        HFILE first, second;
        USHORT action;
        ASSERT_EQ(Open("C:\\List.syc", first, action, kOpenExisting, row.firstMode), NO_ERROR) << row.name;
        // The other spelling of the path shows that the conflict belongs to the file and not to
        // the name used to open it.
        EXPECT_EQ(Open("c:\\list.syc", second, action, kOpenExisting, row.secondMode), row.rc) << row.name;
        // The second handle exists only if its open succeeded. Closing both leaves no open file
        // behind to disturb the next row.
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(DosClose(second), NO_ERROR) << row.name;
        }
        EXPECT_EQ(DosClose(first), NO_ERROR) << row.name;
    }
    EXPECT_EQ(ReadFile(m_temp / "List.syc"), "0123456789");
}

TEST_F(Files, HandlesAreNotHostDescriptors)
{
    char buffer[4];
    USHORT count;
    // The standard handles 0 to 2 of OS/2 are not host descriptors 0 to 2 here.
    for (HFILE hf : {0, 1, 2}) {
        // If the numbers were passed through to the host, these calls would read the test's own
        // input, write into its output and then close its standard streams.
        EXPECT_EQ(DosRead(hf, buffer, sizeof buffer, &count), ERROR_INVALID_HANDLE) << hf;
        EXPECT_EQ(DosWrite(hf, buffer, sizeof buffer, &count), ERROR_INVALID_HANDLE) << hf;
        EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE) << hf;
    }
}

}  // namespace
