// Tests of DosQSysInfo's maximum path length and of DosError.
#include <os2.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

struct MaxPathRow {
    const char *name;
    const char *value;  // null: unset
    USHORT expected;
};

const MaxPathRow kMaxPathRows[] = {
    {"unset", nullptr, 260},
    {"least", "16", 16},
    {"greatest", "21845", 21845},
    {"ordinary", "1024", 1024},
    {"below_least", "15", 260},
    {"above_greatest", "21846", 260},
    {"not_a_number", "abc", 260},
    {"trailing_junk", "300x", 260},
    {"empty", "", 260},
    {"negative", "-300", 260},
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
    // The value holds for the process's life.
    setenv("OS2_MAXPATH", "100", 1);
    ASSERT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, &length, sizeof length), NO_ERROR);
    EXPECT_EQ(length, row.expected);
}

INSTANTIATE_TEST_SUITE_P(SysInfo, MaxPath, testing::ValuesIn(kMaxPathRows),
                         [](const testing::TestParamInfo<MaxPathRow> &info) { return std::string(info.param.name); });

TEST(SysInfo, BadRequests)
{
    USHORT length = 0xABCD;
    unsigned char one = 0xEE;
    EXPECT_EQ(DosQSysInfo(1, &length, sizeof length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, &one, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQSysInfo(Q_MAX_PATH_LENGTH, nullptr, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(length, 0xABCD);
    EXPECT_EQ(one, 0xEE);
}

TEST(SysInfo, HardErrorSetting)
{
    EXPECT_EQ(DosError(HARDERROR_DISABLE), NO_ERROR);
    EXPECT_EQ(DosError(HARDERROR_ENABLE), NO_ERROR);
    EXPECT_EQ(DosError(2), ERROR_INVALID_PARAMETER);
}

}  // namespace
