/*
 * Exercises the model layer of the Gr engine through its handle functions and through the internal
 * CGrModel fields. Each test builds small geosets and fake materials, makes a model from them, and
 * then checks instruction words, matrices, log lines, perf counters or device command words. Data
 * flows from the global transform state into a model through the set-view and set-transform calls,
 * then through the combiner to per-submodel matrices, and through queueing into sort lists and
 * device batches. The fixture owns the fake device, the log capture and the handles passed to
 * Keep. Order matters: a model needs its view before it is queued, and must leave the queue before
 * its view or material changes or it is closed.
 */
#include "Engine/Gr/GrModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrView.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrMaterialFake.h"

namespace GrModelTests {

namespace {

// Ends one of the four record lists in a model's combiner instructions, so even a model with
// nothing to average has four of these words.
constexpr u32 END = 0xFFFFFFFF;

// Matches the vertex format flags given in Groups: a position followed by the number of the group
// that moves the vertex.
struct GroupedVertex {
    GrVec3 p;
    u32 group;
};

// A geoset of one small front-facing triangle per group (the ray comes along +z), with the
// given sources per group.
HGrGeoset Groups(const std::vector<std::vector<u32>>& sources, float z = 0) {
    // Sources are passed on as a length per group plus one flat list: {{0, 1}, {1}} gives counts
    // {2, 1} and flat {0, 1, 1}, with six vertices and six indices.
    std::vector<GroupedVertex> v;
    std::vector<u16> idx;
    std::vector<u32> counts, flat;
    for (u32 g = 0; g < sources.size(); ++g) {
        // The groups' triangles coincide and differ only in group number. The long edge from (-1,
        // 1) to (1, -1) passes through x = y = 0, so a ray along the z axis meets the triangle
        // exactly on that edge.
        for (const GrVec3& p : {GrVec3{-1, -1, z}, GrVec3{-1, 1, z}, GrVec3{1, -1, z}}) {
            idx.push_back((u16)v.size());
            v.push_back({p, g});
        }
        counts.push_back((u32)sources[g].size());
        flat.insert(flat.end(), sources[g].begin(), sources[g].end());
    }
    // The caller owns the returned handle and normally wraps the call in Keep.
    return GrGeosetCreateGrouped((u32)v.size(), GR_FVF_POSITION | GR_FVF_GROUP, v.data(), (u32)idx.size(),
                                 idx.data(), (u32)sources.size(), counts.data(), (u32)flat.size(), flat.data(), 0);
}

// Shared state for the tests. Transforms, the render queue and the bad-transform log count live
// outside the fixture, so they are reset around each test to keep one from affecting the next.
class GrModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrTest::ResetTransforms();
        GrMaterialFake::Install();
        m_texture = GrMaterialFake::TextureCreate(100);
        // Starts with an empty queue and a fresh log allowance; BadTransformsBecomeTheIdentity
        // counts its messages up to a limit and would come out short if earlier ones still
        // counted.
        GrModelQueueRelease(m_device.Id());
        GrModelResetBadTransformLog();
    }
    void TearDown() override {
        // The queue goes first because closing a model that is still queued is fatal. The kept
        // handles follow, and the texture and the fake material system they were built on go last.
        GrModelQueueRelease(m_device.Id());
        for (const void* h : m_handles)
            HandleClose(h);
        HandleClose(m_texture);
        GrMaterialFake::Uninstall();
        GrTest::ResetTransforms();
    }
    // Registers a handle to be closed in TearDown and hands it back, so creation calls can be
    // nested in other calls. A null handle is passed through without being registered.
    template <class H>
    H Keep(H h) {
        if (h)
            m_handles.push_back(h);
        return h;
    }
    // A layer material: load (opaque) or operation 3 (translucent).
    HGrMaterial Material(u32 op = 0, u32 sortOrder = 0) {
        return Keep(GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, sortOrder));
    }
    // Pairs geosets and materials by index, one submodel each. The count comes from the geosets
    // alone, so materials must be at least as long.
    HGrModel Model(const std::vector<HGrGeoset>& geosets, const std::vector<HGrMaterial>& materials) {
        std::vector<const void*> g(geosets.begin(), geosets.end());
        return Keep(GrModelCreate((u32)g.size(), g.data(), materials.data(), nullptr, nullptr));
    }
    // A camera on -z looking at the origin.
    void Camera() {
        // Both matrices are rebuilt from the identity, so a second call gives the same camera. A
        // model takes it over only when GrModelSetView is called afterwards.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 1000.0f, 1.0f, 0);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -50}, {0, 0, 0}, {0, 1, 0});
    }

    GrFake::ScopedDevice m_device;
    HGrTexture m_texture = nullptr;
    std::vector<const void*> m_handles;
    CLogCapture m_log;
};

// Copies the words out, so a result stays valid for comparison after the model rebuilds its own
// array.
std::vector<u32> Instructions(const CGrModel* m) {
    return std::vector<u32>(m->m_instructions.begin(), m->m_instructions.end());
}

