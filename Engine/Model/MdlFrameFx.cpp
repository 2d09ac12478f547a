// The per-frame effects that ride on a posed model: particle clouds stepped with the time they
// have gathered, cloth, lightning and streaks between action points, and lights whose colour,
// intensity and range follow their tracks.
#include <bit>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

float F32(const u8* p) {
    return std::bit_cast<float>(LoadLe32(p));
}

// Clouds are stepped at most once per this many ticks, with the time gathered since.
constexpr i32 MODEL_CLOUD_STEP_TICKS = 500;
constexpr u32 MODEL_INST_EMITTERS_ACTIVE = 0x10000000;
// A streak emitter's colour follows the primary sequence rather than the model clock.
constexpr u32 STREAK_COLOR_ON_SEQUENCE = 0x8;

// An emitter runs while its cloud is enabled and the action point it hangs on is visible. The
// run flags lie in cloud order, each cloud's in its emitters' numbering within it.
bool UpdateClouds(CModel* m, i32 dt) {
    const CModelGeometry* g = m->m_geom;
    m->m_cloudTicks += dt;
    if (m->m_cloudTicks < MODEL_CLOUD_STEP_TICKS)
        return true;
    std::vector<u32> starts;
    ModelCloudEmitterStarts(g, &starts);
    bool active = false;
    std::vector<u32> live(g->m_emitterCount);
    for (u32 e = 0; e < g->m_emitterCount; ++e) {
        const u32 cloud = g->m_emitterCloud[e];
        const u32 point = LoadLe32(g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * e + MDL_EMITTER_POINT_AT);
        const bool on = m->m_iClouds[cloud].enabled && point < m->m_actionPoints.size() &&
                        m->m_actionPoints[point].visible;
        live[starts[cloud] + g->m_emitterIndexInCloud[e]] = on ? 1 : 0;
        active |= on;
    }
    const float seconds = (float)m->m_cloudTicks * 0.00001f;
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        const u32 count = starts[i + 1] - starts[i];
        if (m->m_iClouds[i].cloud && GrCloudUpdate(m->m_iClouds[i].cloud, seconds, count, live.data() + starts[i]))
            active = true;
    }
    m->m_cloudTicks = 0;
    return active;
}

// The wind the clouds' and cloths' forces take.
float s_wind[3] = {0, 0, 0};

// Cloth: reduced at the medium and low detail levels (kept as it is with keepState), and
// stepped with the wind over its mass factor plus gravity times it.
void UpdateCloth(CModel* m, i32 dt, bool keepState) {
    const CModelGeometry* g = m->m_geom;
    if (m->m_iCloths.empty() || m->m_clothParams.size() != m->m_iCloths.size())
        return;
    const u32 level = m->m_flags2 & 0x7;
    const bool reduced = level == 2 || level == 4;
    if (!keepState && reduced != ((m->m_flags2 & 0x8) != 0)) {
        for (HGrCloth c : m->m_iCloths)
            GrClothSetLod(c, reduced ? 1 : 0);
        m->m_flags2 ^= 0x8;
    }
    const float seconds = (float)dt * 0.00001f;
    for (u32 i = 0; i < m->m_iCloths.size(); ++i) {
        const ModelClothParams& p = m->m_clothParams[i];
        const float force[3] = {s_wind[0] / p.mass, s_wind[1] / p.mass, s_wind[2] / p.mass + p.mass * 980.0f};
        GrClothUpdate(m->m_iCloths[i], seconds, p.rigidness, m->m_grModel, g->m_geoCount + g->m_cloudCount + i, force,
                      p.mass);
    }
}

