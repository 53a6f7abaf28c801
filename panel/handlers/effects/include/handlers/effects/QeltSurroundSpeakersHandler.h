#pragma once
// The surround-speakers page: the speakers rendering of the surround effect whose switch it
// shares with the surround-headphone page, its sound-field expansion and speaker angle,
// listening mode and channel copy, and the speaker test over eight channels.
#include "shell/BaseHandler.h"

class IQeltSurroundSpeakersHandler {
public:
    // Flips the effect switch; 1 when the write succeeded.
    virtual int ToggleEnable() = 0;
    // Flips channel copy; whether the write succeeded.
    virtual bool SetChannelCopy() = 0;
    virtual bool SetSoundFieldExpansion(float fPosition) = 0;
    // Degrees 5 to 30 as the angle slider reports them.
    virtual bool SetSpeakerAngle(float fDegrees) = 0;

protected:
    ~IQeltSurroundSpeakersHandler() = default;
};

class CQeltSurroundSpeakersHandler : public CBaseHandler, public IQeltSurroundSpeakersHandler {
public:
    explicit CQeltSurroundSpeakersHandler(const wchar_t* name) : CBaseHandler(name) {}

    void InitUI() override;
    void OnClose() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    void OnSoundStarted(int nSoundId) override;
    void OnSoundEnded(int nSoundId) override;

    int ToggleEnable() override;
    bool SetChannelCopy() override;
    bool SetSoundFieldExpansion(float fPosition) override;
    bool SetSpeakerAngle(float fDegrees) override;
    virtual void SetMode(int nMode);

    // Writes the factory values to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    // The speaker-angle index of a slider position in degrees (5, 10, 15, 20 and 30 degrees
    // are 0 to 4), and the position of an index; indices outside 0 to 4 are brought into it.
    static int AngleIndexOfDegrees(float fDegrees);
    static float DegreesOfAngleIndex(int nIndex);

private:
    void LoadState();

    int m_nSwitch = 0;
    int m_nChannelCopy = 0;
    float m_fSoundField = 0.0f;
    float m_fSpeakerAngle = 0.0f;
};

class CSpeakerQeltSurroundSpeakersHandler : public CQeltSurroundSpeakersHandler {
public:
    CSpeakerQeltSurroundSpeakersHandler() : CQeltSurroundSpeakersHandler(L"SpeakerQeltSurroundSpeakersHandler") {}
    static IHandler* Create() { return new CSpeakerQeltSurroundSpeakersHandler; }
};

class CHeadPhoneQeltSurroundSpeakersHandler : public CQeltSurroundSpeakersHandler {
public:
    CHeadPhoneQeltSurroundSpeakersHandler() : CQeltSurroundSpeakersHandler(L"HeadPhoneQeltSurroundSpeakers") {}
    static IHandler* Create() { return new CHeadPhoneQeltSurroundSpeakersHandler; }
};

class CHeadsetQeltSurroundSpeakersHandler : public CQeltSurroundSpeakersHandler {
public:
    CHeadsetQeltSurroundSpeakersHandler() : CQeltSurroundSpeakersHandler(L"HeadsetQeltSurroundSpeakers") {}
    static IHandler* Create() { return new CHeadsetQeltSurroundSpeakersHandler; }
};
