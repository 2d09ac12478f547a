// The small elements on builder bytes, on bytes written by hand from their layouts (so that a
// fault the builder and the reader share cannot hide) and on faults cut by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Locations/Loc.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLight.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/ByteWriter.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapElementTests {

namespace {

// Each int is cut to one byte, so 254 and 255 go in as plain byte values although char may be
// signed.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back((char)v);
    return s;
}

// Low byte first. Bits above the sixteenth are dropped, so U32 below masks the low half and shifts
// the high half down before calling this twice.
std::string U16(u32 v) {
    return Bytes({(int)(v & 0xFF), (int)(v >> 8 & 0xFF)});
}

std::string U32(u32 v) {
    return U16(v & 0xFFFF) + U16(v >> 16);
}

// Writes the float's bit pattern, not its value: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
// The copy through memcpy keeps the type pun defined.
std::string F32(float f) {
    u32 v;
    memcpy(&v, &f, 4);
    return U32(v);
}

// ---- Map parameters -------------------------------------------------------------------------------

TEST(MapParams, GuidIsKeyedToTheFileName) {
    MapTest::RecorderScope recorders;
    const float rect[4] = {-3072, 0, 6144, 3072};
    const u32 guid[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // The flags' top byte holds the level, here 3. The name given to the builder keys the guid, so
    // it has to match the name given to the load for the guid to come back.
    const std::string data = CbMapParamsData(rect, 3u << 24, guid, u"\x0101\x0102");
    MapParams a{}, b{};
    ASSERT_TRUE(MapParamsLoad(u"\x0101\x0102", (u32)data.size(), data.data(), &a));
    // Only the name's last character differs. The load still succeeds, since a wrong key is not
    // detected; it shows only as a different guid.
    ASSERT_TRUE(MapParamsLoad(u"\x0101\x0103", (u32)data.size(), data.data(), &b));
    EXPECT_EQ((std::vector<u32>(guid, guid + 4)), std::vector<u32>(a.guid, a.guid + 4));
    EXPECT_NE(std::vector<u32>(a.guid, a.guid + 4), std::vector<u32>(b.guid, b.guid + 4));
    EXPECT_EQ(rect[0], a.rect.x0);
    EXPECT_EQ(rect[3], a.rect.y1);
}

// Magic 0x5943eeef, version 2, the rectangle, the flags, then the guid with each word XOR-ed
// with the file name's key (StrHashI of the name past its first character, doubled, XOR-ed with
// StrHashI of the whole name); bytes past offset 41 are ignored.
TEST(MapParams, HandWrittenBytes) {
    const char16_t* name = u"maps/outpost.map";
    // One key serves all four guid words. XOR undoes itself, so the load, working the same key out
    // from the name, gets the plain words back.
    const u32 key = (StrHashI(name + 1) * 2) ^ StrHashI(name);
    const u32 guid[4] = {0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00000001};
    ByteWriter w;
    // The sizes add up to the least length: 4 magic + 1 version + 16 rectangle + 4 flags + 16 guid
    // = 41 bytes. The flags word 0x04000009 is level 4 with bits 0 and 3.
    w.U32(0x5943eeef).U8(2).F32(-6144).F32(-3072).F32(3072).F32(9216).U32(0x04000009);
    for (u32 word : guid)
        w.U32(word ^ key);
    w.U8(0xAA).U8(0xBB);  // past offset 41
    MapParams params{};
    ASSERT_TRUE(MapParamsLoad(name, (u32)w.bytes.size(), w.bytes.data(), &params));
    EXPECT_EQ(-6144.0f, params.rect.x0);
    EXPECT_EQ(-3072.0f, params.rect.y0);
    EXPECT_EQ(3072.0f, params.rect.x1);
    EXPECT_EQ(9216.0f, params.rect.y1);
    EXPECT_EQ(0x04000029u, params.flags) << "level 4 sets bit 5 beside the stored bits 0 and 3";
    EXPECT_EQ((std::vector<u32>(guid, guid + 4)), std::vector<u32>(params.guid, params.guid + 4));
    // 41 bytes are the least.
    MapParams cut{};
    // The buffer holds 43 bytes throughout; only the size passed in changes. At 40 the guid's last
    // byte is missing, at 41 the two trailing bytes are merely left out.
    EXPECT_FALSE(MapParamsLoad(name, 40, w.bytes.data(), &cut));
    EXPECT_TRUE(MapParamsLoad(name, 41, w.bytes.data(), &cut));
}

// The level in the flags' top byte decides what the load does to bit 5: levels 3 and 4 force it
// on, level 2 leaves it clear, and level 0 is rewritten to 1 with the bit kept as stored. 0x9
// therefore loads as 0x01000009.
TEST(MapParams, LevelsAndRefusals) {
    const u32 guid[4] = {};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float good[4] = {0, 0, 3072, 3072};
    const struct {
        const char* what;
        std::string data;
        bool ok;
        u32 flags;  // as loaded
        // What the recorder should hold after the load: a single entry 0 for stored level 0,
        // nothing for levels 2 and 3 or for a refused load.
        std::vector<u32> textureSets;
    } cases[] = {
        {"level 0 reads as 1, bit 5 as stored", CbMapParamsData(good, 0x20, guid, u"m"), true, 0x01000020, {0}},
        {"level 0 without bit 5", CbMapParamsData(good, 0x9, guid, u"m"), true, 0x01000009, {0}},
        {"level 3 sets bit 5", CbMapParamsData(good, 0x03000000, guid, u"m"), true, 0x03000020, {}},
        {"level 2 keeps bit 5 clear", CbMapParamsData(good, 0x02000000, guid, u"m"), true, 0x02000000, {}},
        {"16 bytes", CbMapParamsData(good, 0, guid, u"m").substr(0, 16), false, 0, {}},
        {"40 bytes", CbMapParamsData(good, 0, guid, u"m").substr(0, 40), false, 0, {}},
        {"version 1", [&] {
             std::string d = CbMapParamsData(good, 0, guid, u"m");
             // The version byte sits right after the four magic bytes.
             d[4] = 1;
             return d;
         }(), false, 0, {}},
        {"reversed x", [&] {
             // The order is x0, y0, x1, y1, so here x0 = 3072 lies past x1 = 0 while y stays
             // valid. The next case does the same to y alone.
             const float r[4] = {3072, 0, 0, 3072};
             return CbMapParamsData(r, 0, guid, u"m");
         }(), false, 0, {}},
        {"reversed y", [&] {
             const float r[4] = {0, 3072, 3072, 0};
             return CbMapParamsData(r, 0, guid, u"m");
         }(), false, 0, {}},
        {"infinite", [&] {
             const float r[4] = {0, 0, inf, 3072};
             return CbMapParamsData(r, 0, guid, u"m");
         }(), false, 0, {}},
        {"not a number", [&] {
             // Comparisons with a NaN are false, so a plain "x0 > x1" test would let this
             // rectangle through; the case holds the load to refusing it all the same.
             const float r[4] = {nan, 0, 3072, 3072};
             return CbMapParamsData(r, 0, guid, u"m");
         }(), false, 0, {}},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case; otherwise the texture sets of earlier cases would still
        // be in the list compared below.
        MapTest::RecorderScope recorders;
        MapParams params{};
        EXPECT_EQ(c.ok, MapParamsLoad(u"m", (u32)c.data.size(), c.data.data(), &params)) << c.what;
        if (c.ok) {
            EXPECT_EQ(c.flags, params.flags) << c.what;
        }
        // Checked for refused loads too: they must fail before any texture set is chosen.
        EXPECT_EQ(c.textureSets, MapTest::Recorded().textureSets) << c.what;
    }
}

// The default rectangle is laid out in 3,072-unit chunks with half of them, rounded down, on the
// negative side. A width of 9216 is three chunks, one below zero and two above, giving -3072 to
// 6144; a single chunk starts at 0.
TEST(MapParams, DefaultRects) {
    MapTest::RecorderScope recorders;
    const struct {
        MapDims dims;
        MapRect rect;
    } cases[] = {
        {{6144, 6144}, {-3072, -3072, 3072, 3072}},
        {{9216, 3072}, {-3072, 0, 6144, 3072}},
        {{3072, 3072}, {0, 0, 3072, 3072}},
    };
    for (const auto& c : cases) {
        MapParams params{};
        MapParamsSetDefault(c.dims, &params);
        EXPECT_EQ(c.rect.x0, params.rect.x0);
        EXPECT_EQ(c.rect.y0, params.rect.y0);
        EXPECT_EQ(c.rect.x1, params.rect.x1);
        EXPECT_EQ(c.rect.y1, params.rect.y1);
        EXPECT_EQ(0x03000020u, params.flags);
    }
    // One recorder spans the whole loop, so each of the three defaults adds its own entry 1. A
    // loaded level 0 map records 0 instead.
    EXPECT_EQ((std::vector<u32>{1, 1, 1}), MapTest::Recorded().textureSets);
}

// ---- Mission ----------------------------------------------------------------------------------------

std::string MissionHead() {
    // 4 magic + 1 byte + 24 for six floats = 29 bytes, the shortest mission accepted. The floats
    // are the eye (1, 2, 3) and then the target (4, 5, 6).
    return U32(0x40010020) + Bytes({10}) + F32(1) + F32(2) + F32(3) + F32(4) + F32(5) + F32(6);
}

// A 13-byte record. The angle goes through u8 so that its sign survives as a bit pattern: -127 is
// written as 0x81 and must be read back signed.
std::string StartPoint(i32 x, i32 y, i8 angle, u32 value) {
    return U32((u32)x) + U32((u32)y) + Bytes({(u8)angle}) + U32(value);
}

// Up to three lists follow the head in the order of their type, each a u16 count and its records.
// Running out of data is no failure once the head is whole, but what is kept differs: types 0 and
// 1 keep the whole records before the cut, while type 2 is dropped entirely when its count does
// not fit. Two entries need 16 bytes, and the 12 given yield none, not one.
TEST(MapMission, Lists) {
    const struct {
        const char* what;
        std::string data;
        bool ok;
        std::vector<u32> counts;
    } cases[] = {
        {"29 bytes: the camera and no lists", MissionHead(), true, {0, 0, 0}},
        {"28 bytes", MissionHead().substr(0, 28), false, {0, 0, 0}},
        {"whole lists", MissionHead() + U16(1) + StartPoint(-5, 7, 127, 9) + U16(2) + StartPoint(1, 2, 0, 3) +
                            StartPoint(4, 5, -127, 6) + U16(1) + U32(0xAABBCCDD) + U32(0x11223344),
         true, {1, 2, 1}},
        {"type-1 list cut inside its second record", MissionHead() + U16(1) + StartPoint(-5, 7, 127, 9) + U16(2) +
                                                          StartPoint(1, 2, 0, 3) + StartPoint(4, 5, 0, 6).substr(0, 12),
         true, {1, 1, 0}},
        {"type-2 entries that do not fit", MissionHead() + U16(0) + U16(0) + U16(2) + U32(1) + U32(2) + U32(3),
         true, {0, 0, 0}},
        {"magic", U32(0x40010021) + MissionHead().substr(4), false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        MapMission mission;
        EXPECT_EQ(c.ok, MapMissionLoad((u32)c.data.size(), c.data.data(), &mission)) << c.what;
        // The lists must be empty after a refusal as well, so this runs outside the test of c.ok.
        for (u32 t = 0; t < 3; ++t)
            EXPECT_EQ(c.counts[t], mission.starts[t].Count()) << c.what << " type " << t;
        if (c.ok) {
            EXPECT_EQ(1.0f, mission.eye[0]);
            EXPECT_EQ(6.0f, mission.target[2]);
        }
    }
    // Values: angle s8 x pi / 127; type-2 words kept as they are.
    const std::string data = MissionHead() + U16(1) + StartPoint(-5, 7, -127, 9) + U16(0) + U16(1) + U32(0x3F800000) +
                             U32(0x40000000);
    MapMission mission;
    ASSERT_TRUE(MapMissionLoad((u32)data.size(), data.data(), &mission));
    EXPECT_EQ(-5.0f, mission.starts[0][0].x);
    EXPECT_EQ(7.0f, mission.starts[0][0].y);
    EXPECT_FLOAT_EQ(-std::numbers::pi_v<float>, mission.starts[0][0].angle);
    EXPECT_EQ(9u, mission.starts[0][0].value);
    // 0x3F800000 and 0x40000000 are the bit patterns of 1.0f and 2.0f, so the words are taken as
    // floats without conversion, unlike the integer coordinates of type 0 above.
    EXPECT_EQ(1.0f, mission.starts[2][0].x);
    EXPECT_EQ(2.0f, mission.starts[2][0].y);
}

// ---- Collision -------------------------------------------------------------------------------------

std::string CollPoint(i32 x, i32 y, u8 flags) {
    return U32((u32)x) + U32((u32)y) + Bytes({flags});
}

// A point stored with flag 1 or 2 becomes a portal and takes the next id from 0x8000, counting on
// across lists; a point stored with 0 gets id 0. In the loaded flags 1 turns into 0x0C and 2 into
// 0x14, and 0x02 is added on the last point of each list, here the third and the fifth.
TEST(MapCollision, PortalsChainFrom0x8000) {
    // List 0: three points all flagged bit 0; list 1: two plain points.
    const std::string data = U32(0xfa9a8550) + Bytes({0}) + U16(2) + U16(5) + Bytes({3}) + CollPoint(0, 0, 1) +
                             CollPoint(10, 0, 1) + CollPoint(20, 0, 1) + Bytes({2}) + CollPoint(30, 5, 0) +
                             CollPoint(40, 5, 2);
    CCollision* c = CollImport((u32)data.size(), data.data(), true);
    ASSERT_NE(nullptr, c);
    TArray<CollPathPoint> points;
    TArray<CollPortalPoint> portals;
    CollGetPathSegments(c, &points, &portals);
    ASSERT_EQ(5u, points.Count());
    const u32 flags[5] = {0x0C, 0x0C, 0x0C | 0x02, 0, 0x14 | 0x02};
    const u16 ids[5] = {0x8000, 0x8001, 0x8002, 0, 0x8003};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(flags[i], points[i].flags) << i;
        EXPECT_EQ(ids[i], points[i].portalId) << i;
    }
    // Pairs: (0,0)-(10,0), (10,0)-(20,0), (20,0)-(30,5) across the lists; the last portal stays open.
    const float expected[][2] = {{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 0}, {30, 5}, {40, 5}};
    // Each portal gives its own point and the point after it, even when that one is in the next
    // list. Four portals give 3 x 2 + 1 = 7 points, as nothing follows (40, 5).
    ASSERT_EQ(std::size(expected), portals.Count());
    for (u32 i = 0; i < portals.Count(); ++i) {
        EXPECT_EQ(expected[i][0], portals[i].x) << i;
        EXPECT_EQ(expected[i][1], portals[i].y) << i;
    }
    CollDestroy(c);
    // A point count P short of the points listed refuses the whole.
    std::string shortP = data;
    // Offset 7 is the low byte of the total point count, after the magic (4), one byte and the u16
    // list count. It now says 4 while the lists still hold 3 + 2 points.
    shortP[7] = 4;
    EXPECT_EQ(nullptr, CollImport((u32)shortP.size(), shortP.data(), true));
    EXPECT_EQ(nullptr, CollImport((u32)data.size() - 1, data.data(), true));
    // A bloated map's load keeps nothing.
    CCollision* empty = CollImport((u32)data.size(), data.data(), false);
    // The same bytes that gave five points above, so the zero comes from the false flag alone.
    EXPECT_EQ(0u, CollGetListCount(empty));
    CollDestroy(empty);
}

// ---- Locations ------------------------------------------------------------------------------------

std::string LocHead() {
    // The second word must be 0; the "second word" case below is refused for holding 1.
    return U32(0x090923f8) + U32(0);
}

TEST(MapLocations, Bloat) {
    TArray<u8> out;
    const std::string bare = LocHead() + Bytes({255});
    ASSERT_TRUE(LocBloat((u32)bare.size(), bare.data(), &out));
    // Bloating puts a u32 after the tag, 0 for the end tag, which has no content. The hand-made
    // section at the end of this test carries 2 there, the size of its u16 count.
    EXPECT_EQ(LocHead() + Bytes({255}) + U32(0), std::string((const char*)out.Ptr(), out.Count()));

    // A stored record is 11 bytes: x, y, an angle byte and a u16 value. An empty section of tag 1
    // stands between the two of tag 0, so appending has to work across a section of another tag.
    const std::string data = LocHead() + Bytes({0}) + U16(1) + F32(1.5f) + F32(-2) + Bytes({128}) + U16(65535) +
                             Bytes({1}) + U16(0) + Bytes({0}) + U16(1) + F32(3) + F32(4) + Bytes({0}) + U16(1) +
                             Bytes({255});
    // Drops the bytes of the bare map, so that the import below sees the second result alone.
    out.Clear();
    ASSERT_TRUE(LocBloat((u32)data.size(), data.data(), &out));
    CLocations* loc = LocImport(out.Count(), out.Ptr());
    ASSERT_NE(nullptr, loc);
    u32 count = 0;
    const LocRecord* list = LocGetList(loc, 0, &count);
    ASSERT_EQ(2u, count);  // two sections of tag 0 append to one list
    EXPECT_EQ(1.5f, list[0].x);
    EXPECT_EQ(-2.0f, list[0].y);
    // The loaded value is one less than the stored word, 65535 here.
    EXPECT_EQ(65534.0f, list[0].value);
    // The angle byte is unsigned with 256 steps to the full turn, so 128 is pi. A mission's start
    // angle is signed and scaled by 127 instead.
    EXPECT_FLOAT_EQ(std::numbers::pi_v<float>, list[0].angle);
    EXPECT_EQ(0.0f, list[1].angle);
    LocGetList(loc, 1, &count);
    EXPECT_EQ(0u, count);
    LocDestroy(loc);

    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        {"no end tag", LocHead() + Bytes({0}) + U16(0)},
        {"tag 2", LocHead() + Bytes({2, 255})},
        {"record cut", LocHead() + Bytes({0}) + U16(1) + F32(1)},
        {"second word", U32(0x090923f8) + U32(1) + Bytes({255})},
    };
    for (const auto& r : refused) {
        TArray<u8> o;
        EXPECT_FALSE(LocBloat((u32)r.data.size(), r.data.data(), &o)) << r.what;
        // A refused bloat must leave no partial output, even where the head or a section's count
        // was already read.
        EXPECT_EQ(0u, o.Count()) << r.what;
    }
    // Bloated data that runs out of sections before the end tag.
    const std::string unended = LocHead() + Bytes({0}) + U32(2) + U16(0);
    EXPECT_EQ(nullptr, LocImport((u32)unended.size(), unended.data()));
}

