#include "Comm/ServicesContext.h"

namespace vkr {

namespace {

ServicesContext*& Current() {
    static ServicesContext* current = nullptr;
    return current;
}

} // namespace

ServicesContext::ServicesContext(IInteraction& ui) : ui_(&ui), previous_(Current()) {
    scope_.emplace(ui);
    Current() = this;
}

ServicesContext::ServicesContext(Fallback) : ui_(nullptr), previous_(nullptr) {}

ServicesContext::~ServicesContext() {
    if (Current() == this) Current() = previous_;
}

IInteraction& ServicesContext::Interaction() const {
    return ui_ ? *ui_ : UI();
}

ServicesContext& Services() {
    if (ServicesContext* c = Current()) return *c;
    // No program or test made one: the globals' values, the active (or
    // headless) interaction, no look-ups.
    static ServicesContext fallback{ServicesContext::Fallback{}};
    return fallback;
}

} // namespace vkr
