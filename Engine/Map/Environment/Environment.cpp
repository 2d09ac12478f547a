// The environment object: its set-up over the map, the frame's blend of the regional
// environments around the target over the global one and what it pushes (haze, post-processing,
// wind, water), fades between tagged environments, the fireworks mode, and the accessors of the
// last blend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace {

constexpr u32 PARTITION_CELL_TILES = 16;
constexpr f32 QUERY_SIDE = 16;  // the square after the target whose cells are weighed
// Floor applied by EnvSetHazeScale, so a scale of 0 becomes 0.1 and the far haze distance cannot
// collapse to nothing or turn negative.
constexpr f32 MIN_HAZE_SCALE = 0.1f;
// A wind speed of 800 gives a sway of 1, and 400 gives 0.5.
constexpr f32 WIND_SWAY_SCALE = 1.0f / 800;

// Shared by every map: the haze scale, the wind's clock (never reset) and the query's result.
struct EnvModule {
    // Stretches the far haze distance alone. EnvUpdate compares it with the environment's
    // lastHazeScale to notice a change.
    f32 hazeScale = 1;
    f32 windClock = 0;
    // Scratch list for a single Weigh call, which empties it first; the pointers belong to that
    // environment's regional list.
    TArray<EnvEntry*> visited{64};
};

EnvModule& Module() {
    static EnvModule module;
    return module;
}

// The weighted sums of the blended groups.
struct Sums {
    f32 bloom, tintLevel, tintAmount, tint[3];
    f32 haze[3], hazeNear, hazeFar, hazeRangeA, hazeRangeB;
    f32 ambient[3], ambientIntensity, sun[3], sunIntensity;
    // Yaw, pitch, gust, speed: Accumulate and Finish both address these by position, so their
    // orders must change together.
    f32 wind[4];
    // Cloud dome scale, haze bias, haze distance, the two cloud scrolls and the sun size, again
    // matched by position in Accumulate and Finish.
    f32 sky[6];
    f32 water[ENV_WATER_PARAMS], absorption[4], pattern[4];
};

// Colours are summed as floats so that small weights keep their fractions until StoreBytes rounds
// once at the end.
void AddBytes(f32* sums, const u8* bytes, u32 n, f32 w) {
    for (u32 i = 0; i < n; ++i)
        sums[i] += w * bytes[i];
}

// A colour's mean rounded to the nearest byte.
void StoreBytes(u8* bytes, const f32* sums, u32 n, f32 total) {
    for (u32 i = 0; i < n; ++i) {
        // Adding a half before the cast truncates gives rounding: 100 at weight 0.25 and 200 at
        // 0.75 sum to 175, which becomes 175.5 and is stored as 175.
        const f32 v = sums[i] / total + 0.5f;
        // A mean of bytes is at most 255, so v stays near 255.5 at most; a larger value means the
        // total is smaller than the weights that were summed.
        ASSERTMSG(v < 256.0f, "color < 255.5");
        bytes[i] = (u8)v;
    }
}

// Adds w times the groups the entry overrides, and the global's of the others.
void Accumulate(Sums* s, const EnvValues& own, const EnvValues& global, f32 w) {
    // The choice is made per group, so an entry that overrides only water still adds its full
    // weight of the global haze, light and so on. Every group's sum therefore carries the same
    // total weight, and Finish can divide them all by one number.
    auto pick = [&](u32 group) -> const EnvValues& { return (own.flags & group) ? own : global; };
    const EnvValues& post = pick(ENV_GROUP_POSTPROC);
    s->bloom += w * post.bloom, s->tintLevel += w * post.tintLevel, s->tintAmount += w * post.tintAmount;
    AddBytes(s->tint, post.tintColor, 3, w);
    const EnvValues& haze = pick(ENV_GROUP_HAZE);
    AddBytes(s->haze, haze.hazeColor, 3, w);
    s->hazeNear += w * haze.hazeNear, s->hazeFar += w * haze.hazeFar;
    s->hazeRangeA += w * haze.hazeRangeA, s->hazeRangeB += w * haze.hazeRangeB;
    const MapLightGroup& light = pick(ENV_GROUP_LIGHT).light;
    AddBytes(s->ambient, light.ambientColor, 3, w);
    AddBytes(s->sun, light.sunColor, 3, w);
    s->ambientIntensity += w * light.ambientIntensity, s->sunIntensity += w * light.sunIntensity;
    const EnvValues& wind = pick(ENV_GROUP_WIND);
    const f32 winds[4] = {wind.windYaw, wind.windPitch, wind.windGust, wind.windSpeed};
    for (u32 i = 0; i < 4; ++i)
        s->wind[i] += w * winds[i];
    const EnvValues& sky = pick(ENV_GROUP_SKY);
    const f32 skies[6] = {sky.cloud2DomeScale, sky.skyHazeBias,  sky.skyHazeDistance,
                          sky.cloudScroll1,    sky.cloudScroll2, sky.sunSize};
    for (u32 i = 0; i < 6; ++i)
        s->sky[i] += w * skies[i];
    const EnvValues& water = pick(ENV_GROUP_WATER);
    for (u32 i = 0; i < ENV_WATER_PARAMS; ++i)
        s->water[i] += w * water.water[i];
    AddBytes(s->absorption, water.waterAbsorptionColor, 4, w);
    AddBytes(s->pattern, water.waterPatternColor, 4, w);
}

