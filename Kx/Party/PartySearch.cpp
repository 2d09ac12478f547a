// The party search: the server's numbered search entries mirrored here, the own entry's index,
// and two sets of entry indexes: the entries the own entry has asked, and those that have asked
// it. The party search window reads them and sends its requests through here.
#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Kx/Party/PartyInt.h"
#include "Net/Msg/MsgReader.h"

using namespace PartyClient;

namespace {

Search& S() {
    return Ctx()->search;
}

// Grows the set on demand: index 70 is bit 6 of word 2, so a shorter set is first resized to three
// words, the new ones zero.
void BitAdd(BitSet* set, u32 i) {
    if (set->size() <= i / 32)
        set->resize(i / 32 + 1);
    (*set)[i / 32] |= 1u << (i % 32);
}

// An index past the end counts as already clear, so the set is not grown for it.
void BitRemove(BitSet* set, u32 i) {
    if (i / 32 < set->size())
        (*set)[i / 32] &= ~(1u << (i % 32));
}

bool BitTest(const BitSet& set, u32 i) {
    return i / 32 < set.size() && ((set[i / 32] >> (i % 32)) & 1);
}

// Null both past the table's end and for an emptied slot, so callers use it as the test for a
// known entry.
SearchEntry* Entry(u32 index) {
    const Search& s = S();
    return index < s.entries.size() ? s.entries[index].get() : nullptr;
}

// Whether an index names the own entry (0: there is none).
bool IsOwn(u32 index) {
    return S().ownIndex && index == S().ownIndex;
}

}  // namespace

namespace PartyClient {

// Entry a has asked entry b. Only asks that involve the own entry are kept: under b in the
// outgoing set when a is the own one, under a in the incoming set when b is. Others are dropped.
u32 OnSearchAsked(const void* msg, void*) {  // 0x1da
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    if (!Entry(a) || !Entry(b))
        return 1;
    if (IsOwn(a)) {
        BitAdd(&S().outgoing, b);
        Broadcast(UI_MSG_PARTY_SEARCH_ASKED_OUT, {b});
    } else if (IsOwn(b)) {
        BitAdd(&S().incoming, a);
        Broadcast(UI_MSG_PARTY_SEARCH_ASKED_IN, {a});
    }
    return 1;
}

// Undoes OnSearchAsked with the same choice of set. The broadcast names the other party's entry
// but not the direction.
u32 OnSearchAskEnded(const void* msg, void*) {  // 0x1db
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    if (!Entry(a) || !Entry(b))
        return 1;
    if (IsOwn(a)) {
        BitRemove(&S().outgoing, b);
        Broadcast(UI_MSG_PARTY_SEARCH_ASK_ENDED, {b});
    } else if (IsOwn(b)) {
        BitRemove(&S().incoming, a);
        Broadcast(UI_MSG_PARTY_SEARCH_ASK_ENDED, {a});
    }
    return 1;
}

u32 OnSearchEntry(const void* msg, void*) {  // 0x1dc
    CMsgReader r(msg);
    auto e = std::make_unique<SearchEntry>();
    // The reads must follow the field order of descriptor 0x1dc, since the reader moves on with
    // each one.
    e->index = r.U32();
    e->f2 = r.U32();
    e->f3 = r.U32();
    e->f4 = r.U32();
    e->f5 = r.U32();
    e->f6 = r.U32();
    e->f7 = r.U32();
    r.Text(PARTY_SEARCH_NAME1_UNITS, e->name1, PARTY_SEARCH_NAME1_UNITS);
    r.Text(PARTY_SEARCH_NAME2_UNITS, e->name2, PARTY_SEARCH_NAME2_UNITS);
    e->f10 = r.U32();
    e->f11 = r.U32();
    e->f12 = r.U32();
    e->f13 = r.U32();
    Search& s = S();
    const u32 index = e->index;
    // The server's number is the position in the table. Index 5 arriving in an empty table makes
    // six slots, 0 to 4 of them null.
    if (s.entries.size() <= index)
        s.entries.resize(index + 1);
    // Must be read before the move below fills the slot.
    const bool fresh = !s.entries[index];
    // An earlier entry at this index is freed here, so pointers to it from the queries must not be
    // kept across messages.
    s.entries[index] = std::move(e);
    const SearchEntry* stored = s.entries[index].get();
    if (fresh)
        Broadcast(UI_MSG_PARTY_SEARCH_ADDED, {(uintptr_t)stored});
    else
        Broadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(uintptr_t)stored, 0});
    return 1;
}

u32 OnSearchOwnIndex(const void* msg, void*) {  // 0x1dd
    CMsgReader r(msg);
    Search& s = S();
    s.ownIndex = r.U32();
    // Both sets are relative to the own entry, so they lose their meaning once its index is set
    // anew.
    s.outgoing.clear();
    s.incoming.clear();
    Broadcast(UI_MSG_PARTY_SEARCH_OWN, {s.ownIndex});
    return 1;
}

