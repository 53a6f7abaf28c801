// The program's handler table: which handler class each panel, window and popup name gets.
#include "app/HandlerTable.h"

#include "handlers/effects/DTSSSHandler.h"
#include "handlers/effects/EMHandler.h"
#include "handlers/effects/EQHandler.h"
#include "handlers/effects/KaraokeHandler.h"
#include "handlers/effects/MicInKaraokeHandler.h"
#include "handlers/effects/PelvaroHandler.h"
#include "handlers/effects/QeltDynamicBassHandler.h"
#include "handlers/effects/QeltLustraneHandler.h"
#include "handlers/effects/QeltSmartVolHandler.h"
#include "handlers/effects/QeltSurroundHeadPhoneHandler.h"
#include "handlers/effects/QeltSurroundSpeakersHandler.h"
#include "handlers/effects/QeltVoiceClarityHandler.h"
#include "handlers/effects/SpeakerDTSNeoPCHandler.h"
#include "handlers/effects/SpeakerHWEQHandler.h"
#include "handlers/effects/VirtualHandler.h"
#include "handlers/effects/VirtualV2Handler.h"
#include "handlers/effects/WendralHandler.h"
#include "handlers/endpoint/AGCHandler.h"
#include "handlers/endpoint/AnalogPathVolHandler.h"
#include "handlers/endpoint/EndpointVolHandlers.h"
#include "handlers/endpoint/HeadPhoneSettingHandler.h"
#include "handlers/endpoint/MicInAECHandler.h"
#include "handlers/endpoint/MicInBeamFormingHandler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/MicInENCHandler.h"
#include "handlers/endpoint/MicInNoiseReductionHandler.h"
#include "handlers/endpoint/MicrophoneVolHandler.h"
#include "handlers/endpoint/SPDIFOutSettingHandler.h"
#include "handlers/endpoint/SamplingRateHandler.h"
#include "handlers/endpoint/SpeakerSettingHandler.h"
#include "handlers/endpoint/SpeakerVolHandler.h"
#include "shell/AppSettingHandler.h"
#include "profiles/PanelProfileHandler.h"
#include "profiles/PanelStatusHandler.h"
#include "profiles/ProfileAddingDlgHandler.h"
#include "profiles/ProfileDeletingDlgHandler.h"
#include "shell/InfoHandler.h"
#include "shell/MainHandler.h"
#include "shell/MessageBoxHandler.h"
#include "shell/NoticeMsgHandlers.h"
#include "shell/SystemTrayHandler.h"
#include "shell/PanelDeviceListHandler.h"
#include "shell/PanelJackMenuHandler.h"

