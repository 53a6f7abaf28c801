#pragma once
// What the microphone switch pages share: the driver switch, its check box and the two
// pictures of which the fill shows the one that matches the state.
#include <string>

#include "shell/BaseHandler.h"

struct MicSwitchPage {
    const wchar_t* key;
    const wchar_t* checkBox;
    const wchar_t* diagramOn;
    const wchar_t* diagramOff;
};

// The switch as read from the device (refreshing); 0 when it cannot be read.
int ReadSwitch(const wchar_t* key);
// Sets the check box and shows the matching picture (no redraw).
void ShowSwitch(const CBaseHandler& handler, const MicSwitchPage& page, int nOn);

// A microphone switch page: the fill reads the switch into the state both microphone pages
// share and shows it; a click flips that state, writes it and tells the main handler.
class CMicSwitchPageHandler : public CBaseHandler {
public:
    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;

protected:
    CMicSwitchPageHandler(std::wstring name, const MicSwitchPage& page, int& state)
        : CBaseHandler(std::move(name)), m_page(page), m_state(state)
    {}

    // Writes the switch with what else switching does; 1 when written.
    virtual int WriteSwitch(int nOn) = 0;
    // What the page shows besides the switch, before the repaint.
    virtual void ShowExtras(int nOn) { (void)nOn; }
    // The switch off on the first active endpoint of the type when it has none yet.
    static void ApplySwitchDefaults(int endpointType, const MicSwitchPage& page);

private:
    const MicSwitchPage& m_page;
    int& m_state;
};
