// Pages through the frame system: tabs that show their pages, the notifications, single-page
// mode and the tab row's widths and rows. A class stacked on the control sets the metrics and
// gives every tab a measured width of the test's choosing.
#include <map>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlPage.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlPageTests {

using namespace CtlTest;

namespace {

// TabWidthProc looks widths up with operator[], so a code that was never added reads as 0. SetUp
// clears the map so that widths don't carry over from one test to the next.
std::map<u32, float> s_tabWidth;  // by page code
CtlPageMetrics s_metrics;

i32 TabWidthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
        // A tab's child id is the bitwise complement of its page's code, so complementing it again
        // gives the key: the tab of page 4 has id ~4, and ~~4 is 4.
        m.answer[0] = s_tabWidth[~FrameGetChildId(hdr.frameId)];
        m.answer[1] = 20;
        return 0;
    }
    // Zero borders on all four sides leave the measured width as the whole width of the tab, so
    // the tests can compare exact numbers.
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
        auto* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[2] = border[3] = 0;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Stacked above CtlPageProc, so it gets the metrics request first. It lets the classes below fill
// in their defaults, checks two of them, then replaces the whole struct.
i32 MetricsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTLPAGE_MSG_GET_METRICS) {
        FrameDefProc(hdr, wparam, lparam);
        auto& m = *reinterpret_cast<CtlPageMetrics*>(lparam);
        EXPECT_EQ(m.gap, 1.0f) << "the control's defaults arrive first";
        EXPECT_EQ(m.rowHeight, 20.0f);
        m = s_metrics;
        // Must follow the copy: s_metrics holds a null class here, and the assignment would wipe
        // out TabWidthProc.
        m.tabClass = TabWidthProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlPageTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        s_tabWidth.clear();
        // Tests change single fields of this, such as the insets and the minimum width, so it is
        // rebuilt each time. The gap of 1 and the row height of 20 enter the expected positions
        // below.
        s_metrics = CtlPageMetrics{nullptr, nullptr, 0, 1, 0, 20, 0};
        // Records what reaches the control's parent, then passes every message on. Tests compare
        // the whole list, so an extra notification fails them as much as a missing one.
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                // Here the data is a pointer to a notice, which can't be kept as a number. Page
                // code and inner id are packed into one value instead: page 4 raising 9 becomes 4
                // * 100 + 9 = 409.
                if (n->notifyId == CTLPAGE_NOTIFY_PAGE) {
                    // Pages pass on the frame system's notifications too; those are left out.
                    const auto* p = reinterpret_cast<const CtlPageNotice*>(n->data);
                    if (p->notifyId >= FRAME_NOTIFY_EX)
                        raised.push_back({n->notifyId, p->pageCode * 100 + p->notifyId});
                } else if (n->notifyId >= FRAME_NOTIFY_EX) {
                    raised.push_back({n->notifyId, (u32)n->data});
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId Control(u32 style, float w, float h) {
        FrameId f = FrameCreate(root, style, 0, CtlPageProc, 0, nullptr);
        // Added before any page, so the test's metrics and tab class are in place when the first
        // tab is created.
        FrameAddClass(f, MetricsProc, 0);
        FrameSetRect(f, {0, 0}, {w, h});
        return f;
    }
    FrameId Add(FrameId control, u32 code, float tabWidth = 30, FrameVec2 size = {40, 30}) {
        // Stored before the page is added, so that any measuring of the new tab already finds its
        // width. The page's desired size has to wait, because it is keyed by the frame id the call
        // returns.
        s_tabWidth[code] = tabWidth;
        FrameId page = CtlPageAddPage(control, nullptr, 0, code, FrameTest::Proc, 0);
        FrameTest::E().desired[page] = size;
        return page;
    }
    // Tabs and pages are both reached through the control: a tab is the child whose id is ~code,
    // so no tab ids need to be stored.
    static FrameId Tab(FrameId control, u32 code) { return FrameGetChild(control, ~code); }
    static u32 Shown(FrameId control) { return (u32)CtlQueryMsg73(control); }
    static bool Checked(FrameId tab) { return CtlQueryMsg72(tab) != 0; }
    static float Width(FrameId f) { return FrameGetRect(f).x1 - FrameGetRect(f).x0; }

    struct Raised {
        u32 id, data;
        bool operator==(const Raised&) const = default;
    };
    std::vector<Raised> raised;
};

TEST_F(CtlPageTest, TabsShowTheirPages) {
    FrameId c = Control(0, 300, 200);
    // The codes leave a gap on purpose of the lookup: 4 is the third page, so a mix-up of code and
    // index would show.
    FrameId p0 = Add(c, 0), p1 = Add(c, 1), p4 = Add(c, 4);
    Pass();
    EXPECT_TRUE(raised.empty()) << "the first page shows without a notification";
    EXPECT_EQ(Shown(c), 0u);
    EXPECT_TRUE(FrameIsShown(p0));
    EXPECT_FALSE(FrameIsShown(p1));
    EXPECT_TRUE(Checked(Tab(c, 0)));

    FrameSendMessage(Tab(c, 4), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTLPAGE_NOTIFY_SELECT, 4}}));
    EXPECT_EQ(Shown(c), 4u);
    EXPECT_TRUE(FrameIsShown(p4));
    EXPECT_FALSE(FrameIsShown(p0));
    EXPECT_FALSE(Checked(Tab(c, 0)));
    EXPECT_TRUE(Checked(Tab(c, 4)));

    raised.clear();
    FrameSendMessage(Tab(c, 4), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(raised.empty()) << "the shown page's tab does nothing";
    FrameSendMessage(c, CTLPAGE_MSG_SHOW_PAGE, 1, 0);
    EXPECT_TRUE(raised.empty()) << "showing by message tells nobody";
    EXPECT_EQ(Shown(c), 1u);

    // Takes a tab's child id and returns the page code, the inverse of what Tab() does.
    EXPECT_EQ(CtlPageGetPageCode(c, ~4u), 4u);
    EXPECT_EQ(CtlPageGetPageFrame(c, 4), p4);
    FrameSendMessage(c, CTLPAGE_MSG_DISABLE_PAGE, 4, 0);
    EXPECT_FALSE(CtlPageIsPageEnabled(c, 4));
    FrameSendMessage(c, CTLPAGE_MSG_ENABLE_PAGE, 4, 0);
    EXPECT_TRUE(CtlPageIsPageEnabled(c, 4));

    // A page's own notification reaches the parent with the page's code.
    FrameNotifyParent(p4, 9, 0, 0);
    // The list was last cleared before the second click, so this also shows that disabling and
    // enabling a page raised nothing.
    EXPECT_EQ(raised, (std::vector<Raised>{{CTLPAGE_NOTIFY_PAGE, 409}}));
}

