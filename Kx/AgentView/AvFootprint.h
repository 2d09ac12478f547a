// Footprints where characters walk: each step leaves a textured quad laid on the terrain, cut
// along the terrain's triangles (the 96-unit grid and its diagonals) so that it hugs the ground,
// and appended to the mesh of the 3072-unit world chunk that holds it. A chunk keeps at most 512
// vertices, recycled as a ring, so old prints vanish as new ones come; at most 256 chunks live,
// the least recently drawn going first; only the 3 x 3 chunks around the camera are drawn. On
// devices with vertex and pixel programs the prints are bump-mapped: each vertex carries the
// print's frame, whose tangents the ground's bump scale stretches, and the sun lights the
// print's normal map (AvFootprintMaterial).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrModel.h"

// The print atlas (4 columns of feet by 2 rows of variants) and, for bump-mapped prints, its
// normal map.
constexpr u32 AV_FOOTPRINT_TEXTURE = 87548, AV_FOOTPRINT_BUMP_TEXTURE = 191423;
constexpr f32 AV_FOOTPRINT_CHUNK = 3072.0f;
constexpr f32 AV_FOOTPRINT_CELL = 96.0f;
constexpr u32 AV_FOOTPRINT_CHUNK_VERTICES = 512;
constexpr u32 AV_FOOTPRINT_CHUNKS = 256;
// Prints closer than this to the last one (of any agent) are not made.
constexpr f32 AV_FOOTPRINT_SPACING = 3.0f;
// The vertex formats of the prints: position, u, v; bump-mapped prints add the normal and the
// two tangents of their frame.
constexpr u32 AV_FOOTPRINT_FVF = 257;
constexpr u32 AV_FOOTPRINT_BUMP_FVF = 309;
// Prints are bump-mapped on devices whose capabilities (metric 19) masked give this: vertex
// programs and pixel programs 1.1.
constexpr u32 AV_FOOTPRINT_BUMP_CAPS_MASK = 0x808200, AV_FOOTPRINT_BUMP_CAPS = 0x808000;

struct AvFootprintVertex {
    f32 x, y, z, u, v;
};
// A bump-mapped print's frame: the ground's normal, the side and forward tangents (the print's
// half-width and half-length, by the texture's direction, times the ground's bump scale).
struct AvFootprintFrame {
    f32 normal[3], side[3], forward[3];
};

void AvFootprintInit();
void AvFootprintShutdown();
// A print of the foot (0 or 1 one kind of walker, 2 or 3 the other; odd feet mirrored) at the
// position on the map point, facing the direction, of the model's scale. Nothing is made
// outside the map, near the last print, off the ground's plane 0, on surfaces that take none
// (8, 12, 28, 40) or when the chunk could not hold its vertices.
void AvFootprintAdd(const AgentPoint& point, const f32 position[3], const f32 direction[2], f32 scale, i32 foot);
// The graphics models of the chunks around the camera join the list.
void AvFootprintGather(TArray<HGrModel>* list);

// What tests, checks and the benchmark read. The cut of one print (no chunk touched): its
// vertices and triangles (indices from 0).
void AvFootprintBuild(const f32 position[3], const f32 forward[3], const f32 normal[3], f32 scale, i32 foot,
                      u32 variant, TArray<AvFootprintVertex>* vertices, TArray<u16>* indices);
bool AvFootprintBumpMapped();
// The chunks living, and of the chunk at the world point its vertices and indices (null: none).
u32 AvFootprintChunkCount();
const AvFootprintVertex* AvFootprintChunkAt(f32 x, f32 y, u32* vertexCount, const u16** indices, u32* indexCount);
// A bump-mapped chunk's frames, one a vertex (null: no such chunk, or plain prints).
const AvFootprintFrame* AvFootprintChunkFramesAt(f32 x, f32 y);
