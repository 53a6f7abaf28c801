/*
 * Wraps a skin menu for markup, either the caller's menu or one the element creates itself, and
 * applies menu attributes to it. An owned menu is remembered so Release can delete it once the
 * element is gone.
 */
#include "markup/NmlMenu.h"

#include <algorithm>

#include "ui/SkinHelpers.h"
#include "ui/SkinMenu.h"

CNmlMenu* CNmlMenu::CreateInstance(IxSkinObject* pMenu) { return new CNmlMenu(pMenu); }

CNmlMenu::CNmlMenu(IxSkinObject* pMenu)
{
    if (pMenu == nullptr) {
        // Only a created menu is remembered; a menu passed in is never deleted here.
        m_pOwnMenu = new CxSkinMenu;
        pMenu = static_cast<CxSkinObject*>(m_pOwnMenu);
    }
    m_pSkinObject = pMenu;
}

CxSkinMenu* CNmlMenu::GetMenu() const { return dynamic_cast<CxSkinMenu*>(m_pSkinObject); }

void CNmlMenu::Release()
{
    // A menu made for a tag inside other markup has no owner to show it: it goes with its tag.
    CxSkinMenu* own = m_pOwnMenu;
    // The base Release deletes this object, so the owned menu pointer was read first.
    CNmlObject::Release();
    // Deleting null does nothing when the menu was passed in.
    delete own;
}

int CNmlMenu::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    CxSkinMenu* menu = GetMenu();
    // Non-menu skin objects and empty values report 0.
    if (menu == nullptr || value.empty()) return 0;
    if (name == L"Background") {
        menu->SetMenuBackgroundColor(ParseColor(value));
    } else if (name == L"Image.Background") {
        menu->SetMenuBackgroundImage(SkinPath(value));
    } else if (name == L"Margin.Background" || name == L"Margin.Item") {
        const RECT r = ParseRect(value);
        if (name == L"Margin.Background") {
            menu->SetBackgroundMargin(r.left, r.top, r.right, r.bottom);
        } else {
            menu->SetItemMargin(r.left, r.top, r.right, r.bottom);
        }
    } else if (name == L"MaxWidth") {
        menu->SetMaxWidth(NmlParseInt(value));
    } else if (name == L"DynamicWidth") {
        // Only "True" turns dynamic width on.
        menu->SetDynamicWidth(value == L"True" ? 1 : 0);
    } else if (name == L"TrackingAlign") {
        // Only the exact word "TOP" aligns above; any other value aligns to the right.
        menu->SetTrackingAlign(value == L"TOP" ? kAlignAbove : kAlignRight);
    } else if (name == L"TrackingOffset") {
        const POINT p = ParsePoint(value);
        menu->SetTrackingOffset(p.x, p.y);
    } else if (name == L"Opacity") {
        menu->SetTransparency(NmlOpacityToTransparency(value), FALSE);
    } else if (name == L"Border") {
        menu->SetBorderWidth(NmlParseInt(value));
    } else if (name == L"Border.Color") {
        menu->SetBorderColor(ParseColor(value));
    }
    // Names not listed above still report 1.
    return 1;
}