// Pins the exact instruction layout. A record is one destination word followed by one word per
// source, and its place among the four lists depends on its source count: four-source records come
// before the first END, two-source records after the second.
TEST_F(GrModelTest, CombinerPartCases) {
    HGrMaterial mat = Material();
    struct Case {
        const char* name;
        std::vector<std::vector<u32>> groups;
        std::vector<u32> instructions;
    };
    // In the second case group 0 averages two transforms, giving the record 0, 0, 1, while group 1
    // uses world transform 1 directly and needs no record. That makes three words plus four ENDs.
    const Case cases[] = {
        {"distinct single sources", {{0}, {1}, {2}}, {END, END, END, END}},
        {"0 and 1 averaged beside 1 alone", {{0, 1}, {1}}, {END, END, 0, 0, 1, END, END}},
        {"four sources", {{0, 1, 2, 3}, {3}}, {0, 0, 3, 2, 1, END, END, END, END}},
    };
    for (const Case& c : cases) {
        HGrGeoset g = Keep(Groups(c.groups));
        const CGrModel* m = GrModelFromHandle(Model({g}, {mat}));
        EXPECT_EQ(Instructions(m), c.instructions) << c.name;
    }
    // World transform 0 used by nothing: a slot past the combined range.
    HGrGeoset g = Keep(Groups({{1}}));
    // The single group takes combined slot 0 for world transform 1, and the unused world transform
    // 0 still gets slot 1, so storing it has somewhere to go.
    const CGrModel* m = GrModelFromHandle(Model({g}, {mat}));
    ASSERT_EQ(m->m_worldToCombined.Count(), 2u);
    EXPECT_EQ(m->m_worldToCombined[0], 1u);
    EXPECT_EQ(m->m_worldToCombined[1], 0u);
    EXPECT_EQ(m->m_combined.Count(), 2u);
}

// Compares the combiner with a straightforward average on 60 random models. The fixed seed makes
// the models the same on each run, so a trial number in a failure message can be found again.
TEST_F(GrModelTest, CombinerMatchesPlainEvaluationOnRandomGraphs) {
    HGrMaterial mat = Material();
    std::mt19937 rng(109);
    for (int trial = 0; trial < 60; ++trial) {
        const u32 worlds = 1 + rng() % 8;
        std::vector<HGrGeoset> geosets;
        std::vector<std::vector<std::vector<u32>>> graph;
        const u32 submodels = 1 + rng() % 3;
        for (u32 s = 0; s < submodels; ++s) {
            std::vector<std::vector<u32>> groups(1 + rng() % 5);
            for (auto& src : groups) {
                src.resize(1 + rng() % 4);
                for (u32& w : src)
                    w = rng() % worlds;
            }
            graph.push_back(groups);
            geosets.push_back(Keep(Groups(groups)));
        }
        CGrModel* m = GrModelFromHandle(Model(geosets, std::vector<HGrMaterial>(submodels, mat)));
        // R + T - 2P + 4 words, P the world transforms that some single-source group uses.
        u32 R = 0, T = 0, W = 0;
        // One set serves all submodels because the combiner works on the whole model: a world
        // transform used alone in two submodels is counted once here.
        std::set<u32> direct;
        for (const auto& groups : graph) {
            for (const auto& src : groups) {
                ++R;
                T += (u32)src.size();
                if (src.size() == 1)
                    direct.insert(src[0]);
                // W is the highest world index in use plus one. The random range may go higher,
                // but the model has no slot for indices that its groups don't mention.
                for (u32 w : src)
                    W = std::max(W, w + 1);
            }
        }
        // Each group costs one word plus one per source, except that the first single-source group
        // of a world transform costs nothing. For {{0, 1}, {1}} that is 2 + 3 - 2 + 4 = 7. A
        // second single-source group on the same transform is not exempt and adds two words.
        EXPECT_EQ(m->m_instructions.Count(), R + T - 2 * (u32)direct.size() + 4) << "trial " << trial;
        std::vector<CGrMatrix> world(W);
        for (CGrMatrix& x : world) {
            for (auto& row : x.m)
                for (float& e : row)
                    e = GrTest::Uniform(rng, -100, 100);
            // Each matrix gets a single flag bit, so the OR expected in an average shows whether a
            // source's flags were lost.
            x.flags = 1u << (rng() % 3);
        }
        // World transforms between the used ones are stored too, which also exercises the slots
        // that no group reads.
        for (u32 w = 0; w < W; ++w)
            GrModelStoreTransform(m, w, world[w]);
        u32 c = 0;
        for (u32 s = 0; s < submodels; ++s) {
            u32 count = 0;
            const CGrMatrix* got = nullptr;
            // Yields one matrix per group of submodel s, in group order, which is why the count
            // must equal the number of groups.
            GrModelGetSubmodelTransforms(m, s, &count, &got);
            ASSERT_EQ(count, graph[s].size());
            for (u32 k = 0; k < count; ++k, ++c) {
                const auto& src = graph[s][k];
                CGrMatrix want = world[src[0]];
                for (u32 j = 1; j < src.size(); ++j) {
                    for (int e = 0; e < 12; ++e)
                        (&want.m[0][0])[e] += (&world[src[j]].m[0][0])[e];
                    want.flags |= world[src[j]].flags;
                }
                // Indexed by source count. Three sources use a rounded reciprocal rather than a
                // division by 3, because the comparison below is bit for bit and the two can
                // differ in the last bit.
                const float scale[] = {1, 1, 0.5f, 0.33333334f, 0.25f};
                if (src.size() > 1)
                    for (int e = 0; e < 12; ++e)
                        (&want.m[0][0])[e] *= scale[src.size()];
                // Compares the flags as well as the twelve floats, with no tolerance, so the order
                // of the additions matters as much as the values.
                EXPECT_EQ(std::memcmp(&want, &got[k], sizeof want), 0) << "trial " << trial << " combined " << c;
            }
        }
    }
}

