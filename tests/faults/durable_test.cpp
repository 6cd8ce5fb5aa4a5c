// The order in which the real program makes its copies durable, traced at its system calls
// whatever thread makes them (the kill-point library's trace): for each file placed, a flush
// of its working file ended before the link or rename that gave it its name, and a flush of
// its directory began after that and ended before its line was written. The flushes of a
// pass are grouped: fewer flushes of a directory than copies into it.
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
    std::map<std::string, size_t> placedInto, flushesOf;
    for (const Event &event : events) {
        if (event.kind == "fsync-begin")
            ++flushesOf[event.fields.at(0)];
    }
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
        size_t iPlace = events.size(), iPlaced = events.size();
        for (size_t i = 0; i < iLine; ++i) {
            if (events[i].kind == "place-begin" && events[i].fields.at(1) == name && events[i].fields.at(2) == directory) {
                for (size_t j = i + 1; j < iLine; ++j) {
                    if (events[j].kind == "place-end" && events[j].fields.at(0) == name) {
                        if (events[j].fields.at(1) == "0") {
                            iPlace = i;
                            iPlaced = j;
                        }
                        break;
                    }
                }
            }
        }
        ASSERT_LT(iPlace, events.size()) << "no placement of the file before its line";
        const std::string file = events[iPlace].fields.at(0);
        bool fileFlushed = false;
        for (size_t i = 0; i < iPlace; ++i)
            fileFlushed = fileFlushed || (events[i].kind == "fsync-end" && events[i].fields.at(0) == file &&
                                          events[i].fields.at(1) == "0");
        EXPECT_TRUE(fileFlushed) << "the working file was not flushed before it was placed";
        bool directoryFlushed = false;
        for (size_t i = iPlaced + 1; i < iLine && !directoryFlushed; ++i) {
            if (events[i].kind != "fsync-begin" || events[i].fields.at(0) != directory)
                continue;
            for (size_t j = i + 1; j < iLine; ++j) {
                if (events[j].kind == "fsync-end" && events[j].fields.at(0) == directory) {
                    directoryFlushed = events[j].fields.at(1) == "0";
                    break;
                }
            }
        }
        EXPECT_TRUE(directoryFlushed) << "its directory was not flushed after the placement and before the line";
    }
    EXPECT_EQ(cLines, cCopies) << result.output;
    for (const auto &[directory, cPlaced] : placedInto)
        EXPECT_LT(flushesOf[directory], cPlaced) << "the flushes of a directory are not grouped";
}

INSTANTIATE_TEST_SUITE_P(Copies, DurableOrderTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DurableRow> &info) { return std::string(info.param.name); });

} // namespace
