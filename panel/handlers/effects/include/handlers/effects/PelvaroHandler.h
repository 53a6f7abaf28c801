#pragma once
// The Pelvaro upmix page: switches the driver's channel copy, which feeds the 4, 6 or 8
// output channels, and steers "GFSControl" with it. The page is shown blocked unless the
// surround effect or the second virtual-speaker effect is on.
#include "shell/BaseHandler.h"

class IPelvaroHandler {
public:
    // Flips the upmix; 1 on success, 0 on failure.
    virtual int TogglePelvaro() = 0;

protected:
    ~IPelvaroHandler() = default;
};

class CPelvaroHandler : public CBaseHandler, public IPelvaroHandler {
public:
    explicit CPelvaroHandler(const wchar_t* name = L"PelvaroHandler") : CBaseHandler(name) {}

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;

    int TogglePelvaro() override;

    // The upmix switch as the last fill or toggle left it; one for every Pelvaro page.
    static int GetSwitchState();

private:
    void HideChannelDiagrams();
};

class CSpeakerPelvaroHandler : public CPelvaroHandler {
public:
    CSpeakerPelvaroHandler() : CPelvaroHandler(L"SpeakerPelvaroHandler") {}
    static IHandler* Create() { return new CSpeakerPelvaroHandler; }
};

class CHeadPhonePelvaroHandler : public CPelvaroHandler {
public:
    CHeadPhonePelvaroHandler() : CPelvaroHandler(L"HeadPhonePelvaroHandler") {}
    static IHandler* Create() { return new CHeadPhonePelvaroHandler; }
};

class CHeadsetPelvaroHandler : public CPelvaroHandler {
public:
    CHeadsetPelvaroHandler() : CPelvaroHandler(L"HeadsetPelvaroHandler") {}
    static IHandler* Create() { return new CHeadsetPelvaroHandler; }
};
