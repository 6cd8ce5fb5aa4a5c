// Fuzzes the message-file reader behind DosGetMessage. The input is written as a message
// file in a temporary directory on DPATH; several numbers are fetched from it, with and
// without insertions, into buffers of several sizes whose bytes past the size must stay
// untouched. A shorter buffer must get the start of the text that a longer one gets.
#include <cstring>
#include <string>
#include <vector>

#include <os2.h>

#include "fuzzsupport.h"
#include "guarded.h"

namespace {

constexpr USHORT kSizes[] = {1024, 0, 1, 9, 10, 100};

std::string g_root;
char g_fileName[] = "fuzz.msg";

// The numbers asked for: fixed ones, and one taken from the input, so that the fuzzer can
// reach any entry it writes.
std::vector<USHORT> Numbers(const uint8_t *data, size_t size)
{
    std::vector<USHORT> numbers{0, 1, 2, 5, 8, 9999};
    if (size >= 2)
        numbers.push_back(static_cast<USHORT>((data[0] | data[1] << 8) % 10000));
    return numbers;
}

struct Fetched {
    USHORT rc;
    std::string text;
};

Fetched Fetch(PCHAR *apchIns, USHORT cIns, USHORT usNumber, USHORT cbBuf)
{
    testsupport::GuardedBuffer buffer(cbBuf);
    USHORT cbMsg = 0xEEEE;
    USHORT rc = DosGetMessage(apchIns, cIns, buffer.data(), cbBuf, usNumber, g_fileName, &cbMsg);
    FUZZ_CHECK(rc == NO_ERROR || rc == ERROR_MR_MID_NOT_FOUND || rc == ERROR_MR_UN_ACC_MSGF);
    if (rc != NO_ERROR)
        cbMsg = 0;
    FUZZ_CHECK(cbMsg <= cbBuf);
    FUZZ_CHECK(buffer.Changed(cbMsg) == testsupport::GuardedBuffer::npos);
    return {rc, std::string(buffer.data(), cbMsg)};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_root = fuzzsupport::MakeTempDir();
    setenv("DPATH", g_root.c_str(), 1);
    setenv("OS2_DRIVES", ("C=" + g_root).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::WriteHostFile(g_root + "/fuzz.msg", data, size);
    std::string longInsertion(700, 'L');
    char a[] = "A", percent[] = "%1%9%", empty[] = "";
    PCHAR insertions[9] = {a, percent, longInsertion.data(), empty, nullptr, a, percent, a, longInsertion.data()};
    const USHORT counts[] = {0, 3, 9};

    for (USHORT usNumber : Numbers(data, size)) {
        for (USHORT cIns : counts) {
            Fetched full = Fetch(cIns ? insertions : nullptr, cIns, usNumber, kSizes[0]);
            for (size_t i = 1; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
                Fetched cut = Fetch(cIns ? insertions : nullptr, cIns, usNumber, kSizes[i]);
                FUZZ_CHECK(cut.rc == full.rc);
                FUZZ_CHECK(full.text.compare(0, cut.text.size(), cut.text) == 0);
            }
        }
    }
    return 0;
}
