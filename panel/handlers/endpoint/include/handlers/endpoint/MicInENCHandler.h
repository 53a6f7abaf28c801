#pragma once
// The microphone's environmental noise cancellation switch (MicIn and DesktopMic).
#include "shell/BaseHandler.h"

class IMicInENCHandler {
public:
    // 1 after the switch was written.
    virtual int SetENC(int nOn) = 0;

protected:
    ~IMicInENCHandler() = default;
};

class CMicInENCHandler : public CBaseHandler, public IMicInENCHandler {
public:
    CMicInENCHandler() : CBaseHandler(L"MicInENCHandler") {}
    static IHandler* Create() { return new CMicInENCHandler; }
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int SetENC(int nOn) override;

    // One state for both microphone pages, read again by every fill.
    static int s_nENC;
};
