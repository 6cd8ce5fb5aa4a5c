// The order in which the real program makes its copies durable, traced at its system calls
// whatever thread makes them (the kill-point library's trace): for each file placed, a flush
// of its working file ended before the link or rename that gave it its name, and a flush of
// its directory began after that and ended before its line was written. The flushes of a
// pass are grouped: fewer flushes of a directory than copies into it. A file that a copy
// replaces with --backup-dir is on disk in the keeping directory before its target changes.
#include <sys/stat.h>

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Environment;

time_t Time(int hour)
{
    return testsupport::UtcTime(2024, 2, 6, hour, 0, 0);
}

// One event of the trace.
struct Event {
    unsigned long order = 0;
    std::string kind;
    std::vector<std::string> fields;
    std::string text; // a line's text
};

std::vector<Event> ReadTrace(const std::string &path)
{
    std::vector<Event> events;
    std::istringstream in(testsupport::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        Event event;
        std::istringstream fields(line);
        fields >> event.order >> event.kind;
        if (event.kind == "line") {
            const size_t at = line.find("line ");
            event.text = line.substr(at + 5);
        } else {
            for (std::string field; fields >> field;)
                event.fields.push_back(field);
        }
        events.push_back(event);
    }
    return events;
}

std::string IdentityOf(const std::string &path)
{
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The last link or rename before event `before` that gave `name` in `directory` and
// succeeded: the indexes of its begin and its end, or events.size() twice where there is none.
std::pair<size_t, size_t> Placement(const std::vector<Event> &events, const std::string &name,
                                    const std::string &directory, size_t before)
{
    std::pair<size_t, size_t> found{events.size(), events.size()};
    for (size_t i = 0; i < before; ++i) {
        if (events[i].kind != "place-begin" || events[i].fields.at(1) != name || events[i].fields.at(2) != directory)
            continue;
        for (size_t j = i + 1; j < before; ++j) {
            if (events[j].kind == "place-end" && events[j].fields.at(0) == name) {
                if (events[j].fields.at(1) == "0")
                    found = {i, j};
                break;
            }
        }
    }
    return found;
}

// Whether a flush of `identity` began after event `after` and ended, successfully, before
// event `before`.
bool FlushedBetween(const std::vector<Event> &events, const std::string &identity, size_t after, size_t before)
{
    for (size_t i = after + 1; i < before; ++i) {
        if (events[i].kind != "fsync-begin" || events[i].fields.at(0) != identity)
            continue;
        for (size_t j = i + 1; j < before; ++j) {
            if (events[j].kind == "fsync-end" && events[j].fields.at(0) == identity) {
                if (events[j].fields.at(1) == "0")
                    return true;
                break;
            }
        }
    }
    return false;
}

// How many flushes of each file or directory the trace holds.
std::map<std::string, size_t> FlushCounts(const std::vector<Event> &events)
{
    std::map<std::string, size_t> flushesOf;
    for (const Event &event : events) {
        if (event.kind == "fsync-begin")
            ++flushesOf[event.fields.at(0)];
    }
    return flushesOf;
}

struct DurableRow {
    const char *name;
    Environment environment;
};

const DurableRow kRows[] = {
    {"UnnamedWorkingFiles", {}},
    {"NamedWorkingFiles", {{"FAULTS_NO_TMPFILE", "1"}}},
};

void PrintTo(const DurableRow &row, std::ostream *out)
{
    *out << row.name;
}

class DurableOrderTest : public testing::TestWithParam<DurableRow> {};

TEST_P(DurableOrderTest, EachLineComesAfterItsFileItsPlacementAndItsDirectoryAreFlushed)
{
    testsupport::TempDir root;
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    size_t cCopies = 0;
    for (int i = 0; i < 30; ++i, ++cCopies)
        testsupport::WriteFile(root / ("one/new" + std::to_string(i) + ".txt"), faults::Bytes(3000 + 97 * i, i), Time(10));
    for (int i = 0; i < 10; ++i, ++cCopies) {
        testsupport::WriteFile(root / ("one/upd" + std::to_string(i) + ".txt"), faults::Bytes(500 + i, i), Time(12));
        testsupport::WriteFile(root / ("two/upd" + std::to_string(i) + ".txt"), "older", Time(9));
    }
    for (int i = 0; i < 5; ++i, ++cCopies)
        testsupport::WriteFile(root / ("two/left" + std::to_string(i) + ".txt"), faults::Bytes(700, 50 + i), Time(11));
    const std::map<std::string, std::string> directories = {{"C:\\ONE", IdentityOf(root / "one")},
                                                            {"C:\\TWO", IdentityOf(root / "two")}};

    testsupport::TempDir work;
    Environment environment{{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()},
                            {"FAULTS_TRACE", work / "trace"}};
    environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
    ChildResult result = faults::RunPreloaded(RECORD_PROGRAM, {"-d", "both", "C:\\ONE", "C:\\TWO"}, environment);
    ASSERT_TRUE(result.exited && result.exitCode == 0) << faults::Describe(result);

    const std::vector<Event> events = ReadTrace(work / "trace");
    size_t cLines = 0;
    std::map<std::string, size_t> placedInto, flushesOf = FlushCounts(events);
    for (size_t iLine = 0; iLine < events.size(); ++iLine) {
        const Event &line = events[iLine];
        const size_t copied = line.text.find("  copied  from ");
        if (line.kind != "line" || copied == std::string::npos)
            continue;
        ++cLines;
        const std::string name = line.text.substr(0, copied);
        const std::string to = line.text.substr(line.text.find(" to ") + 4, line.text.find('\n') - line.text.find(" to ") - 4);
        const std::string directory = directories.at(to);
        SCOPED_TRACE(line.text);
        ++placedInto[directory];
        // The placement: the last link or rename that gave the name in that directory before
        // the line, and that succeeded.
        const auto [iPlace, iPlaced] = Placement(events, name, directory, iLine);
        ASSERT_LT(iPlace, events.size()) << "no placement of the file before its line";
        const std::string file = events[iPlace].fields.at(0);
        bool fileFlushed = false;
        for (size_t i = 0; i < iPlace; ++i)
            fileFlushed = fileFlushed || (events[i].kind == "fsync-end" && events[i].fields.at(0) == file &&
                                          events[i].fields.at(1) == "0");
        EXPECT_TRUE(fileFlushed) << "the working file was not flushed before it was placed";
        EXPECT_TRUE(FlushedBetween(events, directory, iPlaced, iLine))
            << "its directory was not flushed after the placement and before the line";
    }
    EXPECT_EQ(cLines, cCopies) << result.output;
    for (const auto &[directory, cPlaced] : placedInto)
        EXPECT_LT(flushesOf[directory], cPlaced) << "the flushes of a directory are not grouped";
}

INSTANTIATE_TEST_SUITE_P(Copies, DurableOrderTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DurableRow> &info) { return std::string(info.param.name); });

