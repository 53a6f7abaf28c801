/*
 * Holds the pieces shared by the microphone on/off pages: reading a switch key, showing its check
 * box and the pair of on/off diagrams, and seeding the switch off when it is unset. It also holds
 * a handler base whose click flips the state, writes it, notifies and refills from the stored
 * value.
 */
#include "handlers/endpoint/MicSwitchPage.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

int ReadSwitch(const wchar_t* key)
{
    int value = 0;
    // A failed read leaves 0, so a missing switch shows as off.
    ReadInt(key, value);
    return value;
}

void ShowSwitch(const CBaseHandler& handler, const MicSwitchPage& page, int nOn)
{
    SetCheck(handler, page.checkBox, nOn != 0, false);
    Show(handler, page.diagramOn, nOn != 0, false);
    Show(handler, page.diagramOff, nOn == 0, false);
}

void CMicSwitchPageHandler::ApplySwitchDefaults(int endpointType, const MicSwitchPage& page)
{
    ApplyDefaultsIfUnset(endpointType, page.key, {{page.key, 0}});
}

void CMicSwitchPageHandler::InitUI()
{
    // The value is normalized to 0 or 1 so that the negation on click gives the other state.
    m_state = ReadSwitch(m_page.key) != 0;
    ShowSwitch(*this, m_page, m_state);
    ShowExtras(m_state);
    Repaint(*this);
}

BOOL CMicSwitchPageHandler::IsModified() { return AnyLiveValueChanged({m_page.key}); }

int CMicSwitchPageHandler::OnButtonClicked(const std::wstring&)
{
    m_state = !m_state;
    WriteSwitch(m_state);
    NotifySettingChanged(m_page.key, 1);
    // Refilling re-reads the key, so the page shows the stored value rather than only the flipped
    // m_state.
    InitUI();
    return 1;
}
