// Cloth: a triangle mesh whose free vertices are particles held together by distance
// constraints, while its locked vertices follow the transforms of a model exactly. A cloth is a
// dynamic set: a model holds it like a geoset and the back end asks it for its vertices at each
// draw, written in world space. It has one or two levels of detail (level 1 keeps a prefix of
// the vertices and rebuilds the others from weighted triangles), colliders, an optional soft
// lock that blends free vertices toward their skinned places, and a program-wide switch.
//
// The creation calls take the data of model files: what they cannot accept (indices out of
// range, bad counts, rest lengths that are not positive and finite, unknown collider types) is
// refused with a log, giving a null handle or leaving the cloth as it was. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"

DECLARE_HANDLE(HGrCloth);

enum : u32 {
    GR_CLOTH_TWO_SIDED = 0x1,
    GR_CLOTH_NORMALIZE_NORMALS = 0x2,
    GR_CLOTH_SOFT_LOCK = 0x4,
};

enum : u32 {
    GR_CLOTH_COLLIDER_CYLINDER = 0,
    GR_CLOTH_COLLIDER_PLANE = 1,
    GR_CLOTH_COLLIDER_SPHERE = 2,
};

// vertices: vertexCount records of a float3 position and texCount float2 (1 to 4 sets);
// indices: triangles. The first lockedCount vertices are locked; vertGroups gives the group (a
// transform of the model's submodel) of each locked vertex, of every vertex with
// GR_CLOTH_SOFT_LOCK, or is null for group 0. The group arguments are the dynamic set's.
HGrCloth GrClothCreate(u32 texCount, u32 vertexCount, const void* vertices, u32 indexCount, const u16* indices,
                       u32 lockedCount, const u32* vertGroups, u32 groupCount, const u32* groupTransformCounts,
                       u32 transformIndexCount, const u32* transformIndices, u32 flags);
// Replaces a level's constraints by count pairs of vertex indices and their rest lengths,
// stored sorted by the first index, then the second.
bool GrClothSetConstraints(HGrCloth cloth, u32 lod, u32 count, const u16* pairs, const float* restLengths);
// Adds level 1: the first vertexCount vertices with their own triangles; every later vertex of
// level 0 is rebuilt from three weights and a triangle of level-1 vertices.
bool GrClothSetLowLod(HGrCloth cloth, u32 vertexCount, u32 indexCount, const u16* indices, const float* weights,
                      const u16* triangles);
// One weight per free vertex of level 0: 1 follows the group like a locked vertex, 0 is simulated.
bool GrClothSetSoftLock(HGrCloth cloth, u32 count, const float* weights);
// centre and axis in the space of the model's transform transformIndex; types 0 to 2.
bool GrClothAddCollider(HGrCloth cloth, u32 type, u32 transformIndex, const float centre[3], const float axis[3],
                        float radius);
// Selects a level (clamped to the levels present).
void GrClothSetLod(HGrCloth cloth, u32 lod);
// Switched off, updates do nothing and every cloth reports no vertices and no indices.
void GrClothEnable(bool on);
bool GrClothIsEnabled();
// Advances the cloth by dt seconds at a fixed 30 steps a second, at most one step an update:
// the model's submodel gives the groups' transforms, the model's world transforms place the
// colliders, force is an acceleration on every free particle and mass divides the inertial force.
void GrClothUpdate(HGrCloth cloth, float dt, u32 iterations, HGrModel model, u32 submodel, const float force[3],
                   float mass);
