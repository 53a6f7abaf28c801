#pragma once
// The ComboBox tag: a combo box with its label, drop button, drop list, items and scroll bar,
// almost all of its look set from markup.
#include "markup/NmlObject.h"

class CNmlComboBox : public CNmlObject {
public:
    static CNmlComboBox* CreateInstance();
    // An image that does not load leaves its attribute without effect.
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    IxSkinObject* NewControl() override;

private:
    CNmlComboBox() = default;
    ~CNmlComboBox() override = default;
    int SetOwnAttribute(const std::wstring& name, const std::wstring& value);
};
