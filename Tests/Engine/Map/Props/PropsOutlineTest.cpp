// The props' outline build against hand computations, over a fake reader of collision shapes:
// two props of one model read it once and take consecutive layers and portals, the radius is
// the scale times the shape's radius, the redundant vertices go while ends and marked vertices
// stay, and layer numbers past the records' 16 bits fail the build. Over a real collision file
// (the platform sample's stream, as the model bloat writes it, on disk), two props of it open
// the file once, counted at the file layer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/MdlCollision.h"
#include "Tests/Support/ByteWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/MpCollision.h"

namespace {

struct V {
    u8 layer, flags, portal, target;
    f32 x, y, z;
};

std::map<std::u16string, std::vector<V>> s_shapes;
std::map<std::u16string, std::vector<std::pair<u32, f32>>> s_cylinders;  // kind, radius
std::map<std::u16string, u32> s_reads;

bool ReadFake(const char16_t* model, TArray<u8>* vertices, TArray<u8>* cylinders) {
    ++s_reads[model];
    const auto found = s_shapes.find(model);
    if (found == s_shapes.end())
        return false;
    for (const V& v : found->second) {
        ByteWriter b;
        b.U8(v.layer).U8(v.flags).U8(v.portal).U8(v.target).F32(v.x).F32(v.y).F32(v.z);
        vertices->Add((const u8*)b.bytes.data(), 16);
    }
    for (const auto& [kind, radius] : s_cylinders[model]) {
        ByteWriter b;
        b.U32(kind).F32(radius).F32(0).F32(0);
        cylinders->Add((const u8*)b.bytes.data(), 16);
    }
    return true;
}

class PropsOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_shapes.clear();
        s_cylinders.clear();
        s_reads.clear();
        PropsSetReadShapeProc(ReadFake);
    }
    void TearDown() override { PropsSetReadShapeProc(nullptr); }
};

// The sub-sections of a Bloated element by tag.
std::map<u32, std::string> Sections(const TArray<u8>& out) {
    std::map<u32, std::string> sections;
    const std::string s((const char*)out.Ptr(), out.Count());
    for (size_t at = 5; at + 5 <= s.size();) {
        const u32 length = LoadLe32((const u8*)&s[at + 1]);
        sections[(u8)s[at]] = s.substr(at + 5, length);
        at += 5 + length;
    }
    return sections;
}

// An outline record {x, y, z, layer, flags, portal, target}.
void Record(ByteWriter& b, f32 x, f32 y, f32 z, u32 layer, u32 flags, u32 portal = 0, u32 target = 0) {
    b.F32(x).F32(y).F32(z).U32(layer).U32(flags).U16(portal).U16(target);
}

// The ground squares of two platforms at (1000, 2000) and (3000, 2000), 200 units a side once
// placed: each one's third corner starts portal p + 1 up to layer 2p + 1.
void GroundSquares(ByteWriter& outlines, f32 z0) {
    for (u32 p = 0; p < 2; ++p) {
        const f32 dx = 2000.0f * p;
        Record(outlines, 900 + dx, 1900, z0, 0, 0);
        Record(outlines, 1100 + dx, 1900, z0, 0, 0);
        Record(outlines, 1100 + dx, 2100, z0, 0, 4, p + 1, 2 * p + 1);
        Record(outlines, 900 + dx, 2100, z0, 0, 2);
    }
}

// Their layer table (layers 1 and 2 of prop 0, 3 and 4 of prop 1) and portal edges.
void ExpectTwoPlatformsTables(std::map<u32, std::string>& sections) {
    ByteWriter layers, portals;
    layers.U32(5).U16(0).U16(0).U16(0).U16(1).U16(1);
    portals.U32(4).F32(1100).F32(2100).F32(900).F32(2100).F32(3100).F32(2100).F32(2900).F32(2100);
    EXPECT_EQ(sections[2], layers.bytes);
    EXPECT_EQ(sections[3], portals.bytes);
}

