// The bloat's build of the sight data from placements whose solids a fake collision reader
// gives: the empty map's bytes as the format gives them, each model read and written once, the
// placements left out (flag, no collision, no corner, degenerate matrix), a build over solids of
// no ground area that ends, and random maps whose every query equals a loop over all the
// placements and solids of the written data without the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Sight/StInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Engine/Map/Sight/StBytes.h"

namespace {

using namespace StTest;

const MapRect BUILD_RECT{0, 0, 6144, 3072};

using MapTest::LogCapture;

// ---- The fake collision reader: solids by model name ----------------------------------------

struct FakeSolid {
    u32 flags;
    std::vector<Plane> planes;
};
std::map<std::u16string, std::vector<FakeSolid>> s_solids;
std::map<std::u16string, u32> s_reads;

bool ReadFake(const char16_t* name, TArray<u32>* flags, TArray<u32>* counts, TArray<u8>* planes) {
    ++s_reads[name];
    const auto found = s_solids.find(name);
    if (found == s_solids.end())
        return false;
    for (const FakeSolid& s : found->second) {
        flags->Add(s.flags);
        counts->Add((u32)s.planes.size());
        for (const Plane& p : s.planes)
            planes->Add((const u8*)p.data(), 16);
    }
    return true;
}

std::vector<Plane> BoxOf(f32 sx, f32 sy, f32 sz) {
    const f32 lo[3] = {-sx, -sy, -sz}, hi[3] = {sx, sy, sz};
    return Box(lo, hi);
}

// A prism of a triangle (0, -h) (h, h) (-h, h) over z in [-h, h]: sloped faces with unit normals.
std::vector<Plane> Prism(f32 h) {
    const f32 n = 1 / std::sqrt(5.0f);
    return {{0, 1, 0, -h}, {2 * n, -n, 0, -h * n}, {-2 * n, -n, 0, -h * n}, {0, 0, -1, -h}, {0, 0, 1, -h}};
}

class StBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_solids.clear();
        s_reads.clear();
        StSetReadSolidsProc(ReadFake);
    }
    void TearDown() override { StSetReadSolidsProc(nullptr); }
};

std::string Strip() {
    Bytes b;
    b.U32(ST_DATA_MAGIC).U32(ST_DATA_VERSION).U8(255);
    return b.s;
}

std::string Bloat(const std::vector<StSource>& props, const std::vector<StSource>& zones = {}) {
    const std::string strip = Strip();
    TArray<u8> out;
    EXPECT_TRUE(StBloat(BUILD_RECT, (u32)strip.size(), strip.data(), props.data(), (u32)props.size(), zones.data(),
                        (u32)zones.size(), &out));
    return std::string((const char*)out.Ptr(), out.Count());
}

StSource Placed(const char16_t* model, f32 x, f32 y, f32 z, i32 key = -1, f32 scale = 1, u32 flags = 0) {
    return {model, {x, y, z}, {0, 1, 0}, {0, 0, -1}, scale, key, flags};
}

// ---- An independent reader of the written data ------------------------------------------------

struct Written {
    std::string tree, placements, models;
    u32 PlacementCount() const { return (u32)(placements.size() / 56); }
    u32 Model(u32 i) const { return LoadLe32(&placements[56 * i]); }
    f32 Row(u32 i, u32 k) const {
        f32 v;
        std::memcpy(&v, &placements[56 * i + 4 + 4 * k], 4);
        return v;
    }
    i32 Key(u32 i) const { return (i32)LoadLe32(&placements[56 * i + 52]); }
    u32 U32(u32 at) const { return LoadLe32(&models[at]); }
    f32 F32(u32 at) const {
        f32 v;
        std::memcpy(&v, &models[at], 4);
        return v;
    }
};

Written Read(const std::string& data) {
    Written w;
    EXPECT_EQ(ST_DATA_MAGIC, LoadLe32(&data[0]));
    EXPECT_EQ(ST_DATA_VERSION, LoadLe32(&data[4]));
    size_t at = 8;
    std::string* sections[3] = {&w.tree, &w.placements, &w.models};
    for (u32 tag = 0; tag < 3; ++tag) {
        EXPECT_EQ(tag, (u8)data[at]);
        const u32 length = LoadLe32(&data[at + 1]);
        *sections[tag] = data.substr(at + 5, length);
        at += 5 + length;
    }
    EXPECT_EQ(std::string("\xFF\0\0\0\0", 5), data.substr(at));
    return w;
}

