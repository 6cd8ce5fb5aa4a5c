// What a pass's listing shows of a copy's target, for tests that copy as a pass does.
#pragma once

#include <string>

#include <os2.h>

namespace testsupport {

// The identity of the platform directory and, where a listing holds it, the stamp and size
// of the platform file target in it.
COPYEXPECT TargetSeen(const std::string &directory, const std::string &target);

} // namespace testsupport