// The total must be above 0 and equal the weights passed to Accumulate. Textures, the cloud group
// and the water technique, flags and level are not averaged; they keep what v already held until
// EnvUpdate picks a source for them.
void Finish(const Sums& s, f32 total, EnvValues* v) {
    v->bloom = s.bloom / total, v->tintLevel = s.tintLevel / total, v->tintAmount = s.tintAmount / total;
    StoreBytes(v->tintColor, s.tint, 3, total);
    StoreBytes(v->hazeColor, s.haze, 3, total);
    v->hazeNear = s.hazeNear / total, v->hazeFar = s.hazeFar / total;
    v->hazeRangeA = s.hazeRangeA / total, v->hazeRangeB = s.hazeRangeB / total;
    StoreBytes(v->light.ambientColor, s.ambient, 3, total);
    StoreBytes(v->light.sunColor, s.sun, 3, total);
    v->light.ambientIntensity = s.ambientIntensity / total, v->light.sunIntensity = s.sunIntensity / total;
    v->windYaw = s.wind[0] / total, v->windPitch = s.wind[1] / total;
    v->windGust = s.wind[2] / total, v->windSpeed = s.wind[3] / total;
    v->cloud2DomeScale = s.sky[0] / total, v->skyHazeBias = s.sky[1] / total;
    v->skyHazeDistance = s.sky[2] / total, v->cloudScroll1 = s.sky[3] / total;
    v->cloudScroll2 = s.sky[4] / total, v->sunSize = s.sky[5] / total;
    for (u32 i = 0; i < ENV_WATER_PARAMS; ++i)
        v->water[i] = s.water[i] / total;
    StoreBytes(v->waterAbsorptionColor, s.absorption, 4, total);
    StoreBytes(v->waterPatternColor, s.pattern, 4, total);
}

// The cloud plane is taken whole from one source, since a texture has no mean and its tiling and
// scroll belong with it.
void CopyCloudGroup(EnvValues* to, const EnvValues& from) {
    to->opacity = from.opacity, to->fadeBand = from.fadeBand, to->altitude = from.altitude;
    to->tiling = from.tiling, to->scrollSpeed = from.scrollSpeed, to->cloudTexture = from.cloudTexture;
}

// Packs blue, green, red bytes into an opaque 0xAARRGGBB word: {0x10, 0x20, 0x30} becomes
// 0xFF302010. EnvUpdate packs the tint colour the same way.
u32 HazeWord(const u8 bgr[3]) {
    return 0xFF000000u | (u32)bgr[2] << 16 | (u32)bgr[1] << 8 | bgr[0];
}

// The scale moves only the far distance: near 100, far 1000 and scale 2 are pushed as 100 and
// 2000. Without a device nothing is pushed.
void PushHaze(const EnvValues& v, f32 scale) {
    if (!GrDeviceExists())
        return;
    const u32 color = HazeWord(v.hazeColor);
    GrDeviceSetHaze(nullptr, &color, v.hazeNear, v.hazeFar * scale);
}

// The device takes both range values with their signs flipped, so a stored 300 is pushed as -300.
void PushHazeRange(const EnvValues& v) {
    if (GrDeviceExists())
        GrDeviceSetHazeRange(nullptr, -v.hazeRangeA, -v.hazeRangeB);
}

bool SameBytes(const u8* a, const u8* b, u32 n) {
    return std::memcmp(a, b, n) == 0;
}

