#pragma once
// The volume page of the multichannel speaker outputs ("SpeakerVol", "SpeakerQuarterVol"):
// a master level with its dB box and mute button, four channel-pair groups laid out by the
// endpoint's channel count, and the radio buttons of the device-specific output jack.
#include <windows.h>

#include "handlers/endpoint/VolHandler.h"

class CSpeakerVolHandler : public CVolHandler {
public:
    // The channel groups, in the order of their channel pairs.
    enum Group { kFront, kRear, kCentreWoofer, kSide, kGroupCount };
    // The layout's own channel counts; any other count keeps the groups where they are.
    static constexpr int kMaxChannels = 8;
    static constexpr float kDbTolerance = 0.0009f;

    CSpeakerVolHandler() : CVolHandler(L"SpeakerVolHandler") {}
    static IHandler* Create() { return new CSpeakerVolHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) override;
    BOOL ValidateText(const std::wstring& name, const std::wstring& text) override;

    // Writes the output jack (0 headphone, 1 line); a refused write re-selects the stored one.
    virtual BOOL SetDeviceSpecific(int nIndex);
    // "MasterdB" and every shown channel pair read again from the device.
    BOOL RefreshSpeakerChannels(const std::wstring& masterName);
    BOOL IsSpeakerChannelModified(const std::wstring& name, bool bScalar);

    int GetChannelCount() const { return m_nChannelCount; }

protected:
    // The slider's Tag, except where the channel count puts its speaker elsewhere.
    int ChannelOf(const std::wstring& slider) const override;

private:
    void LayoutChannelGroups();
    void SaveGroupRects();
    void HideFrontPair();
    // The channel count as an index bound of the channel tables: 1 to 8.
    int TableChannelCount() const;
    float GetSpeakerLevel(int nChannel, bool bScalar);
    float GetSpeakerLimit(bool bMax);
    void ShowMasterAfterCommit();

    int m_nChannelCount = kMaxChannels;
    int m_nFirstFill = 1;
    int m_nGroupShift = 0;
    RECT m_groupRects[kGroupCount] = {};
};
