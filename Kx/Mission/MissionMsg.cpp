// The game server's mission messages about the instance: the player's flags, the instance and
// its spawn, the map change order, the event texts, character creation, the manifests and the
// progress entries, and the values the client hands to other modules. A value the tables cannot
// hold (a phase, a manifest type, a map past the tables) is logged and the message left: the
// state stays as it was and the connection stays.
#include <algorithm>
#include <utility>
#include <vector>
#include <cstring>
#include <iterator>
#include <string_view>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

// Most handlers here decode one server message field by field, then store it in the shared
// Context, broadcast it to the windows or pass it to another module. Event text is the stateful
// path: 0x1ae pieces gather in the Context until 0x179 or 0x17a takes them and leaves the store
// empty. A map change that arrives while another is running is parked in the Context instead of
// started. The exported function at the end merges this table with those of the other mission
// parts into one sorted list.
constexpr u32 NAME_UNITS = 20;
// These limits have to agree with the descriptors in MissionMsgTables.cpp: STR(20), STR(122),
// ARR8(1024) and REP(16).
constexpr u32 TEXT_UNITS = 122;
constexpr u32 SUMMARY_BYTES = 1024;
constexpr u32 MANIFEST_CHUNK_BYTES = 1024;
constexpr u32 PROGRESS_GROUP = 16;
constexpr u32 COLOR_GOOD = 0xFF00FF00u;
constexpr u32 COLOR_BAD = 0xFFFF0000u;
constexpr f32 NO_DURATION = -1.0f;
constexpr u32 FIREWORKS_OFF = 2;