// Damages an instruction word and checks that reading the transforms reports it and restores the
// original words instead of using an index outside the matrices.
TEST_F(GrModelTest, StaleInstructionsAreLoggedAndRebuilt) {
    HGrGeoset g = Keep(Groups({{0, 1}, {1}}));
    CGrModel* m = GrModelFromHandle(Model({g}, {Material()}));
    const std::vector<u32> good = Instructions(m);
    // The words are END, END, 0, 0, 1, END, END, so index 2 is the destination of the two-source
    // record. 77 is 4d in the hexadecimal dump expected below.
    m->m_instructions[2] = 77;  // past the matrices
    // Reading transforms runs the instructions only when the combined matrices are marked out of
    // date, so the flag is forced on to reach the bad word.
    m->m_combinedDirty = true;
    u32 count = 0;
    const CGrMatrix* t = nullptr;
    GrModelGetSubmodelTransforms(m, 0, &count, &t);
    EXPECT_EQ(m_log.Count("GrCombiner: Invalid combine instruction at 2 of 7 for model 0x0"), 1u);
    EXPECT_EQ(m_log.Count("GrCombiner: All instructions: ffffffff ffffffff 0000004d "), 1u);
    EXPECT_EQ(Instructions(m), good);
    // The rebuild replaces the instructions but leaves the matrices marked out of date, so they
    // are still to be computed.
    EXPECT_TRUE(m->m_combinedDirty);
}

// The x translation of 2000000 lies beyond the limit of a million. Nine attempts leave eight log
// lines, so the message is capped while the replacement by the identity goes on.
TEST_F(GrModelTest, BadTransformsBecomeTheIdentity) {
    HGrGeoset g = Keep(Groups({{0}}));
    HGrModel h = Model({g}, {Material()});
    GrModelSetTag(h, 0xAB);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {2000000, 0, 0});
    for (int i = 0; i < 9; ++i)
        GrModelSetTransform(h, 0);
    CGrMatrix out;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(h), 0, &out));
    EXPECT_EQ(std::memcmp(&out, &GR_MATRIX_IDENTITY, sizeof out), 0);
    EXPECT_EQ(m_log.Count("Bad transform (index 0) set on model 0xab."), 8u);
    // A good one is stored as it is.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {999999, 0, 0});
    GrModelSetTransform(h, 0);
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(h), 0, &out));
    // Translations sit in the fourth column, so m[0][3] is x. 999999 is just inside the limit and
    // must come back unchanged.
    EXPECT_EQ(out.m[0][3], 999999.0f);
    CGrMatrix shear = GR_MATRIX_IDENTITY;
    shear.flags = GR_MATRIX_SHEAR;
    // A shear flag is treated as a caller's error and stops the program, unlike a bad value, which
    // is replaced. The death check runs in a child process, so the model here is untouched.
    EXPECT_DEATH(GrModelStoreTransform(GrModelFromHandle(h), 0, shear), "GR_MATRIX_SHEAR");
}

