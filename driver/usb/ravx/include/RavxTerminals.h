// The RAVX terminals and record selector. The output terminal switches between speaker,
// headphone and S/PDIF outputs by routing registers instead of the device's terminal-type
// requests, and describes its jacks from a table; the input terminals report no jacks; the
// selector speaks the chip's input numbers.
#pragma once
#include "RavxCodec.h"
#include "RavxTables.h"
#include "ChipTerminals.h"
#include "Uac10SelectorUnit.h"

// The chip has no jack descriptions to read.
class CRavxInputTerminal : public CChipInputTerminal {
public:
    CRavxInputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipInputTerminal(outerUnknown, id, kRavxTag) {}
    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal) override;
};

class CRavxOutputTerminal : public CUAC10OutputTerminal {
public:
    CRavxOutputTerminal(PUNKNOWN outerUnknown, ULONG id);

    using CUsbUnitBase::Init;
    // The kinds are speaker, then headphones and S/PDIF where the device has them. Whatever the
    // terminal's Init returns, the current kind's routing is written.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, IRavxCodec* codec, BOOLEAN spdifOut,
                  BOOLEAN headphoneOut, BOOLEAN fourJacks);
    NTSTATUS CreateControls(PUNKNOWN hal) override;
    // Refreshes the output-terminal nodes from the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

    // ITerminalNode: the kinds stand in the type list; a type index counts the kinds.
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    VOID WriteRouting();
    KindJackTable Jacks() const { return KindJackTable{kRavxJacks, kRavxJackRows, m_FourJacks}; }

    BOOLEAN m_FourJacks;
    IRavxCodec* m_Codec;  // not owned
};

class CRavxSelectorUnit : public CUAC10SelectorUnit {
public:
    using CUAC10SelectorUnit::CUAC10SelectorUnit;
    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // The Class 1.0 selector, then input 1 selected.
    NTSTATUS CreateControls(PUNKNOWN hal);

    // ISelectorNode: pins count from 1; the device sees the chip's value of the pin's source.
    NTSTATUS GetSelected(PULONG input) override;
    NTSTATUS SetSelected(ULONG input) override;

    // The chip's value of an input pin (0 for a source the chip does not select).
    UCHAR ChipValue(ULONG pin);
};
