// PartyFormationRelayout/members3, no peer. The party client holds the own party of an outpost
// (the player with a hero, and another player), fed through its server handlers (records laid
// out as the transport decodes them: a 32-bit cell per number); the character views and world
// are the tests' fakes. The party window of the outpost holds the formation panel (the member
// roster, the start button, the member buttons and the join panel); each item invalidates the
// panel's size and layout, as a membership change does, and runs the layout pass that measures
// and places it and its children again.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "Bench/BenchDevice.h"
#include "Bench/BenchUiContext.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/Pt.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 OWN_PARTY = 5, ME = 3, OTHER_PLAYER = 7, HERO_AGENT = 101;

void Deliver(const std::map<u32, MsgHandler>& handlers, u32 id, std::vector<u32> numbers) {
    numbers.insert(numbers.begin(), id);
    const auto it = handlers.find(id);
    if (it != handlers.end())
        it->second(numbers.data(), nullptr);
}

// The first outpost of the map table that takes parties of four or more.
u32 Outpost() {
    for (u32 m = 0; m < MISSION_MAPS; ++m)
        if (ConstMissionGet(m)[MISSION_WORD_REGION] == 1 && ConstMissionGet(m)[7] >= 4)
            return m;
    return 0;
}

void PartyFormationRelayout(benchmark::State& state) {
    BenchUiContext context;
    BenchFrames frames;
    GmUiProcs procs{};
    TestSupport::GmFakeCharViews views{&procs};
    TestSupport::GmFakeWorld world;
    static const u32 s_outpost = Outpost();
    procs.missionGetMapKind = [] { return 0u; };
    procs.missionGetMapId = [] { return s_outpost; };
    procs.missionGetPlayerId = [] { return ME; };
    procs.charPlayerGetAgent = [](u32 player) { return player == ME ? 100u : player == OTHER_PLAYER ? 110u : 0u; };
    procs.partyFormationProc = PtFormationProc;
    GmSetUiProcs(&procs);
    u32 count = 0;
    const ProtoHandler* list = PartyCliGetHandlers(&count);
    std::map<u32, MsgHandler> handlers;
    for (u32 i = 0; i < count; ++i)
        handlers[list[i].id] = list[i].handler;
    Deliver(handlers, 0x1d1, {OWN_PARTY});
    for (u32 p : {ME, OTHER_PLAYER})
        Deliver(handlers, 0x1ca, {OWN_PARTY, p, 1});
    Deliver(handlers, 0x1d2, {OWN_PARTY});
    Deliver(handlers, 0x1b1, {OWN_PARTY, 1});
    Deliver(handlers, 0x1c1, {OWN_PARTY, ME, HERO_AGENT, 1, 0});
    const FrameId window = FrameCreate(frames.Root(), 0x20, 89, PtFrameProc, 0, u"Party");
    FrameSetRect(window, {60, 60}, {300, 400});
    FrameLayoutPass();
    // Without a panel the run is skipped, but the window, the party and the procedures go as after
    // a run: the next benchmark of the program finds none of them.
    if (const FrameId formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION)) {
        for (auto _ : state) {
            FrameInvalidateSize(formation);
            FrameInvalidateLayout(formation);
            FrameLayoutPass();
        }
    } else {
        state.SkipWithError("no formation panel");
    }
    FrameDestroy(window);
    PartyCliReset();
    GmSetUiProcs(nullptr);
}

}  // namespace

BENCHMARK(PartyFormationRelayout)->Name("PartyFormationRelayout/members3")->Unit(benchmark::kMicrosecond);
