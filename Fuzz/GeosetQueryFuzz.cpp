// Geosets from content: the format, counts, groups, transform counts, sources and indices all
// come from the input through the grouped creator, which must refuse what it cannot take. The
// geosets it makes get picking queries and collections under matrices from the input (zero
// scale and huge ones among them). Nothing may crash or assert.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTrans.h"
#include "Fuzz/FuzzReader.h"

namespace {

using Reader = FuzzReader;

// The first byte picks one of five kinds: 0 returns the identity at once and reads nothing more, 1
// nudges each identity element by an eighth of a float, 2 is all zeros, 3 scales floats by 1e30
// and 4 takes them as they come.
CGrMatrix RandomMatrix(Reader& r) {
    CGrMatrix m = GR_MATRIX_IDENTITY;
    const u8 kind = r.Get<u8>() % 5;
    if (kind == 0)
        return m;
    for (auto& row : m.m)
        for (float& v : row)
            v = kind == 1 ? v + r.Float() / 8 : kind == 2 ? 0 : kind == 3 ? r.Float() * 1e30f : r.Float();
    // The flags come from the input apart from the elements, so they may disagree with what the
    // matrix holds.
    m.flags = r.Get<u8>() & 0x1F;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const u32 fvf = r.Get<u16>();
    const u32 vertexCount = r.Get<u8>() % 64;
    const u32 indexCount = r.Get<u8>() % 96;
    const u32 groupCount = r.Get<u8>() % 6;
    const bool withCounts = r.Get<u8>() & 1;
    const u32 sourceCount = r.Get<u8>() % 16;
    const bool withSources = r.Get<u8>() & 1;
    // The arrays are as long as the counts say (the creator cannot see further).
    std::vector<u8> vertices((size_t)vertexCount * GrFvfGetSize(fvf));
    const u32 size32 = GrFvfGetSize(fvf);
    for (u32 v = 0; v < vertexCount; ++v) {
        u8* p = vertices.data() + (size_t)v * size32;
        // Only whole four-byte slots are written. Bytes left over at the end of a stride keep the
        // zero the vector gave them.
        for (u32 b = 0; b + 4 <= size32; b += 4) {
            float f = r.Float();
            // With the group bit, the slot after three floats holds a small integer, 0 to 6.
            // groupCount is at most 5, so some vertices name a group that does not exist. The
            // float was already read, so this slot uses up both values.
            if (b == 12 && (fvf & GR_FVF_GROUP)) {
                const u32 g = r.Get<u8>() % 7;
                memcpy(p + b, &g, 4);
            } else {
                memcpy(p + b, &f, 4);
            }
        }
    }
    std::vector<u16> indices(indexCount);
    // The range runs two past the last vertex: with 10 vertices, 10 and 11 are bad indices. The
    // added 2 also keeps the modulus from being zero when there are no vertices.
    for (u16& i : indices)
        i = r.Get<u8>() % (vertexCount + 2);
    std::vector<u32> counts(groupCount ? groupCount : 1);
    for (u32& c : counts)
        c = r.Get<u8>() % 6;
    std::vector<u32> sources(sourceCount);
    for (u32& s : sources)
        s = r.Get<u8>() % 12;

    HGrGeoset g = GrGeosetCreateGrouped(vertexCount, fvf, vertices.data(), indexCount, indices.data(), groupCount,
                                        withCounts ? counts.data() : nullptr, sourceCount,
                                        withSources ? sources.data() : nullptr, r.Get<u8>() & 3);
    if (!g)
        return 0;
    CGrGeoset* object = GrGeosetFromHandle(g);
    // The count comes from the finished geoset, because the matrix array for op 2 must match what
    // the object holds.
    const u32 groups = object->Data().groupCount;
    CGrBound bounds[8];
    // The array has eight entries and the call is given no length, so larger geosets skip it.
    if (groups <= 8)
        GrGeosetGetGroupBounds(object, bounds);
    while (!r.Done()) {
        const u8 op = r.Get<u8>() % 5;
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, RandomMatrix(r));
        const GrVec3 origin = {r.Float(), r.Float(), r.Float()};
        const GrVec3 dir = {r.Float(), r.Float(), r.Float()};
        const float radius = op & 1 ? 0.0f : r.Float();
        float distance = r.Get<u8>() < 128 ? 1e30f : r.Float();
        if (op == 0) {
            GrGeosetRayDistance(g, origin, dir, radius, &distance);
        } else if (op == 1) {
            GrGeosetRayDistanceCylinder(g, origin, dir, radius, &distance);
        } else if (op == 2) {
            std::vector<CGrMatrix> perGroup(groups);
            for (CGrMatrix& m : perGroup)
                m = RandomMatrix(r);
            GrGeosetIntersectRay(object, perGroup.data(), origin, dir, radius, &distance);
        } else if (op == 3) {
            TArray<u8> out;
            GrGeosetCollectRayTriangles(g, origin, dir, radius, &out);
        } else {
            // This changes the index list in place, so later queries in the same input run on the
            // new one.
            const u32 n = r.Get<u8>() % 96;
            std::vector<u16> idx(n);
            for (u16& i : idx)
                i = r.Get<u8>() % (vertexCount + 2);
            GrGeosetSetIndices(g, n, idx.data(), r.Get<u8>() % (vertexCount + 2), 0);
        }
    }
    // The world transform outlives this call, so it is put back for the next input to start from
    // the same state.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    HandleClose(g);
    return 0;
}
