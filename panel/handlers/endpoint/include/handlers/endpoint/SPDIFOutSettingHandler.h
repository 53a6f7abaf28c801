#pragma once
// The S/PDIF output page: the channel count the link carries, channel copy and the terminal.
#include "handlers/endpoint/SettingHandler.h"

class CSPDIFOutSettingHandler : public CSettingHandler {
public:
    CSPDIFOutSettingHandler() : CSettingHandler(L"SPDIFOutSettingHandler") {}
    static IHandler* Create() { return new CSPDIFOutSettingHandler; }

    void InitUI() override;
    void StartSpeakerTest() override;
};
