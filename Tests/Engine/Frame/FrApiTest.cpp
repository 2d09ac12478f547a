/*
 * Checks a frame's life from creation to destruction: style bits, the order of messages, vetoes on
 * closing, nested destroy calls and the hideable counter. Each test builds small trees under root.
 * Some then read the messages back from the log in E(), where Of() picks out one message as pairs
 * of frame and first parameter; others put a handler into E().handlers, keyed by frame, to answer
 * or to call back into the API in mid-operation. Where the log is compared it is cleared after the
 * setup, so that creation messages don't mix with those under test.
 */
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrApiTests {

using namespace FrameTest;

class FrameLife : public FrameFixture {};

TEST_F(FrameLife, StyleBitsStartHiddenAndDisabled) {
    FrameId p = Child(root), f = Child(p, 0, FRAME_STYLE_HIDDEN);
    EXPECT_FALSE(FrameIsShown(f));
    EXPECT_FALSE(FrameIsVisible(f));
    E().log.clear();
    FrameShow(f, true);
    // Repeating the call must send nothing: the log below holds one SHOW with value 1 for the two
    // calls.
    FrameShow(f, true);
    EXPECT_EQ(Of(FRAME_MSG_SHOW), (std::vector<std::pair<FrameId, uintptr_t>>{{f, 1}}));
    // Hiding the parent leaves the child's own shown flag set; only the answer that takes the
    // ancestors into account turns false.
    FrameShow(p, false);
    EXPECT_TRUE(FrameIsShown(f));
    EXPECT_FALSE(FrameIsVisible(f));

    FrameId d = Child(root, 0, FRAME_STYLE_DISABLED);
    // A popup doesn't inherit the disabled state of its parent, a plain child does; the popup's
    // own flag still counts.
    FrameId popup = Child(d, 0, FRAME_STYLE_POPUP), plain = Child(d);
    EXPECT_FALSE(FrameIsEnabled(d));
    EXPECT_TRUE(FrameIsEnabledInTree(popup));
    EXPECT_FALSE(FrameIsEnabledInTree(plain));
    FrameEnable(popup, false);
    EXPECT_FALSE(FrameIsEnabledInTree(popup));
    EXPECT_EQ(FrameGetState(plain) & (FRAME_STATE_CREATED | FRAME_STATE_HIDEABLE | FRAME_STATE_INITIAL),
              FRAME_STATE_CREATED | FRAME_STATE_HIDEABLE | FRAME_STATE_INITIAL);
}

TEST_F(FrameLife, CreateNotifiesTheParentThenSendsCreated) {
    FrameId p = Child(root);
    E().log.clear();
    FrameId f = Child(p, 4);
    // Only frame and message are compared below; the zeros in the third place are not checked.
    std::vector<Received> want{{f, FRAME_MSG_CREATE, 0}, {f, FRAME_MSG_NOTIFY_HOOK, 0}, {p, FRAME_MSG_NOTIFY, 0},
                               {f, FRAME_MSG_CREATED, 0}};
    ASSERT_EQ(E().log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(E().log[i].frame, want[i].frame) << i;
        EXPECT_EQ(E().log[i].msg, want[i].msg) << i;
    }
}

TEST_F(FrameLife, CloseAsksTheFrameThenTheParent) {
    struct Case {
        u32 frameVeto, parentVeto;
        bool survives;
    };
    // Either veto alone is enough to keep the frame.
    for (Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
        FrameId p = Child(root), f = Child(p);
        // The query's last parameter points to a u32 that takes the answer: nonzero refuses the
        // close.
        E().handlers[f] = [c](const FrameMsgHeader& h, uintptr_t, uintptr_t l) {
            if (h.msgId == FRAME_MSG_CLOSE_QUERY)
                *reinterpret_cast<u32*>(l) = c.frameVeto;
            return 0;
        };
        E().handlers[p] = [c](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
            auto* n = reinterpret_cast<NotifyParams*>(w);
            // The first parameter is a NotifyParams only for NOTIFY, so the message must be tested
            // before n is read.
            if (h.msgId == FRAME_MSG_NOTIFY && n->notifyId == FRAME_NOTIFY_CLOSE)
                *reinterpret_cast<u32*>(n->result) = c.parentVeto;
            return 0;
        };
        FrameClose(f);
        EXPECT_EQ(FrameIsValid(f), c.survives) << c.frameVeto << c.parentVeto;
        // Takes a surviving f along, so each case starts with fresh frames.
        FrameDestroy(p);
    }
}

TEST_F(FrameLife, ChildrenGoLastFirstBeforeTheFramesOwnDestroy) {
    FrameId p = Child(root), a = Child(p), b = Child(p), c = Child(p);
    FrameId bb = Child(b);
    E().log.clear();
    FrameDestroy(p);
    std::vector<FrameId> destroyed;
    for (auto& [f, w] : Of(FRAME_MSG_DESTROY))
        destroyed.push_back(f);
    // Siblings go in reverse order of creation and each subtree is finished before its top: c,
    // then bb before its parent b, then a, and p last.
    EXPECT_EQ(destroyed, (std::vector<FrameId>{c, bb, b, a, p}));
    EXPECT_EQ(Of(FRAME_MSG_NOTIFY_HOOK).front().first, p) << "the frame notifies before its children go";
}

// A handler of the teardown asks again for the frame's or an ancestor's destruction: ignored.
TEST_F(FrameLife, DestroyFromInsideTheTeardownIsIgnored) {
    enum Ask { SELF, PARENT, PARENT_CHILDREN, GRANDPARENT };
    for (u32 msg : {FRAME_MSG_DESTROY, FRAME_MSG_ACTIVATE}) {
        for (Ask ask : {SELF, PARENT, PARENT_CHILDREN, GRANDPARENT}) {
            FrameId g = Child(root), p = Child(g), f = Child(p, 0, FRAME_STYLE_POPUP);
            int destroys = 0;
            E().handlers[f] = [&, msg, ask](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
                if (h.msgId == FRAME_MSG_DESTROY)
                    ++destroys;
                // ACTIVATE counts only with a first parameter of 0; other values don't trigger the
                // request.
                if (h.msgId == msg && (msg != FRAME_MSG_ACTIVATE || w == 0)) {
                    switch (ask) {
                    case SELF: FrameDestroy(f); break;
                    case PARENT: FrameDestroy(p); break;
                    case PARENT_CHILDREN: FrameDestroyChildren(p); break;
                    case GRANDPARENT: FrameDestroy(g); break;
                    }
                }
                return 0;
            };
            FrameDestroy(f);
            EXPECT_EQ(destroys, 1) << msg << " " << ask;
            EXPECT_FALSE(FrameIsValid(f));
            // The parent outlives requests aimed at itself or at g, so those are dropped, not
            // postponed until f is gone.
            EXPECT_TRUE(FrameIsValid(p)) << msg << " " << ask;
            FrameDestroy(g);
        }
    }
}

// A second destroy made while the destroy notification runs finishes the job; the first one stops.
TEST_F(FrameLife, DestroyFromTheDestroyNotificationFinishesOnce) {
    FrameId p = Child(root), f = Child(p), c = Child(f);
    int destroys = 0;
    E().handlers[p] = [&](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
        auto* n = reinterpret_cast<NotifyParams*>(w);
        // Runs inside the outer FrameDestroy(f): this nested call destroys c and f, and the outer
        // one must then notice that f is gone, or DESTROY would be counted twice.
        if (h.msgId == FRAME_MSG_NOTIFY && n->notifyId == FRAME_NOTIFY_DESTROYED && n->childFrameId == f)
            FrameDestroy(f);
        return 0;
    };
    E().handlers[f] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        destroys += h.msgId == FRAME_MSG_DESTROY;
        return 0;
    };
    FrameDestroy(f);
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(FrameIsValid(c));
    EXPECT_TRUE(FrameIsValid(p));
}

