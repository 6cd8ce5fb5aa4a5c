// The arguments of the command line, its help and its version, in the usual forms of the
// host's tools: long options with "=" or a separate value, short options that may be
// bundled, "--" before directories that begin with "-".
#include "cli.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the argument vector into a CLIOPTIONS in one walk from left to right. PARSECLIOPTIONS
// sorts each argument into a directory, a long option or a bundle of short ones, and the option
// readers write what they find straight into the caller's structure. They share one protocol:
// CLI_GOON means read on, and another value is an exit status that is passed up unchanged and ends
// the walk. So the order of arguments counts: the help before a wrong option ends with 0, behind
// it with 2. The texts stored are pointers into argv, which must outlive the options.
constexpr CHAR USAGE[] =
    "Usage: record [OPTION]... FIRST SECOND\n"
    "  or:  record [OPTION]... --list FILE\n"
    "  or:  record\n"
    "Brings two directories in step in one pass, or each pair of a list file, and ends.\n"
    "Without arguments the window of Synchronize Directories opens.\n"
    "\n"
    "FIRST and SECOND are directories, files or wildcard patterns (C:\\DOCS\\*.TXT), as the\n"
    "program names them (C:\\DATA\\DOCS) or as host paths (/home/me/docs, ./docs, ~/docs).\n"
    "Of each name that both sides' patterns match, the newer file is copied over the older\n"
    "one, and a file that one side lacks is copied to it.\n"
    "\n"
    "  -d, --direction=WHICH  both, first-to-second or second-to-first (with --list,\n"
    "                         where each question starts; default: the direction\n"
    "                         saved in the window's defaults, else both)\n"
    "  -l, --list=FILE        work through the pairs of a list file, asking at the\n"
    "                         terminal before each pair\n"
    "  -n, --dry-run          show what would be copied, and copy nothing\n"
    "  -h, --help             show this help and end\n"
    "  -V, --version          show the version and end\n"
    "\n"
    "Each copy is printed on standard output as the window logs it, and a pass ends with\n"
    "\"Synch Complete\" or \"Synch Aborted\". A message that the window shows in a box goes\n"
    "to standard error with its code. Ctrl+C cancels the pass between two copies; the copy\n"
    "under way is finished or left out whole, never cut.\n"
    "\n"
    "Exit status:\n"
    "  0    every copy was made\n"
    "  1    at least one copy failed, or a pass failed partway\n"
    "  2    a pass could not start: a wrong argument, a side refused, a list file that\n"
    "       cannot be read, more than 256 files in a side (with --list, the highest\n"
    "       status of its pairs)\n"
    "  130  cancelled with Ctrl+C\n"
    "\n"
    "The drive map: the program names host directories by drive letters, which the\n"
    "environment variable OS2_DRIVES gives as entries letter=directory separated by ';'\n"
    "(OS2_DRIVES='C=/;D=/media/me/STICK'); without it, C: is the host's root. A host path\n"
    "is named on the drive whose directory holds it, the deepest where they lie inside\n"
    "each other; a path outside every mapped directory is refused.\n";

constexpr CHAR TRYHELP[] = "Try 'record --help' for more information.";

// Answers the status as well as saying the text, so that a caller refuses and leaves in one return
// statement.
int REFUSEARGUMENT(const std::string &text)
{
    CLISAY(text.c_str());
    std::fprintf(stderr, "%s\n", TRYHELP);
    return CLI_NOTSTARTED;
}

// The comparison is exact and case-sensitive, so "first" or "Both" is refused; on FALSE the
// caller's option is left as it was.
BOOL DIRECTIONOF(const std::string &text, PUSHORT pusOption)
{
    static const struct {
        const char *name;
        USHORT option;
    } directions[] = {
        {"both", DIR_BOTH},
        {"first-to-second", DIR_FIRST_TO_SECOND},
        {"second-to-first", DIR_SECOND_TO_FIRST},
    };
    for (const auto &direction : directions) {
        if (text == direction.name) {
            *pusOption = direction.option;
            return TRUE;
        }
    }
    return FALSE;
}

// Takes an option without a value; answers CLI_GOON, or the status once the help or the
// version has been shown.
int TAKEFLAG(char chOption, PCLIOPTIONS popt)
{
    switch (chOption) {
    case 'h':
        std::fputs(USAGE, stdout);
        return CLI_DONE;
    case 'V':
        std::printf("record (Synchronize Directories) %s\n", RECORD_VERSION);
        return CLI_DONE;
    default:
        // Stands for 'n', the one flag left. A new flag needs a case of its own, or it would
        // silently turn the preview on.
        popt->fPreview = TRUE;
        return CLI_GOON;
    }
}

// Takes the value of an option that has one; answers CLI_GOON, or the status of a refusal.
int TAKEVALUE(char chOption, PCSZ pszValue, PCLIOPTIONS popt)
{
    // A repeated option overwrites the earlier value, so the last one counts. Anything but 'l' is
    // read as a direction.
    if (chOption == 'l') {
        popt->fList = TRUE;
        popt->pszListFile = pszValue;
        return CLI_GOON;
    }
    if (!DIRECTIONOF(pszValue, &popt->usDirection)) {
        return REFUSEARGUMENT("invalid direction '" + std::string(pszValue) +
                              "': it is both, first-to-second or second-to-first");
    }
    // Set only once the word was recognized, so usDirection can be relied on whenever fDirection
    // is TRUE.
    popt->fDirection = TRUE;
    return CLI_GOON;
}

