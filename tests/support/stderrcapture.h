// Standard error of the test process caught in a file, for what a program says there.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// From construction on, standard error goes to an unnamed file; Lines() answers what was
// written since, line by line. The destructor puts standard error back.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    std::vector<std::string> Lines() const;

private:
    int m_saved = -1;
    int m_file = -1;
};

} // namespace testsupport