// A block of transforms is checked one matrix at a time: each bad one (a row whose length is not
// finite, a translation at a million or beyond, either sign) becomes the identity and is logged
// by its own index, and its neighbours are stored as they are.
TEST_F(GrModelTest, BadTransformsInABlockBecomeTheIdentity) {
    // Six groups with one source each give the model six world transforms, one for each matrix in
    // the block.
    HGrGeoset g = Keep(Groups({{0}, {1}, {2}, {3}, {4}, {5}}));
    HGrModel h = Model({g}, {Material()});
    GrModelSetTag(h, 0xCD);
    CGrMatrix block[6];
    for (u32 i = 0; i < 6; ++i) {
        block[i] = GR_MATRIX_IDENTITY;
        block[i].m[0][3] = 10.0f * (float)(i + 1);
        block[i].m[2][3] = -999999.0f;  // within a million
    }
    block[1].m[1][2] = INFINITY;
    block[2].m[2][0] = NAN;
    // Exactly a million in size is already refused; the limit itself is outside the accepted
    // range.
    block[3].m[1][3] = -1000000.0f;
    // The entry is finite, but its square is about 9e38, above the largest float of about 3.4e38,
    // so the row's length becomes infinite.
    block[4].m[0][1] = 3e19f;  // its square overflows
    GrModelSetTransforms(h, 0, 6, block);
    for (u32 i = 0; i < 6; ++i) {
        CGrMatrix out;
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(h), i, &out));
        // Entries 0 and 5 are good and surround the bad ones, which shows that a replacement does
        // not spill over to either side.
        const bool bad = i >= 1 && i <= 4;
        EXPECT_EQ(std::memcmp(&out, bad ? &GR_MATRIX_IDENTITY : &block[i], sizeof out), 0) << i;
        EXPECT_EQ(m_log.Count("Bad transform (index " + std::to_string(i) + ") set on model 0xcd."), bad ? 1u : 0u)
            << i;
    }
}

// Follows four submodels through the queue, of which one survives: 1 is hidden, 2 belongs to the
// late pass and 3 lies at z = -1000, behind the eye at z = -50.
TEST_F(GrModelTest, QueueCullsFiltersAndCounts) {
    Camera();
    HGrMaterial opaque = Material(), late = Material(3, 16);
    HGrGeoset g = Keep(Groups({{0}})), behind = Keep(Groups({{0}}, -1000));
    HGrModel h = Model({g, g, g, behind}, {opaque, opaque, late, opaque});
    // Culling uses the view held by the model, so it has to be set before queueing and cannot be
    // replaced while the model is queued.
    GrModelSetView(h);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(h, 0);
    GrModelSetSubmodelVisible(h, 1, 0);
    CGrModel* m = GrModelFromHandle(h);
    ASSERT_EQ(m->m_submodel[2].rec.sortOrder, 16u);
    GrSortLists lists;
    // The counters add up over the frame, so the test compares differences from these readings
    // rather than absolute values.
    const u32 before = GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT_FRAME);
    const u32 trianglesBefore = GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT_FRAME);
    GrModelQueueForRender(m_device.Id(), m, 0xFFFFFFFF, 0, lists);
    u32 total = 0;
    for (const auto& list : lists)
        total += list.Count();
    const u32 expected = 1;  // invisible, late and behind the eye: out
    EXPECT_EQ(total, expected);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT_FRAME) - before, expected);
    // The geosets have one triangle each, so the triangle count equals the number of submodels
    // queued.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT_FRAME) - trianglesBefore, expected);
    // Lists are indexed by the material's sort order. The late submodel would have gone into list
    // 16, which stays empty without the late flag.
    EXPECT_EQ(lists[16].Count(), 0u);
    for (const auto& list : lists) {
        for (const GrSubmodelRecord* r : list) {
            EXPECT_GE(r->depth, 0.0f);
            EXPECT_EQ(r->viewId, m->m_frustum->GetId());
            EXPECT_NE(r->submodel, 1u);  // invisible
        }
    }
    {
        GrSortLists lateLists;
        // With the late flag the choice is reversed: the sort order 16 submodel is queued and the
        // ordinary ones are left out.
        GrModelQueueForRender(m_device.Id(), m, 0xFFFFFFFF, GR_RENDER_LATE, lateLists);
        u32 n = 0;
        for (const auto& list : lateLists)
            n += list.Count();
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(lateLists[16].Count(), 1u);
    }
    // The group filter: the model stays queued but adds nothing.
    GrModelSetSortGroup(h, 3);
    GrSortLists none;
    // The mask has one bit per sort group. Clearing bit 3 shuts out the group the model was just
    // given, although its view and submodels are unchanged.
    GrModelQueueForRender(m_device.Id(), m, ~(1u << 3), 0, none);
    for (const auto& list : none)
        EXPECT_EQ(list.Count(), 0u);
    EXPECT_GE(m->m_renderRefCount, 2u);
    // Setters that change what the device reads are refused while queued.
    EXPECT_DEATH(GrModelSetMaterial(h, 0, opaque), "m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetView(h), "m_renderRefCount == 0");
    GrModelQueueRelease(m_device.Id());
    GrModelQueueRelease(m_device.Id());
    EXPECT_EQ(m->m_renderRefCount, 0u);
    // The same call that died above succeeds here, because the release has brought the count back
    // to zero.
    GrModelSetMaterial(h, 0, opaque);
}

