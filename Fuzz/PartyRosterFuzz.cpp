// The party windows under whatever order the server's messages come in: the party window's
// member roster in a game instance, an outpost roster with invitations, the join panel's
// incoming invitations, the minion dialog, the hero commander slots, two posse rosters and, in
// an outpost, the own row's hero add list over a changing hero pool, driven by the party
// client's own handlers (parties built, players, heroes and henchmen joining and leaving twice
// or never, invitations) and by the party-member, team-agent, invitation, pet and commander
// broadcasts with any party index and agent ids up to 0xFFFFFF (and 0), with layouts between.
// Nothing may assert: the rosters refuse what they cannot place, and their counts would assert
// if they ever fell below zero. After every step the posse rosters agree on one selection and
// each keeps eight places or more.
//
// Input: operations of a byte each with their values, until the input runs out.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzPartyMsg.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Party/GmHeroCommander.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 PLAYER = 3;

u32 s_mapKind = 1, s_pets = 0, s_flags[4] = {0, 0x100, 0x4000, 0x4100};
// The account's hero pool: bit h - 1 set for hero h (1 to 16), in the world when h is odd.
u32 s_pool = 0;

// The posse roster's selection; it must keep its eight places.
u32 PosseSelection(FrameId roster) {
    u32 agent = 0;
    FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_GET_SELECTION, (uintptr_t)&agent, 0);
    u32 places = 0;
    for (FrameId c = FrameEnumChildren(roster, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(roster, FRAME_REL_NEXT_CHILD, c))
        ++places;
    if (places < GM_POSSE_ROSTER_PLACES)
        __builtin_trap();
    return agent;
}

// An agent id: small ones mostly (so that joins and leaves meet), up to 0xFFFFFF and 0.
u32 Agent(FuzzReader& r) {
    const u8 kind = r.Get<uint8_t>();
    if (kind < 200)
        return kind % 12;
    return r.Get<uint32_t>() & 0xFFFFFF;
}

