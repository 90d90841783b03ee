/*
 * Keeps a per-thread initialisation count in thread-local state and a process-wide list of class
 * objects guarded by one mutex. Registering AddRefs the class object and hands back the next
 * cookie; revoking removes the entry with that cookie and releases it outside the lock. Lookup
 * scans entries in registration order, so the earliest registration of a CLSID answers.
 * CoCreateInstance asks CoGetClassObject for IClassFactory and then calls CreateInstance, and
 * ole_class_registration ties one registration to an object's lifetime.
 */
#include "ole/ole_com_runtime.hpp"

#include <mutex>
#include <vector>

namespace {

// How many successful initialisations this thread has not yet undone, and the threading model of
// the first one.
struct thread_com_state {
    int initialisations = 0;
    DWORD model = 0;
};
thread_local thread_com_state this_thread_com;

struct registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* class_object;
};

struct class_registry {
    std::mutex mutex;
    std::vector<registration> entries;
    // Starts at 1 so the first cookies differ from the 0 that ole_class_registration uses to mark
    // a failed registration.
    DWORD next_cookie = 1;
};

class_registry& registry() {
    static class_registry* the_registry = new class_registry;  // never destroyed: usable at exit
    return *the_registry;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coinit) {
    thread_com_state& state = this_thread_com;
    if (state.initialisations > 0) {
        // A repeat call must name the same model: COINIT_MULTITHREADED (0) after
        // COINIT_APARTMENTTHREADED (2) fails and leaves the count as it was.
        if (state.model != coinit) return RPC_E_CHANGED_MODE;
        ++state.initialisations;
        return S_FALSE;
    }
    state.initialisations = 1;
    state.model = coinit;
    return S_OK;
}

void CoUninitialize() {
    if (this_thread_com.initialisations > 0) --this_thread_com.initialisations;
}

bool ole_is_com_initialized() { return this_thread_com.initialisations > 0; }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD, DWORD, DWORD* cookie) {
    if (!class_object || !cookie) return E_INVALIDARG;
    *cookie = 0;
    // The cookie is already 0 here, so a caller that gets this failure reads 0.
    if (!ole_is_com_initialized()) return CO_E_NOTINITIALIZED;
    class_registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    class_object->AddRef();
    *cookie = reg.next_cookie++;
    reg.entries.push_back({*cookie, clsid, class_object});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* released = nullptr;
    {
        class_registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        for (auto it = reg.entries.begin(); it != reg.entries.end(); ++it) {
            if (it->cookie == cookie) {
                released = it->class_object;
                reg.entries.erase(it);
                break;
            }
        }
    }
    if (!released) return E_INVALIDARG;
    released->Release();  // outside the lock: the object may do anything when it goes away
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!ole_is_com_initialized()) return CO_E_NOTINITIALIZED;
    IUnknown* found = nullptr;
    {
        class_registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        for (const registration& entry : reg.entries) {
            if (entry.clsid == clsid) {
                found = entry.class_object;
                // Taking the reference under the lock keeps the object alive if another thread
                // revokes it before QueryInterface runs outside the lock.
                found->AddRef();
                break;
            }
        }
    }
    if (!found) return REGDB_E_CLASSNOTREG;
    HRESULT hr = found->QueryInterface(iid, object);
    found->Release();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* factory_pointer = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &factory_pointer);
    if (FAILED(hr)) return hr;
    auto* factory = static_cast<IClassFactory*>(factory_pointer);
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

ole_class_registration::ole_class_registration(REFCLSID clsid, IUnknown* class_object) {
    // On failure cookie_ is set to 0, so ok() is false and the destructor revokes nothing.
    if (FAILED(CoRegisterClassObject(clsid, class_object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        cookie_ = 0;
}

ole_class_registration::~ole_class_registration() {
    if (cookie_) CoRevokeClassObject(cookie_);
}
