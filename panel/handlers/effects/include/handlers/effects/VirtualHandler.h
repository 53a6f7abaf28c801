#pragma once
// The first virtual-speaker page: the layout lives in one angle key and one distance key
// per speaker, the switch in "Enable_SS_LFX". One class per endpoint, differing only in
// name and endpoint type.
#include "device/EndpointTypes.h"
#include "handlers/effects/VirtualPageHandler.h"

class CVirtualHandler : public CVirtualPageHandler {
public:
    CVirtualHandler() : CVirtualHandler(L"VirtualHandler", 0) {}

    // When "Enable_SS_LFX" cannot be read: the switch off and every speaker at its default
    // angle and at the distance of -4 dB.
    static void ApplyDefaults(int endpointType);

    // --- IHandler ------------------------------------------------------------------------------
    BOOL IsModified() override;
    int OnSpeakerAnglesChanged(const float* pPositions, int nRedraw) override;

    // --- IVirtualHandler -----------------------------------------------------------------------
    int ToggleEnable() override;
    int MoveSpeaker(int nIndex, float fAngle, float fDistance, int nRedraw) override;

protected:
    CVirtualHandler(std::wstring name, int nEndpointType) : CVirtualPageHandler(std::move(name), nEndpointType) {}

    int GetEnable() override;
    void SetEnable(bool bOn);
    void ReadLayout(VirtualSpeakerPlace (&places)[8], bool withAngles) override;
    void StepLevel(int nStep) override;
    void ResetSpeakers() override;
    const wchar_t* MovedSpeakerKey(int nIndex) const override;
};

class CSpeakerVirtualHandler : public CVirtualHandler {
public:
    CSpeakerVirtualHandler() : CVirtualHandler(L"SpeakerVirtualHandler", Endpoint::Speaker) {}
    static IHandler* Create() { return new CSpeakerVirtualHandler; }
};

class CSpeakerQuarterVirtualHandler : public CVirtualHandler {
public:
    CSpeakerQuarterVirtualHandler() : CVirtualHandler(L"SpeakerQuarterVirtualHandler", Endpoint::SpeakerQuarter) {}
    static IHandler* Create() { return new CSpeakerQuarterVirtualHandler; }
};

// The quarter speaker's second page keeps the per-speaker keys of the first one.
class CSpeakerQuarterVirtualV2Handler : public CVirtualHandler {
public:
    CSpeakerQuarterVirtualV2Handler() : CVirtualHandler(L"SpeakerQuarterVirtualV2Handler", Endpoint::SpeakerQuarter) {}
    static IHandler* Create() { return new CSpeakerQuarterVirtualV2Handler; }
};

class CHeadPhoneVirtualHandler : public CVirtualHandler {
public:
    CHeadPhoneVirtualHandler() : CVirtualHandler(L"HeadPhoneVirtualHandler", Endpoint::HeadPhone) {}
    static IHandler* Create() { return new CHeadPhoneVirtualHandler; }
};

class CHeadsetVirtualHandler : public CVirtualHandler {
public:
    CHeadsetVirtualHandler() : CVirtualHandler(L"HeadsetVirtualHandler", Endpoint::Headset) {}
    static IHandler* Create() { return new CHeadsetVirtualHandler; }
};

class CSPDIFOutVirtualHandler : public CVirtualHandler {
public:
    CSPDIFOutVirtualHandler() : CVirtualHandler(L"SPDIFOutVirtualHandler", Endpoint::SpdifOut) {}
    static IHandler* Create() { return new CSPDIFOutVirtualHandler; }
};
