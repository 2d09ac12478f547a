// The placement windows around the camera: the first update fills every level's window, the
// levels recentre only across their own chunk multiples, props stay the same whatever path the
// camera took, round trips reuse their runs, and the whole-map export lists each placement
// once, as a brute-force population of every chunk does, and leaves the windows as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tools/ContentBuilder/CbZones.h"

namespace ZnTests {

namespace {

using namespace IZones;

// What a prop is, apart from where it is stored.
using PropKey = std::tuple<u32, u32, u32, f32, f32, f32, f32, f32, f32, f32, f32, f32, f32>;

// The layer and definition pointers are left out: two elements loaded from the same data hold them
// at different addresses, and their props must still compare equal. The floats compare exactly,
// with no tolerance.
PropKey KeyOf(const Prop& p) {
    return {p.mipLevel, p.modelIndex, p.cluster, p.position[0], p.position[1], p.position[2], p.forward[0],
            p.forward[1], p.forward[2], p.up[0], p.up[1], p.up[2], p.scale};
}

// Every chunk of every window: (level, x, y) -> slot flags and props.
using Snapshot = std::map<std::tuple<u32, i32, i32>, std::pair<u32, std::vector<PropKey>>>;

// Walks each level's active rectangle, whose x1 and y1 are exclusive, and copies the props out by
// value, so a snapshot stays valid after the element moves on or reuses its storage.
Snapshot Take(const CZones* zones) {
    Snapshot out;
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ChunkRect& a = zones->map.levels[level].active;
        for (i32 y = a.y0; y < a.y1; ++y) {
            for (i32 x = a.x0; x < a.x1; ++x) {
                u32 count, slots;
                const Prop* props = ZnGetChunkProps(&zones->map, level, x, y, &count, &slots);
                // Indexing creates the entry even for a chunk without props, so two snapshots are
                // equal only if their windows cover the same chunks too.
                auto& entry = out[{level, x, y}];
                entry.first = slots;
                for (u32 k = 0; k < count; ++k)
                    entry.second.push_back(KeyOf(props[k]));
            }
        }
    }
    return out;
}

// A digest of the same, cheap enough to take at every step of a long walk.
u64 Digest(const CZones* zones) {
    u64 h = 1469598103934665603ull;
    // Each byte is xored in before the multiplication, so the result depends on the order of the
    // props as well as on their values.
    auto mix = [&h](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ ((const u8*)data)[i]) * 1099511628211ull;
    };
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ChunkRect& a = zones->map.levels[level].active;
        // The rectangle goes in first, so a shifted window changes the digest even where its
        // chunks are empty.
        mix(&a, sizeof(a));
        for (i32 y = a.y0; y < a.y1; ++y) {
            for (i32 x = a.x0; x < a.x1; ++x) {
                u32 count, slots;
                const Prop* props = ZnGetChunkProps(&zones->map, level, x, y, &count, &slots);
                mix(&slots, 4);
                for (u32 k = 0; k < count; ++k) {
                    mix(props[k].position, sizeof(props[k].position));
                    mix(props[k].forward, sizeof(props[k].forward));
                    mix(&props[k].scale, 4);
                    // Only one byte of the model index is mixed, and the mip level, cluster and up
                    // vector not at all. A test that relies on digests needs a full Take as well
                    // to cover those.
                    mix(&props[k].modelIndex, 1);
                }
            }
        }
    }
    return h;
}

u32 PropCount(const Snapshot& snapshot) {
    u32 n = 0;
    for (const auto& [key, chunk] : snapshot)
        n += (u32)chunk.second.size();
    return n;
}

