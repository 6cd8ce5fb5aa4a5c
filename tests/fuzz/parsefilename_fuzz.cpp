// Fuzzes PARSEFILENAME and SPLITFN against a temporary tree mapped as drives: directories
// deep enough to overflow a short maximum path, files, a hidden file, links (one dangling),
// a FIFO, a second drive and a drive whose directory is missing. The input is the
// specification. The buffers are exactly the maximum path length, so that any write past
// them is a sanitizer report, and the routine must leave the current drive and directory
// as it found them.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <kestrel.h>
#include <os2/extensions.h>

#include "fuzzsupport.h"
#include "guarded.h"

namespace {

// Short, so that the current directory plus a specification overflows it easily.
constexpr int kMaxPath = 48;
using testsupport::kSentinel;

USHORT g_cbMaxPath = 0;

void MakeTree(const std::string &root)
{
    const char *directories[] = {"c", "c/data", "c/data/sub", "c/data/sub/deeper", "c/data/sub/deeper/deepest",
                                 "c/Mixed Case", "d", "d/x"};
    for (const char *directory : directories)
        mkdir((root + "/" + directory).c_str(), 0755);
    const char *files[] = {"c/file.txt", "c/data/a.txt", "c/data/sub/b.dat", "c/.hidden", "d/x/y.txt"};
    for (const char *file : files)
        fuzzsupport::WriteHostFile(root + "/" + file, reinterpret_cast<const uint8_t *>("x"), 1);
    symlink("data", (root + "/c/linkdir").c_str());
    symlink("nowhere", (root + "/c/dangling").c_str());
    symlink("file.txt", (root + "/c/linkfile").c_str());
    mkfifo((root + "/c/data/fifo").c_str(), 0644);
    mkdir((root + "/c/locked").c_str(), 0);
}

// The current drive and its directory, as a caller sees them.
std::string CurrentPlace()
{
    USHORT usDrive = 0;
    ULONG ulMap = 0;
    DosQCurDisk(&usDrive, &ulMap);
    std::vector<char> directory(g_cbMaxPath + 1, '\0');
    USHORT cb = g_cbMaxPath;
    USHORT rc = DosQCurDir(0, directory.data(), &cb);
    return std::to_string(usDrive) + ":" + std::to_string(rc) + ":" + directory.data();
}

char Upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string root = fuzzsupport::MakeTempDir();
    MakeTree(root);
    setenv("OS2_DRIVES", ("C=" + root + "/c;D=" + root + "/d;E=" + root + "/missing").c_str(), 1);
    setenv("OS2_MAXPATH", std::to_string(kMaxPath).c_str(), 1);
    g_cbMaxPath = Os2QueryMaxPath();
    FUZZ_CHECK(g_cbMaxPath == kMaxPath);
    // A current directory some way down, so that relative specifications grow long.
    char deep[] = "C:\\DATA\\SUB\\DEEPER";
    FUZZ_CHECK(DosChDir(deep, 0) == NO_ERROR);
    char other[] = "D:\\X";
    FUZZ_CHECK(DosChDir(other, 0) == NO_ERROR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t cchSpec = strnlen(reinterpret_cast<const char *>(data), size);
    if (cchSpec >= g_cbMaxPath)
        return 0;
    // Buffers of exactly the maximum path length, filled with the sentinel.
    std::string typed(reinterpret_cast<const char *>(data), cchSpec);
    char *pszSpec = static_cast<char *>(malloc(g_cbMaxPath));
    char *pszFull = static_cast<char *>(malloc(g_cbMaxPath));
    memset(pszSpec, kSentinel, g_cbMaxPath);
    memset(pszFull, kSentinel, g_cbMaxPath);
    memcpy(pszSpec, typed.c_str(), cchSpec + 1);

    std::string placeBefore = CurrentPlace();
    ULONG liveBefore = Os2HeapLiveBlocks();
    USHORT usKind = 0xEEEE;
    USHORT rc = PARSEFILENAME(pszSpec, pszFull, &usKind);

    FUZZ_CHECK(CurrentPlace() == placeBefore);
    FUZZ_CHECK(Os2HeapLiveBlocks() == liveBefore);
    // The specification is upper-cased in place; at most one backslash became its end.
    int cut = 0;
    for (size_t i = 0; i < cchSpec; ++i) {
        if (pszSpec[i] == '\0' && typed[i] == '\\')
            ++cut;
        else
            FUZZ_CHECK(pszSpec[i] == Upper(typed[i]));
    }
    FUZZ_CHECK(cut <= 1);
    FUZZ_CHECK(pszSpec[cchSpec] == '\0');
    for (size_t i = cchSpec + 1; i < g_cbMaxPath; ++i)
        FUZZ_CHECK(pszSpec[i] == kSentinel);

    if (rc == NO_ERROR) {
        FUZZ_CHECK(usKind >= PATH_DIRECTORY && usKind <= PATH_NEWFILE);
        size_t cchFull = strnlen(pszFull, g_cbMaxPath);
        FUZZ_CHECK(cchFull < g_cbMaxPath);
        FUZZ_CHECK(cchFull >= 3 && pszFull[0] >= 'A' && pszFull[0] <= 'Z' && pszFull[1] == ':' && pszFull[2] == '\\');
        for (size_t i = 0; i < cchFull; ++i)
            FUZZ_CHECK(!(pszFull[i] >= 'a' && pszFull[i] <= 'z'));
        if (usKind == PATH_DIRECTORY)
            FUZZ_CHECK(pszFull[cchFull - 1] == '\\');
        // The directory part of the full path, as the pass takes it.
        char *pszDir = static_cast<char *>(malloc(g_cbMaxPath));
        memset(pszDir, kSentinel, g_cbMaxPath);
        SPLITFN(pszFull, pszDir, 3, 1);
        size_t cchDir = strnlen(pszDir, g_cbMaxPath);
        FUZZ_CHECK(cchDir < g_cbMaxPath);
        FUZZ_CHECK(cchDir == static_cast<size_t>(strrchr(pszFull, '\\') - pszFull));
        FUZZ_CHECK(memcmp(pszDir, pszFull, cchDir) == 0);
        FUZZ_CHECK(Os2HeapLiveBlocks() == liveBefore);
        free(pszDir);
    } else {
        FUZZ_CHECK(usKind == PATH_INVALID);
    }
    free(pszSpec);
    free(pszFull);
    return 0;
}