// A sphere around the eye has a negative depth from the view's cull test; a material still
// waiting for its textures and a geoset without triangles give nothing to draw.
TEST_F(GrModelTest, QueueClampsDepthsAndSkipsWhatCannotBeDrawn) {
    Camera();
    // The triangle lies in the plane z = -50, where the camera's eye is, and spreads 500 units
    // around it, so its bounding sphere encloses the eye.
    const GrVec3 around[3] = {{-500, -500, -50}, {-500, 500, -50}, {500, -500, -50}};
    const u16 one[3] = {0, 1, 2};
    HGrGeoset aroundEye = Keep(GrGeosetCreate(3, GR_FVF_POSITION, around, 3, one, 0));
    HGrGeoset noTriangles = Keep(GrGeosetCreate(3, GR_FVF_POSITION, around, 0, nullptr, 0));
    HGrGeoset g = Keep(Groups({{0}}));
    // The last argument leaves the texture unloaded. Together with the wait flag on the material
    // below, this makes submodel 1 undrawable.
    HGrTexture loading = GrMaterialFake::TextureCreate(101, 0, false);
    const u32 op = 0;
    HGrMaterial waiting =
        Keep(GrMaterialCreate(1, &loading, &op, nullptr, nullptr, nullptr, GR_MATFLAG_WAIT_TEXTURES, 0));
    HGrMaterial opaque = Material();
    // Submodels 0 and 3 can be drawn, 1 waits for its texture and 2 has no indices.
    HGrModel h = Model({aroundEye, g, noTriangles, g}, {opaque, waiting, opaque, opaque});
    GrModelSetView(h);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(h, 0);
    CGrModel* m = GrModelFromHandle(h);
    ASSERT_FALSE(GrMaterialIsDrawable(m->m_submodel[1].material));

    const u32 examined = GrPerfGetCounter(GR_COUNTER_SUBMODELS, GR_PERIOD_CURRENT_FRAME);
    const u32 queued = GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT_FRAME);
    const u32 transforms = GrPerfGetCounter(GR_COUNTER_MODEL_TRANSFORMS, GR_PERIOD_CURRENT_FRAME);
    GrSortLists lists;
    GrModelQueueForRender(m_device.Id(), m, 0xFFFFFFFF, 0, lists);
    std::vector<u32> drawn;
    for (const auto& list : lists)
        for (const GrSubmodelRecord* r : list)
            drawn.push_back(r->submodel);
    EXPECT_EQ(drawn, (std::vector<u32>{0, 3}));

    // The view's own depth of the sphere around the eye is below 0; the queue records 0.
    u32 viewId = 0, occluderCount = 0;
    const GrPlane *planes = nullptr, *occluders = nullptr;
    float depthLimit = 0, raw = 0;
    // Fetches the planes and occluders the model's view uses for culling, so the visibility test
    // can be repeated by hand to see the depth before it is clamped.
    GrViewGetCullData(m->m_frustum, &viewId, &planes, &depthLimit, &occluderCount, &occluders);
    ASSERT_TRUE(m->m_submodel[0].rec.bound.IsVisible(planes, depthLimit, occluderCount, occluders, &raw));
    EXPECT_LT(raw, 0.0f);
    EXPECT_EQ(m->m_submodel[0].rec.depth, 0.0f);
    EXPECT_GT(m->m_submodel[3].rec.depth, 0.0f);

    // Examined: the visible submodels with a drawable material (0, 2, 3); queued: 0 and 3; one
    // world transform and no texture transforms.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_SUBMODELS, GR_PERIOD_CURRENT_FRAME) - examined, 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT_FRAME) - queued, 2u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODEL_TRANSFORMS, GR_PERIOD_CURRENT_FRAME) - transforms, 1u);
    GrModelQueueRelease(m_device.Id());
    // This texture was not passed to Keep, so TearDown would not close it.
    HandleClose(loading);
}

// The models are created inside the death statements, so they exist only in the child process and
// the fixture never has to close them. The preprocessor splits macro arguments at commas outside
// parentheses, even within braces, so each declaration there stands alone.
TEST_F(GrModelTest, ClosingAQueuedOrCachedModelIsFatal) {
    Camera();
    HGrGeoset g = Keep(Groups({{0}}));
    HGrMaterial mat = Material();
    EXPECT_DEATH(
        {
            const void* geometry = g;
            HGrModel h = GrModelCreate(1, &geometry, &mat, nullptr, nullptr);
            GrModelSetView(h);
            GrSortLists lists;
            GrModelQueueForRender(m_device.Id(), GrModelFromHandle(h), 0xFFFFFFFF, 0, lists);
            HandleClose(h);
        },
        "Model closed while in render queue");
    EXPECT_DEATH(
        {
            const void* geometry = g;
            HGrModel h = GrModelCreate(1, &geometry, &mat, nullptr, nullptr);
            GrModelAddCacheRefs(1, &h);
            HandleClose(h);
        },
        "Model closed while cached");
}

