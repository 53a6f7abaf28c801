// IAsioPrivate: the ASIO driver's road into the device object, reached through the private
// device interface "\DVASIOPrivateInterface". Every operation takes the caller's file object.
#pragma once
#include <wdm.h>

// {5D8E1A73-B24F-4096-AC37-0E9D6B2F48C1}
DEFINE_GUID(IID_IAsioPrivate, 0x5d8e1a73, 0xb24f, 0x4096, 0xac, 0x37, 0x0e, 0x9d, 0x6b, 0x2f, 0x48, 0xc1);

struct IAsioPrivate : public IUnknown {
    virtual NTSTATUS AsioOpen(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioReserved(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioClose(PFILE_OBJECT file) = 0;
};
