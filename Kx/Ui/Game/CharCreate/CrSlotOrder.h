// The player's own order of the select screen's slots after a new character: the string
// preference "SlotOrder" holds a byte per live character in name order, its place + 1, two
// bytes to a UTF-16 unit (low byte first), ended by a zero unit. The new character's byte goes
// at its name's position.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Net/Cli/GcCli.h"

// The order with the new character (its name, and its place: the scene slot it was made in)
// put among the live characters of the list (the records whose status is 0). Only the stored
// bytes are read; a stored order that ends before the new name's position gives the positions
// it lacks the lowest places it does not use. out has room for `units` units (at least 2) and is
// zero-terminated.
void CrSlotOrderInsert(const char16_t* stored, const GcCharacterEntry* records, u32 count, const char16_t* newName,
                       u32 place, char16_t* out, u32 units);
