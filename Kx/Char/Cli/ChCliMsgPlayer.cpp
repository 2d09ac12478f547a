// Players and monster classes of the current map, the agents' names and the agent marks; the
// player queries. Player ids and monster classes past the deployment's limit are refused, so
// that no server value makes the tables grow past it.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Services/Deploy.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

constexpr u32 TEXT_PLAYER_DISPLAY_NAME = 2729;
// Message 0x58 sets this bit in desc[4], and 0x59 tests it to learn whether the leaving player has
// an agent to remove.
constexpr u32 PLAYER_FLAG_HAS_AGENT = 8;

// Makes the player's entry if needed: id 9 in a table of 4 grows it to 10. Growth can move the
// whole table, so Player pointers and record pointers taken earlier must not be used after a call.
// Null means the id is at or past the limit.
Player* GrowPlayer(u32 id) {
    if (id >= MaxPlayers())
        return nullptr;
    std::vector<Player>& players = Ctx()->players;
    if (id >= players.size())
        players.resize(id + 1);
    return &players[id];
}

// Looks up without growing; null for an id the table does not reach.
Player* FindPlayer(u32 id) {
    std::vector<Player>& players = Ctx()->players;
    return id < players.size() ? &players[id] : nullptr;
}

// The display name carries the name as a literal, which holds no control characters: the
// server's name is shown without them.
void SetNames(Player* p, std::u16string name) {
    // Only the display name is filtered. The name itself is kept as received, and
    // CharCliPlayerFindByName compares against that one.
    std::u16string shown;
    for (char16_t c : name)
        if (c >= STRING_CHAR_FIRST)
            shown.push_back(c);
    const char16_t* display = TextEncode(TEXT_PLAYER_DISPLAY_NAME, TEXT_PARAM_LITERAL1, shown.c_str(), 0u);
    p->displayName = display ? display : u"";
    p->name = std::move(name);
}

// Replaces a monster class whole, its composite ids included, so 0x56 has to come after 0x55 for
// its ids to last.
u32 Recv55(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MaxPlayers())
        return Drop(0x55, "monster class past the limit");
    Context* c = Ctx();
    if (index >= c->monsterClasses.size())
        c->monsterClasses.resize(index + 1);
    MonsterClass& m = c->monsterClasses[index];
    // Seven message words fill eight slots: slot 6 is not in the message and is set to 0, and the
    // seventh word goes to slot 7.
    for (u32 i = 0; i < 5; ++i)
        m.desc[i] = r.U32();
    m.desc[5] = r.U32();
    m.desc[6] = 0;
    m.desc[7] = r.U32();
    m.name = TextOf(r.RawText(8), 8);
    m.composites.clear();
    return 1;
}

u32 Recv56(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    u32 count;
    const u8* ids = r.Var(MONSTER_COMPOSITE_MAX_DWORDS * 4, &count);
    Context* c = Ctx();
    if (index >= MaxPlayers())
        return Drop(0x56, "monster class past the limit");
    // A list that is too long is refused whole, not cut, and the class keeps the ids it had. A
    // count of 0 is valid and empties the list.
    if (count > MONSTER_COMPOSITE_MAX_DWORDS)
        return Drop(0x56, "too many composite ids");
    if (index >= c->monsterClasses.size())
        c->monsterClasses.resize(index + 1);
    std::vector<u32>& list = c->monsterClasses[index].composites;
    list.resize(count);
    for (u32 i = 0; i < count; ++i)
        list[i] = Word(ids + 4 * i);
    return 1;
}

// Enters a player without an agent. The zeroed record also clears the agent flag, so a later 0x59
// removes no agent for this player. Links, leader and value are left alone.
u32 Recv57(const void* msg, void*) {
    CMsgReader r(msg);
    Player* p = GrowPlayer(r.U32());
    if (!p)
        return Drop(0x57, "player past the limit");
    p->agent = 0;
    memset(p->desc, 0, sizeof(p->desc));
    SetNames(p, TextOf(r.RawText(32), 32));
    return 1;
}

