// Copies onto shares that several machines reach: a directory of the test served through
// sshfs, an SMB share (a samba server of the test's own, reached through smbnetfs) and
// bindfs, with the served directory itself as the server's side. Two mounts of one share
// stand for two machines. A pass onto a share copies every file and the next copies nothing;
// a rename that fails never loses the old file; and a copy never touches another live
// copy's working file, whichever mount or machine makes it, so that the target is always one
// whole file, reported only by the copy that placed it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "scratchmount.h"
#include "sharemount.h"
#include "tempdrive.h"

namespace {

using faults::ChildResult;
using faults::Environment;
using faults::Tree;
using Kind = testsupport::ShareMount::Kind;

time_t Time(int hour)
{
    return testsupport::UtcTime(2024, 2, 20, hour, 0, 0);
}

const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::Sshfs:
        return "sshfs";
    case Kind::Smb:
        return "SMB";
    case Kind::Bindfs:
        return "bindfs";
    }
    return "?";
}

// A root with the local sides one and other, the served directory srv and the mount points
// m0 and m1 below it. Drives: C the root, S the served directory, D and E the mounts.
class SharedSides {
public:
    // Serves srv through the mounts; answers why it cannot be had here, or nothing.
    std::string Make(Kind kind, size_t mounts)
    {
        std::vector<std::string> points;
        for (size_t i = 0; i < mounts; ++i)
            points.push_back(m_root / ("m" + std::to_string(i)));
        std::string reason = m_share.Make(kind, m_root / "work", Srv(), points);
        m_mounts = reason.empty() ? mounts : 0;
        m_kind = kind;
        return reason;
    }

    Environment Drives(const Environment &extra = {}) const
    {
        std::string drives = "C=" + m_root.path() + ";S=" + Srv();
        for (size_t i = 0; i < m_mounts; ++i)
            drives += std::string(";") + static_cast<char>('D' + i) + "=" + m_share.Reached(i);
        Environment environment{{"OS2_DRIVES", drives}, {"FAULTS_ROOT", m_root.path()}};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    std::string Srv() const { return m_root / "srv"; }
    std::string Path(const std::string &relative) const { return m_root / relative; }
    // A directory as the server holds it. The permission bits are left out where the share
    // cannot hold them (SMB keeps DOS attributes instead), as the copy leaves them then.
    Tree Picture(const std::string &relative) const
    {
        Tree tree = faults::Picture(Path(relative));
        if (m_kind == Kind::Smb) {
            for (auto &[name, entry] : tree)
                entry.mode = 0;
        }
        return tree;
    }
    Tree Served() const { return Picture("srv"); }

private:
    testsupport::TempDir m_root;
    testsupport::ShareMount m_share;
    size_t m_mounts = 0;
    Kind m_kind = Kind::Bindfs;
};

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class SharePassTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // The first thing the test does, while it has one thread: its mounts are its own.
        const std::string privateMounts = testsupport::EnterPrivateMounts();
        if (std::string reason = m_sides.Make(GetParam(), 1); !reason.empty())
            GTEST_SKIP() << KindName(GetParam()) << " cannot be mounted here: " << reason
                         << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
    }

    // One pass between C:\ONE and the share, both ways; its lines, sorted.
    ChildResult Pass(const Environment &extra = {}, bool preload = false)
    {
        return faults::RunPassChild({"C:\\ONE", "D:\\"}, m_sides.Drives(extra), preload);
    }

    SharedSides m_sides;
};

TEST_P(SharePassTest, APassCopiesEveryFileAndTheNextCopiesNothing)
{
    testsupport::MakeDir(m_sides.Path("one"));
    testsupport::WriteFile(m_sides.Path("one/new.txt"), "only on the first side", Time(10));
    testsupport::WriteFile(m_sides.Path("one/newer.txt"), "newer on the first side", Time(12));
    testsupport::WriteFile(m_sides.Path("one/back.txt"), "older on the first side", Time(8));
    testsupport::WriteFile(m_sides.Path("srv/newer.txt"), "older on the share", Time(9));
    testsupport::WriteFile(m_sides.Path("srv/back.txt"), "newer on the share", Time(11));
    testsupport::WriteFile(m_sides.Path("srv/only.txt"), faults::Bytes(300 * 1024, 3), Time(11));
    const Tree one = m_sides.Picture("one"), served = m_sides.Served();

    ChildResult first = Pass();
    ASSERT_TRUE(first.exited) << faults::Describe(first);
    std::vector<std::string> lines = first.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("UM_SYNCHDONE", 0), 0u) << faults::Describe(first);
    lines.pop_back();
    EXPECT_EQ(Sorted(lines), (std::vector<std::string>{
                                 "UM_FILECOPIED back.txt  copied  from D: to C:\\ONE",
                                 "UM_FILECOPIED new.txt  copied  from C:\\ONE to D:",
                                 "UM_FILECOPIED newer.txt  copied  from C:\\ONE to D:",
                                 "UM_FILECOPIED only.txt  copied  from D: to C:\\ONE",
                             }))
        << faults::Describe(first);
    // Each side holds the newer file of each name, and nothing else: the older file went,
    // and no working file stayed.
    Tree expected = {{"new.txt", one.at("new.txt")}, {"newer.txt", one.at("newer.txt")},
                     {"back.txt", served.at("back.txt")}, {"only.txt", served.at("only.txt")}};
    EXPECT_EQ(faults::Differences(expected, m_sides.Served()), "");
    EXPECT_EQ(faults::Differences(expected, m_sides.Picture("one")), "");

    ChildResult second = Pass();
    EXPECT_EQ(second.Lines().size(), 1u) << "the second pass copies nothing: " << faults::Describe(second);
    EXPECT_EQ(faults::Differences(expected, m_sides.Served()), "");
}

