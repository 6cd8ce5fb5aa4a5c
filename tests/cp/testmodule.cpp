// A module for the tests: registers its name and a resource table while it loads.
#include <os2.h>

namespace {

const ICONDEF kIcons[] = {{7, nullptr}};
const RESOURCETABLE kResources = {nullptr, 0, nullptr, 0, kIcons, 1};

struct Registration {
    Registration() { Os2RegisterModule("CPTESTMOD", &kResources, FALSE); }
} g_registration;

}  // namespace