TEST_F(CtlPageTest, SinglePageModeHidesALoneTab) {
    FrameId c = Control(CTLPAGE_STYLE_SINGLE_PAGE, 300, 200);
    FrameId p0 = Add(c, 0);
    Pass();
    EXPECT_FALSE(FrameIsShown(Tab(c, 0)));
    FrameRect r = FrameGetRect(p0);
    // y grows upwards: y0 is the bottom edge and y1 the top, so 0 to 200 is the full height.
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 200) << "the page fills the control";
    EXPECT_EQ(FrameMeasure(c, {300, 200}).y, 30) << "no tab row is measured";

    FrameId p1 = Add(c, 1);
    Pass();
    EXPECT_TRUE(FrameIsShown(Tab(c, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(c, 1)));
    EXPECT_EQ(FrameGetRect(p0).y1, 180) << "the pages move below the tab row";
    // Page 1 is laid out like page 0, although only one of them is shown at a time. The value is
    // the height less one tab row, 200 - 20.
    EXPECT_EQ(FrameGetRect(p1).y1, 180);
    EXPECT_EQ(FrameGetRect(Tab(c, 1)).y0, 180);
    // The page's height of 30 plus the tab row of 20.
    EXPECT_EQ(FrameMeasure(c, {300, 200}).y, 50);
}

