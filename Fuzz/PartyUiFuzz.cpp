// The outpost's party windows under whatever the servers and the player do, in any order: the
// party window (with its formation panel), a formation panel of its own, the vote dialog and the
// assist button, on a map, map type and mode availability the input chooses (and changes, the
// windows made anew). The party client's own handlers take random party server messages
// (parties built, players, heroes and henchmen joining and leaving, invitations, refusals and
// battle notices); the broadcasts the windows hear come with any words (refusals with a text,
// an empty one or none (the party client's coded texts), battle keys, battle-select states, mission lists, targets, member
// changes of any party index and agent id); the player presses any of the formation's buttons,
// its message boxes' confirmations, the join panel's buttons and the vote's reasons, types into
// the name box (Return, Escape, Tab) and chooses missions past the table's end. Nothing may
// assert, and the party client's tables stay consistent after every step.
//
// Input: a map, a map type and flags, then operations of a byte each with their values, until
// the input runs out.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzPartyMsg.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/GmVote.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 PLAYER = 3;
constexpr u32 FRAME = 1, FORMATION = 2, VOTE = 3, ASSIST = 4;

struct World {
    u32 mapKind = 0, mapType = 0, mapId = 0, target = 0, flags = 0;
} s_world;

// An agent or player id: small ones mostly (so that joins, leaves and targets meet), up to
// 0xFFFFFF and 0.
u32 Id(FuzzReader& r) {
    const u8 kind = r.Get<uint8_t>();
    if (kind < 200)
        return kind % 12;
    return r.Get<uint32_t>() & 0xFFFFFF;
}

// A text of the input: up to 40 units, some of them past the basic plane's letters.
std::u16string Text(FuzzReader& r) {
    std::u16string text;
    for (u32 n = r.Get<uint8_t>() % 41; n && !r.Done(); --n)
        text += (char16_t)(r.Get<uint8_t>() < 240 ? u'a' + r.Get<uint8_t>() % 26 : r.Get<uint16_t>() | 1);
    return text;
}

void Check() {
    std::string fault;
    if (!PartyCliCheckInvariants(&fault))
        __builtin_trap();
}