bool SameWind(const EnvValues& a, const EnvValues& b) {
    return a.windYaw == b.windYaw && a.windPitch == b.windPitch && a.windGust == b.windGust &&
           a.windSpeed == b.windSpeed;
}

// Steps 3 and 4 of the frame: the environments around the target weighed into the sums, the
// pairs and the best sources of the cloud plane, the sky and the water.
f32 Weigh(CEnvironment* env, f32 x, f32 y, Sums* sums, const EnvEntry* best[3]) {
    TArray<EnvEntry*>& visited = Module().visited;
    // Emptied even when there is no partition, so an environment without regional entries weighs
    // nothing and returns 0, leaving the whole blend to the global one.
    visited.Truncate(0);
    if (env->partitioned) {
        CPartition& p = env->partition;
        p.Query(p.GetCellRect({x, y, x + QUERY_SIDE, y + QUERY_SIDE}));
        // An entry is linked into every cell its circle covers and can turn up in several of the
        // queried cells. A new stamp per query marks it on first sight; without that, an entry
        // found in three cells would be weighed three times.
        const u32 stamp = ++p.m_queryStamp;
        for (CPartition::Cell* cell : p.m_result)
            for (IPartition::Tag* t = cell->tags.Head(); t; t = cell->tags.Next(t)) {
                auto* e = static_cast<EnvEntry*>(t->object);
                if (e->partition.stamps[0] == stamp)
                    continue;
                e->partition.stamps[0] = stamp;
                visited.Add(e);
            }
    }
    constexpr u32 BEST_GROUPS[3] = {ENV_GROUP_CLOUDS, ENV_GROUP_SKY, ENV_GROUP_WATER};
    // Starting below 0 lets even a weight of 0 win over the global default. The strict comparison
    // below keeps the first of two equal weights.
    f32 bestWeight[3] = {-1, -1, -1};
    f32 total = 0;
    const EnvValues& global = env->global.values;
    for (const EnvEntry* e : visited) {
        f32 w;
        // Entries switched off through their tag, and those that yield no weight at this point,
        // take no part; w is only set once EnvEntryWeight succeeds.
        if ((e->tag && (e->tag->flags & ENV_TAG_INACTIVE)) || !EnvEntryWeight(*e, x, y, &w))
            continue;
        const u32 flags = e->values.flags;
        // Each group has its own winner among the entries that override it. With an entry of
        // weight 0.7 overriding water and one of 0.4 overriding sky, water comes from the first
        // and sky from the second; the cloud plane stays global.
        for (u32 g = 0; g < 3; ++g)
            if ((flags & BEST_GROUPS[g]) && w > bestWeight[g])
                best[g] = e, bestWeight[g] = w;
        // An entry that does not override the group passes its weight to the global one, so the
        // weights handed to the cloud and sky pairs also add up to the total.
        EnvCloudAddWeight(&env->cloud, (flags & ENV_GROUP_CLOUDS) ? e->index : ENV_GLOBAL, w);
        EnvSkyAddWeight(&env->sky, (flags & ENV_GROUP_SKY) ? e->index : ENV_GLOBAL, w);
        total += w;
        Accumulate(sums, e->values, global, w);
    }
    // May be below 1, or above it where entries overlap; EnvUpdate handles both cases.
    return total;
}

