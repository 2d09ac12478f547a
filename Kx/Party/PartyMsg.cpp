// The game server's party messages: the own party and the leader, the battle table and the
// battle requests' answers, henchmen, heroes and players of any party, the building bursts
// that replace a party's lists, the invitation lists, the listing, the mode and the notices.
// A message that contradicts the state (a party or player that is not there, a list link in
// the wrong state, a lock that is not held) is logged and left: the state stays as it was.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Party/PartyInt.h"
#include "Kx/Party/PartyTextTable.h"
#include "Net/Msg/MsgReader.h"

using namespace PartyClient;

namespace {

constexpr u32 CHAT_PARTY_RESULT = 10;  // the chat channel of result texts

// The party a henchman, hero or player message changes: the party being built when the ids
// match, else the party of the index.
Party* Target(u32 partyId) {
    // The party being built wins over the table. While party 7 is being rebuilt, a change for 7
    // goes into the new copy and the listed party 7 keeps its old lists until 0x1d2, while a
    // change for party 5 still edits the table.
    Context* c = Ctx();
    if (c->building && c->building->partyId == partyId)
        return c->building.get();
    return Find(partyId);
}

// Handlers ask this to hold back their UI broadcast while a burst fills a party. The agent and
// player refreshes they end with run either way.
bool Building(const Party* p) {
    return p == Ctx()->building.get();
}

// A server text field: copied out whole, then accepted as a coded text (an invalid one reads
// as text id 0).
struct CodedText {
    char16_t units[PARTY_TEXT_UNITS];
    const char16_t* text;
    // Constructing this consumes the text field from the reader, so it has to stand where the
    // field comes in the message, after the numbers that precede it.
    CodedText(CMsgReader& r) {
        r.Text(PARTY_TEXT_UNITS, units, PARTY_TEXT_UNITS);
        text = TextAcceptServerCoded(units, PARTY_TEXT_UNITS);
    }
};

// ---- The own party, the battle table and the battle requests ----

u32 OnOwnParty(const void* msg, void*) {  // 0x1b1
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 leader = r.U32();
    Context* c = Ctx();
    // Checked before anything is written, so an unknown party leaves the pending bits and the
    // leader flag alone too. Id 0 passes without a lookup.
    if (partyId && !Find(partyId)) {
        LogMsg(2, "Party message 0x1b1: party %u is not known, ignored", partyId);
        return 1;
    }
    c->flags &= ~PARTY_FLAGS_PENDING;
    // With id 0 the own party stays what it was; just the pending bits and the leader flag change.
    if (partyId) {
        c->own = Find(partyId);
        // Must follow the switch of own, because the stack is filtered against the players of the
        // party that is now the own one.
        PruneValueStack();
    }
    c->flags = leader ? c->flags | PARTY_FLAG_LEADER : c->flags & ~PARTY_FLAG_LEADER;
    RefreshAll();
    Broadcast(UI_MSG_PARTY_OWN_PARTY, {partyId, leader});
    // Sent here just when the flag is on, whereas 0x1c9 broadcasts it for both values.
    if (leader)
        Broadcast(UI_MSG_PARTY_LEADER, {});
    return 1;
}

// Reads one battle in message order and stores it under its slot. 0x1b2 and 0x1b4 share it and
// differ just in whether the UI is told.
void AddBattle(CMsgReader& r, bool announce) {
    auto b = std::make_unique<Battle>();
    b->slot = r.U32();
    b->type = r.U32();
    r.Text(PARTY_BATTLE_NAME_UNITS, b->name, PARTY_BATTLE_NAME_UNITS);
    b->value = r.U32();
    b->value8 = r.U32();
    b->eventId = r.U32();
    Context* c = Ctx();
    if (c->battles.size() >= PARTY_BATTLE_SLOTS)
        return;
    // Copied out because b is null once it has been moved into the table, and the type is still
    // needed for the announcement.
    const u32 type = b->type;
    // The table grows just far enough: slot 5 in a table of 2 makes it 6 long and leaves slots 2
    // to 4 null, so whoever walks the table must expect empty entries.
    if (c->battles.size() <= b->slot)
        c->battles.resize(b->slot + 1);
    // A battle already in the slot is freed and replaced.
    c->battles[b->slot] = std::move(b);
    // A battle of type 6 is stored like the others but is not announced, even when it arrives by
    // 0x1b2.
    if (announce && type != 6)
        Broadcast(UI_MSG_PARTY_BATTLES, {});
}

u32 OnBattleAdded(const void* msg, void*) {  // 0x1b2
    CMsgReader r(msg);
    AddBattle(r, true);
    return 1;
}

u32 OnBattlesCleared(const void*, void*) {  // 0x1b3
    Ctx()->battles.clear();
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    return 1;
}

u32 OnBattleAddedQuietly(const void* msg, void*) {  // 0x1b4
    CMsgReader r(msg);
    AddBattle(r, false);
    return 1;
}

// Changes no state. Since 0x1b4 adds without a broadcast, a run of those can be followed by this
// single one.
u32 OnBattlesChanged(const void*, void*) {  // 0x1b5
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    return 1;
}

u32 OnBattleDeleted(const void* msg, void*) {  // 0x1b6
    CMsgReader r(msg);
    const u32 slot = r.U32();
    Context* c = Ctx();
    if (slot >= c->battles.size()) {
        LogMsg(2, "Party message 0x1b6: slot %u past the battle table (%u), ignored", slot,
               (u32)c->battles.size());
        return 1;
    }
    // The entry is emptied instead of erased, so the battles after it keep their slot numbers and
    // the table keeps its length. An already empty slot is accepted as well.
    c->battles[slot].reset();
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    return 1;
}

u32 OnBattleAnswer(const void* msg, void*) {  // 0x1b7
    CMsgReader r(msg);
    const u32 code = r.U32();
    // The pending bit goes whatever the code is, and before the broadcast, so a listener that
    // reads the flags finds the request finished.
    Ctx()->flags &= ~PARTY_FLAG_BATTLE_PENDING;
    const char16_t* text = PartyCliResultText(code);
    CommCliPostText(CHAT_PARTY_RESULT, text);
    Broadcast(UI_MSG_PARTY_BATTLE_ANSWER, {code, (uintptr_t)text});
    return 1;
}

u32 OnBattleEntered(const void*, void*) {  // 0x1b8
    Context* c = Ctx();
    // Paired with the release in 0x1b9. The mode message takes the same lock, and because the lock
    // is a count both can hold it at once.
    LockTake();
    c->flags = (c->flags & ~PARTY_FLAG_BATTLE_PENDING) | PARTY_FLAG_ENTERED;
    Broadcast(UI_MSG_PARTY_BATTLE_ENTERED, {1});
    return 1;
}

u32 OnBattleLeft(const void*, void*) {  // 0x1b9
    Context* c = Ctx();
    // Tested ahead of the changes below: LockRelease would refuse at a count of 0, but by then the
    // battles and flags would already be gone.
    if (!c->lockCount) {
        LogMsg(2, "Party message 0x1b9 without the membership lock held, ignored");
        return 1;
    }
    c->battles.clear();
    c->flags &= ~(PARTY_FLAG_BATTLE_PENDING | PARTY_FLAG_ENTERED);
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    // The emptied table is announced while the lock is still held; the broadcast that the battle
    // was left comes after the release.
    LockRelease();
    Broadcast(UI_MSG_PARTY_BATTLE_ENTERED, {0});
    return 1;
}

u32 OnNotice(const void* msg, void*) {  // 0x1ba
    CMsgReader r(msg);
    const u32 value = r.U32();
    const u32 flag = r.U32();
    const CodedText text(r);
    Context* c = Ctx();
    c->flags = flag ? c->flags | PARTY_FLAG_3 : c->flags & ~PARTY_FLAG_3;
    // The payload order is not the message order: text first, then flag, then value.
    Broadcast(UI_MSG_PARTY_NOTICE, {(uintptr_t)text.text, flag, value});
    return 1;
}

// Posts and broadcasts a result like 0x1b7 does, but clears no pending bit.
u32 OnResult(const void* msg, void*) {  // 0x1bb
    CMsgReader r(msg);
    const u32 code = r.U32();
    const char16_t* text = PartyCliResultText(code);
    CommCliPostText(CHAT_PARTY_RESULT, text);
    Broadcast(UI_MSG_PARTY_RESULT, {code, (uintptr_t)text});
    return 1;
}

u32 OnValue1bc(const void* msg, void*) {  // 0x1bc
    CMsgReader r(msg);
    Ctx()->value1bc = r.U32();
    // Called after the store, so the refresh can read the new value.
    Procs().missionRefreshTournaments();
    return 1;
}

u32 OnFlag4(const void* msg, void*) {  // 0x1bd
    CMsgReader r(msg);
    const u32 flag = r.U32();
    Context* c = Ctx();
    c->flags = flag ? c->flags | PARTY_FLAG_4 : c->flags & ~PARTY_FLAG_4;
    Broadcast(UI_MSG_PARTY_FLAG4, {flag});
    return 1;
}

// ---- Henchmen and heroes ----

u32 OnHenchmanAdded(const void* msg, void*) {  // 0x1be
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Henchman h = {};
    h.agentId = r.U32();
    r.Text(PARTY_HENCHMAN_NAME_UNITS, h.name, PARTY_HENCHMAN_NAME_UNITS);
    h.valueA = r.U32();
    h.valueB = r.U32();
    Party* p = Target(partyId);
    if (!p)
        return 1;
    // An agent id occurs once among a party's henchmen. A repeated message is dropped and the name
    // and values of the first one stay.
    for (const Henchman& e : p->henchmen) {
        if (e.agentId == h.agentId)
            return 1;
    }
    p->henchmen.push_back(h);
    // The member list and its two lookup tables are derived from these lists, so each change of a
    // list has to mark them stale or they keep describing the old party.
    p->membersDirty = true;
    // The payload points at the element inside the vector, so it holds just until the henchmen
    // change again; a receiver that needs it longer must copy it.
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_HENCHMAN_ADDED, {Report(p), (uintptr_t)&p->henchmen.back()});
    RefreshAgent(h.agentId);
    return 1;
}

