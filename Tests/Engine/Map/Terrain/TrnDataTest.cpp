// The terrain element's two stages: the builder's stored terrains bloated and imported, and
// the loadable form's checks against inputs cut by hand from its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Engine/Map/Terrain/TrnCheck.h"
#include "Tools/ContentBuilder/CbTerrain.h"

namespace TrnDataTests {

namespace {

// Vertices are 96 apart, so 32 x 32 gives the rect from (-1536, -1072) to (1536, 2000). The y1
// edge stays fixed and y0 moves down as h grows.
TrnMapContext ContextFor(u32 w, u32 h, u32 flags = 0) {
    // A map rect whose corner is not the origin, so that a rect read as a size would show.
    return {{-1536.0f, 2000.0f - 96.0f * h, -1536.0f + 96.0f * w, 2000.0f}, flags};
}

struct Terrain {
    // Destroyed at the end of the scope, which also covers an ASSERT that returns from the test
    // early. Null means that creation was refused and there is nothing to destroy.
    CTerrain* t = nullptr;
    ~Terrain() {
        if (t)
            TrnDestroy(t);
    }
};

TEST(TrnLight, FlatGroundFacesTheSun) {
    // The five heights are equal but not 0, so a rule that used a height itself instead of the
    // differences would show. The light vector has no y part: its x and z are the cosine and sine
    // of the sun's angle.
    const struct {
        float degrees;
        u8 expect;
    } cases[] = {{90, 255}, {40, 251}, {0, 0}};
    for (const auto& c : cases) {
        const float a = c.degrees * 3.14159265f / 180;
        const float light[3] = {std::cos(a), 0, std::sin(a)};
        EXPECT_EQ(TrnVertexIntensity(-300, -300, -300, -300, -300, light), c.expect) << c.degrees;
    }
    // The sun lies toward -x. Ground high on the sun's side (left) and low on the other faces
    // away from it and gets no light; ground low on the left and high on the right faces it
    // and gets more than flat ground.
    const float a = 0.6981317f, light[3] = {std::cos(a), 0, std::sin(a)};
    // The angle is 40 degrees in radians, so 251 is the flat value from the table above. Between
    // this call and the next the third and fourth heights swap signs, so a mix-up of the two x
    // neighbours would turn the results round.
    EXPECT_EQ(TrnVertexIntensity(0, 0, -500, 500, 0, light), 0);
    EXPECT_GT(TrnVertexIntensity(0, 0, 60, -60, 0, light), 251);
}

// ---- The builder's terrains through both stages ------------------------------------------------

struct Bloated {
    std::vector<u8> bytes;
    bool ok = false;
};

// Returns the appended bytes without the marker, so that b.bytes starts at the first byte of the
// loadable form and can go straight to the import.
Bloated Bloat(const CbTerrain& cb, const TrnMapContext& context) {
    TArray<u8> out;
    const u8 keep[] = {0xAB};
    out.Add(keep, 1);  // what the array held before stays
    Bloated b;
    b.ok = TrnDataBloat(context, (u32)cb.stripped.size(), cb.stripped.data(), &out);
    EXPECT_EQ(out[0], 0xAB);
    b.bytes.assign(out.Ptr() + 1, out.Ptr() + out.Count());
    return b;
}

std::u16string Names(std::initializer_list<const char16_t*> names) {
    // Each name ends in a zero and an empty name closes the list. The size passed on with the list
    // counts these zeros.
    std::u16string list;
    for (const char16_t* n : names) {
        list += n;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

TEST(TrnData, BuilderTerrainsBloatAndImport) {
    struct Case {
        u32 cx, cy;
        CbTerrainParams params;
        u32 flags;
    };
    std::vector<Case> cases;
    auto add = [&](u32 cx, u32 cy, u32 flags, auto&& tweak) {
        Case c{cx, cy, {}, flags};
        // The seed comes from the shape: each case has its own terrain, and a failure repeats on
        // the next run.
        c.params.chunksX = cx, c.params.chunksY = cy, c.params.seed = cx * 31 + cy;
        tweak(c.params);
        cases.push_back(c);
    };
    add(1, 1, 0, [](CbTerrainParams&) {});
    add(2, 1, 0x20, [](CbTerrainParams& p) { p.shiny = true, p.viewRangeChunks = 2; });
    add(1, 3, 0x8, [](CbTerrainParams& p) { p.tileCount = 0, p.sunCode = 254, p.ambientCode = 0; });
    add(3, 2, 0x8, [](CbTerrainParams& p) { p.shiny = true, p.tileCount = 128, p.shadows = false; });
    add(12, 8, 0x28, [](CbTerrainParams& p) { p.viewRangeChunks = 63, p.sunCode = 30, p.diffuseCode = 255; });
    const std::u16string names = Names({u"shine", u"grass", u"rock"});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy << " chunks");
        const CbTerrain cb = CbTerrainBuild(c.params);
        const TrnMapContext context = ContextFor(cb.w, cb.h, c.flags);
        const Bloated b = Bloat(cb, context);
        ASSERT_TRUE(b.ok);
        Terrain t;
        // Goes through TrnCreate and not TrnDataImport alone, with names supplied, so the texture
        // names are covered here; the hand-cut cases below pass none.
        t.t = TrnCreate(context, (u32)b.bytes.size(), b.bytes.data(), names.data(), (u32)names.size());
        ASSERT_TRUE(t.t);
        TrnTest::CheckTerrain(c.params, cb, t.t, c.flags, context.rect.x0, context.rect.y1);
        // The shiny texture's name comes first under flag bit 3; the rest are the tiles.
        const ITerrain::CTexMgr& tex = t.t->texMgr;
        const bool shinyName = (c.flags & 0x8) != 0;
        // The 6 takes in the terminating zero, because the stored name's count includes it.
        EXPECT_EQ(std::u16string(tex.shinyName.Ptr(), tex.shinyName.Ptr() + tex.shinyName.Count()),
                  shinyName ? std::u16string(u"shine", 6) : std::u16string());
        // Three names are given. Under flag 0x8 the first goes to the shiny texture and two are
        // left for tiles; without it all three are tiles.
        EXPECT_EQ(tex.tiles.Count(), shinyName ? 2u : 3u);
    }
}

// ---- Hand-cut loadable data ------------------------------------------------------------------------

struct Loadable {
    // The defaults make one valid chunk, so a case changes just the field it is about. The type
    // 0x85 is expected back as 5, which shows that its top bit is not part of the type.
    u32 w = 32, h = 32;
    float view = 3072, sun = 0.5f, ambient = 0.4f, diffuse = 0.6f;
    u16 shadow = 0x1234;
    std::vector<u8> tiles{7}, types{0x85};
    u8 tileId = 0;
    bool shiny = true;
    u32 shadowCount = 0;     // run bytes written for chunk 0
    u32 shadowClaimed = ~0u; // the count written for chunk 0, when not shadowCount

