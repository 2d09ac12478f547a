// The per-frame tracks of a posed model's submodels: colours from the colour tracks of their
// materials (or the default colour when the colours were reset), and the visibility tracks
// whose switches show and hide submodels, lights, clouds and action points.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"

namespace {

// Material state flag: the colour track follows the primary sequence's tick instead of looping
// on the model clock.
constexpr u32 MTL_STATE_SEQUENCE_TICK = 0x4;
// Material state flag of binary and blending materials; clouds and lightnings take no colour
// track from them.
constexpr u32 MTL_STATE_BINARY = 0x1;
constexpr u32 MODEL_INST_POSE_EFFECT_MODEL = 0x400;
// The visibility word holds one bit a track.
constexpr u32 MODEL_VIS_TRACKS_MAX = 32;

// Visibility actions.
enum : u32 {
    VIS_ACTION_SUBMODEL = 0,
    VIS_ACTION_LIGHT = 1,
    VIS_ACTION_CLOUD = 2,
    VIS_ACTION_ACTION_POINT = 3,
    VIS_ACTION_CLOTH = 4,
    VIS_ACTION_SUBMODEL_2 = 5,
};

// The skeleton whose tracks the primary sequence plays: the model's own or the lineage
// skeleton it names.
const CModelSkeleton* PrimarySkeleton(const CModel* m) {
    const CModelSkeleton* own = m->m_skel;
    const ModelSequence* seq = m->m_seq.seq;
    if (!seq || !seq->lineageIndex || seq->lineageIndex > own->m_lineage.size())
        return own;
    const CModelSkeleton* s = own->m_lineage[seq->lineageIndex - 1];
    return s ? s : own;
}

u32 ChannelByte(float v) {
    const float x = v * 255.0f;
    return x >= 255.0f ? 255u : x > 0.0f ? (u32)x : 0u;
}

// The tick a track record {key, n, n times, ...} is evaluated at: the primary sequence's tick, or
// looping on the model clock (a track whose end times are equal stays at tick 0).
i32 TrackTick(const CModel* m, const u8* rec, bool followSequence) {
    if (followSequence)
        return m->m_seq.tick;
    const u32 n = LoadLe32(rec + 4);
    if (!n)
        return 0;
    const ModelKeys keys{rec + 8, nullptr, n, 0};
    const i64 period = (i64)keys.Time(n - 1) - keys.Time(0);
    return period > 0 ? (i32)(((i64)ModelClock() % period + period) % period) : 0;
}

// Colour track k (1-based) of the skeleton for a material of the given state flags.
u32 TrackColor(const CModel* m, const CModelSkeleton* s, u32 k, u32 stateFlags, float alpha) {
    // A skeleton without colour tracks (a lineage skeleton's, or one that has fewer) gives white.
    if (k > s->m_colorTracks.count)
        return 0xFFFFFFu | (u32)(alpha * 255.0f) << 24;
    const u8* rec = s->m_colorTracks.Rec(k - 1);
    return ModelColorKey(rec, TrackTick(m, rec, (stateFlags & MTL_STATE_SEQUENCE_TICK) != 0), alpha);
}

// The colour track (1-based, 0 none) and state flags of a submodel's material. Meshes and cloths
// take a layered material's track only while it has no pixel shader; clouds and lightnings only
// from materials without state flag 0x1 (so never from binary ones).
u32 SubmodelTrack(const CModelGeometry* g, u32 material, bool meshOrCloth, u32* stateFlags) {
    u32 track = 0;
    *stateFlags = 0;
    if (material < g->m_layeredMtls.size()) {
        const MdlLayeredMtl& l = g->m_layeredMtls[material];
        *stateFlags = l.stateFlags;
        track = !meshOrCloth || !l.pixelShaderId ? l.animIndex : 0;
    } else if (material - g->m_layeredMtls.size() < g->m_binaryMtls.size()) {
        const MdlBinaryMtl& b = g->m_binaryMtls[material - g->m_layeredMtls.size()];
        *stateFlags = b.stateFlags;
        track = b.animIndex;
    }
    if (!meshOrCloth && (*stateFlags & MTL_STATE_BINARY))
        track = 0;
    return track;
}

// Animated material constant kinds (the constant's flags).
constexpr u32 MTL_CONST_SEQUENCE_TICK = 0x1;
constexpr u32 MTL_CONST_SCALAR = 0x2;
constexpr u32 MTL_CONST_COLOR_OR_BYTE = 0x4;

// The value of a binary constant bound to a track of the model's own skeleton: a byte-key or
// float-key scalar copied into all four components, a colour (red, green, blue, alpha of a
// colour stored blue first) or a four-float vector; no track (or none of that number) gives 0.
std::array<float, 4> ConstantValue(const CModel* m, const MdlBinaryConst& c) {
    const CModelSkeleton* s = m->m_skel;
    const bool scalar = (c.flags & MTL_CONST_SCALAR) != 0, colorOrByte = (c.flags & MTL_CONST_COLOR_OR_BYTE) != 0;
    const MdlSection& table = scalar && colorOrByte ? s->m_byteTracks
                              : scalar              ? s->m_floatTracks
                              : colorOrByte         ? s->m_colorTracks
                                                    : s->m_vectorTracks;
    std::array<float, 4> out{};
    if (!c.index || c.index > table.count)
        return out;
    const u8* rec = table.Rec(c.index - 1);
    const u32 n = LoadLe32(rec + 4);
    if (!n)
        return out;
    const i32 t = TrackTick(m, rec, (c.flags & MTL_CONST_SEQUENCE_TICK) != 0);
    if (colorOrByte && !scalar) {
        const u32 color = ModelColorKey(rec, t, 1.0f);
        out = {(float)(color >> 16 & 0xFF) / 255.0f, (float)(color >> 8 & 0xFF) / 255.0f,
               (float)(color & 0xFF) / 255.0f, (float)(color >> 24) / 255.0f};
        return out;
    }
    const u32 valueBytes = scalar && colorOrByte ? 1 : scalar ? 4 : 16;
    const ModelKeys keys{rec + 8, rec + 8 + 4 * (size_t)n, n, valueBytes};
    u32 lo = 0;
    float f = 0.0f;
    if (n >= 2)
        f = ModelKeyFraction(keys, t, &lo);
    const u8* a = keys.values + (size_t)valueBytes * lo;
    const u8* b = n >= 2 ? a + valueBytes : a;
    if (scalar && colorOrByte) {
        const float v = (float)(u8)((float)a[0] + f * ((float)b[0] - (float)a[0])) / 255.0f;
        out = {v, v, v, v};
    } else if (scalar) {
        const float x = LoadLeF32(a), y = LoadLeF32(b);
        const float v = x + f * (y - x);
        out = {v, v, v, v};
    } else {
        for (u32 k = 0; k < 4; ++k) {
            const float x = LoadLeF32(a + 4 * k), y = LoadLeF32(b + 4 * k);
            out[k] = x + f * (y - x);
        }
    }
    return out;
}

void SetSubmodelVisible(const CModel* m, u32 submodel, bool show) {
    if (m->m_grModel && submodel < GrModelGetSubmodelCount(GrModelFromHandle(m->m_grModel)))
        GrModelSetSubmodelVisible(m->m_grModel, submodel, show ? 1 : 0);
    if ((m->m_flags & MODEL_INST_POSE_EFFECT_MODEL) && m->m_grEffectModel &&
        submodel < GrModelGetSubmodelCount(GrModelFromHandle(m->m_grEffectModel)))
        GrModelSetSubmodelVisible(m->m_grEffectModel, submodel, show ? 1 : 0);
}

// The action list of visibility track k (the geometry's item list k: a count, then {type,
// index} pairs). Types past 5 are refused when the file is read and indexes past their objects
// when the model is built; the checks here only keep a damaged instance safe.
void ApplyActions(CModel* m, u32 k, bool show) {
    const CModelGeometry* g = m->m_geom;
    if (k >= g->m_itemLists.count)
        return;
    const u8* list = g->m_itemLists.Rec(k);
    const u32 count = LoadLe32(list);
    for (u32 i = 0; i < count; ++i) {
        const u32 type = LoadLe32(list + 4 + 8 * (size_t)i);
        const u32 index = LoadLe32(list + 8 + 8 * (size_t)i);
        switch (type) {
        case VIS_ACTION_SUBMODEL:
        case VIS_ACTION_SUBMODEL_2:
            SetSubmodelVisible(m, index, show);
            break;
        case VIS_ACTION_LIGHT:
            if (index < m->m_iLights.size() && m->m_iLights[index]) {
                if (show)
                    GrLightActivate(m->m_iLights[index]);
                else
                    GrLightDeactivate(m->m_iLights[index]);
            }
            break;
        case VIS_ACTION_CLOUD:
            if (index < m->m_iClouds.size())
                m->m_iClouds[index].enabled = show ? 1 : 0;
            break;
        case VIS_ACTION_ACTION_POINT:
            if (index < m->m_actionPoints.size())
                m->m_actionPoints[index].visible = show ? 1 : 0;
            break;
        case VIS_ACTION_CLOTH:
            SetSubmodelVisible(m, g->m_geoCount + g->m_cloudCount + index, show);
            break;
        default:
            break;
        }
    }
}

}  // namespace

