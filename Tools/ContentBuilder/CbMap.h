// The builder's client maps: chunk files of form 3 at the stored (Stripped) stage, generated
// from a seed (the same bytes for the same seed), with every element the client reads: header,
// parameters (the guid keyed to the archive path of the file number), mission, terrain,
// collision with portals, the path element (with a terrain and start points asked for), locations, environment, lights, visibility data, sounds with their
// names, small DDS cube samples, occluders, the water, shore chains and the
// Stripped line-of-sight element. Beside the bytes each map keeps what a reader must get back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbEnvironment.h"
#include "Tools/ContentBuilder/CbTerrain.h"

struct CbMapParams {
    u32 seed = 1;
    u32 fileId = 1;                // the archive file whose path keys the guid
    u32 chunksX = 2, chunksY = 1;  // the map rect in 3,072-unit chunks
    u32 level = 3;                 // map level, flag bits 24..31
    bool terrain = true;           // a terrain element (else the map has none and gets a default)
    bool environment = true;       // an environment element (else the default environment)
    bool sight = true;             // the line-of-sight element (Stripped: built when the map is bloated)
    bool shore = true;             // a shore element (else the empty shore)
    bool water = true;             // a water element (else the default water)
    u32 scale = 1;                 // multiplies the counts of lights, sounds, samples and occluders
    u32 flagBits = 0;              // more bits of the flag word (bit 3: the terrain names its shiny texture first)
    CbTerrainParams terrainParams{};  // the terrain's, but for its chunks and seed, which are the map's
    std::vector<std::u16string> terrainNames{};  // the terrain's dependency list (none when empty)
    u32 props = 0;                 // Stripped props of the map's seed (CbPropsBuild); none when 0
    u32 zones = 0;                 // Stripped zones of the map's seed (CbZonesBuild); none when 0
    std::vector<std::pair<float, float>> pathStarts{};  // the path element's start points (none: no element)
};

struct CbMapLight {
    i32 x, y, z;
    u32 nearRange, farRange;
    u8 color[3];
    u8 intensityCode;
};

struct CbMapSoundSource {
    u16 ambient, area;  // name indices, 0xFFFF none
    float x, y;
    u32 r1, r2, r3;
};

struct CbMapCubeSample {
    float x, y, z;
    u32 flags;
    u32 colour;  // every texel, ARGB
};

struct CbMapOccluder {
    u32 id;
    std::vector<float> points;  // x, y, z each
};

// A shore chain: flags (bit 0 closed), height, alpha, wave rate, points (x, y) and the index of
// its texture in the shore's names.
struct CbMapShoreChain {
    u32 flags;
    float height, alpha, rate;
    std::vector<std::pair<float, float>> points;
    u32 texture;
};

struct CbMapStart {
    i32 x, y;
    i8 angle;
    u32 value;
};

struct CbMap {
    std::string bytes;  // the chunk file
    float rect[4];
    u32 flags;
    u32 guid[4];  // as a reader gets them back
    float eye[3], target[3];
    std::vector<CbMapStart> starts[2];
    std::vector<std::pair<u32, u32>> starts2;
    std::vector<std::vector<std::pair<std::pair<i32, i32>, u8>>> collision;  // lists of ((x, y), flags)
    std::vector<std::vector<std::pair<std::pair<float, float>, std::pair<u8, u16>>>>
        locations;  // per kind: ((x, y), (angle, value))
    std::vector<CbMapLight> lights;
    float visMargin;
    std::vector<std::u16string> soundNames;
    u16 defaultAmbient, defaultArea;
    std::vector<CbMapSoundSource> sounds;
    std::vector<CbMapCubeSample> cubes;
    std::vector<CbMapOccluder> occluders;
    std::vector<CbMapShoreChain> shore;      // open and closed chains, one held still
    std::vector<std::u16string> shoreNames;  // the chains' textures
    u8 waterQuality = 0;                     // the water's reflection quality flag (the seed's low bit)
    std::vector<std::u16string> waterNames;  // its 32 bump frames
    CbTerrainParams terrainParams;  // as built (chunks and seed the map's)
    CbTerrain terrain;              // empty without a terrain element
    CbMapEnvironment environment;   // empty without an environment element
    std::vector<std::pair<float, float>> pathStarts;  // the path element's (none without one)
};

CbMap CbMapBuild(const CbMapParams& params);

// Element data alone, for tests of the readers.
std::string CbMapHeaderData(u32 version = 3);
std::string CbMapParamsData(const float rect[4], u32 flags, const u32 guid[4], const char16_t* name);
std::string CbMapMissionData(const CbMap& map);
std::string CbMapCollisionData(const CbMap& map);
std::string CbMapLocationsData(const CbMap& map);
// The Stripped line-of-sight element: its magic, version and end tag.
std::string CbMapSightData();
std::string CbMapLightData(const std::vector<CbMapLight>& lights);
// Visibility data over cx x cy chunks: per chunk a record whose codes give each cell the code
// CbMapVisCode (0 leaves the cell), or none when (chunk % 3) == 2.
std::string CbMapVisData(u32 cx, u32 cy, float margin, float base, float scale);
std::string CbMapSoundData(const CbMap& map);
std::string CbMapCubeData(const std::vector<CbMapCubeSample>& samples);
std::string CbMapOccluderData(const std::vector<CbMapOccluder>& occluders);
std::string CbMapShoreData(const std::vector<CbMapShoreChain>& chains);
// The water's element data: version 1 and the quality flag.
std::string CbMapWaterData(u8 quality);
// A DDS cube image of six faces of size x size texels, ARGB8888, one level.
std::string CbMapCubeDds(u32 size, u32 colour);
// A chunk file of the form holding the chunks (id, data) in their order.
std::string CbMapChunkFile(u32 form, const std::vector<std::pair<u32, std::string>>& chunks);
// A dependency chunk of the names (signature 0x29939830, version 1).
std::string CbMapPathData(const std::vector<std::u16string>& names);
// The code a cell gets in CbMapVisData's records.
inline u32 CbMapVisCode(u32 /*x*/, u32 y, u32 chunk) {
    return (y / 2 + chunk) % 7;
}