struct LONGOPTION {
    const char *name;
    char option;
    bool value;
};

// The letters lead long options into the same two routines as the short ones; TAKESHORT tests its
// letters itself, so a new option must be added there too.
constexpr LONGOPTION LONGOPTIONS[] = {
    {"direction", 'd', true}, {"list", 'l', true}, {"dry-run", 'n', false}, {"help", 'h', false}, {"version", 'V', false},
};

// One long option, "--name" or "--name=value", whose value may also be the next argument.
int TAKELONG(int argc, char **argv, int *pi, PCLIOPTIONS popt)
{
    const std::string arg = argv[*pi];
    const size_t equals = arg.find('=');
    // The first "=" ends the name: in "--list=a=b" it stands at 6, which gives the four characters
    // "list" and leaves "a=b" as the value. Names must be whole; "--dir" is not recognized.
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LONGOPTION *found = nullptr;
    for (const LONGOPTION &option : LONGOPTIONS) {
        if (name == option.name) {
            found = &option;
        }
    }
    if (!found) {
        return REFUSEARGUMENT("unrecognized option '--" + name + "'");
    }
    if (!found->value) {
        if (equals != std::string::npos) {
            return REFUSEARGUMENT("option '--" + name + "' doesn't allow an argument");
        }
        return TAKEFLAG(found->option, popt);
    }
    if (equals != std::string::npos) {
        // The value is taken from argv and not from arg, because the pointer is kept in the
        // options and arg is gone on return.
        return TAKEVALUE(found->option, argv[*pi] + equals + 1, popt);
    }
    if (*pi + 1 >= argc) {
        return REFUSEARGUMENT("option '--" + name + "' requires an argument");
    }
    // Moves the caller's index too, so that the value is not read again as a directory. It is
    // taken whatever it looks like: "--list --dry-run" names a file "--dry-run".
    return TAKEVALUE(found->option, argv[++*pi], popt);
}

// Short options, bundled as in "-nd both"; an option with a value takes the rest of the
// argument, or the next one.
int TAKESHORT(int argc, char **argv, int *pi, PCLIOPTIONS popt)
{
    const std::string arg = argv[*pi];
    for (size_t j = 1; j < arg.size(); ++j) {
        const char chOption = arg[j];
        int status = CLI_GOON;
        if (chOption == 'h' || chOption == 'V' || chOption == 'n') {
            status = TAKEFLAG(chOption, popt);
        } else if (chOption == 'd' || chOption == 'l') {
            // What follows the letter is the value, even if it looks like more flags: "-nd both"
            // sets the preview and takes the next argument, while "-ln" reads a list file named
            // "n".
            if (j + 1 < arg.size()) {
                return TAKEVALUE(chOption, argv[*pi] + j + 1, popt);
            }
            if (*pi + 1 >= argc) {
                return REFUSEARGUMENT(std::string("option requires an argument -- '") + chOption + "'");
            }
            return TAKEVALUE(chOption, argv[++*pi], popt);
        } else {
            return REFUSEARGUMENT(std::string("invalid option -- '") + chOption + "'");
        }
        // After the help or the version the rest of the bundle is not read.
        if (status != CLI_GOON) {
            return status;
        }
    }
    return CLI_GOON;
}

} // namespace

int PARSECLIOPTIONS(int argc, char **argv, PCLIOPTIONS popt)
{
    *popt = {};
    PCSZ apszSides[2] = {nullptr, nullptr};
    int cSides = 0;
    BOOL fOptionsEnd = FALSE;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as directories; the length test also guarantees
        // that arg[1] exists below.
        if (fOptionsEnd || arg.size() < 2 || arg[0] != '-') {
            // Tested before storing, since the array has two places.
            if (cSides == 2) {
                return REFUSEARGUMENT("extra operand '" + arg + "': a pass takes two directories");
            }
            apszSides[cSides++] = argv[i];
            continue;
        }
        // Only the first "--" is dropped; a later one is a directory like any other text.
        if (arg == "--") {
            fOptionsEnd = TRUE;
            continue;
        }
        int status = arg[1] == '-' ? TAKELONG(argc, argv, &i, popt) : TAKESHORT(argc, argv, &i, popt);
        if (status != CLI_GOON) {
            return status;
        }
    }
    // Judged after the walk, because --list may stand behind the directories that it excludes.
    // FIRST and SECOND stay null here.
    if (popt->fList) {
        if (cSides != 0) {
            return REFUSEARGUMENT("--list takes its pairs from the file, not from directories given beside it");
        }
        return CLI_GOON;
    }
    if (cSides < 2) {
        return REFUSEARGUMENT(cSides == 0 ? std::string("missing directories: FIRST and SECOND")
                                          : "missing SECOND directory after '" + std::string(apszSides[0]) + "'");
    }
    popt->pszFirst = apszSides[0];
    popt->pszSecond = apszSides[1];
    return CLI_GOON;
}
