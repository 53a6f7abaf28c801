#pragma once
// The information dialog's tables: its version fields, its feature logos and the suites whose
// logo replaces those of their members.
#include <array>
#include <cstddef>

// A version field: the control's name and where its text comes from (empty: the panel's own).
struct DeviceInfoItem {
    const wchar_t* control;
    const wchar_t* source;
};
constexpr std::size_t kDeviceInfoItemCount = 5;
extern const std::array<DeviceInfoItem, kDeviceInfoItemCount> kDeviceInfoItems;

// A logo: its element, the feature it stands for (empty: the endpoint prefix alone), and
// whether the feature belongs to the microphone endpoint.
struct FeatureLogo {
    const wchar_t* logo;
    const wchar_t* feature;
    bool capture;
};
constexpr std::size_t kFeatureLogoCount = 27;
extern const std::array<FeatureLogo, kFeatureLogoCount> kFeatureLogos;

// A suite row and the member rows it stands for when all of them are supported.
struct LogoSuite {
    int suite;
    int firstMember;
    int lastMember;
};
constexpr std::size_t kLogoSuiteCount = 5;
extern const std::array<LogoSuite, kLogoSuiteCount> kLogoSuites;

// The panel's own version, equal to the program file's version.
inline constexpr const wchar_t* kPanelVersionText = L"1.0.0.0";
