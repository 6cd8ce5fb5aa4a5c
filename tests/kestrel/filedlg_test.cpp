// The file selection dialog on real directories mapped as drives, driven as a user drives it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/pmtest.h>

#include "guarded.h"
#include "listboxlines.h"
#include "tempdrive.h"

namespace {

using testsupport::MakeDir;
using testsupport::TempDir;
using testsupport::WriteFile;
using Items = std::vector<std::string>;
using ItemSet = std::set<std::string>;

// These numbers repeat the ids in the library's dialog template.
// TemplateIsReachedThroughTheLibrarysModule compares them with the template, so a changed id shows
// there as well as in the tests that look controls up by it.
constexpr USHORT kIdDialog = 300;
constexpr USHORT kIdHint = 310;
constexpr USHORT kIdPath = 320;
constexpr USHORT kIdEntry = 330;
constexpr USHORT kIdDirs = 340;
constexpr USHORT kIdFiles = 350;
constexpr USHORT kIdOk = 360;
constexpr USHORT kIdCancel = 370;

// This is the size that the tests hold the result buffer to; Run checks that nothing from this
// offset on has changed.
constexpr size_t kResultRoom = 260;
using testsupport::GuardedBuffer;

MRESULT EXPENTRY ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Starts the platform on the given drives with the current drive C at its root (the host
// working directory is C's directory) and makes an owner window.
HWND StartPlatform(const std::vector<std::pair<char, std::string>> &drives, const std::string &cwd, int maxPath = 0)
{
    // A maxPath of 0 is the default for tests that do not care about the limit.
    // FileDialogShortPathTest passes 24 to make ordinary names too long.
    testsupport::MapDrives(drives, maxPath);
    testsupport::ChangeHostDirectory(cwd);
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    os2pm::test::Enable();
    char szClass[] = "KuiFileDialogOwner";
    WinRegisterClass(hab, szClass, ClientProc, 0, 0);
    ULONG flCreate = FCF_TITLEBAR;
    char szTitle[] = "Owner";
    HWND hwndClient = 0;
    return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, szClass, szTitle, 0, 0, 0, &hwndClient);
}

std::string DlgItemText(HWND hwndDlg, USHORT id)
{
    GuardedBuffer text(512);
    WinQueryDlgItemText(hwndDlg, id, SHORT(text.size()), text.data());
    return text.Text();
}

std::string TitleOf(HWND hwndDlg)
{
    // The title is read from the title bar control of the frame, so the test sees what the user
    // sees.
    GuardedBuffer text(128);
    WinQueryWindowText(WinWindowFromID(hwndDlg, FID_TITLEBAR), SHORT(text.size()), text.data());
    return text.Text();
}

Items ListItems(HWND hwndDlg, USHORT idList)
{
    return testsupport::ListBoxLines(WinWindowFromID(hwndDlg, idList));
}

// Drives share the list box with directories and are told apart by their bracket alone. A
// directory made for these tests must therefore not begin with one.
bool IsDriveEntry(const std::string &item)
{
    return !item.empty() && item[0] == '[';
}

// The entries keep the order of the list box, because the order of the drives is part of what is
// tested.
Items DriveEntries(HWND hwndDlg)
{
    Items drives;
    for (const auto &item : ListItems(hwndDlg, kIdDirs))
        if (IsDriveEntry(item))
            drives.push_back(item);
    return drives;
}

// A set is returned because host directories are read in no fixed order. Tests that care about
// duplicates, such as the one that counts "..", must look at ListItems instead.
ItemSet Directories(HWND hwndDlg)
{
    ItemSet dirs;
    for (const auto &item : ListItems(hwndDlg, kIdDirs))
        if (!IsDriveEntry(item))
            dirs.insert(item);
    return dirs;
}

// As with Directories, order and duplicates are lost, so expected file lists can be written in any
// order.
ItemSet Files(HWND hwndDlg)
{
    Items files = ListItems(hwndDlg, kIdFiles);
    return ItemSet(files.begin(), files.end());
}

// A missing item is reported but does not stop the test; the index returned is then the number of
// items, one past the last.
SHORT IndexOf(HWND hwndDlg, USHORT idList, const std::string &item)
{
    Items items = ListItems(hwndDlg, idList);
    auto it = std::find(items.begin(), items.end(), item);
    EXPECT_NE(it, items.end()) << "no item " << item;
    return static_cast<SHORT>(it - items.begin());
}

// A user's actions in the dialog.
void Click(HWND hwndDlg, USHORT idList, const std::string &item)
{
    os2pm::test::ClickListItem(WinWindowFromID(hwndDlg, idList), IndexOf(hwndDlg, idList, item));
    // Pending messages are worked off before returning, so the next line of a test reads the
    // dialog after it has reacted to the click.
    os2pm::test::ProcessPending();
}

void DoubleClick(HWND hwndDlg, USHORT idList, const std::string &item)
{
    os2pm::test::DoubleClickListItem(WinWindowFromID(hwndDlg, idList), IndexOf(hwndDlg, idList, item));
    os2pm::test::ProcessPending();
}

// The field holds the pattern or an earlier text, so it is emptied first. The text then goes in as
// keystrokes and not by setting it, so the length limit of the field applies;
// TheEntryFieldTakesOnlyWhatIsReturned depends on that.
void Type(HWND hwndDlg, const std::string &text)
{
    char szEmpty[] = "";
    WinSetDlgItemText(hwndDlg, kIdEntry, szEmpty);
    os2pm::test::TypeText(WinWindowFromID(hwndDlg, kIdEntry), text.c_str());
    os2pm::test::ProcessPending();
}

// The button is clicked by message, so it works whatever control has the focus.
void Press(HWND hwndDlg, USHORT idButton)
{
    WinSendDlgItemMsg(hwndDlg, idButton, BM_CLICK, MPVOID, MPVOID);
    os2pm::test::ProcessPending();
}

// DosQCurDisk counts drives from 1 for A, and DosQCurDir leaves out the drive and the leading
// backslash. Drive 3 with an empty directory therefore gives "C:\", and drive 4 with WORK gives
// "D:\WORK".
std::string CurrentDirectory()
{
    USHORT usDrive = 0;
    ULONG ulMap = 0;
    DosQCurDisk(&usDrive, &ulMap);
    char achDir[300] = {};
    USHORT cbDir = sizeof achDir;
    DosQCurDir(0, achDir, &cbDir);
    return std::string(1, static_cast<char>(DRIVE_LETTER_BASE + usDrive)) + ":\\" + achDir;
}

// C holds DATA with files of every kind, D holds WORK, E and F are nearly empty.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names mix upper and lower case on purpose: lists must show them as they are on the
        // host, while a chosen path comes back in upper case.
        MakeDir(m_c / "DATA/SUB");
        MakeDir(m_c / "DATA/Zeta");
        WriteFile(m_c / "README.TXT", "r");
        WriteFile(m_c / "DATA/A.TXT", "a");
        WriteFile(m_c / "DATA/b.bak", "b");
        WriteFile(m_c / "DATA/C.BAK", "c");
        WriteFile(m_c / "DATA/.hidden", "h");
        WriteFile(m_c / "DATA/RO.TXT", "ro");
        chmod((m_c / "DATA/RO.TXT").c_str(), 0444);
        // The link target is relative, so it leads to the A.TXT beside it. The link must be listed
        // like any other file.
        ASSERT_EQ(symlink("A.TXT", (m_c / "DATA/LINK.TXT").c_str()), 0);
        WriteFile(m_c / "DATA/SUB/S1.TXT", "s");
        WriteFile(m_c / "DATA/SUB/deep.bak", "d");
        MakeDir(m_d / "WORK");
        WriteFile(m_d / "WORK/W.TXT", "w");
        WriteFile(m_d / "ROOT.TXT", "x");
        // Drive E is mapped to a directory inside m_e and not to m_e itself, so that a test can
        // delete the drive's directory while the TempDir stays in place.
        MakeDir(m_e / "E");
        m_hwndOwner = StartPlatform({{'C', m_c.path()}, {'D', m_d.path()}, {'E', m_e / "E"}, {'F', m_f.path()}},
                                    m_c.path());
        ASSERT_NE(m_hwndOwner, 0u);
    }

    // Runs OBTAINFILENAME with act as the user's part, checking that every buffer of the
    // dialog is released and that the result buffer is never written past its room.
    USHORT Run(const char *pszTitle, const char *pszPattern, const char *pszStart,
               const std::function<void(HWND)> &act)
    {
        // OBTAINFILENAME takes writable strings, so it gets copies that live until the call
        // returns. A null title is kept apart by its pointer, because an empty string would be a
        // different argument.
        std::string title = pszTitle ? pszTitle : "";
        std::string pattern = pszPattern;
        std::string start = pszStart;
        // Capturing by reference works because the dialog runs and closes inside OBTAINFILENAME,
        // while these locals still exist.
        os2pm::test::OnDialog([&](HWND hwndDlg, USHORT idDlg) {
            EXPECT_EQ(idDlg, kIdDialog);
            act(hwndDlg);
        });
        // The buffer is refilled for each run, so ResultUntouched speaks only of the latest call,
        // even when a test runs the dialog in a loop.
        m_result.Fill();
        ULONG cLive = Os2HeapLiveBlocks();
        USHORT usResult = OBTAINFILENAME(m_hwndOwner, pszTitle ? title.data() : nullptr, 0, pattern.data(),
                                         start.data(), m_result.data(), 0);
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << "the dialog's buffers are released";
        // Changed looks for the first altered byte from the given offset on, and npos means there
        // was none.
        const size_t changed = m_result.Changed(kResultRoom);
        EXPECT_EQ(changed, GuardedBuffer::npos) << "written past the result buffer at " << changed;
        return usResult;
    }

    bool ResultUntouched() const { return m_result.Untouched(); }

    std::string Result() const { return m_result.Text(); }

    TempDir m_c;
    TempDir m_d;
    TempDir m_e;
    TempDir m_f;
    HWND m_hwndOwner = 0;
    GuardedBuffer m_result{kResultRoom};
};

