// Costumes: body sets (1..23) of four slot item keys per profession, and hat sets (1..59) of
// one item key per profession.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 COSTUME_BODY_COUNT = 23;
constexpr u32 COSTUME_HAT_COUNT = 59;
constexpr u32 COSTUME_BODY_SLOTS = 4;

u32 ConstCostumeGetBody(u32 set);
u32 ConstCostumeGetBodySlot(u32 set, u32 slot, u32 profession);
// The first body set whose slot-0 key for the profession is `key`; 0 when none.
u32 ConstCostumeFindBody(u32 key, u32 profession);
u32 ConstCostumeGetHat(u32 set);
u32 ConstCostumeGetHatKey(u32 set, u32 profession);
u32 ConstCostumeFindHat(u32 key, u32 profession);
