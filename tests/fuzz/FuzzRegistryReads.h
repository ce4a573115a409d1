// Reading a settings value every way the store offers, for the fuzz targets
// of the settings store.
#pragma once

#include "platform/win/Registry.h"

#include <string>

namespace vkrfuzz {

// Reads the value with every reader; a wrong kind is refused.
inline void ReadEveryWay(vkr::Registry& reg, const std::string& name) {
    (void)reg.ValueExists(name);
    (void)reg.GetDataType(name);
    try {
        (void)reg.ReadString(name);
    } catch (const vkr::ERegistryError&) {
    }
    try {
        (void)reg.ReadInteger(name);
    } catch (const vkr::ERegistryError&) {
    }
    try {
        (void)reg.ReadBinaryData(name);
    } catch (const vkr::ERegistryError&) {
    }
}

} // namespace vkrfuzz
