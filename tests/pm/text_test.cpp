// Tests of the window layer's text rules through its own interface: code page 437 to the
// toolkit's text and back, mnemonics, and the cut of every text that a caller's buffer takes.
#include "pm_private.h"

#include <string>

#include <gtest/gtest.h>

#include "guarded.h"

using testsupport::GuardedBuffer;

namespace {

// Every byte of the code page is a character of its own; a character the code page lacks
// comes back as a question mark and fails the check that an entry field makes.
TEST(Cp437Text, EveryByteAndBack)
{
    struct Row {
        const char *name;
        QString text;
        std::string cp437;
        bool inCodePage;
    };
    const Row rows[] = {
        {"letters", QStringLiteral("Synch"), "Synch", true},
        {"a letter beyond ASCII", QString::fromUtf8("caf\xC3\xA9 \xC3\x84"), "caf\x82 \x8E", true},
        {"a line character", QString::fromUtf8("\xE2\x94\x80"), "\xC4", true},
        {"the last byte", QString::fromUtf8("\xC2\xA0"), "\xFF", true},
        {"a character the code page lacks", QString::fromUtf8("\xE2\x82\xAC 1"), "? 1", false},
        {"a character beyond 16 bits", QString::fromUtf8("\xF0\x9F\x98\x80"), "?", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(os2pm::ToCp437(row.text), row.cp437) << row.name;
        EXPECT_EQ(os2pm::IsCp437(row.text), row.inCodePage) << row.name;
        if (row.inCodePage) {
            EXPECT_EQ(os2pm::FromCp437(row.cp437.c_str()), row.text) << row.name;
        }
    }
    for (int byte = 1; byte < 256; ++byte) {
        const char text[] = {char(byte), '\0'};
        EXPECT_EQ(os2pm::ToCp437(os2pm::FromCp437(text)), std::string(text)) << "byte " << byte;
    }
    EXPECT_TRUE(os2pm::FromCp437(nullptr).isEmpty());
}

// A tilde marks the mnemonic; an ampersand is a character of the text.
TEST(MnemonicText, TildeMarksTheMnemonic)
{
    struct Row {
        const char *text;
        QString expected;
    };
    const Row rows[] = {
        {"~Open...", QStringLiteral("&Open...")},
        {"E~xit", QStringLiteral("E&xit")},
        {"Save & ~Quit", QStringLiteral("Save && &Quit")},
        {"No mnemonic", QStringLiteral("No mnemonic")},
        {"~\x84ndern", QString::fromUtf8("&\xC3\xA4ndern")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(os2pm::MnemonicText(row.text), row.expected) << row.text;
}

// A text is cut to the buffer and always terminated; nothing is written past cchMax, and a
// buffer without room for the terminator is left alone.
TEST(CopyOut, CutToTheBufferAndTerminated)
{
    struct Row {
        const char *name;
        LONG cchMax;
        LONG answer;
        const char *expected;  // null: the buffer is left alone
    };
    const Row rows[] = {
        {"large", 64, 5, "H\x81llo"},
        {"exactly enough", 6, 5, "H\x81llo"},
        {"one too small", 5, 4, "H\x81ll"},
        {"room for the terminator only", 1, 0, ""},
        {"no room", 0, 0, nullptr},
        {"a negative size", -1, 0, nullptr},
    };
    for (const Row &row : rows) {
        GuardedBuffer buffer(size_t(std::max<LONG>(row.cchMax, 0)));
        EXPECT_EQ(os2pm::CopyOut("H\x81llo", buffer.data(), row.cchMax), row.answer) << row.name;
        if (row.expected) {
            EXPECT_STREQ(buffer.data(), row.expected) << row.name;
            EXPECT_TRUE(buffer.GuardIntact()) << row.name;
            EXPECT_EQ(buffer.Changed(size_t(row.answer) + 1), GuardedBuffer::npos) << row.name;
        } else {
            EXPECT_TRUE(buffer.Untouched()) << row.name;
        }
    }
    EXPECT_EQ(os2pm::CopyOut("text", nullptr, 8), 0);
}

}  // namespace
