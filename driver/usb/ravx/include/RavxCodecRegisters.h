// CRavxCodecRegisters: the shadow of the RAVX codec's registers 0 to 5 and their writes. The
// chip takes a register only as a whole 16-bit value in a HID output report, so a masked write
// merges with the shadow; one mutex serialises every merge with its report, since the units,
// the render stream and the codec restore share registers.
#pragma once
#include "KernelMutex.h"
#include "RavxTables.h"
#include "UsbDeviceIo.h"

class CRavxCodecRegisters {
public:
    CRavxCodecRegisters();

    // Back to the power-on defaults, every register marked for restore.
    VOID Reset();
    // A device rule's default for one register (shadow only, nothing sent).
    VOID SetDefault(ULONG index, USHORT value);
    USHORT Value(ULONG index) const { return index < kRavxCodecRegisterCount ? m_Shadow[index].Value : 0; }
    UCHAR Flags(ULONG index) const { return index < kRavxCodecRegisterCount ? m_Shadow[index].Flags : 0; }

    // Writes the bits of `mask` (all of them for 0xFFFF), keeping the others from the shadow.
    // Index above 5: STATUS_UNSUCCESSFUL; mask 0: success, nothing sent. PASSIVE_LEVEL.
    NTSTATUS Write(IUsbDeviceIo* io, ULONG index, USHORT value, USHORT mask);
    // Resets the codec through register 5, then writes back every register marked for restore
    // (0 to 4) and stops at the first failure; success when none was written. PASSIVE_LEVEL.
    NTSTATUS Restore(IUsbDeviceIo* io);

private:
    struct Register {
        USHORT Value;
        UCHAR Flags;
        UCHAR Reserved;
    };

    NTSTATUS WriteLocked(IUsbDeviceIo* io, ULONG index, USHORT value, USHORT mask);

    Register m_Shadow[kRavxCodecRegisterCount];
    CKernelMutex m_Lock;
};

// The report that reads the jack state: its first byte, or the request's failure.
NTSTATUS ReadRavxJackReport(IUsbDeviceIo* io, PUCHAR firstByte);
