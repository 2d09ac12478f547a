// The world objects' views driven by bytes: gadget views of the gadget client's types (some
// missing, hidden or at odd scales) activated, idled, launched and given projectiles and hits
// with any target and flight time (NaN and huge among them), disabled and coloured; items
// dropped from gadgets, created over any view, reserved, refreshed, picked up and removed;
// flags set and cleared past the last; mannequins placed and cleared past the last; between
// frames and render gathers. Nothing asserts; after every step each gadget and item view is
// of its tag, a view picked up answers no query and the flags stand only within the table; at
// the end the views' module stops with every pooled record returned.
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
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Gadget/Gadget.h"
#include "Tests/Support/GrFake.h"

namespace {

using IAgentView::CAgentView;

constexpr u32 IDS = 12;
constexpr f32 WORLD = 6000.0f;

u32 Id(FuzzReader& in) {
    const u8 b = in.Get<u8>();
    return b < 0xF0 ? b % IDS : in.Get<u32>();
}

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

void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = [](const AgentNotify*) {};
}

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
        std::vector<u8> msg(4 + 16 + 64, 0);
        const u32 words[5] = {0x106, row[0], row[1], row[2], row[3]};
        memcpy(msg.data(), words, sizeof(words));
        for (u32 i = 0; i < count; ++i)
            if (handlers[i].id == 0x106)
                handlers[i].handler(msg.data(), nullptr);
    }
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

void Check() {
    for (u32 id = 0; id < IDS; ++id) {
        if (CAgentView* g = AvManagerFindGadget(id))
            if (g->m_type != AV_TYPE_GADGET)
                abort();
        if (CAgentView* item = AvManagerFindItem(id)) {
            u32 penalty = 0;
            if ((item->m_flags & AV_ITEM_PICKED_UP) && item->QueryMask(~0u, &penalty))
                abort();
        }
    }
    for (u32 flag = AV_FLAGS; flag < AV_FLAGS + 4; ++flag)
        if (AvFlagIsSet(flag))
            abort();
    for (u32 index = AV_MANNEQUINS; index < AV_MANNEQUINS + 2; ++index)
        if (AvMannequinIsShown(index))
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFake::ScopedDevice device;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFile(600), 1000);
    AgentSetWorldDims(0, 0, WORLD, WORLD);
    AgentDefRegister(1, Factory);
    MapLoad(u"no such map");
    DefineTypes();
    AvModuleProcs procs{};
    procs.collectVisible = Collect;
    procs.charInit = AvCharInit;
    procs.charShutdown = AvCharShutdown;
    procs.gadgetDropShutdown = AvGadgetDropShutdown;
    procs.itemPickUpDone = AvItemPickUpDone;
    procs.flagShutdown = AvFlagShutdown;
    procs.mannequinShutdown = AvMannequinShutdown;
    AvSetModuleProcs(&procs);
    AvInitialize();
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 20000, 1.333f, GR_PERSPECTIVE_VERTICAL);

    FuzzReader in{data, size};
    for (u32 steps = 0; !in.Done() && steps < 300; ++steps) {
        const u8 op = in.Get<u8>();
        const u32 id = Id(in);
        switch (op % 24) {
            case 0:
                EnsureAgent(id);
                if (AgentValidate(id))
                    AvGadgetCreate(id, in.Get<u8>() % 6);
                break;
            case 1: AvGadgetDestroy(id); break;
            case 2: AvGadgetActivate(id, in.Get<u8>()); break;
            case 3: AvGadgetSetIdle(id, in.Get<u8>()); break;
            case 4: AvGadgetLaunch(id); break;
            case 5: {
                const f32 target[2] = {Value(in), Value(in)};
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
                AvCharQueueProjectile(id, target, 0, Value(in), 1, 1);
                AvCharQueueHold(id, in.Get<u8>() % 4, 0);
                break;
            }
            case 22: {
                TArray<HGrModel> items;
                u32 start = 0, count = 0;
                AvGatherRender(0.05f, &items, &start, &count);
                for (u32 i = start; i < start + count; ++i)
                    HandleClose(items[i]);
                break;
            }
            default: AvFrameUpdate((f32)(in.Get<u8>() % 40) / 40.0f); break;
        }
        Check();
    }
    AvShutdown();
    if (IAgentView::AvCharPoolsInUse())
        abort();
    AvSetModuleProcs(nullptr);
    MapDestroy();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
