// The wave-cyclic port, only as far as drivers use it: to ask for IPortClsVersion.
#include "pc_internal.h"

namespace {

// Only asked for IPortClsVersion: wave-cyclic streaming is not modelled.
class CPortWaveCyclic : public CPortImpl<IPort> {
public:
    NTSTATUS Init(PDEVICE_OBJECT, PIRP, PUNKNOWN, PUNKNOWN, PRESOURCELIST) override { return STATUS_NOT_IMPLEMENTED; }

protected:
    const GUID& PortIid() const override { return IID_IPortWaveCyclic; }
};

}  // namespace

NTSTATUS PcCreatePortWaveCyclic(PPORT* port)
{
    *port = new CPortWaveCyclic;
    return STATUS_SUCCESS;
}
