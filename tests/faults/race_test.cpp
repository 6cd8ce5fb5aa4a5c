// Sources that change between the listing and their copy: one disappears, one becomes a
// directory, one a FIFO, on the first side and among the second side's leftovers. The tree
// is changed while the kill-point library holds the worker as its first copy writes its data,
// so the pass meets the changes at its next copies. Each is reported, nothing else changes,
// and no FIFO is opened. And sources written while their copy reads them.
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

TEST(ChangingSourceTest, VanishedOrReplacedSourcesAreReportedAndNothingElseChanges)
{
    testsupport::TempDir root;
    time_t older = testsupport::UtcTime(2021, 6, 1, 7, 0, 0);
    time_t newer = testsupport::UtcTime(2021, 6, 1, 9, 0, 0);
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        testsupport::WriteFile(root / ("one/" + std::string(name)), std::string("new ") + name, newer);
    for (const char *name : {"b.txt", "c.txt", "d.txt"})
        testsupport::WriteFile(root / ("two/" + std::string(name)), std::string("old ") + name, older);
    testsupport::WriteFile(root / "two/left.txt", "only on the second side", newer);

    faults::Tree initial = faults::Picture(root.path());

    testsupport::TempDir work;
    faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO"},
                                  {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()},
                                   {"FAULTS_LOG", work / "log"}},
                                  "copy_file_range:1");
    ASSERT_EQ(pass.NextStop(), "copy_file_range 1");
    ASSERT_EQ(unlink((root / "one/b.txt").c_str()), 0);
    for (const char *name : {"one/c.txt", "one/d.txt", "two/left.txt"})
        ASSERT_EQ(unlink((root / name).c_str()), 0);
    ASSERT_EQ(mkdir((root / "one/c.txt").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((root / "one/d.txt").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((root / "two/left.txt").c_str(), 0644), 0);
    pass.GoOn();
    faults::ChildResult result = pass.Finish();
    const std::vector<std::string> wanted = {
        "UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO",
        "UM_COPYFAILED 2", // b.txt is gone
        "UM_COPYFAILED 5", // c.txt is a directory
        "UM_COPYFAILED 5", // d.txt is a FIFO
        "UM_FILECOPIED e.txt  copied  from C:\\ONE to C:\\TWO",
        "UM_COPYFAILED 5", // left.txt is a FIFO
    };
    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), wanted.size() + 1) << faults::Describe(result);
    for (size_t i = 0; i < wanted.size(); ++i)
        EXPECT_EQ(lines[i], wanted[i]) << "notification " << i;
    EXPECT_EQ(lines.back().rfind("UM_SYNCHDONE", 0), 0u) << lines.back();

    // The two copies that could be made are whole; the changed sources are as the change
    // left them; everything else, the old targets of the changed sources among it, is as
    // it was, and nothing was added.
    faults::Tree now = faults::Picture(root.path());
    ASSERT_TRUE(now.count("two/a.txt") && now.count("two/e.txt") && now.count("one/c.txt") &&
                now.count("one/d.txt") && now.count("two/left.txt"));
    EXPECT_EQ(now.at("two/a.txt"), initial.at("one/a.txt"));
    EXPECT_EQ(now.at("two/e.txt"), initial.at("one/e.txt"));
    EXPECT_EQ(now.at("one/c.txt").kind, faults::EntryState::Kind::Directory);
    EXPECT_EQ(now.at("one/d.txt").kind, faults::EntryState::Kind::Fifo);
    EXPECT_EQ(now.at("two/left.txt").kind, faults::EntryState::Kind::Fifo);
    EXPECT_FALSE(now.count("one/b.txt"));
    for (const char *name : {"two/a.txt", "two/e.txt", "one/b.txt", "one/c.txt", "one/d.txt", "two/left.txt"}) {
        now.erase(name);
        initial.erase(name);
    }
    EXPECT_EQ(faults::Differences(initial, now), "");

    std::string log = testsupport::Exists(work / "log") ? testsupport::ReadFile(work / "log") : "";
    EXPECT_EQ(log.find("fifo-open"), std::string::npos) << "a FIFO was opened:\n" << log;
}

} // namespace

