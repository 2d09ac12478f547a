// Diagnostic overlays of a model: a second graphics model drawn over the instance that shows
// the model file's collision solids, collision layers and paths, vertex normals, bone
// influences, bounding cylinders, light markers or sound ranges. The map's prop tools choose
// the kind; the instance build makes it again after every build. What is costly to make is
// kept on the geometry and shared by its instances. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

class CModel;
class CModelGeometry;

// Overlay kinds.
enum : u32 {
    MODEL_OVERLAY_NONE = 0,
    MODEL_OVERLAY_SOLIDS = 1,
    MODEL_OVERLAY_LAYERS = 2,         // collision layers and path walls
    MODEL_OVERLAY_LAYERS_SOLIDS = 3,  // both of the above
    MODEL_OVERLAY_PATHS = 4,          // flat paths
    MODEL_OVERLAY_NORMALS = 5,        // whiskers along normals, tangents and bitangents
    MODEL_OVERLAY_INFLUENCES = 6,     // vertices coloured by their group's transform count
    MODEL_OVERLAY_CYLINDER = 7,       // the first bounding cylinder
    MODEL_OVERLAY_CYLINDER2 = 8,      // the second bounding cylinder
    MODEL_OVERLAY_LIGHTS = 9,
    MODEL_OVERLAY_SOUNDS = 10,
    MODEL_OVERLAY_KINDS
};

// Path record flags (16-byte records: u16 flags, u8 kind, one spare byte, the point).
constexpr u32 MODEL_FLAG_COLLISION_POINT = 0x1;  // a single point, not part of a chain
constexpr u32 MODEL_FLAG_COLLISION_END = 0x2;    // the last point of a chain
constexpr u32 MODEL_PATH_RECORD_BYTES = 16;

// Selects the overlay kind (0 none) and makes it; a kind outside 1..10 leaves none.
void ModelSetEffectModel(HModel model, u32 kind);
u32 ModelGetEffectModelKind(HModel model);
// The instance build's step: the stored kind made again (nothing for kind 0).
void ModelRebuildEffectModel(CModel* model);
// Makes the overlay of the kind; the instance must have none. False for kinds outside 1..10.
// A kind whose parts are all absent leaves m_grEffectModel null.
bool ModelBuildEffectModel(CModel* model, u32 kind);
// Frees the overlay parts kept on the geometry.
void ModelOverlayCacheFree(CModelGeometry* geometry);

// The colour of a collision solid with the group's flags word.
u32 ModelSolidColor(u32 flags);

// A point of the solid builder, in double so that the large planes it clips stay exact.
struct ModelClipPoint {
    double x, y, z;
};
// Keeps the part of the convex polygon in front of the plane (a x + b y + c z + d > 0): the
// polygon is unchanged when no point lies behind, empty when none lies in front.
void ModelClipPolygon(std::vector<ModelClipPoint>* points, const double plane[4]);

// The faces of the convex solid inside every plane (a x + b y + c z + d <= 0): vertices of
// position, normal and one texture coordinate (8 floats), and a triangle list. Planes with a
// zero normal are left out.
void ModelSolidFaces(u32 planeCount, const float (*planes)[4], std::vector<float>* vertices,
                     std::vector<u16>* indices);
// The same as a geoset (position, normal, one texture set); null when no face remains.
HGrGeoset ModelBuildSolidGeoset(u32 planeCount, const float (*planes)[4]);

// The path walls of the 16-byte path records: vertical quads, regular walls (kind byte 0)
// from z - 100 to z + 100 and low walls from z - 25 to z, position-only triangles. A chain that
// breaks off (a segment at the last record, or one that starts at an end marker) ends there,
// logged; the walls before it stay.
struct ModelPathMesh {
    std::vector<float> positions;
    std::vector<u16> indices;
};
void ModelPathWalls(const u8* records, u32 count, ModelPathMesh* regular, ModelPathMesh* low);
// The flat paths: wide strips (kind byte 0), narrow strips, and squares of single points.
void ModelPathStrips(const u8* records, u32 count, ModelPathMesh* wide, ModelPathMesh* narrow,
                     ModelPathMesh* squares);
