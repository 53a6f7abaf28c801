// Kernel streaming: the request, description and data-format structures the audio stack
// exchanges with a filter (x64 layout; sizes pinned below).
#pragma once
#include <wdm.h>

#include "ksguids.h"

// --- Requests ---------------------------------------------------------------------------

// A property, event or method request names its set, its id within the set and the verb.
struct KSIDENTIFIER {
    union {
        struct {
            GUID Set;
            ULONG Id;
            ULONG Flags;
        };
        LONGLONG Alignment;
    };
};
typedef KSIDENTIFIER KSPROPERTY, KSMETHOD, KSEVENT, KSPIN_INTERFACE, KSPIN_MEDIUM;
typedef KSIDENTIFIER* PKSIDENTIFIER;
typedef KSPROPERTY* PKSPROPERTY;
typedef KSMETHOD* PKSMETHOD;
typedef KSEVENT* PKSEVENT;
typedef KSPIN_INTERFACE* PKSPIN_INTERFACE;
typedef KSPIN_MEDIUM* PKSPIN_MEDIUM;

#define KSPROPERTY_TYPE_GET 0x00000001
#define KSPROPERTY_TYPE_SET 0x00000002
#define KSPROPERTY_TYPE_SETSUPPORT 0x00000100
#define KSPROPERTY_TYPE_BASICSUPPORT 0x00000200
#define KSPROPERTY_TYPE_RELATIONS 0x00000400
#define KSPROPERTY_TYPE_SERIALIZESET 0x00000800
#define KSPROPERTY_TYPE_UNSERIALIZESET 0x00001000
#define KSPROPERTY_TYPE_SERIALIZERAW 0x00002000
#define KSPROPERTY_TYPE_UNSERIALIZERAW 0x00004000
#define KSPROPERTY_TYPE_SERIALIZESIZE 0x00008000
#define KSPROPERTY_TYPE_DEFAULTVALUES 0x00010000
#define KSPROPERTY_TYPE_TOPOLOGY 0x10000000

#define KSEVENT_TYPE_ENABLE 0x00000001
#define KSEVENT_TYPE_ONESHOT 0x00000002
#define KSEVENT_TYPE_ENABLEBUFFERED 0x00000004
#define KSEVENT_TYPE_SETSUPPORT 0x00000100
#define KSEVENT_TYPE_BASICSUPPORT 0x00000200
#define KSEVENT_TYPE_QUERYBUFFER 0x00000400
#define KSEVENT_TYPE_TOPOLOGY 0x10000000

#define KSMETHOD_TYPE_SEND 0x00000001
#define KSMETHOD_TYPE_BASICSUPPORT 0x00000200

// The node and pin forms of a request: the node or pin id follows the identifier.
struct KSNODEPROPERTY {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
};
typedef KSNODEPROPERTY* PKSNODEPROPERTY;

struct KSP_NODE {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
};
typedef KSP_NODE* PKSP_NODE;

struct KSE_NODE {
    KSEVENT Event;
    ULONG NodeId;
    ULONG Reserved;
};
typedef KSE_NODE* PKSE_NODE;

struct KSP_PIN {
    KSPROPERTY Property;
    ULONG PinId;
    union {
        ULONG Reserved;
        ULONG Flags;
    };
};
typedef KSP_PIN* PKSP_PIN;

struct KSMULTIPLE_ITEM {
    ULONG Size;   // bytes, this header included
    ULONG Count;  // items that follow
};
typedef KSMULTIPLE_ITEM* PKSMULTIPLE_ITEM;

// --- Basic support --------------------------------------------------------------------

struct KSPROPERTY_DESCRIPTION {
    ULONG AccessFlags;      // KSPROPERTY_TYPE_* bits the property answers
    ULONG DescriptionSize;  // bytes of the whole answer, members included
    KSIDENTIFIER PropTypeSet;
    ULONG MembersListCount;
    ULONG Reserved;
};
typedef KSPROPERTY_DESCRIPTION* PKSPROPERTY_DESCRIPTION;

