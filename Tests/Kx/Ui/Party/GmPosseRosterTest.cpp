// The posse roster over the real party client: the character's doll and the player's own heroes
// in party order, black placeholders up to eight places after them, one selection shared by
// every roster (a doll clicked in one selects in the other, the selected hero's leave moves both
// to the character), the dolls' size, and the server's orders it refuses instead of asserting.
// The dolls are a recording stand-in for the agent doll control.
#include <algorithm>

#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"

namespace GmPosseRosterTestNs {

using namespace PtTest;

constexpr u32 MY_AGENT = 50, FIRST = GM_POSSE_ROSTER_CHILD_AGENT_FIRST;

// What a doll was told: its agent, background (colour, immediate), selected state.
struct DollState {
    u32 agent = 0;
    u32 background = 0;
    u32 immediate = 0;
    u32 selected = 0;
    u32 hovered = 0;
    bool portrait = false;
};
std::map<FrameId, DollState> s_dolls;

i32 FakeDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_DESTROY)
        s_dolls.erase(hdr.frameId);
    if (hdr.msgId < GM_AGENT_DOLL_MSG_SET_AGENT || hdr.msgId > GM_AGENT_DOLL_MSG_CAMERA)
        return FrameDefProc(hdr, wparam, lparam);
    DollState& d = s_dolls[hdr.frameId];
    switch (hdr.msgId) {
        case GM_AGENT_DOLL_MSG_SET_AGENT: d.agent = (u32)wparam; return 0;
        case GM_AGENT_DOLL_MSG_SET_BACKGROUND: {
            const auto& b = *reinterpret_cast<const GmAgentDollBackground*>(wparam);
            d.background = b.argb;
            d.immediate = b.immediate;
            return 0;
        }
        case GM_AGENT_DOLL_MSG_SET_SELECTED: d.selected = (u32)wparam; return 0;
        case GM_AGENT_DOLL_MSG_SET_HOVERED: d.hovered = (u32)wparam; return 0;
        case GM_AGENT_DOLL_MSG_SET_VIEW: {
            const auto& v = *reinterpret_cast<const GmAgentDollView*>(wparam);
            d.portrait = v.x == 0 && v.y == 0 && v.zoom == 14;
            return 0;
        }
        default: return 0;
    }
}

// The parent of a roster: the selections it was told.
std::vector<std::pair<FrameId, u32>> s_told;
i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTION)
            s_told.push_back({hdr.frameId, (u32)n.data});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmPosseRosterTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        s_dolls.clear();
        s_told.clear();
        procs.charGetControlledAgent = [] { return MY_AGENT; };
        procs.charPlayerGetAgent = [](u32 player) { return player == ME ? MY_AGENT : 0u; };
        procs.dollProc = FakeDollProc;
        GmSetUiProcs(&procs);
        s_fakes.mapKind = 0;  // an outpost
        OwnParty();
    }

    FrameId Roster(u32 code, float width = 800) {
        const FrameId parent = FrameCreate(Root(), 0, code, ParentProc, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {width, 200});
        const FrameId roster = FrameCreate(parent, 0, 0, GmPosseRosterProc, 0, nullptr);
        FrameSetRect(roster, {0, 0}, {width, 200});
        return roster;
    }
    // The places in child order: "a<agent>" for an agent's doll, "-" for a placeholder.
    static std::vector<std::string> Places(FrameId roster) {
        std::vector<std::string> out;
        for (FrameId c = FrameEnumChildren(roster, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(roster, FRAME_REL_NEXT_CHILD, c)) {
            const u32 code = FrameGetChildId(c);
            out.push_back(code >= FIRST ? "a" + std::to_string(code - FIRST) : "-");
        }
        return out;
    }
    static u32 Selected(FrameId roster) {
        u32 agent = 0;
        FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_GET_SELECTION, (uintptr_t)&agent, 0);
        return agent;
    }
    static FrameId DollOf(FrameId roster, u32 agent) { return FrameGetChild(roster, FIRST + agent); }
    static void Click(FrameId roster, u32 agent, u32 button) {
        const FrameMouseMsg mouse{button, 0, 5, 5, 1, 1, 0};
        FrameNotifyParent(DollOf(roster, agent), GM_AGENT_DOLL_NOTIFY_CLICK, (uintptr_t)&mouse, 0);
    }
    // The selected agent as each roster's dolls show it (the one with the selection colour).
    static std::vector<u32> ShownSelected(FrameId roster) {
        std::vector<u32> out;
        for (auto& [frame, d] : s_dolls)
            if (FrameGetParent(frame) == roster && d.selected) {
                EXPECT_EQ(d.background, GM_POSSE_ROSTER_COLOR_SELECTED);
                out.push_back(d.agent);
            }
        return out;
    }
};

