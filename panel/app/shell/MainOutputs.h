#pragma once
// The main outputs the master controls act on, and the property reads and writes of the main
// handler. Private to the main handler's sources.
#include <string>

class IDriverInstance;

namespace mainout {

// Endpoint types Speaker, HeadPhone, SPDIFOut, SpeakerQuarter, Headset in the orders the
// master controls use them.
constexpr int kVolumeReadOrder[] = {1, 7, 4, 12, 13};
constexpr int kVolumeWriteOrder[] = {1, 7, 4, 13, 12};
constexpr int kMuteReadOrder[] = {1, 7, 4, 13, 12};
constexpr int kMuteWriteOrder[] = {1, 12, 7, 4, 13};
constexpr int kMasterChannel = -1;
constexpr int kNoDeviceOfType = -1;

// 32-bit integer property of the current device; false when the read failed.
bool ReadInt(IDriverInstance* driver, const wchar_t* name, int& value);
void WriteInt(IDriverInstance* driver, const wchar_t* name, int value);
// Master volume of a type (0..1); the driver's result.
int ReadVolume(IDriverInstance* driver, int type, float& volume);
void WriteVolume(IDriverInstance* driver, int type, float volume);
// Mute of a type; the driver's result.
int ReadMute(IDriverInstance* driver, int type, int& muted);
// Whether every main output is muted; a type without an active device counts as muted.
int AllMuted(IDriverInstance* driver);
// Mutes (1) or unmutes (0) every main output; results are not looked at.
void WriteMuteAll(IDriverInstance* driver, int muted);
// Moves every main output's volume by the same step, each kept within 0..1, so that their
// differences stay until one reaches a limit.
void MoveVolumesBy(IDriverInstance* driver, float delta);
// How a value is read: live into the value cache (what the window then shows), live leaving
// the cache alone, or from the cache. A comparison of live and cached values must not read
// live into the cache first, or it never sees a difference.
enum class Read { Refreshing, Live, Cached };
// The switch of the default render endpoint.
bool ReadDefaultRenderInt(IDriverInstance* driver, const wchar_t* name, int& value, Read mode);

}  // namespace mainout
