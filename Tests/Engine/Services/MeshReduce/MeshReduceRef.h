// The first mesh welder, adjacency builder and reducer, kept in the test tree as the reference
// that the differential tests hold the library's implementation to: same arguments, same
// results (MeshWeld, MeshReduceAdjBuild, MeshReduceByThreshold, MeshReduceByCount).
#pragma once

#include "Engine/Services/MeshReduce/MeshReduce.h"

void RefMeshWeld(u32 vertexSize, u32 vertexCount, const void* vertices, float weldDistance,
                 TArray<u32>* weldOf, TArray<u16>* shared);
i32 RefMeshReduceAdjBuild(u32 vertexSize, u32 vertexCount, const void* vertices, u32 indexCount,
                          const u16* indexes, float weldDistance, MeshAdjacency* adj);
bool RefMeshReduceByThreshold(const MeshReduceInput& in, float threshold, TArray<u16>* out,
                              TArray<u32>* sources = nullptr);
bool RefMeshReduceByCount(const MeshReduceInput& in, u32 targetTris, TArray<u16>* out,
                          TArray<u32>* sources = nullptr);
