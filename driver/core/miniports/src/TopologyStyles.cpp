/*
 * Maps numeric endpoint types and audio unit kinds to kernel-streaming descriptions: a pin gets a
 * category GUID plus optional setting names, fallback names or a fixed name, and a node gets a
 * type GUID, an optional name GUID and an automation table. Both style functions fill a
 * caller-supplied struct and return FALSE for values they do not know. NodeStyleForKind calls
 * NodeIdentityForKind to get the default name for vendor-specific kinds. Some pin choices depend
 * on whether Vista or later is running.
 */
#include "TopologyStyles.h"

#include "AudioUnit.h"
#include "EndpointTypes.h"
#include "MiniportGuids.h"
#include "TopologyMiniport.h"
#include "TopologyProperties.h"

BOOLEAN PinStyleForType(ULONG type, PinStyle* style)
{
    // Checked on every call; only the Aux and stereo mix cases use it.
    const bool vista = RtlIsNtDdiVersionAvailable(NTDDI_VISTA);
    *style = {};
    switch (type) {
        case EndpointStream:
            style->Category = &KSCATEGORY_AUDIO;
            break;
        case EndpointSpeaker:
            style->Category = &KSNODETYPE_SPEAKER;
            break;
        case EndpointHeadphones:
            style->Category = &KSNODETYPE_HEADPHONES;
            style->OutputSetting = u"HeadPhoneOutName";
            break;
        // Only S/PDIF has fallback names as well as both setting names.
        case EndpointSpdif:
            style->Category = &KSNODETYPE_SPDIF_INTERFACE;
            style->OutputSetting = u"SpdifOutName";
            style->InputSetting = u"SpdifInName";
            style->OutputFallback = &SpdifOutDefaultName;
            style->InputFallback = &SpdifInDefaultName;
            break;
        case EndpointHdmi:
            style->Category = &KSNODETYPE_HDMI_INTERFACE;
            style->FixedName = &HdmiPinName;
            break;
        case EndpointDisplayPort:
            style->Category = &KSNODETYPE_DISPLAYPORT_INTERFACE;
            style->FixedName = &DisplayPortPinName;
            break;
        case EndpointLine:
            style->Category = &KSNODETYPE_LINE_CONNECTOR;
            style->InputSetting = u"LineInName";
            break;
        case EndpointMic:
            style->Category = &KSNODETYPE_MICROPHONE;
            style->InputSetting = u"MicroPhoneInName";
            break;
        case EndpointAux:
            style->Category = &KSNODETYPE_ANALOG_CONNECTOR;
            // Before Vista, Aux gets no fixed name, so the pin keeps only its category.
            style->FixedName = vista ? &AuxPinName : nullptr;
            break;
        case EndpointCd:
            style->Category = &KSNODETYPE_CD_PLAYER;
            break;
        case EndpointVideo:
            style->Category = &KSNODETYPE_VIDEO_DISC_AUDIO;
            break;
        case EndpointFrontMic:
            style->Category = &KSNODETYPE_DESKTOP_MICROPHONE;
            break;
        case EndpointTelephone:
            style->Category = &KSNODETYPE_TELEPHONE;
            break;
        case EndpointHandSet:
            style->Category = &KSNODETYPE_HANDSET;
            break;
        case EndpointHeadSet:
            style->Category = &KSNODETYPE_HEADSET;
            style->OutputSetting = u"HeadSetOutName";
            style->InputSetting = u"HeadSetInName";
            break;
        case EndpointSpeakerphone:
            style->Category = &KSNODETYPE_SPEAKERPHONE_NO_ECHO_REDUCTION;
            break;
        case EndpointStereoMix:
            // On Vista the stereo mix is an analog connector named by StereoMixPinName; earlier
            // systems get the stereo mix name GUID as the category and no fixed name.
            style->Category = vista ? &KSNODETYPE_ANALOG_CONNECTOR : &KSAUDFNAME_STEREO_MIX;
            style->FixedName = vista ? &StereoMixPinName : nullptr;
            break;
        case EndpointFrontHeadphones:
            style->Category = &KSNODETYPE_HEADPHONES;
            break;
        case EndpointEchoSuppressingSpeakerphone:
            style->Category = &KSNODETYPE_ECHO_SUPPRESSING_SPEAKERPHONE;
            break;
        default:
            return FALSE;
    }
    return TRUE;
}

