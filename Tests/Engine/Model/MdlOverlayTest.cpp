// Diagnostic overlays: convex solids cut from their planes, polygon clipping, solid colours,
// path walls and flat paths from path records written field by field (16 bytes: u16 flags,
// u8 kind, a spare byte, the point), a broken path chain that ends logged, and the overlays
// an instance makes by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlOverlay.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlOverlayTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

using Planes = std::vector<std::array<float, 4>>;

// The cube |x|, |y|, |z| <= 1 as six planes a x + b y + c z + d <= 0, with a factor on each
// plane (the file's planes need not be unit length).
Planes Cube(float k = 1.0f) {
    return {{k, 0, 0, -k}, {-k, 0, 0, -k}, {0, k, 0, -k}, {0, -k, 0, -k}, {0, 0, k, -k}, {0, 0, -k, -k}};
}

struct Faces {
    std::vector<float> vertices;  // position, normal, uv
    std::vector<u16> indices;
    u32 Triangles() const { return (u32)indices.size() / 3; }
    const float* V(u32 i) const { return vertices.data() + 8 * (size_t)i; }
    // The summed area of the triangles.
    double Area() const {
        double a = 0;
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            const float *p = V(indices[t]), *q = V(indices[t + 1]), *r = V(indices[t + 2]);
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]},
                         v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
            const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            a += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
        return a;
    }
};
Faces SolidFaces(const Planes& planes) {
    Faces f;
    ModelSolidFaces((u32)planes.size(), reinterpret_cast<const float(*)[4]>(planes.data()), &f.vertices,
                    &f.indices);
    return f;
}

// ---- Path records ---------------------------------------------------------------------------

struct Rec {
    u16 flags;
    u8 kind;
    float x, y, z;
};
std::vector<u8> Records(const std::vector<Rec>& recs) {
    MpBytes out;
    for (const Rec& r : recs) {
        MpPutU16(&out, r.flags);
        MpPutU8(&out, r.kind);
        MpPutU8(&out, 0);
        MpPutF32(&out, r.x);
        MpPutF32(&out, r.y);
        MpPutF32(&out, r.z);
    }
    return out;
}
std::vector<std::array<float, 3>> Points(const ModelPathMesh& m) {
    std::vector<std::array<float, 3>> out;
    for (size_t i = 0; i + 2 < m.positions.size(); i += 3)
        out.push_back({m.positions[i], m.positions[i + 1], m.positions[i + 2]});
    return out;
}

}  // namespace

// A cube given as six planes gives its six faces as twelve triangles, whatever the planes'
// scale; a redundant plane adds nothing, a tetrahedron gives four triangles, and planes that
// leave no room, or have no normal, give no face.
TEST(MdlOverlaySolid, ConvexSolidsFromPlanes) {
    for (float k : {1.0f, 3.5f}) {
        const Faces f = SolidFaces(Cube(k));
        ASSERT_EQ(f.Triangles(), 12u) << k;
        EXPECT_NEAR(f.Area(), 24.0, 1e-3);
        for (u32 i = 0; i < f.vertices.size() / 8; ++i) {
            const float* v = f.V(i);
            float largest = 0;
            for (u32 c = 0; c < 3; ++c) {
                EXPECT_LE(std::fabs(v[c]), 1.0f + 1e-4f);
                largest = std::max(largest, std::fabs(v[c]));
            }
            EXPECT_NEAR(largest, 1.0f, 1e-4f);  // on the surface
            // The normal is the face's: the axis on which the vertex lies at +-1, outward.
            for (u32 c = 0; c < 3; ++c) {
                if (v[3 + c] != 0.0f) {
                    EXPECT_NEAR(v[c], v[3 + c], 1e-4f);
                }
            }
        }
    }
    Planes extra = Cube();
    extra.push_back({1, 0, 0, -5});  // x <= 5
    extra.push_back({0, 0, 0, 1});   // no normal
    EXPECT_EQ(SolidFaces(extra).Triangles(), 12u);
    EXPECT_NEAR(SolidFaces(extra).Area(), 24.0, 1e-3);

    // x, y, z >= 0 and x + y + z <= 1.
    const float s = 1.0f / std::sqrt(3.0f);
    const Faces tetra = SolidFaces({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {s, s, s, -s}});
    EXPECT_EQ(tetra.Triangles(), 4u);
    EXPECT_NEAR(tetra.Area(), 1.5 + std::sqrt(3.0) / 2, 1e-3);

    EXPECT_EQ(SolidFaces({{1, 0, 0, 1}, {-1, 0, 0, 1}}).Triangles(), 0u);  // x <= -1 and x >= 1
    MdlTest::BuildEnv env;
    const Planes cube = Cube();
    HGrGeoset g = ModelBuildSolidGeoset(6, reinterpret_cast<const float(*)[4]>(cube.data()));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GrGeosetGetIndexCount(GrGeosetFromHandle(g)), 36u);
    HandleClose(g);
    const Planes none = {{1, 0, 0, 1}, {-1, 0, 0, 1}};
    EXPECT_EQ(ModelBuildSolidGeoset(2, reinterpret_cast<const float(*)[4]>(none.data())), nullptr);
}

