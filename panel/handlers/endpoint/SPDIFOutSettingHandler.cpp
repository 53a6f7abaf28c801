/*
 * Fills the S/PDIF output page: the shared setting page first, then the two-channel radio from the
 * stored count, then the channel-copy checkbox, or hides its canvas when the feature is absent.
 */
#include "handlers/endpoint/SPDIFOutSettingHandler.h"

#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

void CSPDIFOutSettingHandler::InitUI()
{
    CSettingHandler::InitUI();
    ReadInt(L"DevChannelNumControl", m_nChannels, Read::Refreshing, 2);
    if (m_nChannels == 2) CheckRadio(*this, L"Channels2", false);
    if (IsFeatureSupported(L"SPDIFOutPelvaro")) {
        int copy = 0;
        ReadInt(L"Enable_Channel_COPY_LFX", copy);
        SetCheck(*this, L"ChannelCopy", copy == 1, false);
    } else {
        Show(*this, L"Canvas_ChannelCopy", false, true);
    }
    Repaint(*this);
}

void CSPDIFOutSettingHandler::StartSpeakerTest() { PlayFrontPair(); }