// With --backup-dir, each replaced file is on disk in the keeping directory before its target
// changes: the link that keeps it was made, and a flush of the keeping directory began after
// it and ended, before the link or rename that put the new file under the target's name. The
// keeping directory is flushed once for the files of a group, not once a file.
TEST(KeepOrderTest, EachKeptFileIsOnDiskBeforeItsTargetChanges)
{
    testsupport::TempDir root;
    for (const char *directory : {"one", "two", "kept"})
        testsupport::MakeDir(root / directory);
    constexpr size_t kReplaced = 12;
    for (size_t i = 0; i < kReplaced; ++i) {
        const std::string name = "upd" + std::to_string(i) + ".txt";
        testsupport::WriteFile(root / ("one/" + name), faults::Bytes(400 + i, int(i)), Time(12));
        testsupport::WriteFile(root / ("two/" + name), "older", Time(9));
    }
    const std::string second = IdentityOf(root / "two"), keeping = IdentityOf(root / "kept");

    testsupport::TempDir work;
    Environment environment{{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()},
                            {"FAULTS_TRACE", work / "trace"}};
    ChildResult result = faults::RunPreloaded(
        RECORD_PROGRAM, {"-d", "first-to-second", "--backup-dir", "C:\\KEPT", "C:\\ONE", "C:\\TWO"}, environment);
    ASSERT_TRUE(result.exited && result.exitCode == 0) << faults::Describe(result);

    const std::vector<Event> events = ReadTrace(work / "trace");
    const std::string keptAs = ", the file it replaced kept as C:\\KEPT\\";
    size_t cKept = 0;
    for (size_t iLine = 0; iLine < events.size(); ++iLine) {
        const Event &line = events[iLine];
        const size_t copied = line.text.find("  copied  from "), kept = line.text.find(keptAs);
        if (line.kind != "line" || copied == std::string::npos || kept == std::string::npos)
            continue;
        ++cKept;
        SCOPED_TRACE(line.text);
        const std::string name = line.text.substr(0, copied);
        const std::string keptName = line.text.substr(kept + keptAs.size(), line.text.find('\n') - kept - keptAs.size());
        const size_t iTarget = Placement(events, name, second, iLine).first;
        ASSERT_LT(iTarget, events.size()) << "no placement of the file before its line";
        const auto [iKeep, iKept] = Placement(events, keptName, keeping, iTarget);
        ASSERT_LT(iKeep, events.size()) << "the replaced file was not kept before its target changed";
        EXPECT_TRUE(FlushedBetween(events, keeping, iKept, iTarget))
            << "the keeping directory was not flushed after the keep and before the target changed";
    }
    EXPECT_EQ(cKept, kReplaced) << result.output;
    EXPECT_LT(FlushCounts(events)[keeping], cKept) << "the flushes of the keeping directory are not grouped";
}

} // namespace
