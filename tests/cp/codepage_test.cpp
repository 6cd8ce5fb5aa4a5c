// Tests of the code page 437 table.
#include <os2.h>
#include <os2/codepage.h>

#include <gtest/gtest.h>

namespace {

// Going there and back over the whole byte range also proves that no two bytes share a character:
// the way back could name only one of them, and the other would fail here.
TEST(CodePage, EveryByteSurvivesTheRoundTrip)
{
    // The counter is an int because a UCHAR would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(Os2UnicodeToCp437(Os2Cp437ToUnicode(static_cast<UCHAR>(byte))), byte) << "byte " << byte;
}

struct ByteRow {
    const char *name;
    UCHAR byte;
    uint32_t unicode;
};

const ByteRow kByteRows[] = {
    {"nul", 0x00, 0x0000},
    {"smiley", 0x01, 0x263A},
    {"tab stays a control", 0x09, 0x0009},
    {"line feed stays a control", 0x0A, 0x000A},
    {"carriage return stays a control", 0x0D, 0x000D},
    {"escape graphic", 0x1B, 0x2190},
    {"letter", 'A', 'A'},
    {"backslash", '\\', '\\'},
    {"house", 0x7F, 0x2302},
    {"e acute", 0x82, 0x00E9},
    {"pesetas", 0x9E, 0x20A7},
    {"box drawing", 0xC9, 0x2554},
    {"sharp s", 0xE1, 0x00DF},
    {"no-break space", 0xFF, 0x00A0},
};

TEST(CodePage, BytesMapToTheirCharacters)
{
    for (const ByteRow &row : kByteRows)
        EXPECT_EQ(Os2Cp437ToUnicode(row.byte), row.unicode) << row.name;
}

struct MissingRow {
    const char *name;
    uint32_t unicode;
};

// A character is missing when its byte already stands for another one: byte 0x01 answers 0x263A,
// so 0x0001 has no byte, and byte 0x09 answers 0x0009, so 0x25CB has none.
const MissingRow kMissingRows[] = {
    {"euro sign", 0x20AC},
    {"control character with a graphic byte", 0x0001},
    {"delete", 0x007F},
    {"graphic form of tab", 0x25CB},
    {"graphic form of line feed", 0x25D9},
    {"graphic form of carriage return", 0x266A},
    {"latin capital e acute is 0x90, small y acute is missing", 0x00FD},
    {"beyond Unicode", 0x110000},
};

TEST(CodePage, CharactersTheCodePageLacksAnswerMinusOne)
{
    for (const MissingRow &row : kMissingRows)
        EXPECT_EQ(Os2UnicodeToCp437(row.unicode), -1) << row.name;
}

}  // namespace
