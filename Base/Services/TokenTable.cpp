// Token tables.
#include "Base/Services/TokenTable.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

// Hashing only as many characters as the shortest token has lets a text that merely begins with a
// token reach that token's probe sequence. Any earlier content of the table is dropped.
void TokenTableBuild(CTokenTable* table, u32 count, const TokenTableItem* items) {
    ASSERT(count);
    u32 shortest = STR_NO_LIMIT;
    for (u32 i = 0; i < count; ++i) {
        u32 len = StrLen(items[i].token);
        if (len < shortest)
            shortest = len;
    }
    table->m_hashLength = shortest;
    ASSERT(table->m_hashLength);
    // Keeps 2 * count within 0x80000000, the largest power of two that slots can reach; beyond it
    // the doubling would wrap to 0 and never end.
    ASSERTMSG(count <= 0x40000000u, "count <= 0x40000000");
    u32 slots = 1;
    // At least twice as many slots as items, so 5 items get 16 slots and mask 15. The empty slots
    // are what ends an unsuccessful probe.
    while (slots < 2 * count)
        slots <<= 1;
    table->m_slotMask = slots - 1;
    table->m_tokenSlots.Clear();
    table->m_idSlots.Clear();
    table->m_tokenSlots.SetAlloc(slots, slots);
    table->m_idSlots.SetAlloc(slots, slots);
    MemZero(table->m_tokenSlots.Ptr(), (size_t)slots * sizeof(CTokenTable::TokenSlot));
    MemZero(table->m_idSlots.Ptr(), (size_t)slots * sizeof(CTokenTable::IdSlot));
    for (u32 i = 0; i < count; ++i) {
        const u32 hash = StrHashI(items[i].token, table->m_hashLength);
        u32 slot = hash & table->m_slotMask;
        // Of two equal tokens the earlier item sits first in the probe sequence and is the one
        // found; the same holds for equal ids below.
        while (table->m_tokenSlots[slot].token)
            slot = (slot + 1) & table->m_slotMask;
        table->m_tokenSlots[slot] = {items[i].token, items[i].id, hash, StrLen(items[i].token)};
        slot = items[i].id & table->m_slotMask;
        while (table->m_idSlots[slot].token)
            slot = (slot + 1) & table->m_slotMask;
        table->m_idSlots[slot] = {items[i].token, items[i].id};
    }
}

namespace {

// Walks the probe sequence of the text's hash until an empty slot; gives the first slot that
// `match` accepts.
template <typename MATCH>
const CTokenTable::TokenSlot* Probe(const CTokenTable* table, const char16_t* text, MATCH match) {
    // A table that was never built has no slots to probe.
    if (!table->m_tokenSlots.Count())
        return nullptr;
    const u32 hash = StrHashI(text, table->m_hashLength);
    for (u32 slot = hash & table->m_slotMask;; slot = (slot + 1) & table->m_slotMask) {
        const CTokenTable::TokenSlot& s = table->m_tokenSlots.m_data[slot];
        if (!s.token)
            return nullptr;
        // Comparing the full hash first spares a text comparison for tokens that merely share the
        // slot.
        if (s.hash == hash && match(s))
            return &s;
    }
}

}  // namespace

bool TokenTableFind(const CTokenTable* table, const char16_t* text, u32* id) {
    const CTokenTable::TokenSlot* s =
        Probe(table, text, [text](const CTokenTable::TokenSlot& slot) { return !StrCmpI(slot.token, text); });
    *id = s ? s->id : (u32)-1;
    return s != nullptr;
}

// Compares just the token's own length. If "b" is built before "br", the text "br" matches "b" and
// moves on by 1, so longer tokens must come first.
bool TokenTableFindPrefix(const CTokenTable* table, const char16_t** text, u32* id) {
    const char16_t* t = *text;
    const CTokenTable::TokenSlot* s = Probe(
        table, t, [t](const CTokenTable::TokenSlot& slot) { return !StrCmpI(slot.token, t, slot.length); });
    if (!s) {
        *id = (u32)-1;
        return false;
    }
    *id = s->id;
    *text = t + s->length;
    return true;
}

const char16_t* TokenTableGetToken(const CTokenTable* table, u32 id) {
    if (!table->m_idSlots.Count())
        return nullptr;
    // Ids that share their low bits sit in successive slots: with mask 15, ids 3 and 19 both start
    // at slot 3.
    for (u32 slot = id & table->m_slotMask;; slot = (slot + 1) & table->m_slotMask) {
        const CTokenTable::IdSlot& s = table->m_idSlots.m_data[slot];
        if (!s.token)
            return nullptr;
        if (s.id == id)
            return s.token;
    }
}
