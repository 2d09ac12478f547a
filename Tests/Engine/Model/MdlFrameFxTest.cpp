// The per-frame effects of a posed model, on packed models written field by field: colour tracks
// (looping on the model clock, following the sequence, equal end times at tick 0, the opacity as
// the alpha factor, the default colour on a reset), visibility tracks toggling at their keys and
// applying their action lists, a model event at 0x7FFFFFFF spawning a model that stays linked,
// animated lights reaching the graphics core with their sampled values, and lineage skeletons
// that break a rule of the pose leaving the placeholder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlFrameFxTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;

namespace {

// ---- Sections of the packed model -----------------------------------------------------------

// A colour key: blue, green, red, alpha.
using Rgba = std::array<u8, 4>;
struct ColorTrack {
    u32 key;
    std::vector<u32> times;
    std::vector<Rgba> colors;
};
// The skeleton's colour tracks (texture animations, flag 0x40): key and count, the times, then
// the colours.
void SetColorTracks(MpModel* m, const std::vector<ColorTrack>& tracks) {
    MpBytes out;
    MpPutU32(&out, (u32)tracks.size());
    for (const ColorTrack& t : tracks) {
        MpPutU32(&out, t.key);
        MpPutU32(&out, (u32)t.times.size());
        for (u32 v : t.times)
            MpPutU32(&out, v);
        for (const Rgba& c : t.colors)
            MpPut(&out, c.data(), 4);
    }
    m->skeleton.flags |= MDL_SKEL_FLAG_TEX_ANIMS;
    m->skeleton.raw[MDL_SKEL_FLAG_TEX_ANIMS] = out;
}

struct VisTrack {
    u32 channel, initial;
    std::vector<u32> times;
};
// The skeleton's visibility tracks (flag 0x80): channel, key count, initial state, times.
void SetVisTracks(MpModel* m, const std::vector<VisTrack>& tracks) {
    MpBytes out;
    MpPutU32(&out, (u32)tracks.size());
    for (const VisTrack& t : tracks) {
        MpPutU32(&out, t.channel);
        MpPutU32(&out, (u32)t.times.size());
        MpPutU32(&out, t.initial);
        for (u32 v : t.times)
            MpPutU32(&out, v);
    }
    m->skeleton.flags |= MDL_SKEL_FLAG_VIS_TRACKS;
    m->skeleton.raw[MDL_SKEL_FLAG_VIS_TRACKS] = out;
}

// The geometry's visibility action lists (item lists, flag 0x100): {type, index} pairs.
void SetActionLists(MpModel* m, const std::vector<std::vector<std::pair<u32, u32>>>& lists) {
    MpBytes out;
    MpPutU32(&out, (u32)lists.size());
    for (const auto& l : lists) {
        MpPutU32(&out, (u32)l.size());
        for (const auto& [type, index] : l) {
            MpPutU32(&out, type);
            MpPutU32(&out, index);
        }
    }
    m->geometry.flags |= MDL_GEO_FLAG_ITEM_LISTS;
    m->geometry.raw[MDL_GEO_FLAG_ITEM_LISTS] = out;
}

void AddActionPoint(MpModel* m, u32 key) {
    m->skeleton.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    ++m->skeleton.actionPointCount;
    MpPutU32(&m->skeleton.actionPoints, key);
    for (u32 i = 0; i < 5; ++i)
        MpPutF32(&m->skeleton.actionPoints, 0.0f);
}

// A bone without keys, its pivot at the origin.
MpAnimation StillBone(u32 flags) {
    MpAnimation a;
    a.head = {0, 0, 0, flags};
    return a;
}
void OneStillBone(MpModel* m, u32 flags) {
    m->skeleton.animations = {StillBone(flags)};
}

// A light record: type, colour bytes (blue, green, red), intensity, range start and end, vector.
struct LightRec {
    u8 type = 0;
    Rgba color = {};
    float intensity = 0, rangeStart = 0, rangeEnd = 0;
    float vector[3] = {};
};
// An animated light: the light id (from 1), then its colour, intensity, range-start and
// range-end tracks, times in seconds.
struct LightAnim {
    u32 id = 0;
    std::vector<float> colorTimes = {};
    std::vector<Rgba> colors = {};  // three bytes used
    std::vector<float> intensityTimes = {}, intensities = {}, startTimes = {}, starts = {}, endTimes = {}, ends = {};
};
void SetLights(MpModel* m, const std::vector<LightRec>& lights, const std::vector<LightAnim>& anims) {
    MpBytes out;
    MpPutU32(&out, (u32)lights.size());
    for (const LightRec& l : lights) {
        MpPutU8(&out, l.type);
        MpPut(&out, l.color.data(), 3);
        for (float f : {l.intensity, l.rangeStart, l.rangeEnd, l.vector[0], l.vector[1], l.vector[2]})
            MpPutF32(&out, f);
    }
    m->geometry.flags |= MDL_GEO_FLAG_LIGHTS;
    m->geometry.raw[MDL_GEO_FLAG_LIGHTS] = out;
    MpBytes a;
    MpPutU32(&a, (u32)anims.size());
    for (const LightAnim& g : anims) {
        for (u32 w : {g.id, 0u, (u32)g.colorTimes.size(), (u32)g.intensityTimes.size(), (u32)g.startTimes.size(),
                      (u32)g.endTimes.size()})
            MpPutU32(&a, w);
        for (float t : g.colorTimes)
            MpPutF32(&a, t);
        for (const Rgba& c : g.colors)
            MpPut(&a, c.data(), 3);
        const std::pair<const std::vector<float>*, const std::vector<float>*> tracks[] = {
            {&g.intensityTimes, &g.intensities}, {&g.startTimes, &g.starts}, {&g.endTimes, &g.ends}};
        for (const auto& [times, values] : tracks) {
            for (float t : *times)
                MpPutF32(&a, t);
            for (float v : *values)
                MpPutF32(&a, v);
        }
    }
    m->geometry.flags |= MDL_GEO_FLAG_ANIMS;
    m->geometry.raw[MDL_GEO_FLAG_ANIMS] = a;
}

// Model events (flag 0x8000): times, kinds, name indexes; the names in the second skeleton name
// list.
void SetModelEvents(MpModel* m, const std::vector<u32>& times, const std::vector<std::u16string>& names) {
    MpBytes out;
    MpPutU32(&out, (u32)times.size());
    for (u32 t : times)
        MpPutU32(&out, t);
    for (size_t i = 0; i < times.size(); ++i)
        MpPutU8(&out, 0);  // kind 0: create a model
    for (size_t i = 0; i < times.size(); ++i)
        MpPutU8(&out, (u8)i);
    m->skeleton.flags |= MDL_SKEL_FLAG_MODEL_EVENTS;
    m->skeleton.raw[MDL_SKEL_FLAG_MODEL_EVENTS] = out;
    m->chunks[MODEL_CHUNK_PACKED_SKELETON_NAMES_2] = MpPackNameList(names);
}

// The colour key of the model system, worked out here: colour bytes interpolated and truncated,
// alpha interpolated, times the alpha factor and truncated; as a colour word.
u32 Expected(const Rgba& a, const Rgba& b, float f, float alpha) {
    u8 out[4];
    for (u32 c = 0; c < 3; ++c)
        out[c] = (u8)((float)a[c] + f * ((float)b[c] - (float)a[c]));
    out[3] = (u8)(alpha * ((float)a[3] + f * ((float)b[3] - (float)a[3])));
    return (u32)out[0] | (u32)out[1] << 8 | (u32)out[2] << 16 | (u32)out[3] << 24;
}

// The default colour (red 0.4, green 0.4, blue 0.5) with the opacity as alpha.
u32 DefaultColor(u32 opacity) {
    return opacity << 24 | 102u << 16 | 102u << 8 | 127u;
}

class MdlFrameFx : public PackedModelTest {
protected:
    // Poses the model with its first sequence frozen at tick.
    static void PoseAt(HModel h, i32 tick) {
        CModel* m = ModelFromHandle(h);
        m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, tick, &m->m_skel->m_sequences[0]};
        m->m_blendTime = 0;
        m->m_flags |= MODEL_INST_DIRTY;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.0f, &list, 0);
    }
    static const GrModelSubmodel& Sub(HModel h, u32 i) {
        return GrModelFromHandle(ModelFromHandle(h)->m_grModel)->m_submodel.at(i);
    }
};

}  // namespace

