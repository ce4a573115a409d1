#pragma once
// What every class of the PKI client library shares: the module's lock
// count, reference counting and the object-safety options.

#include "platform/com/Com.h"

#include <cstdint>
#include <functional>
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

} // namespace vsc
