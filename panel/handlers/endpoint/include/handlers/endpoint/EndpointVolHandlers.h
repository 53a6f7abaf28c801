#pragma once
// The volume pages of the two-channel endpoints: the common volume page with the little each
// endpoint adds (main-window refreshes, S/PDIF levels that cannot be driven).
#include "handlers/endpoint/VolHandler.h"

class CHDMIVolHandler : public CVolHandler {
public:
    CHDMIVolHandler() : CVolHandler(L"HDMIVolHandler") {}
    static IHandler* Create() { return new CHDMIVolHandler; }
};

class CStereoMixVolHandler : public CVolHandler {
public:
    CStereoMixVolHandler() : CVolHandler(L"StereoMixVolHandler") {}
    static IHandler* Create() { return new CStereoMixVolHandler; }
};

// An output the main window's master controls follow: a click refreshes its mute button and,
// when the output's level is part of the master, a level change its slider.
class CMainOutputVolHandler : public CVolHandler {
public:
    CMainOutputVolHandler(std::wstring name, bool bFollowsLevel)
        : CVolHandler(std::move(name)), m_bFollowsLevel(bFollowsLevel)
    {}

    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) override;

private:
    bool m_bFollowsLevel;
};

class CHeadPhoneVolHandler : public CMainOutputVolHandler {
public:
    CHeadPhoneVolHandler() : CMainOutputVolHandler(L"HeadPhoneVolHandler", true) {}
    static IHandler* Create() { return new CHeadPhoneVolHandler; }
};

class CHeadsetVolHandler : public CMainOutputVolHandler {
public:
    CHeadsetVolHandler() : CMainOutputVolHandler(L"HeadsetVolHandler", true) {}
    static IHandler* Create() { return new CHeadsetVolHandler; }
};

// Greys the channel controls when the S/PDIF output's level cannot be read.
class CSPDIFOutVolHandler : public CMainOutputVolHandler {
public:
    CSPDIFOutVolHandler() : CMainOutputVolHandler(L"SPDIFOutVolHandler", false) {}
    static IHandler* Create() { return new CSPDIFOutVolHandler; }
    void InitUI() override;
};

// Before Vista the S/PDIF input's level cannot be driven: its controls are greyed.
class CSPDIFInVolHandler : public CVolHandler {
public:
    CSPDIFInVolHandler() : CVolHandler(L"SPDIFInVolHandler") {}
    static IHandler* Create() { return new CSPDIFInVolHandler; }
    void InitUI() override;
};
