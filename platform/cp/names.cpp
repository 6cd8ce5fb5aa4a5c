// The name rules: folding, order, matching and what can be named; Os2CompareNames, Os2FoldCase, Os2MatchName.
#include "cpprivate.h"

#include <cstring>

#include <os2/codepage.h>
#include <os2/extensions.h>

#include <algorithm>
#include <array>

namespace os2cp {

char FoldChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char &ch : folded)
        ch = FoldChar(ch);
    return folded;
}

// The terminating zero comes before every other byte, so a name comes before the longer
// names that it begins.
int CompareFolded(PCSZ a, PCSZ b)
{
    for (;; ++a, ++b) {
        auto x = static_cast<unsigned char>(FoldChar(*a));
        auto y = static_cast<unsigned char>(FoldChar(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == '\0')
            return 0;
    }
}

bool NameLess(PCSZ a, PCSZ b)
{
    const int folded = CompareFolded(a, b);
    return folded != 0 ? folded < 0 : std::strcmp(a, b) < 0;
}

bool NameLess(const std::string &a, const std::string &b)
{
    return NameLess(a.c_str(), b.c_str());
}

// The wider fold of the file systems that fold letters beyond a to z. It is no rule of the
// platform's and stays apart from it: resolution asks for it only to follow such a file
// system.

namespace {

// For each byte, the byte of its upper case where both cases of a letter beyond a to z are
// in the code page: the Latin-1 and Greek small letters lie 0x20 above their capitals (the
// division sign, y with diaeresis and the final sigma are no such pairs).
struct CasePairs {
    std::array<UCHAR, 256> upper{};
    std::array<bool, 256> paired{};
};

const CasePairs &CasePairsOfTheCodePage()
{
    static const CasePairs pairs = [] {
        CasePairs table;
        for (int byte = 0; byte < 256; ++byte)
            table.upper[byte] = static_cast<UCHAR>(byte);
        for (int byte = 0x80; byte < 256; ++byte) {
            const uint32_t ch = Os2Cp437ToUnicode(static_cast<UCHAR>(byte));
            const bool latin = ch >= 0x00E0 && ch <= 0x00FE && ch != 0x00F7;
            const bool greek = ch >= 0x03B1 && ch <= 0x03C9 && ch != 0x03C2;
            if (!latin && !greek)
                continue;
            const LONG capital = Os2UnicodeToCp437(ch - 0x20);
            if (capital < 0)
                continue;
            table.upper[byte] = static_cast<UCHAR>(capital);
            table.paired[byte] = table.paired[capital] = true;
        }
        return table;
    }();
    return pairs;
}

}  // namespace

bool FoldEveryCase(std::string_view cp437, std::string &folded)
{
    const CasePairs &pairs = CasePairsOfTheCodePage();
    folded.clear();
    bool beyond = false;
    for (char ch : cp437)
        beyond = beyond || pairs.paired[static_cast<UCHAR>(ch)];
    if (!beyond)
        return false;
    folded.reserve(cp437.size());
    for (char ch : cp437)
        folded += static_cast<char>(pairs.upper[static_cast<UCHAR>(FoldChar(ch))]);
    return true;
}

namespace {

bool MatchFrom(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

// `*` and `?` match case-insensitively. A pattern ending in ".*" also matches the names
// without an extension, so that "*.*" matches every name, as users of the platform expect.
bool MatchPattern(std::string_view pattern, std::string_view name)
{
    if (MatchFrom(pattern, name))
        return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool IsWildcard(std::string_view component)
{
    return std::any_of(component.begin(), component.end(), [](char ch) { return ch == '*' || ch == '?'; });
}

// A slash would split the name in the host; backslash is the platform's separator.
bool IsUnnameable(std::string_view component)
{
    return std::any_of(component.begin(), component.end(), [](char ch) { return ch == '/' || ch == '\\'; });
}

bool NameableHostName(std::string_view hostName, std::string &cp437)
{
    if (!Utf8ToCp437(hostName, cp437))
        return false;
    return cp437.size() <= kMaxComponent && !IsWildcard(cp437) && !IsUnnameable(cp437);
}

}  // namespace os2cp

// Answers whether a name matches a search pattern by the rule that the searches list by,
// so that a caller that filters names judges them as a search would have.
BOOL APIENTRY Os2MatchName(PCSZ pszPattern, PCSZ pszName)
{
    if (!pszPattern || !pszName)
        return FALSE;
    return os2cp::MatchPattern(pszPattern, pszName) ? TRUE : FALSE;
}

// Compares by the platform's fold and order (CompareFolded), so that a caller that pairs or
// sorts names judges them as resolution and searches do.
SHORT APIENTRY Os2CompareNames(PCSZ psz1, PCSZ psz2)
{
    return static_cast<SHORT>(os2cp::CompareFolded(psz1 ? psz1 : "", psz2 ? psz2 : ""));
}

// Folds in place by the platform's rule (FoldChar).
VOID APIENTRY Os2FoldCase(PSZ psz)
{
    for (; psz && *psz != '\0'; ++psz)
        *psz = os2cp::FoldChar(*psz);
}
