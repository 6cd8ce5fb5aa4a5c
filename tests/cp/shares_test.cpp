// Searches and resolution on shares, each mounted for the test with the kernel's caches of its
// attributes and names raised far above the time a test takes: what a call answers is what the
// server holds at that moment, whoever changed it; and a share that went away is said as one,
// never taken for an empty directory. The test writes to the served directory as the server's
// side (another machine) would, and expects the very next call to see it.
#include <os2.h>
#include <kestrel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "scratchmount.h"
#include "sharemount.h"
#include "stderrcapture.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

struct ShareRow {
    const char *name;
    ShareMount::Kind kind;
    std::vector<std::string> options;
};

void PrintTo(const ShareRow &row, std::ostream *out)
{
    *out << row.name;
}

// The kernel keeps attributes and names for 30 s. bindfs is told to report each change time
// as the modification time, as sshfs and SMB do, so that a directory whose stamps the server
// sets back stands for one that has not changed for a while. sshfs keeps names and
// attributes in its own daemon as well, for 20 s, where nothing the kernel is asked reaches
// them: only dir_cache=no makes it ask the server.
const ShareRow kShares[] = {
    {"bindfs", ShareMount::Kind::Bindfs, {"attr_timeout=30", "entry_timeout=30", "ctime-from-mtime"}},
    {"sshfs", ShareMount::Kind::Sshfs, {"attr_timeout=30", "entry_timeout=30", "dir_cache=no"}},
    {"smb", ShareMount::Kind::Smb, {"attr_timeout=30", "entry_timeout=30"}},
};

// Drive C is a local directory that holds the mount point, SHARE; drive S is the served
// directory as the mount shows it.
class ShareFixture {
protected:
    // Mounts the share; the reason it cannot be had here, or an empty text.
    std::string Mount(const ShareRow &row)
    {
        // The first thing the test does, while it has one thread: its mounts are its own.
        const std::string privateMounts = EnterPrivateMounts();
        MakeDir(m_temp / "local");
        const std::string reason =
            m_share.Make(row.kind, m_temp / "work", Server(), {m_temp / "local/SHARE"}, row.options);
        if (!reason.empty())
            return std::string(row.name) + " cannot be mounted here: " + reason +
                   (privateMounts.empty() ? "" : " (" + privateMounts + ")");
        MapDrives({{'C', m_temp / "local"}, {'S', m_share.Reached(0)}});
        return {};
    }

    // The served directory, or a name in it, as the server's side writes it.
    std::string Server(const std::string &relative = "") const
    {
        return relative.empty() ? m_temp / "server" : m_temp / ("server/" + relative);
    }

    TempDir m_temp;
    ShareMount m_share;
};

class SharesTest : public ShareFixture, public testing::TestWithParam<ShareRow> {
protected:
    void SetUp() override
    {
        if (const std::string reason = Mount(GetParam()); !reason.empty())
            GTEST_SKIP() << reason;
    }
};

// The SMB share, whose server is a process of the test's own that can be stopped.
class StoppedServerTest : public ShareFixture, public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = Mount(kShares[2]); !reason.empty())
            GTEST_SKIP() << reason;
    }
};

// A stamp as a listing gives it, in UTC, to its two seconds.
std::string StampText(FDATE date, FTIME time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year + 1980, date.month, date.day,
                  time.hours, time.minutes, time.twosecs * 2);
    return text;
}

