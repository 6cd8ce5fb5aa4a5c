// The one reader of a list box for the tests: the copy log, and every other list, as a user
// reads it.
#pragma once

#include <string>
#include <vector>

#include <os2.h>

namespace testsupport {

// The lines of a list box, the top one first. Each is read into a guarded buffer of its
// own length and a terminator; a line that is cut or written past its buffer fails the
// test, naming the line.
std::vector<std::string> ListBoxLines(HWND hwndList);

}  // namespace testsupport
