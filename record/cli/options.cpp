// The arguments of the command line, its help and its version, in the usual forms of the
// host's tools: long options with "=" or a separate value, short options that may be
// bundled, "--" before directories that begin with "-".
#include "cli.h"

#include <cstring>
#include <string>

namespace {

// Written to standard output in one piece by TAKEFLAG. An option is described here, named in
// LONGOPTIONS, and handled in TAKEFLAG or TAKEVALUE; a short one is also listed in TAKESHORT.
// Nothing ties these places together, so a change to one has to be carried to the others by hand.
constexpr CHAR USAGE[] =
    "Usage: record [OPTION]... FIRST SECOND\n"
    "  or:  record -r [OPTION]... FIRST SECOND\n"
    "  or:  record [OPTION]... --list FILE\n"
    "  or:  record\n"
    "Brings two directories in step in one pass, or each pair of a list file, and ends.\n"
    "Without arguments the window of Synchronize Directories opens.\n"
    "\n"
    "FIRST and SECOND are directories, files or wildcard patterns, as the program names\n"
    "them (C:\\DATA\\DOCS, C:\\DOCS\\*.TXT) or as host paths (/home/me/docs, ./docs,\n"
    "~/docs, '/home/me/mail/*.txt'). Of each name that both sides' patterns match, the\n"
    "newer file is copied over the older one (files within the same minute are left\n"
    "alone), and a file that one side lacks is copied to it. Only plain files take part:\n"
    "hidden files, links and special files are never copied, and subdirectories only\n"
    "with -r.\n"
    "\n"
    "  -d, --direction=WHICH  both, first-to-second or second-to-first (with --list,\n"
    "                         where each question starts; default: the direction\n"
    "                         saved in the window's defaults, else both)\n"
    "  -l, --list=FILE        work through the pairs of a list file, asking at the\n"
    "                         terminal before each pair\n"
    "  -y, --yes              with --list, run every pair without asking, in the\n"
    "                         direction of --direction or the defaults\n"
    "  -r, --recursive        also every pair of subdirectories below FIRST and SECOND,\n"
    "                         each a pass of its own; a subdirectory that one side\n"
    "                         lacks is created there where the direction allows it\n"
    "  -x, --one-file-system  with -r, enter no other file system mounted below FIRST\n"
    "                         or SECOND (the default)\n"
    "      --cross-file-systems\n"
    "                         with -r, enter them too\n"
    "  -n, --dry-run          show what would be copied and what would fail, and copy\n"
    "                         nothing\n"
    "  -v, --verbose          also name every name that is left alone, and why\n"
    "  -q, --quiet            print nothing but messages; the status is the same\n"
    "      --backup-dir=DIR   keep every file that a copy replaces in DIR first, under\n"
    "                         its name and the time of the pass\n"
    "                         (report.txt.2026-12-01-091402); DIR must exist and lie\n"
    "                         outside both sides\n"
    "      --progress         show the copy under way on standard error when it is a\n"
    "                         terminal, also with --quiet\n"
    "      --no-progress      never show it (by default it is shown on a terminal)\n"
    "  -h, --help             show this help and end\n"
    "  -V, --version          show the version and end\n"
    "\n"
    "Each copy is printed on standard output, the sides named as they were given, and a\n"
    "pass ends with \"Synch Complete\" or \"Synch Aborted\" and a summary: the copies\n"
    "made and failed, the names left alone as equal to the minute or by the direction,\n"
    "the names that take no part, and the direction and where it came from. A message\n"
    "that the window shows in a box goes to standard error with its code. On a\n"
    "terminal, a copy that takes a while shows its name, the bytes copied, the percent\n"
    "and the rate on one line of standard error, erased when it ends.\n"
    "\n"
    "With -r, FIRST and SECOND name directories. Links to directories are never\n"
    "followed; hidden directories, directories whose names the program cannot hold and\n"
    "other file systems mounted below them are not walked, and a walk never leaves the\n"
    "two directories. A name that is a directory on one side and a file on the other\n"
    "is left alone on both sides and said. Each pass keeps its limit of 256 files on\n"
    "the second side; a pass that cannot start is said and the walk goes on. The run\n"
    "ends with one closing line and a summary of all its passes.\n"
    "\n"
    "Ctrl+C cancels the pass between two copies: the copy under way, and those made\n"
    "before it that wait for their flush, are finished or left out whole, never cut.\n"
    "Ctrl+C again stops them at once: their part-written files are removed and the\n"
    "files they would replace are left as they were. SIGTERM, SIGHUP and SIGQUIT stop\n"
    "the copies under way in the same way and end the program.\n"
    "\n"
    "Exit status:\n"
    "  0    every copy was made\n"
    "  1    at least one copy failed (in a preview: would fail), or a pass failed\n"
    "       partway\n"
    "  2    a pass could not start: a wrong argument, a side refused, a list file that\n"
    "       cannot be read, more than 256 files that take part in the second side; with\n"
    "       --list, also the input ended at a question (and otherwise the highest\n"
    "       status of its pairs)\n"
    "  130  cancelled with Ctrl+C\n"
    "  143  ended by SIGTERM (129 by SIGHUP, 131 by SIGQUIT: 128 plus the signal),\n"
    "       which stops the copy under way first\n"
    "\n"
    "The drive map: the program names host directories by drive letters, which the\n"
    "environment variable OS2_DRIVES gives as entries letter=directory separated by ';'\n"
    "(OS2_DRIVES='C=/;D=/media/me/STICK'); without it, C: is the host's root. A host path\n"
    "is named on the drive whose directory holds it, the deepest where they lie inside\n"
    "each other; a path outside every mapped directory is refused.\n";

// Goes out behind the refusal's own line and without the "record: " that CLISAY puts before that
// one.
constexpr CHAR TRYHELP[] = "Try 'record --help' for more information.\n";

// Says why the command line is refused and answers the status for it, so that a caller can leave
// with "return REFUSEARGUMENT(...)". The text may quote arguments as the host gave them, hence
// CLISAY, which writes host text; CLISAY also adds the line end, so the text comes without one.
int REFUSEARGUMENT(const std::string &text)
{
    CLISAY(text.c_str());
    Os2WriteHostText(TEXT_STDERR, TRYHELP);
    return CLI_NOTSTARTED;
}

// Only the three full words count, in lower case: "Both" or "first" is not taken. *pusOption is
// written only on a match, so a refused word leaves the earlier direction in place.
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
        // Written directly and not as a CliLine, so --quiet does not hold it back. CLI_DONE ends
        // the parsing here: in "--help --bogus" the second argument is never looked at, while
        // "--bogus --help" is refused at the first.
        Os2WriteText(TEXT_STDOUT, USAGE);
        return CLI_DONE;
    case 'V':
        // RECORD_VERSION has to be a string literal, as it is joined to its neighbours when
        // compiled.
        Os2WriteText(TEXT_STDOUT, "record (Synchronize Directories) " RECORD_VERSION "\n");
        return CLI_DONE;
    case 'q':
        popt->fQuiet = TRUE;
        return CLI_GOON;
    case 'v':
        popt->fVerbose = TRUE;
        return CLI_GOON;
    case 'y':
        popt->fYes = TRUE;
        return CLI_GOON;
    case 'r':
        popt->fRecursive = TRUE;
        return CLI_GOON;
    // 'x' and 'X' set the same field, so the later of the two on the command line wins; the same
    // holds for 'P' and 'N' below.
    case 'x':
        popt->fCrossMounts = FALSE;
        return CLI_GOON;
    case 'X':
        popt->fCrossMounts = TRUE;
        return CLI_GOON;
    case 'P':
        popt->usProgress = CLI_PROGRESS_ON;
        return CLI_GOON;
    case 'N':
        popt->usProgress = CLI_PROGRESS_OFF;
        return CLI_GOON;
    // This is 'n', the one flag without a case of its own. Both callers pass only letters that
    // they know as flags, so nothing else arrives here; a new flag needs its own case, or it would
    // turn on the preview.
    default:
        popt->fPreview = TRUE;
        return CLI_GOON;
    }
}