// ---- Lights ------------------------------------------------------------------------------------------

TEST(MapLight, LightsOfTheGlobalZone) {
    MapTest::RecorderScope recorders;
    const std::vector<CbMapLight> lights = {{100, -200, -300, 50, 900, {1, 2, 3}, 128}};
    const std::string data = CbMapLightData(lights);
    CMapLight* light = LightCreate();
    ASSERT_TRUE(LightImport(light, (u32)data.size(), data.data()));
    // 128 x 0.234375 - 30 = 0.
    EXPECT_EQ((std::vector<std::string>{"light type 1 intensity 0 colour 1 2 3", "colour #1 0 1 2 3",
                                        "position #1 100 -200 -300", "range #1 50 900"}),
              MapTest::Recorded().log);
    LightDestroy(light);
    // Destroying the map's lights must also close the light it opened in the graphics core.
    EXPECT_EQ("close #1", MapTest::Recorded().log.back());

    const struct {
        const char* what;
        std::string data;
        bool ok;
    } cases[] = {
        {"no lights", CbMapLightData({}), true},
        {"a record cut", data.substr(0, data.size() - 1), false},
        {"no count", data.substr(0, 6), false},
        {"version 3", U32(0x4554494c) + Bytes({3}) + U16(0), false},
    };
    // A failed import leaves the object with the caller, who still has to destroy it.
    for (const auto& c : cases) {
        CMapLight* l = LightCreate();
        EXPECT_EQ(c.ok, LightImport(l, (u32)c.data.size(), c.data.data())) << c.what;
        LightDestroy(l);
    }
}

