// Copies made in a batch, whose flushes are grouped: each copy is staged into its working
// file, then the batch flushes them together, keeps the files that they replace where they
// ask for it, places each in the order staged and flushes each target directory once;
// Os2OpenCopyBatch, Os2StageCopy, Os2StageCopyKeeping, Os2FlushCopies, Os2QueryCopyBatch and
// Os2CloseCopyBatch.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace os2cp {

namespace {

using Clock = std::chrono::steady_clock;

// The most copies a batch holds whatever the descriptors allow, and the share of the
// process's descriptors that its staged copies may keep open (two each): an eighth.
constexpr size_t kMostStaged = 128;
constexpr rlim_t kDescriptorShare = 16;

// The flushes of a batch run on a few threads at once, so that the file system can put them
// into one commit of its journal instead of one after another.
constexpr size_t kFlushThreads = 8;

// A directory that the batch's copies go from or into: resolved once, held open, and told
// by its identity.
struct HeldDirectory {
    std::string key;  // the directory's platform path, folded; empty once another took its place
    std::string hostPath;
    Descriptor handle;
    struct stat identity = {};
    DIRIDENTITY did = {};
    bool cleared = false;  // the working files left there by gone copies were cleared
    bool placed = false;   // a copy of the flush under way was placed there
    USHORT flushRC = NO_ERROR;
};

// A copy staged: its data in its working file, not yet flushed. Its source's name is what
// the progress of the copy under way shows while it is staged.
struct StagedCopy {
    StagedCopy(PSZ pszSource, PSZ pszTarget) : source(pszSource), target(pszTarget), underWay(pszSource) {}

    std::string source;  // the two platform paths, for a copy that must be made again
    std::string target;
    COPYEXPECT expect = {};
    CopyUnderWay underWay;
    CopySource from;
    CopyTarget to;
    WorkingFile working;
    HeldDirectory *targetDirectory = nullptr;
    int flushError = 0;
    USHORT keepRC = NO_ERROR;  // the target could not be kept: the copy is not placed
    bool placed = false;
};

// The platform path of a directory, folded, so that two spellings of it find one entry.
std::string KeyOf(const PlatformPath &directory)
{
    std::string key(1, static_cast<char>('A' + directory.drive));
    key += ':';
    for (const std::string &component : directory.components)
        key += '\\' + FoldName(component);
    return key;
}

size_t MostStaged()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostStaged;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / kDescriptorShare), 1, kMostStaged);
}

}  // namespace

}  // namespace os2cp

struct _COPYBATCH {
    std::vector<std::unique_ptr<os2cp::HeldDirectory>> directories;
    std::vector<std::unique_ptr<os2cp::StagedCopy>> staged;
    unsigned long long cbStaged = 0;
    os2cp::Clock::time_point firstStaged;
    unsigned long long abandons = 0;  // AbandonCount when the batch was last empty
    size_t most = 0;
};

