// Impostors: registration and target sets, the eight viewing angles, picture sizes and cameras,
// pictures in rectangles of the shared sheets, the per-frame decision and cross-fade, the quad's
// pose, and the cache that keeps the most used pictures.
#include "Engine/Model/MdlImpostor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"

namespace {

constexpr float CAMERA_SPREAD = 0.9659258f;  // cos 15 degrees
// Up is negative z, so the drop and the height are subtracted: the camera looks at a point 76
// above the model's origin and stands 129.4 above that point. With an impostor distance of 500 it
// is 483 away horizontally and looks down at 15 degrees.
constexpr float CAMERA_LOOK_DROP = 76.0f;
constexpr float CAMERA_HEIGHT = 129.4f;
// In fractions of the sheet, taken off each side of a picture's rectangle when a quad is mapped
// onto it.
constexpr float RECT_INSET = 0.006f;
constexpr i32 RECHECK_TICKS = 50000;
constexpr u32 PICTURE_SEQUENCE = 0x8985FC36;
constexpr u32 PICTURE_CREATE_FLAGS = 0x36;  // no impostor, no sounds, full detail, textures ready
constexpr u32 CAPS_EFFECT2 = 0x8000;
constexpr u32 QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr u32 QUAD_SORT_GROUP = 3;
constexpr u32 QUAD_TAG = 0xC0000000;
constexpr u32 MATERIALS_READY = 0x20;
// PictureSize gives no side below this, so a sheet that cannot take a 32 by 32 square cannot take
// any picture.
constexpr u32 SMALL_PICTURE = 32;

// The picture cameras' horizontal directions, angle i at -22.5 - 45 i degrees (wrapping), times
// cos 15 degrees.
constexpr float ANGLE_DIRS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

// One viewing angle of a set. Size and camera are fixed when the set is made; texture, rectangle
// and material come and go with the picture. hasPicture turns true in AllocatePicture, before
// RenderPicture supplies mtl.
struct Target {
    float camera[3] = {};
    i32 lastUse = 0;
    // Counts uses at the clock value lastUse; the first use at a new value starts again from 0.
    u32 useCount = 0;
    u32 width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;
    bool hasPicture = false;
    float rect[4] = {};  // uMin, vMin, uMax, vMax
    u32 largestFade = 0;
};

// Pictures shared by models with the same geometry, skeleton, creation parameter and facing
// sector. A slot is free when users is 0.
struct TargetSet {
    CModelGeometry* geom = nullptr;  // both held while the set lives
    CModelSkeleton* skel = nullptr;
    u32 facing = 0;
    u32 param = 0;
    bool binaryOnly = false;
    u32 users = 0;
    // Placement of the model that created the set; later users share the pictures drawn from it.
    float position[3] = {};
    float direction[3] = {};
    // The view rectangle on the plane at distance depth from the camera.
    float proj[4] = {};  // min x, min y, max x, max y
    float depth = 0;
    Target targets[MODEL_IMPOSTOR_ANGLES];
};

// One registered model. quad is null if its creation was refused or after a shutdown, and the next
// decision or placement that needs it tries again.
struct Record {
    HGrModel quad = nullptr;
    HGrMaterial current = nullptr;
    u32 alpha = 0xFFFFFFFF;  // none set yet
    u32 set = 0;
    float position[3] = {};
    i32 lastClock = -1;
    // -1 until the first decision, then from 0 (model only) to IMPOSTOR_FADE_MAX (quad only).
    i32 fade = -1;
    float tiltA[4] = {0, 0, 0, 1}, tiltB[4] = {0, 0, 0, 1};
    bool live = false;
};

// Ids are indices into records and sets, and released slots are reused. Growing either vector can
// move its elements, so do not keep a Record or TargetSet reference across a call that may add
// one.
struct Manager {
    bool enabled = false;
    // Set when a picture takes sheet space; tells ImpostorTick that the sheets need another look.
    bool dirty = false;
    // A sheet is in one list at a time, and allocation searches freeSheets only.
    std::vector<HGrTextureSheet> freeSheets, fullSheets;
    std::vector<Record> records{1};  // 0: none
    std::vector<TargetSet> sets{1};  // 0: none
    std::vector<u32> freeRecords, freeSets;
    HGrTexture dummyTex = nullptr;
    HGrMaterial dummyMtl = nullptr;
    u32 resetCount = 0;
    i32 lastRecheck = 0;
    ImpostorStats stats;
};
Manager s_imp;

Record& Rec(u32 id) {
    ASSERTMSG(id != 0 && id < s_imp.records.size() && s_imp.records[id].live, "impostorId");
    return s_imp.records[id];
}
TargetSet& Set(u32 id) {
    ASSERTMSG(id != 0 && id < s_imp.sets.size() && s_imp.sets[id].users, "targetId");
    return s_imp.sets[id];
}

u32 Caps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// A zero vector, or one with a NaN, gives (0, 1) instead of dividing by a useless length.
void Normalise2(float x, float y, float out[2]) {
    const float len = std::sqrt(x * x + y * y);
    if (!(len > 0.0f)) {
        out[0] = 0.0f;
        out[1] = 1.0f;
        return;
    }
    out[0] = x / len;
    out[1] = y / len;
}

// ---- Materials and quads ----------------------------------------------------------------------

// A one-texture material that shows the texture with its alpha blended, through texture
// transform 0 (a picture's texture lies over its whole sheet: the transform the decision sets
// maps the quad onto the picture's rectangle), its alpha scaled by the quad's colour, whose
// alpha is the cross-fade's (operation argument 2: the constant).
HGrMaterial PictureMaterial(HGrTexture texture) {
    const u32 op = 7, argA = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_ALPHA_CONSTANT | 0x2;
    return ModelMaterialCreate(1, &texture, &op, &argA, nullptr, nullptr, 0x80, 0);
}

// Made on first demand and kept until shutdown. Returns null when the texture or material cannot
// be made, and the next call tries again.
HGrMaterial DummyMaterial() {
    if (s_imp.dummyMtl)
        return s_imp.dummyMtl;
    if (!s_imp.dummyTex)
        s_imp.dummyTex = GrTextureCreateSolidColor(0xFFFFFFFF);
    s_imp.dummyMtl = s_imp.dummyTex ? PictureMaterial(s_imp.dummyTex) : nullptr;
    return s_imp.dummyMtl;
}

// Builds a flat quad in the xz plane from the set's projection, so r.set must be filled in first.
// The quad starts with the dummy material; ImpostorDecide puts the picture on it.
void CreateQuad(Record& r) {
    const TargetSet& s = Set(r.set);
    const float radius = s.skel->m_cylinders[0][0], t = s.skel->m_cylinders[0][1],
                b = s.skel->m_cylinders[0][2];
    (void)radius;
    // Scales the rectangle from the plane at depth to the camera's horizontal distance from the
    // model. A distance of 500 and a depth of 600 give 483 / 600, about 0.8.
    const float k = s.skel->m_impostorDistance * CAMERA_SPREAD / s.depth;
    const float x0 = k * s.proj[0], x1 = k * s.proj[2];
    // Centres the quad on the middle of the cylinder's height: t = 80 and b = 0 give m = -40.
    const float m = -(t + b) / 2.0f, h = k * (s.proj[3] - s.proj[1]) / 2.0f;
    const float vertices[4][5] = {
        {x0, 0, m - h, 1, 1}, {x1, 0, m - h, 0, 1}, {x0, 0, m + h, 1, 0}, {x1, 0, m + h, 0, 0}};
    const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, QUAD_FVF, vertices, 6, indices, 0);
    HGrMaterial mtl = DummyMaterial();
    // On a refusal r.quad stays null, which ImpostorDecide answers with 0 so that the model is
    // drawn instead.
    if (!geoset || !mtl) {
        HandleCloseSafe(geoset);
        LogMsg(2, "Model: an impostor's quad was refused");
        return;
    }
    const void* geometry = geoset;
    r.quad = GrModules().modelCreate(1, &geometry, &mtl, nullptr, nullptr, nullptr, nullptr);
    HandleClose(geoset);
    if (!r.quad) {
        LogMsg(2, "Model: an impostor's quad was refused");
        return;
    }
    r.current = mtl;
    GrModelSetSortGroup(r.quad, QUAD_SORT_GROUP);
    GrModelSetTag(r.quad, ExtractArchiveFileId(s.skel->m_name.c_str()) | QUAD_TAG);
}

