// Menus of frames: the menu bar built from a module's menu resource (its separators drawn),
// its items' attributes, and the commands its items send.
#include "pm_private.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <map>

namespace os2pm {
namespace {

class MenuBarWidget : public QMenuBar {
public:
    struct Item {
        QAction *action = nullptr;
        USHORT style = 0;
        USHORT parentId = 0; // the submenu item that holds it; 0 on the bar
        bool topLevel = false;
        bool checked = false;
        std::string text; // cp437, with its "~"
    };

    explicit MenuBarWidget(QWidget *parent, HWND frame) : QMenuBar(parent), hwndFrame(frame) {}

    Item *FindItem(USHORT id, bool includeSubmenus)
    {
        auto it = items.find(id);
        if (it == items.end() || (!includeSubmenus && !it->second.topLevel))
            return nullptr;
        return &it->second;
    }

    HWND hwndFrame;
    std::map<USHORT, Item> items;
    USHORT topLevelCount = 0;

protected:
    // The toolkit lays a separator of the bar out as nothing and draws nothing for it; the
    // platform draws it as a vertical line in the gap between the items on either side.
    void paintEvent(QPaintEvent *event) override
    {
        QMenuBar::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        const QList<QAction *> all = actions();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!all[i]->isSeparator())
                continue;
            const QRect before = ItemRect(all, i, -1);
            const QRect after = ItemRect(all, i, 1);
            if (after.isEmpty())
                continue;
            const int x = before.isEmpty() ? after.left() : (before.right() + after.left() + 1) / 2;
            const int margin = after.height() / 5;
            painter.drawLine(x, after.top() + margin, x, after.bottom() - margin);
        }
    }

private:
    // The nearest shown item on one side of a separator.
    QRect ItemRect(const QList<QAction *> &all, qsizetype separator, int step) const
    {
        for (qsizetype i = separator + step; i >= 0 && i < all.size(); i += step)
            if (!all[i]->isSeparator() && all[i]->isVisible())
                return actionGeometry(all[i]);
        return QRect();
    }
};

