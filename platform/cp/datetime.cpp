// The date and time of day: DosGetDateTime.
#include "cpprivate.h"

#include <ctime>

using namespace os2cp;

// The host's clock in its local time zone, to the hundredth of a second.
USHORT APIENTRY DosGetDateTime(PDATETIME pdt)
{
    if (!pdt)
        return ERROR_INVALID_PARAMETER;
    struct timespec now = {};
    struct tm local = {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &local))
        return ERROR_INVALID_FUNCTION;
    pdt->hours = static_cast<UCHAR>(local.tm_hour);
    pdt->minutes = static_cast<UCHAR>(local.tm_min);
    pdt->seconds = static_cast<UCHAR>(local.tm_sec);
    pdt->hundredths = static_cast<UCHAR>(now.tv_nsec / 10000000);
    pdt->day = static_cast<UCHAR>(local.tm_mday);
    pdt->month = static_cast<UCHAR>(local.tm_mon + 1);
    pdt->year = static_cast<USHORT>(local.tm_year + 1900);
    pdt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
    pdt->weekday = static_cast<UCHAR>(local.tm_wday);
    return NO_ERROR;
}