// ---- Sheets and pictures ------------------------------------------------------------------------

bool HasRoom(HGrTextureSheet sheet, u32 w, u32 h) {
    return GrTextureSheetCanFit(sheet, Coord2u{w, h});
}

bool AnyRoom(u32 w, u32 h) {
    // Asks with the real size, as a sheet in the free list may take a 32 by 32 picture and still
    // refuse 64 by 64.
    for (HGrTextureSheet sheet : s_imp.freeSheets)
        if (HasRoom(sheet, w, h))
            return true;
    return false;
}

// Full sheets that have room again go back to the free list.
void RecheckFull() {
    auto& full = s_imp.fullSheets;
    // No increment after an erase, because the next sheet slides into slot i.
    for (size_t i = 0; i < full.size();) {
        if (HasRoom(full[i], SMALL_PICTURE, SMALL_PICTURE)) {
            s_imp.freeSheets.push_back(full[i]);
            full.erase(full.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
}
// Free sheets without room go to the full list.
void RecheckFree() {
    auto& free = s_imp.freeSheets;
    for (size_t i = 0; i < free.size();) {
        if (!HasRoom(free[i], SMALL_PICTURE, SMALL_PICTURE)) {
            s_imp.fullSheets.push_back(free[i]);
            free.erase(free.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
}

// Allocating and freeing must hit the same counter, which holds because a target's size stays
// fixed while its set lives. A 64 by 32 picture counts as large.
u32& SizeCounter(const Target& t) {
    if (t.width == 32 && t.height == 32)
        return s_imp.stats.small;
    if (t.width == 64 || t.height == 64)
        return s_imp.stats.large;
    return s_imp.stats.other;
}

// Reserves space only: the target has no material until RenderPicture runs. Returns false, leaving
// the target unchanged, if no free sheet can take it.
bool AllocatePicture(u32 setId, u32 angle) {
    Target& t = Set(setId).targets[angle];
    ASSERTMSG(!t.hasPicture && !t.renderTarget, "!impostor->renderTarget");
    for (HGrTextureSheet sheet : s_imp.freeSheets) {
        Rect2u rect;
        if (HGrTexture tex = GrTextureSheetGetTexture(sheet, Coord2u{t.width, t.height}, &rect)) {
            const float size = (float)IMPOSTOR_SHEET_SIZE;
            // Pixels become fractions of the sheet: on a sheet 256 wide, 64 to 128 would be 0.25
            // to 0.5.
            t.rect[0] = (float)rect.x0 / size;
            t.rect[1] = (float)rect.y0 / size;
            t.rect[2] = (float)rect.x1 / size;
            t.rect[3] = (float)rect.y1 / size;
            t.renderTarget = tex;
            t.hasPicture = true;
            ++SizeCounter(t);
            ++s_imp.stats.pictures;
            s_imp.dirty = true;
            return true;
        }
    }
    return false;
}

// Indexes the set directly, since ReleaseSet calls this when users is already 0 and Set would
// assert.
void FreePicture(u32 setId, u32 angle) {
    Target& t = s_imp.sets[setId].targets[angle];
    ASSERTMSG(t.renderTarget && s_imp.stats.pictures, "s_perfCounts[IMP_COUNTER_TARGETS]");
    HGrMaterial dummy = DummyMaterial();
    // The set's quads go back to the dummy material, even one showing another angle; its next
    // decision restores the right picture. This must precede the closing of the handles, as the
    // freed space may soon hold another model's picture.
    for (Record& r : s_imp.records)
        if (r.live && r.set == setId && r.quad && r.current != dummy && dummy) {
            GrModelSetMaterialAll(r.quad, dummy);
            r.current = dummy;
        }
    HandleCloseSafe(t.mtl);
    HandleCloseSafe(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.hasPicture = false;
    t.useCount = 0;
    --SizeCounter(t);
    --s_imp.stats.pictures;
}

// Draws the set's model from the angle's camera into the picture's rectangle, and makes the
// picture's material.
void RenderPicture(u32 setId, u32 angle) {
    TargetSet& s = Set(setId);
    Target& t = s.targets[angle];
    ASSERTMSG(t.hasPicture && t.renderTarget, "tex");
    // The temporary model stands where the set's first model stood, and is disposed of through its
    // handle below.
    CModel* temp = new CModel(s.skel, s.geom, PICTURE_CREATE_FLAGS | (s.param ? 0x40 : 0), s.position);
    HModel handle = (HModel)HandleCreate(temp, "HModel", MODEL_HANDLE_KEY);
    ASSERTMSG(handle, "HModel");
    ModelBuild(temp);
    temp->m_place.forward = {s.direction[0], s.direction[1], s.direction[2]};
    temp->m_flags |= 0x4020000;
    ModelSeqPlayById(temp, PICTURE_SEQUENCE, 0x2);

    // The scene's own camera must come back afterwards, so both pushes are matched by pops outside
    // the drawing branch, even when the list is empty.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, GrRectF{s.proj[0], s.proj[1], s.proj[2], s.proj[3]},
                           s.depth);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{t.camera[0], t.camera[1], t.camera[2]},
                      GrVec3{s.position[0], s.position[1], s.position[2] - CAMERA_LOOK_DROP},
                      GrVec3{0, 0, -1});

    TArray<HGrModel> list;
    ModelUpdate(handle, 0.0f, &list, 0);
    if (list.Count() > 0) {
        GrModelSetViews(list.Count(), list.Ptr());
        GrDeviceSetRenderTarget(nullptr, t.renderTarget, true);
        // Without this the scene's current haze would be drawn into a picture that is reused
        // later.
        GrDevicePushHaze(nullptr);
        const u32 black = 0;
        GrDeviceSetHaze(nullptr, &black, 0.0f, 0.0f);
        const u32 debugMode = GrDeviceGetDebugMode(nullptr);
        if (debugMode != 1)
            GrDeviceSetDebugMode(nullptr, 0);
        // Restricts drawing to this picture's rectangle, because the render target is a sheet
        // shared with other pictures.
        GrDeviceSetViewport(nullptr, t.rect);
        // The clear colour is 0 in its alpha too, so the area round the model stays transparent
        // when the quad is blended.
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        const bool effect2 = (Caps() & CAPS_EFFECT2) != 0;
        auto draw = [&] {
            GrDeviceRenderModels(nullptr, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
            GrDeviceFlush(nullptr);
        };
        // Geometry without layered materials takes one pass, with the effect already added where
        // the device offers it. Otherwise a plain pass comes first and the effect is added for a
        // second pass over it, so the order of adding and drawing matters.
        if (s.binaryOnly) {
            if (effect2)
                ModelAddEffect(handle, MODEL_KEY_EFFECT2);
            draw();
        } else {
            draw();
            if (effect2) {
                ModelAddEffect(handle, MODEL_KEY_EFFECT2);
                draw();
            }
        }
        // Pictures can be drawn from ImpostorDecide in the middle of a frame, so target, viewport,
        // haze and debug mode are all put back.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        GrDeviceSetViewport(nullptr, whole);
        GrDevicePopHaze(nullptr);
        GrDeviceSetDebugMode(nullptr, debugMode);
    }
    ++s_imp.stats.rendered;
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    HandleClose(handle);

    // A caller that redraws an existing picture must close its old material first, as RenderAgain
    // does.
    ASSERTMSG(!t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    t.mtl = PictureMaterial(t.renderTarget);
}

// ---- Target sets ----------------------------------------------------------------------------

void SetProjection(TargetSet& s) {
    // Fits a view rectangle round the box enclosing the skeleton's first cylinder. The eight
    // cameras share one distance and height, so one rectangle serves the whole set.
    const float r = s.skel->m_cylinders[0][0], t = s.skel->m_cylinders[0][1], b = s.skel->m_cylinders[0][2];
    const float R = s.skel->m_impostorDistance;
    GrVec3 corners[8];
    // The bits of i pick the corner: i = 5 gives (r, -r, -t).
    for (u32 i = 0; i < 8; ++i)
        corners[i] = GrVec3{(i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? -t : -b};
    // The world transform serves as scratch space for moving the corners into camera space; the
    // pop gives the caller's back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLookAt(GR_TRANSFORM_WORLD, GrVec3{R * CAMERA_SPREAD, 0, -(CAMERA_LOOK_DROP + CAMERA_HEIGHT)},
                      GrVec3{0, 0, -CAMERA_LOOK_DROP}, GrVec3{0, 0, -1});
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_WORLD);
    float depth = corners[0].z;
    for (const GrVec3& c : corners)
        depth = std::max(depth, c.z);
    // A camera inside the box (an impostor distance shorter than the model) sees no picture;
    // a small depth keeps the projection finite.
    constexpr float MIN_DEPTH = 1e-3f;
    depth = std::max(depth, MIN_DEPTH);
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (u32 i = 0; i < 8; ++i) {
        // Projects each corner onto the plane at depth: x = 10 at z = 50 with a depth of 100
        // becomes 20. The clamp keeps a corner level with or behind the camera from dividing by
        // zero or changing sign.
        const float z = std::max(corners[i].z, MIN_DEPTH);
        const float x = corners[i].x * depth / z, y = corners[i].y * depth / z;
        lo[0] = i ? std::min(lo[0], x) : x;
        lo[1] = i ? std::min(lo[1], y) : y;
        hi[0] = i ? std::max(hi[0], x) : x;
        hi[1] = i ? std::max(hi[1], y) : y;
    }
    s.proj[0] = lo[0];
    s.proj[1] = lo[1];
    s.proj[2] = hi[0];
    s.proj[3] = hi[1];
    s.depth = depth;
}

// Small models get 32 by 32. Others get 64 by 64, with one side halved for flat or thin shapes: r
// = 50 and height 20 give 64 by 32, r = 20 and height 100 give 32 by 64.
void PictureSize(const CModelSkeleton* skel, u32* w, u32* h) {
    const float r = skel->m_cylinders[0][0];
    const float height = std::fabs(skel->m_cylinders[0][1] - skel->m_cylinders[0][2]);
    if (r <= 45.0f && height <= 90.0f) {
        *w = *h = 32;
        return;
    }
    *w = *h = 64;
    if (r > 2.0f * height)
        *h = 32;
    else if (height > 4.0f * r)
        *w = 32;
}

bool BinaryOnly(const CModelGeometry* g) {
    return g->m_layeredMtls.empty();
}

// Each call adds one user, on a matching live set or on a new one, and needs one ReleaseSet to
// balance it.
u32 FindOrCreateSet(CModelGeometry* g, CModelSkeleton* k, const float position[3], const float forward[3],
                    u32 param) {
    float d[2];
    Normalise2(forward[0], forward[1], d);
    // Only the sector of the heading is compared, so models whose headings differ by less than 45
    // degrees can share a set.
    const u32 facing = ImpostorAngleIndex(d[0], d[1]);
    for (u32 id = 1; id < s_imp.sets.size(); ++id) {
        TargetSet& s = s_imp.sets[id];
        if (s.users && s.geom == g && s.skel == k && s.param == param && s.facing == facing) {
            ++s.users;
            return id;
        }
    }
    u32 id;
    if (!s_imp.freeSets.empty()) {
        id = s_imp.freeSets.back();
        s_imp.freeSets.pop_back();
        s_imp.sets[id] = TargetSet{};
    } else {
        id = (u32)s_imp.sets.size();
        s_imp.sets.emplace_back();
    }
    // Taken after the vector may have grown, which would have left an earlier reference dangling.
    TargetSet& s = s_imp.sets[id];
    s.geom = g;
    s.skel = k;
    ModelFileTake(g);
    ModelFileTake(k);
    s.facing = facing;
    s.param = param;
    s.users = 1;
    s.binaryOnly = BinaryOnly(g);
    for (u32 c = 0; c < 3; ++c)
        s.position[c] = position[c];
    s.direction[0] = d[0];
    s.direction[1] = d[1];
    s.direction[2] = 0.0f;
    SetProjection(s);
    u32 w, h;
    PictureSize(k, &w, &h);
    const float R = k->m_impostorDistance;
    for (u32 i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        Target& t = s.targets[i];
        t.camera[0] = position[0] + R * ANGLE_DIRS[i][0];
        t.camera[1] = position[1] + R * ANGLE_DIRS[i][1];
        t.camera[2] = position[2] - CAMERA_LOOK_DROP - CAMERA_HEIGHT;
        t.width = w;
        t.height = h;
    }
    ++s_imp.stats.liveSets;
    return id;
}

void ReleaseSet(u32 id) {
    TargetSet& s = Set(id);
    // Pictures, file references and the slot go only with the last user.
    if (--s.users)
        return;
    for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        if (s.targets[a].hasPicture)
            FreePicture(id, a);
    // The space just freed may let a full sheet take pictures again.
    RecheckFull();
    ModelFileRelease(s.geom);
    ModelFileRelease(s.skel);
    s = TargetSet{};
    s_imp.freeSets.push_back(id);
    --s_imp.stats.liveSets;
}

// The tilt of a model whose up leaves the vertical: two rotations about y and z that the pose
// blends by the viewing direction.
void SetOrientation(Record& r, const float up[3], const float forward[3]) {
    // The horizontal part of up, split into a sideways share S and a share C along the heading.
    const float S = up[0] * forward[1] - up[1] * forward[0];
    const float C = up[0] * forward[0] + up[1] * forward[1];
    // Squares that keep their sign: -0.5 gives -0.25.
    const float s2 = S * std::fabs(S), c2 = C * std::fabs(C);
    float x1, y1, x2, y2;
    if (up[2] > 0.0f) {
        x1 = s2, y1 = -1.0f, x2 = c2, y2 = -1.0f;
    } else {
        x1 = -1.0f, y1 = s2, x2 = -1.0f, y2 = c2;
    }
    // One component of each pair is -1, so neither length can be zero.
    const float la = std::sqrt(x1 * x1 + y1 * y1), lb = std::sqrt(x2 * x2 + y2 * y2);
    // Both quaternions have only y and w parts. An upright model, up (0, 0, -1), gets (0, 0, 0,
    // -1), which is no rotation; up (0, 0, 1) gets (0, -1, 0, 0), a half turn about y.
    const float a[4] = {0.0f, y1 / la, 0.0f, x1 / la}, b[4] = {0.0f, y2 / lb, 0.0f, x2 / lb};
    std::copy(a, a + 4, r.tiltA);
    std::copy(b, b + 4, r.tiltB);
}

// ---- Reprioritising -------------------------------------------------------------------------

void Reprioritise(i32 clock) {
    // Gives sheet space to the most used targets by taking it from the least used. Targets without
    // a picture are ranked too, as ImpostorDecide counts uses it could not serve.
    struct Entry {
        u32 score, set, angle;
    };
    std::vector<Entry> entries;
    for (u32 id = 1; id < s_imp.sets.size(); ++id) {
        const TargetSet& s = s_imp.sets[id];
        if (!s.users)
            continue;
        for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const Target& t = s.targets[a];
            // A count from an earlier clock value is stale and scores 0.
            entries.push_back({t.lastUse == clock ? t.useCount : 0, id, a});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.score > y.score; });
    auto target = [&](const Entry& e) -> Target& { return s_imp.sets[e.set].targets[e.angle]; };
    // Signed, because with no pictures k is -1. It is fixed here, before the frees below lower the
    // counter.
    const i64 k = (i64)s_imp.stats.pictures - 1;
    i64 j = (i64)entries.size() - 1;
    // Walks up from the bottom, freeing pictures nobody used. It stops at the first used entry or
    // at k; reaching k means no used entry lies beyond it, and nothing more is moved.
    for (; j > k && entries[(size_t)j].score == 0; --j)
        if (target(entries[(size_t)j]).hasPicture)
            FreePicture(entries[(size_t)j].set, entries[(size_t)j].angle);
    RecheckFull();
    if (j <= k)
        return;
    // With 3 pictures k is 2, so entries 0 and 1 may claim space. If entry 0 has no picture and j
    // stands at 3, entry 3 gives up its picture first, then 2, until entry 0 fits.
    for (i64 i = 0; i < k && i < (i64)entries.size(); ++i) {
        const Entry& e = entries[(size_t)i];
        if (target(e).hasPicture)
            continue;
        bool placed = false;
        // j is never reset, so later claimants go on from where the last one stopped. One victim
        // may not be enough, as a 64 by 64 picture can need more room than a 32 by 32 one leaves.
        for (; j > i && !placed; --j) {
            const Entry& victim = entries[(size_t)j];
            if (!target(victim).hasPicture)
                continue;
            FreePicture(victim.set, victim.angle);
            // Allocation looks only at the free list, so the victim's sheet must return there
            // first.
            RecheckFull();
            placed = AllocatePicture(e.set, e.angle);
        }
        if (!placed)
            return;
        RenderPicture(e.set, e.angle);
        RecheckFree();
    }
}

// Redraws the existing pictures in place: rectangles and render targets are kept, only image and
// material are new.
void RenderAgain() {
    for (u32 id = 1; id < s_imp.sets.size(); ++id)
        for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            Target& t = s_imp.sets[id].targets[a];
            if (!s_imp.sets[id].users || !t.hasPicture)
                continue;
            // Quads showing the old material keep it until their next decision.
            HandleCloseSafe(t.mtl);
            // RenderPicture asserts that the target has no material yet.
            t.mtl = nullptr;
            RenderPicture(id, a);
        }
}

}  // namespace

// Takes the direction from the viewer to the model, the opposite of ANGLE_DIRS. A viewer on camera
// 0's side sees the model along (-0.89, 0.37): |x| is larger, y is positive and x negative, which
// gives 0. The signs and the larger component together pick one of eight 45-degree sectors.
u32 ImpostorAngleIndex(float x, float y) {
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0.0f)
            return x >= 0.0f ? 2 : 1;
        return x >= 0.0f ? 5 : 6;
    }
    if (y > 0.0f)
        return x >= 0.0f ? 3 : 0;
    return x >= 0.0f ? 4 : 7;
}

// Without the device capability nothing is created and impostors stay disabled. The assert catches
// a second call without a shutdown between.
void ImpostorInit() {
    if (!(Caps() & GR_CAPS_IMPOSTORS))
        return;
    ASSERTMSG(s_imp.freeSheets.empty() && s_imp.fullSheets.empty(), "!m_freeSheetCount");
    std::vector<HGrTexture> pages;
    for (u32 i = 0; i < IMPOSTOR_SHEET_COUNT; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(Coord2u{IMPOSTOR_SHEET_SIZE, IMPOSTOR_SHEET_SIZE});
        s_imp.freeSheets.push_back(sheet);
        pages.push_back(GrTextureSheetGetPage(sheet));
    }
    // The page handles are needed only for this touch and are closed right after; the sheets stay
    // open.
    GrDeviceTouchTextures(nullptr, (u32)pages.size(), reinterpret_cast<const void* const*>(pages.data()));
    for (HGrTexture page : pages)
        HandleClose(page);
    DummyMaterial();
    s_imp.enabled = true;
    s_imp.dirty = true;
    // Remembered so that ImpostorTick reacts only to resets that come later.
    s_imp.resetCount = GrDeviceGetResetCount(nullptr);
}

// Drops the device objects but keeps records and sets, so registered ids stay valid. The pictures
// go before the dummy material, because FreePicture uses it.
void ImpostorShutdown() {
    for (u32 id = 1; id < s_imp.sets.size(); ++id)
        for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
            if (s_imp.sets[id].targets[a].hasPicture)
                FreePicture(id, a);
    for (Record& r : s_imp.records) {
        HandleCloseSafe(r.quad);
        r.quad = nullptr;
        r.current = nullptr;
        // Forgets the last alpha, so that a quad made later gets its colour set again.
        r.alpha = 0xFFFFFFFF;
    }
    for (HGrTextureSheet sheet : s_imp.freeSheets)
        HandleClose(sheet);
    for (HGrTextureSheet sheet : s_imp.fullSheets)
        HandleClose(sheet);
    s_imp.freeSheets.clear();
    s_imp.fullSheets.clear();
    HandleCloseSafe(s_imp.dummyMtl);
    HandleCloseSafe(s_imp.dummyTex);
    s_imp.dummyMtl = nullptr;
    s_imp.dummyTex = nullptr;
    // The sets outlive the shutdown, so their count must survive the clearing of the other
    // figures.
    const u32 liveSets = s_imp.stats.liveSets;
    s_imp.stats = ImpostorStats{};
    s_imp.stats.liveSets = liveSets;
    s_imp.enabled = false;
}

bool ImpostorsEnabled() {
    return s_imp.enabled;
}

u32 ImpostorRegister(CModelGeometry* geometry, CModelSkeleton* skeleton, const float position[3],
                     const float forward[3], const float up[3], u32 angleCount, u32 creationParam) {
    ASSERTMSG(angleCount == MODEL_IMPOSTOR_ANGLES, "m_impostors[impostorId]->numAngles");
    u32 id;
    if (!s_imp.freeRecords.empty()) {
        id = s_imp.freeRecords.back();
        s_imp.freeRecords.pop_back();
    } else {
        id = (u32)s_imp.records.size();
        s_imp.records.emplace_back();
    }
    ASSERTMSG(id != 0, "newIndex");
    Record& r = s_imp.records[id];
    // A reused slot still needs its defaults, above all fade -1 for a first decision without a
    // cross-fade.
    r = Record{};
    r.live = true;
    std::copy(position, position + 3, r.position);
    SetOrientation(r, up, forward);
    // Must come before CreateQuad, which reads the set. Only sets can grow here, so r stays valid.
    r.set = FindOrCreateSet(geometry, skeleton, position, forward, creationParam);
    CreateQuad(r);
    return id;
}

void ImpostorRelease(u32 id) {
    if (!id)
        return;
    Record& r = Rec(id);
    // Before the quad is closed, because freeing the set's pictures may still change the quad's
    // material.
    ReleaseSet(r.set);
    HandleCloseSafe(r.quad);
    // Clears live, so Rec asserts if the old id is used before the slot is taken again.
    r = Record{};
    s_imp.freeRecords.push_back(id);
}

// The position is updated at once, but the set changes only when the heading enters another
// sector.
void ImpostorSetPlacement(u32 id, const float position[3], const float forward[3], const float up[3]) {
    if (!id)
        return;
    Record& r = Rec(id);
    std::copy(position, position + 3, r.position);
    float d[2];
    Normalise2(forward[0], forward[1], d);
    TargetSet& s = Set(r.set);
    if (ImpostorAngleIndex(d[0], d[1]) == s.facing)
        return;
    // Copied out because FindOrCreateSet may grow the vector of sets and leave s dangling.
    CModelGeometry* g = s.geom;
    CModelSkeleton* k = s.skel;
    const u32 param = s.param;
    // The new set first, so that the files stay held across the move.
    const u32 next = FindOrCreateSet(g, k, position, forward, param);
    // r.set still names the old set here, so if its pictures are freed, FreePicture finds this
    // quad and takes them off it.
    ReleaseSet(r.set);
    r.set = next;
    SetOrientation(r, up, forward);
}

// Returns 1 when the quad is ready with the right picture, 0 when the model must draw itself.
// Advances the fade, counts the use and may draw a missing picture on the spot. *judged is only
// ever set to 1, so the caller must clear it first.
u32 ImpostorDecide(u32 id, const ModelView& view, float thresholdSq, i32 clock, u32 pass, u32* judged) {
    Record& r = Rec(id);
    TargetSet& s = Set(r.set);
    const float dx = r.position[0] - view.position[0], dy = r.position[1] - view.position[1],
                dz = r.position[2] - view.position[2];
    // The squared distance includes height, while the angle below uses the horizontal direction
    // alone.
    const float q = dx * dx + dy * dy + dz * dz;
    float dir[2];
    Normalise2(dx, dy, dir);
    const u32 angle = ImpostorAngleIndex(dir[0], dir[1]);
    Target& t = s.targets[angle];
    const bool room = AnyRoom(t.width, t.height);
    // A model beyond the threshold still counts as near if it has no picture and no sheet has
    // room, so it never fades towards an impostor it cannot show.
    const bool far = q >= thresholdSq && (room || t.hasPicture);
    // The first decision starts at one end of the fade, so a model that appears far away does not
    // cross-fade.
    if (r.fade == -1) {
        r.fade = far ? IMPOSTOR_FADE_MAX : 0;
        r.lastClock = clock;
    }
    const bool keep = (pass & IMPOSTOR_PASS_KEEP) != 0;
    if (!keep) {
        // The fade moves by the ticks passed since the last decision: a near model at fade 10
        // after 16 ticks would reach -6 and is clamped to 0. The 64-bit sums cannot overflow
        // before the clamp.
        const i64 step = (i64)clock - r.lastClock;
        const i64 fade = far ? r.fade + step : r.fade - step;
        r.fade = (i32)std::clamp<i64>(fade, 0, IMPOSTOR_FADE_MAX);
        r.lastClock = clock;
    }
    if ((pass & IMPOSTOR_PASS_NEAR_NO_IMPOSTOR) && q < thresholdSq)
        return 0;
    // Counted even when no picture can be had, which is how a target without one earns a rank in
    // Reprioritise.
    if (!keep && (q >= thresholdSq || r.fade != 0)) {
        if (t.lastUse != clock) {
            t.lastUse = clock;
            t.useCount = 0;
            t.largestFade = 0;
        }
        ++t.useCount;
        t.largestFade = std::max(t.largestFade, (u32)r.fade);
    }
    *judged = 1;
    if (!room && !t.hasPicture)
        return 0;
    if (!r.quad)
        CreateQuad(r);
    if (!t.hasPicture && AllocatePicture(r.set, angle))
        RenderPicture(r.set, angle);
    // Without a picture's material (refused, or no room after all) the model draws itself.
    if (!r.quad || !t.mtl)
        return 0;
    // The texture transform was set together with this material, so it needs no update either.
    if (t.mtl == r.current)
        return 1;
    GrModelSetMaterial(r.quad, 0, t.mtl);
    r.current = t.mtl;
    // The inset keeps the quad's coordinates away from neighbouring pictures. A rectangle from 0
    // to 0.125 is read from 0.006 to 0.119.
    const float u0 = t.rect[0] + RECT_INSET, v0 = t.rect[1] + RECT_INSET;
    const float u1 = t.rect[2] - RECT_INSET, v1 = t.rect[3] - RECT_INSET;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    // v is mirrored: it starts at 1 - v0 and runs down, while u keeps its direction.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{u0, 1.0f - v0, 0.0f});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{u1 - u0, -(v1 - v0), 1.0f});
    GrModelSetTextureTransform(r.quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
    return 1;
}

i32 ImpostorGetFade(u32 id) {
    return Rec(id).fade;
}

HGrModel ImpostorGetModel(u32 id) {
    return Rec(id).quad;
}

// Builds the quad's pose in the world transform, in the order facing and position, tilt, scale.
// The previous world transform is overwritten, not saved. dir must have unit length.
void ImpostorPlace(u32 id, const float facing[3][4], const float dir[2], float scale) {
    Record& r = Rec(id);
    float rows[3][4];
    for (u32 i = 0; i < 3; ++i) {
        for (u32 c = 0; c < 3; ++c)
            rows[i][c] = facing[i][c];
        rows[i][3] = r.position[i];
    }
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows);
    float a[4];
    std::copy(r.tiltA, r.tiltA + 4, a);
    if (dir[1] > 0.0f)
        a[1] = -a[1];
    float q[4];
    // dir[1] squared lies between 0 and 1 and serves as the blend weight: dir (0.6, 0.8) gives
    // 0.64.
    ModelNLerp(r.tiltB, a, dir[1] * dir[1], q);
    float rot[3][4];
    const float zero[3] = {0, 0, 0};
    ModelQuaternionRows(q, zero, rot);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rot);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (!r.quad)
        CreateQuad(r);
    if (r.quad)
        GrModelSetTransform(r.quad, 0);
}

