// ERRORHANDLER: alarm, message texts from the real message files, composed fallback texts.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/pmtest.h>

#include "tempdrive.h"

namespace {

using os2pm::test::MessageBoxRecord;
using testsupport::TempDir;

// The same array is the owner's title and the caption argument of each report. It is not const
// because both calls take a writable string.
char g_szCaption[] = "Synchronize Directories";

MRESULT EXPENTRY ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Each test gets its own drive, message directory and owner window. The records of boxes and
// alarms are read through os2pm::test, and a test that reports more than once clears them before
// looking at the next box.
class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DPATH names a directory of the test's own, searched before the build's copies of
        // kestrel.msg and oso001.msg beside the executable.
        setenv("DPATH", m_messages.path().c_str(), 1);
        testsupport::MapDrives({{'C', m_drive.path()}});
        m_hab = WinInitialize(0);
        WinCreateMsgQueue(m_hab, 0);
        os2pm::test::Enable();
        char szClass[] = "KuiErrorClient";
        WinRegisterClass(m_hab, szClass, ClientProc, 0, 0);
        ULONG flCreate = FCF_TITLEBAR;
        HWND hwndClient = 0;
        m_hwndOwner = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, szClass, g_szCaption, 0, 0, 0,
                                         &hwndClient);
        ASSERT_NE(m_hwndOwner, 0u);
    }

    // Shows one report and answers the box with usAnswer; returns ERRORHANDLER's result and
    // the alarms that had sounded when the box opened.
    USHORT Report(USHORT usMsg, USHORT usSource, std::vector<USHORT> *pAlarmsAtBox = nullptr,
                  PCH *apchIns = nullptr, USHORT cIns = 0, USHORT usAnswer = MBID_OK)
    {
        // The handler runs while ERRORHANDLER is still busy, which is the moment that shows
        // whether the alarm came before the box. It captures by value, but pAlarmsAtBox is a
        // pointer, so the caller's vector is filled and must outlive the call.
        os2pm::test::OnMessageBox([=](const MessageBoxRecord &) {
            if (pAlarmsAtBox)
                *pAlarmsAtBox = os2pm::test::Alarms();
            return usAnswer;
        });
        return ERRORHANDLER(m_hwndOwner, g_szCaption, apchIns, cIns, usMsg, usSource, 0);
    }

    // More than one box since the last ClearRecords fails the test. The check is an EXPECT because
    // an ASSERT cannot leave a function that returns a value; the empty record then stands in, so
    // that front() is not called on an empty list.
    MessageBoxRecord OnlyBox()
    {
        auto boxes = os2pm::test::MessageBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? MessageBoxRecord{} : boxes.front();
    }

    TempDir m_drive;
    TempDir m_messages;
    HAB m_hab = 0;
    HWND m_hwndOwner = 0;
};

// The text that the system's message file holds for usMsg, with its line ends turned
// into blanks as the box shows it.
std::string SystemTextAsShown(USHORT usMsg)
{
    // The buffer is zeroed and one byte is held back from the call, so there is room for an end.
    // The loop below goes by cbText and does not rely on a terminator.
    char achText[1024] = {};
    USHORT cbText = 0;
    char szFile[] = "oso001.msg";
    EXPECT_EQ(DosGetMessage(nullptr, 0, achText, sizeof achText - 1, usMsg, szFile, &cbText), 0);
    std::string shown;
    // Dropping the carriage return and turning the line feed into a blank makes one blank out of
    // each CR LF pair, not two.
    for (USHORT i = 0; i < cbText; ++i) {
        if (achText[i] == '\n')
            shown += ' ';
        else if (achText[i] != '\r')
            shown += achText[i];
    }
    return shown;
}

