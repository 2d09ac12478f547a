// The sorted list of a model's effect ids.
#include "Engine/Model/MdlEffectKey.h"

#include "Base/Rtl/Assert.h"

namespace {

// The first slot whose id is not greater than id (MODEL_EFFECT_SLOTS when all are).
u32 Position(const u8 ids[MODEL_EFFECT_SLOTS], u32 id) {
    // The ids descend, so the search moves right while the middle id is larger. In 9, 5, 3, 0, id
    // 5 gives slot 1 and id 4 gives slot 2.
    u32 low = 0, high = MODEL_EFFECT_SLOTS;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (ids[mid] > id)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}  // namespace

bool ModelEffectListAdd(u8 ids[MODEL_EFFECT_SLOTS], u32 id) {
    ASSERTMSG(id <= 255, "id<=255");
    const u32 p = Position(ids, id);
    // Id 0 ends here too: it either matches the first free slot or finds the list full.
    if (p == MODEL_EFFECT_SLOTS || ids[p] == id)
        return false;
    // Shifts from the back; in a full list the smallest id drops out, so adding 6 to 9, 7, 5, 3
    // gives 9, 7, 6, 5.
    for (u32 i = MODEL_EFFECT_SLOTS - 1; i > p; --i)
        ids[i] = ids[i - 1];
    ids[p] = (u8)id;
    return true;
}

bool ModelEffectListRemove(u8 ids[MODEL_EFFECT_SLOTS], u32 id) {
    ASSERTMSG(id <= 255, "id<=255");
    const u32 p = Position(ids, id);
    // Without the test for 0, a free slot would count as a match.
    if (id == 0 || p == MODEL_EFFECT_SLOTS || ids[p] != id)
        return false;
    for (u32 i = p; i + 1 < MODEL_EFFECT_SLOTS; ++i)
        ids[i] = ids[i + 1];
    ids[MODEL_EFFECT_SLOTS - 1] = 0;
    return true;
}

u32 ModelEffectKey(const u8 ids[MODEL_EFFECT_SLOTS]) {
    return (u32)ids[0] | (u32)ids[1] << 8 | (u32)ids[2] << 16 | (u32)ids[3] << 24;
}