// Splits the opacity between quad and model: 200 at half fade gives 100 to each. Returns true once
// the quad has it all and the model need not be drawn.
bool ImpostorApplyFade(u32 id, u32 opacity, u32* modelOpacity) {
    Record& r = Rec(id);
    const u32 alpha = (u32)((float)opacity * (float)r.fade / (float)IMPOSTOR_FADE_MAX);
    // The colour is sent only when it changes, and alpha is remembered only if a quad received it.
    if (alpha != r.alpha && r.quad) {
        GrModelSetSubmodelColor(r.quad, 0, alpha << 24 | 0xFFFFFF);
        r.alpha = alpha;
    }
    *modelOpacity = opacity - std::min(alpha, opacity);
    return r.fade >= IMPOSTOR_FADE_MAX;
}

void ImpostorTick(i32 clock) {
    if (GrDeviceExists()) {
        // A reset can lose the contents of render targets, so the pictures are drawn again, or
        // everything is dropped if the capability has gone.
        const u32 resets = GrDeviceGetResetCount(nullptr);
        if (resets != s_imp.resetCount) {
            s_imp.resetCount = resets;
            if (!(Caps() & GR_CAPS_IMPOSTORS)) {
                ImpostorShutdown();
            } else {
                if (s_imp.freeSheets.empty() && s_imp.fullSheets.empty() && s_imp.enabled) {
                    s_imp.enabled = false;
                    ImpostorInit();
                }
                RenderAgain();
            }
        }
    }
    // The upkeep below runs once more than RECHECK_TICKS have passed since the last time.
    if (!(s_imp.lastRecheck + RECHECK_TICKS < clock))
        return;
    s_imp.lastRecheck = clock;
    s_imp.stats.rendered = 0;
    if (!s_imp.dirty)
        return;
    RecheckFree();
    RecheckFull();
    // While a small picture still fits somewhere, none has to be taken from another target.
    if (AnyRoom(SMALL_PICTURE, SMALL_PICTURE)) {
        s_imp.dirty = false;
        return;
    }
    Reprioritise(clock);
    // Cleared after Reprioritise, whose own allocations set it again.
    s_imp.dirty = false;
}

