// The widget of a dialog and the state that its template and its modal loop keep.
#pragma once

#include "pm_private.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QPainter>

namespace os2pm {

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget *parent) : QDialog(parent) {}
    ~DialogWidget() override
    {
        if (loop)
            loop->exit();
    }

    USHORT idDlg = 0;
    bool dismissed = false;
    USHORT result = 0;
    bool procSetFocus = false;
    HWND initialFocus = NULLHANDLE;
    QPoint templatePosition; // pixels, y upwards, relative to the owner's lower left corner
    QEventLoop *loop = nullptr;
    QPointer<QWidget> activeBefore; // the window that was active as the modal loop began
    bool drawsBorder = false; // a dialog border without a title bar, which no window manager draws
    ULONG frameFlags = 0;     // the template's frame creation flags

    void reject() override {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QDialog::paintEvent(event);
        if (!drawsBorder)
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Dark), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (const HWND hwnd = OwnHandle(this))
            WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    }

private:
    void PressDefault();
    void MoveInGroup(int step);
};

// The widget of a dialog's handle, or nullptr when the handle names no dialog.
inline DialogWidget *DialogOf(HWND hwnd)
{
    Window *window = Find(hwnd);
    if (!window || window->kind != Kind::Dialog)
        return nullptr;
    return static_cast<DialogWidget *>(window->widget.data());
}

} // namespace os2pm
