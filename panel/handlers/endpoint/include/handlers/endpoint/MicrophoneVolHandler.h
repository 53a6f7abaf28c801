#pragma once
// The microphone volume page ("MicInVol", "DesktopMicVol"): the analog-path page with the
// automatic-gain switch, a balance that the microphone effects keep linked, and a
// single-channel layout for a mono microphone.
#include "handlers/endpoint/AnalogPathVolHandler.h"

class CMicrophoneVolHandler : public CAnalogPathVolHandler {
public:
    CMicrophoneVolHandler() : CAnalogPathVolHandler(L"MicrophoneVolHandler") {}
    static IHandler* Create() { return new CMicrophoneVolHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;

private:
    // With a microphone effect on, both channels stay linked at the first channel's level.
    void LockBalanceForMicEffects();
    void CheckMonoLayout();
    void ApplyMonoLayout();
    void ShowAgcSwitch();
};
