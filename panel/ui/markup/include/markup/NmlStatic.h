#pragma once
// Image and TextBlock tags: both make the static control; only the attributes differ.
#include "markup/NmlObject.h"

class CNmlStatic : public CNmlObject {
public:
    CNmlStatic();

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    ~CNmlStatic() override = default;
};
