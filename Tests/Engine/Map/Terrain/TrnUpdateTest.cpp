// The update: the budget of a step and the costs charged, the order of installs, the square of
// alive chunks around the viewer and a viewer that lies, releases in the middle of work, split
// exchange between neighbours, reuse of records, visibility, the seam view and the map's pause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapVis.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnUpdateTests {

using namespace ITerrain;

namespace {

class TrnUpdateTest : public TrnTest::TrnWorld {
protected:
    static Chunk* At(CTerrain* t, u32 x, u32 y) { return TrnChunkLookup(&t->chunkMgr, {x, y}); }
    static void Look(CTerrain* t, float x, float y, bool work) {
        const float focus[3] = {x, y, 0}, eye[3] = {x, y - 600, -900};
        TrnUpdate(t, focus, eye, work);
    }
    static u32 Alive(CTerrain* t) {
        u32 n = 0;
        for (u32 i = 0; i < t->chunkDims.x * t->chunkDims.y; ++i)
            n += t->chunkMgr.m_grid[i] != nullptr;
        return n;
    }
};

TEST_F(TrnUpdateTest, CostsAndTheOrderOfWork) {
    // One flat chunk seen from 5,000 units: level 1, one box. Steps of 1,000 units show each
    // piece charged and none started above what is left.
    CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
    Look(t, 3072 + 5000, 1500, false);
    Chunk* c = At(t, 0, 0);
    ASSERT_TRUE(c);
    struct Step {
        u32 spent;
        const char* what;
    };
    std::vector<Step> steps = {
        {120, "vertices; the geometry (970) waits"},
        {970, "geometry with the fields; the predecimate (45) waits"},
        {45 + 201 + 101 + 300, "predecimate, triangulation of one leaf, its index list, the shadows"},
        {1000, "the light map's one step at level 1"},
        {601, "its packing; a blend step (1,000) waits"},
    };
    // The colour texture's passes at levels 1, 2 and 3: 8, 2 and 1 steps.
    for (u32 i = 0; i < 11; ++i)
        steps.push_back({1000, "a blend step"});
    steps.push_back({265, "the smaller levels; the finish (900) waits"});
    steps.push_back({900, "the finish; the queues are dry and the installs follow"});
    for (const auto& s : steps) {
        EXPECT_EQ(TrnUpdateStep(t, 1), s.spent) << s.what;
        EXPECT_EQ(c->handles[CHUNK_HANDLE_MODEL] != nullptr, !t->taskMgr.total) << s.what;
    }
    EXPECT_EQ(c->triangles, 2u);
    EXPECT_EQ(t->update.keyCounter, 0u);
    EXPECT_EQ(t->update.lastKey, 0u);
}

TEST_F(TrnUpdateTest, BudgetOfAStep) {
    CTerrain* t = Builder(6, 6, 2);
    // The first update sees a jump from the start position: 5,000,000 units do all the work.
    Look(t, 9000, 9000, true);
    EXPECT_EQ(t->taskMgr.total, 0u);
    EXPECT_EQ(t->update.installs.Count(), 0u);
    EXPECT_EQ(Alive(t), 36u);
    // Later updates: 1,000 x max(budget base, boost). Rebuilding everything gives work enough to
    // fill any budget below 5,000,000; a step spends all but less than one piece (at most 1,000).
    const struct {
        u32 index;
        float moveX;  // from 9,000
        u32 budget;
    } cases[] = {
        {0, 100, 3000},        // a stroll
        {1, 100, 5000},        // paused
        {0, 2000, 5000000},    // a jump of over 1,536 units
        {2, 100, 5000000},
    };
    for (const auto& c : cases) {
        TrnSetBudget(t, c.index);
        Look(t, 9000, 9000, false);
        Drain(t);
        TrnRebuildRect(t, t->update.activeRect, 1);
        Look(t, 9000 + c.moveX, 9000, false);
        const u32 spent = TrnUpdateStep(t, 0);
        EXPECT_LE(spent, c.budget) << c.index << " " << c.moveX;
        if (t->taskMgr.total) {
            EXPECT_GT(spent + 1000, c.budget) << c.index << " " << c.moveX;
        }
        Look(t, 9000, 9000, false);
    }
    // A chunk next to the focus waiting for its per-cell mesh raises the budget to 10,000.
    TrnSetBudget(t, 0);
    Drain(t);
    Look(t, 9000 + 1700, 9000 + 1700, true);  // into the next chunk: its neighbours change mesh
    Drain(t);
    TrnRebuildRect(t, t->update.activeRect, 1);
    Chunk* near = At(t, 3, 2);
    near->flags |= CHUNK_FLAG_CELL_MESH_NEW;
    Look(t, 9000 + 1700 + 10, 9000 + 1700, false);
    EXPECT_TRUE(t->update.flags & UPDATE_NEAR);
    EXPECT_EQ(t->update.boost, 10u);
    const u32 spent = TrnUpdateStep(t, 0);
    EXPECT_LE(spent, 10000u);
    EXPECT_GT(spent, 9000u);
    // Budget index 3 is logged and changes nothing.
    static std::vector<std::u16string> lines;
    lines.clear();
    auto sink = [](u32, const char16_t* text) { lines.push_back(text); };
    LogSinkAdd(sink);
    TrnSetBudget(t, 3);
    LogSinkRemove(sink);
    EXPECT_EQ(t->update.budgetBase, 3u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"budget index 3"), std::u16string::npos);
}

