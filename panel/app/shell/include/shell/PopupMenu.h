#pragma once
// The popup menus that handlers open from a markup file of the skin (the jack menus, the
// text-box menu): created as a popup of the owner window, released whole when destroyed.
#include <string>

class CWnd;
class CxSkinMenu;

// Creates the menu's window (popup template, owned by parent) and loads its items from
// "<skin folder><markupName>.nml" with the window transparency of the settings; FALSE when
// the markup does not load.
bool LoadPopupMenu(CxSkinMenu& menu, CWnd* pParent, const std::wstring& markupName);
// Destroys the menu's window, then the menu, and clears the pointer.
void DestroyPopupMenu(CxSkinMenu*& pMenu);
