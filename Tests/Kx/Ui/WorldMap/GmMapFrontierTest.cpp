// The faction frontiers: chains traced between two synthetic factions' control points (an open
// line, and a closed loop that ends where it starts), the strips on each faction's side and
// their fading, what marks the models for a rebuild, non-finite positions and bounds, the
// worlds without a map list, and the one-layer material of a device that refuses two stages.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/LogLines.h"

namespace GmMapFrontierTests {

class GmMapFrontierTest : public CompassTests::CompassFixture {
protected:
    // The view's settings: falloff (20, 500, 1000, 0), cell 25, thresholds 0.17 and 0.18.
    static void Configure(GmMapFrontier* f) {
        f->SetFalloff(20, 500, 1000, 0);
        f->SetRaster(25, 0.17f, 0.18f);
    }
    struct Traced {
        std::vector<GmMapFrontierIntercept*> hooks;
        std::vector<GmMapFrontierVertex> vertices;
        std::vector<u16> indices;
    };
    static Traced Trace(GmMapFrontier* f, u32 faction) {
        Traced t;
        f32 rect[4];
        u32 dims[2];
        EXPECT_TRUE(f->CalculateRasterBounds(rect, dims));
        const f32 origin[2] = {rect[0], rect[1]};
        f->TraceChains(faction, origin, dims, &t.hooks);
        GmMapFrontierFaction record;
        f->BuildGeometry(record, t.hooks, &t.vertices, &t.indices);
        return t;
    }
    // The nodes of a chain walked from its name along the previous links; closed tells whether
    // the walk came back to the start.
    static std::vector<const GmMapFrontierIntercept*> Walk(const GmMapFrontierIntercept* head, bool* closed) {
        std::vector<const GmMapFrontierIntercept*> out{head};
        *closed = false;
        for (const GmMapFrontierIntercept* n = head->prev; n; n = n->prev) {
            if (n == head) {
                *closed = true;
                break;
            }
            out.push_back(n);
        }
        return out;
    }
};

TEST_F(GmMapFrontierTest, TwoFactionsMeetOnOneOpenChainDrawnOnceOnEachSide) {
    GmMapFrontier f;
    Configure(&f);
    // Faction 0 at x = 0, faction 1 at x = 160: they meet on the line x = 80 (between the
    // raster's samples: a sample exactly on the line crosses on neither side).
    f.SetControlPoint(1, 0, 0, 0);
    f.SetControlPoint(2, 1, 160, 0);
    for (u32 faction : {0u, 1u}) {
        Traced t = Trace(&f, faction);
        ASSERT_EQ(t.hooks.size(), 1u) << faction;
        bool closed = true;
        const auto nodes = Walk(t.hooks[0], &closed);
        EXPECT_FALSE(closed);
        EXPECT_GT(nodes.size(), 20u);
        // Every node on the meeting line, and every link both ways.
        std::set<const GmMapFrontierIntercept*> seen;
        for (const GmMapFrontierIntercept* n : nodes) {
            EXPECT_NEAR(n->x, 80, 0.5) << n->y;
            EXPECT_TRUE(seen.insert(n).second);
            if (n->prev) {
                EXPECT_EQ(n->prev->next, n);
            }
        }
        EXPECT_EQ(t.hooks[0]->next, nullptr);  // an open chain is named by its last node
        // Each strip quad: outer points 32 pixels towards the faction's own side.
        ASSERT_FALSE(t.indices.empty());
        ASSERT_EQ(t.vertices.size() % 2, 0u);
        bool faded = false, visible = false;
        for (size_t i = 0; i < t.vertices.size(); i += 2) {
            const GmMapFrontierVertex &outer = t.vertices[i], &at = t.vertices[i + 1];
            const f32 dx = outer.x - at.x, dy = outer.y - at.y;
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 32, 0.01);
            EXPECT_NEAR(dx, faction == 0 ? -32 : 32, 0.5);
            EXPECT_EQ(outer.v, 1.0f);
            EXPECT_EQ(at.v, 0.0f);
            faded = faded || (outer.color >> 24) == 0;
            visible = visible || (outer.color >> 24) == 255;
        }
        // Near the points the other faction's sum passes 0.18; far along the line it falls
        // below 0.17 and the strip fades out and breaks: no quad has two invisible ends.
        EXPECT_TRUE(faded);
        EXPECT_TRUE(visible);
        for (size_t q = 0; q < t.indices.size(); q += 6) {
            const u32 a = t.vertices[t.indices[q]].color >> 24, b = t.vertices[t.indices[q + 5]].color >> 24;
            EXPECT_TRUE(a || b) << "quad " << q / 6;
        }
        f.FreeChains();
    }
}