// Clipping keeps the part in front of the plane.
TEST(MdlOverlaySolid, ClipPolygon) {
    const std::vector<ModelClipPoint> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    struct Case {
        const char* name;
        double plane[4];
        std::vector<ModelClipPoint> expected;
    } cases[] = {
        {"all in front", {1, 0, 0, 1}, square},
        {"touching from in front", {1, 0, 0, 0}, square},
        {"all behind", {1, 0, 0, -3}, {}},
        {"halved", {1, 0, 0, -1}, {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}},
        {"corner cut", {-1, -1, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"through two corners", {-1, -1, 0, 2}, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<ModelClipPoint> p = square;
        ModelClipPolygon(&p, c.plane);
        ASSERT_EQ(p.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].x, c.expected[i].x, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(p[i].y, c.expected[i].y, 1e-12) << c.name << " " << i;
        }
    }
}

TEST(MdlOverlaySolid, SolidColors) {
    const std::pair<u32, u32> cases[] = {
        {0, 0xFF000000},  {1, 0x6000FF00}, {3, 0x6000FF00}, {2, 0x600000FF},  {14, 0x600000FF},
        {12, 0x60CF6060}, {4, 0x60FFFF00}, {8, 0x6000FFFF}, {13, 0x6000FF00}, {0x10, 0x60000000},
    };
    for (const auto& [flags, color] : cases)
        EXPECT_EQ(ModelSolidColor(flags), color) << flags;
}

// Walls: one quad a segment, regular (kind 0) from z - 100 to z + 100, low from z - 25 to z;
// single points are left out; an end marker closes its chain and the walk goes on after it.
TEST(MdlOverlayPaths, WallsAndStrips) {
    const std::vector<u8> recs = Records({
        {0, 0, 0, 0, 10},
        {0, 0, 100, 0, 20},
        {MODEL_FLAG_COLLISION_END, 0, 100, 50, 30},  // two regular walls
        {MODEL_FLAG_COLLISION_POINT, 0, 7, 8, 9},
        {0, 3, 0, 0, 0},
        {MODEL_FLAG_COLLISION_END, 3, 0, 40, 0},  // one low wall
    });
    ModelPathMesh regular, low;
    ModelPathWalls(recs.data(), 6, &regular, &low);
    using P = std::vector<std::array<float, 3>>;
    EXPECT_EQ(Points(regular), (P{{0, 0, -90},
                                  {0, 0, 110},
                                  {100, 0, -80},
                                  {100, 0, 120},
                                  {100, 0, -80},
                                  {100, 0, 120},
                                  {100, 50, -70},
                                  {100, 50, 130}}));
    EXPECT_EQ(regular.indices.size(), 12u);
    EXPECT_EQ(Points(low), (P{{0, 0, -25}, {0, 0, 0}, {0, 40, -25}, {0, 40, 0}}));
    EXPECT_EQ(low.indices, (std::vector<u16>{0, 1, 2, 2, 1, 3}));

    ModelPathMesh wide, narrow, squares;
    ModelPathStrips(recs.data(), 6, &wide, &narrow, &squares);
    // The first segment runs along +x: offset sideways by 10 along y.
    ASSERT_EQ(wide.positions.size(), 2u * 4 * 3);
    EXPECT_EQ(Points(wide)[0], (std::array<float, 3>{0, 10, 10}));
    EXPECT_EQ(Points(wide)[1], (std::array<float, 3>{0, -10, 10}));
    EXPECT_EQ(Points(wide)[3], (std::array<float, 3>{100, -10, 20}));
    // The low segment runs along +y: 5 along x.
    EXPECT_EQ(Points(narrow), (P{{-5, 0, 0}, {5, 0, 0}, {-5, 40, 0}, {5, 40, 0}}));
    EXPECT_EQ(Points(squares), (P{{-13, -12, 9}, {27, -12, 9}, {-13, 28, 9}, {27, 28, 9}}));
}

// A chain that breaks off (a segment from the last record, or one from an end marker) ends
// there, logged; the walls before it stay.
TEST(MdlOverlayPaths, BrokenChainEndsLogged) {
    const std::vector<u8> atLast = Records({{0, 0, 0, 0, 0}, {0, 0, 10, 0, 0}});
    const std::vector<u8> fromEnd = Records({{0, 0, 0, 0, 0},
                                             {MODEL_FLAG_COLLISION_END, 0, 10, 0, 0},
                                             {MODEL_FLAG_COLLISION_END, 0, 20, 0, 0},
                                             {0, 0, 30, 0, 0},
                                             {MODEL_FLAG_COLLISION_END, 0, 40, 0, 0}});
    for (const auto& [recs, count, walls, at] :
         {std::tuple{atLast, 2u, 1u, 1u}, std::tuple{fromEnd, 5u, 1u, 2u}}) {
        LogCapture log;
        ModelPathMesh regular, low;
        ModelPathWalls(recs.data(), count, &regular, &low);
        EXPECT_EQ(regular.indices.size(), 6u * walls);
        EXPECT_TRUE(log.Has("Model: collision path broken at record " + std::to_string(at) + " of " +
                            std::to_string(count)));
        ModelPathMesh wide, narrow, squares;
        ModelPathStrips(recs.data(), count, &wide, &narrow, &squares);
        EXPECT_EQ(wide.indices.size(), 6u * walls);
    }
}

// ---- Overlays of an instance -------------------------------------------------------------------

namespace {

class MdlOverlay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }
    void TearDown() override {
        for (HModel h : m_models)
            HandleClose(h);
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    HModel Make(u32 fileId, const MpModel& model) {
        m_archive.Put(fileId, Str(MpPackModel(model)));
        const float at[3] = {0, 0, 0};
        m_models.push_back(ModelCreateDefault(ArchivePath(fileId).c_str(), at));
        return m_models.back();
    }
    static u32 SubmodelCount(HGrModel model) { return (u32)GrModelFromHandle(model)->m_submodel.size(); }
    static const GrGeosetData& SubmodelData(HGrModel model, u32 i) {
        return static_cast<const CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(model), i))->Data();
    }
    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
    std::vector<HModel> m_models;
};

}  // namespace

