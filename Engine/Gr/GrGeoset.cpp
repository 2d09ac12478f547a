// Geosets: creation, index replacement, reading, the back end's callbacks and the merge copies.
#include "Engine/Gr/GrGeoset.h"

#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"

namespace {

// Builds and owns the immutable-looking data block behind each geoset, and hands it out to
// drawing, picking and merging code. Creation calls funnel into Build, which checks and copies the
// caller's arrays, then Object wraps the data in a counted object and MakeHandle gives that object
// a handle. Data is held through a shared pointer, so a replacement can swap in a new block while
// another holder keeps reading the old one. After a replacement the geoset's id is released
// through GrIdRelease, once the new data is in place. The merge functions at the end write a
// geoset into the caller's larger arrays, positions and indices first, then the texture sets it
// lacks.
constexpr u32 KNOWN_FVF_BITS = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT |
                               GR_FVF_BITANGENT | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORD_MASK;
// Vertex arrays stay well inside 32-bit byte counts.
constexpr u64 MAX_VERTEX_BYTES = 0x40000000;

bool FormatIsValid(u32 fvf) {
    if (!(fvf & GR_FVF_POSITION) || (fvf & ~KNOWN_FVF_BITS))
        return false;
    // Shifts the texture set bits down to bit 0 so that density can be tested with one addition.
    // Sets 0 and 1 give binary 011, and 011 & 100 is 0, so they pass; sets 0 and 2 give 101, and
    // 101 & 110 is 100, so the gap is refused. No sets at all also passes.
    const u32 sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8;
    return (sets & (sets + 1)) == 0;  // dense from bit 8 upward
}

u32 GroupIndexOf(const u8* vertex) {
    u32 g;
    // The group index sits directly after the position. It is copied out because the vertex array
    // is plain bytes and promises no alignment for a u32.
    std::memcpy(&g, vertex + GR_FVF_POSITION_BYTES, sizeof g);
    return g;
}

// The running sum rule: a group that starts exactly at the draw vertex count is counted too.
u32 CountUsedGroups(const GrGeosetData& d) {
    u32 used = 0, sum = 0;
    // With groups of 10, 20 and 30 vertices, a draw count of 29 uses 2 groups, while 30 uses all 3
    // because the third starts exactly there. A draw count of 0 still counts the first group.
    while (used < d.groupCount && d.drawVertexCount >= sum)
        sum += d.groupVertexCount[used++];
    return used;
}

bool IndicesAreValid(const char* who, u32 indexCount, const u16* indices, u32 vertexCount) {
    if (indexCount && !indices) {
        LogMsg(2, "%s: %u indices without an array; refused.\n", who, indexCount);
        return false;
    }
    // Merging and picking index the vertex array without checks of their own, so every index has
    // to pass here first. With no vertices, even index 0 is refused.
    for (u32 i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogMsg(2, "%s: index %u is %u, past the %u vertices; refused.\n", who, i, indices[i], vertexCount);
            return false;
        }
    }
    return true;
}

