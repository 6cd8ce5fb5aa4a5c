// Message boxes and alarms.
#include "pm_private.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>

#include <map>
#include <vector>

namespace os2pm {
namespace {

struct ButtonSpec {
    USHORT mbid;
    const char *text;
    QMessageBox::ButtonRole role;
};

// The buttons of a style, in the order shown; the first is what a test box without a
// handler answers. Escape answers Cancel, else No, else the only button; a box of Abort,
// Retry and Ignore gives Escape no answer at all, so it never aborts by accident.
std::vector<ButtonSpec> ButtonsOf(USHORT style)
{
    const ButtonSpec ok{MBID_OK, "OK", QMessageBox::AcceptRole};
    const ButtonSpec cancel{MBID_CANCEL, "Cancel", QMessageBox::RejectRole};
    const ButtonSpec yes{MBID_YES, "&Yes", QMessageBox::YesRole};
    const ButtonSpec no{MBID_NO, "&No", QMessageBox::NoRole};
    const ButtonSpec retry{MBID_RETRY, "&Retry", QMessageBox::ActionRole};
    const ButtonSpec abort{MBID_ABORT, "&Abort", QMessageBox::ActionRole};
    const ButtonSpec ignore{MBID_IGNORE, "&Ignore", QMessageBox::ActionRole};
    const ButtonSpec enter{MBID_ENTER, "Enter", QMessageBox::AcceptRole};
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNO:
        return {yes, no};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_CANCEL:
        return {cancel};
    case MB_ENTER:
        return {enter};
    case MB_ENTERCANCEL:
        return {enter, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon IconOf(USHORT style)
{
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    case MB_ICONHAND:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

// A message box as the platform shows it: wide enough for its caption with the window
// manager's title bar controls beside it, and centred over its owner's frame, or the
// screen's middle for a box of the desktop, wholly on the screen.
class BoxWidget : public QMessageBox {
public:
    BoxWidget(QWidget *ownerWindow) : QMessageBox(ownerWindow), m_owner(ownerWindow) {}

    // Call once the caption, text, icon and buttons are set: the toolkit builds its layout
    // anew when those change.
    void ReserveCaptionWidth()
    {
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!grid)
            return;
        QFont titleFont = font();
        titleFont.setBold(true);
        const QFontMetrics metrics(titleFont);
        // Room for the title bar's icon and up to three buttons, each about a line high.
        const int controls = 6 * metrics.height();
        const int width = metrics.horizontalAdvance(windowTitle()) + controls;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }

protected:
    // The toolkit fixes the box's size as it is shown; the box is placed once that is known
    // and before the window system maps it.
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        QRect over;
        QMargins border;
        if (m_owner) {
            over = m_owner->frameGeometry();
            const QRect inner = m_owner->geometry();
            // The window manager frames the box as it frames its owner.
            border = QMargins(inner.left() - over.left(), inner.top() - over.top(), over.right() - inner.right(),
                              over.bottom() - inner.bottom());
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            over = screen->availableGeometry();
        }
        const QSize frame = size().grownBy(border);
        const QPoint topLeft(over.center().x() + 1 - frame.width() / 2, over.center().y() + 1 - frame.height() / 2);
        move(KeepOnScreen(topLeft, frame));
    }

private:
    QPointer<QWidget> m_owner;
};

// The message boxes opened, the last opened last: the window thread only, no lock.
std::vector<QPointer<BoxWidget>> g_openBoxes;

} // namespace

QWidget *OpenMessageBox()
{
    while (!g_openBoxes.empty() && !g_openBoxes.back())
        g_openBoxes.pop_back();
    for (auto it = g_openBoxes.rbegin(); it != g_openBoxes.rend(); ++it)
        if (*it && (*it)->isVisible())
            return it->data();
    return nullptr;
}

} // namespace os2pm

using namespace os2pm;

/* Shows a modal message box owned by hwndOwner and answers the MBID_* of the button that
   closed it. The style chooses the buttons (MB_OK, MB_YESNO, ...), the icon and the default
   button; "\n" in the text breaks the line. The box is wide enough for its caption and stands
   centred over its owner's frame (the screen's middle for a box of the desktop), wholly on the
   screen. No other window takes input while it is open;
   posted messages are handled meanwhile. MB_HELP adds a Help button that sends WM_HELP to the
   owner and leaves the box open. In test mode the next queued handler answers the box, or,
   with none queued, the first button answers it without the box being shown. */
USHORT APIENTRY WinMessageBox(HWND, HWND hwndOwner, PSZ pszText, PSZ pszCaption, USHORT, USHORT flStyle)
{
    if (!Initialized() || !ToolkitWindows())
        return MBID_ERROR;
    const std::vector<ButtonSpec> specs = ButtonsOf(flStyle);
    test::MessageBoxRecord record{hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle, 0};
    size_t slot = 0;
    std::function<USHORT(const test::MessageBoxRecord &)> handler;
    if (TestMode()) {
        slot = RecordMessageBox(record);
        if (!TakeMessageBoxHandler(handler)) {
            SetMessageBoxAnswer(slot, specs.front().mbid);
            return specs.front().mbid;
        }
    }

    QWidget *owner = WidgetOf(hwndOwner);
    QPointer<BoxWidget> box = new BoxWidget(owner ? owner->window() : nullptr);
    box->setWindowTitle(FromCp437(record.caption.c_str()));
    box->setTextFormat(Qt::PlainText);
    box->setText(FromCp437(record.text.c_str()));
    box->setIcon(IconOf(flStyle));
    std::map<QAbstractButton *, USHORT> answers;
    std::vector<QPushButton *> shown;
    QPushButton *escape = nullptr;
    for (const ButtonSpec &spec : specs) {
        QPushButton *button = box->addButton(QString::fromLatin1(spec.text), spec.role);
        answers[button] = spec.mbid;
        shown.push_back(button);
        if (spec.mbid == MBID_CANCEL || (spec.mbid == MBID_NO && !escape))
            escape = button;
    }
    if (!escape && specs.size() == 1)
        escape = shown.front();
    if (escape)
        box->setEscapeButton(escape);
    if (flStyle & MB_HELP) {
        QPushButton *help = box->addButton(QStringLiteral("Help"), QMessageBox::HelpRole);
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, help, [hwndOwner] {
            WinSendMsg(hwndOwner, WM_HELP, MPFROMSHORT(MBID_HELP), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
    }
    const size_t defaultIndex = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
    box->setDefaultButton(shown[std::min(defaultIndex, shown.size() - 1)]);
    box->setWindowModality(Qt::ApplicationModal);
    box->ReserveCaptionWidth();
    // A box has a title bar and is moved by it; it ends through its buttons only.
    SetFrameControls(box, FCF_TITLEBAR);

    USHORT answer = MBID_ERROR;
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::buttonClicked, &loop, [&](QAbstractButton *button) {
        auto it = answers.find(button);
        if (it != answers.end() && answer == MBID_ERROR) {
            answer = it->second;
            loop.exit();
        }
    });
    QObject::connect(box, &QDialog::finished, &loop, [&] {
        if (answer == MBID_ERROR) {
            auto it = answers.find(box->clickedButton());
            answer = it != answers.end() ? it->second : (escape ? answers[escape] : MBID_ERROR);
        }
        loop.exit();
    });
    if (handler) {
        QTimer::singleShot(0, &loop, [&] {
            const USHORT given = handler(record);
            if (answer == MBID_ERROR)
                answer = given;
            loop.exit();
        });
    }
    g_openBoxes.push_back(box);
    const QPointer<QWidget> activeBefore = QApplication::activeWindow();
    box->show();
    EnterNestedLoop();
    loop.exec();
    LeaveNestedLoop();
    if (box) {
        HideModal(box, activeBefore);
        box->deleteLater();
    }
    if (TestMode())
        SetMessageBoxAnswer(slot, answer);
    return answer;
}

/* Sounds an alarm (WA_WARNING, WA_NOTE, WA_ERROR); in test mode it is recorded instead. A
   layer started for object windows only has no sound and answers FALSE. */
BOOL APIENTRY WinAlarm(HWND, USHORT rgfType)
{
    if (TestMode())
        RecordAlarm(rgfType);
    else if (ToolkitWindows())
        QApplication::beep();
    else
        return FALSE;
    return TRUE;
}