// Rows are tested in this order; the contained-text rows sit where they do on purpose: a name
// that contains one of their texts never reaches a later exact row. A class joins the program
// by putting its maker into its row.
const std::vector<HandlerFactoryRow>& HandlerFactoryTable()
{
    // Each row holds a contained-text flag, the names it answers to, a class name string and the
    // maker. The five contained-text rows match any name holding QeltSmartVolume, QeltDynamicBass,
    // QeltLustrane, QeltVoiceClarity or AGC. None of the exact rows after them holds those texts,
    // so a new row placed there must not either. A row with several names gives all of them the
    // same maker, and the message-box, welcome and ENC-prompt dialog rows carry an empty class
    // name.
    static const std::vector<HandlerFactoryRow> table = {
        {false, {L"MainWindow"}, L"MainWindow", CMainHandler::Create},
        {false, {L"SpeakerEM", L"SpeakerQuarterEM"}, L"SpeakerEMHandler", CSpeakerEMHandler::Create},
        {false,
         {L"SpeakerSetting", L"SpeakerQuarterSetting"},
         L"SpeakerSettingHandler",
         CSpeakerSettingHandler::Create},
        {false, {L"SpeakerDTSSS", L"SpeakerQuarterDTSSS"}, L"SpeakerDTSSSHandler", CSpeakerDTSSSHandler::Create},
        {false, {L"HeadPhoneDTSSS"}, L"HeadPhoneDTSSSHandler", CHeadPhoneDTSSSHandler::Create},
        {false, {L"HDMISamplingRate"}, L"HDMISamplingRateHandler", CHDMISamplingRateHandler::Create},
        {false, {L"HeadPhoneSamplingRate"}, L"HeadPhoneSamplingRateHandler", CHeadPhoneSamplingRateHandler::Create},
        {false, {L"LineInSamplingRate"}, L"LineInSamplingRateHandler", CLineInSamplingRateHandler::Create},
        {false,
         {L"MicInSamplingRate", L"DesktopMicSamplingRate"},
         L"MicInSamplingRateHandler",
         CMicInSamplingRateHandler::Create},
        {false, {L"SPDIFInSamplingRate"}, L"SPDIFInSamplingRateHandler", CSPDIFInSamplingRateHandler::Create},
        {false, {L"SPDIFOutSamplingRate"}, L"SPDIFOutSamplingRateHandler", CSPDIFOutSamplingRateHandler::Create},
        {false, {L"SpeakerSamplingRate"}, L"SpeakerSamplingRateHandler", CSpeakerSamplingRateHandler::Create},
        {false, {L"StereoMixSamplingRate"}, L"StereoMixSamplingRateHandler", CStereoMixSamplingRateHandler::Create},
        {false, {L"SpeakerVirtual"}, L"SpeakerVirtualHandler", CSpeakerVirtualHandler::Create},
        {false, {L"SpeakerVirtualV2"}, L"SpeakerVirtualV2Handler", CSpeakerVirtualV2Handler::Create},
        {false, {L"SpeakerQuarterVirtual"}, L"SpeakerQuarterVirtualHandler", CSpeakerQuarterVirtualHandler::Create},
        {false,
         {L"SpeakerQuarterVirtualV2"},
         L"SpeakerQuarterVirtualV2Handler",
         CSpeakerQuarterVirtualV2Handler::Create},
        {false, {L"HeadPhoneVirtual"}, L"HeadPhoneVirtualHandler", CHeadPhoneVirtualHandler::Create},
        {false, {L"HeadPhoneVirtualV2"}, L"HeadPhoneVirtualV2Handler", CHeadPhoneVirtualV2Handler::Create},
        {false, {L"SPDIFOutVirtual"}, L"SPDIFOutVirtualHandler", CSPDIFOutVirtualHandler::Create},
        {false, {L"HeadPhoneEM"}, L"HeadPhoneEMHandler", CHeadPhoneEMHandler::Create},
        {false, {L"SPDIFOutEM"}, L"SPDIFOutEMHandler", CSPDIFOutEMHandler::Create},
        {false, {L"MicInAEC", L"DesktopMicAEC"}, L"MicInAECHandler", CMicInAECHandler::Create},
        {false, {L"MicInENC", L"DesktopMicENC"}, L"MicInENCHandler", CMicInENCHandler::Create},
        {false,
         {L"MicInNoiseReduction", L"DesktopMicNoiseReduction"},
         L"MicInNoiseReductionHandler",
         CMicInNoiseReductionHandler::Create},
        {false, {L"HeadPhoneSetting"}, L"HeadPhoneSettingHandler", CHeadPhoneSettingHandler::Create},
        {false, {L"SPDIFOutSetting"}, L"SPDIFOutSettingHandler", CSPDIFOutSettingHandler::Create},
        {false, {L"PanelDeviceList"}, L"PanelDeviceListHandler", CPanelDeviceListHandler::Create},
        {false, {L"PanelJackMenu"}, L"PanelJackMenuHandler", CPanelJackMenuHandler::Create},
        {false, {L"SystemTray"}, L"SystemTrayHandler", CSystemTrayHandler::Create},
        {false, {L"DialogMessageBox"}, L"", CMessageBoxHandler::Create},
        {false, {L"Dialog_AppSetting"}, L"AppSettingHandler", CAppSettingHandler::Create},
        {false, {L"Dialog_WelcomeMsg"}, L"", CWelcomeMsgHandler::Create},
        {false, {L"Dialog_ENCPromptMsg"}, L"", CENCPromptMsgHandler::Create},
        {false, {L"PanelStatus"}, L"PanelStatus", CPanelStatusHandler::Create},
        {false, {L"PanelProfile"}, L"PanelProfile", CPanelProfileHandler::Create},
        {false, {L"Dialog_AddProFile"}, L"Dialog_AddProFile", CProfileAddingDlgHandler::Create},
        {false, {L"Dialog_DelProFile"}, L"Dialog_DelProFile", CProfileDeletingDlgHandler::Create},
        {false, {L"HDMIVol"}, L"HDMIVolHandler", CHDMIVolHandler::Create},
        {false, {L"HeadPhoneVol"}, L"HeadPhoneVolHandler", CHeadPhoneVolHandler::Create},
        {false, {L"LineInVol"}, L"LineInVolHandler", CLineInVolHandler::Create},
        {false, {L"MicInVol", L"DesktopMicVol"}, L"MicrophoneVolHandler", CMicrophoneVolHandler::Create},
        {false, {L"SPDIFInVol"}, L"SPDIFInVolHandler", CSPDIFInVolHandler::Create},
        {false, {L"SPDIFOutVol"}, L"SPDIFOutVolHandler", CSPDIFOutVolHandler::Create},
        {false, {L"SpeakerVol", L"SpeakerQuarterVol"}, L"SpeakerVolHandler", CSpeakerVolHandler::Create},
        {false, {L"StereoMixVol"}, L"StereoMixVolHandler", CStereoMixVolHandler::Create},
        {false, {L"SpeakerHWEQ", L"SpeakerQuarterHWEQ", L"HeadPhoneHWEQ"}, L"SpeakerHWEQ", CSpeakerHWEQHandler::Create},
        {false, {L"SpeakerWendral"}, L"WendralHandler", CWendralHandler::Create},
        {false, {L"SpeakerEQ"}, L"SpeakerEQHandler", CSpeakerEQHandler::Create},
        {false, {L"SpeakerQuarterEQ"}, L"SpeakerQuarterEQHandler", CSpeakerQuarterEQHandler::Create},
        {false, {L"HeadPhoneEQ"}, L"HeadPhoneEQHandler", CHeadPhoneEQHandler::Create},
        {false, {L"SPDIFOutEQ"}, L"SPDIFOutEQHandler", CSPDIFOutEQHandler::Create},
        {false,
         {L"SpeakerKaraoke", L"SpeakerQuarterKaraoke"},
         L"SpeakerKaraokeHandler",
         CSpeakerKaraokeHandler::Create},
        {false, {L"HeadPhoneQeltChorvelle"}, L"HeadPhoneKaraokeHandler", CHeadPhoneKaraokeHandler::Create},
        {false, {L"SPDIFOutKaraoke"}, L"SPDIFOutKaraokeHandler", CSPDIFOutKaraokeHandler::Create},
        {false,
         {L"MicInKaraoke", L"MicInQeltOrlinde", L"DesktopMicKaraoke", L"DesktopMicQeltOrlinde"},
         L"MicInKaraokeHandler",
         CMicInKaraokeHandler::Create},
        {false, {L"MicInBoost", L"DesktopMicBoost"}, L"MicInBoostHandler", CMicInBoostHandler::Create},
        {false,
         {L"SpeakerQeltSurroundSpeakers", L"SpeakerQuarterQeltSurroundSpeakers"},
         L"SpeakerQeltSurroundSpeakersHandler",
         CSpeakerQeltSurroundSpeakersHandler::Create},
        {false,
         {L"SpeakerQeltSurroundHeadPhone", L"SpeakerQuarterQeltSurroundHeadPhone"},
         L"SpeakerQeltSurroundHeadPhoneHandler",
         CSpeakerQeltSurroundHeadPhoneHandler::Create},
        {false,
         {L"HeadPhoneQeltSurroundHeadPhone"},
         L"HeadPhoneQeltSurroundHeadPhoneHandler",
         CHeadPhoneQeltSurroundHeadPhoneHandler::Create},
        {false,
         {L"HeadPhoneQeltSurroundSpeakers"},
         L"HeadPhoneQeltSurroundSpeakers",
         CHeadPhoneQeltSurroundSpeakersHandler::Create},
        {false, {L"DialogInfo"}, L"InfoHandler", CInfoHandler::CreateInformation},
        {false, {L"MicInBeamForming"}, L"MicInBeamForming", CMicInBeamFormingHandler::Create},
        {false, {L"SpeakerDTSNeoPC", L"SpeakerQuarterDTSNeoPC"}, L"SpeakerDTSNeoPC", CSpeakerDTSNeoPCHandler::Create},
        {false, {L"DialogInfo_DetailWindow"}, L"InfoDetailHandler", CInfoHandler::CreateDetailWindow},
        {true, {L"QeltSmartVolume"}, L"QeltSmartVolHandler", CQeltSmartVolHandler::Create},
        {true, {L"QeltDynamicBass"}, L"QeltDynamicBassHandler", CQeltDynamicBassHandler::Create},
        {true, {L"QeltLustrane"}, L"QeltLustraneHandler", CQeltLustraneHandler::Create},
        {true, {L"QeltVoiceClarity"}, L"QeltVoiceClarityHandler", CQeltVoiceClarityHandler::Create},
        {true, {L"AGC"}, L"AGCHandler", CAGCHandler::Create},
        {false,
         {L"SpeakerPelvaro", L"SpeakerQuarterPelvaro"},
         L"SpeakerPelvaroHandler",
         CSpeakerPelvaroHandler::Create},
        {false, {L"HeadPhonePelvaro"}, L"HeadPhonePelvaroHandler", CHeadPhonePelvaroHandler::Create},
        {false,
         {L"SpeakerVirtualQeltSurroundHeadPhone", L"SpeakerQuarterVirtualQeltSurroundHeadPhone"},
         L"SpeakerVirtualQeltSurroundHeadPhoneHandler",
         CSpeakerVirtualQeltSurroundHeadPhoneHandler::Create},
        {false, {L"HeadsetDTSSS"}, L"HeadsetDTSSSHandler", CHeadsetDTSSSHandler::Create},
        {false, {L"HeadsetEM"}, L"HeadsetEMHandler", CHeadsetEMHandler::Create},
        {false, {L"HeadsetEQ"}, L"HeadsetEQHandler", CHeadsetEQHandler::Create},
        {false, {L"HeadsetQeltChorvelle"}, L"HeadsetKaraokeHandler", CHeadsetKaraokeHandler::Create},
        {false, {L"HeadsetSamplingRate"}, L"HeadsetSamplingRateHandler", CHeadsetSamplingRateHandler::Create},
        {false, {L"HeadsetSetting"}, L"HeadsetSettingHandler", CHeadsetSettingHandler::Create},
        {false, {L"HeadsetVirtual"}, L"HeadsetVirtualHandler", CHeadsetVirtualHandler::Create},
        {false, {L"HeadsetVol"}, L"HeadsetVolHandler", CHeadsetVolHandler::Create},
        {false, {L"HeadsetQeltSurround"}, L"HeadsetQeltSurroundHandler", CHeadsetQeltSurroundHandler::Create},
        {false,
         {L"HeadsetQeltSurroundHeadphone"},
         L"HeadPhoneQeltSurroundHeadPhoneHandler",
         CHeadPhoneQeltSurroundHeadPhoneHandler::Create},
        {false,
         {L"HeadsetQeltSurroundSpeakers"},
         L"HeadsetQeltSurroundSpeakers",
         CHeadsetQeltSurroundSpeakersHandler::Create},
        {false, {L"HeadsetPelvaro"}, L"HeadsetPelvaroHandler", CHeadsetPelvaroHandler::Create},
    };
    // The vector is built on the first call and the same one is returned every time after. Exact
    // names that begin others, such as SpeakerVirtual and SpeakerVirtualV2, need no ordering
    // between them. DialogInfo and DialogInfo_DetailWindow share CInfoHandler but get different
    // makers. The microphone karaoke row also answers to the QeltOrlinde names, in line with the
    // voice changer sharing that page's defaults.
    return table;
}

// Binds the lookup to the program's own table; the two-argument overload takes any table of rows.
const HandlerFactoryRow* FindHandlerFactoryRow(const std::wstring& name)
{
    return FindHandlerFactoryRow(HandlerFactoryTable(), name);
}

// CGlimmoraApp::CreateHandler forwards here, so the application builds every handler from this
// same table.
IHandler* CreateHandler(const std::wstring& name) { return CreateHandler(HandlerFactoryTable(), name); }
