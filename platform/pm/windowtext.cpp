// Window texts: a frame's or dialog's title and a control's text, set and read in code page 437.
#include "pm_private.h"

namespace os2pm {
namespace {

// The text that a window shows now (an entry field's as typed).
std::string CurrentText(const Window &window)
{
    if (window.kind == Kind::EntryField && window.widget)
        return EntryFieldText(window.widget);
    if (window.kind == Kind::TitleBar) {
        // The title bar shows its frame's text.
        Window *frame = Find(window.parent);
        return frame ? frame->text : window.text;
    }
    return window.text;
}

} // namespace

void ApplyText(Window &window)
{
    switch (window.kind) {
    case Kind::Frame:
    case Kind::Dialog:
    case Kind::TitleBar:
        SetTitle(window, window.text);
        break;
    case Kind::EntryField:
        SetEntryFieldText(window.widget, window.text);
        break;
    case Kind::Button:
        SetButtonText(window.widget, window.text);
        break;
    case Kind::Static:
        SetStaticText(window.widget, window.text);
        break;
    case Kind::Client:
    case Kind::ListBox:
    case Kind::ScrollBar:
    case Kind::Menu:
        break;
    }
}

} // namespace os2pm

using namespace os2pm;

/* Sets a window's text: a frame's or dialog's title, a control's text. Texts are code page 437. */
BOOL APIENTRY WinSetWindowText(HWND hwnd, PSZ pszText)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    const std::string text = pszText ? pszText : "";
    if (window->kind == Kind::TitleBar) {
        Window *frame = Find(window->parent);
        if (!frame)
            return FALSE;
        frame->text = text;
        ApplyText(*frame);
        return TRUE;
    }
    window->text = text;
    ApplyText(*window);
    return TRUE;
}

/* Copies a window's text into the buffer: at most cchBufferMax - 1 bytes and a NUL, so a long
   text arrives cut. Answers the bytes copied. */
SHORT APIENTRY WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer)
{
    Window *window = Find(hwnd);
    if (!window) {
        CopyOut(std::string(), pchBuffer, cchBufferMax);
        return 0;
    }
    return static_cast<SHORT>(CopyOut(CurrentText(*window), pchBuffer, cchBufferMax));
}
