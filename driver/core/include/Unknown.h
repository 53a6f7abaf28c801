// The reference-counted object pattern shared by every driver object with interfaces.
//
// The non-delegating part counts references and destroys the object through its virtual
// (deleting) destructor when the count reaches zero. Each interface's QueryInterface, AddRef
// and Release forward to the outer IUnknown: the aggregating object, or the object's own
// non-delegating part when it is not aggregated.
#pragma once
#include <wdm.h>

#include "DriverAlloc.h"

struct INonDelegatingUnknown {
    virtual NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNONDELEGATINGUNKNOWN;

// Adapts the non-delegating part to IUnknown for the object's own outer pointer.
class CNonDelegatingOuter final : public IUnknown {
public:
    explicit CNonDelegatingOuter(INonDelegatingUnknown* inner) : m_Inner(inner) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        return m_Inner->NonDelegatingQueryInterface(iid, object);
    }
    ULONG AddRef() override { return m_Inner->NonDelegatingAddRef(); }
    ULONG Release() override { return m_Inner->NonDelegatingRelease(); }

private:
    INonDelegatingUnknown* m_Inner;
};

class CUnknown : public INonDelegatingUnknown, public CPoolObject {
public:
    explicit CUnknown(PUNKNOWN outerUnknown)
        : m_RefCount(0), m_Self(this), m_OuterUnknown(outerUnknown ? outerUnknown : &m_Self)
    {}
    virtual ~CUnknown() = default;

    ULONG NonDelegatingAddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_RefCount)); }
    ULONG NonDelegatingRelease() override
    {
        LONG count = InterlockedDecrement(&m_RefCount);
        if (count == 0) {
            // Keep the object alive while its destructor releases what it holds.
            m_RefCount = 1;
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    PUNKNOWN OuterUnknown() const { return m_OuterUnknown; }
    // The object's own (non-delegating) IUnknown: what a factory hands to an aggregating outer.
    PUNKNOWN NonDelegatingUnknown() { return &m_Self; }

protected:
    volatile LONG m_RefCount;

private:
    CNonDelegatingOuter m_Self;
    PUNKNOWN m_OuterUnknown;
};

// The three IUnknown slots of every interface, forwarding to the outer IUnknown.
#define DECLARE_STD_UNKNOWN()                                      \
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override    \
    {                                                              \
        return OuterUnknown()->QueryInterface(iid, object);        \
    }                                                              \
    ULONG AddRef() override { return OuterUnknown()->AddRef(); }   \
    ULONG Release() override { return OuterUnknown()->Release(); } \
    NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override

// Hands out an interface pointer with a reference, as every QueryInterface does on success.
template <typename T>
NTSTATUS ReturnInterface(T* pointer, PVOID* object)
{
    *object = pointer;
    pointer->AddRef();
    return STATUS_SUCCESS;
}

// Shared slot bodies for interface operations with nothing to do.
NTSTATUS NoOperation();
NTSTATUS NotImplemented();
ULONG ReturnZero();

// Lets go of the references an owner holds (null pointers are skipped) and clears its pointers.
template <typename... Objects>
VOID ReleaseAndClear(Objects*&... objects)
{
    auto releaseOne = [](auto*& object) {
        if (object) {
            object->Release();
            object = nullptr;
        }
    };
    (releaseOne(objects), ...);
}
