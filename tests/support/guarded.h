// The one guarded buffer of the tests, the benchmark and the fuzz targets: a buffer handed to
// the code under test, followed by a guard, all of it filled with the one sentinel byte, so
// that a write past the end, a missing terminator and a write where none was due all show.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace testsupport {

// The byte that every buffer starts filled with: no letter of ASCII, so that it is never
// taken for text that the code wrote.
constexpr char kSentinel = char(0xA5);

class GuardedBuffer {
public:
    // How many bytes stand guard behind the buffer.
    static constexpr size_t kGuardBytes = 32;
    static constexpr size_t npos = std::string::npos;

    // A buffer of size bytes and its guard, every byte the sentinel.
    explicit GuardedBuffer(size_t size) : m_size(size), m_bytes(new char[size + kGuardBytes]) { Fill(); }

    char *data() { return m_bytes.get(); }
    const char *data() const { return m_bytes.get(); }
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(m_bytes.get()); }
    size_t size() const { return m_size; }
    // Any byte of the buffer or of its guard.
    char &operator[](size_t index) { return m_bytes[index]; }
    char operator[](size_t index) const { return m_bytes[index]; }

    // Every byte the sentinel again, for the next call.
    void Fill() { std::memset(m_bytes.get(), kSentinel, m_size + kGuardBytes); }

    // The first byte from `from` on, to the end of the guard, that is no longer the sentinel;
    // npos when there is none.
    size_t Changed(size_t from = 0) const
    {
        const char *begin = m_bytes.get();
        const char *end = begin + m_size + kGuardBytes;
        const char *changed =
            std::find_if(begin + std::min(from, m_size + kGuardBytes), end, [](char ch) { return ch != kSentinel; });
        return changed == end ? npos : static_cast<size_t>(changed - begin);
    }
    // Nothing was written past the buffer.
    bool GuardIntact() const { return Changed(m_size) == npos; }
    // Nothing was written at all.
    bool Untouched() const { return Changed(0) == npos; }
    // A zero byte stands within the buffer.
    bool Terminated() const { return std::memchr(m_bytes.get(), '\0', m_size) != nullptr; }
    // The text up to its terminator; the whole buffer where it has none.
    std::string Text() const { return std::string(m_bytes.get(), strnlen(m_bytes.get(), m_size)); }

private:
    size_t m_size;
    std::unique_ptr<char[]> m_bytes;
};

}  // namespace testsupport
