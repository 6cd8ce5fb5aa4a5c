// Tests of Os2ForeseeCopy: what a copy would meet, seen without copying, answered with the
// code that the copy answers.
#include <os2.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tempdrive.h"

using namespace testsupport;

namespace {

class ForeseeTest : public testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_temp / "c/src");
        MakeDir(m_temp / "c/dst/ADIR");
        WriteFile(m_temp / "c/src/FILE.TXT", "data");
        WriteFile(m_temp / "c/dst/OLD.TXT", "an older file");
        mkfifo((m_temp / "c/src/FIFO").c_str(), 0644);
        mkfifo((m_temp / "c/dst/FIFO").c_str(), 0644);
        symlink("FILE.TXT", (m_temp / "c/src/LINK").c_str());
        symlink("OLD.TXT", (m_temp / "c/dst/LINK").c_str());
        MapDrives({{'C', m_temp / "c"}});
    }
    TempDir m_temp;
};

struct ForeseeRow {
    const char *name;
    const char *source;
    const char *target;
    USHORT expected;
    USHORT foreseen;
};

// The source must be a regular file that can be opened, the target a regular file where one
// exists; then nothing can be seen that would fail, and nothing has changed.
TEST_F(ForeseeTest, AnswerTable)
{
    const ForeseeRow rows[] = {
        {"a new target", "C:\\SRC\\FILE.TXT", "C:\\DST\\NEW.TXT", NO_ERROR, COPY_FORESEEN_NONE},
        {"an older file replaced", "C:\\SRC\\FILE.TXT", "C:\\DST\\OLD.TXT", NO_ERROR, COPY_FORESEEN_NONE},
        {"a source that is gone", "C:\\SRC\\GONE.TXT", "C:\\DST\\NEW.TXT", ERROR_FILE_NOT_FOUND, COPY_FORESEEN_SOURCE},
        {"a FIFO as the source", "C:\\SRC\\FIFO", "C:\\DST\\NEW.TXT", ERROR_ACCESS_DENIED, COPY_FORESEEN_SOURCE},
        {"a link as the source", "C:\\SRC\\LINK", "C:\\DST\\NEW.TXT", ERROR_ACCESS_DENIED, COPY_FORESEEN_SOURCE},
        {"a directory where the target goes", "C:\\SRC\\FILE.TXT", "C:\\DST\\ADIR", ERROR_ACCESS_DENIED,
         COPY_FORESEEN_TARGET},
        {"a FIFO where the target goes", "C:\\SRC\\FILE.TXT", "C:\\DST\\FIFO", ERROR_ACCESS_DENIED,
         COPY_FORESEEN_TARGET},
        {"a link where the target goes", "C:\\SRC\\FILE.TXT", "C:\\DST\\LINK", ERROR_ACCESS_DENIED,
         COPY_FORESEEN_TARGET},
        {"a drive's root as the target", "C:\\SRC\\FILE.TXT", "C:\\", ERROR_ACCESS_DENIED, COPY_FORESEEN_TARGET},
    };
    for (const ForeseeRow &row : rows) {
        USHORT foreseen = 99;
        EXPECT_EQ(Os2ForeseeCopy(const_cast<PSZ>(row.source), const_cast<PSZ>(row.target), &foreseen), row.expected)
            << row.name;
        EXPECT_EQ(foreseen, row.foreseen) << row.name;
    }
    EXPECT_EQ(ListDir(m_temp / "c/dst"), (std::vector<std::string>{"ADIR", "FIFO", "LINK", "OLD.TXT"}));
}

// A directory that this process may not write into is foreseen as the copy would meet it.
// Root writes anywhere: the command line's tests run the program as another user for this.
TEST_F(ForeseeTest, ADirectoryThatCannotBeWritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    chmod((m_temp / "c/dst").c_str(), 0555);
    USHORT foreseen = 99;
    EXPECT_EQ(Os2ForeseeCopy(const_cast<PSZ>("C:\\SRC\\FILE.TXT"), const_cast<PSZ>("C:\\DST\\NEW.TXT"), &foreseen),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(foreseen, COPY_FORESEEN_DIRECTORY);
    chmod((m_temp / "c/dst").c_str(), 0755);
}

} // namespace