// Calls the width search directly, without frames. The result is a cap on each tab: a cap of 50
// leaves a tab of 40 alone and cuts those of 100 and 60, and 50 + 50 + 40 fits a room of 150 with
// its gaps.
TEST(CtlPageTabLimit, ShrinksTheWidestTabsFirst) {
    struct Case {
        std::vector<float> measured;
        float room, gap, limit;
    };
    const Case cases[] = {
        {{100, 60, 40}, 150, 1, 50},  // 50, 50 and 40
        {{100, 60, 40}, 300, 1, 3.4e38f},  // they fit: no limit
        {{100, 60, 40}, 90, 1, 30},   // an even share below every width
        {{100, 60, 40}, 0, 1, 0},     // no room: the search ends at 0
        {{0, 0}, 0, 2, 0},
        {{}, 0, 1, 3.4e38f},
    };
    for (const Case& c : cases) {
        const float limit = CtlPageTabLimit(c.measured.data(), (u32)c.measured.size(), c.room, c.gap);
        // "No limit" is a huge float, so only its magnitude is checked and not its exact value.
        if (c.limit > 1e38f)
            EXPECT_GT(limit, 1e38f) << c.room;
        else
            EXPECT_FLOAT_EQ(limit, c.limit) << c.room;
    }
}

TEST_F(CtlPageTest, TabsShareOneRow) {
    struct Case {
        float width, inset, minWidth;
        float want[3];
    };
    const Case cases[] = {
        {150, 0, 0, {50, 50, 40}},
        {400, 0, 0, {100, 60, 40}},
        {12, 12, 5, {5, 5, 5}},  // no room: each tab gets its minimum and the layout ends
        {10, 20, 7, {7, 7, 7}},  // the inset takes more than all the room
    };
    for (const Case& k : cases) {
        // Set before the control exists, so that it lays its tabs out with this case's metrics
        // from the start.
        s_metrics.leftInset = k.inset;
        s_metrics.minTabWidth = k.minWidth;
        FrameId c = Control(0, k.width, 200);
        Add(c, 0, 100);
        Add(c, 1, 60);
        Add(c, 2, 40);
        Pass();
        for (u32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(Width(Tab(c, i)), k.want[i]) << k.width << " tab " << i;
        EXPECT_FLOAT_EQ(FrameGetRect(Tab(c, 0)).x0, k.inset);
        // The second tab starts after the inset, the first tab and a gap of 1: 0 + 50 + 1 = 51 in
        // the first case, 12 + 5 + 1 = 18 in the third.
        EXPECT_FLOAT_EQ(FrameGetRect(Tab(c, 1)).x0, k.inset + k.want[0] + 1);
        FrameDestroy(c);
    }
}

TEST_F(CtlPageTest, WrappedTabsMakeRows) {
    s_metrics.pageInset = 3;
    FrameId c = Control(CTLPAGE_STYLE_WRAP_TABS, 130, 200);
    FrameId p0 = Add(c, 0, 60, {40, 30});
    Add(c, 1, 60, {90, 70});
    Add(c, 2, 60);
    Pass();
    // 60 + 1 twice fits 130; the third starts a second row, one row lower.
    EXPECT_EQ(FrameGetRect(Tab(c, 0)).y0, 180);
    EXPECT_EQ(FrameGetRect(Tab(c, 1)).x0, 61);
    EXPECT_EQ(FrameGetRect(Tab(c, 1)).y0, 180);
    EXPECT_EQ(FrameGetRect(Tab(c, 2)).x0, 0);
    EXPECT_EQ(FrameGetRect(Tab(c, 2)).y0, 160);
    EXPECT_EQ(Width(Tab(c, 2)), 60) << "wrapped tabs keep their widths";
    EXPECT_EQ(FrameGetRect(p0).y1, 157) << "the pages end below the last row and the inset";
    // The largest page, one row height per extra row and one for the first row.
    const FrameVec2 size = FrameMeasure(c, {500, 500});
    EXPECT_EQ(size.x, 90);
    EXPECT_EQ(size.y, 70 + 20 + 20);
}

TEST_F(CtlPageTest, FitStylesMeasureTheShownPage) {
    FrameId c = Control(CTLPAGE_STYLE_FIT_HEIGHT | CTLPAGE_STYLE_FIT_WIDTH, 300, 200);
    Add(c, 0, 30, {40, 30});
    Add(c, 1, 30, {90, 70});
    Pass();
    // The shown page alone decides: 40 wide, although the two tabs need 30 + 1 + 30, and 30 + 20
    // high. After the click page 1 gives 90 and 70 + 20.
    EXPECT_EQ(FrameMeasure(c, {500, 500}).x, 40);
    EXPECT_EQ(FrameMeasure(c, {500, 500}).y, 50);
    FrameSendMessage(Tab(c, 1), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(FrameMeasure(c, {500, 500}).x, 90);
    EXPECT_EQ(FrameMeasure(c, {500, 500}).y, 90);
}

}  // namespace

}  // namespace CtlPageTests