std::string StampText(time_t stamp)
{
    struct tm parts;
    gmtime_r(&stamp, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The normal files of a search, each as "NAME SIZE STAMP".
std::vector<std::string> Files(const std::string &spec, USHORT &rc)
{
    std::vector<std::string> files;
    std::string copy = spec;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF buffer;
    USHORT count = 1;
    rc = DosFindFirst2(copy.data(), &hdir, FILE_ARCHIVED, &buffer, sizeof buffer, &count, FIL_STANDARD, 0);
    while (rc == NO_ERROR && count == 1) {
        files.push_back(std::string(buffer.achName) + " " + std::to_string(buffer.cbFile) + " " +
                        StampText(buffer.fdateLastWrite, buffer.ftimeLastWrite));
        rc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
    }
    if (rc == ERROR_NO_MORE_FILES && !files.empty()) {
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
        rc = NO_ERROR;
    }
    return files;
}

std::vector<std::string> Files(const std::string &spec)
{
    USHORT rc = 0;
    std::vector<std::string> files = Files(spec, rc);
    EXPECT_EQ(rc, NO_ERROR) << spec;
    return files;
}

// What PARSEFILENAME answers for a specification: its code and the kind.
struct Parsed {
    USHORT rc;
    USHORT kind;
    bool operator==(const Parsed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Parsed &parsed)
{
    return out << "rc " << parsed.rc << ", kind " << parsed.kind;
}

Parsed Parse(const std::string &spec)
{
    GuardedBuffer copy(spec.size() + 1);
    std::memcpy(copy.data(), spec.c_str(), spec.size() + 1);
    GuardedBuffer full(Os2QueryMaxPath());
    Parsed parsed = {0, 0xBEEF};
    parsed.rc = PARSEFILENAME(copy.data(), full.data(), &parsed.kind);
    EXPECT_TRUE(copy.GuardIntact()) << spec;
    EXPECT_TRUE(full.GuardIntact()) << spec;
    return parsed;
}

const time_t kEarlier = UtcTime(2021, 6, 15, 10, 0, 0);
const time_t kLater = UtcTime(2021, 6, 15, 11, 30, 24);

// A file as a search lists it.
std::string Line(const std::string &name, const std::string &content, time_t stamp)
{
    return name + " " + std::to_string(content.size()) + " " + StampText(stamp);
}

// A search lists each file as the server holds it now: a file saved again there shows its
// new size and stamp, one replaced by a directory or removed is no longer a file, one made
// there is listed, although the mount has just shown every one of them as it was.
TEST_P(SharesTest, ASearchShowsWhatTheServerHoldsNow)
{
    enum class Change { None, Saved, ReplacedByADirectory, Removed };
    struct Row {
        const char *name;
        const char *file;
        const char *before;  // its content, stamped kEarlier; null: none
        Change change;
        const char *after;   // its content after the change, stamped kLater; null: no file
    };
    const Row rows[] = {
        {"unchanged", "KEPT.TXT", "kept", Change::None, "kept"},
        {"saved again, longer and later", "SAVED.TXT", "old", Change::Saved, "newer content"},
        {"replaced by a directory", "REPLACED.TXT", "replaced", Change::ReplacedByADirectory, nullptr},
        {"removed", "REMOVED.TXT", "removed", Change::Removed, nullptr},
        {"made", "MADE.TXT", nullptr, Change::Saved, "made"},
    };
    std::vector<std::string> before, after;
    for (const Row &row : rows) {
        if (row.before) {
            WriteFile(Server(row.file), row.before, kEarlier);
            before.push_back(Line(row.file, row.before, kEarlier));
        }
        if (row.after)
            after.push_back(Line(row.file, row.after, row.change == Change::None ? kEarlier : kLater));
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    ASSERT_EQ(Files("S:\\*.*"), before);

    for (const Row &row : rows) {
        const std::string path = Server(row.file);
        if (row.change == Change::Saved)
            WriteFile(path, row.after, kLater);
        if (row.change == Change::ReplacedByADirectory || row.change == Change::Removed) {
            ASSERT_EQ(unlink(path.c_str()), 0) << row.name;
        }
        if (row.change == Change::ReplacedByADirectory)
            MakeDir(path);
    }
    EXPECT_EQ(Files("S:\\*.*"), after);
    for (const Row &row : rows) {
        std::vector<std::string> one;
        if (row.after)
            one.push_back(Line(row.file, row.after, row.change == Change::None ? kEarlier : kLater));
        USHORT rc = 0;
        EXPECT_EQ(Files("S:\\" + std::string(row.file), rc), one) << row.name << ", searched for by itself";
        EXPECT_EQ(rc, row.after ? NO_ERROR : ERROR_NO_MORE_FILES) << row.name;
    }
}

// The kept listing of a directory that has not changed for a while is read again at the very
// next call after the server changes it: a name made there is found, a directory made there
// is entered, a name removed there is new.
TEST_P(SharesTest, ANameChangedOnTheServerIsSeenAtTheNextCall)
{
    MakeDir(Server("SUB"));
    WriteFile(Server("SUB/OLD.TXT"), "old", kEarlier);
    SetMtime(Server("SUB"), kEarlier);
    struct Row {
        const char *name;
        const char *spec;
        Parsed before, after;
    };
    const Row rows[] = {
        {"a file made there", "S:\\SUB\\NEW.TXT", {NO_ERROR, PATH_NEWFILE}, {NO_ERROR, PATH_FILE}},
        {"a directory made there", "S:\\SUB\\NEWDIR", {NO_ERROR, PATH_NEWFILE}, {NO_ERROR, PATH_DIRECTORY}},
        {"a file removed there", "S:\\SUB\\OLD.TXT", {NO_ERROR, PATH_FILE}, {NO_ERROR, PATH_NEWFILE}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Parse(row.spec), row.before) << row.name << ", before";

    WriteFile(Server("SUB/NEW.TXT"), "new", kLater);
    MakeDir(Server("SUB/NEWDIR"));
    ASSERT_EQ(unlink(Server("SUB/OLD.TXT").c_str()), 0);

    for (const Row &row : rows)
        EXPECT_EQ(Parse(row.spec), row.after) << row.name << ", after";
    EXPECT_EQ(Files("S:\\SUB\\*.*"), std::vector<std::string>{"NEW.TXT 3 " + StampText(kLater)});
}

// When the daemon behind the mount ends, the mount answers that it is no longer connected:
// every call about it, or about a directory that holds it, answers 21 (not ready), as a
// drive without its directory does, and nothing is said about an error without a code.
// Never a new name, an empty listing or a listing without it.
TEST_P(SharesTest, AShareWhoseDaemonEndedIsNotReady)
{
    WriteFile(m_temp / "local/LOCAL.TXT", "local");
    WriteFile(Server("FILE.TXT"), "file");
    ASSERT_EQ(Files("S:\\*.*").size(), 1u);
    m_share.KillClient(0);

    StderrCapture captured;
    struct Row {
        const char *name;
        const char *spec;
        Parsed parsed;
        USHORT searched;
        USHORT entered;
    };
    const Parsed notReady = {ERROR_NOT_READY, PATH_INVALID};
    const Row rows[] = {
        {"the mount point", "C:\\SHARE", notReady, ERROR_NOT_READY, ERROR_NOT_READY},
        {"a name below it", "C:\\SHARE\\SUB\\X.TXT", notReady, ERROR_NOT_READY, ERROR_NOT_READY},
        {"its every name", "C:\\SHARE\\*.*", notReady, ERROR_NOT_READY, ERROR_NOT_READY},
        // A pattern names no directory: the search over the directory that holds the mount
        // point meets it.
        {"every name of the directory that holds it", "C:\\*.*", {NO_ERROR, PATH_WILDCARD}, ERROR_NOT_READY,
         ERROR_PATH_NOT_FOUND},
        {"the drive mapped onto it", "S:\\", notReady, ERROR_NOT_READY, ERROR_NOT_READY},
        {"a file on that drive", "S:\\FILE.TXT", notReady, ERROR_NOT_READY, ERROR_NOT_READY},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Parse(row.spec), row.parsed) << row.name;
        USHORT rc = 0;
        EXPECT_EQ(Files(row.spec, rc), std::vector<std::string>{}) << row.name;
        EXPECT_EQ(rc, row.searched) << row.name << ", searched";
        std::string spec = row.spec;
        EXPECT_EQ(DosChDir(spec.data(), 0), row.entered) << row.name << ", entered";
    }
    // Its listed name, which can no longer be examined, is not taken for one that is gone.
    HFILE file = 0;
    USHORT action = 0;
    const USHORT ifExistsOrNot = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    EXPECT_EQ(DosOpen((PSZ) "C:\\SHARE", &file, &action, 0, FILE_NORMAL, ifExistsOrNot,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0),
              ERROR_NOT_READY);
    EXPECT_EQ(captured.Lines(), std::vector<std::string>{});
}

// When the server stops answering, the client answers that it cannot reach it (EIO, after
// its own timeout), although it still shows the share itself as a directory: every name on
// the share and every search of it answer 21, never a new name or an empty listing.
TEST_F(StoppedServerTest, AShareWhoseServerStoppedIsNotReady)
{
    WriteFile(Server("FILE.TXT"), "file");
    ASSERT_EQ(Files("S:\\*.*").size(), 1u);
    m_share.StopServer();
    WriteFile(Server("NEW.TXT"), "new");

    struct Row {
        const char *name;
        const char *spec;
        Parsed parsed;
        USHORT searched;
    };
    const Parsed notReady = {ERROR_NOT_READY, PATH_INVALID};
    const Row rows[] = {
        {"every name of the share", "S:\\*.*", {NO_ERROR, PATH_WILDCARD}, ERROR_NOT_READY},
        {"a file on it", "S:\\FILE.TXT", notReady, ERROR_NOT_READY},
        {"a name made since", "S:\\NEW.TXT", notReady, ERROR_NOT_READY},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Parse(row.spec), row.parsed) << row.name;
        USHORT rc = 0;
        EXPECT_EQ(Files(row.spec, rc), std::vector<std::string>{}) << row.name;
        EXPECT_EQ(rc, row.searched) << row.name << ", searched";
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, SharesTest, testing::ValuesIn(kShares),
                         [](const testing::TestParamInfo<ShareRow> &info) { return std::string(info.param.name); });

}  // namespace
