// The program's handler table: exact names, letter case, and the contained-text rows.
#include "app/HandlerTable.h"
#include "ui/Handler.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace {

std::wstring HandlerNameOf(const std::wstring& panel)
{
    const HandlerFactoryRow* row = FindHandlerFactoryRow(panel);
    return row != nullptr ? row->handlerName : L"<none>";
}

// A panel name and the handler name the table gives it ("<none>": no row matches).
struct PanelHandler {
    // The name passed to FindHandlerFactoryRow.
    const wchar_t* panel;
    const wchar_t* handlerName;
};

// One non-fatal check per case, so every mismatch is reported. Each failure is labelled with its
// panel name.
void ExpectHandlerNames(std::initializer_list<PanelHandler> cases)
{
    for (const PanelHandler& c : cases)
        EXPECT_EQ(HandlerNameOf(c.panel), c.handlerName) << c.panel;
}

}  // namespace

// A row can carry several names. Each name of every row goes into one set, and a false from insert
// marks a name seen before, in the same row or another.
TEST(HandlerFactory, TableHasEveryRowAndNoNameTwice)
{
    // The row count is pinned exactly, so adding or removing a row must update this number.
    EXPECT_EQ(HandlerFactoryTable().size(), 85u);
    std::set<std::wstring> names;
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        for (const wchar_t* name : row.names)
            EXPECT_TRUE(names.insert(name).second) << name;
    }
}

// Lookup is case-sensitive and not plain substring search. "SpeakerVol " contains the row name
// "SpeakerVol" but finds nothing. "HeadsetQeltSurroundHeadPhone" contains the row name
// "HeadsetQeltSurround" yet finds nothing, while the same name with a lower-case "p" is a row name
// of its own.
TEST(HandlerFactory, NamesMatchExactlyOrByContainment)
{
    // Names with extra text around a row name still resolve. For example, "MicInAGC" reaches the
    // AGC row, and "SpeakerQuarterQeltLustrane" reaches the QeltLustrane row. Where two row names
    // fit, "HeadPhoneQeltDynamicBassAGC" must give the dynamic-bass handler, not AGCHandler.
    ExpectHandlerNames({
        {L"MainWindow", L"MainWindow"},
        {L"SpeakerQuarterVol", L"SpeakerVolHandler"},
        {L"DesktopMicVol", L"MicrophoneVolHandler"},
        {L"HeadPhoneHWEQ", L"SpeakerHWEQ"},
        {L"HeadsetQeltSurroundHeadphone", L"HeadPhoneQeltSurroundHeadPhoneHandler"},
        {L"DialogInfo", L"InfoHandler"},
        {L"DialogInfo_DetailWindow", L"InfoDetailHandler"},
        {L"DialogMessageBox", L""},
        {L"SpeakerQeltSmartVolume", L"QeltSmartVolHandler"},
        {L"MicInAGC", L"AGCHandler"},
        {L"AGCQeltSmartVolume", L"QeltSmartVolHandler"},  // row 66 before row 70
        {L"HeadPhoneQeltDynamicBassAGC", L"QeltDynamicBassHandler"},
        {L"SpeakerQuarterQeltLustrane", L"QeltLustraneHandler"},
        {L"DesktopMicQeltVoiceClarity", L"QeltVoiceClarityHandler"},
        // Letter case, a trailing blank and unknown names match nothing.
        {L"mainwindow", L"<none>"},
        {L"SpeakerVol ", L"<none>"},
        {L"HeadsetQeltSurroundHeadPhone", L"<none>"},
        {L"agc", L"<none>"},
        {L"", L"<none>"},
    });
}

// An unknown name gives no handler, and so does any row without a create function. Such rows still
// answer lookups, so the shell can find a handler name without a class being built.
TEST(HandlerFactory, UnknownNamesAndClassesNotInTheProgramGiveNoHandler)
{
    EXPECT_EQ(CreateHandler(L"NoSuchPanel"), nullptr);
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        if (row.create == nullptr) {
            // Uses the row's first name; the other names of the row are looked up through the same
            // row.
            EXPECT_EQ(CreateHandler(row.names.front()), nullptr) << row.names.front();
        }
    }
}

// Each row that has a create function must yield a handler whose GetHandlerName equals the row's
// handlerName.
TEST(HandlerFactory, EveryClassInTheProgramCarriesItsRowsHandlerName)
{
    int made = 0;
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        if (row.create == nullptr) continue;
        IHandler* handler = CreateHandler(row.names.front());
        // Stops before the handler is used when creation fails, instead of dereferencing null.
        ASSERT_NE(handler, nullptr) << row.names.front();
        EXPECT_EQ(handler->GetHandlerName(), row.handlerName) << row.names.front();
        // Releases each handler within its own iteration, so none outlives the loop.
        handler->Release();
        ++made;
    }
    // The popups at least: message box, welcome, ENC prompt, information and its detail window.
    EXPECT_GE(made, 5);
}

