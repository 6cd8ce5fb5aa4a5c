// A pass killed at every step of its copies: each target holds either its old content and
// stamp or the source's whole content and stamp, no visible name is added, and the
// following pass completes the work and leaves nothing of the cut copy behind, not even a
// hidden working name.
#include <csignal>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Environment;
using faults::PairFile;
using faults::Tree;

time_t Stamp(int hour)
{
    return testsupport::UtcTime(2024, 5, 17, hour, 0, 0);
}

// Files of every kind of copy a pass makes: to a missing target, over an older one (a
// read-only one among them), back from the second side, and the second side's leftovers;
// sizes from empty to a few hundred kilobytes. One pair is the same to the minute.
std::vector<PairFile> Scenario()
{
    std::vector<PairFile> files;
    auto add = [&files](std::string name, size_t firstSize, int firstHour, size_t secondSize, int secondHour,
                        mode_t secondMode = 0644) {
        PairFile file;
        file.name = std::move(name);
        unsigned seed = static_cast<unsigned>(files.size()) * 2 + 1;
        if (firstHour) {
            file.onFirst = true;
            file.firstContent = faults::Bytes(firstSize, seed);
            file.firstTime = Stamp(firstHour);
        }
        if (secondHour) {
            file.onSecond = true;
            file.secondContent = faults::Bytes(secondSize, seed + 1);
            file.secondTime = Stamp(secondHour);
            file.secondMode = secondMode;
        }
        files.push_back(file);
    };
    add("new-empty.txt", 0, 10, 0, 0);
    add("new-byte.dat", 1, 10, 0, 0);
    add("new-mid.bin", 200 * 1024, 10, 0, 0);
    add("new-large.bin", 700 * 1024, 10, 0, 0);
    add("upd-small.txt", 50, 12, 4000, 9);
    add("upd-grow.bin", 400 * 1024, 12, 100, 9);
    add("upd-readonly.txt", 3000, 12, 70, 9, 0444);
    add("back-small.txt", 10, 8, 900, 11);
    add("back-shrink.bin", 300 * 1024, 8, 20, 11);
    add("left-small.txt", 0, 0, 123, 11);
    add("left-mid.bin", 0, 0, 250 * 1024, 11);
    add("same.txt", 40, 10, 40, 10);
    return files;
}

struct KillRow {
    const char *name;
    Environment environment; // what the kill-point library takes away from the copy
};

const KillRow kRows[] = {
    {"KernelCopy", {}},
    {"BufferCopy", {{"FAULTS_NO_COPY_RANGE", "1"}}},
    {"NamedTemporary", {{"FAULTS_NO_TMPFILE", "1"}, {"FAULTS_NO_COPY_RANGE", "1"}}},
};

void PrintTo(const KillRow &row, std::ostream *out)
{
    *out << row.name;
}

class KillTest : public testing::TestWithParam<KillRow> {
protected:
    // Lays the scenario out in a fresh root and answers its picture.
    Tree Prepare(const testsupport::TempDir &root)
    {
        faults::LayOut(root.path(), m_files);
        return faults::Picture(root.path());
    }

    ChildResult Pass(const testsupport::TempDir &root, Environment extra, bool preload)
    {
        Environment environment{{"OS2_DRIVES", "C=" + root.path()}, {"OS2_MAXPATH", ""}};
        if (preload) {
            environment.emplace_back("FAULTS_ROOT", root.path());
            environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        return faults::RunPassChild({"C:\\ONE", "C:\\TWO"}, environment, preload);
    }

    std::vector<PairFile> m_files = Scenario();
};

bool EndedComplete(const ChildResult &result)
{
    auto lines = result.Lines();
    return result.exited && result.exitCode == 0 && !lines.empty() && lines.back().rfind("UM_SYNCHDONE", 0) == 0;
}

TEST_P(KillTest, EveryKillPointLeavesWholeFilesAndTheNextPassCompletes)
{
    // An uninterrupted pass, counting the steps at which the kill-point library can stop it.
    testsupport::TempDir logDir;
    std::string log = logDir / "calls.log";
    unsigned long steps = 0;
    Tree initial, complete;
    {
        testsupport::TempDir root;
        initial = Prepare(root);
        complete = faults::AfterFullPass(initial, m_files);
        ChildResult result = Pass(root, {{"FAULTS_LOG", log}}, true);
        ASSERT_TRUE(EndedComplete(result)) << faults::Describe(result);
        ASSERT_EQ(faults::Differences(complete, faults::Picture(root.path())), "");
        for (const auto &line : faults::SplitLines(testsupport::ReadFile(log)))
            if (strtoul(line.c_str(), nullptr, 10) != 0)
                ++steps;
    }
    // Every copy writes, syncs, links or renames at least once below the root.
    ASSERT_GE(steps, 11u) << "the library saw too few steps:\n" << testsupport::ReadFile(log);

    for (unsigned long step = 1; step <= steps + 1; ++step) {
        // The last point kills the pass right after its last step.
        bool after = step > steps;
        unsigned long killAt = after ? steps : step;
        SCOPED_TRACE(testing::Message() << GetParam().name << ": killed " << (after ? "after" : "before")
                                        << " step " << killAt << " of " << steps);
        testsupport::TempDir root;
        Prepare(root);
        ChildResult killed = Pass(root,
                                  {{"FAULTS_KILL_AT", std::to_string(killAt)},
                                   {"FAULTS_KILL_AFTER", after ? "1" : "0"}},
                                  true);
        ASSERT_EQ(killed.signal, SIGKILL) << faults::Describe(killed);
        ASSERT_EQ(faults::InterruptedDepartures(initial, complete, faults::Picture(root.path()), true), "");

        ChildResult next = Pass(root, {}, false);
        ASSERT_TRUE(EndedComplete(next)) << faults::Describe(next);
        ASSERT_EQ(faults::Differences(complete, faults::Picture(root.path())), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, KillTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<KillRow> &info) { return std::string(info.param.name); });

} // namespace