TEST_F(TrnUpdateTest, PauseAndResumeSetTheBudget) {
    ASSERT_TRUE(MapLoad(u"no such map"));
    CTerrain* t = MapGetCurrent()->terrain;
    ASSERT_TRUE(t);
    TrnEnableUpdates(t, 0);
    MapPause();
    EXPECT_EQ(t->update.budgetBase, 5u);
    EXPECT_TRUE(t->update.flags & UPDATE_DISABLED);
    MapResume();
    EXPECT_EQ(t->update.budgetBase, 3u);
    EXPECT_FALSE(t->update.flags & UPDATE_DISABLED);
    MapDestroy();
}

TEST_F(TrnUpdateTest, ViewerThatLies) {
    CTerrain* t = Builder(4, 3, 7);  // x 0..12288, y 0..9216
    Look(t, 5000, 5000, true);
    Drain(t);
    ASSERT_EQ(Alive(t), 12u);
    const u32 key = t->update.keyCounter;
    // Not finite: nothing is recorded and no step runs.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    TrnRebuildRect(t, {0, 0, 1, 1}, 0);
    const u32 queued = t->taskMgr.total;
    for (float bad : {nan, inf, -inf}) {
        for (u32 i = 0; i < 6; ++i) {
            float focus[3] = {7000, 7000, 0}, eye[3] = {7000, 6000, -900};
            (i < 3 ? focus : eye)[i % 3] = bad;
            TrnUpdate(t, focus, eye, true);
            EXPECT_EQ(t->update.focus[0], 5000.0f);
            EXPECT_EQ(t->update.eye[1], 4400.0f);
            EXPECT_EQ(t->taskMgr.total, queued);
            EXPECT_EQ(t->update.keyCounter, key + 1);
        }
    }
    Drain(t);
    // Off the map: within the view range (8 chunks) the near chunks stay alive; beyond it none
    // does, on every side, however far.
    const struct {
        float x, y;
        TrnVertexRect rect;
    } cases[] = {
        {-5 * 3072 + 100, 5000, {0, 0, 4, 3}},
        {-8 * 3072 + 100, 5000, {0, 0, 1, 3}},
        {-9 * 3072 - 100, 5000, {0, 0, 0, 0}},
        {12288 + 9 * 3072, 5000, {4, 0, 4, 0}},
        {5000, 9216 + 9 * 3072 + 10, {0, 0, 0, 0}},
        {5000, -9 * 3072 - 10, {0, 3, 0, 3}},
        {-1e30f, 1e30f, {0, 0, 0, 0}},
        {3.0e38f, -3.0e38f, {4, 3, 4, 3}},
        {5000, 5000, {0, 0, 4, 3}},
    };
    for (const auto& c : cases) {
        Look(t, c.x, c.y, true);
        Drain(t);
        const TrnVertexRect& r = t->update.activeRect;
        const u32 area = (r.x1 - r.x0) * (r.y1 - r.y0);
        EXPECT_EQ(area, (c.rect.x1 - c.rect.x0) * (c.rect.y1 - c.rect.y0)) << c.x << "," << c.y;
        EXPECT_EQ(Alive(t), area) << c.x << "," << c.y;
        if (area)
            TrnTest::CheckDrawing(t);
    }
}

