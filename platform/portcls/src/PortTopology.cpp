// The topology port: hosts a miniport without streams (bridge pins and control nodes).
#include "pc_internal.h"

namespace {

class CPortTopology : public CPortImpl<IPortTopology> {
public:
    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PIRP, PUNKNOWN UnknownMiniport, PUNKNOWN UnknownAdapter,
                  PRESOURCELIST ResourceList) override
    {
        // InitCommon is given IID_IMiniportTopology; a failing status returns at once, so
        // miniport->Init never runs.
        NTSTATUS status = InitCommon(DeviceObject, UnknownMiniport, IID_IMiniportTopology);
        if (!NT_SUCCESS(status)) return status;
        // The cast depends on InitCommon having succeeded for that interface id.
        auto miniport = static_cast<IMiniportTopology*>(miniport_);
        // The miniport receives this port; its Init status passes through FinishInit, whose result
        // is returned.
        return FinishInit(miniport->Init(UnknownAdapter, ResourceList, this));
    }

protected:
    const GUID& PortIid() const override { return IID_IPortTopology; }
};

}  // namespace

// A new port is returned with STATUS_SUCCESS in every case; Init binds a miniport later.
NTSTATUS PcCreatePortTopology(PPORT* port)
{
    *port = new CPortTopology;
    return STATUS_SUCCESS;
}
