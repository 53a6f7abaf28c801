#pragma once
// The microphone's acoustic echo cancellation switch (MicIn and DesktopMic share the page).
#include "handlers/endpoint/MicSwitchPage.h"

class IMicInAECHandler {
public:
    // 1 after the switch was written; switching on also switches noise cancellation off.
    virtual int SetAEC(int nOn) = 0;

protected:
    ~IMicInAECHandler() = default;
};

class CMicInAECHandler : public CMicSwitchPageHandler, public IMicInAECHandler {
public:
    CMicInAECHandler();
    static IHandler* Create() { return new CMicInAECHandler; }
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    int SetAEC(int nOn) override;

    // One state for both microphone pages, read again by every fill.
    static int s_nAEC;

protected:
    int WriteSwitch(int nOn) override { return SetAEC(nOn); }
};
