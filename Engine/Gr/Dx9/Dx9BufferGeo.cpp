// The buffers of one draw: a geoset's static vertices and indices, converted and uploaded once
// and kept per geoset id while their buffer lives; its vertices skinned on the processor and
// its triangles sorted for transparency, redone every draw in dynamic ranges; and a dynaset's
// per-frame vertices and indices, written by the graphics core into dynamic ranges.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrPerf.h"

using namespace IDx9;

namespace {

// Callback slots of the graphics core.
enum : u32 {
    CB_DYNASET_FORMAT = 10,
    CB_DYNASET_INDEX_COUNT = 11,
    CB_DYNASET_VERTEX_COUNT = 12,
    CB_DYNASET_FILL = 13,
    CB_VERTEX_DEPTHS = 14,
    CB_CONVERT_VERTICES = 15,
    CB_GEOSET_INDICES = 16,
    CB_GEOSET_VERTICES = 17,
    CB_MARK_OBJECT = 18,
    CB_ADD_COUNTER = 20,
    CB_DEPTH_PLANES = 39,
    CB_SKIN_TRANSFORMS = 40,
};

// Object kind of a geoset for the destroy-object command.
constexpr u32 OBJECT_GEOSET = 4;

// Shader flags that shape the geoset's vertices.
enum : u32 {
    SHADER_LIT = 0x80000,
    SHADER_NORMALS = 0x100000,
    SHADER_TANGENT_FRAME = 0x200000,
};

// Draw flags that sort the triangles.
enum : u32 {
    DRAW_SORT_NEAREST = 0x20000,
    DRAW_SORT_SUM = 0x40000,
    DRAW_SORT_FARTHEST = 0x80000,
    // Covers the three sort bits. When several are set, Dx9BufferSortTriangles takes nearest
    // before sum, and sum before farthest.
    DRAW_SORT_ANY = 0xE0000,
};

// Fields of a draw record.
enum : u32 {
    DRAW_MODEL = 8,
    DRAW_SUBMODEL = 12,
    DRAW_OBJECT = 16,
    DRAW_VIEW = 20,
    DRAW_FLAGS = 24,
};

using GetIndicesProc = void (*)(u32 geosetId, u32* indexCount, const u16** indices, u32* vertexCount);
using GetVerticesProc = void (*)(u32 geosetId, u32* vertexCount, const void** vertices, u32* fvf);
using ObjectCountProc = u32 (*)(u32 id);
using TransformsProc = u32 (*)(u32 modelId, u32 submodel, const CGrMatrix** transforms);
using DepthPlanesProc = u32 (*)(u32 viewId, u32 modelId, u32 submodel, const float** planes);

template <class Proc>
Proc Callback(u32 slot) {
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), slot);
}

// Scratch of the triangle sort; render thread only.
struct SortScratch {
    TArray<u16> indices;
    TArray<float> depths;
    TArray<float> keys;
    TArray<u32> order;
};
// One scratch is reused by all sorts, so the pointer SortedIndices returns holds only until the
// next sort.
SortScratch& Scratch() {
    static SortScratch s_scratch;
    return s_scratch;
}

// Both arrays grow together, so the vertex array's count speaks for both. New slots are cleared
// because a null range means nothing is cached: with 4 slots and id 9, slots 4 to 9 are added.
// Growing may move the arrays, so references into them must be taken afterwards.
void GrowSlots(DxBufferAllocator* a, u32 geosetId) {
    const u32 old = a->geosetVb.Count();
    if (old > geosetId)
        return;
    a->geosetVb.SetCount(geosetId + 1);
    a->geosetIb.SetCount(geosetId + 1);
    for (u32 i = old; i <= geosetId; ++i) {
        a->geosetVb[i] = {};
        a->geosetIb[i] = {};
    }
}