// Sends the item's message to the frame's client: WM_HELP for MIS_HELP items, WM_SYSCOMMAND
// for MIS_SYSCOMMAND, WM_COMMAND for the rest.
void Activate(HWND hwndFrame, USHORT id, USHORT style)
{
    HWND target = hwndFrame;
    if (Window *client = FindChild(hwndFrame, FID_CLIENT))
        target = client->hwnd;
    const USHORT msg = (style & MIS_HELP) ? WM_HELP : (style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
    WinSendMsg(target, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

// Makes (or, for a submenu, takes) the action of an item and keeps the item by its id.
QAction *MakeAction(MenuBarWidget *bar, const MENUITEMDEF &def, USHORT parentId, bool topLevel,
                    QAction *existing = nullptr)
{
    QAction *action = existing ? existing : new QAction(MnemonicText(def.pszText), bar);
    action->setEnabled(!(def.afAttribute & MIA_DISABLED));
    MenuBarWidget::Item item;
    item.action = action;
    item.style = def.afStyle;
    item.parentId = parentId;
    item.topLevel = topLevel;
    item.checked = (def.afAttribute & MIA_CHECKED) != 0;
    item.text = def.pszText ? def.pszText : "";
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    const USHORT id = def.id;
    const USHORT style = def.afStyle;
    const HWND frame = bar->hwndFrame;
    QObject::connect(action, &QAction::triggered, action, [bar, action, id, style, frame] {
        // The platform's items keep their check mark until the program changes it.
        if (MenuBarWidget::Item *self = bar->FindItem(id, true); self && self->action == action)
            action->setChecked(self->checked);
        Activate(frame, id, style);
    });
    bar->items.emplace(id, item);
    return action;
}

void FillMenu(MenuBarWidget *bar, QMenu *menu, const MENUITEMDEF *items, USHORT count, USHORT parentId)
{
    for (USHORT i = 0; i < count; ++i) {
        const MENUITEMDEF &def = items[i];
        if (def.afStyle & MIS_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if ((def.afStyle & MIS_SUBMENU) && def.pSubmenu) {
            auto *sub = new QMenu(MnemonicText(def.pszText), menu);
            MakeAction(bar, def, parentId, false, sub->menuAction());
            menu->addMenu(sub);
            FillMenu(bar, sub, def.pSubmenu, def.cSubmenu, def.id);
            continue;
        }
        menu->addAction(MakeAction(bar, def, parentId, false));
    }
}

MenuBarWidget *BarOf(HWND hwndMenu)
{
    Window *window = Find(hwndMenu);
    if (!window || window->kind != Kind::Menu)
        return nullptr;
    return static_cast<MenuBarWidget *>(window->widget.data());
}

} // namespace

QWidget *BuildMenuBar(QWidget *frame, const MENUDEF *menu, HWND hwndFrame)
{
    auto *bar = new MenuBarWidget(frame, hwndFrame);
    bar->setNativeMenuBar(false);
    std::vector<const MENUITEMDEF *> buttons;
    for (USHORT i = 0; i < menu->cItems; ++i) {
        const MENUITEMDEF &def = menu->pItems[i];
        ++bar->topLevelCount;
        if (def.afStyle & MIS_BUTTONSEPARATOR) {
            // Menu buttons stand last on the bar, after a separator.
            buttons.push_back(&def);
            continue;
        }
        if (def.afStyle & MIS_SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        if ((def.afStyle & MIS_SUBMENU) && def.pSubmenu) {
            auto *sub = new QMenu(MnemonicText(def.pszText), bar);
            MakeAction(bar, def, 0, true, sub->menuAction());
            bar->addMenu(sub);
            FillMenu(bar, sub, def.pSubmenu, def.cSubmenu, def.id);
            continue;
        }
        bar->addAction(MakeAction(bar, def, 0, true));
    }
    if (!buttons.empty()) {
        bar->addSeparator();
        for (const MENUITEMDEF *def : buttons)
            bar->addAction(MakeAction(bar, *def, 0, true));
    }
    return bar;
}

bool HelpItemOf(HWND hwndMenu, USHORT &id)
{
    id = 0;
    MenuBarWidget *bar = BarOf(hwndMenu);
    if (!bar)
        return true;
    for (auto &[itemId, item] : bar->items) {
        if (!(item.style & MIS_HELP))
            continue;
        id = itemId;
        return item.action->isEnabled();
    }
    return true;
}

bool TriggerMenuItem(HWND hwndMenu, USHORT id)
{
    MenuBarWidget *bar = BarOf(hwndMenu);
    if (!bar || !bar->isEnabled() || !bar->window()->isEnabled() || IsBlocked(bar))
        return false;
    MenuBarWidget::Item *item = bar->FindItem(id, true);
    if (!item || item->action->menu())
        return false;
    // A click reaches an item only through every submenu above it.
    for (MenuBarWidget::Item *up = item; up; up = up->parentId ? bar->FindItem(up->parentId, true) : nullptr) {
        if (!up->action->isEnabled())
            return false;
    }
    item->action->trigger();
    return true;
}

/* The menu's procedure. MM_SETITEMATTR (mp1 = MPFROM2SHORT(id, fIncludeSubmenus), mp2 =
   MPFROM2SHORT(mask, value)) sets MIA_DISABLED and MIA_CHECKED and answers TRUE when the item
   was found; MM_QUERYITEMATTR answers the attributes under the mask; MM_QUERYITEMCOUNT the
   items of the bar; MM_QUERYITEMTEXT (mp1 = MPFROM2SHORT(id, cchMax)) copies the item's text,
   cut and terminated, and answers its length; MM_SETITEMTEXT replaces it. */
MRESULT EXPENTRY MenuProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    MenuBarWidget *bar = BarOf(hwnd);
    if (!bar)
        return MRESULT(0);
    switch (msg) {
    case MM_SETITEMATTR: {
        MenuBarWidget::Item *item = bar->FindItem(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
        if (!item)
            return MRFROMSHORT(FALSE);
        const USHORT mask = SHORT1FROMMP(mp2);
        const USHORT value = SHORT2FROMMP(mp2);
        if (mask & MIA_DISABLED)
            item->action->setEnabled(!(value & MIA_DISABLED));
        if (mask & MIA_CHECKED) {
            item->checked = (value & MIA_CHECKED) != 0;
            item->action->setCheckable(item->checked || item->action->isCheckable());
            item->action->setChecked(item->checked);
        }
        return MRFROMSHORT(TRUE);
    }
    case MM_QUERYITEMATTR: {
        MenuBarWidget::Item *item = bar->FindItem(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
        if (!item)
            return MRFROMSHORT(0);
        USHORT attributes = 0;
        if (!item->action->isEnabled())
            attributes |= MIA_DISABLED;
        if (item->checked)
            attributes |= MIA_CHECKED;
        return MRFROMSHORT(attributes & SHORT1FROMMP(mp2));
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(bar->topLevelCount);
    case MM_QUERYITEMTEXT: {
        MenuBarWidget::Item *item = bar->FindItem(SHORT1FROMMP(mp1), true);
        if (!item)
            return MRFROMSHORT(0);
        return MRFROMSHORT(CopyOut(item->text, static_cast<PCH>(mp2), SHORT2FROMMP(mp1)));
    }
    case MM_SETITEMTEXT: {
        MenuBarWidget::Item *item = bar->FindItem(SHORT1FROMMP(mp1), true);
        if (!item)
            return MRFROMSHORT(FALSE);
        item->text = mp2 ? static_cast<const char *>(mp2) : "";
        item->action->setText(MnemonicText(item->text.c_str()));
        return MRFROMSHORT(TRUE);
    }
    default:
        return MRESULT(0);
    }
}

} // namespace os2pm
