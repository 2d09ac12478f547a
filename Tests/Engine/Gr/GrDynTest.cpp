/*
 * These tests drive dynamic vertex sets from creation through lock, fill and unlock to drawing,
 * and check counts, bounds, group tables and fatal misuse. Most of them work through the handle
 * functions and use Set to reach the object behind a handle. The last test renders a frame with a
 * fake device: its model hook queues a record naming the set, and PlayDynasetDraws answers the
 * recorded batch by calling the engine's callback table. What that playback receives is left in
 * s_drawn, so the test must reset it before rendering and read it only after the flush.
 */
#include "Engine/Gr/GrDyn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrView.h"
#include "Tests/Engine/Gr/GrModelUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace GrDynTests {

namespace {

// A set of groups built from the base's constructor.
class CTestSet : public CIGrDynamicSet {
public:
    using CIGrDynamicSet::CIGrDynamicSet;
    // These overrides do as little as possible, so that the tests of this class exercise only the
    // group and bounds code of the base.
    u32 GetVertexFvf() override { return GR_FVF_POSITION; }
    void OutputVertices(u32, void*, u32, u32, u16*, const CGrMatrix*, u32, const CGrMatrix*, u32*, u32) override {}
    u32 GetVertexCount() override { return 0; }
};

CIGrDynamicSet* Set(HGrDynaset h) {
    return GrDynamicSetFromHandle(h);
}

TEST(GrDynaset, StartsEmptyAndKeepsItsAllocation) {
    HGrDynaset h = GrDynasetCreate(0x109, 0);
    CIGrDynamicSet* set = Set(h);
    EXPECT_EQ(set->GetType(), (u32)GR_ID_DYNAMIC);
    EXPECT_EQ(GrDynGetFormat(set->GetId()), 0x109u);
    EXPECT_EQ(DdiDynamicGetVertexCount(set->GetId()), 0u);
    EXPECT_EQ(DdiDynamicGetIndexCount(set->GetId()), 0u);
    // Both start values are markers: 7 must be overwritten with 0 even for a draw of zero
    // vertices, while 0xCD must survive because nothing may be written to the buffer.
    u32 transformed = 7;
    u8 guard = 0xCD;
    set->OutputVertices(0, &guard, 0x109, 0, nullptr, nullptr, 0, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 0u);
    EXPECT_EQ(guard, 0xCD);

    // 100 vertices, then 10: the allocation of 100 stays, 10 are reported.
    GrDynasetLockVertices(h, 100);
    GrDynasetUnlockVertices(h, {0, 0, 0}, {1, 1, 1});
    const u32 alloc = GrDynasetGetVertexAlloc(h);
    EXPECT_GE(alloc, 100u * 24);
    GrDynasetLockVertices(h, 10);
    GrDynasetUnlockVertices(h, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(GrDynasetGetVertexAlloc(h), alloc);
    EXPECT_EQ(set->GetVertexCount(), 10u);

    // Indices may be locked while the vertices are; a set of 0 indices leaves none.
    GrDynasetLockVertices(h, 3);
    u16* idx = GrDynasetLockIndices(h, 6);
    for (u16 i = 0; i < 6; ++i)
        idx[i] = i;
    GrDynasetUnlockIndices(h);
    GrDynasetUnlockVertices(h, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(set->GetIndexCount(), 6u);
    GrDynasetSetIndices(h, 0, nullptr);
    EXPECT_EQ(set->GetIndexCount(), 0u);
    const u16 three[3] = {2, 1, 0};
    GrDynasetSetIndices(h, 3, three);
    EXPECT_EQ(set->GetIndexCount(), 3u);
    HandleClose(h);
}

TEST(GrDynaset, BoundsOutsideTheLimitOrNaNClearTheBound) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        GrVec3 min, max;
        bool kept;
    } cases[] = {
        {"inside", {-1e6f, -2, -3}, {4, 5, 1e6f}, true},
        {"min.z -2,000,000", {0, 0, -2e6f}, {1, 1, 1}, false},
        {"max.x above", {0, 0, 0}, {1.5e6f, 1, 1}, false},
        {"NaN min", {nan, 0, 0}, {1, 1, 1}, false},
        {"NaN max", {0, 0, 0}, {1, nan, 1}, false},
    };
    for (const Case& c : cases) {
        // The first lock and unlock gives the set a real bound centred on 1, so a zero bound after
        // the second unlock proves that it was cleared and not merely left as created.
        GrDynasetLockVertices(h, 1);
        GrDynasetUnlockVertices(h, {0, 0, 0}, {2, 2, 2});
        GrDynasetLockVertices(h, 1);
        GrDynasetUnlockVertices(h, c.min, c.max);
        const CGrBound& b = Set(h)->GetBound();
        if (c.kept) {
            // For the kept case the x centre is (-1,000,000 + 4) / 2 = -499,998, which also shows
            // that a coordinate of exactly one million is still accepted.
            EXPECT_FLOAT_EQ(b.m_center.x, (c.min.x + c.max.x) / 2) << c.what;
            EXPECT_FLOAT_EQ(b.m_center.z, (c.min.z + c.max.z) / 2) << c.what;
            EXPECT_GT(b.m_sphereRadius, 0) << c.what;
        } else {
            EXPECT_EQ(b.m_sphereRadius, 0.0f) << c.what;
            EXPECT_EQ(b.m_center.x, 0.0f) << c.what;
            EXPECT_EQ(b.m_boxExtent.y, 0.0f) << c.what;
        }
    }
    HandleClose(h);
}

TEST(GrDynaset, Groups) {
    // With no counts, each group gets one transform, and indices not supplied are filled with 0,
    // so {5, 1} for three groups becomes {5, 1, 0}. A group count of 0 yields one group. The
    // transform count is the highest index plus one: {4, 0, 7} gives 8.
    struct Case {
        u32 groupCount;
        std::vector<u32> counts;
        u32 indexCount;
        std::vector<u32> indices;
        u32 groups, transformCount;
        std::vector<u32> wantCounts, wantIndices;
    } cases[] = {
        {3, {}, 0, {}, 3, 1, {1, 1, 1}, {0, 0, 0}},
        {0, {}, 0, {}, 1, 1, {1}, {0}},
        {2, {1, 2}, 3, {4, 0, 7}, 2, 8, {1, 2}, {4, 0, 7}},
        {3, {}, 2, {5, 1}, 3, 6, {1, 1, 1}, {5, 1, 0}},
    };
    for (const Case& c : cases) {
        CTestSet* set = new CTestSet(c.groupCount, c.counts.empty() ? nullptr : c.counts.data(), c.indexCount,
                                     c.indices.empty() ? nullptr : c.indices.data());
        set->IncRef();
        EXPECT_EQ(set->GetGroupCount(), c.groups);
        EXPECT_EQ(set->GetTransformCount(), c.transformCount);
        const u32 *counts, *indices;
        set->GetGroupTransforms(&counts, &indices);
        EXPECT_EQ(std::vector<u32>(counts, counts + c.groups), c.wantCounts);
        // The index table is flat, with the groups' entries one after another, so its length is
        // the sum of the counts: {1, 2} has three entries.
        EXPECT_EQ(std::vector<u32>(indices, indices + c.wantIndices.size()), c.wantIndices);
        // The box from 0 to 2 has its centre at 1, and every group is expected to report it.
        set->UpdateBounds({0, 0, 0}, {2, 2, 2});
        std::vector<CGrBound> bounds(c.groups);
        set->GetGroupBounds(bounds.data());
        for (const CGrBound& b : bounds)
            EXPECT_EQ(b.m_center.x, 1.0f);
        set->DecRef();
    }
    // One group of a given transform.
    CTestSet* one = new CTestSet(4u);
    one->IncRef();
    EXPECT_EQ(one->GetTransformCount(), 5u);
    one->DecRef();
}

TEST(GrDynasetDeathTest, MisuseIsFatal) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    GrDynasetLockVertices(h, 1);
    // A death test runs its statement in a child process, so the set here stays locked once and
    // the unlock that follows is still valid.
    EXPECT_DEATH(GrDynasetLockVertices(h, 1), "m_verticesLocked");
    GrDynasetUnlockVertices(h, {0, 0, 0}, {0, 0, 0});
    EXPECT_DEATH(GrDynasetUnlockVertices(h, {0, 0, 0}, {0, 0, 0}), "m_verticesLocked");
    EXPECT_DEATH(GrDynasetUnlockIndices(h), "m_indicesLocked");
    u32 transformed;
    u8 buffer[12];
    // The set holds one vertex of format 0x1. This call has the right count and a wrong format,
    // the next one the right format and a wrong count, so each reaches its own check.
    EXPECT_DEATH(Set(h)->OutputVertices(1, buffer, 0x5, 0, nullptr, nullptr, 0, nullptr, &transformed, 0),
                 "vertexFvf == m_vertexFvf");
    EXPECT_DEATH(Set(h)->OutputVertices(2, buffer, 0x1, 0, nullptr, nullptr, 0, nullptr, &transformed, 0),
                 "vertexCount == m_vertexCount");
    HandleClose(h);
}