DxBufferAllocator* Allocator(Dx9Context* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

// Drops an item's ranges (released at the end of the frame): the draw is skipped.
void DropItem(Dx9Context* context, DxBufferItem* item) {
    // Dynamic ranges have been in the deferred list since they were allocated; only static ones
    // still need queueing.
    if (item->vertices && !item->vertices->deferLink.IsLinked())
        DxBufferFreeLater(context, item->vertices);
    if (item->indices && !item->indices->deferLink.IsLinked())
        DxBufferFreeLater(context, item->indices);
    item->vertices = nullptr;
    item->indices = nullptr;
}

// The group index of the last vertex: the low byte of its group word.
u32 LastGroupIndex(const void* vertices, u32 fvf, u32 count) {
    // Needs at least one vertex, or count - 1 wraps; BuildVertices has checked that. The caller
    // treats the result as the highest group index, so it counts on the vertices being ordered by
    // group.
    const u8* last = static_cast<const u8*>(vertices) + (size_t)(count - 1) * GrFvfGetSize(fvf);
    const u32 at = (fvf & GR_FVF_POSITION) ? GR_FVF_POSITION_BYTES : 0;
    u32 group;
    std::memcpy(&group, last + at, sizeof group);
    return group & 0xFF;
}

// The output format of a geoset's vertices under the shader's flags.
u32 OutputFormat(u32 f, u32 shaderFlags) {
    // Lighting adds a normal only where the vertices bring no diffuse colour, while SHADER_NORMALS
    // asks for one in any case. For example, position, normal and tangent under
    // SHADER_TANGENT_FRAME become position and packed frame.
    u32 g = f;
    if (((shaderFlags & SHADER_LIT) && !(f & GR_FVF_DIFFUSE)) || (shaderFlags & SHADER_NORMALS))
        g |= GR_FVF_NORMAL;
    // A packed frame carries the normal, so it also stands for the normal that lighting added:
    // a format never holds both.
    constexpr u32 FRAME = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    if ((shaderFlags & SHADER_TANGENT_FRAME) || (f & GR_FVF_TANGENT_FRAME))
        g = (g & ~FRAME) | GR_FVF_TANGENT_FRAME;
    return g;
}

// A geoset can fail here only for lack of a position, as OutputFormat never leaves the packed
// frame beside its separate parts. A dynaset's format arrives unprocessed, so both tests count
// there.
bool ValidFormat(u32 g) {
    return (g & GR_FVF_POSITION) &&
           (!(g & GR_FVF_TANGENT_FRAME) || !(g & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)));
}

