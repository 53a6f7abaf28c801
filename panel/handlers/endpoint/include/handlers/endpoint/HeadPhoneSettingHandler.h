#pragma once
// The headphone and headset output pages: always two channels, channel copy, the terminal and
// the headphone amplifier gain chosen from the markup's list.
#include "handlers/endpoint/SettingHandler.h"

class CHeadPhoneSettingHandler : public CSettingHandler {
public:
    CHeadPhoneSettingHandler() : CHeadPhoneSettingHandler(L"HeadPhoneSettingHandler") {}
    static IHandler* Create() { return new CHeadPhoneSettingHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    void OnComboSelChanged(const std::wstring& name, int nIndex) override;
    void StartSpeakerTest() override;

protected:
    explicit CHeadPhoneSettingHandler(std::wstring name) : CSettingHandler(std::move(name)) {}

private:
    void FillAmplifier();
    // A range the list can show: a positive step and a maximum not below the minimum.
    bool AmplifierRangeUsable() const { return m_nAmpStep > 0 && m_nAmpMax >= m_nAmpMin; }

    int m_nAmpMin = 0;
    int m_nAmpMax = 0;
    int m_nAmpStep = 0;
};

// The headset's page works as the headphone's.
class CHeadsetSettingHandler : public CHeadPhoneSettingHandler {
public:
    CHeadsetSettingHandler() : CHeadPhoneSettingHandler(L"HeadsetSettingHandler") {}
    static IHandler* Create() { return new CHeadsetSettingHandler; }
};
