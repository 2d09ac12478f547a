// The world objects' views driven by bytes: gadget views of the gadget client's types (some
// missing, hidden or at odd scales) activated, idled, launched and given projectiles and hits
// with any target and flight time (NaN and huge among them), disabled and coloured; items
// dropped from gadgets, created over any view, reserved, refreshed, picked up and removed;
// flags set and cleared past the last; mannequins placed and cleared past the last; between
// frames and render gathers; projectiles of any ends and flight time over a ground with a ridge
// of any height, streaks of any class and duration, shadows made, moved, faded and re-ranked in
// any mode, footprints of any place, direction and scale, impacts, steps and flights heard.
// Nothing asserts; after every step each gadget and item view is of its tag, a view picked up
// answers no query, the flags stand only within the table, at most 256 footprint chunks live
// and the last print's chunk holds at most 512 vertices that its indices stay within; at the
// end the views' module stops with every pooled record returned.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Map.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvShadow.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Gadget/Gadget.h"
#include "Tests/Support/GrFake.h"

namespace {

using IAgentView::CAgentView;

// The pool is kept small so that separate steps often meet the same agent. Id 0 is in the pool,
// but EnsureAgent refuses it, which leaves 1 to 11 for agents it makes.
constexpr u32 IDS = 12;
constexpr f32 WORLD = 6000.0f;

// Bytes below 0xF0 fold into the pool, so 29 gives id 5; the top sixteen values read a whole word
// instead, which can be an id far outside it.
u32 Id(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    return b < 0xF0 ? b % IDS : in.Get<u32>();
}

// The byte's low three bits pick the kind. Half of all bytes give a finite place within the world,
// so 127 (127 % 8 = 7) gives about 2988; the rest give NaN, infinity, a huge negative or four raw
// input bytes, which may be a NaN too.
f32 Value(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    switch (b % 8) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -1e30f;
        case 3: return in.Get<f32>();
        default: return (f32)b / 255.0f * WORLD;
    }
}

// Gives agents of the registered class a handler that ignores each notification, since only their
// views are exercised.
void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = [](const AgentNotify*) {};
}

// Makes the agent by feeding a hand-built message 0x20 to the agent module's own receive handler.
// Ids of 0, ids past the pool and agents that already exist are left alone, so callers must still
// ask AgentValidate afterwards.
void EnsureAgent(u32 id) {
    if (!id || id >= IDS || AgentValidate(id))
        return;
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i) {
        if (tables.recvRows[i].desc[0] != 0x20)
            continue;
        std::vector<u32> slots(64, 0);
        const f32 values[] = {(f32)id * 300, 1000, 1, 0, 100, 1, 10};
        slots[0] = 0x20;
        slots[1] = id;
        slots[3] = 1;
        slots[4] = 0x1;
        // The floats are copied bit for bit into the word slots; assigning them would convert them
        // to integers. The first is id * 300, so each agent's differs and the largest, 3300 for id
        // 11, stays below WORLD.
        std::memcpy(&slots[5], &values[0], 8);
        std::memcpy(&slots[8], &values[2], 8);
        slots[10] = 1;
        std::memcpy(&slots[11], &values[4], 12);
        tables.recvRows[i].handler(slots.data(), nullptr);
    }
}

// Gadget types 0..3: shown at scale 100, at 255, hidden, and a model file that does not exist.
void DefineTypes() {
    u32 count = 0;
    const ProtoHandler* handlers = GadgetCliGetHandlers(&count);
    const u32 rows[4][4] = {{0, 0xC01, 6, 100}, {1, 0xC01, 2, 255}, {2, 0xC01, 1, 100}, {3, 0xFFFFFF, 6, 0}};
    for (const auto& row : rows) {
        // The message is 84 bytes: five words are filled in below and the other 64 bytes stay
        // zero.
        std::vector<u8> msg(4 + 16 + 64, 0);
        const u32 words[5] = {0x106, row[0], row[1], row[2], row[3]};
        memcpy(msg.data(), words, sizeof(words));
        for (u32 i = 0; i < count; ++i)
            if (handlers[i].id == 0x106)
                handlers[i].handler(msg.data(), nullptr);
    }
}

