#pragma once
// The DTS Surround Sensation page of two-channel outputs: the switch, the rendering (speakers
// or headphone), the content type, the sound-stage expansion and speaker angle of the speakers
// rendering, voice clarity with its gain, and the LFE mix. Every value is read from the device
// when it is needed.
#include "shell/BaseHandler.h"

class IDTSSSHandler {
public:
    // Setters answer the write's result, getters the value read (0 when the read fails).
    virtual int ToggleEnable() = 0;
    virtual int GetEnable() = 0;
    virtual int SetUseHeadphone(int nUse) = 0;
    virtual int GetUseHeadphone() = 0;
    virtual int SetContentType(int nType) = 0;
    virtual int GetContentType() = 0;
    virtual int SetExpansionFactor(int nFactor) = 0;
    virtual int GetExpansionFactor() = 0;
    virtual int SetSpeakerAngle(int nAngle) = 0;
    virtual int GetSpeakerAngle() = 0;
    virtual int SetMixLFE(bool bMix) = 0;
    virtual int GetMixLFE() = 0;
    virtual int SetDialogClarity(bool bOn) = 0;
    virtual int GetDialogClarity() = 0;
    virtual int SetDialogClarityGain(int nGain) = 0;
    virtual int GetDialogClarityGain() = 0;

protected:
    ~IDTSSSHandler() = default;
};

class CDTSSSHandler : public CBaseHandler, public IDTSSSHandler {
public:
    explicit CDTSSSHandler(const wchar_t* name = L"DTSSSHandler") : CBaseHandler(name) {}

    void InitUI() override;
    BOOL IsModified() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    int ToggleEnable() override;
    int GetEnable() override;
    int SetUseHeadphone(int nUse) override;
    int GetUseHeadphone() override;
    int SetContentType(int nType) override;
    int GetContentType() override;
    int SetExpansionFactor(int nFactor) override;
    int GetExpansionFactor() override;
    int SetSpeakerAngle(int nAngle) override;
    int GetSpeakerAngle() override;
    int SetMixLFE(bool bMix) override;
    int GetMixLFE() override;
    int SetDialogClarity(bool bOn) override;
    int GetDialogClarity() override;
    int SetDialogClarityGain(int nGain) override;
    int GetDialogClarityGain() override;

    // Writes the factory values to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

private:
    void UpdateModeDiagram(bool bRedraw);
    // Writes the key and tells the main handler with flag 0 whatever the write gave.
    int WriteLevel(const wchar_t* key, int value);
};

class CSpeakerDTSSSHandler : public CDTSSSHandler {
public:
    CSpeakerDTSSSHandler() : CDTSSSHandler(L"SpeakerDTSSSHandler") {}
    static IHandler* Create() { return new CSpeakerDTSSSHandler; }
};

class CHeadPhoneDTSSSHandler : public CDTSSSHandler {
public:
    CHeadPhoneDTSSSHandler() : CDTSSSHandler(L"HeadPhoneDTSSSHandler") {}
    static IHandler* Create() { return new CHeadPhoneDTSSSHandler; }
};

class CHeadsetDTSSSHandler : public CDTSSSHandler {
public:
    CHeadsetDTSSSHandler() : CDTSSSHandler(L"HeadsetDTSSSHandler") {}
    static IHandler* Create() { return new CHeadsetDTSSSHandler; }
};
