// The skill bar and the skill and warm-up monitors under whatever the servers hand the
// character client and the agent views: skill bars holding any ids (near and past the table),
// their changes before or after the skill messages that explain them, pending, active,
// recharge (any float bits), adrenaline and AI-disabled messages for any agent (ids near
// 0xFFFFFF) and hot key, map kinds and ids, sealed-deck seeds, learned copies, drag records of
// any content dropped on the slots, queried and ended; activations started (any seconds),
// struck, ended and boosted, selections and views going, time passing; between layouts, updates
// and mode changes. The effect and upkeep monitors take buffs added, renewed and removed with
// any skill, buff and agent ids (near and past 0x1000000) and durations (any float bits, starts
// before and after now), morale and counters, the mission state's counts (near the top of
// their range too), medals and completion sets, clicks with and without the action key, agents
// and icon sizes given and time passing. Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstring>
#include <map>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Fuzz/FuzzSkillIds.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/GmEffect.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkMonitor.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 STYLES[] = {0xE000, 0xC000, 0x11100, 0x16100, 0x14100};

struct State {
    u32 controlled = 1, mapKind = 0, mapId = 0, morale = 100, counter = 0;
    u32 countA = 0, countB = 0, medals = 0, mapSets[2] = {};
    bool actionKey = false;
    std::vector<CharCliBuffTarget> targets;
    std::vector<CharCliBuffSource> sources;
    u32 bar[GM_SK_BAR_SLOTS][2] = {};
    GmCharSkillSlot slots[GM_SK_BAR_SLOTS] = {};
    std::map<u32, u32> learned;
};
State s_state;

