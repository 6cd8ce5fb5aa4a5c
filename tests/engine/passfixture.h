// The tests' client window, which takes a pass's notifications the way the main window does,
// its job record with guarded buffers, and temporary directories mapped as drives A, B, C, R.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <os2.h>
#include <os2/pmtest.h>

#include "clientwindow.h"
#include "internal.h"
#include "permissions.h"
#include "tempdrive.h"

using testsupport::Note;

class PassFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The maximum path length the drives are mapped with; 0 keeps the platform's default.
    virtual int MaxPathForTest() const { return 0; }

    // Host paths: drive A and B are two folders of their own, C is A's folder ONE under
    // another letter, R a drive whose root serves as a side.
    std::string HostA(const std::string &relative = "") const { return Join(m_a, relative); }
    std::string HostB(const std::string &relative = "") const { return Join(m_b, relative); }
    std::string HostR(const std::string &relative = "") const { return Join(m_r, relative); }

    // Fills the job's two sides and direction as a starter does.
    void SetSides(const std::string &side1, const std::string &side2, USHORT usOption = DIR_BOTH);
    // What a pass sees of a copy of pszName in usDirection between the sides set: the two
    // directories' identities, and the source and the target as the listings give them.
    COPYEXPECT CopySeen(const std::string &name, USHORT usDirection);
    // Starts the pass on a thread of the client window's that signals when it has ended
    // (the pass clears fCancel first, as the shell's starter does).
    void Start();
    bool WaitForEnd();
    bool WaitForThread();
    // Waits for the end and checks what every pass must leave: exactly one ending
    // notification and it the last, no heap block left behind, both semaphores clear.
    void FinishPass();
    // Start and FinishPass.
    void RunPass();
    // Starts the pass through the shell's starter (no end signal; wait with RunUntilEnded).
    USHORT StartThroughShell();
    bool RunUntilEnded();

    // Runs fn on a thread of its own and waits for it, handling the window's messages.
    bool RunOnWorker(const std::function<void()> &fn);
    void StartWorker(const std::function<void()> &fn);
    bool WorkerEnded() const;
    bool WaitForWorker();

    // Runs fn on the main thread once the loop handles a message posted now, as a user's
    // answer to a box comes in.
    void Later(std::function<void()> fn);
    // Runs the loop until the window has received cNotes notifications in all.
    bool RunUntilNotes(size_t cNotes);

    // The copy log, top line first, and the notifications in the order handled.
    std::vector<std::string> Log() const;
    std::vector<std::string> CopyLines() const { return m_client.CopyLines(); }
    const std::vector<Note> &Notes() const { return m_client.Received(); }
    bool Ended() const { return m_client.Ended(); }
    const Note &Ending() const { return m_client.Ending(); }

    void SetCancel(USHORT f);

    static std::string Join(const std::string &dir, const std::string &relative)
    {
        return relative.empty() ? dir : dir + "/" + relative;
    }

    testsupport::TempDir m_temp;
    std::string m_a, m_b, m_r;
    testsupport::ClientWindow m_client;
    SYNCHJOB &job = m_client.Job();
    HWND hwndClient = 0;
    USHORT cbMaxPath = 0;

    // Called while the window handles UM_FILECOPIED, before the line is inserted.
    std::function<void(const Note &)> onCopied;
    // While set, UM_COPYFAILED is recorded but semHold is left set: the "box" stays open.
    bool &holdFailures = m_client.holdFailures;
    // When not 0, the pass's thread makes this allocation from its start fail.
    ULONG failAllocationAt = 0;

private:
    void Check(const Note &note);

    ULONG m_liveBefore = 0;
};

// The same with a small maximum path length, for paths that do not fit.
class SmallPathFixture : public PassFixture {
protected:
    int MaxPathForTest() const override { return 40; }
};

// Stamps as the tests write them: one day, minutes and seconds apart.
time_t Stamp(int hour, int minute, int second);
// A file's content and mtime, for checks after a pass.
struct FileState {
    std::string content;
    time_t mtime;
    bool operator==(const FileState &) const = default;
};
FileState StateOf(const std::string &path);

using testsupport::DropPermissionOverride;
