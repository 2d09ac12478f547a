// The category tabs: each asks for its own category with a click, again when pressed again (the
// store then changes nothing); a category shown from elsewhere does not move them.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

std::vector<u32>& TabsAsked() {
    static std::vector<u32> asked;
    return asked;
}
std::vector<u32>& TabClicks() {
    static std::vector<u32> clicks;
    return clicks;
}
i32 TabsOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_SHOW_CATEGORY) {
        TabsAsked().push_back((u32)wparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreCategoryTabsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        TabsAsked().clear();
        TabClicks().clear();
        m_gm.uiSoundPlay = [](u32 file) { TabClicks().push_back(file); };
        GmSetUiProcs(&m_gm);
        const FrameId owner = FrameCreate(Root(), 0, 50, TabsOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(owner, STORE_MSG_SHOW_CATEGORY);
        m_tabs = FrameCreate(owner, 0, 4, StoreCategoryTabsProc, 0, nullptr);
        FrameSetRect(m_tabs, {0, 0}, {1000, 64});
        FrameLayoutPass();
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFixture::TearDown();
    }
    GmUiProcs m_gm{};
    FrameId m_tabs = 0;
};

TEST_F(StoreCategoryTabsTest, EachTabAsksForItsCategoryEveryTime) {
    ASSERT_TRUE(FrameGetChild(m_tabs, 0) && FrameGetChild(m_tabs, 1));
    FrameNotifyParent(FrameGetChild(m_tabs, 0), STORE_BUTTON_NOTIFY_PRESSED, 0, 0);
    FrameNotifyParent(FrameGetChild(m_tabs, 0), STORE_BUTTON_NOTIFY_PRESSED, 0, 0);
    FrameNotifyParent(FrameGetChild(m_tabs, 1), STORE_BUTTON_NOTIFY_PRESSED, 0, 0);
    EXPECT_EQ(TabsAsked(), (std::vector<u32>{1, 1, 0})) << "tab 0 is the second category";
    EXPECT_EQ(TabClicks().size(), 3u);
    TabsAsked().clear();
    FrameBroadcast(STORE_MSG_CATEGORY_SHOWN, 1, 0);
    EXPECT_TRUE(TabsAsked().empty());
    // Tab 0 lies right of tab 1, 50 units from the right end.
    FrameVec2 at0{}, size0{}, at1{}, size1{}, parent{};
    u32 anchors = 0;
    FrameGetMetrics(FrameGetChild(m_tabs, 0), &at0, &size0, &parent, &anchors);
    FrameGetMetrics(FrameGetChild(m_tabs, 1), &at1, &size1, &parent, &anchors);
    EXPECT_EQ(at0.x + size0.x, 950);
    EXPECT_EQ(at1.x + size1.x, at0.x - 50);
}

// A tab is as wide as its caption on one line plus the picture's square at the bar's full height.
TEST_F(StoreCategoryTabsTest, EachTabGivesItsCaptionItsWholeWidth) {
    for (u32 i = 0; i < 2; ++i) {
        const FrameId tab = FrameGetChild(m_tabs, i);
        const FrameId label = FrameGetChild(tab, 0);
        const FrameVec2 line = FrameMeasure(label, {1000, 768});
        const FrameRect rect = FrameGetRect(tab), labelRect = FrameGetRect(label);
        EXPECT_GE(labelRect.x1 - labelRect.x0, line.x) << i;
        EXPECT_FLOAT_EQ(rect.x1 - rect.x0, line.x + 64) << i;
    }
}

}  // namespace
}  // namespace StoreTests
