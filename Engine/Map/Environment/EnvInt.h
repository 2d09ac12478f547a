// The environment's records: the values of one environment, the regional entries with their
// tags and polygons, the sky's and the cloud plane's (environment, weight) pairs, the lights, and
// the environment object itself. Shared by the files of Engine/Map/Environment and their tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Services/Partition.h"

// The groups an environment may override (EnvValues::flags). 0x10 is never set.
enum : u32 {
    ENV_GROUP_CLOUDS = 0x1,
    ENV_GROUP_POSTPROC = 0x2,
    ENV_GROUP_HAZE = 0x4,
    ENV_GROUP_LIGHT = 0x8,
    ENV_GROUP_AUX = 0x20,
    ENV_GROUP_SKY = 0x40,
    ENV_GROUP_WATER = 0x80,
    ENV_GROUP_WIND = 0x100,
    ENV_GROUPS_ALL = 0x1EF,
};

constexpr u32 ENV_TAG_INACTIVE = 0x1;
constexpr u32 ENV_WATER_PARAMS = 9;
constexpr i32 ENV_GLOBAL = -1;           // the global environment's index in pair lists and tags
constexpr f32 ENV_SKY_RADIUS = 33941.0f; // the sky's and the water disc's radius
constexpr u32 ENV_MAX_PAIRS = 2;         // environments the sky and cloud plane cross-fade

// The values of one environment, copied as a unit. Colours are bytes b, g, r (, a).
struct EnvValues {
    f32 x, y;
    f32 innerRadiusSq, outerRadiusSq;
    u32 flags;
    // Cloud plane.
    f32 opacity, fadeBand, altitude, tiling, scrollSpeed;
    const char16_t* cloudTexture;
    // Post-processing.
    f32 bloom, tintLevel, tintAmount;
    u8 tintColor[3];
    // Haze.
    u8 hazeColor[3];
    f32 hazeNear, hazeFar, hazeRangeA, hazeRangeB;
    // Light (the sun angle is the global's in every environment).
    MapLightGroup light;
    // Carried only.
    const char16_t* auxTexture;
    // Sky: gradient, cloud layer 1, cloud layer 2.
    f32 cloud2DomeScale, skyHazeBias, skyHazeDistance;
    const char16_t* skyTextures[3];
    f32 cloudScroll1, cloudScroll2, sunSize;
    const char16_t* sunTexture;
    // Water: swell, bump scale, bump strength, bump speed, pattern scale, pattern speed,
    // fresnel, specular, specular size.
    u32 waterTechnique, waterFlags;
    f32 waterLevel;
    f32 water[ENV_WATER_PARAMS];
    u8 waterAbsorptionColor[4], waterPatternColor[4];
    const char16_t* waterPatternTexture;
    const char16_t* waterPerturbTexture;
    // Wind.
    f32 windYaw, windPitch, windGust, windSpeed;
};

struct EnvTag;
struct CTerrain;

// One environment: the global (index -1) or a regional one.
struct EnvEntry {
    EnvValues values{};
    i32 index = ENV_GLOBAL;
    CPartition::Entry partition;
    EnvTag* tag = nullptr;
    std::vector<MathVec2> polygon;  // empty for a circle
};

struct EnvTag {
    u32 id;
    i32 index;  // ENV_GLOBAL or a position among the regional environments
    u32 flags;
};

// An (environment index, weight) pair of the sky's or the cloud plane's blend.
struct EnvPair {
    i32 index;
    f32 weight;
};
// Adds the weight to the pair of the index, or appends the pair.
void EnvPairsAdd(TArray<EnvPair>* pairs, i32 index, f32 weight);
// Each pair's weight divided by the total of the list's weights.
void EnvPairsNormalize(TArray<EnvPair>* pairs, f32 total);
// Largest weight first, equal weights by index (smaller first); with more than two pairs the
// first two are kept and their weights divided by their sum.
void EnvPairsSelect(TArray<EnvPair>* pairs);
// The key of the ordered indices (-2 is never a key: the unselected state).
u64 EnvPairsKey(const TArray<EnvPair>& pairs);
constexpr u64 ENV_KEY_NONE = ~0ull;

// A gradient of the sky's table: the texture loaded once per name.
struct EnvSkyTexture {
    std::u16string name;
    HGrTexture texture;
};

enum : u32 {
    ENV_SKY_CONST_HAZE_SCALE,
    ENV_SKY_CONST_WEIGHTS0,
    ENV_SKY_CONST_WEIGHTS1,
    ENV_SKY_CONST_SCROLL1,
    ENV_SKY_CONST_SCROLL2,
    ENV_SKY_CONSTANTS,
};