// Takes the value of an option that has one; answers CLI_GOON, or the status of a refusal.
int TAKEVALUE(char chOption, PCSZ pszValue, PCLIOPTIONS popt)
{
    // Each value is kept as the pointer passed in, without a copy, so callers must hand over text
    // that outlives the parsing. A repeated option replaces the earlier value.
    if (chOption == 'l') {
        popt->fList = TRUE;
        popt->pszListFile = pszValue;
        return CLI_GOON;
    }
    if (chOption == 'B') {
        popt->pszKeepDir = pszValue;
        return CLI_GOON;
    }
    // What is left is 'd', the third option that takes a value; a further one has to be tested
    // above this line, or its value would be read as a direction.
    if (!DIRECTIONOF(pszValue, &popt->usDirection)) {
        return REFUSEARGUMENT("invalid direction '" + std::string(pszValue) +
                              "': it is both, first-to-second or second-to-first");
    }
    // Marks that the direction was given on the command line, which usDirection alone does not
    // tell.
    popt->fDirection = TRUE;
    return CLI_GOON;
}

// One long name, the letter it is handled under, and whether it takes a value: that member sends
// it to TAKEVALUE or to TAKEFLAG.
struct LONGOPTION {
    const char *name;
    char option;
    bool value;
};

// The options without a short form take a letter of their own here that no short option has.
constexpr LONGOPTION LONGOPTIONS[] = {
    {"direction", 'd', true},   {"list", 'l', true},     {"yes", 'y', false},
    {"dry-run", 'n', false},    {"verbose", 'v', false}, {"quiet", 'q', false},
    {"backup-dir", 'B', true},  {"progress", 'P', false}, {"no-progress", 'N', false},
    {"help", 'h', false},       {"version", 'V', false},  {"recursive", 'r', false},
    {"one-file-system", 'x', false}, {"cross-file-systems", 'X', false},
};

