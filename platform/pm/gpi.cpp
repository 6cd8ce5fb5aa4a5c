// Presentation spaces on windows: font metrics, text boxes and text output, y upwards.
#include "pm_private.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <map>

namespace os2pm {
namespace {

struct PresentationSpace {
    HWND hwnd;
    QFont font;
    bool fromBeginPaint;
    POINTL current;
};

// Presentation spaces by handle, and the next handle: the window thread only, no lock.
std::map<HPS, PresentationSpace> g_spaces;
HPS g_nextSpace = 0x00030000;
// What was drawn outside a paint, per window, shown at its next paint: the window thread only.
std::map<HWND, QImage> g_ink;

PresentationSpace *SpaceOf(HPS hps)
{
    auto it = g_spaces.find(hps);
    return it == g_spaces.end() ? nullptr : &it->second;
}

HPS NewSpace(HWND hwnd, bool fromBeginPaint)
{
    QWidget *widget = WidgetOf(hwnd);
    if (!widget && (hwnd != HWND_DESKTOP || !ToolkitWindows()))
        return NULLHANDLE;
    const HPS hps = g_nextSpace++;
    g_spaces.emplace(hps, PresentationSpace{hwnd, widget ? widget->font() : QApplication::font(), fromBeginPaint,
                                            POINTL{0, 0}});
    return hps;
}

void DrawText(const PresentationSpace &space, LONG x, LONG y, const QString &text)
{
    QWidget *widget = WidgetOf(space.hwnd);
    Window *window = Find(space.hwnd);
    if (!widget || !window)
        return;
    const QPoint at(x, widget->height() - y);
    if (window->painter) {
        QPainter &painter = *window->painter;
        painter.setFont(space.font);
        painter.setPen(widget->palette().color(QPalette::WindowText));
        painter.drawText(at, text);
        return;
    }
    QImage &ink = g_ink[space.hwnd];
    if (ink.size() != widget->size()) {
        QImage fresh(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        if (!ink.isNull()) {
            QPainter copy(&fresh);
            copy.drawImage(0, 0, ink);
        }
        ink = fresh;
    }
    QPainter painter(&ink);
    painter.setFont(space.font);
    painter.setPen(widget->palette().color(QPalette::WindowText));
    painter.drawText(at, text);
    widget->update();
}

void CopyName(char *target, const QString &name)
{
    const std::string bytes = ToCp437(name);
    std::memset(target, 0, FACESIZE);
    std::memcpy(target, bytes.data(), std::min<size_t>(bytes.size(), FACESIZE - 1));
}

} // namespace

void PaintPendingInk(Window &window, QPainter &painter)
{
    auto it = g_ink.find(window.hwnd);
    if (it == g_ink.end())
        return;
    painter.drawImage(0, 0, it->second);
    g_ink.erase(it);
}

void DropPresentationSpacesOf(HWND hwnd)
{
    g_ink.erase(hwnd);
    for (auto it = g_spaces.begin(); it != g_spaces.end();)
        it = it->second.hwnd == hwnd ? g_spaces.erase(it) : std::next(it);
}

} // namespace os2pm

using namespace os2pm;

/* Answers a presentation space on a window, with the window's font. Drawing on it during the
   window's paint goes to the window; outside a paint it goes to a buffer that the window shows
   at its next paint, which the call schedules. */
HPS APIENTRY WinGetPS(HWND hwnd)
{
    return NewSpace(hwnd, false);
}

/* Gives back a presentation space from WinGetPS. */
BOOL APIENTRY WinReleasePS(HPS hps)
{
    return g_spaces.erase(hps) != 0;
}

/* Starts painting a window: answers a presentation space (hps itself when one is given) and
   the rectangle to paint, y upwards. Outside a paint (a WM_PAINT sent by a program) the whole
   window is the rectangle and drawing waits for the next paint. */
HPS APIENTRY WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    Window *window = Find(hwnd);
    if (!window || !window->widget)
        return NULLHANDLE;
    const int height = window->widget->height();
    const QRect rect = window->painter ? window->paintRect : window->widget->rect();
    if (prclPaint) {
        prclPaint->xLeft = rect.left();
        prclPaint->xRight = rect.right() + 1;
        prclPaint->yTop = height - rect.top();
        prclPaint->yBottom = height - rect.bottom() - 1;
    }
    if (hps != NULLHANDLE && SpaceOf(hps))
        return hps;
    return NewSpace(hwnd, true);
}

/* Ends a paint begun with WinBeginPaint; a space the caller brought to it stays the caller's. */
BOOL APIENTRY WinEndPaint(HPS hps)
{
    PresentationSpace *space = SpaceOf(hps);
    if (!space)
        return FALSE;
    if (space->fromBeginPaint)
        g_spaces.erase(hps);
    return TRUE;
}