// Kinds 0 and 11 close the overlay and make none; kind 7 makes the first bounding cylinder,
// tagged with the file's number; a model without lights has no light overlay.
TEST_F(MdlOverlay, KindsThatBuildNothing) {
    HModel h = Make(0xD01, Prop());
    CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    ModelSetEffectModel(h, MODEL_OVERLAY_CYLINDER);
    ASSERT_NE(m->m_grEffectModel, nullptr);
    EXPECT_EQ(GrModelGetTag(GrModelFromHandle(m->m_grEffectModel)), 0xD0000D01u);
    EXPECT_EQ(SubmodelCount(m->m_grEffectModel), 1u);
    for (u32 kind : {0u, 11u, (u32)MODEL_OVERLAY_LIGHTS}) {
        ModelSetEffectModel(h, MODEL_OVERLAY_CYLINDER2);
        ASSERT_NE(m->m_grEffectModel, nullptr);
        ModelSetEffectModel(h, kind);
        EXPECT_EQ(m->m_grEffectModel, nullptr) << kind;
        EXPECT_EQ(ModelGetEffectModelKind(h), kind);
        EXPECT_FALSE(ModelBuildEffectModel(m, 0));
    }
}

// Solids of the collision stream: a cube group and a wedge group, each a submodel coloured by
// its flags; the prop's own path records break off and end logged, the layers stay.
TEST_F(MdlOverlay, SolidsLayersAndWalls) {
    MpModel prop = Prop();
    SetCollision(&prop, {{{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}}});
    MpBytes solids = MpWords({1, 2});
    const Planes cube = Cube(),
                 wedge = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, -1}, {1, 1, 0, -1}};
    for (const auto& [kind, planes] : {std::pair{1u, cube}, std::pair{0u, wedge}}) {
        MpPutU32(&solids, kind);
        MpPutU32(&solids, (u32)planes.size());
        for (const auto& p : planes)
            for (float c : p)
                MpPutF32(&solids, c);
    }
    prop.chunks[MODEL_CHUNK_PACKED_COLLISION_SOLIDS] = solids;
    MpBytes records = MpWords({2, 3});
    const std::vector<u8> recs =
        Records({{0, 0, 0, 0, 0}, {MODEL_FLAG_COLLISION_END, 0, 10, 0, 0}, {0, 0, 20, 0, 0}});
    records.insert(records.end(), recs.begin(), recs.end());
    prop.chunks[MODEL_CHUNK_PACKED_COLLISION_RECORDS] = records;
    HModel h = Make(0xD02, prop);
    CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));

    ModelSetEffectModel(h, MODEL_OVERLAY_SOLIDS);
    ASSERT_NE(m->m_grEffectModel, nullptr);
    ASSERT_EQ(SubmodelCount(m->m_grEffectModel), 2u);
    EXPECT_EQ(SubmodelData(m->m_grEffectModel, 0).indices.Count(), 36u);  // the cube
    EXPECT_EQ(SubmodelData(m->m_grEffectModel, 1).indices.Count(), 24u);  // the wedge: 3 quads, 2 triangles

    LogCapture log;
    ModelSetEffectModel(h, MODEL_OVERLAY_LAYERS_SOLIDS);
    EXPECT_TRUE(log.Has("Model: collision path broken at record 2 of 3"));
    ASSERT_NE(m->m_grEffectModel, nullptr);
    // The layer, the regular walls (one segment), then the two solids.
    ASSERT_EQ(SubmodelCount(m->m_grEffectModel), 4u);
    EXPECT_EQ(SubmodelData(m->m_grEffectModel, 0).indices.Count(), 3u);
    EXPECT_EQ(SubmodelData(m->m_grEffectModel, 1).indices.Count(), 6u);

    // The parts are kept on the geometry: a second instance shares them.
    const float at[3] = {0, 0, 0};
    HModel second = ModelCreateDefault(ArchivePath(0xD02).c_str(), at);
    m_models.push_back(second);
    ModelSetEffectModel(second, MODEL_OVERLAY_SOLIDS);
    EXPECT_EQ(GrModelGetSubmodelGeometry(GrModelFromHandle(ModelFromHandle(second)->m_grEffectModel), 0),
              GrModelGetSubmodelGeometry(GrModelFromHandle(m->m_grEffectModel), 2));
}

