#pragma once
// The microphone array's beam forming switch.
#include "shell/BaseHandler.h"

class IMicInBeamFormingHandler {
public:
    // Does nothing: the page's button writes the switch itself.
    virtual int SetBeamForming(int nOn) = 0;

protected:
    ~IMicInBeamFormingHandler() = default;
};

class CMicInBeamFormingHandler : public CBaseHandler, public IMicInBeamFormingHandler {
public:
    CMicInBeamFormingHandler() : CBaseHandler(L"MicInBeamForming") {}
    static IHandler* Create() { return new CMicInBeamFormingHandler; }
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int SetBeamForming(int) override { return 0; }

private:
    int m_nState = 0;
};
