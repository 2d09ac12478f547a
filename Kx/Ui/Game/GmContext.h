// The game-UI context: what several game windows share and what must outlive any one of them,
// from the interface shell's context creation to its destruction. It also owns, through their
// own modules, the sub-contexts of the auto-tournament, guild transaction, help guide, observe
// mode and person notices (created, reset and destroyed with it) and of the skill list (reset
// with it). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 GM_DECK_BUILDER_STATES = 8;  // the controlled character, then heroes 0 to 6
constexpr u32 GM_HERO_COMMANDER_SLOTS = 7;
constexpr u32 GM_PARTY_SEARCH_TABS = 3;
constexpr float GM_MAP_ZOOM_MIN = 1.0f, GM_MAP_ZOOM_MAX = 3.5f;
constexpr u32 GM_PARTY_BATTLE_KIND_START = 11;

// A hero's command panel slot (Kx/Ui/Party/GmHeroCommander.h keeps them, sorted by hero id).
struct GmHeroCommanderRecord {
    i32 rosterIndex;  // the hero's place among the player's own heroes in the party; -1: not known
    u32 slotIndex;    // 0..6
    u32 heroId;       // the hero (the hero table's key), not its agent
};

struct GmContext {
    GmContext();

    // The deck builder's saved view value per shown character.
    u32 deckBuilderState[GM_DECK_BUILDER_STATES];
    TArray<GmHeroCommanderRecord> heroCommanders;
    // The hero agent shown in each command-panel slot; 0 is free.
    u32 heroCommanderSlot[GM_HERO_COMMANDER_SLOTS];
    // The world map window's zoom, which that window keeps between GM_MAP_ZOOM_MIN and _MAX.
    float mapZoom;
    // The party battle window: the kind last chosen and the names typed in its two modes
    // (zero-terminated).
    u32 partyBattleKind;
    TArray<char16_t> battleNameA;
    TArray<char16_t> battleNameB;
    // The party search window's last tab, below GM_PARTY_SEARCH_TABS.
    u32 partySearchTab;
};

// Called by the interface shell's context. Creating twice, or reading or resetting while none
// exists, is fatal; destroying when none exists does nothing to the record.
void GmContextCreate();
void GmContextDestroy();
// Back to the starting state (another account or character), the buffers kept.
void GmContextReset();
GmContext* GmContextGet();