// The colour key of a track record {key, n, n times, n colours (blue, green, red, alpha)} at t:
// colour bytes interpolated and truncated, alpha interpolated, times alpha and truncated.
u32 ModelColorKey(const u8* rec, i32 t, float alpha) {
    const u32 n = LoadLe32(rec + 4);
    const ModelKeys keys{rec + 8, rec + 8 + 4 * (size_t)n, n, 4};
    u32 lo = 0;
    float f = 0.0f;
    if (n >= 2)
        f = ModelKeyFraction(keys, t, &lo);
    const u8* a = keys.values + 4 * (size_t)lo;
    const u8* b = n >= 2 ? a + 4 : a;
    u8 out[4];
    for (u32 c = 0; c < 3; ++c)
        out[c] = (u8)((float)a[c] + f * ((float)b[c] - (float)a[c]));
    out[3] = (u8)(alpha * ((float)a[3] + f * ((float)b[3] - (float)a[3])));
    return LoadLe32(out);
}

void ModelUpdateColors(CModel* m) {
    if (!(m->m_flags & (MODEL_INST_COLORS_DIRTY | MODEL_INST_COLOR_TRACKS)) || !m->m_grModel)
        return;
    const float alpha = (float)m->m_currentOpacity / 255.0f;
    const u32 fallback = m->m_currentOpacity << 24 | ChannelByte(m->m_defaultColor[0]) << 16 |
                         ChannelByte(m->m_defaultColor[1]) << 8 | ChannelByte(m->m_defaultColor[2]);
    const bool resetAll = (m->m_flags & MODEL_INST_COLORS_DIRTY) != 0;
    m->m_flags &= ~MODEL_INST_COLORS_DIRTY;
    if (m->m_flags & MODEL_INST_OPAQUE_ONLY)
        return;
    const CModelSkeleton* s = PrimarySkeleton(m);
    const CModelGeometry* g = m->m_geom;
    // Meshes, clouds, cloths and lightnings, numbered in that order.
    const u32 groups[4] = {g->m_geoCount, g->m_cloudCount, g->m_clothCount, g->m_lightningSystemCount};
    u32 submodel = 0;
    for (u32 group = 0; group < 4; ++group) {
        const bool meshOrCloth = group == 0 || group == 2;
        for (u32 i = 0; i < groups[group]; ++i, ++submodel) {
            if (submodel >= m->m_componentMtls.size())
                return;
            u32 stateFlags;
            const u32 track = SubmodelTrack(g, m->m_componentMtls[submodel], meshOrCloth, &stateFlags);
            if (track)
                GrModelSetSubmodelColor(m->m_grModel, submodel, TrackColor(m, s, track, stateFlags, alpha));
            else if (resetAll)
                GrModelSetSubmodelColor(m->m_grModel, submodel, fallback);
        }
    }
}

