// Chunk light maps: flat and turned ground under the sun, cells wholly in shadow, each level's
// interpolation and shadow weights against a transcription, the DXT5 packing of every level,
// and shadow runs that do not decode.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"
#include "Tests/Support/LogLines.h"

namespace {

using namespace ITerrain;

constexpr u32 LIT_SHADOW_COLOUR = 0x18E318E3;

class TrnLightMap : public TrnTest::TrnWorld {
protected:
    // Phases 1 and 2 of the chunk's texture task at the level, each step given exactly its cost;
    // answers the byte map before packing.
    std::vector<u8> Build(CTerrain* t, TrnCoord at, u32 level) {
        Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, at);
        chunk->texLevel = level;
        TextureTask task{};
        task.x = at.x, task.y = at.y, task.phase = 1;
        i32 budget = 299;
        EXPECT_FALSE(TrnTexShadowPhase(&t->texMgr, t, &task, &budget));
        budget = 300;
        EXPECT_TRUE(TrnTexShadowPhase(&t->texMgr, t, &task, &budget));
        const u32 costs[4] = {1000, 1000, 210, 125}, steps[4] = {2, 1, 1, 1};
        for (u32 s = 0; s < steps[level]; ++s) {
            budget = (i32)costs[level];
            EXPECT_TRUE(TrnTexLightPhase(&t->texMgr, t, &task, &budget));
            EXPECT_EQ(0, budget);
        }
        EXPECT_EQ(0x10000u, task.step);
        const u32 side = 256 >> level;
        std::vector<u8> values(side * side);
        for (u32 y = 0; y < side; ++y)
            std::copy_n(t->texMgr.lightValues + y * side, side, values.begin() + y * side);
        const u32 packs[4] = {1000, 601, 151, 38};
        budget = (i32)packs[level] - 1;
        EXPECT_FALSE(TrnTexLightPhase(&t->texMgr, t, &task, &budget));
        budget = (i32)packs[level];
        EXPECT_TRUE(TrnTexLightPhase(&t->texMgr, t, &task, &budget));
        EXPECT_EQ(3u, task.phase);
        EXPECT_TRUE(t->texMgr.m_lightMap);
        return values;
    }
    // The light map packed by the last build, level by level, given up by the manager.
    static std::vector<std::vector<u8>> Packed(CTerrain* t, u32 level) {
        u8** bits = t->texMgr.m_lightMap;
        t->texMgr.m_lightMap = nullptr;
        std::vector<std::vector<u8>> out;
        for (u32 k = 0; (256u >> level >> k) >= 1; ++k) {
            const u32 s = 256u >> level >> k, blocks = std::max(s, 4u) / 4;
            out.emplace_back(bits[k], bits[k] + 16 * blocks * blocks);
            if (s == 1)
                break;
        }
        GrImageFree(bits);
        return out;
    }
    static void SetChunkShadow(CTerrain* t, TrnCoord at, const std::vector<u8>& rows, const std::vector<u8>& cells) {
        CShadowStore& s = t->mapMgr.shadows;
        std::vector<u8> runs(272 * 300);
        const u32 n = TrnShadowEncode(rows.data(), 272, 34, 272, runs.data(), runs.data() + runs.size());
        ASSERT_GT(n, 0u);
        ShadowEntry& e = s.entries[at.y * s.dims.x + at.x];
        e.offset = s.m_shadowData.Count();
        e.count = n;
        s.m_shadowData.Add(runs.data(), n);
        std::copy(cells.begin(), cells.end(), s.blocks.Ptr() + (at.y * s.dims.x + at.x) * 128);
    }
};

