// Tests of line input: lines read through the read-ahead block from files on disk, and the
// flattening of texts to one line.
#include <kestrel.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded.h"
#include "tempdrive.h"

using namespace testsupport;
using namespace std::string_literals;

namespace {

constexpr USHORT BIG = 8192;

// One call: the size passed, the status expected, and the exact bytes expected at the
// start of the line buffer (a zero byte included where one is written). Every byte behind
// them must keep the sentinel.
struct Step {
    USHORT size;
    USHORT status;
    std::string bytes;
};

struct LineRow {
    std::string name;
    std::string content;
    std::vector<Step> steps;
};

Step Line(const std::string &text, USHORT size = 80)
{
    return {size, FGETS_LINE, text + '\0'};
}

Step TooLong(const std::string &text)
{
    return {USHORT(text.size()), FGETS_TOOLONG, text};
}

// End of file: after an empty read nothing is written; after a Ctrl-Z the gathered text
// and a zero byte are.
Step EndOfFile(const std::string &bytes = "", USHORT size = 80)
{
    return {size, FGETS_EOF, bytes};
}

std::vector<LineRow> Rows()
{
    const std::string x4095(4095, 'x');
    const std::string x4094(4094, 'x');
    std::string numbered;
    std::vector<Step> numberedSteps;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "line " + std::to_string(i);
        numbered += line + "\r\n";
        numberedSteps.push_back(Line(line));
    }
    numberedSteps.push_back(EndOfFile());

    return {
        {"three characters and CR LF", "abc\r\n", {Line("abc"), EndOfFile()}},
        {"CR LF", "abc\r\ndef\r\n", {Line("abc"), Line("def"), EndOfFile()}},
        {"LF alone", "abc\ndef\n", {Line("abc"), Line("def"), EndOfFile()}},
        {"CR alone", "abc\rdef\r", {Line("abc"), Line("def"), EndOfFile()}},
        {"LF CR", "abc\n\rdef\n\r", {Line("abc"), Line("def"), EndOfFile()}},
        {"empty lines", "a\n\nb\r\r\nc\n\r\n\r", {Line("a"), Line(""), Line("b"), Line(""), Line("c"), Line(""),
                                                   EndOfFile()}},
        {"last line without terminator", "abc\nxyz", {Line("abc"), EndOfFile("xyz")}},
        {"empty file", "", {EndOfFile()}},
        {"terminator alone", "\n", {Line(""), EndOfFile()}},
        {"zero byte is a character", "a\0b\n"s, {Line("a\0b"s), EndOfFile()}},
        {"Ctrl-Z at the start of a line", "abc\n\x1Arest\n", {Line("abc"), EndOfFile("\0"s)}},
        {"Ctrl-Z in the middle of a line", "abc\nde\x1A" "f\n", {Line("abc"), EndOfFile("de\0"s)}},
        {"Ctrl-Z after a CR", "abc\r\x1A", {Line("abc"), EndOfFile("\0"s)}},
        {"line of exactly the size", "abc\ndef\n", {TooLong("abc"), Line("", 3), TooLong("def"), Line("", 3),
                                                    EndOfFile("", 3)}},
        {"line longer than the size", "abcde\n", {TooLong("ab"), TooLong("cd"), Line("e", 2), EndOfFile("", 2)}},
        {"size 0 takes no byte", "abc\n", {{0, FGETS_TOOLONG, ""}, {0, FGETS_TOOLONG, ""}, Line("abc"),
                                           EndOfFile()}},
        {"size 0 at the end of the file", "", {{0, FGETS_TOOLONG, ""}, EndOfFile()}},
        {"CR LF split between blocks", x4095 + "\r\nnext\n", {Line(x4095, BIG), Line("next"), EndOfFile()}},
        {"LF CR split between blocks", x4095 + "\n\rnext\n", {Line(x4095, BIG), Line("next"), EndOfFile()}},
        {"CR ending a block, then CR LF", x4095 + "\r\r\nnext\n",
         {Line(x4095, BIG), Line(""), Line("next"), EndOfFile()}},
        {"LF ending a block, then LF", x4095 + "\n\nnext\n", {Line(x4095, BIG), Line(""), Line("next"), EndOfFile()}},
        {"CR LF at the end of a block", x4094 + "\r\nnext\n", {Line(x4094, BIG), Line("next"), EndOfFile()}},
        {"CR ending the file at a block boundary", x4095 + "\r", {Line(x4095, BIG), EndOfFile()}},
        {"line across blocks", std::string(5000, 'y') + "\nz\n",
         {Line(std::string(5000, 'y'), BIG), Line("z"), EndOfFile()}},
        {"Ctrl-Z in a later block", std::string(4100, 'y') + "\n\x1A\n",
         {Line(std::string(4100, 'y'), BIG), EndOfFile("\0"s)}},
        {"file of many blocks read whole", numbered, numberedSteps},
    };
}

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapDrives({{'C', c.path()}});
        ChangeHostDirectory(c.path());
    }

    HFILE Open(const std::string &name, const std::string &content)
    {
        WriteFile(c / name, content);
        std::string os2Name = "C:\\" + name;
        HFILE hf = 0;
        USHORT usAction = 0;
        EXPECT_EQ(DosOpen(os2Name.data(), &hf, &usAction, 0, FILE_NORMAL,
                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                          OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, 0),
                  NO_ERROR)
            << name;
        return hf;
    }

    // Makes one call and checks its answer, status and the bytes of the line buffer.
    void Expect(HFILE hf, const Step &step, const std::string &where)
    {
        GuardedBuffer buffer(step.size);
        USHORT status = 0xBEEF;
        EXPECT_EQ(OS2FGETS(step.size ? buffer.data() : nullptr, step.size, hf, &status), NO_ERROR) << where;
        EXPECT_EQ(status, step.status) << where;
        ASSERT_LE(step.bytes.size(), step.size + GuardedBuffer::kGuardBytes) << where;
        EXPECT_TRUE(std::string(buffer.data(), step.bytes.size()) == step.bytes) << where;
        const size_t changed = buffer.Changed(step.bytes.size());
        if (changed != GuardedBuffer::npos)
            ADD_FAILURE() << where << ": byte " << changed << " written";
    }

    TempDir c;
};