void ModelUpdateMaterialConstants(CModel* m) {
    if (!(m->m_flags & MODEL_INST_CONST_TRACKS) || !m->m_grModel)
        return;
    const CModelGeometry* g = m->m_geom;
    static std::vector<std::array<float, 4>> values;
    values.resize(g->m_binaryConsts.size());
    for (size_t i = 0; i < g->m_binaryConsts.size(); ++i)
        values[i] = ConstantValue(m, g->m_binaryConsts[i]);
    const ModelMaterialSet* set =
        m->m_currentOpacity < 255 && !(m->m_flags & MODEL_INST_OPAQUE_ONLY) ? m->m_iFadeMtls : m->m_iOpaqueMtls;
    if (!set)
        return;
    // Meshes, clouds, cloths, lightnings and streak systems, numbered in that order.
    const u32 submodels = std::min(g->ComponentCount(), GrModelGetSubmodelCount(GrModelFromHandle(m->m_grModel)));
    for (u32 submodel = 0; submodel < submodels && submodel < m->m_componentMtls.size(); ++submodel) {
        const u32 mtl = m->m_componentMtls[submodel];
        if (mtl >= set->constFirst.size())
            continue;
        for (u32 j = set->constFirst[mtl]; j < set->constEnd[mtl] && j < set->animatedConsts.size(); ++j) {
            const u32 c = set->animatedConsts[j];
            if (c >= values.size())
                continue;
            u32 words[4];
            std::memcpy(words, values[c].data(), sizeof words);
            GrModelSetConstant(m->m_grModel, submodel, g->m_binaryConsts[c].constId, words);
        }
    }
}

void ModelUpdateVisibility(CModel* m) {
    if (!m->m_skel->m_visTracks.count)
        return;
    const CModelSkeleton* s = PrimarySkeleton(m);
    const i32 t = m->m_seq.tick;
    const u32 tracks = s->m_visTracks.count < MODEL_VIS_TRACKS_MAX ? s->m_visTracks.count : MODEL_VIS_TRACKS_MAX;
    for (u32 k = 0; k < tracks; ++k) {
        const u32 bit = 1u << k;
        const u8* rec = s->m_visTracks.Rec(k);
        const u32 channel = LoadLe32(rec), count = LoadLe32(rec + 4), initial = LoadLe32(rec + 8);
        // Each key toggles the track; the track's channel (a bit of the same word) gates it.
        bool on = false;
        if ((m->m_visibility & (1u << (channel & 31))) && count) {
            const ModelKeys keys{rec + 12, nullptr, count, 0};
            const u32 index = count >= 2 ? ModelKeyIndex(keys, t) : 0;
            on = (index & 1) != (initial != 0 ? 1u : 0u);
        }
        if (on && !(m->m_visibility & bit)) {
            m->m_visibility |= bit;
            ApplyActions(m, k, true);
        } else if (!on && (m->m_visibility & bit)) {
            m->m_visibility &= ~bit;
            ApplyActions(m, k, false);
        }
    }
}
