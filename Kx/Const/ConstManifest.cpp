/*
 * Hands out the file id lists of the three manifests. Manifest 0 is joined at compile time from
 * the header's head and the data include's content ids; the other two are used as they stand.
 */
#include "Kx/Const/ConstManifest.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstManifestData.inc"

// Keeps the joining below exact: a larger count would leave zero ids at the end, a smaller one
// would overrun the array.
static_assert(std::size(s_manifest0Content) + CONST_MANIFEST0_HEAD.size() == CONST_MANIFEST0_COUNT);
static_assert(std::size(s_manifest1) == CONST_MANIFEST1_COUNT);
static_assert(std::size(s_manifest2) == CONST_MANIFEST2_COUNT);

// Manifest 0: the head, then the content ids.
struct Manifest0 {
    u32 ids[CONST_MANIFEST0_COUNT];
    constexpr Manifest0() : ids{} {
        u32 n = 0;
        for (u32 id : CONST_MANIFEST0_HEAD)
            ids[n++] = id;
        for (u32 id : s_manifest0Content)
            ids[n++] = id;
    }
};
constexpr Manifest0 s_manifest0;

}  // namespace

void ConstManifestGet(u32 manifest, const u32** ids, u32* count) {
    switch (manifest) {
        case 0: *ids = s_manifest0.ids, *count = CONST_MANIFEST0_COUNT; break;
        case 1: *ids = s_manifest1, *count = CONST_MANIFEST1_COUNT; break;
        case 2: *ids = s_manifest2, *count = CONST_MANIFEST2_COUNT; break;
        default: ASSERT_SWITCH(manifest);
    }
}

// A constant of its own, not the sum of the three counts, which is 8472.
u32 ConstManifestGetTotal() {
    return CONST_MANIFEST_TOTAL;
}
