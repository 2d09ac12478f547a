// The hero commander slots: which of the seven agent commander dialogs belongs to which of the
// player's heroes, kept stable while heroes join and leave the own party, with each hero's place
// among the player's own heroes (the number in its commander's title). The records live in the
// game UI context (GmContext::heroCommanders, sorted by hero id, and heroCommanderSlot); the
// game view calls these on the party's messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Ui/Game/GmContext.h"

constexpr u32 GM_HERO_COMMANDER_NO_INDEX = 0xFFFFFFFF;

GmHeroCommanderRecord* GmHeroCommanderFind(u32 heroId);
// Null for a slot past the seven or a free one.
GmHeroCommanderRecord* GmHeroCommanderGetBySlot(u32 slot);
// The record of the next used slot from *index (left behind it); null after slot 6.
GmHeroCommanderRecord* GmHeroCommanderEnum(u32* index);
// The hero's record (made in the lowest free slot when it has none) with its place among the
// player's own heroes; null (logged) when all seven slots are taken.
GmHeroCommanderRecord* GmHeroCommanderGet(u32 heroId);
// After a party change: the records of heroes gone are freed, every own hero (the first seven)
// gets its record and place, and those whose slot's window was open are asked to open again
// (UI_MSG_HERO_COMMANDER_OPEN).
void GmHeroCommanderSync();
// The hero left: its slot is freed and the heroes after it move up a place, each told
// (UI_MSG_AGENT_COMMANDER_RENUMBERED with its agent; none for a hero not in the world).
void GmHeroCommanderRemove(u32 heroId);
