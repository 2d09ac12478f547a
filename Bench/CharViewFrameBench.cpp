// A frame of 500 character views in combat, without a peer (the figure is the time a frame
// takes). 500 monsters with the sample character for a body stand in a 25 x 20 grid, 150 units
// apart; each has an attack timing of 1 s at factor 1, and every 16-ms frame the views whose turn
// it is (each once a second) attack their right-hand neighbour: the attack, the strike and a
// hundredth of the victim's health as damage, queued as the character client queues them. The
// frame is the views' update and their gather, as the game view runs them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/AgentTrace.h"
#include "Bench/BenchArchive.h"
#include "Bench/BenchDevice.h"
#include "Engine/Agent/AgInternal.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Tests/Support/MapFake.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

using AgentBench::Bits;
using AgentBench::Deliver;

constexpr u32 VIEWS = 500;
constexpr u32 COLUMNS = 25;
constexpr f32 SPACING = 150;
constexpr u32 FIRST_AGENT = 1000;
constexpr u32 MONSTER = CHAR_CLASS_MONSTER_BASE + 1;
constexpr u32 FILE_CHARACTER = 0xC10;
constexpr u32 FRAMES_A_SECOND = 62;  // 16-ms frames
constexpr f32 FRAME = 0.016f;

void IgnoreNotify(const AgentNotify*) {}
void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = IgnoreNotify;
}

void BuildComposite(IAgentView::CAgentView* v) {
    auto* view = static_cast<IAgentView::CCharView*>(v);
    char16_t name[FILE_ID_MAX_PATH];
    FilePathFromId(FILE_CHARACTER, name);
    const f32 origin[3] = {0, 0, 0};
    HModel model = ModelCreate(name, origin, 2);
    view->SetModel(model);
    HandleClose(model);
    view->m_animSet = IAgentView::CharAnimSetGet(view->m_model, false);
}

void ReleaseComposite(IAgentView::CAgentView* v) {
    auto* view = static_cast<IAgentView::CCharView*>(v);
    IAgentView::CharAnimSetRelease(view->m_animSet);
    view->m_animSet = nullptr;
    view->ReleaseModel();
}

// The views of the fight on a map of their own, and everything they stand on.
class Fight {
public:
    Fight() : m_device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT) {
        if (!m_archive.Get())
            return;
        const MpBytes packed = MpPackModel(MpSampleCharacter());
        MdlBloat(FILE_CHARACTER, (u32)packed.size(), packed.data(), nullptr);
        AgentSetWorldDims(0, 0, 32768, 32768);
        TestSupport::MapFakeInstall();
        MapLoad(u"no such map");
        AgentDefRegister(1, Factory);
        TestSupport::MapFakeFillAvProcs(&m_procs);
        m_procs.charInit = AvCharInit;
        m_procs.charShutdown = AvCharShutdown;
        m_procs.charAdvanceStats = IAgentView::CharDataAdvanceAll;
        m_procs.charGetCategory = AvCharGetCategory;
        m_procs.charBuildComposite = BuildComposite;
        m_procs.charReleaseComposite = ReleaseComposite;
        m_procs.animSetShutdown = IAgentView::CharAnimCacheShutdown;
        m_procs.missionGetMapKind = [] { return 1u; };
        AvSetModuleProcs(&m_procs);
        AvInitialize();
        for (u32 i = 0; i < VIEWS; ++i) {
            const u32 id = FIRST_AGENT + i;
            const f32 x = 1000 + SPACING * (f32)(i % COLUMNS), y = 1000 + SPACING * (f32)(i / COLUMNS);
            // The add message: a standing agent of definition 1.
            const u32 add[] = {0x20,    id,      MONSTER, 1,       0,       Bits(x), Bits(y), 0,
                               Bits(1), Bits(0), 1,       Bits(0), Bits(1), Bits(30), 0,      Bits(0),
                               0,       0,       0,       0,       Bits(0), Bits(0), Bits(0), Bits(0),
                               0,       0,       Bits(0), Bits(0), 0};
            Deliver(add, sizeof(add) / 4);
            AvCharCreate(id, MONSTER);
            AvCharSetStatMax(id, AV_CHAR_STAT_HEALTH, 480);
            AvCharSetAttackTiming(id, 1.0f, 1.0f);
        }
        m_ready = true;
    }
    ~Fight() {
        if (!m_archive.Get())
            return;
        // The views go as the character client takes them away when their agents go.
        for (u32 i = 0; i < VIEWS; ++i)
            AvCharDestroy(FIRST_AGENT + i);
        AvShutdown();
        AvSetModuleProcs(nullptr);
        AgentClearAll(1);
        MapDestroy();
        TestSupport::MapFakeUninstall();
        ModelFlushCache();
    }
    bool Ready() const { return m_ready; }
    // The models the last frame's gather gave, and the views with a model and in an attack.
    u32 Gathered() const { return m_gathered; }
    static u32 WithModels() {
        u32 n = 0;
        for (u32 i = 0; i < VIEWS; ++i)
            if (const IAgentView::CCharView* v = AvCharGetView(FIRST_AGENT + i))
                n += v->m_model != nullptr;
        return n;
    }
    static u32 Attacking() {
        u32 n = 0;
        for (u32 i = 0; i < VIEWS; ++i)
            if (const IAgentView::CCharView* v = AvCharGetView(FIRST_AGENT + i))
                n += v->m_animation == CHAR_ANIM_WIND_UP || v->m_animation == CHAR_ANIM_ATTACK;
        return n;
    }
    // One frame: the attacks of the views whose turn it is, then the views' update and gather.
    void Frame() {
        for (u32 i = m_frame % FRAMES_A_SECOND; i < VIEWS; i += FRAMES_A_SECOND) {
            const u32 attacker = FIRST_AGENT + i;
            const u32 victim = FIRST_AGENT + (i + 1) % VIEWS;
            AvCharQueueAttack(attacker, victim, 0);
            AvCharQueueStrikeBegin(attacker);
            AvCharApplyDamage(victim, attacker, -0.01f, 0, 0);
        }
        ++m_frame;
        AvFrameUpdate(FRAME);
        u32 start = 0, count = 0;
        AvGatherRender(FRAME, &m_items, &start, &count);
        m_gathered = count;
        for (u32 i = start; i < start + count; ++i)
            HandleClose(m_items[i]);
        m_items.Truncate(0);
    }

private:
    // The archive is made in the default context, before the device's own context is current.
    BenchArchive m_archive{"charviewframe"};
    BenchNullDevice m_device;
    AvModuleProcs m_procs{};
    TArray<HGrModel> m_items;
    u32 m_frame = 0;
    u32 m_gathered = 0;
    bool m_ready = false;
};

void CharViewFrameOurs(benchmark::State& state) {
    Fight fight;
    if (!fight.Ready()) {
        state.SkipWithError("no scratch archive");
        return;
    }
    // A second of fighting first, so that every view is in its attack cycle.
    for (u32 i = 0; i < FRAMES_A_SECOND; ++i)
        fight.Frame();
    for (auto _ : state)
        fight.Frame();
    state.counters["views_with_models"] = fight.WithModels();
    state.counters["views_attacking"] = fight.Attacking();
    state.counters["models_gathered"] = fight.Gathered();
}

}  // namespace

BENCHMARK(CharViewFrameOurs)->Name("CharViewFrame/ours/500views")->Unit(benchmark::kMillisecond);
