// Helpers of the fuzz targets: a temporary directory that goes when the fuzzer ends, and
// file writing without the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// A fresh directory below TMPDIR (or /tmp), removed with its content at exit.
std::string MakeTempDir();
// Writes bytes into a host file, replacing it; aborts when it cannot.
void WriteHostFile(const std::string &path, const uint8_t *data, size_t size);
// Stops the fuzzer with a message: the input at hand is a failure.
[[noreturn]] void Fail(const char *what);

} // namespace fuzzsupport

#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            ::fuzzsupport::Fail(#condition);                                                                       \
    } while (0)
