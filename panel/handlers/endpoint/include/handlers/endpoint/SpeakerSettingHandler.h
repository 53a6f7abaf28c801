#pragma once
// The speaker output page (Speaker and SpeakerQuarter): 2 to 8 speakers with their pictures,
// channel copy, the subwoofer/centre and side/back swaps, and the speaker test around the room.
#include "handlers/endpoint/SettingHandler.h"

class CSpeakerSettingHandler : public CSettingHandler {
public:
    CSpeakerSettingHandler() : CSettingHandler(L"SpeakerSettingHandler") {}
    static IHandler* Create() { return new CSpeakerSettingHandler; }

    void InitUI() override;
    BOOL IsModified() override;
    BOOL IsControlVisible(const std::wstring& name) override;
    void StartSpeakerTest() override;
    void SetChannelCount(int nCount) override;

    // Shows the pictures and switches the channel count allows.
    void UpdateSpeakerLayout(int nRedraw);
};
