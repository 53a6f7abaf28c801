// The topology filter's automation tables: which properties and events each kind of node
// answers, and with which handler (TopologyProperties.cpp).
#include "MiniportGuids.h"
#include "TopologyProperties.h"

namespace {

// Short flag names keep each property row on one line: G answers get, S answers set, B answers
// basic support.
constexpr ULONG G = PCPROPERTY_ITEM_FLAG_GET;
constexpr ULONG S = PCPROPERTY_ITEM_FLAG_SET;
constexpr ULONG B = PCPROPERTY_ITEM_FLAG_BASICSUPPORT;

// One control-change event shared by most node tables. EventHandlerControlChange adds each
// listener to the port's event list, and RaiseControlChange fires it for a node number.
const PCEVENT_ITEM kControlChangeEvent[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
     PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT, EventHandlerControlChange},
};

// Filter-level properties. Every jack and engine-info row goes to PropertyHandlerPinInfo, which
// picks its answer from the set and id and takes the pin number from the instance data.
const PCPROPERTY_ITEM kFilterProperties[] = {
    {&KSPROPSETID_QyxPrivate, kQyxPropertyVersion, G, PropertyHandlerVersion},
    {&KSPROPSETID_QyxPrivate, kQyxPropertyJackDescription, G | B, PropertyHandlerPinInfo},
    {&KSPROPSETID_QyxPinEngineInfo, 1, G | B, PropertyHandlerPinInfo},
    {&KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, G | B, PropertyHandlerPinInfo},
    {&KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, G | B, PropertyHandlerPinInfo},
};
const PCPROPERTY_ITEM kMuteProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, G | S | B, PropertyHandlerSwitch},
};
// The private level-with-event id is set-only. PropertyHandlerLevel accepts it on any level-kind
// node and raises a control change after a successful set.
const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, G | S | B, PropertyHandlerLevel},
    {&KSPROPSETID_QyxPrivate, kQyxPropertyLevelWithEvent, S, PropertyHandlerLevel},
};
// Bass, mid and treble share PropertyHandlerLevel, which rejects a standard id that does not match
// the node's own kind.
const PCPROPERTY_ITEM kToneProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, G | S | B, PropertyHandlerLevel},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MID, G | S | B, PropertyHandlerLevel},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_TREBLE, G | S | B, PropertyHandlerLevel},
    {&KSPROPSETID_QyxPrivate, kQyxPropertyLevelWithEvent, S, PropertyHandlerLevel},
};
const PCPROPERTY_ITEM kAgcProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, G | S | B, PropertyHandlerSwitch},
};
const PCPROPERTY_ITEM kLoudnessProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_LOUDNESS, G | S | B, PropertyHandlerSwitch},
};
// No basic-support flag here; the mux handler passes no basic-support answer either.
const PCPROPERTY_ITEM kSelectorProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, G | S, PropertyHandlerMuxSource},
};
const PCPROPERTY_ITEM kPlainProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, G | S | B, PropertyHandlerDevSpecific},
};
// Vendor nodes answer the device-specific value plus an identity GUID through
// PropertyHandlerNodeIdentity.
const PCPROPERTY_ITEM kVendorProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, G | S | B, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxNodeIdentity, 1, G, PropertyHandlerNodeIdentity},
};
// On endpoint-type nodes the device-specific property is set-only. The current type is read
// through the private endpoint-type set, id 2, and id 1 lists the supported types.
const PCPROPERTY_ITEM kEndpointTypeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, S | B, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxNodeIdentity, 1, G, PropertyHandlerNodeIdentity},
    {&KSPROPSETID_QyxEndpointType, 1, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxEndpointType, 2, G, PropertyHandlerDevSpecific},
};
// Ids 1 to 5 map through kBlockRoutes to identity, count, write, read and information; only id 3,
// the write, is a set.
const PCPROPERTY_ITEM kParameterBlockProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, S | B, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxNodeIdentity, 1, G, PropertyHandlerNodeIdentity},
    {&KSPROPSETID_QyxParameterBlock, 1, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxParameterBlock, 2, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxParameterBlock, 3, S, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxParameterBlock, 4, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxParameterBlock, 5, G, PropertyHandlerDevSpecific},
};
// For kind 25, ids 1 to 4 map to identity, count, information and read. Id 4 also takes a set,
// which is routed as a write.
const PCPROPERTY_ITEM kVendor25Properties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, G | S | B, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxNodeIdentity, 1, G, PropertyHandlerNodeIdentity},
    {&KSPROPSETID_QyxVendor25, 1, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxVendor25, 2, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxVendor25, 3, G, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxVendor25, 4, G | S, PropertyHandlerDevSpecific},
    {&KSPROPSETID_QyxVendor25Legacy, 1, G | S, PropertyHandlerDevSpecific},
};

}  // namespace

// The filter table carries no events; only the node tables defined with an event list offer
// control-change events.
DEFINE_PCAUTOMATION_TABLE_PROP(g_FilterAutomation, kFilterProperties);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_MuteAutomation, kMuteProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_VolumeAutomation, kVolumeProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_ToneAutomation, kToneProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_AgcAutomation, kAgcProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_LoudnessAutomation, kLoudnessProperties, kControlChangeEvent);
// Selector, plain device-specific and parameter-block nodes are registered without the
// control-change event.
DEFINE_PCAUTOMATION_TABLE_PROP(g_SelectorAutomation, kSelectorProperties);
DEFINE_PCAUTOMATION_TABLE_PROP(g_PlainDevSpecificAutomation, kPlainProperties);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_VendorAutomation, kVendorProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_EndpointTypeAutomation, kEndpointTypeProperties, kControlChangeEvent);
DEFINE_PCAUTOMATION_TABLE_PROP(g_ParameterBlockAutomation, kParameterBlockProperties);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(g_Vendor25Automation, kVendor25Properties, kControlChangeEvent);
