// The item colour group of state 4 against the item client fed by the sandbox's game server:
// the open slot by profession (the torso for 6, the head otherwise), a head item of profession
// 6 or 9 shown without its colour picker, a picked swatch writing the slot's dye colour and
// checking "ShowHead", and "ShowHead" setting and clearing the context's show-head flag.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/Controls/GmCtlColorPick.h"
#include "Tests/Kx/Ui/CharCreate/CrTestEnv.h"

namespace CrItemColorTests {

using namespace CrTest;

namespace {

constexpr u32 PLAIN_HELM = 70, MONK_HELM = 71, SEER_HELM = 72, WARRIOR_HELM = 73;
// Four head pieces of file 0, each of a profession of its own (0x159 {item, profession}).
const char* const HELMS =
    "0x15d 70 0 11 0 0 0 0 0 0\n"
    "0x15d 71 0 11 0 0 0 0 0 0\n"
    "0x15d 72 0 11 0 0 0 0 0 0\n"
    "0x15d 73 0 11 0 0 0 0 0 0\n"
    "0x159 71 6\n"
    "0x159 72 9\n"
    "0x159 73 1\n";

class CrItemColor : public Fixture {
protected:
    void SetUp() override {
        Connect();
        More(HELMS);
    }
    ~CrItemColor() override {
        if (m_group)
            FrameDestroy(m_group);
        m_ctx.reset();
    }
    CrContext& Make(u32 profession) {
        if (m_group)
            FrameDestroy(m_group);
        m_ctx = std::make_unique<CrContext>(0);
        m_ctx->SetPvp(false);
        m_ctx->SetProfession(profession);
        m_ctx->SetState(CR_STATE_BODY);
        m_group = FrameCreate(0, 0, 5, CrItemColorProc, (uintptr_t)m_ctx.get(), u"ItemColor");
        return *m_ctx;
    }
    FrameId Slot(u32 s) const { return FrameGetChild(m_group, s); }
    FrameId Colors(u32 s) const { return FrameGetChild(Slot(s), 2); }
    FrameId ShowHead() const { return FrameGetChild(Slot(0), 0); }
    bool Checked() const {
        u32 checked = 0;
        FrameSendMessage(ShowHead(), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
    FrameId m_group = 0;
    std::unique_ptr<CrContext> m_ctx;
};

}  // namespace

TEST_F(CrItemColor, TheOpenSlotIsTheTorsoForProfession6AndTheHeadOtherwise) {
    const struct {
        u32 profession, open;
    } rows[] = {{6, 1}, {1, 0}, {9, 0}, {10, 0}};
    for (const auto& r : rows) {
        Make(r.profession);
        for (u32 s = 0; s < 5; ++s) {
            ASSERT_TRUE(Slot(s)) << s;
            EXPECT_FLOAT_EQ(FrameGetOpacity(Slot(s)), s == r.open ? 1.0f : 0.1f)
                << "profession " << r.profession << " slot " << s;
        }
        EXPECT_TRUE(ShowHead());
        EXPECT_FALSE(FrameGetChild(Slot(1), 0)) << "only the head has ShowHead";
    }
}

TEST_F(CrItemColor, AHeadItemOfProfession6Or9HasNoColourPicker) {
    Make(1);
    const struct {
        u32 item;
        bool picker;
    } rows[] = {{MONK_HELM, false}, {PLAIN_HELM, true}, {SEER_HELM, false}, {WARRIOR_HELM, true}, {0, true}};
    for (const auto& r : rows) {
        FrameSendMessage(Slot(0), CR_SLOT_MSG_ITEM, r.item, 0);
        EXPECT_EQ(FrameIsShown(Colors(0)), r.picker) << "item " << r.item;
    }
    // Other slots keep their pickers whatever they show.
    FrameSendMessage(Slot(1), CR_SLOT_MSG_ITEM, MONK_HELM, 0);
    EXPECT_TRUE(FrameIsShown(Colors(1)));
}

TEST_F(CrItemColor, APickedSwatchDyesTheSlotAndShowHeadSetsTheFlag) {
    CrContext& ctx = Make(1);
    ASSERT_FALSE(Checked());
    // The swatches stand for the dyes {9, 2, 3, 4, 5, 6, 7, 8}: the fourth is dye 4.
    FrameNotifyParent(Colors(1), GM_CTL_COLOR_PICK_NOTIFY_PICKED, 3, 0);
    EXPECT_EQ(ctx.Colour(1), 4u);
    FrameNotifyParent(Colors(0), GM_CTL_COLOR_PICK_NOTIFY_PICKED, 0, 0);
    EXPECT_EQ(ctx.Colour(0), 9u);
    EXPECT_TRUE(Checked()) << "a head colour picked checks ShowHead";
    EXPECT_EQ(ctx.Flags() & CR_FLAG_SHOW_HEAD, 0u) << "checking it from the code tells nobody";
    FrameNotifyParent(ShowHead(), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_NE(ctx.Flags() & CR_FLAG_SHOW_HEAD, 0u);
    FrameNotifyParent(ShowHead(), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(ctx.Flags() & CR_FLAG_SHOW_HEAD, 0u);
}

}  // namespace CrItemColorTests
