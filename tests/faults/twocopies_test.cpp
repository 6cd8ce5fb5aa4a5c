// Two passes that copy onto one target at once, as two windows or two machines on one share
// do, each held by the kill-point library at a chosen step while the other goes on. Every
// copy writes a working file under a name of its own and places only that, so the target is
// always one whole file; a copy that finds the target changed under it leaves it alone; what
// a killed copy left is cleared by the next copy into the directory, on a share as on a local
// disk, and nothing else that merely looks like a working file is ever removed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Environment;
using faults::Tree;

const Environment kNamedFiles = {{"FAULTS_NO_TMPFILE", "1"}, {"FAULTS_NO_COPY_RANGE", "1"}};

// f.bin on three sides: ONE's and OTHER's are both newer than TWO's, OTHER's the newest.
// Each is large enough to be written in several chunks.
class TwoCopies : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MakeDir(m_root / "one");
        testsupport::MakeDir(m_root / "other");
        testsupport::MakeDir(m_root / "two");
        testsupport::WriteFile(m_root / "one/f.bin", faults::Bytes(200 * 1024, 1), Time(10));
        testsupport::WriteFile(m_root / "other/f.bin", faults::Bytes(200 * 1024, 2), Time(11));
        testsupport::WriteFile(m_root / "two/f.bin", "the old target", Time(9));
        m_initial = faults::Picture(m_root.path());
    }

    static time_t Time(int hour) { return testsupport::UtcTime(2022, 4, 5, hour, 0, 0); }

    Environment Drives(const Environment &extra) const
    {
        Environment environment{{"OS2_DRIVES", "C=" + m_root.path()}, {"FAULTS_ROOT", m_root.path()}};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    // A pass that copies the file of side ("ONE" or "OTHER") onto TWO.
    static std::vector<std::string> OntoTwo(const std::string &side)
    {
        return {"C:\\" + side, "C:\\TWO", "--option", "1"};
    }

    static std::string Copied(const std::string &side)
    {
        return "UM_FILECOPIED f.bin  copied  from C:\\" + side + " to C:\\TWO";
    }

    // Names in TWO besides f.bin.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names;
        for (const auto &name : testsupport::ListDir(m_root / "two"))
            if (name != "f.bin")
                names.push_back(name);
        return names;
    }

    testsupport::TempDir m_root;
    Tree m_initial;
};

// The notifications of a pass that made or refused the one copy.
void ExpectOneCopy(const ChildResult &result, const std::string &line)
{
    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 2u) << faults::Describe(result);
    EXPECT_EQ(lines[0], line);
    EXPECT_EQ(lines[1].rfind("UM_SYNCHDONE", 0), 0u) << lines[1];
}

struct TwoCopiesRow {
    const char *name;
    Environment environment;   // of both passes
    const char *firstStop;     // where the pass from ONE is held
    const char *secondStop;    // where the pass from OTHER is then held; null: it runs whole
    bool killSecond;           // the second is killed where it was held
    const char *firstOutcome;  // the first pass's notification
    const char *secondOutcome; // the second's, unless it is killed
    const char *winner;        // the side whose file TWO holds in the end
};

const TwoCopiesRow kRows[] = {
    // The first renames its file while the second writes into its own: the second's half
    // file never becomes the target, not even once the second is killed.
    {"PlacesItsOwnWhileTheOtherWrites", kNamedFiles, "renameat:1", "pwrite:2", true, nullptr, nullptr, "one"},
    // The second runs whole while the first writes: the first keeps its working file,
    // then finds the target changed and leaves it alone.
    {"TheOtherRunsWholeMeanwhile", kNamedFiles, "pwrite:2", nullptr, false, "UM_COPYFAILED 8102", nullptr, "other"},
    // Both unnamed files are done; the first holds a working name, the second waits to
    // link its own: each places only its own file, the second finds the target changed.
    {"UnnamedFilesWaitingToBeNamed", {}, "renameat:1", "linkat:1", false, nullptr, "UM_COPYFAILED 8102", "one"},
};

void PrintTo(const TwoCopiesRow &row, std::ostream *out)
{
    *out << row.name;
}

class TwoCopiesOntoOneTarget : public TwoCopies, public testing::WithParamInterface<TwoCopiesRow> {};

TEST_P(TwoCopiesOntoOneTarget, TheTargetIsAlwaysOneWholeFile)
{
    const TwoCopiesRow &row = GetParam();
    const std::string firstOutcome = row.firstOutcome ? row.firstOutcome : Copied("ONE");
    const std::string secondOutcome = row.secondOutcome ? row.secondOutcome : Copied("OTHER");
    auto stopName = [](const char *stop) { return std::string(stop).replace(std::string(stop).find(':'), 1, " "); };

    faults::PausingPassChild first(OntoTwo("ONE"), Drives(row.environment), row.firstStop);
    ASSERT_EQ(first.NextStop(), stopName(row.firstStop));
    std::unique_ptr<faults::PausingPassChild> second;
    if (row.secondStop) {
        second = std::make_unique<faults::PausingPassChild>(OntoTwo("OTHER"), Drives(row.environment), row.secondStop);
        ASSERT_EQ(second->NextStop(), stopName(row.secondStop));
    } else {
        ExpectOneCopy(faults::RunPassChild(OntoTwo("OTHER"), Drives(row.environment), true), secondOutcome);
    }
    first.GoOn();
    ExpectOneCopy(first.Finish(), firstOutcome);
    if (second) {
        // The first is done while the second is still held.
        EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), m_initial.at("one/f.bin"));
        if (row.killSecond) {
            second->Kill();
        } else {
            second->GoOn();
            ExpectOneCopy(second->Finish(), secondOutcome);
        }
    }
    EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), m_initial.at(std::string(row.winner) + "/f.bin"));
    if (!row.killSecond) {
        EXPECT_EQ(Others(), std::vector<std::string>{});
        return;
    }
    // The killed copy's working file stays until the next copy into the directory clears it.
    ASSERT_EQ(Others().size(), 1u);
    ExpectOneCopy(faults::RunPassChild(OntoTwo("OTHER"), Drives({}), false), Copied("OTHER"));
    EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), m_initial.at("other/f.bin"));
    EXPECT_EQ(Others(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Races, TwoCopiesOntoOneTarget, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<TwoCopiesRow> &info) { return std::string(info.param.name); });