void UpdateWind(CEnvironment* env, const EnvValues& v, f32 elapsed) {
    // A steady wind is pushed only when it changes, while a gusting one needs a new direction each
    // frame. The clock stands still during skipped frames.
    if (!(v.windGust > 0) && SameWind(v, env->lastValues))
        return;
    f32& clock = Module().windClock;
    clock += elapsed;
    // Two sines of unequal rates make the gust direction wander instead of circling evenly. The
    // phase keeps g1 off 0 at clock 0, where g2 is 0 and the gust points along (0, 1, 0).
    const f32 g1 = std::sin(3.223f * clock + 0.1243123f), g2 = std::sin(2.223f * clock);
    // Unit vector of the yaw and pitch: both 0 give (1, 0, 0), the direction EnvSetup starts with.
    const f32 d[3] = {std::cos(v.windYaw) * std::cos(v.windPitch), std::sin(v.windYaw) * std::cos(v.windPitch),
                      std::sin(v.windPitch)};
    // The stored direction leaves the gust out, so the water, which reads it, does not swing with
    // every gust.
    std::memcpy(env->windDirection, d, sizeof(d));
    const f32 gustLength = std::sqrt(g1 * g1 + g2 * g2);
    // The gust is a horizontal unit vector. If both sines are 0 it falls back to the steady
    // direction, which avoids dividing by 0.
    const f32 gust[3] = {gustLength > 0 ? g2 / gustLength : d[0], gustLength > 0 ? g1 / gustLength : d[1],
                         gustLength > 0 ? 0 : d[2]};
    f32 mixed[3];
    // Gust 0 keeps the steady direction and 1 follows the gust alone: from (1, 0, 0) toward (0, 1,
    // 0) at 0.25 gives (0.75, 0.25, 0).
    for (u32 i = 0; i < 3; ++i)
        mixed[i] = d[i] + (gust[i] - d[i]) * v.windGust;
    // The mix is shorter than 1 between differing directions, so it is brought back to unit length
    // before the speed is applied. Opposite directions at gust 0.5 cancel out, and the wind is
    // then zero.
    const f32 length = std::sqrt(mixed[0] * mixed[0] + mixed[1] * mixed[1] + mixed[2] * mixed[2]);
    f32 wind[3] = {0, 0, 0};
    if (length > 0)
        for (u32 i = 0; i < 3; ++i)
            wind[i] = mixed[i] / length * v.windSpeed;
    ModelSetWind(wind);
}

// Reads the wind direction and the sun direction stored in env, so it has to run after UpdateWind
// and EnvLightUpdate in the frame.
void UpdateWater(CEnvironment* env, void* water, f32 elapsed, const f32 target[3], const EnvValues& v) {
    const MapModuleProcs& m = MapProcs();
    // Names are compared as pointers, not as text. A null name is passed on as empty text.
    if (v.waterPatternTexture != env->lastValues.waterPatternTexture)
        m.mapWaterSetPatternTexture(water, v.waterPatternTexture ? v.waterPatternTexture : u"");
    if (v.waterPerturbTexture != env->lastValues.waterPerturbTexture)
        m.mapWaterSetPerturbTexture(water, v.waterPerturbTexture ? v.waterPerturbTexture : u"");
    MapWaterParams params{};
    params.level = v.waterLevel;
    params.radius = ENV_SKY_RADIUS;
    std::memcpy(params.surface, v.water, sizeof(params.surface));
    // Only the horizontal part of the wind counts, rescaled to length 1: (0.6, 0, 0.8) becomes (1,
    // 0). A vertical wind leaves the zeros from the initialiser.
    const f32 horizontal = std::sqrt(env->windDirection[0] * env->windDirection[0] +
                                     env->windDirection[1] * env->windDirection[1]);
    if (horizontal > 0)
        params.wind[0] = env->windDirection[0] / horizontal, params.wind[1] = env->windDirection[1] / horizontal;
    std::memcpy(params.absorptionColor, v.waterAbsorptionColor, 4);
    std::memcpy(params.patternColor, v.waterPatternColor, 4);
    u8 sun[3];
    // Intensity can lift a colour past a byte, so it is capped before the cast: 200 at 1.5 becomes
    // 255, and 100 at 0.5 becomes 50.
    for (u32 i = 0; i < 3; ++i)
        sun[i] = (u8)std::min(255.0f, (f32)v.light.sunColor[i] * v.light.sunIntensity + 0.5f);
    env->waterReflect = m.mapWaterUpdate(water, elapsed, target, env->light.sunDirection, sun, params);
}

// A missing tag means the global environment. Any other index must lie within the regional list,
// as it is not checked here.
EnvEntry* TaggedEntry(CEnvironment* env, const EnvTag* tag) {
    if (!tag || tag->index == ENV_GLOBAL)
        return &env->global;
    return env->regional[(u32)tag->index].get();
}

// Needed after entry values were rewritten in place, since the sky and the cloud plane would
// otherwise not learn of it.
void Reselect(CEnvironment* env) {
    EnvSkyInvalidate(&env->sky);
    EnvCloudInvalidate(&env->cloud);
}

}  // namespace

// ---- Life -----------------------------------------------------------------------------------------

