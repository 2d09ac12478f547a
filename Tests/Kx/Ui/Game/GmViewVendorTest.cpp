// The game view opening the vendor window on the service records the character client
// broadcasts: one window a conversation with a tab per record in broadcast order, a new
// conversation replacing it, the guild services making a small window big without a new title,
// the guild faction service's own dialog, and records of services without a page ignored.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "Engine/Controls/CtlPage.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewVendorTests {

constexpr u32 MERCHANT = 7, OTHER = 8;

class GmViewVendor : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.dlgVendorProc = VnFrameProc;
        s_named.clear();
        procs.charAgentGetName = [](u32 agent) -> const char16_t* {
            s_named.push_back(agent);
            return TextEncodeId(agent == MERCHANT ? 500 : 501);
        };
        InstallProcs();
        world.Place(MERCHANT, 10, 10, 0);
        world.Place(OTHER, 20, 10, 0);
        Open();
    }
    void Service(u32 service, u32 agent, u32 newDialog) {
        // The buy page's words: factor 1, no goods.
        Broadcast(UI_MSG_INTERACT_OPEN, {service, agent, 0, newDialog, std::bit_cast<u32>(1.0f), 0, 0});
    }
    FrameId Window(u32 dialog = DLG_VENDOR) const {
        const FrameId f = GmViewDialogGetFrame(view, dialog);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    // The children of each page in tab order: the buy page holds its list at 2, the sell page its
    // inventory pane at 3 (the buy page's 3 is its gold, beside its gold label at 6).
    std::string Tabs(FrameId window) const {
        std::string tabs;
        const FrameId pages = FrameGetChild(window, 0);
        for (u32 code = 0; const FrameId page = CtlPageGetPageFrame(pages, code); ++code)
            tabs += FrameGetChild(page, 6) ? "buy " : FrameGetChild(page, 3) ? "sell " : "? ";
        return tabs;
    }
    // The agents whose names became titles (the title's text decodes later).
    static inline std::vector<u32> s_named;
};

TEST_F(GmViewVendor, OneConversationIsOneWindowWithATabPerService) {
    Service(VN_SERVICE_BUY, MERCHANT, 1);
    Service(VN_SERVICE_SELL, MERCHANT, 0);
    const FrameId first = Window();
    ASSERT_TRUE(first);
    EXPECT_EQ(Tabs(first), "buy sell ");
    EXPECT_EQ(s_named, std::vector<u32>{MERCHANT});
    EXPECT_EQ(FrameGetUserData(first), 0u);
    // Another character: a new window of its own.
    Service(VN_SERVICE_SELL, OTHER, 1);
    const FrameId second = Window();
    ASSERT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first) && !FrameIsDestroying(first));
    EXPECT_EQ(Tabs(second), "sell ");
    EXPECT_EQ(s_named, (std::vector<u32>{MERCHANT, OTHER}));
}

TEST_F(GmViewVendor, AGuildServiceMakesASmallWindowBigWithoutANewTitle) {
    Service(VN_SERVICE_BUY, MERCHANT, 1);
    const FrameId window = Window();
    ASSERT_TRUE(window);
    Service(VN_SERVICE_GUILD_REGISTER, OTHER, 0);
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(FrameGetUserData(window), 1u);
    EXPECT_EQ(s_named, std::vector<u32>{MERCHANT});  // no new title
    EXPECT_EQ(Tabs(window), "buy ");  // no page of its own yet
    Service(VN_SERVICE_SELL, OTHER, 0);  // big stays big
    EXPECT_EQ(FrameGetUserData(window), 1u);
}

TEST_F(GmViewVendor, TheFactionServiceHasItsOwnDialogAndPagelessServicesNone) {
    Service(VN_SERVICE_BUY, MERCHANT, 1);
    ASSERT_TRUE(Window());
    Service(VN_SERVICE_GUILD_ADJUST_FACTION, MERCHANT, 1);
    EXPECT_TRUE(Window(DLG_VENDOR_NPC_INTERACT));
    EXPECT_FALSE(Window());  // a new conversation closes the other vendor dialog
    for (u32 service : {7u, 17u, 31u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(service);
        Service(service, OTHER, 1);
        EXPECT_TRUE(Window(DLG_VENDOR_NPC_INTERACT));
        EXPECT_FALSE(Window());
    }
    Broadcast(UI_MSG_INTERACT_OPEN, {VN_SERVICE_BUY, MERCHANT, 0});  // too short
    EXPECT_FALSE(Window());
}

}  // namespace GmViewVendorTests
