// The program's resource table: menu and icon 256, dialogs 1000, 1100, 1200 and 1400.
#pragma once

#include <os2.h>

extern const RESOURCETABLE RecordResources;