// Walks through the setters on one model with two submodels that share a geoset and a material, so
// an effect on the wrong submodel shows up.
TEST_F(GrModelTest, SettersAndQueries) {
    HGrGeoset g = Keep(Groups({{0}}));
    HGrMaterial mat = Material();
    const void* geometry[2] = {g, g};
    const HGrMaterial mats[2] = {mat, mat};
    HGrModel h = Keep(GrModelCreate(2, geometry, mats, nullptr, nullptr));
    CGrModel* m = GrModelFromHandle(h);
    EXPECT_EQ(m->m_submodel[0].visible, 1u);
    EXPECT_EQ(m->m_submodel[1].rec.color, 0xFFFFFFFFu);

    GrModelSetSubmodelColor(h, 1, 0x123456);
    // Opacity replaces the top byte of each submodel's colour and keeps the rest. Both the 00 of
    // 0x00123456 and the FF of the default white become 80, which multiplying would not give.
    GrModelSetOpacity(h, 0x80);
    EXPECT_EQ(m->m_submodel[1].rec.color, 0x80123456u);
    EXPECT_EQ(m->m_submodel[0].rec.color, 0x80FFFFFFu);

    // Texture transform 5 grows the list with zeroed entries.
    while (m->m_texture.Count() < 2)
        GrModelSetTextureTransform(h, m->m_texture.Count());
    // The loop leaves at least two entries. Setting index 5 then fills the gap up to 4 with zeros,
    // not identities, and the count becomes 5 + 1 = 6.
    const u32 had = m->m_texture.Count();
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(h, 5);
    ASSERT_EQ(m->m_texture.Count(), 6u);
    for (u32 i = had; i < 5; ++i)
        EXPECT_EQ(m->m_texture[i].m[0][0], 0.0f) << i;
    EXPECT_EQ(m->m_texture[5].m[0][0], 1.0f);

    // Constants: keys 7, 3, 7 leave two entries, 3 first, 7 with the second values.
    const u32 a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 9, 9, 9};
    GrModelSetConstant(h, 0, 7, a);
    GrModelSetConstant(h, 0, 3, c);
    GrModelSetConstant(h, 0, 7, b);
    // Entries are kept sorted by key, and setting a key again overwrites its value in place rather
    // than adding an entry.
    const TArray<GrModelConstant>& k = m->m_submodel[0].constants;
    ASSERT_EQ(k.Count(), 2u);
    EXPECT_EQ(k[0].key, 3u);
    EXPECT_EQ(k[1].key, 7u);
    EXPECT_EQ(k[1].value[0], 5u);

    // A second view releases the first.
    Camera();
    GrModelSetView(h);
    // A plain pointer that takes no reference of its own, so the counts read here are those of the
    // other holders.
    CGrView* first = m->m_frustum;
    const i32 refs = first->GetRefCount();
    // Moves the camera between the two calls, so the second one yields a different view and the
    // model has to let go of the first.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 0, 0});
    GrModelSetView(h);
    EXPECT_NE(m->m_frustum, first);
    EXPECT_EQ(first->GetRefCount(), refs - 1);

    GrModelSetTag(h, HandleKey("frme"));
    EXPECT_EQ(GrModelGetTagById(m->GetId()), HandleKey("frme"));
    EXPECT_EQ(GrModelGetSubmodelGeometry(m, 1), GrGeosetFromHandle(g));
}

// The farther geoset is submodel 0, so returning 5 shows that the nearest hit wins over the first
// one found.
TEST_F(GrModelTest, RayIntersection) {
    HGrGeoset near = Keep(Groups({{0}}, 5)), far = Keep(Groups({{0}}, 9));
    HGrModel h = Model({far, near}, {Material(), Material(3)});
    CGrModel* m = GrModelFromHandle(h);
    ASSERT_TRUE(m->m_submodel[1].rec.shaderFlags & GR_SHADER_TRANSLUCENT);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(h, 0);
    struct Case {
        const char* name;
        GrVec3 dir;
        float length;
        u32 flags;
        bool hit;
        float distance;
    };
    // A length of 0 means no limit, while 3 ends before the triangle at 5 and 7 reaches past it.
    // On a miss the distance keeps the 1e30 it started with. A direction of length 0.9 is refused
    // and logged, although it points at the triangles.
    const Case cases[] = {
        {"nearest submodel", {0, 0, 1}, 0, 0, true, 5},
        {"translucent skipped", {0, 0, 1}, 0, GR_MODEL_RAY_OPAQUE_ONLY, true, 9},
        {"segment too short", {0, 0, 1}, 3, 0, false, 1e30f},
        {"segment long enough", {0, 0, 1}, 7, 0, true, 5},
        {"not a unit direction", {0, 0, 0.9f}, 0, 0, false, 1e30f},
    };
    for (const Case& c : cases) {
        float d = 1e30f;
        EXPECT_EQ(GrModelIntersectRay(h, {0, 0, 0}, c.dir, c.length, &d, c.flags), c.hit) << c.name;
        EXPECT_FLOAT_EQ(d, c.distance) << c.name;
    }
    EXPECT_EQ(m_log.Count("(0, 0, 0.9) magnitude 0.9"), 1u);
}