TEST_F(TrnUpdateTest, ReleaseBetweenTheBuildsTwoPhases) {
    CTerrain* t = Field(10, 1, [](u32 x, u32) { return (float)(x % 7) * 10; });
    TrnSetViewRange(t, 3 * 3072.0f);
    Look(t, 1000, 1500, false);
    EXPECT_EQ(TrnUpdateStep(t, 1), 120u);  // chunk (0, 0)'s vertex data; its geometry waits
    Chunk* first = At(t, 0, 0);
    EXPECT_TRUE(first->FlagTest(CHUNK_FLAG_BUILD_PENDING));
    Look(t, 9 * 3072 + 1000, 1500, false);
    EXPECT_EQ(At(t, 0, 0), nullptr);
    EXPECT_EQ(t->taskMgr.m_queue[TASK_BUILD].count, 4u);
    const auto* head = static_cast<const BuildTask*>(TrnTaskHead(t->taskMgr, TASK_BUILD));
    EXPECT_EQ(head->x, 6u);
    EXPECT_EQ(head->phase, 0u);
    Drain(t);
    EXPECT_EQ(Alive(t), 4u);
    TrnTest::CheckDrawing(t);
}

TEST_F(TrnUpdateTest, InstallsAfterTheLastTask) {
    CTerrain* t = Field(7, 1, [](u32, u32) { return 0.0f; });
    Look(t, 1000, 1500, true);
    Drain(t);
    // Two per-cell chunks textured again: the first one's new material waits while the second's
    // texture task runs, and both are installed once the queues are dry.
    ASSERT_TRUE(At(t, 0, 0)->FlagTest(CHUNK_FLAG_CELL_MESH) && At(t, 1, 0)->FlagTest(CHUNK_FLAG_CELL_MESH));
    TrnInvalidateRect(t, {0, 0, 2, 1}, 0);
    const void* before = At(t, 0, 0)->handles[CHUNK_HANDLE_MATERIAL];
    for (u32 guard = 0; !At(t, 0, 0)->handles[CHUNK_HANDLE_PENDING_MATERIAL] && guard < 100; ++guard)
        EXPECT_GT(TrnUpdateStep(t, 1), 0u);
    EXPECT_EQ(t->taskMgr.total, 1u);
    EXPECT_EQ(t->update.installs.Count(), 1u);
    EXPECT_EQ(At(t, 0, 0)->handles[CHUNK_HANDLE_MATERIAL], before);
    for (u32 guard = 0; t->taskMgr.total && guard < 100; ++guard)
        EXPECT_GT(TrnUpdateStep(t, 1), 0u);
    EXPECT_EQ(t->update.installs.Count(), 0u);
    EXPECT_FALSE(At(t, 0, 0)->handles[CHUNK_HANDLE_PENDING_MATERIAL]);
    EXPECT_NE(At(t, 0, 0)->handles[CHUNK_HANDLE_MATERIAL], before);
    EXPECT_FALSE(At(t, 1, 0)->FlagTest(CHUNK_FLAG_AWAITING_INSTALL));
    EXPECT_EQ(TrnUpdateStep(t, 1), 0u);
}