// One long option, "--name" or "--name=value", whose value may also be the next argument.
int TAKELONG(int argc, char **argv, int *pi, PCLIOPTIONS popt)
{
    const std::string arg = argv[*pi];
    // The first "=" ends the name, so a value may hold more of them: in "--backup-dir=/a=b" it
    // stands at 12, the name is the 10 characters from 2, and the value is "/a=b".
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LONGOPTION *found = nullptr;
    for (const LONGOPTION &option : LONGOPTIONS) {
        // The name must match in full; a shortened form such as "--verb" is refused as
        // unrecognized.
        if (name == option.name) {
            found = &option;
        }
    }
    if (!found) {
        return REFUSEARGUMENT("unrecognized option '--" + name + "'");
    }
    if (!found->value) {
        // Even an empty value is refused here, as in "--quiet=".
        if (equals != std::string::npos) {
            return REFUSEARGUMENT("option '--" + name + "' doesn't allow an argument");
        }
        return TAKEFLAG(found->option, popt);
    }
    // An "=" with nothing behind it gives an empty value and does not reach for the next argument:
    // "--direction=" is refused as direction ''.
    if (equals != std::string::npos) {
        // The pointer goes into argv and not into arg, which is gone when this function returns
        // while popt keeps the pointer.
        return TAKEVALUE(found->option, argv[*pi] + equals + 1, popt);
    }
    if (*pi + 1 >= argc) {
        return REFUSEARGUMENT("option '--" + name + "' requires an argument");
    }
    // The next argument is the value whatever it looks like: "--list -y" names a list file "-y".
    // Stepping *pi moves the caller's loop past it, so it is not taken again as an option or a
    // side.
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
        // strchr would also find the string's closing zero, but a character of arg is never zero.
        // The letters that LONGOPTIONS made up for itself (X, P, N, B) are missing on purpose of
        // the table's rule, so "-X" is an invalid option.
        if (std::strchr("hVnqvyrx", chOption)) {
            status = TAKEFLAG(chOption, popt);
        } else if (chOption == 'd' || chOption == 'l') {
            // In "-dboth" the value is "both"; in "-nd both" the 'd' is last and the next argument
            // is taken. An "=" is not skipped here: "-d=both" gives "=both", which is refused.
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
        // Help or version ends the bundle where it stands: "-hz" shows the help and never reaches
        // the 'z'.
        if (status != CLI_GOON) {
            return status;
        }
    }
    return CLI_GOON;
}

} // namespace

// Answers CLI_GOON when the run can go ahead, CLI_DONE after help or version, and CLI_NOTSTARTED
// after a refusal already said. Options and sides may come in any order. pszFirst and pszSecond
// are set only on the last return, so a list run leaves them as the reset made them.
int PARSECLIOPTIONS(int argc, char **argv, PCLIOPTIONS popt)
{
    *popt = {};
    PCSZ apszSides[2] = {nullptr, nullptr};
    int cSides = 0;
    BOOL fOptionsEnd = FALSE;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as sides, not options.
        if (fOptionsEnd || arg.size() < 2 || arg[0] != '-') {
            if (cSides == 2) {
                return REFUSEARGUMENT("extra operand '" + arg + "': a pass takes two directories");
            }
            apszSides[cSides++] = argv[i];
            continue;
        }
        // Only the first "--" is dropped; the test above catches a second one as a side. "record
        // -- -a -b" thus names the directories "-a" and "-b".
        if (arg == "--") {
            fOptionsEnd = TRUE;
            continue;
        }
        // Both may move i on by one when they take the next argument as a value.
        int status = arg[1] == '-' ? TAKELONG(argc, argv, &i, popt) : TAKESHORT(argc, argv, &i, popt);
        if (status != CLI_GOON) {
            return status;
        }
    }
    // Checked after the loop, so that "-r --list f" and "--list f -r" are refused alike.
    if (popt->fList) {
        if (popt->fRecursive) {
            return REFUSEARGUMENT("-r walks the pair of FIRST and SECOND; the lines of a list file name their pairs "
                                  "and are not walked");
        }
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
