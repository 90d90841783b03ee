// The COM runtime of this platform: per-thread initialisation and the class registry behind
// CoGetClassObject. A component makes its classes available by registering a class factory
// under a class identifier (CoRegisterClassObject, or the ole_class_registration holder);
// clients then obtain the factory with CoGetClassObject and ask it for objects by interface
// identifier. Registrations are process-wide; COM must be initialised on a thread before the
// thread registers or looks up classes.
#pragma once

#include <new>
#include <utility>

#include "ole/ole_unknown.hpp"

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// S_OK the first time on a thread, S_FALSE when the thread already is initialised (each
// successful call is matched by one CoUninitialize); RPC_E_CHANGED_MODE when the thread was
// initialised with the other threading model.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
inline HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
// Undoes one successful initialisation of the calling thread; does nothing on a thread that
// is not initialised.
void CoUninitialize();
// True while the calling thread is initialised.
bool ole_is_com_initialized();

// Registers a class object (normally an IClassFactory) under a class identifier; the
// registry holds one reference until CoRevokeClassObject. A second registration of the same
// class replaces nothing: the first one answers until it is revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// The class object registered for clsid, asked for iid. REGDB_E_CLASSNOTREG when none is
// registered, CO_E_NOTINITIALIZED when the calling thread has not initialised COM.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid, void** object);
// CoGetClassObject for IClassFactory, then CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// A class factory that makes objects of T with new T(); T derives from ole_object<...>.
template <class T>
class ole_class_factory final : public ole_object<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* made = new (std::nothrow) T();
        if (!made) return E_OUTOFMEMORY;
        made->AddRef();
        HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// Holds one registration for its lifetime (revoked when destroyed). ok() tells whether the
// registration was made.
class ole_class_registration {
public:
    ole_class_registration(REFCLSID clsid, IUnknown* class_object);
    ~ole_class_registration();
    ole_class_registration(const ole_class_registration&) = delete;
    ole_class_registration& operator=(const ole_class_registration&) = delete;
    bool ok() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
};
