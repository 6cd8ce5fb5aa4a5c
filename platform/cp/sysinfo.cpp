// System information, the check of the settings and the hard-error setting: DosQSysInfo,
// Os2QueryMaxPath, Os2QuerySettingsFault, DosError.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace os2cp {

namespace {

constexpr USHORT kDefaultMaxPath = 260;
constexpr long kLeastMaxPath = 16;
// Three times the length must still fit a 16-bit size (list line buffers).
constexpr long kGreatestMaxPath = 21845;

struct MaxPathSetting {
    USHORT length = kDefaultMaxPath;
    std::string fault;
};

// Reads OS2_MAXPATH: a whole number, blanks around it allowed. Unset or empty, the length
// is 260; a value that is not a number in range keeps 260 and is reported at start-up.
MaxPathSetting ReadMaxPath()
{
    const char *value = std::getenv("OS2_MAXPATH");
    std::string_view text = value ? value : "";
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    std::string_view digits = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    bool ok = digits.find_first_not_of("0123456789") == std::string_view::npos;
    long length = 0;
    for (size_t i = 0; ok && i < digits.size() && length <= kGreatestMaxPath; ++i)
        length = length * 10 + (digits[i] - '0');
    if (!ok || length < kLeastMaxPath || length > kGreatestMaxPath) {
        return {kDefaultMaxPath, "OS2_MAXPATH: " + QuoteSetting(text) +
                                     " is not a maximum path length: give a whole number from 16 to 21845."};
    }
    return {static_cast<USHORT>(length), {}};
}

const MaxPathSetting &MaxPath()
{
    static const MaxPathSetting setting = ReadMaxPath();
    return setting;
}

}  // namespace

// Read once, at the first use: the value must not change under buffers already sized by it.
USHORT MaxPathLength()
{
    return MaxPath().length;
}

const std::string &MaxPathFault()
{
    return MaxPath().fault;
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

// Answers the maximum path length that DosQSysInfo index 0 answers; see os2/extensions.h.
USHORT APIENTRY Os2QueryMaxPath(VOID)
{
    return os2cp::MaxPathLength();
}

// Answers whether the settings from the environment can be used: 0, or 13 with one line for
// each setting at fault (the drive map first), the lines separated by a line feed. The text
// is cut to the buffer and always terminated; a null buffer or a size of 0 asks for the
// answer alone.
USHORT APIENTRY Os2QuerySettingsFault(PSZ pszText, USHORT cbText)
{
    std::string text = os2cp::DriveMapFault();
    const std::string &maxPath = os2cp::MaxPathFault();
    if (!maxPath.empty())
        text += (text.empty() ? "" : "\n") + maxPath;
    if (pszText && cbText > 0) {
        size_t length = std::min(text.size(), static_cast<size_t>(cbText - 1));
        std::memcpy(pszText, text.data(), length);
        pszText[length] = '\0';
    }
    return text.empty() ? NO_ERROR : ERROR_INVALID_DATA;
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
