// The agent views' interface driven by bytes: views made and removed over a few live agents,
// focus on agents and on markers the character client does not know, manual targets from the
// server (with and without views), highlights, target cycling, picks at any screen point along
// rays of any direction (vertical among them), suspension, ghosts and triggers, frames and render
// gathers. Nothing asserts; after every step the table holds each view at its id and no other,
// the hover and cycle lists hold only live views, and every view's partition tags lie in cells
// of its rectangle.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Map.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvSelect.h"
#include "Tests/Support/GrFake.h"

namespace {

using IAgentView::CAgentView;

constexpr u32 IDS = 12;
constexpr f32 WORLD = 6000.0f;

// A view of the fuzzer's own: a cylinder answering masks of its type.
class FuzzView : public CAgentView {
public:
    FuzzView(u32 id, u32 type, f32 radius, f32 height, u32 penalty) : CAgentView(id, type), m_penalty(penalty) {
        m_extents[1][0] = radius;
        m_extents[1][1] = height;
    }
    u32 QueryMask(u32 mask, u32* penalty) override {
        *penalty = m_penalty;
        return mask & m_type;
    }
    bool Animate(bool, f32, TArray<HGrModel>*) override { return false; }
    u32 m_penalty;
};

// The map's answers: flat ground at 0 with a second plane, every cell seen.
bool Altitude(AgentPoint* p, f32, f32* altitude, f32 normal[3]) {
    if (p->plane > 1)
        return false;
    *altitude = p->plane ? -50.0f : 0.0f;
    normal[0] = normal[1] = 0;
    normal[2] = -1;
    return true;
}

bool Terrain(const f32 o[3], const f32 d[3], f32* distance) {
    if (!(d[2] > 0) || !(o[2] < 0))
        return false;
    const f32 t = -o[2] / d[2];
    if (!(t <= *distance))
        return false;
    *distance = t;
    return true;
}

void Collect(CPartition* p, const f32*, const u32*, const u32*) {
    p->m_result.Truncate(0);
    for (CPartition::Cell& cell : p->m_cells) {
        if (cell.tags.Empty())
            continue;
        cell.marks = 1;
        p->m_result.Add(&cell);
    }
}

u32 Id(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    return b < 0xF0 ? b % IDS : in.Get<u32>();
}

f32 Coord(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    if (b >= 0xF8)
        return in.Get<f32>();
    return (f32)b / 255.0f * WORLD;
}

// Delays of our own callers: 0 to 4 s.
f32 Delay(FuzzReader& in) {
    return (f32)(in.Get<u8>() % 64) / 16.0f;
}

// The agent of an id, added standing where the input says when it is missing.
void EnsureAgent(u32 id, FuzzReader& in) {
    if (!id || id >= IDS || AgentValidate(id))
        return;
    // The add message's fields as the engine's receive row takes them.
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i) {
        if (tables.recvRows[i].desc[0] != 0x20)
            continue;
        std::vector<u32> slots(64, 0);
        const f32 x = std::fmod(std::fabs(Coord(in)), WORLD), y = std::fmod(std::fabs(Coord(in)), WORLD);
        const f32 values[] = {x, y};
        slots[0] = 0x20;
        slots[1] = id;
        slots[3] = 1;      // definition
        slots[4] = 0x1;    // flags
        std::memcpy(&slots[5], &values[0], 4);
        std::memcpy(&slots[6], &values[1], 4);
        slots[7] = in.Get<u8>() % 3;  // plane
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

void CheckInvariants() {
    const IAgentView::ManagerState& m = IAgentView::Mgr();
    for (u32 id = 0; id < m.table.Count(); ++id) {
        CAgentView* view = m.table[id];
        if (!view)
            continue;
        if (view->m_agentId != id)
            abort();
        for (IPartition::Tag* tag = view->m_partitionEntry.tags.Head(); tag; tag = view->m_partitionEntry.tags.Next(tag)) {
            const u8* r = view->m_partitionEntry.cellRect;
            if (tag->object != view || tag->column < r[0] || tag->column >= r[2] || tag->row < r[1] || tag->row >= r[3])
                abort();
        }
    }
    if (m.table.Count() && !m.table[m.table.Count() - 1])
        abort();
    for (CAgentView* view : m.hoverList)
        if (ManagerFindAgent(view->m_agentId) != view || !(view->m_flags & AV_FLAG_HOVER))
            abort();
    for (CAgentView* view = m.cycleList.Head(); view; view = m.cycleList.Next(view))
        if (ManagerFindAgent(view->m_agentId) != view)
            abort();
    if (m.cycleCurrent && ManagerFindAgent(m.cycleCurrent->m_agentId) != m.cycleCurrent)
        abort();
    for (u32 id : {AvSelectGetManual(), AvSelectGetAuto(), AvSelectGetHighlight()})
        if (id && !ManagerFindAgent(id))
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The gather puts the device's back buffer back as the target after the character views.
    GrFake::ScopedDevice device;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFile(600), 1000);
    AgentSetWorldDims(0, 0, WORLD, WORLD);
    AgentDefRegister(1, Factory);
    MapLoad(u"no such map");
    AvModuleProcs procs{};
    procs.mapQueryAltitude = Altitude;
    procs.mapIntersectTerrain = Terrain;
    procs.collectVisible = Collect;
    AvSetModuleProcs(&procs);
    AvInitialize();
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 20000, 1.333f, GR_PERSPECTIVE_VERTICAL);

