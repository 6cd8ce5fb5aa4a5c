// Tests of Os2QueryFoldsCase and Os2FoldEveryCase on a file system that keeps every spelling
// apart; the command line's tests ask an exFAT mount, which holds them as one.
#include <os2.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// The test's folder keeps names that differ in case apart (tmpfs or ext4), whether it is
// empty, holds names to ask about, or is asked about through its own name.
TEST(FoldsCaseTest, AFileSystemThatKeepsSpellingsApartDoesNotFold)
{
    TempDir temp;
    MakeDir(temp / "c/Empty");
    MakeDir(temp / "c/Names");
    WriteFile(temp / "c/Names/Caf\xC3\xA9.txt", "x");
    MapDrives({{'C', temp / "c"}});
    for (const char *dir : {"C:\\EMPTY", "C:\\NAMES", "C:\\"}) {
        BOOL fFolds = TRUE;
        EXPECT_EQ(Os2QueryFoldsCase(const_cast<PSZ>(dir), &fFolds), NO_ERROR) << dir;
        EXPECT_FALSE(fFolds) << dir;
    }
    BOOL fFolds = TRUE;
    EXPECT_EQ(Os2QueryFoldsCase(const_cast<PSZ>("C:\\MISSING"), &fFolds), ERROR_FILE_NOT_FOUND);
}

struct FoldRow {
    const char *name;
    const char *in;
    const char *out;
};

// Every letter of two cases in the code page becomes its capital; other bytes stay.
TEST(FoldsCaseTest, FoldEveryCase)
{
    const FoldRow rows[] = {
        {"a to z", "notes.txt", "NOTES.TXT"},
        {"e acute", "caf\x82.txt", "CAF\x90.TXT"},
        {"sigma phi", "\xE5\xED", "\xE4\xE8"},
        {"digits and signs stay", "1-2_3.$", "1-2_3.$"},
        {"empty", "", ""},
    };
    for (const FoldRow &row : rows) {
        GuardedBuffer text(64);
        std::strcpy(text.data(), row.in);
        Os2FoldEveryCase(text.data());
        EXPECT_EQ(text.Text(), row.out) << row.name;
        EXPECT_TRUE(text.GuardIntact()) << row.name;
    }
}

} // namespace
