// Profiles: round trips through the user and system files, the fallback of HINI_PROFILE,
// defaults, cut strings, data, removal, and atomic replacement of the file.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pm_fixture.h"
#include "tempdrive.h"

using namespace pmtest;
using testsupport::TempDir;

namespace {

class ProfileTest : public PmTest {
protected:
    void SetUp() override
    {
        setenv("USER_INI", (dir / "user/os2.ini").c_str(), 1);
        setenv("SYSTEM_INI", (dir / "system/os2sys.ini").c_str(), 1);
        PmTest::SetUp();
    }

    TempDir dir;
};

PSZ P(const char *text)
{
    return const_cast<PSZ>(text);
}

std::string Query(HINI hini, const char *app, const char *key, const char *def = "none")
{
    char buffer[128];
    PrfQueryProfileString(hini, P(app), P(key), P(def), buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST_F(ProfileTest, StringsRoundTripAndTheUserProfileComesFirst)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, P("App"), P("Both"), P("system")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, P("App"), P("SystemOnly"), P("from system")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Both"), P("user")));
    ASSERT_TRUE(PrfWriteProfileString(HINI_PROFILE, P("App"), P("Written"), P("to the user \x81")));
    struct Row {
        const char *name;
        HINI hini;
        const char *key;
        const char *expected;
    } const rows[] = {
        {"user first", HINI_PROFILE, "Both", "user"},
        {"falls back to the system", HINI_PROFILE, "SystemOnly", "from system"},
        {"the user profile alone", HINI_USERPROFILE, "SystemOnly", "none"},
        {"the system profile alone", HINI_SYSTEMPROFILE, "Both", "system"},
        {"HINI_PROFILE writes the user profile", HINI_USERPROFILE, "Written", "to the user \x81"},
        {"a missing key gives the default", HINI_PROFILE, "Missing", "none"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Query(row.hini, "App", row.key), row.expected) << row.name;
    // Strings are kept readable in the file: code page 437 becomes UTF-8.
    EXPECT_NE(testsupport::ReadFile(dir / "user/os2.ini").find("to the user \xC3\xBC"), std::string::npos);
}

TEST_F(ProfileTest, AStringIsCutToTheBufferAndTheAnswerCountsTheNul)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("C:\\SYNC")));
    struct Row {
        const char *name;
        const char *key;
        ULONG cchMax;
        ULONG answer;
        const char *expected;
    } const rows[] = {
        {"large", "Key", 32, 8, "C:\\SYNC"},
        {"exactly enough", "Key", 8, 8, "C:\\SYNC"},
        {"one too small", "Key", 7, 7, "C:\\SYN"},
        {"the default, cut alike", "Missing", 4, 4, "def"},
    };
    for (const Row &row : rows) {
        char buffer[40];
        std::memset(buffer, kSentinel, sizeof buffer);
        EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P("App"), P(row.key), P("default"), buffer, row.cchMax),
                  row.answer)
            << row.name;
        EXPECT_STREQ(buffer, row.expected) << row.name;
        EXPECT_EQ(buffer[row.answer], kSentinel) << row.name;
    }
    char buffer[8];
    std::memset(buffer, kSentinel, sizeof buffer);
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P("App"), P("Missing"), nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(ProfileTest, DataRoundTripsAsBytes)
{
    const unsigned char data[] = {0x00, 0x01, 0xFF, '/', '\\', 0x00, 'x'};
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, P("App"), P("Data"), const_cast<unsigned char *>(data),
                                    sizeof data));
    unsigned char buffer[16];
    std::memset(buffer, kSentinel, sizeof buffer);
    ULONG cb = sizeof buffer;
    ASSERT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), buffer, &cb));
    EXPECT_EQ(cb, sizeof data);
    EXPECT_EQ(std::memcmp(buffer, data, sizeof data), 0);
    EXPECT_EQ(buffer[sizeof data], static_cast<unsigned char>(kSentinel));

    cb = 0;
    EXPECT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), nullptr, &cb));
    EXPECT_EQ(cb, sizeof data) << "a null buffer asks for the size";

    cb = 3;
    std::memset(buffer, kSentinel, sizeof buffer);
    EXPECT_FALSE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Data"), buffer, &cb)) << "a cut record is no success";
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(buffer[3], static_cast<unsigned char>(kSentinel));

    cb = sizeof buffer;
    EXPECT_FALSE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Missing"), buffer, &cb));
    EXPECT_EQ(cb, 0u);

    // A string read as data keeps its terminator, as the original platform stores strings.
    PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Text"), P("ab"));
    cb = sizeof buffer;
    ASSERT_TRUE(PrfQueryProfileData(HINI_PROFILE, P("App"), P("Text"), buffer, &cb));
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(std::memcmp(buffer, "ab", 3), 0);
}

