// Presentation spaces: font metrics, text boxes, and where strings are drawn (y upwards),
// during a paint and outside one.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

const char *const kPaintClass = "PmTestPainter";
// This is how a test tells the paint procedure where to draw. It is set before the window is
// created, because a visible window may be painted soon after.
POINTL g_at{0, 0};

MRESULT EXPENTRY PaintProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Drawing has to happen between WinBeginPaint and WinEndPaint, while the presentation space is
    // valid. The 5 is the length of the string without its terminating null.
    RECTL rect;
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rect);
    GpiCharStringAt(hps, &g_at, 5, const_cast<PCH>("Paint"));
    WinEndPaint(hps);
    return MRESULT(0);
}

class GpiTest : public PmTest {
protected:
    // The window is a direct child of the desktop and has no standard frame or client, so the test
    // draws straight into it at the given size.
    HWND CreatePainter(SHORT cx, SHORT cy)
    {
        EXPECT_TRUE(WinRegisterClass(hab, const_cast<PSZ>(kPaintClass), PaintProc, 0, 0));
        return WinCreateWindow(HWND_DESKTOP, const_cast<PSZ>(kPaintClass), nullptr, WS_VISIBLE, 100, 100, cx, cy,
                               NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    }
};

FONTMETRICS MetricsOf(HWND hwnd)
{
    FONTMETRICS fm;
    const HPS hps = WinGetPS(hwnd);
    EXPECT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    return fm;
}

// The rows of the window's image that hold dark pixels.
std::pair<int, int> InkedRows(HWND hwnd)
{
    // Grabbing renders the widget, so the image shows what a paint would show. Rows count from the
    // top here, opposite to the y of the drawing calls.
    const QImage image = WidgetFor(hwnd)->grab().toImage();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                // The first dark row stays as top, while each later one replaces bottom. Without
                // dark pixels both remain -1, which callers must check first.
                if (top < 0)
                    top = y;
                bottom = y;
            }
    return {top, bottom};
}

} // namespace

TEST_F(GpiTest, FontMetricsDescribeTheWindowsFont)
{
    const HWND hwnd = CreatePainter(200, 100);
    FONTMETRICS fm = MetricsOf(hwnd);
    EXPECT_GT(fm.lAveCharWidth, 0);
    EXPECT_GT(fm.lMaxAscender, 0);
    EXPECT_GT(fm.lMaxDescender, 0);
    // The line height is the part above the baseline plus the part below it, with nothing in
    // between.
    EXPECT_EQ(fm.lMaxBaselineExt, fm.lMaxAscender + fm.lMaxDescender);
    EXPECT_GE(fm.lMaxCharInc, fm.lAveCharWidth);
    EXPECT_GT(fm.lEmHeight, 0);
    EXPECT_GT(std::strlen(fm.szFacename), 0u);
    EXPECT_LT(std::strlen(fm.szFacename), size_t(FACESIZE));

    // A short buffer receives only what it asks for.
    GuardedBuffer buffer(sizeof(FONTMETRICS) + 4);
    const HPS hps = WinGetPS(hwnd);
    EXPECT_TRUE(GpiQueryFontMetrics(hps, 8, reinterpret_cast<PFONTMETRICS>(buffer.data())));
    EXPECT_EQ(buffer[8], kSentinel);
    // A value that is no presentation space makes the query fail instead of giving metrics.
    EXPECT_FALSE(GpiQueryFontMetrics(0xDEAD, sizeof fm, &fm));
    WinReleasePS(hps);
}

