// The program in a test: real directories mapped as drives, temporary profiles, the window
// layer offscreen driven through its seam, and helpers that read what the user would see.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <os2/pmtest.h>

#include "guarded.h"
#include "ids.h"
#include "shell.h"
#include "resources.h"
#include "tempdrive.h"

namespace shelltest {

namespace pmt = os2pm::test;

// The six line characters that open every closing line of a pass.
extern const std::string kRule;
extern const std::string kComplete;
extern const std::string kAborted;

// The text that ERRORHANDLER shows for a message of a source, as the message files hold it.
std::string MessageText(USHORT usMsg, USHORT usSource);

// Text of a dialog's control.
std::string ItemText(HWND hwndDlg, USHORT id);
// Check state of a button.
USHORT Checked(HWND hwndDlg, USHORT id);
// The checked direction button of a dialog, or 0 when none is.
USHORT CheckedDirection(HWND hwndDlg);
// A click on a button of a dialog, as the user gives it.
void Click(HWND hwndDlg, USHORT id);
// Replaces the text of an entry field by typing.
void Type(HWND hwndDlg, USHORT id, const std::string &text);

// Base of every shell test: drive C: is a fresh directory, the profiles are fresh files,
// the layer is in test mode. Call Start() to run the program's start-up.
class ShellFixture : public ::testing::Test {
protected:
    explicit ShellFixture(int maxPath = 0);
    ~ShellFixture() override;

    // Host path of a name on drive C:.
    std::string Host(const std::string &relative) const { return root / relative; }

    // The program's start-up; the main window then exists.
    void Start();
    // The window system and queue alone, for tests that run one dialog by itself.
    void StartWindowSystem();

    // Lines of the copy log, the top one first.
    std::vector<std::string> Log() const;
    // TRUE when the menu item is disabled.
    bool MenuDisabled(USHORT id) const;
    // Sends a menu command as a click on its item does.
    void Command(USHORT id);
    // Waits until the log's top line closes a pass, and answers that line.
    std::string WaitForPassEnd(size_t cPasses = 1);
    // Counts the closing lines in the log.
    size_t PassesLogged() const;

    // Queues the file dialog's answer: the full name typed into the entry field, then OK.
    void ChooseFile(const std::string &name);
    // Runs Immediate with two texts typed into its fields, OK pressed with Enter.
    void Immediate(const std::string &first, const std::string &second);

    testsupport::TempDir root;
    testsupport::TempDir profiles;
    RECORDAPP app = {};
    bool fStarted = false;
    bool fWindowSystem = false;
};

// The program's application name in the profile.
PSZ ProfileApp();
// A string of the user profile under the program's name, "<none>" when it is missing.
std::string UserProfileString(const char *pszKey);

} // namespace shelltest
