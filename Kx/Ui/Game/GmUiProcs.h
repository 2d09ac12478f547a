// What the game UI's entry points and windows reach across modules: the sub-contexts that live
// with the game-UI context, the mapping of the auto-tournament party list's sort preference,
// the skill text builder, and what the character, party and mission clients and the agent
// views know of players, the party and the maps. The program fills the table at start
// (Kx/Main/MainWire.cpp); a member left null gives the answer written beside it, that of an
// empty module. Tests give their fakes and record the calls through the same table.
//
// Each issue that builds a game window adds the members its window reaches across modules here,
// one group per neighbour, with the empty module's answer.
#pragma once

#include "Base/Rtl/Types.h"

struct GmUiProcs {
    // The sub-contexts created, reset and destroyed with the game-UI context (GmContext), in
    // that order: auto-tournament, guild transaction, help guide, observe mode, person notices;
    // the skill list context is only reset. Nothing.
    void (*atnContextCreate)();
    void (*atnContextReset)();
    void (*atnContextDestroy)();
    void (*guildContextCreate)();
    void (*guildContextReset)();
    void (*guildContextDestroy)();
    void (*helpGuideCreate)();
    void (*helpGuideReset)();
    void (*helpGuideDestroy)();
    void (*observeContextCreate)();
    void (*observeContextReset)();
    void (*observeContextDestroy)();
    void (*personContextCreate)();
    void (*personContextReset)();
    void (*personContextDestroy)();
    void (*skillListContextReset)();
    // The auto-tournament party list's mapping of the preference AutoTournPartySort: rows of
    // {value used by the UI, value stored}. The preferences' fixed rows {1, 0}, {0, 1}
    // (PrefFixedMapping): the preferences require a table for every mapped preference.
    void (*atnPartySortMapping)(const u32 (**table)[2], u32* count);
    // The skill text builder: a skill's coded description built from the parts in the mask,
    // concise or full. Null (no text).
    const char16_t* (*skillBuildDescription)(u32 skill, u32 partMask, bool concise);
    // Character client: the controlled character's agent, a player's character agent, the map
    // bit pairs (2 x first set + second set; A by map id from the first pair of account bit
    // sets, B from the other), and the unlock bit set (its words). 0, none.
    u32 (*charGetControlledAgent)();
    u32 (*charPlayerGetAgent)(u32 playerId);
    u32 (*charGetMapBitsA)(u32 bit);
    u32 (*charGetMapBitsB)(u32 bit);
    const u32* (*charGetUnlockBits)(u32* words);
    // Party client: the own party's id, and whether a party holds a player, a henchman agent or
    // a hero agent (the index or owner goes out). 0, false.
    u32 (*partyGetId)();
    bool (*partyFindPlayer)(u32 party, u32 playerId, u32* index);
    bool (*partyFindHenchman)(u32 party, u32 agentId, u32* index);
    bool (*partyFindHero)(u32 party, u32 agentId, u32* owner);
    // Agent views: the player whose character the agent is, and the character's status bits
    // (0x10 dead). 0 (no player, alive).
    u32 (*avCharGetPlayerId)(u32 agent);
    u32 (*avCharGetStatus)(u32 agent);
    // Mission client: whether the player only observes the match, and the player's own id.
    // False, 0.
    bool (*missionIsObserver)();
    u32 (*missionGetPlayerId)();
};

// Null members take the answer written above; a null table restores every one.
void GmSetUiProcs(const GmUiProcs* procs);
const GmUiProcs& GmProcs();
