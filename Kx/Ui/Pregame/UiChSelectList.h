// The character select screen's slots: the account's listed characters and its free slots in
// the order the player chose (the player's own order, kept as a preference; by name; PvP
// characters first), and the preference string of the player's own order.
//
// The player's own order is a byte per slot, in the name order of the list, giving the slot's
// place + 1, up to the first free slot; two bytes make a UTF-16 unit of the string preference
// (low byte first), ended by a zero unit. A string that names a place twice or past the list
// is repaired: the slots it does not place take the lowest free places.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Kx/Net/Cli/GcCli.h"

constexpr u32 UI_CH_SLOTS_BASE = 2;
constexpr u32 UI_CH_ACCOUNT_ITEM_EXTRA_SLOTS = 1;
constexpr u32 UI_CH_ACCOUNT_ITEM_RENAMES = 89;
constexpr u32 UI_CH_UNPLACED = 0xFFFFFFFFu;

enum : u32 {
    UI_CH_SORT_CUSTOM = 0,
    UI_CH_SORT_NAME = 1,
    UI_CH_SORT_PVP_FIRST = 2,
    UI_CH_SORT_ORDERS = 3,
};

struct UiChSelectEntry {
    u32 index;                // place in the player's own order, UI_CH_UNPLACED until given
    GcCharacterEntry record;  // all zero for a free slot
};

// The slots: every record that is not hidden, by name (code units), then free slots until
// there are slotCount (never fewer than the characters). The characters listed.
u32 UiChSelectListBuild(const GcCharacterEntry* records, u32 count, u32 slotCount, TArray<UiChSelectEntry>* list);
// Gives the built list's entries their places from the preference string (null: none); false
// when the string had to be repaired, and the caller writes the repaired places back (the
// string of the list as it stands, in name order).
bool UiChSelectListPlace(TArray<UiChSelectEntry>* list, const char16_t* order);
// Sorts a built list by the order: by name (as built), PvP characters first (then the other
// characters, then those whose summary cannot be read or was upgraded, each group by name, and
// the free slots last), or by place (the player's own order, any other value; placed first).
void UiChSelectListSort(TArray<UiChSelectEntry>* list, u32 sortOrder);
// The preference string of the list's places, in list order up to the first free slot.
void UiChSelectListOrderString(const TArray<UiChSelectEntry>& list, char16_t* out, u32 units);
