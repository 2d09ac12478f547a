// The customise page over a live game view: a placement frame for each of the view's 26
// customisable elements (9 while observing), shown only while customisation is on and gone with
// the page; restore defaults working from the last element, undo in order, the buttons and the
// boxes following each window preference change.
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace {

std::vector<u32> s_changed;

i32 PrefListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED && wparam)
        s_changed.push_back((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
    return FrameDefProc(hdr, wparam, lparam);
}

class DlgCustomizeTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        s_changed.clear();
    }
    static void Pass() {
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
    }
    FrameId OpenPage() {
        m_page = FrameCreate(Root(), 0, 1, DlgCustomizeProc, 0, u"Customize");
        FrameSetPosition(m_page, {ANCHOR_LEFT | ANCHOR_BOTTOM, 100, 100, 700, 500});
        Pass();
        return m_page;
    }
    GmViewCustomizeQuery Query() const {
        GmViewCustomizeQuery q{};
        GmViewFillCustomizeQuery(view, &q);
        return q;
    }
    u32 Placements() const {
        u32 n = 0;
        for (u32 i = 0; i < GM_VIEW_CUSTOMIZE_MAX + 4; ++i)
            if (const FrameId f = FrameGetChild(view, GM_VIEW_CUSTOMIZE_FIRST_CHILD + i); f && !FrameIsDestroying(f))
                ++n;
        return n;
    }
    bool Enabled(u32 child) const { return FrameIsEnabled(FrameGetChild(m_page, child)); }
    void Click(u32 child) {
        FrameSendMessage(FrameGetChild(m_page, child), CTL_BTN_MSG_CLICK, 0, 0);
        Pass();
    }
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(m_page, DLG_CUSTOMIZE_LIST), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    // A record of the preference moved by (dx, 0).
    static PrefWindow Moved(u32 pref, float dx) {
        PrefWindow w{};
        PrefGetWindow(pref, &w);
        w.a += dx;
        w.c += dx;
        return w;
    }
    FrameId m_page = 0;
};

// One placement frame for each element, hidden until customisation is on; gone with the page.
TEST_F(DlgCustomizeTest, PlacementFramesForEachElementPlayerOrObserver) {
    struct Case {
        bool observing;
        u32 elements;
    } cases[] = {{false, 26}, {true, 9}};
    for (const Case& c : cases) {
        world.observing = c.observing;
        Open();
        ASSERT_EQ(Query().count, c.elements);
        OpenPage();
        EXPECT_EQ(Placements(), c.elements) << c.observing;
        const FrameId first = FrameGetChild(view, GM_VIEW_CUSTOMIZE_FIRST_CHILD);
        EXPECT_FALSE(FrameIsShown(first));
        FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, 1, 0);
        Pass();
        EXPECT_TRUE(FrameIsShown(first));
        FrameDestroy(m_page);
        Pass();
        EXPECT_EQ(Placements(), 0u) << c.observing;
        FrameDestroy(view);
        Pass();
        view = 0;
    }
}

// Restore defaults resets the changed elements from the last one; undo puts back what the page
// opened with, in order; the buttons follow each change.
TEST_F(DlgCustomizeTest, DefaultsFromTheLastUndoInOrder) {
    Open();
    const GmViewCustomizeQuery q = Query();
    ASSERT_GE(q.count, 3u);
    const u32 first = q.prefs[0], third = q.prefs[2];
    for (u32 pref : {first, third}) {
        const PrefWindow w = Moved(pref, 40);
        PrefSetWindow(pref, &w);
    }
    OpenPage();
    const FrameId listener = FrameCreate(Root(), 0, 900, PrefListenerProc, 0, u"listener");
    FrameRegisterBroadcast(listener, UI_MSG_PREF_WINDOW_CHANGED);
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_UNDO));

    Click(DLG_CUSTOMIZE_DEFAULTS);
    EXPECT_EQ(s_changed, (std::vector<u32>{third, first}));
    EXPECT_TRUE(PrefIsWindowDefault(first) && PrefIsWindowDefault(third));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_UNDO));

    s_changed.clear();
    Click(DLG_CUSTOMIZE_UNDO);
    EXPECT_EQ(s_changed, (std::vector<u32>{first, third}));
    EXPECT_FALSE(PrefIsWindowDefault(first));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_UNDO));

    // A change made elsewhere (a placement frame dragged) offers undo again.
    const PrefWindow w = Moved(q.prefs[1], 25);
    PrefSetWindow(q.prefs[1], &w);
    Pass();
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_UNDO));
}

// The boxes: one for each element the view shows that may be hidden, checked while it is
// visible; a click sets the preference, a change of the preference sets the box.
TEST_F(DlgCustomizeTest, BoxesFollowTheirWindowPreferences) {
    Open();
    OpenPage();
    const GmViewCustomizeQuery q = Query();
    const FrameId list = List();
    ASSERT_TRUE(list);
    u32 boxes = 0, pref = 0;
    for (u32 i = 0; i < q.count; ++i) {
        const bool expected = FrameGetChild(view, q.codes[i]) && !q.always[i];
        const FrameId box = FrameGetChild(list, q.prefs[i]);
        EXPECT_EQ(box != 0, expected) << q.codes[i];
        if (box) {
            ++boxes;
            pref = q.prefs[i];
        }
    }
    ASSERT_GT(boxes, 0u);
    const FrameId box = FrameGetChild(list, pref);
    const auto checked = [box] {
        u32 c = 0;
        FrameSendMessage(box, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&c);
        return c != 0;
    };
    EXPECT_EQ(checked(), PrefIsWindowVisible(pref));
    PrefSetWindowVisible(pref, false);
    EXPECT_FALSE(checked());
    FrameSendMessage(box, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(PrefIsWindowVisible(pref));
    EXPECT_TRUE(checked());
}

}  // namespace
