// Adjacency of an indexed triangle list, by vertex index and by welded position.
//
// Welded vertices are split copies of one corner (same place, other normal or texture
// coordinates). The difference between the two adjacencies marks texture and normal seams;
// a missing neighbour marks an open border.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct MeshAdjacency {
    // 3 per triangle: for edge k of triangle t (corner k to corner k + 1 mod 3), the triangle
    // holding the same two vertex indexes in the opposite direction, or -1.
    TArray<i32> vertexAdj;
    // The same with vertices compared by weld record.
    TArray<i32> weldedAdj;
    // For every weld record of two or more vertices, in creation order: its vertex count n,
    // then the n vertex indexes, the most recently welded first.
    TArray<u16> shared;
};

constexpr i32 MESH_ADJ_BAD_INPUT = -1;

// Fills adj for a mesh whose vertices start with a 3-float position. Vertices within
// weldDistance of one another weld into one record. Returns 1 when two triangles share a
// welded edge with the same winding, 0 otherwise, and MESH_ADJ_BAD_INPUT (adj emptied) for a
// mesh that cannot be read: no vertices or indexes, an index count that is not a multiple of
// 3, an index at or past the vertex count, a vertex smaller than a position, or more than
// 65,536 vertices.
i32 MeshReduceAdjBuild(u32 vertexSize, u32 vertexCount, const void* vertices, u32 indexCount,
                       const u16* indexes, float weldDistance, MeshAdjacency* adj);

// Welds vertices within weldDistance of one another (a one-dimensional spatial hash over
// x + y + z, cells ten weld distances wide): weldOf gets each vertex's weld record (numbered in
// creation order) and shared the lists of records of two or more vertices, as in
// MeshAdjacency. The caller guarantees vertexSize >= 12 and at most 65,536 vertices.
void MeshWeld(u32 vertexSize, u32 vertexCount, const void* vertices, float weldDistance, TArray<u32>* weldOf,
              TArray<u16>* shared);

// The weld key of a position sum for a weld cell size: the sum over the cell size, truncated
// toward zero and kept inside the i32 range (so that key - 1 and key + 1 exist).
i32 MeshWeldKey(float positionSum, float cellSize);

// positionSum / cellSize, computed as positionSum * perCell (perCell = 1 / cellSize) where that
// truncates to the same key: for welders that key many sums.
double MeshWeldRatio(float positionSum, float cellSize, double perCell);

// A well-mixed hash of a 32-bit key (neighbouring keys land in distant slots), for the
// welder's table of widely spread keys.
u32 MeshHashKey(u32 key);