// The working name that a copy killed before its rename leaves, in TWO.
std::string LeftWorkingName(const testsupport::TempDir &root, const Environment &environment)
{
    faults::PausingPassChild killed({"C:\\ONE", "C:\\TWO", "--option", "1"}, environment, "renameat:1");
    EXPECT_EQ(killed.NextStop(), "renameat 1");
    killed.Kill();
    std::vector<std::string> hidden;
    for (const auto &name : testsupport::ListDir(root / "two"))
        if (name != "f.bin")
            hidden.push_back(name);
    EXPECT_EQ(hidden.size(), 1u);
    return hidden.empty() ? "" : hidden[0];
}

Environment WithLog(Environment environment, const std::string &log)
{
    environment.emplace_back("FAULTS_LOG", log);
    return environment;
}

// Entries that stand under the working name of a killed copy without being a working file
// of its: each stays as it is, no FIFO is opened, and the copy goes on under a name of its
// own. A file of two links loses only the working name; its other name keeps the data.
TEST_F(TwoCopies, WhatIsNoPlainWorkingFileIsLeftAlone)
{
    const std::string working = LeftWorkingName(m_root, Drives(kNamedFiles));
    ASSERT_EQ(working.rfind(".f.bin.", 0), 0u) << working;
    const std::string path = m_root / ("two/" + working);
    testsupport::WriteFile(m_root / "outside.txt", "outside");
    struct Row {
        const char *name;
        std::function<void()> make;
        bool stays;
    } rows[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        {"directory", [&] { testsupport::MakeDir(path); }, true},
        {"link", [&] { ASSERT_EQ(symlink((m_root / "outside.txt").c_str(), path.c_str()), 0); }, true},
        {"file of two links",
         [&] {
             testsupport::WriteFile(path, "linked");
             ASSERT_EQ(link(path.c_str(), (m_root / "second-link").c_str()), 0);
         },
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unlink(path.c_str());
        rmdir(path.c_str());
        unlink((m_root / "second-link").c_str());
        testsupport::WriteFile(m_root / "two/f.bin", "the old target", Time(9));
        row.make();
        Tree before = faults::Picture(m_root.path());
        testsupport::TempDir work;
        ChildResult result = faults::RunPassChild(OntoTwo("ONE"), Drives(WithLog(kNamedFiles, work / "log")), true);
        ExpectOneCopy(result, Copied("ONE"));
        Tree after = faults::Picture(m_root.path());
        before["two/f.bin"] = m_initial.at("one/f.bin");
        if (!row.stays)
            before.erase("two/" + working);
        EXPECT_EQ(faults::Differences(before, after), "");
        EXPECT_EQ(testsupport::ReadFile(work / "log").find("fifo-open"), std::string::npos) << testsupport::ReadFile(work / "log");
    }
}

// The working file that a killed copy left is cleared by the next copy into the directory,
// at once, on a file system whose locks and times prove nothing to other machines (a share,
// a FUSE mount) as on a local one: the name says that its maker was a process of this
// machine that no longer lives.
TEST_F(TwoCopies, AKilledCopysWorkingFileIsClearedAtOnce)
{
    const Environment share = {{"FAULTS_NO_TMPFILE", "1"}, {"FAULTS_FUSE", "1"}};
    for (const Environment &environment : {kNamedFiles, share}) {
        SCOPED_TRACE(environment.back().first);
        testsupport::WriteFile(m_root / "two/f.bin", "the old target", Time(9));
        const std::string working = LeftWorkingName(m_root, Drives(environment));
        ASSERT_FALSE(working.empty());
        ExpectOneCopy(faults::RunPassChild(OntoTwo("OTHER"), Drives(environment), true), Copied("OTHER"));
        EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), m_initial.at("other/f.bin"));
        EXPECT_EQ(Others(), std::vector<std::string>{});
    }
}

// A working file that names another machine as its maker is never removed by this one, and
// never blocks a copy: each copy writes under a name of its own.
TEST_F(TwoCopies, AnotherMachinesWorkingFileStays)
{
    const std::string working = LeftWorkingName(m_root, Drives(kNamedFiles));
    // The maker's machine is the field after the role.
    const size_t machine = working.find(".synch-w-") + 9;
    ASSERT_NE(machine, std::string::npos + 9) << working;
    std::string theirs = working;
    theirs.replace(machine, working.find('-', machine) - machine, "1");
    ASSERT_EQ(rename((m_root / ("two/" + working)).c_str(), (m_root / ("two/" + theirs)).c_str()), 0);
    Tree before = faults::Picture(m_root.path());
    ExpectOneCopy(faults::RunPassChild(OntoTwo("OTHER"), Drives(kNamedFiles), true), Copied("OTHER"));
    before["two/f.bin"] = m_initial.at("other/f.bin");
    EXPECT_EQ(faults::Differences(before, faults::Picture(m_root.path())), "");
}

} // namespace
