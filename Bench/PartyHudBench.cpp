// PartyRosterRebuild/members12 and StatusHudFrame/partyRows12, no peer. The party client holds
// the own party of twelve players, fed through its server handlers (records laid out as the
// transport decodes them: a 32-bit cell per number); the character views and world are the tests'
// fakes, and the rows' bars the game's stat bars. The first makes the party window of a game instance (its member roster and the twelve
// rows with their status bars), lays it out and takes it down again, once per item. The second
// runs one frame of the frame system's passes per item on a discarding device over the HUD's
// status elements (health and energy bars, the Target frame with a chosen target, the damage
// monitor, the mission progress and status) and the party window with its twelve rows, each
// bar refreshed from its agent's records every frame and one member's health moving each frame.
// Counter: the roster's rows.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchDevice.h"
#include "Bench/BenchUiContext.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/Pt.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 MEMBERS = 12, OWN_PARTY = 5, FIRST_PLAYER = 3, FIRST_AGENT = 100, FRAME_MS = 16;

// Delivers a party server message of numbers to its handler.
void Deliver(const std::map<u32, MsgHandler>& handlers, u32 id, std::vector<u32> numbers) {
    numbers.insert(numbers.begin(), id);
    const auto it = handlers.find(id);
    if (it != handlers.end())
        it->second(numbers.data(), nullptr);
}

// The own party of twelve players in the party client, and the fakes their rows read.
class PartyOfTwelve {
public:
    PartyOfTwelve() {
        u32 count = 0;
        const ProtoHandler* list = PartyCliGetHandlers(&count);
        std::map<u32, MsgHandler> handlers;
        for (u32 i = 0; i < count; ++i)
            handlers[list[i].id] = list[i].handler;
        Deliver(handlers, 0x1d1, {OWN_PARTY});
        for (u32 p = 0; p < MEMBERS; ++p)
            Deliver(handlers, 0x1ca, {OWN_PARTY, FIRST_PLAYER + p, 1});
        Deliver(handlers, 0x1d2, {OWN_PARTY});
        Deliver(handlers, 0x1b1, {OWN_PARTY, 1});
        // The rows' bars are the game's stat bars (textured fills, caps, frames and numbers), as
        // the program draws them.
        procs.progressStatProc = UiCtlProgressStatProc;
        procs.missionGetMapKind = [] { return 1u; };
        procs.missionGetPlayerId = [] { return FIRST_PLAYER; };
        procs.charPlayerGetAgent = [](u32 player) { return FIRST_AGENT + player - FIRST_PLAYER; };
        procs.charGetControlledAgent = [] { return FIRST_AGENT; };
        for (u32 p = 0; p < MEMBERS; ++p) {
            const u32 agent = FIRST_AGENT + p;
            m_names.push_back(TextEncode(8, TEXT_PARAM_LITERAL1, u"Member", 0u));
            TestSupport::GmFakeChar& c = views.chars[agent];
            c.health = {0.25f + 0.05f * (f32)p, 480, 0.01f, 1, 0};
            c.energy = {0.5f, 50, -0.01f, 1, 0};
            c.name = m_names.back().c_str();
            world.agents[agent] = {};
            world.playerAgents[FIRST_PLAYER + p] = agent;
        }
        world.controlled = world.focus = FIRST_AGENT;
        world.manual = FIRST_AGENT + 1;
        world.mapKind = 1;
        GmSetUiProcs(&procs);
    }
    ~PartyOfTwelve() {
        GmSetUiProcs(nullptr);
        PartyCliReset();
        TextBufferRecycle();
    }
    PartyOfTwelve(const PartyOfTwelve&) = delete;
    PartyOfTwelve& operator=(const PartyOfTwelve&) = delete;

    GmUiProcs procs{};
    TestSupport::GmFakeCharViews views{&procs};
    TestSupport::GmFakeWorld world;

private:
    std::vector<std::u16string> m_names;
};

// The party window of a game instance as the game view makes it.
FrameId PartyWindow(FrameId parent) {
    const FrameId window = FrameCreate(parent, 0x20, 89, PtFrameProc, 0, u"Party");
    FrameSetRect(window, {780, 100}, {230, 600});
    return window;
}

// The player rows under the window.
u32 RosterRows(FrameId frame) {
    u32 rows = 0;
    for (FrameId c = FrameEnumChildren(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(frame, FRAME_REL_NEXT_CHILD, c))
        rows += (FrameHasClass(c, PtPlayerProc) ? 1u : 0u) + RosterRows(c);
    return rows;
}

void PartyRosterRebuild(benchmark::State& state) {
    BenchUiContext context;
    BenchFrames frames;
    PartyOfTwelve party;
    u32 rows = 0;
    for (auto _ : state) {
        const FrameId window = PartyWindow(frames.Root());
        FrameLayoutPass();
        rows = RosterRows(window);
        FrameDestroy(window);
    }
    state.counters["rows"] = rows;
}

void StatusHudFrame(benchmark::State& state) {
    BenchUiContext context;
    BenchFrames frames;
    PartyOfTwelve party;
    const FrameId root = frames.Root();
    // The program's window is shown: without it the render pass only counts its time, and
    // neither lays out, rebuilds nor draws a frame.
    FrameOnWindowSize(1024, 768);
    const u32 controlled = FIRST_AGENT;
    FrameSetRect(FrameCreate(root, 0xA2000, 109, GmAgentStatusProc, (uintptr_t)&controlled, u"StatHealth"), {387, 136},
                 {250, 20});
    FrameSetRect(FrameCreate(root, 0x92000, 108, GmAgentStatusProc, (uintptr_t)&controlled, u"StatEnergy"), {387, 114},
                 {250, 20});
    FrameSetRect(FrameCreate(root, 0, 111, GmAgentSelectionProc, 0, u"Target"), {337, 712}, {350, 48});
    FrameSetRect(FrameCreate(root, 0, 14, GmDmgMonitorProc, 0, u"DamageMonitor"), {16, 300}, {220, 200});
    FrameSetRect(FrameCreate(root, 0, 84, GmMissionProgressProc, 0, u"MissionProgress"), {16, 560}, {300, 80});
    FrameSetRect(FrameCreate(root, 0, 85, GmMissionStatusProc, 0, u"MissionStatus"), {387, 640}, {250, 60});
    const FrameId window = PartyWindow(root);
    TestSupport::GmFakeCharViews::BroadcastTarget(FIRST_AGENT + 1, 0);
    EvtEndFrame end{};
    for (u32 warm = 0; warm < 8; ++warm) {
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
    }
    u32 frame = 0;
    for (auto _ : state) {
        // Every frame one member's health moves (its bars in the party window and, for the
        // controlled character, on the HUD are drawn again).
        AvCharStat& health = party.views.chars[FIRST_AGENT + frame % MEMBERS].health;
        health.value = health.value > 0.9f ? 0.2f : health.value + 0.01f;
        ++frame;
        party.world.now += FRAME_MS;
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
    }
    state.counters["rows"] = RosterRows(window);
}

}  // namespace

BENCHMARK(PartyRosterRebuild)->Name("PartyRosterRebuild/members12")->Unit(benchmark::kMicrosecond);
BENCHMARK(StatusHudFrame)->Name("StatusHudFrame/partyRows12")->Unit(benchmark::kMicrosecond);
