#pragma once
// The element tables every volume page shares: which slider pairs with which, which dB box
// shows which slider, and which local key holds each balance switch.

// A channel slider with its dB box, the slider of the other channel of its pair with that
// slider's dB box, and the balance switch that links the two.
struct BalancePair {
    const wchar_t* slider;
    const wchar_t* dbBox;
    const wchar_t* partner;
    const wchar_t* partnerDbBox;
    const wchar_t* balance;
};

// A dB box and the slider whose level it shows.
struct ChannelLevelLabel {
    const wchar_t* dbBox;
    const wchar_t* slider;
};

// A balance switch and the panel-local key ("__" prefix: never sent to the device) that keeps it.
struct BalanceSwitch {
    const wchar_t* name;
    const wchar_t* key;
};

inline constexpr int kBalancePairCount = 12;
inline constexpr int kChannelLevelLabelCount = 12;
inline constexpr int kBalanceSwitchCount = 6;

extern const BalancePair BalancePairTable[kBalancePairCount];
// Rows 0 to 3 are the two-channel pages' main and analog pairs; rows 4 to 11 the speaker
// page's front, rear, centre/woofer and side pairs, in that order.
extern const ChannelLevelLabel ChannelLevelLabels[kChannelLevelLabelCount];
extern const BalanceSwitch BalanceSwitches[kBalanceSwitchCount];

// The first row of that name, or a row of empty strings, whose names find no control.
const BalancePair& FindBalancePairRow(const wchar_t* slider);
const ChannelLevelLabel& FindChannelLevelLabelRow(const wchar_t* dbBox);
// The local key of a balance switch; null for any other name.
const wchar_t* BalanceKeyOf(const wchar_t* name);
