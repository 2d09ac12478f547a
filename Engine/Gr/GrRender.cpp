// Draw batching of GrDeviceRenderModels.
#include "Engine/Gr/GrRender.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrModules.h"

namespace {

// Indexed by sort order: orders 1 to 3 are type 1, 4 to 11 type 2, 12 to 14 type 3, and 15 and 16
// type 2 again. Order 0 has no sort and must stay empty.
constexpr u8 SORT_TYPE[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};
constexpr float FAR_DEPTH = std::numeric_limits<float>::infinity();

// Process-wide and kept between calls, so that a steady frame allocates nothing.
struct GrRenderState {
    GrSortLists lists;
    TArray<float> shaderDepth{64};
    TArray<float> collageDepth{64};
    // The sorted lists joined end to end; LightPass and WriteBatch address a batch as a range of
    // indices into it.
    TArray<GrSubmodelRecord*> chain{64};
};

GrRenderState& State() {
    static GrRenderState s_state;
    return s_state;
}

// Makes depths[id] valid without touching existing values. With 3 elements and id 5, elements 3 to
// 5 are added and set to fill.
void Cover(TArray<float>* depths, u32 id, float fill) {
    if (depths->Count() > id)
        return;
    const u32 old = depths->Count();
    depths->SetCount(id + 1);
    std::fill(depths->Ptr() + old, depths->Ptr() + id + 1, fill);
}

// Finds, per shader and per collage, the smallest depth among the queued records. With
// GR_RENDER_KEEP_DEPTHS the earlier values stand, and ids the arrays do not yet reach get 0
// instead of a measured depth.
void NearestDepths(GrSortLists& lists, u32 flags) {
    GrRenderState& s = State();
    const bool keep = flags & GR_RENDER_KEEP_DEPTHS;
    if (!keep) {
        // The arrays keep their size, so ids seen in earlier calls stay readable and become
        // infinitely far unless a record uses them again.
        std::fill(s.shaderDepth.begin(), s.shaderDepth.end(), FAR_DEPTH);
        std::fill(s.collageDepth.begin(), s.collageDepth.end(), FAR_DEPTH);
    }
    const float fill = keep ? 0.0f : FAR_DEPTH;
    for (u32 order = GR_SORTS - 1; order >= 1; --order) {
        for (GrSubmodelRecord* r : lists[order]) {
            Cover(&s.collageDepth, r->collageId, fill);
            Cover(&s.shaderDepth, r->shaderId, fill);
            if (keep)
                continue;
            s.collageDepth[r->collageId] = std::min(s.collageDepth[r->collageId], r->depth);
            s.shaderDepth[r->shaderId] = std::min(s.shaderDepth[r->shaderId], r->depth);
        }
    }
}

// Each record gets a sort key that spells out its sort type's comparator: sort type 1 by the
// shader's nearest depth and id, within a shader by the collage's nearest depth and id, then
// the view; type 2 farther first, then shader, collage and view; type 3 by shader, collage and
// view. Sorting the keys in one array beats comparing through the record pointers.
struct GrSortKey {
    u64 hi, lo;
    u32 view;
    GrSubmodelRecord* record;

