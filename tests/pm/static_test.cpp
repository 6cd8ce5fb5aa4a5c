// Statics: texts as the template aligns and wraps them, group boxes, and texts set later.
#include <QGroupBox>
#include <QLabel>

#include <cstring>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

// Checks static controls from both sides: the window calls set and query a control's text by its
// handle, and the Qt widget that WidgetFor finds behind that handle shows what became of it. Each
// test registers its checks with OnDialog and then opens ID_DIALOG with WinDlgBox, so the checks
// run while the dialog is up. The callback has to be in place before WinDlgBox is called, and it
// ends by dismissing the dialog.
class StaticTest : public PmTest {};

} // namespace

TEST_F(StaticTest, TextsShowAsTheTemplateSaysAndChangeWhenSet)
{
    t::OnDialog([](HWND dlg, USHORT) {
        auto *label = qobject_cast<QLabel *>(WidgetFor(WinWindowFromID(dlg, ID_TEXT)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Centred text that is long enough to wrap"));
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(label->alignment() & Qt::AlignTop);
        EXPECT_TRUE(label->wordWrap());

        // The bytes 0x84 and 0x94 are a-umlaut and o-umlaut in code page 437, while the label
        // holds Unicode. Setting the text therefore has to convert it, and the query below has to
        // give back the same five bytes: C, colon, backslash and the two letters, with the
        // terminator not counted.
        ASSERT_TRUE(WinSetDlgItemText(dlg, ID_TEXT, const_cast<PSZ>("C:\\\x84\x94")));
        EXPECT_EQ(label->text(), QString::fromUtf8("C:\\\xC3\xA4\xC3\xB6"));
        char text[16];
        EXPECT_EQ(WinQueryDlgItemText(dlg, ID_TEXT, sizeof text, text), 5);
        EXPECT_STREQ(text, "C:\\\x84\x94");

        auto *box = qobject_cast<QGroupBox *>(WidgetFor(WinWindowFromID(dlg, ID_GROUPBOX)));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), QStringLiteral("Options"));
        WinSetDlgItemText(dlg, ID_GROUPBOX, const_cast<PSZ>("Set Options"));
        EXPECT_EQ(box->title(), QStringLiteral("Set Options"));
        EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the buttons it frames";

        auto *icon = qobject_cast<QLabel *>(WidgetFor(WinWindowFromID(dlg, ID_ICONSTATIC)));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull()) << "#256 names the program's icon";
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}

TEST_F(StaticTest, APathTooLongForItsFieldShowsItsBeginningAndItsEnd)
{
    const std::string longPath = "C:\\PROJECTS\\CUSTOMERS\\NORTHWIND\\ARCHIVE\\2023\\REPORTS\\QUARTERLY";
    struct Row {
        const char *name;
        std::string text;
        bool path;      // marked with Os2ShowAsPath
        bool shortened; // shown with "..." and the whole text as the tooltip
    } const rows[] = {
        {"a path that fits", "C:\\DATA", true, false},
        {"a path too long", longPath, true, true},
        {"a path one longer", longPath + "X", true, true},
        {"any other text too long is shown whole and clipped", longPath, false, false},
    };
    t::OnDialog([&](HWND dlg, USHORT) {
        for (const Row &row : rows) {
            const HWND hwnd = WinCreateWindow(dlg, WC_STATIC, const_cast<PSZ>(""), SS_TEXT | WS_VISIBLE, 4, 4, 120, 8,
                                              dlg, HWND_TOP, 200, nullptr, nullptr);
            ASSERT_NE(hwnd, 0u) << row.name;
            // The mark is set while the text is still empty, so the shortening has to happen when
            // the text arrives below.
            if (row.path)
                EXPECT_TRUE(Os2ShowAsPath(hwnd)) << row.name;
            WinSetWindowText(hwnd, const_cast<PSZ>(row.text.c_str()));
            auto *label = qobject_cast<QLabel *>(WidgetFor(hwnd));
            ASSERT_NE(label, nullptr) << row.name;
            const QString whole = QString::fromLatin1(row.text.c_str());
            const QString shown = label->text();
            // The longest row has 63 characters, 62 of longPath and the added X, so this buffer is
            // never the reason for a cut text.
            char text[128];
            WinQueryWindowText(hwnd, sizeof text, text);
            EXPECT_EQ(text, row.text) << row.name << ": the control's text stays whole";
            if (row.shortened) {
                const qsizetype dots = shown.indexOf(QStringLiteral("..."));
                // Greater than 0 covers two cases: the dots are present, as indexOf gives -1
                // without them, and at least one character of the beginning stands before them.
                ASSERT_GT(dots, 0) << row.name;
                EXPECT_TRUE(whole.startsWith(shown.left(dots))) << row.name;
                // Skips the three dots: were C:\DA...TA shown, dots would be 5 and the rest from 8
                // on would be TA.
                EXPECT_TRUE(whole.endsWith(shown.mid(dots + 3))) << row.name;
                EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << row.name;
                EXPECT_EQ(label->toolTip(), whole) << row.name;
            } else {
                EXPECT_EQ(shown, whole) << row.name;
                EXPECT_TRUE(label->toolTip().isEmpty()) << row.name;
            }
            WinDestroyWindow(hwnd);
        }
        EXPECT_FALSE(Os2ShowAsPath(WinWindowFromID(dlg, ID_GROUPBOX))) << "a group box is no text";
        WinDismissDlg(dlg, 0);
    });
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, LogDlgProc, 0, ID_DIALOG, nullptr);
}