void EnvFree(CEnvironment* env) {
    EnvSkyDestroy(&env->sky);
    EnvLightDestroy(&env->light);
    EnvCloudDestroy(&env->cloud);
    env->tags.clear();
    // The partition's links live inside the entries, so they are taken out before the entries are
    // destroyed.
    env->partition.RemoveAll();
    // Names are counted by hand: each entry's references must be given back before its values go.
    EnvEntryReleaseNames(&env->global);
    for (auto& entry : env->regional)
        EnvEntryReleaseNames(entry.get());
    env->regional.clear();
    delete env;
}

bool EnvSetup(CEnvironment* env, const MapRect& rect, CTerrain* terrain, void* water) {
    env->rect = rect;
    env->windDirection[0] = 1, env->windDirection[1] = 0, env->windDirection[2] = 0;
    // EnvUpdate pushes haze and water textures only when they differ from the last values, so
    // these start out as the global values that are pushed below.
    env->lastValues = env->global.values;
    env->waterReflect = 0;
    env->lastHazeScale = Module().hazeScale;
    env->sky.farDist = ENV_SKY_RADIUS;
    const EnvValues& global = env->global.values;
    EnvLightInit(&env->light, rect, global.light);
    if (terrain)
        EnvCloudBuildAlpha(env, terrain);
    if (!env->regional.empty()) {
        const PartitionRect area{rect.x0, rect.y0, rect.x1, rect.y1};
        // Checked before the partition is created and before anything reaches the water or the
        // device, so a refused map leaves those untouched.
        if (!PartitionFits(area, PARTITION_CELL_TILES)) {
            LogMsg(2, "Environment: the map (%g, %g) - (%g, %g) is too large for its regional environments",
                   (double)rect.x0, (double)rect.y0, (double)rect.x1, (double)rect.y1);
            return false;
        }
        // Tells the partition where the links sit inside an entry, so it must be set before the
        // first insertion.
        env->partition.m_entryOffset = LINK_OFFSET(EnvEntry, partition);
        env->partition.Create(area, PARTITION_CELL_TILES);
        env->partitioned = true;
        for (u32 i = 0; i < env->regional.size(); ++i) {
            EnvEntry* e = env->regional[i].get();
            // The cloud and sky pairs name an entry by this index, so the regional list must keep
            // its order from here on.
            e->index = (i32)i;
            // The values hold the squared outer radius, and the partition wants the plain one:
            // 250000 is inserted as 500.
            env->partition.InsertCircle(e, e->values.x, e->values.y, std::sqrt(e->values.outerRadiusSq));
        }
    }
    if (water) {
        if (global.waterPatternTexture)
            MapProcs().mapWaterSetPatternTexture(water, global.waterPatternTexture);
        if (global.waterPerturbTexture)
            MapProcs().mapWaterSetPerturbTexture(water, global.waterPerturbTexture);
    }
    PushHaze(global, env->lastHazeScale);
    PushHazeRange(global);
    return true;
}

CEnvironment* EnvCreateDefault(const MapRect& rect) {
    auto* env = new CEnvironment;
    EnvSetDefaultValues(&env->global.values);
    const bool placed = EnvSetup(env, rect, nullptr, nullptr);
    ASSERTMSG(placed, "placed");  // no regional environment to place
    return env;
}

CEnvironment* EnvLoad(const MapRect& rect, u32 bytes, const void* data, const char16_t* names, CTerrain* terrain,
                      void* water) {
    CEnvironment* env = EnvImport(bytes, data, names);
    // A failed set-up ends in EnvFree, not EnvDestroy, so the device's haze and the
    // post-processing state are not reset. Null is returned for failed import and failed set-up
    // alike.
    if (env && !EnvSetup(env, rect, terrain, water)) {
        EnvFree(env);
        env = nullptr;
    }
    return env;
}

void EnvDestroy(CEnvironment* env) {
    ASSERTMSG(env, "env");
    // Must precede EnvFree: it hands the saved global values and their name references back to the
    // entry that EnvFree releases.
    EnvFireworksStop(env);
    EnvFree(env);
    if (GrDeviceExists()) {
        const u32 none = 0;
        GrDeviceSetHaze(nullptr, &none, 0, 0);
        GrDeviceSetHazeRange(nullptr, 0, 0);
    }
    PostProcReset();
}

// ---- The frame ---------------------------------------------------------------------------------