u32 Recv58(const void* msg, void*) {
    CMsgReader r(msg);
    Player* p = GrowPlayer(r.U32());
    if (!p)
        return Drop(0x58, "player past the limit");
    p->agent = r.U32();
    const u32 appearance = r.U32();
    const u32 byte = r.U32();
    const u32 flags = r.U32();
    r.U32();  // not used
    // Slot 4 has the agent flag added to the server's flags, so flags of 1 are stored as 9. Slot 5
    // is unpacked from the same appearance word that slot 3 holds whole.
    const u32 desc[8] = {0, 0, 0, appearance, flags | PLAYER_FLAG_HAS_AGENT, CharDataAppearanceUnpack(3, appearance),
                         byte, 0};
    memcpy(p->desc, desc, sizeof(desc));
    SetNames(p, TextOf(r.RawText(32), 32));
    return 1;
}

// An agent leaves: its link, its values and its mark.
void RemoveAgent(u32 agent) {
    Context* c = Ctx();
    // The links are sorted by agent, and lower_bound gives the first one not below the key. With
    // links for 3, 7 and 9, agent 5 lands on 7, hence the equality test before erasing.
    auto link = std::lower_bound(c->agentLinks.begin(), c->agentLinks.end(), agent,
                                 [](const AgentLink& l, u32 key) { return l.agent < key; });
    if (link != c->agentLinks.end() && link->agent == agent)
        c->agentLinks.erase(link);
    Show(ViewProcs().charDataReset, agent);
    // Values are indexed by agent id, so the entry is reset in place; erasing it would shift the
    // values of the agents after it.
    if (agent < c->agentValues.size())
        c->agentValues[agent] = AgentValues{};
    auto mark = std::lower_bound(c->agentMarks.begin(), c->agentMarks.end(), agent);
    if (mark != c->agentMarks.end() && *mark == agent) {
        c->agentMarks.erase(mark);
        Broadcast(UI_MSG_AGENT_MARK_REMOVED, {agent});
    }
}

// A player that is not in the table is no error here: the message is taken without a drop.
u32 Recv59(const void* msg, void*) {
    CMsgReader r(msg);
    Player* p = FindPlayer(r.U32());
    if (!p)
        return 1;
    if (p->desc[4] & PLAYER_FLAG_HAS_AGENT)
        RemoveAgent(p->agent);
    // Both names survive the reset, so a text that mentions the player can still be resolved after
    // the player has left. All other fields take the values of a new Player.
    Player cleared;
    cleared.displayName = std::move(p->displayName);
    cleared.name = std::move(p->name);
    *p = std::move(cleared);
    return 1;
}

// Removes an agent by its own id and leaves the player records untouched.
u32 Recv3D(const void* msg, void*) {
    CMsgReader r(msg);
    RemoveAgent(r.U32());
    return 1;
}

u32 Recv70(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    Context* c = Ctx();
    auto it = std::lower_bound(c->agentMarks.begin(), c->agentMarks.end(), agent);
    // A mark that is already present is not inserted again, and the cap does not apply to it, but
    // the broadcast below goes out either way. Inserting at the lower bound keeps the marks sorted
    // for RemoveAgent's search.
    if (it == c->agentMarks.end() || *it != agent) {
        if (c->agentMarks.size() >= MaxAccumWords())
            return Drop(0x70, "agent marks at their cap");
        c->agentMarks.insert(it, agent);
    }
    Broadcast(UI_MSG_AGENT_MARK_ADDED, {agent});
    return 1;
}

u32 RecvAF(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 value = r.U32();
    Player* p = GrowPlayer(id);
    if (!p)
        return Drop(0xaf, "player past the limit");
    p->linkOwner = id;
    p->linkValue = value;
    // The loop runs over a copy because a receiver may call back into the player queries, and
    // CharCliPlayerGetRecord can grow the table and move the original list.
    const std::vector<u32> links = p->links;
    for (u32 linked : links)
        BroadcastValue(UI_MSG_PLAYER_LINK_CHANGED, linked);
    return 1;
}