u32 OnHenchmanRemoved(const void* msg, void*) {  // 0x1bf
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 agentId = r.U32();
    Party* p = Target(partyId);
    if (!p)
        return 1;
    auto it = std::find_if(p->henchmen.begin(), p->henchmen.end(),
                           [agentId](const Henchman& h) { return h.agentId == agentId; });
    if (it == p->henchmen.end())
        return 1;
    p->henchmen.erase(it);
    p->membersDirty = true;
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_HENCHMAN_REMOVED, {Report(p), agentId});
    // Uses the id from the message, as the iterator is no longer valid after the erase.
    RefreshAgent(agentId);
    return 1;
}

u32 OnHenchmenCleared(const void* msg, void*) {  // 0x1c0
    CMsgReader r(msg);
    Party* p = Target(r.U32());
    if (!p)
        return 1;
    p->henchmen.clear();
    p->membersDirty = true;
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_HENCHMEN_CLEARED, {Report(p)});
    // The agent ids are gone with the list, so every view is refreshed instead of one per
    // henchman.
    RefreshAll();
    return 1;
}

u32 OnHeroAdded(const void* msg, void*) {  // 0x1c1
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Hero h = {};
    h.ownerId = r.U32();
    h.agentId = r.U32();
    h.valueA = r.U32();
    h.valueB = r.U32();
    Party* p = Target(partyId);
    if (!p)
        return 1;
    p->heroes.push_back(h);
    p->membersDirty = true;
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_HERO_ADDED, {Report(p), (uintptr_t)&p->heroes.back()});
    RefreshAgent(h.agentId);
    return 1;
}

