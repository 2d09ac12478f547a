/*
 * Read-only tables that tell the compositor where a component's pieces go and what size and format
 * each blit texture has. The getters check their indices and hand out pointers into static data,
 * which callers must not free.
 */
#include "Kx/Const/ConstComposite.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/Programmer/ConstChar.h"

namespace {

struct ComponentList {
    u32 count;
    const ConstCompositeRect* entries;
};

#include "Kx/Const/ConstCompositeData.inc"

static_assert(std::size(s_compositeComponents) == CHAR_PROFESSIONS);

// The first three types map to 8, which equals COMPOSITE_COMPONENTS and is thus no valid
// component: callers must sort it out before asking for rectangles. Type 4, for example, gives
// component 6.
constexpr u32 s_components[COMPOSITE_COMPONENT_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// Only the first three blit ids have a size; the others are 0 x 0, so no texture can sensibly be
// made from them.
constexpr ConstCompositeDims s_dims[MODEL_NUM_TEX_BLITIDS] = {{512, 256}, {512, 512}, {256, 128},
                                                              {0, 0},     {0, 0},     {0, 0}};
constexpr u32 s_format[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};

}  // namespace

const ConstCompositeRect* ConstCompositeGetComponents(u32 profession, u32 sex, u32 blitId, u32 component, u32* count) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERTMSG(count, "count");
    const ComponentList& list = s_compositeComponents[profession][sex][blitId][component];
    *count = list.count;
    return list.entries;
}

u32 ConstCompositeGetComponentType(u32 type) {
    ASSERTMSG(type < std::size(s_components), "type < arrsize(s_components)");
    return s_components[type];
}

const ConstCompositeDims* ConstCompositeGetDims(u32 blitId) {
    ASSERTMSG(blitId < std::size(s_dims), "blitId < arrsize(s_dims)");
    return &s_dims[blitId];
}

u32 ConstCompositeGetFormat(u32 blitId) {
    ASSERTMSG(blitId < std::size(s_format), "blitId < arrsize(s_format)");
    return s_format[blitId];
}
