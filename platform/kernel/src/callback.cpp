// Named callback objects with synchronous notification. ExUnregisterCallback waits until no
// call of that registration is still running on another thread, so the caller may free what
// the callback uses as soon as it returns.
#include <thread>

#include "internal.h"

struct CallbackRegistration;

struct _CALLBACK_OBJECT {
    // One callback object, shared by every opener of its name; allowMultiple decides whether more
    // than one registration may be attached at a time.
    std::u16string name;
    bool allowMultiple = true;
    std::vector<CallbackRegistration*> registrations;
};

struct CallbackRegistration {
    _CALLBACK_OBJECT* object = nullptr;
    PCALLBACK_FUNCTION function = nullptr;
    PVOID context = nullptr;
    bool removed = false;
    // Holds one entry per call in progress, so a thread whose callback notifies the same object
    // again appears twice and each return removes only one entry.
    std::vector<std::thread::id> running;  // threads inside this registration's function
};

namespace kmodel::detail {
namespace {

// A single mutex guards the name map, the object list and every registration's fields; idle is
// signalled whenever a call finishes so that unregistering threads can recheck.
struct Callbacks {
    std::mutex lock;
    std::condition_variable idle;
    std::map<std::u16string, _CALLBACK_OBJECT*> named;  // upper-cased name
    std::vector<_CALLBACK_OBJECT*> all;
};

// Function-local static, so the shared state is built on first use.
Callbacks& CB()
{
    static Callbacks callbacks;
    return callbacks;
}

// Runs as the destroy routine handed to RegisterObject, once the object's references are gone;
// registrations normally hold references, so any left here are reported before the record is
// removed.
void Destroy(_CALLBACK_OBJECT* object)
{
    Callbacks& cb = CB();
    {
        std::lock_guard<std::mutex> guard(cb.lock);
        if (!object->registrations.empty())
            Fail("callback object \"%s\" deleted with %zu registrations", Narrow(object->name).c_str(),
                 object->registrations.size());
        for (auto it = cb.named.begin(); it != cb.named.end(); ++it) {
            if (it->second == object) {
                cb.named.erase(it);
                break;
            }
        }
        for (size_t i = 0; i < cb.all.size(); ++i)
            if (cb.all[i] == object) cb.all.erase(cb.all.begin() + static_cast<std::ptrdiff_t>(i));
        for (CallbackRegistration* r : object->registrations)
            delete r;
    }
    delete object;
}

}  // namespace

// Reports each registration still attached to any object, one entry apiece.
std::vector<Leak> CallbackOutstanding()
{
    Callbacks& cb = CB();
    std::lock_guard<std::mutex> guard(cb.lock);
    std::vector<Leak> leaks;
    for (_CALLBACK_OBJECT* object : cb.all) {
        for (CallbackRegistration* r : object->registrations) {
            char text[256];
            std::snprintf(text, sizeof(text), "registration %p of function %p on \"%s\"", static_cast<void*>(r),
                          reinterpret_cast<void*>(r->function), Narrow(object->name).c_str());
            leaks.push_back({"callback-registration", text});
        }
    }
    return leaks;
}

// Frees only the registrations; the objects stay in all and named until their own records are
// dropped.
void ForgetCallbacks()
{
    // The objects themselves go with the object records (ForgetObjects).
    Callbacks& cb = CB();
    std::lock_guard<std::mutex> guard(cb.lock);
    for (_CALLBACK_OBJECT* object : cb.all) {
        for (CallbackRegistration* r : object->registrations)
            delete r;
        object->registrations.clear();
    }
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, POBJECT_ATTRIBUTES objectAttributes, BOOLEAN create,
                          BOOLEAN allowMultipleCallbacks)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ExCreateCallback");
    *callbackObject = nullptr;
    if (!objectAttributes || !objectAttributes->ObjectName) {
        kmodel::Fail("ExCreateCallback without a name is not modelled");
        return STATUS_INVALID_PARAMETER;
    }
    const std::u16string name = FromUnicodeString(objectAttributes->ObjectName);
    // The key is upper-cased only for OBJ_CASE_INSENSITIVE: an object created case-sensitively as
    // "Foo" has key "Foo", so a case-insensitive lookup of "foo" builds "FOO" and does not find
    // it.
    const std::u16string key = (objectAttributes->Attributes & OBJ_CASE_INSENSITIVE) ? Upper(name) : name;
    Callbacks& cb = CB();
    _CALLBACK_OBJECT* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(cb.lock);
        auto it = cb.named.find(key);
        if (it != cb.named.end()) object = it->second;
    }
    // An existing object is returned with one extra reference, which the caller owns.
    if (object) {
        ObfReferenceObject(object);
        *callbackObject = object;
        return STATUS_SUCCESS;
    }
    // With create FALSE a missing name is an error rather than a new object.
    if (!create) return STATUS_OBJECT_NAME_NOT_FOUND;
    object = new _CALLBACK_OBJECT;
    object->name = name;
    object->allowMultiple = allowMultipleCallbacks != 0;
    {
        std::lock_guard<std::mutex> guard(cb.lock);
        cb.named[key] = object;
        cb.all.push_back(object);
    }
    RegisterObject(
        object, ObjectKind::Callback, [object] { Destroy(object); }, Narrow(name), 1);
    if (objectAttributes->Attributes & OBJ_PERMANENT) MarkPermanent(object);
    *callbackObject = object;
    return STATUS_SUCCESS;
}