std::shared_ptr<GrGeosetData> Build(const char* who, u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount,
                                    const u16* indices, u32 groupCount, const u32* groupTransformCounts,
                                    u32 sourceCount, const u32* groupSources) {
    if (!FormatIsValid(fvf)) {
        LogMsg(2, "%s: vertex format 0x%x is not one of ours; refused.\n", who, fvf);
        return nullptr;
    }
    // A count of 0 means one group, so the later code can rely on group 0 existing.
    if (!groupCount)
        groupCount = 1;
    if (groupCount > 1 && !(fvf & GR_FVF_GROUP)) {
        LogMsg(2, "%s: %u groups in a format without group indices; refused.\n", who, groupCount);
        return nullptr;
    }
    const u32 size = GrFvfGetSize(fvf);
    // The product is formed in 64 bits, since a 32-bit one could wrap and slip under the limit.
    // Passing this test is what lets the byte counts below stay in u32. The group limit also
    // bounds the transform total: 0x100000 groups of 4 make 0x400000.
    if ((u64)vertexCount * size > MAX_VERTEX_BYTES || groupCount > 0x100000 || sourceCount > 0x400000) {
        LogMsg(2, "%s: %u vertices, %u groups, %u sources are too many; refused.\n", who, vertexCount, groupCount,
               sourceCount);
        return nullptr;
    }
    if (vertexCount && !vertices) {
        LogMsg(2, "%s: %u vertices without an array; refused.\n", who, vertexCount);
        return nullptr;
    }
    if (!IndicesAreValid(who, indexCount, indices, vertexCount))
        return nullptr;
    auto d = std::make_shared<GrGeosetData>();
    d->fvf = fvf;
    d->vertexSize = size;
    d->vertexCount = vertexCount;
    d->drawVertexCount = vertexCount;
    d->groupCount = groupCount;
    d->vertices.Set(static_cast<const u8*>(vertices), vertexCount * size);
    d->indices.Set(indices, indexCount);
    d->groupVertexCount.SetCount(groupCount);
    std::memset(d->groupVertexCount.Ptr(), 0, groupCount * sizeof(u32));
    // Each vertex names its own group, and the tally per group is what the bounds and picking code
    // later walk. Without group indices, or without vertices, the whole count goes to group 0.
    if ((fvf & GR_FVF_GROUP) && vertexCount) {
        for (u32 v = 0; v < vertexCount; ++v) {
            const u32 g = GroupIndexOf(d->vertices.Ptr() + (size_t)v * size);
            if (g >= groupCount) {
                LogMsg(2, "%s: vertex %u is in group %u of %u; refused.\n", who, v, g, groupCount);
                return nullptr;
            }
            ++d->groupVertexCount[g];
        }
    } else {
        d->groupVertexCount[0] = vertexCount;
    }
    d->groupTransformCount.SetCount(groupCount);
    u32 total = 0;
    for (u32 g = 0; g < groupCount; ++g) {
        const u32 n = groupTransformCounts ? groupTransformCounts[g] : 1;
        if (!n || n > GR_GEOSET_MAX_GROUP_TRANSFORMS) {
            LogMsg(2, "%s: group %u blends %u transforms; refused.\n", who, g, n);
            return nullptr;
        }
        d->groupTransformCount[g] = n;
        total += n;
    }
    const u32 sources = std::max(groupCount, sourceCount);
    // The source list needs one entry per blended transform. Groups blending 2 and 1 transforms
    // need at least 3 sources; extra ones are kept.
    if (groupSources && sourceCount < total) {
        LogMsg(2, "%s: %u sources for %u group transforms; refused.\n", who, sourceCount, total);
        return nullptr;
    }
    // The list is sized to cover the total even when no sources were given, and zeroed so that the
    // entries not supplied refer to world transform 0. Two groups blending 2 and 1 with no sources
    // get 3 zero entries.
    d->groupSources.SetCount(std::max(sources, total));
    std::memset(d->groupSources.Ptr(), 0, d->groupSources.Bytes());
    u32 largest = 0;
    if (groupSources) {
        std::memcpy(d->groupSources.Ptr(), groupSources, sourceCount * sizeof(u32));
        for (u32 i = 0; i < sourceCount; ++i)
            largest = std::max(largest, groupSources[i]);
        // Checked before the count is derived. Sources 0, 3 and 1 give a world transform count of
        // 4, and a null list gives 1.
        if (largest >= 0x10000) {
            LogMsg(2, "%s: world transform %u is past the last a model may have; refused.\n", who, largest);
            return nullptr;
        }
    }
    d->worldTransformCount = largest + 1;
    // A new geoset draws all its vertices, so all groups are in use; GrGeosetSetIndices recounts
    // when the draw count changes.
    d->usedGroupCount = groupCount;
    return d;
}

// The caller receives the one reference taken here. Null data, meaning Build refused, passes
// through as null, and MakeHandle does the same.
CGrGeoset* Object(const std::shared_ptr<GrGeosetData>& data) {
    if (!data)
        return nullptr;
    CGrGeoset* g = new CGrGeoset(data);
    g->IncRef();
    return g;
}

HGrGeoset MakeHandle(CGrGeoset* g) {
    if (!g)
        return nullptr;
    HGrGeoset h = HandleCreateAs<HGrGeoset>(g, "HGrGeoset", GR_GEOSET_KEY);
    // Gives up the reference that Object took, leaving the object's lifetime to the handle.
    g->DecRef();
    return h;
}

// Callers use the result at once without a null test, so the id must belong to a live geoset.
const CGrGeoset* ById(u32 id) {
    CIGrIdObject* o = GrIdDeref(GR_ID_GEOSET, id);
    if (!o) {
        LogMsg(2, "Dereferenced id object of type %u is null.\n", GR_ID_GEOSET);
        ASSERT(o);
    }
    return static_cast<const CGrGeoset*>(o);
}

