// Targets that are not regular files -- a directory, links to a file inside and outside
// the pair, a link to a directory, a FIFO -- on either side: each copy onto them is refused
// with 5 and they stay exactly as they were, and so does what a link points to. No FIFO is
// opened (the kill-point library refuses, and logs, any open of one that could block). A
// read-only regular target is replaced whole.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

namespace {

enum class Hostile { Directory, LinkInside, LinkOutside, LinkToDirectory, Fifo };

struct HostileRow {
    const char *name; // the file name, on the side where the hostile entry stands
    bool onSecond;    // the hostile entry is on the second side (a first-to-second copy)
    Hostile kind;
};

// In the order in which the pass comes to them: the first side's listing, then the
// second side's leftovers.
const HostileRow kHostile[] = {
    {"as-dir.txt", true, Hostile::Directory},
    {"as-dirlink.txt", true, Hostile::LinkToDirectory},
    {"as-fifo.txt", true, Hostile::Fifo},
    {"as-inlink.txt", true, Hostile::LinkInside},
    {"as-outlink.txt", true, Hostile::LinkOutside},
    {"back-dir.txt", false, Hostile::Directory},
    {"back-fifo.txt", false, Hostile::Fifo},
    {"back-link.txt", false, Hostile::LinkOutside},
};

void MakeHostile(const testsupport::TempDir &root, const std::string &path, Hostile kind)
{
    switch (kind) {
    case Hostile::Directory:
        testsupport::MakeDir(path);
        testsupport::WriteFile(path + "/inner.txt", "inside the directory");
        break;
    case Hostile::LinkInside:
        ASSERT_EQ(symlink("../one/plain.txt", path.c_str()), 0);
        break;
    case Hostile::LinkOutside:
        ASSERT_EQ(symlink((root / "outside/victim.txt").c_str(), path.c_str()), 0);
        break;
    case Hostile::LinkToDirectory:
        ASSERT_EQ(symlink("../outside/dir", path.c_str()), 0);
        break;
    case Hostile::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    }
}

TEST(HostileTargetTest, RefusedAndLeftAloneReadOnlyReplacedWhole)
{
    testsupport::TempDir root;
    time_t older = testsupport::UtcTime(2022, 1, 1, 10, 0, 0);
    time_t newer = testsupport::UtcTime(2022, 1, 1, 12, 0, 0);
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "two");
    testsupport::MakeDir(root / "outside");
    testsupport::MakeDir(root / "outside/dir");
    testsupport::WriteFile(root / "outside/victim.txt", "what a link points to", older);
    testsupport::WriteFile(root / "one/plain.txt", "plain source", newer);
    testsupport::WriteFile(root / "one/readonly.txt", "the new read-only content", newer);
    testsupport::WriteFile(root / "two/readonly.txt", "old", older);
    chmod((root / "two/readonly.txt").c_str(), 0444);
    for (const HostileRow &row : kHostile) {
        std::string source = root / ((row.onSecond ? "one/" : "two/") + std::string(row.name));
        std::string target = root / ((row.onSecond ? "two/" : "one/") + std::string(row.name));
        testsupport::WriteFile(source, std::string("source of ") + row.name, newer);
        MakeHostile(root, target, row.kind);
    }
    faults::Tree initial = faults::Picture(root.path());
    faults::Tree expected = initial;
    expected["two/plain.txt"] = initial.at("one/plain.txt");
    expected["two/readonly.txt"] = initial.at("one/readonly.txt");

    testsupport::TempDir logDir;
    faults::ChildResult result = faults::RunPassChild(
        {"C:\\ONE", "C:\\TWO"},
        {{"OS2_DRIVES", "C=" + root.path()}, {"FAULTS_ROOT", root.path()}, {"FAULTS_LOG", logDir / "log"}}, true);

    std::vector<std::string> lines = result.Lines();
    std::vector<std::string> wanted;
    for (int i = 0; i < 5; ++i)
        wanted.push_back("UM_COPYFAILED 5");
    wanted.push_back("UM_FILECOPIED plain.txt  copied  from C:\\ONE to C:\\TWO");
    wanted.push_back("UM_FILECOPIED readonly.txt  copied  from C:\\ONE to C:\\TWO");
    for (int i = 0; i < 3; ++i)
        wanted.push_back("UM_COPYFAILED 5");
    ASSERT_TRUE(result.exited) << faults::Describe(result);
    ASSERT_EQ(lines.size(), wanted.size() + 1) << faults::Describe(result);
    for (size_t i = 0; i < wanted.size(); ++i)
        EXPECT_EQ(lines[i], wanted[i]) << "notification " << i;
    EXPECT_EQ(lines.back().rfind("UM_SYNCHDONE", 0), 0u) << lines.back();

    EXPECT_EQ(faults::Differences(expected, faults::Picture(root.path())), "");
    std::string log = testsupport::Exists(logDir / "log") ? testsupport::ReadFile(logDir / "log") : "";
    EXPECT_EQ(log.find("fifo-open"), std::string::npos) << "a FIFO was opened:\n" << log;
}

} // namespace