struct TitleCase {
    const char *name;
    const char *title;
    const char *expected;
};

const TitleCase kTitleCases[] = {
    {"null title", nullptr, "File Selection Dialog"},
    {"given title", "Synchronize Directories", "Synchronize Directories"},
};

// The hint is compared exactly, with its two blanks before "filename". The entry field must show
// the pattern in the case it was passed in.
TEST_F(FileDialogTest, ShowsTheTitleThePatternAndTheHint)
{
    for (const auto &row : kTitleCases) {
        USHORT usResult = Run(row.title, "*.syc", "C:\\DATA", [&](HWND hwndDlg) {
            EXPECT_EQ(TitleOf(hwndDlg), row.expected) << row.name;
            EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), "*.syc") << row.name;
            EXPECT_EQ(DlgItemText(hwndDlg, kIdHint), "Select the file with the mouse or type in the  filename box.")
                << row.name;
            Press(hwndDlg, kIdCancel);
        });
        EXPECT_EQ(usResult, FILEDLG_CANCELLED) << row.name;
    }
}

// One expected control of the template, in the units of the template.
struct ControlRow {
    USHORT id;
    PSZ pszClass;
    const char *text;
    ULONG flStyle;
    SHORT x, y, cx, cy;
};

TEST_F(FileDialogTest, TemplateIsReachedThroughTheLibrarysModule)
{
    const ULONG label = SS_TEXT | DT_LEFT | WS_GROUP | WS_VISIBLE;
    const ULONG list = LS_NOADJUSTPOS | LS_HORZSCROLL | WS_TABSTOP | WS_VISIBLE;
    // The order of the rows is part of the test, because the Tab key walks the controls in
    // template order. Labels that no code looks up share the id 0xFFFF, so controls are compared
    // by position and not by id.
    const ControlRow expected[] = {
        {kIdOk, WC_BUTTON, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 21, 6, 38, 13},
        {kIdCancel, WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 73, 6, 38, 13},
        {kIdDirs, WC_LISTBOX, "", list, 9, 34, 116, 72},
        {kIdFiles, WC_LISTBOX, "", list, 133, 8, 108, 98},
        {kIdEntry, WC_ENTRYFIELD, "", ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 83, 120, 155, 8},
        {0xFFFF, WC_STATIC, "Enter Filename:", label, 9, 118, 68, 8},
        {0xFFFF, WC_STATIC, "Path:", label, 9, 134, 24, 8},
        {kIdPath, WC_STATIC, "", label, 41, 134, 200, 8},
        {0xFFFF, WC_STATIC, "Directories:", label, 9, 106, 108, 8},
        {0xFFFF, WC_STATIC, "Files:", label, 133, 106, 104, 8},
        {kIdHint, WC_STATIC, "Select the file with the mouse or type in the  filename box.", label | DT_WORDBREAK, 9,
         146, 228, 20},
    };

    char szModule[] = "KESTREL";
    HMODULE hmod = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, szModule, &hmod), 0);
    auto pTable = static_cast<const RESOURCETABLE *>(Os2QueryModuleResources(hmod));
    ASSERT_NE(pTable, nullptr);
    const DLGTEMPLATEDEF *pDialog = nullptr;
    // The module's table is searched by id, since the place of the dialog among the resources is
    // not part of what is tested.
    for (USHORT i = 0; i < pTable->cDialogs; ++i)
        if (pTable->pDialogs[i].id == kIdDialog)
            pDialog = &pTable->pDialogs[i];
    ASSERT_NE(pDialog, nullptr);

    const DLGITEMDEF &frame = pDialog->frame;
    EXPECT_EQ(frame.pszClass, WC_FRAME);
    EXPECT_STREQ(frame.pszText, "File Selection");
    EXPECT_EQ(frame.flStyle, FS_DLGBORDER | FS_NOBYTEALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS | WS_VISIBLE);
    EXPECT_EQ(frame.flCreateFlags, FCF_TITLEBAR);
    EXPECT_EQ(frame.x, -37);
    EXPECT_EQ(frame.y, -47);
    EXPECT_EQ(frame.cx, 247);
    EXPECT_EQ(frame.cy, 170);

    // This must stop the test on a mismatch: the loop below indexes expected with the template's
    // count and would otherwise run past its end.
    ASSERT_EQ(pDialog->cControls, sizeof expected / sizeof expected[0]);
    for (USHORT i = 0; i < pDialog->cControls; ++i) {
        const DLGITEMDEF &control = pDialog->pControls[i];
        const ControlRow &row = expected[i];
        std::string name = "control " + std::to_string(i) + " (" + row.text + ")";
        EXPECT_EQ(control.id, row.id) << name;
        // Window classes are compared as pointers, because the WC_ constants are special values
        // and not strings that can be read. The text in the next check is a real string and is
        // compared by content.
        EXPECT_EQ(control.pszClass, row.pszClass) << name;
        EXPECT_STREQ(control.pszText, row.text) << name;
        EXPECT_EQ(control.flStyle, row.flStyle) << name;
        EXPECT_EQ(control.x, row.x) << name;
        EXPECT_EQ(control.y, row.y) << name;
        EXPECT_EQ(control.cx, row.cx) << name;
        EXPECT_EQ(control.cy, row.cy) << name;
        EXPECT_EQ(control.flCreateFlags, 0u) << name;
    }
    DosFreeModule(hmod);
}