// Texture sets are the tail of a vertex, so the offset is counted back from its end. In the decal
// format of 20 bytes with one set, set 0 lies at 20 - 8 + 0 = 12, right after the position.
u32 TexCoordOffset(u32 fvf, u32 size, u32 set) {
    return size - GR_FVF_TEXCOORD_BYTES * GR_FVF_TEXCOORD_COUNT(fvf) + GR_FVF_TEXCOORD_BYTES * set;
}

// Whether set t must be filled in the destination: the geoset lacks it.
bool NeedsTexCoords(const CGrGeoset* geoset, u32 destFvf, u32 texCoord) {
    // Sets are dense, so comparing with the count is enough to know whether the geoset has this
    // one.
    if (texCoord < GR_FVF_TEXCOORD_COUNT(geoset->Data().fvf))
        return false;
    ASSERTMSG(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf), "texCoord < texCount");
    return true;
}

// Writes from the very start of destVertices, so in a merge the pointer must already be at this
// geoset's first vertex, not at the start of the whole array.
void FillTexCoords(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u32 destSize, u32 texCoord,
                   float u, float v) {
    const u32 at = TexCoordOffset(destFvf, destSize, texCoord);
    u8* p = static_cast<u8*>(destVertices);
    const float pair[2] = {u, v};
    for (u32 i = 0; i < geoset->Data().vertexCount; ++i)
        std::memcpy(p + (size_t)i * destSize + at, pair, sizeof pair);
}

}  // namespace

CGrGeoset::CGrGeoset(std::shared_ptr<const GrGeosetData> data) : CIGrIdObject(GR_ID_GEOSET), m_data(std::move(data)) {}

HGrGeoset GrGeosetCreate(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                         u32 flags) {
    return GrGeosetCreateGrouped(vertexCount, fvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
}

HGrGeoset GrGeosetCreateDecal(u32 vertexCount, const float* positions, u32 indexCount, const u16* indices) {
    constexpr u32 DECAL_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
    struct DecalVertex {
        float x, y, z, u, v;
    };
    // Build reads the array with the stride of the format, so any padding or reordering in the
    // struct would shift every vertex after the first.
    static_assert(sizeof(DecalVertex) == GrFvfGetSize(DECAL_FVF));
    std::vector<DecalVertex> vertices(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
        const float* p = positions + 3 * (size_t)i;
        vertices[i] = DecalVertex{p[0], p[1], p[2], p[0], p[1]};
    }
    // The local vector may go away after this call because Build copies it.
    return GrGeosetCreate(vertexCount, DECAL_FVF, vertices.data(), indexCount, indices, 0);
}

HGrGeoset GrGeosetCreateGrouped(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                                u32 groupCount, const u32* groupTransformCounts, u32 sourceCount,
                                const u32* groupSources, u32 flags) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    (void)flags;
    return MakeHandle(Object(Build("GrGeosetCreate", vertexCount, fvf, vertices, indexCount, indices, groupCount,
                                   groupTransformCounts, sourceCount, groupSources)));
}

HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, u32 indexCount, const u16* indices, u32 flags) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    (void)flags;
    CGrGeoset* src = GrGeosetFromHandle(source);
    ASSERTMSG(src, "sourcePtr");
    const GrGeosetData& s = src->Data();
    if (!IndicesAreValid("GrGeosetCreateFromGeoset", indexCount, indices, s.vertexCount))
        return nullptr;
    // Starts from a copy of the source's data, so the draw vertex count and used group count carry
    // over as well, including a draw count reduced earlier by GrGeosetSetIndices.
    auto d = std::make_shared<GrGeosetData>(s);
    d->indices.Set(indices, indexCount);
    return MakeHandle(Object(d));
}

CGrGeoset* GrGeosetCreateFromArrays(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount,
                                    const u16* indices, u32 flags) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    (void)flags;
    return Object(Build("GrGeosetCreate", vertexCount, fvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr));
}

CGrGeoset* GrGeosetFromHandle(HGrGeoset geoset) {
    CIGrIdObject* o = GrIdDerefHandle(geoset, GR_GEOSET_KEY, GR_ID_GEOSET);
    ASSERTMSG(o, "ptr");
    return static_cast<CGrGeoset*>(o);
}

