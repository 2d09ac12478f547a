// The party client's context: the parties and their derived member lists, the getters the
// windows read, the character client's changes (player values, attached agents), the
// membership lock, the battle guide's enumeration and the reset at a map change.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Kx/Party/PartyInt.h"
#include "Net/Msg/MsgConn.h"

namespace PartyClient {

namespace {

// Holds the party state in one property context and answers the windows' questions about it. The
// parties are owned by a vector indexed by party id, and the own party is a plain pointer to one
// of them. Getters go through Find, which takes 0 as the own party. The member list and its two
// lookup indexes are derived data: a change to the members sets membersDirty, and the next member
// getter rebuilds them. Changes to player values, attached agents and the lock are broadcast as UI
// messages, and calls to other modules go through a table of function pointers with built-in
// fallbacks.
void* CreateContext() {
    return new Context;
}

void DestroyContext(void* state) {
    delete (Context*)state;
}

// These constants exist for their initialisers, which register the context's create and destroy
// functions during static initialisation.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_PARTY, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_PARTY, DestroyContext);

u32 NoMap() {
    return 877;
}
// Leaves the output flag unwritten, so a caller has to initialise it, as Shown does.
bool NoTournament(u32, bool*) {
    return false;
}
void Nothing() {}
u32 NoAgent(u32) {
    return 0;
}
void NothingWith(u32) {}

// The entries match PartyModuleProcs by position. The two Nothing entries have the same type, so
// the compiler would not notice if their members were swapped.
const PartyModuleProcs s_defaults = {NoMap, NoTournament, Nothing, NoAgent, NothingWith, Nothing};
PartyModuleProcs s_procs = s_defaults;

}  // namespace

Context* Ctx() {
    return (Context*)PropGet(PROP_SLOT_PARTY);
}

const PartyModuleProcs& Procs() {
    return s_procs;
}

// The own party can be reached in two ways: with own id 5, both Find(0) and Find(5) give it. The
// result is null for 0 without an own party, for an id past the vector and for an empty slot.
Party* Find(u32 index) {
    Context* c = Ctx();
    if (!index)
        return c->own;
    return index < c->parties.size() ? c->parties[index].get() : nullptr;
}

// The reverse of Find for UI payloads: with own id 5, that party is reported as 0, while party 7
// is reported as 7.
uintptr_t Report(const Party* party) {
    return party == Ctx()->own ? 0 : party->partyId;
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

void Send(std::initializer_list<uintptr_t> slots) {
    GcSendRequest("Party", slots);
}

// Rebuilds only after a change. Player 1 with hero 20, then player 2, then henchman 30 become
// members 0 to 3 in that order; byAgent then holds 20 at 1 and 30 at 3, and byPlayer holds 1 at 0
// and 2 at 2. Member pointers handed out earlier are invalid after a rebuild.
void RebuildMembers(Party* p) {
    if (!p->membersDirty)
        return;
    p->members.clear();
    p->byAgent.clear();
    p->byPlayer.clear();
    auto addAgent = [p](u32 agentId) {
        const u32 index = (u32)p->members.size();
        p->members.push_back({index, PARTY_MEMBER_AGENT, agentId});
        p->byAgent.emplace_back(agentId, index);
    };
    for (const Player& player : p->players) {
        const u32 index = (u32)p->members.size();
        p->members.push_back({index, PARTY_MEMBER_PLAYER, player.playerId});
        p->byPlayer.emplace_back(player.playerId, index);
        for (const Hero& hero : p->heroes) {
            // Heroes are listed only under their owner, so a hero whose owner is not among the
            // players does not become a member.
            if (hero.ownerId == player.playerId)
                addAgent(hero.agentId);
        }
    }
    for (const Henchman& h : p->henchmen)
        addAgent(h.agentId);
    for (u32 agent : p->attached)
        addAgent(agent);
    // FindMember's binary search needs both indexes sorted by id. Entries were added in member
    // order and the sort is stable, so for a repeated id the search finds the earliest member.
    std::stable_sort(p->byAgent.begin(), p->byAgent.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(p->byPlayer.begin(), p->byPlayer.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    p->membersDirty = false;
}

// Drops entries that no longer name an own-party player with a non-zero value, which includes
// every entry when there is no own party. The remaining ones keep their order, so the newest stays
// at the back.
void PruneValueStack() {
    Context* c = Ctx();
    std::erase_if(c->valueStack, [c](u32 playerId) {
        if (!c->own)
            return true;
        for (const Player& p : c->own->players) {
            if (p.playerId == playerId)
                return p.value == 0;
        }
        return true;
    });
}

void LockTake() {
    // The lock nests: only the first take and the last release broadcast, so two takes and two
    // releases give one message each way.
    if (Ctx()->lockCount++ == 0)
        Broadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, {1});
}

bool LockRelease() {
    Context* c = Ctx();
    // A release without a matching take answers false and leaves the count at 0, since the
    // unsigned count would otherwise wrap and read as locked.
    if (!c->lockCount)
        return false;
    if (--c->lockCount == 0)
        Broadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, {0});
    return true;
}

void RefreshAgent(u32 agentId) {
    Procs().avRefreshAgent(agentId);
}

void RefreshPlayer(u32 playerId) {
    // Agent 0 means the player has none, so there is no view to refresh.
    if (const u32 agent = Procs().playerGetAgent(playerId))
        RefreshAgent(agent);
}

void RefreshAll() {
    Procs().avRefreshAllCharacters();
}

}  // namespace PartyClient

using namespace PartyClient;

namespace {

template <class T>
const T* At(const std::vector<T>& list, u32 index) {
    // The pointer refers to the vector's own element and holds only until that vector changes.
    return index < list.size() ? &list[index] : nullptr;
}

// The index must be sorted and must match p->members, so callers run RebuildMembers first. The
// second half of each pair is the position in members.
const Member* FindMember(const std::vector<std::pair<u32, u32>>& index, const Party* p, u32 id) {
    auto it = std::lower_bound(index.begin(), index.end(), id,
                               [](const std::pair<u32, u32>& e, u32 key) { return e.first < key; });
    return it != index.end() && it->first == id ? &p->members[it->second] : nullptr;
}

// The tournament of an event id shows a battle of its type: type 6 only without a challenge
// code, types 7 and 8 only with one, others whenever the event names a tournament (or none).
bool Shown(const Battle& b) {
    bool challenge = false;
    // With event id 0 the lookup is skipped and known stays false, so battles of types 6, 7 and 8
    // are hidden while other types are shown.
    const bool known = b.eventId && Procs().missionFindTournament(b.eventId, &challenge);
    if (b.eventId && !known)
        return false;
    if (b.type == 6)
        return known && !challenge;
    if (b.type == 7 || b.type == 8)
        return known && challenge;
    return true;
}

}  // namespace

// ---- Getters ----

u32 PartyCliGetPartyId() {
    const Party* own = Ctx()->own;
    return own ? own->partyId : 0;
}

u32 PartyCliGetPlayerCount(u32 party) {
    const Party* p = Find(party);
    return p ? (u32)p->players.size() : 0;
}

const Player* PartyCliGetPlayer(u32 party, u32 index) {
    const Party* p = Find(party);
    return p ? At(p->players, index) : nullptr;
}

bool PartyCliFindPlayer(u32 party, u32 playerId, u32* index) {
    const Party* p = Find(party);
    for (u32 i = 0; p && i < p->players.size(); ++i) {
        if (p->players[i].playerId == playerId) {
            // The position is optional, and is written only when the player is found.
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

u32 PartyCliGetHenchmanCount(u32 party) {
    const Party* p = Find(party);
    return p ? (u32)p->henchmen.size() : 0;
}

const Henchman* PartyCliGetHenchman(u32 party, u32 index) {
    const Party* p = Find(party);
    return p ? At(p->henchmen, index) : nullptr;
}

bool PartyCliFindHenchman(u32 party, u32 agentId, u32* index) {
    const Party* p = Find(party);
    for (u32 i = 0; p && i < p->henchmen.size(); ++i) {
        if (p->henchmen[i].agentId == agentId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

u32 PartyCliGetHeroCount(u32 party) {
    const Party* p = Find(party);
    return p ? (u32)p->heroes.size() : 0;
}

const Hero* PartyCliGetHero(u32 party, u32 index) {
    const Party* p = Find(party);
    return p ? At(p->heroes, index) : nullptr;
}

bool PartyCliFindHero(u32 party, u32 agentId, u32* owner) {
    const Party* p = Find(party);
    for (u32 i = 0; p && i < p->heroes.size(); ++i) {
        if (p->heroes[i].agentId == agentId) {
            // Unlike the player and henchman searches, this one hands back the hero's owner id,
            // not its position.
            if (owner)
                *owner = p->heroes[i].ownerId;
            return true;
        }
    }
    return false;
}

u32 PartyCliGetAttachedCount(u32 party) {
    const Party* p = Find(party);
    return p ? (u32)p->attached.size() : 0;
}

const u32* PartyCliGetAttached(u32 party, u32 index) {
    const Party* p = Find(party);
    return p ? At(p->attached, index) : nullptr;
}

const Member* PartyCliGetMember(u32 party, u32 index) {
    Party* p = Find(party);
    if (!p)
        return nullptr;
    // Members are rebuilt on reading, so several changes in a row cost one rebuild.
    RebuildMembers(p);
    return At(p->members, index);
}

const Member* PartyCliFindMemberByAgent(u32 party, u32 agentId) {
    Party* p = Find(party);
    if (!p)
        return nullptr;
    RebuildMembers(p);
    return FindMember(p->byAgent, p, agentId);
}

const Member* PartyCliFindMemberByPlayer(u32 party, u32 playerId) {
    Party* p = Find(party);
    if (!p)
        return nullptr;
    RebuildMembers(p);
    return FindMember(p->byPlayer, p, playerId);
}

u32 PartyCliGetPartyValue(u32 party) {
    const Party* p = Find(party);
    return p ? p->value : 0;
}

u32 PartyCliGetPlayerFlag1(u32 party, u32 playerId) {
    const Party* p = Find(party);
    if (!p)
        return 1;
    u32 index = 0;
    if (!PartyCliFindPlayer(party, playerId, &index)) {
        LogMsg(2, "Party: player %u is not in party %u", playerId, party);
        return 0;
    }
    return (p->players[index].state & PARTY_PLAYER_BIT1) ? 1 : 0;
}

const Player* PartyCliGetRecentPlayer(u32 n) {
    const Context* c = Ctx();
    if (n >= c->valueStack.size())
        return nullptr;
    u32 index = 0;
    // The newest player is at the back: in a stack of 4, 9, 2, n = 0 gives player 2 and n = 1
    // gives player 9. The size test above keeps the subtraction from wrapping.
    if (!PartyCliFindPlayer(0, c->valueStack[c->valueStack.size() - 1 - n], &index))
        return nullptr;
    return &c->own->players[index];
}

void PartyCliGetIncomingInvites(std::vector<u32>* ids) {
    const Context* c = Ctx();
    // Appends to the caller's vector without clearing it.
    ids->insert(ids->end(), c->incoming.begin(), c->incoming.end());
}

void PartyCliGetOutgoingInvites(std::vector<u32>* ids) {
    const Context* c = Ctx();
    ids->insert(ids->end(), c->outgoing.begin(), c->outgoing.end());
}

bool PartyCliIsInvitedPlayer(u32 playerId) {
    // The outgoing list holds party ids, so the player is looked for among the players of each
    // invited party.
    for (u32 id : Ctx()->outgoing) {
        if (PartyCliFindPlayer(id, playerId, nullptr))
            return true;
    }
    return false;
}

const Battle* PartyCliGetBattle(u32 slot) {
    const Context* c = Ctx();
    return slot < c->battles.size() ? c->battles[slot].get() : nullptr;
}

const Battle* PartyCliEnumBattles(u32* position) {
    const Context* c = Ctx();
    while (*position < c->battles.size()) {
        // The position moves on before the slot is tested, so skipped slots are not visited again.
        // If slot 0 is empty, slot 1 hidden and slot 2 shown, a call from 0 returns slot 2 and
        // leaves the position at 3.
        const Battle* b = c->battles[(*position)++].get();
        if (b && Shown(*b))
            return b;
    }
    return nullptr;
}

u32 PartyCliGetFlags() {
    return Ctx()->flags;
}

bool PartyCliIsFlag4() {
    return Ctx()->flags & PARTY_FLAG_4;
}

bool PartyCliIsFlag6() {
    // The number in the getter's name is the bit's position: bit 6 is 0x40, PARTY_FLAG_ENTERED.
    return Ctx()->flags & PARTY_FLAG_ENTERED;
}

bool PartyCliIsFlag7() {
    return Ctx()->flags & PARTY_FLAG_LEADER;
}

bool PartyCliIsFlag8() {
    return Ctx()->flags & PARTY_FLAG_8;
}

bool PartyCliIsMembershipLocked() {
    return Ctx()->lockCount != 0;
}

bool PartyCliHasMode() {
    return Ctx()->mode != 0;
}

bool PartyCliIsModeBusy() {
    const Context* c = Ctx();
    return c->mode == 3 || (c->value1bc & 1);
}

const Listing* PartyCliGetListing() {
    const Context* c = Ctx();
    // Arrival is tracked by this bit and not by the contents, so a listing that arrived with no
    // entries is still returned.
    return (c->contextFlags & 1) ? &c->listing : nullptr;
}

// ---- Client-side changes ----

void PartyCliSetPlayerValue(u32 playerId, u32 value) {
    Context* c = Ctx();
    u32 index = 0;
    // Values are kept only for players of the own party; others are ignored.
    if (!PartyCliFindPlayer(0, playerId, &index))
        return;
    Player& player = c->own->players[index];
    // Must be read before the erase below, which may remove this very entry.
    const bool wasNewest = !c->valueStack.empty() && c->valueStack.back() == playerId;
    // A player is on the stack only while its value is non-zero. Erasing the old entry before the
    // push keeps each player there once and moves a changed one to the newest place.
    if (player.value)
        std::erase(c->valueStack, playerId);
    player.value = value;
    if (value) {
        c->valueStack.push_back(playerId);
        Broadcast(UI_MSG_PARTY_PLAYER_VALUE, {playerId, value});
        return;
    }
    if (wasNewest && !c->valueStack.empty()) {
        // When the newest value is cleared, the one below takes over: with a stack of 4, 9,
        // setting player 9 to 0 broadcasts player 4 and its value. This relies on the stack naming
        // only players of the own party, which PruneValueStack restores.
        const Player* newest = PartyCliGetRecentPlayer(0);
        Broadcast(UI_MSG_PARTY_PLAYER_VALUE, {newest->playerId, newest->value});
        return;
    }
    Broadcast(UI_MSG_PARTY_PLAYER_VALUE, {0, 0});
}

void PartyCliAttachAgent(u32 party, u32 agentId) {
    Context* c = Ctx();
    // The limit also bounds the resize below to 65536 slots.
    if (party > PARTY_MAX_ID) {
        LogMsg(2, "Party: agent %u attached to party %u, past the party ids", agentId, party);
        return;
    }
    Party* p = Find(party);
    if (!p && !party)
        return;  // no own party to attach to
    if (!p) {
        // A party not stored yet is created with just its id. For id 7 and a vector of 3, the size
        // becomes 8 and slots 3 to 6 stay null, which readers of the vector must expect.
        if (c->parties.size() <= party)
            c->parties.resize(party + 1);
        c->parties[party] = std::make_unique<Party>();
        p = c->parties[party].get();
        p->partyId = party;
    }
    // Attaching an agent a second time changes nothing and sends no message.
    if (std::find(p->attached.begin(), p->attached.end(), agentId) == p->attached.end()) {
        p->attached.push_back(agentId);
        p->membersDirty = true;
        // The message carries the address of the stored element, which the next change to the list
        // can invalidate, so a receiver should copy the id.
        const u32* stored = &p->attached.back();
        Broadcast(UI_MSG_PARTY_ATTACHED_ADDED, {Report(p), (uintptr_t)stored});
        RefreshAgent(agentId);
    }
}

void PartyCliDetachAgent(u32 party, u32 agentId) {
    if (Party* p = Find(party)) {
        auto it = std::find(p->attached.begin(), p->attached.end(), agentId);
        if (it != p->attached.end()) {
            p->attached.erase(it);
            p->membersDirty = true;
            // Sends the agent id itself, as the stored element is already gone.
            Broadcast(UI_MSG_PARTY_ATTACHED_REMOVED, {Report(p), agentId});
        }
    }
    // Runs even when the party or the agent was not found.
    RefreshAgent(agentId);
}

void PartyCliReset() {
    Context* c = Ctx();
    // The search has to be moved out before the context is overwritten, or its index and sets
    // would be lost with the rest. The assignment frees the parties through their owning pointers,
    // and no UI message is sent from here.
    Search search = std::move(c->search);
    *c = Context{};
    // The own index and the two sets stay until the server names a new own entry.
    c->search.ownIndex = search.ownIndex;
    c->search.outgoing = std::move(search.outgoing);
    c->search.incoming = std::move(search.incoming);
}

void PartySetModuleProcs(const PartyModuleProcs* procs) {
    // Starting from the defaults means that nothing from an earlier call survives; passing null
    // simply restores them. Null members keep their default, so users of Procs() can call any
    // member without a test.
    s_procs = s_defaults;
    if (!procs)
        return;
#define TAKE(m)   \
    if (procs->m) \
        s_procs.m = procs->m;
    TAKE(missionGetMapId)
    TAKE(missionFindTournament)
    TAKE(missionRefreshTournaments)
    TAKE(playerGetAgent)
    TAKE(avRefreshAgent)
    TAKE(avRefreshAllCharacters)
#undef TAKE
}

// Stops at the first broken rule and describes it in fault, which must not be null; the party
// checks leave it unwritten when they pass.
bool PartyCliCheckInvariants(std::string* fault) {
    const Context* c = Ctx();
    auto fail = [fault](const char* what) {
        *fault = what;
        return false;
    };
    for (u32 id = 0; id < c->parties.size(); ++id) {
        const Party* p = c->parties[id].get();
        // Empty slots are allowed, since the vector is indexed by id and has gaps.
        if (p && p->partyId != id)
            return fail("a party stored under another id");
    }
    // The own pointer does not own its party, so it must refer to the very object the vector holds
    // under that id.
    if (c->own && (c->own->partyId >= c->parties.size() || c->parties[c->own->partyId].get() != c->own))
        return fail("the own party is not stored under its id");
    if (c->battles.size() > 256)
        return fail("battle slots past 8 bits");
    for (u32 slot = 0; slot < c->battles.size(); ++slot) {
        if (c->battles[slot] && c->battles[slot]->slot != slot)
            return fail("a battle stored under another slot");
    }
    // Checks from the lists to the parties: every listed id must name a stored party marked with
    // that list's kind.
    for (const auto* list : {&c->incoming, &c->outgoing}) {
        const u32 kind = list == &c->incoming ? LIST_INCOMING : LIST_OUTGOING;
        for (u32 id : *list) {
            const Party* p = id < c->parties.size() ? c->parties[id].get() : nullptr;
            if (!p || p->list != kind)
                return fail("an invitation list names a party not linked into it");
        }
    }
    // Checks the other direction by counting: three linked parties against one incoming and one
    // outgoing entry is 3 against 2, so one is missing from its list. An id listed twice upsets
    // the count as well.
    u32 linked = 0;
    for (const auto& p : c->parties)
        linked += p && p->list != LIST_NONE;
    if (linked != c->incoming.size() + c->outgoing.size())
        return fail("a linked party missing from its list");
    // The same rule that PruneValueStack enforces.
    for (u32 playerId : c->valueStack) {
        u32 index = 0;
        if (!c->own || !PartyCliFindPlayer(0, playerId, &index) || !c->own->players[index].value)
            return fail("the player-value stack names a player without a value");
    }
    if (c->building && c->building->list != LIST_NONE)
        return fail("the party being built is linked");
    return SearchCheckInvariants(fault);
}
