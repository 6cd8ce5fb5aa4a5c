// Tests of the file stamp comparison to the minute.
#include <kestrel.h>

#include <gtest/gtest.h>

namespace {

// The fields are wider than the packed ones they end up in, and nothing checks them here. {44, 5,
// 1, 10, 30, 7} stands for 1 May 2024, 10:30:14, because twosecs counts in steps of two seconds.
struct Stamp {
    USHORT year; // counted from 1980, as stored
    USHORT month;
    USHORT day;
    USHORT hours;
    USHORT minutes;
    USHORT twosecs;
};

// The masks are the widths of the packed fields: seven bits of year, four of month, five of day.
// Impossible values such as month 15 pass through, which the unchecked-fields row needs.
FDATE DateOf(const Stamp &stamp)
{
    FDATE fdate{};
    fdate.year = stamp.year & 0x7F;
    fdate.month = stamp.month & 0x0F;
    fdate.day = stamp.day & 0x1F;
    return fdate;
}

// Five bits for twosecs let 31 through, although 29 is the last real value.
FTIME TimeOf(const Stamp &stamp)
{
    FTIME ftime{};
    ftime.hours = stamp.hours & 0x1F;
    ftime.minutes = stamp.minutes & 0x3F;
    ftime.twosecs = stamp.twosecs & 0x1F;
    return ftime;
}

struct DatesRow {
    const char *name;
    Stamp first;
    Stamp second;
    USHORT expected;
};

// Later fields carry extreme values so that a wrong order of comparison shows: 1 February 00:00
// must be newer than 31 January 23:59.
const DatesRow ROWS[] = {
    {"identical", {44, 5, 1, 10, 30, 7}, {44, 5, 1, 10, 30, 7}, DATES_SAME_MINUTE},
    {"seconds only", {44, 5, 1, 10, 30, 0}, {44, 5, 1, 10, 30, 29}, DATES_SAME_MINUTE},
    {"seconds only, swapped", {44, 5, 1, 10, 30, 29}, {44, 5, 1, 10, 30, 0}, DATES_SAME_MINUTE},
    {"last day of a year against the next", {43, 12, 31, 23, 59, 29}, {44, 1, 1, 0, 0, 0}, DATES_FIRST_OLDER},
    {"first day of a year against the last", {44, 1, 1, 0, 0, 0}, {43, 12, 31, 23, 59, 29}, DATES_FIRST_NEWER},
    {"ten o'clock against one minute before", {44, 5, 1, 10, 0, 0}, {44, 5, 1, 9, 59, 29}, DATES_FIRST_NEWER},
    {"one minute later", {44, 5, 1, 10, 30, 0}, {44, 5, 1, 10, 31, 0}, DATES_FIRST_OLDER},
    {"month before day", {44, 2, 1, 0, 0, 0}, {44, 1, 31, 23, 59, 29}, DATES_FIRST_NEWER},
    {"day before hours", {44, 5, 1, 23, 59, 29}, {44, 5, 2, 0, 0, 0}, DATES_FIRST_OLDER},
    {"largest year is unsigned", {127, 1, 1, 0, 0, 0}, {0, 12, 31, 23, 59, 29}, DATES_FIRST_NEWER},
    {"fields are not checked", {44, 15, 31, 31, 63, 0}, {44, 12, 31, 23, 59, 0}, DATES_FIRST_NEWER},
    {"zero fields", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 31}, DATES_SAME_MINUTE},
};

TEST(CheckDates, Table)
{
    for (const DatesRow &row : ROWS) {
        EXPECT_EQ(CHECKDATES(DateOf(row.first), TimeOf(row.first), DateOf(row.second), TimeOf(row.second)),
                  row.expected)
            << row.name;
    }
}

} // namespace
