#pragma once
// The output setting pages: channel count, channel copy and swaps, the output terminal, the
// headphone amplifier and the speaker test. CSettingHandler holds what every output endpoint
// shares; the endpoint classes add their channel logic.
#include <windows.h>

#include <initializer_list>

#include "shell/BaseHandler.h"

class CSpeakerTestSequencer;

class ISettingHandler {
public:
    virtual void SetChannelCount(int nCount) = 0;
    virtual void SetChannelCopy() = 0;
    virtual void SetLfeCenterSwap() = 0;
    virtual void SetSideBackSwap() = 0;

protected:
    ~ISettingHandler() = default;
};

// One choice of the terminal combo box: its text (also the item's value), its bit in the
// device's mask of supported terminals, and the terminal value written.
struct OutputTerminalRow {
    const wchar_t* text;
    int maskBit;
    int value;
};
extern const OutputTerminalRow OutputTerminalList[3];

class CSettingHandler : public CBaseHandler, public ISettingHandler {
public:
    // Factory values of an endpoint whose channel count cannot be read yet.
    static void ApplyDefaults(int endpointType);

    void InitUI() override;
    void OnClose() override;
    BOOL IsModified() override { return FALSE; }
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int nIndex) override;
    void OnSoundStarted(int nChannel) override;
    void OnSoundEnded(int nChannel) override;

    // Headphone, headset and S/PDIF: writes the count when it differs from the page's.
    void SetChannelCount(int nCount) override;
    void SetChannelCopy() override;
    void SetLfeCenterSwap() override;
    void SetSideBackSwap() override;

    virtual void StartSpeakerTest() = 0;

    // 1 when a speaker-test click comes more than 500 ms after the last accepted one.
    int AcceptTestClick();
    void SetSpeakerImagesClickable(int nClickable);

    int GetChannelCount() const { return m_nChannels; }

protected:
    explicit CSettingHandler(std::wstring name) : CBaseHandler(std::move(name)) {}
    // The main handler's sequencer; none without a main handler.
    CSpeakerTestSequencer* SpeakerTest() const;
    // Fills the channel copy check box when the feature is there; hides it (and its text)
    // otherwise.
    // The test of a two-channel output: left front, then right front.
    void PlayFrontPair();
    void FillChannelCopy(const wchar_t* feature, std::initializer_list<const wchar_t*> hideWhenMissing);

    int m_nChannels = 2;

private:
    void FillTerminalCombo();
    void Toggle(const wchar_t* key, const wchar_t* checkBox);
    void OnSpeakerTestButton();
    void OnSpeakerImage(const std::wstring& name);

    int m_nSupportedTerminals = 0;
    DWORD m_lastTestClick = 0;
};

// Writes the count with a 16-bit value; 0 on success.
int WriteChannelCount(int nCount);
