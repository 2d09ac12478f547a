// Meshes from outside (decoded model geometry): vertex positions and texture coordinates,
// corner indexes, locked vertices, weld distance and stop rule all come from the input. The
// welder and the reducer must refuse what they cannot read and never crash or assert.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"
#include "Fuzz/FuzzReader.h"

namespace {

using Reader = FuzzReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    u8 flags = r.Get<u8>();
    u32 vertexCount = 1 + r.Get<u8>() % 64;
    u32 triCount = r.Get<u8>() % 96;
    u32 lockedCount = r.Get<u8>() % 16;
    float weld = r.Get<float>();
    float limit = r.Get<float>();
    // Coordinates on a small lattice most of the time, so that welds and shared edges occur.
    std::vector<float> verts(5 * (size_t)vertexCount);
    for (float& f : verts)
        f = (flags & 1) ? r.Get<float>() : (float)(r.Get<u8>() % 8);
    std::vector<u16> idx(3 * (size_t)triCount);
    for (u16& i : idx)
        i = (flags & 2) ? r.Get<u16>() : (u16)(r.Get<u8>() % vertexCount);
    std::vector<u16> locked(lockedCount);
    for (u16& i : locked)
        i = (flags & 4) ? r.Get<u16>() : (u16)(r.Get<u8>() % vertexCount);
    if (!(weld >= 0) || weld > 1e6f)
        weld = 0.1f;

    MeshAdjacency adj;
    i32 result = MeshReduceAdjBuild(5 * sizeof(float), vertexCount, verts.data(), (u32)idx.size(), idx.data(),
                                    weld, &adj);
    if (result == MESH_ADJ_BAD_INPUT)
        return 0;
    MeshReduceInput in = {GR_FVF_POSITION | GR_FVF_TEXCOORDS(1),
                          vertexCount,
                          verts.data(),
                          (u32)idx.size(),
                          idx.data(),
                          lockedCount,
                          locked.data(),
                          &adj,
                          (flags & 8) ? 0.0f : 100.0f,
                          (flags & 16) ? 0.0f : 100.0f};
    TArray<u16> out;
    TArray<u32> sources;
    u32 target = std::fabs(limit) < 1e6f ? (u32)std::fabs(limit) % 128 : 0;  // NaN: 0
    bool ok = (flags & 32) ? MeshReduceByThreshold(in, limit, &out, &sources)
                           : MeshReduceByCount(in, target, &out, &sources);
    if (ok && out.Count() != 3 * sources.Count())
        __builtin_trap();
    for (u16 i : out)
        if (i >= vertexCount)
            __builtin_trap();
    return 0;
}
