// The status HUD under whatever the server can hand it: stat records (values, caps and rates
// that are not numbers or lie outside the bar, any maximum), status and combo words, team
// colours, professions and levels, target changes, party flags, bundles and stats, as the
// client modules broadcast them to live status rows (the HUD's values bars, a party row, a team-
// coloured row), the Target frame, the experience bar, the bundle button and the weapon bar
// (its sets' answers, refusals, contents and icons, switches, slots coming and going), damage
// taken by skill to the damage monitor (moved and resized about the screen), the mission's status lines (the party's leader and notices, the tournament's line, the mission
// clock) and objectives coming, changing and going under the mission progress (values and rates
// that are not numbers, indexes past the table, the eased map), with updates, timers, time and
// layouts between. Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 AGENTS = 4, MAX_OPS = 400;
constexpr u32 ROW_STYLES[] = {0xA2000, 0x92000, 0x468300, 0x568300 | 0x1000, 0x20100};

u32 s_stat[16];
// The mission client's objectives as the progress reads them (present when id is non-zero), its
// clock, and the damage monitor's character's health (0: dead).
MissionObjective s_objectives[MISSION_OBJECTIVES + 1];
u32 s_clockKind, s_clockMs;
const char16_t* Text(FuzzReader& r) {
    switch (r.Get<uint8_t>() % 3) {
        case 0: return nullptr;
        case 1: return TextEncodeId(1);
        default: return TextEncode(1222, TEXT_PARAM_LITERAL1, u"Line", TEXT_PARAM_LITERAL1 + 1, u"Name", 0);
    }
}

