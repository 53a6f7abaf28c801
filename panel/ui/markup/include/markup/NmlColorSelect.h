#pragma once
// The ColorSelect tag: the colour picker; Source is its background image.
#include "markup/NmlObject.h"

class CNmlColorSelect : public CNmlObject {
public:
    CNmlColorSelect();
    // An image that does not load leaves the attribute without effect.
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    ~CNmlColorSelect() override = default;
};
