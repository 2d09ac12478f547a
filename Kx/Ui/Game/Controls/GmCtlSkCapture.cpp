/*
 * Builds one model of three textured quads and animates it until its time is up. OnCreate makes
 * the model, OnPainted adds it to the frame's layer, and OnRenderUi advances the clock and writes
 * the shared colour and one transform per quad. The instance owns the model handle until OnDestroy
 * closes it. A failed build leaves a null model, and the frame then runs out its time without
 * drawing.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkCapture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

constexpr u32 LAYER = 4;
constexpr u32 QUADS = 3;
constexpr u32 TEXTURE_FLAGS = 0, OP = 4, ARG = 410, MATERIAL_FLAGS = 992, SORT_GROUP = 6;
constexpr float PI = std::numbers::pi_v<float>;

HGrModel BuildModel() {
    // The field order must match the vertex format given to GrGeosetCreateGrouped: position,
    // group, then one texture coordinate pair.
    struct Vertex {
        float x, y, z;
        u32 group;
        float u, v;
    };
    // Quads 0 and 1 show the ring, quad 2 the glow.
    static const float windows[QUADS][4] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                            {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                            {0.390625f, 0.375f, 1.015625f, 1.0f}};
    Vertex v[QUADS * 4];
    u16 indices[QUADS * 6];
    for (u32 q = 0; q < QUADS; ++q) {
        const float* w = windows[q];
        v[q * 4 + 0] = {-1, -1, 0, q, w[0], w[3]};
        v[q * 4 + 1] = {1, -1, 0, q, w[2], w[3]};
        v[q * 4 + 2] = {-1, 1, 0, q, w[0], w[1]};
        v[q * 4 + 3] = {1, 1, 0, q, w[2], w[1]};
        // The two triangles share the edge between corners 1 and 2 and wind the same way; quad 1
        // gives 4, 6, 5 and 5, 6, 7.
        const u16 b = (u16)(q * 4);
        const u16 quad[6] = {b, (u16)(b + 2), (u16)(b + 1), (u16)(b + 1), (u16)(b + 2), (u16)(b + 3)};
        std::copy(quad, quad + 6, indices + q * 6);
    }
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GM_CTL_SK_CAPTURE_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    HGrMaterial material = GrMaterialCreate(1, &texture, &OP, &ARG, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // Group q is drawn with model transform q.
    static const u32 sources[QUADS] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped(QUADS * 4, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1), v,
                                             QUADS * 6, indices, QUADS, nullptr, QUADS, sources, 0);
    HGrModel model = nullptr;
    if (material && geoset) {
        const void* geometry = geoset;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        if (model)
            GrModelSetSortGroup(model, SORT_GROUP);
    }
    // The model is drawn after these handles are closed, so the caller has only the model's own to
    // close.
    for (void* h : {(void*)texture, (void*)material, (void*)geoset})
        if (h)
            HandleClose(h);
    return model;
}

class CGmCtlSkCapture final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        m_model = BuildModel();
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
    }
    void OnDestroy() override {
        if (m_model)
            HandleClose(m_model);
        m_model = nullptr;
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & (1u << LAYER)) && m_model)
            FrameAddModels(m_frameId, 1, &m_model, LAYER);
    }
    void OnRenderUi(float seconds) override {
        // A NaN added to the clock would make every later comparison false, and the frame would
        // never end.
        if (std::isfinite(seconds) && seconds > 0)
            m_elapsed += seconds;
        if (m_elapsed > GM_CTL_SK_CAPTURE_SECONDS) {
            // The return must follow at once: the instance may go with its frame, so no member is
            // touched after this.
            FrameDestroy(m_frameId);
            return;
        }
        if (!m_model)
            return;
        const u32 c = GmCtlSkCaptureAlpha(m_elapsed);
        // The same value in all four channels fades colour and alpha together: 127 gives
        // 0x7F7F7F7F.
        GrModelSetColor(m_model, c << 24 | c << 16 | c << 8 | c);
        const float u = std::min(m_elapsed / GM_CTL_SK_CAPTURE_SECONDS, 1.0f);
        // Halfway, at u = 0.5, the two rings have factor 0.875 and are turned 90 and -54 degrees,
        // while the glow has factor 1.125 and is turned 45.
        GmCtlSkCaptureSetQuad(0, 1 - 0.25f * u, PI * u);
        GmCtlSkCaptureSetQuad(1, 1 - 0.25f * u, -0.6f * PI * u);
        GmCtlSkCaptureSetQuad(2, ((1 - u) * 0.5f + 0.5f) * 1.5f, 0.5f * PI * u);
    }
    void GmCtlSkCaptureSetQuad(u32 index, float factor, float angle) {
        FrameVec2 size{};
        FrameGetMetrics(m_frameId, nullptr, &size, nullptr, nullptr);
        // The quads span -1 to 1, so s is half a side: a 56 x 56 frame at factor 1 gives 44.8, a
        // quad 89.6 wide.
        const float s = 0.8f * (size.x + size.y) / 2 * factor;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{s, s, s}, GrVec3{size.x / 2, size.y / 2, 0});
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, GrVec3{0, 0, -1});
        GrModelSetTransform(m_model, index);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }

    HGrModel m_model = nullptr;
    float m_elapsed = 0;
};

}  // namespace

u32 GmCtlSkCaptureAlpha(float elapsed) {
    const float u = std::clamp(elapsed / GM_CTL_SK_CAPTURE_SECONDS, 0.0f, 1.0f);
    // 0.15 seconds is u = 0.05, halfway through the fade in, and gives 127; 1.5 seconds gives 255.
    const float a = u <= 0.1f ? u / 0.1f : u <= 0.9f ? 1.0f : 1 - (u - 0.9f) / 0.1f;
    return (u32)std::floor(std::clamp(a, 0.0f, 1.0f) * 255);
}

i32 GmCtlSkCaptureProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGmCtlSkCapture>(hdr, wparam, lparam);
}
