/*
 * Wraps one skin menu item for markup. The constructor makes the item, SetAttribute configures it,
 * and CreateControl adds it to the parent element's menu once. Until it is joined the element owns
 * the item, and Release deletes it. After joining, m_bJoined stops Release from deleting it and
 * stops CreateControl from adding it again. Names with a "Normal." or "Over." prefix go to
 * SetStateAttribute for state 0 or 1.
 */
#include "markup/NmlMenuItem.h"

#include <cwchar>

#include "ui/SkinControlsException.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinMenu.h"

namespace {

constexpr wchar_t kNormalPrefix[] = L"Normal.";
constexpr wchar_t kOverPrefix[] = L"Over.";

// rfind starting at index 0 only matches at the start, which makes this a prefix test.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CNmlMenuItem::CNmlMenuItem() { m_pSkinObject = static_cast<CxSkinObject*>(new CxSkinMenuItem); }

CxSkinMenuItem* CNmlMenuItem::GetItem() const { return dynamic_cast<CxSkinMenuItem*>(m_pSkinObject); }

void CNmlMenuItem::Release()
{
    // Read before the base Release, which deletes this object. A joined item gives null, so the
    // delete below does nothing.
    CxSkinMenuItem* item = m_bJoined ? nullptr : GetItem();
    CNmlObject::Release();
    delete item;
}

int CNmlMenuItem::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    CxSkinMenuItem* item = GetItem();
    // Non-item skin objects and empty values report 0.
    if (item == nullptr || value.empty()) return 0;
    try {
        if (name == L"Name") {
            item->SetName(value);
        } else if (name == L"Flags") {
            // The first word found wins and flags are not combined. For example, "Checked
            // Disabled" sets only the checked flag.
            if (value.find(L"Separator") != std::wstring::npos) {
                item->SetFlags(kMenuItemSeparator);
            } else if (value.find(L"Checked") != std::wstring::npos) {
                item->SetFlags(kMenuItemChecked);
            } else if (value.find(L"Disabled") != std::wstring::npos) {
                item->SetFlags(kMenuItemDisabled);
            }
        } else if (name == L"Content") {
            item->SetText(Host().TranslateText(value));
        } else if (name == L"Height") {
            item->SetHeight(NmlParseInt(value));
        } else if (name == L"TitleWidth") {
            item->SetTitleWidth(NmlParseInt(value));
        } else if (name == L"SkipTitleDrawing") {
            item->SetSkipTitleDrawing(value == L"True" ? 1 : 0);
        } else if (name == L"DrawTextContent") {
            item->SetDrawTextContent(value == L"True" ? 1 : 0);
        } else if (name == L"Effect") {
            // "Image" and "ColorMasking" pick their effects; any other value gives the glow
            // effect.
            item->SetEffect(value == L"Image" ? kEffectImage : value == L"ColorMasking" ? kEffectOutline : kEffectGlow);
        } else if (name == L"Image.Icon") {
            item->SetIconImage(SkinPath(value));
        } else if (name == L"Image.Check") {
            item->SetCheckImage(SkinPath(value));
        } else if (name == L"Image.SubMenu") {
            item->SetSubMenuImage(SkinPath(value));
        } else if (name == L"Image.Separator") {
            item->SetSeparatorImage(SkinPath(value));
        } else if (name == L"LightColor") {
            item->SetLightColor(ParseColor(value));
        } else if (StartsWith(name, kNormalPrefix)) {
            // For example, "Over.Text.FontHeight" becomes state 1 with the name "Text.FontHeight".
            return SetStateAttribute(0, name.substr(wcslen(kNormalPrefix)), value);
        } else if (StartsWith(name, kOverPrefix)) {
            return SetStateAttribute(1, name.substr(wcslen(kOverPrefix)), value);
        } else {
            // Only names that match no branch and neither prefix report 0.
            return 0;
        }
    } catch (CxSkinControlsException* e) {
        // The exception object is freed and the attribute counts as handled.
        e->Delete();
    }
    return 1;
}

int CNmlMenuItem::SetStateAttribute(int nState, const std::wstring& name, const std::wstring& value)
{
    // Not null-checked; SetAttribute checks the item before it calls.
    CxSkinMenuItem* item = GetItem();
    if (name == L"Background") {
        item->SetStateBackgroundColor(nState, ParseColor(value));
    } else if (name == L"Image.Background") {
        item->SetItemBackgroundImage(nState, SkinPath(value));
    } else if (name == L"Image.Content") {
        item->SetItemContentImage(nState, SkinPath(value));
    } else if (name == L"Text.Foreground") {
        item->SetStateTextColor(nState, ParseColor(value));
    } else if (name == L"Text.FontName") {
        item->SetStateFontName(nState, value);
    } else if (name == L"Text.FontWeight") {
        item->SetStateFontStyle(nState, value == L"Bold" ? 1 : 0);
    } else if (name == L"Text.FontHeight") {
        item->SetStateFontSize(nState, NmlFontSize(value));
    }
    // Unknown sub-names also report 1.
    return 1;
}

int CNmlMenuItem::CreateControl()
{
    CxSkinMenuItem* item = GetItem();
    // m_bJoined keeps the item from being added to a menu twice.
    if (item == nullptr || m_pParent == nullptr || m_bJoined) return 1;
    auto* menu = dynamic_cast<CxSkinMenu*>(m_pParent->GetSkinObject());
    if (menu == nullptr) return 1;
    // The owner is set before the item joins the menu.
    item->SetOwner(static_cast<CxSkinObject*>(menu));
    menu->AddItem(item);
    m_bJoined = true;
    return 1;
}