TEST_F(TrnUpdateTest, NeighboursLosingSplitsAreTriangulatedAgain) {
    // Find a chunk that holds splits for a neighbour: forced splits reaching its border.
    CTerrain* t = Field(6, 6, [](u32 x, u32 y) { return (float)((x * 7919u + y * 104729u) % 997u) - 500.0f; });
    Chunk *a = nullptr, *b = nullptr;
    u32 d = 0;
    for (float x = 1000; x < 18000 && !a; x += 2500) {
        Look(t, x, 9000, true);
        Drain(t);
        for (u32 i = 0; i < 36 && !a; ++i) {
            Chunk* c = t->chunkMgr.m_grid[i];
            for (u32 k = 0; k < DIRECTIONS && !a; ++k)
                if (c && c->splits[k].count && c->neighbours[k] && !c->FlagTest(CHUNK_FLAG_FULL_DETAIL))
                    a = c, d = k, b = c->neighbours[k];
        }
    }
    ASSERT_TRUE(a);
    std::vector<u8> fine(a->boxNew.m_boxMap, a->boxNew.m_boxMap + BOX_BITS_BYTES);
    const u32 fineLeaves = a->boxNew.leafCount;
    TArray<TrnCoord> triangulate;
    TArray<SendEntry> sends;
    auto list = [&] {
        std::set<u32> boxes;
        for (const SplitNode* n = a->splits[d].head; n; n = n->next)
            boxes.insert(n->box);
        return boxes;
    };
    // Triangulates A again from its fine or an unsplit box map; whether B must be triangulated
    // again, and the splits A held for B before and after.
    struct Outcome {
        bool rebuilt;
        std::set<u32> before, after;
    };
    auto again = [&](bool coarse) {
        triangulate.SetCount(0);
        b->flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
        std::memcpy(a->boxNew.m_boxMap, fine.data(), BOX_BITS_BYTES);
        a->boxNew.leafCount = fineLeaves;
        if (coarse) {
            MemZero(a->boxNew.m_boxMap, BOX_MAP_BYTES);
            a->boxNew.m_boxMap[0] = 0xFF;
            a->boxNew.leafCount = 1;
        }
        Outcome o;
        o.before = list();
        a->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        TrnChunkTriangulate(a, t->chunkDims, &triangulate, &sends);
        a->m_splitsToBeSent = 0;
        o.after = list();
        o.rebuilt = b->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION);
        EXPECT_EQ(o.rebuilt, triangulate.Count() == 1 && triangulate[0].x == b->coord.x && triangulate[0].y == b->coord.y);
        return o;
    };
    // The lists A's own triangulation makes (the drained ones hold splits received since).
    again(false);
    const Outcome same = again(false);
    // As though B had not got one of them yet.
    SplitList& held = a->splits[d];
    held.head = held.head->next;
    --held.count;
    const Outcome gained = again(false), lost = again(true);
    EXPECT_FALSE(same.rebuilt) << "the same splits again";
    EXPECT_EQ(same.after, same.before);
    ASSERT_FALSE(same.after.empty());
    EXPECT_TRUE(lost.rebuilt) << "splits B had are no longer sent";
    ASSERT_TRUE(std::any_of(lost.before.begin(), lost.before.end(), [&](u32 x) { return !lost.after.count(x); }));
    EXPECT_FALSE(gained.rebuilt) << "splits gained only reach B when sent";
    EXPECT_EQ(gained.after, same.after);
}

TEST_F(TrnUpdateTest, SecondLapMakesNoRecords) {
    CTerrain* t = Builder(8, 8, 3);
    const float path[][2] = {{2000, 2000}, {9000, 2500}, {20000, 3000}, {22000, 12000}, {21000, 22000},
                             {12000, 21000}, {2500, 20000}, {3000, 9000}};
    auto lap = [&] {
        for (const auto& p : path)
            MoveTo(t, p[0], p[1]);
    };
    auto records = [&] {
        u32 n = t->chunkMgr.m_reuse.Count();
        return n + Alive(t);
    };
    lap();
    const u32 recordsAfterOne = records(), chainBlocks = t->chunkMgr.m_chunkBuffer.Count();
    const u32 splitBlocks = TrnSplitPoolBlockCount();
    MemTestFailAllocation(0);
    lap();
    const u64 second = MemTestAllocationCount();
    MemTestFailAllocation(0);
    lap();
    const u64 third = MemTestAllocationCount();
    MemTestFailAllocation(0);
    lap();
    const u64 fourth = MemTestAllocationCount();
    EXPECT_EQ(records(), recordsAfterOne);
    EXPECT_EQ(t->chunkMgr.m_chunkBuffer.Count(), chainBlocks);
    EXPECT_EQ(TrnSplitPoolBlockCount(), splitBlocks);
    // What a lap allocates (graphics objects, index lists, per-cell meshes) does not grow: one
    // chunk record more would take four allocations (the record, its two bit blocks, its peak and
    // error fields). The count takes every thread's, so it may differ by one or two.
    EXPECT_LT(third, second + 4);
    EXPECT_LT(fourth, second + 4);
}