// The start is a std::string because one row builds a path of 403 characters, longer than a
// literal would be pleasant to write.
struct StartCase {
    const char *name;
    std::string start;
    const char *path;
    ItemSet dirs;
    ItemSet files;
};

TEST_F(FileDialogTest, OpensInTheStartingDirectory)
{
    // The dialog leaves the current directory where it ended, so the relative start comes
    // first, while C is still at its root.
    const StartCase rows[] = {
        {"relative", "DATA", "C:\\DATA", {"..", "SUB", "Zeta"}, {"A.TXT", "b.bak", "C.BAK", ".hidden", "LINK.TXT", "RO.TXT"}},
        {"absolute", "C:\\DATA\\SUB", "C:\\DATA\\SUB", {".."}, {"S1.TXT", "deep.bak"}},
        {"root", "C:\\", "C:\\", {"DATA"}, {"README.TXT"}},
        {"missing start opens at C:\\", "C:\\NOPE", "C:\\", {"DATA"}, {"README.TXT"}},
        {"a file as start opens at C:\\", "C:\\README.TXT", "C:\\", {"DATA"}, {"README.TXT"}},
        {"start longer than a path opens at C:\\", "C:\\" + std::string(400, 'X'), "C:\\", {"DATA"}, {"README.TXT"}},
    };
    for (const auto &row : rows) {
        USHORT usResult = Run(nullptr, "*.*", row.start.c_str(), [&](HWND hwndDlg) {
            EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), row.path) << row.name;
            EXPECT_EQ(Directories(hwndDlg), row.dirs) << row.name;
            EXPECT_EQ(Files(hwndDlg), row.files) << row.name;
            Press(hwndDlg, kIdCancel);
        });
        EXPECT_EQ(usResult, FILEDLG_CANCELLED) << row.name;
    }
}

