#pragma once
// The ComboBoxItem tag: adds one item, with its name and translated content, to the
// enclosing combo box when its tag ends. It has no skin object of its own.
#include "markup/NmlObject.h"

class CNmlComboBoxItem : public CNmlObject {
public:
    CNmlComboBoxItem() = default;
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void SetParent(INmlObject* pParent) override;
    // Outside a combo box the item joins nothing.
    int CreateControl() override;

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetContent() const { return m_content; }

private:
    ~CNmlComboBoxItem() override = default;

    std::wstring m_name;
    std::wstring m_content;
};
