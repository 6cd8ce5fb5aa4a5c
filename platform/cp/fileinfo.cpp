// What the platform shows of a host entry: its attributes and its FDATE/FTIME stamps.
#include "cpprivate.h"

#include <ctime>

namespace os2cp {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

void SetDate(FDATE &date, int year, int month, int day)
{
    date.year = static_cast<USHORT>(year - kFirstYear);
    date.month = static_cast<USHORT>(month);
    date.day = static_cast<USHORT>(day);
}

void SetTime(FTIME &time, int hours, int minutes, int seconds)
{
    time.hours = static_cast<USHORT>(hours);
    time.minutes = static_cast<USHORT>(minutes);
    time.twosecs = static_cast<USHORT>(seconds / 2);
}

}  // namespace

// Stamps are UTC: they never repeat an hour at a clock change, so an older file can never
// look newer. Times before 1980 read as 1980-01-01 00:00:00, times after 2107 as the last
// stamp the fields can hold.
void StampFromTime(const struct timespec &time, FDATE &date, FTIME &ftime)
{
    struct tm parts;
    time_t seconds = time.tv_sec;
    if (!gmtime_r(&seconds, &parts) || parts.tm_year + 1900 < kFirstYear) {
        SetDate(date, kFirstYear, 1, 1);
        SetTime(ftime, 0, 0, 0);
        return;
    }
    if (parts.tm_year + 1900 > kLastYear) {
        SetDate(date, kLastYear, 12, 31);
        SetTime(ftime, 23, 59, 58);
        return;
    }
    SetDate(date, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    // A leap second reads as the last even second of its minute.
    SetTime(ftime, parts.tm_hour, parts.tm_min, parts.tm_sec > 59 ? 58 : parts.tm_sec);
}

// A size as a listing gives it: a file too large for 32 bits reads as the largest count.
ULONG ClampSize(off_t size)
{
    return size < 0 ? 0 : size > 0xFFFFFFFFLL ? 0xFFFFFFFFUL : static_cast<ULONG>(size);
}

// Read-only when the owner lacks write permission; hidden when the name begins with a dot;
// directory for directories and links to directories; system for every other entry that
// is not a regular file (a link to a file, a dangling link, a FIFO, a socket, a device).
USHORT AttributesOf(std::string_view hostName, const struct stat &linkStat, const struct stat *targetStat)
{
    const struct stat &effective = (S_ISLNK(linkStat.st_mode) && targetStat) ? *targetStat : linkStat;
    USHORT attributes = FILE_NORMAL;
    if (S_ISDIR(effective.st_mode))
        attributes |= FILE_DIRECTORY;
    else if (!S_ISREG(linkStat.st_mode))
        attributes |= FILE_SYSTEM;
    if (!(effective.st_mode & S_IWUSR))
        attributes |= FILE_READONLY;
    if (!hostName.empty() && hostName[0] == '.')
        attributes |= FILE_HIDDEN;
    return attributes;
}

}  // namespace os2cp