    bool operator<(const GrSortKey& o) const {
        if (hi != o.hi)
            return hi < o.hi;
        if (lo != o.lo)
            return lo < o.lo;
        return view < o.view;
    }
};

// Float bits that order like the values (-0 counts as +0).
inline u32 Ordered(float f) {
    f += 0.0f;
    u32 b;
    std::memcpy(&b, &f, sizeof b);
    // Positive floats get their sign bit set and negative ones are inverted whole, so an unsigned
    // compare follows the values: -1.0 becomes 0x407FFFFF and 1.0 becomes 0xBF800000.
    return b ^ ((b >> 31) ? 0xFFFFFFFFu : 0x80000000u);
}

// Sorts each list in place through a shared key buffer. NearestDepths must have run before,
// because type 1 keys index the depth arrays by the records' ids.
void SortLists(GrSortLists& lists) {
    GrRenderState& s = State();
    static TArray<GrSortKey> s_keys{64};
    for (u32 order = 1; order < GR_SORTS; ++order) {
        TArray<GrSubmodelRecord*>& list = lists[order];
        const u32 n = list.Count();
        if (n < 2)
            continue;
        s_keys.SetCount(n);
        GrSortKey* keys = s_keys.Ptr();
        switch (SORT_TYPE[order]) {
            case 1:
                for (u32 i = 0; i < n; ++i) {
                    GrSubmodelRecord* r = list[i];
                    keys[i] = {(u64)Ordered(s.shaderDepth[r->shaderId]) << 32 | r->shaderId,
                               (u64)Ordered(s.collageDepth[r->collageId]) << 32 | r->collageId, r->viewId, r};
                }
                break;
            case 2:
                for (u32 i = 0; i < n; ++i) {
                    GrSubmodelRecord* r = list[i];
                    // Inverting the ordered depth puts farther records first: 2.0 gives 0x3FFFFFFF
                    // and 1.0 gives 0x407FFFFF. The view already sits in the low half of lo, so
                    // the separate field is 0.
                    keys[i] = {(u64)~Ordered(r->depth) << 32 | r->shaderId, (u64)r->collageId << 32 | r->viewId, 0,
                               r};
                }
                break;
            case 3:
                for (u32 i = 0; i < n; ++i) {
                    GrSubmodelRecord* r = list[i];
                    keys[i] = {(u64)r->shaderId << 32 | r->collageId, r->viewId, 0, r};
                }
                break;
            default:
                ErrAssert("No valid case for switch variable 's_sortType[sortGroup]'", __FILE__, __LINE__);
        }
        // std::sort is not stable, so records that tie on the whole key may come out in either
        // order.
        std::sort(keys, keys + n);
        for (u32 i = 0; i < n; ++i)
            list[i] = keys[i].record;
    }
}

bool NeedsLights(const GrSubmodelRecord* r, bool debug) {
    // With debugging on, the lit flag is ignored, and only a dynaset without normals goes without
    // lights.
    if (!debug && !(r->shaderFlags & GR_SHADER_LIT))
        return false;
    return r->dynasetId == 0xFFFFFFFF || (GrDynGetFormat(r->dynasetId) & GR_FVF_NORMAL);
}

// Selects the lights of the records from `first`; gives the end of the batch.
u32 LightPass(CGrDevice* dev, GrSubmodelRecord* const* chain, u32 first, u32 count) {
    const bool debug = dev->m_debug != nullptr;
    // Carried from record to record within one batch and started afresh for the next.
    u32 used = 0;
    for (u32 i = first; i < count; ++i) {
        GrSubmodelRecord* r = chain[i];
        if (!NeedsLights(r, debug)) {
            r->lightSet = 0;
            continue;
        }
        u32 mask = 0;
        const bool ok = GrModules().lightSelect(dev->m_id, r->lightZone, r->lightZone2, r->bound, true, &mask, &used);
        // A refused record ends the batch and opens the next one: if record 3 is refused, 3 is
        // returned and the following pass starts there. The first record is taken even when
        // refused; otherwise the loop in GrDeviceRenderLists would never advance.
        if (!ok && i != first)
            return i;
        r->lightSet = mask;
    }
    return count;
}

void WriteBatch(CGrDevice* dev, GrSubmodelRecord* const* chain, u32 first, u32 end, u32 ambient) {
    GrRenderState& s = State();
    // The batch is written into room for its largest size, then cut to what it took. Its total
    // goes in last, by queue and offset.
    const u32 queue = dev->m_queueFlushing == 2 ? 0 : 2;
    // The queue worked out above must be the one GrDeviceAlloc will pick, redirect included, since
    // this offset and the final cut refer to it. The offset has to be read before the allocation
    // grows the queue.
    const u32 headerAt = dev->m_queue[queue].Count();
    // The worst case is a shader and a collage change at each draw.
    const u32 most = DDI_SIZE_BATCH_HEADER + (end - first) * (DDI_SIZE_BATCH_SHADER + DDI_SIZE_BATCH_COLLAGE + DDI_SIZE_DRAW);
    u8* base = reinterpret_cast<u8*>(GrDeviceAlloc(dev, 2, most));
    CGrCommand* cmd = reinterpret_cast<CGrCommand*>(base);
    // Replaces the size that GrDeviceAlloc stored, which covered the whole reservation, with that
    // of the header record alone.
    GrCommandPut(cmd, 0, DDI_SIZE_BATCH_HEADER);
    GrCommandPut(cmd, 4, DDI_CMD_DRAW_BATCH);
    GrCommandPut(cmd, 8, ambient);
    u32 total = DDI_SIZE_BATCH_HEADER;
    u32 lastShader = 0xFFFFFFFF, lastCollage = 0xFFFFFFFF, sequence = 0, lastOrder = 0;
    for (u32 i = first; i < end; ++i) {
        const GrSubmodelRecord* r = chain[i];
        // The test for the first record makes each batch name its shader and collage itself, even
        // if an id equals the 0xFFFFFFFF start value.
        if (r->shaderId != lastShader || i == first) {
            cmd = reinterpret_cast<CGrCommand*>(base + total);
            GrCommandPut(cmd, 0, DDI_SIZE_BATCH_SHADER);
            GrCommandPut(cmd, 4, DDI_CMD_BATCH_SHADER);
            GrCommandPut(cmd, 8, r->shaderId);
            GrCommandPut(cmd, 12, r->shaderFlags);
            total += DDI_SIZE_BATCH_SHADER;
            lastShader = r->shaderId;
        }
        if (r->collageId != lastCollage || i == first) {
            cmd = reinterpret_cast<CGrCommand*>(base + total);
            GrCommandPut(cmd, 0, DDI_SIZE_BATCH_COLLAGE);
            GrCommandPut(cmd, 4, DDI_CMD_BATCH_COLLAGE);
            GrCommandPut(cmd, 8, r->collageId);
            GrCommandPutF(cmd, 12, s.collageDepth[r->collageId]);
            total += DDI_SIZE_BATCH_COLLAGE;
            lastCollage = r->collageId;
        }
        // Each type 2 draw gets its own number, while draws of another type share one as long as
        // the sort order stays the same. Orders 1, 1, 5, 5 are numbered 1, 1, 2, 3.
        if (r->sortOrder != lastOrder || SORT_TYPE[r->sortOrder] == 2)
            ++sequence;
        lastOrder = r->sortOrder;
        const bool dynamic = r->dynasetId != 0xFFFFFFFF;
        // The mask removes the bit that the shift carries over from the neighbouring channel:
        // 0xFF804020 becomes 0x7F402010. Alpha is halved too.
        const u32 color = (r->materialFlags & GR_MATERIAL_HALF_COLOR) ? (r->color >> 1) & 0x7F7F7F7F : r->color;
        cmd = reinterpret_cast<CGrCommand*>(base + total);
        GrCommandPut(cmd, 0, DDI_SIZE_DRAW);
        GrCommandPut(cmd, 4, dynamic ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET);
        GrCommandPut(cmd, 8, r->modelId);
        GrCommandPut(cmd, 12, r->submodel);
        GrCommandPut(cmd, 16, dynamic ? r->dynasetId : r->geosetId);
        GrCommandPut(cmd, 20, r->viewId);
        GrCommandPut(cmd, 24, r->materialFlags);
        GrCommandPut(cmd, 28, color);
        GrCommandPut(cmd, 32, sequence);
        GrCommandPut(cmd, 36, r->lightSet);
        // Only the address is recorded, so the constants must stay in place until the queue has
        // run.
        GrCommandPutPtr(cmd, 40, r->constants);
        GrCommandPut(cmd, 48, r->constantCount);
        total += DDI_SIZE_DRAW;
    }
    GrCommandPut(reinterpret_cast<CGrCommand*>(base), 12, total);
    // Gives back the unused room. Two draws sharing shader and collage leave one shader record and
    // one collage record to cut.
    dev->m_queue[queue].Truncate(headerAt + total);
}

}  // namespace