// The empty map: the root alone, split at the middle of x, no placements, no models.
TEST_F(StBuildTest, EmptyMapIsTheRootAlone) {
    Bytes want;
    want.U32(0x53474854).U32(2);
    want.U8(0).U32(16).U32(0).U32(0).F32(3072).U32(0);
    want.U8(1).U32(0).U8(2).U32(0).U8(255).U32(0);
    EXPECT_EQ(want.s, Bloat({}));
    StSight* sight = StLoad(BUILD_RECT, want.Size(), want.s.data());
    ASSERT_NE(nullptr, sight);
    const f32 a[3] = {0, 0, 0}, b[3] = {6000, 3000, 0};
    f32 t = 0;
    EXPECT_FALSE(StQuerySegment(sight, a, b, 0, &t, 3));
    StDestroy(sight);
}

TEST_F(StBuildTest, UnknownStrippedDataFails) {
    const std::string strip = Strip();
    TArray<u8> out;
    LogCapture log;
    std::string other = strip;
    other[4] = 3;
    EXPECT_FALSE(StBloat(BUILD_RECT, (u32)other.size(), other.data(), nullptr, 0, nullptr, 0, &out));
    EXPECT_FALSE(StBloat(BUILD_RECT, 8, strip.data(), nullptr, 0, nullptr, 0, &out));
    other = strip;
    other[8] = 0;
    EXPECT_FALSE(StBloat(BUILD_RECT, (u32)other.size(), other.data(), nullptr, 0, nullptr, 0, &out));
    EXPECT_EQ(0u, out.Count());
}

// Names differing in case are one model: read once, written once, and every placement of it
// points at the same record. Left out: the flagged prop, a model without collision data, a
// model with a solid that encloses nothing, a matrix of no volume (logged).
TEST_F(StBuildTest, ModelsReadAndWrittenOnceAndPlacementsLeftOut) {
    s_solids[u"Box"] = {{0xC, BoxOf(10, 10, 10)}, {0x8, BoxOf(5, 5, 20)}};
    s_solids[u"open"] = {{0x8, BoxOf(10, 10, 10)}, {0x8, {{1, 0, 0, 0}, {0, 1, 0, 0}}}};
    std::vector<StSource> props = {Placed(u"Box", 100, 100, 0, 1), Placed(u"box", 3000, 100, 0, 2),
                                   Placed(u"BOX", 5000, 2000, 0, 3), Placed(u"Box", 50, 50, 0, 4, 1, 0x80),
                                   Placed(u"missing", 500, 500, 0, 5), Placed(u"open", 700, 700, 0, 6),
                                   Placed(u"Box", 900, 900, 0, 7, 0)};
    StSource turned = Placed(u"Box", 1000, 1000, 0, 8);
    turned.forward[0] = 0, turned.forward[1] = 0, turned.forward[2] = -1;  // along up
    props.push_back(turned);
    LogCapture log;
    const Written w = Read(Bloat(props, {Placed(u"box", 4000, 1500, 0)}));
    EXPECT_EQ(2u, log.Count(u"degenerate matrix"));
    EXPECT_EQ(1u, s_reads[u"Box"]);
    EXPECT_EQ(0u, s_reads[u"box"] + s_reads[u"BOX"]);
    EXPECT_EQ(1u, s_reads[u"missing"]);
    ASSERT_EQ(4u, w.PlacementCount());
    std::set<i32> keys;
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(0u, w.Model(i));
        keys.insert(w.Key(i));
    }
    EXPECT_EQ((std::set<i32>{-1, 1, 2, 3}), keys);
    // One model: two solids, flags kept, planes as read.
    ASSERT_EQ(4u + 8 + 8 + 96 + 8 + 96, (u32)w.models.size());
    EXPECT_EQ(2u, w.U32(0));
    EXPECT_EQ(12u, w.U32(4));
    EXPECT_EQ(0xCu, w.U32(12));
    EXPECT_EQ(6u, w.U32(16));
    EXPECT_EQ(-10.0f, w.F32(20 + 12));
    EXPECT_EQ(116u, w.U32(8));
    EXPECT_EQ(0x8u, w.U32(116));
    EXPECT_EQ(-20.0f, w.F32(120 + 4 + 5 * 16 + 12));
}