// The sky: a dome around the viewer with the gradient and first cloud layer of up to two
// environments, a smaller second dome for their second cloud layers (with programs only) and a
// sun. Made at the first update with a device.
struct CEnvSky {
    TArray<EnvPair> pairs{32};
    u64 selectKey = ENV_KEY_NONE;
    u32 hasLayer2 = 1;      // a selected environment has a second cloud layer
    f32 domeRadius = 0;     // the radius the geometry was built with
    f32 farDist = 0;        // the radius the environment sets
    bool created = false;
    bool useShaders = false;
    HGrModel domeModel = nullptr;
    HGrModel layer2Model = nullptr;  // with programs only
    HGrModel sunModel = nullptr;     // null without a sun
    HGrMaterialProgram pixel[4] = {};   // EnvSkyPrograms.h's order
    HGrMaterialProgram vertex[2] = {};
    u32 constants[ENV_SKY_CONSTANTS] = {};
    HGrTexture placeholder = nullptr;   // 4 x 4 of colour 0: every missing texture
    std::vector<EnvSkyTexture> textures;
    f32 scroll1 = 0, scroll2 = 1.5707964f;  // radians around the dome
};

constexpr u32 ENV_CLOUD_ALPHA_TEXTURES = 5;

// The cloud plane: the disc, a model per selected pair, the texture scroll, and the map's alpha
// textures, one per cloud altitude that fades into the terrain.
struct CEnvCloudLayer {
    HGrTexture alphaTextures[ENV_CLOUD_ALPHA_TEXTURES] = {};
    f32 alphaAltitudes[ENV_CLOUD_ALPHA_TEXTURES] = {};
    u32 alphaCount = 0;
    u64 selectKey = ENV_KEY_NONE;
    f32 scrollU = 0, scrollV = 0;  // in spans of the disc's texture
    HGrGeoset planeGeoset = nullptr;
    HGrModel models[ENV_MAX_PAIRS] = {};
    TArray<EnvPair> pairs{32};
    u32 hasAlpha[ENV_MAX_PAIRS] = {};
};

// The sun and ambient light of the map (global zone), the same sun in a zone of its own for the
// sky and the water, and the viewer's light in a third zone.
struct CEnvLight {
    HGrLight viewerLight = nullptr;
    HGrLightZone viewerZone = nullptr;
    HGrLight sunLight = nullptr;
    f32 sunDirection[3] = {1, 0, 0};
    HGrLight sunLight2 = nullptr;
    HGrLightZone sunZone = nullptr;
};

struct CEnvironment {
    CEnvCloudLayer cloud;
    void* fireworks = nullptr;  // the running show, or null
    CEnvLight light;
    CEnvSky sky;
    EnvValues lastValues{};
    u32 waterReflect = 0;
    f32 lastHazeScale = 1;
    f32 windDirection[3] = {1, 0, 0};
    EnvEntry global;
    std::vector<std::unique_ptr<EnvEntry>> regional;
    std::unique_ptr<EnvValues> savedGlobal;  // the global's values while fireworks run
    CPartition partition;
    bool partitioned = false;  // the regional environments are in the partition
    std::vector<std::unique_ptr<EnvTag>> tags;
    MapRect rect{};
};

// ---- Values and names ---------------------------------------------------------------------

// The values of a map without environment data.
void EnvSetDefaultValues(EnvValues* values);
// The table's copy of a name (case-insensitive) with a reference added; null for null.
const char16_t* EnvNameIntern(const char16_t* name);
// Drops one reference (asserted: the name is in the table with a count).
void EnvNameRelease(const char16_t* name);
// Names in the table (tests).
u32 EnvNameCount();
// The eight names of the values interned in place, or released.
void EnvValuesAddNameRefs(EnvValues* values);
void EnvValuesReleaseNames(EnvValues* values);
// The same for an entry's values (water pattern and perturbation, cloud plane, aux, sun, and the
// three sky textures): a reference added to each, or one dropped from each that is set.
void EnvEntryAddNameRefs(EnvEntry* entry);
void EnvEntryReleaseNames(EnvEntry* entry);
// Copies every group (cloud plane to wind) of from over to; the centre, radii and flags stay.
void EnvValuesCopyGroups(EnvValues* to, const EnvValues& from);

// The weight of an entry at a point; false when it does not count there.
bool EnvEntryWeight(const EnvEntry& entry, f32 x, f32 y, f32* weight);

// ---- Import (EnvImport.cpp) and set-up -------------------------------------------------------

// Reads element data (names: the dependency list, NUL-separated and ending with an empty name,
// or null); null when the data is refused (logged).
CEnvironment* EnvImport(u32 bytes, const void* data, const char16_t* names);
// Frees the environment's records (the graphics and device state are EnvDestroy's).
void EnvFree(CEnvironment* env);
// Places the environment on the map; false when its regional environments cannot be
// partitioned over the rect (logged).
bool EnvSetup(CEnvironment* env, const MapRect& rect, CTerrain* terrain, void* water);

// The values of a pair's environment (ENV_GLOBAL: the global's).
const EnvValues& EnvPairValues(const CEnvironment* env, i32 index);

// ---- Cloud plane (EnvCloud.cpp) ----------------------------------------------------------------