// Returns 1 when the impostor replaces the model and 0 when the model must be drawn, perhaps
// together with the quad during a cross-fade.
u32 ModelTryImpostor(CModel* m, TArray<HGrModel>* list, u32 pass) {
    const ModelView& view = *ModelViewCurrent();
    const float dx = m->m_place.position.x - view.position[0], dy = m->m_place.position.y - view.position[1];
    float dir[2];
    Normalise2(dx, dy, dir);
    u32 judged = 0;
    const u32 r = ImpostorDecide(m->m_impostorId, view, m->m_impostorDistanceSq, ModelClock(), pass, &judged);
    const i32 fade = ImpostorGetFade(m->m_impostorId);
    // The fade is over on the near side, so the model takes back its full target opacity. judged
    // tells this apart from an early exit of the decision.
    if (judged && fade == 0) {
        if (m->m_currentOpacity != m->m_targetOpacity)
            ModelSetInstanceOpacity(m, m->m_targetOpacity);
        return 0;
    }
    // Until the model's own materials are ready the quad is held back too.
    if (!r || !((m->m_flags2 & MATERIALS_READY) || ModelMaterialsReady(m)))
        return 0;
    // A null list only asks for the answer; no quad is added or posed.
    if (!list)
        return 1;
    HGrModel quad = ImpostorGetModel(m->m_impostorId);
    ASSERTMSG(quad, "impostor");
    list->Add(quad);
    ImpostorPlace(m->m_impostorId, view.facing, dir, m->m_place.scale);
    // This pass shows the quad at its present colour and leaves the cross-fade alone.
    if (pass & IMPOSTOR_PASS_NEAR_NO_IMPOSTOR)
        return 1;
    u32 modelOpacity = 0;
    if (ImpostorApplyFade(m->m_impostorId, m->m_targetOpacity, &modelOpacity))
        return 1;
    // Mid-fade both are drawn: the quad is already listed, and the model gets the remaining
    // opacity.
    ModelSetInstanceOpacity(m, modelOpacity);
    return 0;
}

ImpostorStats ImpostorGetStats() {
    // The sheet counts are not tracked in stats but read from the lists here.
    ImpostorStats s = s_imp.stats;
    s.freeSheets = (u32)s_imp.freeSheets.size();
    s.fullSheets = (u32)s_imp.fullSheets.size();
    return s;
}

u32 ImpostorGetSet(u32 id) {
    return Rec(id).set;
}

ImpostorTargetInfo ImpostorGetTarget(u32 setId, u32 angle) {
    const Target& t = Set(setId).targets[angle];
    ImpostorTargetInfo info;
    info.width = t.width;
    info.height = t.height;
    info.hasPicture = t.hasPicture;
    info.useCount = t.useCount;
    info.lastUse = t.lastUse;
    std::copy(t.rect, t.rect + 4, info.rect);
    std::copy(t.camera, t.camera + 3, info.camera);
    return info;
}

// Copies the handles without taking references; they stay the manager's and are closed by
// ImpostorShutdown.
std::vector<HGrTextureSheet> ImpostorGetSheets() {
    std::vector<HGrTextureSheet> out = s_imp.freeSheets;
    out.insert(out.end(), s_imp.fullSheets.begin(), s_imp.fullSheets.end());
    return out;
}
