// Tests of the platform's rule for names: as the layers above meet it (Os2CompareNames,
// Os2FoldCase), and through the layer's own interface, pattern matching and what can be named.
#include <os2.h>

#include "cpprivate.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(CompareNames, FoldsAToZAloneAndOrdersByTheFoldedBytes)
{
    struct Row {
        const char *first;
        const char *second;
        int expected;  // -1, 0 or 1
    };
    const Row rows[] = {
        {"readme.txt", "README.TXT", 0},
        {"MiXeD", "mIxEd", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"a", "ab", -1},       // a name before the longer names that it begins
        {"A.TXT", "A", 1},
        {"a", "_", -1},        // a folds to A (0x41), before the underscore (0x5F)
        {"z", "[", -1},        // z folds to Z (0x5A), before the bracket (0x5B)
        {"Z", "`", -1},        // the backquote (0x60) is no letter and stays
        {"\x82", "\x90", -1},  // e acute and E acute are not folded: their bytes order them
        {"\x82", "z", 1},      // bytes beyond 0x7F are unsigned, after every letter
        {"\x9A", "\x81", 1},   // U and u with diaeresis stay two names
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Sign(Os2CompareNames(row.first, row.second)), row.expected) << row.first << " : " << row.second;
        EXPECT_EQ(Sign(Os2CompareNames(row.second, row.first)), -row.expected) << row.second << " : " << row.first;
    }
    EXPECT_EQ(Os2CompareNames(nullptr, ""), 0);
    EXPECT_EQ(Os2CompareNames("a", nullptr), 1);
}

TEST(FoldCase, CapitalizesAToZInPlaceAndNothingElse)
{
    struct Row {
        const char *text;
        const char *expected;
    };
    const Row rows[] = {
        {"c:\\dir\\file.txt", "C:\\DIR\\FILE.TXT"},
        {"az AZ @[`{", "AZ AZ @[`{"},
        {"caf\x82 \x81\x94", "CAF\x82 \x81\x94"},
        {"", ""},
    };
    for (const Row &row : rows) {
        GuardedBuffer buffer(32);
        std::memcpy(buffer.data(), row.text, std::strlen(row.text) + 1);
        Os2FoldCase(buffer.data());
        EXPECT_STREQ(buffer.data(), row.expected) << row.text;
        const size_t changed = buffer.Changed(std::strlen(row.text) + 1);
        ASSERT_EQ(changed, GuardedBuffer::npos) << row.text << " at " << changed;
    }
    Os2FoldCase(nullptr);
}

// A star stands for any run of characters, a question mark for any one, letters a to z match
// whatever their case and every other byte only itself; a pattern ending in ".*" also takes
// the names without an extension.
TEST(MatchPattern, WildcardsAndCase)
{
    struct Row {
        const char *pattern;
        std::vector<std::string> matched;
        std::vector<std::string> passed;  // names it does not match
    };
    const Row rows[] = {
        {"FILE.TXT", {"file.txt", "FILE.TXT"}, {"FILE.TX"}},
        {"FILE.TX", {}, {"FILE.TXT"}},
        {"*", {"README.TXT"}, {}},
        {"**", {"X"}, {}},
        {"*.*", {"README.TXT", "README", ".profile"}, {}},
        {"*.TXT", {"notes.txt"}, {"notes.txt.bak", "TXT"}},
        {"NOTES.*", {"NOTES", "notes.old.txt"}, {"NOTESX"}},
        {"?", {"A"}, {"AB"}},
        {"A?C", {"A.C"}, {"AC"}},
        {"*A", {}, {"BAB"}},
        {"*A*", {"bab"}, {}},
        // The first star gives back what the second needs.
        {"A*B*C", {"AXBYBZC"}, {"AXBYBZ"}},
        // Brackets are characters like any other.
        {"[AB]", {"[ab]"}, {"A"}},
        // E acute is one byte, the same in both, and not folded onto e acute.
        {"CAF\x82*", {"caf\x82.txt"}, {}},
        {"CAF\x90*", {}, {"caf\x82.txt"}},
    };
    for (const Row &row : rows) {
        for (const std::string &name : row.matched)
            EXPECT_TRUE(os2cp::MatchPattern(row.pattern, name)) << row.pattern << " : " << name;
        for (const std::string &name : row.passed)
            EXPECT_FALSE(os2cp::MatchPattern(row.pattern, name)) << row.pattern << " : " << name;
    }
}

