// Every allocation of a scenario made to fail in turn, through the heap's fail switch: each
// failure gives message 8 (or the routine's documented way round it), the system stays
// sound, and every block taken is given back.
#include <cstring>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/extensions.h>

#include "faultsupport.h"
#include "clientwindow.h"
#include "guarded.h"
#include "tempdrive.h"

namespace {

using faults::PairFile;

// A pass with copies both ways, a leftover and a pair equal to the minute.
std::vector<PairFile> PassFiles()
{
    // The stamps lie an hour apart, so a comparison by minutes always finds a newer side:
    // first.txt goes to the second side and second.txt to the first.
    time_t older = testsupport::UtcTime(2024, 2, 2, 8, 0, 0);
    time_t newer = testsupport::UtcTime(2024, 2, 2, 9, 0, 0);
    std::vector<PairFile> files(4);
    files[0] = {"first.txt", true, "new on the first side", newer, true, "old", older};
    files[1] = {"second.txt", true, "old", older, true, "new on the second side", newer};
    // A file present on one side only is copied whatever its stamp; the fields of the absent side
    // are placeholders.
    files[2] = {"only1.txt", true, "first side only", newer, false, "", 0};
    files[3] = {"only2.txt", false, "", 0, true, "second side only", older};
    return files;
}

// Empties both sides and lays the files out again.
void Reset(const testsupport::TempDir &root, const std::vector<PairFile> &files)
{
    // On the first call the sides do not exist yet, so they are tested before listing. Only files
    // are removed, which is enough because the layout has no subdirectories.
    for (const char *side : {"one", "two"})
        if (testsupport::Exists(root / side))
            for (const auto &name : testsupport::ListDir(root / side))
                unlink((root / (std::string(side) + "/" + name)).c_str());
    faults::LayOut(root.path(), files);
}

std::string Account(const testsupport::ClientWindow &client)
{
    // The text has one line for each notification in order of arrival, so two passes can be
    // compared as plain strings.
    std::string text;
    for (const auto &event : client.Received())
        text += testsupport::NotificationName(event.msg) + " rc " + std::to_string(event.usRC) + " source " +
                std::to_string(event.usMsgSource) + (event.text.empty() ? "" : " " + event.text) + "\n";
    return text;
}

TEST(HeapFailTest, EveryAllocationOfAPass)
{
    testsupport::TempDir root;
    testsupport::MapDrives({{'C', root.path()}});
    std::vector<PairFile> files = PassFiles();
    testsupport::ClientWindow client;
    ASSERT_EQ(client.Open(), "");
    // Taken once the window is open, so the blocks it keeps for its own use belong to the baseline
    // and are not mistaken for a leak.
    ULONG liveBefore = Os2HeapLiveBlocks();

    Reset(root, files);
    // These two pictures serve every round below, since Reset writes the same contents and stamps
    // each time.
    faults::Tree initial = faults::Picture(root.path());
    faults::Tree complete = faults::AfterFullPass(initial, files);
    bool ran = false;
    // The answer leaves the lambda through a variable, as CountAllocations takes a function
    // without a result.
    unsigned long allocations = faults::CountAllocations([&] { ran = client.RunPass("C:\\ONE", "C:\\TWO"); });
    ASSERT_TRUE(ran);
    ASSERT_EQ(client.Ending().msg, UM_SYNCHDONE) << Account(client);
    ASSERT_EQ(faults::Differences(complete, faults::Picture(root.path())), "");
    std::string cleanAccount = Account(client);
    // With a count of 0 the loop below would not run and the test would pass without having
    // checked anything.
    ASSERT_GT(allocations, 0u);

    for (unsigned long nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << allocations << " fails");
        // A failed pass may have copied some files already, so each round needs the original
        // layout to give its nth allocation the same meaning.
        Reset(root, files);
        Os2HeapFailAt(nth);
        ASSERT_TRUE(client.RunPass("C:\\ONE", "C:\\TWO"));
        // The switch is cleared before the checks, so one that has not fired cannot strike in a
        // later call.
        Os2HeapFailAt(0);
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore);

