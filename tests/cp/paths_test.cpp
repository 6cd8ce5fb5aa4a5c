// Tests of name resolution: case rules, the listing cache, and Os2ComparePaths.
#include <os2.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

std::string CurrentDirectory()
{
    char buffer[512];
    USHORT size = sizeof buffer;
    EXPECT_EQ(DosQCurDir(0, buffer, &size), NO_ERROR);
    return buffer;
}

USHORT ChDir(const std::string &path)
{
    std::string copy = path;
    return DosChDir(copy.data(), 0);
}

// A whole file read through DosOpen and DosRead; empty, with the code, when it cannot be
// opened.
std::string ReadThroughOpen(const std::string &name, USHORT &rc)
{
    std::string copy = name;
    HFILE hf = 0;
    USHORT action = 0;
    rc = DosOpen(copy.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                 OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0);
    if (rc != NO_ERROR)
        return "";
    std::string content;
    char buffer[256];
    USHORT count = 0;
    while (DosRead(hf, buffer, sizeof buffer, &count) == NO_ERROR && count > 0)
        content.append(buffer, count);
    DosClose(hf);
    return content;
}

std::string ReadThroughOpen(const std::string &name)
{
    USHORT rc = 0;
    std::string content = ReadThroughOpen(name, rc);
    EXPECT_EQ(rc, NO_ERROR) << name;
    return content;
}

// The names a search lists, in its order.
std::vector<std::string> Listed(const std::string &spec)
{
    std::string copy = spec;
    std::vector<std::string> names;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF buffer;
    USHORT count = 1;
    USHORT rc = DosFindFirst(copy.data(), &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0);
    while (rc == NO_ERROR) {
        names.push_back(buffer.achName);
        rc = DosFindNext(hdir, &buffer, sizeof buffer, &count);
    }
    if (!names.empty())
        DosFindClose(hdir);
    return names;
}

USHORT Copy(const std::string &source, const std::string &target)
{
    std::string from = source, to = target;
    return DosCopy(from.data(), to.data(), DCPY_EXISTING, 0);
}

class Paths : public testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', m_temp.path()}, {'D', m_temp / "Data"}});
        MakeDir(m_temp / "Data");
        ChangeHostDirectory(m_temp.path());
    }
    TempDir m_temp;
};

TEST_F(Paths, EverySpellingResolvesToTheFirstInByteOrder)
{
    // Byte order: "ABC" < "Abc" < "abc".
    MakeDir(m_temp / "abc");
    MakeDir(m_temp / "Abc");
    MakeDir(m_temp / "ABC");
    for (const char *path : {"C:\\abc", "C:\\Abc", "C:\\ABC", "C:\\aBC", "C:\\abC"}) {
        EXPECT_EQ(ChDir(path), NO_ERROR) << path;
        EXPECT_EQ(CurrentDirectory(), "ABC") << path;
    }
}