// Colour tracks: one looping on the model clock, one following the sequence (material state flag
// 0x4, file flag 0x10), one whose end times are equal (evaluated at tick 0, never dividing by a
// period of 0); a layer with a pixel shader and a layer without a track take the default colour
// when the colours are reset, and keep what they have otherwise. The current opacity is the
// alpha factor.
TEST_F(MdlFrameFx, ColorTracksLoopFollowOrStayAtTickZero) {
    constexpr u32 CLOCK = 0xC011, SEQ = 0xC012, EQUAL = 0xC013;
    const Rgba a{10, 20, 30, 200}, b{110, 220, 31, 100}, c{0, 100, 200, 255}, d{250, 0, 100, 55};
    MpModel p = Prop();
    p.geometry.raw[0].clear();
    SetLayered(&p, {{.hash = CLOCK, .layers = {{.op = 7}}},
                    {.flags = 0x10, .hash = SEQ, .layers = {{.op = 7}}},
                    {.hash = EQUAL, .layers = {{.op = 7}}},
                    {.hash = CLOCK, .pixelShader = 1, .layers = {{.op = 7}}},
                    {.layers = {{.op = 7}}}});
    const MpGeoset g = p.geometry.geosets[1];
    p.geometry.geosets.assign(5, g);
    for (u16 i = 0; i < 5; ++i)
        p.geometry.geosets[i].copied = i;  // geo i takes material i
    SetColorTracks(&p, {{CLOCK, {0, 1000}, {a, b}}, {SEQ, {1000, 3000}, {c, d}}, {EQUAL, {500, 500}, {c, d}}});
    p.skeleton.sequences = {{.id = 1, .words = {0, 4000, 0, 0}}};
    HModel h = Create(0xE01, p);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_geom->m_layeredMtls[1].stateFlags & 0x4, 0x4u);
    ASSERT_EQ(m->m_geom->m_layeredMtls[0].animIndex, 1u);
    ASSERT_EQ(m->m_geom->m_layeredMtls[3].animIndex, 1u);

    // The clock is shared by the process's tests: move it off a period boundary.
    do
        ModelAdvanceClock(0.00377f);
    while (ModelClock() % 1000 == 0);
    const float fClock = (float)(((ModelClock() % 1000) + 1000) % 1000) / 1000.0f;
    const struct {
        u32 opacity;
        bool reset;
        u32 colors[5];
    } cases[] = {
        {255, true, {Expected(a, b, fClock, 1), Expected(c, d, 0.75f, 1), Expected(c, d, 0, 1), DefaultColor(255),
                     DefaultColor(255)}},
        // Not reset: the submodels without a track keep what they have.
        {255, false, {Expected(a, b, fClock, 1), Expected(c, d, 0.75f, 1), Expected(c, d, 0, 1), 0x12345678, 0x12345678}},
        // A new opacity resets the colours and is the alpha factor.
        {128, true, {Expected(a, b, fClock, 128 / 255.0f), Expected(c, d, 0.75f, 128 / 255.0f),
                     Expected(c, d, 0, 128 / 255.0f), DefaultColor(128), DefaultColor(128)}},
    };
    for (const auto& k : cases) {
        for (u32 i = 3; i < 5; ++i)
            GrModelSetSubmodelColor(m->m_grModel, i, 0x12345678);
        ModelSetOpacity(h, k.opacity);
        if (k.reset)
            m->m_flags |= MODEL_INST_COLORS_DIRTY;
        PoseAt(h, 2500);
        ASSERT_EQ(m->m_currentOpacity, k.opacity);
        for (u32 i = 0; i < 5; ++i)
            EXPECT_EQ(Sub(h, i).rec.color, k.colors[i]) << "geo " << i << " opacity " << k.opacity;
    }
    HandleClose(h);
}