TEST_F(TrnUpdateTest, VisibilityAroundTheEye) {
    CTerrain* t = Field(6, 6, [](u32, u32) { return 0.0f; });
    // Focus in chunk (1, 1), the eye two chunks right of it in (3, 1): the window's centre.
    const float focus[3] = {4000, 18432 - 4000, 0}, eye[3] = {10000, 18432 - 4000, -2000};
    TrnUpdate(t, focus, eye, true);
    Drain(t);
    auto shown = [&](u32 pass) {
        TArray<HGrModel> models;
        TrnGetModels(t, pass, &models);
        std::vector<std::pair<u32, u32>> at;
        for (HGrModel m : models)
            for (u32 i = 0; i < 36; ++i)
                if (t->chunkMgr.m_grid[i] && t->chunkMgr.m_grid[i]->handles[CHUNK_HANDLE_MODEL] == m)
                    at.push_back({i % 6, i / 6});
        return at;
    };
    EXPECT_EQ(shown(0).size(), 36u);
    // Chunk (x, y) is bit x - 3 + 12 of row y - 1 + 12 of the map's grid at its chunk level,
    // which the test writes as the map's update would. Hide (0, 0) and (5, 4) in the view, and
    // everything but (2, 2) in the reflection.
    u32* view = const_cast<u32*>(MapGetVisMask(MAP_VIS_NORMAL, 4));
    u32* reflection = const_cast<u32*>(MapGetVisMask(MAP_VIS_REFLECTION, 4));
    for (u32 row = 0; row < 25; ++row)
        reflection[row] = 0;
    view[11] &= ~(1u << 9);
    view[15] &= ~(1u << 14);
    reflection[13] = 1u << 11;
    const auto v = shown(0), r = shown(1);
    EXPECT_EQ(v.size(), 34u);
    for (const auto& p : v)
        EXPECT_FALSE((p.first == 0 && p.second == 0) || (p.first == 5 && p.second == 4));
    EXPECT_EQ(r, (std::vector<std::pair<u32, u32>>{{2, 2}}));
}

TEST_F(TrnUpdateTest, VisibilityWindowFollowsTheEye) {
    // Alive chunks around the focus in chunk 5; the eye's window around chunk 25 reaches down to
    // chunk 13: the alive chunks further from the eye are hidden.
    CTerrain* t = Field(30, 1, [](u32, u32) { return 0.0f; });
    TrnSetViewRange(t, 12 * 3072.0f);
    const float focus[3] = {5 * 3072 + 1000, 1500, 0}, eye[3] = {25 * 3072 + 1000, 1500, -2000};
    TrnUpdate(t, focus, eye, true);
    Drain(t);
    EXPECT_EQ(t->update.activeRect.x1 - t->update.activeRect.x0, 18u);
    TArray<HGrModel> models;
    TrnGetModels(t, 0, &models);
    std::vector<u32> shown;
    for (HGrModel m : models)
        for (u32 x = 0; x < 30; ++x)
            if (At(t, x, 0) && At(t, x, 0)->handles[CHUNK_HANDLE_MODEL] == m)
                shown.push_back(x);
    EXPECT_EQ(shown, (std::vector<u32>{13, 14, 15, 16, 17}));
}

// The 4 x 4 block a solid texture of the colour is made of.
bool SolidColour(CGrMaterial* material, u32 colour) {
    if (!GrMaterialBuildAndCheck(material))
        return false;
    GrMaterialInfo info;
    GrMaterialGetInfo(material, &info);
    u32 count;
    const u32* ids;
    GrMaterialGetCollage(info.collageId, &count, &ids);
    if (count != 1)
        return false;
    auto* data = static_cast<CIGrTexture2dData*>(GrIdDeref(GR_ID_TEXTURE, ids[0]));
    u32 format;
    Coord2u dims;
    const u8* bits = data->GetLevel(0, &format, &dims);
    u8 block[16];
    const u32 want = GrTextureEncodeSolidColor(colour, block);
    return bits && format == want && !std::memcmp(bits, block, want == GR_FORMAT_DXT1 ? 8 : 16);
}

