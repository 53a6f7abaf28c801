// CInterfaceRef: holds one reference on an interface for a scope and releases it at the end.
// The reference comes from a query (constructor or Query) or is adopted from a caller that
// already holds it.
#pragma once
#include <wdm.h>

template <typename T>
class CInterfaceRef {
public:
    CInterfaceRef() = default;
    // Adopts a reference the caller holds (null is allowed).
    explicit CInterfaceRef(T* held) : m_Pointer(held), m_Status(held ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL) {}
    CInterfaceRef(PUNKNOWN object, REFIID iid)
    {
        if (object) {
            Query(object, iid);
        }
    }
    ~CInterfaceRef() { Reset(); }
    CInterfaceRef(const CInterfaceRef&) = delete;
    CInterfaceRef& operator=(const CInterfaceRef&) = delete;

    // Drops what is held and queries `object`; STATUS_INVALID_PARAMETER without an object.
    NTSTATUS Query(PUNKNOWN object, REFIID iid)
    {
        Reset();
        if (!object) {
            return m_Status = STATUS_INVALID_PARAMETER;
        }
        PVOID pointer = nullptr;
        m_Status = object->QueryInterface(iid, &pointer);
        if (NT_SUCCESS(m_Status)) {
            m_Pointer = static_cast<T*>(pointer);
        }
        return m_Status;
    }

    T* operator->() const { return m_Pointer; }
    T* Get() const { return m_Pointer; }
    explicit operator bool() const { return m_Pointer != nullptr; }
    // The query's failure, or STATUS_UNSUCCESSFUL when nothing was queried.
    NTSTATUS Status() const { return m_Pointer ? STATUS_SUCCESS : m_Status; }

private:
    VOID Reset()
    {
        if (m_Pointer) {
            m_Pointer->Release();
            m_Pointer = nullptr;
        }
    }

    T* m_Pointer = nullptr;
    NTSTATUS m_Status = STATUS_UNSUCCESSFUL;
};