#define KSPROPERTY_MEMBER_RANGES 0x00000001
#define KSPROPERTY_MEMBER_STEPPEDRANGES 0x00000002
#define KSPROPERTY_MEMBER_VALUES 0x00000003

#define KSPROPERTY_MEMBER_FLAG_DEFAULT 0x00000001
#define KSPROPERTY_MEMBER_FLAG_BASICSUPPORT_MULTICHANNEL 0x00000002
#define KSPROPERTY_MEMBER_FLAG_BASICSUPPORT_UNIFORM 0x00000004

struct KSPROPERTY_MEMBERSHEADER {
    ULONG MembersFlags;
    ULONG MembersSize;
    ULONG MembersCount;
    ULONG Flags;
};
typedef KSPROPERTY_MEMBERSHEADER* PKSPROPERTY_MEMBERSHEADER;

union KSPROPERTY_BOUNDS_LONG {
    struct {
        LONG SignedMinimum;
        LONG SignedMaximum;
    };
    struct {
        ULONG UnsignedMinimum;
        ULONG UnsignedMaximum;
    };
};
typedef KSPROPERTY_BOUNDS_LONG* PKSPROPERTY_BOUNDS_LONG;

struct KSPROPERTY_STEPPING_LONG {
    ULONG SteppingDelta;
    ULONG Reserved;
    KSPROPERTY_BOUNDS_LONG Bounds;
};
typedef KSPROPERTY_STEPPING_LONG* PKSPROPERTY_STEPPING_LONG;

// Variant types named by KSPROPERTY_DESCRIPTION::PropTypeSet.Id.
#define VT_EMPTY 0
#define VT_I4 3
#define VT_BOOL 11
#define VT_UI4 19

// --- Events -----------------------------------------------------------------------------

#define KSEVENTF_EVENT_HANDLE 0x00000001
#define KSEVENTF_SEMAPHORE_HANDLE 0x00000002
#define KSEVENTF_EVENT_OBJECT 0x00000004
#define KSEVENTF_SEMAPHORE_OBJECT 0x00000008
#define KSEVENTF_DPC 0x00000010
#define KSEVENTF_WORKITEM 0x00000020
#define KSEVENTF_KSWORKITEM 0x00000080

// What the client wants done when an enabled event fires.
struct KSEVENTDATA {
    ULONG NotificationType;  // KSEVENTF_*
    union {
        struct {
            HANDLE Event;
            ULONG_PTR Reserved[2];
        } EventHandle;
        struct {
            PVOID Event;     // PKEVENT for KSEVENTF_EVENT_OBJECT
            LONG Increment;  // KPRIORITY
            ULONG_PTR Reserved;
        } EventObject;
        struct {
            PVOID Unused;
            LONG_PTR Alignment[2];
        } Alignment;
    };
};
typedef KSEVENTDATA* PKSEVENTDATA;

// The kernel's record of one enabled event; opaque to drivers, which only hand it back
// through IPortEvents::AddEventToEventList.
struct KSEVENT_ENTRY;
typedef KSEVENT_ENTRY* PKSEVENT_ENTRY;

// --- Filters and pins -------------------------------------------------------------------

enum KSPIN_DATAFLOW {
    KSPIN_DATAFLOW_IN = 1,
    KSPIN_DATAFLOW_OUT,
};
typedef KSPIN_DATAFLOW* PKSPIN_DATAFLOW;

enum KSPIN_COMMUNICATION {
    KSPIN_COMMUNICATION_NONE,
    KSPIN_COMMUNICATION_SINK,
    KSPIN_COMMUNICATION_SOURCE,
    KSPIN_COMMUNICATION_BOTH,
    KSPIN_COMMUNICATION_BRIDGE,
};
typedef KSPIN_COMMUNICATION* PKSPIN_COMMUNICATION;

enum KSSTATE {
    KSSTATE_STOP,
    KSSTATE_ACQUIRE,
    KSSTATE_PAUSE,
    KSSTATE_RUN,
};
typedef KSSTATE* PKSSTATE;

#define KSFILTER_NODE (static_cast<ULONG>(-1))
#define KSINSTANCE_INDETERMINATE (static_cast<ULONG>(-1))

