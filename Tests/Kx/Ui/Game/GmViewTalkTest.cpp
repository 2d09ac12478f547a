// The game view opens the NPC dialogue and the announcement on the character client's messages,
// with the words as the client broadcasts them: a new one replaces the open one, a notice
// without a text closes the dialogue, payloads too short change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewTalkTest {

// What a dialog was created with: the NPC dialogue's record, or the announcement's first word.
struct Created {
    u32 sourceKind, agent;
    std::u16string text;
};
std::vector<Created> s_created;

std::u16string Coded(const char16_t* literal) {
    return TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
}

std::u16string Copy(const char16_t* text) {
    return text ? std::u16string(text) : u"(null)";
}

i32 NpcProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto& msg = **reinterpret_cast<const NpcInteractMsg* const*>(wparam);
        s_created.push_back({msg.sourceKind, msg.agentId, Copy(msg.codedText)});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// What each promotion notice was created with: its type and three words.
struct Promoted {
    u32 type, words[3];
    bool operator==(const Promoted& o) const {
        return type == o.type && words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2];
    }
};
std::vector<Promoted> s_promoted;
i32 PromotionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto& msg = **reinterpret_cast<const PromotionMsg* const*>(wparam);
        s_promoted.push_back({msg.type, {msg.data[0], msg.data[1], msg.data[2]}});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 AnnouncementProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto* record = *reinterpret_cast<const uintptr_t* const*>(wparam);
        s_created.push_back({0, 0, Copy(reinterpret_cast<const char16_t*>(record[0]))});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmViewTalkTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.dlgNpcInteractProc = NpcProc;
        procs.dlgAnnouncementProc = AnnouncementProc;
        procs.promotionProc = PromotionProc;
        InstallProcs();
        s_created.clear();
        s_promoted.clear();
        Open();
    }
    // The open dialogs of a row (a replaced one may still be on its way out).
    u32 OpenCount(u32 dialog) const {
        const u32 code = GM_VIEW_CONTROL_DIALOG_FIRST + dialog;
        u32 n = 0;
        for (FrameId c = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, c))
            n += FrameGetChildId(c) == code && !FrameIsDestroying(c);
        return n;
    }
    void Notice(std::initializer_list<uintptr_t> words) { Broadcast(UI_MSG_NOTICE_TEXT, words); }
};

TEST_F(GmViewTalkTest, ANoticeTextOpensTheDialogueANewOneReplacesItAndNoTextClosesIt) {
    const std::u16string first = Coded(u"Well met"), second = Coded(u"Farewell"), empty;
    Notice({GM_NPC_SOURCE_AGENT, 7, (uintptr_t)first.c_str()});
    ASSERT_EQ(s_created.size(), 1u);
    EXPECT_EQ(s_created[0].sourceKind, GM_NPC_SOURCE_AGENT);
    EXPECT_EQ(s_created[0].agent, 7u);
    EXPECT_EQ(s_created[0].text, first);
    const FrameId dialog = GmViewDialogGetFrame(view, DLG_NPC_INTERACT);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));

    // A gadget's dialogue replaces the character's.
    Notice({GM_NPC_SOURCE_GADGET, 9, (uintptr_t)second.c_str()});
    ASSERT_EQ(s_created.size(), 2u);
    EXPECT_EQ(s_created[1].sourceKind, GM_NPC_SOURCE_GADGET);
    EXPECT_EQ(s_created[1].agent, 9u);
    EXPECT_EQ(s_created[1].text, second);
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 1u);
    EXPECT_NE(GmViewDialogGetFrame(view, DLG_NPC_INTERACT), dialog);

    // Too few words change nothing; a null text and an empty text each close the dialogue.
    Notice({1, 7});
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 1u);
    Notice({GM_NPC_SOURCE_AGENT, 7, 0});
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 0u);
    Notice({GM_NPC_SOURCE_AGENT, 7, (uintptr_t)first.c_str()});
    Notice({GM_NPC_SOURCE_AGENT, 7, (uintptr_t)empty.c_str()});
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 0u);
    EXPECT_EQ(s_created.size(), 3u);
}

// The speaker is the interaction partner: the character stopping keeps the dialogue open while
// the speaker is targeted and closes it otherwise.
TEST_F(GmViewTalkTest, TheDialogueStaysWhileItsSpeakerIsTheTarget) {
    const std::u16string text = Coded(u"Well met");
    Notice({GM_NPC_SOURCE_AGENT, 7, (uintptr_t)text.c_str()});
    world.manual = 7;
    FrameBroadcast(UI_MSG_CHAR_STOPPED, 0, 0);
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 1u);
    world.manual = 8;
    FrameBroadcast(UI_MSG_CHAR_STOPPED, 0, 0);
    EXPECT_EQ(OpenCount(DLG_NPC_INTERACT), 0u);
}

