// Text at the window layer's boundary: code page 437 bytes to Unicode and back, mnemonics,
// and copying texts out into callers' buffers.
#include "pm_private.h"

#include <cstring>

#include "os2/codepage.h"

namespace os2pm {

QString FromCp437(const char *psz)
{
    if (!psz)
        return QString();
    return FromCp437(psz, std::strlen(psz));
}

QString FromCp437(const char *pch, size_t cch)
{
    QString text;
    text.reserve(static_cast<qsizetype>(cch));
    for (size_t i = 0; i < cch; ++i) {
        // Where char is signed, a byte such as 0x82 would be negative; the cast keeps it in 128 to
        // 255.
        const char32_t ch = Os2Cp437ToUnicode(static_cast<UCHAR>(pch[i]));
        text.append(QString::fromUcs4(&ch, 1));
    }
    return text;
}

std::string ToCp437(const QString &text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    // Going through UCS-4 joins surrogate pairs, so a character outside the 16-bit range yields
    // one '?', not two.
    for (const char32_t ch : text.toUcs4()) {
        const LONG b = Os2UnicodeToCp437(ch);
        bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return bytes;
}

// Tells beforehand whether ToCp437 would have to put in a '?'.
bool IsCp437(const QString &text)
{
    for (const char32_t ch : text.toUcs4())
        if (Os2UnicodeToCp437(ch) < 0)
            return false;
    return true;
}

QString MnemonicText(const char *psz)
{
    QString text = FromCp437(psz);
    // Must come before the next step, or the '&' made from '~' would be doubled too: "~Cut &
    // Paste" becomes "&Cut && Paste".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('~'), QLatin1Char('&'));
    return text;
}

LONG CopyOut(const std::string &text, PCH buffer, LONG cchMax)
{
    if (!buffer || cchMax <= 0)
        return 0;
    // One byte is kept for the NUL: "Window" with cchMax 5 copies "Wind" and answers 4.
    const size_t n = std::min(text.size(), static_cast<size_t>(cchMax - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

} // namespace os2pm