// Moves a player from its old leader's list to the new one's. Both ids must be within the limit
// before any link is changed.
u32 RecvB0(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 leader = r.U32();
    Player* p = GrowPlayer(id);
    if (!p || !GrowPlayer(leader))
        return Drop(0xb0, "player past the limit");
    // Growing the table for the leader may have moved it, for instance with player 3 and leader 40
    // in a table of 10, so the first pointer is looked up again.
    p = FindPlayer(id);
    // Stopping here for an unchanged leader keeps the id from being listed twice.
    if (p->leader == leader)
        return 1;
    if (p->leader) {
        std::vector<u32>& old = FindPlayer(p->leader)->links;
        auto it = std::find(old.begin(), old.end(), id);
        // The last id takes the place of the removed one, so the order of links is not kept:
        // removing 4 from {4, 7, 9} leaves {9, 7}.
        if (it != old.end()) {
            *it = old.back();
            old.pop_back();
        }
    }
    p->leader = leader;
    std::vector<u32>& links = FindPlayer(leader)->links;
    if (links.size() >= MaxAccumWords())
        return Drop(0xb0, "player links at their cap");
    links.push_back(id);
    BroadcastValue(UI_MSG_PLAYER_LINK_CHANGED, id);
    return 1;
}

u32 RecvF3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 value = r.U32();
    Player* p = GrowPlayer(id);
    if (!p)
        return Drop(0xf3, "player past the limit");
    // Stored before the broadcast, so a receiver that asks CharCliPlayerGetValue gets the new
    // value.
    p->value = value;
    Broadcast(UI_MSG_PLAYER_VALUE_CHANGED, {id, value});
    return 1;
}

u32 Recv99(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const u32 value = r.U32();
    // The limit is inclusive: an agent equal to agent.maxId is accepted and the table then has one
    // entry more than that number. The player limit, in contrast, is exclusive.
    if (agent > DeployGetU32("agent.maxId"))
        return Drop(0x99, "agent past the limit");
    Context* c = Ctx();
    if (agent >= c->agentValues.size())
        c->agentValues.resize(agent + 1);
    c->agentValues[agent].extra = value;
    return 1;
}

// The name is stored whether or not the agent has a link, but the change is broadcast only for a
// linked agent.
u32 Recv9A(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    std::u16string name = TextOf(r.RawText(32), 32);
    if (agent > DeployGetU32("agent.maxId"))
        return Drop(0x9a, "agent past the limit");
    Context* c = Ctx();
    if (agent >= c->agentValues.size())
        c->agentValues.resize(agent + 1);
    std::u16string& stored = c->agentValues[agent].name;
    // Must be worked out before the move below overwrites the stored name. An empty stored name
    // counts as different, even when the new one is empty too.
    const bool differs = stored.empty() || stored != name;
    stored = std::move(name);
    // The search relies on the links being sorted by agent. The comparison looks at the agent
    // alone, so the two zeros in the probe do not matter.
    const bool linked = std::binary_search(c->agentLinks.begin(), c->agentLinks.end(), AgentLink{agent, 0, 0},
                                           [](const AgentLink& a, const AgentLink& b) { return a.agent < b.agent; });
    if (linked && differs)
        Broadcast(UI_MSG_AGENT_NAME_CHANGED, {agent, (uintptr_t)stored.c_str()});
    return 1;
}

// The first link of an agent wins: a repeated message leaves it as it is until RemoveAgent erases
// it.
u32 RecvA9(const void* msg, void*) {
    CMsgReader r(msg);
    // Braces fix the evaluation order from left to right, so the three words are read as they
    // stand in the message. Plain call arguments would not guarantee that.
    const AgentLink link{r.U32(), r.U32(), r.U32()};
    Context* c = Ctx();
    auto it = std::lower_bound(c->agentLinks.begin(), c->agentLinks.end(), link.agent,
                               [](const AgentLink& l, u32 key) { return l.agent < key; });
    if (it != c->agentLinks.end() && it->agent == link.agent)
        return 1;
    if (c->agentLinks.size() >= MaxAccumWords())
        return Drop(0xa9, "agent links at their cap");
    // Inserting at the lower bound keeps the order that the searches in RemoveAgent and Recv9A
    // depend on.
    c->agentLinks.insert(it, link);
    return 1;
}

}  // namespace