struct KSTOPOLOGY_CONNECTION {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};
typedef KSTOPOLOGY_CONNECTION* PKSTOPOLOGY_CONNECTION;

struct KSPIN_CINSTANCES {
    ULONG PossibleCount;
    ULONG CurrentCount;
};
typedef KSPIN_CINSTANCES* PKSPIN_CINSTANCES;

struct KSPIN_PHYSICALCONNECTION {
    ULONG Size;  // bytes, the link name and its terminator included
    ULONG Pin;
    WCHAR SymbolicLinkName[1];
};
typedef KSPIN_PHYSICALCONNECTION* PKSPIN_PHYSICALCONNECTION;

struct KSPRIORITY {
    ULONG PriorityClass;
    ULONG PrioritySubClass;
};
typedef KSPRIORITY* PKSPRIORITY;

#define KSPRIORITY_NORMAL 0x40000000

// Sent with a pin create, followed by the KSDATAFORMAT (and its attribute list) to connect with.
struct KSPIN_CONNECT {
    KSPIN_INTERFACE Interface;
    KSPIN_MEDIUM Medium;
    ULONG PinId;
    HANDLE PinToHandle;
    KSPRIORITY Priority;
};
typedef KSPIN_CONNECT* PKSPIN_CONNECT;

// --- Data formats -----------------------------------------------------------------------

struct KSDATAFORMAT {
    union {
        struct {
            ULONG FormatSize;  // bytes, specifier data included
            ULONG Flags;
            ULONG SampleSize;
            ULONG Reserved;
            GUID MajorFormat;
            GUID SubFormat;
            GUID Specifier;
        };
        LONGLONG Alignment;
    };
};
typedef KSDATAFORMAT KSDATARANGE;
typedef KSDATAFORMAT* PKSDATAFORMAT;
typedef KSDATARANGE* PKSDATARANGE;

#define KSDATAFORMAT_BIT_TEMPORAL_COMPRESSION 0
#define KSDATAFORMAT_TEMPORAL_COMPRESSION (1 << KSDATAFORMAT_BIT_TEMPORAL_COMPRESSION)
#define KSDATAFORMAT_BIT_ATTRIBUTES 1
#define KSDATAFORMAT_ATTRIBUTES (1 << KSDATAFORMAT_BIT_ATTRIBUTES)
#define KSDATARANGE_BIT_ATTRIBUTES 1
#define KSDATARANGE_ATTRIBUTES (1 << KSDATARANGE_BIT_ATTRIBUTES)
#define KSDATARANGE_BIT_REQUIRED_ATTRIBUTES 2
#define KSDATARANGE_REQUIRED_ATTRIBUTES (1 << KSDATARANGE_BIT_REQUIRED_ATTRIBUTES)

// An attribute list is a KSMULTIPLE_ITEM followed by attributes, each starting 8-aligned.
// With KSDATAFORMAT_ATTRIBUTES it follows its format at FormatSize rounded up to 8; in a
// pin's data-range array it is the entry after the range that has KSDATARANGE_ATTRIBUTES.
struct KSATTRIBUTE {
    ULONG Size;
    ULONG Flags;
    GUID Attribute;
};
typedef KSATTRIBUTE* PKSATTRIBUTE;

#define KSATTRIBUTE_REQUIRED 0x00000001

struct KSPIN_DESCRIPTOR {
    ULONG InterfacesCount;
    const KSPIN_INTERFACE* Interfaces;
    ULONG MediumsCount;
    const KSPIN_MEDIUM* Mediums;
    ULONG DataRangesCount;
    const PKSDATARANGE* DataRanges;
    KSPIN_DATAFLOW DataFlow;
    KSPIN_COMMUNICATION Communication;
    const GUID* Category;
    const GUID* Name;
    union {
        LONGLONG Reserved;
        struct {
            ULONG ConstrainedDataRangesCount;
            PKSDATARANGE* ConstrainedDataRanges;
        };
    };
};
typedef KSPIN_DESCRIPTOR* PKSPIN_DESCRIPTOR;

