// The confirmation of one pair of a list file at the terminal: the question of dialog 1200,
// its two directories and its direction, answered with yes, no or another direction.
#include "cli.h"

#include <cctype>

namespace {

// The answers and what each one does; Enter alone is Yes, the dialog's default button.
constexpr CHAR PROMPT[] = "Yes (Enter or y), No (n), or another direction: both (b), first to second (f), "
                          "second to first (s)? ";

VOID ASK(PCSZ pszText)
{
    Os2WriteText(TEXT_TERMINAL, pszText);
}

VOID SHOWPAIR(PSYNCHJOB pjob)
{
    ASK("\nDo you want to synch:\n  ");
    ASK(pjob->pszDir1);
    ASK("\nwith\n  ");
    ASK(pjob->pszDir2);
    ASK("\n");
}

// The words of a direction option, as the direction buttons say it.
PCSZ DIRECTIONTEXT(USHORT usOption)
{
    switch (usOption) {
    case DIR_FIRST_TO_SECOND:
        return "Copy first to second only";
    case DIR_SECOND_TO_FIRST:
        return "Copy second to first only";
    default:
        return "Copy both directions";
    }
}

} // namespace

USHORT CLICONFIRM(PSYNCHJOB pjob, USHORT usOption)
{
    SHOWPAIR(pjob);
    CHAR achAnswer[64];
    for (;;) {
        ASK(DIRECTIONTEXT(usOption));
        ASK("\n");
        ASK(PROMPT);
        if (Os2ReadTerminalLine(achAnswer, sizeof achAnswer) != NO_ERROR) {
            ASK("\n");
            return CLI_ANSWEREND;
        }
        PCSZ pch = achAnswer;
        while (*pch == ' ' || *pch == '\t') {
            ++pch;
        }
        switch (std::tolower(static_cast<unsigned char>(*pch))) {
        case '\0':
        case 'y':
            pjob->usOption = usOption;
            return CONFIRM_YES;
        case 'n':
            return CONFIRM_NO;
        case 'b':
            usOption = DIR_BOTH;
            break;
        case 'f':
            usOption = DIR_FIRST_TO_SECOND;
            break;
        case 's':
            usOption = DIR_SECOND_TO_FIRST;
            break;
        default:
            ASK("Answer y, n, b, f or s.\n");
            break;
        }
    }
}
