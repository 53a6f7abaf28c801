#pragma once
// The microphone's noise reduction switch with its suppression level.
#include "shell/BaseHandler.h"

class IMicInNoiseReductionHandler {
public:
    // 1 after the switch was written.
    virtual int SetNoiseReduction(int nOn) = 0;

protected:
    ~IMicInNoiseReductionHandler() = default;
};

class CMicInNoiseReductionHandler : public CBaseHandler, public IMicInNoiseReductionHandler {
public:
    CMicInNoiseReductionHandler() : CBaseHandler(L"MicInNoiseReductionHandler") {}
    static IHandler* Create() { return new CMicInNoiseReductionHandler; }
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    void InitUI() override;
    BOOL IsModified() override;
    // 1 after the level (whole steps) was written.
    virtual int SetLevel(float fLevel);
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    int SetNoiseReduction(int nOn) override;

    float GetLevel() const { return m_fLevel; }

    // One state for both microphone pages, read again by every fill.
    static int s_nNoiseReduction;

private:
    int ResetLevel();

    float m_fLevel = 0.0f;
};