u32 GrSortGetType(u32 sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    return SORT_TYPE[sortOrder];
}

GrSortLists& GrRenderGetLists() {
    return State().lists;
}

// The id is not checked here; it must lie within the range that earlier calls have covered.
float GrRenderGetCollageDepth(u32 collageId) {
    return State().collageDepth[collageId];
}

float GrRenderGetShaderDepth(u32 shaderId) {
    return State().shaderDepth[shaderId];
}

void GrDeviceRenderModels(HGrDevice device, u32 count, const void* const* models, u32 renderFlags) {
    CGrDevice* dev = GrDeviceLookup(device);
    GrDeviceOpenSubFrame(dev);
    GrPerfCount(GR_COUNTER_RENDER_CALLS, 1);
    GrPerfCount(GR_COUNTER_MODELS, count);
    GrSortLists& lists = State().lists;
    // The lists are process-wide and would otherwise still hold the previous call's records.
    for (TArray<GrSubmodelRecord*>& list : lists)
        list.Truncate(0);
    for (u32 i = 0; i < count; ++i) {
        CIGrIdObject* model = GrIdDerefHandle(models[i], GR_MODEL_KEY, GR_ID_MODEL);
        GrModules().modelQueueForRender(dev->m_id, model, 0xFFFFFFFF, renderFlags, lists);
    }
    GrDeviceRenderLists(device, lists, renderFlags);
}

void GrDeviceRenderLists(HGrDevice device, GrSortLists& lists, u32 renderFlags) {
    CGrDevice* dev = GrDeviceLookup(device);
    GrDeviceOpenSubFrame(dev);
    NearestDepths(lists, renderFlags);
    // Order 0 is neither sorted nor appended to the chain, so a record there would never be drawn.
    ASSERTMSG(!lists[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    SortLists(lists);
    TArray<GrSubmodelRecord*>& chain = State().chain;
    chain.Truncate(0);
    for (u32 order = 1; order < GR_SORTS; ++order)
        chain.Append(lists[order]);
    // The nearest depths have been updated by now, even when nothing is drawn.
    if (!chain.Count())
        return;
    // The ambient word of a batch: the lights carry the scene's light.
    const u32 ambient = 0;
    for (u32 first = 0; first < chain.Count();) {
        // LightPass stores each record's light set before WriteBatch copies it, and its end
        // becomes the start of the next batch.
        const u32 end = LightPass(dev, chain.Ptr(), first, chain.Count());
        WriteBatch(dev, chain.Ptr(), first, end, ambient);
        first = end;
    }
}
