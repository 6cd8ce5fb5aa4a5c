// The one table between code page 437 and Unicode. Host names and every text shown or
// typed pass through it at the platform's boundary.
#pragma once

#include "os2/types.h"

OS2_BEGIN_DECLS

// The Unicode character of a code page 437 byte. Byte 0 maps to U+0000; bytes 1 to 31 and
// 127 map to their graphic forms except where a text control needs them (see the table).
OS2_API uint32_t APIENTRY Os2Cp437ToUnicode(UCHAR uch);
// The code page 437 byte of a Unicode character, or -1 when the code page lacks it.
OS2_API LONG APIENTRY Os2UnicodeToCp437(uint32_t ch);

OS2_END_DECLS
