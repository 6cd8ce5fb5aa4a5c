// The drive map: OS2_DRIVES read into a host directory per letter, or the reason it cannot be used.
#include "cpprivate.h"

namespace os2cp {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into the caller's text, not a copy. Text of blanks alone gives an empty
// view, which is how the callers recognise a missing letter, directory or entry.
std::string_view Trimmed(std::string_view text)
{
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string WithoutTrailingSlashes(std::string_view path)
{
    // Stops at one character so that the root stays "/": "/home/me//" becomes "/home/me" and "///"
    // becomes "/". RestBelow in drives.cpp expects a slash right after the root's text, so a root
    // that kept its trailing slash would not match the paths below it.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string Fault(std::string_view entry, std::string_view why)
{
    return "OS2_DRIVES: " + QuoteSetting(entry) + " " + std::string(why);
}

// Checks one entry, "letter=directory" with blanks allowed around both; answers the reason
// it is wrong, or an empty text with the drive (0 = A) and its directory.
std::string ReadEntry(std::string_view entry, int &drive, std::string &directory)
{
    // Splits at the first =, so the directory may hold more of them: "D=/a=b" maps D to "/a=b".
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos)
        return Fault(entry, "is not a drive mapping: write a drive letter, = and a directory, as in C=/home/me.");
    std::string_view letter = Trimmed(entry.substr(0, equals));
    std::string_view path = Trimmed(entry.substr(equals + 1));
    if (letter.empty())
        return Fault(entry, "gives no drive letter before the =.");
    char folded = FoldChar(letter[0]);
    if (letter.size() != 1 || folded < 'A' || folded > 'Z')
        return Fault(entry, "names " + QuoteSetting(letter) +
                                ", which is not a drive letter: a drive letter is one letter from A to Z.");
    if (path.empty())
        return Fault(entry, "gives no directory after the =.");
    if (path[0] != '/') {
        return Fault(entry, path[0] == '~' ? "names a directory that is not absolute: it must begin with / (~ is not "
                                             "expanded here)."
                                           : "names a directory that is not absolute: it must begin with /.");
    }
    // The outputs are written only after every check has passed; "c=/tmp/" gives drive 2 and
    // "/tmp".
    drive = folded - 'A';
    directory = WithoutTrailingSlashes(path);
    return {};
}

}  // namespace

std::string QuoteSetting(std::string_view text)
{
    // Counts bytes of the input, not of the result: an escaped byte takes four characters, so the
    // quoted text can be longer than this.
    constexpr size_t kShown = 60;
    static const char kHex[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i) {
        // Unsigned, because a negative char would give a negative index into kHex below.
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            quoted += static_cast<char>(byte);
        } else {
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0x0F];
        }
    }
    if (text.size() > kShown)
        quoted += "...";
    return quoted + "\"";
}

// Cuts the value at each semicolon and hands the pieces to ReadEntry in turn. The first fault ends
// the work and drops the drives mapped so far.
DriveMap ParseDriveMap(const char *value)
{
    DriveMap map;
    if (!value) {
        map.roots['C' - 'A'].emplace(1, '/');
        return map;
    }
    // The entry that mapped each drive, kept to quote both in a duplicate's fault. An empty view
    // means not mapped yet, since blank entries never get here.
    std::array<std::string_view, kDriveCount> mappedBy{};
    std::string_view rest = value;
    bool any = false;
    for (;;) {
        size_t end = rest.find(';');
        // For the last entry end is npos, and substr then takes all that is left.
        std::string_view entry = Trimmed(rest.substr(0, end));
        if (!entry.empty()) {
            int drive = 0;
            std::string directory;
            std::string fault = ReadEntry(entry, drive, directory);
            // The drive number means something only when ReadEntry found no fault, so that is
            // tested first.
            if (fault.empty() && !mappedBy[drive].empty()) {
                fault = "OS2_DRIVES: drive " + std::string(1, static_cast<char>('A' + drive)) + " is mapped twice, by " +
                        QuoteSetting(mappedBy[drive]) + " and by " + QuoteSetting(entry) + ".";
            }
            if (!fault.empty())
                return DriveMap{{}, std::move(fault)};
            mappedBy[drive] = entry;
            map.roots[drive] = std::move(directory);
            any = true;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // Reached by a value such as "" or " ; ", which is treated unlike an unset variable.
    if (!any) {
        return DriveMap{{},
                        "OS2_DRIVES is set but maps no drive: map at least one, as in C=/home/me, or leave it unset "
                        "to reach the whole file system as drive C."};
    }
    return map;
}

}  // namespace os2cp