// Stands in for the visibility query: it ignores the view arguments and reports each cell that
// holds a tag, so nothing is culled by the camera. The old result is dropped first, or cells would
// pile up from call to call.
void Collect(CPartition* p, const f32*, const u32*, const u32*) {
    p->m_result.Truncate(0);
    for (CPartition::Cell& cell : p->m_cells) {
        if (cell.tags.Empty())
            continue;
        cell.marks = 1;
        p->m_result.Add(&cell);
    }
}

// The ground under the projectiles: flat, with a ridge halfway of the fuzzer's height.
f32 s_ridge = 0;
// Answers with three points whatever the ends are: for (0, 0) to (600, 200) the ridge stands at
// (300, 100). Ends that are not finite pass straight into the points.
bool TerrainLine(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) {
    points->Clear();
    points->Add(MathVec3{p0[0], p0[1], 0});
    points->Add(MathVec3{(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, s_ridge});
    points->Add(MathVec3{p1[0], p1[1], 0});
    return true;
}

// Parallel to s_models: the shadow at an index was made from the model at the same index, so both
// lists must grow and be cleared together.
std::vector<HShadow> s_shadows;
std::vector<HModel> s_models;
// Where Check looks for the newest footprint chunk; kept finite by the step that sets it.
f32 s_lastPrint[2] = {0, 0};

// Runs after every step and aborts on the first broken rule, so a failure points at the operation
// just done.
void Check() {
    if (AvFootprintChunkCount() > AV_FOOTPRINT_CHUNKS)
        abort();
    // The counts start at zero so that, if the lookup leaves them alone, the tests below pass with
    // nothing to examine.
    u32 vertices = 0, count = 0;
    const u16* indices = nullptr;
    AvFootprintChunkAt(s_lastPrint[0], s_lastPrint[1], &vertices, &indices, &count);
    // The indices form whole triangles, hence the multiple of three.
    if (vertices > AV_FOOTPRINT_CHUNK_VERTICES || count % 3)
        abort();
    for (u32 i = 0; i < count; ++i)
        if (indices[i] >= vertices)
            abort();
    // Bump-mapped chunks hold a finite frame for every vertex.
    if (const AvFootprintFrame* frames = AvFootprintChunkFramesAt(s_lastPrint[0], s_lastPrint[1]))
        for (u32 i = 0; i < vertices; ++i)
            for (u32 k = 0; k < 3; ++k)
                if (!std::isfinite(frames[i].normal[k]) || !std::isfinite(frames[i].side[k]) ||
                    !std::isfinite(frames[i].forward[k]))
                    abort();
    // A shadow's group may only be -1 or 0.
    for (HShadow h : s_shadows)
        if (AvShadowGetState(h).group < -1 || AvShadowGetState(h).group > 0)
            abort();
    // Only pool ids are looked up; views under the wild ids that Id can return are not examined.
    for (u32 id = 0; id < IDS; ++id) {
        if (CAgentView* g = AvManagerFindGadget(id))
            if (g->m_type != AV_TYPE_GADGET)
                abort();
        if (CAgentView* item = AvManagerFindItem(id)) {
            u32 penalty = 0;
            // The mask ~0u asks for every kind at once, so a nonzero answer of any sort counts as
            // a failure.
            if ((item->m_flags & AV_ITEM_PICKED_UP) && item->QueryMask(~0u, &penalty))
                abort();
        }
    }
    // Steps 17 and 18 reach two indices past the table, so this covers both of those and two more
    // that no step names.
    for (u32 flag = AV_FLAGS; flag < AV_FLAGS + 4; ++flag)
        if (AvFlagIsSet(flag))
            abort();
    for (u32 index = AV_MANNEQUINS; index < AV_MANNEQUINS + 2; ++index)
        if (AvMannequinIsShown(index))
            abort();
}

}  // namespace

