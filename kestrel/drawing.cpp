// Text drawing: font metrics of a window, and lines of text placed by line number.
#include <cstring>

#include <kestrel.h>

namespace {

// The metrics of the last window measured, one set per process; 0 until GETFONTSIZES runs.
SHORT g_cxAverageChar = 0;
SHORT g_cyLine = 0;
SHORT g_cyDescender = 0;

// The baseline of line sLine: line numbers count half lines down from yBase. The product
// is taken in 16 bits and the result used as a 16-bit value, so that a caller that works
// out positions in 16-bit coordinates finds its lines where it put them.
SHORT LineBaseline(SHORT sLine, SHORT yBase)
{
    SHORT sProduct = static_cast<SHORT>(g_cyLine * sLine);
    return static_cast<SHORT>(yBase - sProduct / 2 + g_cyDescender);
}

} // namespace

// GETFONTSIZES: measures the font of hwnd and keeps its average character width, line
// height and descender for the drawing routines; answers WinReleasePS's result.
// A metrics query that fails keeps zeros rather than whatever the stack held.
BOOL APIENTRY GETFONTSIZES(HWND hwnd)
{
    HPS hps = WinGetPS(hwnd);
    FONTMETRICS fm;
    std::memset(&fm, 0, sizeof fm);
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    g_cxAverageChar = static_cast<SHORT>(fm.lAveCharWidth);
    g_cyLine = static_cast<SHORT>(fm.lMaxBaselineExt);
    g_cyDescender = static_cast<SHORT>(fm.lMaxDescender);
    return WinReleasePS(hps);
}

// DRAWATHLINECENTERED: draws psz on line sLine, centred in cxWidth (a text wider than that
// starts left of 0); answers GpiCharStringAt's result.
LONG APIENTRY DRAWATHLINECENTERED(HPS hps, SHORT sLine, PSZ psz, SHORT cxWidth, SHORT yBase)
{
    LONG cch = static_cast<LONG>(std::strlen(psz));
    POINTL aptl[TXTBOX_COUNT];
    std::memset(aptl, 0, sizeof aptl);
    GpiQueryTextBox(hps, cch, psz, TXTBOX_COUNT, aptl);

    POINTL ptl;
    ptl.x = (cxWidth - (aptl[TXTBOX_BOTTOMRIGHT].x - aptl[TXTBOX_BOTTOMLEFT].x)) / 2;
    ptl.y = LineBaseline(sLine, yBase);
    return GpiCharStringAt(hps, &ptl, cch, psz);
}

// DRAWATHLINE: draws psz on line sLine, its tab-separated fields on tab stops every cchTab
// average character widths (the first field two widths from the left edge); answers the
// last GpiCharStringAt result. Positions follow from character counts alone.
// A tab width of 0 is taken as 1, so that every tab has a next stop to move to.
LONG APIENTRY DRAWATHLINE(HPS hps, SHORT sLine, PSZ psz, USHORT cchTab, SHORT yBase)
{
    USHORT usTab = cchTab ? cchTab : 1;
    USHORT usColumn = 3;
    POINTL ptl;
    ptl.x = static_cast<SHORT>(2 * g_cxAverageChar);
    ptl.y = LineBaseline(sLine, yBase);

    PCH pchField = psz;
    while (PCH pchTab = std::strchr(pchField, '\t')) {
        LONG cch = static_cast<LONG>(pchTab - pchField);
        GpiCharStringAt(hps, &ptl, cch, pchField);
        pchField = pchTab + 1;
        usColumn = static_cast<USHORT>(usColumn + cch);
        usColumn = static_cast<USHORT>(usColumn + usTab - usColumn % usTab);
        ptl.x = static_cast<USHORT>(usColumn * static_cast<USHORT>(g_cxAverageChar));
    }
    return GpiCharStringAt(hps, &ptl, static_cast<LONG>(std::strlen(pchField)), pchField);
}
