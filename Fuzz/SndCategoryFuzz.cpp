// Category profiles through the category loader, then the limit update over the headrooms.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Engine/Sound/SndCategory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    SndLoadMixerProfileData(data, (u32)size);
    for (f32 headroom : {1.0f, 0.5f, 0.0f, 0.33f, 1.0f})
        SndCategoryUpdateLimits(headroom);
    SndCategoryFind(SND_CATEGORY_MUSIC)->GetMaxSounds();
    SndCategoryDestroyAll();
    return 0;
}
