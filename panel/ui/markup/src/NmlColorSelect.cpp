/*
 * Binds a colour-picker control to markup: common attributes go to the base handler, and the only
 * own name, Source, loads the picker's skin from a skin-relative path.
 */
#include "markup/NmlColorSelect.h"

#include "ui/SkinColorSelect.h"

CNmlColorSelect::CNmlColorSelect() { m_pSkinObject = static_cast<CxSkinCtrl*>(new CxSkinColorSelect); }

int CNmlColorSelect::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    auto* picker = dynamic_cast<CxSkinColorSelect*>(m_pSkinObject);
    if (picker == nullptr || value.empty() || name != L"Source") return 0;
    try {
        picker->SetSkin(SkinPath(value));
    } catch (CxSkinControlsException* e) {
        // A failed skin load is dropped, and Source still counts as handled.
        e->Delete();
    }
    return 1;
}
