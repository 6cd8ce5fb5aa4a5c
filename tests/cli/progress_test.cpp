// The copy under way as the command line shows it: on a terminal, a status line of standard
// error with the name, the bytes, the percent and the rate, taken away before the copy's own
// line; never into a pipe, not even with --progress, and never with --no-progress.
#include <string>

#include "clifixture.h"

using namespace clitest;

namespace {

class ProgressTest : public CommandLineTest {
protected:
    // A small file and a large one on the first side and three empty sides to copy them to;
    // the buffer copy writes the small one at once and the large one 64 KiB at a time, each
    // write a step at which a copy can be held.
    void SetUp() override
    {
        faults::LayOut(m_root.path(), {{"A.TXT", true, "small", kOld, false, "", 0},
                                       {"BIG.BIN", true, faults::Bytes(4 << 20, 3), kOld, false, "", 0}});
        for (const char *side : {"three", "four"})
            testsupport::MakeDir(m_root / side);
    }

    Environment Held() const
    {
        return With({{"FAULTS_ROOT", m_root.path()}, {"FAULTS_NO_COPY_RANGE", "1"}});
    }
};

// Three passes are held after the first 64 KiB of the large copy: into a pipe with
// --progress, on a terminal with --no-progress, and on a terminal as it comes. Once the last
// of them, started after the other two, shows its status line, the others have been under way
// longer and had every chance to show theirs; they show none. The line shows the copy under
// way, not the small one staged before it in its group and waiting for the group's flush; it
// is taken away before the group's lines.
TEST_F(ProgressTest, OnATerminalTheCopyUnderWayIsShownAndNeverInAPipe)
{
    faults::PausingPassChild piped(RECORD_PROGRAM, {"--progress", "-d", "first-to-second", "C:\\ONE", "C:\\TWO"},
                                   Held(), "pwrite:3");
    ASSERT_EQ(piped.NextStop(), "pwrite 3");
    faults::PausePipes quietPauses("pwrite:3");
    Terminal quiet({"--no-progress", "-d", "first-to-second", "C:\\ONE", "C:\\THREE"}, Held(), &quietPauses);
    ASSERT_EQ(quietPauses.NextStop(), "pwrite 3");
    faults::PausePipes shownPauses("pwrite:3");
    Terminal shown({"-d", "first-to-second", "C:\\ONE", "C:\\FOUR"}, Held(), &shownPauses);
    ASSERT_EQ(shownPauses.NextStop(), "pwrite 3");
    ASSERT_TRUE(shown.ReadUntil("\rBIG.BIN  64.0 KiB of 4.0 MiB  1%  ")) << shown.Seen();
    ASSERT_TRUE(shown.ReadUntil("/s")) << shown.Seen();

    shownPauses.Release();
    EXPECT_EQ(shown.Finish(), 0) << shown.Seen();
    const std::string erased = "\r" + std::string(79, ' ') + "\r";
    EXPECT_NE(shown.Seen().find(erased + Line("A.TXT", "copied", "C:\\ONE", "C:\\FOUR") + "\r\n" +
                                Line("BIG.BIN", "copied", "C:\\ONE", "C:\\FOUR") + "\r\n"),
              std::string::npos)
        << "the status line is taken away before the copy's line:\n"
        << shown.Seen();

    ChildResult pipedResult = piped.Finish();
    EXPECT_EQ(pipedResult.exitCode, 0) << faults::Describe(pipedResult);
    EXPECT_EQ(pipedResult.errors, "record: --progress: standard error is not a terminal, so the copy under way is "
                                  "not shown there.\n");
    quietPauses.Release();
    EXPECT_EQ(quiet.Finish(), 0) << quiet.Seen();
    for (const std::string &seen : {pipedResult.output, quiet.Seen()}) {
        EXPECT_EQ(seen.find(" of 4.0 MiB"), std::string::npos) << seen;
        EXPECT_NE(seen.find("BIG.BIN  copied  from C:\\ONE to C:\\"), std::string::npos) << seen;
    }
}

} // namespace
