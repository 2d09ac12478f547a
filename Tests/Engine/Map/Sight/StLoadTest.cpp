// The load of the element's Bloated data: a valid element written by hand loads and answers;
// each check the load makes refuses its own hand-cut fault; every prefix of the valid element
// is refused without reading past it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Engine/Map/Sight/Sight.h"
#include "Tests/Engine/Map/Sight/StBytes.h"

namespace {

using namespace StTest;

// Both query ends of the first test, x = 100 and x = -100, lie on this rect's edges, and the
// root's split at 0 is its middle.
const MapRect LOAD_RECT{-100, -100, 100, 100};

// One box model (at 0, its solid at 8), two placements, a root with two leaves.
struct Parts {
    // Kept apart until Data() joins them, so a test can spoil one field at its offset within its
    // own blob.
    Bytes tree, placements, models;
    Parts() {
        const f32 lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
        // The model is a solid count, then each solid's offset from the start of the blob. The
        // solid at 8 has its flags at 8, its plane count at 12 and its first plane at 16; the
        // box's six planes end the blob at 112.
        models.U32(1).U32(8);
        PutSolid(models, 0x8, Box(lo, hi));
        PutPlacement(placements, 0, At(50, 0, 0), 5);
        PutPlacement(placements, 0, At(-50, 0, 0), -1);
        // A node is two child offsets, the split at 8 and the placement count at 12, then the
        // indices. The root takes 16 bytes and each leaf 16 + 4 = 20, which puts the leaves at 16
        // and 36 and the end at 56. The first child is the side at or below the split, so 36 comes
        // before 16.
        PutNode(tree, 36, 16, 0, {});  // 0: the root
        PutNode(tree, 0, 0, 0, {0});   // 16: x > 0
        PutNode(tree, 0, 0, 0, {1});   // 36: x <= 0
    }
    std::string Data() const { return Element(tree, placements, models); }
};

StSight* Load(const std::string& data) {
    return StLoad(LOAD_RECT, (u32)data.size(), data.data());
}

TEST(StLoadTest, HandWrittenElementLoadsAndAnswers) {
    // The string is a temporary gone after this line, so the queries below also need a sight
    // object that does not point into it.
    StSight* sight = Load(Parts().Data());
    ASSERT_NE(nullptr, sight);
    const f32 a[3] = {0, 0, 0}, east[3] = {100, 0, 0}, west[3] = {-100, 0, 0};
    f32 t = 0;
    EXPECT_TRUE(StQuerySegment(sight, a, east, 0, &t, 0));
    // The box at 50 has half-size 10, so its near face is at x = 40, and 40 / 100 = 0.4. The west
    // box mirrors it, so the two queries together need both leaves.
    EXPECT_NEAR(0.4f, t, 1e-6f);
    EXPECT_TRUE(StQuerySegment(sight, a, west, 0, &t, 0));
    EXPECT_NEAR(0.4f, t, 1e-6f);
    StDestroy(sight);
}

TEST(StLoadTest, EveryCheckRefusesItsFault) {
    // Not a constant expression, so the lambdas that use it must capture it.
    const f32 nan = std::nanf("");
    struct Fault {
        const char* what;
        // Builds its own Parts on each call, so no fault carries over into the next case.
        std::function<std::string()> data;
    };
    // Faults in the envelope alter the finished string; the others alter a blob before Data()
    // assembles it. The offsets follow the layout in Parts: 28 in the tree is the first leaf's
    // count (16 + 12), and 50 leaves a child only 6 of its 16 header bytes.
    const Fault faults[] = {
        {"another magic", [] { std::string s = Parts().Data(); s[0] = 'X'; return s; }},
        {"version 3", [] { std::string s = Parts().Data(); s[4] = 3; return s; }},
        {"placements not whole records", [] { Parts p; p.placements.U8(0); return p.Data(); }},
        {"no end tag", [] { std::string s = Parts().Data(); return s.substr(0, s.size() - 5); }},
        {"another end tag", [] { std::string s = Parts().Data(); s[s.size() - 5] = 7; return s; }},
        {"sections out of order",
         [] { Parts p; return Element(p.placements, p.tree, p.models); }},
        {"a child outside the tree", [] { Parts p; p.tree.Put32(0, 1000); return p.Data(); }},
        {"a child cut short", [] { Parts p; p.tree.Put32(4, 50); return p.Data(); }},
        {"one child", [] { Parts p; p.tree.Put32(0, 0); return p.Data(); }},
        {"a node reached twice", [] { Parts p; p.tree.Put32(0, 16); return p.Data(); }},
        {"a child before its parent",
         [] { Parts p; p.tree.Put32(16, 16); p.tree.Put32(20, 36); return p.Data(); }},
        {"a placement count past the tree", [] { Parts p; p.tree.Put32(28, 1000); return p.Data(); }},
        {"a placement index past the count", [] { Parts p; p.tree.Put32(32, 2); return p.Data(); }},
        {"a split that is not a number",
         [nan] { Parts p; p.tree = Bytes(); PutNode(p.tree, 36, 16, nan, {}); PutNode(p.tree, 0, 0, 0, {0});
                 // The rebuilt nodes fall at 0, 16 and 36 as before, so the split is the only
                 // difference.
                 PutNode(p.tree, 0, 0, 0, {1}); return p.Data(); }},
        {"a model outside the blob", [] { Parts p; p.placements.Put32(56, 112); return p.Data(); }},
        {"a model of no solids", [] { Parts p; p.models.Put32(0, 0); return p.Data(); }},
        {"a solid count past the blob", [] { Parts p; p.models.Put32(0, 40); return p.Data(); }},
        {"a solid outside the blob", [] { Parts p; p.models.Put32(4, 108); return p.Data(); }},
        {"a solid of no planes", [] { Parts p; p.models.Put32(12, 0); return p.Data(); }},
        {"a plane count past the blob", [] { Parts p; p.models.Put32(12, 7); return p.Data(); }},
        {"a plane that is not a number",
         [nan] { Parts p; u32 bits; std::memcpy(&bits, &nan, 4); p.models.Put32(16, bits); return p.Data(); }},
        {"a matrix that is not finite",
         [] { Parts p; const f32 inf = INFINITY; u32 bits; std::memcpy(&bits, &inf, 4);
              p.placements.Put32(8, bits); return p.Data(); }},
        {"a singular matrix",
         [] { Parts p; for (u32 k = 0; k < 3; ++k) p.placements.Put32(4 + 4 * k, 0); return p.Data(); }},
        {"two models overlapping",
         [] { Parts p; p.models.U32(2).U32(8).U32(8); p.placements.Put32(56, 4); return p.Data(); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        StSight* sight = Load(f.data());
        EXPECT_EQ(nullptr, sight);
        // Takes null, the expected case, and frees the object if a fault was loaded after all.
        StDestroy(sight);
    }
    EXPECT_EQ(nullptr, StLoad(LOAD_RECT, 0, nullptr));
}

TEST(StLoadTest, EveryPrefixIsRefused) {
    const std::string data = Parts().Data();
    // Stops one byte short of the full size, since the whole element is valid and would load.
    for (size_t n = 0; n < data.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past it.
        std::vector<u8> cut(data.begin(), data.begin() + (ptrdiff_t)n);
        EXPECT_EQ(nullptr, StLoad(LOAD_RECT, (u32)n, cut.empty() ? nullptr : cut.data())) << n;
    }
}

}  // namespace