TEST_F(ErrorHandlerTest, SystemMessageShowsTheSystemTextOnOneLine)
{
    std::vector<USHORT> alarmsAtBox;
    EXPECT_EQ(Report(ERROR_NOT_ENOUGH_MEMORY, MSGSRC_SYSTEM, &alarmsAtBox), MBID_OK);

    MessageBoxRecord box = OnlyBox();
    std::string expected = SystemTextAsShown(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(box.text, expected);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix. Error 8 is shown as four digits after OSO.
    EXPECT_EQ(box.text.rfind("OSO0008: ", 0), 0u) << box.text;
    EXPECT_EQ(box.text.find_first_of("\r\n"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.back(), ' ') << "a text that ends in a line end shows a trailing blank";
    EXPECT_EQ(box.caption, g_szCaption);
    EXPECT_EQ(box.hwndOwner, m_hwndOwner);
    EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(alarmsAtBox, std::vector<USHORT>{WA_ERROR}) << "the alarm sounds before the box opens";
    // The first comparison shows the alarm sounded before the box, this one that no second alarm
    // followed.
    EXPECT_EQ(os2pm::test::Alarms(), std::vector<USHORT>{WA_ERROR});
}

struct LibraryMessageCase {
    const char *name;
    USHORT usMsg;
    const char *expected;
};

// Each text ends in a blank because the line end that closes a message in the file is turned into
// one.
const LibraryMessageCase kLibraryMessages[] = {
    {"too many files", LIBMSG_TOO_MANY_FILES,
     "KST0001: The second directory holds more than 256 files, more than one pass can compare. Nothing was "
     "copied for this pair of directories. "},
    {"same directory", LIBMSG_SAME_DIRECTORY,
     "KST0002: Both names lead to the same directory. Choose two different directories. "},
    {"one token", LIBMSG_ONE_DIRECTORY,
     "KST0004: A line of the list file names only one directory; a pair needs two. The line has been skipped. "},
    {"line too long", LIBMSG_LINE_TOO_LONG,
     "KST0005: A line of the list file is too long to be read. The rest of the list file has not been "
     "processed. "},
    {"directory too long", LIBMSG_DIRECTORY_TOO_LONG,
     "KST0006: A line of the list file names a directory that is too long for a path. The line has been "
     "skipped. "},
    {"search path", LIBMSG_SEARCH_PATH_NOT_DIRECTORY,
     "KST0012: The search path must name an existing directory, not a file or a pattern. "},
};

TEST_F(ErrorHandlerTest, LibraryMessagesComeFromTheLibrarysFile)
{
    for (const auto &row : kLibraryMessages) {
        // Without this the boxes of earlier rows would still be in the record and OnlyBox would
        // fail from the second row on.
        os2pm::test::ClearRecords();
        Report(row.usMsg, MSGSRC_LIBRARY);
        EXPECT_EQ(OnlyBox().text, row.expected) << row.name;
    }
}

struct ComposedCase {
    const char *name;
    USHORT usMsg;
    USHORT usSource;
    const char *expected;
};

// The second number is the code of the failed fetch: 0317 when the file has no such message, 0318
// when no file can be read. Numbers are padded to four digits, and 54321 keeps all five. Unlike a
// fetched text, a composed one keeps its line feed.
const ComposedCase kComposed[] = {
    {"number missing from the library's file", 3, MSGSRC_LIBRARY,
     "MSG0003: Error text unavailable. Original error 0003. Message repository error 0317.\n"},
    {"number missing from the system's file", 999, MSGSRC_SYSTEM,
     "MSG0999: Error text unavailable. Original error 0999. Message repository error 0317.\n"},
    {"file not shipped", 2, MSGSRC_HLLAPI,
     "MSG0002: Error text unavailable. Original error 0002. Message repository error 0318.\n"},
    {"unknown source", 8, 7,
     "MSG0008: Error text unavailable. Original error 0008. Message repository error 0318.\n"},
    {"five-digit number", 54321, MSGSRC_LIBRARY,
     "MSG54321: Error text unavailable. Original error 54321. Message repository error 0317.\n"},
};

TEST_F(ErrorHandlerTest, UnavailableTextsAreComposedWithBothNumbers)
{
    for (const auto &row : kComposed) {
        os2pm::test::ClearRecords();
        std::vector<USHORT> alarmsAtBox;
        Report(row.usMsg, row.usSource, &alarmsAtBox);
        EXPECT_EQ(OnlyBox().text, row.expected) << row.name;
        EXPECT_EQ(alarmsAtBox, std::vector<USHORT>{WA_ERROR}) << row.name;
    }
}

// The first report succeeds from the library's file. The second asks for the same number with a
// source that has no file, so a file name kept from the first call would show up as the KST0002
// text.
TEST_F(ErrorHandlerTest, AnUnknownSourceNeverShowsTheFileOfAnEarlierCall)
{
    Report(LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY);
    os2pm::test::ClearRecords();
    Report(LIBMSG_SAME_DIRECTORY, 3);
    EXPECT_EQ(OnlyBox().text, "MSG0002: Error text unavailable. Original error 0002. Message repository error 0318.\n");
}

struct NoStorageCase {
    const char *name;
    USHORT usMsg;
    const char *expected;
};

const NoStorageCase kNoStorage[] = {
    {"leading zeros", 8, "MSG0008: Error text unavailable due to lack of storage\n"},
    {"four digits", 4382, "MSG4382: Error text unavailable due to lack of storage\n"},
    {"five digits shown whole", 65535, "MSG65535: Error text unavailable due to lack of storage\n"},
};

TEST_F(ErrorHandlerTest, NoMemoryShowsTheNoStorageTextAndTheBoxAnswer)
{
    for (const auto &row : kNoStorage) {
        os2pm::test::ClearRecords();
        ULONG cLive = Os2HeapLiveBlocks();
        std::vector<USHORT> alarmsAtBox;
        // The first allocation inside ERRORHANDLER fails. The setting is put back to 0 right after
        // the call, before the checks, so it cannot reach later allocations or the next row.
        Os2HeapFailAt(1);
        // MBID_ENTER differs from the helper's default answer, so a fixed MBID_OK returned on this
        // path would be noticed.
        USHORT usResult = Report(row.usMsg, MSGSRC_SYSTEM, &alarmsAtBox, nullptr, 0, MBID_ENTER);
        Os2HeapFailAt(0);
        EXPECT_EQ(usResult, MBID_ENTER) << row.name;
        MessageBoxRecord box = OnlyBox();
        EXPECT_EQ(box.text, row.expected) << row.name;
        EXPECT_EQ(box.caption, g_szCaption) << row.name;
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION) << row.name;
        EXPECT_EQ(alarmsAtBox, std::vector<USHORT>{WA_ERROR}) << row.name;
        EXPECT_EQ(os2pm::test::Alarms(), std::vector<USHORT>{WA_ERROR}) << row.name;
        EXPECT_EQ(Os2HeapLiveBlocks(), cLive) << row.name;
    }
}

// The two reports take different paths, one with a fetched text and one with a composed text for
// the missing number 3. The block count is compared after both, so a buffer kept by either path
// shows.
TEST_F(ErrorHandlerTest, ReturnsTheBoxAnswerAndReleasesTheTextBuffer)
{
    ULONG cLive = Os2HeapLiveBlocks();
    EXPECT_EQ(Report(LIBMSG_SAME_DIRECTORY, MSGSRC_LIBRARY, nullptr, nullptr, 0, MBID_CANCEL), MBID_CANCEL);
    EXPECT_EQ(Report(3, MSGSRC_LIBRARY, nullptr, nullptr, 0, MBID_NO), MBID_NO);
    EXPECT_EQ(Os2HeapLiveBlocks(), cLive);
}

// A message file of the test's own, found first through DPATH under the name of the
// HLLAPI source's file.
class OwnMessageFileTest : public ErrorHandlerTest {
protected:
    void SetUp() override
    {
        // The base class points DPATH at m_messages, and the file is then written into that
        // directory. Message 1 is far longer than the text buffer, message 2 spans two lines and
        // message 3 has an insertion.
        ErrorHandlerTest::SetUp();
        testsupport::WriteFile(m_messages / "hllapi.msg", "# test messages\n"
                                                          "HLL\n"
                                                          "HLL0001E: " +
                                                              std::string(2000, 'x') +
                                                              "\n"
                                                              "HLL0002E: first line\n"
                                                              "second line\n"
                                                              "HLL0003I: inserted %1 here\n");
    }
};

// The prefix "HLL0001: " takes 9 characters, so 1014 of the 2000 x's fit. With the terminator the
// 1023 characters fill 1024 bytes; a fetch given the full size would leave no room for that
// terminator.
TEST_F(OwnMessageFileTest, AFetchedTextThatFillsTheBufferStaysTerminated)
{
    Report(1, MSGSRC_HLLAPI);
    std::string text = OnlyBox().text;
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text, "HLL0001: " + std::string(1023 - 9, 'x'));
}

TEST_F(OwnMessageFileTest, LineEndsBecomeBlanksAndInsertionsArePassedOn)
{
    Report(2, MSGSRC_HLLAPI);
    EXPECT_EQ(OnlyBox().text, "HLL0002: first line second line ");

    os2pm::test::ClearRecords();
    char szInsert[] = "THIS";
    PCH apchIns[] = {szInsert};
    Report(3, MSGSRC_HLLAPI, nullptr, apchIns, 1);
    EXPECT_EQ(OnlyBox().text, "inserted THIS here ");
}

} // namespace