// The rename that puts the new file under the target's name fails: the old target is back
// under its name, whole and with its stamp, nothing of the copy remains, and the next pass
// makes the copy.
TEST_P(SharePassTest, AFailedRenameKeepsTheOldFile)
{
    testsupport::MakeDir(m_sides.Path("one"));
    testsupport::WriteFile(m_sides.Path("one/f.txt"), "newer on the first side", Time(10));
    testsupport::WriteFile(m_sides.Path("srv/f.txt"), "older on the share", Time(9));
    const Tree one = m_sides.Picture("one"), served = m_sides.Served();

    ChildResult failed = Pass({{"FAULTS_FAIL_RENAME_ONTO", "f.txt"}}, true);
    ASSERT_TRUE(failed.exited) << faults::Describe(failed);
    ASSERT_EQ(failed.Lines().size(), 2u) << faults::Describe(failed);
    EXPECT_EQ(failed.Lines()[0].rfind("UM_COPYFAILED ", 0), 0u) << faults::Describe(failed);
    EXPECT_EQ(faults::Differences(served, m_sides.Served()), "");

    ChildResult next = Pass();
    ASSERT_EQ(next.Lines().size(), 2u) << faults::Describe(next);
    EXPECT_EQ(next.Lines()[0], "UM_FILECOPIED f.txt  copied  from C:\\ONE to D:");
    EXPECT_EQ(faults::Differences(one, m_sides.Served()), "");
}

INSTANTIATE_TEST_SUITE_P(Shares, SharePassTest, testing::Values(Kind::Sshfs, Kind::Smb, Kind::Bindfs),
                         [](const testing::TestParamInfo<Kind> &info) { return std::string(KindName(info.param)); });

// Two copies onto one target of a share at once: A through a mount, B through another mount
// of the share (another machine) or on the server's own directory. A is held once its file
// is written and stamped, B once it has written part of its own, and then A goes on. A
// places its own whole file and reports it; B finds the target changed under it (8102) and
// leaves it alone; no working file of either stays behind.
struct TwoMachinesRow {
    const char *name;
    Kind kind;
    size_t mounts;
    const char *secondTarget;  // where B writes: E: (the other mount) or S: (the server's directory)
};

const TwoMachinesRow kTwoMachines[] = {
    {"TwoSshfsMounts", Kind::Sshfs, 2, "E:\\"},
    {"SshfsAndTheServersOwnDirectory", Kind::Sshfs, 1, "S:\\"},
    {"TwoSmbMounts", Kind::Smb, 2, "E:\\"},
    {"BindfsAndTheServersOwnDirectory", Kind::Bindfs, 1, "S:\\"},
};

void PrintTo(const TwoMachinesRow &row, std::ostream *out)
{
    *out << row.name;
}

class TwoMachinesTest : public testing::TestWithParam<TwoMachinesRow> {};

TEST_P(TwoMachinesTest, NoCopyTouchesAnothersWorkingFile)
{
    const std::string privateMounts = testsupport::EnterPrivateMounts();
    const TwoMachinesRow &row = GetParam();
    SharedSides sides;
    if (std::string reason = sides.Make(row.kind, row.mounts); !reason.empty())
        GTEST_SKIP() << row.name << ": the share cannot be mounted here: " << reason
                     << (privateMounts.empty() ? "" : " (" + privateMounts + ")");
    testsupport::MakeDir(sides.Path("one"));
    testsupport::MakeDir(sides.Path("other"));
    testsupport::WriteFile(sides.Path("one/f.bin"), faults::Bytes(200 * 1024, 1), Time(10));
    testsupport::WriteFile(sides.Path("other/f.bin"), faults::Bytes(200 * 1024, 2), Time(11));
    testsupport::WriteFile(sides.Path("srv/f.bin"), "the old target", Time(9));
    const Tree one = sides.Picture("one");
    // Named working files written in chunks, so that B can be held with part of its file
    // written.
    const Environment chunks = {{"FAULTS_NO_TMPFILE", "1"}, {"FAULTS_NO_COPY_RANGE", "1"}};

    faults::PausingPassChild a({"C:\\ONE", "D:\\", "--option", "1"}, sides.Drives(chunks), "fsync:1");
    ASSERT_EQ(a.NextStop(), "fsync 1");
    faults::PausingPassChild b({"C:\\OTHER", row.secondTarget, "--option", "1"}, sides.Drives(chunks), "pwrite:2");
    ASSERT_EQ(b.NextStop(), "pwrite 2");
    a.GoOn();
    ChildResult placed = a.Finish();
    ASSERT_TRUE(placed.exited) << faults::Describe(placed);
    ASSERT_EQ(placed.Lines().size(), 2u) << faults::Describe(placed);
    EXPECT_EQ(placed.Lines()[0], "UM_FILECOPIED f.bin  copied  from C:\\ONE to D:");
    // B's working file is there meanwhile, beside the target.
    EXPECT_EQ(sides.Served().at("f.bin"), one.at("f.bin"));

    b.GoOn();
    ChildResult refused = b.Finish();
    ASSERT_TRUE(refused.exited) << faults::Describe(refused);
    ASSERT_EQ(refused.Lines().size(), 2u) << faults::Describe(refused);
    EXPECT_EQ(refused.Lines()[0], "UM_COPYFAILED 8102");
    EXPECT_EQ(faults::Differences(one, sides.Served()), "");
}

INSTANTIATE_TEST_SUITE_P(Shares, TwoMachinesTest, testing::ValuesIn(kTwoMachines),
                         [](const testing::TestParamInfo<TwoMachinesRow> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