TEST_F(GmMapFrontierTest, AClosedLoopIsDrawnOnceAroundEndingAtItsStart) {
    GmMapFrontier f;
    Configure(&f);
    // Faction 1 in a ring of 400 pixels around four points of faction 0: faction 0's ground
    // is an island.
    for (u32 i = 0; i < 4; ++i)
        f.SetControlPoint(1 + i, 0, i & 1 ? 50.0f : -50.0f, i & 2 ? 50.0f : -50.0f);
    for (u32 i = 0; i < 12; ++i) {
        const f32 a = (f32)i * 0.5235988f + 0.1f;
        f.SetControlPoint(10 + i, 1, 400 * std::cos(a), 400 * std::sin(a));
    }
    Traced t = Trace(&f, 0);
    ASSERT_FALSE(t.hooks.empty());
    // The island's shore is one closed chain; any others lie outside the ring.
    const GmMapFrontierIntercept* loop = nullptr;
    for (const GmMapFrontierIntercept* h : t.hooks) {
        bool closed = false;
        const auto nodes = Walk(h, &closed);
        if (closed && std::fabs(nodes[0]->x) < 400 && std::fabs(nodes[0]->y) < 400) {
            EXPECT_EQ(loop, nullptr) << "the loop is named twice";
            loop = h;
        }
    }
    ASSERT_NE(loop, nullptr);
    bool closed = false;
    const auto nodes = Walk(loop, &closed);
    EXPECT_GT(nodes.size(), 8u);
    // Alone: build the loop's strip and find it ends on its start node's position.
    std::vector<GmMapFrontierVertex> v;
    std::vector<u16> idx;
    GmMapFrontierFaction record;
    f.BuildGeometry(record, {const_cast<GmMapFrontierIntercept*>(loop)}, &v, &idx);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v.back().x, loop->x);
    EXPECT_EQ(v.back().y, loop->y);
    EXPECT_EQ(idx.size(), nodes.size() * 6);  // every segment once, the closing one included
    f.FreeChains();
}

TEST_F(GmMapFrontierTest, ChangesMarkTheModelsAndTheSameSettingsDoNot) {
    GmMapFrontier f;
    Configure(&f);
    f.SetControlPoint(1, 0, 0, 0);
    f.SetControlPoint(2, 1, 160, 0);
    for (u32 faction : {0u, 1u})
        if (HGrModel m = f.GetModel(faction))
            HandleClose(m);
    EXPECT_FALSE(f.GetFaction(0)->dirty);
    EXPECT_TRUE(f.GetFaction(0)->model);
    // The same falloff, raster and point again: nothing to rebuild.
    Configure(&f);
    f.SetControlPoint(2, 1, 160.0005f, 0);
    EXPECT_FALSE(f.GetFaction(0)->dirty);
    EXPECT_FALSE(f.GetFaction(1)->dirty);
    // A map without a faction that never had a point: nothing to rebuild.
    f.RemoveControlPoint(3);
    EXPECT_FALSE(f.GetFaction(0)->dirty);
    EXPECT_FALSE(f.GetFaction(1)->dirty);
    // A map turning to no faction loses its point: both rebuild.
    f.RemoveControlPoint(2);
    EXPECT_TRUE(f.GetFaction(0)->dirty);
    EXPECT_TRUE(f.GetFaction(1)->dirty);
    EXPECT_EQ(f.ControlPointCount(), 1u);
}

TEST_F(GmMapFrontierTest, NonFinitePositionsAndBoundsBuildNothing) {
    TestSupport::LogLines log;
    GmMapFrontier f;
    Configure(&f);
    f.SetControlPoint(1, 0, NAN, 0);
    f.SetControlPoint(2, 1, 0, INFINITY);
    EXPECT_EQ(f.ControlPointCount(), 0u);
    // Finite points whose bounds overflow: logged, no raster, no model.
    f.SetControlPoint(3, 0, 3e38f, 0);
    f.SetControlPoint(4, 1, -3e38f, 0);
    f32 rect[4];
    u32 dims[2];
    EXPECT_FALSE(f.CalculateRasterBounds(rect, dims));
    EXPECT_EQ(f.GetModel(0), nullptr);
    EXPECT_TRUE(log.Contains("NaN from CalculateRasterBounds"));
}

TEST_F(GmMapFrontierTest, WorldsWithoutAMapListHaveNoFrontier) {
    for (u32 world : {6u, 7u, 8u}) {
        GmMapFrontierState state;
        state.Init(world);
        EXPECT_EQ(state.Frontier(), nullptr);
        TArray<HGrModel> models;
        state.BuildModels(&models);
        EXPECT_EQ(models.Count(), 0u);
    }
    GmMapFrontierState other;
    other.Init(0);
    TArray<HGrModel> models;
    other.BuildModels(&models);
    EXPECT_EQ(models.Count(), 0u);
}

TEST_F(GmMapFrontierTest, ADeviceRefusingTwoStagesGetsTheOneLayerMaterial) {
    auto flagsOf = [](u32 faction) {
        GmMapFrontierState state;
        state.Init(2);
        GmMapFrontierFaction* f = state.Frontier()->GetFaction(faction);
        GrMaterialInfo info{};
        if (f->material)
            GrMaterialGetInfo(GrMaterialFromHandle(f->material), &info);
        return info.materialFlags;
    };
    EXPECT_EQ(flagsOf(0), 0x10003E0u);
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = 1;
    EXPECT_EQ(flagsOf(0), 992u);
    EXPECT_EQ(flagsOf(1), 992u);
    GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
}

}  // namespace GmMapFrontierTests