TEST_F(LineInputTest, ReadsLinesTable)
{
    const ULONG live = Os2HeapLiveBlocks();
    int file = 0;
    for (const LineRow &row : Rows()) {
        HFILE hf = Open("ROW" + std::to_string(file++) + ".TXT", row.content);
        for (size_t i = 0; i < row.steps.size(); ++i)
            Expect(hf, row.steps[i], row.name + ", call " + std::to_string(i + 1));
        // Every row ends at the end of the file, which releases the block.
        EXPECT_EQ(Os2HeapLiveBlocks(), live) << row.name;
        EXPECT_EQ(DosClose(hf), NO_ERROR);
    }
}

// A read stopped by a line that is too long leaves the rest in the block; it is not handed
// out for another file, whether that file is open beside it or got the handle number back.
TEST_F(LineInputTest, ReadAheadBelongsToItsOpen)
{
    HFILE hfFirst = Open("FIRST.TXT", "AAAAAAAA\nA2\n");
    Expect(hfFirst, TooLong("AAAA"), "first file");

    HFILE hfBeside = Open("BESIDE.TXT", "B1\nB2\n");
    ASSERT_NE(hfBeside, hfFirst);
    Expect(hfBeside, Line("B1"), "file open beside");
    Expect(hfBeside, Line("B2"), "file open beside");
    Expect(hfBeside, EndOfFile(), "file open beside");
    EXPECT_EQ(DosClose(hfBeside), NO_ERROR);

    // Back to the first file: its read-ahead went with the other file's reads, so what
    // comes is what follows in the file, never the other file's bytes.
    Expect(hfFirst, EndOfFile(), "first file again");
    EXPECT_EQ(DosClose(hfFirst), NO_ERROR);
}

TEST_F(LineInputTest, ReadAheadNotHandedToReusedHandle)
{
    HFILE hfFirst = Open("FIRST.TXT", "AAAAAAAA\nA2\n");
    Expect(hfFirst, TooLong("AAAA"), "first file");
    EXPECT_EQ(DosClose(hfFirst), NO_ERROR);

    HFILE hfSecond = Open("SECOND.TXT", "B1\nB2\n");
    ASSERT_EQ(hfSecond, hfFirst) << "the handle number is expected back";
    Expect(hfSecond, Line("B1"), "second file");
    Expect(hfSecond, Line("B2"), "second file");
    Expect(hfSecond, EndOfFile(), "second file");
    EXPECT_EQ(DosClose(hfSecond), NO_ERROR);
}