// The written matrix takes world points into model space: the inverse of the placement's.
TEST_F(StBuildTest, PlacementMatrixIsTheInverse) {
    s_solids[u"box"] = {{0x8, BoxOf(10, 10, 10)}};
    StSource s = Placed(u"box", 1200, 800, -40, 9, 2.5f);
    const f32 f[3] = {0.6f, 0.8f, 0}, u[3] = {0, 0, -1};
    std::memcpy(s.forward, f, sizeof f);
    std::memcpy(s.up, u, sizeof u);
    const Written w = Read(Bloat({s}));
    ASSERT_EQ(1u, w.PlacementCount());
    f32 m[3][4];
    ModelPlacementMatrix(s.position, s.forward, s.up, s.scale, m[0], m[1], m[2]);
    for (const std::array<f32, 3> p : {std::array<f32, 3>{3, -7, 11}, std::array<f32, 3>{-9, 2, 4}}) {
        f64 world[3], model[3];
        for (u32 r = 0; r < 3; ++r)
            world[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
        for (u32 r = 0; r < 3; ++r) {
            model[r] = w.Row(0, 4 * r) * world[0] + w.Row(0, 4 * r + 1) * world[1] + w.Row(0, 4 * r + 2) * world[2] +
                       w.Row(0, 4 * r + 3);
            EXPECT_NEAR(p[r], model[r], 1e-3) << r;
        }
    }
}

// Solids whose ground rectangles have no area, all at one place: at most a quarter of every
// node's area, so only the depth stop ends the splitting.
TEST_F(StBuildTest, FlatUprightSolidsEndTheBuild) {
    s_solids[u"sheet"] = {{0x8, {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, -10},
                                 {0, 0, -1, -10}}}};
    std::vector<StSource> props;
    for (u32 i = 0; i < 8; ++i)
        props.push_back(Placed(u"sheet", 1000, 1000, 0, (i32)i));
    const std::string data = Bloat(props);
    const Written w = Read(data);
    EXPECT_EQ(8u, w.PlacementCount());
    u32 nodes = 0;
    for (size_t at = 0; at < w.tree.size(); ++nodes)
        at += 16 + 4 * LoadLe32(&w.tree[at + 12]);
    EXPECT_LE(nodes, 1u + 2 * ST_MAX_SPLIT_DEPTH);
    StSight* sight = StLoad(BUILD_RECT, (u32)data.size(), data.data());
    EXPECT_NE(nullptr, sight);
    StDestroy(sight);
}

// ---- Corner points ------------------------------------------------------------------------

TEST(StCornersTest, CornersOfABoxAndAPrism) {
    std::vector<StPoint> corners;
    double reach = 0;
    const std::vector<Plane> box = BoxOf(1, 2, 3);
    StSolidCorners(box[0].data(), 6, &corners, &reach);
    std::set<std::array<double, 3>> got, want;
    for (const StPoint& p : corners)
        got.insert({p.x, p.y, p.z});
    for (double x : {-1, 1})
        for (double y : {-2, 2})
            for (double z : {-3, 3})
                want.insert({x, y, z});
    EXPECT_EQ(want, got);
    EXPECT_NEAR(std::sqrt(3.0), reach, 1e-9);  // a corner of unit normals moves (1, 1, 1)
    corners.clear();
    const std::vector<Plane> prism = Prism(4);
    StSolidCorners(prism[0].data(), 5, &corners, nullptr);
    EXPECT_EQ(6u, corners.size());
    for (const StPoint& p : corners) {
        const bool apex = std::fabs(p.x) < 1e-5 && std::fabs(p.y + 4) < 1e-5;
        const bool base = std::fabs(std::fabs(p.x) - 4) < 1e-5 && std::fabs(p.y - 4) < 1e-5;
        EXPECT_TRUE(apex || base) << p.x << ", " << p.y;
        EXPECT_NEAR(4, std::fabs(p.z), 1e-5);
    }
}

// ---- Random maps against a loop over everything -------------------------------------------

// The solid test written again: a segment starting outside enters at max(enter, 0) unless it
// leaves a plane's side before it enters another's; one starting inside is not blocked, but
// for a thick segment, tested against the solid grown by its radius, it is blocked at 0.
bool Solid(const Written& w, u32 at, const f32 a[3], const f32 b[3], f32 r, f32* hit) {
    const u32 planes = w.U32(at + 4);
    const f32 e = 1e-8f;
    f32 enter = -1, leave = 1;
    bool out0 = false, out1 = false;
    for (u32 p = 0; p < planes; ++p) {
        const u32 q = at + 8 + 16 * p;
        const f32 pa = w.F32(q), pb = w.F32(q + 4), pc = w.F32(q + 8), pd = w.F32(q + 12) - r;
        const f32 f0 = pa * a[0] + pb * a[1] + pc * a[2] + pd, f1 = pa * b[0] + pb * b[1] + pc * b[2] + pd;
        if (f0 > 0 && f1 > 0)
            return false;
        out0 = out0 || f0 > 0;
        out1 = out1 || f1 > 0;
        if (f0 < 0 && f1 < 0)
            continue;
        if (f0 > f1)
            enter = std::max(enter, (f0 - e) / (f0 - f1));
        else
            leave = std::min(leave, (f0 + e) / (f0 - f1));
    }
    if (!out0) {
        *hit = 0;
        return r > 0;
    }
    if (enter <= -1 || (enter >= leave && out1))
        return false;
    *hit = std::max(enter, 0.0f);
    return true;
}

