#pragma once
// The PanelVS tag: the virtual-speaker panel with its room, head and speaker pictures and
// tooltips, addressed by the suffixes C, L, Lb, Ls, R, Rb, Rs, Sw and Head.
#include "markup/NmlObject.h"

class CNmlPanelVS : public CNmlObject {
public:
    static CNmlPanelVS* CreateInstance();
    // A room image that does not load leaves the attribute without effect (the window still
    // loads); speaker pictures are kept as paths and load when the panel is made.
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    IxSkinObject* NewControl() override;

private:
    CNmlPanelVS() = default;
    ~CNmlPanelVS() override = default;
};
