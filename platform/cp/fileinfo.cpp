// What the platform shows of a host entry: its attributes and its FDATE/FTIME stamps.
#include "cpprivate.h"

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

// The civil date of a day counted from 1970-01-01, in the Gregorian calendar: plain
// arithmetic, where the C library's conversion takes a process-wide lock for every stamp of
// every listed file.
void CivilFromDays(long long days, long long &year, int &month, int &day)
{
    days += 719468;  // from 0000-03-01, so that a leap day ends its year
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// Stamps are UTC: they never repeat an hour at a clock change, so an older file can never
// look newer. Times before 1980 read as 1980-01-01 00:00:00, times after 2107 as the last
// stamp the fields can hold.
void StampFromTime(const struct timespec &time, FDATE &date, FTIME &ftime)
{
    // Host time counts no leap seconds: every day has 86 400 of them.
    const long long seconds = time.tv_sec;
    const long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const long long ofDay = seconds - days * 86400;
    long long year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < kFirstYear) {
        SetDate(date, kFirstYear, 1, 1);
        SetTime(ftime, 0, 0, 0);
        return;
    }
    if (year > kLastYear) {
        SetDate(date, kLastYear, 12, 31);
        SetTime(ftime, 23, 59, 58);
        return;
    }
    SetDate(date, static_cast<int>(year), month, day);
    SetTime(ftime, static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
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