TEST_F(PropsOutlineTest, TwoPropsOfOneModelShareOneReadAndNumberTheirLayersInTurn) {
    // A platform: a ground square (its second vertex one unit off the line of its neighbours,
    // its third corner a portal to layer 1), a layer-1 outline and a layer-2 one.
    s_shapes[u"Platform"] = {
        {0, 0, 0, 0, -100, -100, 0}, {0, 0, 0, 0, 0, -101, 0},    {0, 0, 0, 0, 100, -100, 0},
        {0, 0, 1, 1, 100, 100, 0},   {0, 2, 0, 0, -100, 100, 0},  {1, 0, 0, 0, -50, -50, -20},
        {1, 0, 0, 0, 50, -50, -20},  {1, 2, 0, 0, 50, 50, -20},   {2, 0, 0, 0, 0, 0, -40},
        {2, 2, 0, 0, 10, 0, -40},
    };
    s_cylinders[u"Platform"] = {{1, 80}, {0, 120}, {0, 99}};  // the first of kind 0 counts
    const std::u16string names(u"Platform\0PLATFORM\0\0", 19);
    // Scale code 128: 128 x 0.007781982421875 + 0.0078125 = 1.00390625; angles 0: forward
    // (0, 1, 0), so X = round(s x + px), Y = round(s y + py), Z = pz + s z.
    constexpr f32 S = 1.00390625f;
    ByteWriter strip;
    strip.U32(0x39583392).U8(17).U8(0).U16(3);
    strip.U16(0).F32(1000).F32(2000).F32(50).U8(0).U8(0).U8(0).U8(128).U8(0).U8(0);
    strip.U16(1).F32(3000).F32(2000).F32(50).U8(0).U8(0).U8(0).U8(128).U8(0).U8(0);
    // Flag 0x01: its own outline alone.
    strip.U16(0).F32(5000).F32(2000).F32(50).U8(0).U8(0).U8(0).U8(128).U8(0x01).U8(2).U16(10).U16(0).U16(0).U16(10);
    strip.U8(4).U16(0).U8(255);
    TArray<u8> out;
    ASSERT_TRUE(PropsBloat((u32)strip.bytes.size(), strip.bytes.data(), names.c_str(), nullptr, &out));
    EXPECT_EQ(s_reads, (std::map<std::u16string, u32>{{u"Platform", 1}}));

    std::map<u32, std::string> sections = Sections(out);
    for (u32 i = 0; i < 3; ++i) {
        f32 radius;
        std::memcpy(&radius, &sections[0][2 + 48 * i + 42], 4);
        EXPECT_EQ(radius, S * 120) << i;
    }
    ByteWriter outlines;
    outlines.U32(10 + 10);
    // Ground: prop 0's square without its second vertex, prop 1's, prop 2's own two points.
    const f32 z0 = 50, z1 = 50 + S * -20, z2 = 50 + S * -40;
    GroundSquares(outlines, z0);
    Record(outlines, 5010, 2000, 0, 0, 0);
    Record(outlines, 5000, 2010, 0, 0, 2);
    // Layers: prop 0's 1 and 2, prop 1's 3 and 4.
    for (u32 p = 0; p < 2; ++p) {
        const f32 dx = 2000.0f * p;
        Record(outlines, 950 + dx, 1950, z1, 2 * p + 1, 0);
        Record(outlines, 1050 + dx, 1950, z1, 2 * p + 1, 0);
        Record(outlines, 1050 + dx, 2050, z1, 2 * p + 1, 2);
        Record(outlines, 1000 + dx, 2000, z2, 2 * p + 2, 0);
        Record(outlines, 1010 + dx, 2000, z2, 2 * p + 2, 2);
    }
    EXPECT_EQ(sections[1], outlines.bytes);
    ExpectTwoPlatformsTables(sections);

    // Imported with the pathing data kept, the arrays come back as written.
    CProps* props = PropsImport({0, 0, 6144, 3072}, out.Count(), out.Ptr(), names.c_str(), true);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->outlines.size(), 20u * 24);
    EXPECT_EQ(props->layers, (std::vector<u16>{0, 0, 0, 1, 1}));
    EXPECT_EQ(props->portals.size(), 8u);
    PropsDestroy(props);
}

TEST_F(PropsOutlineTest, RedundantVerticesGoButEndsAndMarkedOnesStay) {
    // Placed at the origin turned to forward (1, 0, 0) at scale 2: X = round(2y), Y = round(-2x).
    struct Case {
        const char* what;
        std::vector<V> shape;
        std::vector<std::array<f32, 3>> want;  // X, Y, flags
    } cases[] = {
        {"one unit off its neighbours' line: goes",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 1, 0}, {0, 2, 0, 0, 100, 0, 0}},
         {{0, 0, 0}, {0, -200, 2}}},
        {"three units off: stays",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 3, 0}, {0, 2, 0, 0, 100, 0, 0}},
         {{0, 0, 0}, {6, -100, 0}, {0, -200, 2}}},
        {"an outline's end: stays",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 50, 1, 0}, {0, 0, 0, 0, 100, 0, 0}, {0, 2, 0, 0, 100, 50, 0}},
         {{0, 0, 0}, {2, -100, 2}, {0, -200, 0}, {100, -200, 2}}},
        {"after a vertex marked to stay: stays",
         {{0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 1, 0}, {0, 2, 0, 0, 100, 0, 0}},
         {{0, 0, 1}, {2, -100, 0}, {0, -200, 2}}},
        {"other flags than its predecessor's: stays",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 8, 0, 0, 50, 1, 0}, {0, 2, 0, 0, 100, 0, 0}},
         {{0, 0, 0}, {2, -100, 8}, {0, -200, 2}}},
        {"a run of several goes whole",
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 25, 1, 0},
          {0, 0, 0, 0, 50, -1, 0},
          {0, 0, 0, 0, 75, 1, 0},
          {0, 2, 0, 0, 100, 0, 0}},
         {{0, 0, 0}, {0, -200, 2}}},
        {"a repeat of the previous point: one record",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 8, 0, 0, 0.2f, 0.2f, 0}, {0, 2, 0, 0, 0, 100, 0}},
         {{0, 0, 0}, {200, 0, 2}}},
    };
    const f32 origin[3] = {0, 0, 0}, forward[3] = {1, 0, 0};
    for (const Case& c : cases) {
        s_shapes[u"m"] = c.shape;
        PropsOutlineBuild build;
        f32 radius = -1;
        ASSERT_TRUE(build.Add(0, u"m", origin, forward, 2, 0, nullptr, 0, &radius)) << c.what;
        EXPECT_EQ(radius, 0.0f) << c.what;  // no cylinders
        ByteWriter want;
        for (const auto& w : c.want)
            Record(want, w[0], w[1], 0, 0, (u32)w[2]);
        EXPECT_EQ(std::string(build.ground.begin(), build.ground.end()), want.bytes) << c.what;
        EXPECT_TRUE(build.layered.empty() && build.layers.empty()) << c.what;
    }
}

