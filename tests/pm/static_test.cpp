// Statics: texts as the template aligns and wraps them, group boxes, and texts set later.
#include <QGroupBox>
#include <QLabel>

#include <cstring>

#include "pm_fixture.h"

using namespace pmtest;
namespace t = os2pm::test;

namespace {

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
