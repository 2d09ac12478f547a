#include "Base/Rtl/Str.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrRelationTests {

using namespace FrameTest;

class FrameTree : public FrameFixture {
protected:
    std::vector<FrameId> Walk(FrameId parent, u32 first, u32 next) {
        std::vector<FrameId> out;
        for (FrameId f = FrameEnumChildren(parent, first, 0); f; f = FrameEnumChildren(parent, next, f))
            out.push_back(f);
        return out;
    }
    std::vector<FrameId> Popups() {
        TArray<FrameId> ids;
        FrameCollectPopups(&ids);
        return std::vector<FrameId>(ids.begin(), ids.end());
    }
};

TEST_F(FrameTree, ChildAndDepthOrders) {
    FrameId p = Child(root), a = Child(p, 1), b = Child(p, 2), c = Child(p, 3);
    using V = std::vector<FrameId>;
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{a, b, c}));
    EXPECT_EQ(Walk(p, FRAME_REL_LAST_CHILD, FRAME_REL_PREV_CHILD), (V{c, b, a}));
    FrameSetZOrder(a, 1);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (V{b, c, a}));
    EXPECT_EQ(Walk(p, FRAME_REL_LAST_DEPTH, FRAME_REL_PREV_DEPTH), (V{a, c, b}));
    FrameSetZOrder(c, -1);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (V{c, b, a}));
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{a, b, c}));
    FrameSetZOrder(c, 0);
    FrameSetZOrder(b, 0);  // unchanged: stays where it is
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (V{b, c, a}));

    FrameMoveSibling(c, 0, a);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{a, c, b}));
    FrameMoveSibling(c, 1, 0);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{a, b, c}));
    FrameMoveSibling(c, 0, 0);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{c, a, b}));
    EXPECT_EQ(FrameGetParent(a), p);
    EXPECT_EQ(FrameGetParent(root), 0u);
    EXPECT_TRUE(FrameIsAncestor(root, a));
    EXPECT_FALSE(FrameIsAncestor(a, p));
    EXPECT_FALSE(FrameIsAncestor(a, 0));
}

// A marker walk keeps its place while the frames it reaches are destroyed or moved, and the
// other walks never see the marker: the enumeration, the depth insertion of a new child and
// the destruction of the parent's children.
TEST_F(FrameTree, MarkerWalksSurviveDestructionAndReordering) {
    FrameId p = Child(root), a = Child(p, 1), b = Child(p, 2), c = Child(p, 3);
    using V = std::vector<FrameId>;
    CFrame* parent = FrameFromId(p);
    {
        FrameRelMarker marker;
        V seen;
        for (CFrame* f = FrameRelationStep(parent, FRAME_REL_FIRST_CHILD, &marker); f;
             f = FrameRelationStep(parent, FRAME_REL_NEXT_CHILD, &marker)) {
            seen.push_back(FrameIdOf(f));
            if (seen.size() == 1) {
                FrameDestroy(b);             // the next frame goes
                EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{a, c}));
                EXPECT_EQ(Walk(p, FRAME_REL_LAST_CHILD, FRAME_REL_PREV_CHILD), (V{c, a}));
                FrameMoveSibling(a, 1, 0);   // the one reached moves to the end: met again
            }
        }
        EXPECT_EQ(seen, (V{a, c, a}));
    }
    b = Child(p, 2);
    EXPECT_EQ(Walk(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), (V{c, a, b}));
    {
        // Backwards in depth order; a child made during the walk takes its depth place past the
        // marker's, and is not met going backwards from there.
        FrameSetZOrder(c, 2);
        FrameRelMarker marker;
        V seen;
        FrameId d = 0;
        for (CFrame* f = FrameRelationStep(parent, FRAME_REL_LAST_DEPTH, &marker); f;
             f = FrameRelationStep(parent, FRAME_REL_PREV_DEPTH, &marker)) {
            seen.push_back(FrameIdOf(f));
            if (!d)
                d = Child(p, 4);
        }
        EXPECT_EQ(seen, (V{c, b, a}));
        EXPECT_EQ(Walk(p, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (V{a, b, d, c}));
        // A marker that holds no place answers nothing for a step on.
        FrameRelMarker fresh;
        EXPECT_EQ(FrameRelationStep(parent, FRAME_REL_NEXT_CHILD, &fresh), nullptr);
    }
    {
        // The parent's children destroyed while a walk holds a place among them.
        FrameRelMarker marker;
        ASSERT_NE(FrameRelationStep(parent, FRAME_REL_FIRST_CHILD, &marker), nullptr);
        FrameDestroyChildren(p);
        EXPECT_EQ(FrameEnumChildren(p, FRAME_REL_FIRST_CHILD, 0), 0u);
        EXPECT_EQ(FrameRelationStep(parent, FRAME_REL_NEXT_CHILD, &marker), nullptr);
    }
    {
        // The parent itself destroyed under a walk: the marker leaves with its lists.
        FrameId q = Child(root);
        Child(q, 1);
        FrameRelMarker marker;
        ASSERT_NE(FrameRelationStep(FrameFromId(q), FRAME_REL_FIRST_DEPTH, &marker), nullptr);
        FrameDestroy(q);
    }
}