PVOID ExRegisterCallback(PCALLBACK_OBJECT callbackObject, PCALLBACK_FUNCTION callbackFunction, PVOID callbackContext)
{
    RequireIrqlAtMost(APC_LEVEL, "ExRegisterCallback");
    if (!IsObject(callbackObject, ObjectKind::Callback)) {
        kmodel::Fail("ExRegisterCallback(%p): not a callback object", static_cast<void*>(callbackObject));
        return nullptr;
    }
    Callbacks& cb = CB();
    std::lock_guard<std::mutex> guard(cb.lock);
    // An object created without allowMultipleCallbacks accepts a second registration only after
    // the first is gone; otherwise null is returned.
    if (!callbackObject->allowMultiple && !callbackObject->registrations.empty()) return nullptr;
    auto* r = new CallbackRegistration;
    r->object = callbackObject;
    r->function = callbackFunction;
    r->context = callbackContext;
    callbackObject->registrations.push_back(r);
    // The registration keeps the object alive.
    ObfReferenceObject(callbackObject);
    return r;
}

VOID ExUnregisterCallback(PVOID callbackRegistration)
{
    RequireIrqlAtMost(APC_LEVEL, "ExUnregisterCallback");
    auto* r = static_cast<CallbackRegistration*>(callbackRegistration);
    Callbacks& cb = CB();
    _CALLBACK_OBJECT* object = nullptr;
    {
        std::unique_lock<std::mutex> lock(cb.lock);
        bool found = false;
        // Every registration is scanned before r is dereferenced, and found is tested before
        // removed, so an unknown pointer is never read.
        for (_CALLBACK_OBJECT* o : cb.all)
            for (CallbackRegistration* x : o->registrations)
                found = found || x == r;
        if (!found || r->removed) {
            lock.unlock();
            kmodel::Fail("ExUnregisterCallback(%p): not a registration", callbackRegistration);
            return;
        }
        const std::thread::id me = std::this_thread::get_id();
        // Waiting here from a thread that is inside this registration's function would wait on
        // itself forever.
        for (std::thread::id id : r->running) {
            if (id == me) {
                lock.unlock();
                kmodel::Fail("ExUnregisterCallback(%p) from inside its own callback function", callbackRegistration);
                return;
            }
        }
        r->removed = true;  // no new calls start
        cb.idle.wait(lock, [&] { return r->running.empty(); });
        object = r->object;
        auto& v = object->registrations;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == r) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        delete r;
    }
    // Drops the reference taken at registration after the lock is released, since this may destroy
    // the object and Destroy takes the same lock.
    ObfDereferenceObject(object);
}

VOID ExNotifyCallback(PVOID callbackObject, PVOID argument1, PVOID argument2)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ExNotifyCallback");
    auto* object = static_cast<_CALLBACK_OBJECT*>(callbackObject);
    if (!IsObject(object, ObjectKind::Callback)) {
        kmodel::Fail("ExNotifyCallback(%p): not a callback object", callbackObject);
        return;
    }
    Callbacks& cb = CB();
    const std::thread::id me = std::this_thread::get_id();
    // Calls are snapshotted under the lock and each is marked running before the lock is dropped,
    // so an unregister that starts later waits for it; registrations added during the loop are not
    // called this round.
    std::vector<CallbackRegistration*> calls;
    {
        std::lock_guard<std::mutex> guard(cb.lock);
        for (CallbackRegistration* r : object->registrations) {
            if (!r->removed) {
                r->running.push_back(me);
                calls.push_back(r);
            }
        }
    }
    for (CallbackRegistration* r : calls) {
        // Called without the lock held, so the callback may itself register, unregister others or
        // notify.
        r->function(r->context, argument1, argument2);
        std::lock_guard<std::mutex> guard(cb.lock);
        for (size_t i = 0; i < r->running.size(); ++i) {
            if (r->running[i] == me) {
                r->running.erase(r->running.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        // Wakes every waiting unregister, which each recheck their own running list.
        cb.idle.notify_all();
    }
}
