// Text drawing: where the lines and tabbed fields land, read back through the window
// layer's record of drawn strings.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel.h>
#include <os2/pmtest.h>

#include "tempdrive.h"

namespace {

// The client paints nothing itself, so the strings recorded for it come from the routines under
// test.
MRESULT EXPENTRY ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Drawn {
    std::string text;
    LONG x;
    LONG y;
    bool operator==(const Drawn &) const = default;
};

// Googletest prints a Drawn through this operator, so a failed comparison shows text and position.
std::ostream &operator<<(std::ostream &out, const Drawn &drawn)
{
    return out << "\"" << drawn.text << "\" at (" << drawn.x << ", " << drawn.y << ")";
}

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MapDrives({{'C', m_drive.path()}});
        m_hab = WinInitialize(0);
        WinCreateMsgQueue(m_hab, 0);
        os2pm::test::Enable();
        char szClass[] = "KuiDrawingClient";
        WinRegisterClass(m_hab, szClass, ClientProc, 0, 0);
        ULONG flCreate = FCF_TITLEBAR | FCF_SIZEBORDER;
        char szTitle[] = "Drawing";
        m_hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flCreate, szClass, szTitle, 0, 0, 0, &m_hwndClient);
        ASSERT_NE(m_hwndClient, 0u);
        WinSetWindowPos(m_hwndFrame, HWND_TOP, 0, 0, 600, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);

        // The metrics are read from the client's own presentation space, so the expected positions
        // are worked out from the font in use and not from fixed pixel numbers. A zero width or
        // height would make every column or line coincide, hence the two checks at the end.
        HPS hps = WinGetPS(m_hwndClient);
        FONTMETRICS fm;
        std::memset(&fm, 0, sizeof fm);
        ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
        WinReleasePS(hps);
        m_cxChar = fm.lAveCharWidth;
        m_cyLine = fm.lMaxBaselineExt;
        m_cyDescender = fm.lMaxDescender;
        ASSERT_GT(m_cxChar, 0);
        ASSERT_GT(m_cyLine, 0);
    }

    // What one call of a drawing routine drew on the client.
    template <typename Draw> std::vector<Drawn> DrawnBy(Draw draw)
    {
        HPS hps = WinGetPS(m_hwndClient);
        // The record keeps growing, so its length before the call marks where this call's strings
        // begin. Tests can therefore draw several times without clearing anything between the
        // calls.
        size_t cBefore = os2pm::test::DrawnTexts().size();
        draw(hps);
        std::vector<Drawn> drawn;
        auto all = os2pm::test::DrawnTexts();
        for (size_t i = cBefore; i < all.size(); ++i) {
            EXPECT_EQ(all[i].hps, hps);
            drawn.push_back({all[i].text, all[i].x, all[i].y});
        }
        WinReleasePS(hps);
        return drawn;
    }

    // The baseline of a line as the routines compute it: half lines, 16-bit arithmetic.
    LONG Baseline(SHORT sLine, SHORT yBase) const
    {
        SHORT sProduct = static_cast<SHORT>(m_cyLine * sLine);
        return static_cast<SHORT>(yBase - sProduct / 2 + m_cyDescender);
    }

    testsupport::TempDir m_drive;
    HAB m_hab = 0;
    HWND m_hwndFrame = 0;
    HWND m_hwndClient = 0;
    LONG m_cxChar = 0;
    LONG m_cyLine = 0;
    LONG m_cyDescender = 0;
};

// GETFONTSIZES is deliberately not called here. Googletest runs the tests of a fixture in the
// order of definition unless told to shuffle, so this one stands before those that read the
// metrics. Both fields at x 0 and y at the plain base mean that width, height and descender are
// all still zero.
TEST_F(DrawingTest, BeforeTheMetricsAreReadEverythingStandsAtTheBase)
{
    char szText[] = "a\tb";
    auto drawn = DrawnBy([&](HPS hps) { DRAWATHLINE(hps, 4, szText, 8, 100); });
    EXPECT_EQ(drawn, (std::vector<Drawn>{{"a", 0, 100}, {"b", 0, 100}}));

    char szTitle[] = "Title";
    auto centred = DrawnBy([&](HPS hps) { DRAWATHLINECENTERED(hps, 6, szTitle, 300, 100); });
    ASSERT_EQ(centred.size(), 1u);
    // Only y is compared, because x also depends on the measured width of the text.
    EXPECT_EQ(centred[0].y, 100);
}

TEST_F(DrawingTest, GetFontSizesAnswersTheReleaseOfItsPresentationSpace)
{
    EXPECT_TRUE(GETFONTSIZES(m_hwndClient));
}

struct TabCase {
    const char *name;
    const char *text;
    USHORT cchTab;
    std::vector<std::pair<std::string, LONG>> fields; // text and x in average widths
};

