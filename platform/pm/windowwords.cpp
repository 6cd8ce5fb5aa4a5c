// Window words: QWL_USER and the bytes that a window's class reserves for each of its windows.
#include "pm_private.h"

#include <cstring>

using namespace os2pm;

namespace {

// A value in the class's window words at a byte offset; FALSE when it does not lie inside them.
template <typename T>
bool StoreWord(Window *window, SHORT index, T value)
{
    if (index < 0 || static_cast<size_t>(index) + sizeof value > window->words.size())
        return false;
    std::memcpy(window->words.data() + index, &value, sizeof value);
    return true;
}

// The value at a byte offset of the window words, or 0 when it does not lie inside them.
template <typename T>
T LoadWord(const Window *window, SHORT index)
{
    T value{};
    if (index >= 0 && static_cast<size_t>(index) + sizeof value <= window->words.size())
        std::memcpy(&value, window->words.data() + index, sizeof value);
    return value;
}

} // namespace

/* Window words. QWL_USER is pointer-sized here: WinSetWindowULong stores its value
   zero-extended and WinQueryWindowULong answers its low 32 bits, while WinSetWindowPtr and
   WinQueryWindowPtr keep a whole pointer. Other indexes are byte offsets into the class's
   window words. */
BOOL APIENTRY WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    if (index == QWL_USER) {
        window->user = ul;
        return TRUE;
    }
    return StoreWord(window, index, ul) ? TRUE : FALSE;
}

/* Reads a 32-bit window word; QWL_USER answers its low 32 bits. */
ULONG APIENTRY WinQueryWindowULong(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return 0;
    if (index == QWL_USER)
        return static_cast<ULONG>(window->user);
    return LoadWord<ULONG>(window, index);
}

/* Keeps a whole pointer in QWL_USER or in the class's window words. */
BOOL APIENTRY WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p)
{
    Window *window = Find(hwnd);
    if (!window)
        return FALSE;
    if (index == QWL_USER) {
        window->user = reinterpret_cast<uintptr_t>(p);
        return TRUE;
    }
    return StoreWord(window, index, p) ? TRUE : FALSE;
}

/* Reads a pointer kept with WinSetWindowPtr. */
PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return nullptr;
    if (index == QWL_USER)
        return reinterpret_cast<PVOID>(window->user);
    return LoadWord<PVOID>(window, index);
}

/* Reads a 16-bit window word; QWS_ID answers the window's id, QWL_USER its low 16 bits. */
USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, SHORT index)
{
    Window *window = Find(hwnd);
    if (!window)
        return 0;
    if (index == QWS_ID)
        return window->id;
    if (index == QWL_USER)
        return static_cast<USHORT>(window->user);
    return LoadWord<USHORT>(window, index);
}
