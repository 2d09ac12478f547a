// Guild constants: the emblems and their two sets, and the costs of guild services.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 EMBLEMS = 174;
constexpr u32 EMBLEM_SET_A = 9;
constexpr u32 EMBLEM_SET_B = 32;
constexpr u32 GUILD_SERVICES = 15;

struct ConstEmblemPair {
    u32 ids[2];
};

// The emblems tolerate any index: out of range gives the default entry.
u32 ConstEmblemGetCount();
u32 ConstEmblemGetFileId(u32 index);
u32 ConstEmblemGetCountA();
const ConstEmblemPair* ConstEmblemGetSetA(u32 index);
u32 ConstEmblemGetCountB();
u32 ConstEmblemGetSetB(u32 index);
u32 ConstEmblemGetChoiceCount();
// The cost of a service; *second is always 0.
u32 ConstGuildGetServiceCost(u32 service, u32* second = nullptr);