u32 OnHeroRemoved(const void* msg, void*) {  // 0x1c2
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 ownerId = r.U32();
    const u32 agentId = r.U32();
    Party* p = Target(partyId);
    if (!p)
        return 1;
    // Agent and owner must both match; a hero with the same agent id under another owner stays.
    auto it = std::find_if(p->heroes.begin(), p->heroes.end(),
                           [&](const Hero& h) { return h.agentId == agentId && h.ownerId == ownerId; });
    if (it == p->heroes.end())
        return 1;
    // Read before the erase destroys the element, because the broadcast needs it.
    const u32 valueA = it->valueA;
    p->heroes.erase(it);
    p->membersDirty = true;
    // A hero whose valueA is 0 leaves without a UI message, though its agent is still refreshed.
    if (!Building(p) && valueA)
        Broadcast(UI_MSG_PARTY_HERO_REMOVED, {Report(p), agentId, ownerId, valueA});
    RefreshAgent(agentId);
    return 1;
}

// ---- Invitations ----

u32 Link(const void* msg, u32 list) {
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Context* c = Ctx();
    Party* p = Find(partyId);
    // Find(0) yields the own party, so id 0 needs its own test to keep the own party out of the
    // invitation lists.
    if (!p || !partyId) {
        LogMsg(2, "Party invitation: party %u is not known, ignored", partyId);
        return 1;
    }
    // A party is in at most one invitation list, and once. Its list field mirrors the vector that
    // holds its id, so the two are changed together here and in Unlink.
    if (p->list != LIST_NONE) {
        LogMsg(2, "Party invitation: party %u is already in an invitation list, ignored", partyId);
        return 1;
    }
    p->list = list;
    (list == LIST_INCOMING ? c->incoming : c->outgoing).push_back(partyId);
    Broadcast(list == LIST_INCOMING ? UI_MSG_PARTY_INVITE_IN : UI_MSG_PARTY_INVITE_OUT, {Report(p)});
    return 1;
}

// Takes a party out of one invitation list. The reason in how is passed to the UI unchanged: 1 and
// 3 come from the outgoing messages, 0 and 2 from the incoming ones.
u32 Unlink(const void* msg, u32 list, u32 how) {
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Context* c = Ctx();
    Party* p = Find(partyId);
    if (!p || !partyId) {
        LogMsg(2, "Party invitation end: party %u is not known, ignored", partyId);
        return 1;
    }
    // The party must be in the very list the message is about. A 0x1c5 for a party in the incoming
    // list is logged, and the party stays there.
    if (p->list != list) {
        LogMsg(2, "Party invitation end: party %u is not in that invitation list, ignored", partyId);
        return 1;
    }
    p->list = LIST_NONE;
    // Removes by id and keeps the order of the remaining invitations.
    std::erase(list == LIST_INCOMING ? c->incoming : c->outgoing, partyId);
    Broadcast(UI_MSG_PARTY_INVITE_REMOVED, {Report(p), how});
    return 1;
}

u32 OnInviteOut(const void* msg, void*) {  // 0x1c3
    return Link(msg, LIST_OUTGOING);
}
u32 OnInviteIn(const void* msg, void*) {  // 0x1c4
    return Link(msg, LIST_INCOMING);
}
u32 OnInviteOutEnded1(const void* msg, void*) {  // 0x1c5
    return Unlink(msg, LIST_OUTGOING, 1);
}
u32 OnInviteInEnded0(const void* msg, void*) {  // 0x1c6
    return Unlink(msg, LIST_INCOMING, 0);
}
u32 OnInviteInEnded2(const void* msg, void*) {  // 0x1c7
    return Unlink(msg, LIST_INCOMING, 2);
}
u32 OnInviteOutEnded3(const void* msg, void*) {  // 0x1c8
    return Unlink(msg, LIST_OUTGOING, 3);
}

u32 OnLeader(const void* msg, void*) {  // 0x1c9
    CMsgReader r(msg);
    const u32 leader = r.U32();
    Context* c = Ctx();
    c->flags = leader ? c->flags | PARTY_FLAG_LEADER : c->flags & ~PARTY_FLAG_LEADER;
    Broadcast(UI_MSG_PARTY_LEADER, {});
    return 1;
}

// ---- Players ----

u32 OnPlayerAdded(const void* msg, void*) {  // 0x1ca
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 playerId = r.U32();
    const u32 state = r.U32();
    Party* p = Target(partyId);
    if (!p) {
        LogMsg(2, "Party message 0x1ca: party %u is not known, ignored", partyId);
        return 1;
    }
    // Just bits 0 and 1 are taken from the server's state. Bit 2 starts clear whatever was sent
    // and is set by 0x1cc.
    p->players.push_back({playerId, 0, state & (PARTY_PLAYER_BIT0 | PARTY_PLAYER_BIT1)});
    p->membersDirty = true;
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_PLAYER_ADDED, {Report(p), (uintptr_t)&p->players.back()});
    return 1;
}

// The player a state message names, or null (logged) when its party or the player is missing.
Player* NamedPlayer(u32 id, u32 partyId, u32 playerId, bool quietWithoutParty, Party** party) {
    // The party is written to the out parameter just on success, so callers test the returned
    // player before they use it.
    Party* p = Target(partyId);
    if (!p) {
        // The quiet option covers a missing party alone; a missing player is logged in either
        // case.
        if (!quietWithoutParty)
            LogMsg(2, "Party message %#x: party %u is not known, ignored", id, partyId);
        return nullptr;
    }
    for (Player& player : p->players) {
        if (player.playerId == playerId) {
            *party = p;
            return &player;
        }
    }
    LogMsg(2, "Party message %#x: player %u is not in party %u, ignored", id, playerId, partyId);
    return nullptr;
}

u32 PlayerBits(const void* msg, u32 id, u32 clear, u32 set, u32 uiMsg, bool quietWithoutParty) {
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 playerId = r.U32();
    Party* p = nullptr;
    Player* player = NamedPlayer(id, partyId, playerId, quietWithoutParty, &p);
    if (!player)
        return 1;
    // Clears first and sets second, so a bit named in both masks would end up set. The broadcast
    // follows even when the state already had that value.
    player->state = (player->state & ~clear) | set;
    if (!Building(p))
        Broadcast(uiMsg, {Report(p), (uintptr_t)player});
    return 1;
}

u32 OnPlayerBit2Cleared(const void* msg, void*) {  // 0x1cb
    return PlayerBits(msg, 0x1cb, PARTY_PLAYER_BIT2, 0, UI_MSG_PARTY_PLAYER_BIT2_CLEARED, false);
}
u32 OnPlayerBit2Set(const void* msg, void*) {  // 0x1cc
    return PlayerBits(msg, 0x1cc, 0, PARTY_PLAYER_BIT2, UI_MSG_PARTY_PLAYER_BIT2_SET, false);
}
u32 OnPlayerBit0Set(const void* msg, void*) {  // 0x1cd
    return PlayerBits(msg, 0x1cd, 0, PARTY_PLAYER_BIT0, UI_MSG_PARTY_PLAYER_BIT0_SET, false);
}
// The one caller that lets a missing party pass without a log line.
u32 OnPlayerBit0Cleared(const void* msg, void*) {  // 0x1ce
    return PlayerBits(msg, 0x1ce, PARTY_PLAYER_BIT0, 0, UI_MSG_PARTY_PLAYER_BIT0_CLEARED, true);
}

u32 OnPlayerRemoved(const void* msg, void*) {  // 0x1cf
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 playerId = r.U32();
    Party* p = Target(partyId);
    if (!p)
        return 1;
    auto it = std::find_if(p->players.begin(), p->players.end(),
                           [playerId](const Player& e) { return e.playerId == playerId; });
    if (it == p->players.end()) {
        LogMsg(2, "Party message 0x1cf: player %u is not in party %u, ignored", playerId, partyId);
        return 1;
    }
    p->players.erase(it);
    p->membersDirty = true;
    // Has to run after the erase, since the stack keeps the ids still found in the own party. A
    // party being built is not the own one, so its removals leave the stack alone.
    if (p == Ctx()->own)
        PruneValueStack();
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_PLAYER_REMOVED, {Report(p), playerId});
    RefreshPlayer(playerId);
    return 1;
}

// Does not go through PlayerBits because a third message field decides whether the bit is set or
// cleared.
u32 OnPlayerBit1(const void* msg, void*) {  // 0x1d0
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 playerId = r.U32();
    const u32 flag = r.U32();
    Party* p = nullptr;
    Player* player = NamedPlayer(0x1d0, partyId, playerId, false, &p);
    if (!player)
        return 1;
    player->state = flag ? player->state | PARTY_PLAYER_BIT1 : player->state & ~PARTY_PLAYER_BIT1;
    if (!Building(p))
        Broadcast(UI_MSG_PARTY_PLAYER_BIT1, {Report(p), (uintptr_t)player});
    return 1;
}

