// The frames' key remap table, kept until their key handling is built (not built yet: listed in
// Kx/Main/MainWire.cpp).
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/Frame.h"

namespace {

constexpr u32 KEY_COUNT = 117;
u32 s_remap[KEY_COUNT];
u32 s_remapCount;

}  // namespace

void FrameSetKeyRemap(u32 count, const u32* table) {
    ASSERT(count == KEY_COUNT);
    memcpy(s_remap, table, sizeof(s_remap));
    s_remapCount = count;
}

const u32* FrameStandInGetKeyRemap(u32* count) {
    *count = s_remapCount;
    return s_remap;
}
