// The copies under way in this process, and their abandon on request: Os2AbandonCopies,
// and the termination signals, which wait for the copies to clean up before the process ends.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace os2cp {

namespace {

// Every copy under way by its serial, with whether it has been abandoned. Any thread copies
// or abandons: all of it changes under the lock.
struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    std::map<unsigned long long, bool> abandoned;
    unsigned long long lastSerial = 0;
    bool ending = false;  // the process is ending: every copy is abandoned at its start
};

// Never destroyed, for copies that still run while the process ends.
Registry &TheRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

}  // namespace

CopyUnderWay::CopyUnderWay()
{
    ArmTerminationSignals();
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    m_serial = ++registry.lastSerial;
    registry.abandoned[m_serial] = registry.ending;
}

CopyUnderWay::~CopyUnderWay()
{
    Registry &registry = TheRegistry();
    {
        std::lock_guard guard(registry.lock);
        registry.abandoned.erase(m_serial);
    }
    registry.ended.notify_all();
}

bool CopyUnderWay::Abandoned() const
{
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.abandoned.find(m_serial);
    return it != registry.abandoned.end() && it->second;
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
    for (auto &[serial, abandoned] : registry.abandoned)
        abandoned = true;
    // The copies started before the call have ended when none of their serials is left.
    registry.ended.wait(guard, [&] {
        return registry.abandoned.empty() || registry.abandoned.begin()->first > last;
    });
}

}  // namespace os2cp

// Abandons the copies under way; see extensions.h.
VOID APIENTRY Os2AbandonCopies(VOID)
{
    os2cp::AbandonCopiesUnderWay(false);
}