// What a back end does with a dynaset draw: asks the format and the vertex count through
// slots 10 and 12, the index count through 11, then has slot 13 fill its buffers.
struct Drawn {
    u32 draws = 0;
    u32 fvf = 0, transformed = 9;
    std::vector<u8> vertices;
    std::vector<u16> indices;
};
// These are globals because the playback function and the captureless hooks have no other way to
// share state with the test.
Drawn s_drawn;
GrSubmodelRecord s_queued;

// A batch holds its end offset at byte 12 and its inner records from byte 16. Each inner record
// begins with its own size, which is the step to the next one, so a size of 0 would never let the
// loop end.
void PlayDynasetDraws(u32, const u8* rec) {
    auto word = [](const u8* p, u32 at) {
        u32 v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    if (word(rec, 4) != DDI_CMD_DRAW_BATCH)
        return;
    const GrDdiCallbacks* cb = GrRecorder::Callbacks();
    for (u32 o = 16; o < word(rec, 12); o += word(rec, o)) {
        const u8* inner = rec + o;
        if (word(inner, 4) != DDI_CMD_DRAW_DYNASET)
            continue;
        const u32 model = word(inner, 8), submodel = word(inner, 12), id = word(inner, 16), view = word(inner, 20);
        const u32 fvf = GrDdiCallbackAs<u32 (*)(u32)>(cb, 10)(id);
        const u32 vertexCount = GrDdiCallbackAs<u32 (*)(u32)>(cb, 12)(id);
        // The buffer is sized from the callbacks' answers, not from the test's own data: 3
        // vertices of 32 bytes give 96.
        std::vector<u8> vb((size_t)vertexCount * GrFvfGetSize(fvf));
        const u32 indexCount = GrDdiCallbackAs<u32 (*)(u32)>(cb, 11)(id);
        std::vector<u16> ib(indexCount);
        const CGrMatrix* transforms = nullptr;
        const u32 transformCount =
            GrDdiCallbackAs<u32 (*)(u32, u32, const CGrMatrix**)>(cb, 40)(model, submodel, &transforms);
        u32 transformed = 9;
        GrDdiCallbackAs<DdiDynamicOutputVerticesProc>(cb, 13)(vertexCount, vb.data(), fvf, indexCount,
                                                              indexCount ? ib.data() : nullptr, id, view, transforms,
                                                              transformCount, &transformed, 0);
        ++s_drawn.draws;
        s_drawn.fvf = fvf;
        s_drawn.transformed = transformed;
        s_drawn.vertices = vb;
        s_drawn.indices = ib;
    }
}

TEST(GrDynaset, DrawnThroughTheCallbacksInARecordedFrame) {
    GrFake::ScopedDevice d;
    GrTest::GroupPerWorldModel model({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {GR_MATRIX_IDENTITY});
    HGrDynaset h = GrDynasetCreate(0x105, 0);
    std::vector<float> vertices;
    // Eight floats per vertex fill the 32 bytes of format 0x105, and no two values are equal, so
    // misplaced data would show in the comparison.
    for (int i = 0; i < 3 * 8; ++i)
        vertices.push_back((float)i * 0.5f);
    std::memcpy(GrDynasetLockVertices(h, 3), vertices.data(), vertices.size() * 4);
    GrDynasetUnlockVertices(h, {0, 0, 0}, {10, 10, 10});
    const u16 tri[3] = {0, 2, 1};
    GrDynasetSetIndices(h, 3, tri);

    // The model queue puts one lit record of the dynaset into sort order 1, so that the
    // device's light pass asks slot 10 whether the set has normals.
    s_queued = {};
    s_queued.modelId = model.Id();
    s_queued.submodel = 0;
    s_queued.dynasetId = Set(h)->GetId();
    s_queued.sortOrder = 1;
    s_queued.viewId = GrTransformGetView()->GetId();
    s_queued.shaderFlags = GR_SHADER_LIT;
    s_queued.color = 0xFFFFFFFF;
    // The list is given the address of s_queued, so the record has to outlive this hook.
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, [](u32, CIGrIdObject*, u32, u32, GrSortLists& lists) { lists[1].Add(&s_queued); });
    // Being static, the counter can be used by the lambda without a capture; it is set to 0
    // separately so that a repeated run starts afresh.
    static u32 s_lightAsks;
    s_lightAsks = 0;
    GrFake::SetModuleProc(&GrModuleProcs::lightSelect, [](u32, const void*, const void*, const CGrBound&, bool, u32* mask, u32*) {
        ++s_lightAsks;
        *mask = 0;
        return true;
    });
    GrRecorder::GetScript().onRecord = PlayDynasetDraws;
    s_drawn = {};

    GrDeviceClear(d.Get(), 0, nullptr);
    const void* models[1] = {model.Handle()};
    GrDeviceRenderModels(d.Get(), 1, models, 0);
    GrDeviceFlush(d.Get());

    // The hooks are removed before the checks because a failing ASSERT returns at once and would
    // leave them installed for later tests.
    GrRecorder::GetScript().onRecord = nullptr;
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, nullptr);
    GrFake::SetModuleProc(&GrModuleProcs::lightSelect, nullptr);
    EXPECT_TRUE(GrRecorder::Errors().empty());
    EXPECT_EQ(s_lightAsks, 1u);  // 0x105 has normals
    ASSERT_EQ(s_drawn.draws, 1u);
    EXPECT_EQ(s_drawn.fvf, 0x105u);
    // Playback starts this value at 9, so 0 shows that the output callback wrote it.
    EXPECT_EQ(s_drawn.transformed, 0u);
    // The size must match before the memcmp, which reads that many bytes from both vectors.
    ASSERT_EQ(s_drawn.vertices.size(), vertices.size() * 4);
    EXPECT_EQ(std::memcmp(s_drawn.vertices.data(), vertices.data(), s_drawn.vertices.size()), 0);
    EXPECT_EQ(s_drawn.indices, std::vector<u16>(tri, tri + 3));
    HandleClose(h);
}

}  // namespace

}  // namespace GrDynTests