bool GrGeosetSetIndices(HGrGeoset geoset, u32 indexCount, const u16* indices, u32 drawVertexCount, u32 flags) {
    (void)flags;
    CGrGeoset* g = GrGeosetFromHandle(geoset);
    const GrGeosetData& old = g->Data();
    if (!IndicesAreValid("GrGeosetSetIndices", indexCount, indices, old.vertexCount))
        return false;
    if (drawVertexCount > old.vertexCount) {
        LogMsg(2, "GrGeosetSetIndices: %u vertices to draw of %u; refused.\n", drawVertexCount, old.vertexCount);
        return false;
    }
    // A fresh block is filled, so anyone still sharing the old one keeps consistent indices and
    // counts.
    auto d = std::make_shared<GrGeosetData>(old);
    d->indices.Set(indices, indexCount);
    d->drawVertexCount = drawVertexCount;
    // Must follow the new draw vertex count, which the count of used groups is derived from.
    d->usedGroupCount = CountUsedGroups(*d);
    // This may free the old block, so the reference to it must not be read past this point. The
    // swap comes before the id release, so whoever reads the geoset afterwards finds the new data.
    g->m_data = std::move(d);
    GrIdRelease(GR_ID_GEOSET, g->m_id);
    return true;
}

bool GrGeosetSetVertices(HGrGeoset geoset, u32 vertexCount, const void* vertices) {
    CGrGeoset* g = GrGeosetFromHandle(geoset);
    const GrGeosetData& old = g->Data();
    // Group tallies were taken from the old vertices and are not recounted here, which is why a
    // format carrying group indices is turned away.
    if (vertexCount != old.vertexCount || (old.fvf & GR_FVF_GROUP) || (vertexCount && !vertices)) {
        LogMsg(2, "GrGeosetSetVertices: %u vertices for %u (format 0x%x); refused.\n", vertexCount,
               old.vertexCount, old.fvf);
        return false;
    }
    const size_t bytes = (size_t)vertexCount * old.vertexSize;
    // A count of 1 means the geoset is the sole owner. Casting away const is allowed because the
    // blocks are created as non-const objects.
    if (g->m_data.use_count() == 1) {
        // No draw holds this data: the geoset's own copy is written.
        std::memcpy(const_cast<u8*>(old.vertices.Ptr()), vertices, bytes);
    } else {
        auto d = std::make_shared<GrGeosetData>(old);
        std::memcpy(d->vertices.Ptr(), vertices, bytes);
        g->m_data = std::move(d);
    }
    GrIdRelease(GR_ID_GEOSET, g->m_id);
    return true;
}

u32 GrGeosetGetUsedGroupCount(const CGrGeoset* geoset) {
    return geoset->Data().usedGroupCount;
}

u32 GrGeosetGetIndexCount(const CGrGeoset* geoset) {
    return geoset->Data().indices.Count();
}

u32 GrGeosetGetWorldTransformCount(const CGrGeoset* geoset) {
    return geoset->Data().worldTransformCount;
}

u32 GrGeosetGetDrawVertexCount(const CGrGeoset* geoset) {
    return geoset->Data().drawVertexCount;
}

// The pointers lead into the geoset's current data and last only as long as that block does.
// Sources are read by running sum: with counts 2 and 1, group 0 takes entries 0 and 1, and group 1
// takes entry 2.
void GrGeosetGetTransformLists(const CGrGeoset* geoset, const u32** groupTransformCounts, const u32** groupSources) {
    *groupTransformCounts = geoset->Data().groupTransformCount.Ptr();
    *groupSources = geoset->Data().groupSources.Ptr();
}

void GrGeosetGetGroupBounds(const CGrGeoset* geoset, CGrBound* out) {
    const GrGeosetData& d = geoset->Data();
    u32 first = 0;
    for (u32 g = 0; g < d.groupCount; ++g) {
        // Groups are taken as consecutive runs of vertices: counts of 4 and 6 bound vertices 0 to
        // 3 and 4 to 9. The clamp keeps a run within the array, and an empty group passes 0
        // points.
        const u32 n = std::min(d.groupVertexCount[g], d.vertexCount - first);
        out[g].FromPoints(n, reinterpret_cast<const GrVec3*>(d.vertices.Ptr() + (size_t)first * d.vertexSize),
                          d.vertexSize);
        first += n;
    }
}

