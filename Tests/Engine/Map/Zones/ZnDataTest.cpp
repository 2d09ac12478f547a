// The zones' element data: Bloated data written by hand loads into the definitions and zones it
// describes, every record that would break the element is refused with a log line, and the
// bloat turns the Stripped form into what the load reads (water codes, the vertex limit).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tests/Support/LogLines.h"

namespace ZnTests {

namespace {

using namespace IZones;

// Zone data reaches ZnLoad here in two ways. Blob writes the bloated bytes itself, so a test can
// spoil one field and see the load return null with a log line. DataSpec goes through Bloat
// instead, which shows how the stripped form is converted before loading. A successful load hands
// the test a CZones that it must pass to ZnDestroy.
const MapRect DATA_MAP = {0, 0, 6144, 6144};

// One Bloated element, field by field; each case changes what it breaks.
struct Blob {
    // One definition record. Bytes repeats each per-layer value v times and writes n model entries
    // after them, so with one layer modelCount has to equal n.
    struct Def {
        u32 id = 1;
        u32 v = 1;
        u32 n = 1;
        f32 radius = 10;
        f32 scale = 0;
        u32 pattern = 0;
        u32 modelCount = 1;
    };
    std::vector<Def> defs = {Def{}};
    std::vector<u32> clusterIndices;
    u32 zoneDef = 1;
    u32 vertexCount = 3;
    f32 vertexX = 100;
    f32 water = 100.4f;
    i32 cover[4] = {0, 0, 4, 1};
    u32 coverOffset = 0;
    u32 coverBytes = 1;
    u32 names = 1;  // dependency names given

    // Writes an 8-byte header, then sections made of an id byte, a 32-bit length and the payload:
    // definitions (1), cluster indices (2), zones (3) and coverage (4). An empty section 255
    // closes the data.
    std::string Bytes() const {
        ByteWriter w;
        w.U32(0x59220320).U32(10);
        // Each payload is built in its own writer, because its length goes in front of it.
        ByteWriter d;
        d.U32((u32)defs.size());
        for (const Def& def : defs) {
            d.U32(def.id).U32(def.v).U32(def.n);
            if (def.v > 4)
                continue;  // a record too long for its data
            // The record is stored by columns: all v entries of one value come before the next
            // value starts. With the defaults it takes 12 bytes of counts and id, 25 for the layer
            // and 8 for the model, 45 in all.
            for (u32 i = 0; i < def.v; ++i)
                d.U32(1);
            for (u32 i = 0; i < def.v; ++i)
                d.F32(def.radius);
            for (u32 i = 0; i < def.v; ++i)
                d.F32(0);
            for (u32 i = 0; i < def.v; ++i)
                d.F32(1);
            for (u32 i = 0; i < def.v; ++i)
                d.F32(def.scale);
            for (u32 i = 0; i < def.v; ++i)
                d.U8(def.pattern);
            for (u32 i = 0; i < def.v; ++i)
                d.U32(def.modelCount);
            for (u32 m = 0; m < def.n; ++m)
                d.F32(1);
            for (u32 m = 0; m < def.n; ++m)
                d.U32(0);
        }
        w.U8(1).U32((u32)d.bytes.size()).Raw(d.bytes);
        ByteWriter c;
        c.U8((u32)clusterIndices.size());
        for (u32 index : clusterIndices)
            c.U32(index);
        // One byte serves two indices, so three indices need two bytes.
        for (size_t i = 0; i < clusterIndices.size(); i += 2)
            c.U8(0x22);
        w.U8(2).U32((u32)c.bytes.size()).Raw(c.bytes);
        ByteWriter z;
        z.U32(1).U32(zoneDef).U8(7).F32(water).U32(vertexCount);
        // By default this gives the triangle (0, 5), (100, 15), (20, 0). Only the second x comes
        // from vertexX, so a case can spoil one coordinate and keep the rest valid.
        for (u32 i = 0; i < vertexCount; ++i)
            z.F32(i == 1 ? vertexX : 10.0f * i).F32(i == 2 ? 0.0f : 10.0f * i + 5);
        // The offset into the coverage bytes, then the rect's edges. The default rect of 4 x 1
        // cells uses one byte, so offset 1 already runs past a section of one byte.
        z.U32(coverOffset);
        for (i32 edge : cover)
            z.I32(edge);
        w.U8(3).U32((u32)z.bytes.size()).Raw(z.bytes);
        w.U8(4).U32(coverBytes);
        for (u32 i = 0; i < coverBytes; ++i)
            w.U8(0x40);
        w.U8(255).U32(0);
        return w.bytes;
    }

    // Each name ends in a zero and one more zero ends the list. Names run from ma0 to mz0, then
    // ma1 and so on, so the 257 of the largest case are all different.
    std::u16string Names() const {
        std::u16string list;
        for (u32 i = 0; i < names; ++i)
            list += u"Models\\m" + std::u16string(1, (char16_t)(u'a' + i % 26)) + std::u16string(1, u'0' + i / 26 % 10) +
                    u'\0';
        return list + u'\0';
    }

