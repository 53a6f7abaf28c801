// KS property and event handlers of the topology filter, and the automation tables the filter
// descriptor points at.
#pragma once
#include <portcls.h>

// The topology filter's descriptor points at these automation tables, one for each kind of control
// node and one for the filter itself. The handlers below are the entries those tables name, and
// PortCls calls each one with a request.
extern const PCAUTOMATION_TABLE g_FilterAutomation;
extern const PCAUTOMATION_TABLE g_MuteAutomation;
extern const PCAUTOMATION_TABLE g_VolumeAutomation;
extern const PCAUTOMATION_TABLE g_ToneAutomation;
extern const PCAUTOMATION_TABLE g_AgcAutomation;
extern const PCAUTOMATION_TABLE g_LoudnessAutomation;
extern const PCAUTOMATION_TABLE g_SelectorAutomation;
extern const PCAUTOMATION_TABLE g_PlainDevSpecificAutomation;
extern const PCAUTOMATION_TABLE g_VendorAutomation;
extern const PCAUTOMATION_TABLE g_EndpointTypeAutomation;
extern const PCAUTOMATION_TABLE g_ParameterBlockAutomation;
extern const PCAUTOMATION_TABLE g_Vendor25Automation;

// Each property handler gets a PCPROPERTY_REQUEST, which carries the target node, the verb and the
// value buffer.
NTSTATUS PropertyHandlerSwitch(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerLevel(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerMuxSource(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerNodeIdentity(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerDevSpecific(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerVersion(PPCPROPERTY_REQUEST request);
NTSTATUS PropertyHandlerPinInfo(PPCPROPERTY_REQUEST request);
// Serves the KS control-change event that the adapter's control-change notifications are turned
// into.
NTSTATUS EventHandlerControlChange(PPCEVENT_REQUEST request);
