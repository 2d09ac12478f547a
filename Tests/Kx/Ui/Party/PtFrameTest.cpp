// The party window by map: its dialog style and tint, its content child, title, placement
// answer and size, with fakes of the formation and observed-party panels that answer their
// messages 70-73 and record them.
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"

namespace PtFrameTestNs {

using namespace PtTest;

constexpr u32 FORMATION_PLACEMENT = 3;
constexpr float PANEL_HEIGHT = 120, PANEL_LIST_HEIGHT = 40;

std::vector<u32> s_panelMessages;

// A content panel: measures 180 x 120, answers its list height 40 and the formation's
// placement code 3, and records every message from 70 up.
i32 PanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_MEASURE: {
            auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            m.answer[0] = m.maxWidth > 0 && m.maxWidth < 180 ? m.maxWidth : 180;
            m.answer[1] = PANEL_HEIGHT;
            return 0;
        }
        case 70:
        case 71:
        case 72:
        case 73:
            s_panelMessages.push_back(hdr.msgId);
            if (hdr.msgId == 70 && FrameGetChildId(hdr.frameId) == PT_FRAME_CHILD_FORMATION)
                *reinterpret_cast<u32*>(wparam) = FORMATION_PLACEMENT;
            else if (hdr.msgId == 71 && FrameGetChildId(hdr.frameId) == PT_FRAME_CHILD_FORMATION)
                *reinterpret_cast<float*>(wparam) = PANEL_LIST_HEIGHT;
            else if (hdr.msgId == 70)
                *reinterpret_cast<float*>(wparam) = PANEL_LIST_HEIGHT;
            return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

// The word the dialog class holds: the one it was last given, else the one it was added with.
u32 DialogWord(FrameId frame) {
    for (const ClassSlot& slot : FrameFromId(frame)->msg.m_classes) {
        if (slot.proc != UiCtlDlgProc)
            continue;
        if (slot.param & (uintptr_t{1} << 32))
            return (u32)slot.param;
        return slot.flags & ~CLASS_FLAG_DISPATCHABLE;
    }
    ADD_FAILURE() << "no dialog class";
    return 0;
}

class PtFrameTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        s_panelMessages.clear();
        procs.partyFormationProc = PanelProc;
        procs.partyObserveProc = PanelProc;
        GmSetUiProcs(&procs);
    }
    FrameId Window() {
        const FrameId w = FrameCreate(Root(), 32, 89, PtFrameProc, 0, u"Party");
        FrameLayoutPass();
        return w;
    }
    static std::u16string Title(FrameId w) { return PtFrameTitle(w); }
    static std::u16string Decoded(const char16_t* coded) { return std::u16string(coded ? coded : u""); }
    static u32 Placement(FrameId w) {
        u32 placement = 99;
        FrameSendMessage(w, PT_FRAME_MSG_GET_PLACEMENT, (uintptr_t)&placement, 0);
        return placement;
    }
    // A map whose record has a party size limit.
    static u32 MapWithPartyLimit(u32* limit) {
        for (u32 map = 0; map < MISSION_MAPS; ++map) {
            if (ConstMissionGet(map)[7] >= 4) {
                *limit = ConstMissionGet(map)[7];
                return map;
            }
        }
        ADD_FAILURE() << "no map with a party limit";
        return 0;
    }
};