TEST_F(TrnLightMap, FlatAndTurnedGroundAtEveryLevel) {
    // Heights rise (z grows) toward +x by 2 units a unit on the turned ground, away from a sun
    // in the -x half: no light reaches it at 40 degrees.
    const struct {
        const char* what;
        float sun, slope;
        u8 alpha;
    } cases[] = {{"flat at 40 degrees", 0.6981317f, 0, 4}, {"flat at 90 degrees", 1.5707964f, 0, 0},
                 {"a slope facing away", 0.6981317f, 2, 255}};
    for (const auto& c : cases) {
        CTerrain* t = Field(3, 1, [&](u32 x, u32) { return c.slope * 96 * (float)x; });
        TrnTexSetSunAngle(&t->texMgr, t, c.sun);
        TrnTexSetShadowColor(&t->texMgr, t, 0x18E3);
        // The light task lights the chunk's vertices only.
        for (u32 y = 0; y <= 32; ++y)
            for (u32 x = 0; x <= 96; ++x)
                *GridByte(t->mapMgr.intensity, x, y) = 7;
        TrnTexLightRect(&t->texMgr, t, {32, 0, 65, 33});
        EXPECT_EQ(7, *GridByte(t->mapMgr.intensity, 31, 5));
        EXPECT_EQ(7, *GridByte(t->mapMgr.intensity, 65, 5));
        // A cell wholly in shadow is dark whatever its mask bits say (they are all clear).
        std::vector<u8> cells(128, 0);
        cells[(4 * 32 + 3) / 8] = 0x80 >> (3 % 8);
        SetChunkShadow(t, {1, 0}, std::vector<u8>(272 * 34, 0), cells);
        for (u32 level = 0; level < 4; ++level) {
            SCOPED_TRACE(testing::Message() << c.what << ", level " << level);
            Build(t, {1, 0}, level);
            const std::vector<std::vector<u8>> packed = Packed(t, level);
            const u32 n = 8 >> level, side = 256 >> level;
            for (u32 by = 0; by < std::max(side, 4u) / 4; ++by) {
                for (u32 bx = 0; bx < std::max(side, 4u) / 4; ++bx) {
                    const u8* b = &packed[0][16 * (by * (side / 4) + bx)];
                    const bool dark = 4 * bx / n == 3 && 4 * by / n == 4 && n >= 4;
                    if (n < 4 && (4 * bx / n <= 3 && 4 * bx / n + 4 / n > 3) && (4 * by / n <= 4 && 4 * by / n + 4 / n > 4))
                        continue;  // the dark cell shares this block
                    EXPECT_EQ(dark ? 255 : c.alpha, b[0]) << bx << ", " << by;
                    EXPECT_EQ(dark ? 255 : c.alpha, b[1]) << bx << ", " << by;
                    for (u32 i = 2; i < 8; ++i)
                        ASSERT_EQ(0, b[i]) << bx << ", " << by;
                    EXPECT_EQ(0x18E3u, (u32)(b[8] | b[9] << 8));
                    EXPECT_EQ(0x18E3u, (u32)(b[10] | b[11] << 8));
                    EXPECT_EQ(0u, (u32)(b[12] | b[13] | b[14] | b[15]));
                }
            }
            // The smallest level: one value averaged from all.
            EXPECT_EQ(packed.back()[0], packed.back()[1]);
        }
    }
}

// The light value of texel (u, v) of a cell of n texels a side from its corners, the exact
// plane of the texel's triangle rounded half up.
u32 LightMapPlane(u32 n, u32 u, u32 v, u32 tl, u32 tr, u32 bl, u32 br) {
    i64 twice;  // 2 n times the exact value
    if (u + v <= n)
        twice = 2 * ((i64)n * tl + (i64)u * ((i64)tr - tl) + (i64)v * ((i64)bl - tl));
    else
        twice = 2 * ((i64)n * br - (i64)(n - u) * ((i64)br - bl) - (i64)(n - v) * ((i64)br - tr));
    return (u32)((twice + n) / (2 * n));
}

