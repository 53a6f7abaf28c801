/*
 * Binds markup attributes to a virtual-speaker panel control. CreateInstance builds the element
 * and calls NewControl, which makes the panel only when none is attached yet. SetAttribute first
 * offers each pair to CNmlObject, then matches the name against the background names and the
 * per-speaker image, tooltip and disabled-image names, each built from a prefix, one speaker
 * suffix and an ending.
 */
#include "markup/NmlPanelVS.h"

#include "ui/PanelVirtualSpeaker.h"

namespace {

// Maps one piece of an attribute name to the panel's speaker index.
struct SpeakerSuffix {
    const wchar_t* suffix;
    int index;
};

// In the order the attribute names are tested: the head first, then the speakers.
const SpeakerSuffix kSuffixes[] = {
    {L"Head", kSpeakerHead}, {L"C", kSpeakerC},   {L"L", kSpeakerL},   {L"Lb", kSpeakerLb}, {L"Ls", kSpeakerLs},
    {L"R", kSpeakerR},       {L"Rb", kSpeakerRb}, {L"Rs", kSpeakerRs}, {L"Sw", kSpeakerSw},
};

// The speaker index for name = prefix + suffix + ending, or -1.
int SpeakerFor(const std::wstring& name, const std::wstring& prefix, const std::wstring& ending)
{
    // Example: "Image.Lb" with prefix "Image." fails on Head, C and L and matches at Lb; the
    // compare is exact, so letter case counts.
    for (const SpeakerSuffix& s : kSuffixes) {
        if (name == prefix + s.suffix + ending) return s.index;
    }
    return -1;
}

}  // namespace

CNmlPanelVS* CNmlPanelVS::CreateInstance()
{
    auto* element = new CNmlPanelVS;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlPanelVS::NewControl()
{
    if (m_pSkinObject == nullptr) m_pSkinObject = static_cast<CxSkinCtrl*>(new CPanelVirtualSpeaker);
    return m_pSkinObject;
}

int CNmlPanelVS::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    auto* panel = dynamic_cast<CPanelVirtualSpeaker*>(m_pSkinObject);
    // If the control is not a speaker panel, or the value is empty, the attribute is reported as
    // not handled.
    if (panel == nullptr || value.empty()) return 0;
    int index;
    try {
        if (name == L"Image.Bg") {
            panel->SetBarNormalSkin(SkinPath(value));
        } else if ((index = SpeakerFor(name, L"Image.", L"")) >= 0) {
            panel->SetSpeakerImage(index, SkinPath(value));
        } else if ((index = SpeakerFor(name, L"Tooltip.", L"")) >= 0) {
            panel->SetSpeakerToolTip(index, Host().TranslateText(value));
        } else if (name == L"Image.Bg.Disable") {
            panel->SetBarSkin(SkinPath(value));
        } else if ((index = SpeakerFor(name, L"Image.", L".Disable")) >= 0) {
            panel->SetSpeakerDisableImage(index, SkinPath(value));
        } else {
            return 0;
        }
    } catch (CxSkinControlsException* e) {
        // A skin-control exception from any setter is deleted here, and the attribute is still
        // reported as handled.
        e->Delete();
    }
    return 1;
}