namespace {

// A source written while its copy reads it, held by the kill-point library between the
// copy's first and second chunk: the copy sees that the source is no longer the file it
// opened, unchanged, and that the file under its name now is not the one that the pass
// listed, so it copies nothing (8104): the target keeps its old content, never a mix of old
// and new, and the next pass copies the new source whole.
struct WrittenSourceRow {
    const char *name;
    std::function<void(const std::string &source)> change;
};

const WrittenSourceRow kWrittenSources[] = {
    {"RewrittenInPlace",
     [](const std::string &source) {
         int fd = open(source.c_str(), O_WRONLY);
         const std::string bytes = faults::Bytes(200 * 1024, 9);
         ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
         close(fd);
     }},
    {"Truncated", [](const std::string &source) { ASSERT_EQ(truncate(source.c_str(), 1000), 0); }},
    {"Grown",
     [](const std::string &source) {
         int fd = open(source.c_str(), O_WRONLY | O_APPEND);
         const std::string bytes = faults::Bytes(100 * 1024, 9);
         ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         close(fd);
     }},
    {"ReplacedByANewFile",
     [](const std::string &source) {
         testsupport::WriteFile(source + ".new", "a new file under the name");
         ASSERT_EQ(rename((source + ".new").c_str(), source.c_str()), 0);
     }},
};

void PrintTo(const WrittenSourceRow &row, std::ostream *out)
{
    *out << row.name;
}

class WrittenSourceTest : public testing::TestWithParam<WrittenSourceRow> {
protected:
    void SetUp() override
    {
        testsupport::MakeDir(m_root / "one");
        testsupport::MakeDir(m_root / "two");
        testsupport::WriteFile(m_root / "one/f.bin", faults::Bytes(200 * 1024, 1), testsupport::UtcTime(2021, 6, 1, 10, 0, 0));
        testsupport::WriteFile(m_root / "two/f.bin", "the old target", testsupport::UtcTime(2021, 6, 1, 9, 0, 0));
    }

    faults::Environment Environment() const
    {
        // The buffer copy writes the data in chunks, each a step that the copy can be held at.
        return {{"OS2_DRIVES", "C=" + m_root.path()}, {"FAULTS_ROOT", m_root.path()}, {"FAULTS_NO_COPY_RANGE", "1"}};
    }

    testsupport::TempDir m_root;
};

TEST_P(WrittenSourceTest, IsNotCopiedAndTheNextPassCopiesItWhole)
{
    faults::Tree initial = faults::Picture(m_root.path());
    faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO", "--option", "1"}, Environment(), "pwrite:2");
    ASSERT_EQ(pass.NextStop(), "pwrite 2");
    GetParam().change(m_root / "one/f.bin");
    pass.GoOn();
    faults::ChildResult result = pass.Finish();
    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 2u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_COPYFAILED 8104");
    EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), initial.at("two/f.bin"));
    EXPECT_EQ(testsupport::ListDir(m_root / "two"), std::vector<std::string>{"f.bin"});

    faults::ChildResult next = faults::RunPassChild({"C:\\ONE", "C:\\TWO", "--option", "1"}, Environment(), false);
    ASSERT_EQ(next.Lines().size(), 2u) << faults::Describe(next);
    EXPECT_EQ(next.Lines()[0], "UM_FILECOPIED f.bin  copied  from C:\\ONE to C:\\TWO");
    faults::Tree now = faults::Picture(m_root.path());
    EXPECT_EQ(now.at("two/f.bin"), now.at("one/f.bin"));
}

INSTANTIATE_TEST_SUITE_P(Changes, WrittenSourceTest, testing::ValuesIn(kWrittenSources),
                         [](const testing::TestParamInfo<WrittenSourceRow> &info) { return std::string(info.param.name); });

// A source that is written again before each flush of its copy: the copy is not tried again
// over a source that is no longer the listed file. It answers 8104 after one attempt, and the
// old target stays whole.
TEST_F(WrittenSourceTest, ASourceThatKeepsChangingIsTriedOnce)
{
    faults::Tree initial = faults::Picture(m_root.path());
    faults::PausingPassChild pass({"C:\\ONE", "C:\\TWO", "--option", "1"}, Environment(), "fsync:*");
    int attempts = 0;
    for (std::string stop = pass.NextStop(); !stop.empty(); stop = pass.NextStop()) {
        ASSERT_LT(attempts, 100) << "the copy never gives up";
        ++attempts;
        int fd = open((m_root / "one/f.bin").c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(write(fd, "+", 1), 1);
        close(fd);
        pass.GoOn();
    }
    faults::ChildResult result = pass.Finish();
    std::vector<std::string> lines = result.Lines();
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), 2u) << faults::Describe(result);
    EXPECT_EQ(lines[0], "UM_COPYFAILED 8104");
    EXPECT_EQ(attempts, 1) << "the copy was made again over a source that the pass did not list";
    EXPECT_EQ(faults::Picture(m_root.path()).at("two/f.bin"), initial.at("two/f.bin"));
    EXPECT_EQ(testsupport::ListDir(m_root / "two"), std::vector<std::string>{"f.bin"});
}

} // namespace