TEST_F(TrnUpdateTest, SeamView) {
    CTerrain* t = Builder(4, 4, 5);
    MoveTo(t, 6000, 6000);
    TrnToggleSeamView(t);
    TArray<HGrModel> models;
    TrnGetModels(t, 0, &models);
    EXPECT_EQ(models.Count(), 32u);
    // Ribbons along the top and left edges; the chunks in the second and the next-to-last
    // column (not in the first or last row) add their middle column, those in the second and
    // next-to-last row (not in the first or last column) their middle row.
    const struct {
        u32 x, y, ribbons;
    } cases[] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 4}, {2, 1, 4}, {0, 1, 2}, {1, 3, 2}, {3, 2, 2}, {2, 3, 2}};
    for (const auto& c : cases) {
        const Chunk* chunk = At(t, c.x, c.y);
        CGrModel* seam = GrModelFromHandle((HGrModel)chunk->handles[CHUNK_HANDLE_SEAM_MODEL]);
        ASSERT_EQ(seam->m_submodel.size(), c.ribbons) << c.x << "," << c.y;
        for (u32 k = 0; k < c.ribbons; ++k) {
            const GrModelSubmodel& s = seam->m_submodel[k];
            const GrGeosetData& d = s.geoset->Data();
            EXPECT_EQ(d.vertexCount, 32u * 6);
            EXPECT_EQ(d.indices.Count(), 32u * 12);
            EXPECT_EQ(d.fvf, GR_FVF_POSITION);
            EXPECT_TRUE(SolidColour(s.material, k < 2 ? 0x6000FF00 : 0x600F0FFF)) << c.x << "," << c.y << " " << k;
            // Each segment: two surface points 96 apart at the terrain's heights, and points 12
            // to either side 50 units down.
            const float* p = reinterpret_cast<const float*>(d.vertices.Ptr());
            for (u32 seg = 0; seg < 32; ++seg, p += 18) {
                for (u32 end = 0; end < 2; ++end) {
                    const float* v = p + 9 * end;
                    const u32 gx = (u32)((v[0] - t->rect.x0) / 96), gy = (u32)((t->rect.y1 - v[1]) / 96);
                    EXPECT_EQ(v[2], *GridFloat(t->mapMgr.heights, gx, gy));
                    EXPECT_EQ(std::fabs(v[3] - v[0]) + std::fabs(v[4] - v[1]), 12.0f);
                    EXPECT_EQ(v[5], v[2] + 50);
                    EXPECT_EQ(v[6] - v[0], v[0] - v[3]);
                    EXPECT_EQ(v[7] - v[1], v[1] - v[4]);
                }
                EXPECT_EQ(std::fabs(p[9] - p[0]) + std::fabs(p[10] - p[1]), 96.0f);
            }
        }
    }
    // Off: the seam models go.
    TrnToggleSeamView(t);
    models.SetCount(0);
    TrnGetModels(t, 0, &models);
    EXPECT_EQ(models.Count(), 16u);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FALSE(t->chunkMgr.m_grid[i]->handles[CHUNK_HANDLE_SEAM_MODEL]);
}

TEST_F(TrnUpdateTest, CompletingAChunkNeverSpins) {
    CTerrain* t = Field(8, 1, [](u32, u32) { return 0.0f; });
    TrnSetViewRange(t, 3 * 3072.0f);
    Look(t, 1000, 1500, false);
    // The jump of the first update: one step of 5,000,000 does the work.
    TrnEnableUpdates(t, 0);
    Chunk* c = At(t, 1, 0);
    TrnCompleteChunk(t, c, 3);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS));
    EXPECT_TRUE(t->update.flags & UPDATE_DISABLED);
    // With the usual boost, steps of the base given run until the chunk's first pass is done.
    TrnEnableUpdates(t, 1);
    Look(t, 1000 + 3072, 1500, false);
    Chunk* added = At(t, 4, 0);
    ASSERT_TRUE(added && added->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS));
    t->update.boost = 3;
    TrnCompleteChunk(t, added, 3);
    EXPECT_FALSE(added->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS));
    // A chunk no task will ever reach: the queues run dry and the call returns.
    Look(t, 1000 + 7 * 3072, 1500, true);
    Drain(t);
    Chunk* stray = TrnChunkAcquire(&t->chunkMgr, {0, 0});
    ASSERT_TRUE(stray->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS));
    TrnCompleteChunk(t, stray, 3);
    EXPECT_EQ(t->taskMgr.total, 0u);
}

}  // namespace

}  // namespace TrnUpdateTests
