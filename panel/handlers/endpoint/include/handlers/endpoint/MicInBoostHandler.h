#pragma once
// The microphone boost: a gain slider in whole dB, or a check box when the device offers
// fewer than three steps (and always before Windows Vista, where boost is a switch).
#include "shell/BaseHandler.h"

class IMicInBoostHandler {
public:
    // 1 after the gain was written.
    virtual int SetBoost(float fDb) = 0;

protected:
    ~IMicInBoostHandler() = default;
};

class CMicInBoostHandler : public CBaseHandler, public IMicInBoostHandler {
public:
    CMicInBoostHandler() : CBaseHandler(L"MicInBoostHandler") {}
    static IHandler* Create() { return new CMicInBoostHandler; }
    // Vista and later: a float gain 0.0 when "BoostControl" cannot be read; before Vista
    // the switch 0 when it cannot be read or is neither 0 nor 1.
    static void ApplyDefaults(int endpointType);

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    int SetBoost(float fDb) override;

    int GetValue() const { return m_nValue; }
    bool IsCheckBoxMode() const { return m_bCheckBoxMode; }

private:
    void ToggleBoost();
    void ShowBoostMode(bool checkBox);
    void ShowValue(BOOL bRedraw);

    int m_nValue = 0;
    int m_nMaximum = 20;
    int m_nMinimum = 0;
    int m_nStep = 20;
    bool m_bCheckBoxMode = true;
};