// Visibility tracks at the primary tick: each key after the first toggles a track from its
// initial state; a track gated by the channel of another is on only while that one is; switching
// on or off applies the track's action list (submodels by types 0 and 5, lights by 1, clouds'
// emitters by 2, action points by 3), and nothing is applied while a track stays as it is.
TEST_F(MdlFrameFx, VisibilityTracksToggleAndApplyTheirActionLists) {
    MpModel p = Prop();
    const MpGeoset g = p.geometry.geosets[1];
    p.geometry.geosets.assign(3, g);
    SetClouds(&p, 1, 1);  // submodel 3
    MpBytes& raw = p.geometry.raw[MDL_GEO_FLAG_CLOUDS];
    const auto f32 = [&raw](size_t at, float v) { MpSetU32(&raw, at, std::bit_cast<u32>(v)); };
    f32(16 + 16, 1.0f);
    f32(16 + 52, 1.0f);
    f32(16 + 56, 2.0f);
    f32(16 + 88 + 24, 0.1f);
    f32(16 + 88 + 72, 1.0f);
    f32(16 + 88 + 76, 2.0f);
    raw[16 + 88 + 16] = 0;  // the emitter rides action point 0, which the bone carries
    OneStillBone(&p, 1u << 8);
    SetLights(&p, {{.type = 1, .color = {1, 2, 3, 0}, .intensity = 1.0f}}, {});
    AddActionPoint(&p, 0x1111);
    p.skeleton.sequences = {{.id = 1, .words = {0, 4000, 0, 0}}};
    // Track 0: off, on from 1,000, off from 2,000. Track 1: on, off from 1,500. Track 2: one key,
    // on, but gated by track 0 (channel 0). Channel 31 names no track: always open.
    SetVisTracks(&p, {{31, 0, {0, 1000, 2000}}, {31, 1, {0, 1500}}, {0, 1, {0}}});
    SetActionLists(&p, {{{0, 1}, {3, 0}}, {{1, 0}, {2, 0}, {5, 2}}, {{0, 0}}});
    HModel h = Create(0xE10, p);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_iLights.size(), 1u);
    ASSERT_EQ(m->m_iClouds.size(), 1u);
    ASSERT_EQ(m->m_actionPoints.size(), 1u);

    GrFake::ScopedDevice device;
    // Whether the model's light is active: an active light is sent when its slot is free.
    const auto lightActive = [&] {
        GrLightResetSlots();
        CGrBound bound;
        bound.FromBox({-1, -1, -1}, {1, 1, 1});
        u32 mask = 0, used = 0;
        GrLightSelect(device.Id(), nullptr, nullptr, bound, true, &mask, &used);
        const std::vector<u32> w = GrFake::DeviceQueueWords(device.Get(), 2);
        bool sent = false;
        for (size_t i = 0; i + 1 < w.size() && w[i]; i += w[i] / 4)
            sent |= w[i + 1] == DDI_CMD_LIGHT;
        GrFake::DeviceClearQueues(device.Get());
        return sent;
    };
    const struct {
        i32 tick;
        u32 word;  // the low three bits of the visibility word
        u32 sub[4];
        u32 point, light, cloud;
    } cases[] = {
        {500, 0x2, {0, 0, 1, 1}, 0, 1, 1},
        {1200, 0x7, {1, 1, 1, 1}, 1, 1, 1},
        {1700, 0x5, {1, 1, 0, 1}, 1, 0, 0},
        {1800, 0x5, {1, 1, 0, 1}, 1, 0, 0},
        {2500, 0x0, {0, 0, 0, 1}, 0, 0, 0},
        {1200, 0x7, {1, 1, 1, 1}, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // Anything set from outside stays while no track switches.
        if (c.tick == 1800)
            GrModelSetSubmodelVisible(m->m_grModel, 2, 1);
        PoseAt(h, c.tick);
        EXPECT_EQ(m->m_visibility & 0x7, c.word) << c.tick;
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(Sub(h, i).visible, c.tick == 1800 && i == 2 ? 1u : c.sub[i]) << c.tick << " submodel " << i;
        EXPECT_EQ(m->m_actionPoints[0].visible, c.point) << c.tick;
        EXPECT_EQ(m->m_iClouds[0].enabled, c.cloud) << c.tick;
        EXPECT_EQ(lightActive(), c.light != 0) << c.tick;
        if (c.tick == 1800)
            GrModelSetSubmodelVisible(m->m_grModel, 2, 0);
    }
    HandleClose(h);
}

