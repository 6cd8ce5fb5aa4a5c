// The sparse file of the copy tests.
#include "sparsefile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The runs of data of the sparse file, the rest of it holes.
struct DataRun {
    off_t offset;
    size_t length;
    char fill;
};

// For a length of 3,000,000 the second run covers 1,004,096 to 1,016,384 and the third 1,500,000
// to 1,762,144. The length must exceed 512 KiB, or the third run reaches the end and no final hole
// is left. Writer and checker both take the runs from here, so they must pass the same length.
std::vector<DataRun> SparseRuns(off_t length)
{
    return {{0, 64 * 1024, 'a'}, {length / 3 + 4096, 12 * 1024, 'b'}, {length / 2, 256 * 1024, 'c'}};
}

} // namespace

void WriteSparse(const std::string &path, off_t length)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    bool written = true;
    for (const DataRun &run : SparseRuns(length)) {
        std::string data(run.length, run.fill);
        // A short write counts as a failure, and later runs are then skipped.
        written = written && pwrite(fd, data.data(), data.size(), run.offset) == ssize_t(data.size());
    }
    // Extends the file past its last run without writing, which makes the hole at the end.
    written = written && ftruncate(fd, length) == 0;
    close(fd);
    ASSERT_TRUE(written) << path;
}

// Only what the file itself shows as data is read: its holes read as zeros by definition.
void ExpectSparseContent(const std::string &path, off_t length)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    struct stat st = {};
    fstat(fd, &st);
    EXPECT_EQ(st.st_size, length) << path;
    const size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk), expected(kChunk);
    off_t offset = 0;
    while (offset < st.st_size) {
        off_t data = lseek(fd, offset, SEEK_DATA);
        // SEEK_DATA fails once only a hole remains, leaving offset at the end of the last data for
        // the check after the loop.
        if (data < 0)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        // A run of data that lies in a hole of the copy is missing.
        for (const DataRun &run : SparseRuns(length)) {
            // The range from offset to data is a hole. If it went from 65,536 to 1,500,000, the
            // run at 1,004,096 would start inside it and fail; a run ending exactly at offset has
            // already been compared.
            if (run.offset + off_t(run.length) > offset && run.offset < data) {
                close(fd);
                FAIL() << path << ": the data at " << run.offset << " is missing";
            }
        }
        for (offset = data; offset < hole;) {
            ssize_t count = pread(fd, buffer.data(), std::min<off_t>(kChunk, hole - offset), offset);
            if (count <= 0)
                break;
            // Data extents may be wider than the runs, so bytes outside them must be zero. For a
            // chunk at 1,003,520, the run at 1,004,096 fills from index 576.
            std::fill(expected.begin(), expected.end(), 0);
            for (const DataRun &run : SparseRuns(length)) {
                const off_t from = std::max(run.offset, offset);
                const off_t to = std::min(run.offset + off_t(run.length), offset + count);
                if (from < to)
                    std::fill(expected.begin() + (from - offset), expected.begin() + (to - offset), run.fill);
            }
            auto [got, want] = std::mismatch(buffer.begin(), buffer.begin() + count, expected.begin());
            if (got != buffer.begin() + count) {
                close(fd);
                FAIL() << path << ": byte " << offset + (got - buffer.begin()) << " is " << int(*got) << ", not "
                       << int(*want);
            }
            offset += count;
        }
    }
    // Every run lies in the data read.
    for (const DataRun &run : SparseRuns(length))
        EXPECT_LE(run.offset + off_t(run.length), offset) << path << ": the data at " << run.offset << " is missing";
    close(fd);
}

off_t AllocatedBytes(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    return off_t(st.st_blocks) * 512;
}

} // namespace testsupport
