#pragma once
// What the surround pages share: their radio-button choices written with a fall-back to the
// device's value, the listening-mode controls, and the speaker test over eight channels.
#include <span>
#include <string>

class CBaseHandler;

namespace surround {

// One radio button of a choice and the value it stands for.
struct Choice {
    int value;
    const wchar_t* button;
};

// Checks the choice's button of that value in its group; nothing for another value.
void CheckChoice(CBaseHandler& page, std::span<const Choice> choices, int value, int nRedraw);
// Writes the key; success tells the main handler with the flag, failure re-reads the key
// and shows the value the device kept. The write's result.
int WriteChoice(CBaseHandler& page, const wchar_t* key, int value, int nFlag, std::span<const Choice> choices);

// "BtnQeltMusic" (0) and "BtnQeltMovie" (1).
inline constexpr Choice kModeChoices[] = {{0, L"BtnQeltMusic"}, {1, L"BtnQeltMovie"}};
// Fills the listening-mode buttons and their labels from the key; hides all four when the
// device has no mode.
void FillModeControls(CBaseHandler& page, const wchar_t* modeKey, int nEnabled);

// Flips the surround switch that the headphone and speakers pages share, choosing the page's
// rendering when it goes on (surround sensation off, "GFSControl" on) and turning channel copy
// off unless the virtual speakers need it when it goes off; the page is filled again and the
// main handler told. 1 when the write succeeded.
int ToggleSharedSwitch(CBaseHandler& page, int& nSwitch, int nRendering);
// Flips channel copy; whether the write succeeded.
bool ToggleChannelCopy(CBaseHandler& page, int& nChannelCopy);

// The speaker test: "BtnSpeakerTest" and the eight speaker pictures. True when the click was
// one of them.
bool OnSpeakerTestClick(CBaseHandler& page, const std::wstring& name);
// Stops a running test and leaves the sequencer: a sound that ends after the page is gone
// reports to nobody.
void LeaveSpeakerTest(CBaseHandler& page);
// Unchecks the test button and the pictures without redraw; a running test goes on.
void UncheckSpeakerTest(CBaseHandler& page);
void OnTestSoundStarted(CBaseHandler& page, int nChannel);
void OnTestSoundEnded(CBaseHandler& page, int nChannel);

}  // namespace surround
