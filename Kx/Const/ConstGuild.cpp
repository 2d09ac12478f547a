/*
 * Looks up emblem entries and guild service costs in constant tables. The emblem getters take an
 * unchecked index and fall back to a default entry, while the cost lookup asserts its index, so
 * its caller must check first.
 */
#include "Kx/Const/ConstGuild.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstGuildData.inc"

static_assert(std::size(s_emblem) == EMBLEMS);
static_assert(std::size(s_emblemSetA) == EMBLEM_SET_A);
static_assert(std::size(s_emblemSetB) == EMBLEM_SET_B + 1);  // and the default entry

constexpr u32 s_guildServices[GUILD_SERVICES] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                                 100000, 10000, 25000,  10000, 10000,  10000,  10000};

}  // namespace

u32 ConstEmblemGetCount() {
    return EMBLEMS;
}

u32 ConstEmblemGetFileId(u32 index) {
    // The default is the first entry of the next table: set A's entry 0.
    return index < EMBLEMS ? s_emblem[index] : s_emblemSetA[0].ids[0];
}

u32 ConstEmblemGetCountA() {
    return EMBLEM_SET_A;
}

// Indexes 0 to 8 give their own pair; 9 and above give pair 0, so the pointer is never null.
const ConstEmblemPair* ConstEmblemGetSetA(u32 index) {
    return &s_emblemSetA[index < EMBLEM_SET_A ? index : 0];
}

u32 ConstEmblemGetCountB() {
    return EMBLEM_SET_B;
}

// The default sits just past the counted entries: index 32 and index 500 both read entry 32.
u32 ConstEmblemGetSetB(u32 index) {
    return s_emblemSetB[index < EMBLEM_SET_B ? index : EMBLEM_SET_B];
}

u32 ConstEmblemGetChoiceCount() {
    return EMBLEMS - 2;
}

u32 ConstGuildGetServiceCost(u32 service, u32* second) {
    ASSERTMSG(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    if (second)
        *second = 0;
    return s_guildServices[service];
}