// ---- Building ----

u32 OnBuildBegin(const void* msg, void*) {  // 0x1d1
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Context* c = Ctx();
    // One party is built at a time. A second begin, even for the same id, neither restarts nor
    // discards the running build.
    if (c->building) {
        LogMsg(2, "Party message 0x1d1 for party %u while party %u is being built, ignored", partyId,
               c->building->partyId);
        return 1;
    }
    // Starts with empty lists, so what the burst does not name is missing from the result: the
    // lists are replaced, not merged.
    c->building = std::make_unique<Party>();
    c->building->partyId = partyId;
    return 1;
}

u32 OnBuildEnd(const void* msg, void*) {  // 0x1d2
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    Context* c = Ctx();
    // An end for another id leaves the running build in place, waiting for its own end.
    if (!c->building || c->building->partyId != partyId) {
        LogMsg(2, "Party message 0x1d2 for party %u, which is not being built, ignored", partyId);
        return 1;
    }
    // Taken out of the context first, so from here on Target resolves this id to the table again.
    std::unique_ptr<Party> built = std::move(c->building);
    // A known party keeps its object and gives up just these three lists. Pointers to it such as
    // own stay valid, and its value, attached ids and invitation link survive the rebuild.
    if (Party* p = Find(partyId)) {
        p->players = std::move(built->players);
        p->henchmen = std::move(built->henchmen);
        p->heroes = std::move(built->heroes);
        p->membersDirty = true;
        if (p == c->own)
            PruneValueStack();
    } else if (!partyId) {
        // Index 0 stands for the own party, so a party stored under id 0 could not be found by it.
        LogMsg(2, "Party message 0x1d2: no own party to rebuild, the built party is dropped");
    } else {
        // The table is indexed by id: party 9 arriving at a table of 4 makes it 10 long, with null
        // entries from 4 to 8.
        if (c->parties.size() <= partyId)
            c->parties.resize(partyId + 1);
        built->membersDirty = true;
        c->parties[partyId] = std::move(built);
    }
    // The changes of the burst were not broadcast one by one, so all views are brought up to date
    // together at its end.
    RefreshAll();
    return 1;
}

// ---- Notices, the listing, the mode ----

u32 OnMissionNotice(const void* msg, void*) {  // 0x1d3
    CMsgReader r(msg);
    const CodedText text(r);
    Broadcast(UI_MSG_MISSION_19B, {(uintptr_t)text.text});
    return 1;
}

u32 OnFlag8(const void*, void*) {  // 0x1d4
    Ctx()->flags |= PARTY_FLAG_8;
    Broadcast(UI_MSG_PARTY_FLAG8, {});
    return 1;
}

u32 OnA2Answer(const void* msg, void*) {  // 0x1d5
    CMsgReader r(msg);
    const u32 code = r.U32();
    // Ends the pending request for any code, before the UI hears the answer.
    Ctx()->flags &= ~PARTY_FLAG_A2_PENDING;
    const char16_t* text = PartyCliResultText(code);
    CommCliPostText(CHAT_PARTY_RESULT, text);
    Broadcast(UI_MSG_PARTY_A2_ANSWER, {code, (uintptr_t)text});
    return 1;
}

u32 OnListing(const void* msg, void*) {  // 0x1d6
    CMsgReader r(msg);
    // Filled as a local and copied over in one step below, so entries of an earlier, longer
    // listing do not linger.
    Listing listing = {};
    u32 count = 0;
    const u8* values = r.Var(PARTY_LISTING_MAX * 2, &count);
    listing.valueCount = std::min(count, PARTY_LISTING_MAX);
    // Each value is two bytes, low byte first: 0x34 0x12 gives 0x1234.
    for (u32 i = 0; i < listing.valueCount; ++i)
        listing.values[i] = values[2 * i] | (u32)values[2 * i + 1] << 8;
    // Clamped because it bounds the loop that writes into the fixed records array.
    listing.recordCount = std::min(r.U32(), PARTY_LISTING_MAX);
    for (u32 i = 0; i < listing.recordCount; ++i) {
        for (u32& word : listing.records[i])
            word = r.U32();
    }
    Context* c = Ctx();
    c->listing = listing;
    c->contextFlags |= 1;
    // Points at the context's copy, which outlives this call but is overwritten by the next
    // listing.
    Broadcast(UI_MSG_PARTY_LISTING, {(uintptr_t)&c->listing});
    return 1;
}