TEST_F(Paths, FoldingIsLimitedToAsciiLetters)
{
    MakeDir(m_temp / "\xC3\xA9t\xC3\xA9");  // "été"
    EXPECT_EQ(ChDir("C:\\\x82T\x82"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(), "\x82t\x82");
    // 0x90 is the capital E acute: a different name, not a folded one.
    EXPECT_EQ(ChDir("C:\\\x90T\x90"), ERROR_PATH_NOT_FOUND);
}

TEST_F(Paths, ChangesInADirectorySeenAtOnce)
{
    EXPECT_EQ(ChDir("C:\\NEW"), ERROR_PATH_NOT_FOUND);
    MakeDir(m_temp / "new");
    EXPECT_EQ(ChDir("C:\\NEW"), NO_ERROR);
    ASSERT_EQ(ChDir("C:\\"), NO_ERROR);
    ASSERT_EQ(std::rename((m_temp / "new").c_str(), (m_temp / "renamed").c_str()), 0);
    EXPECT_EQ(ChDir("C:\\NEW"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ChDir("C:\\RENAMED"), NO_ERROR);
    ASSERT_EQ(ChDir("C:\\"), NO_ERROR);
    // A spelling that sorts first appears: it becomes the visible one.
    MakeDir(m_temp / "RENAMED");
    EXPECT_EQ(ChDir("C:\\Renamed"), NO_ERROR);
    EXPECT_EQ(CurrentDirectory(), "RENAMED");
}

TEST_F(Paths, ComparePathsTellsSpellingsOfOneDirectoryFromTwoDirectories)
{
    MakeDir(m_temp / "Data/Sub");
    MakeDir(m_temp / "Other");
    WriteFile(m_temp / "Data/file.txt", "x");
    symlink("Data", (m_temp / "link").c_str());
    struct Row {
        const char *name;
        const char *first;
        const char *second;
        USHORT rc;
        BOOL same;
    };
    const Row rows[] = {
        {"same spelling", "C:\\Data", "C:\\Data", NO_ERROR, TRUE},
        {"case and dots", "C:\\DATA", "c:\\data\\sub\\..\\", NO_ERROR, TRUE},
        {"through another drive", "C:\\Data", "D:\\", NO_ERROR, TRUE},
        {"through a link", "C:\\Data", "C:\\LINK", NO_ERROR, TRUE},
        {"relative", "Data", "C:\\Data", NO_ERROR, TRUE},
        {"files", "C:\\Data\\FILE.TXT", "D:\\file.txt", NO_ERROR, TRUE},
        {"two directories", "C:\\Data", "C:\\Other", NO_ERROR, FALSE},
        {"parent and child", "C:\\Data", "C:\\Data\\Sub", NO_ERROR, FALSE},
        {"second missing", "C:\\Data", "C:\\Missing", ERROR_FILE_NOT_FOUND, 2},
        {"directory part missing", "C:\\Missing\\x", "C:\\Data", ERROR_PATH_NOT_FOUND, 2},
        {"unmapped drive", "C:\\Data", "Q:\\Data", ERROR_INVALID_DRIVE, 2},
    };
    for (const Row &row : rows) {
        std::string first = row.first, second = row.second;
        BOOL same = 2;
        EXPECT_EQ(Os2ComparePaths(first.data(), second.data(), &same), row.rc) << row.name;
        EXPECT_EQ(same, row.same) << row.name;
    }
}

// A directory holding A.TXT and a.txt shows only A.TXT, the first in byte order; no call
// reaches a.txt, whatever spelling it is given.
TEST_F(Paths, HiddenCaseTwinIsOutOfReachOfEveryCall)
{
    MakeDir(m_temp / "Src");
    MakeDir(m_temp / "Out");
    WriteFile(m_temp / "Src/NEW.TXT", "new data");
    struct Row {
        const char *name;
        std::function<USHORT()> call;
        USHORT rc;
        const char *visibleAfter;  // A.TXT's content afterwards
    };
    const Row rows[] = {
        {"open for reading",
         [] {
             USHORT rc = 0;
             EXPECT_EQ(ReadThroughOpen("C:\\Twins\\a.txt", rc), "visible");
             return rc;
         },
         NO_ERROR, "visible"},
        {"copy from it",
         [this] {
             USHORT rc = Copy("C:\\Twins\\a.txt", "C:\\Out\\COPY.TXT");
             EXPECT_EQ(ReadFile(m_temp / "Out/COPY.TXT"), "visible");
             return rc;
         },
         NO_ERROR, "visible"},
        {"copy onto it", [] { return Copy("C:\\Src\\NEW.TXT", "C:\\Twins\\a.txt"); }, NO_ERROR, "new data"},
        {"open replacing it",
         [] {
             std::string name = "C:\\Twins\\a.txt";
             HFILE hf = 0;
             USHORT action = 0;
             USHORT rc = DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL,
                                 OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                 OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
             if (rc == NO_ERROR) {
                 EXPECT_EQ(action, FILE_TRUNCATED);
                 char text[] = "written";
                 USHORT written = 0;
                 EXPECT_EQ(DosWrite(hf, text, 7, &written), NO_ERROR);
                 DosClose(hf);
             }
             return rc;
         },
         NO_ERROR, "written"},
        {"create it anew",
         [] {
             std::string name = "C:\\Twins\\a.txt";
             HFILE hf = 0;
             USHORT action = 0;
             return DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL,
                            OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                            OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
         },
         ERROR_OPEN_FAILED, "visible"},
        {"search for it",
         [] {
             EXPECT_EQ(Listed("C:\\Twins\\a.txt"), std::vector<std::string>{"A.TXT"});
             EXPECT_EQ(Listed("C:\\Twins\\*"), std::vector<std::string>{"A.TXT"});
             return NO_ERROR;
         },
         NO_ERROR, "visible"},
        {"compare it",
         [] {
             std::string hidden = "C:\\Twins\\a.txt", visible = "C:\\Twins\\A.TXT";
             BOOL same = FALSE;
             USHORT rc = Os2ComparePaths(hidden.data(), visible.data(), &same);
             EXPECT_TRUE(same);
             return rc;
         },
         NO_ERROR, "visible"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MakeDir(m_temp / "Twins");
        WriteFile(m_temp / "Twins/A.TXT", "visible");
        WriteFile(m_temp / "Twins/a.txt", "hidden");
        EXPECT_EQ(row.call(), row.rc);
        EXPECT_EQ(ReadFile(m_temp / "Twins/A.TXT"), row.visibleAfter);
        EXPECT_EQ(ReadFile(m_temp / "Twins/a.txt"), "hidden");
        EXPECT_EQ(ListDir(m_temp / "Twins"), (std::vector<std::string>{"A.TXT", "a.txt"}));
    }
}

// A directory whose host path is longer than the host allows is refused with 206, as a path
// too long, not taken for one that is missing.
TEST_F(Paths, HostPathTooLongIsRefusedWith206)
{
    MapDrives({{'C', m_temp.path()}}, 8000);
    WriteFile(m_temp / "SRC.TXT", "x");
    // 20 levels of 250 bytes: the platform path fits its maximum, the host path does not.
    DeepDirectories deep(m_temp.path(), std::string(250, 'd'), 20);
    const std::string path = "C:\\" + deep.platform();
    struct Row {
        const char *name;
        std::function<USHORT()> call;
    };
    const Row rows[] = {
        {"change to it", [&] { return ChDir(path); }},
        {"search in it",
         [&] {
             std::string spec = path + "\\*";
             HDIR hdir = HDIR_CREATE;
             FILEFINDBUF buffer;
             USHORT count = 1;
             return DosFindFirst(spec.data(), &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0);
         }},
        {"create a file in it",
         [&] {
             std::string name = path + "\\F.TXT";
             HFILE hf = 0;
             USHORT action = 0;
             return DosOpen(name.data(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                            OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, 0);
         }},
        {"copy into it", [&] { return Copy("C:\\SRC.TXT", path + "\\F.TXT"); }},
        {"compare it",
         [&] {
             std::string first = path, second = "C:\\";
             BOOL same = FALSE;
             return Os2ComparePaths(first.data(), second.data(), &same);
         }},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.call(), ERROR_FILENAME_EXCED_RANGE) << row.name;
}

}  // namespace
