// What every window-layer test starts from: the layer initialised in test mode, the test
// resources registered as the program's, and a client class that logs what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os2.h"

class QWidget;
#include "os2/pmtest.h"

#include "guarded.h"
#include "listboxlines.h"

namespace pmtest {

// Ids of the test resources.
enum : USHORT {
    ID_MAIN = 256,        // menu and icon
    ID_FILE = 10,
    ID_OPEN = 11,
    ID_EXIT = 13,
    ID_MORE = 15,         // a submenu inside File
    ID_DEEP = 16,
    ID_ACTIONS = 20,
    ID_DEFAULTS = 21,
    ID_CANCELITEM = 22,   // disabled in the template
    ID_HELP = 30,
    ID_DIALOG = 100,
    ID_STOPS = 101,       // a dialog whose radio buttons are each a tab stop
    ID_OK = 9998,
    ID_CANCEL = 9999,
    ID_ENTRY = 110,
    ID_RADIO1 = 120,
    ID_RADIO2 = 121,
    ID_RADIO3 = 122,
    ID_CHECK = 130,
    ID_LIST = 140,
    ID_GROUPBOX = 150,
    ID_ICONSTATIC = 160,
    ID_TEXT = 170,
};

extern const char *const kClientClass;

struct Received {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
};

// Every message that windows of the client class (and LogDlgProc dialogs) received, in order.
std::vector<Received> &Log();
std::vector<Received> LogOf(USHORT msg);
MRESULT EXPENTRY LogClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY LogDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// The test menu, dialogs and icon, registered as the program's own resources.
void RegisterTestResources();

// The Qt widget behind a window, for the few checks that only the toolkit can answer (what a
// box shows, which pixels a string covers).
QWidget *WidgetFor(HWND hwnd);
using testsupport::GuardedBuffer;
using testsupport::kSentinel;

// Asks a text query of the layer for a text with a buffer large, exactly enough, one too
// small and of room for the terminator alone (cchMax): each answers the bytes copied, the
// text cut to the buffer and terminated, and the byte behind the terminator untouched.
void ExpectCutToTheBuffer(const std::string &text, const std::function<LONG(SHORT cchMax, PCH pchBuffer)> &query);

class PmTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A visible standard frame with the test menu and icon; its client is of the log class.
    HWND CreateMainWindow(HWND *phwndClient);

    HAB hab = 0;
    HMQ hmq = 0;
};

} // namespace pmtest