// The seven entries are the four drives plus "..", SUB and Zeta. The raw list is counted here
// because the set from Directories would hide a second "..".
TEST_F(FileDialogTest, ListsEveryDriveInLetterOrderAndNeverTheDot)
{
    Run(nullptr, "*.*", "C:\\DATA", [&](HWND hwndDlg) {
        EXPECT_EQ(DriveEntries(hwndDlg), (Items{"[ C: ]", "[ D: ]", "[ E: ]", "[ F: ]"}));
        Items all = ListItems(hwndDlg, kIdDirs);
        EXPECT_EQ(std::count(all.begin(), all.end(), "."), 0);
        EXPECT_EQ(std::count(all.begin(), all.end(), ".."), 1);
        EXPECT_EQ(all.size(), 7u) << "four drives and three directories";
        Press(hwndDlg, kIdCancel);
    });
}

// A start on D sets the directory of D but does not make D the current drive, so the dialog opens
// on C at its root. The start takes effect once the user switches to D, which lands in D:\WORK and
// not at D:\.
TEST_F(FileDialogTest, AnotherDrivesStartDirectoryShowsWhenThatDriveIsChosen)
{
    USHORT usResult = Run(nullptr, "*.*", "D:\\WORK", [&](HWND hwndDlg) {
        EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), "C:\\");
        DoubleClick(hwndDlg, kIdDirs, "[ D: ]");
        EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), "D:\\WORK");
        EXPECT_EQ(Files(hwndDlg), ItemSet{"W.TXT"});
        Press(hwndDlg, kIdCancel);
    });
    EXPECT_EQ(usResult, FILEDLG_CANCELLED);
    EXPECT_EQ(CurrentDirectory(), "D:\\WORK") << "the dialog leaves the current directory where the user left it";
}

struct NavigationCase {
    const char *name;
    const char *start;
    const char *item;
    const char *path;
    ItemSet files;
};

