// The character client's server-message handlers, gathered by family into one list.
#pragma once

#include <vector>

#include "Net/Proto/Proto.h"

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
void RemoveAgentHeroes(u32 agent);
// An agent leaves the feature states (skills, buffs, attributes, professions).
void RemoveAgentSkills(u32 agent);
void RemoveAgentBuffs(u32 agent);
void RemoveAgentAttribs(u32 agent);
// The messages whose handlers are not built yet: each is logged and left.
MsgHandler PendingHandler();

}  // namespace CharClient
