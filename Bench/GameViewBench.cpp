// GameViewFrame/agents500, no peer: one frame of the game view per item, the frame system's
// own passes (the update with the movement input and the agent views' update, the render
// preparation with the camera and the perspective, the hover test every fourth frame, layout,
// the interface's content and its draw) on a device whose back end discards what it is sent.
// The world is the tests' fake world with 500 agents on a 25 x 20 grid about the controlled
// character, who walks forward with the key held; 40 of the agents carry a text over them
// (UI message 0x1000000D, a floating text child of the view, standing in for the texts over
// agents as a frame that draws its line). Counter: the view's children.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchDevice.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

constexpr u32 AGENTS = 500, TEXTS = 40, COLUMNS = 25, PLAYER = 1, FRAME_MS = 16;
constexpr f32 SPACING = 120;
constexpr u32 KEY_FORWARD = 173;  // the movement input's forward key action

// The fake world without its records, which would grow with every frame.
class QuietWorld : public TestSupport::GmFakeWorld {
public:
    void AgentViewsSetCamera(const f32*, const f32*) override {}
    void DrawWorld(f32, const f32*, const f32*, f32) override {}
    void MoveKeys(const f32*, f32, f32, f32, bool) override {}
    void SetHeading(f32, f32) override {}
    void SetOpacity(u32, u32) override {}
    void SetCameraInside(bool) override {}
    void SetTerrainBudget(u32) override {}
    u32 PickAgent(u32, const f32*) override { return underPointer; }
};

// A text over an agent: draws its line on each paint.
i32 TextOverAgentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        FrameAddText(hdr.frameId, u"Sunder 124", (u32)-1, {0, 0, paint->width, paint->height}, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr, nullptr, FRAME_LAYER_TEXT);
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const FrameMsgMeasure& m = *reinterpret_cast<const FrameMsgMeasure*>(wparam);
        m.answer[0] = 90, m.answer[1] = 16;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Preferences of their own in a home folder of the benchmark's, reset to the defaults.
class BenchHome {
public:
    BenchHome() {
        char home[] = "/tmp/thv-gameview-bench.XXXXXX";
        if (!mkdtemp(home))
            return;
        m_home = home;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            if (const char* was = getenv(name))
                m_saved.emplace_back(name, was);
            setenv(name, home, 1);
        }
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
    }
    ~BenchHome() {
        PrefUnload();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        for (const auto& [name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
        if (!m_home.empty())
            std::filesystem::remove_all(m_home);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    std::string m_home;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

void GameViewFrame(benchmark::State& state) {
    PropContext* prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetReal(133000000000000000ull, 1000);
    UiModuleProcs shell{};
    UiSetModuleProcs(&shell);
    {
        BenchHome home;
        BenchFrames frames;
        FrameOnWindowSize(1024, 768);
        GmUiProcs procs{};
        procs.agentFloatTextProc = TextOverAgentProc;
        GmSetUiProcs(&procs);
        QuietWorld world;
        for (u32 i = 0; i < AGENTS; ++i) {
            const u32 id = PLAYER + i;
            TestSupport::GmFakeAgent& a = world.Place(id, (f32)(i % COLUMNS) * SPACING - COLUMNS * SPACING / 2,
                                                      (f32)(i / COLUMNS) * SPACING - 200, 0);
            a.queryMask = 0xFFFFFFFF;
            a.category = i % 3 ? 3 : 1;
            a.still = id != PLAYER;
        }
        world.controlled = world.focus = PLAYER;
        world.playerAgents[100] = PLAYER;
        world.mapKind = 1;
        FrameSetRect(frames.Root(), {0, 0}, {1024, 768});
        const FrameId view = FrameCreate(frames.Root(), 0x80, 6, GmViewProc, 0, nullptr);
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 100, 0);
        const std::u16string text(u"Sunder 124");
        for (u32 t = 0; t < TEXTS; ++t) {
            const uintptr_t words[4] = {PLAYER + 1 + t * (AGENTS / TEXTS), 0, (uintptr_t)text.c_str(), 0};
            FrameBroadcast(UI_MSG_AGENT_FLOAT_TEXT, (uintptr_t)words, 4);
        }
        FrameKeyMsg forward{KEY_FORWARD, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_KEY_DOWN, (uintptr_t)&forward, 0);
        EvtEndFrame end{};
        for (u32 warm = 0; warm < 8; ++warm) {
            FrameUpdatePass(FRAME_MS);
            FrameRenderPass(&end);
        }
        for (auto _ : state) {
            world.now += FRAME_MS;
            FrameUpdatePass(FRAME_MS);
            FrameRenderPass(&end);
        }
        u32 children = 0;
        for (FrameId c = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, c))
            ++children;
        state.counters["children"] = children;
        FrameMsgSend(FrameFromId(view), FRAME_MSG_KEY_UP, (uintptr_t)&forward, 0);
        FrameDestroy(view);
        GmSetUiProcs(nullptr);
    }
    UiSetModuleProcs(nullptr);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
}

}  // namespace

BENCHMARK(GameViewFrame)->Name("GameViewFrame/agents500")->Unit(benchmark::kMicrosecond);