// Lightning: each source and target stands at its action point's world position and is live
// while the point is visible. A system flagged 0x2 takes the instance's end points instead (the
// first for its sources, the second for its targets), a system flagged 0x1 only the second's
// height for its targets, both brought from the world into the model's placement.
void UpdateLightning(CModel* m, i32 dt) {
    const CModelGeometry* g = m->m_geom;
    if (m->m_iLightnings.size() != g->m_lightningSystemCount)
        return;
    GrVec3 ends[2];
    for (u32 k = 0; k < 2; ++k)
        ends[k] = {m->m_lightningEnds[k][0], m->m_lightningEnds[k][1], m->m_lightningEnds[k][2]};
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, ends);
    const auto at = [m](u32 point) {
        const float* p = m->m_actionPoints[point].position;
        return GrVec3{p[0], p[1], p[2]};
    };
    const auto kind = [](u32 code) { return code <= 2 ? code : 0u; };
    const float seconds = (float)dt * 0.00001f;
    u32 source = 0, target = 0;
    for (u32 i = 0; i < g->m_lightningSystemCount; ++i) {
        const u8* r = g->m_lightningSystems.data() + (size_t)MDL_LIGHTNING_BYTES * i;
        const u32 flags = LoadLe32(r);
        HGrLightning l = m->m_iLightnings[i];
        u32 sourceMask = 0, targetMask = 0;
        const u32 sources = LoadLe32(r + 40), targets = LoadLe32(r + 44);
        // Sources and targets were checked to stand on action points the pose places.
        for (u32 c = 0; c < sources; ++c, ++source) {
            const u8* s = g->m_lightningSources.data() + (size_t)MDL_LIGHTNING_SOURCE_BYTES * source;
            const u32 point = LoadLe32(s);
            if (m->m_actionPoints[point].visible && c < 32)
                sourceMask |= 1u << c;
            GrLightningSetSource(l, c, kind(LoadLe32(s + 4)), F32(s + 8), GrRange{F32(s + 12), F32(s + 16)},
                                 (flags & 0x2) ? ends[0] : at(point), LoadLe32(s + 20));
        }
        for (u32 c = 0; c < targets; ++c, ++target) {
            const u8* t = g->m_lightningTargets.data() + (size_t)MDL_LIGHTNING_TARGET_BYTES * target;
            const u32 point = LoadLe32(t);
            if (m->m_actionPoints[point].visible && c < 32)
                targetMask |= 1u << c;
            GrVec3 p = at(point);
            if (flags & 0x2)
                p = ends[1];
            else if (flags & 0x1)
                p.z = ends[1].z;
            GrLightningSetTarget(l, c, kind(LoadLe32(t + 4)), GrRange{F32(t + 8), F32(t + 12)}, p);
        }
        GrLightningUpdate(l, seconds, sourceMask, targetMask);
    }
}

// Streaks: each emitter's edges are its two action points and their velocities the vectors the
// pose turned with the first one's bone, taken into the space of its streak's transform; its
// colour follows its track (on the model clock, or on the primary sequence with flag 0x8).
void UpdateStreaks(CModel* m, i32 dt) {
    const CModelGeometry* g = m->m_geom;
    if (!g->m_streakSystemCount || m->m_iStreaks.size() != g->m_streakSystemCount ||
        m->m_streakStates.size() != g->m_streakCount)
        return;
    const float seconds = (float)dt * 0.00001f;
    const float alpha = (float)m->m_currentOpacity / 255.0f;
    for (u32 e = 0; e < g->m_streakCount; ++e) {
        const u8* r = g->m_streakEmitters.data() + (size_t)MDL_STREAK_EMITTER_BYTES * e;
        const u32 system = LoadLe32(r + MDL_STREAK_EMITTER_SYSTEM_AT);
        const ModelStreakState& state = m->m_streakStates[e];
        const i32 slot = (i32)LoadLe32(g->m_streakSystems.data() + (size_t)MDL_STREAK_BYTES * system + 8);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadTransform(m->m_grModel, slot < 0 ? g->m_transformSlotCount : (u32)slot);
        GrVec3 points[2], vectors[2];
        for (u32 k = 0; k < 2; ++k) {
            // Both points were placed by this evaluation's pose (the build checks the file).
            const float* p = m->m_actionPoints[LoadLe32(r + MDL_STREAK_EMITTER_POINT_A_AT + 4 * k)].position;
            points[k] = {p[0], p[1], p[2]};
            vectors[k] = {state.vectors[k][0], state.vectors[k][1], state.vectors[k][2]};
        }
        GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, points);
        GrTransformVectors(GR_TRANSFORM_WORLD, true, 2, vectors);
        GrStreakUpdateEmitter(m->m_iStreaks[system], state.emitter, seconds, points[0], vectors[0], points[1],
                              vectors[1]);
        GrTransformPop(GR_TRANSFORM_WORLD);
        if (state.colorTrack && state.colorTrack <= m->m_skel->m_colorTracks.count) {
            const u8* track = m->m_skel->m_colorTracks.Rec(state.colorTrack - 1);
            const u32 n = LoadLe32(track + 4);
            if (!n)
                continue;
            i32 t = m->m_seq.tick;
            if (!(r[0] & STREAK_COLOR_ON_SEQUENCE)) {
                const i64 period = (i64)(i32)LoadLe32(track + 8 + 4 * (size_t)(n - 1)) - (i32)LoadLe32(track + 8);
                t = period > 0 ? (i32)(((i64)ModelClock() % period + period) % period) : 0;
            }
            GrStreakSetEmitterColor(m->m_iStreaks[system], state.emitter, ModelColorKey(track, t, alpha));
        }
    }
    for (HGrStreak s : m->m_iStreaks)
        GrStreakUpdateBounds(s);
}

