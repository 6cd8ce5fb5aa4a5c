// Copies that are gone never block a target. A process stopped by SIGTERM, SIGHUP or SIGQUIT
// in the middle of a copy onto a FUSE mount ends it as Ctrl+C leaves it: its working file is
// removed, the old target is whole, and the process ends with 128 plus the signal; so do the
// window layer's client and the command line, which never says the abandoned copy as one that
// failed. Copies killed outright (SIGKILL, as by a power
// cut) leave their working files, and however many they leave, the next pass copies the
// target and clears them.
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "scratchmount.h"
#include "sharemount.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Environment;
using faults::Tree;

time_t Time(int hour)
{
    return testsupport::UtcTime(2024, 3, 8, hour, 0, 0);
}

// A first side one beside the directory srv, which a bindfs mount at m0 serves; f.bin newer
// on one, large enough to be written in many chunks.
class GoneCopies : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string privateMounts = testsupport::EnterPrivateMounts();
        if (std::string reason = m_share.Make(testsupport::ShareMount::Kind::Bindfs, m_root / "work", m_root / "srv",
                                              {m_root / "m0"});
            !reason.empty())
            GTEST_SKIP() << "bindfs cannot be mounted here: " << reason
                         << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
        testsupport::MakeDir(m_root / "one");
        testsupport::WriteFile(m_root / "one/f.bin", faults::Bytes(4 << 20, 1), Time(10));
        testsupport::WriteFile(m_root / "srv/f.bin", "the old target", Time(9));
        m_old = faults::Picture(m_root / "srv");
    }

    // The buffer copy writes 64 KiB at a time, each write a step that the copy is held at.
    Environment Drives() const
    {
        return {{"OS2_DRIVES", "C=" + m_root.path()}, {"FAULTS_ROOT", m_root.path()}, {"FAULTS_NO_COPY_RANGE", "1"}};
    }

    // What the mounted directory holds besides the target, as the server has it.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names;
        for (const auto &name : testsupport::ListDir(m_root / "srv"))
            if (name != "f.bin")
                names.push_back(name);
        return names;
    }

    // A pass after the others makes the copy, and nothing of theirs is left.
    void ExpectTheNextPassCopies()
    {
        ChildResult next = faults::RunPassChild({"C:\\ONE", "C:\\M0", "--option", "1"}, Drives(), false);
        ASSERT_EQ(next.Lines().size(), 2u) << faults::Describe(next);
        EXPECT_EQ(next.Lines()[0], "UM_FILECOPIED f.bin  copied  from C:\\ONE to C:\\M0");
        EXPECT_EQ(faults::Picture(m_root / "srv").at("f.bin"), faults::Picture(m_root / "one").at("f.bin"));
        EXPECT_EQ(Others(), std::vector<std::string>{});
    }

    testsupport::TempDir m_root;
    testsupport::ShareMount m_share;
    Tree m_old;
};

struct SignalRow {
    const char *name;
    int signal;
    bool commandLine;  // the program itself, else the window layer's client of the fault tests
};

const SignalRow kSignals[] = {
    {"TermWindowClient", SIGTERM, false}, {"HupWindowClient", SIGHUP, false}, {"QuitWindowClient", SIGQUIT, false},
    {"TermCommandLine", SIGTERM, true},   {"HupCommandLine", SIGHUP, true},   {"QuitCommandLine", SIGQUIT, true},
};

void PrintTo(const SignalRow &row, std::ostream *out)
{
    *out << row.name;
}

class TerminationTest : public GoneCopies, public testing::WithParamInterface<SignalRow> {};

// The signal comes while the copy is held at its second chunk; the copy is let go on chunk by
// chunk until the process has ended, which it does at the next chunk after it took the signal.
TEST_P(TerminationTest, EndsTheCopyAsCtrlCDoes)
{
    const SignalRow &row = GetParam();
    std::unique_ptr<faults::PausingPassChild> pass;
    if (row.commandLine)
        pass = std::make_unique<faults::PausingPassChild>(
            RECORD_PROGRAM, std::vector<std::string>{"-d", "first-to-second", m_root / "one", m_root / "m0"}, Drives(),
            "pwrite:*");
    else
        pass = std::make_unique<faults::PausingPassChild>(
            std::vector<std::string>{"C:\\ONE", "C:\\M0", "--option", "1"}, Drives(), "pwrite:*");
    ASSERT_EQ(pass->NextStop(), "pwrite 1");
    pass->GoOn();
    ASSERT_EQ(pass->NextStop(), "pwrite 2");
    ASSERT_EQ(kill(pass->Pid(), row.signal), 0);
    int chunks = 2;
    for (pass->GoOn(); !pass->NextStop().empty(); pass->GoOn())
        ++chunks;
    ChildResult ended = pass->Finish();
    EXPECT_TRUE(ended.exited) << faults::Describe(ended);
    EXPECT_EQ(ended.exitCode, 128 + row.signal) << faults::Describe(ended);
    EXPECT_LT(chunks, 64) << "the copy was finished";
    if (row.commandLine) {
        EXPECT_EQ(ended.errors.find("OSO0095"), std::string::npos) << "an abandoned copy said as a failure";
    }
    EXPECT_EQ(faults::Differences(m_old, faults::Picture(m_root / "srv")), "");
    ExpectTheNextPassCopies();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, testing::ValuesIn(kSignals),
                         [](const testing::TestParamInfo<SignalRow> &info) { return std::string(info.param.name); });

// Eight copies killed one after another in the middle (as many as a target once had working
// names for) each leave a working file; each copy writes under a name of its own and
// clears what the killed ones left, since their names tell processes of this machine that no
// longer live. The next pass copies the target.
TEST_F(GoneCopies, KilledCopiesNeverBlockATarget)
{
    for (int killed = 1; killed <= 8; ++killed) {
        faults::PausingPassChild pass({"C:\\ONE", "C:\\M0", "--option", "1"}, Drives(), "pwrite:2");
        ASSERT_EQ(pass.NextStop(), "pwrite 2") << "copy " << killed;
        pass.Kill();
        ASSERT_FALSE(Others().empty()) << "copy " << killed << " left no working file";
    }
    EXPECT_EQ(faults::Picture(m_root / "srv").at("f.bin"), m_old.at("f.bin"));
    ExpectTheNextPassCopies();
}

} // namespace