// The path must show Zeta in its own case, and the empty directory and the empty drive must clear
// the file list instead of leaving the old names in it.
const NavigationCase kNavigationCases[] = {
    {"parent", "C:\\DATA\\SUB", "..", "C:\\DATA", {"A.TXT", "b.bak", "C.BAK", ".hidden", "LINK.TXT", "RO.TXT"}},
    {"subdirectory", "C:\\DATA", "SUB", "C:\\DATA\\SUB", {"S1.TXT", "deep.bak"}},
    {"mixed-case subdirectory", "C:\\DATA", "Zeta", "C:\\DATA\\Zeta", {}},
    {"drive entry", "C:\\DATA", "[ D: ]", "D:\\", {"ROOT.TXT"}},
    {"empty drive", "C:\\DATA", "[ F: ]", "F:\\", {}},
};

TEST_F(FileDialogTest, DoubleClickMovesAndPutsThePatternBack)
{
    for (const auto &row : kNavigationCases) {
        Run(nullptr, "*.*", row.start, [&](HWND hwndDlg) {
            // Some other text has to be in the field first; otherwise the pattern seen after the
            // move might simply never have been replaced.
            Type(hwndDlg, "typed");
            DoubleClick(hwndDlg, kIdDirs, row.item);
            EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), row.path) << row.name;
            EXPECT_EQ(Files(hwndDlg), row.files) << row.name;
            EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), "*.*") << row.name;
            Press(hwndDlg, kIdCancel);
        });
        // Moving in the dialog moves the process's current directory as well, and it stays there
        // after Cancel.
        EXPECT_EQ(CurrentDirectory(), row.path) << row.name;
    }
}

struct ChooseCase {
    const char *name;
    std::function<void(HWND)> act;
    const char *result;
};

// Each way of choosing must close the dialog with a full path in upper case, so .hidden comes back
// as C:\DATA\.HIDDEN. A typed name need not exist: new.txt is accepted as C:\DATA\NEW.TXT.
// Relative names are completed from the directory shown.
TEST_F(FileDialogTest, ChoosingAFileAnswersItsFullPath)
{
    const ChooseCase rows[] = {
        {"click then OK",
         [](HWND hwndDlg) {
             Click(hwndDlg, kIdFiles, "A.TXT");
             EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), "A.TXT");
             Press(hwndDlg, kIdOk);
         },
         "C:\\DATA\\A.TXT"},
        {"double click", [](HWND hwndDlg) { DoubleClick(hwndDlg, kIdFiles, "RO.TXT"); }, "C:\\DATA\\RO.TXT"},
        {"double click a hidden file", [](HWND hwndDlg) { DoubleClick(hwndDlg, kIdFiles, ".hidden"); },
         "C:\\DATA\\.HIDDEN"},
        {"typed new name",
         [](HWND hwndDlg) {
             Type(hwndDlg, "new.txt");
             Press(hwndDlg, kIdOk);
         },
         "C:\\DATA\\NEW.TXT"},
        {"typed relative name",
         [](HWND hwndDlg) {
             Type(hwndDlg, "sub\\s1.txt");
             Press(hwndDlg, kIdOk);
         },
         "C:\\DATA\\SUB\\S1.TXT"},
        {"typed name on another drive",
         [](HWND hwndDlg) {
             Type(hwndDlg, "D:\\WORK\\W.TXT");
             Press(hwndDlg, kIdOk);
         },
         "D:\\WORK\\W.TXT"},
        {"Enter in the entry field",
         [](HWND hwndDlg) {
             Type(hwndDlg, "README.TXT");
             WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, kIdEntry));
             os2pm::test::PressKey(hwndDlg, os2pm::test::Key::Enter);
         },
         "C:\\DATA\\README.TXT"},
    };
    // The Enter row picks a file that now exists both here and at the root of C, so the expected
    // C:\DATA\README.TXT also shows which directory was used.
    WriteFile(m_c / "DATA/README.TXT", "r");
    for (const auto &row : rows) {
        EXPECT_EQ(Run(nullptr, "*.*", "C:\\DATA", row.act), FILEDLG_CHOSEN) << row.name;
        EXPECT_EQ(Result(), row.result) << row.name;
        // Naming a file in SUB or on D must not move there; only moving through the lists or by a
        // wildcard does that.
        EXPECT_EQ(CurrentDirectory(), "C:\\DATA") << row.name;
    }
}

struct WildcardCase {
    const char *name;
    const char *typed;
    const char *path;
    ItemSet files;
};

// Matching ignores case, so "*.bak" finds both b.bak and C.BAK. A single question mark stands for
// one character, which leaves out RO.TXT and LINK.TXT. A directory part in front of the wildcard
// moves the dialog there before the list is filled.
const WildcardCase kWildcardCases[] = {
    {"bare wildcard", "*.bak", "C:\\DATA", {"b.bak", "C.BAK"}},
    {"question marks", "?.TXT", "C:\\DATA", {"A.TXT"}},
    {"relative directory part", "sub\\*.bak", "C:\\DATA\\SUB", {"deep.bak"}},
    {"root directory part", "\\*.txt", "C:\\", {"README.TXT"}},
    {"another drive's directory", "D:\\WORK\\*.TXT", "D:\\WORK", {"W.TXT"}},
};