// Each input builds the world afresh, runs up to 300 steps with a check after each, then tears it
// down and tests that nothing is left. State kept in file-level variables outlives the call, so
// the handle lists must be emptied before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFake::ScopedDevice device;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFile(600), 1000);
    AgentSetWorldDims(0, 0, WORLD, WORLD);
    AgentDefRegister(1, Factory);
    MapLoad(u"no such map");
    DefineTypes();
    // Zeroed first, so the hooks not assigned below stay null.
    AvModuleProcs procs{};
    procs.collectVisible = Collect;
    procs.charInit = AvCharInit;
    procs.charShutdown = AvCharShutdown;
    procs.gadgetDropShutdown = AvGadgetDropShutdown;
    procs.itemPickUpDone = AvItemPickUpDone;
    procs.flagShutdown = AvFlagShutdown;
    procs.mannequinShutdown = AvMannequinShutdown;
    procs.mapQueryTerrainLine = TerrainLine;
    procs.mapGetAltitude = [](const AgentPoint*, f32) { return 0.0f; };
    procs.mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = 0, rect[2] = rect[3] = WORLD; };
    // Takes |x| modulo 14, cut to a whole number, times 4: x = 3000 leaves 4 and gives 16, and the
    // results run from 0 to 52. The finite test is needed because fmod of infinity is NaN, and
    // converting NaN to an integer is undefined.
    procs.mapGetSurfaceType = [](const AgentPoint* p) -> u32 { return std::isfinite(p->x) ? (u32)std::fmod(std::fabs(p->x), 14.0f) * 4 : 0; };
    procs.projUpdateAll = AvProjUpdateAll;
    procs.projShutdown = AvProjShutdown;
    procs.streakUpdateAll = [](f32 elapsed, TArray<HGrModel>* items) { AvStreakUpdateAll(elapsed, items); };
    procs.streakShutdown = AvStreakShutdown;
    procs.shadowInit = AvShadowInit;
    procs.shadowShutdown = AvShadowShutdown;
    procs.shadowTransitionFinish = AvShadowTransitionFinish;
    procs.shadowUpdateNear = [] { AvShadowUpdateNear(AvManagerGetFocusAgent()); };
    procs.footprintInit = AvFootprintInit;
    procs.footprintShutdown = AvFootprintShutdown;
    procs.footprintGather = [](f32, TArray<HGrModel>* items) { AvFootprintGather(items); };
    procs.soundInit = AvSoundInit;
    procs.soundShutdown = AvSoundShutdown;
    // Inputs of odd length run on a device whose prints are bump-mapped.
    GrFake::DeviceSetMetric(device.Get(), GR_METRIC_CAPS,
                            AV_SHADOW_CAPS_RENDER_TARGETS | (size & 1 ? AV_FOOTPRINT_BUMP_CAPS : 0));
    // The hooks go in before AvInitialize so that the init ones among them are already in place
    // when it runs.
    AvSetModuleProcs(&procs);
    AvInitialize();
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 20000, 1.333f, GR_PERSPECTIVE_VERTICAL);

    FuzzReader in{data, size};
    for (u32 steps = 0; !in.Done() && steps < 300; ++steps) {
        const u8 op = in.Get<u8>();
        // Read for every operation, also for those that ignore it, so each step begins with the
        // same op and id layout.
        const u32 id = Id(in);
        // Cases 0 to 30 are listed, so the default is reached only by remainder 31.
        switch (op % 32) {
            case 0:
                EnsureAgent(id);
                // An id outside the pool may still have no agent here, and then no view is made.
                if (AgentValidate(id))
                    AvGadgetCreate(id, in.Get<u8>() % 6);
                break;
            case 1: AvGadgetDestroy(id); break;
            case 2: AvGadgetActivate(id, in.Get<u8>()); break;
            case 3: AvGadgetSetIdle(id, in.Get<u8>()); break;
            case 4: AvGadgetLaunch(id); break;
            case 5: {
                const f32 target[2] = {Value(in), Value(in)};
                // Dividing by 1000 brings ordinary flight times down to 6 at most, while NaN and
                // infinity come through unchanged.
                AvGadgetQueueProjectile(id, target, in.Get<u8>() % 3, Value(in) / 1000, in.Get<u8>() % 4, in.Get<u8>());
                break;
            }
            case 6: AvGadgetQueueHold(id, in.Get<u8>() % 4, in.Get<u32>()); break;
            case 7: AvGadgetSetTeamColor(id, in.Get<u8>()); break;
            case 8: AvGadgetSetPartyColor(id, in.Get<u32>()); break;
            case 9: AvGadgetSetDisabled(id, in.Get<u8>() & 1); break;
            case 10:
                EnsureAgent(id);
                if (AgentValidate(id))
                    AvItemCreate(id, in.Get<u8>() % 4);
                break;
            case 11: AvItemDropFrom(id, Id(in)); break;
            case 12: AvItemSetOwner(id, Id(in)); break;
            case 13: AvItemRefresh(id); break;
            case 14: AvItemRemove(id); break;
            case 15: AvItemPickedUpBy(id, Id(in)); break;
            case 16: AvItemPickUpDone(id); break;
            case 17: {
                const f32 point[2] = {Value(in), Value(in)};
                // The modulus reaches two indices past the last flag; Check then insists that
                // those never read as set.
                AvFlagSet(in.Get<u8>() % (AV_FLAGS + 2), point, in.Get<u8>() % 3);
                break;
            }
            case 18: AvFlagClear(in.Get<u8>() % (AV_FLAGS + 2)); break;
            case 19: {
                const f32 direction[2] = {Value(in), Value(in)}, point[3] = {Value(in), Value(in), Value(in)};
                AvMannequinPlace(in.Get<u8>() % (AV_MANNEQUINS + 2), direction, point);
                break;
            }
            case 20: AvMannequinClear(in.Get<u8>() % (AV_MANNEQUINS + 2)); break;
            case 21: {
                const f32 target[2] = {Value(in), Value(in)};
                // The id is not checked first: it may belong to a gadget, an item or nothing at
                // all.
                AvCharQueueProjectile(id, target, 0, Value(in), 1, 1);
                AvCharQueueHold(id, in.Get<u8>() % 4, 0);
                break;
            }
            case 22: {
                TArray<HGrModel> items;
                u32 start = 0, count = 0;
                AvGatherRender(0.05f, &items, &start, &count);
                // The gathered handles in this range are the caller's to close; left open they
                // would leak at each gather.
                for (u32 i = start; i < start + count; ++i)
                    HandleClose(items[i]);
                break;
            }
            case 23: {
                const f32 start[3] = {Value(in), Value(in), Value(in)}, end[3] = {Value(in), Value(in), Value(in)};
                // Set before the projectile is made so that a terrain query during its creation
                // already sees the new ridge.
                s_ridge = -Value(in);
                if (AvProj* p = AvProjCreate(u"no such model", start, end, Value(in) / 1000, in.Get<u8>() & 1))
                    AvProjSetStreak(p, in.Get<u8>() % (STREAK_CLASSES + 1));
                break;
            }
            case 24: {
                // Without a gadget view under the id the streak is made with a null model, which
                // is one of the cases wanted.
                CAgentView* view = AvManagerFindGadget(id);
                HStreak streak = AvStreakCreate(in.Get<u8>() % (STREAK_CLASSES + 1), view ? view->m_model : nullptr,
                                                Value(in) / 100, in.Get<u8>() & 1);
                // Closed within the same step, whatever duration it was given.
                HandleCloseSafe(streak);
                break;
            }
            case 25: AvShadowSetMode(in.Get<u8>() % (AV_SHADOW_MODES + 1)); break;
            case 26: {
                const f32 at[3] = {Value(in), Value(in), Value(in)};
                // Caps the live shadows at 40 for one input; the position has been read by then,
                // so a full list still uses up those bytes.
                if (s_shadows.size() < 40) {
                    s_models.push_back(ModelCreate(u"no such model", at, 2));
                    s_shadows.push_back(AvShadowCreate(s_models.back(), at, in.Get<u8>() & 1));
                }
                break;
            }
            case 27: {
                // An empty list would make the modulus below a division by zero.
                if (s_shadows.empty())
                    break;
                const u32 i = in.Get<u8>() % s_shadows.size();
                const f32 at[3] = {Value(in), Value(in), Value(in)};
                bool rendered = false;
                AvShadowUpdate(s_shadows[i], s_models[i], at, in.Get<u8>() % 2, Value(in) / 1000, 1, Value(in), &rendered);
                if (in.Get<u8>() & 1)
                    AvShadowFadeOut(s_shadows[i], Value(in) / 1000);
                // Re-ranks the shadows around an arbitrary id, which need not be an agent that
                // exists.
                AvShadowUpdateNear(id);
                AvShadowTransitionFinish();
                break;
            }
            case 28: {
                // Subtracting 3000 centres ordinary values on zero, so directions can point every
                // way: 94 becomes -2906 and 6000 becomes 3000.
                const f32 at[3] = {Value(in), Value(in), Value(in)}, direction[2] = {Value(in) - 3000, Value(in) - 3000};
                const AgentPoint point{at[0], at[1], (u32)(in.Get<u8>() % 2), nullptr};
                AvFootprintAdd(point, at, direction, Value(in) / 1000, in.Get<u8>() % 5);
                // The footprint call gets the raw position, but the one remembered for Check has
                // NaN and infinity replaced by 0.
                s_lastPrint[0] = std::isfinite(at[0]) ? at[0] : 0;
                s_lastPrint[1] = std::isfinite(at[1]) ? at[1] : 0;
                break;
            }
            case 29: {
                const f32 at[3] = {Value(in), Value(in), Value(in)};
                const f32 forward[3] = {Value(in) / WORLD, Value(in) / WORLD, 0}, normal[3] = {0, 0, -1};
                TArray<AvFootprintVertex> vertices;
                TArray<u16> indices;
                // Builds into local arrays rather than a shared chunk, so each index is held
                // against this print's own vertex count.
                AvFootprintBuild(at, forward, normal, Value(in) / 1000, in.Get<u8>() % 5, in.Get<u8>() & 1, &vertices,
                                 &indices);
                for (u16 index : indices)
                    if (index >= vertices.Count())
                        abort();
                break;
            }
            case 30: {
                const f32 at[3] = {Value(in), Value(in), Value(in)};
                AvSoundImpact(nullptr, in.Get<u8>() % 16, in.Get<u16>(), at, Value(in), in.Get<u8>() & 1, false,
                              in.Get<u8>() & 1);
                // The same point serves as both ends, which gives a flight of no length.
                AvSoundProjectileFlight(Value(in), at, at, false);
                AvSoundFootstepKey(in.Get<u8>(), in.Get<u8>(), in.Get<u8>());
                break;
            }
            // Advances time by 0 to 0.975 (39 / 40), so a frame with no time passed is covered
            // too.
            default: AvFrameUpdate((f32)(in.Get<u8>() % 40) / 40.0f); break;
        }
        Check();
    }
    // Shadows go before the models they were made from.
    for (HShadow h : s_shadows)
        HandleClose(h);
    for (HModel m : s_models)
        HandleClose(m);
    // The lists are static: handles left in them would be used again, already closed, by the next
    // input.
    s_shadows.clear();
    s_models.clear();
    AvShadowSetMode(0);
    AvShutdown();
    // Counted only after the shutdown, which has to return what steps left behind, such as
    // projectiles still in flight.
    if (IAgentView::AvCharPoolsInUse() || AvProjFlyingCount() || AvStreakCount() || AvFootprintChunkCount())
        abort();
    AvSetModuleProcs(nullptr);
    MapDestroy();
    // The context is unset before it is destroyed, so the current one never refers to freed
    // memory.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
