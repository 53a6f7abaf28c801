#pragma once
// The second virtual-speaker page: the switch and the whole layout live in one
// speaker-shifter block ("SpeakerShifterControl"), read whole and written whole by every
// operation; no copy outlives an operation.
#include "device/EndpointTypes.h"
#include "device/SpeakerShifterBlock.h"
#include "handlers/effects/VirtualPageHandler.h"

class CVirtualV2Handler : public CVirtualPageHandler {
public:
    CVirtualV2Handler() : CVirtualV2Handler(L"VirtualV2Handler", 0) {}

    // When "SpeakerShifterControl" cannot be read: a block with the effect off, every
    // speaker at its default angle and at the distance of -4 dB.
    static void ApplyDefaults(int endpointType);
    // That block, for a distance of the driver's.
    static SpeakerShifterBlock DefaultBlock(int distance);

    // --- IHandler ------------------------------------------------------------------------------
    BOOL IsModified() override;
    int OnSpeakerAnglesChanged(const float* pPositions, int nRedraw) override;

    // --- IVirtualHandler -----------------------------------------------------------------------
    int ToggleEnable() override;
    int MoveSpeaker(int nIndex, float fAngle, float fDistance, int nRedraw) override;

protected:
    CVirtualV2Handler(std::wstring name, int nEndpointType) : CVirtualPageHandler(std::move(name), nEndpointType) {}

    // A fresh read; false (and a block of zeros) when the device has none.
    static bool ReadBlock(SpeakerShifterBlock& block);
    static void WriteBlock(const SpeakerShifterBlock& block);
    int GetEnable() override;
    void SetEnable(bool bOn);
    void ReadLayout(VirtualSpeakerPlace (&places)[8], bool withAngles) override;
    void StepLevel(int nStep) override;
    void ResetSpeakers() override;
    const wchar_t* MovedSpeakerKey(int nIndex) const override;
};

class CSpeakerVirtualV2Handler : public CVirtualV2Handler {
public:
    CSpeakerVirtualV2Handler() : CVirtualV2Handler(L"SpeakerVirtualV2Handler", Endpoint::Speaker) {}
    static IHandler* Create() { return new CSpeakerVirtualV2Handler; }
};

class CHeadPhoneVirtualV2Handler : public CVirtualV2Handler {
public:
    CHeadPhoneVirtualV2Handler() : CVirtualV2Handler(L"HeadPhoneVirtualV2Handler", Endpoint::HeadPhone) {}
    static IHandler* Create() { return new CHeadPhoneVirtualV2Handler; }
};
