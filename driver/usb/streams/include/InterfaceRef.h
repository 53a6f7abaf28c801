// Holds one reference on an interface queried from an object, released at the end of the scope.
#pragma once
#include <wdm.h>

template <typename T>
class CInterfaceRef {
public:
    CInterfaceRef() = default;
    CInterfaceRef(PUNKNOWN object, REFIID iid) : m_Status(STATUS_UNSUCCESSFUL)
    {
        PVOID pointer = nullptr;
        if (object) {
            m_Status = object->QueryInterface(iid, &pointer);
            if (NT_SUCCESS(m_Status)) {
                m_Pointer = static_cast<T*>(pointer);
            }
        }
    }
    ~CInterfaceRef()
    {
        if (m_Pointer) {
            m_Pointer->Release();
        }
    }
    CInterfaceRef(const CInterfaceRef&) = delete;
    CInterfaceRef& operator=(const CInterfaceRef&) = delete;

    T* operator->() const { return m_Pointer; }
    T* Get() const { return m_Pointer; }
    explicit operator bool() const { return m_Pointer != nullptr; }
    // The query's failure, or STATUS_UNSUCCESSFUL without an object.
    NTSTATUS Status() const { return m_Pointer ? STATUS_SUCCESS : m_Status; }

private:
    T* m_Pointer = nullptr;
    NTSTATUS m_Status = STATUS_UNSUCCESSFUL;
};
