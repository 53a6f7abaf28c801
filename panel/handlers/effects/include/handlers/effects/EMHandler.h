#pragma once
// The environment page: the room-reverb effect's switch, its room size and one of 26
// numbered environments, chosen from a list or with four quick buttons. Every value is read
// from the device when it is needed.
#include "shell/BaseHandler.h"

class IEMHandler {
public:
    // Flips the switch; always 1.
    virtual int ToggleEnable() = 0;
    // Environments count from 1.
    virtual void SetEnvironment(int nNumber) = 0;
    // 0 small, 1 medium, 2 large.
    virtual void SetRoomSize(int nSize) = 0;

protected:
    ~IEMHandler() = default;
};

class CEMHandler : public CBaseHandler, public IEMHandler {
public:
    explicit CEMHandler(const wchar_t* name) : CBaseHandler(name) {}

    void InitUI() override;
    BOOL IsModified() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int nIndex) override;

    int ToggleEnable() override;
    void SetEnvironment(int nNumber) override;
    void SetRoomSize(int nSize) override;

    // Writes the factory values to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

private:
    void RefreshControls(bool bReadValues, bool bRepaint);
};

class CSpeakerEMHandler : public CEMHandler {
public:
    CSpeakerEMHandler() : CEMHandler(L"SpeakerEMHandler") {}
    static IHandler* Create() { return new CSpeakerEMHandler; }
};

class CHeadPhoneEMHandler : public CEMHandler {
public:
    CHeadPhoneEMHandler() : CEMHandler(L"HeadPhoneEMHandler") {}
    static IHandler* Create() { return new CHeadPhoneEMHandler; }
};

class CSPDIFOutEMHandler : public CEMHandler {
public:
    CSPDIFOutEMHandler() : CEMHandler(L"SPDIFOutEMHandler") {}
    static IHandler* Create() { return new CSPDIFOutEMHandler; }
};

class CHeadsetEMHandler : public CEMHandler {
public:
    CHeadsetEMHandler() : CEMHandler(L"HeadsetEMHandler") {}
    static IHandler* Create() { return new CHeadsetEMHandler; }
};
