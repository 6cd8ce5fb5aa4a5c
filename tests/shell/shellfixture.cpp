// The program in a test: drives, profiles, start-up and what the user sees.
#include "shellfixture.h"

#include <cstdlib>
#include <cstring>

#include "listboxlines.h"

namespace shelltest {

const std::string kRule(6, '\xC4');
// Built from kRule, which must stay defined above it: objects of one source file are initialised
// in the order of their definitions.
const std::string kComplete = kRule + " Synch Complete";
const std::string kAborted = kRule + " Synch Aborted";

std::string MessageText(USHORT usMsg, USHORT usSource)
{
    // The buffer is zeroed and its last byte kept out of the call, so the text ends with a zero
    // whatever its length.
    char achText[1024] = {};
    USHORT cbText = 0;
    PSZ pszFile = const_cast<PSZ>(usSource == MSGSRC_LIBRARY ? "kestrel.msg" : "oso001.msg");
    USHORT usRC = DosGetMessage(nullptr, 0, achText, sizeof achText - 1, usMsg, pszFile, &cbText);
    EXPECT_EQ(usRC, 0) << "message " << usMsg << " of " << pszFile;
    STRIPCRLF(achText);
    return achText;
}

std::string ItemText(HWND hwndDlg, USHORT id)
{
    testsupport::GuardedBuffer text(1024);
    WinQueryDlgItemText(hwndDlg, id, SHORT(text.size()), text.data());
    return text.Text();
}

USHORT Checked(HWND hwndDlg, USHORT id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID));
}

USHORT CheckedDirection(HWND hwndDlg)
{
    USHORT idChecked = 0;
    for (USHORT id : {IDC_BOTHDIRECTIONS, IDC_FIRSTTOSECOND, IDC_SECONDTOFIRST}) {
        // The loop goes on after a hit, so that a second checked button is reported and not hidden
        // by the first.
        if (Checked(hwndDlg, id)) {
            EXPECT_EQ(idChecked, 0) << "two direction buttons checked";
            idChecked = id;
        }
    }
    return idChecked;
}

void Click(HWND hwndDlg, USHORT id)
{
    WinSendDlgItemMsg(hwndDlg, id, BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
}

void Type(HWND hwndDlg, USHORT id, const std::string &text)
{
    HWND hwndField = WinWindowFromID(hwndDlg, id);
    WinSetDlgItemText(hwndDlg, id, const_cast<PSZ>(""));
    WinSetFocus(HWND_DESKTOP, hwndField);
    pmt::TypeText(hwndField, text.c_str());
}

ShellFixture::ShellFixture(int maxPath)
{
    testsupport::MapDrives({{'C', root.path()}}, maxPath);
    testsupport::ChangeHostDirectory(root.path());
    // The final 1 replaces a value that is already set, such as that of an earlier test; the
    // constructor does this before Start() can open a profile.
    setenv("USER_INI", (profiles / "user.ini").c_str(), 1);
    setenv("SYSTEM_INI", (profiles / "system.ini").c_str(), 1);
    pmt::Enable();
}

ShellFixture::~ShellFixture()
{
    // fStarted is set only after a successful start, so a failed one does not reach ENDRECORD. A
    // test with the window system alone gives back the queue before the anchor block, the reverse
    // of taking them.
    if (fStarted && app.hwndFrame != NULLHANDLE) {
        ENDRECORD(&app);
    } else if (fWindowSystem) {
        WinDestroyMsgQueue(app.hmq);
        WinTerminate(app.hab);
    }
}

void ShellFixture::Start()
{
    ASSERT_EQ(STARTRECORD(&app), 0);
    fStarted = true;
    pmt::ProcessPending();
}

void ShellFixture::StartWindowSystem()
{
    Os2RegisterModule("RECORD", &RecordResources, TRUE);
    app.hab = WinInitialize(0);
    ASSERT_NE(app.hab, NULLHANDLE);
    app.hmq = WinCreateMsgQueue(app.hab, 0);
    ASSERT_NE(app.hmq, NULLHANDLE);
    fWindowSystem = true;
}

std::vector<std::string> ShellFixture::Log() const
{
    return testsupport::ListBoxLines(WinWindowFromID(app.hwndClient, ID_LOG));
}

bool ShellFixture::MenuDisabled(USHORT id) const
{
    HWND hwndMenu = WinWindowFromID(app.hwndFrame, FID_MENU);
    // TRUE extends the search to submenus; the mask asks for the disabled bit alone.
    USHORT fsAttr = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                            MPFROMSHORT(MIA_DISABLED)));
    return (fsAttr & MIA_DISABLED) != 0;
}

void ShellFixture::Command(USHORT id)
{
    // The message is sent, so a dialog that the command opens runs within this call: its handler
    // has to be queued beforehand.
    WinSendMsg(app.hwndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

size_t ShellFixture::PassesLogged() const
{
    size_t cPasses = 0;
    for (const std::string &line : Log()) {
        // rfind from position 0 matches only at the start of the line, and the comparison adds 1
        // or 0; complete and aborted passes both count.
        cPasses += line.rfind(kRule, 0) == 0;
    }
    return cPasses;
}

std::string ShellFixture::WaitForPassEnd(size_t cPasses)
{
    // cPasses is the total in the log, not a number of further passes: a test waiting for its
    // second pass gives 2.
    EXPECT_TRUE(pmt::RunUntil([&] { return PassesLogged() >= cPasses; })) << "the pass did not end";
    std::vector<std::string> lines = Log();
    return lines.empty() ? std::string() : lines.front();
}

void ShellFixture::ChooseFile(const std::string &name)
{
    // name is copied because the handler runs after this function has returned.
    pmt::OnDialog([name](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, 300);
        Type(hwndDlg, 330, name);
        Click(hwndDlg, 360);
    });
}

void ShellFixture::Immediate(const std::string &first, const std::string &second)
{
    pmt::OnDialog([first, second](HWND hwndDlg, USHORT idDlg) {
        EXPECT_EQ(idDlg, IDD_IMMEDIATE);
        Type(hwndDlg, IDC_FIRSTPATH, first);
        Type(hwndDlg, IDC_SECONDPATH, second);
        pmt::PressKey(hwndDlg, pmt::Key::Enter);
    });
    Command(IDM_IMMEDIATE);
}

PSZ ProfileApp()
{
    return const_cast<PSZ>("Synchronize Directories");
}

std::string UserProfileString(const char *pszKey)
{
    testsupport::GuardedBuffer value(512);
    // The default text makes a missing key differ from one stored with an empty string.
    PrfQueryProfileString(HINI_USERPROFILE, ProfileApp(), const_cast<PSZ>(pszKey), const_cast<PSZ>("<none>"),
                          value.data(), value.size());
    return value.Text();
}

} // namespace shelltest