TEST_F(FileDialogTest, TypedWildcardFillsTheFileListAndKeepsTheText)
{
    for (const auto &row : kWildcardCases) {
        USHORT usResult = Run(nullptr, "*.*", "C:\\DATA", [&](HWND hwndDlg) {
            Type(hwndDlg, row.typed);
            Press(hwndDlg, kIdOk);
            EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), row.path) << row.name;
            EXPECT_EQ(Files(hwndDlg), row.files) << row.name;
            // The text stays as typed, with its directory part and its case, although the path
            // line has already moved.
            EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), row.typed) << row.name;
            Press(hwndDlg, kIdCancel);
        });
        EXPECT_EQ(usResult, FILEDLG_CANCELLED) << row.name;
        // The records are not cleared between rows, so an alarm from an earlier row would fail the
        // later ones too.
        EXPECT_TRUE(os2pm::test::Alarms().empty()) << row.name;
    }
}

// The typed wildcard replaces the pattern given at the start. After the move the field shows the
// stored copy, which is in upper case, and no longer the text the user typed.
TEST_F(FileDialogTest, TheTypedWildcardStaysThePatternWhileMoving)
{
    Run(nullptr, "*.*", "C:\\DATA", [&](HWND hwndDlg) {
        Type(hwndDlg, "*.bak");
        Press(hwndDlg, kIdOk);
        DoubleClick(hwndDlg, kIdDirs, "SUB");
        EXPECT_EQ(Files(hwndDlg), ItemSet{"deep.bak"});
        EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), "*.BAK");
        Press(hwndDlg, kIdCancel);
    });
}

struct StayOpenCase {
    const char *name;
    const char *typed;
    bool fAlarm;
};

// An empty entry and a plain directory name are no errors and stay silent. The other three cannot
// be turned into a usable path and sound the alarm once each.
const StayOpenCase kStayOpenCases[] = {
    {"empty entry", "", false},
    {"a directory does not move the lists", "SUB", false},
    {"missing directory part", "NOPE\\X.TXT", true},
    {"unmapped drive", "Q:\\X.TXT", true},
    {"trailing backslash on a file", "A.TXT\\", true},
};

TEST_F(FileDialogTest, OkWithoutAFileKeepsTheDialogOpenAndRefills)
{
    int iRow = 0;
    for (const auto &row : kStayOpenCases) {
        os2pm::test::ClearRecords();
        // The file is created while the dialog is already open and has a new name in each row,
        // LATE0.TXT, LATE1.TXT and so on. It can be listed only if OK read the directory again.
        std::string late = "LATE" + std::to_string(iRow++) + ".TXT";
        USHORT usResult = Run(nullptr, "*.*", "C:\\DATA", [&](HWND hwndDlg) {
            WriteFile(m_c / ("DATA/" + late), "l");
            Type(hwndDlg, row.typed);
            Press(hwndDlg, kIdOk);
            EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), "C:\\DATA") << row.name;
            EXPECT_EQ(Files(hwndDlg).count(late), 1u) << row.name << ": the lists are refilled";
            EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), row.typed) << row.name;
            Press(hwndDlg, kIdCancel);
        });
        EXPECT_EQ(usResult, FILEDLG_CANCELLED) << row.name;
        // A refused name must not leave a partial path in the caller's buffer.
        EXPECT_TRUE(ResultUntouched()) << row.name;
        EXPECT_EQ(os2pm::test::Alarms(), row.fAlarm ? std::vector<USHORT>{WA_ERROR} : std::vector<USHORT>{})
            << row.name;
    }
}

struct CancelCase {
    const char *name;
    std::function<void(HWND)> act;
};

TEST_F(FileDialogTest, CancelAnswers2AndLeavesTheResultUntouched)
{
    // The last row picks a file first, so that Cancel is also tried with a name waiting in the
    // entry field.
    const CancelCase rows[] = {
        {"Cancel button", [](HWND hwndDlg) { Press(hwndDlg, kIdCancel); }},
        {"Escape key", [](HWND hwndDlg) { os2pm::test::PressKey(hwndDlg, os2pm::test::Key::Escape); }},
        {"after picking a file",
         [](HWND hwndDlg) {
             Click(hwndDlg, kIdFiles, "A.TXT");
             Press(hwndDlg, kIdCancel);
         }},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Run(nullptr, "*.*", "C:\\DATA", row.act), FILEDLG_CANCELLED) << row.name;
        EXPECT_TRUE(ResultUntouched()) << row.name;
    }
}