class Windows {
public:
    explicit Windows(FuzzReader& r) {
        FrameSetUiSize(1024, 768);
        m_root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        Place(FRAME, PtFrameProc, 32, 0);
        Place(FORMATION, PtFormationProc, 0x380, 0);
        const std::u16string name = Text(r);
        const GmVoteCreate vote{r.Get<uint8_t>() & 1u, name.c_str()};
        Place(VOTE, GmVoteProc, 0x30, (uintptr_t)&vote);
        Place(ASSIST, PtAssistBtnProc, 0, 0);
        FrameLayoutPass();
    }
    ~Windows() {
        FrameLayoutPass();
        FrameDestroy(m_root);
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    FrameId Get(u32 code) const { return FrameGetChild(m_root, code); }
    // The formation panel of the party window or the one of its own.
    FrameId Formation(FuzzReader& r) const {
        return r.Get<uint8_t>() & 1 ? Get(FORMATION) : FrameGetChild(Get(FRAME), PT_FRAME_CHILD_FORMATION);
    }

private:
    void Place(u32 code, FrameProc proc, u32 style, uintptr_t param) {
        const FrameId frame = FrameCreate(m_root, style, code, proc, param, nullptr);
        FrameSetRect(frame, {60.0f * code, 40}, {300, 600});
    }
    FrameId m_root = 0;
};

void Broadcast(FuzzReader& r) {
    static const u32 ids[] = {UI_MSG_PARTY_BATTLE_ENTERED, UI_MSG_PARTY_RESULT,       UI_MSG_PARTY_FLAG4,
                              UI_MSG_PARTY_LEADER,         UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_PARTY_LISTING,
                              UI_MSG_STATUS_LINE_ACCEPT,   UI_MSG_CHAR_SETTING_CHANGED, UI_MSG_PARTY_SEARCH_CLOSED,
                              UI_MSG_PARTY_SEARCH_OPENED};
    const u32 id = ids[r.Get<uint8_t>() % (sizeof ids / sizeof ids[0])];
    const u32 words = r.Get<uint8_t>() % 4;
    std::vector<uintptr_t> w;
    for (u32 i = 0; i < words; ++i)
        w.push_back(r.Get<uint8_t>() < 200 ? r.Get<uint8_t>() % 4 : r.Get<uint32_t>());
    FrameBroadcast(id, w.empty() ? 0 : (uintptr_t)w.data(), (uintptr_t)w.size());
}

void Refusal(FuzzReader& r) {
    // The party client's refusals carry coded texts (it accepts the server's only when they
    // are): none, an empty one, a result's or a notice's.
    const u32 code = r.Get<uint8_t>(), kind = r.Get<uint8_t>() % 10;
    const u8 how = r.Get<uint8_t>() % 4;
    const char16_t* text = how == 0 ? nullptr
                           : how == 1 ? u""
                           : how == 2 ? PartyCliResultText(code)
                                      : PartyCliNoticeText(code % PARTY_NOTICES);
    const uintptr_t words[3] = {code, kind, (uintptr_t)text};
    FrameBroadcast(UI_MSG_PARTY_BATTLE_RESULT, (uintptr_t)words, 1 + r.Get<uint8_t>() % 3);
}

void Member(FuzzReader& r) {
    const u32 party = r.Get<uint8_t>() % 3;
    switch (r.Get<uint8_t>() % 5) {
        case 0: {
            PartyClient::Player player{Id(r), Id(r), r.Get<uint8_t>()};
            FrameBroadcastWords(UI_MSG_PARTY_PLAYER_ADDED, {party, (uintptr_t)&player});
            break;
        }
        case 1: {
            PartyClient::Hero hero{Id(r), r.Get<uint8_t>() & 1 ? PLAYER : Id(r), Id(r), {0, 0}, 0};
            FrameBroadcastWords(UI_MSG_PARTY_HERO_ADDED, {party, (uintptr_t)&hero});
            break;
        }
        case 2: {
            PartyClient::Henchman henchman{Id(r), {}, 0, 0};
            FrameBroadcastWords(UI_MSG_PARTY_HENCHMAN_ADDED, {party, (uintptr_t)&henchman});
            break;
        }
        case 3: {
            const u32 msgs[] = {UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_HERO_REMOVED};
            FrameBroadcastWords(msgs[r.Get<uint8_t>() % 3], {party, Id(r), PLAYER, 1});
            break;
        }
        default: {
            // A payload too short.
            const u32 msgs[] = {UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HENCHMAN_ADDED,
                                UI_MSG_PARTY_BATTLE_RESULT, UI_MSG_STATUS_LINE_ACCEPT, UI_MSG_TARGET_CHANGED};
            FrameBroadcast(msgs[r.Get<uint8_t>() % 6], 0, 0);
            break;
        }
    }
}

// A press or a notification of the player's on one of the windows' controls.
void Press(FuzzReader& r, const Windows& windows) {
    const FrameId formation = windows.Formation(r);
    const u8 kind = r.Get<uint8_t>() % 6;
    // Off an outpost the party window holds no formation panel.
    if (kind < 4 && !formation)
        return;
    switch (kind) {
        case 0: {  // a button of the formation, the join panel or the invite panel
            // Only buttons take the press message (other classes read its id as theirs).
            static const u32 buttons[] = {PT_FORMATION_CHILD_START, PT_FORMATION_CHILD_REMOVE, PT_FORMATION_CHILD_LEAVE,
                                          PT_FORMATION_CHILD_SEARCH};
            const u8 which = r.Get<uint8_t>();
            const u32 code = buttons[which % 4];
            // (A frame id of 0 would name the top level.)
            const FrameId join = FrameGetChild(formation, PT_FORMATION_CHILD_JOIN),
                          invite = FrameGetChild(formation, PT_FORMATION_CHILD_INVITE);
            FrameId button = FrameGetChild(formation, code);
            if (which & 0x80)
                button = join ? FrameGetChild(join, 1 + (which >> 2) % 2) : 0;
            else if (which & 0x40)
                button = invite ? FrameGetChild(invite, PT_INVITE_CHILD_BUTTON) : 0;
            if (button)
                FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
            break;
        }
        case 1: {  // a message box confirmed or cancelled
            const FrameId box = FrameGetChild(formation, PT_FORMATION_CHILD_REFUSED_BOX + (r.Get<uint8_t>() & 1));
            if (box)
                FrameNotifyParent(box, r.Get<uint8_t>() & 1 ? DLGMSG_NOTIFY_BTN6 : DLGMSG_NOTIFY_BTN6 + 1, 0, 0);
            break;
        }
        case 2: {  // the name box
            const FrameId invite = FrameGetChild(formation, PT_FORMATION_CHILD_INVITE);
            const FrameId edit = invite ? FrameGetChild(invite, PT_INVITE_CHILD_EDIT) : 0;
            if (!edit)
                break;
            const u8 what = r.Get<uint8_t>() % 5;
            if (what == 0) {
                const std::u16string text = Text(r);
                CtlEditSetText(edit, text.c_str());
            }
            const u32 notices[] = {CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ESCAPE,
                                   CTL_EDIT_NOTIFY_TAB, CTL_EDIT_NOTIFY_CHANGED};
            FrameNotifyParent(edit, notices[what], 0, 0);
            break;
        }
        case 3: {  // the mission selection's answers and the party window's questions
            const u8 what = r.Get<uint8_t>() % 4;
            if (what == 0) {
                const u32 chosen[2] = {r.Get<uint16_t>() % (MISSION_MAPS + 200), r.Get<uint8_t>()};
                FrameSendMessage(formation, PT_FORMATION_MSG_MISSION_CHOSEN, (uintptr_t)chosen, 0);
            } else if (what == 1) {
                FrameSendMessage(formation, PT_FORMATION_MSG_MISSION_SELECT_SHOWN, r.Get<uint8_t>() & 1, 0);
            } else if (what == 2) {
                u32 placement = 0;
                FrameSendMessage(formation, PT_FORMATION_MSG_GET_PLACEMENT, (uintptr_t)&placement, 0);
            } else {
                float height = 0;
                FrameSendMessage(formation, PT_FORMATION_MSG_GET_LIST_HEIGHT, (uintptr_t)&height, 0);
            }
            break;
        }
        case 4: {  // a reason of the vote or its buttons
            const FrameId vote = windows.Get(VOTE);
            if (const FrameId button = FrameGetChild(vote, r.Get<uint8_t>() % 12))
                FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
            break;
        }
        default: {  // the assist button's side and highlight
            const FrameId assist = windows.Get(ASSIST);
            u32 side = 0;
            FrameSendMessage(assist, PT_ASSIST_MSG_GET_SIDE, (uintptr_t)&side, 0);
            FrameSendMessage(assist, r.Get<uint8_t>() & 1 ? PT_ASSIST_MSG_SET_SIDE : PT_ASSIST_MSG_HIGHLIGHT,
                             r.Get<uint8_t>() & 1, 0);
            break;
        }
    }
}

void ChooseMap(FuzzReader& r) {
    s_world.mapKind = r.Get<uint8_t>() % 3 == 0;  // outposts mostly
    const u16 map = r.Get<uint16_t>();
    s_world.mapId = map % (MISSION_MAPS + 8);
    static const u32 types[] = {0, 0x40000, 0x80000, 0x100000, 0x1000000, 0x140000, 0x180000};
    s_world.mapType = types[r.Get<uint8_t>() % (sizeof types / sizeof types[0])];
    s_world.flags = r.Get<uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The windows read their preferences.
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        GmUiProcs procs{};
        TestSupport::GmFakeCharViews views{&procs};
        TestSupport::GmFakeWorld world;
        s_world = {};
        ChooseMap(r);
        procs.missionGetMapKind = [] { return s_world.mapKind; };
        procs.missionGetMapType = [] { return s_world.mapType; };
        procs.missionGetMapId = [] { return s_world.mapId; };
        procs.missionGetPlayerId = [] { return PLAYER; };
        procs.avSelectGetTarget = [] { return s_world.target; };
        procs.avCharGetPlayerId = [](u32 agent) { return agent % 3 == 0 ? agent + 1 : 0u; };
        procs.avCharIsHenchman = [](u32 agent) { return agent % 3 == 1; };
        procs.charPlayerGetAgent = [](u32 player) { return player % 5 ? player + 1 : 0u; };
        procs.charHeroOfAgent = [](u32 agent) { return agent % 4 ? agent : 0u; };
        procs.charHeroRemove = [](u32) {};
        procs.charIsModeAvailable = [] { return (s_world.flags & 1) != 0; };
        procs.charVote = [](const char16_t*, u32) {};
        procs.partyFormationProc = PtFormationProc;
        procs.partyAssistBtnProc = PtAssistBtnProc;
        GmSetUiProcs(&procs);
        GmContextCreate();
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        {
            auto windows = std::make_unique<Windows>(r);
            for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
                switch (r.Get<uint8_t>() % 10) {
                    case 0:
                    case 1:
                    case 2: FuzzPartyServerMessage(r, handlers, count); break;
                    case 3: Broadcast(r); break;
                    case 4: Refusal(r); break;
                    case 5: Member(r); break;
                    case 6: {
                        s_world.target = Id(r);
                        FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {s_world.target, 1, 0, 0, 0, 0});
                        break;
                    }
                    case 7:
                    case 8: Press(r, *windows); break;
                    default:
                        if (r.Get<uint8_t>() & 1) {
                            FrameLayoutPass();
                        } else {  // another map: the windows anew
                            windows.reset();
                            ChooseMap(r);
                            windows = std::make_unique<Windows>(r);
                        }
                        break;
                }
                Check();
            }
        }
        GmContextDestroy();
        PartyCliReset();
        GmSetUiProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}