// A host name can be shown and named when it is UTF-8 of characters that code page 437 has,
// fits in 255 bytes, and holds none of the platform's wildcards and separator.
TEST(NameableHostName, CodePageLettersAndNoWildcards)
{
    struct Row {
        const char *name;
        std::string host;
        bool nameable;
        std::string cp437;
    };
    const Row rows[] = {
        {"plain", "notes.txt", true, "notes.txt"},
        {"a letter of the code page", "caf\xC3\xA9.txt", true, "caf\x82.txt"},
        {"a character the code page lacks", "\xE2\x82\xAC.txt", false, ""},
        {"an emoji", "\xF0\x9F\x98\x80", false, ""},
        {"no UTF-8", "caf\xE9.txt", false, ""},
        {"a star", "a*b", false, ""},
        {"a question mark", "a?b", false, ""},
        {"a backslash", "a\\b", false, ""},
        {"255 bytes", std::string(255, 'n'), true, std::string(255, 'n')},
        {"256 bytes", std::string(256, 'n'), false, ""},
    };
    for (const Row &row : rows) {
        std::string cp437;
        EXPECT_EQ(os2cp::NameableHostName(row.host, cp437), row.nameable) << row.name;
        if (row.nameable) {
            EXPECT_EQ(cp437, row.cp437) << row.name;
        }
    }
}

class NamesOnADrive : public testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', m_temp.path()}});
        ChangeHostDirectory(m_temp.path());
    }
    TempDir m_temp;
};

// Two spellings reach one file exactly when Os2CompareNames takes them for one name, and a
// search lists names in the order that it gives.
TEST_F(NamesOnADrive, TheComparisonJudgesAsResolutionAndSearchesDo)
{
    MakeDir(m_temp / "Dir");
    for (const char *name : {"alpha.txt", "Beta.TXT", "caf\xC3\xA9.txt", "CAF\xC3\x89.txt", "_under", "zed"})
        WriteFile(m_temp / ("Dir/" + std::string(name)), name);
    const std::vector<std::string> spellings = {"ALPHA.TXT", "alpha.txt", "beta.txt", "caf\x82.txt",
                                                "CAF\x90.txt", "_UNDER",   "ZED",      "zed"};
    for (const std::string &first : spellings) {
        for (const std::string &second : spellings) {
            std::string path1 = "C:\\DIR\\" + first, path2 = "C:\\DIR\\" + second;
            BOOL fSame = FALSE;
            ASSERT_EQ(Os2ComparePaths(path1.data(), path2.data(), &fSame), NO_ERROR) << first << " : " << second;
            EXPECT_EQ(fSame == TRUE, Os2CompareNames(first.c_str(), second.c_str()) == 0) << first << " : " << second;
        }
    }

    std::vector<std::string> listed;
    char spec[] = "C:\\DIR\\*";
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF buffer;
    USHORT count = 1;
    for (USHORT rc = DosFindFirst(spec, &hdir, FILE_NORMAL, &buffer, sizeof buffer, &count, 0); rc == NO_ERROR;
         rc = DosFindNext(hdir, &buffer, sizeof buffer, &count))
        listed.push_back(buffer.achName);
    DosFindClose(hdir);
    ASSERT_EQ(listed.size(), 6u);
    for (size_t i = 1; i < listed.size(); ++i) {
        const int order = Os2CompareNames(listed[i - 1].c_str(), listed[i].c_str());
        EXPECT_TRUE(order < 0 || (order == 0 && listed[i - 1] < listed[i])) << listed[i - 1] << " : " << listed[i];
    }
}

}  // namespace