struct FailRow {
    const char *name;
    bool fFailAllocation;
    bool fCloseFirst;   // close the handle before the call
    bool fReadFirst;    // read a line too long before, so that a block is held
    USHORT rc;
};

// Failures give status 4 with the code, touch no byte of the line buffer, hold no block,
// and the next call for an open file starts afresh.
TEST_F(LineInputTest, FailuresTable)
{
    const FailRow rows[] = {
        {"block cannot be allocated", true, false, false, ERROR_NOT_ENOUGH_MEMORY},
        {"handle closed", false, true, false, ERROR_INVALID_HANDLE},
        {"handle closed while a block is held", false, true, true, ERROR_INVALID_HANDLE},
    };
    const ULONG live = Os2HeapLiveBlocks();
    for (const FailRow &row : rows) {
        HFILE hf = Open("FAIL.TXT", "first line\nsecond\n");
        if (row.fReadFirst)
            Expect(hf, TooLong("first"), row.name);
        if (row.fCloseFirst) {
            EXPECT_EQ(DosClose(hf), NO_ERROR);
        }

        GuardedBuffer buffer(80);
        USHORT status = 0xBEEF;
        Os2HeapFailAt(row.fFailAllocation ? 1 : 0);
        EXPECT_EQ(OS2FGETS(buffer.data(), 80, hf, &status), row.rc) << row.name;
        Os2HeapFailAt(0);
        EXPECT_EQ(status, FGETS_ERROR) << row.name;
        EXPECT_TRUE(buffer.Untouched()) << row.name;
        EXPECT_EQ(Os2HeapLiveBlocks(), live) << row.name;

        if (!row.fCloseFirst) {
            Expect(hf, Line("first line"), std::string(row.name) + ", next call");
            EXPECT_EQ(DosClose(hf), NO_ERROR);
        }
    }
}

TEST_F(LineInputTest, HandleNeverOpened)
{
    GuardedBuffer buffer(80);
    USHORT status = 0xBEEF;
    EXPECT_EQ(OS2FGETS(buffer.data(), 80, 0x7FFF, &status), ERROR_INVALID_HANDLE);
    EXPECT_EQ(status, FGETS_ERROR);
    EXPECT_EQ(buffer[0], kSentinel);
}

TEST_F(LineInputTest, NullPointersRefused)
{
    HFILE hf = Open("NULL.TXT", "abc\n");
    char achLine[8];
    EXPECT_EQ(OS2FGETS(achLine, sizeof(achLine), hf, nullptr), ERROR_INVALID_DATA);
    USHORT status = 0xBEEF;
    EXPECT_EQ(OS2FGETS(nullptr, 8, hf, &status), ERROR_INVALID_DATA);
    EXPECT_EQ(status, FGETS_ERROR);
    // Nothing was taken from the file.
    Expect(hf, Line("abc"), "after the refusals");
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

struct StripRow {
    const char *name;
    const char *text;
    const char *expected;
};

TEST(StripCrLf, Table)
{
    const StripRow rows[] = {
        {"empty", "", ""},
        {"no line end", "one line", "one line"},
        {"CR LF inside", "first\r\nsecond", "first second"},
        {"CR LF at the end", "line\r\n", "line "},
        {"LF alone", "a\nb\n", "a b "},
        {"CR alone is dropped", "a\rb\r", "ab"},
        {"LF CR", "a\n\rb", "a b"},
        {"only line ends", "\r\n\r\n", "  "},
    };
    for (const StripRow &row : rows) {
        const size_t cb = strlen(row.text) + 1;
        GuardedBuffer buffer(cb);
        memcpy(buffer.data(), row.text, cb);
        STRIPCRLF(buffer.data());
        EXPECT_STREQ(buffer.data(), row.expected) << row.name;
        const size_t changed = buffer.Changed(cb);
        EXPECT_EQ(changed, GuardedBuffer::npos) << row.name << ": byte " << changed;
    }
}

TEST(StripCrLf, NullIsLeftAlone)
{
    EXPECT_EQ(STRIPCRLF(nullptr), 0);
}

} // namespace
