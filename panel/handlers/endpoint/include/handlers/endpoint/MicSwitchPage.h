#pragma once
// What the microphone switch pages share: the driver switch, its check box and the two
// pictures of which the fill shows the one that matches the state.
class CBaseHandler;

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