// Checks what a copy shares and what it gets for itself: the geoset is the same object with more
// references, while the model id and the second light zone are new.
TEST_F(GrModelTest, DuplicateSharesGeometryAndClonesTheSecondZone) {
    HGrGeoset g = Keep(Groups({{0}}));
    HGrModel h = Model({g}, {Material()});
    CGrModel* m = GrModelFromHandle(h);
    // Static because the callback is passed as a plain function pointer, so its lambda cannot
    // capture anything and could not reach an ordinary local.
    static CHandleObject* s_copy = nullptr;
    class Zone : public CHandleObject {};
    Zone* zone = new Zone;
    // Supplies the reference for the model field, which is written directly here without a setter;
    // the test does not drop it itself.
    zone->IncRef();
    m->m_lightZone2 = zone;
    GrFake::SetModuleProc(&GrModuleProcs::lightZoneDuplicate, [](CHandleObject*) -> CHandleObject* {
        s_copy = new Zone;
        s_copy->IncRef();
        return s_copy;
    });
    const i32 geosetRefs = GrGeosetFromHandle(g)->GetRefCount();
    HGrModel d = Keep(GrModelDuplicate(h));
    CGrModel* copy = GrModelFromHandle(d);
    EXPECT_NE(copy->GetId(), m->GetId());
    EXPECT_EQ(copy->m_submodel[0].geoset, m->m_submodel[0].geoset);
    // The record inside the submodel carries a model id as well, and it must name the copy, or
    // queued work would refer to the source model.
    EXPECT_EQ(copy->m_submodel[0].rec.modelId, copy->GetId());
    // Duplicating a model with one submodel adds two references to the geoset, not one.
    EXPECT_EQ(GrGeosetFromHandle(g)->GetRefCount(), geosetRefs + 2);
    EXPECT_EQ(copy->m_lightZone2, s_copy);
    EXPECT_NE(copy->m_lightZone2, zone);
    GrFake::SetModuleProc(&GrModuleProcs::lightZoneDuplicate, nullptr);
}

TEST_F(GrModelTest, MaterialAndGeometryChangesMakeDevicesRebuild) {
    HGrGeoset g = Keep(Groups({{0}})), other = Keep(Groups({{0, 1}}));
    HGrModel h = Model({g}, {Material()});
    CGrModel* m = GrModelFromHandle(h);
    // Counts destroy commands for this model in device queue 0 by trying each word as the start of
    // a command: size, command, object type, id. The queue is not cleared in between, so the count
    // accumulates from 1 to 2.
    auto destroyCount = [&] {
        const std::vector<u32> w = GrFake::DeviceQueueWords(m_device.Get(), 0);
        u32 n = 0;
        for (size_t i = 0; i + 3 < w.size(); ++i)
            n += w[i + 1] == GR_CMD_DESTROY_OBJECT && w[i + 2] == GR_ID_MODEL && w[i + 3] == m->GetId();
        return n;
    };
    // Records the model's id as known to the device, which the test does before each change that
    // should send a destroy command.
    DdiIdTrack(m_device.Id(), GR_ID_MODEL, m->GetId());
    GrModelSetMaterial(h, 0, Material(3));
    EXPECT_EQ(destroyCount(), 1u);
    DdiIdTrack(m_device.Id(), GR_ID_MODEL, m->GetId());
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 2, 3});
    GrModelSetTransform(h, 0);
    // The new geoset averages world transforms 0 and 1, so the combiner has to be rebuilt with a
    // second slot while the translation already stored for transform 0 is carried over.
    GrModelSetGeometry(h, 0, other);
    EXPECT_EQ(destroyCount(), 2u);
    // The world transform survives the rebuild; the new geometry has two.
    EXPECT_EQ(m->m_worldToCombined.Count(), 2u);
    CGrMatrix out;
    ASSERT_TRUE(GrModelGetWorldTransform(m, 0, &out));
    EXPECT_EQ(out.m[1][3], 2.0f);
}

