// The power of a test process run as root to bypass file permissions, taken away.
#pragma once

namespace testsupport {

// Makes the effective capabilities of the calling thread (and the threads it starts) drop
// the power to bypass file permissions, so that a directory that may not be read or searched
// is one even to root.
void DropPermissionOverride();

} // namespace testsupport
