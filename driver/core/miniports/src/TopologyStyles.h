// How the topology filter presents units: the pin of a terminal by its endpoint type, the node
// of a control unit by its kind.
#pragma once
#include <portcls.h>

// How a terminal of one endpoint type appears as a pin.
struct PinStyle {
    const GUID* Category;
    const GUID* FixedName;       // name without a setting
    PCWSTR OutputSetting;        // setting read for output pins
    PCWSTR InputSetting;         // setting read for input pins
    const GUID* OutputFallback;  // name when the output setting is missing
    const GUID* InputFallback;
};

// Node type, fixed name and automation table of a node kind; false for kinds the filter
// cannot show.
struct NodeStyle {
    const GUID* Type;
    const GUID* Name;
    const PCAUTOMATION_TABLE* Automation;
};

// False for an endpoint type without a pin style.
BOOLEAN PinStyleForType(ULONG type, PinStyle* style);
// False for a kind that is not shown as a node.
BOOLEAN NodeStyleForKind(ULONG kind, ULONG sourceCount, NodeStyle* style);