        // Copy reports and the closing report of a completed pass do not count as reports of the
        // failure.
        int reports = 0;
        for (const auto &event : client.Received())
            if (event.usRC == ERROR_NOT_ENOUGH_MEMORY && event.usMsgSource == MSGSRC_SYSTEM &&
                event.msg != UM_FILECOPIED && event.msg != UM_SYNCHDONE)
                ++reports;
        faults::Tree now = faults::Picture(root.path());
        if (reports == 0) {
            // A routine that works round a missing block must still do all of its work.
            EXPECT_EQ(Account(client), cleanAccount);
            EXPECT_EQ(faults::Differences(complete, now), "");
        } else {
            EXPECT_EQ(reports, 1) << Account(client);
            // Hidden names are not allowed here: unlike a killed process, a failed pass can still
            // clean up, so even a working file counts as left behind.
            EXPECT_EQ(faults::InterruptedDepartures(initial, complete, now), "");
        }
    }
}

// The place a caller sees: current drive and its directory.
std::string CurrentPlace()
{
    USHORT usDrive = 0;
    ULONG ulMap = 0;
    DosQCurDisk(&usDrive, &ulMap);
    char directory[512] = {};
    // The size goes in as the buffer's capacity and must be set before the call. Drive 0 in the
    // next line stands for the current drive.
    USHORT cb = sizeof directory;
    DosQCurDir(0, directory, &cb);
    return std::to_string(usDrive) + ":" + directory;
}

struct ParseRow {
    const char *name;
    const char *spec;
};

// The rows without a drive or a leading backslash depend on the current directory, which the test
// sets to the root of C: beforehand.
const ParseRow kParseRows[] = {
    {"Directory", "C:\\ONE"},
    {"NewFile", "C:\\ONE\\NEW.TXT"},
    {"ExistingFile", "one\\a.txt"},
    {"Wildcard", "*.txt"},
    {"OtherDrive", "d:x"},
    {"MissingDirectory", "C:\\NONE\\X"},
};

void PrintTo(const ParseRow &row, std::ostream *out)
{
    *out << row.name;
}

class ParseHeapFailTest : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseHeapFailTest, EveryAllocationOfPARSEFILENAME)
{
    testsupport::TempDir root;
    testsupport::TempDir other;
    testsupport::MakeDir(root / "one");
    testsupport::MakeDir(root / "one/sub");
    testsupport::WriteFile(root / "one/a.txt", "a");
    testsupport::MapDrives({{'C', root.path()}, {'D', other.path()}});
    // Drives are numbered from 1 for A:, so 3 is C:.
    ASSERT_EQ(DosSelectDisk(3), NO_ERROR);
    char rootDir[] = "C:\\";
    ASSERT_EQ(DosChDir(rootDir, 0), NO_ERROR);
    const USHORT cbMax = Os2QueryMaxPath();

