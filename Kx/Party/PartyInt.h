// The party client's context and what its parts share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Kx/Party/Party.h"

namespace PartyClient {

enum : u32 {
    LIST_NONE = 0,
    LIST_INCOMING = 1,
    LIST_OUTGOING = 2,
};

struct Party {
    u32 partyId = 0;
    std::vector<Player> players;
    std::vector<Henchman> henchmen;
    std::vector<Hero> heroes;
    std::vector<u32> attached;
    // Derived from the four lists above when membersDirty is set.
    std::vector<Member> members;
    std::vector<std::pair<u32, u32>> byAgent;   // {agent id, member index}, sorted by agent id
    std::vector<std::pair<u32, u32>> byPlayer;  // {player id, member index}, sorted by player id
    bool membersDirty = true;
    u32 value = 0;
    u32 list = LIST_NONE;  // the invitation list the party is linked into
};

// A bit set of 32-bit words; a word past the array reads as 0.
using BitSet = std::vector<u32>;

struct Search {
    u32 ownIndex = 0;
    BitSet outgoing;
    BitSet incoming;
    std::vector<std::unique_ptr<SearchEntry>> entries;  // by index
};

struct Context {
    u32 contextFlags = 0;  // 1: the party listing has arrived
    // The party state.
    std::vector<std::unique_ptr<Battle>> battles;  // by slot
    u32 flags = 0;                                 // PARTY_FLAG_*
    u32 value1bc = 0;                              // server message 0x1bc
    std::vector<u32> incoming;                     // party ids, in the order linked
    std::vector<u32> outgoing;
    u32 lockCount = 0;                            // the membership lock
    std::vector<std::unique_ptr<Party>> parties;  // by id
    std::unique_ptr<Party> building;              // the party a burst of messages builds
    Party* own = nullptr;
    u32 mode = 0;  // server message 0x1d8
    // Player ids of the own party's players with a non-zero value, oldest first.
    std::vector<u32> valueStack;
    Listing listing = {};
    Search search;
};

Context* Ctx();
const PartyModuleProcs& Procs();
// The party of an index (0: the own party), or null.
Party* Find(u32 index);
// The index a UI payload reports for a party (0 for the own party).
uintptr_t Report(const Party* party);
void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
// Sends a request on the game connection (logged and dropped without one).
void Send(std::initializer_list<uintptr_t> slots);
// Members rebuilt when dirty.
void RebuildMembers(Party* party);
// The player-value stack keeps only the own party's players with a non-zero value.
void PruneValueStack();
// The membership lock: taken, and released (false, nothing changed, at a count of 0).
void LockTake();
bool LockRelease();
// Refreshes: one agent's view, a player's agent's view, every character's view.
void RefreshAgent(u32 agentId);
void RefreshPlayer(u32 playerId);
void RefreshAll();
// A result code's refusal: its text to the chat and UI_MSG_PARTY_RESULT (the join requests'
// UI_MSG_PARTY_BATTLE_RESULT instead, their pending bit cleared).
u32 Refuse(u32 code);
u32 RefuseJoin(u32 code);
// The search's handlers (0x1da..0x1e0).
u32 OnSearchAsked(const void* msg, void*);
u32 OnSearchAskEnded(const void* msg, void*);
u32 OnSearchEntry(const void* msg, void*);
u32 OnSearchOwnIndex(const void* msg, void*);
u32 OnSearchRemoved(const void* msg, void*);
u32 OnSearchPosition(const void* msg, void*);
u32 OnSearchValues(const void* msg, void*);
bool SearchCheckInvariants(std::string* fault);

}  // namespace PartyClient