void AddPlayerHandlers(HandlerList* list) {
    list->Add(0x3d, Recv3D);
    list->Add(0x55, Recv55);
    list->Add(0x56, Recv56);
    list->Add(0x57, Recv57);
    list->Add(0x58, Recv58);
    list->Add(0x59, Recv59);
    list->Add(0x70, Recv70);
    list->Add(0x99, Recv99);
    list->Add(0x9a, Recv9A);
    list->Add(0xa9, RecvA9);
    list->Add(0xaf, RecvAF);
    list->Add(0xb0, RecvB0);
    list->Add(0xf3, RecvF3);
}

}  // namespace CharClient

using namespace CharClient;

// Returns the lowest id whose received name matches exactly. The scan starts at 1 because 0 is the
// answer for no match. The name must not be null.
u32 CharCliPlayerFindByName(const char16_t* name) {
    const std::vector<Player>& players = Ctx()->players;
    for (u32 i = 1; i < players.size(); ++i) {
        if (players[i].name == name)
            return i;
    }
    return 0;
}

u32 CharCliPlayerGetAgent(u32 playerId) {
    const Player* p = FindPlayer(playerId);
    return p ? p->agent : 0;
}

// For the mission's own player the controlled name takes precedence, if one is set; others get
// their display name. Line passes this function on to turn player numbers into names. The pointer
// refers to stored text and ends with the next change of that name or growth of the table.
const char16_t* CharCliPlayerGetName(u32 playerId) {
    const Context* c = Ctx();
    if (Procs().missionGetPlayerId && playerId && playerId == Procs().missionGetPlayerId() && c->hasControlledName)
        return c->controlledName.c_str();
    const Player* p = FindPlayer(playerId);
    return p ? p->displayName.c_str() : nullptr;
}

// Gives the name as received, with any control characters still in it, unlike
// CharCliPlayerGetName.
const char16_t* CharCliPlayerGetText(u32 playerId) {
    const Player* p = FindPlayer(playerId);
    return p ? p->name.c_str() : nullptr;
}

u32 CharCliPlayerGetValue(u32 playerId) {
    const Player* p = FindPlayer(playerId);
    return p ? p->value : 0;
}

// Grows the table, so an id within the limit that was not seen before yields a new player's
// record; null is left for ids past the limit.
const u32* CharCliPlayerGetRecord(u32 playerId) {
    const Player* p = GrowPlayer(playerId);
    return p ? p->desc : nullptr;
}

// The list returned is that of the player's leader, not the player's own. It points into the
// leader's links without copying them, so it must be used before the next link change or table
// growth.
bool CharCliPlayerGetLinkList(u32 playerId, CharCliPlayerLinks* out) {
    const Player* p = GrowPlayer(playerId);
    const Player* leader = p ? FindPlayer(p->leader) : nullptr;
    if (!leader) {
        *out = {};
        return false;
    }
    *out = {leader->linkOwner, leader->linkValue, leader->links.data(), (u32)leader->links.size()};
    return true;
}

const u32* CharCliCharGetRecord(u32 charId) {
    // The class bits choose the table and the remaining bits are the index in it. Neither table
    // grows here, so an unknown index gives null.
    const u32 index = charId & ~CHAR_CLASS_BASE_MASK;
    Context* c = Ctx();
    switch (charId & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE:
            return index < c->monsterClasses.size() ? c->monsterClasses[index].desc : nullptr;
        case CHAR_CLASS_PLAYER_BASE:
            return index < c->players.size() ? c->players[index].desc : nullptr;
        default:
            return nullptr;
    }
}

const char16_t* CharCliMonsterClassGetName(u32 index) {
    const Context* c = Ctx();
    return index < c->monsterClasses.size() ? c->monsterClasses[index].name.c_str() : nullptr;
}

// An unknown class gives 0 and a null pointer. A known class without composites also gives 0, so
// the count alone does not tell the two apart.
u32 CharCliMonsterClassGetComposites(u32 index, const u32** ids) {
    const Context* c = Ctx();
    if (index >= c->monsterClasses.size()) {
        *ids = nullptr;
        return 0;
    }
    *ids = c->monsterClasses[index].composites.data();
    return (u32)c->monsterClasses[index].composites.size();
}
