// The copies under way in this process, their abandon on request (Os2AbandonCopies, and
// the termination signals, which wait for the copies to clean up before the process ends),
// and how far each has come (Os2QueryCopyProgress).
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace os2cp {

namespace {

// One copy under way: whether it has been abandoned, and how far it has come.
struct UnderWay {
    bool abandoned = false;
    std::string name;  // its source's last component, code page 437
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    unsigned long long done = 0;
    unsigned long long total = 0;
};

// Every copy under way by its serial. Any thread may copy, abandon or ask: all of it changes
// under the lock.
struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    std::map<unsigned long long, UnderWay> copies;
    unsigned long long lastSerial = 0;
    bool ending = false;  // the process is ending: every copy is abandoned at its start
};

// Never destroyed, for copies that still run while the process ends.
Registry &TheRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

// The last component of a platform path.
std::string LastComponent(PCSZ pszPath)
{
    if (!pszPath)
        return "";
    PCSZ pszLast = std::strrchr(pszPath, '\\');
    return pszLast ? pszLast + 1 : pszPath;
}

}  // namespace

CopyUnderWay::CopyUnderWay(PCSZ pszSource)
{
    ArmTerminationSignals();
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    m_serial = ++registry.lastSerial;
    UnderWay &copy = registry.copies[m_serial];
    copy.abandoned = registry.ending;
    copy.name = LastComponent(pszSource);
}

CopyUnderWay::~CopyUnderWay()
{
    Registry &registry = TheRegistry();
    {
        std::lock_guard guard(registry.lock);
        registry.copies.erase(m_serial);
    }
    registry.ended.notify_all();
}

bool CopyUnderWay::Abandoned() const
{
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.copies.find(m_serial);
    return it != registry.copies.end() && it->second.abandoned;
}

void CopyUnderWay::Sized(off_t total) const
{
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    if (auto it = registry.copies.find(m_serial); it != registry.copies.end())
        it->second.total = static_cast<unsigned long long>(std::max<off_t>(total, 0));
}

void CopyUnderWay::Reached(off_t done) const
{
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    if (auto it = registry.copies.find(m_serial); it != registry.copies.end())
        it->second.done = static_cast<unsigned long long>(std::max<off_t>(done, 0));
}

namespace {

std::atomic<unsigned long long> g_abandons{0};

}  // namespace

unsigned long long AbandonCount()
{
    return g_abandons.load();
}

void AbandonCopiesUnderWay(bool forEver)
{
    Registry &registry = TheRegistry();
    std::unique_lock guard(registry.lock);
    g_abandons.fetch_add(1);
    if (forEver)
        registry.ending = true;
    const unsigned long long last = registry.lastSerial;
    for (auto &[serial, copy] : registry.copies)
        copy.abandoned = true;
    // The copies started before the call have ended when none of their serials is left.
    registry.ended.wait(guard, [&] { return registry.copies.empty() || registry.copies.begin()->first > last; });
}

}  // namespace os2cp

// Abandons the copies under way; see extensions.h.
VOID APIENTRY Os2AbandonCopies(VOID)
{
    os2cp::AbandonCopiesUnderWay(false);
}

// How far the copy under way that started last has come; see extensions.h. The serial is
// told in 32 bits: a process would have to make four thousand million copies to see one again.
USHORT APIENTRY Os2QueryCopyProgress(PCOPYPROGRESS pcp)
{
    if (!pcp)
        return ERROR_INVALID_PARAMETER;
    std::memset(pcp, 0, sizeof *pcp);
    os2cp::Registry &registry = os2cp::TheRegistry();
    std::lock_guard guard(registry.lock);
    if (registry.copies.empty())
        return NO_ERROR;
    const auto &[serial, copy] = *registry.copies.rbegin();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               copy.started);
    pcp->ulCopy = static_cast<ULONG>(serial);
    pcp->ulMilliseconds = static_cast<ULONG>(std::min<long long>(elapsed.count(), 0xFFFFFFFFLL));
    pcp->cbDone = std::min(copy.done, copy.total);
    pcp->cbTotal = copy.total;
    const size_t length = std::min(copy.name.size(), sizeof pcp->achName - 1);
    std::memcpy(pcp->achName, copy.name.data(), length);
    return NO_ERROR;
}