u32 OnSearchRemoved(const void* msg, void*) {  // 0x1de
    CMsgReader r(msg);
    const u32 index = r.U32();
    Search& s = S();
    if (!Entry(index)) {
        LogMsg(2, "Party search message 0x1de: no entry %u, ignored", index);
        return 1;
    }
    // The ask is ended first, while the entry still exists, so that receivers of this broadcast
    // can still look it up.
    if (BitTest(s.outgoing, index) || BitTest(s.incoming, index)) {
        BitRemove(&s.outgoing, index);
        BitRemove(&s.incoming, index);
        Broadcast(UI_MSG_PARTY_SEARCH_ASK_ENDED, {index});
    }
    // The slot is emptied, not erased, because erasing would shift the later entries away from
    // their indexes.
    s.entries[index].reset();
    Broadcast(UI_MSG_PARTY_SEARCH_REMOVED, {index});
    return 1;
}

u32 OnSearchPosition(const void* msg, void*) {  // 0x1df
    CMsgReader r(msg);
    const u32 index = r.U32();
    const u32 x = r.U32();
    const u32 y = r.U32();
    SearchEntry* e = Entry(index);
    if (!e)
        return 1;
    // Stored and broadcast without comparing, unlike in OnSearchValues.
    e->f4 = x;
    e->f5 = y;
    Broadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(uintptr_t)e, 1});
    return 1;
}

u32 OnSearchValues(const void* msg, void*) {  // 0x1e0
    CMsgReader r(msg);
    const u32 index = r.U32();
    const u32 x = r.U32();
    const u32 y = r.U32();
    SearchEntry* e = Entry(index);
    if (!e)
        return 1;
    // Gathers what really changed: both values new gives 6, and equal values give 0 and no
    // broadcast.
    u32 mask = 0;
    if (e->f6 != x) {
        e->f6 = x;
        mask |= 4;
    }
    if (e->f7 != y) {
        e->f7 = y;
        mask |= 2;
    }
    if (mask)
        Broadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(uintptr_t)e, mask});
    return 1;
}

// Checks that each entry sits at its own index, which the lookups rely on. Empty slots are
// allowed, and fault is written only on failure.
bool SearchCheckInvariants(std::string* fault) {
    const Search& s = S();
    for (u32 i = 0; i < s.entries.size(); ++i) {
        if (s.entries[i] && s.entries[i]->index != i) {
            *fault = "a search entry stored under another index";
            return false;
        }
    }
    return true;
}

}  // namespace PartyClient

// ---- Queries ----

const SearchEntry* PartyCliSearchGet(u32 index) {
    return Entry(index);
}

// Start with a position of 0 and pass the same variable again. It is left just past the returned
// entry, empty slots are skipped, and null marks the end.
const SearchEntry* PartyCliSearchEnum(u32* position) {
    const Search& s = S();
    while (*position < s.entries.size()) {
        if (const SearchEntry* e = s.entries[(*position)++].get())
            return e;
    }
    return nullptr;
}

u32 PartyCliSearchGetOwnIndex() {
    return S().ownIndex;
}

bool PartyCliSearchHasOutgoing(u32 index) {
    return BitTest(S().outgoing, index);
}

bool PartyCliSearchHasIncoming(u32 index) {
    return BitTest(S().incoming, index);
}

// ---- Requests ----

u32 PartyCliSearchPost(u32 value, const char16_t* text, u32 index) {
    if (!(Ctx()->flags & PARTY_FLAG_LEADER))
        return PARTY_RESULT_NONE;
    std::u16string field;
    for (u32 i = 0; text && text[i] && i + 1 < PARTY_SEARCH_TEXT_UNITS; ++i)
        field += text[i];
    // An index without an entry is sent as 0. The text is sent by pointer, so field must live
    // until the send returns.
    Send({0xa9, value & 0xFF, (uintptr_t)field.c_str(), Entry(index) ? index & 0xFFFF : 0});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSearchSendAA() {
    if (!(Ctx()->flags & PARTY_FLAG_LEADER))
        return PARTY_RESULT_NONE;
    Send({0xaa});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSearchSendAB(u32 index) {
    // Only entries present in the mirror can be named, which also keeps out indexes past the
    // table.
    if (!Entry(index))
        return PARTY_RESULT_NONE;
    Send({0xab, index & 0xFFFF});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSearchSendAC(u32 index) {
    if (!Entry(index))
        return PARTY_RESULT_NONE;
    Send({0xac, index & 0xFFFF});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSearchSendAD(u32 value) {
    // Needs an own entry, not leadership: index 0 means there is none.
    if (!S().ownIndex)
        return PARTY_RESULT_NONE;
    Send({0xad, value & 0xFF});
    return PARTY_RESULT_SENT;
}