namespace os2cp {

namespace {

// The directory that one end of a copy lies in, and its last component. A directory held
// already is used while its path still leads to it, by one look at the host path; else the
// path is resolved again as a single copy resolves it. With a listed identity the directory
// must be the one that was listed, else the copy answers `changed`. dirStat receives the
// directory's stat as it is now.
USHORT HoldEnd(_COPYBATCH &batch, PSZ pszPath, const DIRIDENTITY &listed, USHORT changed, HeldDirectory *&held,
               std::string &component, struct stat &dirStat)
{
    PlatformPath path;
    if (USHORT rc = ParsePlatformPath(pszPath, path))
        return rc;
    if (path.components.empty()) {
        ResolvedEntry entry;
        USHORT rc = ResolveName(pszPath, entry);
        return rc != NO_ERROR ? rc : ERROR_ACCESS_DENIED;  // a drive's root
    }
    component = path.components.back();
    path.components.pop_back();
    const std::string key = KeyOf(path);
    held = nullptr;
    for (auto &directory : batch.directories) {
        if (directory->key == key)
            held = directory.get();
    }
    if (held && (StatFresh(AT_FDCWD, held->hostPath.c_str(), 0, dirStat) != 0 ||
                 !SameFile(dirStat, held->identity))) {
        held->key.clear();
        held = nullptr;
    }
    if (!held) {
        ResolvedDirectory resolved;
        if (USHORT rc = ResolveDirectory(path, path.components.size(), resolved))
            return rc;
        auto directory = std::make_unique<HeldDirectory>();
        directory->handle.reset(
            RetryEintr([&] { return open(resolved.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (directory->handle.get() < 0)
            return HostError(errno, HostContext::PathPart);
        if (int error = StatFresh(directory->handle.get(), "", AT_EMPTY_PATH, directory->identity))
            return HostError(error, HostContext::PathPart);
        EncodeIdentity(directory->identity, directory->did);
        directory->key = key;
        directory->hostPath = resolved.hostPath;
        dirStat = directory->identity;
        held = directory.get();
        batch.directories.push_back(std::move(directory));
    }
    return std::memcmp(held->did.abOpaque, listed.abOpaque, sizeof listed.abOpaque) == 0 ? NO_ERROR : changed;
}

// Stages one copy: checks its source and target and writes its data. Answers 0, or the
// copy's code with nothing left of it.
USHORT Stage(_COPYBATCH &batch, StagedCopy &copy)
{
    if (copy.underWay.Abandoned())
        return ERROR_INTERRUPT;
    HeldDirectory *sourceDirectory = nullptr;
    std::string component;
    struct stat dirStat;
    if (USHORT rc = HoldEnd(batch, copy.source.data(), copy.expect.didSource, ERROR_SOURCE_DIR_CHANGED,
                            sourceDirectory, component, dirStat))
        return rc;
    bool exists = false;
    copy.from.directory = sourceDirectory->handle.get();
    if (USHORT rc = LookUpEntry(sourceDirectory->hostPath, dirStat, component, exists, copy.from.name))
        return rc;
    if (USHORT rc = OpenSourceNamed(exists, &copy.expect, copy.from))
        return rc;
    HeldDirectory *targetDirectory = nullptr;
    if (USHORT rc = HoldEnd(batch, copy.target.data(), copy.expect.didTarget, ERROR_TARGET_DIR_CHANGED,
                            targetDirectory, component, dirStat))
        return rc;
    copy.to.directory = targetDirectory->handle.get();
    copy.targetDirectory = targetDirectory;
    if (USHORT rc = LookUpEntry(targetDirectory->hostPath, dirStat, component, exists, copy.to.name))
        return rc;
    if (USHORT rc = FindTargetNamed(exists, true, &copy.expect, copy.to))
        return rc;
    if (!targetDirectory->cleared) {
        ClearStaleWorkingNames(copy.to.directory);
        targetDirectory->cleared = true;
    }
    if (USHORT rc = CreateWorkingFile(copy.to.directory, copy.to.name, copy.working))
        return rc;
    USHORT rc = WriteWorkingData(copy.from, copy.working, copy.underWay);
    if (rc != NO_ERROR)
        ReleaseWorkingFile(copy.to.directory, copy.working);
    return rc;
}

// Flushes every staged working file, on a few threads at once; each copy keeps the error of
// its own flush.
void FlushWorkingFiles(std::vector<std::unique_ptr<StagedCopy>> &staged)
{
    if (staged.empty())
        return;
    std::atomic<size_t> next{0};
    const auto flush = [&] {
        for (size_t i; (i = next.fetch_add(1)) < staged.size();) {
            StagedCopy &copy = *staged[i];
            copy.flushError = RetryEintr([&] { return fsync(copy.working.file.get()); }) == 0 ? 0 : errno;
        }
    };
    std::vector<std::thread> helpers;
    const size_t cHelpers = std::min(staged.size(), kFlushThreads) - 1;
    for (size_t i = 0; i < cHelpers; ++i) {
        try {
            helpers.emplace_back(flush);
        } catch (const std::system_error &) {
            break;  // no more threads: those there are share the work
        }
    }
    flush();
    for (std::thread &helper : helpers)
        helper.join();
}

// Keeps the targets that the staged copies are to replace, where they ask for it, before any
// of them is placed. The rule: a group's kept files are made first, then each keeping
// directory is flushed once for all the links made in it, and only then does any target of
// the group change, so that every kept file is on disk before the file it keeps is replaced,
// for one flush of the keeping directory a group rather than one a file. A copy whose file
// cannot be kept, or whose keeping directory cannot be flushed, is not placed.
void KeepReplacedFiles(std::vector<std::unique_ptr<StagedCopy>> &staged)
{
    for (auto &copy : staged) {
        if (copy->to.keep.request && copy->to.exists && !copy->underWay.Abandoned())
            copy->keepRC = KeepBeforeReplace(copy->to, &copy->expect, KeepFlush::ByCaller);
    }
    std::vector<std::pair<struct stat, USHORT>> flushed;  // each keeping directory, and its flush's code
    for (auto &copy : staged) {
        KeepRequest &keep = copy->to.keep;
        if (!keep.unflushed)
            continue;
        keep.unflushed = false;
        struct stat directory;
        if (fstat(keep.directory.get(), &directory) != 0) {
            copy->keepRC = HostError(errno);
        } else {
            auto it = std::find_if(flushed.begin(), flushed.end(),
                                   [&](const auto &entry) { return SameFile(entry.first, directory); });
            if (it == flushed.end())
                it = flushed.insert(it, {directory, FlushDirectory(keep.directory.get())});
            copy->keepRC = it->second;
        }
        if (copy->keepRC != NO_ERROR)
            keep.request->fKeepFailed = TRUE;
    }
}

// Places one flushed copy, once its source is checked to be still the file read, unchanged,
// and its target what the listing gave. A source that changed meanwhile is copied again on
// its own, with the attempts that remain, keeping its target again as a single copy does. A
// copy that is not placed takes away the name its target was kept under.
USHORT Place(StagedCopy &copy)
{
    const int directory = copy.to.directory;
    const auto notPlaced = [&](USHORT rc) {
        ReleaseWorkingFile(directory, copy.working);
        DropKeptUnlessReplaced(copy.to);
        return rc;
    };
    if (copy.keepRC != NO_ERROR)
        return notPlaced(copy.keepRC);
    if (copy.underWay.Abandoned())
        return notPlaced(ERROR_INTERRUPT);
    if (USHORT rc = NoteFlushed(copy.working))
        return notPlaced(rc);
    if (!SourceUnchanged(copy.from)) {
        notPlaced(NO_ERROR);
        return CopyByPaths(copy.source.data(), copy.target.data(), true, &copy.expect, kCopyAttempts - 1,
                           copy.to.keep.request);
    }
    USHORT rc = PlaceFile(copy.working, copy.to, &copy.expect, copy.from.opened);
    if (rc != NO_ERROR)
        return notPlaced(rc);
    ReleaseWorkingFile(directory, copy.working);
    copy.placed = true;
    copy.targetDirectory->placed = true;
    return NO_ERROR;
}

void Empty(_COPYBATCH &batch)
{
    batch.staged.clear();
    batch.cbStaged = 0;
    batch.abandons = AbandonCount();
}

void WriteState(const _COPYBATCH &batch, PCOPYBATCHSTATE pState)
{
    if (!pState)
        return;
    pState->cStaged = static_cast<USHORT>(batch.staged.size());
    pState->cMaxStaged = static_cast<USHORT>(batch.most);
    pState->cbStaged = static_cast<ULONG>(std::min<unsigned long long>(batch.cbStaged, 0xFFFFFFFFULL));
    const auto elapsed = batch.staged.empty() ? Clock::duration::zero() : Clock::now() - batch.firstStaged;
    pState->msStaged = static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    pState->fFlushNow = batch.staged.size() >= batch.most || (!batch.staged.empty() && AbandonCount() != batch.abandons);
}

}  // namespace

}  // namespace os2cp

using namespace os2cp;

USHORT APIENTRY Os2OpenCopyBatch(PHCOPYBATCH phcb)
{
    if (!phcb)
        return ERROR_INVALID_PARAMETER;
    *phcb = new (std::nothrow) _COPYBATCH;
    if (!*phcb)
        return ERROR_NOT_ENOUGH_MEMORY;
    (*phcb)->most = MostStaged();
    Empty(**phcb);
    return NO_ERROR;
}

namespace {

// A copy that fails while it is staged leaves nothing behind, as Os2CopyExpecting would.
USHORT StageOne(HCOPYBATCH hcb, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect, COPYKEEP *pKeep,
                PCOPYBATCHSTATE pState)
{
    if (!hcb || !pszSource || !pszTarget || !pExpect || hcb->staged.size() >= hcb->most)
        return ERROR_INVALID_PARAMETER;
    DIRIDENTITY none = {};
    if (std::memcmp(pExpect->didSource.abOpaque, none.abOpaque, sizeof none.abOpaque) == 0 ||
        std::memcmp(pExpect->didTarget.abOpaque, none.abOpaque, sizeof none.abOpaque) == 0)
        return ERROR_INVALID_PARAMETER;
    auto copy = std::make_unique<StagedCopy>(pszSource, pszTarget);
    copy->expect = *pExpect;
    copy->to.keep.request = pKeep;
    copy->to.keep.target = copy->target.data();
    const Clock::time_point begun = Clock::now();
    USHORT rc = Stage(*hcb, *copy);
    if (rc == NO_ERROR) {
        if (hcb->staged.empty())
            hcb->firstStaged = begun;
        // A copy that shares the source's blocks leaves no data for the flush to write.
        if (!copy->working.shared)
            hcb->cbStaged += static_cast<unsigned long long>(copy->from.opened.st_size);
        hcb->staged.push_back(std::move(copy));
    }
    WriteState(*hcb, pState);
    if (pState && rc == ERROR_INTERRUPT)
        pState->fFlushNow = !hcb->staged.empty();
    return rc;
}

}  // namespace

USHORT APIENTRY Os2StageCopy(HCOPYBATCH hcb, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect,
                             PCOPYBATCHSTATE pState)
{
    return StageOne(hcb, pszSource, pszTarget, pExpect, nullptr, pState);
}

// Os2StageCopy whose target is kept first as the batch places it; see extensions.h.
USHORT APIENTRY Os2StageCopyKeeping(HCOPYBATCH hcb, PSZ pszSource, PSZ pszTarget, const COPYEXPECT *pExpect,
                                    PCOPYKEEP pKeep, PCOPYBATCHSTATE pState)
{
    if (USHORT rc = BeginKeep(pKeep))
        return rc;
    return StageOne(hcb, pszSource, pszTarget, pExpect, pKeep, pState);
}

// The flushes come first, together; then the files that the copies replace are kept, where
// they ask for it; only then is anything placed, in the order staged, so that a copy is
// never placed before its data is on disk; the directories are flushed last, once each, so
// that a copy counts as made only once its name is on disk too.
USHORT APIENTRY Os2FlushCopies(HCOPYBATCH hcb, PUSHORT ausRC, USHORT cRC)
{
    if (!hcb || (!ausRC && !hcb->staged.empty()) || cRC < hcb->staged.size())
        return ERROR_INVALID_PARAMETER;
    std::vector<std::unique_ptr<StagedCopy>> &staged = hcb->staged;
    FlushWorkingFiles(staged);
    int flushError = 0;
    for (const auto &copy : staged) {
        if (copy->flushError && !flushError)
            flushError = copy->flushError;
    }
    if (!flushError)
        KeepReplacedFiles(staged);
    for (size_t i = 0; i < staged.size(); ++i) {
        StagedCopy &copy = *staged[i];
        if (flushError) {
            ReleaseWorkingFile(copy.to.directory, copy.working);
            ausRC[i] = HostError(flushError);
        } else {
            ausRC[i] = Place(copy);
        }
    }
    for (auto &directory : hcb->directories) {
        if (directory->placed)
            directory->flushRC = FlushDirectory(directory->handle.get());
        directory->placed = false;
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        if (staged[i]->placed && staged[i]->targetDirectory->flushRC != NO_ERROR)
            ausRC[i] = staged[i]->targetDirectory->flushRC;
    }
    for (auto &directory : hcb->directories)
        directory->flushRC = NO_ERROR;
    Empty(*hcb);
    return NO_ERROR;
}

USHORT APIENTRY Os2QueryCopyBatch(HCOPYBATCH hcb, PCOPYBATCHSTATE pState)
{
    if (!hcb || !pState)
        return ERROR_INVALID_PARAMETER;
    WriteState(*hcb, pState);
    return NO_ERROR;
}

VOID APIENTRY Os2CloseCopyBatch(HCOPYBATCH hcb)
{
    if (!hcb)
        return;
    for (auto &copy : hcb->staged)
        ReleaseWorkingFile(copy->to.directory, copy->working);
    delete hcb;
}