// The dialog style, content child, placement answer and fixed start by map.
TEST_F(PtFrameTest, StyleContentAndPlacementByMap) {
    struct Case {
        const char* what;
        u32 mapKind, mapType;
        bool observer;
        u32 style, child, placement;
    };
    const Case cases[] = {
        {"game instance", 1, 0, false, 0x5B, PT_FRAME_CHILD_ROSTER, 0},
        {"outpost", 0, 0, false, 0x58, PT_FRAME_CHILD_FORMATION, FORMATION_PLACEMENT},
        {"outpost of type bit 19", 0, 0x80000, false, 0x40, PT_FRAME_CHILD_FORMATION, FORMATION_PLACEMENT},
        {"observer", 1, 0, true, 0x5B, PT_FRAME_CHILD_OBSERVE, 1},
    };
    OwnParty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_fakes.mapKind = c.mapKind;
        s_fakes.mapType = c.mapType;
        s_fakes.observer = c.observer;
        const FrameId w = Window();
        EXPECT_EQ(DialogWord(w) & 0xFF, c.style);
        for (u32 child : {PT_FRAME_CHILD_ROSTER, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
            EXPECT_EQ(FrameGetChild(w, child) != 0, child == c.child) << child;
        EXPECT_EQ(Placement(w), c.placement);
        FrameDestroy(w);
    }
}

// In an outpost of type bit 19 the window starts 150 wide and keeps the plain title; elsewhere
// in an outpost the title counts the party against the map's limit.
TEST_F(PtFrameTest, OutpostTitleAndFixedStart) {
    u32 limit = 0;
    s_fakes.mapId = MapWithPartyLimit(&limit);
    s_fakes.mapKind = 0;
    OwnParty();
    Hero(ME, 101);
    s_fakes.mapType = 0x80000;
    FrameId w = Window();
    FrameVec2 size{};
    FrameGetMetrics(w, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 150.0f);
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(1207)));
    FrameDestroy(w);

    s_fakes.mapType = 0;
    w = Window();
    EXPECT_EQ(Title(w), Decoded(TextEncode(52068, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, limit, 0)));
    // Another party's member message resizes (the formation is asked its list height) but
    // leaves the title; the own party's retitles.
    s_panelMessages.clear();
    FrameBroadcastWords(UI_MSG_PARTY_PLAYER_ADDED, {9, (uintptr_t)PartyCliGetPlayer(0, 0)});
    EXPECT_EQ(s_panelMessages, (std::vector<u32>{71}));
    EXPECT_EQ(Title(w), Decoded(TextEncode(52068, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, limit, 0)));
    Msg(0x1ca, {OWN_PARTY, THIRD_PLAYER, 1u});
    EXPECT_EQ(Title(w), Decoded(TextEncode(52068, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, limit, 0)));
    i32 minWidth = 0, minHeight = 0;
    FrameGetMinSize(w, &minWidth, &minHeight);
    EXPECT_EQ(minWidth, 200);
    EXPECT_EQ(minHeight, (i32)(PANEL_HEIGHT - PANEL_LIST_HEIGHT + 100));
}

// The tint is the own party's team colour at alpha 190 over the dialog's style; without a team
// or without an own party (the server's order) the window has none.
TEST_F(PtFrameTest, TintFollowsTheTeam) {
    s_fakes.gameTeams[OWN_PARTY] = 2;  // red
    OwnParty();
    FrameId w = Window();
    EXPECT_EQ(DialogWord(w), 0xBEFF0000u | 0x5B);
    FrameDestroy(w);
    s_fakes.gameTeams.clear();
    w = Window();
    EXPECT_EQ(DialogWord(w), 0x5Bu);
    FrameDestroy(w);
    PartyCliReset();
    s_fakes.gameTeams[0] = 2;
    w = Window();
    EXPECT_EQ(DialogWord(w), 0x5Bu);
    EXPECT_TRUE(log.Contains("no own party yet in a game instance"));
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(1207)));
}

// Observing: the panel's party sets the tint and the title (its name; text 1207 when it has
// none), and the spawn request goes to the game view.
TEST_F(PtFrameTest, ObservedPartyTitleAndTint) {
    s_fakes.observer = true;
    s_fakes.gameTeams[40] = 1;
    s_fakes.gameNames[40] = TextEncodeId(2174);
    const FrameId w = Window();
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(1207)));
    const FrameId panel = FrameGetChild(w, PT_FRAME_CHILD_OBSERVE);
    FrameNotifyParent(panel, 6, 40, 0);
    EXPECT_EQ(FrameGetUserData(panel), 40u);
    EXPECT_EQ(DialogWord(w), (0xBE0000FFu & ~0xFFu) | 0x5B);
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(2174)));
    FrameNotifyParent(panel, 6, 41, 0);  // a party without a name
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(1207)));
    EXPECT_EQ(DialogWord(w), 0x5Bu);
    s_fakes.gameNames[42] = u"";
    FrameNotifyParent(panel, 6, 42, 0);  // a party whose name is empty
    EXPECT_EQ(Title(w), Decoded(TextEncodeId(1207)));
}

}  // namespace PtFrameTestNs
