// Tests of the maximum path length (DosQSysInfo, Os2QueryMaxPath), the check of the settings,
// and DosError.
#include <os2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "guarded.h"

namespace {

// Checks how an environment setting becomes the maximum path length and how faulty settings are
// put into words. A table row is set in the variable, read back through both queries and then
// through the fault text, which must quote a refused value. The first answer stays fixed, so a row
// needs a process in which the length has not been asked for yet. The other tests cover text cut
// to a buffer, bad requests and the hard-error switch.
struct MaxPathRow {
    const char *name;
    const char *value;  // null: unset
    USHORT expected;
    bool fault;         // the value is reported as one that cannot be used
};

// Values from 16 to 21845 are taken; a refused one falls back to 260 and is reported. An empty
// value gives 260 as well but counts as unset, without a fault. Blanks around the number are
// skipped, but a sign is refused even in front of a number in range.
const MaxPathRow kMaxPathRows[] = {
    {"unset", nullptr, 260, false},
    {"least", "16", 16, false},
    {"greatest", "21845", 21845, false},
    {"ordinary", "1024", 1024, false},
    {"below_least", "15", 260, true},
    {"above_greatest", "21846", 260, true},
    {"not_a_number", "abc", 260, true},
    {"trailing_junk", "300x", 260, true},
    {"empty", "", 260, false},
    {"negative", "-300", 260, true},
    {"blanks_around", " 300\t", 300, false},
    {"leading_zeros", "000300", 300, false},
    {"plus_sign", "+300", 260, true},
    {"far_too_many_digits", "99999999999999999999999", 260, true},
};

void PrintTo(const MaxPathRow &row, std::ostream *out)
{
    *out << row.name;
}

class MaxPath : public testing::TestWithParam<MaxPathRow> {};

TEST_P(MaxPath, ReadFromTheEnvironmentOnce)
{
    const MaxPathRow &row = GetParam();
    if (row.value)
        setenv("OS2_MAXPATH", row.value, 1);
    else
        unsetenv("OS2_MAXPATH");
    USHORT length = 0;
    ASSERT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, &length, sizeof length), NO_ERROR);
    EXPECT_EQ(length, row.expected);
    EXPECT_EQ(Os2QueryMaxPath(), row.expected) << "the layers above get the value DosQSysInfo answers";
    // The value holds for the process's life.
    setenv("OS2_MAXPATH", "100", 1);
    ASSERT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, &length, sizeof length), NO_ERROR);
    EXPECT_EQ(length, row.expected);
    EXPECT_EQ(Os2QueryMaxPath(), row.expected);

    // The fault text covers the drive map too, so that setting is removed to keep its line out of
    // the comparison.
    unsetenv("OS2_DRIVES");
    char text[256] = {};
    EXPECT_EQ(Os2QuerySettingsFault(text, sizeof text), row.fault ? ERROR_INVALID_DATA : NO_ERROR);
    const std::string expected = row.fault ? "OS2_MAXPATH: \"" + std::string(row.value) +
                                                 "\" is not a maximum path length: give a whole number from 16 to 21845."
                                           : "";
    EXPECT_EQ(std::string(text), expected);
}

INSTANTIATE_TEST_SUITE_P(SysInfo, MaxPath, testing::ValuesIn(kMaxPathRows),
                         [](const testing::TestParamInfo<MaxPathRow> &info) { return std::string(info.param.name); });

// Both settings at fault: one line each, the drive map first, cut to the buffer.
TEST(SysInfo, SettingsFaultTextFitsItsBuffer)
{
    setenv("OS2_DRIVES", "C=", 1);
    setenv("OS2_MAXPATH", "7", 1);
    const std::string expected = "OS2_DRIVES: \"C=\" gives no directory after the =.\n"
                                 "OS2_MAXPATH: \"7\" is not a maximum path length: give a whole number from 16 to 21845.";
    struct Row {
        const char *name;
        USHORT size;
        size_t shown;
    };
    // The size includes the terminating zero: for a text of N characters, N + 1 shows it whole, N
    // shows N - 1, and 1 leaves an empty string.
    const Row rows[] = {
        {"large", 512, expected.size()},
        {"exactly enough", static_cast<USHORT>(expected.size() + 1), expected.size()},
        {"one too small", static_cast<USHORT>(expected.size()), expected.size() - 1},
        {"one byte", 1, 0},
    };
    for (const Row &row : rows) {
        testsupport::GuardedBuffer text(512);
        EXPECT_EQ(Os2QuerySettingsFault(text.data(), row.size), ERROR_INVALID_DATA) << row.name;
        EXPECT_EQ(text.Text(), expected.substr(0, row.shown)) << row.name;
        // The terminator lies at row.shown, so the next byte must be untouched. In the large row
        // that byte is still inside the size given, which shows that the rest of the buffer is not
        // filled.
        EXPECT_EQ(text[row.shown + 1], testsupport::kSentinel) << row.name;
    }
    testsupport::GuardedBuffer untouched(1);
    // With size 0 not even a terminator is written, yet the fault is still answered, so a caller
    // can ask for the code alone, even with a null buffer.
    EXPECT_EQ(Os2QuerySettingsFault(untouched.data(), 0), ERROR_INVALID_DATA);
    EXPECT_EQ(untouched[0], testsupport::kSentinel);
    EXPECT_EQ(Os2QuerySettingsFault(nullptr, 0), ERROR_INVALID_DATA);
}

TEST(SysInfo, BadRequests)
{
    USHORT length = 0xABCD;
    testsupport::GuardedBuffer one(1);
    // The three refusals are an unknown index, a buffer one byte short of a USHORT, and a null
    // buffer. None of them may write anything.
    EXPECT_EQ(DosQSysInfo(1, &length, sizeof length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, one.data(), 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, nullptr, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(length, 0xABCD);
    EXPECT_TRUE(one.Untouched());
}

TEST(SysInfo, HardErrorSetting)
{
    EXPECT_EQ(DosError(HARDERROR_DISABLE), NO_ERROR);
    EXPECT_EQ(DosError(HARDERROR_ENABLE), NO_ERROR);
    EXPECT_EQ(DosError(2), ERROR_INVALID_PARAMETER);
}

}  // namespace
