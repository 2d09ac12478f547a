// Cube samples and occluders of a map, on builder bytes and on bytes written by hand from their
// layouts (so that a fault the builder and the reader share cannot hide), over a recording
// graphics core.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Occluders/Occluders.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/ByteWriter.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapCubeOccluderTests {

namespace {

u32 CountLines(const std::string& prefix) {
    u32 n = 0;
    for (const std::string& line : MapTest::Recorded().log)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// A unit-wide quad standing at (x, y), its centre at z = -1.
CbMapOccluder Quad(u32 id, float x, float y) {
    return {id, {x - 1, y, 0, x + 1, y, 0, x + 1, y, -2, x - 1, y, -2}};
}

}  // namespace


// ---- Cube samples -----------------------------------------------------------------------------------

TEST(MapCubeMap, NearestFirstAndDefault) {
    MapTest::RecorderScope recorders;
    const std::string data = CbMapCubeData({{0, 0, 0, 0, 0xFF112233}, {10, 0, 0, 1, 0xFF445566}});
    CCubeMap* cube = CubeMapImport((u32)data.size(), data.data(), nullptr);
    ASSERT_NE(nullptr, cube);
    ASSERT_EQ(2u, CubeMapGetSampleCount(cube));
    const f32 middle[3] = {5, 3, 0}, nearSecond[3] = {9, 0, 0};
    HGrTextureCube first = CubeMapGetNearest(cube, middle);  // a tie: the earlier sample
    HGrTextureCube second = CubeMapGetNearest(cube, nearSecond);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, CubeMapGetNearest(cube, std::array<f32, 3>{-1, 0, 0}.data()));
    // The first sample lacks flag bit 0.
    EXPECT_EQ(nullptr, CubeMapGetFirst(cube, 1));
    EXPECT_EQ(0u, CountLines("solid"));
    CubeMapDestroy(cube);

    const std::string flagged = CbMapCubeData({{0, 0, 0, 1, 0xFF112233}});
    cube = CubeMapImport((u32)flagged.size(), flagged.data(), nullptr);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(nullptr, CubeMapGetFirst(cube, 0));
    EXPECT_EQ(nullptr, CubeMapGetFirst(cube, 2));
    EXPECT_NE(nullptr, CubeMapGetFirst(cube, 1));
    CubeMapDestroy(cube);

    CCubeMap* empty = CubeMapCreate();
    const f32 p[3] = {1, 2, 3};
    HGrTextureCube grey = CubeMapGetNearest(empty, p);
    EXPECT_EQ(grey, CubeMapGetNearest(empty, middle));
    EXPECT_EQ(1u, CountLines("solid #"));
    EXPECT_EQ(1u, CountLines("solid #" + std::to_string(MapTest::Id(grey)) + " 4286611584"));  // 0xFF808080
    CubeMapDestroy(empty);
}

// Magic "CUBE", version 2, tag 0 with a u16 count of samples, each a 20-byte head {u32 image
// bytes N, f32 x, y, z, u32 flags} and its N image bytes, then the end tag 255.
TEST(MapCubeMap, HandWrittenBytes) {
    MapTest::RecorderScope recorders;
    const std::string dds = std::string("DDS ") + std::string(128 + 6 * 64 - 4, '\0');  // the recorder's cube image
    ByteWriter w;
    w.U8('C').U8('U').U8('B').U8('E').U32(2).U8(0).U16(2);
    w.U32((u32)dds.size()).F32(0).F32(0).F32(0).U32(1).Raw(dds);
    w.U32(3).F32(100).F32(0).F32(-50).U32(0).Raw("abc");
    w.U8(255);
    MapTest::LogCapture log;
    CCubeMap* cube = CubeMapImport((u32)w.bytes.size(), w.bytes.data(), nullptr);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(2u, CubeMapGetSampleCount(cube));
    EXPECT_EQ(1u, CountLines("cube #"));
    EXPECT_EQ(1u, log.Count(u"Failed to load cubeMap sample cube texture data."));
    EXPECT_EQ(1u, CountLines("solid #"));
    const f32 atFirst[3] = {10, 0, 0}, atSecond[3] = {90, 0, -40};
    HGrTextureCube first = CubeMapGetNearest(cube, atFirst);
    HGrTextureCube second = CubeMapGetNearest(cube, atSecond);
    EXPECT_NE(first, second);
    EXPECT_EQ(1u, CountLines("solid #" + std::to_string(MapTest::Id(second)) + " 4294967295"))
        << "the unreadable second image is the white cube";
    HGrTextureCube flagged = CubeMapGetFirst(cube, 1);  // the first sample's flag bit 0
    EXPECT_NE(nullptr, flagged);
    CubeMapDestroy(cube);

    const std::string good = w.bytes;
    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        {"version 1", good.substr(0, 4) + std::string("\x01\0\0\0", 4) + good.substr(8)},
        {"tag 1 for the samples", good.substr(0, 8) + std::string(1, '\x01') + good.substr(9)},
        {"no end tag", good.substr(0, good.size() - 1)},
        {"the second image past the data", good.substr(0, good.size() - 2)},
    };
    for (const auto& r : refused)
        EXPECT_EQ(nullptr, CubeMapImport((u32)r.data.size(), r.data.data(), nullptr)) << r.what;
}

