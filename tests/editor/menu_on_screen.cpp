#include "editor/menu_on_screen.h"

#include <cstring>

#include "editor/editor_window.h"

namespace {
BOOL CALLBACK findShownMenu(HWND window, LPARAM found) {
    char name[16] = {0};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32768") != 0 || !IsWindowVisible(window)) return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

// Hidden menu windows of earlier menus may stand before the one on the screen.
HMENU shownMenu() {
    HWND found = shownMenuWindow();
    return found ? (HMENU)SendMessageA(found, MN_GETHMENU, 0, 0) : nullptr;
}
}  // namespace

HWND shownMenuWindow() {
    HWND found = nullptr;
    EnumWindows(findShownMenu, (LPARAM)&found);
    return found;
}

std::vector<MenuEntry> waitForMenu() {
    std::vector<MenuEntry> entries;
    HMENU menu = nullptr;
    // The menu's window may show before it answers with its items.
    waitUntil([&] {
        menu = shownMenu();
        return menu && GetMenuItemCount(menu) > 0;
    }, 10000);
    if (!menu) return entries;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++) {
        char text[256] = {0};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        entries.push_back({text, (GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) != 0});
    }
    return entries;
}

int litMenuItem() {
    HMENU menu = shownMenu();
    for (int i = 0, n = menu ? GetMenuItemCount(menu) : 0; i < n; i++)
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) return i;
    return -1;
}

namespace {
POINT besideMenu(int y) {
    RECT r = {0, 0, 0, 0};
    GetWindowRect(shownMenuWindow(), &r);
    // Right of the menu, or left of it where the right lies off the screen.
    return {r.right + 10 < GetSystemMetrics(SM_CXSCREEN) ? r.right + 10 : r.left - 10, y};
}
}  // namespace

bool pressOpeningMenu(int screenX, int screenY) {
    mouseInputAt(screenX, screenY);
    mouseInputAt(screenX, screenY, MOUSEEVENTF_LEFTDOWN);
    bool shown = !waitForMenu().empty();
    POINT up = shown ? besideMenu(screenY) : POINT{screenX, screenY};
    if (shown) mouseInputAt(up.x, up.y);
    mouseInputAt(up.x, up.y, MOUSEEVENTF_LEFTUP);
    waitInputTaken();
    return shown && shownMenuWindow() != nullptr;
}

void movePointerOffMenu() {
    POINT now;
    GetCursorPos(&now);
    POINT p = besideMenu(now.y);
    mouseInputAt(p.x, p.y);
    waitInputTaken();
}

void menuKey(WORD key) {
    sendKey(key, true);
    sendKey(key, false);
    waitInputTaken();
}

bool chooseMenuItem(int item) {
    HMENU menu = shownMenu();
    int count = menu ? GetMenuItemCount(menu) : 0;
    if (item < 0 || item >= count) return false;
    // Down until the item is lit (a stray pointer report may have lit another), then Enter.
    for (int tries = 0; tries < 3 * count && litMenuItem() != item; tries++) menuKey(VK_DOWN);
    if (litMenuItem() != item) return false;
    menuKey(VK_RETURN);
    return waitForMenuGone();
}

bool waitForMenuGone() {
    return waitUntil([] { return shownMenuWindow() == nullptr; }, 10000);
}
