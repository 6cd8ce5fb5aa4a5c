// Tests of DosGetDateTime: the host's clock in the local time zone that TZ gives.
#include <os2.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace {

// The fields of a moment as the zone shows it, for a comparison with DosGetDateTime.
std::string Fields(int year, int month, int day, int hours, int minutes, int seconds, int timezone, int weekday)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d west %d day %d", year, month, day, hours, minutes,
                  seconds, timezone, weekday);
    return text;
}

std::string FieldsOf(time_t moment)
{
    struct tm local = {};
    localtime_r(&moment, &local);
    return Fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(-local.tm_gmtoff / 60), local.tm_wday);
}

// The answer lies between the clock read before and after it, in the zone's own time, and
// says how far west of UTC the zone lies.
TEST(DateTime, TheClockInTheLocalZone)
{
    struct Row {
        const char *tz;
        SHORT timezone;
    };
    const Row rows[] = {{"UTC0", 0}, {"<+0530>-5:30", -330}, {"<-03>3", 180}};
    for (const Row &row : rows) {
        setenv("TZ", row.tz, 1);
        tzset();
        const time_t before = time(nullptr);
        DATETIME now = {};
        ASSERT_EQ(DosGetDateTime(&now), NO_ERROR) << row.tz;
        const time_t after = time(nullptr);
        const std::string answered = Fields(now.year, now.month, now.day, now.hours, now.minutes, now.seconds,
                                            now.timezone, now.weekday);
        EXPECT_TRUE(answered == FieldsOf(before) || answered == FieldsOf(after))
            << row.tz << ": " << answered << ", the clock said " << FieldsOf(before);
        EXPECT_EQ(now.timezone, row.timezone) << row.tz;
        EXPECT_LT(now.hundredths, 100) << row.tz;
    }
    EXPECT_EQ(DosGetDateTime(nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace
