// What chat, the comm client, the friend list and the guild client need of modules built apart
// from them: the character client's player names, the party, the trade partner, the mission
// client's own player, and the whisper sound. The program fills the table at start-up
// (Kx/Main/MainWireClients.cpp); a member left null gives the answer written beside it. Tests give
// their fakes through it.
#pragma once

#include "Base/Rtl/Types.h"

struct ChatModuleProcs {
    // The coded name of a player id (numbers of chat lines become names); null: none.
    const char16_t* (*playerGetName)(u32 playerId);
    // The player id of a character name; 0: none.
    u32 (*playerFindByName)(const char16_t* name);
    // The shown name of a player id (it may carry a note after the name); null: none.
    const char16_t* (*playerGetText)(u32 playerId);
    // Whether the player is in the party (0 = the own party); false.
    bool (*partyFindPlayer)(u32 party, u32 playerId);
    // The party's players (0 = the own party); 0.
    u32 (*partyGetPlayerCount)(u32 party);
    // The index-th player of the party: its id and flags byte; false.
    bool (*partyGetPlayer)(u32 party, u32 index, u32* playerId, u8* flags);
    // Whether the name is the current trade partner's; false.
    bool (*tradeIsPartner)(const char16_t* name);
    // The local player's id; 0.
    u32 (*missionGetPlayerId)();
    // The own character's name; the empty text.
    const char16_t* (*missionGetCharName)();
    // The own character's name in the guild, null when none; null.
    const char16_t* (*guildGetOwnName)();
    // The own guild's next member at or after *index (*index past it) and whether it is online;
    // null at the end; null.
    const char16_t* (*guildEnumMembers)(u32* index, bool* online);
    // Logs in again through the portal (a chat result asks for it); nothing.
    void (*loginAgain)();
    // Plays a sound of the archive by its path and flags; nothing.
    void (*sndPlay)(const char16_t* path, u32 flags);
};

// Null members take the answer written above; a null table restores every one.
void ChatSetModuleProcs(const ChatModuleProcs* procs);
const ChatModuleProcs& ChatModules();
