// TInterfaceNode: a control node that answers one interface of its own (Interface, queried as
// Iid) besides those of the unit base.
#pragma once
#include "ControlInterfaces.h"
#include "UnitBase.h"

template <class Interface, const GUID& Iid>
class TInterfaceNode : public Interface, public CUnitBase {
public:
    TInterfaceNode(PUNKNOWN outerUnknown, ULONG id, ULONG kind) : CUnitBase(outerUnknown, id, kind) {}

    DECLARE_STD_UNKNOWN();
};

template <class Interface, const GUID& Iid>
NTSTATUS TInterfaceNode<Interface, Iid>::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, Iid)) {
        return ReturnInterface(static_cast<Interface*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}
