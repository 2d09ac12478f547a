// Model collision: the collision stream of a model file (stream 11, or the disk file itself)
// that map code reads without building a model, and the queries against an instance's
// collision layers (numbered from 1) where the instance stands. Event thread only; the
// vertical-line query is not reentrant.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/MdlApi.h"

// The collision stream, rebuilt from the packed stream once when it is missing. Null (logged)
// when nothing opens.
HFile ModelOpenCollisionFile(const char16_t* name, u32* error);
// Class flags (both 0 unless chunk 4012 gives them), the 16-byte path records and the 16-byte
// bounding cylinders. Outs may be null; missing or short chunks leave them as they were.
void ModelReadCollisionInfo(HFile file, u32* skeletonClassFlags, u32* geometryClassFlags, TArray<u8>* paths,
                            TArray<u8>* cylinders);
// Appends every plane group: its flags (kinds 0..4 as 12, 13, 14, 4, 8), its plane count and
// its 16-byte planes. A group of another kind is skipped (logged); a group that runs past the
// chunk ends the reading.
void ModelReadCollisionPlanes(HFile file, TArray<u32>* flags, TArray<u32>* planeCounts, TArray<u8>* planes);

// The geoset of the geometry's collision layer (numbered from 0), made on first use and kept
// with the layer; null when the graphics core refuses it.
HGrGeoset ModelCollisionLayerGeoset(class CModelGeometry* geometry, u32 layer);

// The triangles of a layer near the vertical line through point, in world space, as a
// position-only geoset the caller keeps. Answers (and writes to *changed) whether the geoset
// was replaced; an unmoved model answers 0 and keeps it.
bool ModelGetCollisionGeoset(HModel model, const float point[3], u32 layer, float radius, HGrGeoset* geoset,
                             u32* checksum, u32* changed);
// The decal of a layer (numbered from 1) around a point: its triangles within the radius of
// the vertical line through it, in world space, as a position-only geoset the caller keeps,
// keyed by the hash of their vertices and their count (key 0 and no geoset: none). The geoset
// and key are replaced, and *changed set, only when the triangles differ from the key's.
constexpr u32 MODEL_DECAL_MAX_VERTICES = 0xFFFF;
bool ModelBuildLayerDecal(HModel model, const float centre[3], u32 layer, float radius, HGrGeoset* geoset, u32* key,
                          u32* changed);
// The lowest-numbered layer the ray hits (not the nearest hit): true with its number and the
// hit distance; false with layer 0.
bool ModelIntersectCollision(HModel model, const float origin[3], const float direction[3], float length,
                             float* distance, u32* layer);
// The ground height of a layer under the point; false (height untouched) when the layer is
// not under it or does not exist.
bool ModelGetCollisionHeight(HModel model, const float point[3], u32 layer, float radius, float* height);
