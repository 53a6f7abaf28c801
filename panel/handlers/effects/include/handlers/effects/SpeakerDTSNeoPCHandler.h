#pragma once
// The DTS Neo:PC page of multichannel speaker outputs: the upmixer's switch, its mode (music
// or movie), centre gain and dimension, with a drawing of the sound field that follows the two
// sliders and a reset button. Every value is read from the device when it is needed.
#include "shell/BaseHandler.h"

class ISpeakerDTSNeoPCHandler {
public:
    // Flips the switch; 1.
    virtual int SetEnable() = 0;
    // 1 when the write succeeded; notify tells the main handler.
    virtual int SetCenterGain(int nValue, bool bNotify) = 0;
    virtual int SetDimension(int nValue, bool bNotify) = 0;
    // Centre gain 5 and dimension 7; 1.
    virtual int Reset() = 0;

protected:
    ~ISpeakerDTSNeoPCHandler() = default;
};

class CSpeakerDTSNeoPCHandler : public CBaseHandler, public ISpeakerDTSNeoPCHandler {
public:
    CSpeakerDTSNeoPCHandler() : CBaseHandler(L"SpeakerDTSNeoPC") {}
    static IHandler* Create() { return new CSpeakerDTSNeoPCHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    int SetEnable() override;
    int SetCenterGain(int nValue, bool bNotify) override;
    int SetDimension(int nValue, bool bNotify) override;
    int Reset() override;

    // Writes the factory values to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    // The wedge of the sound-field drawing for a centre-gain position: 90 degrees at 0,
    // 10 at the maximum. Negative without a usable maximum (the drawing is then left alone).
    static int FanAngleOf(float fPosition, int nMaximum);

private:
    void RefreshControls(bool bReadSwitch);
    void UpdateSoundField(bool bRedraw);
    int SetMusicMode();
    int SetMovieMode();
    void SetMode(int nMode);
};
