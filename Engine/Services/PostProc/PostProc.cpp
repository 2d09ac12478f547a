// The machinery under post-processing: the render targets (back-buffer and quarter size, made
// on set-up, remade on a resize, revalidated after a device reset), the cached full-screen pass
// models, and the passes, each one model of the unit square (or a 40 x 40 grid of it) drawn
// from one target into another with its shader constants set.
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Services/PostProc/PostProcInt.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"

namespace {

constexpr u32 GRID_SIDE = 40;
constexpr u32 PASS_SLOTS = 13;
constexpr u32 PASS_MATERIAL_FLAGS = 0x3E0;
constexpr u32 RENDER_MODE_PASS = 1;
constexpr u32 RESET_COUNT_NONE = 0xFFFFFFFF;

// Pass-model slots.
enum : u32 {
    // A slot caches one model, so passes that share a slot with different materials, as the bloom
    // variants do here, swap its material whenever they alternate.
    SLOT_COMBINE = 0,
    SLOT_DISTORT = 1,
    SLOT_BLUR_H = 2,
    SLOT_BLUR_V = 3,
    SLOT_COPY = 6,
    SLOT_DOWNSAMPLE = 8,
    SLOT_MOTION_BLUR = 10,
};

// Shader constants, in the order they are looked up.
enum : u32 {
    CONST_BLOOM_AMOUNT,
    CONST_BLUR_PARAMS,
    CONST_DISTORT_AFT,
    CONST_MOTION_BLUR,
    CONST_LEVELS,
    CONST_SATURATION,
    CONST_SCREEN_DIMS_INV,
    CONST_TINT_COLOR,
    CONST_TINT_COLOR_COMP,
    CONST_TRANSFER_AMOUNT,
    CONSTS,
};
// Must stay in the order of the enum above, since PostProcSetup pairs names with ids by index.
constexpr const char* CONST_NAMES[CONSTS] = {
    "BloomAmount", "BlurParams",        "DistortAFT",          "MotionBlur",           "Levels",
    "PostProcSaturation", "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};

struct RenderTargets {
    // Once set, PrepareTargets gives up at once until PostProcSetup clears it.
    u32 failed = 0;
    // The back-buffer size the targets were last made for; zeros keep PrepareTargets from taking
    // its short way out.
    Coord2u dims = {0, 0};
    HGrTexture targets[POSTPROC_TARGETS] = {};
    u32 resetCount = RESET_COUNT_NONE;
    u32 createFlags = 0;
    // The scene target holds no finished scene yet (made, remade or revalidated).
    bool sceneFresh = true;

    Coord2u GetDims(u32 index) const {
        // Integer division rounds down: 1366 x 768 gives 341 x 192.
        if (index == POSTPROC_TARGET_QUARTER_A || index == POSTPROC_TARGET_QUARTER_B)
            return {dims.x / 4, dims.y / 4};
        return dims;
    }
};

struct PassSlot {
    // Kept only to tell by address whether the slot's material came from the same file data; it is
    // not read through.
    const void* bytes = nullptr;
    HGrModel model = nullptr;
    bool grid = false;
    // Remembered for comparison only; the slot does not close them.
    HGrTexture textures[2] = {};
};

struct PassModels {
    HGrGeoset square = nullptr;
    HGrGeoset grid = nullptr;
    PassSlot slots[PASS_SLOTS];
};

RenderTargets s_renderTargets;
// Null stands for the back buffer, which is why that target's entry in the targets array is null
// as well.
HGrTexture s_activeRenderTarget = nullptr;
PassModels s_passModels;
u32 s_constIds[CONSTS] = {};

// ---- Targets ------------------------------------------------------------------------------

void MakeCurrent(HGrTexture texture, bool depth) {
    // Compares the texture alone, so the depth argument counts only when the target really
    // changes.
    if (texture == s_activeRenderTarget)
        return;
    // Flushed while the old target is still bound, so that queued work does not land in the new
    // one.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, depth);
    s_activeRenderTarget = texture;
}

void MakeTargetCurrent(u32 index, bool depth) {
    ASSERT(index < POSTPROC_TARGETS);
    MakeCurrent(s_renderTargets.targets[index], depth);
}

// Also forgets the create flags, so after this only a PostProcSetup with flags makes targets
// again.
void ReleaseTargets() {
    s_renderTargets.dims = {0, 0};
    s_renderTargets.createFlags = 0;
    for (HGrTexture& t : s_renderTargets.targets) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    s_renderTargets.sceneFresh = true;
}

// Draws into every target once; the first failure stops the walk.
bool ValidateTargets() {
    static constexpr u32 ORDER[4] = {POSTPROC_TARGET_SCENE, POSTPROC_TARGET_SPARE, POSTPROC_TARGET_QUARTER_A,
                                     POSTPROC_TARGET_QUARTER_B};
    bool ok = true;
    for (u32 index : ORDER) {
        HGrTexture t = s_renderTargets.targets[index];
        if (!t)
            continue;
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, t, false);
        // The result of this flush is the test: it tells whether the target just bound could be
        // drawn into.
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
    }
    // The back buffer is bound again however the walk ended, and the record is set to match,
    // because the loop went round MakeCurrent.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = nullptr;
    // Set even on success, so the scene counts as missing until SceneTargetFilled is called.
    s_renderTargets.sceneFresh = true;
    return ok;
}

// The passes draw through the scene target and both quarters.
u32 HavePassTargets() {
    // The spare target is not required. A target that was never asked for gives 0 here without
    // counting as a failure.
    const RenderTargets& r = s_renderTargets;
    return r.targets[POSTPROC_TARGET_SCENE] && r.targets[POSTPROC_TARGET_QUARTER_A] &&
                   r.targets[POSTPROC_TARGET_QUARTER_B]
               ? 1
               : 0;
}

// Returns 1 when the passes can run. An unchanged size and reset count cost only the comparison;
// an unchanged size after a reset costs one validation; a new size, or a failed validation, goes
// on to make or resize the targets.
u32 PrepareTargets() {
    RenderTargets& r = s_renderTargets;
    if (r.failed)
        return 0;
    const u32 resetCount = GrDeviceGetResetCount(nullptr);
    const Coord2u dims = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    // Targets made for these dims: good until a reset, then drawn into once to be sure.
    if (dims.x == r.dims.x && dims.y == r.dims.y && dims.x && dims.y) {
        if (resetCount == r.resetCount)
            return HavePassTargets();
        if (ValidateTargets()) {
            // Read again after the validation, so that a reset during it is taken into account.
            r.resetCount = GrDeviceGetResetCount(nullptr);
            return HavePassTargets();
        }
    }
    r.dims = dims;
    r.resetCount = resetCount;
    // A zero size is not a failure: existing targets are kept, and a later call with a real size
    // resizes them.
    if (!dims.x || !dims.y)
        return 0;
    r.targets[POSTPROC_TARGET_BACK_BUFFER] = nullptr;
    static constexpr struct {
        u32 flag, index;
    } ORDER[4] = {{POSTPROC_CREATE_SCENE, POSTPROC_TARGET_SCENE},
                  {POSTPROC_CREATE_SPARE, POSTPROC_TARGET_SPARE},
                  {POSTPROC_CREATE_QUARTER_A, POSTPROC_TARGET_QUARTER_A},
                  {POSTPROC_CREATE_QUARTER_B, POSTPROC_TARGET_QUARTER_B}};
    for (const auto& o : ORDER) {
        if (!(r.createFlags & o.flag))
            continue;
        const Coord2u d = r.GetDims(o.index);
        // Resizing keeps the handle, so pass models cached for this texture still match in
        // GetPassModel.
        if (r.targets[o.index])
            GrTextureResizeRenderTarget(r.targets[o.index], d, GR_FORMAT_XRGB8888);
        else
            r.targets[o.index] = GrTextureCreateRenderTargetEx(d, GR_FORMAT_XRGB8888, true);
    }
    if (ValidateTargets()) {
        GrDeviceReset(nullptr);
        // Read after GrDeviceReset, so that this reset is not taken for a new one on the next
        // call.
        r.resetCount = GrDeviceGetResetCount(nullptr);
        return HavePassTargets();
    }
    LogMsg(2, "Post-processing: the render targets cannot be drawn into; passes are off until set up again.");
    // Set so that later calls do not repeat the attempt and the log message every time.
    r.failed = 1;
    ReleaseTargets();
    return 0;
}

// ---- Pass models --------------------------------------------------------------------------

HGrGeoset BuildSquare() {
    static const float VERTICES[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Both triangles wind the same way and share the diagonal from corner 1 to corner 2.
    static const u16 INDICES[6] = {0, 1, 2, 2, 1, 3};
    return GrModules().geosetCreate(4, GR_FVF_POSITION, VERTICES, 6, INDICES, GR_GEOSET_COPY);
}

HGrGeoset BuildGrid() {
    std::vector<float> vertices;
    vertices.reserve(GRID_SIDE * GRID_SIDE * 3);
    for (u32 r = 0; r < GRID_SIDE; ++r)
        for (u32 c = 0; c < GRID_SIDE; ++c) {
            // Divided by 39, not 40, so that the last column and row land exactly on 1 and the
            // grid covers the same square as BuildSquare.
            vertices.push_back((float)c / (float)(GRID_SIDE - 1));
            vertices.push_back((float)r / (float)(GRID_SIDE - 1));
            vertices.push_back(0);
        }
    std::vector<u16> indices;
    indices.reserve((GRID_SIDE - 1) * (GRID_SIDE - 1) * 6);
    for (u32 r = 0; r + 1 < GRID_SIDE; ++r)
        for (u32 c = 0; c + 1 < GRID_SIDE; ++c) {
            // The highest index is 40 * 40 - 1 = 1599, which fits a u16; the 39 x 39 squares take
            // 9126 indices.
            const u16 a = (u16)(r * GRID_SIDE + c);
            const u16 tri[6] = {a, (u16)(a + 1), (u16)(a + GRID_SIDE), (u16)(a + GRID_SIDE), (u16)(a + 1),
                                (u16)(a + GRID_SIDE + 1)};
            indices.insert(indices.end(), tri, tri + 6);
        }
    return GrModules().geosetCreate(GRID_SIDE * GRID_SIDE, GR_FVF_POSITION, vertices.data(), (u32)indices.size(),
                                    indices.data(), GR_GEOSET_COPY);
}

// Returns the slot's model, doing as little as it can: nothing when data, geometry and textures
// match, a new material when only the geometry matches, and a new model otherwise. At most two
// textures are supported, as the slot remembers two. The slot keeps ownership of the model, and
// the result is null when it could not be created.
HGrModel GetPassModel(u32 slot, u32 material, u32 texCount, const HGrTexture* textures, bool grid) {
    ASSERT(slot < PASS_SLOTS);
    ASSERTMSG(texCount, "texCount");
    PassModels& p = s_passModels;
    HGrGeoset& geometry = grid ? p.grid : p.square;
    if (!geometry)
        geometry = grid ? BuildGrid() : BuildSquare();
    const PostProcMaterialFile& file = PostProcGetMaterialFile(material);
    PassSlot& s = p.slots[slot];
    if (s.model && s.bytes == file.data && s.grid == grid && s.textures[0] == textures[0] &&
        (texCount < 2 || s.textures[1] == textures[1]))
        return s.model;
    HGrMaterial mat =
        GrMaterialCreateFromData(file.bytes, file.data, texCount, textures, 0, nullptr, PASS_MATERIAL_FLAGS);
    if (s.model && s.grid == grid) {
        GrModelSetMaterialAll(s.model, mat);
    } else {
        HandleCloseSafe(s.model);
        const void* geo = geometry;
        s.model = GrModules().modelCreate(1, &geo, &mat, nullptr, nullptr, nullptr, nullptr);
        if (s.model) {
            // Identity transforms are loaded before the model's transform and view are set, so the
            // order matters. They are not restored here, so later drawing must load its own.
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
            GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
            GrModelSetTransform(s.model, 0);
            GrModelSetView(s.model);
        }
    }
    // The slot keeps no material handle, so this one is closed whichever branch ran.
    HandleCloseSafe(mat);
    // Recorded even when no model was made; the null model still fails the test above, so the next
    // call tries again.
    s.bytes = file.data;
    s.grid = grid;
    s.textures[0] = textures[0];
    s.textures[1] = texCount > 1 ? textures[1] : nullptr;
    return s.model;
}

void ReleaseModels() {
    PassModels& p = s_passModels;
    HandleCloseSafe(p.square);
    HandleCloseSafe(p.grid);
    p.square = p.grid = nullptr;
    for (PassSlot& s : p.slots) {
        HandleCloseSafe(s.model);
        // Back to an empty slot; GetPassModel builds the geometry and model again on demand.
        s = PassSlot{};
    }
}

// ---- Passes -------------------------------------------------------------------------------

void SetConstant(u32 which, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_constIds[which], v);
}

void SetConstant(u32 which, float value) {
    SetConstant(which, value, value, value, value);
}

float Scaled(float value) {
    // Maps 0 to 0.008, 0.5 to 0.498 and 1 to 0.988, so the ends of the range are never sent
    // exactly.
    return value * 0.98f + 0.008f;
}

// Every shader pass ends up here, with its constants already set. Sources are target indices, at
// most two, and the back buffer cannot be one because it has no texture. Without a model nothing
// is drawn, but dest still becomes current.
void Draw(u32 slot, u32 material, u32 texCount, const u32* sources, u32 dest, bool grid = false) {
    HGrTexture textures[2] = {};
    for (u32 i = 0; i < texCount; ++i)
        textures[i] = s_renderTargets.targets[sources[i]];
    HGrModel model = GetPassModel(slot, material, texCount, textures, grid);
    MakeTargetCurrent(dest, dest == POSTPROC_TARGET_BACK_BUFFER);
    if (model) {
        const void* models[1] = {model};
        GrDeviceRenderModels(nullptr, 1, models, RENDER_MODE_PASS);
    }
    // Sends the pass out before the next one changes the constants or reads dest as its source.
    GrDeviceFlush(nullptr);
}

void SetDimsInv(u32 which, u32 target) {
    const Coord2u d = s_renderTargets.GetDims(target);
    SetConstant(which, 1.0f / (float)d.x, 1.0f / (float)d.y, 0, which == CONST_BLUR_PARAMS ? 1.0f : 0.0f);
}

void SetGrade(float tint, float saturation, const float color[3]) {
    SetConstant(CONST_SATURATION, Scaled(saturation));
    SetConstant(CONST_TINT_COLOR, color[0], color[1], color[2], tint);
    // The complement of the tint colour: (1, 0.5, 0) is sent as (0, 0.5, 1), with the same tint
    // strength in w.
    SetConstant(CONST_TINT_COLOR_COMP, 1 - color[0], 1 - color[1], 1 - color[2], tint);
}

void Blur(u32 slot, u32 material, u32 source, u32 dest, float weight) {
    // The texel size comes from the source, since that is the texture being sampled; a 320 x 180
    // quarter gives 1/320 and 1/180.
    const Coord2u d = s_renderTargets.GetDims(source);
    SetConstant(CONST_BLUR_PARAMS, 1.0f / (float)d.x, 1.0f / (float)d.y, 0, weight);
    Draw(slot, material, 1, &source, dest);
}

void Combine(u32 material, u32 source, u32 blur, u32 dest, bool grid = false) {
    const u32 sources[2] = {source, blur};
    // The grid has a slot of its own, because a change of geometry in a shared slot would rebuild
    // the model instead of only swapping its material. The texture order is fixed: source first,
    // blur second.
    Draw(grid ? SLOT_DISTORT : SLOT_COMBINE, material, 2, sources, dest, grid);
}

}  // namespace

