// Tests of Os2MapHostPath: host paths as a caller gives them named on their drive, resolved as
// the kernel resolves them, and refused where the name would lead to another entry.
#include <os2.h>

#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

struct HostPathRow {
    const char *name;
    std::string given;     // relative paths start at the drive's directory
    USHORT expected;
    const char *mapped;    // the name written, also with 8110; null where nothing is
};

class HostPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_temp / "c/Docs/Sub");
        MakeDir(m_temp / "c/Secret");
        MakeDir(m_temp / "c/elsewhere/Secret");
        symlink("elsewhere/inner", (m_temp / "c/link").c_str());
        MakeDir(m_temp / "c/elsewhere/inner");
        // Two directories whose names fold alike: the platform sees A alone.
        MakeDir(m_temp / "c/Twins/A");
        MakeDir(m_temp / "c/Twins/a");
        MakeDir(m_temp / "c/Only/Upper");
        MakeDir(m_temp / "outside");
        MapDrives({{'C', m_temp / "c"}});
        ChangeHostDirectory(m_temp / "c");
        setenv("HOME", (m_temp / "c/Docs").c_str(), 1);
    }
    TempDir m_temp;
};

TEST_F(HostPathTest, AnswerTable)
{
    const std::string c = m_temp / "c";
    const HostPathRow rows[] = {
        {"absolute", c + "/Docs/Sub", NO_ERROR, "C:\\Docs\\Sub"},
        {"relative", "Docs/./Sub/", NO_ERROR, "C:\\Docs\\Sub"},
        {"home", "~/Sub", NO_ERROR, "C:\\Docs\\Sub"},
        {"the drive's root", c, NO_ERROR, "C:\\"},
        {"a part that does not exist yet", c + "/Docs/New/Deeper", NO_ERROR, "C:\\Docs\\New\\Deeper"},
        {"dot dot where it is plain", "Docs/Sub/..", NO_ERROR, "C:\\Docs"},
        // The kernel leaves the link's target: the Secret beside it, not the one beside the link.
        {"dot dot after a link", "link/../Secret", NO_ERROR, "C:\\elsewhere\\Secret"},
        {"dot dot in a part that does not exist", "Docs/New/../Sub", ERROR_PATH_NOT_FOUND, nullptr},
        {"a pattern", c + "/Docs/*.txt", NO_ERROR, "C:\\Docs\\*.txt"},
        {"a pattern at the root", c + "/?", NO_ERROR, "C:\\?"},
        {"a pattern after dot dot", "Docs/Sub/../*.*", NO_ERROR, "C:\\Docs\\*.*"},
        {"a wildcard before the last component", c + "/D*/Sub", ERROR_INVALID_NAME, nullptr},
        {"the visible one of two twins", "Twins/A", NO_ERROR, "C:\\Twins\\A"},
        {"the twin that the platform cannot see", "./Twins/a", ERROR_NAME_LEADS_ELSEWHERE, "C:\\Twins\\a"},
        {"below the twin", "Twins/a/x", ERROR_NAME_LEADS_ELSEWHERE, "C:\\Twins\\a\\x"},
        {"a pattern in the twin", "Twins/a/*.txt", ERROR_NAME_LEADS_ELSEWHERE, "C:\\Twins\\a\\*.txt"},
        // The host has no "upper": the name would reach Upper, which the path does not name.
        {"another case of an existing name", "Only/upper", ERROR_NAME_LEADS_ELSEWHERE, "C:\\Only\\upper"},
        {"outside every drive", m_temp / "outside", ERROR_INVALID_DRIVE, nullptr},
        {"empty", "", ERROR_PATH_NOT_FOUND, nullptr},
        {"a character names cannot hold", c + "/Euro\xE2\x82\xAC", ERROR_INVALID_NAME, nullptr},
    };
    for (const HostPathRow &row : rows) {
        GuardedBuffer name(64);
        EXPECT_EQ(Os2MapHostPath(row.given.c_str(), name.data(), 64), row.expected) << row.name;
        EXPECT_TRUE(name.GuardIntact()) << row.name;
        if (row.mapped)
            EXPECT_EQ(name.Text(), row.mapped) << row.name;
        else
            EXPECT_EQ(name.Text(), "") << row.name;
    }
}

// A name is never cut: the buffer that holds it exactly takes it, one byte less answers 206
// with an empty text.
TEST_F(HostPathTest, ANameThatDoesNotFitIsNeverCut)
{
    const std::string given = m_temp / "c/Docs/Sub";
    const std::string expected = "C:\\Docs\\Sub";
    for (size_t size : {expected.size() + 1, expected.size()}) {
        GuardedBuffer name(size);
        const USHORT rc = Os2MapHostPath(given.c_str(), name.data(), static_cast<USHORT>(size));
        EXPECT_TRUE(name.GuardIntact()) << size;
        EXPECT_EQ(rc, size > expected.size() ? NO_ERROR : ERROR_FILENAME_EXCED_RANGE) << size;
        EXPECT_EQ(name.Text(), size > expected.size() ? expected : "") << size;
    }
}

} // namespace