TEST_F(GrModelTest, DeviceDrawsQueuedModelsAsBatches) {
    // The device reaches model code through the module's procedure table, so the real queue and
    // release functions are plugged in here and taken out again at the end.
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, GrModelQueueForRender);
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, GrModelQueueRelease);
    Camera();
    HGrGeoset g = Keep(Groups({{0}}));
    HGrModel h = Model({g, g}, {Material(), Material()});
    GrModelSetView(h);
    GrModelSetSubmodelColor(h, 1, 0x80402010);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(h, 0);
    CGrModel* m = GrModelFromHandle(h);
    // A reference, not a copy: its shader and collage ids are read after rendering, when the queue
    // has processed the record.
    const GrSubmodelRecord& r = m->m_submodel[0].rec;
    GrFake::DeviceClearQueues(m_device.Get());
    const void* models[1] = {h};
    GrDeviceRenderModels(m_device.Get(), 1, models, 0);
    EXPECT_EQ(m->m_renderRefCount, 1u);
    const std::vector<u32> w = GrFake::DeviceQueueWords(m_device.Get(), 2);
    // One batch: its header, one shader, one collage (the two submodels share their material),
    // then a draw per submodel in order.
    ASSERT_EQ(w.size(), (16 + 16 + 16 + 2 * 52) / 4u);
    EXPECT_EQ(w[0], 16u);
    EXPECT_EQ(w[1], 21u);
    EXPECT_EQ(w[3], 152u);
    EXPECT_EQ((std::vector<u32>{w[4], w[5], w[6]}), (std::vector<u32>{16, 25, r.shaderId}));
    EXPECT_EQ((std::vector<u32>{w[8], w[9], w[10]}), (std::vector<u32>{16, 22, r.collageId}));
    for (u32 k = 0; k < 2; ++k) {
        // Draws start after three commands of 4 words each and take 13 words apiece, so the second
        // begins at word 25.
        const u32* d = &w[12 + 13 * k];
        EXPECT_EQ(d[0], 52u);
        EXPECT_EQ(d[1], 24u);
        EXPECT_EQ(d[2], m->GetId());
        EXPECT_EQ(d[3], k);
        EXPECT_EQ(d[4], GrGeosetFromHandle(g)->GetId());
        EXPECT_EQ(d[5], m->m_frustum->GetId());
        EXPECT_EQ(d[7], k ? 0x80402010u : 0xFFFFFFFFu);
    }
    // The device's flush releases the queue, and the model may change again.
    GrDeviceEndFrame(m_device.Get());
    EXPECT_EQ(m->m_renderRefCount, 0u);
    // Setting the view is fatal while the model is queued, so getting through this call confirms
    // the release.
    GrModelSetView(h);
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, nullptr);
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, nullptr);
}

// Merges two geosets with one group each into a single submodel, applying each geoset's own
// position and texture rows to its vertices.
TEST_F(GrModelTest, CreateTransformedMergesGeosets) {
    HGrGeoset a = Keep(Groups({{0}})), b = Keep(Groups({{0}}));
    const HGrGeoset both[2] = {a, b};
    // Each geoset takes four numbers per axis, three factors and an offset, so the first moves by
    // 10 in x and the second by 20. The texture rows below take three each, two factors and an
    // offset.
    const float x[8] = {1, 0, 0, 10, 1, 0, 0, 20}, y[8] = {0, 1, 0, 0, 0, 1, 0, 0}, z[8] = {0, 0, 1, 0, 0, 0, 1, 0};
    const float u[6] = {1, 0, 0.25f, 1, 0, 0.5f}, v[6] = {0, 1, 0.75f, 0, 1, 0.125f};
    // Mode 1 for set 0: generated from the texture rows' offsets.
    HGrModel h = Keep(GrModelCreateTransformed(2, both, Material(), x, y, z, u, v, 0x1));
    ASSERT_TRUE(h);
    const CGrModel* m = GrModelFromHandle(h);
    ASSERT_EQ(m->m_submodel.size(), 1u);
    const GrGeosetData& d = m->m_submodel[0].geoset->Data();
    EXPECT_EQ(d.vertexCount, 6u);
    // The second geoset's indices 0, 1, 2 become 3, 4, 5, because its vertices follow the three of
    // the first.
    EXPECT_EQ(std::vector<u16>(d.indices.begin(), d.indices.end()), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(d.fvf & GR_FVF_NORMAL);
    ASSERT_GE(GR_FVF_TEXCOORD_COUNT(d.fvf), 1u);
    // Texture coordinates sit at the end of the vertex at 8 bytes a set, so counting back from the
    // vertex size finds set 0 whatever comes before it.
    const u32 tex = d.vertexSize - 8 * GR_FVF_TEXCOORD_COUNT(d.fvf);
    // Reads a float out of the raw vertex bytes; memcpy avoids assumptions about alignment and
    // type.
    auto at = [&](u32 vertex, u32 offset) {
        float f;
        std::memcpy(&f, d.vertices.Ptr() + vertex * d.vertexSize + offset, sizeof f);
        return f;
    };
    EXPECT_EQ(at(0, 0), 9.0f);   // -1 moved by 10
    EXPECT_EQ(at(3, 0), 19.0f);  // -1 moved by 20
    EXPECT_EQ(at(0, tex), 0.25f);
    EXPECT_EQ(at(0, tex + 4), 0.75f);
    // Vertex 4 comes from the second geoset, so it carries the offsets 0.5 and 0.125 from the
    // second half of the texture rows.
    EXPECT_EQ(at(4, tex), 0.5f);
    EXPECT_EQ(at(4, tex + 4), 0.125f);
    // Only geosets of one group merge.
    HGrGeoset two = Keep(Groups({{0}, {0}}));
    HGrMaterial mat = Material();
    EXPECT_DEATH(GrModelCreateTransformed(1, &two, mat, x, y, z, u, v, 0), "IGrGeosetGetGroupCount");
}

}  // namespace

}  // namespace GrModelTests