// Action lists of a type past 5, or naming objects the model does not have, are refused when
// the model is built: the placeholder, logged.
TEST_F(MdlFrameFx, BrokenActionListsGiveThePlaceholder) {
    const struct {
        std::vector<std::pair<u32, u32>> list;
        const char* logged;
    } cases[] = {
        {{{6, 0}}, "a visibility action is of an unknown type"},
        {{{1, 0}}, "a visibility action names an object past the count"},   // no lights
        {{{2, 0}}, "a visibility action names an object past the count"},   // no clouds
        {{{3, 0}}, "a visibility action names an object past the count"},   // no action points
        {{{0, 2}}, "a visibility action names an object past the count"},   // two geos
        {{{0, 1}, {5, 0}}, nullptr},
    };
    u32 id = 0xE20;
    for (const auto& c : cases) {
        MpModel p = Prop();
        SetVisTracks(&p, {{31, 0, {0, 1000}}});
        SetActionLists(&p, {c.list});
        LogCapture log;
        HModel h = Create(id, p);
        EXPECT_EQ(ModelIsLoaded(h), c.logged == nullptr) << id;
        if (c.logged) {
            bool found = false;
            for (const std::string& line : log.Take())
                found |= line.find(c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.logged;
        }
        HandleClose(h);
        ModelFlushCache();
        ++id;
    }
}

// A model event at 0x7FFFFFFF fires when the model is built and links the model it creates at
// the action point of that model's link key, for good; an event at a tick fires as the sequence
// passes it and links its model as transient, to leave once it reports no change.
TEST_F(MdlFrameFx, ModelEventAt7FFFFFFFSpawnsALinkedModel) {
    constexpr u32 KEY = 0x2222;
    MpModel child = Prop();
    std::memcpy(child.skeleton.header.data() + 36, &KEY, 4);  // the link key (header word 9)
    m_archive.Put(0xE31, Str(MpPackModel(child)));
    const struct {
        u32 time;
        bool atBuild, stays;
    } cases[] = {{0x7FFFFFFF, true, true}, {100, false, false}};
    u32 id = 0xE32;
    for (const auto& c : cases) {
        MpModel p = Prop();
        AddActionPoint(&p, KEY);
        p.skeleton.sequences = {{.id = 1, .words = {0, 10000, 0, 0}}};
        SetModelEvents(&p, {c.time}, {ArchivePath(0xE31)});
        HModel h = Create(id++, p);
        ASSERT_TRUE(ModelIsLoaded(h));
        CModel* m = ModelFromHandle(h);
        EXPECT_EQ(m->m_linkCount, c.atBuild ? 1u : 0u) << c.time;
        m->m_seq = {0, 0, &m->m_skel->m_sequences[0]};
        m->m_blendTime = 0;
        // 200 ticks, passing tick 100; without a list, so that no child is updated yet.
        ModelUpdate(h, 0.002f, nullptr, 0);
        ASSERT_EQ(m->m_seq.tick, 200);
        ASSERT_EQ(m->m_linkCount, 1u) << c.time;
        ASSERT_TRUE(m->m_actionPoints[0].children && m->m_actionPoints[0].children->size() == 1);
        const CModel* spawned = m->m_actionPoints[0].children->front();
        EXPECT_EQ((spawned->m_flags & MODEL_INST_TRANSIENT) != 0, !c.stays) << c.time;
        for (int i = 0; i < 5; ++i) {
            TArray<HGrModel> more;
            ModelUpdate(h, 0.01f, &more, 0);
        }
        EXPECT_EQ(m->m_linkCount, c.stays ? 1u : 0u) << c.time;
        HandleClose(h);
    }
}

// Animated lights at the primary tick: each track with keys replaces the light record's value
// (colour bytes interpolated and truncated, floats linearly), and the light is sent with colour
// bytes x intensity / 255 and its range. A light of type 2 is positioned (only type 1 is
// directional) and carried by its bone; a directional light has no range, from the record or a
// track (the graphics core refuses one).
TEST_F(MdlFrameFx, AnimatedLightsReachTheGraphicsCore) {
    MpModel p = Prop();
    OneStillBone(&p, 0x4000000);  // the bone carries the first light
    SetLights(&p,
              {{.type = 2, .color = {10, 20, 30, 0}, .intensity = 1.0f, .rangeStart = 5, .rangeEnd = 50, .vector = {1, 2, 3}},
               {.type = 1, .color = {40, 50, 60, 0}, .intensity = 2.0f, .rangeEnd = 7, .vector = {0, 0, -1}}},
              {{.id = 1,
                .colorTimes = {0, 0.02f},
                .colors = {{0, 0, 0, 0}, {200, 100, 50, 0}},
                .intensityTimes = {0, 0.02f},
                .intensities = {1.0f, 3.0f},
                .startTimes = {0.01f},
                .starts = {8.0f},
                .endTimes = {0, 0.02f},
                .ends = {0.0f, 100.0f}},
               {.id = 2, .intensityTimes = {0, 0.02f}, .intensities = {2.0f, 4.0f}, .endTimes = {0}, .ends = {9.0f}}});
    p.skeleton.sequences = {{.id = 1, .words = {0, 4000, 0, 0}}};
    HModel h = Create(0xE40, p);
    ASSERT_TRUE(ModelIsLoaded(h));
    GrFake::ScopedDevice device;
    struct Sent {
        u32 slot, type;
        float color[3], second[3], vector[3], nearDist, farDist;
    };
    const auto sent = [&] {
        GrLightResetSlots();
        CGrBound bound;
        bound.FromBox({0, 1, 2}, {2, 3, 4});
        u32 mask = 0, used = 0;
        GrLightSelect(device.Id(), nullptr, nullptr, bound, true, &mask, &used);
        std::vector<Sent> out;
        const std::vector<u32> w = GrFake::DeviceQueueWords(device.Get(), 2);
        for (size_t i = 0; i + 1 < w.size() && w[i]; i += w[i] / 4)
            if (w[i + 1] == DDI_CMD_LIGHT) {
                Sent s;
                std::memcpy(&s, &w[i + 2], sizeof s);
                out.push_back(s);
            }
        GrFake::DeviceClearQueues(device.Get());
        std::sort(out.begin(), out.end(), [](const Sent& a, const Sent& b) { return a.type > b.type; });
        return out;
    };
    for (i32 tick : {500, 1500, 3000}) {
        PoseAt(h, tick);
        const std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), 2u) << tick;
        const float f = std::min(1.0f, (float)tick / 2000.0f);
        // The positioned light: colour (0, 0, 0) to (200, 100, 50), intensity 1 to 3, range start
        // constant 8, range end 0 to 100; at its bone's place.
        const Sent& omni = s[0];
        EXPECT_EQ(omni.type, (u32)GR_LIGHT_OMNI);
        const float intensity = 1.0f + f * 2.0f;
        const float bytes[3] = {(float)(u8)(f * 200.0f), (float)(u8)(f * 100.0f), (float)(u8)(f * 50.0f)};
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(omni.color[k], bytes[k] * intensity / 255.0f, 1e-5f) << tick << " " << k;
        EXPECT_FLOAT_EQ(omni.nearDist, 8.0f) << tick;
        EXPECT_NEAR(omni.farDist, f * 100.0f, 1e-4f) << tick;
        EXPECT_FLOAT_EQ(omni.vector[0], 1.0f);
        EXPECT_FLOAT_EQ(omni.vector[1], 2.0f);
        EXPECT_FLOAT_EQ(omni.vector[2], 3.0f);
        // The directional light: the record's colour at intensity 2 to 4, no range.
        const Sent& dir = s[1];
        EXPECT_EQ(dir.type, (u32)GR_LIGHT_DIRECTIONAL);
        const float i2 = 2.0f + f * 2.0f;
        const float rec[3] = {40, 50, 60};
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(dir.color[k], rec[k] * i2 / 255.0f, 1e-5f) << tick << " " << k;
        EXPECT_TRUE(std::isinf(dir.nearDist) && std::isinf(dir.farDist)) << tick;
    }
    HandleClose(h);
}

