// The program itself started where no display answers (no DISPLAY, no QT_QPA_PLATFORM): it
// says on standard error why it cannot start, and with sound settings the ways on, and ends
// with status 1, never with an abort.
#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

// Starts the built program as a child once per table row, with the display variables and the
// platform choice emptied, and compares its exit status and both output streams with the row. A
// row varies only the two settings and the expected error lines, so a new case needs just a table
// entry.
struct NoDisplayRow {
    const char *name;
    const char *drives;  // OS2_DRIVES
    const char *maxPath; // OS2_MAXPATH, "" for unset
    // Compared whole and in order, so one extra line on standard error fails the row.
    std::vector<std::string> errors;
};

// The rows with a bad setting expect no line about the window system: the settings must be judged
// before a display is sought. 99999 fails because it exceeds 21845.
const NoDisplayRow kRows[] = {
    {"BadDriveMap", "C=/tmp;D=relative/dir", "",
     {"Synchronize Directories: OS2_DRIVES: \"D=relative/dir\" names a directory that is not absolute: it must begin "
      "with /.",
      "Synchronize Directories: The program does not start until the settings are mended."}},
    {"BadMaxPath", "C=/tmp", "99999",
     {"Synchronize Directories: OS2_MAXPATH: \"99999\" is not a maximum path length: give a whole number from 16 to "
      "21845.",
      "Synchronize Directories: The program does not start until the settings are mended."}},
    {"SoundSettings", "C=/tmp", "",
     {"Synchronize Directories: the window system cannot be started.",
      "Synchronize Directories: start it in a desktop session, or under xvfb-run, or give it two directories to "
      "synchronize them from the command line (record --help says how)."}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type.
void PrintTo(const NoDisplayRow &row, std::ostream *out)
{
    *out << row.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplayRow> {};

TEST_P(NoDisplayTest, SaysWhyOnStandardErrorAndEnds)
{
    const NoDisplayRow &row = GetParam();
    testsupport::TempDir profiles;
    faults::ChildResult result = faults::RunChild(RECORD_PROGRAM, {},
                                                  {{"DISPLAY", ""},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", ""},
                                                   {"OS2_DRIVES", row.drives},
                                                   {"OS2_MAXPATH", row.maxPath},
                                                   {"USER_INI", profiles / "user.ini"},
                                                   {"SYSTEM_INI", profiles / "system.ini"}});
    // An abort ends a process by a signal, without an exit status, hence the separate check.
    EXPECT_TRUE(result.exited) << faults::Describe(result);
    EXPECT_EQ(result.exitCode, 1) << faults::Describe(result);
    EXPECT_EQ(faults::SplitLines(result.errors), row.errors);
    EXPECT_EQ(result.output, "");
}

// The row's name becomes the test's suffix, as in
// Start/NoDisplayTest.SaysWhyOnStandardErrorAndEnds/BadMaxPath, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Start, NoDisplayTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<NoDisplayRow> &info) { return std::string(info.param.name); });

} // namespace
