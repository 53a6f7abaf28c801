/*
 * Speaker setting page built on the shared setting page. It checks the channel-count radio, hides
 * counts the device cannot reach, and shows only the speaker images and options the chosen count
 * allows. kLayout's channel thresholds drive both that visibility and which speakers the test
 * plays, so the two agree. Changing the count stops a running test, writes the count, turns
 * surround headphone off above two channels, and lays the page out again.
 */
#include "handlers/endpoint/SpeakerSettingHandler.h"

#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "handlers/endpoint/SpeakerImages.h"
#include "shell/AppServices.h"
#include "shell/SpeakerTestSequencer.h"

using namespace pagehelp;

namespace {

// Controls that need at least that many channels, in the order the layout applies them.
struct LayoutRow {
    const wchar_t* name;
    int minChannels;
};
constexpr LayoutRow kLayout[] = {
    {L"ImgCenter", 6},
    {L"ImgWoofer", 6},
    {L"ImgLB", 4},
    {L"ImgRB", 4},
    {L"ImgLS", 8},
    {L"ImgRS", 8},
    {L"Canvas_ChannelCopy", 4},
    {L"Canvas_WooferCenterSwap", 6},
};

// Channel-count choices the device may lack, by the count they need.
constexpr LayoutRow kChannelCanvases[] = {{L"Canvas_Channels4", 4}, {L"Canvas_Channels6", 6}, {L"Canvas_Channels8", 8}};
constexpr LayoutRow kChannelRadios[] = {{L"Channels2", 2}, {L"Channels4", 4}, {L"Channels6", 6}, {L"Channels8", 8}};

// After left front, centre and right front the test circles the listener.
constexpr TestSoundId kAroundTheRoom[] = {TestSoundRightSide, TestSoundRightBack, TestSoundLeftBack, TestSoundLeftSide,
                                          TestSoundSubwoofer};

}  // namespace

void CSpeakerSettingHandler::InitUI()
{
    CSettingHandler::InitUI();
    IDriverInstance* driver = GetDriverInstance();
    // Without a driver the maximum is 0, which hides the 4-, 6- and 8-channel choices.
    const int maximum = driver != nullptr ? driver->GetMaxChannelCount(1) : 0;
    // A failed read keeps the previous count.
    ReadInt(L"DevChannelNumControl", m_nChannels, Read::Refreshing, 2);
    for (const LayoutRow& radio : kChannelRadios) {
        if (radio.minChannels == m_nChannels) CheckRadio(*this, radio.name, false);
    }
    for (const LayoutRow& canvas : kChannelCanvases) {
        if (maximum < canvas.minChannels) Show(*this, canvas.name, false, false);
    }
    UpdateSpeakerLayout(0);
    if (FindControl(L"ChannelCopy") != nullptr) FillChannelCopy(L"Pelvaro", {L"ChannelCopy", L"ChannelCopy_Text"});
    int swap = 0;
    ReadInt(L"Enable_SwapLfeCn_LFX", swap);
    SetCheck(*this, L"WooferCenterSwap", swap == 1, false);
    swap = 0;
    ReadInt(L"Enable_SwapSrBk_LFX", swap);
    SetCheck(*this, L"SideBackSwap", swap == 1, false);
    Repaint(*this);
}

BOOL CSpeakerSettingHandler::IsModified()
{
    return AnyLiveValueChanged(
        {L"DevChannelNumControl", L"Enable_Channel_COPY_LFX", L"Enable_SwapLfeCn_LFX", L"Enable_SwapSrBk_LFX"});
}

BOOL CSpeakerSettingHandler::IsControlVisible(const std::wstring& name)
{
    for (const LayoutRow& row : kLayout) {
        // At 4 channels, for example, ImgLB shows and ImgCenter hides; names outside kLayout are
        // always visible.
        if (name == row.name) return m_nChannels >= row.minChannels;
    }
    return TRUE;
}

void CSpeakerSettingHandler::UpdateSpeakerLayout(int nRedraw)
{
    for (const LayoutRow& row : kLayout)
        Show(*this, row.name, IsControlVisible(row.name) != FALSE, false);
    if (nRedraw) Repaint(*this);
}

void CSpeakerSettingHandler::StartSpeakerTest()
{
    CSpeakerTestSequencer* test = SpeakerTest();
    if (test == nullptr) return;
    // The sequence follows visibility. At 6 channels the side images are hidden, so after left
    // front, centre and right front only the rear pair and the woofer play.
    std::vector<int> ids{TestSoundLeftFront};
    if (IsControlVisible(ChannelToSpeakerImage(TestSoundCenter))) ids.push_back(TestSoundCenter);
    ids.push_back(TestSoundRightFront);
    for (TestSoundId id : kAroundTheRoom) {
        if (IsControlVisible(ChannelToSpeakerImage(id))) ids.push_back(id);
    }
    test->PlaySequence(std::move(ids));
}

void CSpeakerSettingHandler::SetChannelCount(int nCount)
{
    if (nCount == m_nChannels) return;
    CSpeakerTestSequencer* test = SpeakerTest();
    // A running test is stopped even if the write below then fails.
    if (test != nullptr && test->IsPlaying()) test->Stop(1);
    if (WriteChannelCount(nCount) != 0) return;
    m_nChannels = nCount;
    // Surround headphone virtualises two channels only.
    int surroundHeadphone = 0;
    // GFSControl is cleared and the change announced only when surround headphone read as on and
    // switching it off succeeded.
    if (nCount > 2 && ReadInt(L"Enable_VESKOR_HPSPK_LFX", surroundHeadphone, Read::Live) == 0 &&
        surroundHeadphone != 0 && WriteInt(L"Enable_VESKOR_HPSPK_LFX", 0) == 0) {
        WriteInt(L"GFSControl", 0);
        NotifySettingChanged(L"Enable_VESKOR_HPSPK_LFX", 1);
    }
    UpdateSpeakerLayout(1);
    NotifySettingChanged(L"DevChannelNumControl", 1);
}