    // Lays the data out by hand: signature, version, then sections of a tag byte, a 32-bit length
    // and a body, all little-endian. It checks nothing itself, so bad values reach the import as
    // they are.
    std::vector<u8> Bytes() const {
        std::vector<u8> out;
        auto u32le = [&](u32 v) {
            for (int i = 0; i < 4; ++i)
                out.push_back((u8)(v >> (8 * i)));
        };
        auto f32le = [&](float f) {
            u32 bits;
            // Copies the bit pattern, so NaN and infinity arrive unchanged.
            std::memcpy(&bits, &f, 4);
            u32le(bits);
        };
        auto section = [&](u8 tag, u64 bytes, u8 fill) {
            out.push_back(tag);
            u32le((u32)bytes);
            out.insert(out.end(), (size_t)bytes, fill);
        };
        // 64 bits wide, because 65,536 x 65,536 is 2^32 and would be 0 in 32 bits, which would
        // slip under the limit below.
        const u64 cells = (u64)w * h;
        u32le(0x87821134);
        u32le(17);
        out.push_back(0);
        // The header body: two sizes, view range and sun at four bytes each, two bytes of shadow
        // colour, then ambient and diffuse, 16 + 2 + 8 = 26.
        u32le(26);
        u32le(w);
        u32le(h);
        f32le(view);
        f32le(sun);
        out.push_back((u8)shadow);
        out.push_back((u8)(shadow >> 8));
        f32le(ambient);
        f32le(diffuse);
        if (cells > TRN_MAX_CELLS)
            return out;  // refused at the header: no room made for the rest
        section(1, 4 * cells, 0);
        section(2, cells, tileId);
        for (const std::vector<u8>* list : {&tiles, &types}) {
            out.push_back(list == &tiles ? 4 : 5);
            u32le(1 + (u32)list->size());
            out.push_back((u8)list->size());
            out.insert(out.end(), list->begin(), list->end());
        }
        // Two bits a cell, so 32 x 32 takes 256 bytes.
        section(3, cells / 4, 0);
        section(9, cells, 0);
        const u64 chunks = cells / 1024;
        out.push_back(7);
        // Each chunk has a four-byte run count, its runs and 128 more bytes, so 132 without runs.
        // The length follows shadowCount, the bytes really written, even when the entry claims
        // another count.
        u32le((u32)(chunks * 132 + shadowCount));
        for (u64 c = 0; c < chunks; ++c) {
            // A false claim changes this field alone. 0xFFFFFFF0 + 132 would wrap to 116 in 32
            // bits and seem to fit, so the import has to compare without wrapping.
            u32le(c == 0 ? (shadowClaimed != ~0u ? shadowClaimed : shadowCount) : 0);
            // Forty runs of 9 do not fill rows of 272 bits: 30 runs make 270 and the next
            // overshoots. The import still accepts them, so it checks the count and leaves the
            // runs to the decoder.
            if (c == 0)
                out.insert(out.end(), shadowCount, 9);
            out.insert(out.end(), 128, 0);
        }
        if (shiny) {
            // One byte and four floats, 17 in all. ImportCases expects the second float as
            // shinyHeight and the fourth as shinyStrength, and 0 for both when the block is left
            // out.
            out.push_back(3);
            u32le(17);
            out.push_back(0);
            for (float f : {1.5f, -20.0f, 0.125f, 0.75f})
                f32le(f);
        }
        out.push_back(255);
        u32le(0);
        return out;
    }
};

TEST(TrnData, ImportCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Loadable data;
        bool ok;
        const TrnMapContext* context = nullptr;  // null: the one the data's dims make
    };
    auto with = [](auto&& tweak) {
        Loadable d;
        tweak(d);
        return d;
    };
    const TrnMapContext wrongRect = ContextFor(64, 32);
    // Several rows sit on either side of a limit. 4,096 x 4,096 and 8,192 x 2,048 are both
    // 16,777,216 cells and pass; one more row of chunks, 4,128, does not. 1.5707964f and
    // 1.5707965f are neighbouring floats, the first being a right angle. Tile ids are held against
    // the tile count just when that count is not 0.
    const Case cases[] = {
        {"plain", {}, true},
        {"no tiles (a count of 0)", with([](Loadable& d) { d.tiles.clear(), d.types.clear(); }), true},
        {"no tiles, ids above 0", with([](Loadable& d) { d.tiles.clear(), d.types.clear(), d.tileId = 3; }), true},
        {"no shiny block", with([](Loadable& d) { d.shiny = false; }), true},
        {"fewer types than tiles", with([](Loadable& d) { d.tiles = {1, 2}; }), true},
        {"4,096 x 4,096", with([](Loadable& d) { d.w = d.h = 4096; }), true},
        {"8,192 x 2,048", with([](Loadable& d) { d.w = 8192, d.h = 2048; }), true},
        {"4,096 x 4,128", with([](Loadable& d) { d.w = 4096, d.h = 4128; }), false},
        {"65,536 x 65,536 (wraps to 0 in 32 bits)", with([](Loadable& d) { d.w = d.h = 65536; }), false},
        {"width 0", with([](Loadable& d) { d.w = 0; }), false},
        {"width not a multiple of 32", with([](Loadable& d) { d.w = 48; }), false},
        {"dims not the map rect's", {}, false, &wrongRect},
        {"sun at a right angle", with([](Loadable& d) { d.sun = 1.5707964f; }), true},
        {"sun past a right angle", with([](Loadable& d) { d.sun = 1.5707965f; }), false},
        {"sun below 0", with([](Loadable& d) { d.sun = -0.001f; }), false},
        {"sun not a number", with([&](Loadable& d) { d.sun = nan; }), false},
        {"view range negative", with([](Loadable& d) { d.view = -1; }), false},
        {"view range not a number", with([&](Loadable& d) { d.view = nan; }), false},
        {"view range infinite", with([&](Loadable& d) { d.view = inf; }), false},
        {"view range far", with([&](Loadable& d) { d.view = 1e30f; }), true},
        {"ambient not a number", with([&](Loadable& d) { d.ambient = nan; }), false},
        {"diffuse infinite", with([&](Loadable& d) { d.diffuse = inf; }), false},
        {"factors below 0.01", with([](Loadable& d) { d.ambient = -5, d.diffuse = 0; }), true},
        {"a tile id past the tile count", with([](Loadable& d) { d.tileId = 1; }), false},
        {"shadow runs as counted", with([](Loadable& d) { d.shadowCount = 40; }), true},
        {"shadow count past the section", with([](Loadable& d) { d.shadowClaimed = 0x7FFFFFFF; }), false},
        {"shadow count past 32 bits of room", with([](Loadable& d) { d.shadowClaimed = 0xFFFFFFF0u; }), false},
    };
    for (const Case& c : cases) {
        const std::vector<u8> bytes = c.data.Bytes();
        const TrnMapContext context = c.context ? *c.context : ContextFor(c.data.w, c.data.h);
        Terrain t;
        t.t = TrnDataImport(context, (u32)bytes.size(), bytes.data(), nullptr, 0);
        EXPECT_EQ(t.t != nullptr, c.ok) << c.what;
        if (!t.t)
            continue;
        const ITerrain::CTexMgr& tex = t.t->texMgr;
        // The import raises both factors to at least 0.01: an ambient of -5 and a diffuse of 0
        // each become 0.01.
        EXPECT_EQ(tex.ambient, std::max(0.01f, c.data.ambient)) << c.what;
        EXPECT_EQ(tex.diffuse, std::max(0.01f, c.data.diffuse)) << c.what;
        EXPECT_EQ(tex.sunAngle, c.data.sun) << c.what;
        // The 16-bit colour 0x1234 is repeated in both halves of the word.
        EXPECT_EQ(tex.shadowColour, 0x12341234u) << c.what;
        // With no name list the import still has to supply a first tile texture.
        EXPECT_EQ(std::u16string(u"SolidWhite"), tex.tiles[0]->name) << c.what;
        EXPECT_EQ(tex.shinyStrength, c.data.shiny ? 0.75f : 0.0f) << c.what;
        EXPECT_EQ(tex.shinyHeight, c.data.shiny ? -20.0f : 0.0f) << c.what;
        // Cell (3, 3) has tile id 0 in each accepted case but the one with ids of 3 and no tiles.
        // The type is 5 where a first type exists and 0 where the lists are empty.
        EXPECT_EQ(TrnGetTileType(t.t, 3, 3), c.data.tiles.empty() || c.data.types.empty() ? 0u : 5u) << c.what;
    }
    // No data (a dependency list alone) fails the load; truncations fail at every length.
    EXPECT_EQ(TrnCreate(ContextFor(32, 32), 0, nullptr, nullptr, 0), nullptr);
    const std::vector<u8> whole = Loadable{}.Bytes();
    // A step of 97 samples the cut points: the data is 6,637 bytes long, which gives 69 lengths
    // from 0 to 6,596, the last of them inside the shadow section.
    for (size_t n = 0; n < whole.size(); n += 97)
        EXPECT_EQ(TrnDataImport(ContextFor(32, 32), (u32)n, whole.data(), nullptr, 0), nullptr) << n;
}

TEST(TrnData, BloatRefusesBadStoredData) {
    CbTerrainParams p;
    p.chunksX = 2;
    const CbTerrain cb = CbTerrainBuild(p);
    // Four bytes of signature, four of version and one tag come before it; stored sections carry
    // no length. The spacing follows at header + 1 and the chunk counts less one at + 2 and + 3,
    // so 255 there means 256 * 32 = 8,192.
    const u32 header = 9;  // the header's body: the code word first
    // Works on a fresh copy, so each case holds a single change to a terrain that is otherwise
    // good.
    auto cut = [&](auto&& change) {
        std::vector<u8> bytes = cb.stripped;
        change(bytes);
        return bytes;
    };
    // Skips the height stream, a tag, one tile id per vertex and the next tag, and so points at
    // the list's count byte. The top three bits of the byte after it are the entry width, which
    // the mask 0x1F sets to 0.
    const u32 tileList = cb.heightStreamOffset + cb.heightStreamBytes + 1 + cb.w * cb.h + 1;
    const struct {
        const char* what;
        std::vector<u8> bytes;
        TrnMapContext context;
    } cases[] = {
        {"signature", cut([](std::vector<u8>& b) { b[0] ^= 1; }), ContextFor(64, 32)},
        {"version", cut([](std::vector<u8>& b) { b[4] = 16; }), ContextFor(64, 32)},
        {"bits 6-7 not 2", cut([&](std::vector<u8>& b) { b[header] ^= 0x40; }), ContextFor(64, 32)},
        {"vertex spacing not 96", cut([&](std::vector<u8>& b) { b[header + 1] = 95; }), ContextFor(64, 32)},
        {"dims not the map rect's", cb.stripped, ContextFor(32, 64)},
        {"8,192 x 8,192", cut([&](std::vector<u8>& b) { b[header + 2] = b[header + 3] = 255; }),
         ContextFor(8192, 8192)},
        {"a height stream cut short",
         cut([&](std::vector<u8>& b) { b.erase(b.begin() + cb.heightStreamOffset + 100, b.end()); }),
         ContextFor(64, 32)},
        {"a height code of counts 256 bits wide",
         cut([&](std::vector<u8>& b) { b[cb.heightStreamOffset + 5] = 0xFF; }), ContextFor(64, 32)},
        {"a packed list of width 0", cut([&](std::vector<u8>& b) { b[tileList + 1] &= 0x1F; }), ContextFor(64, 32)},
        {"no end tag", cut([](std::vector<u8>& b) { b.pop_back(); }), ContextFor(64, 32)},
        {"a shadow count past the data", cut([&](std::vector<u8>& b) {
             // Counted back from the end: the one-byte end tag, then two chunk entries of 4 + 128
             // bytes plus their runs. This is the first chunk's count, and 0x80 in its top byte
             // makes it at least 2^31.
             const size_t at = b.size() - 1 - 2 * (4 + 128) - cb.shadowRuns[0].size() - cb.shadowRuns[1].size();
             b[at + 3] = 0x80;
         }),
         ContextFor(64, 32)},
    };
    for (const auto& c : cases) {
        TArray<u8> out;
        EXPECT_FALSE(TrnDataBloat(c.context, (u32)c.bytes.size(), c.bytes.data(), &out)) << c.what;
        // A refusal has to leave nothing behind in the array, even when sections before the bad
        // one were already read.
        EXPECT_EQ(out.Count(), 0u) << c.what;
    }
    // Sun codes: 254 is a right angle and imports; 255 is past it and the import refuses it.
    for (u8 sun : {254, 255}) {
        CbTerrainParams q;
        q.sunCode = sun;
        const CbTerrain s = CbTerrainBuild(q);
        const Bloated b = Bloat(s, ContextFor(32, 32));
        // The first stage passes both codes; the angle is judged at import.
        ASSERT_TRUE(b.ok);
        Terrain t;
        t.t = TrnDataImport(ContextFor(32, 32), (u32)b.bytes.size(), b.bytes.data(), nullptr, 0);
        EXPECT_EQ(t.t != nullptr, sun == 254);
        if (t.t) {
            EXPECT_EQ(t.t->texMgr.sunAngle, 1.5707964f);
        }
    }
    // No shadow section: every chunk's entry is empty.
    std::vector<u8> noShadows = cb.stripped;
    // The same count back as above and one byte more, to reach the section's tag. The assertion on
    // 7 catches a change of layout before the erase cuts at the wrong place.
    const size_t shadowAt = noShadows.size() - 1 - 2 * (4 + 128) - cb.shadowRuns[0].size() - cb.shadowRuns[1].size() - 1;
    ASSERT_EQ(noShadows[shadowAt], 7);
    // Removes the section from its tag on and keeps the last byte, the end tag.
    noShadows.erase(noShadows.begin() + (ptrdiff_t)shadowAt, noShadows.end() - 1);
    TArray<u8> out;
    ASSERT_TRUE(TrnDataBloat(ContextFor(64, 32), (u32)noShadows.size(), noShadows.data(), &out));
    Terrain t;
    t.t = TrnDataImport(ContextFor(64, 32), out.Count(), out.Ptr(), nullptr, 0);
    ASSERT_TRUE(t.t);
    // Room for one chunk's shadow, 272 rows of 272 bits at 34 bytes each. The decoder returns
    // false for a chunk whose entry is empty.
    u8 rows[272 * 34];
    EXPECT_FALSE(TrnDecodeChunkShadow(t.t, {1, 0}, rows));
}

}  // namespace

}  // namespace TrnDataTests
