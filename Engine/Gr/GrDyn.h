// Dynamic sets: geometry whose vertices change from frame to frame, which the back end never
// keeps. At each draw it asks the set (id type 2) for its format and counts through slots 10 to
// 12 of the callback table, allocates transient buffers, and lets the set write its current
// vertices and indices into them through slot 13. Dynasets, the simplest sets, hold a vertex
// array and an index array that their owner rewrites between a lock and an unlock. Cloth and
// the particle effects derive from the same base. Render thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

DECLARE_HANDLE(HGrDynaset);
// Geosets, dynasets and every other dynamic set share the access key.
constexpr u32 GR_GEOSET_KEY = HandleKey("grgm");

class CIGrDynamicSet : public CIGrIdObject {
public:
    // One group that uses transform transformIndex of the model's set.
    explicit CIGrDynamicSet(u32 transformIndex);
    // groupCount groups (0 counts as 1), each using groupTransformCounts[g] transforms (1 each
    // when null), whose indices are listed group after group in transformIndices (zeros when
    // null); the list has max(groupCount, indexCount) entries.
    CIGrDynamicSet(u32 groupCount, const u32* groupTransformCounts, u32 indexCount, const u32* transformIndices);
    ~CIGrDynamicSet() override;

    virtual u32 GetVertexFvf() = 0;
    // Writes the current vertices and indices into the back end's buffers; vertexCount,
    // vertexFvf and indexCount are what the set answered before. transforms are the draw
    // submodel's transformCount transforms, view its snapshot's view matrix. *transformed
    // becomes 1 when the vertices are already in world space, 0 when in the model's.
    virtual void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                                const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view,
                                u32* transformed, u32 requestFlags) = 0;
    virtual u32 GetIndexCount() { return 0; }
    virtual u32 GetVertexCount() = 0;

    // The set's bound, once per group.
    void GetGroupBounds(CGrBound* out) const;
    void GetGroupTransforms(const u32** counts, const u32** indices) const;
    u32 GetGroupCount() const { return m_groupCount; }
    u32 GetTransformCount() const { return m_transformCount; }
    const CGrBound& GetBound() const { return m_bound; }

    // The box's bound when every coordinate lies within +-1,000,000 (NaN does not), else cleared.
    void UpdateBounds(const GrVec3& min, const GrVec3& max);
    void ResetBounds();

protected:
    CGrBound m_bound;
    TArray<u32> m_groupTransformCount;
    TArray<u32> m_groupTransforms;
    u32 m_transformCount = 0;
    u32 m_groupCount = 0;

private:
    void SetTransformCount();
};

// The set behind a handle of the key 'grgm' whose id object must be a dynamic set.
CIGrDynamicSet* GrDynamicSetFromHandle(const void* handle);

// Back-end callbacks (slots 10 to 13).
u32 GrDynGetFormat(u32 id);
u32 DdiDynamicGetIndexCount(u32 id);
u32 DdiDynamicGetVertexCount(u32 id);
void DdiDynamicOutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices, u32 id,
                              u32 viewId, const CGrMatrix* transforms, u32 transformCount, u32* transformed,
                              u32 requestFlags);
using DdiDynamicOutputVerticesProc = decltype(&DdiDynamicOutputVertices);

// Dynasets. Nested locks, unlocking what is not locked and a handle of another id type are
// fatal.
HGrDynaset GrDynasetCreate(u32 vertexFvf, u32 transformIndex);
// vertexCount vertices of writable bytes, holding what the array held before.
void* GrDynasetLockVertices(HGrDynaset dynaset, u32 vertexCount);
// The bound becomes the box of what was written.
u32 GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& min, const GrVec3& max);
u16* GrDynasetLockIndices(HGrDynaset dynaset, u32 indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// A copy of the indices, the storage fitted to the count (0 frees it); ignores the lock.
void GrDynasetSetIndices(HGrDynaset dynaset, u32 indexCount, const u16* indices);
// Bytes allocated for vertices (diagnostics and tests).
u32 GrDynasetGetVertexAlloc(HGrDynaset dynaset);
