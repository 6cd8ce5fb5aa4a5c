// The platform's public interface: the Control Program and the Presentation Manager.
#pragma once

#include "os2/types.h"
#include "os2/errors.h"
#include "os2/dos.h"
#include "os2/extensions.h"
#include "os2/win.h"
#include "os2/shell.h"
#include "os2/gpi.h"
#include "os2/resources.h"