u32 Agent(FuzzReader& r) {
    return r.Get<uint8_t>() % (AGENTS + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;  // the experience bar reads its hint's preference
    FuzzReader r{data, size};
    {
        GmUiProcs procs{};
        TestSupport::GmFakeCharViews views{&procs};
        TestSupport::GmFakeWorld world;
        procs.charGetStat = [](u32 stat) { return stat < 16 ? s_stat[stat] : 0u; };
        procs.charAgentGetBundle = [](u32) { return s_stat[15]; };
        procs.partyFindPlayer = [](u32, u32 player, u32* index) { return *index = 0, player == 2; };
        procs.itemGetActiveWeaponSet = [] { return s_stat[14]; };
        procs.itemGetWeaponSet = [](u32 set, u32* weapon, u32* offHand) {
            *weapon = set < 4 ? s_stat[10 + set] : 0;
            *offHand = set < 2 ? s_stat[12 + set] : 0;
        };
        procs.itemHasDetail = [](u32 item) { return item & 1; };
        procs.itemGetTypeClassMask = [](u32 item) { return item >> 1; };
        procs.missionGetObjective = [](u32 index, MissionObjective* out) -> u32 {
            if (index >= MISSION_OBJECTIVES || !s_objectives[index].id)
                return 0;
            *out = s_objectives[index];
            return 1;
        };
        procs.missionGetClock = [](u32* ms) { return *ms = s_clockMs, s_clockKind; };
        procs.partyHasState = [] { return (s_stat[9] & 1) != 0; };
        procs.partyIsFlag6 = [] { return (s_stat[9] & 2) != 0; };
        procs.partyIsFlag7 = [] { return (s_stat[9] & 4) != 0; };
        procs.partyLeaderPlayerId = [] { return s_stat[9] >> 3; };
        for (MissionObjective& o : s_objectives)
            o = {};
        GmSetUiProcs(&procs);
        for (u32 id = 1; id <= AGENTS; ++id) {
            world.agents[id] = {};
            views.chars[id] = {};
        }
        world.controlled = 1;
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        u32 child = 1;
        for (const u32 style : ROW_STYLES) {
            const u32 first = 1 + child % AGENTS;
            const FrameId row = FrameCreate(root, style, child, GmAgentStatusProc, (uintptr_t)&first, nullptr);
            ++child;
            FrameSetRect(row, {10, 10.0f * child}, {200, 20});
        }
        FrameSetRect(FrameCreate(root, 0, 111, GmAgentSelectionProc, 0, nullptr), {300, 600}, {300, 60});
        FrameSetRect(FrameCreate(root, 0, 79, GmLevelProgressProc, 0, nullptr), {300, 10}, {400, 8});
        FrameSetRect(FrameCreate(root, 0, 11, GmBundleProc, 0, nullptr), {700, 10}, {100, 30});
        const FrameId weaponBar = FrameCreate(root, 0, 113, GmWeaponBarProc, 0, nullptr);
        FrameSetRect(weaponBar, {700, 100}, {208, 52});
        const FrameId damage = FrameCreate(root, 0, 14, GmDmgMonitorProc, 0, nullptr);
        FrameSetRect(damage, {20, 300}, {220, 180});
        const FrameId progress = FrameCreate(root, 0, 84, GmMissionProgressProc, 0, nullptr);
        FrameSetRect(progress, {20, 20}, {300, 120});
        FrameSetRect(FrameCreate(root, 0, 85, GmMissionStatusProc, 0, nullptr), {400, 600}, {300, 80});
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            const uint8_t op = r.Get<uint8_t>();
            switch (op % 23) {
                case 0:
                case 1: {
                    const u32 agent = Agent(r);
                    if (!agent || agent > AGENTS)
                        break;
                    AvCharStat& s = op % 14 ? views.chars[agent].energy : views.chars[agent].health;
                    s = {r.Float(), r.Get<uint32_t>(), r.Float(), r.Float(), r.Get<uint32_t>()};
                    break;
                }
                case 2: {
                    const u32 agent = Agent(r), status = r.Get<uint32_t>();
                    if (world.agents.count(agent))
                        world.agents[agent].status = status;
                    TestSupport::GmFakeCharViews::BroadcastStatus(agent, status, r.Get<uint32_t>());
                    break;
                }
                case 3: {
                    const u32 agent = Agent(r), state = r.Get<uint32_t>();
                    if (views.chars.count(agent))
                        views.chars[agent].combo = state;
                    TestSupport::GmFakeCharViews::BroadcastCombo(agent, state);
                    break;
                }
                case 4: {
                    const u32 agent = Agent(r);
                    if (views.chars.count(agent)) {
                        views.chars[agent].teamColor = r.Get<uint32_t>();
                        views.chars[agent].primary = r.Get<uint8_t>();
                        views.chars[agent].secondary = r.Get<uint8_t>();
                        views.chars[agent].level = r.Get<uint32_t>();
                    }
                    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {agent, 0, 0});
                    FrameBroadcastWords(UI_MSG_CHAR_LEVEL_CHANGED, {agent, 0});
                    break;
                }
                case 5: {
                    const u32 manual = Agent(r), automatic = Agent(r);
                    world.manual = manual;
                    world.autoTarget = automatic;
                    TestSupport::GmFakeCharViews::BroadcastTarget(manual, automatic);
                    break;
                }
                case 6: {
                    const u32 agent = Agent(r);
                    if (world.agents.count(agent))
                        world.agents[agent].valid = r.Get<uint8_t>() & 1;
                    FrameBroadcast(r.Get<uint8_t>() & 1 ? UI_MSG_CHAR_VIEW_CREATED : UI_MSG_CHAR_VIEW_DESTROYED, agent, 0);
                    break;
                }
                case 7: {
                    const FrameId row = FrameGetChild(root, 1 + r.Get<uint8_t>() % std::size(ROW_STYLES));
                    const u32 msg = GM_AGENT_STATUS_MSG_SET_AGENT + r.Get<uint8_t>() % 4;
                    FrameSendMessage(row, msg, msg == GM_AGENT_STATUS_MSG_SET_PLAYER ? r.Get<uint8_t>() % 4 : Agent(r),
                                     0);
                    break;
                }
                case 8: {
                    const PartyClient::Player player{r.Get<uint8_t>() % 4u, 0, r.Get<uint8_t>()};
                    FrameBroadcastWords(UI_MSG_PARTY_PLAYER_BIT1, {r.Get<uint8_t>() % 2u, (uintptr_t)&player});
                    break;
                }
                case 9: world.mapKind = r.Get<uint8_t>() % 3; break;
                case 10: {
                    const u32 stat = r.Get<uint8_t>() % 16;
                    s_stat[stat] = r.Get<uint32_t>();
                    FrameBroadcast(UI_MSG_STAT_CHANGED, stat, 0);
                    break;
                }
                case 11: {
                    const u32 item = r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0;
                    FrameBroadcastWords(item || (r.Get<uint8_t>() & 1) ? UI_MSG_BUNDLE_TAKEN : UI_MSG_BUNDLE_DROPPED,
                                        {Agent(r), item});
                    break;
                }
                case 12: {
                    const float seconds[2] = {0.016f, 0.016f};
                    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
                    break;
                }
                case 13: {  // the item client's answers: the set taken or refused, contents, icons
                    const u32 msgs[] = {UI_MSG_ITEM_WEAPON_SET_ACTIVE, UI_MSG_ITEM_NOTICE_13B,
                                        UI_MSG_ITEM_WEAPON_SET_CHANGED, UI_MSG_ITEM_ICON_FORGOTTEN};
                    const u32 msg = msgs[r.Get<uint8_t>() % 4];
                    const u32 set = r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : r.Get<uint8_t>() % 5;
                    FrameBroadcastWords(msg, {r.Get<uint8_t>(), set});
                    break;
                }
                case 14: {  // a key, the next or previous set, or a slot's click or drop
                    const u32 kind = r.Get<uint8_t>() % 3, value = r.Get<uint8_t>() % 6;
                    if (kind < 2) {
                        FrameSendMessage(weaponBar, 70 + kind, value, 0);
                    } else if (const FrameId slot = FrameGetChild(weaponBar, 0x10000000 + value % 4)) {
                        const u32 item = r.Get<uint8_t>();
                        uintptr_t accepted = 0;
                        const FrameDragMsg drag{0, 0, DRAG_TYPE_ITEM, &item, (uintptr_t)&accepted, 0, 0};
                        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
                    }
                    break;
                }
                case 15: PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + r.Get<uint8_t>() % 4, r.Get<uint8_t>() & 1); break;
                case 16: {  // damage taken: {damage, skill, 0}, sometimes short
                    const uintptr_t hit[3] = {r.Get<uint32_t>(), r.Get<uint8_t>() % 6u, 0};
                    FrameBroadcast(UI_MSG_CHAR_DAMAGE_TAKEN, (uintptr_t)hit, r.Get<uint8_t>() % 4);
                    break;
                }
                case 17: {  // the status lines' messages, with any flags, texts and seconds
                    const u32 kind = r.Get<uint8_t>() % 8;
                    const uintptr_t a = r.Get<uint8_t>() % 3, b = r.Get<uint32_t>() % 5000;
                    const uintptr_t text = (uintptr_t)Text(r);
                    const u32 count = r.Get<uint8_t>() % 4;
                    const u32 msgs[] = {UI_MSG_CLOCK_STOPPED, UI_MSG_CLOCK_CHANGED, UI_MSG_PARTY_BATTLE_ENTERED,
                                        UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_MODE, UI_MSG_TOURNAMENT_NOTICE,
                                        UI_MSG_STATUS_LINE_CHOICE_ENABLED, GM_MISSION_STATUS_MSG_LEADER};
                    uintptr_t words[3] = {a, b, text};
                    if (kind == 1)
                        words[1] = a & 1;
                    else if (kind == 3)
                        words[0] = text, words[2] = b;
                    if (kind == 7)
                        FrameSendMessage(FrameGetChild(root, 85), msgs[kind], a, 0);
                    else
                        FrameBroadcast(msgs[kind], (uintptr_t)words, count);
                    break;
                }
                case 18: {  // an objective comes, changes or goes (indexes past the table too)
                    const u32 index = r.Get<uint8_t>() % (MISSION_OBJECTIVES + 2);
                    const u32 msg = UI_MSG_OBJECTIVE_ADDED + r.Get<uint8_t>() % 3;
                    if (index < MISSION_OBJECTIVES) {
                        MissionObjective& o = s_objectives[index];
                        o = {msg == UI_MSG_OBJECTIVE_REMOVED ? 0u : 1u + index,
                             Text(r), Text(r),
                             (i32)r.Get<uint32_t>(), r.Float(), r.Float(), r.Get<uint32_t>(), r.Get<uint32_t>()};
                    }
                    FrameBroadcastWords(msg, {index});
                    break;
                }
                case 19: {  // time: the timers, the entries' ages and the mission clock
                    float seconds = (r.Get<uint8_t>() % 40) * 0.25f;
                    FrameTimersAdvance(seconds);
                    FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
                    s_clockKind = r.Get<uint8_t>() % 3;
                    s_clockMs = r.Get<uint32_t>();
                    break;
                }
                case 20: {  // the monitor and the progress resized and moved about the screen
                    const FrameId target = r.Get<uint8_t>() & 1 ? damage : progress;
                    FrameSetRect(target, {(float)(r.Get<uint8_t>() * 4), (float)(r.Get<uint8_t>() * 3)},
                                 {(float)(r.Get<uint8_t>() * 2), (float)(r.Get<uint8_t>() * 2)});
                    break;
                }
                case 21: world.mapId = r.Get<uint8_t>() & 1 ? (u32)GM_MISSION_PROGRESS_EASED_MAP : r.Get<uint8_t>(); break;
                default: FrameLayoutPass(); break;
            }
        }
        FrameDestroy(root);
        GmSetUiProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}
