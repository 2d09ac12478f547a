/*
 * Animates a two-quad model inside its own frame. OnCreate builds the model, OnRenderUi advances
 * the clock through Step, which sets colour, scale and spin, and OnPainted adds the model to the
 * frame. Step ends the effect by destroying the frame, and OnDestroy then releases the model.
 * Without a model the timing still runs, so the frame goes away all the same.
 */
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"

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

constexpr u32 LAYER = 4, OP = 4, ARG = 410, MATERIAL_FLAGS = 0x3e0;
constexpr float SMOOTH_TIME = 0.5f, CLOSED = 0.0001f, OPEN = 1.0f, OUTER_SCALE = 1.65f;
constexpr float PI = std::numbers::pi_v<float>;
constexpr u32 COLOR_RGB = 0xFF8019;  // orange: red 255, green 128, blue 25

// Returns a model the caller must close, or null if a part could not be made. The texture,
// material and geoset are closed here on both paths.
HGrModel BuildModel() {
    struct Vertex {
        float x, y, z;
        u32 group;
        float u, v;
    };
    // Two quads over -1..1, each the whole texture, group q drawn with transform q.
    Vertex v[8];
    for (u32 q = 0; q < 2; ++q) {
        v[q * 4 + 0] = {-1, 1, 0, q, 0, 1};
        v[q * 4 + 1] = {1, 1, 0, q, 1, 1};
        v[q * 4 + 2] = {1, -1, 0, q, 1, 0};
        v[q * 4 + 3] = {-1, -1, 0, q, 0, 0};
    }
    // Two triangles a quad; the second six indices are the first six plus 4.
    const u16 indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(COMPASS_QUEST_EFFECT_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &OP, &ARG, nullptr, nullptr, MATERIAL_FLAGS, 0) : nullptr;
    static const u32 sources[2] = {0, 1};
    HGrGeoset geoset = GrGeosetCreateGrouped(8, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1), v, 12,
                                             indices, 2, nullptr, 2, sources, 0);
    HGrModel model = nullptr;
    if (material && geoset) {
        const void* geometry = geoset;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    for (void* h : {(void*)texture, (void*)material, (void*)geoset})
        if (h)
            HandleClose(h);
    return model;
}

class CCompassQuestEffect final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // createParam is the address of the float size (the frame system passes it on as a word).
        const float* size = reinterpret_cast<const float*>(createParam);
        // The value is copied during creation, so the caller may pass the address of a local
        // variable.
        m_size = size && std::isfinite(*size) ? *size : 0;
        m_model = BuildModel();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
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
        // A bad frame time counts as zero and a long pause as at most one second, which keeps the
        // spring's step bounded.
        Step(std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 1.0f) : 0);
    }

private:
    void Step(float dt) {
        m_elapsed += dt;
        const float t = std::min(m_elapsed, COMPASS_QUEST_EFFECT_SECONDS);
        // A critically damped spring toward the target: open in the first half, closed after.
        const float target = t < 0.5f ? OPEN : CLOSED;
        // omega is 4 here, and k approximates exp(-x). For dt 0.1, x is 0.4 and k is 0.6708
        // against an exact 0.6703; the first such step takes m_value from 0.0001 to about 0.061.
        const float omega = 2 / SMOOTH_TIME, x = omega * dt;
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float change = m_value - target, temp = (m_velocity + omega * change) * dt;
        m_velocity = (m_velocity - omega * temp) * k;
        m_value = target + (change + temp) * k;
        if (m_model) {
            GrModelSetColor(m_model, CompassQuestEffectAlpha(t) << 24 | COLOR_RGB);
            // Opposite signs make the quads turn against each other: over the full second the
            // inner one covers 162 degrees and the outer one 270.
            Place(0, m_value, -0.9f * PI * t);
            Place(1, m_value * OUTER_SCALE, 1.5f * PI * t);
        }
        // Kept last because destroying the frame tears down this control; no member may be used
        // after it.
        if (m_elapsed > COMPASS_QUEST_EFFECT_SECONDS)
            FrameDestroy(m_frameId);
    }
    // The frame size is read again on each call, so the quads stay centred if the frame is
    // resized.
    void Place(u32 submodel, float scale, float angle) {
        FrameVec2 size{};
        FrameGetMetrics(m_frameId, nullptr, &size, nullptr, nullptr);
        const float s = m_size * scale;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        // Applied to the vertices in reverse order: they are rotated about the quad's own centre,
        // then scaled, then moved to the frame's middle.
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{s, s, s}, GrVec3{size.x / 2, size.y / 2, 0});
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, GrVec3{0, 0, -1});
        GrModelSetTransform(m_model, submodel);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }

    float m_size = 0;
    HGrModel m_model = nullptr;
    float m_value = CLOSED, m_velocity = 0, m_elapsed = 0;
};

}  // namespace

// The plateau is 0.85 * 255 = 216.75, floored to 216; at t 0.05 the share is one half and the
// result 108. The clamp keeps times outside 0..1 at zero.
u32 CompassQuestEffectAlpha(float t) {
    const float a = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1.0f : 1 - (t - 0.9f) / 0.1f;
    return (u32)std::floor(std::clamp(a, 0.0f, 1.0f) * 0.85f * 255);
}

i32 CompassQuestEffectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CCompassQuestEffect>(hdr, wparam, lparam);
}
