// The defaults in the profile: what a fresh user gets, reading through both profiles, the
// stored form of the option, saving, and a load that cannot get its buffers.
#include <cstring>

#include "shellfixture.h"

namespace {

using namespace shelltest;

// Checks how LOADDEFAULTS fills a SYNCHDEFAULTS record from the profiles and how SAVEDEFAULTS
// writes it back. The tests put entries into the user or system profile, load into the one shared
// record and compare its pattern, path and option. A successful load points the record at new heap
// buffers and leaves the old ones to the caller, so a test that loads repeatedly frees them
// between loads, and TearDown frees the last pair.
class DefaultsTest : public ShellFixture {
protected:
    void SetUp() override { StartWindowSystem(); }
    void TearDown() override
    {
        Os2HeapFree(defaults.pattern);
        Os2HeapFree(defaults.path);
    }


    SYNCHDEFAULTS defaults = {};
};

TEST_F(DefaultsTest, FreshUserGetsTheBuiltInDefaults)
{
    // A value that no default has, so the check for DIR_BOTH shows that the load sets the option
    // itself.
    defaults.option = 7;
    ASSERT_EQ(LOADDEFAULTS(&defaults), 0);
    EXPECT_STREQ(defaults.pattern, "*.SYC");
    EXPECT_STREQ(defaults.path, "C:\\");
    EXPECT_EQ(defaults.option, DIR_BOTH);
}

TEST_F(DefaultsTest, ReadsTheUserProfileThenTheSystemProfile)
{
    PrfWriteProfileString(HINI_SYSTEMPROFILE, ProfileApp(), const_cast<PSZ>("SynchPath"), const_cast<PSZ>("C:\\SYS"));
    PrfWriteProfileString(HINI_SYSTEMPROFILE, ProfileApp(), const_cast<PSZ>("SynchPattern"), const_cast<PSZ>("*.SYS"));
    // Only the pattern is in both profiles, so it shows that the user's entry wins, while the path
    // and option show that each key falls back to the system profile by itself.
    PrfWriteProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchPattern"), const_cast<PSZ>("*.USR"));
    BYTE abOption[2] = {2, 0};
    PrfWriteProfileData(HINI_SYSTEMPROFILE, ProfileApp(), const_cast<PSZ>("SynchDefaults"), abOption, 2);
    ASSERT_EQ(LOADDEFAULTS(&defaults), 0);
    EXPECT_STREQ(defaults.path, "C:\\SYS");
    EXPECT_STREQ(defaults.pattern, "*.USR");
    EXPECT_EQ(defaults.option, DIR_SECOND_TO_FIRST);

    // A save puts all three into the user profile.
    SAVEDEFAULTS(&defaults);
    EXPECT_EQ(UserProfileString("SynchPath"), "C:\\SYS");
    EXPECT_EQ(UserProfileString("SynchPattern"), "*.USR");
    // Room for four bytes, so that a returned length of 2 is the stored size and not the limit of
    // the buffer.
    testsupport::GuardedBuffer stored(4);
    ULONG cbStored = stored.size();
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchDefaults"), stored.data(),
                                    &cbStored));
    EXPECT_EQ(cbStored, 2u);
    EXPECT_EQ(stored[0], 2);
    EXPECT_EQ(stored[1], 0);
}

TEST_F(DefaultsTest, OptionIsStoredLowByteFirst)
{
    struct Row {
        const char *name;
        BYTE abStored[2];
        USHORT usOption;
    } rows[] = {
        {"first to second", {1, 0}, DIR_FIRST_TO_SECOND},
        {"no button's value", {3, 0}, 3},
        {"high byte", {0, 1}, 0x0100},
    };
    // The bytes {0, 1} give 0 + 1 * 256 = 0x0100. The value 3 has no direction button, yet it is
    // loaded unchanged.
    for (const Row &row : rows) {
        PrfWriteProfileData(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchDefaults"),
                            const_cast<BYTE *>(row.abStored), 2);
        Os2HeapFree(defaults.pattern);
        Os2HeapFree(defaults.path);
        ASSERT_EQ(LOADDEFAULTS(&defaults), 0) << row.name;
        EXPECT_EQ(defaults.option, row.usOption) << row.name;
    }
}

// A search path of a drive alone is read as that drive's root; every other one as stored.
TEST_F(DefaultsTest, ASearchPathOfADriveAloneIsReadAsItsRoot)
{
    struct Row {
        const char *stored;
        const char *loaded;
    } rows[] = {
        {"C:", "C:\\"},
        {"d:", "d:\\"},
        {"C:\\", "C:\\"},
        {"C:DATA", "C:DATA"},
        {"1:", "1:"},
    };
    // Just a letter and a colon gain the backslash: "C:DATA" has text after the colon and "1:" has
    // no drive letter, so both stay as stored.
    for (const Row &row : rows) {
        PrfWriteProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchPath"), const_cast<PSZ>(row.stored));
        Os2HeapFree(defaults.pattern);
        Os2HeapFree(defaults.path);
        ASSERT_EQ(LOADDEFAULTS(&defaults), 0) << row.stored;
        EXPECT_STREQ(defaults.path, row.loaded) << row.stored;
    }
}

TEST_F(DefaultsTest, StoredStringLongerThanAPathArrivesCutToTheBuffer)
{
    USHORT cbMaxPath = Os2QueryMaxPath();
    std::string longPath = "C:\\" + std::string(cbMaxPath + 20, 'X');
    PrfWriteProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchPath"), longPath.data());
    ASSERT_EQ(LOADDEFAULTS(&defaults), 0);
    // The last byte of the buffer holds the terminating null. With a maximum of 260, the 283
    // characters stored would arrive as the first 259.
    EXPECT_EQ(std::string(defaults.path), longPath.substr(0, cbMaxPath - 1));
}

TEST_F(DefaultsTest, LoadWithoutBuffersKeepsTheRecord)
{
    ASSERT_EQ(LOADDEFAULTS(&defaults), 0);
    PrfWriteProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>("SynchPattern"), const_cast<PSZ>("*.NEW"));
    // Copies the pointers and not the texts, so the later comparisons show whether the record
    // still holds the same buffers.
    SYNCHDEFAULTS before = defaults;
    // A load takes two buffers. When the second fails, the first must be given back, which the
    // count of live blocks shows.
    for (ULONG ulFail : {1u, 2u}) {
        ULONG cLive = Os2HeapLiveBlocks();
        Os2HeapFailAt(ulFail);
        EXPECT_EQ(LOADDEFAULTS(&defaults), ERROR_NOT_ENOUGH_MEMORY) << "allocation " << ulFail;
        Os2HeapFailAt(0);
        EXPECT_EQ(defaults.pattern, before.pattern) << "allocation " << ulFail;
        EXPECT_EQ(defaults.path, before.path) << "allocation " << ulFail;
        EXPECT_STREQ(defaults.pattern, "*.SYC") << "allocation " << ulFail;
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << "allocation " << ulFail;
    }
}

} // namespace
