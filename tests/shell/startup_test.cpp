// Start-up: the main window refuses to exist with a half-made job record, and the program
// refuses to start on settings that the platform cannot use.
#include "shellfixture.h"

#include <sys/stat.h>

#include "stderrcapture.h"

namespace {

using namespace shelltest;

// The n-th allocation of the start-up fails: the four path buffers, the report buffer and
// the stack block of the job, then the two buffers of the defaults.
class StartupFailureTest : public ShellFixture, public ::testing::WithParamInterface<ULONG> {};

TEST_P(StartupFailureTest, SaysWhatFailedAndReleasesWhatItTook)
{
    ULONG cLive = Os2HeapLiveBlocks();
    Os2HeapFailAt(GetParam());
    EXPECT_NE(STARTRECORD(&app), 0);
    Os2HeapFailAt(0);
    EXPECT_EQ(app.hwndFrame, NULLHANDLE);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MessageText(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM));
    EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
    EXPECT_EQ(Os2HeapLiveBlocks(), cLive);
}

INSTANTIATE_TEST_SUITE_P(EveryBuffer, StartupFailureTest, ::testing::Range(ULONG(1), ULONG(9)));

struct SettingsRow {
    const char *name;
    const char *drives;  // OS2_DRIVES
    const char *maxPath; // OS2_MAXPATH, null: unset
    std::vector<std::string> reasons;
};

const SettingsRow kSettingsRows[] = {
    {"RelativeDirectory", "C=/tmp;D=relative/dir", nullptr,
     {"OS2_DRIVES: \"D=relative/dir\" names a directory that is not absolute: it must begin with /."}},
    {"LetterTwice", "C=/tmp;c=/var", nullptr, {"OS2_DRIVES: drive C is mapped twice, by \"C=/tmp\" and by \"c=/var\"."}},
    {"MaxPathOutOfRange", "C=/tmp", "5",
     {"OS2_MAXPATH: \"5\" is not a maximum path length: give a whole number from 16 to 21845."}},
    {"Both", "C=", "70000",
     {"OS2_DRIVES: \"C=\" gives no directory after the =.",
      "OS2_MAXPATH: \"70000\" is not a maximum path length: give a whole number from 16 to 21845."}},
};

void PrintTo(const SettingsRow &row, std::ostream *out)
{
    *out << row.name;
}

class BadSettingsTest : public ShellFixture, public ::testing::WithParamInterface<SettingsRow> {};

// Every reason goes to standard error, then into one box; no main window is made and nothing
// is left taken.
TEST_P(BadSettingsTest, SaysWhyAndStartsNothing)
{
    const SettingsRow &row = GetParam();
    setenv("OS2_DRIVES", row.drives, 1);
    if (row.maxPath) {
        setenv("OS2_MAXPATH", row.maxPath, 1);
    }
    const std::string refusal = "The program does not start until the settings are mended.";
    ULONG cLive = Os2HeapLiveBlocks();
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        EXPECT_NE(STARTRECORD(&app), 0);
        errors = capture.Lines();
    }
    EXPECT_EQ(app.hwndFrame, NULLHANDLE);
    std::vector<std::string> expectedErrors;
    std::string expectedBox;
    for (const std::string &reason : row.reasons) {
        expectedErrors.push_back("Synchronize Directories: " + reason);
        expectedBox += (expectedBox.empty() ? "" : "\n") + reason;
    }
    expectedErrors.push_back("Synchronize Directories: " + refusal);
    // They come first, before the window system starts (and may add lines of its own).
    errors.resize(std::min(errors.size(), expectedErrors.size()));
    EXPECT_EQ(errors, expectedErrors);
    std::vector<pmt::MessageBoxRecord> boxes = pmt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expectedBox + "\n\n" + refusal);
    EXPECT_EQ(boxes[0].caption, "Synchronize Directories");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Os2HeapLiveBlocks(), cLive);
}

INSTANTIATE_TEST_SUITE_P(Settings, BadSettingsTest, ::testing::ValuesIn(kSettingsRows),
                         [](const ::testing::TestParamInfo<SettingsRow> &info) { return std::string(info.param.name); });

} // namespace

namespace {

using namespace shelltest;

// A user profile that is a FIFO (or any other file that is not a regular one) is never read,
// which would block the start for ever, nor replaced: the program starts on its built-in
// defaults, a save leaves the FIFO as it is, and standard error hears of it once.
TEST_F(ShellFixture, AProfileThatIsAFifoIsIgnoredAndSaidOnce)
{
    const std::string profile = profiles / "user.ini";
    ASSERT_EQ(mkfifo(profile.c_str(), 0600), 0);
    std::vector<std::string> errors;
    {
        testsupport::StderrCapture capture;
        Start();
        // The second opening shows the path as the first OK accepted it.
        for (const char *pszPath : {"C:\\", "C:\\"}) {
            pmt::OnDialog([pszPath](HWND hwndDlg, USHORT idDlg) {
                EXPECT_EQ(idDlg, IDD_DEFAULTS);
                EXPECT_EQ(ItemText(hwndDlg, IDC_PATTERN), "*.SYC");
                EXPECT_EQ(ItemText(hwndDlg, IDC_PATH), pszPath);
                EXPECT_EQ(CheckedDirection(hwndDlg), IDC_BOTHDIRECTIONS);
                EXPECT_EQ(Checked(hwndDlg, IDC_SAVEDEFAULTS), 1);
                Click(hwndDlg, IDB_OK);
            });
            Command(IDM_DEFAULTS);
        }
        errors = capture.Lines();
    }
    EXPECT_TRUE(pmt::MessageBoxes().empty());
    struct stat status;
    ASSERT_EQ(lstat(profile.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    std::vector<std::string> said;
    for (const std::string &line : errors) {
        if (line.find("profile") != std::string::npos) {
            said.push_back(line);
        }
    }
    EXPECT_EQ(said, (std::vector<std::string>{std::string(program_invocation_short_name) + ": the user profile " +
                                              profile + " is a FIFO, not a regular file; it is ignored: nothing is "
                                                        "read from it or saved to it."}));
}

} // namespace
