#pragma once
// The Shape tag: a drawn rectangle, ellipse or triangle with a solid, gradient or outline fill.
#include "markup/NmlObject.h"

class CNmlShape : public CNmlObject {
public:
    CNmlShape();
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    ~CNmlShape() override = default;
};
