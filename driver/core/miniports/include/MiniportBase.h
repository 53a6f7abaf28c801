// CMiniportBase: what the topology and WaveRT miniports share: the subdevice name, the power
// state PortCls reports, the filter descriptor built at Init, the bridge-pin data range and the
// driver's own interfaces besides the miniport interface.
#pragma once
#include <portcls.h>

#include "HalInterfaces.h"
#include "Unknown.h"

class CMiniportBase : public IPowerNotify, public ISubdeviceName, public CUnknown {
public:
    explicit CMiniportBase(PUNKNOWN outerUnknown);

    // IPowerNotify: remembers D0..D3 (1..4).
    VOID PowerChangeNotify(POWER_STATE state) override;
    // ISubdeviceName: the name built at Init; each miniport answers its own terminal pin.
    NTSTATUS GetName(PCWSTR* name) override;

    ULONG PowerState() const { return m_PowerState; }

protected:
    // IMiniport::GetDescription: the descriptor built at Init, a configuration error before.
    NTSTATUS DescribeFilter(PPCFILTER_DESCRIPTOR* description) const;
    // ISubdeviceName and IPowerNotify; STATUS_INVALID_PARAMETER for any other.
    NTSTATUS QuerySharedInterface(REFIID iid, PVOID* object);

    PPCFILTER_DESCRIPTOR m_Descriptor = nullptr;
    PWSTR m_Name = nullptr;
    ULONG m_PowerState = 1;
    KSDATARANGE m_BridgeRange;
    PKSDATARANGE m_BridgeRanges[1];
};