void EnvUpdate(CEnvironment* env, void* water, f32 elapsed, const f32 target[3], const f32 viewDir[3]) {
    const MapModuleProcs& m = MapProcs();
    if (env->fireworks)
        m.envFireworksUpdate(env->fireworks, elapsed, target, viewDir);
    // Weigh appends to both pair lists, so last frame's pairs have to go first.
    env->cloud.pairs.Truncate(0);
    env->sky.pairs.Truncate(0);
    const EnvValues& global = env->global.values;
    const EnvEntry* best[3] = {&env->global, &env->global, &env->global};  // cloud plane, sky, water
    Sums sums{};
    const f32 total = Weigh(env, target[0], target[1], &sums, best);

    EnvValues v = global;
    // Where entries overlap to 1 or more, the global environment gets no share of its own and the
    // weights are scaled down: 0.8 and 0.6 total 1.4 and count about 57% and 43%. Below 1 it fills
    // the rest, so a lone 0.3 leaves it 0.7.
    if (total >= 1) {
        EnvCloudNormalize(&env->cloud, total);
        EnvSkyNormalize(&env->sky, total);
    } else {
        EnvCloudAddWeight(&env->cloud, ENV_GLOBAL, 1 - total);
        EnvSkyAddWeight(&env->sky, ENV_GLOBAL, 1 - total);
    }
    // The same split for the sums: topping up to 1 also guarantees that Finish never divides by 0.
    f32 weight = total;
    if (weight < 1) {
        Accumulate(&sums, global, global, 1 - weight);
        weight = 1;
    }
    Finish(sums, weight, &v);
    // What cannot be averaged comes whole from the heaviest entry overriding that group, or from
    // the global environment.
    CopyCloudGroup(&v, best[0]->values);
    v.sunTexture = best[1]->values.sunTexture;
    const EnvValues& water3 = best[2]->values;
    v.waterTechnique = water3.waterTechnique, v.waterFlags = water3.waterFlags, v.waterLevel = water3.waterLevel;
    // A water source without a texture of its own falls back to the global texture.
    v.waterPatternTexture = water3.waterPatternTexture ? water3.waterPatternTexture : global.waterPatternTexture;
    v.waterPerturbTexture = water3.waterPerturbTexture ? water3.waterPerturbTexture : global.waterPerturbTexture;

    PostProcSetBloom(v.bloom, 0);
    const u32 tint = HazeWord(v.tintColor);
    PostProcSetEnvTint(v.tintAmount, &tint, v.tintLevel);
    PostProcUpdate(elapsed);

    const f32 scale = Module().hazeScale;
    const EnvValues& last = env->lastValues;
    // Colours are compared after rounding to bytes, so a blend drifting by less than a byte step
    // causes no push. The scale is tested too because EnvSetHazeScale only stores it.
    if (scale != env->lastHazeScale || !SameBytes(v.hazeColor, last.hazeColor, 3) || v.hazeNear != last.hazeNear ||
        v.hazeFar != last.hazeFar)
        PushHaze(v, scale);
    if (v.hazeRangeA != last.hazeRangeA || v.hazeRangeB != last.hazeRangeB)
        PushHazeRange(v);
    UpdateWind(env, v, elapsed);
    EnvCloudUpdate(env, elapsed);
    EnvLightUpdate(&env->light, viewDir, env->lastValues.light, v.light);
    EnvSkyUpdate(env, elapsed, v);
    UpdateWater(env, water, elapsed, target, v);
    // Replaced last, because the comparisons above and the wind, light and water updates need the
    // previous frame's values.
    env->lastValues = v;
    env->lastHazeScale = scale;
}

void EnvDraw(CEnvironment* env, const f32* eye, TArray<HGrModel>* models) {
    EnvCloudDraw(env, eye, models);
    EnvSkyDraw(env, models);
    if (env->fireworks)
        MapProcs().envFireworksDraw(env->fireworks, models);
}

void EnvSelectLightZone(CEnvironment* env, u32 zone) {
    EnvLightSelectZone(env->light, zone);
}

// ---- Fades and fireworks ------------------------------------------------------------------------

EnvTag* EnvFindTag(CEnvironment* env, u32 id) {
    for (auto& tag : env->tags)
        if (tag->id == id)
            return tag.get();
    return nullptr;
}

