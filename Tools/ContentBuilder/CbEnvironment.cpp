/*
 * Generates a map environment from a seed and writes it out as numbered sections of bytes. The
 * build step draws three rows for each value table from one generator, then the global choice, the
 * circles and a polygon. Texture fields hold positions in the names list and row fields hold
 * positions in the tables, so these must stay in step. The writing step draws nothing and puts the
 * fields out in a fixed order.
 */
#include "Tools/ContentBuilder/CbEnvironment.h"

#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Services/Random.h"

namespace {

// Appends values to s low byte first, whatever the host's byte order. Each method returns the
// writer, so a row is one chain of calls in file order.
struct EnvWriter {
    std::string s;
    EnvWriter& U8(u32 v) {
        s.push_back((char)(u8)v);
        return *this;
    }
    // U8 drops the bits above its byte, so no mask is needed: 0x1234 goes out as 34 12.
    EnvWriter& U16(u32 v) { return U8(v).U8(v >> 8); }
    EnvWriter& U32(u32 v) { return U16(v).U16(v >> 16); }
    EnvWriter& F32(float f) {
        // The bit pattern is copied, not the value converted, so a reader gets the same float
        // back; 1.0 goes out as 00 00 80 3F.
        u32 v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    EnvWriter& Bytes(const u8* p, u32 n) {
        for (u32 i = 0; i < n; ++i)
            U8(p[i]);
        return *this;
    }
    EnvWriter& Row(const u16 row[CB_ENV_TABLES]) {
        for (u32 t = 0; t < CB_ENV_TABLES; ++t)
            U16(row[t]);
        return *this;
    }
};

u32 Pick(CParkMiller* gen, u32 lo, u32 hi) {
    return RandomParkMillerRange(gen, lo, hi);
}

u8 Byte(CParkMiller* gen) {
    return (u8)Pick(gen, 0, 255);
}

// The names: gradients 0 and 1, cloud layers 0 to 2, the sun, cloud planes 0 and 1, the water's
// pattern and perturbation, the aux texture: archive paths of the builder's environment textures.
enum : u16 {
    // Positions in the names list, with gaps where a group has several: the cloud layers take 2, 3
    // and 4. NAMES is the count and sets how many paths are pushed.
    NAME_GRADIENT = 0,
    NAME_CLOUD_LAYER = 2,
    NAME_SUN = 5,
    NAME_CLOUD_PLANE = 6,
    NAME_PATTERN = 8,
    NAME_PERTURB = 9,
    NAME_AUX = 10,
    NAMES = 11,
};
constexpr u32 ENV_TEXTURE_FILE = 0x5E000;

}  // namespace

CbMapEnvironment CbMapEnvironmentBuild(u32 seed, const float rect[4], bool longSkyRows) {
    CbMapEnvironment env;
    CParkMiller gen;
    // The product wraps in 32 bits and spreads neighbouring seeds apart; seed 0 still gives 7.
    // Values depend on the order of the draws, so an added draw changes those that follow it.
    RandomParkMillerSeed(&gen, seed * 2246822519u + 7);
    env.longSkyRows = longSkyRows;
    for (u32 i = 0; i < NAMES; ++i) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(ENV_TEXTURE_FILE + i, path);
        env.names.push_back(path);
    }
    // Row 0 of every table is what a regional environment that overrides nothing carries.
    for (u32 r = 0; r < 3; ++r) {
        // Braced lists are evaluated left to right, which fixes the order of the draws within a
        // row. Row 0 takes no draw for its fade band and has no texture; rows 1 and 2 take cloud
        // planes 0 and 1.
        env.clouds.push_back({Byte(&gen), (u8)(r ? Pick(&gen, 1, 128) : 0), Pick(&gen, 800, 4000), Byte(&gen),
                              Byte(&gen), (u16)(r ? NAME_CLOUD_PLANE + (r - 1) : CB_ENV_NO_NAME)});
        env.post.push_back({Byte(&gen), Byte(&gen), Byte(&gen), {Byte(&gen), Byte(&gen), Byte(&gen)}});
        env.haze.push_back({{Byte(&gen), Byte(&gen), Byte(&gen)},
                            Pick(&gen, 1000, 6000),
                            Pick(&gen, 8000, 30000),
                            -(i32)Pick(&gen, 0, 2000),
                            (i32)Pick(&gen, 0, 2000) - 1000});
        env.light.push_back({{Byte(&gen), Byte(&gen), Byte(&gen)}, Byte(&gen), {Byte(&gen), Byte(&gen), Byte(&gen)},
                             Byte(&gen)});
        env.aux.push_back(r == 1 ? (u16)NAME_AUX : (u16)CB_ENV_NO_NAME);
        const u16 layer2 = r == 2 ? (u16)(NAME_CLOUD_LAYER + 2) : (u16)CB_ENV_NO_NAME;
        // Rows 0 and 2 share a gradient and a cloud layer through r % 2, but row 2 adds a third
        // texture. Only row 1 has a sun texture and a sun size.
        env.sky.push_back({Byte(&gen),
                           {(u16)(NAME_GRADIENT + r % 2), (u16)(NAME_CLOUD_LAYER + r % 2), layer2},
                           r == 1 ? (u16)NAME_SUN : (u16)CB_ENV_NO_NAME,
                           Byte(&gen),
                           (u16)Pick(&gen, 0, 65535),
                           (u16)Pick(&gen, 0, 65535),
                           (u8)(r == 1 ? 40 : 0),
                           Byte(&gen)});
        // The level falls between -200 and 200. The top byte of the absorption and pattern words
        // is fixed, and only the low 24 bits are drawn.
        CbEnvWater water{(u8)Pick(&gen, 0, 3), (u8)Pick(&gen, 0, 255), (float)Pick(&gen, 0, 400) - 200.0f, {},
                         0xC0000000u | Pick(&gen, 0, 0xFFFFFF), 0x60000000u | Pick(&gen, 0, 0xFFFFFF),
                         r == 2 ? (u16)CB_ENV_NO_NAME : (u16)NAME_PATTERN,
                         r == 2 ? (u16)CB_ENV_NO_NAME : (u16)NAME_PERTURB};
        for (float& v : water.values)
            v = (float)Pick(&gen, 0, 200) / 100.0f;
        env.water.push_back(water);
        env.wind.push_back({Byte(&gen), Byte(&gen), (u8)(r ? Byte(&gen) : 0), Byte(&gen)});
    }
    // Each table has rows 0 to 2, so these choices always point at a row that exists.
    for (u32 t = 0; t < CB_ENV_TABLES; ++t)
        env.global[t] = (u16)Pick(&gen, 0, 2);
    env.sunAngle = Byte(&gen);
    // Circles inside the rect; the first overrides nothing, the last becomes a polygon.
    const u32 count = Pick(&gen, 3, 5);
    // Both sides must be at least 1 after truncation, or the upper bounds of the draws for x and y
    // would wrap.
    const i32 w = (i32)(rect[2] - rect[0]), h = (i32)(rect[3] - rect[1]);
    for (u32 i = 0; i < count; ++i) {
        CbEnvRegional r{};
        for (u32 t = 0; t < CB_ENV_TABLES; ++t)
            r.row[t] = i ? (u16)Pick(&gen, 0, 2) : 0;
        // Only the centre is kept within the rect; the outer radius may reach past its edge.
        r.x = (i32)rect[0] + (i32)Pick(&gen, 0, (u32)w - 1);
        r.y = (i32)rect[1] + (i32)Pick(&gen, 0, (u32)h - 1);
        r.outer = Pick(&gen, 400, 3000);
        // Odd circles get an inner radius smaller than the outer one, even ones get 0.
        r.inner = i % 2 ? Pick(&gen, 0, r.outer - 1) : 0;
        env.regional.push_back(r);
    }
    // There are at least three circles, so the indices 1 and 2 exist.
    env.tags = {{1, 0xFFFF, 0}, {2, 1, 1}, {3, 2, 0}};
    const CbEnvRegional& last = env.regional.back();
    // The triangle lies within the circle it belongs to: centre (1000, 1000) and outer radius 800
    // give s = 400 and the corners (600, 600), (1400, 600) and (1000, 1400).
    const float x = (float)last.x, y = (float)last.y, s = (float)last.outer / 2;
    env.polygons.push_back({(u16)(count - 1), {{x - s, y - s}, {x + s, y - s}, {x, y + s}}});
    return env;
}

