// Texture detail: the detail level that applies to every managed texture, and the pass after
// each present that coarsens up to four textures by a level when the frame's textures do not
// fit the video-memory budget, or refines one after 600 quiet frames with room to spare.
#include <algorithm>

#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Tex.h"

namespace {

// Keeps textures within video memory by moving each one's first used mip level. A detail change
// from either the global level or the budget pass goes through DxTextureSetDetail, which sets the
// LOD, refreshes the texture's byte estimate and keeps the shared count of textures coarser than
// the global level. The budget pass uses those byte estimates to follow its running total, and
// uses the count to skip refinement when there is nothing to refine.
constexpr u32 SMALLEST_SIDE = 4;
constexpr u32 QUIET_FRAMES = 600;
constexpr u32 REFINE_MARGIN = 0x100000;
constexpr u32 MAX_COARSENINGS = 4;

}  // namespace

// SetLOD has effect only on managed textures, hence the pool test. One side above 4 is enough: 8x4
// qualifies, 4x4 does not.
bool DxTextureTakesDetail(const CDxTexture* texture) {
    return texture->m_texture && !(texture->m_flags & DX9_TEXFLAG_FIXED_DETAIL) &&
           texture->m_pool == D3DPOOL_MANAGED && (texture->m_width > SMALLEST_SIDE || texture->m_height > SMALLEST_SIDE);
}

bool DxTextureTakesBudget(const CDxTexture* texture, u32 frameCount) {
    return DxTextureTakesDetail(texture) && !(texture->m_flags & (DX9_TEXFLAG_FIXED_DETAIL | DX9_TEXFLAG_NO_BUDGET)) &&
           texture->m_lastUse == frameCount;
}

u32 DxTextureSetDetail(CDxTexture* texture, u32 offset) {
    if (!DxTextureTakesDetail(texture) || texture->m_detailOffset == offset)
        return 0;
    // Caps at the last level: with 6 levels a request for 9 becomes 5. A texture with no levels
    // recorded gets 0 instead of a wrapped value.
    offset = std::min(offset, texture->m_levels ? texture->m_levels - 1 : 0);
    Dx9TexState* s = Dx9TexGetState(texture->m_context);
    const bool wasCoarser = texture->m_detailOffset > s->detailLevel;
    texture->m_texture->SetLOD(offset);
    texture->m_detailOffset = offset;
    const bool isCoarser = offset > s->detailLevel;
    // The zero test matters while Dx9TexSetDetailLevel runs: it has already cleared the count, so
    // a texture going from offset 2 to a new level 0 would otherwise wrap it.
    if (wasCoarser && !isCoarser && s->coarserCount)
        --s->coarserCount;
    else if (!wasCoarser && isCoarser)
        ++s->coarserCount;
    texture->m_bytes = texture->BytesAt(offset);
    return 1;
}

void Dx9TexSetDetailLevel(Dx9Context* context, u32 level) {
    Dx9TexState* s = Dx9TexGetState(context);
    if (level == s->detailLevel)
        return;
    // The new level is stored first because DxTextureSetDetail compares against it. The walk
    // leaves no texture it changes above the level, so the count stays at 0. On a lost device only
    // the level is recorded.
    s->detailLevel = level;
    s->coarserCount = 0;
    if (context->devLost)
        return;
    for (CDxTexture* texture = s->list.Head(); texture; texture = s->list.Next(texture)) {
        const bool less = level && (texture->m_flags & DX9_TEXFLAG_DETAIL_LESS);
        DxTextureSetDetail(texture, less ? level - 1 : level);
    }
}

void Dx9TexManageBudget(Dx9Context* context, u32 fixedBytes) {
    const u64 budget = context->vidMem;
    // When fixed memory alone takes seven eighths of the budget, for example 224 of 256 MB, no
    // texture is changed.
    if (!budget || fixedBytes >= budget * 7 / 8 || !context->textures)
        return;
    Dx9TexState* s = context->textures;
    u64 total = (u64)fixedBytes + context->vidMemFrame;
    TArray<CDxTexture*> candidates;
    if (total > budget) {
        // Set even if no candidate is found, so each frame over budget restarts the quiet period.
        s->lastCoarsening = context->frameCount;
        for (CDxTexture* t = s->list.Head(); t; t = s->list.Next(t))
            if (DxTextureTakesBudget(t, context->frameCount) && t->m_detailOffset + 1 < t->m_levels)
                candidates.Add(t);
        // Finest textures go first, then higher m_priority; ties keep the list's least recently
        // used order.
        std::stable_sort(candidates.Ptr(), candidates.Ptr() + candidates.Count(),
                         [](const CDxTexture* a, const CDxTexture* b) {
                             if (a->m_detailOffset != b->m_detailOffset)
                                 return a->m_detailOffset < b->m_detailOffset;
                             return a->m_priority > b->m_priority;
                         });
        u32 changes = 0;
        for (u32 i = 0; i < candidates.Count() && total > budget && changes < MAX_COARSENINGS; ++i) {
            CDxTexture* t = candidates[i];
            const u32 before = t->m_bytes;
            if (DxTextureSetDetail(t, t->m_detailOffset + 1)) {
                ++changes;
                total = total + t->m_bytes - before;
            }
        }
        return;
    }
    // Testing the budget against the margin first keeps the unsigned subtraction from wrapping.
    if (!s->coarserCount || context->frameCount - s->lastCoarsening <= QUIET_FRAMES || budget <= REFINE_MARGIN ||
        total >= budget - REFINE_MARGIN)
        return;
    for (CDxTexture* t = s->list.Head(); t; t = s->list.Next(t))
        if (DxTextureTakesBudget(t, context->frameCount) && t->m_detailOffset > s->detailLevel)
            candidates.Add(t);
    std::stable_sort(candidates.Ptr(), candidates.Ptr() + candidates.Count(),
                     [](const CDxTexture* a, const CDxTexture* b) {
                         if (a->m_detailOffset != b->m_detailOffset)
                             return a->m_detailOffset > b->m_detailOffset;
                         return a->m_priority < b->m_priority;
                     });
    for (u32 i = 0; i < candidates.Count() && total < budget - REFINE_MARGIN; ++i) {
        CDxTexture* t = candidates[i];
        // The cost is worked out before anything changes, so a refinement that would eat into the
        // margin is passed over for the next candidate. The offset is above the detail level here,
        // so subtracting 1 cannot wrap.
        const u64 next = total - t->m_bytes + t->BytesAt(t->m_detailOffset - 1);
        if (next < budget - REFINE_MARGIN) {
            DxTextureSetDetail(t, t->m_detailOffset - 1);
            total = next;
            break;
        }
    }
}
