// Tests of the drive map: which values of OS2_DRIVES map which drives, and the reason given
// for each value that cannot be used, after which no drive is reachable at all.
#include <os2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// A value of OS2_DRIVES with the outcome it must have. A row with a fault has map 0, because one
// bad entry makes the whole map unusable instead of dropping that entry alone.
struct MapRow {
    const char *name;
    const char *value;  // null: unset; "@" stands for the temporary directory
    const char *fault;  // null: the map can be used
    ULONG map;          // the drives mapped
};

// Drive A is bit 0 of the map, so C is bit 2; a map of C and E is 4 + 16 = 20.
constexpr ULONG C = 1UL << 2;
constexpr ULONG D = 1UL << 3;
constexpr ULONG E = 1UL << 4;

// A fault quotes just the entries concerned: for C=@/a;D=data that is D=data. Empty entries are
// skipped, but a value left with no entry at all is a fault, unlike an unset variable.
const MapRow kMapRows[] = {
    {"unset_maps_the_host_root_as_C", nullptr, nullptr, C},
    {"lower_case_letter", "c=@/a", nullptr, C},
    {"blanks_around_entries_letters_and_directories", " C = @/a ;\tD=@/b\t", nullptr, C | D},
    {"empty_entries_and_a_trailing_separator", ";C=@/a;;D=@/b;", nullptr, C | D},
    {"trailing_slashes", "C=@/a//", nullptr, C},
    {"missing_directory_is_kept", "C=@/a;E=@/gone", nullptr, C | E},
    {"no_directory", "C=", "OS2_DRIVES: \"C=\" gives no directory after the =.", 0},
    {"two_letters", "CC=/x",
     "OS2_DRIVES: \"CC=/x\" names \"CC\", which is not a drive letter: a drive letter is one letter from A to Z.", 0},
    {"relative_directory", "C=relative/dir",
     "OS2_DRIVES: \"C=relative/dir\" names a directory that is not absolute: it must begin with /.", 0},
    {"tilde_is_not_expanded", "C=~/docs",
     "OS2_DRIVES: \"C=~/docs\" names a directory that is not absolute: it must begin with / (~ is not expanded "
     "here).",
     0},
    {"digit_for_a_letter", "1=/tmp",
     "OS2_DRIVES: \"1=/tmp\" names \"1\", which is not a drive letter: a drive letter is one letter from A to Z.", 0},
    {"no_letter", "=/tmp", "OS2_DRIVES: \"=/tmp\" gives no drive letter before the =.", 0},
    {"no_equals_sign", "C:/tmp",
     "OS2_DRIVES: \"C:/tmp\" is not a drive mapping: write a drive letter, = and a directory, as in C=/home/me.", 0},
    {"letter_given_twice_in_either_case", "C=@/a;D=@/b;c=@/b",
     "OS2_DRIVES: drive C is mapped twice, by \"C=@/a\" and by \"c=@/b\".", 0},
    {"one_bad_entry_maps_no_drive", "C=@/a;D=data", "OS2_DRIVES: \"D=data\" names a directory that is not absolute: it "
                                                    "must begin with /.",
     0},
    {"empty_value", "",
     "OS2_DRIVES is set but maps no drive: map at least one, as in C=/home/me, or leave it unset to reach the whole "
     "file system as drive C.",
     0},
    {"separators_and_blanks_only", " ; ;",
     "OS2_DRIVES is set but maps no drive: map at least one, as in C=/home/me, or leave it unset to reach the whole "
     "file system as drive C.",
     0},
    {"bytes_beyond_ascii_are_shown_as_codes", "C=caf\xC3\xA9\x01",
     "OS2_DRIVES: \"C=caf\\xC3\\xA9\\x01\" names a directory that is not absolute: it must begin with /.", 0},
    {"a_long_entry_is_cut", "C=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "OS2_DRIVES: \"C=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" names a directory that is not "
     "absolute: it must begin with /.",
     0},
};

// GoogleTest finds this through the type's namespace and shows the row's name when a test fails,
// in place of the raw bytes of the struct.
void PrintTo(const MapRow &row, std::ostream *out)
{
    *out << row.name;
}

// Expands each @ to temp. Values and fault texts both go through here, because a fault quotes the
// entry as it was set, with the real directory in it.
std::string WithTemp(const char *text, const std::string &temp)
{
    std::string out;
    for (const char *pch = text; *pch; ++pch) {
        if (*pch == '@')
            out += temp;
        else
            out += *pch;
    }
    return out;
}

class DriveMapRows : public testing::TestWithParam<MapRow> {};

TEST_P(DriveMapRows, MapsTheDrivesOrSaysWhy)
{
    const MapRow &row = GetParam();
    TempDir temp;
    MakeDir(temp / "a/Sub");
    MakeDir(temp / "b");
    // The pointer is tested, not the text: the row with "" sets the variable to an empty string
    // and expects a fault.
    if (row.value)
        setenv("OS2_DRIVES", WithTemp(row.value, temp.path()).c_str(), 1);
    else
        unsetenv("OS2_DRIVES");
    unsetenv("OS2_MAXPATH");
    ChangeHostDirectory(temp.path());

    GuardedBuffer text(512);
    const std::string fault = row.fault ? WithTemp(row.fault, temp.path()) : "";
    EXPECT_EQ(Os2QuerySettingsFault(text.data(), USHORT(text.size())), row.fault ? ERROR_INVALID_DATA : NO_ERROR);
    EXPECT_EQ(text.Text(), fault);
    // The byte after the terminating null must be untouched. Without a fault the text is empty, so
    // the null is at index 0 and index 1 is checked.
    EXPECT_EQ(text[fault.size() + 1], kSentinel);

    USHORT drive = 0;
    // Starting with all bits set shows that a map of 0 was written by the call, which succeeds
    // even when the map cannot be used.
    ULONG map = 0xFFFFFFFF;
    ASSERT_EQ(DosQCurDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(map, row.map);
    if (row.map == 0) {
        // Nothing is reachable: neither the host's root nor any directory of the map.
        char path[] = "C:\\";
        EXPECT_EQ(DosChDir(path, 0), ERROR_INVALID_DRIVE);
        char buffer[64];
        USHORT size = sizeof buffer;
        EXPECT_EQ(DosQCurDir(0, buffer, &size), ERROR_INVALID_DRIVE);
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF found;
        USHORT count = 1;
        char pattern[] = "C:\\*";
        EXPECT_EQ(DosFindFirst(pattern, &hdir, FILE_DIRECTORY, &found, sizeof found, &count, 0), ERROR_INVALID_DRIVE);
    } else if (row.value && (row.map & C)) {
        // Drive C is the directory a, whatever blanks and slashes surround it.
        char path[] = "C:\\SUB";
        // Only directory a holds Sub, so success shows that C leads there and that case is
        // ignored. The unset row is left out, as its drive C is the host root.
        EXPECT_EQ(DosChDir(path, 0), NO_ERROR);
    }
    if (row.map & E) {
        char path[] = "E:\\";
        // The directory gone is not created, yet its letter stays in the map, so the drive is not
        // ready rather than invalid.
        EXPECT_EQ(DosChDir(path, 0), ERROR_NOT_READY);
    }
}

// Row names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DriveMap, DriveMapRows, testing::ValuesIn(kMapRows),
                         [](const testing::TestParamInfo<MapRow> &info) { return std::string(info.param.name); });

}  // namespace
