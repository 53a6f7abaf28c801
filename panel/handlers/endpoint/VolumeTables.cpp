/*
 * Holds the name tables that link a volume page's sliders, dB boxes and balance switches, with
 * linear lookups over them. Each lookup compares names with wcscmp, so arguments must not be null;
 * a miss returns a row of empty strings or, for balance keys, nullptr.
 */
#include "handlers/endpoint/VolumeTables.h"

#include <cwchar>

// Each row names a slider, its dB box, the partner slider, the partner's dB box and the shared
// balance switch, and every pair appears once from each side so either slider finds its partner.
const BalancePair BalancePairTable[kBalancePairCount] = {
    {L"LeftChannel", L"LdB", L"RightChannel", L"RdB", L"Balance"},
    {L"RightChannel", L"RdB", L"LeftChannel", L"LdB", L"Balance"},
    {L"AALeft", L"AALdB", L"AARight", L"AARdB", L"AABalance"},
    {L"AARight", L"AARdB", L"AALeft", L"AALdB", L"AABalance"},
    {L"FrontLeft", L"LFdB", L"FrontRight", L"RFdB", L"FrontBalance"},
    {L"FrontRight", L"RFdB", L"FrontLeft", L"LFdB", L"FrontBalance"},
    {L"RearLeft", L"LBdB", L"RearRight", L"RBdB", L"RearBalance"},
    {L"RearRight", L"RBdB", L"RearLeft", L"LBdB", L"RearBalance"},
    {L"CWLeft", L"CdB", L"CWRight", L"WdB", L"CWBalance"},
    {L"CWRight", L"WdB", L"CWLeft", L"CdB", L"CWBalance"},
    {L"SideLeft", L"LSdB", L"SideRight", L"RSdB", L"SideBalance"},
    {L"SideRight", L"RSdB", L"SideLeft", L"LSdB", L"SideBalance"},
};

const ChannelLevelLabel ChannelLevelLabels[kChannelLevelLabelCount] = {
    {L"LdB", L"LeftChannel"}, {L"RdB", L"RightChannel"}, {L"AALdB", L"AALeft"},  {L"AARdB", L"AARight"},
    {L"LFdB", L"FrontLeft"},  {L"RFdB", L"FrontRight"},  {L"LBdB", L"RearLeft"}, {L"RBdB", L"RearRight"},
    {L"CdB", L"CWLeft"},      {L"WdB", L"CWRight"},      {L"LSdB", L"SideLeft"}, {L"RSdB", L"SideRight"},
};

const BalanceSwitch BalanceSwitches[kBalanceSwitchCount] = {
    {L"Balance", L"__Balance"},         {L"AABalance", L"__AABalance"}, {L"FrontBalance", L"__FrontBalance"},
    {L"RearBalance", L"__RearBalance"}, {L"CWBalance", L"__CWBalance"}, {L"SideBalance", L"__SideBalance"},
};

namespace {
// Returned on a miss so callers read empty names instead of following a null reference.
const BalancePair kNoBalancePair{L"", L"", L"", L"", L""};
const ChannelLevelLabel kNoChannelLevelLabel{L"", L""};
}  // namespace

const BalancePair& FindBalancePairRow(const wchar_t* slider)
{
    for (const BalancePair& row : BalancePairTable) {
        if (std::wcscmp(row.slider, slider) == 0) return row;
    }
    return kNoBalancePair;
}

const ChannelLevelLabel& FindChannelLevelLabelRow(const wchar_t* dbBox)
{
    for (const ChannelLevelLabel& row : ChannelLevelLabels) {
        if (std::wcscmp(row.dbBox, dbBox) == 0) return row;
    }
    return kNoChannelLevelLabel;
}

// Maps a balance button name to the property key that stores its state.
const wchar_t* BalanceKeyOf(const wchar_t* name)
{
    for (const BalanceSwitch& row : BalanceSwitches) {
        if (std::wcscmp(row.name, name) == 0) return row.key;
    }
    return nullptr;
}
