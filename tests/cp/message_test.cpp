// Tests of DosGetMessage: finding the file, the text form, prefixes, insertions and cuts.
#include <os2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;

namespace {

// Gives DosGetMessage small message files and compares the text it returns byte for byte. The
// fixture writes them into directories listed in DPATH, and Get fetches one message, returning its
// code and text while checking that nothing behind the text was written. One test works without
// DPATH and asks for the platform's own messages, taking the numbers from the header of error
// codes.
struct Result {
    USHORT rc;
    std::string text;
};

// Fetches a message into a guarded buffer of cbBuf bytes, and checks every byte behind the
// message.
Result Get(const char *file, USHORT number, USHORT cbBuf, std::vector<const char *> insertions = {})
{
    GuardedBuffer buffer(cbBuf);
    std::string name = file;
    // Starts at the largest value, so a success that never stored a length fails the check against
    // cbBuf.
    USHORT length = 0xFFFF;
    std::vector<PCHAR> table;
    for (const char *insertion : insertions)
        table.push_back(const_cast<PCHAR>(insertion));
    USHORT rc = DosGetMessage(table.empty() ? nullptr : table.data(), static_cast<USHORT>(table.size()),
                              buffer.data(), cbBuf, number, name.data(), &length);
    Result result{rc, {}};
    if (rc == NO_ERROR) {
        EXPECT_LE(length, cbBuf);
        // The text is taken by its length, because a message that fills the buffer leaves no room
        // for a terminator.
        result.text.assign(buffer.data(), length);
        const size_t changed = buffer.Changed(length);
        EXPECT_EQ(changed, GuardedBuffer::npos) << "byte " << changed << " of message " << number;
    }
    return result;
}

// Entry 1 runs over two lines and ends at the blank one. Numbers 7 to 9 are left out, so that
// asking for 7 tests a number that is not there. Entry 5 collects percent signs that are not all
// insertions.
const char kSample[] =
    "# A message file of the tests.\n"
    "\n"
    "KST\n"
    "# Comments may stand between entries.\n"
    "KST0001E: First line\n"
    "second line\n"
    "\n"
    "KST0002W: A warning.\n"
    "KST0003I: Information, no prefix.\n"
    "KST0004H: Help, %1 and %2.\n"
    "KST0005P: Prompt %3, %9, %0, 100%% and %\n"
    "KST0006E:\n"
    "KST0010E: Insert %1 at the start %1 twice\n";

class Messages : public testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', m_temp.path()}});
        MakeDir(m_temp / "one");
        MakeDir(m_temp / "two");
        WriteFile(m_temp / "one/test.msg", kSample);
        // The first directory does not exist, so every lookup along DPATH also has to get past a
        // missing one.
        setenv("DPATH", ((m_temp / "none") + ":" + (m_temp / "one") + ":" + (m_temp / "two")).c_str(), 1);
    }
    TempDir m_temp;
};