TEST_F(PropsOutlineTest, LayerNumbersPastSixteenBitsFailTheBuild) {
    s_shapes[u"tower"] = {{255, 0, 0, 0, 0, 0, -10}, {255, 2, 0, 0, 10, 0, -10}};
    const f32 origin[3] = {0, 0, 0}, forward[3] = {0, 1, 0};
    PropsOutlineBuild build;
    f32 radius;
    // 257 props of 255 layers each number layers up to 65,535; the next would wrap.
    for (u32 i = 0; i < 257; ++i)
        ASSERT_TRUE(build.Add(i, u"tower", origin, forward, 1, 0, nullptr, 0, &radius)) << i;
    EXPECT_EQ(build.layers.size(), 65536u);
    EXPECT_EQ(build.layers[65535], 256u);
    EXPECT_FALSE(build.Add(257, u"tower", origin, forward, 1, 0, nullptr, 0, &radius));
    EXPECT_EQ(s_reads[u"tower"], 1u);
}

TEST_F(PropsOutlineTest, PlacementsOutOfReachFailTheBloat) {
    s_shapes[u"m"] = {{0, 0, 0, 0, -10, 0, 0}, {0, 2, 0, 0, 10, 0, 0}};
    const f32 forward[3] = {0, 1, 0};
    f32 radius;
    // Whole units reach 2^21 - 1 = 2,097,151.
    const f32 inside[3] = {2097100, 0, 0}, outside[3] = {2097150, 0, 0};
    PropsOutlineBuild build;
    EXPECT_TRUE(build.Add(0, u"m", inside, forward, 1, 0, nullptr, 0, &radius));
    EXPECT_FALSE(build.Add(1, u"m", outside, forward, 1, 0, nullptr, 0, &radius));

    // A stored position that is not a number is refused before the build.
    const std::u16string names(u"m\0\0", 3);
    ByteWriter strip;
    strip.U32(0x39583392).U8(17).U8(0).U16(1);
    strip.U16(0).F32(NAN).F32(0).F32(0).U8(0).U8(0).U8(0).U8(128).U8(0).U8(0);
    strip.U8(4).U16(0).U8(255);
    TArray<u8> out;
    EXPECT_FALSE(PropsBloat((u32)strip.bytes.size(), strip.bytes.data(), names.c_str(), nullptr, &out));
}

struct OpenCount {
    std::string path;
    std::atomic<u32> opens{0};
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault*) {
        auto* self = (OpenCount*)context;
        if (call.op == EXE_HOOK_OPEN && call.path && self->path == call.path)
            ++self->opens;
    }
};