// Layers at every level over a concave zone and a rectangle, on a map of 32 x 32 level-4
// chunks.
DataSpec Layered() {
    // The radii double from 5 to 80, one layer for each of the five levels, so a test can demand
    // props at every level. Only the first layer, below 9.6, counts as ground cover and enters the
    // cluster section.
    DataSpec spec;
    DefSpec def{1, {}};
    const f32 radii[] = {5, 10, 20, 40, 80};
    for (u32 i = 0; i < 5; ++i) {
        LayerSpec layer;
        layer.radius = radii[i];
        layer.exclusion = radii[i];
        layer.density = 0.8f;
        layer.scale = i ? 0.25f : 0;
        layer.pattern = i % 2 ? 0 : 4;
        // The letter after the folder tells a layer's two models apart: layer 0 has za and yb's
        // counterpart ya, layer 1 has zb and yb. GiveRadii reads that letter at index 7, so the
        // folder's length must not change.
        layer.models = {u"Models\\z" + std::u16string(1, (char16_t)(u'a' + i)) + u".mdl",
                        u"Models\\y" + std::u16string(1, (char16_t)(u'a' + i)) + u".mdl"};
        layer.cumulative = {0.6f, 1.0f};
        // One model alone carries a flag: the second one of layer 2, "yc".
        layer.flags = {0, i == 2 ? 0x002u : 0u};
        def.layers.push_back(layer);
    }
    spec.defs.push_back(def);
    std::vector<MathVec2> star;
    for (u32 i = 0; i < 40; ++i) {
        // The negative angle runs the vertices clockwise, as the zones need with their inside to
        // the right of each edge. Radii alternate between 20000 and 9000, which gives 20 spikes
        // about the map's centre, 24576 being half of 49152.
        const f32 angle = -6.2831853f * i / 40, r = i % 2 ? 9000.0f : 20000.0f;
        star.push_back({24576 + r * std::cos(angle), 24576 + r * std::sin(angle)});
    }
    // Both zones share definition 1 and differ in seed. They don't overlap: the rectangle's
    // nearest corner, (9000, 7000), lies about 23500 from the star's centre, beyond its longest
    // spike.
    spec.zones = {{1, 5, 65535, star}, {1, 200, 65535, Rect(100, 100, 9000, 7000)}};
    return spec;
}

// Owns each element a test loads, so the elements are destroyed even when an ASSERT leaves the
// test early. Move drives the update, and Expected works out independently where the windows
// should then lie.
class ZnStreamTest : public ::testing::Test {
protected:
    void SetUp() override { MainWireGraphicsCore(); }
    void TearDown() override {
        // The elements go while the graphics hooks are still in place. The hooks are global, so
        // they are cleared afterwards to keep one test's wiring out of the next.
        for (CZones* zones : m_zones)
            ZnDestroy(zones);
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }

    // The builder's zones from a seed over the rect.
    CZones* LoadBuilder(const MapRect& rect, u32 seed) {
        // The data depends only on the seed and the rectangle, which lets a test load the same
        // zones twice and compare a walked element with a fresh one.
        const CbZones built = CbZonesBuild(seed, rect, 12);
        TArray<u8> bloated;
        if (!ZnBloat(rect, 0, (u32)built.stripped.size(), built.stripped.data(), &bloated))
            return nullptr;
        CZones* zones = ZnLoad(rect, 0, bloated.Count(), bloated.Ptr(), built.names.c_str());
        // A failed load is returned as null but not recorded, so TearDown only meets real
        // elements; the caller has to assert on the result.
        if (zones)
            m_zones.push_back(zones);
        return zones;
    }

    // Builds the element from a hand-written spec. A failed bloat shows up here as an empty
    // string, which is still handed to ZnLoad with a size of 0. The names hold embedded
    // terminators and are passed without a length; the empty name at the end closes the list.
    CZones* Load(const MapRect& rect, const DataSpec& spec) {
        const std::string bloated = Bloat(rect, spec);
        const std::u16string names = Names(spec);
        CZones* zones = ZnLoad(rect, 0, (u32)bloated.size(), bloated.data(), names.c_str());
        if (zones)
            m_zones.push_back(zones);
        return zones;
    }

    // The focus keeps a fixed offset from the eye in x and y, so the view direction in the plane
    // is the same for every move and only the position varies.
    static void Move(CZones* zones, f32 x, f32 y, f32 z = -100) {
        const f32 eye[3] = {x, y, z}, focus[3] = {x + 100, y + 100, 0};
        ZnUpdate(zones, eye, focus);
    }

