/*
 * Holds vertices and indices that a caller fills in memory, and copies them out on request. The
 * filling side works through a handle: lock, write through the returned pointer, unlock, with the
 * vertex unlock also supplying the bounding box. The reading side works through an object id: it
 * asks for the format and the counts, then passes buffers of matching size to
 * DdiDynamicOutputVertices. Both sides reach the same object, whose base class keeps the bounds
 * and the transform indices of its groups, while the derived class supplies the data.
 */
#include "Engine/Gr/GrDyn.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrView.h"

namespace {

constexpr float BOUND_LIMIT = 1000000.0f;

class CIGrDynaset : public CIGrDynamicSet {
public:
    // The byte size of a vertex is worked out once from the format, so that a lock can turn a
    // vertex count into bytes.
    CIGrDynaset(u32 fvf, u32 transformIndex)
        : CIGrDynamicSet(transformIndex), m_vertexFvf(fvf), m_vertexSize(GrFvfGetSize(fvf)) {}

    u32 GetVertexFvf() override { return m_vertexFvf; }
    u32 GetIndexCount() override { return m_index.Count(); }
    u32 GetVertexCount() override { return m_vertexCount; }
    // Copies the stored data unchanged. The matrices are ignored and transformed is set to 0,
    // because no vertex is transformed here. Format and counts must equal what the getters report,
    // since they are what the caller's buffers were sized by.
    void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                        const CGrMatrix*, u32, const CGrMatrix*, u32* transformed, u32) override {
        ASSERTMSG(vertexFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
        ASSERTMSG(indexCount == m_index.Count(), "indexCount == m_index.Count()");
        ASSERTMSG(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
        if (m_vertices.Count())
            std::memcpy(vertices, m_vertices.Ptr(), m_vertices.Count());
        *transformed = 0;
        if (indexCount)
            std::memcpy(indices, m_index.Ptr(), (size_t)indexCount * 2);
    }

    // Separate flags, so vertices and indices may be locked at the same time, but neither twice.
    u32 m_indicesLocked = 0;
    u32 m_verticesLocked = 0;
    TArray<u16> m_index{128};
    TArray<u8> m_vertices{256};
    // Kept apart from m_vertices, whose count is in bytes.
    u32 m_vertexCount = 0;
    u32 m_vertexFvf;
    u32 m_vertexSize;
};

// The key and type only establish a dynamic set; the cast relies on the handle coming from
// GrDynasetCreate.
CIGrDynaset* Dynaset(HGrDynaset handle) {
    return static_cast<CIGrDynaset*>(GrIdDerefHandle(handle, GR_GEOSET_KEY, GR_ID_DYNAMIC));
}

CIGrDynamicSet* Set(u32 id) {
    return static_cast<CIGrDynamicSet*>(GrIdDeref(GR_ID_DYNAMIC, id));
}

}  // namespace

CIGrDynamicSet::CIGrDynamicSet(u32 transformIndex) : CIGrIdObject(GR_ID_DYNAMIC) {
    m_bound.Clear();
    m_groupCount = 1;
    m_groupTransformCount.Add(1u);
    m_groupTransforms.Add(transformIndex);
    SetTransformCount();
}

CIGrDynamicSet::CIGrDynamicSet(u32 groupCount, const u32* groupTransformCounts, u32 indexCount,
                               const u32* transformIndices)
    : CIGrIdObject(GR_ID_DYNAMIC) {
    m_bound.Clear();
    // There is at least one group, even when the caller passes 0.
    m_groupCount = groupCount ? groupCount : 1;
    m_groupTransformCount.SetCount(m_groupCount);
    for (u32 g = 0; g < m_groupCount; ++g) {
        m_groupTransformCount[g] = groupTransformCounts ? groupTransformCounts[g] : 1;
        ASSERTMSG(m_groupTransformCount[g], "m_groupTransformCount[group]");
    }
    // Sized so that each group has at least one entry, with missing ones set to 0. Three groups
    // with the two indices 4 and 7 give 4, 7, 0, and a transform count of 8.
    const u32 entries = m_groupCount > indexCount ? m_groupCount : indexCount;
    m_groupTransforms.SetCount(entries);
    for (u32 i = 0; i < entries; ++i)
        m_groupTransforms[i] = transformIndices && i < indexCount ? transformIndices[i] : 0;
    SetTransformCount();
}

CIGrDynamicSet::~CIGrDynamicSet() = default;

// The count is the highest index plus one, not the number of distinct indices: a set using only
// transform 5 needs 6.
void CIGrDynamicSet::SetTransformCount() {
    u32 largest = 0;
    for (u32 index : m_groupTransforms)
        if (index > largest)
            largest = index;
    m_transformCount = largest + 1;
}

// One box serves the whole set, so out needs room for m_groupCount copies of it.
void CIGrDynamicSet::GetGroupBounds(CGrBound* out) const {
    for (u32 g = 0; g < m_groupCount; ++g)
        out[g] = m_bound;
}

void CIGrDynamicSet::GetGroupTransforms(const u32** counts, const u32** indices) const {
    *counts = m_groupTransformCount.Ptr();
    *indices = m_groupTransforms.Ptr();
}

// A box reaching past the limit on any side leaves the bounds cleared instead of stored; exactly
// 1000000 still passes.
void CIGrDynamicSet::UpdateBounds(const GrVec3& min, const GrVec3& max) {
    // Written as "inside" so that NaN, which compares false, fails the test.
    const bool inside = min.x >= -BOUND_LIMIT && min.y >= -BOUND_LIMIT && min.z >= -BOUND_LIMIT &&
                        max.x <= BOUND_LIMIT && max.y <= BOUND_LIMIT && max.z <= BOUND_LIMIT;
    if (inside)
        m_bound.FromBox(min, max);
    else
        m_bound.Clear();
}

void CIGrDynamicSet::ResetBounds() {
    m_bound.Clear();
}

CIGrDynamicSet* GrDynamicSetFromHandle(const void* handle) {
    return static_cast<CIGrDynamicSet*>(GrIdDerefHandle(handle, GR_GEOSET_KEY, GR_ID_DYNAMIC));
}

u32 GrDynGetFormat(u32 id) {
    return Set(id)->GetVertexFvf();
}

u32 DdiDynamicGetIndexCount(u32 id) {
    return Set(id)->GetIndexCount();
}

u32 DdiDynamicGetVertexCount(u32 id) {
    return Set(id)->GetVertexCount();
}

void DdiDynamicOutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices, u32 id,
                              u32 viewId, const CGrMatrix* transforms, u32 transformCount, u32* transformed,
                              u32 requestFlags) {
    CIGrDynamicSet* set = Set(id);
    const CGrView* view = static_cast<const CGrView*>(GrIdDeref(GR_ID_VIEW, viewId));
    set->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices, transforms, transformCount,
                        GrViewGetViewMatrix(view), transformed, requestFlags);
}