TEST(PropsOutlineFileTest, TwoPropsOfThePlatformOpenItsFileOnceAndTakeItsLayersInTurn) {
    std::string file;
    {
        TestSupport::TestArchive archive;
        ASSERT_TRUE(archive.Ok());
        const MpBytes packed = MpPackModel(MpSamplePlatform());
        archive.Put(0x700, std::string(packed.begin(), packed.end()));
        // The collision stream is rebuilt from the packed one on first open.
        HFile opened = ModelOpenCollisionFile(TestSupport::TestArchive::Path(0x700).c_str(), nullptr);
        ASSERT_NE(opened, nullptr);
        HandleClose(opened);
        file = archive.Get(0x700, 11);
        ASSERT_NE(file, "<missing>");
    }
    TestSupport::TempDir dir;
    OpenCount count;
    count.path = dir.File("platform.mdl");
    FILE* f = std::fopen(count.path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);

    const std::u16string path(count.path.begin(), count.path.end());
    const std::u16string names = path + u'\0' + u'\0';
    // Scale code 128: S = 1.00390625; angles 0: forward (0, 1, 0), so X = round(S x + px),
    // Y = round(S y + py), Z = pz + S z.
    constexpr f32 S = 1.00390625f;
    ByteWriter strip;
    strip.U32(0x39583392).U8(18).U8(0).U16(2);
    strip.U16(0).F32(1000).F32(2000).F32(50).U8(0).U8(0).U8(0).U8(128).U8(0).U8(0);
    strip.U16(0).F32(3000).F32(2000).F32(50).U8(0).U8(0).U8(0).U8(128).U8(0).U8(0);
    strip.U8(4).U16(0).U8(255);
    TArray<u8> out;
    ExeFileSetTestHook(OpenCount::Hook, &count);
    const bool ok = PropsBloat((u32)strip.bytes.size(), strip.bytes.data(), names.c_str(), nullptr, &out);
    ExeFileSetTestHook(nullptr, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(count.opens.load(), 1u);

    std::map<u32, std::string> sections = Sections(out);
    for (u32 i = 0; i < 2; ++i) {
        f32 radius;
        std::memcpy(&radius, &sections[0][2 + 48 * i + 42], 4);
        EXPECT_EQ(radius, S * 120) << i;  // the first cylinder of kind 0, not the first
    }
    // The ground square loses the vertex half a unit off its neighbours' line; its third
    // corner starts portal p + 1 (open from both sides) up to layer 2p + 1, whose ramp ends at
    // the same edge with the portal back; each layer closes and has its seed.
    ByteWriter outlines;
    outlines.U32(2 * (5 + 8 + 6));
    const f32 z0 = 50, z1 = 50 + S * -40, z2 = 50 + S * -80;
    for (u32 p = 0; p < 2; ++p) {
        const f32 dx = 2000.0f * p;
        Record(outlines, 900 + dx, 1900, z0, 0, 0);
        Record(outlines, 1100 + dx, 1900, z0, 0, 0);
        Record(outlines, 1100 + dx, 2100, z0, 0, 0x1C, p + 1, 2 * p + 1);
        Record(outlines, 900 + dx, 2100, z0, 0, 0);
        Record(outlines, 900 + dx, 1900, z0, 0, 2);
    }
    for (u32 p = 0; p < 2; ++p) {
        const f32 dx = 2000.0f * p;
        const u32 deck = 2 * p + 1, top = 2 * p + 2;
        Record(outlines, 920 + dx, 1920, z1, deck, 0);
        Record(outlines, 1080 + dx, 1920, z1, deck, 0);
        Record(outlines, 1080 + dx, 2080, z1, deck, 0);
        Record(outlines, 1100 + dx, 2100, z0, deck, 0x1C, p + 1, 0);
        Record(outlines, 900 + dx, 2100, z0, deck, 0);
        Record(outlines, 920 + dx, 2080, z1, deck, 0);
        Record(outlines, 920 + dx, 1920, z1, deck, 2);
        Record(outlines, 1000 + dx, 2000, z1, deck, 1);
        Record(outlines, 970 + dx, 1970, z2, top, 0);
        Record(outlines, 1030 + dx, 1970, z2, top, 0);
        Record(outlines, 1030 + dx, 2030, z2, top, 0);
        Record(outlines, 970 + dx, 2030, z2, top, 0);
        Record(outlines, 970 + dx, 1970, z2, top, 2);
        Record(outlines, 1000 + dx, 2000, z2, top, 1);
    }
    EXPECT_EQ(sections[1], outlines.bytes);
    ExpectTwoPlatformsTables(sections);

    // Imported with the pathing data kept, the path build gets the records, the layer table and
    // the portal points as the element holds them, past their counts.
    CProps* props = PropsImport({0, 0, 6144, 3072}, out.Count(), out.Ptr(), names.c_str(), true);
    ASSERT_NE(props, nullptr);
    TArray<u8> records, portals;
    records.Add((const u8*)"x", 1);  // appended after what the arrays hold
    PropsGetPathingOutlines(props, &records, &portals);
    EXPECT_EQ(std::string((const char*)records.Ptr(), records.Count()), "x" + sections[1].substr(4));
    EXPECT_EQ(std::string((const char*)portals.Ptr(), portals.Count()), sections[3].substr(4));
    u32 layerCount = 0;
    const u16* layerTable = PropsGetPathingLayers(props, &layerCount);
    ASSERT_EQ(layerCount, 5u);
    EXPECT_EQ(std::string((const char*)layerTable, 2 * layerCount), sections[2].substr(4));
    PropsDestroy(props);
}

}  // namespace