// An animated light: {light id from 1, a word, key counts of colour, intensity, range start and
// range end}, then each track's times followed by its values (three colour bytes a key, else
// one float).
void UpdateLights(CModel* m) {
    const CModelGeometry* g = m->m_geom;
    const i32 t = m->m_seq.tick;
    for (u32 a = 0; a < g->m_geoAnims.count; ++a) {
        const u8* r = g->m_geoAnims.Rec(a);
        const u32 index = LoadLe32(r) - 1;  // ids were checked when the file was read
        if (index >= m->m_iLights.size() || !m->m_iLights[index])
            continue;
        const u8* light = g->m_lights.Rec(index);
        u8 color[3] = {light[1], light[2], light[3]};
        float values[3];
        for (u32 k = 0; k < 3; ++k)
            values[k] = std::bit_cast<float>(LoadLe32(light + 4 + 4 * k));
        const u8* p = r + 24;
        const u32 nc = LoadLe32(r + 8);
        if (nc) {
            const ModelKeys keys{p, p + 4 * (size_t)nc, nc, 3};
            u32 lo = 0;
            float f = 0.0f;
            if (nc >= 2)
                f = ModelKeyFraction(keys, t, &lo);
            for (u32 c = 0; c < 3; ++c) {
                const float x = keys.values[3 * lo + c];
                const float y = nc >= 2 ? keys.values[3 * (lo + 1) + c] : x;
                color[c] = (u8)(x + f * (y - x));
            }
        }
        p += 7 * (size_t)nc;
        for (u32 track = 0; track < 3; ++track) {
            const u32 n = LoadLe32(r + 12 + 4 * track);
            const ModelKeys keys{p, p + 4 * (size_t)n, n, 4};
            ModelKeyVector(keys, t, 1, &values[track]);
            p += 8 * (size_t)n;
        }
        GrLightSetColor(m->m_iLights[index], color, values[0]);
        // A directional light has no range (the build made every other type positioned).
        if (values[2] != 0.0f && light[0] != MDL_LIGHT_TYPE_DIRECTIONAL)
            GrLightSetRange(m->m_iLights[index], values[1], values[2]);
    }
}

}  // namespace

bool ModelCloudEmitterStarts(const CModelGeometry* g, std::vector<u32>* starts) {
    starts->assign((size_t)g->m_cloudCount + 1, 0);
    u64 total = 0;
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        (*starts)[i] = (u32)total;
        total += LoadLe32(g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * i + 80);
        if (total > g->m_emitterCount)
            return false;
    }
    (*starts)[g->m_cloudCount] = (u32)total;
    return total == g->m_emitterCount;
}

void ModelSetWind(const float wind[3]) {
    for (u32 k = 0; k < 3; ++k)
        s_wind[k] = wind[k];
}

void ModelGetWind(float wind[3]) {
    for (u32 k = 0; k < 3; ++k)
        wind[k] = s_wind[k];
}

void ModelUpdateEffects(CModel* m, i32 dt, u32 pass) {
    ModelUpdateColors(m);
    ModelUpdateMaterialConstants(m);
    ModelUpdateVisibility(m);
    if (!m->m_iClouds.empty()) {
        if (UpdateClouds(m, dt))
            m->m_flags |= MODEL_INST_EMITTERS_ACTIVE;
        else
            m->m_flags &= ~MODEL_INST_EMITTERS_ACTIVE;
    }
    UpdateCloth(m, dt, (pass & MODEL_PASS_KEEP_DETAIL) != 0);
    UpdateLightning(m, dt);
    UpdateStreaks(m, dt);
    UpdateLights(m);
}