TEST_F(TrnLightMap, LevelsInterpolateAndWeighTheShadows) {
    std::mt19937 gen(41);
    CTerrain* t = Field(2, 2, [](u32, u32) { return 0.0f; });
    for (u32 y = 0; y <= 64; ++y)
        for (u32 x = 0; x <= 64; ++x)
            *GridByte(t->mapMgr.intensity, x, y) = (u8)gen();
    // Random shadows, denser in some rows, some cells wholly shadowed.
    std::vector<u8> rows(272 * 34), cells(128);
    for (u32 i = 0; i < rows.size(); ++i)
        rows[i] = (u8)(i / 34 % 50 < 25 ? gen() & gen() : gen());
    for (u8& c : cells)
        c = (u8)(gen() & gen() & gen());
    const TrnCoord at{1, 1};
    SetChunkShadow(t, at, rows, cells);
    auto bit = [&](i32 sx, i32 sy) { return (u32)(rows[sy * 34 + sx / 8] >> (7 - sx % 8) & 1); };
    for (u32 level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const std::vector<u8> got = Build(t, at, level);
        const u32 n = 8 >> level, side = 256 >> level;
        std::vector<u8> want(side * side);
        for (u32 j = 0; j < 32; ++j) {
            for (u32 i = 0; i < 32; ++i) {
                const u32 x = 32 + i, y = 32 + j;
                const u32 tl = *GridByte(t->mapMgr.intensity, x, y), tr = *GridByte(t->mapMgr.intensity, x + 1, y);
                const u32 bl = *GridByte(t->mapMgr.intensity, x, y + 1),
                          br = *GridByte(t->mapMgr.intensity, x + 1, y + 1);
                const bool dark = cells[(j * 32 + i) / 8] >> (7 - i % 8) & 1;
                for (u32 v = 0; v < n; ++v) {
                    for (u32 u = 0; u < n; ++u) {
                        // Shadow samples under the texel: its own square of 8 / n samples, and
                        // at levels 0 and 1 the squares around it weighed 1-2-1 each way.
                        const i32 size = 8 / (i32)n, sx = 8 + 8 * (i32)i + size * (i32)u,
                                  sy = 8 + 8 * (i32)j + size * (i32)v;
                        u32 f = 0, s = 0;
                        const i32 reach = level <= 1 ? 1 : 0;
                        for (i32 dy = -reach; dy <= reach; ++dy) {
                            for (i32 dx = -reach; dx <= reach; ++dx) {
                                const u32 w = (2 - (u32)std::abs(dx)) * (2 - (u32)std::abs(dy));
                                const u32 weight = level <= 1 ? w : 1;
                                for (i32 yy = 0; yy < size; ++yy)
                                    for (i32 xx = 0; xx < size; ++xx) {
                                        f += weight * bit(sx + dx * size + xx, sy + dy * size + yy);
                                        s += weight;
                                    }
                            }
                        }
                        const u32 value = LightMapPlane(n, u, v, tl, tr, bl, br);
                        want[(j * n + v) * side + i * n + u] = dark ? 0 : (u8)(value * (s - f) / s);
                    }
                }
            }
        }
        ASSERT_EQ(want, got);
        // Each level packed from the one before it, halved by 2 x 2 means rounded down (levels
        // below a block repeating their values over it).
        const std::vector<std::vector<u8>> packed = Packed(t, level);
        std::vector<u8> cur = want;
        for (u32 k = 0; k < packed.size(); ++k) {
            const u32 s = side >> k, blocks = std::max(s, 4u) / 4;
            for (u32 by = 0; by < blocks; ++by) {
                for (u32 bx = 0; bx < blocks; ++bx) {
                    u8 values[16], next[8], out[16];
                    for (u32 y = 0; y < 4; ++y)
                        for (u32 x = 0; x < 4; ++x)
                            values[4 * y + x] = cur[((4 * by + y) % s) * s + (4 * bx + x) % s];
                    TrnDxtLightBlock(values, 4, t->texMgr.shadowColour, out, next);
                    ASSERT_EQ(0, memcmp(out, &packed[k][16 * (by * blocks + bx)], 16)) << "level " << k;
                }
            }
            std::vector<u8> half(std::max(s / 2, 1u) * std::max(s / 2, 1u));
            for (u32 y = 0; y < std::max(s / 2, 1u); ++y)
                for (u32 x = 0; x < std::max(s / 2, 1u); ++x)
                    half[y * std::max(s / 2, 1u) + x] =
                        s == 1 ? cur[0]
                               : (u8)((cur[2 * y * s + 2 * x] + cur[2 * y * s + 2 * x + 1] +
                                       cur[(2 * y + 1) * s + 2 * x] + cur[(2 * y + 1) * s + 2 * x + 1]) >> 2);
            cur = half;
        }
    }
}

TEST_F(TrnLightMap, RunsThatDoNotDecodeLeaveTheChunkUnshadowed) {
    CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 0; x <= 32; ++x)
            *GridByte(t->mapMgr.intensity, x, y) = 200;
    CShadowStore& s = t->mapMgr.shadows;
    const u8 bad[3] = {5, 5, 5};
    s.entries[0].offset = s.m_shadowData.Count();
    s.entries[0].count = 3;
    s.m_shadowData.Add(bad, 3);
    MemSet(t->texMgr.shadowMask, 0xFF, sizeof(t->texMgr.shadowMask));
    TestSupport::LogLines log;
    const std::vector<u8> got = Build(t, {0, 0}, 0);
    EXPECT_TRUE(log.Contains("Shadow decompression failure"));
    EXPECT_EQ(std::vector<u8>(256 * 256, 200), got);
    TrnTexFreeImages(&t->texMgr);
}

}  // namespace
