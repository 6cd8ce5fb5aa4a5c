// Tests of what a search shows of a host entry: its stamps in UTC, clamped, and its sizes.
#include <os2.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

// A file time given to the host and the calendar fields the search should then show for it.
// Seconds are expected as even numbers, because the stamp counts in units of two.
struct StampRow {
    const char *name;
    time_t mtime;
    int year, month, day, hours, minutes, seconds;
};

// The rows sit on both sides of each limit: times before 1980, even negative ones, show as the
// first stamp, and times after 2107 show as the last. 2100 is divisible by 100 but not by 400, so
// it has no 29 February.
const StampRow kStampRows[] = {
    {"ordinary", UtcTime(2001, 2, 3, 4, 5, 6), 2001, 2, 3, 4, 5, 6},
    {"odd second rounds down", UtcTime(2001, 2, 3, 4, 5, 7), 2001, 2, 3, 4, 5, 6},
    {"end of a day", UtcTime(1999, 12, 31, 23, 59, 59), 1999, 12, 31, 23, 59, 58},
    {"first stamp", UtcTime(1980, 1, 1, 0, 0, 0), 1980, 1, 1, 0, 0, 0},
    {"before 1980", UtcTime(1979, 12, 31, 23, 59, 59), 1980, 1, 1, 0, 0, 0},
    {"epoch", 0, 1980, 1, 1, 0, 0, 0},
    {"before the epoch", -86400 * 365, 1980, 1, 1, 0, 0, 0},
    {"leap day", UtcTime(2000, 2, 29, 13, 14, 16), 2000, 2, 29, 13, 14, 16},
    {"after a leap day", UtcTime(2024, 3, 1, 0, 0, 1), 2024, 3, 1, 0, 0, 0},
    {"last day of a leap year", UtcTime(2096, 12, 31, 23, 0, 0), 2096, 12, 31, 23, 0, 0},
    {"no leap day in 2100", UtcTime(2100, 3, 1, 1, 2, 3), 2100, 3, 1, 1, 2, 2},
    {"last year", UtcTime(2107, 6, 1, 12, 0, 0), 2107, 6, 1, 12, 0, 0},
    {"last stamp", UtcTime(2107, 12, 31, 23, 59, 59), 2107, 12, 31, 23, 59, 58},
    {"after 2107", UtcTime(2108, 1, 1, 0, 0, 0), 2107, 12, 31, 23, 59, 58},
};

// Sets one file's modification time anew for each row, then reads it back through a search for
// that exact name.
TEST(FileInfo, StampsAreUtcAndClamped)
{
    TempDir temp;
    MapDrives({{'C', temp.path()}});
    // A zone with a large offset shows any use of local time.
    setenv("TZ", "Pacific/Kiritimati", 1);
    // Kiritimati is 14 hours ahead of UTC, so a local conversion would show the first row's
    // 04:05:06 as 18:05:06 and fail. Each round starts a new search on HDIR_SYSTEM, which replaces
    // the last, so no handle has to be closed.
    for (const StampRow &row : kStampRows) {
        WriteFile(temp / "file", "", row.mtime);
        std::string spec = "C:\\file";
        HDIR hdir = HDIR_SYSTEM;
        FILEFINDBUF buffer;
        USHORT count = 1;
        ASSERT_EQ(DosFindFirst(spec.data(), &hdir, 0, &buffer, sizeof buffer, &count, 0), NO_ERROR) << row.name;
        // The year is stored as an offset from 1980, so 2107 is held as 127.
        EXPECT_EQ(buffer.fdateLastWrite.year + 1980, row.year) << row.name;
        EXPECT_EQ(buffer.fdateLastWrite.month, row.month) << row.name;
        EXPECT_EQ(buffer.fdateLastWrite.day, row.day) << row.name;
        EXPECT_EQ(buffer.ftimeLastWrite.hours, row.hours) << row.name;
        EXPECT_EQ(buffer.ftimeLastWrite.minutes, row.minutes) << row.name;
        // A time of 7 seconds is stored as 3 and reads back as 6, and 59 is stored as 29 and reads
        // back as 58.
        EXPECT_EQ(buffer.ftimeLastWrite.twosecs * 2, row.seconds) << row.name;
        // Creation repeats the write stamp; access comes from the same clamping (SetMtime
        // sets both times).
        EXPECT_EQ(std::memcmp(&buffer.fdateCreation, &buffer.fdateLastWrite, sizeof(FDATE)), 0) << row.name;
        EXPECT_EQ(std::memcmp(&buffer.ftimeLastAccess, &buffer.ftimeLastWrite, sizeof(FTIME)), 0) << row.name;
    }
}

// FILE_DIRECTORY adds directories to the normal files, so one search shows both kinds. The checks
// rely on the order of the listing: ".", "..", "five", "Sub".
TEST(FileInfo, SizesOfFilesAndDirectories)
{
    TempDir temp;
    MapDrives({{'C', temp.path()}});
    MakeDir(temp / "Dir/Sub");
    WriteFile(temp / "Dir/five", "12345");
    std::string spec = "C:\\Dir\\*";
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF buffer;
    USHORT count = 1;
    ASSERT_EQ(DosFindFirst(spec.data(), &hdir, FILE_DIRECTORY, &buffer, sizeof buffer, &count, 0), NO_ERROR);
    ASSERT_STREQ(buffer.achName, ".");
    EXPECT_EQ(buffer.cbFile, 0u);
    // This call steps over "..", and the next one reaches "five".
    ASSERT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    ASSERT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    ASSERT_STREQ(buffer.achName, "five");
    EXPECT_EQ(buffer.cbFile, 5u);
    // The allocated size depends on the host's file system, so it is held only to be no smaller
    // than the size.
    EXPECT_GE(buffer.cbFileAlloc, buffer.cbFile);
    ASSERT_EQ(DosFindNext(hdir, &buffer, sizeof buffer, &count), NO_ERROR);
    ASSERT_STREQ(buffer.achName, "Sub");
    EXPECT_EQ(buffer.cbFile, 0u);
    EXPECT_EQ(buffer.attrFile, FILE_DIRECTORY);
}

}  // namespace