TEST(MapCubeMap, UnreadableImageIsWhite) {
    MapTest::RecorderScope recorders;
    std::string data = CbMapCubeData({{0, 0, 0, 1, 0xFF112233}});
    data[8 + 1 + 2 + 20 + 1] = 'X';  // "DXS "
    MapTest::LogCapture log;
    CCubeMap* cube = CubeMapImport((u32)data.size(), data.data(), nullptr);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(1u, log.Count(u"Failed to load cubeMap sample cube texture data."));
    EXPECT_EQ(1u, CountLines("solid #1 4294967295"));
    CubeMapDestroy(cube);
    // An image size past the data, and a missing end tag, refuse the element.
    std::string cut = CbMapCubeData({{0, 0, 0, 1, 0xFF112233}});
    EXPECT_EQ(nullptr, CubeMapImport((u32)cut.size() - 2, cut.data(), nullptr));
    EXPECT_EQ(nullptr, CubeMapImport((u32)cut.size() - 1, cut.data(), nullptr));
}

// ---- Occluders ----------------------------------------------------------------------------------------

TEST(MapOccluders, ReachAndOrder) {
    // Centres at x = 0, 20000 (exactly at the reach), 20001 and -5000; the eye at (0, 0, -1).
    std::vector<CbMapOccluder> planes = {Quad(1, 0, 0), Quad(2, 20000, 0), Quad(3, 20001, 0), Quad(4, -5000, 0)};
    planes.push_back({5, {0, 0, 0, 1, 1, 1, 2, 2, 2}});  // three points: dropped
    const std::string data = CbMapOccluderData(planes);
    MapTest::LogCapture log;
    COccluders* occ = OccludersImport((u32)data.size(), data.data(), nullptr);
    ASSERT_NE(nullptr, occ);
    EXPECT_EQ(4u, OccludersGetCount(occ));
    EXPECT_EQ(1u, log.Count(u"Occluders: plane 5 has 3 points; dropped"));
    const f32 eye[3] = {0, 0, -1};
    std::vector<float> first;
    for (int frame = 0; frame < 2; ++frame) {
        TArray<f32> points;
        u32 count = 0;
        OccludersCollect(occ, eye, &points, &count);
        EXPECT_EQ(3u, count);
        ASSERT_EQ(count * 12, points.Count());
        std::vector<float> got(points.begin(), points.end());
        std::vector<float> centresX;
        for (u32 i = 0; i < count; ++i)
            centresX.push_back((got[12 * i] + got[12 * i + 3]) / 2);
        // Each slot's child side is walked before the next slot: the plane at -5000 went below
        // the first slot; the one at exactly the reach counts, the one past it does not.
        EXPECT_EQ((std::vector<float>{0, -5000, 20000}), centresX);
        if (frame) {
            EXPECT_EQ(first, got);  // the same order every frame
        }
        first = got;
    }
    OccludersDestroy(occ);
    COccluders* none = OccludersCreate();
    TArray<f32> points;
    u32 count = 7;
    OccludersCollect(none, eye, &points, &count);
    EXPECT_EQ(0u, count);
    OccludersDestroy(none);
}

// Magic "BCUF", version 1, tag 0 with a u16 count of planes, each a point count byte, a u32
// id and its points of three f32, then the end tag 255.
TEST(MapOccluders, HandWrittenBytes) {
    const float nearPlane[12] = {-10, 5, 0, 10, 5, 0, 10, 5, -20, -10, 5, -20};
    ByteWriter w;
    w.U8('B').U8('C').U8('U').U8('F').U32(1).U8(0).U16(2);
    w.U8(4).U32(0x1234);
    for (float f : nearPlane)
        w.F32(f);
    w.U8(4).U32(0x5678);
    for (float f : {30000, 0, 0, 30010, 0, 0, 30010, 0, -10, 30000, 0, -10})
        w.F32((float)f);
    w.U8(255);
    COccluders* occ = OccludersImport((u32)w.bytes.size(), w.bytes.data(), nullptr);
    ASSERT_NE(nullptr, occ);
    EXPECT_EQ(2u, OccludersGetCount(occ));
    const f32 eye[3] = {0, 0, -1};
    TArray<f32> points;
    u32 count = 0;
    OccludersCollect(occ, eye, &points, &count);
    EXPECT_EQ(1u, count) << "the plane 30,000 away lies past the reach";
    EXPECT_EQ(std::vector<float>(nearPlane, nearPlane + 12), std::vector<float>(points.begin(), points.end()));
    OccludersDestroy(occ);

    const std::string good = w.bytes;
    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        {"version 2", good.substr(0, 4) + std::string("\x02\0\0\0", 4) + good.substr(8)},
        {"no end tag", good.substr(0, good.size() - 1)},
        {"the second plane's points past the data", good.substr(0, good.size() - 5)},
    };
    for (const auto& r : refused)
        EXPECT_EQ(nullptr, OccludersImport((u32)r.data.size(), r.data.data(), nullptr)) << r.what;
}

TEST(MapOccluders, DeepTreesAndRefusals) {
    // Planes in a line: the tree grows deep; collection still finds each within reach.
    std::vector<CbMapOccluder> planes;
    for (u32 i = 0; i < 3000; ++i)
        planes.push_back(Quad(i, 10.0f * (float)i, 0));
    const std::string data = CbMapOccluderData(planes);
    COccluders* occ = OccludersImport((u32)data.size(), data.data(), nullptr);
    ASSERT_NE(nullptr, occ);
    const f32 eye[3] = {0, 0, -1};
    TArray<f32> points;
    u32 count = 0;
    OccludersCollect(occ, eye, &points, &count);
    EXPECT_EQ(2001u, count);  // centres 0 .. 20,000 lie within 20,000 of the eye
    OccludersDestroy(occ);
    EXPECT_EQ(nullptr, OccludersImport((u32)data.size() - 1, data.data(), nullptr));
    const std::string version = std::string("BCUF\x02\0\0\0", 8) + data.substr(8);
    EXPECT_EQ(nullptr, OccludersImport((u32)version.size(), version.data(), nullptr));
}

}  // namespace MapCubeOccluderTests