TEST_F(GpiTest, TextBoxesStandOnTheBaselineWithYUpwards)
{
    const HWND hwnd = CreatePainter(200, 100);
    const FONTMETRICS fm = MetricsOf(hwnd);
    const HPS hps = WinGetPS(hwnd);
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(hps, 5, const_cast<PCH>("Hello"), TXTBOX_COUNT, box));
    // The box starts at x 0 with the baseline at y 0. The top is therefore the ascender, and the
    // bottom is the descender with a minus sign.
    EXPECT_EQ(box[TXTBOX_TOPLEFT].x, 0);
    EXPECT_EQ(box[TXTBOX_TOPLEFT].y, fm.lMaxAscender);
    EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].x, 0);
    EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, -fm.lMaxDescender);
    EXPECT_GT(box[TXTBOX_TOPRIGHT].x, 0);
    EXPECT_EQ(box[TXTBOX_BOTTOMRIGHT].x, box[TXTBOX_TOPRIGHT].x);
    // The concatenation point is where a following string would start: at the right edge of this
    // one and on the baseline.
    EXPECT_EQ(box[TXTBOX_CONCAT].x, box[TXTBOX_TOPRIGHT].x);
    EXPECT_EQ(box[TXTBOX_CONCAT].y, 0);

    POINTL longer[TXTBOX_COUNT];
    GpiQueryTextBox(hps, 10, const_cast<PCH>("HelloHello"), TXTBOX_COUNT, longer);
    EXPECT_GT(longer[TXTBOX_CONCAT].x, box[TXTBOX_CONCAT].x);
    POINTL empty[TXTBOX_COUNT];
    GpiQueryTextBox(hps, 0, const_cast<PCH>(""), TXTBOX_COUNT, empty);
    // Length 0 is valid and advances by nothing, while a negative length makes the call fail.
    EXPECT_EQ(empty[TXTBOX_CONCAT].x, 0);
    EXPECT_FALSE(GpiQueryTextBox(hps, -1, const_cast<PCH>("x"), TXTBOX_COUNT, box));
    WinReleasePS(hps);
}

TEST_F(GpiTest, StringsAreDrawnWithTheirBaselineAtThePointCountedUpwards)
{
    const int height = 100;
    g_at = POINTL{10, 20};
    const HWND hwnd = CreatePainter(200, height);
    const FONTMETRICS fm = MetricsOf(hwnd);
    // Old records are dropped and a new paint is asked for, so the first record belongs to this
    // paint.
    t::ClearRecords();
    WinInvalidateRect(hwnd, nullptr, FALSE);
    ASSERT_TRUE(t::RunUntil([] { return !t::DrawnTexts().empty(); }));
    const t::DrawnText drawn = t::DrawnTexts().front();
    EXPECT_EQ(drawn.text, "Paint");
    EXPECT_EQ(drawn.hwnd, hwnd);
    EXPECT_EQ(drawn.x, 10);
    EXPECT_EQ(drawn.y, 20);

    // The ink stands between the baseline's ascender and descender, y counted from the bottom.
    const auto [top, bottom] = InkedRows(hwnd);
    ASSERT_GE(top, 0) << "something was drawn";
    // The image counts from the top, so y 20 in a height of 100 is row 80. With an ascender of 12
    // the ink may begin at row 68 at the earliest.
    const int baseline = height - 20;
    EXPECT_GE(top, baseline - fm.lMaxAscender);
    EXPECT_LE(bottom, baseline + fm.lMaxDescender);
    // Ink above the baseline shows that the string stands on the point and does not hang below it.
    EXPECT_LT(top, baseline);
}

TEST_F(GpiTest, DrawingOutsideAPaintShowsAtTheNextPaint)
{
    g_at = POINTL{0, -100}; // the paint procedure's own string falls outside the window
    const HWND hwnd = CreatePainter(200, 100);
    const FONTMETRICS fm = MetricsOf(hwnd);
    // Pending events are handled first, so that a paint still waiting from creation does not come
    // after the string is drawn.
    t::ProcessPending();
    const HPS hps = WinGetPS(hwnd);
    POINTL at{5, 60};
    EXPECT_EQ(GpiCharStringAt(hps, &at, 4, const_cast<PCH>("Ink!")), GPI_OK);
    WinReleasePS(hps);
    // The presentation space is already released here. The string must still be in the image, so
    // it has to outlive the space it was drawn in.
    const auto [top, bottom] = InkedRows(hwnd);
    ASSERT_GE(top, 0);
    // With y 60 the baseline is at row 40, and the ink may reach from one ascender above it to one
    // descender below.
    EXPECT_GE(top, 100 - 60 - fm.lMaxAscender);
    EXPECT_LE(bottom, 100 - 60 + fm.lMaxDescender);
    const std::vector<t::DrawnText> drawn = t::DrawnTexts();
    // The paint procedure's own string may be recorded too, so the record is found by its text and
    // not by its position.
    const auto ink = std::find_if(drawn.begin(), drawn.end(), [](const t::DrawnText &d) { return d.text == "Ink!"; });
    ASSERT_NE(ink, drawn.end());
    EXPECT_EQ(ink->y, 60);
    EXPECT_EQ(ink->hps, hps);
    // Drawing through a value that is no presentation space is reported as GPI_ERROR.
    EXPECT_EQ(GpiCharStringAt(0xDEAD, &at, 1, const_cast<PCH>("x")), GPI_ERROR);
}
