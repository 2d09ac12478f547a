// The character views driven by bytes: views made and removed over a pool of agent ids, with
// bodies whose animation sets come from the sample character or from sequence ids the input
// gives; between frames and render gathers the server's entries reach them with ids from the
// pool (and past it), values in range, 0, huge and not numbers: attack timing, attacks, strikes,
// stops, skills (ids in and past the table), emotes, cheers, sequences, pick-ups, equipment,
// damage, stat changes, maximums, rates, caps, energy, status, tag, category, level, auras,
// effects, numbers, knock-downs, scripted sequences, deferred calls and flushes. Nothing
// asserts; after every step a view is busy only while it holds actions or plays an animation
// that waits, and a flushed view keeps no action, sidelined action or trigger.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Fuzz/FuzzModelArchive.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/Const/ConstSkill.h"
#include "Tests/Support/GrFake.h"

namespace {

using IAgentView::CCharView;

constexpr u32 IDS = 10;
constexpr f32 WORLD = 6000.0f;
// The bodies: the sample character, and a model of the input's sequence ids.
constexpr u32 FILE_SAMPLE = 0xC11, FILE_RANDOM = 0xC12;
constexpr u32 SKILL_POOL[] = {0, 1, 57, 312, 1000, SKILLS - 1, SKILLS, 0xFFFFFFFF};

u32 s_nextBody = 0;

u32 Id(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    return b < 0xF0 ? b % IDS : in.Get<u32>();
}

// A float of the server's: in range, 0, huge, negative, or not a number.
f32 Value(FuzzReader& in) {
    switch (in.Get<u8>() % 8) {
        case 0: return 0;
        case 1: return std::numeric_limits<f32>::quiet_NaN();
        case 2: return std::numeric_limits<f32>::infinity();
        case 3: return 1e30f;
        case 4: return -(f32)in.Get<u8>() / 64.0f;
        case 5: return in.Float();
        default: return (f32)in.Get<u8>() / 128.0f;
    }
}

u32 Skill(FuzzReader& in) {
    return SKILL_POOL[in.Get<u8>() % std::size(SKILL_POOL)];
}

void EnsureAgent(u32 id, FuzzReader& in) {
    if (!id || id >= IDS || AgentValidate(id))
        return;
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i) {
        if (tables.recvRows[i].desc[0] != 0x20)
            continue;
        std::vector<u32> slots(64, 0);
        const f32 values[] = {(f32)(in.Get<u8>() % 64) * 20, (f32)(in.Get<u8>() % 64) * 20};
        slots[0] = 0x20;
        slots[1] = id;
        slots[3] = 1;
        slots[4] = 0x1;
        std::memcpy(&slots[5], &values[0], 4);
        std::memcpy(&slots[6], &values[1], 4);
        const f32 dir[] = {1, 0, 100, 1, 10};
        std::memcpy(&slots[8], &dir[0], 8);
        slots[10] = 1;
        std::memcpy(&slots[11], &dir[2], 4);
        std::memcpy(&slots[12], &dir[3], 4);
        std::memcpy(&slots[13], &dir[4], 4);
        tables.recvRows[i].handler(slots.data(), nullptr);
    }
}

void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = [](const AgentNotify*) {};
}

void BuildBody(IAgentView::CAgentView* v) {
    auto* view = static_cast<CCharView*>(v);
    const f32 at[3] = {0, 0, 0};
    char16_t path[32];
    FilePathFromId(s_nextBody, path);
    HModel model = ModelCreate(path, at, 2);
    view->SetModel(model);
    HandleClose(model);
    view->m_animSet = IAgentView::CharAnimSetGet(view->m_model, true);
}

void ReleaseBody(IAgentView::CAgentView* v) {
    auto* view = static_cast<CCharView*>(v);
    if (view->m_animSet)
        IAgentView::CharAnimSetRelease(view->m_animSet);
    view->m_animSet = nullptr;
    if (view->m_model)
        view->ReleaseModel();
}

// A deferred call of the character client's: nothing to do here but run.
void Callback() {}