TEST_F(FileDialogTest, ADriveWhoseDirectoryIsMissingShowsItsRootAndOnlyTheDrives)
{
    // Drives count from 1 for A, so 5 is E. It is selected while its directory still exists, and
    // the directory is removed only afterwards.
    ASSERT_EQ(DosSelectDisk(5), 0);
    std::filesystem::remove_all(m_e / "E");
    USHORT usResult = Run(nullptr, "*.*", "E:\\", [&](HWND hwndDlg) {
        EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), "E:\\");
        // With no directory to read there is not even a "..", but the drives must still be listed,
        // or the user would be stuck.
        EXPECT_EQ(ListItems(hwndDlg, kIdDirs), (Items{"[ C: ]", "[ D: ]", "[ E: ]", "[ F: ]"}));
        EXPECT_TRUE(Files(hwndDlg).empty());
        DoubleClick(hwndDlg, kIdDirs, "[ D: ]");
        EXPECT_EQ(DlgItemText(hwndDlg, kIdPath), "D:\\") << "the user can leave the drive";
        Press(hwndDlg, kIdCancel);
    });
    EXPECT_EQ(usResult, FILEDLG_CANCELLED);
}

// Each pass lets a different allocation fail and expects the same outcome: one box, no leak and an
// untouched result. The box shows the real OSO0008 text and not the one for lack of storage, so
// only the chosen allocation fails and the one for the message itself succeeds.
TEST_F(FileDialogTest, NoMemoryReportsMessage8AndAnswers1)
{
    // The pattern copy, the path text, the record, then the dialog's entry and full-path
    // buffers.
    for (ULONG ulNth = 1; ulNth <= 5; ++ulNth) {
        os2pm::test::ClearRecords();
        char szTitle[] = "Open List";
        char szPattern[] = "*.*";
        char szStart[] = "C:\\DATA";
        m_result.Fill();
        ULONG cLive = Os2HeapLiveBlocks();
        Os2HeapFailAt(ulNth);
        USHORT usResult = OBTAINFILENAME(m_hwndOwner, szTitle, 0, szPattern, szStart, m_result.data(), 0);
        // Failing is switched off before the checks, so nothing they allocate is hit.
        Os2HeapFailAt(0);
        EXPECT_EQ(usResult, FILEDLG_FAILED) << "allocation " << ulNth;
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << "allocation " << ulNth;
        EXPECT_TRUE(ResultUntouched()) << "allocation " << ulNth;
        auto boxes = os2pm::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "allocation " << ulNth;
        EXPECT_EQ(boxes[0].text.rfind("OSO0008: ", 0), 0u) << "allocation " << ulNth << ": " << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, "Open List") << "allocation " << ulNth;
        EXPECT_EQ(boxes[0].hwndOwner, m_hwndOwner) << "allocation " << ulNth;
    }
}

TEST(FileDialogStart, NeitherTheStartNorCRootReportsTheCodeAndAnswers1)
{
    TempDir d;
    HWND hwndOwner = StartPlatform({{'D', d.path()}}, d.path());
    char szPattern[] = "*.*";
    char szStart[] = "D:\\NOPE";
    GuardedBuffer result(kResultRoom);
    EXPECT_EQ(OBTAINFILENAME(hwndOwner, nullptr, 0, szPattern, szStart, result.data(), 0), FILEDLG_FAILED);
    auto boxes = os2pm::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("OSO0015: ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "File Selection Dialog");
    EXPECT_EQ(os2pm::test::Alarms(), std::vector<USHORT>{WA_ERROR});
}

// With a maximum path length of 24 a listed name can be too long to qualify, and the entry
// field takes only what fits.
class FileDialogShortPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDir(m_c / "DATA");
        WriteFile(m_c / "DATA/LONGERNAME1234.TXT", "l");
        m_hwndOwner = StartPlatform({{'C', m_c.path()}}, m_c.path(), 24);
        ASSERT_NE(m_hwndOwner, 0u);
    }

    // Unlike the Run of FileDialogTest, this one does not count heap blocks or check the bytes
    // past the result.
    USHORT Run(const std::function<void(HWND)> &act)
    {
        os2pm::test::OnDialog([&](HWND hwndDlg, USHORT) { act(hwndDlg); });
        m_result.Fill();
        char szPattern[] = "*.*";
        char szStart[] = "C:\\DATA";
        return OBTAINFILENAME(m_hwndOwner, nullptr, 0, szPattern, szStart, m_result.data(), 0);
    }

    TempDir m_c;
    HWND m_hwndOwner = 0;
    GuardedBuffer m_result{kResultRoom};
};