    FuzzReader in{data, size};
    std::vector<AvGhost*> ghosts;
    for (u32 steps = 0; !in.Done() && steps < 400; ++steps) {
        const u8 op = in.Get<u8>();
        switch (op % 20) {
        case 0: {  // a view (an item replaces any view of the id, as the item entry does)
            const u32 id = Id(in);
            EnsureAgent(id, in);
            if (!id || id >= IDS || !AgentValidate(id))
                break;
            if (CAgentView* old = ManagerFindAgent(id))
                AvManagerRemoveView(old);
            const u32 types[] = {AV_TYPE_CHAR, AV_TYPE_GADGET, AV_TYPE_ITEM, 0x800};
            auto* view = new FuzzView(id, types[in.Get<u8>() % 4], in.Float(), in.Float(), in.Get<u8>() % 3);
            AvManagerAddView(view);
            AvSelectOnViewCreated(id);
            break;
        }
        case 1:
            if (CAgentView* view = ManagerFindAgent(Id(in)))
                AvManagerRemoveView(view);
            break;
        case 2:
            AvSetFocusAgent(Id(in));
            break;
        case 3:
            AvFocusMarker(in.Get<u32>());
            break;
        case 4:
            AvSelectSetManual(Id(in));
            break;
        case 5: {
            const u32 id = Id(in);
            if (!id || ManagerFindAgent(id))
                AvSelectSetHighlight(id);
            break;
        }
        case 6: {
            const u32 mask = in.Get<u32>();
            switch (in.Get<u8>() % 6) {
            case 0: AvTargetNearest(mask); break;
            case 1: AvTargetNext(mask); break;
            case 2: AvTargetPrevious(mask); break;
            case 3: AvTargetRight(mask); break;
            case 4: AvTargetLeft(mask); break;
            default: AvTargetClear(); break;
            }
            break;
        }
        case 7: {  // the camera, at times straight down
            const f32 eye[3] = {Coord(in), Coord(in), -in.Float() * 100};
            f32 target[3] = {Coord(in), Coord(in), 0};
            GrVec3 up{0, 0, -1};
            if (in.Get<u8>() & 1) {
                target[0] = eye[0];
                target[1] = eye[1];
                up = {0, 1, 0};
            }
            if (std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]) && std::isfinite(target[0]) &&
                std::isfinite(target[1]) && eye[2] < 0) {
                GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
                GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, up);
                AvSetCamera(eye, target);
            }
            break;
        }
        case 8: {
            const f32 point[2] = {in.Float() / 8, in.Float() / 8};
            AvPick(in.Get<u32>(), point);
            break;
        }
        case 9:
            if (in.Get<u8>() & 1)
                AvManagerSuspend();
            else
                AvManagerResume();
            break;
        case 10: {
            const f32 at[3] = {Coord(in), Coord(in), 0};
            HModel model = ModelCreate(u"no such model", at, 2);
            const f32 lifetime = (in.Get<u8>() % 4) * 0.25f;
            AvGhost* g = AvGhostCreateAt(model, in.Get<u32>(), in.Get<u8>() & 1 ? INFINITY : lifetime, at, 0);
            HandleClose(model);
            ghosts.push_back(g);
            break;
        }
        case 11:
            if (!ghosts.empty()) {
                AvGhost* g = ghosts[in.Get<u8>() % ghosts.size()];
                switch (in.Get<u8>() % 4) {
                case 0: AvGhostAttach(g, Id(in)); break;
                case 1: AvGhostSetFaceTarget(g, Id(in)); break;
                case 2: AvGhostDestroyAfter(g, Delay(in)); break;
                default: AvGhostDestroy(g); break;
                }
            }
            break;
        case 12:
            AvTriggerCreateForAgent(in.Get<u8>(), Delay(in), 0, 0, Id(in));
            break;
        case 13: {
            // A point the player clicked on the ground: always a number.
            const f32 point[2] = {(f32)in.Get<u8>() * 20, (f32)in.Get<u8>() * 20};
            AvSelectSetTargetCursor(point, in.Get<u8>() % 3);
            break;
        }
        case 14: {
            const f32 rect[4] = {Coord(in), Coord(in), Coord(in), Coord(in)};
            TArray<u32> ids;
            AvQueryAgentsInRect(rect, in.Get<u32>(), &ids);
            break;
        }
        case 15:
            AvSetNameMask(in.Get<u32>());
            AvSetNearNameMask(in.Get<u32>());
            break;
        case 16: {
            const u32 id = Id(in);
            if (id && id < IDS && AgentValidate(id))
                AgentMoveTo(id, AgentPoint{Coord(in), Coord(in), 0, nullptr}, 1, 1, 0);
            break;
        }
        case 17: {
            TArray<HGrModel> items;
            u32 start, count;
            AvGatherRender(in.Float(), &items, &start, &count);
            for (u32 i = start; i < start + count; ++i)
                HandleClose(items[i]);
            break;
        }
        default:
            AvFrameUpdate((f32)(in.Get<u8>() % 64) / 1000.0f);
            break;
        }
        // Ghosts released since are forgotten before their records come back.
        std::erase_if(ghosts, [](AvGhost* g) { return !g->model; });
        CheckInvariants();
    }
    AvShutdown();
    AvSetModuleProcs(nullptr);
    MapDestroy();
    ModelFlushCache();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
