// Cloth records of a model's geometry: distance constraints, a simplified second level with
// the transitions that place the vertices it drops, and the check that every edge of a level
// hangs from a locked vertex.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

constexpr u32 MDL_CLOTH_PACKED_HEADER_BYTES = 31;
constexpr u32 MDL_CLOTH_HEADER_BYTES = 46;
// The header's mass factor (a float) and the solver's rigidness (a byte, 1 to 31).
constexpr u32 MDL_CLOTH_MASS_AT = 13;
constexpr u32 MDL_CLOTH_RIGIDNESS_AT = 17;
constexpr u32 MDL_CLOTH_SHAPE_BYTES = 36;
constexpr u32 MDL_CLOTH_WEIGHT_BYTES = 3;
constexpr u8 MDL_CLOTH_FLAG_NO_LOD = 0x2;
constexpr u8 MDL_CLOTH_FLAG_SOFT_LOCKS = 0x40;

// True when every locked vertex is used and every edge of the mesh reaches a locked vertex;
// logs the first edge that does not. Refuses (false) an empty or ragged list and a lock
// count of 0.
bool MdlClothValidate(u32 vertexCount, u32 indexCount, const u16* indexes, u32 lockCount);

// The distinct edges of the triangles (smaller vertex first, in order of appearance), with
// bend edges across adjacent triangles when bend is set; edges between two locked vertices
// are left out. False when a rest length is not above 0.001 or not finite.
bool MdlClothBuildEdges(u32 vertexCount, u32 vertexSize, const u8* vertices, u32 indexCount, const u16* indexes,
                        u32 lockCount, const MeshAdjacency& adj, bool bend, TArray<u16>* edges,
                        TArray<float>* restLengths);