// Magic "LITE", version 2, a u16 count, then 24-byte records: s32 x, y, z, u32 near and far
// range, three colour bytes and the intensity code m (intensity m x 0.234375 - 30).
TEST(MapLight, HandWrittenBytes) {
    MapTest::RecorderScope recorders;
    ByteWriter w;
    w.U8('L').U8('I').U8('T').U8('E').U8(2).U16(2);
    w.I32(-1000).I32(2000).I32(-30).U32(10).U32(4000).U8(200).U8(100).U8(50).U8(200);
    // Values at the edges: 0x10000 shows that z is read as a full 32-bit integer, and 0xFFFFFFFF
    // would come out as -1 if the far range were signed. The log prints six significant digits,
    // hence 4.29497e+09.
    w.I32(7).I32(-8).I32(0x10000).U32(0).U32(0xFFFFFFFF).U8(0).U8(0).U8(255).U8(0);
    CMapLight* light = LightCreate();
    ASSERT_TRUE(LightImport(light, (u32)w.bytes.size(), w.bytes.data()));
    // 200 x 0.234375 - 30 = 16.875; 0 gives -30; the far range read unsigned.
    EXPECT_EQ((std::vector<std::string>{"light type 1 intensity 16.875 colour 200 100 50", "colour #1 16.875 200 100 50",
                                        "position #1 -1000 2000 -30", "range #1 10 4000",
                                        "light type 1 intensity -30 colour 0 0 255", "colour #2 -30 0 0 255",
                                        "position #2 7 -8 65536", "range #2 0 4.29497e+09"}),
              MapTest::Recorded().log);
    LightDestroy(light);
    // A count past the records fails.
    std::string cut = w.bytes;
    // Offset 5 is the low byte of the count, after the magic and the version byte. It now asks for
    // three records where two are present.
    cut[5] = 3;
    CMapLight* refused = LightCreate();
    EXPECT_FALSE(LightImport(refused, (u32)cut.size(), cut.data()));
    LightDestroy(refused);
}

