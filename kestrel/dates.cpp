// File stamp comparison to the minute.
#include <kestrel.h>

// CHECKDATES: compares two last-write stamps field by field (year, month, day, hours,
// minutes) as the unsigned numbers stored in them, without checking that they form a
// valid date; the seconds are not compared. Answers 0 when the first is older, 2 when it
// is newer, 1 when both are equal to the minute.
USHORT APIENTRY CHECKDATES(FDATE fdate1, FTIME ftime1, FDATE fdate2, FTIME ftime2)
{
    // Most significant field first: the first field that differs decides.
    const unsigned first[] = {fdate1.year, fdate1.month, fdate1.day, ftime1.hours, ftime1.minutes};
    const unsigned second[] = {fdate2.year, fdate2.month, fdate2.day, ftime2.hours, ftime2.minutes};
    for (unsigned i = 0; i < sizeof(first) / sizeof(first[0]); ++i) {
        if (first[i] < second[i])
            return DATES_FIRST_OLDER;
        if (first[i] > second[i])
            return DATES_FIRST_NEWER;
    }
    return DATES_SAME_MINUTE;
}
