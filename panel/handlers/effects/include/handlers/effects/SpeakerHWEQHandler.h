#pragma once
// The hardware tone page: the bass and treble of the device's own tone controls, written as
// floats straight from the two sliders.
#include "handlers/effects/EffectPageHandler.h"

class ISpeakerHWEQHandler {
public:
    virtual int Reserved1() = 0;
    virtual int Reserved2() = 0;
    virtual int Reserved3() = 0;

protected:
    ~ISpeakerHWEQHandler() = default;
};

class CSpeakerHWEQHandler : public CEffectPageHandler, public ISpeakerHWEQHandler {
public:
    // Not ending in "Handler": the main window refreshes panels whose handler name holds "HWEQ".
    CSpeakerHWEQHandler() : CEffectPageHandler(L"SpeakerHWEQ") {}
    static IHandler* Create() { return new CSpeakerHWEQHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;

    int Reserved1() override { return 1; }
    int Reserved2() override { return 1; }
    int Reserved3() override { return 1; }

    void SetBass(float value);
    void SetTreble(float value);

protected:
    void ReadState();

private:
    float m_bass = 0;
    float m_treble = 0;
};
