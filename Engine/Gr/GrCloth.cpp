// Cloth objects: creation from a model's cloth records, the levels of detail, constraints,
// colliders and soft lock, and the output of the current vertices to the back end.
#include "Engine/Gr/GrCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrClothInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrRegistry.h"

using namespace IGrCloth;

namespace {

constexpr u32 MAX_TEX_SETS = 4;
// Indices are 16-bit; a two-sided cloth writes every vertex twice.
constexpr u32 MAX_VERTICES = 65536;

// Switches all cloths at once. While it is off the count queries return 0, so a caller that sizes
// its buffers by them asks OutputVertices for nothing.
bool s_enabled = true;

// The output's scratch arrays, shared by every cloth: they only grow.
TArray<GrVec3> s_positions;
TArray<GrVec3> s_normals;

// A vertex writer: count vertices of position, normal (negated for the back face) and Sets
// texture sets.
using ClothWriter = void (*)(u8* dest, const GrVec3* positions, const GrVec3* normals, const float* texCoords,
                             u32 count);

// The set count is a template argument, so the copy sizes are fixed at compile time. Two sets give
// a stride of 24 + 16 = 40 bytes.
template <u32 Sets, bool Back>
void WriteVertices(u8* dest, const GrVec3* positions, const GrVec3* normals, const float* texCoords, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        GrVec3 n = normals[i];
        if constexpr (Back)
            n = {-n.x, -n.y, -n.z};
        std::memcpy(dest, &positions[i], 12);
        std::memcpy(dest + 12, &n, 12);
        std::memcpy(dest + 24, texCoords + 2 * Sets * (size_t)i, 8 * Sets);
        dest += 24 + 8 * Sets;
    }
}

// In the cloth-writer registry's order: counts 1 to 4 front, then back.
constexpr ClothWriter WRITERS[8] = {WriteVertices<1, false>, WriteVertices<2, false>, WriteVertices<3, false>,
                                    WriteVertices<4, false>, WriteVertices<1, true>,  WriteVertices<2, true>,
                                    WriteVertices<3, true>,  WriteVertices<4, true>};

ClothWriter FindWriter(u32 setCount, u32 side) {
    const GrRegEntry* entry = GrClothFindWriter(setCount, side);
    ASSERTMSG(entry, "output");
    // The registry's order picks the writer, and the assertion ties the two tables together: order
    // 6 must have key 2, and WRITERS[5] is the back writer for two sets.
    ASSERT(entry->order >= 1 && entry->order <= 8 && entry->key[0] == (entry->order - 1) % 4 + 1);
    return WRITERS[entry->order - 1];
}

// An empty list passes without touching the pointer.
bool IndicesBelow(u32 count, const u16* indices, u32 limit) {
    for (u32 i = 0; i < count; ++i)
        if (indices[i] >= limit)
            return false;
    return true;
}