// Agents: the controlled character, a hero, others, and ids near the top of the agent range.
u32 Agent(FuzzReader& r) {
    const u8 k = r.Get<uint8_t>();
    return k < 200 ? 1 + k % 3 : 0xFFFFFD + k % 6;
}
// Buff ids: small ones that repeat, and ids near and past the icon codes.
u32 BuffId(FuzzReader& r) {
    const u8 k = r.Get<uint8_t>();
    return k < 200 ? k % 8 : 0xFFFFFD + k % 6;
}
// Skill and buff ids near the icon codes' limit as well as the table's, and the mission state's.
u32 EffectSkill(FuzzReader& r) {
    const u8 k = r.Get<uint8_t>();
    return k & 1 ? FuzzSkillId(r) : k & 2 ? GM_EFFECT_MISSION_SKILL : 0xFFFFFE + k / 4 % 4;
}
CharCliBuffTarget Target(FuzzReader& r) {
    const bool timed = r.Get<uint8_t>() & 1;
    return {EffectSkill(r), r.Get<uint8_t>() % 110u, BuffId(r), timed ? 0 : Agent(r),
            timed ? r.Get<float>() : 0.0f, TimeGetMs() + (u32)(i32)r.Get<int16_t>() * 100};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    s_state = State{};
    // The skill images make their models on a device: the recording back end's.
    const HGrDevice device = GrFake::DeviceCreate();
    GrDeviceSetDefault(device);
    FramePassSetDevice(device);
    UiIconInit();
    {
        TestSupport::GmFakeWorld world;
        GmUiProcs procs{};
        procs.charGetControlledAgent = [] { return s_state.controlled; };
        procs.missionGetMapKind = [] { return s_state.mapKind; };
        procs.missionGetMapId = [] { return s_state.mapId; };
        procs.charSkillBarGet = [](u32, u32 k, u32* skill, u32* copy) {
            *skill = k < GM_SK_BAR_SLOTS ? s_state.bar[k][0] : 0;
            *copy = k < GM_SK_BAR_SLOTS ? s_state.bar[k][1] : 0;
        };
        procs.charSkillSlotState = [](u32, u32 k, GmCharSkillSlot* out) {
            *out = k < GM_SK_BAR_SLOTS ? s_state.slots[k] : GmCharSkillSlot{};
        };
        procs.charSkillBarSet = [](u32, u32 k, u32 skill, u32 copy) {
            if (k < GM_SK_BAR_SLOTS) {
                s_state.bar[k][0] = skill;
                s_state.bar[k][1] = copy;
            }
        };
        procs.charSkillBarSwap = [](u32, u32 a, u32 b) {
            if (a < GM_SK_BAR_SLOTS && b < GM_SK_BAR_SLOTS)
                std::swap(s_state.bar[a], s_state.bar[b]);
        };
        procs.charSkillGetLearned = [](u32 skill) { return s_state.learned.count(skill) ? s_state.learned[skill] : 0u; };
        procs.charIsHero = [](u32 agent) { return agent == 2; };
        procs.accountSkillUnlocked = [](u32 skill) { return (skill & 1) != 0; };
        procs.actionKeyIsHeld = [] { return s_state.actionKey; };
        procs.charAgentGetMorale = [](u32) { return s_state.morale; };
        procs.charAgentGetCounter = [](u32) { return s_state.counter; };
        procs.charGetMissionCountA = [] { return s_state.countA; };
        procs.charGetMissionCountB = [] { return s_state.countB; };
        procs.charGetMapBitsA = [](u32) { return s_state.medals; };
        procs.charGetMapBitSet1 = [](u32* words) -> const u32* {
            *words = 1;
            return &s_state.mapSets[0];
        };
        procs.charGetMapBitSet2 = [](u32* words) -> const u32* {
            *words = 1;
            return &s_state.mapSets[1];
        };
        procs.charBuffTargetEnum = [](u32, u32* i, CharCliBuffTarget* out) {
            if (*i >= s_state.targets.size())
                return false;
            *out = s_state.targets[(*i)++];
            return true;
        };
        procs.charBuffSourceEnum = [](u32, u32* i, CharCliBuffSource* out) {
            if (*i >= s_state.sources.size())
                return false;
            *out = s_state.sources[(*i)++];
            return true;
        };
        GmSetUiProcs(&procs);
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId bars[3];
        for (u32 i = 0; i < 3; ++i) {
            bars[i] = FrameCreate(root, STYLES[r.Get<uint8_t>() % std::size(STYLES)], 1 + i, GmSkBarProc, 0, nullptr);
            FrameSetRect(bars[i], {10.0f + 300 * i, 10}, {400, 50});
            FrameSendMessage(bars[i], GM_SK_BAR_MSG_SET_AGENT, 1 + i, 0);
        }
        FrameSetRect(FrameCreate(root, 0, 102, GmSkMonitorProc, 0, nullptr), {500, 300}, {60, 60});
        FrameSetRect(FrameCreate(root, 0, 104, GmSkWarmupProc, 0, nullptr), {300, 200}, {400, 32});
        constexpr u32 EFFECT_STYLES[] = {0x1000, 0x3000, 0x4100, 0x6100, 0};
        FrameId effects[4];
        for (u32 i = 0; i < 4; ++i) {
            effects[i] = FrameCreate(root, EFFECT_STYLES[r.Get<uint8_t>() % std::size(EFFECT_STYLES)], 75 + i, GmEffectProc, 0, nullptr);
            FrameSetRect(effects[i], {200.0f * i, 600}, {300, 104});
        }
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            const uint8_t op = r.Get<uint8_t>();
            switch (op % 20) {
                case 16: {  // buffs on and of agents, added, renewed and removed
                    const CharCliBuffTarget t = Target(r);
                    const CharCliBuffSource src{EffectSkill(r), r.Get<uint8_t>(), BuffId(r), Agent(r)};
                    switch (r.Get<uint8_t>() % 6) {
                        case 0: FrameBroadcastWords(UI_MSG_BUFF_TARGET_ADD, {Agent(r), (uintptr_t)&t}); break;
                        case 1: {
                            const float seconds = r.Get<float>();
                            u32 bits;
                            memcpy(&bits, &seconds, sizeof bits);
                            FrameBroadcastWords(UI_MSG_BUFF_TARGET_EXTEND, {BuffId(r), r.Get<uint8_t>() % 110u, bits});
                            break;
                        }
                        case 2: FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, BuffId(r), 0); break;
                        case 3: FrameBroadcastWords(UI_MSG_BUFF_SOURCE_ADD, {Agent(r), (uintptr_t)&src}); break;
                        case 4: FrameBroadcastWords(UI_MSG_BUFF_SOURCE_REMOVE, {Agent(r), BuffId(r)}); break;
                        default:
                            if (s_state.targets.size() < 16)
                                s_state.targets.push_back(t);
                            if (s_state.sources.size() < 16)
                                s_state.sources.push_back(src);
                            break;
                    }
                    break;
                }
                case 17: {  // morale and counters
                    s_state.morale = r.Get<uint8_t>() & 1 ? 100 : r.Get<uint8_t>();
                    s_state.counter = r.Get<uint8_t>() % 3;
                    FrameBroadcastWords(UI_MSG_MORALE, {Agent(r), s_state.morale});
                    FrameBroadcastWords(UI_MSG_KEY_VALUE_SET, {Agent(r), s_state.counter});
                    // The mission counts (any, near the top too), medals and completion sets.
                    s_state.countA = r.Get<uint8_t>() & 1 ? r.Get<uint8_t>() % 4 : r.Get<u32>();
                    s_state.countB = r.Get<uint8_t>() & 1 ? r.Get<uint8_t>() % 4 : r.Get<u32>();
                    s_state.medals = r.Get<uint8_t>() % 4;
                    s_state.mapSets[0] = r.Get<u32>();
                    s_state.mapSets[1] = r.Get<u32>();
                    FrameBroadcastWords(UI_MSG_CHAR_PAIR_CHANGED, {s_state.countA, s_state.countB});
                    if (r.Get<uint8_t>() & 1)
                        FrameBroadcastWords(UI_MSG_ACCOUNT_BIT_SET, {0, 1, 0, 4, 0, 0, 0});
                    break;
                }
                case 18: {  // a monitor's agent, icon size, and a click on one of its icons
                    const FrameId m = effects[r.Get<uint8_t>() % 4];
                    if (r.Get<uint8_t>() & 1)
                        FrameSendMessage(m, GM_EFFECT_MSG_SET_AGENT, Agent(r), 0);
                    if (r.Get<uint8_t>() & 1) {
                        const float size = (float)(r.Get<uint8_t>() % 80);
                        FrameSendMessage(m, GM_EFFECT_MSG_SET_ICON_SIZE, (uintptr_t)&size, 0);
                    }
                    FrameId icon = FrameEnumChildren(m, FRAME_REL_FIRST_CHILD, 0);
                    for (u32 skip = r.Get<uint8_t>() % 8; icon && skip; --skip)
                        icon = FrameEnumChildren(m, FRAME_REL_NEXT_CHILD, icon);
                    if (icon) {
                        s_state.actionKey = r.Get<uint8_t>() & 1;
                        FrameMouseMsg mouse{};
                        mouse.over = 1;
                        mouse.doubleClick = r.Get<uint8_t>() & 1;
                        FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
                    }
                    break;
                }
                case 19: FrameBroadcastWords(UI_MSG_PREF_FLAG_CHANGED, {GM_EFFECT_PREF_NO_TIPS, r.Get<uint8_t>() & 1u}); break;
                case 13: {  // activations: started (any seconds' bits), struck, ended, fast boost
                    const u32 msgs[] = {UI_MSG_CHAR_SKILL_ACTIVATED, UI_MSG_CHAR_SKILL_STRUCK, UI_MSG_CHAR_SKILL_ENDED,
                                        UI_MSG_AGENT_VALUE_EVENT};
                    const u32 msg = msgs[r.Get<uint8_t>() % 4];
                    FrameBroadcastWords(msg, {Agent(r), FuzzSkillId(r), r.Get<uint32_t>(),
                                              r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0x40000000u});
                    break;
                }
                case 14: {  // selection and views going
                    const u32 agent = Agent(r);
                    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {agent, 1, 0, 0, agent, 1});
                    if (r.Get<uint8_t>() & 1)
                        FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, Agent(r), 0);
                    break;
                }
                case 15: FrameTimersAdvance(0.5f * (r.Get<uint8_t>() % 20)); break;
                case 0: {  // the bar changes, broadcast now or later
                    const u32 k = r.Get<uint8_t>() % GM_SK_BAR_SLOTS;
                    s_state.bar[k][0] = FuzzSkillId(r);
                    s_state.bar[k][1] = r.Get<uint8_t>() % 4;
                    if (r.Get<uint8_t>() & 1)
                        FrameBroadcastWords(UI_MSG_SKILL_BAR, {Agent(r)});
                    break;
                }
                case 1: {
                    const u32 msg = r.Get<uint8_t>() & 1 ? UI_MSG_SKILL_PENDING : UI_MSG_SKILL_ACTIVE;
                    FrameBroadcastWords(msg, {Agent(r), FuzzSkillId(r), r.Get<uint8_t>() % 4u, r.Get<uint8_t>()});
                    break;
                }
                case 2:
                    FrameBroadcastWords(UI_MSG_SKILL_RECHARGE,
                                        {Agent(r), FuzzSkillId(r), r.Get<uint8_t>() % 4u, r.Get<uint32_t>(), r.Get<uint32_t>()});
                    break;
                case 3: {
                    const u32 k = r.Get<uint8_t>() % GM_SK_BAR_SLOTS;
                    s_state.slots[k] = {r.Get<uint8_t>() & 1u, r.Get<uint8_t>() & 1u, r.Get<uint8_t>() & 1u,
                                        r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0x7FFFFFFF, r.Get<uint32_t>()};
                    FrameBroadcastWords(UI_MSG_SKILL_ADRENALINE, {Agent(r)});
                    FrameBroadcastWords(UI_MSG_SKILL_DISABLED, {Agent(r), r.Get<uint8_t>() % 10u, r.Get<uint8_t>() & 1u});
                    FrameBroadcastWords(UI_MSG_SKILL_ADRENALINE_GAIN, {Agent(r), r.Get<uint32_t>()});
                    break;
                }
                case 4:
                    s_state.mapKind = r.Get<uint8_t>() % 3;
                    s_state.mapId = r.Get<uint16_t>() % 1000;
                    PrefSetValue(34, r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0);
                    s_state.learned[FuzzSkillId(r)] = r.Get<uint8_t>() % 4;
                    break;
                case 5: {  // a drag record queried, dropped and ended on a slot
                    const FrameId slot = FrameGetChild(bars[r.Get<uint8_t>() % 3], r.Get<uint8_t>() % GM_SK_BAR_SLOTS);
                    const SkillDragData drag{FuzzSkillId(r), Agent(r), r.Get<uint8_t>() % 12u};
                    uintptr_t accepted = 0;
                    const u32 type = r.Get<uint8_t>() & 7 ? GM_DRAG_SKILL : r.Get<uint8_t>();
                    FrameDragMsg msg{0, 0, type, &drag, (uintptr_t)&accepted, 0, 0};
                    FrameMsgSend(FrameFromId(slot), FRAME_MSG_DRAG_OVER, (uintptr_t)&msg, 0);
                    if (r.Get<uint8_t>() & 1)
                        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, (uintptr_t)&msg, 0);
                    msg.accepted = r.Get<uint8_t>() % 6;
                    if (r.Get<uint8_t>() & 1)
                        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DRAG_END, (uintptr_t)&msg, 0);
                    break;
                }
                case 6: {
                    const FrameId bar = bars[r.Get<uint8_t>() % 3];
                    FrameSetRect(bar, {(float)(r.Get<uint8_t>() * 4), (float)(r.Get<uint8_t>() * 3)},
                                 {(float)r.Get<uint8_t>() * 3, (float)r.Get<uint8_t>() * 2});
                    break;
                }
                case 7:
                    FrameSendMessage(FrameGetChild(bars[r.Get<uint8_t>() % 3], r.Get<uint8_t>() % GM_SK_BAR_SLOTS),
                                     GM_SK_SLOT_MSG_SET_MODE, r.Get<uint8_t>() % 6, r.Get<uint8_t>() % 4);
                    break;
                case 8: FrameSendMessage(bars[r.Get<uint8_t>() % 3], GM_SK_BAR_MSG_SET_AGENT, Agent(r), 0); break;
                case 9: {
                    const u32 msg = r.Get<uint8_t>() & 1 ? UI_MSG_HINT_HIGHLIGHT : UI_MSG_DECK_BUILDER_DARKEN;
                    FrameBroadcast(msg, r.Get<uint8_t>() % 16, 0);
                    break;
                }
                case 10: {
                    const float seconds[2] = {0.05f * (r.Get<uint8_t>() % 40), 0.016f};
                    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
                    break;
                }
                case 11: s_state.controlled = Agent(r); break;
                default: FrameLayoutPass(); break;
            }
        }
        FrameDestroy(root);
        GmSetUiProcs(nullptr);
    }
    FrameShutdown();
    UiIconShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    return 0;
}
