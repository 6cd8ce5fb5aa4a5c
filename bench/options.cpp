// synchbench's options: the datasets, the runs, where the data lies, the file systems and
// window platforms to run on.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// The names that --datasets accepts. RunHere asks for the same names one by one, so a name added
// only here would be accepted and run nothing.
const std::set<std::string> kDatasets{"startup", "small", "tiny",  "many",     "large",
                                      "twoway",  "noop",  "tree", "handshake"};

namespace {

// Leaves out --figures, which RunPlatform puts on the command line when the program starts itself
// for one platform.
void Usage()
{
    std::printf("usage: synchbench [--datasets=LIST] [--runs=N] [--rounds=N] [--dir=PATH] [--fs=LIST]\n"
                "                  [--keep] [--hidden] [--syscalls] [--record=PATH] [--platforms=LIST]\n"
                "                  [--display=:N]\n"
                "  --datasets  comma-separated: startup,small,tiny,many,large,twoway,noop,tree,\n"
                "              handshake\n"
                "              (default: all)\n"
                "  --runs      runs per tool and dataset, at least 5 (default 5)\n"
                "  --rounds    rounds of the report handshake (default 2000)\n"
                "  --dir       where the data goes (default $TMPDIR, else /tmp, or /var/tmp\n"
                "              when /tmp is a tmpfs)\n"
                "  --fs        comma-separated file systems: disk (the one of --dir), xfs (an\n"
                "              image in --dir, mounted through a loop device; needs root)\n"
                "              (default: disk,xfs)\n"
                "  --keep      leave the generated data in place\n"
                "  --hidden    run the passes with the window hidden, which leaves out the\n"
                "              repainting of the log (to tell the window layer's share)\n"
                "  --syscalls  count the command line's system calls per file with strace, in\n"
                "              one more pass of each dataset that is not timed\n"
                "  --record    the program record (default: the one beside synchbench)\n"
                "  --platforms comma-separated window platforms, each run in a process of its\n"
                "              own: offscreen,xcb (default both)\n"
                "  --display   the X display for xcb (default $DISPLAY); when no server answers\n"
                "              there, synchbench starts Xvfb on it, and on a free display when\n"
                "              neither is given\n");
}

// Empty items are dropped, so "a,,b," gives a and b, and an empty text gives an empty list. Spaces
// are kept as part of a name.
std::vector<std::string> SplitList(const char *list)
{
    std::vector<std::string> items;
    std::string item;
    // No end condition here: the terminator has to pass through the body once, as a comma does, so
    // that the last item is stored before the loop breaks.
    for (const char *p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
            if (!*p)
                break;
        } else {
            item += *p;
        }
    }
    return items;
}

// Every name of the list is one of the known ones; else it says which is not.
bool Known(const std::vector<std::string> &names, const std::vector<std::string> &known, const char *what)
{
    // An empty list passes, and only the first unknown name is reported.
    for (const std::string &name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::fprintf(stderr, "synchbench: unknown %s %s\n", what, name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

// Fills options from left to right, so a repeated option replaces the earlier value and lists are
// not merged. On false the options may be half filled, and main leaves with 2.
bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Answers the text after the prefix, or null when arg does not begin with it. "--runs=7"
        // gives "7" and "--runs=" gives an empty text, which still counts as a match; "--runs"
        // without the sign matches nothing and ends in the usage. The pointer leads into arg, so
        // it holds only for this turn of the loop.
        auto value = [&](const char *name) -> const char * {
            size_t length = strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        // The options of where and on what a run goes are given to each run by itself.
        bool passOn = false;
        if (const char *list = value("--datasets=")) {
            std::vector<std::string> items = SplitList(list);
            options.datasets = std::set<std::string>(items.begin(), items.end());
            passOn = true;
        } else if (const char *runs = value("--runs=")) {
            // atoi answers 0 for text that is no number, so "--runs=x" ends at 5 just as
            // "--runs=3" does.
            options.runs = std::max(5, atoi(runs));
            passOn = true;
        } else if (const char *rounds = value("--rounds=")) {
            options.rounds = std::max(1, atoi(rounds));
            passOn = true;
        } else if (const char *dir = value("--dir=")) {
            // Not passed on: RunPlatform writes a --dir of its own for each run, which is the
            // mount point when the file system is xfs.
            options.base = dir;
        } else if (const char *fileSystems = value("--fs=")) {
            options.fileSystems = SplitList(fileSystems);
        } else if (arg == "--keep") {
            options.keep = true;
            passOn = true;
        } else if (arg == "--hidden") {
            options.hidden = true;
            passOn = true;
        } else if (arg == "--syscalls") {
            options.syscalls = true;
            passOn = true;
        } else if (const char *record = value("--record=")) {
            options.record = record;
            passOn = true;
        } else if (const char *platforms = value("--platforms=")) {
            // The list stays with the process that starts the runs; each run learns its one
            // platform from QT_QPA_PLATFORM.
            options.platforms = SplitList(platforms);
        } else if (const char *display = value("--display=")) {
            // Reaches the xcb runs through the DISPLAY variable that RunPlatform sets, not as an
            // argument.
            options.display = display;
        } else if (const char *figures = value("--figures=")) {
            // A path here makes main do one platform's run in this process instead of starting
            // runs, so passing it on would be wrong for the outer process.
            options.figures = figures;
        } else {
            // The first argument that matches no option ends the parsing, and a request such as
            // --help arrives here too.
            Usage();
            return false;
        }
        // The argument goes on as it was typed. The run parses it again in the same order, so
        // limits such as the 5 runs and the rule for repeated options come out the same there.
        if (passOn)
            options.passOn.push_back(arg);
    }
    // Checked after the loop, so that lists left at their defaults are tested as well. The first
    // list with an unknown name stops the chain, and the lists after it are not reported.
    return Known(std::vector<std::string>(options.datasets.begin(), options.datasets.end()),
                 std::vector<std::string>(kDatasets.begin(), kDatasets.end()), "dataset") &&
           Known(options.fileSystems, {"disk", "xfs"}, "file system") &&
           Known(options.platforms, {"offscreen", "xcb"}, "platform");
}

} // namespace bench
