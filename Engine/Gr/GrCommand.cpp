#include <cstring>

#include "Engine/Gr/GrDevice.h"

void GrCommandPut(CGrCommand* cmd, u32 offset, u32 value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}

void GrCommandPutF(CGrCommand* cmd, u32 offset, float value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}
