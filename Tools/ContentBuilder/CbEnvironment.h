// The builder's map environments (element 9): value tables of every group, a global, circles and
// polygons, tags (one inactive) and a dependency list of texture names, generated from a seed.
// Beside the bytes the description keeps what a reader must get back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 CB_ENV_TABLES = 8;  // cloud plane, post-processing, haze, light, aux, sky, water, wind
constexpr u32 CB_ENV_NO_NAME = 0xFFFF;

// Values as stored (fractions in 1/256, scrolls as u16 codes, angles in 1/256 turns).
struct CbEnvCloud {
    u8 opacity, fadeBand;
    u32 altitude;
    u8 tiling, scrollSpeed;
    u16 texture;
};
struct CbEnvPost {
    u8 bloom, tintLevel, tintAmount, tint[3];
};
struct CbEnvHaze {
    u8 color[3];
    u32 nearDist, farDist;
    i32 rangeA, rangeB;
};
struct CbEnvLight {
    u8 ambient[3], ambientIntensity, sun[3], sunIntensity;
};
struct CbEnvSky {
    u8 cloud2DomeScale;
    u16 textures[3], sunTexture;
    u8 hazeDistance;
    u16 scroll1, scroll2;
    u8 sunSize, hazeBias;
};
struct CbEnvWater {
    u8 technique, flags;
    float level, values[9];
    u32 absorption, pattern;
    u16 patternTexture, perturbTexture;
};
struct CbEnvWind {
    u8 yaw, pitch, gust, speed;
};

struct CbEnvRegional {
    u16 row[CB_ENV_TABLES];
    i32 x, y;
    u32 inner, outer;
};
struct CbEnvTag {
    u16 id, index;  // index 0xFFFF: the global
    u8 flags;
};
struct CbEnvPolygon {
    u16 index;
    std::vector<std::pair<float, float>> points;
};

struct CbMapEnvironment {
    bool longSkyRows = true;  // version 0x00010010 (else 0x00000010)
    std::vector<CbEnvCloud> clouds;
    std::vector<CbEnvPost> post;
    std::vector<CbEnvHaze> haze;
    std::vector<CbEnvLight> light;
    std::vector<u16> aux;
    std::vector<CbEnvSky> sky;
    std::vector<CbEnvWater> water;
    std::vector<CbEnvWind> wind;
    u16 global[CB_ENV_TABLES];
    u8 sunAngle;
    std::vector<CbEnvRegional> regional;
    std::vector<CbEnvTag> tags;
    bool polygonSection = true;
    std::vector<CbEnvPolygon> polygons;
    std::vector<std::u16string> names;  // the element's dependency list
};

// An environment over the map rect (x0, y0, x1, y1): two or three rows per table, regional
// circles and a polygon inside the rect, tags 1 (the global), 2 (inactive) and 3.
CbMapEnvironment CbMapEnvironmentBuild(u32 seed, const float rect[4], bool longSkyRows);
std::string CbMapEnvironmentData(const CbMapEnvironment& env);