// --- Property ids -----------------------------------------------------------------------

enum KSPROPERTY_PIN {
    KSPROPERTY_PIN_CINSTANCES,
    KSPROPERTY_PIN_CTYPES,
    KSPROPERTY_PIN_DATAFLOW,
    KSPROPERTY_PIN_DATARANGES,
    KSPROPERTY_PIN_DATAINTERSECTION,
    KSPROPERTY_PIN_INTERFACES,
    KSPROPERTY_PIN_MEDIUMS,
    KSPROPERTY_PIN_COMMUNICATION,
    KSPROPERTY_PIN_GLOBALCINSTANCES,
    KSPROPERTY_PIN_NECESSARYINSTANCES,
    KSPROPERTY_PIN_PHYSICALCONNECTION,
    KSPROPERTY_PIN_CATEGORY,
    KSPROPERTY_PIN_NAME,
    KSPROPERTY_PIN_CONSTRAINEDDATARANGES,
    KSPROPERTY_PIN_PROPOSEDATAFORMAT,
};

enum KSPROPERTY_TOPOLOGY {
    KSPROPERTY_TOPOLOGY_CATEGORIES,
    KSPROPERTY_TOPOLOGY_NODES,
    KSPROPERTY_TOPOLOGY_CONNECTIONS,
    KSPROPERTY_TOPOLOGY_NAME,
};

enum KSPROPERTY_CONNECTION {
    KSPROPERTY_CONNECTION_STATE,
    KSPROPERTY_CONNECTION_PRIORITY,
    KSPROPERTY_CONNECTION_DATAFORMAT,
    KSPROPERTY_CONNECTION_ALLOCATORFRAMING,
    KSPROPERTY_CONNECTION_PROPOSEDATAFORMAT,
};

enum KSPROPERTY_GENERAL {
    KSPROPERTY_GENERAL_COMPONENTID,
};

struct KSCOMPONENTID {
    GUID Manufacturer;
    GUID Product;
    GUID Component;
    GUID Name;
    ULONG Version;
    ULONG Revision;
};
typedef KSCOMPONENTID* PKSCOMPONENTID;

// Stream header option used by the WaveRT packet interface.
#define KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM 0x00000200

// --- Device controls a filter or pin file object answers ---------------------------------

#define IOCTL_KS_PROPERTY CTL_CODE(FILE_DEVICE_KS, 0x000, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_KS_ENABLE_EVENT CTL_CODE(FILE_DEVICE_KS, 0x001, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_KS_DISABLE_EVENT CTL_CODE(FILE_DEVICE_KS, 0x002, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_KS_METHOD CTL_CODE(FILE_DEVICE_KS, 0x003, METHOD_NEITHER, FILE_ANY_ACCESS)

static_assert(sizeof(KSIDENTIFIER) == 24, "x64 layout");
static_assert(sizeof(KSNODEPROPERTY) == 32, "x64 layout");
static_assert(sizeof(KSP_PIN) == 32, "x64 layout");
static_assert(sizeof(KSE_NODE) == 32, "x64 layout");
static_assert(sizeof(KSMULTIPLE_ITEM) == 8, "x64 layout");
static_assert(sizeof(KSPROPERTY_DESCRIPTION) == 40, "x64 layout");
static_assert(sizeof(KSPROPERTY_MEMBERSHEADER) == 16, "x64 layout");
static_assert(sizeof(KSPROPERTY_BOUNDS_LONG) == 8, "x64 layout");
static_assert(sizeof(KSPROPERTY_STEPPING_LONG) == 16, "x64 layout");
static_assert(sizeof(KSEVENTDATA) == 32, "x64 layout");
static_assert(sizeof(KSDATAFORMAT) == 64, "x64 layout");
static_assert(sizeof(KSATTRIBUTE) == 24, "x64 layout");
static_assert(sizeof(KSPIN_DESCRIPTOR) == 88, "x64 layout");
static_assert(sizeof(KSPIN_CONNECT) == 72, "x64 layout");
static_assert(sizeof(KSCOMPONENTID) == 72, "x64 layout");
