// Modules: the registry of module names and resource tables, DosLoadModule, DosFreeModule.
#include "cpprivate.h"

#include <os2/extensions.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/auxv.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct Module {
    std::string foldedName;
    const void *resources;
    HMODULE handle;
};

// The modules of the process, registered and looked up by any thread under the lock.
struct ModuleRegistry {
    std::mutex lock;
    const void *programResources = nullptr;
    std::vector<Module> modules;
    HMODULE nextHandle = 1;
};

// Never destroyed: modules register and are looked up from static constructors and
// threads that may outlive the exit handlers.
ModuleRegistry &Registry()
{
    static ModuleRegistry *registry = new ModuleRegistry;
    return *registry;
}

// The handle of a registered module; 0 when none has that name.
HMODULE FindModule(const std::string &foldedName)
{
    ModuleRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    for (const Module &module : registry.modules) {
        if (module.foldedName == foldedName)
            return module.handle;
    }
    return 0;
}

// The folder that holds this library, where the program's other libraries lie, in the
// build tree and in an installation alike.
std::string LibraryDirectory()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&LibraryDirectory), &info) == 0 || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Loads lib<name>.so from the library path, then from the folder of the program's
// libraries (which a sanitizer's dlopen, calling from its own runtime, does not search by
// this library's run path); the name is tried as written and in capitals. The library
// registers itself while it loads. Answers the library's handle, or NULL.
void *LoadLibraryOf(const std::string &name)
{
    const std::string libraryDir = LibraryDirectory();
    for (const std::string &spelling : {name, os2cp::FoldName(name)}) {
        std::string file = "lib" + spelling + ".so";
        if (void *library = dlopen(file.c_str(), RTLD_NOW))
            return library;
        if (libraryDir.empty())
            continue;
        if (void *library = dlopen((libraryDir + "/" + file).c_str(), RTLD_NOW))
            return library;
    }
    return nullptr;
}

void WriteFailName(PSZ pszFailName, USHORT cbFailName, PCSZ name)
{
    if (!pszFailName || cbFailName == 0)
        return;
    size_t length = std::min<size_t>(std::strlen(name), cbFailName - 1);
    std::memcpy(pszFailName, name, length);
    pszFailName[length] = '\0';
}

}  // namespace

namespace os2cp {

// /proc names the executable; where it is not mounted (a mount namespace without it), the
// path the process was started with stands in, resolved against the working directory,
// which the platform never changes.
std::string ExecutableDirectory()
{
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    std::string path;
    if (length > 0 && static_cast<size_t>(length) < buffer.size()) {
        path.assign(buffer.data(), static_cast<size_t>(length));
    } else if (const char *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN))) {
        char resolved[PATH_MAX];
        if (realpath(started, resolved))
            path = resolved;
    }
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace os2cp

// Records a module's name and resource table. The program's own table (fProgram TRUE) is
// module handle 0; a library gets a nonzero handle, kept when it registers again.
VOID APIENTRY Os2RegisterModule(PCSZ pszModName, const VOID *pResources, BOOL fProgram)
{
    ModuleRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    if (fProgram) {
        registry.programResources = pResources;
        return;
    }
    if (!pszModName)
        return;
    std::string folded = os2cp::FoldName(pszModName);
    for (Module &module : registry.modules) {
        if (module.foldedName == folded) {
            module.resources = pResources;
            return;
        }
    }
    registry.modules.push_back({folded, pResources, registry.nextHandle++});
}

// The resource table of a module handle; NULL for an unknown handle.
const VOID *APIENTRY Os2QueryModuleResources(HMODULE hmod)
{
    ModuleRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    if (hmod == 0)
        return registry.programResources;
    for (const Module &module : registry.modules) {
        if (module.handle == hmod)
            return module.resources;
    }
    return nullptr;
}

// Finds a module by its module name (KESTREL for libKESTREL.so), case-insensitively:
// first among the modules already registered, then by loading lib<NAME>.so. Answers 126
// with the name in the fail buffer when there is no such module.
USHORT APIENTRY DosLoadModule(PSZ pszFailName, USHORT cbFailName, PSZ pszModName, PHMODULE phmod)
{
    if (!pszModName || !*pszModName || !phmod)
        return ERROR_INVALID_PARAMETER;
    std::string folded = os2cp::FoldName(pszModName);
    HMODULE handle = FindModule(folded);
    if (handle == 0) {
        void *library = LoadLibraryOf(pszModName);
        handle = FindModule(folded);
        // A library that does not register itself is no module of this platform.
        if (library && handle == 0)
            dlclose(library);
    }
    if (handle == 0) {
        WriteFailName(pszFailName, cbFailName, pszModName);
        return ERROR_MOD_NOT_FOUND;
    }
    *phmod = handle;
    return NO_ERROR;
}

// Accepts a handle of DosLoadModule. The library stays loaded: its resources may still be
// in use by windows made from them, and unloading code that registered itself is unsafe.
USHORT APIENTRY DosFreeModule(HMODULE hmod)
{
    ModuleRegistry &registry = Registry();
    std::lock_guard guard(registry.lock);
    for (const Module &module : registry.modules) {
        if (module.handle == hmod)
            return NO_ERROR;
    }
    return ERROR_INVALID_HANDLE;
}