// The blend's weight of an environment (ENV_GLOBAL: the global), added to its pair or appended.
void EnvCloudAddWeight(CEnvCloudLayer* cloud, i32 index, f32 weight);
// Every pair's weight divided by the total.
void EnvCloudNormalize(CEnvCloudLayer* cloud, f32 total);
// The models are rebuilt at the next update.
void EnvCloudInvalidate(CEnvCloudLayer* cloud);
// The disc under the viewer: a centre and 7 rings of 24 vertices out to 28,072 units, fading to
// nothing at the rim, one texture coordinate unit across its 56,144 units.
HGrGeoset EnvCloudMakePlane();
// Offers an environment's cloud plane: an alpha texture for its altitude when it overrides the
// cloud plane with a texture and a fade band, unless one exists (at most five; logged).
void EnvCloudAddAlpha(CEnvCloudLayer* cloud, const EnvValues& values, CTerrain* terrain);
// The alpha texture of an altitude and fade band: EnvCloudAlphaTexels' alpha on white, with its
// mipmaps, in DXT5.
HGrTexture EnvCloudMakeAlpha(const CTerrain* terrain, f32 altitude, f32 fadeBand);
// The alpha textures of every environment's cloud altitude over the terrain (at most five).
void EnvCloudBuildAlpha(CEnvironment* env, CTerrain* terrain);
// The alpha of an altitude and fade band over the terrain: w x h bytes, rows from the terrain's
// first vertex row, w and h half the vertex counts rounded up to powers of two.
void EnvCloudAlphaTexels(const CTerrain* terrain, f32 altitude, f32 fadeBand, u32* w, u32* h,
                         std::vector<u8>* alpha);
// The frame, after the pairs were given: the selection (models rebuilt when it changes; a
// device is needed) and the scroll with the wind.
void EnvCloudUpdate(CEnvironment* env, f32 elapsed);
// Appends the models of the pairs for the eye (the view's eye at x = y = 0).
void EnvCloudDraw(CEnvironment* env, const f32 eye[3], TArray<HGrModel>* models);
void EnvCloudDestroy(CEnvCloudLayer* cloud);

// ---- Sky (EnvSky.cpp) ---------------------------------------------------------------------------

// The blend's weight of an environment (ENV_GLOBAL: the global), added to its pair or appended.
void EnvSkyAddWeight(CEnvSky* sky, i32 index, f32 weight);
// Every pair's weight divided by the total.
void EnvSkyNormalize(CEnvSky* sky, f32 total);
// Made at the first update with a device: the domes (a second one with programs), the programs
// and their constants, the placeholder texture, the sun and the gradients.
void EnvSkyCreate(CEnvironment* env);
// Loads every gradient into the table: names asked for before the sky existed, the global's, and
// those of the regional environments that override the sky.
void EnvSkyPreload(CEnvironment* env);
// The domes' materials for the selected pairs (one or two), by the device's capabilities:
// programs, the built-in material files, or texture layers blended by the dome's colour.
void EnvSkySelect(CEnvironment* env);
// The sun quad against the unit light direction at the dome's radius; none without a sun
// texture or with size 0. The previous sun is closed.
void EnvSkyBuildSun(CEnvSky* sky, const EnvValues& values, const f32 light[3]);
// The frame, after the pairs were given and the lights updated: made at the first update with a
// device; the sun rebuilt when its values change; the materials rebuilt when the ordered pairs
// change; the blend weights and the scroll.
void EnvSkyUpdate(CEnvironment* env, f32 elapsed, const EnvValues& values);
// Appends the domes and the sun (the sky values of the last update).
void EnvSkyDraw(CEnvironment* env, TArray<HGrModel>* models);
// The materials are rebuilt at the next update.
void EnvSkyInvalidate(CEnvSky* sky);
// Puts a gradient in the table (once per name; null: nothing). Without a device it waits for
// the sky's creation, which loads the environments' own.
void EnvSkyLoadTexture(CEnvSky* sky, const char16_t* name);
void EnvSkyDestroy(CEnvSky* sky);

// ---- Lights (EnvLight.cpp) ---------------------------------------------------------------------

void EnvLightInit(CEnvLight* light, const MapRect& rect, const MapLightGroup& group);
// The frame: the sun's direction, colour and ambient light where the group changed, and the
// viewer's light turned with the unit view direction.
void EnvLightUpdate(CEnvLight* light, const f32 viewDir[3], const MapLightGroup& previous,
                    const MapLightGroup& group);
// 0 the default light zone, 1 the viewer light's, 2 the sun's (others fatal).
void EnvLightSelectZone(const CEnvLight& light, u32 zone);
// The sun's unit direction, (cos, 0, sin) of the last sun angle.
void EnvLightGetDirection(const CEnvLight& light, f32 direction[3]);
void EnvLightDestroy(CEnvLight* light);

// Finds a tag (null when absent).
EnvTag* EnvFindTag(CEnvironment* env, u32 id);
