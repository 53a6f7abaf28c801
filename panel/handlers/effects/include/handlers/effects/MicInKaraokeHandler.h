#pragma once
// The karaoke page of a microphone: the microphone echo (switch and level) and the voice
// changer with four voices. The two exclude each other; a device without the echo shows the
// voice changer in its place.
#include "handlers/effects/EffectPageHandler.h"

class IMicInKaraokeHandler {
public:
    virtual int ToggleMicEcho() = 0;
    virtual int SetEchoLevel(float position) = 0;
    virtual int ToggleOrlinde() = 0;
    virtual int SetOrlinde(int voice) = 0;

protected:
    ~IMicInKaraokeHandler() = default;
};

class CMicInKaraokeHandler : public CEffectPageHandler, public IMicInKaraokeHandler {
public:
    CMicInKaraokeHandler() : CEffectPageHandler(L"MicInKaraokeHandler") {}
    static IHandler* Create() { return new CMicInKaraokeHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    void OnClose() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;

    int ToggleMicEcho() override;
    int SetEchoLevel(float position) override;
    int ToggleOrlinde() override;
    int SetOrlinde(int voice) override;

    // Echo and voice-changer defaults, each only when wanted and its switch cannot be read.
    static void ApplyDefaults(int endpointType, int echoWanted, int orlindeWanted);

    float GetEchoLevel() const { return m_echoLevel; }
    int GetOrlindeSelection() const { return m_orlindeSelection; }

protected:
    int ResetEcho();
    void ReadState();
    void UpdateControls(bool echo, bool orlinde);

private:
    // Flips the echo (true) or the voice changer, switching the other one off first.
    int ToggleSwitch(bool echo);
    void PlayPlainVoice();
    void NotifySwitches();

    int m_echoEnabled = 0;
    int m_orlindeEnabled = 0;
    float m_echoLevel = 0;
    int m_orlindeSelection = 0;
    int m_echoSupported = 0;
    int m_orlindeSupported = 0;
};