TEST_F(GmPosseRosterTest, TheCharacterThenOwnHeroesThenPlaceholders) {
    const std::vector<std::string> alone = {"a50", "-", "-", "-", "-", "-", "-", "-"};
    const FrameId roster = Roster(1);
    EXPECT_EQ(Places(roster), alone);
    for (auto& [frame, d] : s_dolls) {
        EXPECT_TRUE(d.portrait);
        if (FrameGetChildId(frame) < FIRST) {
            EXPECT_EQ(d.background, GM_POSSE_ROSTER_COLOR_EMPTY);
        }
    }
    EXPECT_EQ(Selected(roster), MY_AGENT);
    EXPECT_EQ(ShownSelected(roster), std::vector<u32>{MY_AGENT});
    // Another player's hero gets no doll; the player's own take places in the party's order.
    Hero(OTHER_PLAYER, 300);
    Hero(ME, 0x345678);
    Hero(ME, 101);
    EXPECT_EQ(Places(roster), (std::vector<std::string>{"a50", "a3430008", "a101", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(s_dolls[DollOf(roster, 101)].background, GM_POSSE_ROSTER_COLOR_DOLL);
    for (u32 agent = 102; agent < 107; ++agent)
        Hero(ME, agent);
    const std::vector<std::string> full = Places(roster);
    EXPECT_EQ(full.size(), 8u);
    EXPECT_EQ(std::count(full.begin(), full.end(), "-"), 0);
    // A roster made now reads the same party, with the same places.
    EXPECT_EQ(Places(Roster(2)), full);
    // Heroes leave: their places go back to placeholders.
    HeroLeaves(ME, 0x345678);
    HeroLeaves(ME, 101);
    EXPECT_EQ(Places(roster), (std::vector<std::string>{"a50", "a102", "a103", "a104", "a105", "a106", "-", "-"}));
}

TEST_F(GmPosseRosterTest, RostersShareOneSelection) {
    Hero(ME, 101);
    Hero(ME, 102);
    const FrameId a = Roster(1), b = Roster(2);
    Click(a, 102, 1);  // only the first button selects
    EXPECT_EQ(Selected(a), MY_AGENT);
    Click(a, 102, 0);
    EXPECT_EQ(Selected(a), 102u);
    EXPECT_EQ(Selected(b), 102u);
    EXPECT_EQ(ShownSelected(a), std::vector<u32>{102});
    EXPECT_EQ(ShownSelected(b), std::vector<u32>{102});
    EXPECT_EQ(s_dolls[DollOf(a, MY_AGENT)].background, GM_POSSE_ROSTER_COLOR_DOLL);
    // Both parents heard of the change.
    EXPECT_EQ(s_told, (std::vector<std::pair<FrameId, u32>>{{FrameGetParent(a), 102}, {FrameGetParent(b), 102}}));
    // A hover comes back to the doll.
    FrameNotifyParent(DollOf(b, 101), GM_AGENT_DOLL_NOTIFY_HOVER, 1, 0);
    EXPECT_EQ(s_dolls[DollOf(b, 101)].hovered, 1u);
    // The parent selects a remembered agent; one without a doll is refused.
    FrameSendMessage(b, GM_POSSE_ROSTER_MSG_SELECT, 101, 0);
    EXPECT_EQ(Selected(a), 101u);
    FrameSendMessage(b, GM_POSSE_ROSTER_MSG_SELECT, 999, 0);
    EXPECT_EQ(Selected(b), 101u);
    // The selected hero leaves: every roster goes back to the character.
    HeroLeaves(ME, 101);
    EXPECT_EQ(Selected(a), MY_AGENT);
    EXPECT_EQ(Selected(b), MY_AGENT);
    EXPECT_EQ(ShownSelected(a), std::vector<u32>{MY_AGENT});
    EXPECT_EQ(ShownSelected(b), std::vector<u32>{MY_AGENT});
    // The last roster gone ends the shared selection: a new one starts on the character.
    FrameDestroy(FrameGetParent(a));
    FrameDestroy(FrameGetParent(b));
    Hero(ME, 103);
    EXPECT_EQ(Selected(Roster(3)), MY_AGENT);
}

TEST_F(GmPosseRosterTest, DollsTouchAndStayAtMost45Wide) {
    struct Case {
        float width;
        u32 places;
        float doll, roster;
    };
    for (const Case& c : {Case{800, 8, 45, 360}, Case{200, 8, 25, 200}, Case{-10, 8, 0, 0}, Case{300, 0, 0, 0},
                          Case{90, 3, 30, 90}}) {
        float doll = -1, roster = -1;
        GmPosseRosterMeasureDolls(c.width, c.places, &doll, &roster);
        EXPECT_FLOAT_EQ(doll, c.doll) << c.width << " / " << c.places;
        EXPECT_FLOAT_EQ(roster, c.roster) << c.width << " / " << c.places;
    }
    // Laid out: eight places side by side from the left, at the top, 1.5 as high as wide.
    const FrameId roster = Roster(1, 200);
    EXPECT_EQ(FrameMeasure(roster, {200, 500}).x, 200.0f);
    EXPECT_EQ(FrameMeasure(roster, {200, 500}).y, 37.5f);
    FrameLayoutPass();
    float x = FrameGetRect(roster).x0;
    for (FrameId c = FrameEnumChildren(roster, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(roster, FRAME_REL_NEXT_CHILD, c)) {
        const FrameRect r = FrameGetRect(c);
        EXPECT_FLOAT_EQ(r.x0, x);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 25);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 37.5f);
        EXPECT_FLOAT_EQ(r.y1, FrameGetRect(roster).y1);
        x = r.x1;
    }
}

TEST_F(GmPosseRosterTest, ServerOrdersAreRefusedNotAsserted) {
    const FrameId roster = Roster(1);
    Hero(ME, 101);
    Hero(ME, 0x1000000);  // past the doll codes
    // A second join of a listed hero (sent as the party client would, straight to the roster).
    const PartyClient::Hero twice{101, ME, 1, {0, 0}, 0};
    FrameBroadcastWords(UI_MSG_PARTY_HERO_ADDED, {0, (uintptr_t)&twice});
    // A leave of a hero without a doll, and a short payload.
    FrameBroadcastWords(UI_MSG_PARTY_HERO_REMOVED, {0, 777, ME});
    FrameBroadcastWords(UI_MSG_PARTY_HERO_REMOVED, {0});
    EXPECT_EQ(Places(roster), (std::vector<std::string>{"a50", "a101", "-", "-", "-", "-", "-", "-"}));
    // A world without the player's agent yet: no doll for agent 0, no selection.
    procs.charPlayerGetAgent = [](u32) { return 0u; };
    procs.charGetControlledAgent = [] { return 0u; };
    GmSetUiProcs(&procs);
    FrameDestroy(FrameGetParent(roster));
    const FrameId empty = Roster(2);
    EXPECT_EQ(Places(empty), (std::vector<std::string>{"a101", "-", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(Selected(empty), 0u);
    EXPECT_TRUE(log.Contains("gets no doll"));
    EXPECT_TRUE(log.Contains("has a doll already"));
    EXPECT_TRUE(log.Contains("left without a doll"));
}

}  // namespace GmPosseRosterTestNs
