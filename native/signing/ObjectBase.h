#pragma once
// What every class of the PKI client library shares: the module's lock
// count, reference counting and the object-safety options.

#include "platform/com/Com.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace vsc {

void ModuleLock();
void ModuleUnlock();
long ModuleLockCount();

// Shows a message of the library (text, title). Without a handler set, the
// message goes to standard error.
using MessageBoxHandler = std::function<void(const std::string& text, const std::string& title)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(const std::string& text, const std::string& title);

// The object-safety answers: options are only ever added.
class SafetyOptions {
public:
    // has(iid): the object offers that interface.
    vkr::com::HRESULT Get(const vkr::com::IID& iid, bool has, std::uint32_t* supported,
                          std::uint32_t* enabled) const;
    vkr::com::HRESULT Set(const vkr::com::IID& iid, bool has, std::uint32_t mask, std::uint32_t enabled);

private:
    std::uint32_t options_ = 0;
};

// Reference counting of one object; the object raises the module lock while
// it lives.
class RefCount {
public:
    RefCount() { ModuleLock(); }
    ~RefCount() { ModuleUnlock(); }
    std::uint32_t Add() { return ++count_; }
    std::uint32_t Drop() { return --count_; }

private:
    std::uint32_t count_ = 0;
};

// The IUnknown and IObjectSafety part of a class of the library: Main is
// its interface, MainIid that interface's identifier. The class answers for
// IUnknown, IDispatch, Main and IObjectSafety, and is deleted when its last
// reference goes.
template <class Derived, class Main, const vkr::com::IID& MainIid>
class SafeObject : public Main, public vkr::com::IObjectSafety {
public:
    vkr::com::HRESULT QueryInterface(const vkr::com::IID& iid, void** out) override {
        if (!out) return vkr::com::E_POINTER;
        if (iid == vkr::com::IID_IObjectSafety)
            *out = static_cast<vkr::com::IObjectSafety*>(this);
        else if (Has(iid))
            *out = static_cast<Main*>(this);
        else {
            *out = nullptr;
            return vkr::com::E_NOINTERFACE;
        }
        AddRef();
        return vkr::com::S_OK;
    }
    std::uint32_t AddRef() override { return ref_.Add(); }
    std::uint32_t Release() override {
        std::uint32_t n = ref_.Drop();
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }
    vkr::com::HRESULT GetInterfaceSafetyOptions(const vkr::com::IID& iid, std::uint32_t* supported,
                                                std::uint32_t* enabled) override {
        return safety_.Get(iid, Has(iid), supported, enabled);
    }
    vkr::com::HRESULT SetInterfaceSafetyOptions(const vkr::com::IID& iid, std::uint32_t mask,
                                                std::uint32_t enabled) override {
        return safety_.Set(iid, Has(iid), mask, enabled);
    }

protected:
    SafeObject() = default;
    ~SafeObject() = default;

private:
    static bool Has(const vkr::com::IID& iid) {
        return iid == vkr::com::IID_IUnknown || iid == vkr::com::IID_IDispatch || iid == MainIid ||
               iid == vkr::com::IID_IObjectSafety;
    }

    RefCount ref_;
    SafetyOptions safety_;
};

// Creates an object of class T and asks it for iid.
template <class T> vkr::com::HRESULT CreateObject(const vkr::com::IID& iid, void** out) {
    T* obj = new (std::nothrow) T();
    if (!obj) return vkr::com::E_OUTOFMEMORY;
    obj->AddRef();
    vkr::com::HRESULT hr = obj->QueryInterface(iid, out);
    obj->Release();
    return hr;
}

using Creator = vkr::com::HRESULT (*)(const vkr::com::IID&, void**);

// The class factory of one class of a component library.
class ClassFactory final : public vkr::com::IClassFactory {
public:
    explicit ClassFactory(Creator c) : create_(c) {}
    vkr::com::HRESULT QueryInterface(const vkr::com::IID& iid, void** out) override {
        if (!out) return vkr::com::E_POINTER;
        if (iid == vkr::com::IID_IUnknown || iid == vkr::com::IID_IClassFactory) {
            *out = static_cast<vkr::com::IClassFactory*>(this);
            return vkr::com::S_OK;
        }
        *out = nullptr;
        return vkr::com::E_NOINTERFACE;
    }
    // Factories are kept for the life of the module.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    vkr::com::HRESULT CreateInstance(vkr::com::IUnknown* outer, const vkr::com::IID& iid,
                                     void** out) override {
        if (!out) return vkr::com::E_POINTER;
        *out = nullptr;
        if (outer) return vkr::com::CLASS_E_NOAGGREGATION;
        return create_(iid, out);
    }
    vkr::com::HRESULT LockServer(bool lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return vkr::com::S_OK;
    }

private:
    Creator create_;
};

} // namespace vsc
