#pragma once
// The volume pages of the capture endpoints that may have an analog path ("AA" controls
// beside the main ones): line-in and microphone. The analog group is shown only when the
// device has the path; without it the main left slider moves into the space it leaves.
#include <windows.h>

#include "handlers/endpoint/VolHandler.h"

class CAnalogPathVolHandler : public CVolHandler {
public:
    explicit CAnalogPathVolHandler(std::wstring name) : CVolHandler(std::move(name)) {}

    void InitUI() override;

protected:
    void UpdateAnalogPathLayout();

    int m_nFirstFill = 1;
    // The analog path came or went at the last fill.
    int m_nLayoutChanged = 0;
    // Half the distance from "LeftChannel" to "AALeft".
    int m_nAnalogShift = 0;
    // "LeftChannel" as the markup placed it.
    RECT m_leftChannelRect = {};
};

class CLineInVolHandler : public CAnalogPathVolHandler {
public:
    CLineInVolHandler() : CAnalogPathVolHandler(L"LineInVolHandler") {}
    static IHandler* Create() { return new CLineInVolHandler; }
};
