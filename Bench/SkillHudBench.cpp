// SkillHudFrame/slots8effects40, no peer: one frame of the frame system's passes per item on a
// discarding device over the HUD's skill bar with all eight slots in their recharge sweep and
// the effect monitor holding forty timed skill effects, each flashing towards its end. The
// effects are two-second ones, which flash from their start; every 1.5 s of frames the server
// renews them all, so that they never expire. Counters: the effect icons and the filled slots.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchDevice.h"
#include "Bench/BenchUiContext.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/GmEffect.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 SLOTS = 8, EFFECTS = 40, CONTROLLED = 100, CASTER = 101, FRAME_MS = 16;
constexpr u32 RECHARGE_MS = 600000;  // longer than any run: the sweep never ends
constexpr float EFFECT_SECONDS = 2, RENEW_SECONDS = 1.5f;

// The skills of the content table that the bar and the effects show: the first with records.
std::vector<u32> s_skills;

uintptr_t Bits(float f) {
    u32 b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// The controlled character on a game map with a full bar in recharge and forty effects on it.
class SkillHud {
public:
    SkillHud() {
        // The slots and icons read the player's preferences (tooltips shown): the defaults.
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        s_skills.clear();
        for (u32 id = 1; id < SKILLS && s_skills.size() < EFFECTS; ++id)
            if (ConstSkillGet(id))
                s_skills.push_back(id);
        GmUiProcs p = GmProcs();
        p.missionGetMapKind = [] { return (u32)MISSION_MAP_GAME; };
        p.charGetControlledAgent = [] { return CONTROLLED; };
        p.charSkillBarGet = [](u32, u32 hotKey, u32* skill, u32* copy) {
            *skill = hotKey < s_skills.size() ? s_skills[hotKey] : 0;
            *copy = 0;
        };
        p.charSkillSlotState = [](u32, u32, GmCharSkillSlot* out) { *out = {0, 0, 0, RECHARGE_MS, 0}; };
        p.charBuffTargetEnum = [](u32 agent, u32* cursor, CharCliBuffTarget* out) {
            if (agent != CONTROLLED || *cursor >= s_skills.size())
                return false;
            const u32 i = (*cursor)++;
            *out = {s_skills[i], 1, i + 1, CASTER, EFFECT_SECONDS, TimeGetMs()};
            return true;
        };
        p.avValidate = [](u32) { return true; };
        GmSetUiProcs(&p);
        UiIconInit();
    }
    ~SkillHud() {
        UiIconShutdown();
        GmSetUiProcs(nullptr);
        PrefUnload();
        TextBufferRecycle();
    }
    SkillHud(const SkillHud&) = delete;
    SkillHud& operator=(const SkillHud&) = delete;
};

u32 Children(FrameId frame) {
    u32 n = 0;
    for (FrameId c = FrameEnumChildren(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(frame, FRAME_REL_NEXT_CHILD, c))
        ++n;
    return n;
}

void SkillHudFrame(benchmark::State& state) {
    BenchUiContext context;
    BenchFrames frames;
    SkillHud hud;
    const FrameId root = frames.Root();
    const FrameId bar = FrameCreate(root, GM_SK_SLOT_STYLE_USE | GM_SK_BAR_STYLE_BACKGROUND | GM_SK_SLOT_STYLE_ALWAYS_TIP, 745,
                                    GmSkBarProc, 0, u"SkillBar");
    FrameSetRect(bar, {312, 16}, {400, 52});
    FrameSendMessage(bar, GM_SK_BAR_MSG_SET_AGENT, CONTROLLED, 0);
    const FrameId effects = FrameCreate(root, GM_EFFECT_STYLE_FIXED, 737, GmEffectProc, 0, u"Effects");
    FrameSetRect(effects, {212, 72}, {600, 104});
    FrameSendMessage(effects, GM_EFFECT_MSG_SET_AGENT, CONTROLLED, 0);
    EvtEndFrame end{};
    for (u32 warm = 0; warm < 8; ++warm) {
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
    }
    float sinceRenewal = 0;
    for (auto _ : state) {
        sinceRenewal += (float)FRAME_MS / 1000;
        if (sinceRenewal >= RENEW_SECONDS) {
            sinceRenewal = 0;
            for (u32 i = 0; i < s_skills.size(); ++i)
                FrameBroadcastWords(UI_MSG_BUFF_TARGET_EXTEND, {i + 1, 1, Bits(EFFECT_SECONDS)});
        }
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
    }
    state.counters["effects"] = Children(effects);
    u32 filled = 0;
    for (u32 k = 0; k < SLOTS; ++k)
        filled += k < s_skills.size();
    state.counters["slots"] = filled;
}

}  // namespace

BENCHMARK(SkillHudFrame)->Name("SkillHudFrame/slots8effects40")->Unit(benchmark::kMicrosecond);