    // The window a level should have with the eye at x, y: LevelRadius chunks to each side of the
    // centre chunk, cut to the level's map rectangle. It holds for eyes over the map, which is how
    // the tests call it.
    static ChunkRect Expected(const CZones* zones, u32 level, f32 x, f32 y) {
        const LevelGrid& grid = zones->map.levels[level];
        const i32 r = (i32)LevelRadius(1, level);
        // Chunks are 96 wide at level 0 and double per level. Floor and the arithmetic shift both
        // round down, so negative positions work too. For x = 5000 the level-0 chunk is 52, giving
        // 13 at level 2 and 3 at level 4. Level 0 is then snapped down to a multiple of 4, so
        // chunks 52 to 55 all centre on 52.
        i32 cx = (i32)std::floor(x / 96) >> level, cy = (i32)std::floor(y / 96) >> level;
        if (level == 0)
            cx = cx >> 2 << 2, cy = cy >> 2 << 2;
        return {std::max(cx - r, grid.mapRect.x0), std::max(cy - r, grid.mapRect.y0), std::min(cx + r, grid.mapRect.x1),
                std::min(cy + r, grid.mapRect.y1)};
    }

    // 512 level-0 chunks a side, which makes 32 chunks of 1536 at level 4.
    const MapRect m_big = {0, 0, 49152, 49152};
    std::vector<CZones*> m_zones;
};

TEST_F(ZnStreamTest, FirstUpdateFillsEveryWindowClippedToTheMap) {
    CZones* zones = Load(m_big, Layered());
    ASSERT_NE(nullptr, zones);
    EXPECT_EQ(0u, PropCount(Take(zones)));  // nothing before the first update
    Move(zones, 5000, 5000);  // the windows of levels 2 to 4 clipped
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(Expected(zones, level, 5000, 5000), zones->map.levels[level].active) << level;
    // The eye is in level-2 chunk 13, so a left edge at 0 means the window reaches at least 13
    // chunks out and stops at the map's edge.
    EXPECT_EQ(0, zones->map.levels[2].active.x0);
    const Snapshot first = Take(zones);
    EXPECT_GT(PropCount(first), 1000u);
    // The total above could come from one dense level, so each level has to show at least one
    // filled chunk of its own.
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        bool some = false;
        for (const auto& [key, chunk] : first)
            some = some || (std::get<0>(key) == level && !chunk.second.empty());
        EXPECT_TRUE(some) << level;
    }
}

TEST_F(ZnStreamTest, LevelsRecentreOnlyAcrossTheirOwnMultiples) {
    CZones* zones = Load(m_big, Layered());
    ASSERT_NE(nullptr, zones);
    // The extra 48 puts the eye in the middle of a chunk, so each step of 96 changes the chunk by
    // exactly one and rounding can't tip it over a border.
    f32 x = 200 * 96 + 48;
    const f32 y = 256 * 96 + 48;
    Move(zones, x, y);
    for (u32 step = 0; step < 40; ++step) {
        ChunkRect before[ZONE_LEVEL_COUNT];
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
            before[level] = zones->map.levels[level].active;
        const i32 ox = (i32)std::floor(x / 96);
        x += 96;
        Move(zones, x, y);
        const i32 nx = ox + 1;
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            // Level 0 recentres on multiples of 4, hence a shift of 2, the same as level 2. From
            // chunk 203 to 204, levels 0 and 2 move (50 to 51) and level 1 moves (101 to 102),
            // while level 3 stays at 25 and level 4 at 12.
            const u32 shift = level ? level : 2;
            const bool moved = (ox >> shift) != (nx >> shift);
            // A recentring is seen only through a changed rectangle, so the path must stay where
            // no window is cut by the map on both sides in x.
            EXPECT_EQ(moved, !(before[level] == zones->map.levels[level].active)) << "step " << step << " level " << level;
        }
    }
    // A jump of 33 chunks recentres all five levels.
    ChunkRect before[ZONE_LEVEL_COUNT];
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
        before[level] = zones->map.levels[level].active;
    // Any jump of 16 chunks or more leaves the current level-4 chunk, the widest there is. Here
    // the eye goes from chunk 240 to 273, which is level-4 chunk 15 to 17.
    x += 33 * 96;
    Move(zones, x, y);
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        EXPECT_FALSE(before[level] == zones->map.levels[level].active) << level;
        EXPECT_EQ(Expected(zones, level, x, y), zones->map.levels[level].active) << level;
    }
    // The height alone changes nothing.
    const Snapshot still = Take(zones);
    // The sizes of the run arrays are compared along with the props, since a needless refill could
    // give equal props and still take new storage.
    u32 runs[SLOTS_PER_CHUNK];
    for (u32 n = 0; n < SLOTS_PER_CHUNK; ++n)
        runs[n] = zones->map.runs[n].Count();
    Move(zones, x, y, -900);
    EXPECT_EQ(still, Take(zones));
    for (u32 n = 0; n < SLOTS_PER_CHUNK; ++n)
        EXPECT_EQ(runs[n], zones->map.runs[n].Count());
}

