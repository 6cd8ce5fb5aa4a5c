// The command line's tests share this: the real program run in a process of its own, without
// a display, over real directories mapped as drive C, its output, errors and status read as a
// caller reads them; and a pseudo-terminal that plays a person at a terminal.
#pragma once

#include <gtest/gtest.h>

#include "faultsupport.h"
#include "tempdrive.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

using faults::ChildResult;
using faults::Environment;
using faults::PairFile;

inline constexpr char kComplete[] = "\u2500\u2500\u2500\u2500\u2500\u2500 Synch Complete";
inline constexpr char kAborted[] = "\u2500\u2500\u2500\u2500\u2500\u2500 Synch Aborted";

// Stamps a minute and more apart, so that the newer file is always copied.
inline constexpr time_t kOld = 1700000000;
inline constexpr time_t kNew = kOld + 3600;

// "NAME  VERB  from FROM to TO", a line of the pass.
std::string Line(const std::string &name, const char *verb, const std::string &from, const std::string &to);

// The summary of a pass that ran in both directions with nothing saved, from its counts.
std::string Summary(int copied, int failed, int sameMinute, int direction, int notTakingPart,
                    const std::string &directionWords = "both directions (the built-in default)");

// The lines of a pass without its summary, the last line.
std::vector<std::string> WithoutSummary(std::vector<std::string> lines);

class CommandLineTest : public testing::Test {
protected:
    // Drive C is the test's folder, the profiles lie beside it, and no display is there.
    Environment Drives() const;
    // The environment of Drives, changed by extra.
    Environment With(const Environment &extra) const;
    ChildResult Run(const std::vector<std::string> &arguments, const Environment &extra = {}) const;
    // Runs the program as a user who is not root, so that permissions hold: the test's folders
    // are given to that user first. As another user already, as Run.
    ChildResult RunUnprivileged(const std::vector<std::string> &arguments) const;
    // Whether RunUnprivileged can start the program: a build below a folder that only root may
    // enter (a checkout under mktemp -d) cannot be run by that user.
    bool UnprivilegedCanRun() const;
    // Runs the program with its standard output a pipe whose reader has gone.
    ChildResult RunIntoClosedPipe(const std::vector<std::string> &arguments) const;

    // The usual pair: a newer file on each side, a file that each side lacks, an equal pair.
    std::vector<PairFile> LayOutPair();

    testsupport::TempDir m_root;
    testsupport::TempDir m_profiles;
};

// A person at a terminal, as a pseudo-terminal plays one: the program's output is read up to
// what it is waiting for, and the answers are typed. With pauses, the program is held before
// the calls that they name.
class Terminal {
public:
    Terminal(const std::vector<std::string> &arguments, const Environment &environment,
             faults::PausePipes *pauses = nullptr);
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Reads what the program writes until the text has come; false when it ended first.
    bool ReadUntil(const std::string &text);
    void Type(const std::string &text);
    // Reads to the end and answers the exit status.
    int Finish();
    const std::string &Seen() const { return m_seen; }

private:
    bool ReadSome();

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_seen;
    size_t m_from = 0;
};

} // namespace clitest