bool Everything(const Written& w, const std::map<i32, u32>& states, const f32 p0[3], const f32 p1[3], u32 mask,
                f32 r, f32* t) {
    mask = mask ? mask : 0x8;
    *t = 1;
    for (u32 i = 0; i < w.PlacementCount(); ++i) {
        const auto found = states.find(w.Key(i));
        const u32 state = found == states.end() ? 0 : found->second;
        f32 a[3], b[3];
        for (u32 k = 0; k < 3; ++k) {
            a[k] = w.Row(i, 4 * k) * p0[0] + w.Row(i, 4 * k + 1) * p0[1] + w.Row(i, 4 * k + 2) * p0[2] + w.Row(i, 4 * k + 3);
            b[k] = w.Row(i, 4 * k) * p1[0] + w.Row(i, 4 * k + 1) * p1[1] + w.Row(i, 4 * k + 2) * p1[2] + w.Row(i, 4 * k + 3);
        }
        const u32 model = w.Model(i);
        for (u32 s = 0; s < w.U32(model); ++s) {
            const u32 at = w.U32(model + 4 + 4 * s), flags = w.U32(at);
            if (!(flags & mask & 0xC) || (flags & 1 && state != 1) || (flags & 2 && state != 2))
                continue;
            f32 hit;
            if (Solid(w, at, a, b, r, &hit))
                *t = std::min(*t, hit);
        }
    }
    return *t < 1;
}

TEST_F(StBuildTest, RandomMapsAnswerAsALoopOverEverything) {
    s_solids[u"crate"] = {{0x8, BoxOf(40, 40, 40)}};
    s_solids[u"rock"] = {{0x4, Prism(60)}};
    s_solids[u"gate"] = {{0xD, BoxOf(80, 10, 60)}, {0xE, BoxOf(10, 80, 60)}, {0xC, BoxOf(5, 5, 90)}};
    s_solids[u"pillar"] = {{0xB, BoxOf(20, 20, 100)}, {0x8, BoxOf(8, 8, 120)}};
    const char16_t* names[] = {u"crate", u"rock", u"gate", u"pillar"};
    std::mt19937 rng(97);
    auto uni = [&](f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(rng); };
    std::vector<StSource> props, zones;
    for (u32 i = 0; i < 2000; ++i) {
        StSource s = Placed(names[rng() % 4], uni(0, 6144), uni(0, 3072), uni(-50, 50), i % 2 ? (i32)i : -1,
                        uni(0.5f, 3));
        const f32 angle = uni(0, 6.2831853f), tilt = uni(-0.3f, 0.3f);
        s.forward[0] = std::cos(angle), s.forward[1] = std::sin(angle), s.forward[2] = 0;
        s.up[0] = tilt, s.up[1] = 0, s.up[2] = -1;
        (i < 1200 ? props : zones).push_back(s);
    }
    const std::string data = Bloat(props, zones);
    const Written w = Read(data);
    EXPECT_EQ(2000u, w.PlacementCount());
    EXPECT_EQ(4u, s_reads.size());
    StSight* sight = StLoad(BUILD_RECT, (u32)data.size(), data.data());
    ASSERT_NE(nullptr, sight);
    std::map<i32, u32> states;
    for (const StSource& s : props) {
        states[s.key] = rng() % 3;
        StSetPlacementState(sight, s.key, states[s.key]);
    }
    states.erase(-1);
    u32 hits = 0, starts = 0, mismatches = 0;
    const u32 masks[] = {0, 0x4, 0x8, 0xC, 0x1};
    for (u32 q = 0; q < 20000; ++q) {
        const f32 x = uni(0, 6144), y = uni(0, 3072), length = q % 5 == 0 ? uni(0, 3000) : uni(0, 400);
        const f32 angle = uni(0, 6.2831853f);
        const f32 p0[3] = {x, y, uni(-150, 150)};
        const f32 p1[3] = {x + length * std::cos(angle), y + length * std::sin(angle), uni(-150, 150)};
        const u32 mask = masks[q % 5];
        const f32 r = q % 3 == 0 ? uni(0, 30) : 0;
        f32 t = 7, want = 7;
        const bool blocked = StQuerySegment(sight, p0, p1, mask, &t, r);
        const bool expected = Everything(w, states, p0, p1, mask, r, &want);
        hits += expected;
        starts += expected && want == 0;
        if (blocked != expected || t != want) {
            if (++mismatches <= 5)
                ADD_FAILURE() << "query " << q << " mask " << mask << " radius " << r << ": " << blocked << " at " << t
                              << ", everything " << expected << " at " << want;
        }
    }
    EXPECT_EQ(0u, mismatches);
    EXPECT_GT(hits, 2000u);  // the segments meet solids often enough to test something
    EXPECT_GT(starts, 50u);  // thick segments that start within a grown solid
    StDestroy(sight);
}

}  // namespace
