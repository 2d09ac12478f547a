// The games that can be observed: the server sends them one by one into a pending list and then
// makes the list the one the windows see; the windows ask for the list at most every fifteen
// seconds and to observe one game of it.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 TEAM_NAME_UNITS = 48;
constexpr u32 LIST_REASK_MS = 15000;

u32 OnGameAdded(const void* msg, void*) {  // 0x19c
    CMsgReader r(msg);
    auto g = std::make_unique<MissionObserveGame>();
    g->key = r.U32();
    g->a = r.U32();
    g->b = r.U32();
    g->c = r.U32();
    g->d = r.U32();
    g->e = r.U32();
    g->teamCount = std::min<u32>(r.U32(), MISSION_OBSERVE_TEAMS);
    for (u32 t = 0; t < g->teamCount; ++t) {
        MissionObserveTeam& team = g->teams[t];
        u8 bytes[7];
        for (u8& b : bytes)
            b = (u8)r.U32();
        team.second = bytes[1];
        team.bit0 = bytes[0] & 1;
        team.bit1 = (bytes[0] >> 1) & 1;
        for (u32 i = 0; i < 5; ++i)
            team.bytes[i] = bytes[2 + i];
        team.word = r.U32();
        team.last = r.U32();
        char16_t name[TEAM_NAME_UNITS];
        r.Text(TEAM_NAME_UNITS, name, TEAM_NAME_UNITS);
        team.name = name;
    }
    Ctx()->observe.pending.push_back(std::move(g));
    return 1;
}

u32 OnListDone(const void*, void*) {  // 0x19d
    ObserveTable& o = Ctx()->observe;
    o.live = std::move(o.pending);
    o.pending.clear();
    Broadcast(UI_MSG_OBSERVE_LIST, {});
    return 1;
}

}  // namespace

namespace MissionClient {

const ProtoHandler OBSERVE_HANDLERS[] = {{0x19c, OnGameAdded}, {0x19d, OnListDone}};
const u32 OBSERVE_HANDLER_COUNT = (u32)std::size(OBSERVE_HANDLERS);

}  // namespace MissionClient

u32 MissionCliObserveGetCount() {
    return (u32)Ctx()->observe.live.size();
}

const MissionObserveGame* MissionCliObserveGetByIndex(u32 index) {
    const auto& live = Ctx()->observe.live;
    return index < live.size() ? live[index].get() : nullptr;
}

const MissionObserveGame* MissionCliObserveFind(u32 key) {
    for (const auto& g : Ctx()->observe.live) {
        if (g->key == key)
            return g.get();
    }
    return nullptr;
}

void MissionCliObserveGame(u32 key) {
    if (!MissionCliObserveFind(key)) {
        LogMsg(2, "Mission client: game %#x is no longer listed; it is not observed", key);
        return;
    }
    Send({0x8d, key});
}

void MissionCliObserveRequestList() {
    ObserveTable& o = Ctx()->observe;
    const u32 now = TimeGetMs();
    if (o.asked && now - o.lastRequestMs < LIST_REASK_MS) {
        Broadcast(UI_MSG_OBSERVE_LIST, {});
        return;
    }
    Send({0x8e});
    o.asked = true;
    o.lastRequestMs = now;
}