// The reference is a second element with the same data that makes a single update at the walk's
// last position. Equality then means that the windows' contents depend on where the camera is and
// not on how it came there.
TEST_F(ZnStreamTest, RandomWalksGiveWhatAFreshElementGives) {
    const DataSpec spec = Layered();
    std::mt19937 rng(3);
    // The range passes both edges of the 0 to 49152 map, so walks also go outside it and come
    // back.
    std::uniform_real_distribution<f32> anywhere(-2000, 51000), step(-700, 700);
    for (u32 walk = 0; walk < 3; ++walk) {
        SCOPED_TRACE(walk);
        CZones* walked = Load(m_big, spec);
        ASSERT_NE(nullptr, walked);
        f32 x = anywhere(rng), y = anywhere(rng);
        for (u32 k = 0; k < 25; ++k) {
            // Jumps fall at k = 7, 15 and 23. The last move, k = 24, is a short step, so the
            // compared state comes from an incremental update after a jump.
            if (k % 8 == 7)
                x = anywhere(rng), y = anywhere(rng);  // a jump
            else
                x += step(rng), y += step(rng);
            Move(walked, x, y);
        }
        CZones* fresh = Load(m_big, spec);
        ASSERT_NE(nullptr, fresh);
        Move(fresh, x, y);
        EXPECT_EQ(Take(fresh), Take(walked));
    }
}

// The same over the builder's zones (every level, pattern and model flag, concave polygons of 3
// to 100 vertices), walks of steps and jumps from seeded starts.
TEST_F(ZnStreamTest, RandomWalksOverBuilderZonesGiveWhatAFreshElementGives) {
    // The map spans negative and positive coordinates, so chunk indices below zero are covered as
    // well.
    const MapRect rect = {-12288, -6144, 12288, 18432};
    std::mt19937 rng(98);
    // One range serves both axes, so starts and jumps can land outside the map on either side.
    std::uniform_real_distribution<f32> anywhere(-13000, 19000), step(-900, 900);
    for (u32 seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        CZones* walked = LoadBuilder(rect, seed);
        ASSERT_NE(nullptr, walked);
        f32 x = anywhere(rng), y = anywhere(rng);
        for (u32 k = 0; k < 20; ++k) {
            if (k % 6 == 5)
                x = anywhere(rng), y = anywhere(rng);
            else
                x += step(rng), y += step(rng);
            Move(walked, x, y);
        }
        CZones* fresh = LoadBuilder(rect, seed);
        ASSERT_NE(nullptr, fresh);
        Move(fresh, x, y);
        const Snapshot got = Take(walked);
        // Two empty snapshots would be equal and prove nothing. Changing the random seed or the
        // number of draws moves the end points, and each must still have props in its windows.
        EXPECT_GT(PropCount(got), 0u);
        EXPECT_EQ(Take(fresh), got);
    }
}

