#pragma once
// The ten-band EQ page of an output endpoint: its switch, band sliders, twelve built-in
// presets and the user's own presets kept in a file per endpoint family. The endpoint classes
// only name the handler, which chooses the preset file, the messages and the settings key.
#include <string>

#include "handlers/effects/EQTables.h"
#include "handlers/effects/EffectPageHandler.h"

class IEQHandler {
public:
    virtual int ToggleEQ() = 0;
    virtual int SetBandGain(int band, float gain) = 0;
    virtual int ApplyPreset(int index) = 0;
    virtual int LoadUserPreset(int listIndex) = 0;
    virtual int DeleteUserPreset(int listIndex) = 0;
    virtual int SaveUserPreset() = 0;

protected:
    ~IEQHandler() = default;
};

class CEQHandler : public CEffectPageHandler, public IEQHandler {
public:
    CEQHandler() : CEffectPageHandler(L"EQHandler") {}

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int index) override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;

    int ToggleEQ() override;
    int SetBandGain(int band, float gain) override;
    int ApplyPreset(int index) override;
    int LoadUserPreset(int listIndex) override;
    int DeleteUserPreset(int listIndex) override;
    int SaveUserPreset() override;

    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    int GetCurrentPreset() const { return m_currentPreset; }
    int GetSelectedUserPreset() const { return m_selectedUserPreset; }
    const EqGains& GetBandGains() const { return m_bandGains; }
    const EqUserPresetMap& GetUserPresets() const { return m_userPresets; }
    const std::wstring& GetPresetFilePath() const { return m_presetFilePath; }

protected:
    explicit CEQHandler(std::wstring name) : CEffectPageHandler(std::move(name)) {}

    void ReadState();
    void UpdateControls(bool bands, bool presets, bool userPresetControls);
    // Loads this family's user presets; each endpoint constructor calls it once named.
    void ReadUserPresetFile();
    bool WriteUserPresetFile();

private:
    void NotifyBand(int band);
    void FillUserPresetList();
    std::wstring FamilyMessage(const wchar_t* situation) const;
    void ShowError(const std::wstring& textKey) const;
    int& SelectionSetting() const;
    void StoreSelection() const;
    // A name the user may save under; shows the message that refuses it otherwise.
    bool CheckPresetName(const std::wstring& name) const;

    int m_enabled = 0;
    EqGains m_bandGains{};
    int m_currentPreset = kEqUserDefined;
    int m_selectedUserPreset = 0;
    std::wstring m_presetFilePath;
    EqUserPresetMap m_userPresets;
};

class CSpeakerEQHandler : public CEQHandler {
public:
    CSpeakerEQHandler() : CEQHandler(L"SpeakerEQHandler") { ReadUserPresetFile(); }
    static IHandler* Create() { return new CSpeakerEQHandler; }
};

class CSpeakerQuarterEQHandler : public CEQHandler {
public:
    CSpeakerQuarterEQHandler() : CEQHandler(L"SpeakerQuarterEQHandler") { ReadUserPresetFile(); }
    static IHandler* Create() { return new CSpeakerQuarterEQHandler; }
};

class CHeadPhoneEQHandler : public CEQHandler {
public:
    CHeadPhoneEQHandler() : CEQHandler(L"HeadPhoneEQHandler") { ReadUserPresetFile(); }
    static IHandler* Create() { return new CHeadPhoneEQHandler; }
};

class CSPDIFOutEQHandler : public CEQHandler {
public:
    CSPDIFOutEQHandler() : CEQHandler(L"SPDIFOutEQHandler") { ReadUserPresetFile(); }
    static IHandler* Create() { return new CSPDIFOutEQHandler; }
};

class CHeadsetEQHandler : public CEQHandler {
public:
    CHeadsetEQHandler() : CEQHandler(L"HeadsetEQHandler") { ReadUserPresetFile(); }
    static IHandler* Create() { return new CHeadsetEQHandler; }
};
