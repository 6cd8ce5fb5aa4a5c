// Sources that change between the listing and their copy: one disappears, one becomes a
// directory, one a FIFO, on the first side and among the second side's leftovers. The tree
// is changed while the worker waits in the handshake of its first copy, so the pass meets
// the changes at its next copies. Each is reported, nothing else changes, and no FIFO is
// opened.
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
    testsupport::WriteFile(work / "changes", "remove " + (root / "one/b.txt") + "\n" + "mkdir " +
                                                 (root / "one/c.txt") + "\n" + "mkfifo " + (root / "one/d.txt") +
                                                 "\n" + "mkfifo " + (root / "two/left.txt") + "\n");
    faults::ChildResult result =
        faults::RunPassChild({"C:\\ONE", "C:\\TWO", "--on-first-copy", work / "changes"},
                             {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()},
                              {"FAULTS_LOG", work / "log"}},
                             true);
    const std::vector<std::string> wanted = {
        "UM_FILECOPIED a.txt  copied  from C:\\ONE to C:\\TWO",
        "CHANGED ok",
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
