#pragma once
// The automatic-gain-control page: any panel whose name contains "AGC". One switch (a check
// box or a slider named "AGC"); the main handler fills it again when the driver reports a change.
#include "shell/BaseHandler.h"

class CAGCHandler : public CBaseHandler {
public:
    CAGCHandler() : CBaseHandler(L"AGCHandler") {}
    static IHandler* Create() { return new CAGCHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    // On when the value truncated to an integer is non-zero; TRUE when the write succeeded.
    virtual BOOL SetAGC(float fValue);
    virtual BOOL ToggleAGC();
    virtual BOOL GetAGC();

    // The switch of the current endpoint, as the microphone page uses it too.
    static BOOL ReadAGC();
    static BOOL WriteAGC(BOOL bOn);
};