u32 OnFlag5(const void*, void*) {  // 0x1d7
    Ctx()->flags |= PARTY_FLAG_5;
    Broadcast(UI_MSG_PARTY_FLAG5, {});
    return 1;
}

u32 OnMode(const void* msg, void*) {  // 0x1d8
    CMsgReader r(msg);
    const u32 mode = r.U32();
    const u32 flag = r.U32();
    const CodedText text(r);
    Context* c = Ctx();
    // Just the step between zero and non-zero counts. Going 0, 2, 3, 0 is on, neither, off, so the
    // lock is taken once and released once.
    const bool on = !c->mode && mode;
    const bool off = c->mode && !mode;
    // Refused before any flag changes, so the old mode stays fully in force.
    if (off && !c->lockCount) {
        LogMsg(2, "Party message 0x1d8 ends mode %u without the membership lock held, ignored", c->mode);
        return 1;
    }
    // Both branches clear the two pending bits. Flag 3 ends up set just when mode and flag are
    // both non-zero.
    if (mode && flag)
        c->flags = (c->flags & ~(PARTY_FLAG_A2_PENDING | PARTY_FLAG_JOIN_PENDING)) | PARTY_FLAG_3;
    else
        c->flags &= ~(PARTY_FLAG_A2_PENDING | PARTY_FLAG_JOIN_PENDING | PARTY_FLAG_3);
    if (on) {
        LockTake();
        Broadcast(UI_MSG_PARTY_MODE, {1});
        // Tests the first unit as received, so a mode message with an empty text brings no notice.
        if (text.units[0])
            Broadcast(UI_MSG_PARTY_NOTICE, {(uintptr_t)text.text, flag, 0});
    } else if (off) {
        // Listeners hear of the end while the lock is still held, the reverse of the order in
        // 0x1b9.
        Broadcast(UI_MSG_PARTY_MODE, {0});
        LockRelease();
    }
    // Written after the broadcasts, so a listener that reads the mode from the context still sees
    // the old one, while the tournament refresh below sees the new.
    c->mode = mode;
    Procs().missionRefreshTournaments();
    return 1;
}

u32 OnPartyValue(const void* msg, void*) {  // 0x1d9
    CMsgReader r(msg);
    const u32 partyId = r.U32();
    const u32 value = r.U32();
    // Find, not Target: the value goes to the listed party even while the same id is being built.
    // Id 0 reaches the own party.
    Party* p = Find(partyId);
    if (!p)
        return 1;
    p->value = value;
    Broadcast(UI_MSG_PARTY_VALUE, {Report(p), value});
    return 1;
}

// ---- The join requests' answers and the battle notices ----

u32 OnJoinAnswer(const void* msg, void*) {  // 0x1e1
    CMsgReader r(msg);
    const u32 code = r.U32();
    Ctx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    // The text goes to the UI alone, not to the chat. PARTY_NOTICES fills the word in which 0x1e3
    // sends its notice number.
    Broadcast(UI_MSG_PARTY_BATTLE_RESULT, {code, PARTY_NOTICES, (uintptr_t)PartyCliResultText(code)});
    return 1;
}

u32 OnJoinAnswerText(const void* msg, void*) {  // 0x1e2
    CMsgReader r(msg);
    const CodedText text(r);
    Ctx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    // This message carries a text and no code, so PARTY_RESULT_SENT takes the code's place.
    Broadcast(UI_MSG_PARTY_BATTLE_RESULT, {PARTY_RESULT_SENT, PARTY_NOTICES, (uintptr_t)text.text});
    return 1;
}