// The pose takes a sequence's bones from its lineage skeleton, which is checked as the model's
// own is: a lineage skeleton whose bone unwinds more transforms than its parents pushed (its
// parent would come after it), or whose bones nest deeper than the transform stack, leaves the
// model the placeholder, logged with the lineage file's name; a sound one loads.
TEST_F(MdlFrameFx, BrokenLineageSkeletonsGiveThePlaceholder) {
    constexpr u32 DEEP = 25;  // one more level than the pose may use
    const struct {
        std::vector<u32> own, lineage;  // bone flags (unwind counts)
        const char* logged;
    } cases[] = {
        {{0}, {1}, "a bone unwinds more transforms than its parents pushed"},
        {std::vector<u32>(DEEP, 1), std::vector<u32>(DEEP, 0), "the bones nest too deep"},
        {{0}, {0}, nullptr},
    };
    u32 id = 0xE50;
    for (const auto& c : cases) {
        MpModel anim;
        anim.hasSkeleton = true;
        anim.skeleton = Prop().skeleton;
        anim.skeleton.animations.clear();
        for (u32 flags : c.lineage)
            anim.skeleton.animations.push_back(StillBone(flags));
        anim.skeleton.sequences = {{.id = 7, .words = {0, 1000, 0, 0}}};
        const u32 animId = id + 1;
        // An animation file is combined from its expanded stream.
        const MpBytes packed = MpPackModel(anim);
        m_archive.Put(animId, Str(packed));
        ASSERT_TRUE(MdlBloat(animId, (u32)packed.size(), packed.data(), nullptr));
        MpModel p = Prop();
        p.skeleton.animations.clear();
        for (u32 i = 0; i < c.own.size(); ++i)
            p.skeleton.animations.push_back(StillBone(i == 0 ? 0u : c.own[i]));
        p.chunks[MODEL_CHUNK_ANIM_FILES] = MpPackNameList({ArchivePath(animId)});
        LogCapture log;
        HModel h = Create(id, p);
        const CModel* m = ModelFromHandle(h);
        EXPECT_EQ(ModelIsLoaded(h), c.logged == nullptr) << id;
        if (c.logged) {
            bool found = false;
            for (const std::string& line : log.Take())
                found |= line.find(std::string("Model ") + Printable(animId) + ": " + c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.logged;
        } else {
            ASSERT_EQ(m->m_skel->m_lineage.size(), 1u);
            EXPECT_EQ(m->m_skel->m_seqCount, 2u) << "the lineage's sequence was merged";
        }
        HandleClose(h);
        ModelFlushCache();
        id += 2;
    }
}

// Material constant tracks: each animated constant of the binary materials takes its value from
// a track of the model's own skeleton by its kind (byte scalar, float scalar, colour, four-float
// vector, none), following the primary tick (flags bit 0) or looping on the model clock, and is
// set on every submodel whose material lists it in the set in use: the fade set while the
// opacity is below 255 and the model is not opaque-only, else the opaque set. Only for models
// whose build bound constants to tracks. The skeleton's tracks come from the file; the binary
// constants and the sets' constant lists are set on the built model.
TEST_F(MdlFrameFx, MaterialConstantTracksReachTheSubmodels) {
    MpModel p = Prop();
    const MpGeoset g = p.geometry.geosets[1];
    p.geometry.geosets.assign(2, g);
    // Tracks {key, n, n times, n values}.
    MpBytes bytes, floats, vectors;
    MpPutU32(&bytes, 1);
    for (u32 w : {0xB1u, 2u, 0u, 1000u})
        MpPutU32(&bytes, w);
    MpPutU8(&bytes, 10);
    MpPutU8(&bytes, 200);
    MpPutU32(&floats, 1);
    for (u32 w : {0xF1u, 2u, 0u, 1000u})
        MpPutU32(&floats, w);
    MpPutF32(&floats, 1.0f);
    MpPutF32(&floats, 3.0f);
    MpPutU32(&vectors, 1);
    for (u32 w : {0x71u, 2u, 0u, 1000u})
        MpPutU32(&vectors, w);
    for (float v : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f})
        MpPutF32(&vectors, v);
    p.skeleton.flags |= MDL_SKEL_FLAG_BYTE_TRACKS | MDL_SKEL_FLAG_FLOAT_TRACKS | MDL_SKEL_FLAG_VECTOR_TRACKS;
    p.skeleton.raw[MDL_SKEL_FLAG_BYTE_TRACKS] = bytes;
    p.skeleton.raw[MDL_SKEL_FLAG_FLOAT_TRACKS] = floats;
    p.skeleton.raw[MDL_SKEL_FLAG_VECTOR_TRACKS] = vectors;
    const Rgba ca{10, 20, 30, 40}, cb{110, 220, 130, 240};  // blue, green, red, alpha
    SetColorTracks(&p, {{0xC1, {0, 1000}, {ca, cb}}});
    p.skeleton.sequences = {{.id = 1, .words = {0, 4000, 0, 0}}};
    HModel h = Create(0xE40, p);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_skel->m_byteTracks.count, 1u);
    ASSERT_EQ(m->m_skel->m_floatTracks.count, 1u);
    ASSERT_EQ(m->m_skel->m_vectorTracks.count, 1u);
    ASSERT_EQ(m->m_skel->m_colorTracks.count, 1u);
    ASSERT_EQ(m->m_componentMtls.size(), 2u);

    // Constants: byte scalar (tick), float scalar (tick), colour (clock), vector (tick), none.
    const u32 ids[5] = {GrMatConstGet("mdlFxByte"), GrMatConstGet("mdlFxFloat"), GrMatConstGet("mdlFxColor"),
                        GrMatConstGet("mdlFxVector"), GrMatConstGet("mdlFxNone")};
    CModelGeometry* geom = m->m_geom;
    const std::vector<MdlBinaryConst> saved = geom->m_binaryConsts;
    geom->m_binaryConsts = {{0x7, 0xB1, 1, ids[0], "mdlFxByte"},
                            {0x3, 0xF1, 1, ids[1], "mdlFxFloat"},
                            {0x4, 0xC1, 1, ids[2], "mdlFxColor"},
                            {0x1, 0x71, 1, ids[3], "mdlFxVector"},
                            {0x3, 0, 0, ids[4], "mdlFxNone"}};
    ModelMaterialSet opaque = *m->m_iOpaqueMtls, fade = opaque;
    ModelMaterialSet* const savedOpaque = m->m_iOpaqueMtls;
    ModelMaterialSet* const savedFade = m->m_iFadeMtls;
    const u32 mtl = m->m_componentMtls[0];
    ASSERT_EQ(m->m_componentMtls[1], mtl);
    opaque.constFirst.assign(mtl + 1, 0);
    opaque.constEnd.assign(mtl + 1, 0);
    opaque.constEnd[mtl] = 5;
    opaque.animatedConsts = {0, 1, 2, 3, 4};
    fade.constFirst.assign(mtl + 1, 0);
    fade.constEnd.assign(mtl + 1, 0);
    fade.constFirst[mtl] = 1;
    fade.constEnd[mtl] = 2;
    fade.animatedConsts = {0, 1};
    m->m_iOpaqueMtls = &opaque;
    m->m_iFadeMtls = &fade;

    do
        ModelAdvanceClock(0.00377f);
    while (ModelClock() % 1000 == 0);
    const float fClock = (float)(((ModelClock() % 1000) + 1000) % 1000) / 1000.0f;
    const u32 c = Expected(ca, cb, fClock, 1);
    const std::array<float, 4> color = {(float)(c >> 16 & 0xFF) / 255.0f, (float)(c >> 8 & 0xFF) / 255.0f,
                                        (float)(c & 0xFF) / 255.0f, (float)(c >> 24) / 255.0f};
    const std::array<float, 4> unset = {-1, -1, -1, -1};
    const auto all = [](float v) { return std::array<float, 4>{v, v, v, v}; };
    const struct {
        i32 tick;
        u32 opacity;
        bool opaqueOnly, bound;
        std::array<float, 4> values[5];
    } cases[] = {
        // 10 + 0.25 x 190 = 57.5, truncated to 57; 1 + 0.25 x 2; (0..3) + 0.25 x 4.
        {250, 255, false, true, {all(57 / 255.0f), all(1.5f), color, {1, 2, 3, 4}, all(0)}},
        // 10 + 0.75 x 190 = 152.5, truncated to 152.
        {750, 255, false, true, {all(152 / 255.0f), all(2.5f), color, {3, 4, 5, 6}, all(0)}},
        {1000, 255, false, true, {all(200 / 255.0f), all(3.0f), color, {4, 5, 6, 7}, all(0)}},
        // Fading: the fade set lists only the float constant.
        {250, 128, false, true, {unset, all(1.5f), unset, unset, unset}},
        // Opaque-only while fading: the opaque set.
        {750, 128, true, true, {all(152 / 255.0f), all(2.5f), color, {3, 4, 5, 6}, all(0)}},
        // Without constants bound to tracks nothing is set.
        {250, 255, false, false, {unset, unset, unset, unset, unset}},
    };
    CGrModel* gm = GrModelFromHandle(m->m_grModel);
    ASSERT_EQ(GrModelGetSubmodelCount(gm), 2u);
    const u32 savedFlags = m->m_flags;
    const u32 savedOpacity = m->m_currentOpacity;
    for (const auto& k : cases) {
        u32 sentinel[4];
        std::memcpy(sentinel, unset.data(), sizeof sentinel);
        for (u32 s = 0; s < 2; ++s)
            for (u32 id : ids)
                GrModelSetConstant(m->m_grModel, s, id, sentinel);
        m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, k.tick, &m->m_skel->m_sequences[0]};
        m->m_currentOpacity = k.opacity;
        m->m_flags = savedFlags & ~(MODEL_INST_CONST_TRACKS | MODEL_INST_OPAQUE_ONLY);
        if (k.opaqueOnly)
            m->m_flags |= MODEL_INST_OPAQUE_ONLY;
        if (k.bound)
            m->m_flags |= MODEL_INST_CONST_TRACKS;
        ModelUpdateMaterialConstants(m);
        for (u32 s = 0; s < 2; ++s) {
            const GrModelSubmodel& sub = gm->m_submodel.at(s);
            for (u32 j = 0; j < 5; ++j) {
                const GrModelConstant* found = nullptr;
                for (u32 i = 0; i < sub.constants.Count(); ++i)
                    if (sub.constants[i].key == ids[j])
                        found = &sub.constants[i];
                ASSERT_NE(found, nullptr);
                float got[4];
                std::memcpy(got, found->value, sizeof got);
                for (u32 x = 0; x < 4; ++x)
                    EXPECT_FLOAT_EQ(got[x], k.values[j][x])
                        << "tick " << k.tick << " opacity " << k.opacity << " submodel " << s << " constant " << j
                        << " component " << x;
            }
        }
    }
    m->m_flags = savedFlags | MODEL_INST_CONST_TRACKS;
    m->m_currentOpacity = savedOpacity;
    // The per-frame update sets them after the colours.
    PoseAt(h, 500);
    for (u32 s = 0; s < 2; ++s) {
        const GrModelSubmodel& sub = gm->m_submodel.at(s);
        bool seen = false;
        for (u32 i = 0; i < sub.constants.Count(); ++i) {
            if (sub.constants[i].key != ids[1])
                continue;
            float got[4];
            std::memcpy(got, sub.constants[i].value, sizeof got);
            EXPECT_FLOAT_EQ(got[0], 2.0f) << "submodel " << s;
            seen = true;
        }
        EXPECT_TRUE(seen) << "submodel " << s;
    }
    m->m_flags = savedFlags;
    m->m_iOpaqueMtls = savedOpaque;
    m->m_iFadeMtls = savedFade;
    geom->m_binaryConsts = saved;
    HandleClose(h);
}

}  // namespace MdlFrameFxTests