// Writes the geoset's vertices into a new range; false when it could not.
bool BuildVertices(Dx9Context* context, u32 shaderFlags, const CGrCommand* draw, u32 drawVertexCount,
                   DxBufferItem* item) {
    // Works out the output format, decides whether the device or the processor skins, then
    // converts into a new range. On a false return item->vertices may already be set, and the
    // caller has to drop it.
    const u32 geosetId = Dx9Word(draw, DRAW_OBJECT);
    u32 count = 0, f = 0;
    const void* vertices = nullptr;
    Callback<GetVerticesProc>(CB_GEOSET_VERTICES)(geosetId, &count, &vertices, &f);
    if (!count || !vertices || !drawVertexCount || drawVertexCount > count) {
        LogMsg(2, "Geoset %u has %u vertices for %u drawn; not drawn.\n", geosetId, count, drawVertexCount);
        return false;
    }
    u32 g = OutputFormat(f, shaderFlags);
    bool dynamic = false;
    if (g & GR_FVF_GROUP) {
        // Group indices have to stay below the bone limit: with maxBones 32, an index of 31 passes
        // and 32 does not. Otherwise, or with hardware skinning disabled, the group leaves the
        // output format and the vertices are transformed while converting. The result then fits
        // this draw's transforms alone, hence the dynamic range.
        const u32 k = LastGroupIndex(vertices, f, count);
        if ((context->info.compatFlags & COMPAT_NO_HARDWARE_SKINNING) || k >= context->maxBones) {
            g &= ~GR_FVF_GROUP;
            dynamic = true;
        }
    }
    if (!ValidFormat(g)) {
        LogMsg(2, "Geoset %u: vertex format 0x%x cannot be drawn as 0x%x.\n", geosetId, f, g);
        return false;
    }
    const bool skinned = (f & GR_FVF_GROUP) && !(g & GR_FVF_GROUP);
    const CGrMatrix* transforms = nullptr;
    u32 transformCount = 0;
    if (skinned) {
        ASSERTMSG(dynamic, "dynamicVertices");
        transformCount = Callback<TransformsProc>(CB_SKIN_TRANSFORMS)(Dx9Word(draw, DRAW_MODEL),
                                                                      Dx9Word(draw, DRAW_SUBMODEL), &transforms);
        if (!transforms || !transformCount) {
            LogMsg(2, "Geoset %u: no transforms to skin it with; not drawn.\n", geosetId);
            return false;
        }
    }
    const u32 fvf = Dx9FvfFromGrFvf(g);
    ASSERTMSG(fvf, "fvf");
    // A static range takes the geoset's full vertex list, because later draws will reuse it. A
    // dynamic one serves this draw alone and holds just the vertices it uses.
    const u32 n = dynamic ? drawVertexCount : count;
    DxBufferAlloc* alloc = DxBufferAllocate(context, BUFFER_VERTEX, GrFvfGetSize(g), n, dynamic);
    if (!alloc)
        return false;
    alloc->fvf = fvf;
    // Stored before the lock so that the caller can release the range if the lock fails.
    item->vertices = alloc;
    void* dest = DxBufferLock(context, alloc);
    if (!dest)
        return false;
    Callback<DdiFvfConvertProc>(CB_CONVERT_VERTICES)(dest, g, vertices, f, n, transforms, transformCount);
    DxBufferUnlock(alloc);
    item->skinned = skinned;
    item->fvfKey = fvf;
    return true;
}

// The geoset's indices in the draw's triangle order, in the sort's scratch.
const u16* SortedIndices(const CGrCommand* draw, const u16* indices, u32 indexCount) {
    SortScratch& s = Scratch();
    const u32 geosetId = Dx9Word(draw, DRAW_OBJECT);
    u32 count = 0, f = 0;
    const void* vertices = nullptr;
    Callback<GetVerticesProc>(CB_GEOSET_VERTICES)(geosetId, &count, &vertices, &f);
    const float* planes = nullptr;
    const u32 planeCount = Callback<DepthPlanesProc>(CB_DEPTH_PLANES)(
        Dx9Word(draw, DRAW_VIEW), Dx9Word(draw, DRAW_MODEL), Dx9Word(draw, DRAW_SUBMODEL), &planes);
    s.depths.SetCount(count);
    // Without planes or vertices all depths count as 0, all keys tie, and the triangles end up
    // ordered by their indices.
    if (count && vertices && planes && planeCount)
        Callback<DdiFvfComputeDepthsProc>(CB_VERTEX_DEPTHS)(s.depths.Ptr(), vertices, f, count, planes, planeCount);
    else
        for (u32 i = 0; i < count; ++i)
            s.depths[i] = 0;
    // The sort works in place, so it gets a copy and the graphics core's own index array keeps its
    // order.
    s.indices.Set(indices, indexCount);
    Dx9BufferSortTriangles(s.indices.Ptr(), indexCount, s.depths.Ptr(), count, Dx9Word(draw, DRAW_FLAGS));
    return s.indices.Ptr();
}

}  // namespace