TEST_F(Messages, TextForms)
{
    struct Row {
        const char *name;
        USHORT number;
        std::vector<const char *> insertions;
        const char *expected;
    };
    // Errors and warnings get the component and number in front, without the type letter: KST0001E
    // becomes "KST0001: ". The other types give the bare text. With nine insertions %3 and %9 are
    // replaced, but %0, %% and a lone % stay as written, as does an insertion beyond the count
    // given. Every line ends in CR LF, although the file has LF alone.
    const Row rows[] = {
        {"error with prefix and continuation", 1, {}, "KST0001: First line\r\nsecond line\r\n"},
        {"warning with prefix", 2, {}, "KST0002: A warning.\r\n"},
        {"information without prefix", 3, {}, "Information, no prefix.\r\n"},
        {"insertions", 4, {"one", "two"}, "Help, one and two.\r\n"},
        {"insertion missing stays", 4, {"one"}, "Help, one and %2.\r\n"},
        {"insertions beyond the count stay", 5, {"a", "b"}, "Prompt %3, %9, %0, 100%% and %\r\n"},
        {"ninth insertion", 5, {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "Prompt 3, nine, %0, 100%% and %\r\n"},
        {"empty text", 6, {}, "KST0006: \r\n"},
        {"insertion twice", 10, {"X"}, "KST0010: Insert X at the start X twice\r\n"},
    };
    for (const Row &row : rows) {
        Result result = Get("test.msg", row.number, 200, row.insertions);
        EXPECT_EQ(result.rc, NO_ERROR) << row.name;
        EXPECT_EQ(result.text, row.expected) << row.name;
    }
}

// Carriage returns already in the file must not be doubled, and a blank line of CR LF must still
// end the entry.
TEST_F(Messages, CrLfFilesGiveTheSameText)
{
    WriteFile(m_temp / "two/crlf.msg", "KST\r\nKST0001E: First\r\nSecond\r\n\r\nKST0002I: x\r\n");
    Result result = Get("crlf.msg", 1, 100);
    EXPECT_EQ(result.rc, NO_ERROR);
    EXPECT_EQ(result.text, "KST0001: First\r\nSecond\r\n");
}

// A cut message still returns NO_ERROR. The full text has 34 bytes, so a size of 33 loses only the
// last line feed, 4 leaves "KST0" and 0 leaves nothing.
TEST_F(Messages, TextIsCutToTheBuffer)
{
    const std::string full = "KST0001: First line\r\nsecond line\r\n";
    struct Row {
        const char *name;
        USHORT size;
    };
    const Row rows[] = {
        {"large", 200},
        {"exactly enough", static_cast<USHORT>(full.size())},
        {"one too small", static_cast<USHORT>(full.size() - 1)},
        {"inside the prefix", 4},
        {"nothing", 0},
    };
    for (const Row &row : rows) {
        Result result = Get("test.msg", 1, row.size);
        EXPECT_EQ(result.rc, NO_ERROR) << row.name;
        EXPECT_EQ(result.text, full.substr(0, row.size)) << row.name;
    }
}

TEST_F(Messages, Errors)
{
    WriteFile(m_temp / "two/noid.msg", "KST0001E: no component line before\n");
    WriteFile(m_temp / "two/badid.msg", "Kst\nKST0001E: x\n");
    WriteFile(m_temp / "two/other.msg", "KST\nABC0001E: another component\n");
    WriteFile(m_temp / "two/stray.msg", "KST\nstray text\nKST0001E: x\n");
    WriteFile(m_temp / "two/empty.msg", "");
    MakeDir(m_temp / "two/dir.msg");
    struct Row {
        const char *name;
        const char *file;
        USHORT number;
        USHORT rc;
    };
    // A readable file without the number has a code of its own. A file that is missing, malformed,
    // empty or a directory gives ERROR_MR_UN_ACC_MSGF, even where, as in stray.msg, the wanted
    // entry itself looks right.
    const Row rows[] = {
        {"number not in the file", "test.msg", 7, ERROR_MR_MID_NOT_FOUND},
        {"missing file", "none.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"no component line", "noid.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"bad component line", "badid.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"entry of another component", "other.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"text before the first entry", "stray.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"empty file", "empty.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"directory", "dir.msg", 1, ERROR_MR_UN_ACC_MSGF},
        {"empty name", "", 1, ERROR_MR_UN_ACC_MSGF},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Get(row.file, row.number, 100).rc, row.rc) << row.name;
    // Insertions go up to %9, so a table of ten is refused although message 1 uses none.
    std::vector<const char *> ten(10, "x");
    EXPECT_EQ(Get("test.msg", 1, 100, ten).rc, ERROR_INVALID_PARAMETER);
}

// Both directories hold a test.msg, and the one earlier in DPATH wins. After DPATH changes, the
// same name must give the other file's text, so an earlier lookup must not decide a later one.
TEST_F(Messages, FoundCaseInsensitivelyAlongDpathInOrder)
{
    WriteFile(m_temp / "two/test.msg", "KST\nKST0001I: from two\n");
    WriteFile(m_temp / "two/Only.MSG", "KST\nKST0001I: only in two\n");
    EXPECT_EQ(Get("TEST.MSG", 1, 100).text, "KST0001: First line\r\nsecond line\r\n");
    EXPECT_EQ(Get("only.msg", 1, 100).text, "only in two\r\n");
    setenv("DPATH", (m_temp / "two").c_str(), 1);
    EXPECT_EQ(Get("test.msg", 1, 100).text, "from two\r\n");
}

TEST_F(Messages, PlatformPathNamesTheFile)
{
    EXPECT_EQ(Get("C:\\ONE\\TEST.MSG", 3, 100).text, "Information, no prefix.\r\n");
}

// Every code that the platform's header of error codes defines, read from the header
// itself, so that a code added there without a text fails here.
std::vector<USHORT> PlatformCodes()
{
    std::ifstream header(OS2_ERRORS_HEADER);
    EXPECT_TRUE(header) << OS2_ERRORS_HEADER;
    // Takes only lines that define an ERROR_ name as a plain decimal number; the second group is
    // the number.
    const std::regex define(R"(^#define (ERROR_\w+) (\d+)\s*$)");
    std::vector<USHORT> codes;
    std::smatch match;
    for (std::string line; std::getline(header, line);) {
        if (std::regex_match(line, match, define))
            codes.push_back(static_cast<USHORT>(std::stoul(match[2])));
    }
    return codes;
}

TEST(SystemMessages, EveryPlatformCodeHasAText)
{
    // With no DPATH set, the texts cannot come from a directory listed there.
    unsetenv("DPATH");
    const std::vector<USHORT> codes = PlatformCodes();
    ASSERT_FALSE(codes.empty()) << "the header was not read";
    for (USHORT code : codes) {
        Result result = Get("OSO001.MSG", code, 1024);
        ASSERT_EQ(result.rc, NO_ERROR) << code;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "OSO%04u: ", code);
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the text begins. For code 5 the prefix is "OSO0005: ".
        EXPECT_EQ(result.text.rfind(prefix, 0), 0u) << code << ": " << result.text;
        // Asks for more than ten bytes behind the prefix, so that an empty text with just its line
        // end does not pass.
        EXPECT_GT(result.text.size(), std::strlen(prefix) + 10) << code;
        EXPECT_EQ(result.text.substr(result.text.size() - 2), "\r\n") << code;
    }
}

TEST_F(Messages, AnyBytesInAFileAreSafe)
{
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string alphabet = "KST0123456789EWIHP:% \r\n#\0\xFF";
    for (int round = 0; round < 300; ++round) {
        // Odd rounds begin with a valid component line, so that the reader gets past it to the
        // entries. Every third round uses arbitrary bytes, and the others use characters that
        // occur in real entries.
        std::string content = round % 2 ? "KST\n" : "";
        size_t length = random() % 300;
        for (size_t i = 0; i < length; ++i)
            content += round % 3 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        WriteFile(m_temp / "one/fuzz.msg", content);
        // The sizes include no room at all and 9, the exact length of a prefix such as "KST0001:
        // ". Any of the three codes will do; what matters is that Get finds no byte written behind
        // a returned text.
        for (USHORT size : {0, 1, 9, 64}) {
            Result result = Get("fuzz.msg", static_cast<USHORT>(random() % 3), size, {"ins"});
            EXPECT_TRUE(result.rc == NO_ERROR || result.rc == ERROR_MR_MID_NOT_FOUND ||
                        result.rc == ERROR_MR_UN_ACC_MSGF)
                << result.rc;
        }
    }
}

}  // namespace