u32 Party(FuzzReader& r) {
    return r.Get<uint8_t>() % 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The hero commander slots read their windows' preferences.
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        GmUiProcs procs{};
        TestSupport::GmFakeCharViews views{&procs};
        TestSupport::GmFakeWorld world;
        s_mapKind = r.Get<uint8_t>() & 1;
        s_pets = r.Get<uint16_t>();
        procs.missionGetMapKind = [] { return s_mapKind; };
        procs.missionGetPlayerId = [] { return PLAYER; };
        procs.charPetExists = [](u32 agent) { return agent < 16 && (s_pets >> agent & 1); };
        procs.charPetEnumAgent = [](u32* index) -> u32 {
            while (*index < 16) {
                const u32 agent = (*index)++;
                if (s_pets >> agent & 1)
                    return agent;
            }
            return 0;
        };
        procs.charAgentGetClassFlags = [](u32 agent) { return s_flags[agent % 4]; };
        procs.charHeroGetAgent = [](u32 hero) { return hero % 3 ? hero + 90 : 0u; };
        procs.missionGameGetTeam = [](u32 key) { return key % 9; };
        procs.charGetControlledAgent = [] { return 1u; };
        procs.charPlayerGetAgent = [](u32 player) { return player == PLAYER ? 1u : 0u; };
        s_pool = r.Get<uint16_t>();
        procs.charHeroPoolEnum = [](u32* cursor, GmHeroPoolEntry* out) {
            while (*cursor < 16) {
                const u32 hero = ++*cursor;
                if (s_pool >> (hero - 1) & 1) {
                    *out = {hero, hero & 1 ? hero + 90 : 0, hero, hero % 12, hero % 3, hero % 5 ? nullptr : u"Named"};
                    return true;
                }
            }
            return false;
        };
        procs.charHeroIsListed = [](u32 hero) { return hero % 4 == 0; };
        GmSetUiProcs(&procs);
        GmContextCreate();
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        const auto place = [root](u32 code, FrameProc proc, u32 style, uintptr_t param) {
            const FrameId frame = FrameCreate(root, style, code, proc, param, nullptr);
            FrameSetRect(frame, {50.0f * code, 100}, {300, 500});
            return frame;
        };
        place(1, PtFrameProc, 32, 0);
        place(2, PtMinionsDialogProc, 32, 0);
        const CtlViewPage invites{PT_ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, 0};
        place(3, UiCtlViewProc, 0x20380, (uintptr_t)&invites);
        const CtlViewPage titled{PT_ROSTER_STYLE_TITLE | PT_ROSTER_STYLE_AGENTS_0X400, PtRosterProc, 1};
        place(4, UiCtlViewProc, 0x20380, (uintptr_t)&titled);
        place(5, GmPosseRosterProc, 0, 0);
        place(6, GmPosseRosterProc, 0, 0);
        for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
            switch (r.Get<uint8_t>() % 14) {
                case 0:
                case 1: FuzzPartyServerMessage(r, handlers, count); break;
                case 2: {
                    PartyClient::Player player{Agent(r), Agent(r), r.Get<uint8_t>()};
                    const u32 msg = r.Get<uint8_t>() & 1 ? UI_MSG_PARTY_PLAYER_ADDED : UI_MSG_PARTY_PLAYER_BIT0_CLEARED;
                    FrameBroadcastWords(msg, {Party(r), (uintptr_t)&player});
                    break;
                }
                case 3: {
                    PartyClient::Hero hero{Agent(r), r.Get<uint8_t>() & 1 ? PLAYER : Agent(r), Agent(r), {0, 0}, 0};
                    FrameBroadcastWords(UI_MSG_PARTY_HERO_ADDED, {Party(r), (uintptr_t)&hero});
                    break;
                }
                case 4: FrameBroadcastWords(UI_MSG_PARTY_HERO_REMOVED, {Party(r), Agent(r), PLAYER, 1}); break;
                case 5: {
                    PartyClient::Henchman henchman{Agent(r), {}, 0, 0};
                    FrameBroadcastWords(UI_MSG_PARTY_HENCHMAN_ADDED, {Party(r), (uintptr_t)&henchman});
                    break;
                }
                case 6: {
                    const u32 msg = r.Get<uint8_t>() % 3;
                    FrameBroadcastWords(msg == 0   ? UI_MSG_PARTY_HENCHMAN_REMOVED
                                        : msg == 1 ? UI_MSG_PARTY_PLAYER_REMOVED
                                                   : UI_MSG_PARTY_ATTACHED_REMOVED,
                                        {Party(r), Agent(r)});
                    break;
                }
                case 7: {
                    const u32 agent = Agent(r);
                    FrameBroadcastWords(UI_MSG_PARTY_ATTACHED_ADDED, {Party(r), (uintptr_t)&agent});
                    break;
                }
                case 8: {
                    const u32 party = Party(r);
                    const u8 kind = r.Get<uint8_t>();
                    if (kind & 4)
                        FrameBroadcastWords(UI_MSG_PARTY_INVITE_REMOVED, {party, (uintptr_t)(kind % 5)});
                    else
                        FrameBroadcastWords(kind & 1 ? UI_MSG_PARTY_INVITE_IN : UI_MSG_PARTY_INVITE_OUT, {party});
                    break;
                }
                case 9:
                    s_pets ^= 1u << (r.Get<uint8_t>() % 16);
                    FrameBroadcastWords(UI_MSG_PET_ADD, {Agent(r), 0});
                    break;
                case 10:
                    switch (r.Get<uint8_t>() % 4) {
                        case 0: GmHeroCommanderSync(); break;
                        case 1: GmHeroCommanderGet(Agent(r)); break;
                        case 2: GmHeroCommanderRemove(Agent(r)); break;
                        default: FrameBroadcastWords(UI_MSG_AGENT_COMMANDER_OPENED, {Agent(r)}); break;
                    }
                    break;
                case 11: {  // a posse roster's doll clicked or hovered, a remembered agent, a roster anew
                    const FrameId roster = FrameGetChild(root, 5 + (r.Get<uint8_t>() & 1));
                    const u32 agent = Agent(r), kind = r.Get<uint8_t>() % 4;
                    const FrameId doll = FrameGetChild(roster, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent);
                    const FrameMouseMsg mouse{kind & 1, 0, 1, 1, 1, 1, 0};
                    if (kind < 2 && doll)
                        FrameNotifyParent(doll, 8, (uintptr_t)&mouse, 0);
                    else if (kind == 2)
                        FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_SELECT, agent, 0);
                    else {
                        const u32 code = FrameGetChildId(roster);
                        FrameDestroy(roster);
                        place(code, GmPosseRosterProc, 0, 0);
                    }
                    break;
                }
                case 12: {  // the hero pool changes, heroes are enabled or disabled, the party locks
                    const u8 kind = r.Get<uint8_t>();
                    s_pool ^= 1u << (kind % 16);
                    const u32 msgs[] = {UI_MSG_HERO_DATA_ADD, UI_MSG_HERO_ACTIVATE, UI_MSG_HERO_DEACTIVATE,
                                        UI_MSG_HERO_DISABLE, UI_MSG_HERO_ENABLE, UI_MSG_PARTY_MEMBERSHIP_LOCK};
                    FrameBroadcastWords(msgs[(kind >> 4) % 6], {r.Get<uint8_t>() % 2u});
                    break;
                }
                default: {
                    // A payload too short, then a layout.
                    static const u32 ids[] = {UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HENCHMAN_ADDED,
                                              UI_MSG_PARTY_ATTACHED_ADDED, UI_MSG_PARTY_INVITE_REMOVED, UI_MSG_PET_ADD};
                    FrameBroadcast(ids[r.Get<uint8_t>() % 6], 0, 0);
                    FrameLayoutPass();
                    break;
                }
            }
            if (PosseSelection(FrameGetChild(root, 5)) != PosseSelection(FrameGetChild(root, 6)))
                __builtin_trap();
        }
        FrameLayoutPass();
        FrameDestroy(root);
        GmContextDestroy();
        PartyCliReset();
        GmSetUiProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}