TEST_F(ProfileTest, NullValuesRemoveKeysAndApplicationsAndNamesAreListed)
{
    PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("One"), P("1"));
    PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("Two\\"), P("2"));
    PrfWriteProfileString(HINI_USERPROFILE, P("Other"), P("Key"), P("3"));
    char list[64];
    std::memset(list, kSentinel, sizeof list);
    const ULONG length = PrfQueryProfileString(HINI_USERPROFILE, P("A/pp"), nullptr, P(""), list, sizeof list);
    EXPECT_EQ(std::string(list, length), std::string("One\0Two\\\0\0", 10));

    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), P("One"), nullptr));
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "One"), "none");
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "Two\\"), "2");
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("A/pp"), nullptr, nullptr));
    EXPECT_EQ(Query(HINI_USERPROFILE, "A/pp", "Two\\"), "none");
    EXPECT_EQ(Query(HINI_USERPROFILE, "Other", "Key"), "3");
}

TEST_F(ProfileTest, WritesReplaceTheFileAndLeaveNoTemporaryFile)
{
    for (int i = 0; i < 20; ++i) {
        const std::string value = "value " + std::to_string(i);
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P(value.c_str())));
        ASSERT_EQ(Query(HINI_USERPROFILE, "App", "Key"), value) << "a write is seen at once";
    }
    EXPECT_EQ(testsupport::ListDir(dir / "user"), (std::vector<std::string>{"os2.ini"}));
}

TEST_F(ProfileTest, WithoutUserIniTheUserProfileLivesUnderTheConfigHome)
{
    unsetenv("USER_INI");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("here")));
    EXPECT_TRUE(testsupport::Exists(dir / "config/os2/os2.ini"));
    EXPECT_EQ(Query(HINI_PROFILE, "App", "Key"), "here");
}

TEST_F(ProfileTest, AnyTextSurvivesTheFile)
{
    struct Row {
        const char *name;
        const char *app;
        const char *key;
        const char *value;
    } const rows[] = {
        {"the program's own entry", "Synchronize Directories", "SynchPath", "C:\\"},
        {"commas and semicolons", "App", "List", "a, b; c = d"},
        {"blanks at both ends", "App", "Blanks", "  padded  "},
        {"an empty string", "App", "Empty", ""},
        {"a leading at sign", "App", "At", "@ByteArray(x)"},
        {"quotes and line ends", "App", "Quotes", "\"q\"\r\nnext"},
        {"code page 437 names", "\x8E\x99", "\x9A=key", "\xE1\xC4\xFE"},
    };
    for (const Row &row : rows)
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P(row.app), P(row.key), P(row.value))) << row.name;
    for (const Row &row : rows) {
        EXPECT_EQ(Query(HINI_PROFILE, row.app, row.key), row.value) << row.name;
        // Found, so never the default: an empty string stays an empty string.
        char buffer[64];
        EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, P(row.app), P(row.key), P("default"), buffer, sizeof buffer),
                  std::strlen(row.value) + 1)
            << row.name;
    }
}

TEST_F(ProfileTest, AWriteThatCannotBeMadeAnswersFalseAndLeavesTheOldProfile)
{
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("old")));
    testsupport::WriteFile(dir / "blocker", "a file, not a directory");
    setenv("USER_INI", (dir / "blocker/os2.ini").c_str(), 1);
    EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, P("App"), P("Key"), P("new")));
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "none");
    setenv("USER_INI", (dir / "user/os2.ini").c_str(), 1);
    EXPECT_EQ(Query(HINI_USERPROFILE, "App", "Key"), "old");
    EXPECT_EQ(testsupport::ReadFile(dir / "blocker"), "a file, not a directory");
}
