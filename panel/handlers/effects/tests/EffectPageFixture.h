// The effect pages as a user meets them: the program's main window from the skin, a page
// loaded into its side area by panel name with its real markup and handler, against the
// configuration-library stand-in through the real DLL boundary.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sidepaneltest/SidePanelTest.h"

class CxSkinCtrl;

namespace effecttest {

// Endpoint numbers of the test product.
enum Device { kSpeaker = 0, kSpeakerQuarter, kHeadPhone, kHeadset, kSPDIFOut, kMicIn, kDesktopMic };

// Every endpoint kind the effect pages serve, each with every effect bit (feature word A)
// unless the test gives its own words.
std::wstring ScenarioText(const std::map<int, unsigned>& featureWords = {});

struct Message {
    std::wstring text;
    std::wstring title;
    UINT type;
};

class EffectPageTest : public sidepaneltest::SidePanelTest {
protected:
    EffectPageTest() : SidePanelTest(L"qyx_effect_pages") {}
    void SetUp() override;
    void TearDown() override;

    // Shows the panel in the main window's side area; its handler, or none.
    IHandler* Open(const std::wstring& panel) { return ShowPanel(panel); }
    template <typename T>
    T* Page(const std::wstring& panel)
    {
        return dynamic_cast<T*>(Open(panel));
    }
    CxSkinCtrl* Control(const std::wstring& name) const;
    template <typename T>
    T* ControlAs(const std::wstring& name) const
    {
        return dynamic_cast<T*>(Control(name));
    }

    // Values as the device holds them; a value that cannot be read gives INT_MIN.
    int Value(int device, const wchar_t* name) const;
    float FloatValue(int device, const wchar_t* name) const;
    void SetValue(int device, const wchar_t* name, const std::wstring& text) const
    {
        SetStandInValue(device, name, text);
    }
    // The device changes a value, and the main window's re-check comes round.
    void ChangeOnDevice(int device, const wchar_t* name, const std::wstring& text);
    // Property writes since the last ClearCalls, as {name, first 32-bit integer}.
    std::vector<std::pair<std::wstring, int>> Writes() const;
    int PlayedSounds(const std::wstring& fileEnd) const;
    void FailWrites(const wchar_t* name, int count = -1) const { FailProperty(name, 1, count); }

    // A left click at the centre of the control, as the mouse gives it.
    void Click(const std::wstring& name);
    // Pixels of the control's rectangle in the back buffer that pass the test.
    using SidePanelTest::CountPixels;
    int CountPixels(const std::wstring& name, const sidepaneltest::PixelTest& test) const;
    bool Enabled(const std::wstring& name) const;

    std::vector<Message> messages;
    int messageAnswer = IDYES;
    // What the pages told the main handler, as "key=flag".
    std::vector<std::wstring> notifications;
};

// Colours of the skin (tools/skingen).
bool AccentColour(int r, int g, int b);   // checked boxes and the thumbs' rings
bool CheckedPreset(int r, int g, int b);  // the checked preset button's fill
bool LightText(int r, int g, int b);      // enabled captions
bool DimmedText(int r, int g, int b);     // captions of disabled controls

}  // namespace effecttest
