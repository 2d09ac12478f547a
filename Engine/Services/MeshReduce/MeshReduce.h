// Mesh reduction by edge collapse: one end of an edge moves onto the other, so no vertex is
// made and the result is a shorter index list over the same vertex array.
//
// Collapses are ordered by a quadric error (squared distance to the planes of the surrounding
// triangles, weighted by area), plus a texture-coordinate error and constraint planes that
// hold open borders and seams. Welded copies of a corner collapse together; locked vertices
// never move (a vertex welded to a locked one is locked too). Every call keeps its state to
// itself: reductions may run on several threads at once.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

struct MeshReduceInput {
    u32 fvf;  // GR_FVF_ vertex format; the first set of texture coordinates drives the uv error
    u32 vertexCount;
    const void* vertices;
    u32 indexCount;
    const u16* indexes;
    u32 lockedCount;
    const u16* locked;
    const MeshAdjacency* adj;  // of the same mesh (MeshReduceAdjBuild)
    float borderWeight;
    float seamWeight;
};

// Collapses while the cheapest edge costs less than threshold; appends the surviving
// triangles (input order and winding) to out, and, when sources is given, the input triangle
// number of each. False, with out unchanged, when the input cannot be read (a locked or corner
// index past the vertex count, an adjacency of another size, a vertex in two weld lists, a
// non-finite position or texture coordinate, a vertex format without a position), or when the
// collapses need more work than a budget that grows with the mesh allows (triangles crowded on
// one edge, or huge weld groups, make every collapse walk them all; logged). Triangles with a
// repeated corner are left out.
bool MeshReduceByThreshold(const MeshReduceInput& in, float threshold, TArray<u16>* out,
                           TArray<u32>* sources = nullptr);
// Performs at most (index count / 3 - targetTris) / 2 collapse steps, each removing about two
// triangles, then appends the survivors as above.
bool MeshReduceByCount(const MeshReduceInput& in, u32 targetTris, TArray<u16>* out,
                       TArray<u32>* sources = nullptr);