void CheckInvariants() {
    for (u32 id = 1; id < IDS; ++id) {
        const CCharView* view = AvCharGetView(id);
        if (!view)
            continue;
        const bool waits = view->m_animation < CHAR_ANIMATIONS &&
                           (IAgentView::CharAnimGetRow(view->m_animation).flags & CHAR_ANIM_FLAG_BUSY);
        if (view->Busy() && view->m_actionSidelineQueue.Empty() && !waits)
            abort();
        if (view->m_animation > CHAR_ANIMATIONS)
            abort();
    }
}

void CheckFlushed(const CCharView* view) {
    if (!view->m_actionQueue.Empty() || !view->m_actionSidelineQueue.Empty() || !view->m_triggerList.Empty() ||
        !view->m_effectQueue.Empty())
        abort();
}

// The sample character with its sequence ids drawn from the input: near the characters' ids
// (so that the letters' fallbacks meet them) or anywhere.
MpModel RandomBody(FuzzReader& in) {
    MpModel m = MpSampleCharacter();
    for (MpSequence& s : m.skeleton.sequences) {
        const u8 b = in.Get<u8>();
        if (b < 0x80)
            s.id = MpCharacterSequence(MP_CHARACTER_BASES[b % 63] ? MP_CHARACTER_BASES[b % 63] : 0x33E46F23,
                                       "abcdefghijlmnopqrstuwxy"[in.Get<u8>() % 23]);
        else if (b < 0xC0)
            s.id = in.Get<u32>();
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFake::ScopedDevice device;
    // The bodies' archive is the default one, set outside the property context.
    FuzzReader in{data, size};
    FuzzModelArchive archive("/tmp/charview-XXXXXX");
    archive.Put(FILE_SAMPLE, MpSampleCharacter());
    archive.Put(FILE_RANDOM, RandomBody(in));
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFile(600), 1000);
    AgentSetWorldDims(0, 0, WORLD, WORLD);
    AgentDefRegister(1, Factory);
    MapLoad(u"no such map");
    AvModuleProcs procs{};
    procs.charInit = AvCharInit;
    procs.charShutdown = AvCharShutdown;
    procs.charAdvanceStats = IAgentView::CharDataAdvanceAll;
    procs.charSetFocus = [](IAgentView::CAgentView* view, bool on) { static_cast<CCharView*>(view)->SetFocus(on); };
    procs.charGetCategory = AvCharGetCategory;
    procs.animSetShutdown = IAgentView::CharAnimCacheShutdown;
    procs.sequenceQueueCongested = IAgentView::CharSequenceQueueCongested;
    procs.sequenceQueueFlush = IAgentView::CharFlushNullView;
    procs.charBuildComposite = BuildBody;
    procs.charReleaseComposite = ReleaseBody;
    procs.missionGetMapKind = [] { return 1u; };
    AvSetModuleProcs(&procs);
    AvInitialize();

    for (u32 steps = 0; !in.Done() && steps < 400; ++steps) {
        const u32 id = Id(in);
        const u8 op = in.Get<u8>();
        switch (op % 32) {
            case 0:
                EnsureAgent(id, in);
                s_nextBody = in.Get<u8>() & 1 ? FILE_SAMPLE : FILE_RANDOM;
                if (id && id < IDS && AgentValidate(id))
                    AvCharCreate(id, in.Get<u8>() & 1 ? 0x20000001 : 0x30000000 + in.Get<u8>());
                break;
            case 1: AvCharDestroy(id); break;
            case 2: AvCharSetAttackTiming(id, Value(in), Value(in)); break;
            case 3: AvCharQueueAttack(id, Id(in), in.Get<u8>() & 1); break;
            case 4:
                switch (in.Get<u8>() % 9) {
                    case 0: AvCharQueueStrikeBegin(id); break;
                    case 1: AvCharQueueStrikeBeginAlt(id); break;
                    case 2: AvCharQueueAttackStop(id); break;
                    case 3: AvCharQueueSkillStrike(id); break;
                    case 4: AvCharQueueSkillStrikeAlt(id); break;
                    case 5: AvCharQueueSkillAttackStop(id); break;
                    case 6: AvCharQueueSkillRelease(id); break;
                    case 7: AvCharQueueSkillCastStop(id); break;
                    default: AvCharQueueCompositeNotify(id); break;
                }
                break;
            case 5: AvCharQueueSkillAttack(id, Id(in), Skill(in)); break;
            case 6: AvCharQueueSkillCast(id, Id(in), Skill(in)); break;
            case 7: AvCharQueueSkillTime(id, Value(in)); break;
            case 8: AvCharQueueEmote(id, in.Get<u8>() & 1 ? 0x43394F1D : in.Get<u32>(), in.Get<u8>(), in.Get<u8>()); break;
            case 9: AvCharQueueCheer(id, 0, in.Get<u8>() % 4); break;
            case 10:
                if (in.Get<u8>() & 1)
                    AvCharQueueSequenceA(id, in.Get<u32>(), in.Get<u32>());
                else
                    AvCharQueueSequenceB(id, in.Get<u32>(), in.Get<u32>());
                break;
            case 11: AvCharQueuePickUp(id, in.Get<u32>()); break;
            case 12: AvCharApplyDamage(id, Id(in), Value(in), Skill(in), in.Get<u8>() % 4); break;
            case 13: AvCharApplyStatChange(id, Id(in), in.Get<u8>() % 3, Value(in), Skill(in), in.Get<u8>() % 2); break;
            case 14: AvCharSetStatMax(id, in.Get<u8>() % 3, in.Get<u8>() & 1 ? in.Get<u32>() : in.Get<u8>()); break;
            case 15: AvCharSetStatRate(id, in.Get<u8>() % 3, Value(in)); break;
            case 16: AvCharSetStatCap(id, in.Get<u8>() % 3, Value(in), Value(in)); break;
            case 17: AvCharAddEnergy(id, 0, Value(in)); break;
            case 18: AvCharSetStatus(id, in.Get<u32>()); break;
            case 19: AvCharChangeStatus(id, in.Get<u8>() & 1 ? 0x10 : in.Get<u32>()); break;
            case 20: AvCharSetTag(id, in.Get<u8>() % 4); break;
            case 21: AvCharSetLevel(id, in.Get<u8>()); break;
            case 22: AvCharSetAura(id, in.Get<u8>() % 50, in.Get<u8>() & 1); break;
            case 23: AvCharStartEffectOnChar(id, Id(in), in.Get<u8>() & 1 ? in.Get<u32>() : in.Get<u8>() * 9u); break;
            case 24: {
                const f32 point[2] = {Value(in) * 1000, Value(in) * 1000};
                AvCharStartEffectAtPoint(point, in.Get<u8>(), id, in.Get<u8>() * 9u, in.Get<u8>(), in.Get<u8>());
                break;
            }
            case 25: AvCharKnockDown(id, Value(in)); break;
            case 26:
                if (in.Get<u8>() & 1)
                    AvCharPlaySequence(id, in.Get<u32>(), in.Get<u8>() & 1, in.Get<u8>());
                else
                    AvCharStopSequence(id);
                break;
            case 27: AvCharRunDeferred(Callback); break;
            case 28:
                if (CCharView* view = AvCharGetView(id)) {
                    view->FlushQueues();
                    CheckFlushed(view);
                }
                break;
            case 29:
                if (id && id < IDS && AgentValidate(id))
                    AgentMoveTo(id, AgentPoint{(f32)in.Get<u8>() * 20, (f32)in.Get<u8>() * 20, 0, nullptr}, 1, 1, 0);
                break;
            case 30: {
                TArray<HGrModel> items;
                u32 start, count;
                AvGatherRender(Value(in), &items, &start, &count);
                for (u32 i = start; i < start + count; ++i)
                    HandleClose(items[i]);
                break;
            }
            default: AvFrameUpdate((f32)(in.Get<u8>() % 128) / 100.0f); break;
        }
        CheckInvariants();
    }
    // The character client destroys its agents' views before the views stop.
    for (u32 id = 1; id < IDS; ++id)
        AvCharDestroy(id);
    AvShutdown();
    AvSetModuleProcs(nullptr);
    MapDestroy();
    ModelFlushCache();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
