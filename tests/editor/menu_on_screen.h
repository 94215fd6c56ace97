// The pop-up menu on the screen, for gestures of the editor tests: its entries as the
// system shows them, and an item taken with the keys.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct MenuEntry {
    std::string text;
    bool greyed;
};
// The pop-up menu window on the screen, or null.
HWND shownMenuWindow();
// Waits for a pop-up menu on the screen and reads its entries; empty when none came.
std::vector<MenuEntry> waitForMenu();
// The position of the lit item of the menu on the screen, -1 for none.
int litMenuItem();
// Presses at the screen point for a control whose menu opens on the press, waits for the
// menu, and lets the button up beside the menu. wine lights the item under a pointer that
// the X server reports as moved into the opened menu, and a release over the lit item takes
// it: the release comes where no item is. Returns whether the menu is on the screen.
bool pressOpeningMenu(int screenX, int screenY);
// Moves the pointer beside the menu on the screen, where no item lies.
void movePointerOffMenu();
// A key pressed into the menu (or whatever has the keyboard), taken before it returns.
void menuKey(WORD key);
// Lights the item of the menu on the screen with Down keys and takes it with Enter; false
// when there is no such menu or item.
bool chooseMenuItem(int item);
// Waits until no pop-up menu is on the screen.
bool waitForMenuGone();
