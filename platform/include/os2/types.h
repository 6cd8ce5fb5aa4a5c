// Base types, handles and message-parameter packing of the platform.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// C linkage leaves the exported names unmangled, so two calls in such a block cannot share a name
// and differ only in their parameters.
#define OS2_EXTERN_C extern "C"
#define OS2_BEGIN_DECLS extern "C" {
#define OS2_END_DECLS }
#else
#define OS2_EXTERN_C
#define OS2_BEGIN_DECLS
#define OS2_END_DECLS
#endif

// Calls of the platform are exported by name with C linkage from its shared libraries.
#define APIENTRY
#define EXPENTRY
// The attribute keeps a call visible to other modules even when its library is built with hidden
// visibility as the default.
#define OS2_API __attribute__((visibility("default")))

#define VOID void

typedef unsigned char UCHAR;
typedef char CHAR;
typedef unsigned char BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
// A byte count of a file that may pass 4 GiB (this platform's own).
typedef uint64_t ULONGLONG;
// BOOL has 16 bits, so a flag from the upper half of a ULONG is lost when assigned to it: style &
// WS_VISIBLE gives 0x80000000, which becomes 0. Compare with 0 first and store that result.
typedef USHORT BOOL;

typedef char *PSZ;
typedef const char *PCSZ;
typedef char *PCH;
typedef char *PCHAR;
typedef BYTE *PBYTE;
typedef UCHAR *PUCHAR;
typedef SHORT *PSHORT;
typedef USHORT *PUSHORT;
typedef LONG *PLONG;
typedef ULONG *PULONG;
typedef BOOL *PBOOL;
typedef void *PVOID;

#define TRUE 1
#define FALSE 0
#define NULLHANDLE 0

// 16-bit handles of the Control Program.
typedef USHORT HFILE;
typedef HFILE *PHFILE;
typedef USHORT HDIR;
typedef HDIR *PHDIR;
typedef USHORT TID;
typedef TID *PTID;
typedef USHORT PID;
typedef PID *PPID;

// 32-bit handles.
typedef ULONG HMODULE;
typedef HMODULE *PHMODULE;
typedef ULONG HWND;
typedef HWND *PHWND;
typedef ULONG HAB;
typedef ULONG HMQ;
typedef ULONG HPS;
typedef ULONG HPOINTER;
typedef ULONG HSWITCH;
typedef ULONG HINI;

// A RAM semaphore is a 32-bit word in the caller's memory, named by its address.
typedef PVOID HSEM;

// Message parameters and results are pointer-sized; the packing macros use the low 32 bits.
typedef void *MPARAM;
typedef void *MRESULT;
typedef MPARAM *PMPARAM;

// Each half is cut to 16 bits before it is joined, or the sign bits of a negative low half would
// overwrite the high one. MAKEULONG(-1, 2) gives 0x0002FFFF.
#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | ((ULONG)((USHORT)(h))) << 16))
#define MAKELONG(l, h) ((LONG)MAKEULONG(l, h))
#define MAKEUSHORT(l, h) ((USHORT)(((UCHAR)(l)) | ((USHORT)((UCHAR)(h))) << 8))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))
#define LOUCHAR(w) ((UCHAR)(w))
#define HIUCHAR(w) ((UCHAR)(((USHORT)(w)) >> 8))

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) ((MPARAM)(uintptr_t)(ULONG)(hwnd))
#define MPFROMCHAR(ch) ((MPARAM)(uintptr_t)(USHORT)(ch))
// The cast to USHORT drops the sign, so -1 travels as 0x0000FFFF.
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(uintptr_t)MAKEULONG(s1, s2))
// The short fills the low word and the two characters the bytes above it: 0x1234, 0x56 and 0x78
// give 0x78561234. CHAR3FROMMP then reads 0x56 and CHAR4FROMMP reads 0x78.
#define MPFROMSH2CH(s, uch1, uch2) ((MPARAM)(uintptr_t)MAKEULONG(s, MAKEUSHORT(uch1, uch2)))
// Going through ULONG clears everything above 32 bits. A pointer must use MPFROMP instead, or its
// upper half is lost on a 64-bit system.
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))

#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG)(uintptr_t)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)(uintptr_t)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 24))
// The result is unsigned. A parameter packed from -1 comes back as 65535, so cast it to SHORT
// before comparing it with a negative constant.
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((ULONG)(uintptr_t)(mp) >> 16))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))

#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)(uintptr_t)MAKEULONG(s1, s2))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define PVOIDFROMMR(mr) ((PVOID)(mr))
// As with parameters, the result is unsigned: an answer of LIT_NONE reads as 0xFFFF until it is
// cast to SHORT.
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((ULONG)(uintptr_t)(mr) >> 16))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))

// File stamps: 16-bit bit fields, the date counted from 1980.
typedef struct _FDATE {
    USHORT day : 5;
    USHORT month : 4;
    // Seven bits hold 0 to 127, which covers the years 1980 to 2107. The year 2000 is stored as
    // 20.
    USHORT year : 7;
} FDATE;
typedef FDATE *PFDATE;

typedef struct _FTIME {
    // Seconds are kept in steps of two, so 59 is stored as 29 and reads back as 58. Comparing a
    // stamp with a finer clock has to allow for that.
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
} FTIME;
typedef FTIME *PFTIME;

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;
typedef POINTL *PPOINTL;

typedef struct _RECTL {
    LONG xLeft;
    // As y grows upwards, yBottom is the smaller value and the height is yTop - yBottom.
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL;
typedef RECTL *PRECTL;