// Nothing is copied: the array stays owned by the geoset and is valid until its data is replaced
// or freed.
void GrGeosetGetIndices(u32 geosetId, u32* indexCount, const u16** indices, u32* drawVertexCount) {
    const GrGeosetData& d = ById(geosetId)->Data();
    *indexCount = d.indices.Count();
    *indices = d.indices.Ptr();
    *drawVertexCount = d.drawVertexCount;
}

void GrGeosetGetVertices(u32 geosetId, u32* vertexCount, const void** vertices, u32* fvf) {
    const GrGeosetData& d = ById(geosetId)->Data();
    *vertexCount = d.vertexCount;
    *vertices = d.vertices.Ptr();
    *fvf = d.fvf;
}

void GrGeosetProcVertices(CIGrIdObject* geoset, u32* vertexCount, const void** vertices, u32* fvf) {
    // Goes through the id rather than the pointer, so the object must still be registered under
    // it.
    GrGeosetGetVertices(geoset->GetId(), vertexCount, vertices, fvf);
}

bool GrGeosetCopyTransformed(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u16* destIndices,
                             u32* vertexBase, u32* indexPos, const CGrMatrix* transform,
                             const CGrMatrix* textureMatrix) {
    const GrGeosetData& d = geoset->Data();
    // Tested before anything is written, so a refusal leaves the arrays and both positions
    // untouched. A base of 65,000 plus 536 vertices is accepted, as the last index is 65,535; one
    // more vertex is refused. Room in the destination arrays is the caller's duty.
    if ((u64)*vertexBase + d.vertexCount > 0x10000) {
        LogMsg(2, "GrGeosetCopyTransformed: %u merged vertices pass the 16-bit indices; refused.\n",
               *vertexBase + d.vertexCount);
        return false;
    }
    ConvertFvf(destVertices, *vertexBase, destFvf, d.vertices.Ptr(), d.fvf, d.vertexCount, transform, 1, 1);
    if (textureMatrix) {
        // Only sets present in both formats hold converted coordinates. Those the geoset lacks are
        // left to the generate and zero functions.
        const u32 sets = std::min(GR_FVF_TEXCOORD_COUNT(destFvf), GR_FVF_TEXCOORD_COUNT(d.fvf));
        for (u32 t = 0; t < sets; ++t)
            GrFvfTransformTexCoords(destVertices, *vertexBase, destFvf, t, d.vertexCount, *textureMatrix);
    }
    // Index 2 of a geoset merged at base 100 becomes 102. The cast loses nothing, since each index
    // is below the vertex count and the sum was bounded above. The base must not advance until
    // this loop is done.
    for (u32 i = 0; i < d.indices.Count(); ++i)
        destIndices[*indexPos + i] = (u16)(d.indices[i] + *vertexBase);
    *vertexBase += d.vertexCount;
    *indexPos += d.indices.Count();
    return true;
}

void GrGeosetGenerateTexCoords(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u32 destSize,
                               const float* pair, u32 texCoord) {
    if (!NeedsTexCoords(geoset, destFvf, texCoord))
        return;
    if (pair) {
        FillTexCoords(geoset, destVertices, destFvf, destSize, texCoord, pair[0], pair[1]);
        return;
    }
    // The average is over the geoset's own stored positions, before any merge transform, and every
    // vertex gets the same pair. Corners (0,0), (4,0), (4,2) and (0,2) all receive (2,1).
    const GrGeosetData& d = geoset->Data();
    float sx = 0, sy = 0;
    for (u32 i = 0; i < d.vertexCount; ++i) {
        GrVec3 p;
        std::memcpy(&p, d.vertices.Ptr() + (size_t)i * d.vertexSize, sizeof p);
        sx += p.x;
        sy += p.y;
    }
    // Dividing by 1 for an empty geoset avoids 0/0.
    const float n = d.vertexCount ? (float)d.vertexCount : 1.0f;
    FillTexCoords(geoset, destVertices, destFvf, destSize, texCoord, sx / n, sy / n);
}

void GrGeosetZeroTexCoords(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u32 destSize, u32 texCoord) {
    if (NeedsTexCoords(geoset, destFvf, texCoord))
        FillTexCoords(geoset, destVertices, destFvf, destSize, texCoord, 0, 0);
}
