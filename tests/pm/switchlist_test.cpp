// The switch list and the process of a window.
#include <cstring>
#include <unistd.h>

#include "pm_fixture.h"

using namespace pmtest;

namespace {

// Follows one switch list entry through its life: the main window's process id goes into it, it is
// added, read back by its handle and removed, after which that handle must be refused.
class SwitchListTest : public PmTest {};

} // namespace

TEST_F(SwitchListTest, EntriesAreAddedQueriedAndRemoved)
{
    HWND client = 0;
    const HWND frame = CreateMainWindow(&client);
    PID pid = 0;
    TID tid = 0;
    ASSERT_TRUE(WinQueryWindowProcess(frame, &pid, &tid));
    EXPECT_EQ(pid, static_cast<PID>(getpid()));
    EXPECT_EQ(tid, 1);
    EXPECT_FALSE(WinQueryWindowProcess(0x7FFFFFFF, &pid, &tid));

    SWCNTRL entry;
    std::memset(&entry, 0, sizeof entry);
    entry.hwnd = frame;
    entry.idProcess = pid;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    // Fills the whole array, so strlen on the entry read back gives MAXNAMEL only if a terminator
    // was put in after that many characters.
    std::memset(entry.szSwtitle, 'x', sizeof entry.szSwtitle); // no terminator of its own
    const HSWITCH hsw = WinAddSwitchEntry(&entry);
    ASSERT_NE(hsw, 0u);
    SWCNTRL back;
    ASSERT_EQ(WinQuerySwitchEntry(hsw, &back), 0);
    EXPECT_EQ(back.hwnd, frame);
    EXPECT_EQ(back.uchVisibility, SWL_VISIBLE);
    EXPECT_EQ(std::strlen(back.szSwtitle), size_t(MAXNAMEL)) << "kept terminated";
    EXPECT_EQ(WinRemoveSwitchEntry(hsw), 0);
    EXPECT_NE(WinQuerySwitchEntry(hsw, &back), 0);
    EXPECT_NE(WinRemoveSwitchEntry(hsw), 0);
}