TEST_F(GmViewTalkTest, AServerStringOpensTheAnnouncementReplacingAnOpenOne) {
    const std::u16string first = Coded(u"News"), second = Coded(u"More news"), empty;
    FrameBroadcast(UI_MSG_SERVER_STRING, (uintptr_t)first.c_str(), 0);
    FrameBroadcast(UI_MSG_SERVER_STRING, (uintptr_t)second.c_str(), 0);
    ASSERT_EQ(s_created.size(), 2u);
    EXPECT_EQ(s_created[0].text, first);
    EXPECT_EQ(s_created[1].text, second);
    EXPECT_EQ(OpenCount(DLG_ANNOUNCEMENT), 1u);
    // A string without a text leaves the open announcement.
    FrameBroadcast(UI_MSG_SERVER_STRING, (uintptr_t)empty.c_str(), 0);
    FrameBroadcast(UI_MSG_SERVER_STRING, 0, 0);
    EXPECT_EQ(s_created.size(), 2u);
    EXPECT_EQ(OpenCount(DLG_ANNOUNCEMENT), 1u);
}

// The account's promotions are its timers: the head timer {promotion, seconds left, second
// duration, end} makes a timed popup, a warning {promotion, seconds left, flag} a countdown, both
// 25 units from the view's left edge and 198 above its bottom; a timer gone {promotion} offers
// it in a 350 x 128 box in the middle of the view. A new one replaces the popup, each fades in.
// A promotion past the table or a short payload makes none.
TEST_F(GmViewTalkTest, TheAccountsTimersMakeTheOnePromotionPopup) {
    constexpr u32 CHILD = 270;
    const auto popup = [&] {
        const FrameId panel = FrameGetChild(view, CHILD);
        return panel && !FrameIsDestroying(panel) ? panel : 0;
    };
    // Popups stay within the screen: the view stands at the origin of one of 1,024 x 768.
    FrameSetUiSize(1024, 768);
    FrameLayoutPass();
    struct Case {
        u32 msg;
        std::vector<uintptr_t> words;
        Promoted made;
        bool corner;
    };
    const Case cases[] = {
        {UI_MSG_ACCOUNT_TIMER_HEAD, {4, 600, 700, 9000}, {GM_PROMOTION_TIMED, {4, 600, 9000}}, true},
        {UI_MSG_ACCOUNT_TIMER_WARNING, {4, 300, 0}, {GM_PROMOTION_COUNTDOWN, {4, 300, 0}}, true},
        {UI_MSG_ACCOUNT_TIMER_WARNING, {0, 0, 1}, {GM_PROMOTION_COUNTDOWN, {0, 0, 1}}, true},
        {UI_MSG_ACCOUNT_TIMER_REMOVED, {4}, {GM_PROMOTION_OFFER, {4, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        s_promoted.clear();
        FrameBroadcast(c.msg, (uintptr_t)c.words.data(), c.words.size());
        ASSERT_EQ(s_promoted, std::vector<Promoted>{c.made}) << std::hex << c.msg;
        const FrameId panel = popup();
        ASSERT_TRUE(panel);
        EXPECT_LT(FrameGetOpacity(panel), 0.5f) << "fading in";
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(panel);
        if (c.corner) {
            EXPECT_FLOAT_EQ(r.x0, 25);
            EXPECT_FLOAT_EQ(r.y0, 198);
        } else {
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 350);
            EXPECT_FLOAT_EQ(r.y1 - r.y0, 128);
            EXPECT_FLOAT_EQ(r.x0 + r.x1, 1024);
            EXPECT_FLOAT_EQ(r.y0 + r.y1, 768);
        }
        u32 panels = 0;
        for (FrameId f = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); f; f = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, f))
            panels += FrameGetChildId(f) == CHILD && !FrameIsDestroying(f);
        EXPECT_EQ(panels, 1u);
    }

    FrameDestroy(popup());
    s_promoted.clear();
    Broadcast(UI_MSG_ACCOUNT_TIMER_HEAD, {10, 600, 700, 9000});
    Broadcast(UI_MSG_ACCOUNT_TIMER_WARNING, {255, 60, 0});
    Broadcast(UI_MSG_ACCOUNT_TIMER_REMOVED, {10});
    Broadcast(UI_MSG_ACCOUNT_TIMER_HEAD, {4, 600, 700});
    Broadcast(UI_MSG_ACCOUNT_TIMER_WARNING, {4, 60});
    FrameBroadcast(UI_MSG_ACCOUNT_TIMER_WARNING, 0, 3);
    FrameBroadcast(UI_MSG_ACCOUNT_TIMER_REMOVED, 0, 0);
    EXPECT_TRUE(s_promoted.empty());
    EXPECT_FALSE(popup());
}

}  // namespace GmViewTalkTest
