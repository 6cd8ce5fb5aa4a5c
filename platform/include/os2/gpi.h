// Presentation spaces, font metrics and text output. Coordinates count y upwards from the
// lower left corner of the window.
#pragma once

#include "os2/types.h"

// Both name arrays in FONTMETRICS have this size, so a zero-terminated name holds at most 31
// characters.
#define FACESIZE 32

// These index the point array that GpiQueryTextBox fills. With y counted upwards, the height of
// the text is the y of TXTBOX_TOPLEFT minus the y of TXTBOX_BOTTOMLEFT. TXTBOX_CONCAT is the point
// where a string that continues this one would start.
#define TXTBOX_TOPLEFT 0
#define TXTBOX_BOTTOMLEFT 1
#define TXTBOX_TOPRIGHT 2
#define TXTBOX_BOTTOMRIGHT 3
#define TXTBOX_CONCAT 4
// This is the number of points and not an index, so it serves as the array's size and as cptl.
#define TXTBOX_COUNT 5

#define GPI_ERROR 0L
#define GPI_OK 1L

typedef struct _FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    // The vertical measures are distances from the baseline or sums of them, and a descender is a
    // positive number. Lines of text are spaced by lMaxBaselineExt plus lExternalLeading, so 16
    // and 2 put baselines 18 apart.
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize;
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
} FONTMETRICS;
typedef FONTMETRICS *PFONTMETRICS;

OS2_BEGIN_DECLS

OS2_API HPS APIENTRY WinGetPS(HWND hwnd);
OS2_API BOOL APIENTRY WinReleasePS(HPS hps);
OS2_API HPS APIENTRY WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
OS2_API BOOL APIENTRY WinEndPaint(HPS hps);
OS2_API BOOL APIENTRY GpiQueryFontMetrics(HPS hps, LONG cbMetrics, PFONTMETRICS pfmMetrics);
OS2_API BOOL APIENTRY GpiQueryTextBox(HPS hps, LONG cchString, PCH pchString, LONG cptl, PPOINTL aptlPoints);
OS2_API LONG APIENTRY GpiCharStringAt(HPS hps, PPOINTL pptlStart, LONG cchString, PCH pchString);

OS2_END_DECLS
