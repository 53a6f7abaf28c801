/*
 * Runs the hardware bass and treble page: InitUI reads both float properties into m_bass and
 * m_treble and places the two sliders from them. Each slider movement writes its property and
 * notifies only when the write succeeds. IsModified compares the live value with the cached one
 * within a small tolerance.
 */
#include "handlers/effects/SpeakerHWEQHandler.h"

namespace {

const wchar_t kBassKey[] = L"HWEQBassControl";
const wchar_t kTrebleKey[] = L"HWEQTrebleControl";
const wchar_t kBassSlider[] = L"BassLevel";
const wchar_t kTrebleSlider[] = L"TrebleLevel";
// Live 1.00 against cached 1.02 differs by 0.02 and counts as unchanged.
constexpr float kModifiedTolerance = 0.03f;

bool FloatDiffersFromCache(const wchar_t* key, int (*read)(const wchar_t*, float&, ReadMode))
{
    // A failed read leaves its side at 0.
    float live = 0, cached = 0;
    read(key, live, ReadMode::Live);
    read(key, cached, ReadMode::Cached);
    return !IsFloatNear(live, cached, kModifiedTolerance);
}

}  // namespace

void CSpeakerHWEQHandler::ReadState()
{
    ReadFloat(kBassKey, m_bass);
    ReadFloat(kTrebleKey, m_treble);
}

void CSpeakerHWEQHandler::InitUI()
{
    ReadState();
    SetSliderPos(kBassSlider, m_bass, TRUE);
    SetSliderPos(kTrebleSlider, m_treble, TRUE);
    Repaint();
}

void CSpeakerHWEQHandler::SetBass(float value)
{
    if (WriteFloat(kBassKey, value) == 0) Notify(kBassKey, 0);
}

void CSpeakerHWEQHandler::SetTreble(float value)
{
    if (WriteFloat(kTrebleKey, value) == 0) Notify(kTrebleKey, 0);
}

// The third argument is ignored, so every movement writes and notifies, not only the release;
// other slider names return 0.
int CSpeakerHWEQHandler::OnSliderChanged(const std::wstring& name, float position, int)
{
    if (name == kBassSlider) {
        SetBass(position);
        return 1;
    }
    if (name == kTrebleSlider) {
        SetTreble(position);
        return 1;
    }
    return 0;
}

BOOL CSpeakerHWEQHandler::IsModified()
{
    return FloatDiffersFromCache(kBassKey, ReadFloat) || FloatDiffersFromCache(kTrebleKey, ReadFloat) ? TRUE : FALSE;
}