BOOLEAN NodeStyleForKind(ULONG kind, ULONG sourceCount, NodeStyle* style)
{
    *style = {&KSNODETYPE_DEV_SPECIFIC, NodeIdentityForKind(kind), &g_VendorAutomation};
    // The prefill is a dev-specific node named by NodeIdentityForKind with the vendor automation
    // table, so kinds that change only Automation, or just break, keep it. For example,
    // VendorSwitch18 ends as DEV_SPECIFIC, VendorSwitch18Identity, g_VendorAutomation. On the
    // FALSE path the prefill stays in place, with a null name.
    switch (kind) {
        case UnitKindMute:
            *style = {&KSNODETYPE_MUTE, nullptr, &g_MuteAutomation};
            break;
        case UnitKindVolume:
            *style = {&KSNODETYPE_VOLUME, nullptr, &g_VolumeAutomation};
            break;
        // Two or more sources give a MUX; with zero or one source the node is dev-specific and its
        // name is the dev-specific GUID.
        case UnitKindSelector:
            *style = sourceCount >= 2
                         ? NodeStyle{&KSNODETYPE_MUX, nullptr, &g_SelectorAutomation}
                         : NodeStyle{&KSNODETYPE_DEV_SPECIFIC, &KSNODETYPE_DEV_SPECIFIC, &g_PlainDevSpecificAutomation};
            break;
        // Sum nodes have no automation table.
        case UnitKindSum:
            *style = {&KSNODETYPE_SUM, nullptr, nullptr};
            break;
        case UnitKindAgc:
            *style = {&KSNODETYPE_AGC, nullptr, &g_AgcAutomation};
            break;
        case UnitKindLoudness:
            *style = {&KSNODETYPE_LOUDNESS, nullptr, &g_LoudnessAutomation};
            break;
        // Bass, mid and treble share the tone type and automation table and differ only in their
        // name GUID.
        case UnitKindBass:
            *style = {&KSNODETYPE_TONE, &KSAUDFNAME_BASS, &g_ToneAutomation};
            break;
        case UnitKindMid:
            *style = {&KSNODETYPE_TONE, &KSAUDFNAME_MIDRANGE, &g_ToneAutomation};
            break;
        case UnitKindTreble:
            *style = {&KSNODETYPE_TONE, &KSAUDFNAME_TREBLE, &g_ToneAutomation};
            break;
        // Keeps the prefilled type and the EndpointTypeIdentity name.
        case UnitKindEndpointType:
            style->Automation = &g_EndpointTypeAutomation;
            break;
        case UnitKindVendorNode20:
            *style = {&KSNODETYPE_DEV_SPECIFIC, &KSPROPSETID_QyxParameterBlock, &g_ParameterBlockAutomation};
            break;
        case UnitKindVendorNode25:
            style->Automation = &g_Vendor25Automation;
            break;  // name set by the caller
        case UnitKindVendorLevel:
        case UnitKindVendorSwitch18:
        case UnitKindVendorSwitch22:
        case UnitKindVendorSwitch23:
        case UnitKindVendorSwitch24:
            break;
        default:
            return FALSE;
    }
    return TRUE;
}

// Returns nullptr for every standard kind, since those get their name from NodeStyleForKind's own
// cases.
const GUID* NodeIdentityForKind(ULONG kind)
{
    switch (kind) {
        case UnitKindVendorLevel:
            return &VendorLevelIdentity;
        case UnitKindEndpointType:
            return &EndpointTypeIdentity;
        case UnitKindVendorSwitch18:
            return &VendorSwitch18Identity;
        case UnitKindVendorSwitch22:
            return &VendorSwitch22Identity;
        case UnitKindVendorSwitch23:
            return &VendorSwitch23Identity;
        case UnitKindVendorSwitch24:
            return &VendorSwitch24Identity;
        // These two kinds use property set GUIDs as their node names.
        case UnitKindVendorNode20:
            return &KSPROPSETID_QyxParameterBlock;
        case UnitKindVendorNode25:
            return &KSPROPSETID_QyxVendor25;
        default:
            return nullptr;
    }
}