// The name fits into the entry field, so the refusal has to come when the full path is built. It
// must not be cut to fit, since a shortened name would point to another file.
TEST_F(FileDialogShortPathTest, AListedNameTooLongToQualifyIsRefusedNotChosen)
{
    const CancelCase rows[] = {
        {"double click", [](HWND hwndDlg) { DoubleClick(hwndDlg, kIdFiles, "LONGERNAME1234.TXT"); }},
        {"click then OK",
         [](HWND hwndDlg) {
             Click(hwndDlg, kIdFiles, "LONGERNAME1234.TXT");
             Press(hwndDlg, kIdOk);
         }},
    };
    for (const auto &row : rows) {
        os2pm::test::ClearRecords();
        USHORT usResult = Run([&](HWND hwndDlg) {
            row.act(hwndDlg);
            // The alarm and the list are checked before Cancel, while the dialog is still open;
            // that shows the refusal did not close it.
            EXPECT_EQ(os2pm::test::Alarms(), std::vector<USHORT>{WA_ERROR}) << row.name;
            EXPECT_EQ(Files(hwndDlg), ItemSet{"LONGERNAME1234.TXT"}) << row.name;
            Press(hwndDlg, kIdCancel);
        });
        EXPECT_EQ(usResult, FILEDLG_CANCELLED) << row.name;
        EXPECT_TRUE(m_result.Untouched())
            << row.name;
    }
}

// The typed text has 24 characters. The maximum of 24 includes the terminator, so the field stops
// at 23 and drops the final P. What the user sees is then exactly what the caller gets.
TEST_F(FileDialogShortPathTest, TheEntryFieldTakesOnlyWhatIsReturned)
{
    std::string shown;
    USHORT usResult = Run([&](HWND hwndDlg) {
        Type(hwndDlg, "C:\\DATA\\ABCDEFGHIJKLMNOP");
        shown = DlgItemText(hwndDlg, kIdEntry);
        Press(hwndDlg, kIdOk);
    });
    EXPECT_EQ(shown, "C:\\DATA\\ABCDEFGHIJKLMNO") << "the field refuses what the path length cannot hold";
    EXPECT_EQ(usResult, FILEDLG_CHOSEN);
    EXPECT_STREQ(m_result.data(), shown.c_str());
}

} // namespace

TEST_F(FileDialogTest, TabAndBacktabGoThroughTheStopsInTemplateOrder)
{
    using Ids = std::vector<USHORT>;
    // The id of the focus window is read instead of its handle, so that a failure shows which
    // control had the focus.
    auto focus = [] { return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP, FALSE), QWS_ID); };
    auto walk = [&](HWND hwndDlg, os2pm::test::Key key, size_t cPresses) {
        Ids ids;
        for (size_t i = 0; i < cPresses; ++i) {
            os2pm::test::PressKey(hwndDlg, key);
            ids.push_back(focus());
        }
        return ids;
    };
    Run(nullptr, "*.*", "C:\\DATA", [&](HWND hwndDlg) {
        EXPECT_EQ(focus(), kIdOk) << "the first stop has the focus";
        // Five presses go once around the stops and end on OK again, so the wrap is tested in both
        // directions. Labels, hint and path line are passed over because they have no WS_TABSTOP.
        EXPECT_EQ(walk(hwndDlg, os2pm::test::Key::Tab, 5), (Ids{kIdCancel, kIdDirs, kIdFiles, kIdEntry, kIdOk}));
        EXPECT_EQ(walk(hwndDlg, os2pm::test::Key::BackTab, 5), (Ids{kIdEntry, kIdFiles, kIdDirs, kIdCancel, kIdOk}));
        Press(hwndDlg, kIdCancel);
    });
}

// With a single item there is no other line to move to, so Down and Up must both select that one.
// The pattern *.TXT leaves out deep.bak and makes S1.TXT the only entry.
TEST_F(FileDialogTest, TheOnlyListedFileIsChosenFromTheKeyboard)
{
    for (os2pm::test::Key key : {os2pm::test::Key::Down, os2pm::test::Key::Up}) {
        USHORT usResult = Run(nullptr, "*.TXT", "C:\\DATA\\SUB", [&](HWND hwndDlg) {
            ASSERT_EQ(Files(hwndDlg), (ItemSet{"S1.TXT"}));
            const HWND hwndFiles = WinWindowFromID(hwndDlg, kIdFiles);
            // From OK, three Tabs pass Cancel and the directories and reach the file list.
            for (int i = 0; i < 3; ++i)
                os2pm::test::PressKey(hwndDlg, os2pm::test::Key::Tab);
            ASSERT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndFiles);
            // The first press selects the item; the second has nowhere further to go and must
            // neither drop the selection nor move the focus out of the list.
            os2pm::test::PressKey(hwndDlg, key);
            os2pm::test::PressKey(hwndDlg, key);
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndFiles) << "the keys stay in the list";
            EXPECT_EQ(DlgItemText(hwndDlg, kIdEntry), "S1.TXT");
            os2pm::test::PressKey(hwndDlg, os2pm::test::Key::Enter);
        });
        EXPECT_EQ(usResult, FILEDLG_CHOSEN);
        EXPECT_EQ(Result(), "C:\\DATA\\SUB\\S1.TXT");
    }
}
