#pragma once
// The microphone's environmental noise cancellation switch (MicIn and DesktopMic).
#include "handlers/endpoint/MicSwitchPage.h"

class IMicInENCHandler {
public:
    // 1 after the switch was written.
    virtual int SetENC(int nOn) = 0;

protected:
    ~IMicInENCHandler() = default;
};

class CMicInENCHandler : public CMicSwitchPageHandler, public IMicInENCHandler {
public:
    CMicInENCHandler();
    static IHandler* Create() { return new CMicInENCHandler; }
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    int SetENC(int nOn) override;

    // One state for both microphone pages, read again by every fill.
    static int s_nENC;

protected:
    int WriteSwitch(int nOn) override { return SetENC(nOn); }
    // The logo is lit while noise cancellation is on.
    void ShowExtras(int nOn) override;
};
