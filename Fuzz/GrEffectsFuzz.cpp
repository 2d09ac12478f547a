// Particle effects from model files' effect records: a cloud, a lightning effect or a streak is
// created and set up with arguments from the input (ranges, shapes, obstacle types, ramps,
// flipbooks, sources, targets and emitters), then updated with steps from the input and drawn
// with the draw's request flags. Records that cannot be taken must be refused; nothing may crash
// or assert, and every index drawn must lie below the vertex count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Gr/GrTrans.h"
#include "Fuzz/FuzzReader.h"

namespace {

// Braced lists are evaluated left to right, so the first float read becomes the first component;
// the same bytes give the same vector or range.
struct Reader : FuzzReader {
    GrVec3 Vec() { return {Float(), Float(), Float()}; }
    GrRange Range() { return {Float(), Float()}; }
};

// Works for all three effects, since each handle is turned into its dynamic set and the rest goes
// through that interface.
void Draw(void* handle, Reader& r) {
    CIGrDynamicSet* set = GrDynamicSetFromHandle(handle);
    const u32 vertexCount = set->GetVertexCount(), indexCount = set->GetIndexCount();
    // Indices are 16 bits wide and reach 65535 at most, so 65536 vertices is the largest count
    // they can address.
    if (vertexCount > 65536)
        abort();
    // Both buffers have exactly the size the set reports, so a write beyond its own counts leaves
    // the allocation, where a memory checker can see it.
    std::vector<IGrCloud::EffectVertex> vertices(vertexCount);
    std::vector<u16> indices(indexCount);
    CGrMatrix world = GR_MATRIX_IDENTITY;
    if (r.Get<u8>() & 1) {
        for (auto& row : world.m)
            for (float& v : row)
                v = r.Float();
        // The elements were written directly, which leaves the flags as they were for identity;
        // arbitrary values may hold any of these kinds of transform, so all are declared.
        world.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR;
    }
    CGrMatrix view;
    view.SetLookDir({r.Float(), r.Float(), r.Float()}, {0, 0, 1}, {0, 1, 0});
    u32 transformed = 0;
    set->OutputVertices(vertexCount, vertices.data(), set->GetVertexFvf(), indexCount, indices.data(), &world, 1,
                        &view, &transformed, r.Get<u32>());
    // The vector starts zeroed, so an index left unwritten reads as 0. With 4 vertices, 3 passes
    // and 4 aborts; with no vertices, any index at all aborts.
    for (u16 i : indices)
        if (i >= vertexCount)
            abort();
}

void* MakeCloud(Reader& r) {
    HGrCloud c = GrCloudCreate(0, r.Float(), r.Vec(), r.Vec(), r.Float(), r.Range(), 0, nullptr, r.Get<u8>());
    if (!c)
        return nullptr;
    const u32 emitters = r.Get<u8>() % 4;
    for (u32 e = 0; e < emitters; ++e)
        GrCloudAddEmitter(c, r.Get<u8>() % 7, r.Float(), r.Range(), r.Vec(), r.Range(), r.Range(), r.Range(),
                          r.Range());
    // The array sizes match the largest counts passed below: % 5 gives at most 4 ramp entries, % 4
    // at most 3 obstacles. Raise a modulus only together with its arrays.
    float times[4], scales[4], planes[3][4], parameters[3];
    u32 colors[4], types[3];
    // Every entry is filled whatever count is chosen later, so no setter sees uninitialised
    // values. The times are not sorted, and both ramps share them.
    for (u32 i = 0; i < 4; ++i) {
        times[i] = r.Float();
        scales[i] = r.Float();
        colors[i] = r.Get<u32>();
    }
    for (u32 i = 0; i < 3; ++i) {
        for (float& v : planes[i])
            v = r.Float();
        types[i] = r.Get<u8>() % 6;
        parameters[i] = r.Float();
    }
    GrCloudSetColorRamp(c, r.Get<u8>() % 5, times, colors);
    GrCloudSetScaleRamp(c, r.Get<u8>() % 5, times, scales);
    GrCloudSetObstacles(c, r.Get<u8>() % 4, planes, types, parameters);
    if (r.Get<u8>() & 1)
        GrCloudSetFlipbook(c, r.Get<u8>() % 5, r.Get<u8>() % 5, r.Get<u32>(), r.Get<u16>() % 300, r.Float());
    return c;
}

void* MakeLightning(Reader& r) {
    const float lifetime[2] = {r.Float(), r.Float()};
    u32 segments = r.Get<u16>();
    // With the top bit clear the count stays below 64, as 0x0105 (261) gives 5; with it set, a
    // fresh 32-bit value replaces it, so huge counts also reach the create call.
    if (segments & 0x8000)
        segments = r.Get<u32>();
    else
        segments %= 64;
    HGrLightning l = GrLightningCreate(0, lifetime, r.Float(), segments, r.Float(), r.Float(), r.Float(), r.Float(),
                                       r.Get<u8>());
    if (!l)
        return nullptr;
    const u32 targets = r.Get<u8>() % 40, sources = r.Get<u8>() % 5;
    for (u32 t = 0; t < targets; ++t)
        GrLightningAddTarget(l, r.Get<u8>() % 4, r.Range(), r.Vec());
    for (u32 s = 0; s < sources; ++s)
        GrLightningAddSource(l, r.Get<u8>() % 4, r.Float(), r.Range(), r.Vec(), r.Get<u32>());
    float times[3];
    u32 colors[3];
    for (u32 i = 0; i < 3; ++i) {
        times[i] = r.Float();
        colors[i] = r.Get<u32>();
    }
    GrLightningSetColorRamp(l, r.Get<u8>() % 4, times, colors);
    return l;
}

void* MakeStreak(Reader& r) {
    HGrStreak s = GrStreakCreate(0);
    const u32 emitters = r.Get<u8>() % 4;
    for (u32 e = 0; e < emitters; ++e)
        GrStreakAddEmitter(s, r.Float(), r.Float(), r.Float(), r.Get<u8>());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{{data, size}};
    // Seeded from the input before anything is created, so that a replayed input repeats the same
    // random sequence.
    GrRandSeed(r.Get<u32>());
    const u8 kind = r.Get<u8>() % 3;
    void* handle = kind == 0 ? MakeCloud(r) : kind == 1 ? MakeLightning(r) : MakeStreak(r);
    // A refused record leaves no handle, so there is nothing to update or close.
    if (!handle)
        return 0;
    for (u32 step = 0; step < 64 && !r.Done(); ++step) {
        const float dt = r.Float();
        // Bit 0x40 draws for every kind; the other bits depend on the kind. For a cloud, 0xC5
        // enables the first and third entries, stops it after the update, then draws.
        const u8 op = r.Get<u8>();
        if (kind == 0) {
            // The world transform outlives the step, so without the reset the translations would
            // add up.
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, r.Vec());
            // Four values are possible but at most three emitters were added, so the index can
            // name one that does not exist.
            const u32 emitter = r.Get<u8>() % 4;
            GrCloudSetEmitterTransform((HGrCloud)handle, emitter);
            // Enabled entries are nonzero rather than 1: op 5 gives 1, 0, 4.
            const u32 enabled[3] = {op & 1u, op & 2u, op & 4u};
            GrCloudUpdate((HGrCloud)handle, dt, 3, enabled);
            // The loop goes on after a stop, so later steps update and draw a stopped cloud too.
            if (op & 0x80)
                GrCloudStop((HGrCloud)handle);
        } else if (kind == 1) {
            if (op & 1)
                GrLightningSetSource((HGrLightning)handle, r.Get<u8>() % 5, r.Get<u8>() % 4, r.Float(), r.Range(),
                                     r.Vec(), r.Get<u32>());
            if (op & 2)
                GrLightningSetTarget((HGrLightning)handle, r.Get<u8>() % 40, r.Get<u8>() % 4, r.Range(), r.Vec());
            GrLightningUpdate((HGrLightning)handle, dt, r.Get<u32>(), r.Get<u32>());
        } else {
            const u32 emitter = r.Get<u8>() % 4;
            GrStreakSetEmitterColor((HGrStreak)handle, emitter, r.Get<u32>());
            GrStreakUpdateEmitter((HGrStreak)handle, emitter, dt, r.Vec(), r.Vec(), r.Vec(), r.Vec());
            // Follows the emitter update, so that a draw in this step comes after the bounds are
            // refreshed.
            GrStreakUpdateBounds((HGrStreak)handle);
        }
        if (op & 0x40)
            Draw(handle, r);
    }
    HandleClose(handle);
    return 0;
}
