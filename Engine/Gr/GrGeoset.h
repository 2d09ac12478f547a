// Geosets: static indexed geometry in one vertex format, its vertices split into groups that
// are each drawn with their own combined transform. The data behind a geoset never changes in
// place: replacing the indices builds new data and tells the back ends to rebuild. Also the
// picking queries on geometry: the distance along a thin ray, a cone or a cylinder to the
// nearest front-facing triangle, and the collection of the triangles a ray touches.
//
// Geometry is content: creation refuses (logs, returns null) group indices at or past the group
// count, group transform counts of 0 or above 4, indices at or past the vertex count and
// missing arrays, rather than trusting the model files.
#pragma once

#include <memory>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

DECLARE_HANDLE(HGrGeoset);

// Creation flags: the index or vertex array is the caller's to give up. Arrays are always
// copied; the flags are accepted for the callers that pass them.
enum : u32 {
    GR_GEOSET_TAKE_INDICES = 0x1,
    GR_GEOSET_TAKE_VERTICES = 0x2,
};

// The most world transforms one group may blend.
constexpr u32 GR_GEOSET_MAX_GROUP_TRANSFORMS = 4;

struct GrGeosetData {
    TArray<u16> indices;
    u32 usedGroupCount = 0;
    u32 drawVertexCount = 0;
    TArray<u8> vertices;
    TArray<u32> groupVertexCount;
    u32 groupCount = 1;
    TArray<u32> groupTransformCount;
    TArray<u32> groupSources;
    u32 fvf = 0;
    u32 vertexCount = 0;
    u32 vertexSize = 0;
    u32 worldTransformCount = 1;
};

class CGrGeoset : public CIGrIdObject {
public:
    explicit CGrGeoset(std::shared_ptr<const GrGeosetData> data);

    const GrGeosetData& Data() const { return *m_data; }
    std::shared_ptr<const GrGeosetData> m_data;
};

// Creation. Handles have the key 'grgm' (shared with the dynamic sets).
HGrGeoset GrGeosetCreate(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                         u32 flags);
// A decal: triangles of world points (three floats each) laid over the ground, whose one texture
// set is each point's world x and y, so that a texture transform over world points (the map's
// overlays') places the texture on it.
HGrGeoset GrGeosetCreateDecal(u32 vertexCount, const float* positions, u32 indexCount, const u16* indices);
// groupTransformCounts may be null (1 each); groupSources may be null (all 0); the sources run
// group after group and hold max(groupCount, sourceCount) entries.
HGrGeoset GrGeosetCreateGrouped(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount, const u16* indices,
                                u32 groupCount, const u32* groupTransformCounts, u32 sourceCount,
                                const u32* groupSources, u32 flags);
HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, u32 indexCount, const u16* indices, u32 flags);
// The object alone with one reference and no handle; null when refused.
CGrGeoset* GrGeosetCreateFromArrays(u32 vertexCount, u32 fvf, const void* vertices, u32 indexCount,
                                    const u16* indices, u32 flags);
// The object of a handle (asserted).
CGrGeoset* GrGeosetFromHandle(HGrGeoset geoset);

// New indices and draw vertex count; false (logged) keeps the old data when they are refused.
bool GrGeosetSetIndices(HGrGeoset geoset, u32 indexCount, const u16* indices, u32 drawVertexCount, u32 flags);
// New vertices of the same count and format, the indices kept: a shape that moves every frame
// (a bar's fill) without a new geoset. Written in place unless a draw still holds the old data;
// refused (false, logged) for another count and for grouped vertices, whose groups the indices
// were counted against. Models over the geoset take its new bounds with GrModelRefreshBounds.
bool GrGeosetSetVertices(HGrGeoset geoset, u32 vertexCount, const void* vertices);

// Reading.
u32 GrGeosetGetUsedGroupCount(const CGrGeoset* geoset);
u32 GrGeosetGetIndexCount(const CGrGeoset* geoset);
u32 GrGeosetGetWorldTransformCount(const CGrGeoset* geoset);
u32 GrGeosetGetDrawVertexCount(const CGrGeoset* geoset);
void GrGeosetGetTransformLists(const CGrGeoset* geoset, const u32** groupTransformCounts, const u32** groupSources);
// One bound per group, in order (groupCount entries).
void GrGeosetGetGroupBounds(const CGrGeoset* geoset, CGrBound* out);

// Back-end callbacks (slots 16 and 17).
void GrGeosetGetIndices(u32 geosetId, u32* indexCount, const u16** indices, u32* drawVertexCount);
void GrGeosetGetVertices(u32 geosetId, u32* vertexCount, const void** vertices, u32* fvf);
// The same of a geoset object (the module table's reader).
void GrGeosetProcVertices(CIGrIdObject* geoset, u32* vertexCount, const void** vertices, u32* fvf);

// Merges. Converts the vertices into the destination format at *vertexBase under the
// transform (the texture coordinates the geoset has under the texture matrix, when given), appends the
// indices offset by the base at *indexPos, and advances both. False (logged) when a merged
// index would pass 65,535.
bool GrGeosetCopyTransformed(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u16* destIndices,
                             u32* vertexBase, u32* indexPos, const CGrMatrix* transform,
                             const CGrMatrix* textureMatrix);
// Set t of the destination vertices becomes the pair, or the average x and y of the positions,
// unless the geoset has set t itself.
void GrGeosetGenerateTexCoords(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u32 destSize,
                               const float* pair, u32 texCoord);
void GrGeosetZeroTexCoords(const CGrGeoset* geoset, void* destVertices, u32 destFvf, u32 destSize, u32 texCoord);

// Ray queries. Distances are in units of the direction as given; *distance is the best so far
// and is lowered on a hit (return true). A radius of 0 is the thin ray.
// The cone's radius grows by `radius` per unit of distance; under the top world matrix.
bool GrGeosetRayDistance(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                         float* distance);
// The cylinder of that radius; under the top world matrix.
bool GrGeosetRayDistanceCylinder(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                                 float* distance);
// As GrGeosetRayDistance with matrix g applying to group g.
bool GrGeosetIntersectRay(const CGrGeoset* geoset, const CGrMatrix* groupMatrices, const GrVec3& origin,
                          const GrVec3& direction, float radius, float* distance);
// Appends the three whole vertices of every front-facing triangle the thin ray (radius 0) or
// the cylinder touches; under the top world matrix.
void GrGeosetCollectRayTriangles(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                                 TArray<u8>* output);

// The forms on objects that the handle forms call (matrices: one per group, or one for all).
enum GrRayVolume : u32 {
    GR_RAY_CONE = 0,
    GR_RAY_CYLINDER = 1,
};
bool GrGeosetQuery(const CGrGeoset* geoset, const CGrMatrix* matrices, bool perGroup, const GrVec3& origin,
                   const GrVec3& direction, float radius, GrRayVolume volume, float* distance, TArray<u8>* collect);