// The first field starts in column 2. The next starts at ((column + length + 1) / tab + 1) * tab
// in whole numbers. For "abcde" with tab 8 that is (2 + 5 + 1) / 8 + 1 = 2 stops, column 16; for
// "a" with tab 1 it is (2 + 1 + 1) / 1 + 1 = 5.
const TabCase kTabCases[] = {
    {"no tab: one piece two widths in", "abc", 8, {{"abc", 2}}},
    {"column 3 + 1 moves to 8", "a\tb", 8, {{"a", 2}, {"b", 8}}},
    {"a field that ends on a stop moves a whole tab on", "abcde\tb", 8, {{"abcde", 2}, {"b", 16}}},
    {"two tabs draw an empty field", "a\t\tb", 8, {{"a", 2}, {"", 8}, {"b", 16}}},
    {"leading tab", "\tb", 4, {{"", 2}, {"b", 4}}},
    {"tab width 3", "ab\tc\td", 3, {{"ab", 2}, {"c", 6}, {"d", 9}}},
    {"tab width 1", "a\tb", 1, {{"a", 2}, {"b", 5}}},
    {"tab width 0 is taken as 1", "a\tb", 0, {{"a", 2}, {"b", 5}}},
    {"trailing tab", "a\t", 8, {{"a", 2}, {"", 8}}},
};

TEST_F(DrawingTest, TabbedFieldsLandOnTabStops)
{
    GETFONTSIZES(m_hwndClient);
    for (const auto &row : kTabCases) {
        // The routine takes a writable string, so it gets a copy and the table's literal stays out
        // of its reach.
        std::string text = row.text;
        auto drawn = DrawnBy([&](HPS hps) { DRAWATHLINE(hps, 0, text.data(), row.cchTab, 200); });
        std::vector<Drawn> expected;
        for (const auto &[field, columns] : row.fields)
            expected.push_back({field, columns * m_cxChar, Baseline(0, 200)});
        EXPECT_EQ(drawn, expected) << row.name;
    }
}

struct LineCase {
    const char *name;
    SHORT sLine;
    SHORT yBase;
};

// Odd line numbers exercise the halving, the negative one its sign, and 2000 the 16-bit product.
const LineCase kLineCases[] = {
    {"line 0 reaches down to the base", 0, 300},
    {"line 1 is half a line down", 1, 300},
    {"line 2", 2, 300},
    {"line 7", 7, 300},
    {"a negative line lies above", -3, 100},
    {"the product wraps in 16 bits", 2000, 10},
};

TEST_F(DrawingTest, LineNumbersCountHalfLines)
{
    GETFONTSIZES(m_hwndClient);
    // Both routines must put the same line on the same baseline, so each row goes through the two
    // of them.
    for (const auto &row : kLineCases) {
        char szText[] = "x";
        auto tabbed = DrawnBy([&](HPS hps) { DRAWATHLINE(hps, row.sLine, szText, 8, row.yBase); });
        auto centred = DrawnBy([&](HPS hps) { DRAWATHLINECENTERED(hps, row.sLine, szText, 100, row.yBase); });
        ASSERT_EQ(tabbed.size(), 1u) << row.name;
        ASSERT_EQ(centred.size(), 1u) << row.name;
        EXPECT_EQ(tabbed[0].y, Baseline(row.sLine, row.yBase)) << row.name;
        EXPECT_EQ(centred[0].y, Baseline(row.sLine, row.yBase)) << row.name;
    }

    char szText[] = "x";
    auto line0 = DrawnBy([&](HPS hps) { DRAWATHLINE(hps, 0, szText, 8, 300); });
    auto line2 = DrawnBy([&](HPS hps) { DRAWATHLINE(hps, 2, szText, 8, 300); });
    EXPECT_EQ(line0[0].y - line2[0].y, m_cyLine) << "lines 0 and 2 are one line height apart";
    EXPECT_EQ(line0[0].y, 300 + m_cyDescender);
}

struct CentreCase {
    const char *name;
    const char *text;
    SHORT cxWidth;
};

const CentreCase kCentreCases[] = {
    {"narrow text", "Hi", 400},
    {"odd leftover", "Synchronize", 301},
    {"text wider than the width starts left of 0", "A text that is much wider than ten", 10},
    {"empty text", "", 50},
};

TEST_F(DrawingTest, CentredTextSharesTheLeftoverWidth)
{
    GETFONTSIZES(m_hwndClient);
    for (const auto &row : kCentreCases) {
        std::string text = row.text;
        HPS hps = WinGetPS(m_hwndClient);
        POINTL aptl[TXTBOX_COUNT];
        // The width is measured with the same font before drawing, since the expected x depends on
        // it.
        ASSERT_TRUE(GpiQueryTextBox(hps, static_cast<LONG>(text.size()), text.data(), TXTBOX_COUNT, aptl));
        WinReleasePS(hps);
        LONG cxText = aptl[TXTBOX_BOTTOMRIGHT].x - aptl[TXTBOX_BOTTOMLEFT].x;

        LONG lResult = 0;
        auto drawn =
            DrawnBy([&](HPS hpsDraw) { lResult = DRAWATHLINECENTERED(hpsDraw, 0, text.data(), row.cxWidth, 50); });
        EXPECT_EQ(lResult, GPI_OK) << row.name;
        // An odd leftover loses its half pixel toward zero: a text 100 wide in 301 leaves 201 and
        // starts at 100. A text 35 wide in 10 leaves -25 and starts at -12.
        EXPECT_EQ(drawn, (std::vector<Drawn>{{text, (row.cxWidth - cxText) / 2, Baseline(0, 50)}})) << row.name;
        // Only a text wider than its space has to start left of 0, so the extra check is limited
        // to that case.
        if (cxText > row.cxWidth) {
            EXPECT_LT(drawn[0].x, 0) << row.name;
        }
    }
}

} // namespace