// ---- Visibility data -----------------------------------------------------------------------------

// One chunk (a 3,072-unit rect): the table's one offset, then the record.
std::string VisOne(const std::string& record, u32 offset = 4) {
    const std::string body = U32(offset) + record;
    return U32(0x44534956) + U32(0) + F32(300) + U32((u32)body.size()) + body;
}

// The first two floats are a base and a step: code d stands for the height -100 - 10 x d, so code
// 5 gives -150. Code 0 means no value and leaves the cell as it was.
std::string VisRecord(const std::string& codes) {
    return F32(-100) + F32(-10) + codes;
}

// Two equal codes in a row are followed by a byte saying how many more cells repeat them. 5, 5,
// 254 fills 2 + 254 = 256 cells, exactly the chunk; 255 would make 257. A record that does not
// come to exactly 256 cells changes nothing, not even the cells decoded before the fault.
TEST(MapVisData, RecordsAndFaults) {
    const MapRect one{0, 0, 3072, 3072};
    std::string codes150;  // 150 codes 1, 2, 1, 2, ...: no runs, ending early
    for (int i = 0; i < 150; ++i)
        codes150.push_back((char)(1 + i % 2));
    const struct {
        const char* what;
        std::string data;
        float expected;  // every cell's top (all start at 0)
    } cases[] = {
        {"5, 5, 254 covers the chunk", VisOne(VisRecord(Bytes({5, 5, 254}))), -150.0f},
        {"0, 0, 254 leaves it", VisOne(VisRecord(Bytes({0, 0, 254}))), 0.0f},
        {"a run past cell 256", VisOne(VisRecord(Bytes({5, 5, 255}))), 0.0f},
        {"codes ending early", VisOne(VisRecord(codes150)), 0.0f},
        {"codes ending late", VisOne(VisRecord(Bytes({5, 5, 252, 6, 6, 1}))), 0.0f},
        {"a last repeat with no more cells", VisOne(VisRecord(Bytes({5, 5, 252, 5, 5, 0}))), -150.0f},
        {"an offset outside", VisOne(VisRecord(Bytes({5, 5, 254})), 400), 0.0f},
        {"a negative offset", VisOne(VisRecord(Bytes({5, 5, 254})), 0xFFFFFFF0u), 0.0f},
        {"no record", VisOne(VisRecord(Bytes({5, 5, 254})), 0xFFFFFFFFu), 0.0f},
    };
    for (const auto& c : cases) {
        MapTest::RecorderScope recorders;
        CVisData* vis = VisDataImport(one, (u32)c.data.size(), c.data.data());
        ASSERT_NE(nullptr, vis) << c.what;
        // The margin is asked for without the object: the import sets it for the map as a whole,
        // and a faulty record does not stop that.
        EXPECT_EQ(300.0f, MapVisGetMargin()) << c.what;
        float tops[256] = {};
        VisDataApply(vis, 0, 0, tops);
        VisDataApply(vis, 1, 0, tops);  // outside the table: nothing
        for (float t : tops)
            ASSERT_EQ(c.expected, t) << c.what;
        VisDataFree(vis);
    }
    // A table that does not fit the data, and a header cut short.
    MapTest::RecorderScope recorders;
    const std::string data = VisOne(VisRecord(Bytes({5, 5, 254})));
    // 64 chunks need a table of 64 x 4 = 256 bytes, but the body has only 4 + 8 + 3 = 15.
    const MapRect wide{0, 0, 3072 * 64, 3072};
    EXPECT_EQ(nullptr, VisDataImport(wide, (u32)data.size(), data.data()));
    // Each edge is finite, yet the width of 6e38 overflows a float to infinity, so the chunk count
    // cannot be taken from it unchecked.
    const MapRect huge{-3e38f, -3e38f, 3e38f, 3e38f};
    EXPECT_EQ(nullptr, VisDataImport(huge, (u32)data.size(), data.data()));
    // One byte short of the 16-byte head, then a body one byte shorter than the head says.
    EXPECT_EQ(nullptr, VisDataImport(one, 15, data.data()));
    EXPECT_EQ(nullptr, VisDataImport(one, (u32)data.size() - 1, data.data()));
}