// Copies the bit pattern instead of converting the number, so -1.0f travels as 0xBF800000. A
// receiver has to copy the bits back into a float; a plain cast would give a huge integer.
uintptr_t FloatWord(f32 value) {
    u32 bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The inverse of FloatWord, for floats that arrive as plain 32-bit words: 0x3F800000 becomes 1.0f.
f32 AsFloat(u32 bits) {
    f32 value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The server's FILETIME of a spawn or an instance, as the offset from ours.
void TakeServerTime(const u8* block) {
    // Copied bytewise because the block inside a message need not be aligned for a u64.
    u64 server;
    memcpy(&server, block, sizeof server);
    // The unsigned difference wraps when the server's clock is behind, and the cast makes it
    // negative: server 1000 and ours 1500 give -500. FILETIME counts in 100 ns units, so
    // 10,000,000 is one second.
    Ctx()->serverTimeOffset = (i64)(server - TimeGetFileTime());
}

// The accumulated event text, accepted as a coded text (an empty one stays empty), then
// emptied.
std::u16string TakeEventText() {
    Context* c = Ctx();
    std::u16string text;
    // The swap empties the Context's text before anything else happens, so the next 0x1ae starts a
    // new text whatever becomes of this one.
    text.swap(c->eventText);
    if (text.empty())
        return text;
    // The length passed includes the terminator: a text of 5 units is passed as 6.
    return TextAcceptServerCoded(text.c_str(), (u32)text.size() + 1);
}

// ---- Player and instance ----

u32 OnPlayerFlags(const void* msg, void*) {  // 0x16d
    CMsgReader r(msg);
    const u32 flags = r.U32();
    Context* c = Ctx();
    // Only the three bits this message carries are cleared, so the observer bit set by
    // TakeInstance survives. Flags 0x5 sets FLAG_1 and GAME_MASTER and leaves PRIVILEGED off.
    c->playerFlags &= ~(MISSION_PLAYER_FLAG_1 | MISSION_PLAYER_PRIVILEGED | MISSION_PLAYER_GAME_MASTER);
    if (flags & 0x1)
        c->playerFlags |= MISSION_PLAYER_FLAG_1;
    if (flags & 0x2)
        c->playerFlags |= MISSION_PLAYER_PRIVILEGED;
    if (flags & 0x4)
        c->playerFlags |= MISSION_PLAYER_GAME_MASTER;
    Broadcast(UI_MSG_PLAYER_FLAGS, {});
    return 1;
}

struct Instance {
    u32 playerId, mapId, map, district, language, observer;
};

// One statement per field keeps the reads in the order of the INSTANCE descriptor; reads placed
// together as call arguments could run in any order.
Instance ReadInstance(CMsgReader& r) {
    Instance i;
    i.playerId = r.U32();
    i.mapId = r.U32();
    i.map = r.U32();
    i.district = r.U32();
    i.language = r.U32();
    i.observer = r.U32();
    return i;
}

void TakeInstance(const Instance& i) {
    Context* c = Ctx();
    c->playerId = i.playerId;
    c->mapId = i.mapId;
    c->map = i.map;
    c->district = (i32)i.district;
    c->language = i.language;
    // An observed game does not overwrite the last map, which therefore stays the one the player
    // was in as a participant.
    if (i.observer) {
        c->playerFlags |= MISSION_PLAYER_OBSERVER;
    } else {
        c->lastMapId = i.mapId;
        c->lastMap = i.map;
    }
}

u32 OnInstance(const void* msg, void*) {  // 0x198
    CMsgReader r(msg);
    TakeInstance(ReadInstance(r));
    // The flag is set and the instance stored before SelfReport runs.
    Ctx()->gameFlags |= MISSION_GAME_INSTANCE;
    SelfReport();
    return 1;
}

struct Spawn {
    u32 mapFileId;
    f32 x, y;
    u32 facing, a;
};

// Follows the SPAWN descriptor, where VEC2 supplies the two words for x and y. The unused z must
// still be read, or facing would receive its value and the fields after it would shift.
Spawn ReadSpawn(CMsgReader& r) {
    Spawn s;
    s.mapFileId = r.U32();
    s.x = AsFloat(r.U32());
    s.y = AsFloat(r.U32());
    r.U32();  // z: the client places the spawn on the map's ground
    s.facing = r.U32();
    s.a = r.U32();
    return s;
}

u32 OnInstanceSpawn(const void* msg, void*) {  // 0x1a3
    CMsgReader r(msg);
    const Instance instance = ReadInstance(r);
    const Spawn spawn = ReadSpawn(r);
    char16_t name[NAME_UNITS];
    r.Text(NAME_UNITS, name, NAME_UNITS);
    TakeInstance(instance);
    // The time block follows the name on the wire, so this read has to come after r.Text. The
    // instance, time offset and name are all in place before MapLoad is called.
    TakeServerTime(r.Block(8));
    MissionCliSetCharName(name);
    MapLoad(spawn.mapFileId, spawn.x, spawn.y, spawn.facing, spawn.a, false);
    return 1;
}

// A spawn without instance fields: player, map, district and name stay as they were, and only the
// time offset is renewed. MapLoad gets true as its last argument here and false from 0x1a3.
u32 OnSpawn(const void* msg, void*) {  // 0x194
    CMsgReader r(msg);
    const Spawn spawn = ReadSpawn(r);
    TakeServerTime(r.Block(8));
    MapLoad(spawn.mapFileId, spawn.x, spawn.y, spawn.facing, spawn.a, true);
    return 1;
}

u32 OnEnteredQuietly(const void*, void*) {  // 0x188
    Ctx()->gameFlags |= MISSION_GAME_ENTERED_QUIET | MISSION_GAME_INSTANCE;
    SelfReport();
    return 1;
}

u32 OnCharName(const void* msg, void*) {  // 0x17c
    CMsgReader r(msg);
    char16_t name[NAME_UNITS];
    r.Text(NAME_UNITS, name, NAME_UNITS);
    MissionCliSetCharName(name);
    return 1;
}

u32 OnDistrict(const void* msg, void*) {  // 0x1af
    CMsgReader r(msg);
    const u32 district = r.U32();
    // Stored before the broadcast, so a window that asks the Context while handling it sees the
    // new district.
    Ctx()->district = (i32)district;
    FrameBroadcast(UI_MSG_DISTRICT_CHANGED, district, 0);
    return 1;
}

u32 OnInInstance(const void*, void*) {  // 0x18d
    const Context* c = Ctx();
    // Progress moves on only in an outpost and not while observing; the redirect steps below run
    // in either case.
    if (c->map == MISSION_MAP_OUTPOST && !(c->playerFlags & MISSION_PLAYER_OBSERVER))
        ProgressNext();
    RedirectWrite();
    RedirectStartTimer();
    return 1;
}

u32 OnMapChange(const void* msg, void*) {  // 0x1a4
    CMsgReader r(msg);
    JoinParams p;
    // The address is copied out of the message because the parameters may be kept in deferredJoin
    // after this handler returns.
    memcpy(&p.address, r.Block(MISSION_ADDRESS_BYTES), MISSION_ADDRESS_BYTES);
    p.gameType = r.U32();
    // The territory is a single byte on the wire and is sign-extended: 0xFF becomes -1, while 5
    // stays 5.
    const i32 territory = (i8)r.U32();
    p.mapId = r.U32();
    p.special = r.U32();
    p.value = r.U32();
    // Set even when the join itself is deferred below.
    GcSetTerritory((u32)territory);
    Context* c = Ctx();
    // Only one change runs at a time. A later order overwrites an earlier deferred one, so the
    // last to arrive wins, and the DEFERRED flag marks deferredJoin as filled.
    if (c->gameFlags & MISSION_GAME_CHANGING) {
        c->deferredJoin = p;
        c->gameFlags |= MISSION_GAME_DEFERRED;
        return 1;
    }
    BeginMapChange(p, 1);
    return 1;
}

u32 OnErrorRedirectMsg(const void* msg, void*) {  // 0x190
    CMsgReader r(msg);
    OnErrorRedirect(r.U32());
    return 1;
}

// ---- Event texts ----

u32 OnEventTextAppend(const void* msg, void*) {  // 0x1ae
    CMsgReader r(msg);
    char16_t text[TEXT_UNITS];
    r.Text(TEXT_UNITS, text, TEXT_UNITS);
    Context* c = Ctx();
    const u32 limit = DeployGetU32("mission.eventTextUnits");
    const std::u16string_view add(text);
    if (c->eventText.size() + add.size() > limit) {
        LogMsg(2, "Mission message 0x1ae: the event text would pass %u units; the rest is left", limit);
        // Keeps the part that still fits: with a limit of 100 and 90 units stored, a piece of 30
        // adds its first 10. The min keeps the subtraction from wrapping if the stored text is
        // already longer than the limit, in which case nothing is added.
        c->eventText.append(add.substr(0, limit - std::min<size_t>(limit, c->eventText.size())));
        return 1;
    }
    c->eventText.append(add);
    return 1;
}

u32 OnEventTextEnd(const void* msg, void*) {  // 0x179
    CMsgReader r(msg);
    const u32 good = r.U32();
    // The broadcast carries only a pointer to the text, so this local has to outlive the call.
    const std::u16string text = TakeEventText();
    Broadcast(UI_MSG_SERVER_TEXT_PAIR,
              {(uintptr_t)text.c_str(), 0, 0, FloatWord(NO_DURATION), good ? COLOR_GOOD : COLOR_BAD});
    return 1;
}

// Ends the same accumulated text as 0x179, but sends it without a duration or colour.
u32 OnEventTextEndAlt(const void*, void*) {  // 0x17a
    const std::u16string text = TakeEventText();
    Broadcast(UI_MSG_MISSION_EVENT_TEXT_ALT, {(uintptr_t)text.c_str()});
    return 1;
}

u32 OnEventParam(const void* msg, void*) {  // 0x186
    CMsgReader r(msg);
    Ctx()->eventParam = r.U32();
    return 1;
}

// Complete in one message; the accumulated event text is not touched.
u32 On19B(const void* msg, void*) {  // 0x19b
    CMsgReader r(msg);
    char16_t text[TEXT_UNITS];
    r.Text(TEXT_UNITS, text, TEXT_UNITS);
    Broadcast(UI_MSG_MISSION_19B, {(uintptr_t)TextAcceptServerCoded(text, TEXT_UNITS)});
    return 1;
}

// ---- Character creation ----

u32 OnCharCreated(const void* msg, void*) {  // 0x187
    CMsgReader r(msg);
    const u8* key = r.Block(MISSION_KEY_BYTES);
    char16_t name[NAME_UNITS];
    r.Text(NAME_UNITS, name, NAME_UNITS);
    const u32 mapId = r.U32();
    u32 bytes = 0;
    const u8* summary = r.Var(SUMMARY_BYTES, &bytes);
    // The name lives on this handler's stack, so a receiver that needs it after the broadcast must
    // copy it. The summary's byte count goes ahead of its pointer.
    Broadcast(UI_MSG_CHAR_CREATED, {(uintptr_t)key, (uintptr_t)name, mapId, bytes, (uintptr_t)summary});
    return 1;
}

u32 OnCharCreateReady(const void*, void*) {  // 0x189
    // The answer is handed to Send before the windows hear of it, ahead of any request they make
    // in response.
    Send({0x89});
    Broadcast(UI_MSG_CHAR_CREATE_READY, {});
    return 1;
}

u32 OnCharCreateFailed(const void* msg, void*) {  // 0x18a
    CMsgReader r(msg);
    Broadcast(UI_MSG_CHAR_CREATE_FAILED, {r.U32()});
    return 1;
}

// ---- Manifests and progress ----

u32 OnManifestData(const void* msg, void*) {  // 0x195
    CMsgReader r(msg);
    u32 bytes = 0;
    const u8* data = r.Var(MANIFEST_CHUNK_BYTES, &bytes);
    // A manifest may come in several chunks of up to 1024 bytes; 0x196 closes it.
    ManifestAppend(bytes, data);
    return 1;
}

u32 OnManifestComplete(const void* msg, void*) {  // 0x196
    CMsgReader r(msg);
    const u32 type = r.U32();
    const u32 mission = r.U32();
    // Type and mission are read into locals first because C++ does not fix the order in which
    // arguments are evaluated; only the last field can be read in place.
    ManifestComplete(type, mission, r.U32());
    return 1;
}

u32 OnManifestPhase(const void* msg, void*) {  // 0x197
    CMsgReader r(msg);
    ManifestSelectPhase(r.U32());
    return 1;
}

u32 OnProgress(const void* msg, void*) {  // 0x19e
    CMsgReader r(msg);
    // The clamp protects the two fixed arrays: a count of 20 reads 16 pairs. Entries past count
    // stay uninitialised, so they must not be used.
    const u32 count = std::min(r.U32(), PROGRESS_GROUP);
    u32 missions[PROGRESS_GROUP], values[PROGRESS_GROUP];
    for (u32 i = 0; i < count; ++i) {
        missions[i] = r.U32();
        values[i] = r.U32();
    }
    ProgressEntries(count, missions, values);
    return 1;
}

// ---- Values for other modules and the windows ----

u32 OnEnvFade(const void* msg, void*) {  // 0x18e
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    Procs().mapEnvFade(a, b, AsFloat(r.U32()));
    return 1;
}

u32 OnFireworks(const void* msg, void*) {  // 0x1a9
    CMsgReader r(msg);
    const u32 mode = r.U32();
    // Modes 0 and 1 both start the fireworks and are passed on, 2 stops them, and any other value
    // is ignored.
    if (mode == 0 || mode == 1)
        Procs().mapFireworksStart(MISSION_FIREWORKS_FILES, mode);
    else if (mode == FIREWORKS_OFF)
        Procs().mapFireworksStop();
    return 1;
}

u32 OnServerPair(const void* msg, void*) {  // 0x199
    CMsgReader r(msg);
    // Read ahead of the call so that the first word is surely the one turned into a float; the
    // second is passed on as an integer.
    const u32 a = r.U32();
    GcSetGameServerInfo(AsFloat(a), r.U32());
    return 1;
}

u32 OnAgentViewValue(const void* msg, void*) {  // 0x19a
    CMsgReader r(msg);
    Procs().avApplyServerValue(r.U32());
    return 1;
}

u32 OnTeamGroup(const void* msg, void*) {  // 0x1aa
    CMsgReader r(msg);
    Ctx()->teamGroupId = r.U32();
    return 1;
}

u32 On18B(const void* msg, void*) {  // 0x18b
    CMsgReader r(msg);
    Broadcast(UI_MSG_CREDITS_ROLL, {r.U32()});
    return 1;
}

u32 On193(const void* msg, void*) {  // 0x193
    CMsgReader r(msg);
    // Reduces the byte to a yes or no: 2 gives 1, anything else gives 0.
    Broadcast(UI_MSG_MISSION_193, {0, r.U32() == 2 ? 1u : 0u});
    return 1;
}

u32 On1B0(const void* msg, void*) {  // 0x1b0: the summary's map and value
    CMsgReader r(msg);
    u32 words[3];
    for (u32& w : words)
        w = r.U32();
    // Passes the address of the stack array and its length in words, 3, not in bytes. The array is
    // gone once the handler returns.
    FrameBroadcast(UI_MSG_STORE_SUMMARY, (uintptr_t)words, std::size(words));
    return 1;
}

// Keeps both ids in the handler table although nothing is done with them; the u16 that 0x18c
// carries is left unread.
u32 Accepted(const void*, void*) {  // 0x185, 0x18c
    return 1;
}

const ProtoHandler INSTANCE_HANDLERS[] = {
    {0x16d, OnPlayerFlags}, {0x179, OnEventTextEnd}, {0x17a, OnEventTextEndAlt}, {0x17c, OnCharName},
    {0x185, Accepted}, {0x186, OnEventParam}, {0x187, OnCharCreated}, {0x188, OnEnteredQuietly},
    {0x189, OnCharCreateReady}, {0x18a, OnCharCreateFailed}, {0x18b, On18B}, {0x18c, Accepted},
    {0x18d, OnInInstance}, {0x18e, OnEnvFade}, {0x190, OnErrorRedirectMsg}, {0x193, On193}, {0x194, OnSpawn},
    {0x195, OnManifestData}, {0x196, OnManifestComplete}, {0x197, OnManifestPhase}, {0x198, OnInstance},
    {0x199, OnServerPair}, {0x19a, OnAgentViewValue}, {0x19b, On19B}, {0x19e, OnProgress}, {0x1a3, OnInstanceSpawn},
    {0x1a4, OnMapChange}, {0x1a9, OnFireworks}, {0x1aa, OnTeamGroup}, {0x1ae, OnEventTextAppend},
    {0x1af, OnDistrict}, {0x1b0, On1B0},
};

}  // namespace

// The list is built on the first call and not changed afterwards, so the returned pointer stays
// valid and later calls give the same one.
const ProtoHandler* MissionCliGetHandlers(u32* count) {
    // Every part's handlers, in the family's order.
    static const std::vector<ProtoHandler> s_all = [] {
        const std::pair<const ProtoHandler*, u32> parts[] = {
            {INSTANCE_HANDLERS, (u32)std::size(INSTANCE_HANDLERS)},
            {CLOCK_HANDLERS, CLOCK_HANDLER_COUNT},
            {FEAT_HANDLERS, FEAT_HANDLER_COUNT},
            {OBSERVE_HANDLERS, OBSERVE_HANDLER_COUNT},
            {TOURNAMENT_HANDLERS, TOURNAMENT_HANDLER_COUNT},
            {SCORE_HANDLERS, SCORE_HANDLER_COUNT},
            {TEAM_HANDLERS, TEAM_HANDLER_COUNT},
        };
        std::vector<ProtoHandler> all;
        for (const auto& [handlers, n] : parts)
            all.insert(all.end(), handlers, handlers + n);
        // Sorting interleaves the parts by id: 0x19c and 0x19d from the observe table land between
        // 0x19b and 0x19e from this file. Ids must be unique across the parts, since std::sort
        // does not keep equal elements in order.
        std::sort(all.begin(), all.end(), [](const ProtoHandler& x, const ProtoHandler& y) { return x.id < y.id; });
        return all;
    }();
    *count = (u32)s_all.size();
    return s_all.data();
}