// Every name of every row, with the handler name other parts of the program look for.
TEST(HandlerFactory, EveryNameFindsItsRowsHandler)
{
    // Many panels share a handler; for example, DesktopMicSamplingRate gives
    // MicInSamplingRateHandler. Some handler names lack the "Handler" ending (MainWindow,
    // SpeakerHWEQ, PanelStatus), and three popups give "", all spelled exactly as this list
    // expects.
    ExpectHandlerNames({
        {L"MainWindow", L"MainWindow"},
        {L"SpeakerEM", L"SpeakerEMHandler"},
        {L"SpeakerQuarterEM", L"SpeakerEMHandler"},
        {L"SpeakerSetting", L"SpeakerSettingHandler"},
        {L"SpeakerQuarterSetting", L"SpeakerSettingHandler"},
        {L"SpeakerDTSSS", L"SpeakerDTSSSHandler"},
        {L"SpeakerQuarterDTSSS", L"SpeakerDTSSSHandler"},
        {L"HeadPhoneDTSSS", L"HeadPhoneDTSSSHandler"},
        {L"HDMISamplingRate", L"HDMISamplingRateHandler"},
        {L"HeadPhoneSamplingRate", L"HeadPhoneSamplingRateHandler"},
        {L"LineInSamplingRate", L"LineInSamplingRateHandler"},
        {L"MicInSamplingRate", L"MicInSamplingRateHandler"},
        {L"DesktopMicSamplingRate", L"MicInSamplingRateHandler"},
        {L"SPDIFInSamplingRate", L"SPDIFInSamplingRateHandler"},
        {L"SPDIFOutSamplingRate", L"SPDIFOutSamplingRateHandler"},
        {L"SpeakerSamplingRate", L"SpeakerSamplingRateHandler"},
        {L"StereoMixSamplingRate", L"StereoMixSamplingRateHandler"},
        {L"SpeakerVirtual", L"SpeakerVirtualHandler"},
        {L"SpeakerVirtualV2", L"SpeakerVirtualV2Handler"},
        {L"SpeakerQuarterVirtual", L"SpeakerQuarterVirtualHandler"},
        {L"SpeakerQuarterVirtualV2", L"SpeakerQuarterVirtualV2Handler"},
        {L"HeadPhoneVirtual", L"HeadPhoneVirtualHandler"},
        {L"HeadPhoneVirtualV2", L"HeadPhoneVirtualV2Handler"},
        {L"SPDIFOutVirtual", L"SPDIFOutVirtualHandler"},
        {L"HeadPhoneEM", L"HeadPhoneEMHandler"},
        {L"SPDIFOutEM", L"SPDIFOutEMHandler"},
        {L"MicInAEC", L"MicInAECHandler"},
        {L"DesktopMicAEC", L"MicInAECHandler"},
        {L"MicInENC", L"MicInENCHandler"},
        {L"DesktopMicENC", L"MicInENCHandler"},
        {L"MicInNoiseReduction", L"MicInNoiseReductionHandler"},
        {L"DesktopMicNoiseReduction", L"MicInNoiseReductionHandler"},
        {L"HeadPhoneSetting", L"HeadPhoneSettingHandler"},
        {L"SPDIFOutSetting", L"SPDIFOutSettingHandler"},
        {L"PanelDeviceList", L"PanelDeviceListHandler"},
        {L"PanelJackMenu", L"PanelJackMenuHandler"},
        {L"SystemTray", L"SystemTrayHandler"},
        {L"DialogMessageBox", L""},
        {L"Dialog_AppSetting", L"AppSettingHandler"},
        {L"Dialog_WelcomeMsg", L""},
        {L"Dialog_ENCPromptMsg", L""},
        {L"PanelStatus", L"PanelStatus"},
        {L"PanelProfile", L"PanelProfile"},
        {L"Dialog_AddProFile", L"Dialog_AddProFile"},
        {L"Dialog_DelProFile", L"Dialog_DelProFile"},
        {L"HDMIVol", L"HDMIVolHandler"},
        {L"HeadPhoneVol", L"HeadPhoneVolHandler"},
        {L"LineInVol", L"LineInVolHandler"},
        {L"MicInVol", L"MicrophoneVolHandler"},
        {L"DesktopMicVol", L"MicrophoneVolHandler"},
        {L"SPDIFInVol", L"SPDIFInVolHandler"},
        {L"SPDIFOutVol", L"SPDIFOutVolHandler"},
        {L"SpeakerVol", L"SpeakerVolHandler"},
        {L"SpeakerQuarterVol", L"SpeakerVolHandler"},
        {L"StereoMixVol", L"StereoMixVolHandler"},
        {L"SpeakerHWEQ", L"SpeakerHWEQ"},
        {L"SpeakerQuarterHWEQ", L"SpeakerHWEQ"},
        {L"HeadPhoneHWEQ", L"SpeakerHWEQ"},
        {L"SpeakerWendral", L"WendralHandler"},
        {L"SpeakerEQ", L"SpeakerEQHandler"},
        {L"SpeakerQuarterEQ", L"SpeakerQuarterEQHandler"},
        {L"HeadPhoneEQ", L"HeadPhoneEQHandler"},
        {L"SPDIFOutEQ", L"SPDIFOutEQHandler"},
        {L"SpeakerKaraoke", L"SpeakerKaraokeHandler"},
        {L"SpeakerQuarterKaraoke", L"SpeakerKaraokeHandler"},
        {L"HeadPhoneQeltChorvelle", L"HeadPhoneKaraokeHandler"},
        {L"SPDIFOutKaraoke", L"SPDIFOutKaraokeHandler"},
        {L"MicInKaraoke", L"MicInKaraokeHandler"},
        {L"MicInQeltOrlinde", L"MicInKaraokeHandler"},
        {L"DesktopMicKaraoke", L"MicInKaraokeHandler"},
        {L"DesktopMicQeltOrlinde", L"MicInKaraokeHandler"},
        {L"MicInBoost", L"MicInBoostHandler"},
        {L"DesktopMicBoost", L"MicInBoostHandler"},
        {L"SpeakerQeltSurroundSpeakers", L"SpeakerQeltSurroundSpeakersHandler"},
        {L"SpeakerQuarterQeltSurroundSpeakers", L"SpeakerQeltSurroundSpeakersHandler"},
        {L"SpeakerQeltSurroundHeadPhone", L"SpeakerQeltSurroundHeadPhoneHandler"},
        {L"SpeakerQuarterQeltSurroundHeadPhone", L"SpeakerQeltSurroundHeadPhoneHandler"},
        {L"HeadPhoneQeltSurroundHeadPhone", L"HeadPhoneQeltSurroundHeadPhoneHandler"},
        {L"HeadPhoneQeltSurroundSpeakers", L"HeadPhoneQeltSurroundSpeakers"},
        {L"DialogInfo", L"InfoHandler"},
        {L"MicInBeamForming", L"MicInBeamForming"},
        {L"SpeakerDTSNeoPC", L"SpeakerDTSNeoPC"},
        {L"SpeakerQuarterDTSNeoPC", L"SpeakerDTSNeoPC"},
        {L"DialogInfo_DetailWindow", L"InfoDetailHandler"},
        {L"QeltSmartVolume", L"QeltSmartVolHandler"},
        {L"QeltDynamicBass", L"QeltDynamicBassHandler"},
        {L"QeltLustrane", L"QeltLustraneHandler"},
        {L"QeltVoiceClarity", L"QeltVoiceClarityHandler"},
        {L"AGC", L"AGCHandler"},
        {L"SpeakerPelvaro", L"SpeakerPelvaroHandler"},
        {L"SpeakerQuarterPelvaro", L"SpeakerPelvaroHandler"},
        {L"HeadPhonePelvaro", L"HeadPhonePelvaroHandler"},
        {L"SpeakerVirtualQeltSurroundHeadPhone", L"SpeakerVirtualQeltSurroundHeadPhoneHandler"},
        {L"SpeakerQuarterVirtualQeltSurroundHeadPhone", L"SpeakerVirtualQeltSurroundHeadPhoneHandler"},
        {L"HeadsetDTSSS", L"HeadsetDTSSSHandler"},
        {L"HeadsetEM", L"HeadsetEMHandler"},
        {L"HeadsetEQ", L"HeadsetEQHandler"},
        {L"HeadsetQeltChorvelle", L"HeadsetKaraokeHandler"},
        {L"HeadsetSamplingRate", L"HeadsetSamplingRateHandler"},
        {L"HeadsetSetting", L"HeadsetSettingHandler"},
        {L"HeadsetVirtual", L"HeadsetVirtualHandler"},
        {L"HeadsetVol", L"HeadsetVolHandler"},
        {L"HeadsetQeltSurround", L"HeadsetQeltSurroundHandler"},
        {L"HeadsetQeltSurroundHeadphone", L"HeadPhoneQeltSurroundHeadPhoneHandler"},
        {L"HeadsetQeltSurroundSpeakers", L"HeadsetQeltSurroundSpeakers"},
        {L"HeadsetPelvaro", L"HeadsetPelvaroHandler"},
    });
}
