// Cloth from model files: the mesh, locked vertices and groups, constraints of both levels,
// level 1, the soft lock and colliders all come from the input, then updates under random
// transforms and draws. The creation calls must refuse what they cannot take, and nothing may
// crash or assert.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrClothInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModules.h"
#include "Fuzz/FuzzReader.h"

namespace {

using Reader = FuzzReader;

// The callback below has no parameter for these matrices, so they are shared here. Each update
// refills them before it calls Simulate.
std::vector<CGrMatrix> s_world;

// An index past the end returns false and leaves out untouched.
bool WorldTransform(CIGrIdObject*, u32 index, CGrMatrix* out) {
    if (index >= s_world.size())
        return false;
    *out = s_world[index];
    return true;
}

// Kind 0 returns the identity without reading flags, kind 1 nudges each identity element, and
// kinds 2 and 3 both take raw floats.
CGrMatrix RandomMatrix(Reader& r) {
    CGrMatrix m = GR_MATRIX_IDENTITY;
    const u8 kind = r.Get<u8>() % 4;
    if (kind == 0)
        return m;
    for (auto& row : m.m)
        for (float& v : row)
            v = kind == 1 ? v + r.Float() / 8 : r.Float();
    m.flags = r.Get<u8>() & 0x1F;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const u32 texCount = r.Get<u8>() % 6;
    const u32 vertexCount = r.Get<u8>() % 80;
    const u32 indexCount = r.Get<u8>() % 200;
    // This can reach 89 while vertexCount stops at 79, so more locked vertices than vertices is a
    // case the creator has to handle.
    const u32 locked = r.Get<u8>() % 90;
    const u32 flags = r.Get<u8>() & 7;
    const u32 groupCount = r.Get<u8>() % 4;
    const bool withCounts = r.Get<u8>() & 1;
    // Each vertex has three floats and then two per texture set, with room for at least one set:
    // texCount 0 and 1 both give 5 floats, texCount 2 gives 7.
    std::vector<float> vertices((size_t)vertexCount * (3 + 2 * (texCount ? texCount : 1)));
    for (float& f : vertices)
        f = r.Float();
    std::vector<u16> indices(indexCount);
    for (u16& i : indices)
        i = r.Get<u8>() % (vertexCount + 2);
    // A soft lock gives a group to every vertex, otherwise only the locked ones have an entry. The
    // array length must follow the flag, since the creator is passed no separate length for it.
    std::vector<u32> groups((flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : locked);
    for (u32& g : groups)
        g = r.Get<u8>() % 6;
    std::vector<u32> counts;
    // The loop includes groupCount itself, so there is one entry more than there are groups and
    // the array is never empty.
    for (u32 g = 0; g <= groupCount; ++g)
        counts.push_back(r.Get<u8>() % 6);
    const u32 listCount = r.Get<u8>() % 8;
    std::vector<u32> list(listCount + groupCount + 1);
    for (u32& v : list)
        v = r.Get<u8>() % 8;

    HGrCloth cloth = GrClothCreate(texCount, vertexCount, vertices.data(), indexCount, indices.data(), locked,
                                   groups.data(), groupCount, withCounts ? counts.data() : nullptr, listCount,
                                   list.data(), flags);
    if (!cloth)
        return 0;
    IGrCloth::CIGrCloth* c = IGrCloth::ClothFromHandle(cloth);
    GrModuleProcs procs = {};
    procs.modelGetWorldTransform = WorldTransform;
    GrSetModuleProcs(&procs);

    // Set-up calls in any order, each from the input.
    while (!r.Done()) {
        // Values 5 to 7 all fall to the last branch, so updates are drawn more often than any
        // single set-up call.
        const u8 op = r.Get<u8>() % 8;
        if (op == 0) {
            // The level may be 2, one past the two that exist. Each constraint takes two vertex
            // indices and one rest value.
            const u32 lod = r.Get<u8>() % 3, count = r.Get<u8>() % 64;
            std::vector<u16> pairs(2 * (size_t)count);
            std::vector<float> rest(count);
            for (u16& p : pairs)
                p = r.Get<u8>() % (vertexCount + 2);
            for (float& f : rest)
                f = r.Float();
            GrClothSetConstraints(cloth, lod, count, pairs.data(), rest.data());
        } else if (op == 1) {
            // The index count is a multiple of three, up to 57. The vertex count n may be one more
            // than the full mesh has.
            const u32 n = r.Get<u8>() % (vertexCount + 2), ic = 3 * (r.Get<u8>() % 20);
            std::vector<u16> idx(ic);
            for (u16& i : idx)
                i = r.Get<u8>() % (n + 2);
            // The test stops the unsigned subtraction from wrapping when n exceeds vertexCount.
            // Each dropped vertex takes three weights and three indices: going from 10 vertices to
            // 7 gives 9 of each.
            const size_t dropped = vertexCount > n ? vertexCount - n : 0;
            std::vector<float> w(3 * dropped);
            std::vector<u16> tri(3 * dropped);
            for (float& f : w)
                f = r.Float();
            for (u16& t : tri)
                t = r.Get<u8>() % (n + 2);
            GrClothSetLowLod(cloth, n, ic, idx.data(), w.data(), tri.data());
        } else if (op == 2) {
            // The count may miss vertexCount in either direction, while the weights stay within 0
            // to 1.
            const u32 n = r.Get<u8>() % (vertexCount + 2);
            std::vector<float> w(n);
            for (float& f : w)
                f = r.Get<u8>() / 255.0f;
            GrClothSetSoftLock(cloth, n, w.data());
        } else if (op == 3) {
            const float centre[3] = {r.Float(), r.Float(), r.Float()}, axis[3] = {r.Float(), r.Float(), r.Float()};
            GrClothAddCollider(cloth, r.Get<u8>() % 4, r.Get<u8>() % 4, centre, axis, r.Float());
        } else if (op == 4) {
            // This may come before any level 1 was set, and may ask for level 2.
            GrClothSetLod(cloth, r.Get<u8>() % 3);
        } else {
            // An update under random transforms, then a draw.
            std::vector<CGrMatrix> transforms(r.Get<u8>() % 6);
            for (CGrMatrix& m : transforms)
                m = RandomMatrix(r);
            // The assign sets the size, 0 to 3, and the loop then overwrites each identity.
            // Simulate is passed a number up to 11, so it can lie beyond this list.
            s_world.assign(r.Get<u8>() % 4, GR_MATRIX_IDENTITY);
            for (CGrMatrix& m : s_world)
                m = RandomMatrix(r);
            // Steps run from 0 to 7 sixtieths of a second, so an update in which no time passes is
            // covered too.
            const float dt = (r.Get<u8>() % 8) / 60.0f;
            const GrVec3 force = {r.Float(), r.Float(), r.Float()};
            c->Simulate(dt, r.Get<u8>() % 12, transforms.data(), (u32)transforms.size(), nullptr, force, r.Float());
            // The counts are asked of the cloth after each update and not taken from the input, so
            // the buffers are exactly as large as the sizes passed to OutputVertices.
            const u32 n = c->GetVertexCount(), ic = c->GetIndexCount();
            std::vector<u8> vb((size_t)n * GrFvfGetSize(c->GetVertexFvf()));
            std::vector<u16> ib(ic);
            u32 transformed = 0;
            c->OutputVertices(n, vb.data(), c->GetVertexFvf(), ic, ib.data(), transforms.data(),
                              (u32)transforms.size(), nullptr, &transformed, 0);
        }
    }
    // The callback table is global state, so it is cleared before the cloth is closed and the next
    // input begins without it.
    GrSetModuleProcs(nullptr);
    HandleClose(cloth);
    return 0;
}