TEST_F(ZnStreamTest, CrossingsBackAndForthKeepPropsAndRuns) {
    CZones* zones = Load(m_big, Layered());
    ASSERT_NE(nullptr, zones);
    const f32 y = 300 * 96;
    // Chunk 11 to 12 crosses level 0's multiple of 4 and the chunks of levels 1 and 2.
    const f32 sides[2] = {24000 + 11 * 96 + 90, 24000 + 12 * 96 + 6};
    // Starts well away, so the first arrival at side 0 is already a move of filled windows and not
    // the first fill.
    Move(zones, sides[0] + 5000, y);
    Snapshot seen[2];
    u64 digest[2];
    u32 runs[SLOTS_PER_CHUNK];
    for (u32 crossing = 0; crossing < 1000; ++crossing) {
        const u32 side = crossing & 1;
        Move(zones, sides[side], y);
        // The first visit to each side sets its reference, and later visits are held to it by
        // digest, as a full snapshot at each of 1000 crossings would be slow.
        if (crossing < 2) {
            seen[side] = Take(zones);
            digest[side] = Digest(zones);
        } else {
            ASSERT_EQ(digest[side], Digest(zones)) << "crossing " << crossing;
        }
        // By now both sides have been visited twice, so the storage the round trip needs has been
        // taken. From here on any growth of a run array means that freed runs are not being
        // reused.
        if (crossing == 3)
            for (u32 n = 0; n < SLOTS_PER_CHUNK; ++n)
                runs[n] = zones->map.runs[n].Count();
        if (crossing > 3) {
            for (u32 n = 0; n < SLOTS_PER_CHUNK; ++n)
                ASSERT_EQ(runs[n], zones->map.runs[n].Count()) << "crossing " << crossing;
        }
    }
    // The last crossing, 999, is odd and ends on side 1. The full snapshot also covers the fields
    // the digest leaves out.
    EXPECT_EQ(seen[1], Take(zones));
    // If both sides gave the same windows, the crossings would have exercised nothing.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(ZnStreamTest, EdgeClippedWindowGrowsBackKeepingItsCells) {
    CZones* zones = Load(m_big, Layered());
    ASSERT_NE(nullptr, zones);
    Move(zones, 5 * 96 + 10, 20000);
    // A reference, so the checks after the second move read the new window; the width and the row
    // are copied beforehand for that reason.
    const LevelGrid& grid = zones->map.levels[0];
    EXPECT_EQ(0, grid.active.x0);
    const i32 wide = grid.active.x1 - grid.active.x0;
    const i32 cy = grid.active.y0 + 3;
    std::vector<const Prop*> kept;
    std::vector<std::vector<PropKey>> keys;
    for (i32 cx = 0; cx < grid.active.x1; ++cx) {
        u32 count, slots;
        const Prop* props = ZnGetChunkProps(&zones->map, 0, cx, cy, &count, &slots);
        kept.push_back(props);
        keys.emplace_back();
        for (u32 k = 0; k < count; ++k)
            keys.back().push_back(KeyOf(props[k]));
    }
    Move(zones, 13 * 96 + 10, 20000);
    EXPECT_EQ(0, grid.active.x0);
    // Chunk 5 centres on 4 and chunk 13 on 12. With the left edge held at 0 by the map, only the
    // right edge moves, by 12 - 4 = 8 chunks.
    EXPECT_EQ(wide + 8, grid.active.x1 - grid.active.x0);
    for (i32 cx = 0; cx < (i32)kept.size(); ++cx) {
        u32 count, slots;
        const Prop* props = ZnGetChunkProps(&zones->map, 0, cx, cy, &count, &slots);
        // Both the address and the contents are compared: the same address alone could hold a run
        // that was freed and filled again.
        EXPECT_EQ(kept[cx], props) << cx;  // not populated again
        std::vector<PropKey> now;
        for (u32 k = 0; k < count; ++k)
            now.push_back(KeyOf(props[k]));
        EXPECT_EQ(keys[cx], now) << cx;
    }
}

// What the brute force sees: every chunk of levels 4 down to minLevel populated once over the
// whole map, in grids that hold it all; the placements read from the props.
using PlacementKey = std::tuple<std::u16string, f32, f32, f32, f32, f32, f32, f32>;

