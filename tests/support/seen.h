// What a pass's listings show of a copy's two ends, for tests that copy as a pass does.
#pragma once

#include <string>

#include <os2.h>

namespace testsupport {

// The identities of the platform directories of a copy's source and target, the stamp and
// size of the source as a listing gives them, and, where a listing holds it, the stamp and
// size of the target.
COPYEXPECT CopySeen(const std::string &sourceDirectory, const std::string &source,
                    const std::string &targetDirectory, const std::string &target);

} // namespace testsupport
