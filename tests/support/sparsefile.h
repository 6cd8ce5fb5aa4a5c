// A large sparse file for the copy tests: a few runs of data with holes between them and
// a hole at its end.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

// Writes the sparse file of the given length (a test failure if it cannot).
void WriteSparse(const std::string &path, off_t length);
// Checks that a file holds the sparse file's data runs and zeros everywhere else.
void ExpectSparseContent(const std::string &path, off_t length);
// The bytes a file takes on disk.
off_t AllocatedBytes(const std::string &path);

} // namespace testsupport
