/*
 * Fills the headphone settings page. It forces a two-channel layout, selects a radio button, fills
 * channel copy and maps the headphone amplifier's reported range onto a combo box. The amplifier's
 * current, maximum, minimum and step values are read under one key by parameter index. The limits
 * are kept in members so that a selection index can be turned back into a value when it changes.
 * IsModified compares live against cached values for the channel count, the amplifier and channel
 * copy.
 */
#include "handlers/endpoint/HeadPhoneSettingHandler.h"

#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "ui/SkinComboBox.h"

using namespace pagehelp;

namespace {

constexpr wchar_t kAmplifierKey[] = L"HPAmplifierControl";
constexpr wchar_t kAmplifierCombo[] = L"Amplifier";
enum AmplifierParameter { AmpCurrent = 0, AmpMaximum = 1, AmpMinimum = 2, AmpStep = 3 };

}  // namespace

void CHeadPhoneSettingHandler::InitUI()
{
    CSettingHandler::InitUI();
    m_nChannels = 2;
    int channels = 0;
    ReadInt(L"DevChannelNumControl", channels, Read::Refreshing, 2);
    // Headphones use two channels, so any other stored count is rewritten.
    if (channels != 2) WriteChannelCount(2);
    // When checking the HeadPhone radio fails, Channels2 is checked instead.
    if (!CheckRadio(*this, L"HeadPhone", false)) CheckRadio(*this, L"Channels2", false);
    if (FindControl(L"ChannelCopy") != nullptr) FillChannelCopy(L"Pelvaro", {L"ChannelCopy", L"ChannelCopy_Text"});
    FillAmplifier();
    Repaint(*this);
}

void CHeadPhoneSettingHandler::FillAmplifier()
{
    int current = 0;
    // The current value uses the default read mode, while the three limits are read live.
    ReadIntAt(kAmplifierKey, 0, AmpCurrent, current);
    ReadIntAt(kAmplifierKey, 0, AmpMaximum, m_nAmpMax, Read::Live);
    ReadIntAt(kAmplifierKey, 0, AmpMinimum, m_nAmpMin, Read::Live);
    ReadIntAt(kAmplifierKey, 0, AmpStep, m_nAmpStep, Read::Live);
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr || !driver->HeadphoneAmplifierAvailable()) {
        Show(*this, L"AmplifierTB", false, false);
        Show(*this, kAmplifierCombo, false, false);
        return;
    }
    auto* combo = dynamic_cast<CxSkinComboBox*>(FindControl(kAmplifierCombo));
    // A range the device reports wrongly leaves the markup's list as it is.
    if (combo == nullptr || !AmplifierRangeUsable()) return;
    // The index is the number of steps above the minimum: minimum 0, step 3 and current 9 select
    // item 3.
    combo->SetCurSel((current - m_nAmpMin) / m_nAmpStep, FALSE);
    // With maximum 12, minimum 0 and step 3, five items remain; extra markup entries are deleted
    // at position items, one per pass.
    const int items = (m_nAmpMax - m_nAmpMin) / m_nAmpStep + 1;
    for (int count = combo->GetCount(); count > items; --count) {
        combo->DeleteItem(items);
        if (combo->GetCount() >= count) break;  // the list refused: stop rather than loop
    }
}

void CHeadPhoneSettingHandler::OnComboSelChanged(const std::wstring& name, int nIndex)
{
    CSettingHandler::OnComboSelChanged(name, nIndex);
    if (name != kAmplifierCombo || !AmplifierRangeUsable()) return;
    // This is the inverse of the fill's mapping: index 2 with step 3 and minimum 0 writes 6.
    WriteIntAt(kAmplifierKey, 0, AmpCurrent, nIndex * m_nAmpStep + m_nAmpMin);
}

BOOL CHeadPhoneSettingHandler::IsModified()
{
    if (AnyLiveValueChanged({L"DevChannelNumControl"})) return TRUE;
    // The amplifier answers only with the parameter of the value asked for: without it neither
    // read succeeds and a change would never be seen.
    int live = 0, cached = 0;
    ReadIntAt(kAmplifierKey, 0, AmpCurrent, live, Read::Live);
    ReadIntAt(kAmplifierKey, 0, AmpCurrent, cached, Read::Cached);
    if (live != cached) return TRUE;
    return AnyLiveValueChanged({L"Enable_Channel_COPY_LFX"});
}

void CHeadPhoneSettingHandler::StartSpeakerTest() { PlayFrontPair(); }
