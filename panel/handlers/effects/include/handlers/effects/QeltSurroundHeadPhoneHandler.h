#pragma once
// The surround-headphone page: the headphone rendering of the surround effect whose switch it
// shares with the surround-speakers page, its room size, listening mode and channel copy, and
// a speaker test over eight channels. The virtual-surround variant of the page drives the
// device's own virtual surround with three keys and touches no other effect. The headset's
// surround container page has a handler that does nothing.
#include "shell/BaseHandler.h"

class IQeltSurroundHeadPhoneHandler {
public:
    // Flips the effect switch; 1 when the write succeeded.
    virtual int ToggleEnable() = 0;
    // 2 small, 1 medium, 0 large; always 1.
    virtual int SetRoomSize(int nSize) = 0;

protected:
    ~IQeltSurroundHeadPhoneHandler() = default;
};

class CQeltSurroundHeadPhoneHandler : public CBaseHandler, public IQeltSurroundHeadPhoneHandler {
public:
    explicit CQeltSurroundHeadPhoneHandler(const wchar_t* name) : CBaseHandler(name) {}

    void InitUI() override;
    void OnClose() override;
    BOOL IsModified() override;
    BOOL IsControlVisible(const std::wstring& name) override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnSoundStarted(int nSoundId) override;
    void OnSoundEnded(int nSoundId) override;

    int ToggleEnable() override;
    int SetRoomSize(int nSize) override;
    virtual bool ToggleChannelCopy();
    virtual void SetMode(int nMode);

    // Writes the factory values to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

private:
    int m_nSwitch = 1;
    int m_nChannelCopy = 1;
};

class CHeadPhoneQeltSurroundHeadPhoneHandler : public CQeltSurroundHeadPhoneHandler {
public:
    CHeadPhoneQeltSurroundHeadPhoneHandler() : CQeltSurroundHeadPhoneHandler(L"HeadPhoneQeltSurroundHeadPhoneHandler")
    {}
    static IHandler* Create() { return new CHeadPhoneQeltSurroundHeadPhoneHandler; }
};

class CSpeakerQeltSurroundHeadPhoneHandler : public CQeltSurroundHeadPhoneHandler {
public:
    CSpeakerQeltSurroundHeadPhoneHandler() : CQeltSurroundHeadPhoneHandler(L"SpeakerQeltSurroundHeadPhoneHandler") {}
    static IHandler* Create() { return new CSpeakerQeltSurroundHeadPhoneHandler; }
};

class CVirtualQeltSurroundHeadPhoneHandler : public CBaseHandler, public IQeltSurroundHeadPhoneHandler {
public:
    explicit CVirtualQeltSurroundHeadPhoneHandler(const wchar_t* name) : CBaseHandler(name) {}

    void InitUI() override;
    void OnClose() override;
    BOOL IsControlVisible(const std::wstring& name) override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnSoundStarted(int nSoundId) override;
    void OnSoundEnded(int nSoundId) override;

    int ToggleEnable() override;
    int SetRoomSize(int nSize) override;
    virtual int SetMode(int nMode);

private:
    int m_nSwitch = 1;
};

class CSpeakerVirtualQeltSurroundHeadPhoneHandler : public CVirtualQeltSurroundHeadPhoneHandler {
public:
    CSpeakerVirtualQeltSurroundHeadPhoneHandler()
        : CVirtualQeltSurroundHeadPhoneHandler(L"SpeakerVirtualQeltSurroundHeadPhoneHandler")
    {}
    static IHandler* Create() { return new CSpeakerVirtualQeltSurroundHeadPhoneHandler; }
};

// The headset's surround page only holds the headphone and speakers pages: every operation
// keeps the base's default.
class CQeltSurroundHandler : public CBaseHandler {
public:
    CQeltSurroundHandler() : CBaseHandler(L"QeltSurroundHandler") {}
};

class CHeadsetQeltSurroundHandler : public CQeltSurroundHandler {
public:
    CHeadsetQeltSurroundHandler() { m_name = L"HeadsetQeltSurroundHandler"; }
    static IHandler* Create() { return new CHeadsetQeltSurroundHandler; }
};