// Overwrites the environment tagged fromTag with the values of the one tagged toTag. An unknown
// toTag is logged and changes nothing, while an unknown fromTag makes the global environment the
// target.
void EnvFade(CEnvironment* env, u32 fromTag, u32 toTag) {
    EnvTag* to = EnvFindTag(env, toTag);
    if (!to) {
        LogMsg(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (fromTag != toTag) {
        EnvEntry* target = TaggedEntry(env, EnvFindTag(env, fromTag));
        const EnvEntry* source = TaggedEntry(env, to);
        EnvValues copy = source->values;
        // References for the copy are taken before the target's are released; a name held by both
        // could otherwise be dropped while still needed.
        EnvValuesAddNameRefs(&copy);
        EnvValuesReleaseNames(&target->values);
        EnvValuesCopyGroups(&target->values, copy);
    }
    Reselect(env);
}

void EnvFireworksStart(CEnvironment* env, const MapFireworks& fireworks) {
    // A second start would save the already altered global values and lose the real ones.
    if (env->fireworks)
        return;
    env->fireworks = MapProcs().envFireworksCreate(fireworks);
    EnvValues& g = env->global.values;
    env->savedGlobal = std::make_unique<EnvValues>(g);
    // The saved copy needs references of its own, since the sky layer names are released from the
    // global values below.
    EnvValuesAddNameRefs(env->savedGlobal.get());
    g.bloom = 0.6f;
    std::memset(g.hazeColor, 0, 3);
    const u8 ambient[3] = {0x76, 0x74, 0x69}, sun[3] = {0xFF, 0x7F, 0x76};
    std::memcpy(g.light.ambientColor, ambient, 3);
    g.light.ambientIntensity = 0.2f;
    std::memcpy(g.light.sunColor, sun, 3);
    g.light.sunIntensity = 0.896094f;
    g.skyHazeDistance = 1.0f;
    g.sunSize = 0;
    for (u32 layer = 1; layer < 3; ++layer) {
        EnvNameRelease(g.skyTextures[layer]);
        // Cleared so that the release in EnvFireworksStop does not give the same reference back
        // twice.
        g.skyTextures[layer] = nullptr;
    }
    EnvSkyInvalidate(&env->sky);
    EnvSkyLoadTexture(&env->sky, fireworks.skyTexture);
}

void EnvFireworksStop(CEnvironment* env) {
    if (!env->fireworks)
        return;
    MapProcs().envFireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    // The altered values give up their names first; the saved ones then move in together with
    // their references, so the saved copy is dropped without a release. Anything written to the
    // global values meanwhile, by EnvFade for instance, is lost.
    EnvValuesReleaseNames(&env->global.values);
    env->global.values = *env->savedGlobal;
    env->savedGlobal.reset();
    EnvSkyInvalidate(&env->sky);
}

// ---- The last blend --------------------------------------------------------------------------

f32 EnvGetWaterLevel(const CEnvironment* env) {
    // Like the other getters of lastValues, this answers the global value from EnvSetup until the
    // first EnvUpdate.
    return env->lastValues.waterLevel;
}

u32 EnvGetWaterFlags(const CEnvironment* env) {
    return env->lastValues.waterFlags;
}

u32 EnvGetWaterTechnique(const CEnvironment* env) {
    return env->lastValues.waterTechnique;
}

u32 EnvGetWaterReflect(const CEnvironment* env) {
    return env->waterReflect;
}

f32 EnvGetWindSway(const CEnvironment* env) {
    return env->lastValues.windSpeed * WIND_SWAY_SCALE;
}

f32 EnvGetVisibleDistance(const CEnvironment* env) {
    // The scale of the last update, not one set since. Above 1 it gains a margin of a half: far
    // 1000 gives 2500 at scale 2, but 500 at scale 0.5.
    const f32 s = env->lastHazeScale;
    return env->lastValues.hazeFar * (s > 1 ? s + 0.5f : s);
}

void EnvGetHazeColor(const CEnvironment* env, u8 color[3]) {
    std::memcpy(color, env->lastValues.hazeColor, 3);
}

void EnvGetLight(const CEnvironment* env, MapLightGroup* light) {
    *light = env->lastValues.light;
}

// Reads the global entry itself, without any regional share; during fireworks that is the
// fireworks' light.
void EnvGetGlobalLight(const CEnvironment* env, MapLightGroup* light) {
    *light = env->global.values.light;
}

void EnvGetLightDirection(const CEnvironment* env, f32 direction[3]) {
    EnvLightGetDirection(env->light, direction);
}

void EnvSetHazeScale(f32 scale) {
    // Only stored here; each environment picks it up in its next EnvUpdate.
    Module().hazeScale = std::max(scale, MIN_HAZE_SCALE);
}
