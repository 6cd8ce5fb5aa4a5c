// The lines of a list box, read through the list box's own messages.
#include "listboxlines.h"

#include <gtest/gtest.h>

#include "guarded.h"

namespace testsupport {

// Takes each line's length before its text; a failed check is only recorded, so reading goes on
// and every item still yields an entry.
std::vector<std::string> ListBoxLines(HWND hwndList)
{
    std::vector<std::string> lines;
    const SHORT cItems = SHORT(SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT i = 0; i < cItems; ++i) {
        const SHORT cch = SHORT(SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), MPVOID)));
        GuardedBuffer line(size_t(cch) + 1);
        // The limit counts the terminator, the answer does not: for "abc", cch is 3, the limit 4
        // and the expected answer 3.
        const SHORT cchCopied = SHORT(SHORT1FROMMR(
            WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(i, cch + 1), MPFROMP(line.data()))));
        EXPECT_EQ(cchCopied, cch) << "line " << i << " of the list";
        EXPECT_TRUE(line.GuardIntact()) << "line " << i << " of the list is written past its buffer";
        lines.push_back(line.Text());
    }
    return lines;
}

}  // namespace testsupport