TEST(MapVisData, BuilderRecords) {
    MapTest::RecorderScope recorders;
    const u32 cx = 3, cy = 2;
    const std::string data = CbMapVisData(cx, cy, 120, -50, -10);
    CVisData* vis = VisDataImport({0, 0, 3072.0f * cx, 3072.0f * cy}, (u32)data.size(), data.data());
    ASSERT_NE(nullptr, vis);
    EXPECT_EQ(120.0f, MapVisGetMargin());
    for (u32 chunk = 0; chunk < cx * cy; ++chunk) {
        float tops[256];
        // Starting at -75 puts the cells' own heights on both sides: code 2 gives -70 and must be
        // ignored, code 3 gives -80 and must replace the start value.
        for (float& t : tops)
            t = -75.0f;
        VisDataApply(vis, chunk % cx, chunk / cx, tops);
        for (u32 i = 0; i < 256; ++i) {
            // Chunks are numbered row by row, as are the 16 x 16 cells within each. Chunks 2 and 5
            // are expected to stay untouched, which 0 stands for here.
            const u32 d = chunk % 3 == 2 ? 0 : CbMapVisCode(i % 16, i / 16, chunk);
            const float raised = -50.0f - 10.0f * (float)d;
            // Applying only ever lowers a cell's value: the result is the smaller of the old top
            // and the record's height, and code 0 keeps the old one.
            EXPECT_EQ(d && raised < -75.0f ? raised : -75.0f, tops[i]) << chunk << " " << i;
        }
    }
    VisDataFree(vis);
}

}  // namespace

}  // namespace MapElementTests
