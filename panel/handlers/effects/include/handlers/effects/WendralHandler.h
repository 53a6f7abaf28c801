#pragma once
// The bass-management page of the speaker endpoint: a switch, the cut-off frequency, the bass
// level, and small or large for each speaker on a diagram that follows the channel count.
#include "handlers/effects/EffectPageHandler.h"

class IWendralHandler {
public:
    virtual int SetEnable(int state) = 0;
    virtual int SetFrequency(int value) = 0;
    virtual int SetBassLevel(int level) = 0;
    virtual int SetFrontLarge(int large) = 0;
    virtual int SetSideLarge(int large) = 0;
    virtual int SetBackLarge(int large) = 0;
    virtual int SetCenterLarge(int large) = 0;

protected:
    ~IWendralHandler() = default;
};

// The speaker positions of the diagram, in the order of the large-speaker members.
constexpr int kWendralSpeakerCount = 7;
struct WendralSpeaker {
    const wchar_t* largeImage;
    const wchar_t* smallImage;
    unsigned mask;        // its bit of the Windows channel mask in "BM_LargeSpeaker"
    int minimumChannels;  // the channel count from which it is on the diagram
};
extern const WendralSpeaker WendralSpeakerTable[kWendralSpeakerCount];

class CWendralHandler : public CEffectPageHandler, public IWendralHandler {
public:
    CWendralHandler() : CEffectPageHandler(L"WendralHandler") {}
    static IHandler* Create() { return new CWendralHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int index) override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;

    int SetEnable(int state) override;
    int SetFrequency(int value) override;
    int SetBassLevel(int level) override;
    int SetFrontLarge(int large) override;
    int SetSideLarge(int large) override;
    int SetBackLarge(int large) override;
    int SetCenterLarge(int large) override;

    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    int GetBassLevel() const { return m_bassLevel; }
    int GetChannelCount() const { return m_channelCount; }

protected:
    int SetSpeakerLarge(int position, int large);
    void ReadState();

private:
    int SetPairLarge(int first, int second, int large);

    int m_frequency = 100;
    int m_bassLevel = 0;
    int m_enabled = 0;
    int m_largeSpeaker[kWendralSpeakerCount] = {};
    int m_channelCount = 2;
};
