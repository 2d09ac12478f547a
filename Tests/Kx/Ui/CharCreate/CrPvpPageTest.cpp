// The kind page before creation: Next asks the pregame frame to create a character of the
// selected card's kind (7 {0} for PvE, 7 {1} for PvP), Back asks to go back (6) and disables the
// page, both with the click sound.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Kx/Ui/Game/CharCreate/CharCreate.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Tests/Support/UiWindowFixture.h"

namespace CrPvpPageTests {

namespace {

// These are at namespace scope because the frame procedure and the sound hook are plain functions
// with no fixture pointer. SetUp clears them so that one test's records don't reach the next.
std::vector<std::pair<u32, uintptr_t>> s_heard;
std::vector<u32> s_sounds;

i32 PregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
    // Lower notification ids and other messages fall through to the default procedure, so only
    // extended notifications are recorded, each with its data.
    if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId >= FRAME_NOTIFY_EX) {
        s_heard.push_back({n->notifyId, n->data});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CrPvpPage : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        s_heard.clear();
        s_sounds.clear();
        m_gm.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        GmSetUiProcs(&m_gm);
        m_pregame = FrameCreate(Root(), 0, 1, PregameProc, 0, nullptr);
        // The page is a child of the recording frame, since its requests are heard as
        // notifications to its parent.
        m_page = FrameCreate(m_pregame, 0, 2, CrPvpPageProc, 0, u"PvpPvm");
    }
    void TearDown() override {
        FrameDestroy(m_pregame);
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    // Sends the button's clicked notification straight to its parent, with no mouse input
    // involved.
    void Press(u32 child) const { FrameNotifyParent(FrameGetChild(m_page, child), CTL_BTN_NOTIFY_CLICKED, 0, 0); }

    GmUiProcs m_gm{};
    FrameId m_pregame = 0, m_page = 0;
};

}  // namespace

TEST_F(CrPvpPage, NextCreatesTheSelectedKindAndBackGoesBack) {
    constexpr u32 BACK = 3, NEXT = 4, CARDS = 2;
    // Pressed before a card is selected, so the expected data of 0 also pins the first card as the
    // initial choice.
    Press(NEXT);
    FrameSendMessage(FrameGetChild(m_page, CARDS), UI_CARD_MSG_SELECT, 1, 0);
    Press(NEXT);
    EXPECT_EQ(s_heard, (std::vector<std::pair<u32, uintptr_t>>{{CR_PVP_NOTIFY_CREATE, 0}, {CR_PVP_NOTIFY_CREATE, 1}}));
    // Creating leaves the page enabled; only Back disables it.
    EXPECT_TRUE(FrameIsEnabled(m_page));
    s_heard.clear();
    Press(BACK);
    EXPECT_EQ(s_heard, (std::vector<std::pair<u32, uintptr_t>>{{CR_PVP_NOTIFY_BACK, 0}}));
    EXPECT_FALSE(FrameIsEnabled(m_page));
    // One sound per press: selecting the card adds none.
    EXPECT_EQ(s_sounds, (std::vector<u32>{175328, 175328, 175328}));
}

}  // namespace CrPvpPageTests
