/*
 * Holds one drop-down entry's name and translated text until its element completes, then adds the
 * entry to the parent combo box and names it.
 */
#include "markup/NmlComboBoxItem.h"

#include "ui/SkinComboBox.h"

int CNmlComboBoxItem::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Every call reports 1, even for empty values and unknown names.
    if (value.empty()) return 1;
    if (name == L"Name") {
        m_name = value;
    } else if (name == L"Content") {
        m_content = Host().TranslateText(value);
    }
    return 1;
}

void CNmlComboBoxItem::SetParent(INmlObject* pParent)
{
    m_pParent = pParent;
    // Only the parent element tree records the item; no skin object is attached here.
    if (auto* parent = dynamic_cast<CNmlObject*>(pParent)) parent->AppendChild(this);
}

int CNmlComboBoxItem::CreateControl()
{
    if (m_pParent == nullptr) return 1;
    auto* combo = dynamic_cast<CxSkinComboBox*>(m_pParent->GetSkinObject());
    if (combo == nullptr) return 1;
    const int index = combo->AddItem(m_content);
    // -1 from AddItem means no entry was added, so no name is set.
    if (index != -1) combo->SetItemName(index, m_name);
    return 1;
}