void Dx9BufferSortTriangles(u16* indices, u32 indexCount, const float* depths, u32 depthCount, u32 drawFlags) {
    if (indexCount < 6)
        return;
    ASSERTMSG(drawFlags & DRAW_SORT_ANY, "func");
    SortScratch& s = Scratch();
    const u32 triangles = indexCount / 3;
    s.keys.SetCount(triangles);
    s.order.SetCount(triangles);
    // An index past the depth array counts as depth 0 rather than reading beyond it.
    auto depth = [&](u16 index) { return index < depthCount ? depths[index] : 0.0f; };
    for (u32 t = 0; t < triangles; ++t) {
        const float a = depth(indices[3 * t]), b = depth(indices[3 * t + 1]), c = depth(indices[3 * t + 2]);
        float key;
        // With depths 1, 5, 3, 2 and the triangles 0 1 2 and 1 2 3, the smallest gives keys 1 and
        // 2 and the sum 9 and 10, so the second triangle goes first. The largest gives 5 twice,
        // and the tie leaves 0 1 2 in front.
        if (drawFlags & DRAW_SORT_NEAREST)
            key = std::min(a, std::min(b, c));
        else if (drawFlags & DRAW_SORT_SUM)
            key = a + b + c;
        else
            key = std::max(a, std::max(b, c));
        // A depth that is not a number sorts last rather than breaking the order.
        s.keys[t] = std::isnan(key) ? -INFINITY : key;
        s.order[t] = t;
    }
    const u16* in = indices;
    // std::sort needs a strict ordering. The final comparison of positions separates even
    // identical triangles, so the same input gives the same order.
    auto before = [&](u32 x, u32 y) {
        if (s.keys[x] != s.keys[y])
            return s.keys[x] > s.keys[y];
        for (u32 i = 0; i < 3; ++i)
            if (in[3 * x + i] != in[3 * y + i])
                return in[3 * x + i] < in[3 * y + i];
        return x < y;
    };
    std::sort(s.order.Ptr(), s.order.Ptr() + triangles, before);
    // Built aside, because writing straight into indices would overwrite triangles still to be
    // copied.
    TArray<u16> sorted;
    sorted.SetCount(indexCount);
    for (u32 t = 0; t < triangles; ++t)
        for (u32 i = 0; i < 3; ++i)
            sorted[3 * t + i] = indices[3 * s.order[t] + i];
    // Indices beyond the last full triangle keep their place: of 8, the last 2.
    for (u32 i = triangles * 3; i < indexCount; ++i)
        sorted[i] = indices[i];
    std::copy(sorted.Ptr(), sorted.Ptr() + indexCount, indices);
}