// Stretches each level's grid from a camera window to the whole map, populates it in one go and
// reads the placements back. The grids stay that size afterwards, so it needs an element of its
// own that is not used for window checks later.
std::vector<PlacementKey> BruteForce(CZones* zones, u32 minLevel, bool skipZero) {
    CZoneMap& map = zones->map;
    TArray<ZnPlacement> ignored;
    zones->set.collector = &ignored;  // no model instances
    // The test looks at the value before the decrement, so the body sees 4 down to minLevel, and
    // the unsigned counter would also stop correctly at a minLevel of 0.
    for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
        LevelGrid& grid = map.levels[level];
        // The old window must be cleared while the width, origin and wrap still describe it; after
        // the cells are resized and zeroed, its runs could no longer be found.
        ZnClearRect(&map, level, grid.active);
        grid.width = (u32)(grid.mapRect.x1 - grid.mapRect.x0);
        grid.height = (u32)(grid.mapRect.y1 - grid.mapRect.y0);
        grid.cells.SetCount(grid.width * grid.height);
        std::fill(grid.cells.begin(), grid.cells.end(), 0u);
        // With the origin at the map's corner and no wrap, each chunk of the map has its own cell.
        grid.origin[0] = grid.mapRect.x0;
        grid.origin[1] = grid.mapRect.y0;
        grid.wrap[0] = grid.wrap[1] = 0;
        grid.active = grid.mapRect;
        ZnPopulateRect(zones, level, grid.active);
    }
    // The collector points at a local array, so it must be unset before the function returns.
    zones->set.collector = nullptr;
    std::vector<PlacementKey> out;
    for (u32 level = minLevel; level < ZONE_LEVEL_COUNT; ++level) {
        const ChunkRect& a = map.levels[level].active;
        for (i32 y = a.y0; y < a.y1; ++y) {
            for (i32 x = a.x0; x < a.x1; ++x) {
                u32 count, slots;
                const Prop* props = ZnGetChunkProps(&map, level, x, y, &count, &slots);
                for (u32 k = 0; k < count; ++k) {
                    const Prop& p = props[k];
                    // A prop's model index counts within its layer, while flags and names run over
                    // the whole definition, so the layer's first model is added.
                    const u32 at = p.layer->firstModel + p.modelIndex;
                    if (p.def->flags[at] & ZN_MODEL_NO_EXPORT)
                        continue;
                    const std::u16string& name = p.def->names[at];
                    // The lookup expects an entry for each exportable model, so GiveRadii has to
                    // run before this.
                    const f32 radius = p.scale * zones->instanceModels.at(FoldName(name.c_str()))->radius;
                    if (skipZero && radius == 0)
                        continue;
                    out.emplace_back(name, p.position[0], p.position[1], p.position[2], p.forward[0], p.forward[1],
                                     p.scale, radius);
                }
            }
        }
    }
    // The export may list placements in another order, so both sides are sorted before they are
    // compared.
    std::sort(out.begin(), out.end());
    return out;
}

// Collision radii for the models without their files: the z* models stand 30 wide, the y*
// ones have none.
void GiveRadii(CZones* zones, const DataSpec& spec) {
    // Covers the first definition only, which is all Layered has. Entries are keyed by the folded
    // name because the lookups fold it too. The zero radii of the y* models give the skipping of
    // zero-radius placements something to drop.
    for (const LayerSpec& layer : spec.defs[0].layers) {
        for (const std::u16string& name : layer.models) {
            auto entry = std::make_unique<InstanceModel>();
            entry->name = name;
            entry->radius = name[7] == u'z' ? 30.0f : 0.0f;
            zones->instanceModels[FoldName(name.c_str())] = std::move(entry);
        }
    }
}

TEST_F(ZnStreamTest, ExportListsEachPlacementOnceAsTheBruteForceDoes) {
    const MapRect rect = {0, 0, 12288, 9216};  // level 1: two walk blocks across
    const DataSpec spec = Layered();
    // A new element is loaded for each minimum level, so one export can't influence the next.
    for (u32 minLevel : {2u, 1u}) {
        SCOPED_TRACE(minLevel);
        CZones* zones = Load(rect, spec);
        ASSERT_NE(nullptr, zones);
        GiveRadii(zones, spec);
        Move(zones, 6000, 4000);
        const Snapshot before = Take(zones);
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, minLevel, true, &placements);
        std::vector<PlacementKey> exported;
        for (const ZnPlacement& p : placements) {
            // The y* models have radius 0 and must be gone, so each placement left is a z* model
            // with 30 times its scale.
            EXPECT_EQ(p.scale * 30.0f, p.radius);
            exported.emplace_back(p.model, p.position[0], p.position[1], p.position[2], p.forward[0], p.forward[1],
                                  p.scale, p.radius);
        }
        std::sort(exported.begin(), exported.end());
        // Sorting puts equal entries side by side, so finding no equal neighbours means there are
        // no duplicates at all.
        EXPECT_EQ(exported.end(), std::adjacent_find(exported.begin(), exported.end()));  // each once
        EXPECT_GT(exported.size(), 100u);
        // One unit in y stays in chunk 41 (4000 / 96 = 41.7), so no window recentres and the
        // snapshot has to match the one taken before the export.
        Move(zones, 6000, 4001);  // the lists rebuilt
        EXPECT_EQ(before, Take(zones));

        // A separate element, because the brute force leaves its grids stretched over the map.
        CZones* brute = Load(rect, spec);
        ASSERT_NE(nullptr, brute);
        GiveRadii(brute, spec);
        Move(brute, 6000, 4000);
        EXPECT_EQ(BruteForce(brute, minLevel, true), exported);
    }
}

}  // namespace

}  // namespace ZnTests
