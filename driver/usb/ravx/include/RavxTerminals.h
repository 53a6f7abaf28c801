// The RAVX terminals and record selector. The output terminal switches between speaker,
// headphone and S/PDIF outputs by routing registers instead of the device's terminal-type
// requests, and describes its jacks from a table; the input terminals report no jacks; the
// selector speaks the chip's input numbers.
#pragma once
#include "RavxCodec.h"
#include "RavxTables.h"
#include "Uac10InputTerminal.h"
#include "Uac10OutputTerminal.h"
#include "Uac10SelectorUnit.h"

class CRavxInputTerminal : public CUAC10InputTerminal {
public:
    using CUAC10InputTerminal::CUAC10InputTerminal;
    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);
};

class CRavxOutputTerminal : public CUAC10OutputTerminal {
public:
    CRavxOutputTerminal(PUNKNOWN outerUnknown, ULONG id);

    using CUsbUnitBase::Init;
    // The kinds are speaker, then headphones and S/PDIF where the device has them. Whatever the
    // terminal's Init returns, the current kind's routing is written.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, IRavxCodec* codec, BOOLEAN spdifOut,
                  BOOLEAN headphoneOut, BOOLEAN fourJacks);
    NTSTATUS CreateControls(PUNKNOWN hal);
    // Refreshes the output-terminal nodes from the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

    // ITerminalNode: kinds are the endpoint-type codes; a type index counts the kinds.
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    VOID WriteRouting();
    NTSTATUS AccessStoredKind(ULONG operation, PULONG kind);
    BOOLEAN HasKind(ULONG kind) const;
    ULONG JackCountOf(ULONG kind) const;

    ULONG m_CurrentKind;
    ULONG m_KindCount;
    ULONG m_Kinds[kRavxMaxKinds];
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