HGrDynaset GrDynasetCreate(u32 vertexFvf, u32 transformIndex) {
    CIGrDynaset* set = new CIGrDynaset(vertexFvf, transformIndex);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrDynaset>(set, "HGrDynaset", GR_GEOSET_KEY);
}

void* GrDynasetLockVertices(HGrDynaset dynaset, u32 vertexCount) {
    CIGrDynaset* set = Dynaset(dynaset);
    ASSERTMSG(!set->m_verticesLocked, "!m_verticesLocked");
    set->m_verticesLocked = 1;
    // Multiplied in 64 bits so the check sees the true size: 0x10000000 vertices of 32 bytes would
    // wrap to 0 in 32 bits.
    const u64 bytes = (u64)vertexCount * set->m_vertexSize;
    ASSERTMSG(bytes <= 0xFFFFFFFFu, "vertexCount * m_vertexSize fits 32 bits");
    set->m_vertexCount = vertexCount;
    set->m_vertices.SetCount((u32)bytes);
    return set->m_vertices.Ptr();
}

// The caller supplies the box, as the vertices are not scanned for it. The result is always 0.
u32 GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& min, const GrVec3& max) {
    CIGrDynaset* set = Dynaset(dynaset);
    ASSERTMSG(set->m_verticesLocked, "m_verticesLocked");
    set->m_verticesLocked = 0;
    set->UpdateBounds(min, max);
    return 0;
}

u16* GrDynasetLockIndices(HGrDynaset dynaset, u32 indexCount) {
    CIGrDynaset* set = Dynaset(dynaset);
    ASSERTMSG(!set->m_indicesLocked, "!m_indicesLocked");
    set->m_indicesLocked = 1;
    set->m_index.SetCount(indexCount);
    return set->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset* set = Dynaset(dynaset);
    ASSERTMSG(set->m_indicesLocked, "m_indicesLocked");
    set->m_indicesLocked = 0;
}

// Copies the caller's indices in one call, leaving the lock flag untouched.
void GrDynasetSetIndices(HGrDynaset dynaset, u32 indexCount, const u16* indices) {
    CIGrDynaset* set = Dynaset(dynaset);
    set->m_index.SetAlloc(indexCount, 0);
    set->m_index.Add(indices, indexCount);
}

// Reports the allocation of the byte array, not a number of vertices.
u32 GrDynasetGetVertexAlloc(HGrDynaset dynaset) {
    return Dynaset(dynaset)->m_vertices.m_alloc;
}
