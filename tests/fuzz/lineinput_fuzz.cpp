// Fuzzes the line reader OS2FGETS with the list-file split of each line into tokens. The
// input is one byte that picks the line buffer's size and the bytes of a list file. Every
// line is checked against a model of the reader, in a buffer whose bytes past what the
// reader may write must stay untouched.
#include <cstring>
#include <string>
#include <vector>

#include <kestrel.h>
#include <os2/extensions.h>

#include "fuzzsupport.h"
#include "guarded.h"

namespace {

using testsupport::GuardedBuffer;

// Line buffer sizes: the edges of the reader, and the list reader's 3 x 260.
constexpr USHORT kSizes[] = {0, 1, 2, 3, 4, 7, 8, 16, 63, 64, 255, 256, 779, 780, 4095, 4096, 4097, 9000};

std::string g_root;
char g_listName[] = "C:\\LIST.SYC";

// What one call of the reader gives, as the model expects it.
struct Expected {
    USHORT status;
    std::string stored;    // the characters written into the line buffer
    bool terminated;       // a zero byte follows them
};

// The reader's behaviour: a line ends at CR, LF, CR LF or LF CR (a pair split across two
// blocks included); Ctrl-Z ends the data; a line of cbLine characters or more comes in
// pieces of cbLine characters with status 1; text after the last line end is no line.
std::vector<Expected> Model(const std::string &content, USHORT cbLine)
{
    std::vector<Expected> calls;
    size_t i = 0;
    for (;;) {
        std::string stored;
        for (;;) {
            if (stored.size() == cbLine) {
                calls.push_back({FGETS_TOOLONG, stored, false});
                break;
            }
            if (i == content.size()) {
                calls.push_back({FGETS_EOF, stored, false});
                return calls;
            }
            char ch = content[i];
            if (ch == 0x1A) {
                calls.push_back({FGETS_EOF, stored, true});
                return calls;
            }
            ++i;
            if (ch == '\r' || ch == '\n') {
                char partner = ch == '\r' ? '\n' : '\r';
                if (i < content.size() && content[i] == partner)
                    ++i;
                calls.push_back({FGETS_LINE, stored, true});
                break;
            }
            stored += ch;
        }
    }
}

// The list file's split of a line into tokens at blanks and tabs, in place, as the shell
// does: leading separators skipped, a run of separators is one.
std::vector<std::string> SplitLine(char *line)
{
    std::vector<std::string> tokens;
    char *pch = line;
    for (;;) {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (*pch == '\0')
            return tokens;
        char *token = pch;
        while (*pch != '\0' && *pch != ' ' && *pch != '\t')
            ++pch;
        if (*pch != '\0')
            *pch++ = '\0';
        tokens.emplace_back(token);
    }
}

void CheckTokens(const std::string &line, char *buffer)
{
    std::vector<std::string> tokens = SplitLine(buffer);
    std::string joined, expected;
    for (const auto &token : tokens) {
        FUZZ_CHECK(!token.empty());
        FUZZ_CHECK(token.find_first_of(" \t") == std::string::npos);
        joined += token;
    }
    // The tokens are the line's bytes up to its first zero, without the separators.
    for (char ch : line.substr(0, line.find('\0')))
        if (ch != ' ' && ch != '\t')
            expected += ch;
    FUZZ_CHECK(joined == expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_root = fuzzsupport::MakeTempDir();
    setenv("OS2_DRIVES", ("C=" + g_root).c_str(), 1);
    unsetenv("OS2_MAXPATH");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    USHORT cbLine = kSizes[data[0] % (sizeof kSizes / sizeof kSizes[0])];
    std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
    fuzzsupport::WriteHostFile(g_root + "/list.syc", data + 1, size - 1);

    ULONG liveBefore = Os2HeapLiveBlocks();
    HFILE hf = 0;
    USHORT usAction = 0;
    USHORT rc = DosOpen(g_listName, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_NOINHERIT |
                            OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY,
                        0);
    FUZZ_CHECK(rc == NO_ERROR);

    // A buffer of no bytes is too small for any line and takes nothing from the file.
    if (cbLine == 0) {
        GuardedBuffer nothing(0);
        USHORT usStatus = 0xEEEE;
        FUZZ_CHECK(OS2FGETS(nothing.data(), 0, hf, &usStatus) == NO_ERROR);
        FUZZ_CHECK(usStatus == FGETS_TOOLONG);
        FUZZ_CHECK(nothing.Untouched());
        cbLine = 1;
    }

    std::vector<Expected> model = Model(content, cbLine);
    GuardedBuffer buffer(cbLine);
    for (const Expected &expected : model) {
        buffer.Fill();
        USHORT usStatus = 0xEEEE;
        rc = OS2FGETS(buffer.data(), cbLine, hf, &usStatus);
        FUZZ_CHECK(rc == NO_ERROR);
        FUZZ_CHECK(usStatus == expected.status);
        size_t written = expected.stored.size() + (expected.terminated ? 1 : 0);
        FUZZ_CHECK(memcmp(buffer.data(), expected.stored.data(), expected.stored.size()) == 0);
        if (expected.terminated)
            FUZZ_CHECK(buffer[expected.stored.size()] == '\0');
        FUZZ_CHECK(buffer.Changed(written) == GuardedBuffer::npos);
        if (usStatus == FGETS_LINE)
            CheckTokens(expected.stored, buffer.data());
    }
    // The read-ahead block goes with the end of the file.
    FUZZ_CHECK(Os2HeapLiveBlocks() == liveBefore);
    FUZZ_CHECK(DosClose(hf) == NO_ERROR);
    return 0;
}