namespace IPostProc {

// All zeros until PrepareTargets has seen a size, and again after a release.
Coord2u GetDims(u32 index) {
    ASSERT(index < POSTPROC_TARGETS);
    return s_renderTargets.GetDims(index);
}

void BindTarget(u32 index, u32 clearFlags, u32 color) {
    MakeTargetCurrent(index, (clearFlags & GR_CLEAR_DEPTH) || index == POSTPROC_TARGET_BACK_BUFFER);
    GrDeviceClear(nullptr, clearFlags, &color);
}

// Leaves the target bound; RestoreTarget goes back to the back buffer.
void RenderScene(u32 index, const PostProcModelArray* models) {
    MakeTargetCurrent(index, true);
    GrDeviceRenderModels(nullptr, models->Count(), reinterpret_cast<const void* const*>(models->Ptr()), 0);
}

// Must be called before the next PostProcEnsureTargets, which asserts that no target is current.
void RestoreTarget() {
    if (!s_activeRenderTarget)
        return;
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = nullptr;
}

void PassMotionBlur(u32 source, u32 dest, float amount, float zoom) {
    // Describes a centred span of the unit square: zoom 1.1 gives start 0.05 and length 0.9,
    // leaving 0.05 on either side, and zoom 1 gives the whole square.
    SetConstant(CONST_MOTION_BLUR, (zoom - 1) / 2, 2 - zoom, 0, amount);
    Draw(SLOT_MOTION_BLUR, POSTPROC_MAT_MOTION_BLUR, 1, &source, dest);
}

void PassBlurH(u32 source, u32 dest, float weight) {
    Blur(SLOT_BLUR_H, POSTPROC_MAT_BLUR_H, source, dest, weight);
}

void PassBlurV(u32 source, u32 dest, float weight) {
    Blur(SLOT_BLUR_V, POSTPROC_MAT_BLUR_V, source, dest, weight);
}

void PassBloom(u32 source, u32 blur, u32 dest, float bloom) {
    SetConstant(CONST_BLOOM_AMOUNT, Scaled(bloom));
    Combine(POSTPROC_MAT_BLOOM, source, blur, dest);
}

void PassBloomScreen(u32 source, u32 blur, u32 dest, float bloom) {
    SetConstant(CONST_BLOOM_AMOUNT, Scaled(bloom));
    Combine(POSTPROC_MAT_BLOOM_SCREEN, source, blur, dest);
}

void PassBloomGrade(u32 source, u32 blur, u32 dest, float bloom, float saturation) {
    SetConstant(CONST_BLOOM_AMOUNT, Scaled(bloom));
    SetConstant(CONST_SATURATION, Scaled(saturation));
    Combine(POSTPROC_MAT_BLOOM_GRADE, source, blur, dest);
}

void PassBloomTint(u32 source, u32 blur, u32 dest, float bloom, float tint, float saturation, const float color[3]) {
    SetConstant(CONST_BLOOM_AMOUNT, Scaled(bloom));
    SetGrade(tint, saturation, color);
    Combine(POSTPROC_MAT_BLOOM_TINT, source, blur, dest);
}

void PassDistort(u32 source, u32 blur, u32 dest, float bloom, float tint, float saturation, const float color[3],
                 float amplitude, float frequency, float phase) {
    SetConstant(CONST_BLOOM_AMOUNT, Scaled(bloom));
    SetGrade(tint, saturation, color);
    // The frequency is sent times pi, so 2 goes over as about 6.283.
    SetConstant(CONST_DISTORT_AFT, amplitude, frequency * 3.14159265f, phase, 0);
    Combine(POSTPROC_MAT_DISTORT, source, blur, dest, true);
}

void PassCopy(u32 source, u32 dest) {
    // The back buffer has no texture to draw from, so the device copies it straight into dest.
    // That copy does not scale, so a quarter target is refused.
    if (source == POSTPROC_TARGET_BACK_BUFFER) {
        const Coord2u s = s_renderTargets.GetDims(source), d = s_renderTargets.GetDims(dest);
        ASSERTMSG(s.x == d.x && s.y == d.y, "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        GrDeviceFlush(nullptr);
        GrDeviceCopyToTexture(nullptr, s_renderTargets.targets[dest]);
        return;
    }
    SetDimsInv(CONST_SCREEN_DIMS_INV, source);
    Draw(SLOT_COPY, POSTPROC_MAT_COPY, 1, &source, dest);
}

void PassDownsample(u32 source, u32 dest) {
    // The source's size, not that of the smaller dest, because the source is what gets sampled.
    SetDimsInv(CONST_SCREEN_DIMS_INV, source);
    Draw(SLOT_DOWNSAMPLE, POSTPROC_MAT_DOWNSAMPLE, 1, &source, dest);
}

void SceneTargetFilled() {
    // The passes do not do this themselves, so whoever fills the scene target must call it.
    s_renderTargets.sceneFresh = false;
}

}  // namespace IPostProc

void PostProcSetup(u32 flags) {
    if (!s_passModels.square)
        s_passModels.square = BuildSquare();
    // Flags add up over several calls, so separate users can each ask for the targets they need.
    s_renderTargets.createFlags |= flags;
    // Gives targets that failed earlier another try.
    s_renderTargets.failed = 0;
    PrepareTargets();
    for (u32 i = 0; i < CONSTS; ++i)
        s_constIds[i] = GrMatConstGet(CONST_NAMES[i]);
}

u32 PostProcEnsureTargets() {
    ASSERTMSG(!s_activeRenderTarget, "!s_activeRenderTarget");
    return PrepareTargets();
}

HGrTexture PostProcGetTarget(u32 index) {
    ASSERT(index < POSTPROC_TARGETS);
    // The handle stays owned here and is closed by ReleaseTargets; it is null for the back buffer
    // and for targets not made.
    return s_renderTargets.targets[index];
}

bool PostProcSceneTargetIsFresh() {
    return s_renderTargets.sceneFresh;
}

void PostProcRelease() {
    // The models go first, as their materials were created with the target textures.
    ReleaseModels();
    ReleaseTargets();
    s_renderTargets.resetCount = RESET_COUNT_NONE;
    s_activeRenderTarget = nullptr;
}