// Whiskers and influence colours follow the geos and pose with the bones; sound rows give a
// box and a cylinder of the default range each.
TEST_F(MdlOverlay, GeoPartsAndSounds) {
    HModel h = Make(0xD03, Prop());
    CModel* m = ModelFromHandle(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    const GrGeosetData& geo = GrGeosetFromHandle(m->m_geom->m_geosets[0])->Data();

    ModelSetEffectModel(h, MODEL_OVERLAY_NORMALS);
    ASSERT_NE(m->m_grEffectModel, nullptr);
    EXPECT_TRUE(m->m_flags & 0x400);
    EXPECT_EQ(SubmodelCount(m->m_grEffectModel), m->m_geom->m_geoCount);
    const GrGeosetData& w = SubmodelData(m->m_grEffectModel, 0);
    const u32 lines = (geo.fvf & GR_FVF_TANGENT) && (geo.fvf & GR_FVF_BITANGENT) ? 3 : 1;
    EXPECT_EQ(w.vertexCount, 2 * lines * geo.vertexCount);
    EXPECT_EQ(w.indices.Count(), 3 * lines * geo.vertexCount);
    EXPECT_EQ(w.indices[0], 0u);
    EXPECT_EQ(w.indices[1], 1u);
    EXPECT_EQ(w.indices[2], 1u);

    ModelSetEffectModel(h, MODEL_OVERLAY_INFLUENCES);
    ASSERT_NE(m->m_grEffectModel, nullptr);
    const GrGeosetData& c = SubmodelData(m->m_grEffectModel, 0);
    EXPECT_EQ(c.vertexCount, geo.vertexCount);
    EXPECT_EQ(c.indices.Count(), geo.indices.Count());
    // Every vertex of a one-transform group is white.
    for (u32 v = 0; v < c.vertexCount; ++v) {
        u32 color;
        std::memcpy(&color, c.vertices.Ptr() + (size_t)c.vertexSize * v + 16, 4);
        u32 group;
        std::memcpy(&group, c.vertices.Ptr() + (size_t)c.vertexSize * v + 12, 4);
        const u32 k = group < geo.groupTransformCount.Count() ? geo.groupTransformCount[group] : 1;
        const u32 expected[] = {0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        ASSERT_LT(k, 5u);
        EXPECT_EQ(color, expected[k]) << v;
    }

    ModelSetEffectModel(h, MODEL_OVERLAY_SOUNDS);
    EXPECT_EQ(m->m_grEffectModel, nullptr);  // the prop has no sounds
    MpModel figure = MpSampleFigure({});
    SetLayered(&figure, {{.layers = {{.op = 7}}}});
    figure.skeleton.sounds[2].a = 5;
    figure.skeleton.sounds[2].b = (u16)-10;
    figure.skeleton.sounds[2].c = 7;
    HModel f = Make(0xD04, figure);
    ModelSetEffectModel(f, MODEL_OVERLAY_SOUNDS);
    CModel* fm = ModelFromHandle(f);
    ASSERT_NE(fm->m_grEffectModel, nullptr);
    ASSERT_EQ(SubmodelCount(fm->m_grEffectModel), 2 * fm->m_skel->m_soundCount);
    // The ambient row's cylinder: radius 1080 about (5, -10), z from -43 to 7.
    bool found = false;
    for (u32 i = 1; i < SubmodelCount(fm->m_grEffectModel); i += 2) {
        const GrGeosetData& cyl = SubmodelData(fm->m_grEffectModel, i);
        float lo = 1e9f, hi = -1e9f, r = 0;
        for (u32 v = 0; v < cyl.vertexCount; ++v) {
            float p[3];
            std::memcpy(p, cyl.vertices.Ptr() + (size_t)cyl.vertexSize * v, 12);
            lo = std::min(lo, p[2]);
            hi = std::max(hi, p[2]);
            r = std::max(r, std::hypot(p[0] - 5.0f, p[1] + 10.0f));
        }
        if (lo == -43.0f && hi == 7.0f) {
            found = true;
            EXPECT_NEAR(r, 1080.0f, 0.01f);
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace MdlOverlayTests
