/*
 * Turns driver property calls into typed reads and writes of ints, master volume scalars and mute
 * flags, by name or by endpoint type. Reads copy into the caller's variable only on a zero status,
 * so a failed read leaves it unchanged. Writes ignore the driver's result. The group helpers walk
 * type lists from the header, which fix which endpoint types are touched and in what order. A null
 * driver gives false, -1 or no action.
 */
#include "MainOutputs.h"

#include <algorithm>
#include <iterator>

#include "device/DriverInstance.h"

namespace mainout {

namespace {
// Payload kinds passed to the driver: int or float.
constexpr int kIntKind = 1;
constexpr int kFloatKind = 2;
}  // namespace

bool ReadInt(IDriverInstance* driver, const wchar_t* name, int& value)
{
    int read = 0;
    if (driver == nullptr || driver->GetProperty(name, &read, kIntKind, sizeof read, nullptr, 0, 0, 1, 0) != 0)
        return false;
    value = read;
    return true;
}

void WriteInt(IDriverInstance* driver, const wchar_t* name, int value)
{
    if (driver != nullptr) driver->SetProperty(name, &value, kIntKind, sizeof value, nullptr, 0, 0);
}

// Returns the driver's status, with 0 meaning success and -1 meaning no driver. The master
// channel's scalar is read.
int ReadVolume(IDriverInstance* driver, int type, float& volume)
{
    if (driver == nullptr) return -1;
    int channel = kMasterChannel;
    float read = 0.0f;
    const int result = driver->GetPropertyByType(type, L"VolumeScalarControl", &read, kFloatKind, sizeof read, &channel,
                                                 0, sizeof channel, 1, 0);
    if (result == 0) volume = read;
    return result;
}

void WriteVolume(IDriverInstance* driver, int type, float volume)
{
    if (driver == nullptr) return;
    int channel = kMasterChannel;
    driver->SetPropertyByType(type, L"VolumeScalarControl", &volume, kFloatKind, sizeof volume, &channel, 0,
                              sizeof channel);
}

int ReadMute(IDriverInstance* driver, int type, int& muted)
{
    if (driver == nullptr) return -1;
    int read = 0;
    const int result =
        driver->GetPropertyByType(type, L"MuteControl", &read, kIntKind, sizeof read, nullptr, 0, 0, 1, 0);
    if (result == 0) muted = read;
    return result;
}

// Types with no device are skipped, so if every type lacks a device the result is 1. For example,
// one type with no device and another muted also gives 1.
int AllMuted(IDriverInstance* driver)
{
    for (int type : kMuteReadOrder) {
        int muted = 0;
        const int result = ReadMute(driver, type, muted);
        // No device of the type counts as muted; another failure as not muted.
        if (result == kNoDeviceOfType) continue;
        if (result != 0 || muted == 0) return 0;
    }
    return 1;
}

void WriteMuteAll(IDriverInstance* driver, int muted)
{
    if (driver == nullptr) return;
    for (int type : kMuteWriteOrder) {
        int value = muted;
        driver->SetPropertyByType(type, L"MuteControl", &value, kIntKind, sizeof value, nullptr, 0, 0);
    }
}

// All volumes are read before any is written. A failed read leaves 0, so that type is set to the
// delta itself. For example, 0.95 + 0.1 is clamped to 1.0, and -0.2 from 0.1 gives 0.0.
void MoveVolumesBy(IDriverInstance* driver, float delta)
{
    float volumes[std::size(kVolumeWriteOrder)] = {};
    for (size_t i = 0; i < std::size(kVolumeWriteOrder); ++i)
        ReadVolume(driver, kVolumeWriteOrder[i], volumes[i]);
    for (size_t i = 0; i < std::size(kVolumeWriteOrder); ++i)
        WriteVolume(driver, kVolumeWriteOrder[i], std::clamp(volumes[i] + delta, 0.0f, 1.0f));
}

// Refreshing passes flags (1,0), Cached passes (0,1), and Live passes (0,0).
bool ReadDefaultRenderInt(IDriverInstance* driver, const wchar_t* name, int& value, Read mode)
{
    int read = 0;
    if (driver == nullptr ||
        driver->GetDefaultRenderProperty(name, &read, kIntKind, sizeof read, nullptr, 0, 0,
                                         mode == Read::Refreshing ? 1 : 0, mode == Read::Cached ? 1 : 0) != 0)
        return false;
    value = read;
    return true;
}

}  // namespace mainout