TEST_F(FrameLife, CreatingUnderAFrameInTeardownAsserts) {
    ExpectFatal(
        [&] {
            FrameId f = Child(root);
            // The parent is still in teardown while it handles its own DESTROY, so a child created
            // here must hit the assertion.
            E().handlers[f] = [f](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
                if (h.msgId == FRAME_MSG_DESTROY)
                    FrameCreate(f, 0, 0, Proc, 0, nullptr);
                return 0;
            };
            FrameDestroy(f);
        },
        "InTeardown(parent)");
}

TEST_F(FrameLife, HideableFramesFollowTheCounter) {
    EXPECT_TRUE(FrameHideableFramesShown());
    FrameShowHideableFrames(false);
    FrameShowHideableFrames(false);
    // Two hides and one show leave one hide outstanding, so the frames stay hidden until the
    // second show, which also leaves the counter balanced for later tests.
    FrameShowHideableFrames(true);
    EXPECT_FALSE(FrameHideableFramesShown());
    FrameShowHideableFrames(true);
    EXPECT_TRUE(FrameHideableFramesShown());
    // The second argument acts as the bits that changed: a flip of HIDDEN alone changes
    // visibility, while a flip of CLIPPED on a frame that is hidden anyway does not.
    EXPECT_TRUE(FrameStateVisibilityChanged(FRAME_STATE_HIDDEN, FRAME_STATE_HIDDEN));
    EXPECT_FALSE(FrameStateVisibilityChanged(FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED, FRAME_STATE_CLIPPED));
}

}  // namespace FrApiTests
