// The per-frame effects that ride on a posed model: particle clouds stepped with the time they
// have gathered, and lights whose colour, intensity and range follow their tracks.
#include <bit>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

// Clouds are stepped at most once per this many ticks, with the time gathered since.
constexpr i32 MODEL_CLOUD_STEP_TICKS = 500;
constexpr u32 MODEL_INST_EMITTERS_ACTIVE = 0x10000000;

bool UpdateClouds(CModel* m, i32 dt) {
    const CModelGeometry* g = m->m_geom;
    m->m_cloudTicks += dt;
    if (m->m_cloudTicks < MODEL_CLOUD_STEP_TICKS)
        return true;
    bool active = false;
    std::vector<u32> live(g->m_emitterCount);
    for (u32 e = 0; e < g->m_emitterCount; ++e) {
        live[e] = m->m_iClouds[g->m_emitterCloud[e]].enabled ? 1 : 0;
        active |= live[e] != 0;
    }
    const float seconds = (float)m->m_cloudTicks * 0.00001f;
    u32 first = 0;
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        const u32 count = LoadLe32(g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * i + 80);
        if (m->m_iClouds[i].cloud && GrCloudUpdate(m->m_iClouds[i].cloud, seconds, count, live.data() + first))
            active = true;
        first += count;
    }
    m->m_cloudTicks = 0;
    return active;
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
        if (values[2] != 0.0f)
            GrLightSetRange(m->m_iLights[index], values[1], values[2]);
    }
}

}  // namespace

void ModelUpdateEffects(CModel* m, i32 dt, u32) {
    if (!m->m_iClouds.empty()) {
        if (UpdateClouds(m, dt))
            m->m_flags |= MODEL_INST_EMITTERS_ACTIVE;
        else
            m->m_flags &= ~MODEL_INST_EMITTERS_ACTIVE;
    }
    UpdateLights(m);
}