GrVec3 Lerp(const GrVec3& a, const GrVec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

namespace IGrCloth {

CIGrCloth* ClothFromHandle(HGrCloth cloth) {
    CIGrCloth* c = dynamic_cast<CIGrCloth*>(GrDynamicSetFromHandle(cloth));
    ASSERTMSG(c, "a cloth handle");
    return c;
}

// Weights exist for the free vertices only, but groups are needed for every vertex; OutputVertices
// indexes both arrays on the strength of this test.
bool CIGrCloth::SoftLocked() const {
    // The weights may be missing when the soft lock was asked at creation but never set.
    return (m_flags & GR_CLOTH_SOFT_LOCK) && m_vertGroups.Count() >= m_vertexCount[0] &&
           m_softLock.Count() == m_vertexCount[0] - m_numLockedVerts;
}

// Fills one level from vertices whose position is the first 12 bytes. m_numLockedVerts and
// m_twoSided must be set beforehand, since they shape the locked arrays and the index list, and
// the locked vertices must come first in the source.
void CIGrCloth::BuildLod(u32 level, u32 vertexCount, u32 stride, const u8* source, u32 indexCount,
                         const u16* indices) {
    ControlPointSet& cps = m_cps[level];
    cps.count = vertexCount;
    m_vertexCount[level] = vertexCount;
    cps.buffer[0].SetAlloc(vertexCount, vertexCount);
    cps.buffer[1].SetAlloc(vertexCount, vertexCount);
    cps.current = 0;
    TArray<u16>& ib = m_ib[level];
    ib.SetCount(0);
    ib.Add(indices, indexCount);
    if (m_twoSided) {
        // The back faces, wound the other way, on the second copy of the vertices.
        for (u32 t = 0; t + 2 < indexCount; t += 3) {
            // With 100 vertices, triangle 0, 1, 2 also becomes 102, 101, 100.
            const u16 back[3] = {(u16)(indices[t + 2] + vertexCount), (u16)(indices[t + 1] + vertexCount),
                                 (u16)(indices[t] + vertexCount)};
            ib.Add(back, 3);
        }
    }
    GrVec3* cur = cps.Cur();
    for (u32 i = 0; i < vertexCount; ++i)
        std::memcpy(&cur[i], source + (size_t)i * stride, 12);
    cps.lockedRest.SetCount(0);
    cps.lockedRest.Add(cur, m_numLockedVerts);
    cps.lockedWorld.SetCount(m_numLockedVerts);
    // Equal previous and current positions mean that the cloth starts at rest.
    if (vertexCount)
        std::memcpy(cps.Prev(), cur, (size_t)vertexCount * sizeof(GrVec3));
}

// Carries the shape over to another level. The coarse level's vertices are the first ones of the
// full level, so the shared part is a plain copy.
void CIGrCloth::SetLod(u32 lod) {
    if (lod > m_numLodLevels - 1)
        lod = m_numLodLevels - 1;
    if (lod == m_lodLevel)
        return;
    // With the accumulator at 0, output uses the current positions alone and does not blend across
    // the switch.
    m_accumulator = 0;
    const u32 oldCount = m_vertexCount[m_lodLevel], newCount = m_vertexCount[lod];
    // Both normal arrays must match the new level's count, which OutputVertices asserts; entries
    // gained start at zero.
    for (TArray<GrVec3>* normals : {&m_normals, &m_normalsPrev}) {
        const u32 had = normals->Count();
        normals->SetCount(newCount);
        for (u32 i = had; i < newCount; ++i)
            (*normals)[i] = {0, 0, 0};
    }
    ControlPointSet& from = m_cps[m_lodLevel];
    ControlPointSet& to = m_cps[lod];
    const u32 kept = std::min(oldCount, newCount);
    if (kept) {
        std::memcpy(to.Cur(), from.Cur(), kept * sizeof(GrVec3));
        // The current positions go into both buffers, so the motion between the last two steps is
        // dropped.
        std::memcpy(to.Prev(), from.Cur(), kept * sizeof(GrVec3));
    }
    if (lod < m_lodLevel) {
        ASSERTMSG(lod == 0 && m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        const GrVec3* p = from.Cur();
        // Vertices that the coarse level lacks are rebuilt from three of its own: with 40 coarse
        // vertices, vertex 40 uses m_lodVertices[0] and vertex 41 the next entry.
        for (u32 k = oldCount; k < newCount; ++k) {
            const ClothLodVertex& lv = m_lodVertices[k - oldCount];
            GrVec3 q = GrVecScale(p[lv.index[0]], lv.weight[0]);
            q = GrVecAdd(q, GrVecScale(p[lv.index[1]], lv.weight[1]));
            q = GrVecAdd(q, GrVecScale(p[lv.index[2]], lv.weight[2]));
            to.Cur()[k] = q;
            to.Prev()[k] = q;
        }
    }
    m_lodLevel = lod;
}

u32 CIGrCloth::GetIndexCount() {
    // The list already holds the back faces, so there is no doubling here as there is for
    // vertices.
    return s_enabled ? m_ib[m_lodLevel].Count() : 0;
}

u32 CIGrCloth::GetVertexCount() {
    return s_enabled ? m_vertexCount[m_lodLevel] * (m_twoSided ? 2 : 1) : 0;
}

// Writes the cloth as it stands between the last two steps. The counts must be those that the two
// queries above return for the same level, as the assertions check, and vertices must have room
// for vertexCount entries of m_vertexSize bytes.
void CIGrCloth::OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                               const CGrMatrix* transforms, u32 transformCount, const CGrMatrix*, u32* transformed,
                               u32) {
    *transformed = 1;
    if (!s_enabled && !vertexCount && !indexCount)
        return;  // switched off: nothing was asked
    ASSERTMSG(vertexFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERTMSG(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    const u32 n = m_vertexCount[m_lodLevel];
    ASSERTMSG(vertexCount == n * (m_twoSided ? 2 : 1), "vertexCount == GetVertexCount()");
    ASSERTMSG(n <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERTMSG(n == m_normals.Count() && n == m_normalsPrev.Count(),
              "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    // A group beyond the draw's transforms takes transform 0; without transforms, the identity.
    auto transformOf = [&](u32 group) -> const CGrMatrix& {
        if (!transformCount)
            return GR_MATRIX_IDENTITY;
        return transforms[group < transformCount ? group : 0];
    };

    // An accumulator of 0 gives t 1, the current state; a quarter of STEP gives 0.75, a quarter of
    // the way back to the previous one.
    const float t = 1.0f - m_accumulator / STEP;
    // The reference as it was at t between the last two steps, undone, then redone by the
    // transform that the simulation follows as it is now.
    CGrMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row][col] =
                m_prevReference.m[row][col] + (m_reference.m[row][col] - m_prevReference.m[row][col]) * t;
    r.flags = m_prevReference.flags | m_reference.flags;
    r.Invert();
    // If the reference has not moved and the draw passes it unchanged, the inverse cancels it and
    // c is the identity.
    const CGrMatrix c = CGrMatrix::Product(transformOf(ReferenceGroup()), r);

    const ControlPointSet& cps = m_cps[m_lodLevel];
    s_positions.SetCount(n);
    s_normals.SetCount(n);
    const bool soft = SoftLocked();
    for (u32 i = 0; i < n; ++i) {
        // Locked vertices skip the simulation and follow their group's transform from the rest
        // pose, so the attached part shows no lag.
        if (i < m_numLockedVerts) {
            s_positions[i] = transformOf(m_vertGroups[i]).TransformPoint(m_restPositions[i]);
            continue;
        }
        GrVec3 s = c.TransformPoint(Lerp(cps.Prev()[i], cps.Cur()[i], t));
        if (soft) {
            const GrVec3 k = transformOf(m_vertGroups[i]).TransformPoint(m_restPositions[i]);
            // Weight 0 keeps the simulated position and 1 gives the rest position under its
            // group's transform. Weights start at the first free vertex, hence the shifted index.
            s = Lerp(s, k, m_softLock[i - m_numLockedVerts]);
        }
        s_positions[i] = s;
    }
    // Only level 0 blends the previous and current normals; the coarse level takes the current
    // ones.
    for (u32 i = 0; i < n; ++i)
        s_normals[i] = c.TransformVector(m_lodLevel == 0 ? Lerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i]);

    u8* out = static_cast<u8*>(vertices);
    FindWriter(m_texCount, GR_CLOTH_FRONT)(out, s_positions.Ptr(), s_normals.Ptr(), m_texCoords.Ptr(), n);
    // The back copy starts right after the n front vertices, where the offset indices from
    // BuildLod expect it.
    if (m_twoSided)
        FindWriter(m_texCount, GR_CLOTH_BACK)(out + (size_t)n * m_vertexSize, s_positions.Ptr(), s_normals.Ptr(),
                                               m_texCoords.Ptr(), n);
    if (indexCount)
        std::memcpy(indices, m_ib[m_lodLevel].Ptr(), (size_t)indexCount * 2);
}

}  // namespace IGrCloth

HGrCloth GrClothCreate(u32 texCount, u32 vertexCount, const void* vertices, u32 indexCount, const u16* indices,
                       u32 lockedCount, const u32* vertGroups, u32 groupCount, const u32* groupTransformCounts,
                       u32 transformIndexCount, const u32* transformIndices, u32 flags) {
    // A two-sided cloth uses twice the vertices, so it may have 32768 at most: the back copy's
    // highest index is then 65535.
    const u32 most = (flags & GR_CLOTH_TWO_SIDED) ? MAX_VERTICES / 2 : MAX_VERTICES;
    const char* refusal = nullptr;
    if (texCount < 1 || texCount > MAX_TEX_SETS)
        refusal = "texture-set count outside 1 to 4";
    else if (!vertexCount || vertexCount > most)
        refusal = "vertex count";
    else if (indexCount % 3 || !IndicesBelow(indexCount, indices, vertexCount))
        refusal = "index out of range";
    else if (lockedCount > vertexCount)
        refusal = "more locked vertices than vertices";
    if (!refusal && groupTransformCounts) {
        // Each group uses 1 to 4 transforms, all of them in the index list.
        u64 listed = 0;
        // A group count of 0 stands for one group, so groupTransformCounts must then hold one
        // entry.
        for (u32 g = 0; g < (groupCount ? groupCount : 1); ++g) {
            if (!groupTransformCounts[g] || groupTransformCounts[g] > 4)
                refusal = "group transform count outside 1 to 4";
            listed += groupTransformCounts[g];
        }
        // Groups of 2 and 3 transforms need 5 list entries. One transform per group passes even
        // with an empty list, since the limit is at least the group count.
        if (listed > std::max(groupCount ? groupCount : 1, transformIndexCount))
            refusal = "group transforms beyond the index list";
    }
    if (refusal) {
        LogMsg(2, "GrClothCreate: refused (%s)", refusal);
        return nullptr;
    }

    // All refusals come before this point, so none has an object to free.
    CIGrCloth* cloth = new CIGrCloth(groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    cloth->m_flags = flags;
    cloth->m_twoSided = flags & GR_CLOTH_TWO_SIDED;
    cloth->m_texCount = texCount;
    cloth->m_fvf = GR_FVF_TEXCOORDS(texCount) | GR_FVF_POSITION | GR_FVF_NORMAL;
    cloth->m_vertexSize = GrFvfGetSize(cloth->m_fvf);
    cloth->m_numLockedVerts = lockedCount;
    // The input has no normals: one texture set means 20 bytes a vertex here but 32 in the output.
    const u32 stride = 12 + 8 * texCount;
    const u8* src = static_cast<const u8*>(vertices);
    cloth->m_restPositions.SetCount(vertexCount);
    cloth->m_texCoords.SetCount(2 * texCount * vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
        std::memcpy(&cloth->m_restPositions[i], src + (size_t)i * stride, 12);
        std::memcpy(cloth->m_texCoords.Ptr() + 2 * texCount * (size_t)i, src + (size_t)i * stride + 12, 8 * texCount);
    }
    // A soft lock blends every free vertex towards its group's transform, so each vertex needs a
    // group; otherwise the locked ones are enough.
    const u32 groups = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    cloth->m_vertGroups.SetCount(groups);
    for (u32 i = 0; i < groups; ++i)
        cloth->m_vertGroups[i] = vertGroups ? vertGroups[i] : 0;
    for (TArray<GrVec3>* normals : {&cloth->m_normals, &cloth->m_normalsPrev}) {
        normals->SetCount(vertexCount);
        for (GrVec3& n : *normals)
            n = {0, 0, 0};
    }
    cloth->BuildLod(0, vertexCount, stride, src, indexCount, indices);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrCloth>(cloth, "HGrCloth", GR_GEOSET_KEY);
}

bool GrClothSetConstraints(HGrCloth handle, u32 lod, u32 count, const u16* pairs, const float* restLengths) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    if (lod > 1) {
        LogMsg(2, "GrClothSetConstraints: level %u refused", lod);
        return false;
    }
    ControlPointSet& cps = cloth->m_cps[lod];
    // The whole list is checked before the old one is touched, so a refusal leaves the cloth's
    // constraints as they were.
    for (u32 k = 0; k < count; ++k) {
        const float r = restLengths[k];
        // Written as !(r > 0) so that NaN fails as well; isfinite then keeps infinity out.
        if (pairs[2 * k] >= cps.count || pairs[2 * k + 1] >= cps.count || !(r > 0) || !std::isfinite(r)) {
            LogMsg(2, "GrClothSetConstraints: constraint %u refused (%u, %u, rest %g)", k, pairs[2 * k],
                   pairs[2 * k + 1], (double)r);
            return false;
        }
    }
    cps.constraints.SetCount(count);
    for (u32 k = 0; k < count; ++k)
        cps.constraints[k] = {{pairs[2 * k], pairs[2 * k + 1]}, restLengths[k]};
    if (count >= 2)
        std::sort(cps.constraints.begin(), cps.constraints.end(), [](const ClothConstraint& a, const ClothConstraint& b) {
            return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
        });
    return true;
}

// The coarse level keeps the first vertexCount vertices, which must include all locked ones. Each
// dropped vertex brings three weights and three coarse indices, from which SetLod rebuilds it. The
// level can be added only once.
bool GrClothSetLowLod(HGrCloth handle, u32 vertexCount, u32 indexCount, const u16* indices, const float* weights,
                      const u16* triangles) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    const u32 full = cloth->m_cps[0].GetPositionCount();
    const char* refusal = nullptr;
    if (cloth->m_numLodLevels != 1)
        refusal = "already two levels";
    else if (vertexCount < cloth->m_numLockedVerts || vertexCount > full || !vertexCount)
        refusal = "vertex count";
    else if (indexCount % 3 || !IndicesBelow(indexCount, indices, vertexCount))
        refusal = "index out of range";
    else if (!IndicesBelow(3 * (full - vertexCount), triangles, vertexCount))
        refusal = "rebuilding triangle out of range";
    if (refusal) {
        LogMsg(2, "GrClothSetLowLod: refused (%s)", refusal);
        return false;
    }
    // Level 1 is read from level 0's current positions.
    TArray<GrVec3> source;
    source.Add(cloth->m_cps[0].Cur(), vertexCount);
    cloth->BuildLod(1, vertexCount, 12, reinterpret_cast<const u8*>(source.Ptr()), indexCount, indices);
    cloth->m_lodVertices.SetCount(full - vertexCount);
    for (u32 k = 0; k < full - vertexCount; ++k) {
        ClothLodVertex& lv = cloth->m_lodVertices[k];
        for (int j = 0; j < 3; ++j) {
            lv.weight[j] = weights[3 * k + j];
            lv.index[j] = triangles[3 * k + j];
        }
    }
    // Set last, because SetLod clamps to level 0 until this says that level 1 exists.
    cloth->m_numLodLevels = 2;
    return true;
}

bool GrClothSetSoftLock(HGrCloth handle, u32 count, const float* weights) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    const u32 full = cloth->m_cps[0].GetPositionCount();
    // Only free vertices take weights: 100 vertices with 20 locked need exactly 80. The group
    // check fails when creation stored groups for the locked vertices alone and others are free.
    if (count != full - cloth->m_numLockedVerts || cloth->m_vertGroups.Count() < full) {
        LogMsg(2, "GrClothSetSoftLock: %u weights refused (%u free vertices, %u groups)", count,
               full - cloth->m_numLockedVerts, cloth->m_vertGroups.Count());
        return false;
    }
    // Emptied first so that a second call replaces the weights instead of adding to them.
    cloth->m_softLock.SetCount(0);
    cloth->m_softLock.Add(weights, count);
    cloth->m_flags |= GR_CLOTH_SOFT_LOCK;
    return true;
}

bool GrClothAddCollider(HGrCloth handle, u32 type, u32 transformIndex, const float centre[3], const float axis[3],
                        float radius) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    if (type > GR_CLOTH_COLLIDER_SPHERE) {
        LogMsg(2, "GrClothAddCollider: type %u refused", type);
        return false;
    }
    cloth->m_colliders.Add({type, transformIndex, {centre[0], centre[1], centre[2]}, {axis[0], axis[1], axis[2]},
                            radius});
    return true;
}

void GrClothSetLod(HGrCloth handle, u32 lod) {
    // A level beyond the last is clamped, not refused.
    ClothFromHandle(handle)->SetLod(lod);
}

void GrClothEnable(bool on) {
    s_enabled = on;
}

bool GrClothIsEnabled() {
    return s_enabled;
}