std::string CbMapEnvironmentData(const CbMapEnvironment& env) {
    EnvWriter w;
    w.U32(0x92991030).U32(env.longSkyRows ? 0x00010010 : 0x00000010);
    // A table starts with its section number and a 16-bit row count. Rows carry no length, so the
    // order and width of the fields written here are the format.
    w.U8(0).U16((u32)env.clouds.size());
    for (const CbEnvCloud& c : env.clouds)
        w.U8(c.opacity).U8(c.fadeBand).U32(c.altitude).U8(c.tiling).U8(c.scrollSpeed).U16(c.texture);
    w.U8(1).U16((u32)env.post.size());
    for (const CbEnvPost& p : env.post)
        w.U8(p.bloom).U8(p.tintLevel).U8(p.tintAmount).Bytes(p.tint, 3);
    w.U8(2).U16((u32)env.haze.size());
    for (const CbEnvHaze& z : env.haze)
        w.Bytes(z.color, 3).U32(z.nearDist).U32(z.farDist).U32((u32)z.rangeA).U32((u32)z.rangeB);
    w.U8(3).U16((u32)env.light.size());
    for (const CbEnvLight& l : env.light)
        w.Bytes(l.ambient, 3).U8(l.ambientIntensity).Bytes(l.sun, 3).U8(l.sunIntensity);
    w.U8(4).U16((u32)env.aux.size());
    for (u16 a : env.aux)
        w.U16(a);
    w.U8(5).U16((u32)env.sky.size());
    for (const CbEnvSky& k : env.sky) {
        w.U8(k.cloud2DomeScale).U16(k.textures[0]).U16(k.textures[1]).U16(k.textures[2]).U16(k.sunTexture);
        w.U8(k.hazeDistance).U16(k.scroll1).U16(k.scroll2).U8(k.sunSize);
        // The version word at the start must agree with this choice, as it is what tells a reader
        // the length of a sky row.
        if (env.longSkyRows)
            w.U8(k.hazeBias);
    }
    w.U8(6).U16((u32)env.water.size());
    for (const CbEnvWater& water : env.water) {
        // The three zero bytes have no field in the description; with them a water row is 57
        // bytes.
        w.U8(water.technique).U8(water.flags).U8(0).U8(0).U8(0).F32(water.level);
        for (float v : water.values)
            w.F32(v);
        w.U32(water.absorption).U32(water.pattern).U16(water.patternTexture).U16(water.perturbTexture);
    }
    w.U8(7).U16((u32)env.wind.size());
    for (const CbEnvWind& d : env.wind)
        w.U8(d.yaw).U8(d.pitch).U8(d.gust).U8(d.speed);
    w.U8(8).Row(env.global).U8(env.sunAngle);
    w.U8(9).U16((u32)env.regional.size());
    for (const CbEnvRegional& r : env.regional)
        w.Row(r.row).U32((u32)r.x).U32((u32)r.y).U32(r.inner).U32(r.outer);
    w.U8(11).U16((u32)env.tags.size());
    for (const CbEnvTag& t : env.tags)
        w.U16(t.id).U16(t.index).U8(t.flags);
    // Without the flag the section's number and count are left out too, which is not the same as a
    // section of zero polygons.
    if (env.polygonSection) {
        w.U8(12).U16((u32)env.polygons.size());
        for (const CbEnvPolygon& p : env.polygons) {
            w.U8((u32)p.points.size()).U16(p.index);
            for (const auto& [x, y] : p.points)
                w.F32(x).F32(y);
        }
    }
    // 255 stands where the next section number would be and ends the list.
    return w.U8(255).s;
}