    // Returns null when the data is refused; otherwise the caller owns the zones. Both buffers are
    // locals, so they live through the call.
    CZones* Load() const {
        const std::string bytes = Bytes();
        const std::u16string list = Names();
        return ZnLoad(DATA_MAP, 0, (u32)bytes.size(), bytes.data(), list.c_str());
    }
};

TEST(ZnDataTest, HandWrittenDataLoadsItsDefinitionAndZone) {
    CZones* zones = Blob{}.Load();
    ASSERT_NE(nullptr, zones);
    // The table is indexed by definition id, so id 1 needs two entries.
    ASSERT_EQ(2u, zones->defs.Count());
    const ZoneDef* def = zones->defs[1];
    ASSERT_NE(nullptr, def);
    ASSERT_EQ(1u, def->layers.size());
    EXPECT_EQ(1u, def->layers[0].mipLevel);          // 10 units: level 1
    EXPECT_EQ(4416.0f - 1000, def->layers[0].fadeStart);  // class 1 at detail 1
    ASSERT_EQ(1u, zones->set.zones.Count());
    const Zone* zone = zones->set.zones[0];
    EXPECT_EQ(def, zone->def);
    EXPECT_EQ(1u, def->refCount);
    EXPECT_EQ(7u, zone->seed);
    EXPECT_EQ(100.0f, zone->water);  // rounded when loaded
    EXPECT_EQ(3u, zone->vertexCount);
    EXPECT_EQ(1u, zones->set.coverage.Count());
    ZnDestroy(zones);
}

TEST(ZnDataTest, RecordsThatWouldBreakTheElementAreRefusedAndLogged) {
    struct Case {
        const char* what;
        std::function<void(Blob*)> cut;
    };
    // Some cuts change a second field so that only the intended rule is broken: 257 models also
    // get 257 names. In the last case the sizes wrap in 32 bits: 0x40000000 entries of 4 bytes and
    // 0x20000000 models of 8 bytes both come to 2^32, which is 0.
    const Case cases[] = {
        {"a definition id in use", [](Blob* b) { b->defs.push_back(b->defs[0]), b->names = 2; }},
        {"an id past 65,536 entries", [](Blob* b) { b->defs[0].id = 65536; }},
        {"fewer names than models", [](Blob* b) { b->names = 0; }},
        {"a cluster index past the names", [](Blob* b) { b->clusterIndices = {1}; }},
        {"no definition for the zone", [](Blob* b) { b->zoneDef = 2; }},
        {"a scale above 0.5", [](Blob* b) { b->defs[0].scale = 0.51f; }},
        {"a negative scale", [](Blob* b) { b->defs[0].scale = -0.01f; }},
        {"a pattern above 4", [](Blob* b) { b->defs[0].pattern = 5; }},
        {"a layer of 257 models", [](Blob* b) { b->defs[0].n = b->defs[0].modelCount = 257, b->names = 257; }},
        {"model counts off the total", [](Blob* b) { b->defs[0].modelCount = 2; }},
        {"two vertices", [](Blob* b) { b->vertexCount = 2; }},
        {"a vertex not finite", [](Blob* b) { b->vertexX = INFINITY; }},
        {"a water level not finite", [](Blob* b) { b->water = NAN; }},
        {"a water level past the rounding range", [](Blob* b) { b->water = 3e6f; }},
        {"a negative radius", [](Blob* b) { b->defs[0].radius = -1; }},
        {"a reversed coverage rect", [](Blob* b) { b->cover[3] = -1; }},
        {"a rect not 4 cells wide", [](Blob* b) { b->cover[2] = 3; }},
        {"a rect past the bytes", [](Blob* b) { b->coverOffset = 1; }},
        {"a ground-cover model without a cluster entry", [](Blob* b) { b->defs[0].radius = 5; }},
        {"record sizes past 32 bits", [](Blob* b) { b->defs[0].v = 0x40000000, b->defs[0].n = 0x20000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh blob for each case, so cuts don't add up.
        Blob blob;
        c.cut(&blob);
        TestSupport::LogLines log;
        EXPECT_EQ(nullptr, blob.Load());
        EXPECT_TRUE(log.Contains("Zones: ")) << c.what;
    }
    // Each cut alone breaks the data: the blob loads without it.
    CZones* zones = Blob{}.Load();
    EXPECT_NE(nullptr, zones);
    if (zones)
        ZnDestroy(zones);
}

// The cluster section must list the ground-cover names in the cluster table's build order.
TEST(ZnDataTest, ClusterSectionOutOfBuildOrderIsRefused) {
    Blob blob;
    // Radius 5 makes the layer ground cover, which needs cluster entries; the default of 10 falls
    // in level 1 and needs none.
    blob.defs[0].radius = 5;
    blob.defs[0].n = blob.defs[0].modelCount = 2;
    blob.names = 2;
    blob.clusterIndices = {0, 1};
    CZones* zones = blob.Load();
    ASSERT_NE(nullptr, zones);
    const ClusterModel* second = ZnClusterModelFind(zones, u"MODELS\\MB0");  // compared without case
    ASSERT_NE(nullptr, second);
    // Name 1 becomes record 2, because record 0 is unused.
    EXPECT_EQ(2u, second->index);
    EXPECT_EQ(16u, second->width);
    ZnDestroy(zones);

    // Only the order differs from the data that just loaded, so the refusal can come from nothing
    // else.
    blob.clusterIndices = {1, 0};
    TestSupport::LogLines log;
    EXPECT_EQ(nullptr, blob.Load());
    EXPECT_TRUE(log.Contains("not in the ground cover's order"));
}

// Read from the Bloated bytes the bloat wrote: the first zone record's water level.
f32 BloatedWater(const std::string& bloated) {
    // Skips the 8-byte header; the loop then steps over the definition and cluster sections, each
    // 5 bytes of id and length plus its payload.
    size_t at = 8;
    for (u32 section = 0; section < 2; ++section)
        at += 5 + LoadLe32(bloated.data() + at + 1);
    at += 5 + 4 + 4 + 1;  // section header, count, definition id, seed
    f32 water;
    // Copied by bytes because the one-byte seed before it can leave the float unaligned.
    std::memcpy(&water, bloated.data() + at, 4);
    return water;
}

TEST(ZnDataTest, BloatConvertsWaterCodesAndSkipsLongZones) {
    DataSpec spec;
    spec.defs.push_back({1, {LayerSpec{}}});
    // The two ends of the 16-bit code. The expected levels fit steps of 50000 / 65536 up from
    // -25000: 65535 steps give about 49999.238, hence 24999.238, which the load then rounds to
    // 24999.
    for (u32 code : {0u, 65535u}) {
        SCOPED_TRACE(code);
        spec.zones = {{1, 3, code, Rect(100, 100, 900, 700)}};
        const std::string bloated = Bloat(DATA_MAP, spec);
        ASSERT_FALSE(bloated.empty());
        EXPECT_EQ(code ? 24999.2383f : -25000.0f, BloatedWater(bloated));
        const std::u16string names = Names(spec);
        CZones* zones = ZnLoad(DATA_MAP, 0, (u32)bloated.size(), bloated.data(), names.c_str());
        ASSERT_NE(nullptr, zones);
        EXPECT_EQ(code ? 24999.0f : -25000.0f, zones->set.zones[0]->water);
        ZnDestroy(zones);
    }

    ZoneSpec longZone{1, 0, 100, {}};
    // 101 points, one over the limit. 101 * 0.0622 is about 6.282, just under a full turn, so they
    // go once around the circle without repeating a point.
    for (u32 i = 0; i < 101; ++i)
        longZone.polygon.push_back({3000 + 500 * std::cos(-0.0622f * i), 3000 + 500 * std::sin(-0.0622f * i)});
    // The long zone comes first, so the rectangle behind it shows that the bloat drops one record
    // and carries on.
    spec.zones = {longZone, {1, 3, 100, Rect(100, 100, 900, 700)}};
    TestSupport::LogLines log;
    const std::string bloated = Bloat(DATA_MAP, spec);
    ASSERT_FALSE(bloated.empty());
    EXPECT_EQ(1u, log.Count("Zone vertex count exceeded 100"));
    const std::u16string names = Names(spec);
    CZones* zones = ZnLoad(DATA_MAP, 0, (u32)bloated.size(), bloated.data(), names.c_str());
    ASSERT_NE(nullptr, zones);
    ASSERT_EQ(1u, zones->set.zones.Count());
    EXPECT_EQ(4u, zones->set.zones[0]->vertexCount);
    ZnDestroy(zones);
}

TEST(ZnDataTest, EmptySectionsLoadAnElementWithoutZones) {
    DataSpec spec;
    const std::string bloated = Bloat(DATA_MAP, spec);
    // Data without definitions or zones still bloats to some bytes, and the load must give an
    // element rather than null.
    ASSERT_FALSE(bloated.empty());
    const std::u16string names = Names(spec);
    CZones* zones = ZnLoad(DATA_MAP, 0, (u32)bloated.size(), bloated.data(), names.c_str());
    ASSERT_NE(nullptr, zones);
    EXPECT_EQ(0u, zones->set.zones.Count());
    TArray<ZnPlacement> placements;
    // Placements are asked for without any ZnUpdate before, and the empty element must simply
    // yield none.
    ZnGetPlacements(zones, 1, false, &placements);
    EXPECT_EQ(0u, placements.Count());
    ZnDestroy(zones);
}

}  // namespace

}  // namespace ZnTests
