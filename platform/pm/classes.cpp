// Window classes: the public classes that the layer builds and the classes a program registers.
#include "pm_private.h"

#include <map>

namespace os2pm {
namespace {

struct ClassInfo {
    PFNWP proc;
    ULONG style;
    USHORT cbWindowData;
};

// Registered classes by name: the window thread only (registration and creation), no lock.
std::map<std::string, ClassInfo> g_classes;

// A public class that WinCreateWindow builds: its kind, its procedure and its widget.
struct PublicClass {
    PSZ name;
    Kind kind;
    PFNWP proc;
    QWidget *(*create)(QWidget *parent, ULONG style, const char *text, HMODULE hmod);
};

// Fixed when the library loads; read by creation on the window thread.
const PublicClass kPublicClasses[] = {
    {WC_LISTBOX, Kind::ListBox, ListBoxProc,
     [](QWidget *parent, ULONG style, const char *, HMODULE) { return CreateListBox(parent, style); }},
    {WC_ENTRYFIELD, Kind::EntryField, EntryFieldProc,
     [](QWidget *parent, ULONG style, const char *, HMODULE) { return CreateEntryField(parent, style); }},
    {WC_BUTTON, Kind::Button, ButtonProc,
     [](QWidget *parent, ULONG style, const char *text, HMODULE) { return CreateButton(parent, style, text); }},
    {WC_STATIC, Kind::Static, StaticProc, CreateStatic},
    {WC_SCROLLBAR, Kind::ScrollBar, ScrollBarProc,
     [](QWidget *parent, ULONG style, const char *, HMODULE) { return CreateScrollBar(parent, style); }},
};

} // namespace

QWidget *CreateWidgetOfClass(Window &window, PSZ pszClass, QWidget *parentWidget, ULONG flStyle, const char *text,
                             HMODULE hmod)
{
    for (const PublicClass &publicClass : kPublicClasses) {
        if (pszClass == publicClass.name) {
            window.kind = publicClass.kind;
            window.proc = publicClass.proc;
            return publicClass.create(parentWidget, flStyle, text, hmod);
        }
    }
    return TakeRegisteredClass(window, pszClass) ? CreateClientWidget(parentWidget) : nullptr;
}

bool TakeRegisteredClass(Window &window, PSZ pszClass)
{
    // Frames come from WinCreateStdWindow and dialogs from their templates; every other
    // public class number is not offered here.
    if ((reinterpret_cast<uintptr_t>(pszClass) >> 16) == 0xFFFF)
        return false;
    auto it = g_classes.find(pszClass);
    if (it == g_classes.end())
        return false;
    window.kind = Kind::Client;
    window.className = pszClass;
    window.proc = it->second.proc;
    window.words.assign(it->second.cbWindowData, 0);
    return true;
}

} // namespace os2pm

using namespace os2pm;

/* Registers a window class for this process. A name registered again takes the new
   procedure and style, as the later registration is the one the program means. */
BOOL APIENTRY WinRegisterClass(HAB, PSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData)
{
    if (!pszClassName || !pfnWndProc || (reinterpret_cast<uintptr_t>(pszClassName) >> 16) == 0xFFFF)
        return FALSE;
    g_classes[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}