// Takes what the cache still holds, rebuilds the rest and stores new static ranges back. At the
// end either both ranges are ready or the item is empty.
void Dx9BufferBuildGeoset(Dx9Context* context, u32 shaderFlags, const CGrCommand* draw, DxBufferItem* item) {
    *item = {};
    DxBufferAllocator* a = Allocator(context);
    const u32 geosetId = Dx9Word(draw, DRAW_OBJECT);
    const u32 drawFlags = Dx9Word(draw, DRAW_FLAGS);
    GrowSlots(a, geosetId);
    bool rebuildVertices = true, rebuildIndices = true;
    GeosetVb& vb = a->geosetVb[geosetId];
    if (DxBufferAlloc* vbAlloc = vb.vertex) {
        ASSERTMSG(vbAlloc->guardValue == BUFFER_GUARD_VALUE, "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(vbAlloc->fvf != 0, "vbAlloc->fvf != 0");
        if (vbAlloc->owner) {
            item->vertices = vbAlloc;
            item->fvfKey = vb.fvf;
            item->skinned = vb.skinned;
            rebuildVertices = false;
        } else {
            // The buffer was emptied or destroyed since this range was cached, but the record
            // still exists and must be released. Clearing the slot keeps it from pointing at a
            // record that is about to go.
            vb = {};
            DxBufferFreeLater(context, vbAlloc);
        }
    }
    GeosetIb& ib = a->geosetIb[geosetId];
    if (DxBufferAlloc* ibAlloc = ib.index) {
        ASSERTMSG(ibAlloc->guardValue == BUFFER_GUARD_VALUE, "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(ibAlloc->fvf == 0, "ibAlloc->fvf == 0");
        // A sorted draw cannot use the cached order, and it also gives up the cached range; the
        // next unsorted draw uploads the indices again.
        if (ibAlloc->owner && !(drawFlags & DRAW_SORT_ANY)) {
            item->indices = ibAlloc;
            // The index callback is skipped when both ranges are cached, so the vertex count has
            // to come from the slot.
            item->vertexCount = ib.vertexCount;
            rebuildIndices = false;
        } else {
            ib = {};
            DxBufferFreeLater(context, ibAlloc);
        }
    }
    bool filled = false, failed = false;
    if (rebuildVertices || rebuildIndices) {
        u32 indexCount = 0, vertexCount = 0;
        const u16* indices = nullptr;
        Callback<GetIndicesProc>(CB_GEOSET_INDICES)(geosetId, &indexCount, &indices, &vertexCount);
        item->vertexCount = vertexCount;
        if (rebuildVertices) {
            failed = !BuildVertices(context, shaderFlags, draw, vertexCount, item);
            // An unlinked deferLink marks a static range, the only kind that may be cached.
            // Vertices skinned on the processor are released at the end of the frame and built
            // again for the next draw.
            if (!failed && !item->vertices->deferLink.IsLinked()) {
                a->geosetVb[geosetId] = {item->vertices, item->fvfKey, item->skinned};
                filled = true;
            }
        }
        if (!failed && rebuildIndices) {
            const bool sorted = (drawFlags & DRAW_SORT_ANY) != 0;
            if (!indexCount || !indices) {
                failed = true;
            } else {
                if (sorted)
                    indices = SortedIndices(draw, indices, indexCount);
                // Sorted indices fit only this draw's view, so they go into a dynamic range. The
                // stride of 2 matches the D3DFMT_INDEX16 buffers.
                DxBufferAlloc* alloc = DxBufferAllocate(context, BUFFER_INDEX, 2, indexCount, sorted);
                item->indices = alloc;
                void* dest = alloc ? DxBufferLock(context, alloc) : nullptr;
                if (!dest) {
                    failed = true;
                } else {
                    std::memcpy(dest, indices, (size_t)indexCount * 2);
                    DxBufferUnlock(alloc);
                    if (!sorted) {
                        a->geosetIb[geosetId] = {alloc, vertexCount};
                        filled = true;
                    }
                }
            }
        }
    }
    if (failed) {
        // Nothing half-built is drawn or kept: both slots let go of their ranges too.
        GeosetVb& v = a->geosetVb[geosetId];
        GeosetIb& i = a->geosetIb[geosetId];
        // A range that the item also holds is left to DropItem, so that it is not queued twice.
        if (v.vertex && v.vertex != item->vertices)
            DxBufferFreeLater(context, v.vertex);
        if (i.index && i.index != item->indices)
            DxBufferFreeLater(context, i.index);
        v = {};
        i = {};
        DropItem(context, item);
        *item = {};
        return;
    }
    // Only a newly cached static range is reported. Dynamic ones go at the end of the frame and
    // leave nothing for a later destroy command.
    if (filled)
        GrDdiCallbackAs<void (*)(u32, u32, u32)>(Dx9Callbacks(), CB_MARK_OBJECT)(context->grDevice, OBJECT_GEOSET,
                                                                              geosetId);
    if (item->vertices)
        GrDdiCallbackAs<void (*)(u32, u32)>(Dx9Callbacks(), CB_ADD_COUNTER)(
            item->skinned ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
            item->vertices->used / item->vertices->stride);
}

void Dx9BufferBuildDynaset(Dx9Context* context, const CGrCommand* draw, DxBufferItem* item) {
    *item = {};
    Allocator(context);
    const u32 id = Dx9Word(draw, DRAW_OBJECT);
    const u32 f = Callback<ObjectCountProc>(CB_DYNASET_FORMAT)(id);
    const u32 n = Callback<ObjectCountProc>(CB_DYNASET_VERTEX_COUNT)(id);
    // A null vertex range is how the caller learns to skip the draw, so an empty or undrawable
    // dynaset just returns.
    if (!n || !ValidFormat(f))
        return;
    const u32 fvf = Dx9FvfFromGrFvf(f);
    ASSERTMSG(fvf, "fvf");
    item->vertexCount = n;
    item->fvfKey = fvf;
    DxBufferAlloc* vertexAlloc = DxBufferAllocate(context, BUFFER_VERTEX, GrFvfGetSize(f), n, true);
    if (!vertexAlloc)
        return;
    vertexAlloc->fvf = fvf;
    item->vertices = vertexAlloc;
    // Vertices and indices are locked together, because one callback fills both. A failed lock is
    // kept as null and dealt with below, so that the other range still gets unlocked.
    void* vertices = DxBufferLock(context, vertexAlloc);
    const CGrMatrix* transforms = nullptr;
    const u32 transformCount = Callback<TransformsProc>(CB_SKIN_TRANSFORMS)(
        Dx9Word(draw, DRAW_MODEL), Dx9Word(draw, DRAW_SUBMODEL), &transforms);
    const u32 m = Callback<ObjectCountProc>(CB_DYNASET_INDEX_COUNT)(id);
    void* indices = nullptr;
    if (m) {
        item->indices = DxBufferAllocate(context, BUFFER_INDEX, 2, m, true);
        if (item->indices)
            indices = DxBufferLock(context, item->indices);
    }
    // A missing index range is fine when the dynaset has no indices; with m above 0 it makes the
    // whole draw fail.
    const bool ready = vertices && (!m || indices);
    if (ready) {
        u32 skinned = 0;
        Callback<DdiDynamicOutputVerticesProc>(CB_DYNASET_FILL)(n, vertices, f, m, static_cast<u16*>(indices), id,
                                                                Dx9Word(draw, DRAW_VIEW), transforms, transformCount,
                                                                &skinned, Dx9Word(draw, DRAW_FLAGS));
        item->skinned = skinned != 0;
    }
    if (indices)
        DxBufferUnlock(item->indices);
    if (vertices)
        DxBufferUnlock(vertexAlloc);
    // A range left unwritten is never drawn.
    if (!ready) {
        DropItem(context, item);
        *item = {};
    }
}

// Does nothing for an id without a slot or with an empty one, so repeated calls do no harm. The
// slot is cleared at once, and the next draw of the geoset builds its indices again.
void Dx9BufferFreeGeosetIndices(Dx9Context* context, u32 geosetId) {
    DxBufferAllocator* a = context->bufferAllocator;
    if (!a || geosetId >= a->geosetIb.Count() || !a->geosetIb[geosetId].index)
        return;
    DxBufferFreeLater(context, a->geosetIb[geosetId].index);
    a->geosetIb[geosetId] = {};
}

void Dx9BufferFreeGeosetVertices(Dx9Context* context, u32 geosetId) {
    DxBufferAllocator* a = context->bufferAllocator;
    if (!a || geosetId >= a->geosetVb.Count() || !a->geosetVb[geosetId].vertex)
        return;
    DxBufferFreeLater(context, a->geosetVb[geosetId].vertex);
    a->geosetVb[geosetId] = {};
}

// Vertices and indices are cached separately, so both slots have to be cleared. An id with nothing
// cached still returns DDI_OK.
u32 Dx9BufferDestroyGeoset(Dx9Context* context, u32 geosetId) {
    ASSERT(context);
    Dx9BufferFreeGeosetIndices(context, geosetId);
    Dx9BufferFreeGeosetVertices(context, geosetId);
    return DDI_OK;
}