// The text of a notice from the server, null (logged) for one without a text.
const char16_t* NoticeText(u32 id, u32 notice) {
    // Looked up first so that a number without a text ends in a log line and a null, on which both
    // callers stop.
    if (!PartyTextOfNotice(notice)) {
        LogMsg(2, "Party message %#x: notice %u has no text, ignored", id, notice);
        return nullptr;
    }
    return PartyCliNoticeText(notice);
}

u32 OnJoinNotice(const void* msg, void*) {  // 0x1e3
    CMsgReader r(msg);
    const u32 notice = r.U32();
    const char16_t* text = NoticeText(0x1e3, notice);
    if (!text)
        return 1;
    // Reached just for a notice that has a text; one without leaves the join request pending.
    Ctx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    Broadcast(UI_MSG_PARTY_BATTLE_RESULT, {PARTY_RESULT_SENT, notice, (uintptr_t)text});
    return 1;
}

u32 OnBattleNotice(const void* msg, void*) {  // 0x1e4
    CMsgReader r(msg);
    const u32 notice = r.U32();
    const char16_t* text = NoticeText(0x1e4, notice);
    if (!text)
        return 1;
    // Reports the notice alone and, unlike 0x1e3, touches no pending bit.
    Broadcast(UI_MSG_PARTY_BATTLE_NOTICE, {notice, (uintptr_t)text});
    return 1;
}

// Pairs each message id from 0x1b1 to 0x1e4 with its handler, in order and without gaps. The
// handlers defined above return 1 whether they applied the message or ignored it.
const ProtoHandler s_handlers[] = {
    {0x1b1, OnOwnParty},
    {0x1b2, OnBattleAdded},
    {0x1b3, OnBattlesCleared},
    {0x1b4, OnBattleAddedQuietly},
    {0x1b5, OnBattlesChanged},
    {0x1b6, OnBattleDeleted},
    {0x1b7, OnBattleAnswer},
    {0x1b8, OnBattleEntered},
    {0x1b9, OnBattleLeft},
    {0x1ba, OnNotice},
    {0x1bb, OnResult},
    {0x1bc, OnValue1bc},
    {0x1bd, OnFlag4},
    {0x1be, OnHenchmanAdded},
    {0x1bf, OnHenchmanRemoved},
    {0x1c0, OnHenchmenCleared},
    {0x1c1, OnHeroAdded},
    {0x1c2, OnHeroRemoved},
    {0x1c3, OnInviteOut},
    {0x1c4, OnInviteIn},
    {0x1c5, OnInviteOutEnded1},
    {0x1c6, OnInviteInEnded0},
    {0x1c7, OnInviteInEnded2},
    {0x1c8, OnInviteOutEnded3},
    {0x1c9, OnLeader},
    {0x1ca, OnPlayerAdded},
    {0x1cb, OnPlayerBit2Cleared},
    {0x1cc, OnPlayerBit2Set},
    {0x1cd, OnPlayerBit0Set},
    {0x1ce, OnPlayerBit0Cleared},
    {0x1cf, OnPlayerRemoved},
    {0x1d0, OnPlayerBit1},
    {0x1d1, OnBuildBegin},
    {0x1d2, OnBuildEnd},
    {0x1d3, OnMissionNotice},
    {0x1d4, OnFlag8},
    {0x1d5, OnA2Answer},
    {0x1d6, OnListing},
    {0x1d7, OnFlag5},
    {0x1d8, OnMode},
    {0x1d9, OnPartyValue},
    {0x1da, OnSearchAsked},
    {0x1db, OnSearchAskEnded},
    {0x1dc, OnSearchEntry},
    {0x1dd, OnSearchOwnIndex},
    {0x1de, OnSearchRemoved},
    {0x1df, OnSearchPosition},
    {0x1e0, OnSearchValues},
    {0x1e1, OnJoinAnswer},
    {0x1e2, OnJoinAnswerText},
    {0x1e3, OnJoinNotice},
    {0x1e4, OnBattleNotice},
};

}  // namespace

const ProtoHandler* PartyCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    // The table is static, so the caller may keep the pointer. The count comes from the array
    // itself and follows when a row is added.
    return s_handlers;
}
