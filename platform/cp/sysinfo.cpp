// System information and the hard-error setting: DosQSysInfo, DosError.
#include "cpprivate.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace os2cp {

namespace {

constexpr USHORT kDefaultMaxPath = 260;
constexpr long kLeastMaxPath = 16;
// Three times the length must still fit a 16-bit size (list line buffers).
constexpr long kGreatestMaxPath = 21845;

USHORT ReadMaxPath()
{
    const char *value = std::getenv("OS2_MAXPATH");
    if (!value || !*value)
        return kDefaultMaxPath;
    char *end = nullptr;
    errno = 0;
    long length = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || length < kLeastMaxPath || length > kGreatestMaxPath)
        return kDefaultMaxPath;
    return static_cast<USHORT>(length);
}

}  // namespace

// Read once, at the first use: the value must not change under buffers already sized by it.
USHORT MaxPathLength()
{
    static const USHORT length = ReadMaxPath();
    return length;
}

}  // namespace os2cp

namespace {

// The process's hard-error setting; nothing else reads it, as there are no pop-ups.
std::atomic<bool> g_hardErrors{true};

}  // namespace

// Answers system values; index 0 is the maximum path length in bytes, terminating zero
// included: 260, or OS2_MAXPATH when that lies between 16 and 21845. It is written as a
// USHORT, so the buffer must hold at least two bytes.
USHORT APIENTRY DosQSysInfo(USHORT usIndex, PVOID pBuf, USHORT cbBuf)
{
    if (usIndex != Q_MAX_PATH_LENGTH || !pBuf || cbBuf < sizeof(USHORT))
        return ERROR_INVALID_PARAMETER;
    USHORT length = os2cp::MaxPathLength();
    std::memcpy(pBuf, &length, sizeof length);
    return NO_ERROR;
}

// Turns hard-error pop-ups off (0) or on (1). There are no pop-ups on this platform:
// drive errors always come back as codes, so the setting is only remembered.
USHORT APIENTRY DosError(USHORT fEnable)
{
    if (fEnable != HARDERROR_DISABLE && fEnable != HARDERROR_ENABLE)
        return ERROR_INVALID_PARAMETER;
    g_hardErrors.store(fEnable == HARDERROR_ENABLE, std::memory_order_relaxed);
    return NO_ERROR;
}
