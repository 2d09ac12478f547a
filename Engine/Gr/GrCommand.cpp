/*
 * Writes a 32-bit word, a float or a pointer widened to 64 bits into a command record at a byte
 * offset, by memcpy because an offset such as 12 is not aligned for a pointer.
 */
#include <cstring>

#include "Engine/Gr/GrDevice.h"

void GrCommandPut(CGrCommand* cmd, u32 offset, u32 value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}

void GrCommandPutF(CGrCommand* cmd, u32 offset, float value) {
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}

void GrCommandPutPtr(CGrCommand* cmd, u32 offset, const void* pointer) {
    const u64 value = (u64)(uintptr_t)pointer;
    std::memcpy(reinterpret_cast<u8*>(cmd) + offset, &value, sizeof value);
}