TEST_F(FrameTree, LookupsByChildIdAndName) {
    FrameId p = Child(root);
    FrameId a = Child(p, 7, 0, u"Ok"), b = Child(p, 7, 0, u"OK");
    EXPECT_EQ(FrameGetChild(p, 7), a) << "the earliest of duplicates";
    EXPECT_EQ(FrameIdOf(FrameFindChildByName(FrameFromId(p), StrHashI(u"ok"))), a);
    FrameDestroy(a);
    EXPECT_EQ(FrameGetChild(p, 7), b);
    EXPECT_EQ(FrameIdOf(FrameFindChildByName(FrameFromId(p), StrHashI(u"ok"))), 0u);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_TOOLTIP), 0u);
    FrameId tip = Child(root, FRAME_CHILD_TOOLTIP, FRAME_STYLE_POPUP);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_TOOLTIP), tip);
    ExpectFatal([&] { Child(root, 0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY); }, "both a popup and an overlay");
}

TEST_F(FrameTree, PopupOrderKeepsTheTooltipAndDragFrameOnTop) {
    FrameId a = Child(root, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Of(FRAME_MSG_ACTIVATE).size(), 0u) << "the new popup is not dispatchable yet; nobody to deactivate";
    FrameId b = Child(root, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Of(FRAME_MSG_ACTIVATE), (std::vector<std::pair<FrameId, uintptr_t>>{{a, 0}}));
    E().log.clear();
    FrameActivate(b);
    EXPECT_EQ(Of(FRAME_MSG_ACTIVATE), (std::vector<std::pair<FrameId, uintptr_t>>{{b, 0}, {b, 1}}));
    FrameActivate(a);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, a}));

    FrameId drag = Child(root, FRAME_CHILD_DRAG, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, drag, a})) << "the last ordinary popup moves above the drag frame";
    FrameDestroy(drag);
    FrameId tip = Child(root, FRAME_CHILD_TOOLTIP, FRAME_STYLE_POPUP);
    FrameActivate(b);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, tip})) << "ordinary popups stay below the tooltip";
    drag = Child(root, FRAME_CHILD_DRAG, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, drag, tip}));

    // The active popup goes: the one below becomes active.
    E().log.clear();
    FrameDestroy(tip);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, drag}));
    EXPECT_EQ(Of(FRAME_MSG_ACTIVATE), (std::vector<std::pair<FrameId, uintptr_t>>{{tip, 0}, {drag, 1}}));
    TArray<FrameId> overlays;
    FrameId o = Child(root, 0, FRAME_STYLE_OVERLAY);
    FrameCollectOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 1u);
    EXPECT_EQ(overlays[0], o);
}

}  // namespace FrRelationTests
