#pragma once
// Slider tag: the skinned slider or progress bar. SmallChange with decimals chooses the
// slider's value scale.
#include "markup/NmlObject.h"

class CNmlSlider : public CNmlObject {
public:
    static CNmlSlider* CreateInstance();

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    IxSkinObject* NewControl() override;

    // The value scale and small change a SmallChange text gives: "0.5" scale 10 and 5,
    // "2.25" scale 100 and 225, "3" (or "3.") no scale (0) and 3.
    static void ParseSmallChange(const std::wstring& text, unsigned& scale, int& smallChange);

private:
    CNmlSlider() = default;
    ~CNmlSlider() override = default;
};
