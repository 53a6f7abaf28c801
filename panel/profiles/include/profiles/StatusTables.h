#pragma once
// What the status panel shows: the endpoint labels, the feature items with the key and the
// support word of each, their groups, and the channel and sample-rate labels.
#include <array>

struct FeatureKeyRow {
    const wchar_t* key;      // endpoint rows: the endpoint name
    const wchar_t* control;  // the item (or endpoint label) control
    const wchar_t* feature;  // the word after the endpoint name in the support query
};

// Rows 0-11 endpoints, 12-17 capture features, 18-35 render features.
constexpr int StatusEndpointRows = 12;
constexpr int StatusFirstCaptureRow = 12;
constexpr int StatusFirstRenderRow = 18;
constexpr int StatusRowCount = 36;
extern const std::array<FeatureKeyRow, StatusRowCount> FeatureKeyTable;
// The label text of endpoint rows 0-11.
extern const std::array<const wchar_t*, StatusEndpointRows> EndpointDisplayNames;

struct FeatureGroupRow {
    const wchar_t* label;  // the group's label control
    const wchar_t* items;  // item controls, "|"-separated
    const wchar_t* wrap;   // the panel whose height gives three rows
};
extern const std::array<FeatureGroupRow, 3> FeatureGroupTable;

struct CountLabel {
    const wchar_t* count;  // channel count, or rate in units of 100 Hz
    const wchar_t* control;
};
extern const std::array<CountLabel, 4> ChannelCountItems;
extern const std::array<const wchar_t*, 4> ChannelSeparatorItems;
extern const std::array<CountLabel, 6> SampleRateUnitItems;
constexpr wchar_t SampleRateKey[] = L"DevSampleRateControl";
constexpr wchar_t SampleRateValueControl[] = L"KHzVaule";