    struct Outcome {
        USHORT rc, kind;
        std::string full, spec;
    };
    // Each call gets fresh buffers, because the routine receives the specification as writable
    // memory and an earlier result must not leak into the next.
    auto parse = [&] {
        std::vector<char> spec(cbMax, '\0'), full(cbMax, '\0');
        strcpy(spec.data(), GetParam().spec);
        // A value set beforehand shows whether the routine wrote the kind at all. The full name is
        // read only on success, and the specification is kept in every case to show changes to it.
        USHORT kind = 0xEEEE;
        USHORT rc = PARSEFILENAME(spec.data(), full.data(), &kind);
        return Outcome{rc, kind, rc == NO_ERROR ? std::string(full.data()) : "", std::string(spec.data())};
    };
    std::string place = CurrentPlace();
    ULONG liveBefore = Os2HeapLiveBlocks();
    Outcome clean;
    // The clean run supplies both the count and the expected outcome. That outcome may itself be
    // an error, so the rounds compare with it rather than with success.
    unsigned long allocations = faults::CountAllocations([&] { clean = parse(); });
    ASSERT_GT(allocations, 0u);
    for (unsigned long nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << allocations << " fails");
        Os2HeapFailAt(nth);
        Outcome outcome = parse();
        Os2HeapFailAt(0);
        // Two endings are accepted: error 8 with the kind marked invalid, or exactly the clean
        // outcome if the routine managed without the block.
        if (outcome.rc == ERROR_NOT_ENOUGH_MEMORY) {
            EXPECT_EQ(outcome.kind, PATH_INVALID);
        } else {
            EXPECT_EQ(outcome.rc, clean.rc);
            EXPECT_EQ(outcome.kind, clean.kind);
            EXPECT_EQ(outcome.full, clean.full);
            EXPECT_EQ(outcome.spec, clean.spec);
        }
        // Checked on both endings, so a routine that changes drive or directory on its way must
        // also restore them when it fails halfway.
        EXPECT_EQ(CurrentPlace(), place);
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Specifications, ParseHeapFailTest, testing::ValuesIn(kParseRows),
                         [](const testing::TestParamInfo<ParseRow> &info) { return std::string(info.param.name); });

// Reads a file to its end; answers each call as "status:text".
std::vector<std::string> ReadLines(const char *pszName)
{
    std::vector<std::string> calls;
    HFILE hf = 0;
    USHORT usAction = 0;
    // DosOpen takes a writable name, hence the copy; names must stay below 64 characters.
    char name[64];
    strcpy(name, pszName);
    // Opened as the list reader opens a list file: read-only, denying writers.
    if (DosOpen(name, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYWRITE |
                    OPEN_ACCESS_READONLY,
                0) != NO_ERROR)
        return {"open failed"};
    // The limit ends the loop even if the end of the file is never reported, for example when a
    // failure keeps repeating.
    for (int call = 0; call < 100; ++call) {
        testsupport::GuardedBuffer line(64);
        USHORT usStatus = 0xEEEE;
        USHORT rc = OS2FGETS(line.data(), USHORT(line.size() - 1), hf, &usStatus);
        // The buffer is read only when the status says that it holds a line. The end status is
        // recorded too, so a list cut short differs from a complete one.
        std::string text = usStatus == FGETS_LINE ? line.Text() : "";
        calls.push_back(std::to_string(usStatus) + ":" + std::to_string(rc) + ":" + text);
        if (usStatus == FGETS_EOF)
            break;
    }
    DosClose(hf);
    return calls;
}

TEST(HeapFailTest, EveryAllocationOfOS2FGETS)
{
    testsupport::TempDir root;
    testsupport::MapDrives({{'C', root.path()}});
    // The content covers both separators, an empty line and a last line without a line end.
    testsupport::WriteFile(root / "list.syc", "C:\\A C:\\B\r\nC:\\C\tC:\\D\r\n\r\nlast");
    ULONG liveBefore = Os2HeapLiveBlocks();
    std::vector<std::string> clean;
    // Opening and closing are part of the counted run, so the rounds below can place the failure
    // there as well.
    unsigned long allocations = faults::CountAllocations([&] { clean = ReadLines("C:\\LIST.SYC"); });
    ASSERT_GT(allocations, 0u);
    for (unsigned long nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << allocations << " fails");
        Os2HeapFailAt(nth);
        std::vector<std::string> calls = ReadLines("C:\\LIST.SYC");
        Os2HeapFailAt(0);
        // The failing call answers status 4 and 8; nothing of the file is lost by it.
        std::vector<std::string> others;
        int failures = 0;
        for (const auto &call : calls) {
            if (call == "4:8:")
                ++failures;
            else
                others.push_back(call);
        }
        // Exactly one call may fail. With that entry taken out, the rest must equal the clean
        // list, which shows that the next call carries on where the failed one stood.
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(others, clean);
        EXPECT_EQ(Os2HeapLiveBlocks(), liveBefore);
    }
}

} // namespace
