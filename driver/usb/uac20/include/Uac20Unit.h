// What the Class 2.0 unit classes share on top of the unit frame of both versions: the Class
// 2.0 layout (CUR, RANGE and MEM requests, two-bit control pairs, the connector control) and
// the clock entity of their terminals.
#pragma once
#include "Uac10Unit.h"
#include "Uac20Descriptors.h"

// {8E2B47D1-5C93-4A06-B1F8-3D6E0A92C715}
DEFINE_GUID(IID_ITerminalClock, 0x8e2b47d1, 0x5c93, 0x4a06, 0xb1, 0xf8, 0x3d, 0x6e, 0x0a, 0x92, 0xc7, 0x15);
// The clock entity that clocks a Class 2.0 terminal.
struct ITerminalClock : public IUnknown {
    virtual NTSTATUS GetClockSourceId(PULONG id) = 0;
};

class CUac20Unit : public CUac10Unit {
public:
    CUac20Unit(PUNKNOWN outerUnknown, ULONG id) : CUac10Unit(outerUnknown, id, UacClass20) {}

protected:
    Uac10ControlRequest Class(BOOLEAN in, UCHAR request, USHORT value) const { return Make(FALSE, in, request, value); }
    // Terminals: the jack descriptions behind the connector control. A device that refuses the
    // first read fails (its descriptor says the control exists); a count above kMaxJacks20 is
    // refused before the list is read.
    NTSTATUS ReadJacks20(JackRecord** records, PULONG count) { return ReadJacks(records, count, kMaxJacks20); }
    // Terminals: mask of connected channels from the connector control, 0 when it cannot be read.
    NTSTATUS ReadConnectorMask(PULONG mask) { return ReadJackMask(mask); }
    // Copies the records with connected = 1 exactly when their channels meet the connector
    // control's mask.
    NTSTATUS ReportJacks20(JackRecord* records, ULONG count, ULONG size, PVOID out)
    {
        return ReportJacks(records, count, size, out);
    }
};