/* Fills the metrics of the presentation space's font (at most cbMetrics bytes): average and
   largest character widths, ascender, descender, baseline extent (ascender + descender),
   em height, leading and the face name, in pixels of the window. */
BOOL APIENTRY GpiQueryFontMetrics(HPS hps, LONG cbMetrics, PFONTMETRICS pfmMetrics)
{
    PresentationSpace *space = SpaceOf(hps);
    if (!space || !pfmMetrics || cbMetrics < 0)
        return FALSE;
    const QFontMetrics fm(space->font);
    const QFontInfo info(space->font);
    FONTMETRICS m;
    std::memset(&m, 0, sizeof m);
    CopyName(m.szFamilyname, info.family());
    CopyName(m.szFacename, info.family());
    m.usCodePage = 437;
    m.lEmHeight = info.pixelSize();
    m.lXHeight = fm.xHeight();
    m.lMaxAscender = fm.ascent();
    m.lMaxDescender = fm.descent();
    m.lLowerCaseAscent = fm.xHeight();
    m.lLowerCaseDescent = fm.descent();
    m.lInternalLeading = std::max(0, fm.height() - info.pixelSize());
    m.lExternalLeading = fm.leading();
    m.lAveCharWidth = fm.averageCharWidth();
    m.lMaxCharInc = fm.maxWidth();
    m.lEmInc = fm.horizontalAdvance(QLatin1Char('M'));
    m.lMaxBaselineExt = fm.height();
    m.sXDeviceRes = 96;
    m.sYDeviceRes = 96;
    m.sFirstChar = 1;
    m.sLastChar = 254;
    m.sDefaultChar = '?' - 1;
    m.sBreakChar = ' ' - 1;
    m.sNominalPointSize = static_cast<SHORT>(info.pointSizeF() * 10);
    m.sMinimumPointSize = m.sNominalPointSize;
    m.sMaximumPointSize = m.sNominalPointSize;
    m.usWeightClass = static_cast<USHORT>(std::max(1, std::min(9, info.weight() / 100)));
    m.usWidthClass = 5;
    m.fsType = info.fixedPitch() ? 1 : 0;
    m.lUnderscoreSize = fm.lineWidth();
    m.lUnderscorePosition = fm.underlinePos();
    m.lStrikeoutSize = fm.lineWidth();
    m.lStrikeoutPosition = fm.strikeOutPos();
    std::memcpy(pfmMetrics, &m, std::min<size_t>(static_cast<size_t>(cbMetrics), sizeof m));
    return TRUE;
}

/* Answers up to five points of the box around a string drawn at (0, 0), y upwards: top left,
   bottom left, top right, bottom right, and the point where the next string would start. */
BOOL APIENTRY GpiQueryTextBox(HPS hps, LONG cchString, PCH pchString, LONG cptl, PPOINTL aptlPoints)
{
    PresentationSpace *space = SpaceOf(hps);
    if (!space || cchString < 0 || cptl < 0 || (cchString > 0 && !pchString) || (cptl > 0 && !aptlPoints))
        return FALSE;
    const QFontMetrics fm(space->font);
    const LONG width = cchString ? fm.horizontalAdvance(FromCp437(pchString, static_cast<size_t>(cchString))) : 0;
    const POINTL box[TXTBOX_COUNT] = {
        {0, fm.ascent()}, {0, -fm.descent()}, {width, fm.ascent()}, {width, -fm.descent()}, {width, 0}};
    for (LONG i = 0; i < std::min<LONG>(cptl, TXTBOX_COUNT); ++i)
        aptlPoints[i] = box[i];
    return TRUE;
}

/* Draws a string with its baseline starting at the point, y upwards from the window's lower
   left corner, and moves the current position to its end. */
LONG APIENTRY GpiCharStringAt(HPS hps, PPOINTL pptlStart, LONG cchString, PCH pchString)
{
    PresentationSpace *space = SpaceOf(hps);
    if (!space || !pptlStart || cchString < 0 || (cchString > 0 && !pchString))
        return GPI_ERROR;
    const std::string bytes(pchString ? pchString : "", static_cast<size_t>(cchString));
    const QString text = FromCp437(bytes.data(), bytes.size());
    RecordDrawnText(hps, space->hwnd, bytes, pptlStart->x, pptlStart->y);
    DrawText(*space, pptlStart->x, pptlStart->y, text);
    space->current = POINTL{pptlStart->x + QFontMetrics(space->font).horizontalAdvance(text), pptlStart->y};
    return GPI_OK;
}
