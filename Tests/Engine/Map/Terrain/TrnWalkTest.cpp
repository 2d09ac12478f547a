// Walks over terrains: after each move's work is done, the alive chunks draw a conforming
// triangulation of their squares, whatever the ground, the walk, the texture quality and the
// detail settings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnWalkTests {

using namespace ITerrain;
using TrnTest::CheckDrawing;

namespace {

class TrnWalk : public TrnTest::TrnWorld {
protected:
    void TearDown() override {
        TrnPrefsSet(2, 2);
        TrnSetLodScale(nullptr, 1);
        TrnSetDetailFactor(1);
        TrnWorld::TearDown();
    }

    // A random walk of `moves` steps: mostly strolls of up to 1,200 units, some jumps across
    // the map and a few places off it; now and then the texture quality or the detail changes.
    void Walk(CTerrain* t, u32 seed, u32 moves) {
        std::mt19937 rng(seed);
        const float w = t->rect.x1 - t->rect.x0, h = t->rect.y1 - t->rect.y0;
        std::uniform_real_distribution<float> unit(0, 1);
        float x = t->rect.x0 + w * unit(rng), y = t->rect.y0 + h * unit(rng);
        for (u32 i = 0; i < moves; ++i) {
            const float pick = unit(rng);
            if (pick < 0.6f) {
                x += (unit(rng) - 0.5f) * 2400, y += (unit(rng) - 0.5f) * 2400;
            } else if (pick < 0.85f) {
                x = t->rect.x0 + w * unit(rng), y = t->rect.y0 + h * unit(rng);
            } else if (pick < 0.9f) {
                x = t->rect.x0 - 5000 + (w + 10000) * unit(rng), y = t->rect.y0 - 5000 + (h + 10000) * unit(rng);
            } else if (pick < 0.95f) {
                TrnPrefsSet(2, rng() % 5);
                TrnPrefsApply(t);
            } else {
                TrnSetLodScale(t, rng() % 2 ? 10.0f : 1.0f);
            }
            MoveTo(t, x, y);
            SCOPED_TRACE(testing::Message() << "move " << i << " to " << x << "," << y << " quality "
                                            << t->texMgr.quality);
            CheckDrawing(t);
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_F(TrnWalk, BuilderMapsStayConforming) {
    const struct {
        u32 cx, cy, seed, moves;
    } maps[] = {{1, 1, 3, 12}, {2, 3, 4, 25}, {5, 4, 5, 30}, {12, 8, 6, 25}};
    for (const auto& m : maps) {
        SCOPED_TRACE(testing::Message() << m.cx << " x " << m.cy);
        CTerrain* t = Builder(m.cx, m.cy, m.seed);
        ASSERT_TRUE(t);
        Walk(t, m.seed, m.moves);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(TrnWalk, RandomGroundStaysConforming) {
    // Rough noise, cliffs between terraces and long gentle slopes: boxes split for their error
    // near and far, and chunks meet neighbours of very different detail.
    const std::function<float(u32, u32)> fields[] = {
        [](u32 x, u32 y) { return (float)((x * 7919u + y * 104729u) % 997u) - 500.0f; },
        [](u32 x, u32 y) { return (x / 5 + y / 9) % 2 ? -1200.0f : 300.0f; },
        [](u32 x, u32 y) { return -40.0f * std::sin(x * 0.05f) * std::cos(y * 0.031f) - 3.0f * x; },
    };
    u32 seed = 11;
    for (const auto& field : fields) {
        CTerrain* t = Field(6, 5, field);
        Walk(t, seed++, 30);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace

}  // namespace TrnWalkTests
