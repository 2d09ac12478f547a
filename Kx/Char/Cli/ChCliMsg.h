// The character client's server-message handlers, gathered by family into one list.
#pragma once

#include <vector>

#include "Kx/Char/Cli/ChCli.h"
#include "Net/Proto/Proto.h"

class CMsgReader;

namespace CharClient {

struct HandlerList {
    std::vector<ProtoHandler> rows;
    void Add(u32 id, MsgHandler handler) { rows.push_back({id, handler}); }
};

void AddQuestHandlers(HandlerList* list);
void AddAccumHandlers(HandlerList* list);
void AddStatHandlers(HandlerList* list);
void AddPlayerHandlers(HandlerList* list);
void AddSkillHandlers(HandlerList* list);
void AddBuffHandlers(HandlerList* list);
void AddAttribHandlers(HandlerList* list);
void AddCharHandlers(HandlerList* list);
void AddServerHandlers(HandlerList* list);
void AddHeroHandlers(HandlerList* list);
void AddScoreHandlers(HandlerList* list);
void AddObserverHandlers(HandlerList* list);
void AddInteractHandlers(HandlerList* list);
void AddValueHandlers(HandlerList* list);
void AddChatHandlers(HandlerList* list);
void AddViewHandlers(HandlerList* list);
void AddPrefHandlers(HandlerList* list);
// Typed value 37: the level of the agent's active hero; false when it is none.
bool SetHeroLevel(u32 agent, u32 level);
void RemoveAgentHeroes(u32 agent);
// An agent leaves the feature states (skills, buffs, attributes, professions).
void RemoveAgentSkills(u32 agent);
void RemoveAgentBuffs(u32 agent);
void RemoveAgentAttribs(u32 agent);
// A location field (x, y as float bits, then the plane), unchecked.
CharCliLocation ReadLocation(CMsgReader& r);

}  // namespace CharClient
