// The account's unlocks: its flag bits, the PvP item unlocks it owns with their values (set one
// by one, or replaced whole by a batch), and the skills unlocked for PvP builds.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Kx/Account/AccountInt.h"
#include "Kx/Account/AccountMsgTables.h"
#include "Kx/Const/ConstItem.h"
#include "Net/Msg/MsgReader.h"

namespace AccountClient {

namespace {

AccountModuleProcs s_procs;

Unlocks& U() {
    return Ctx()->unlocks;
}

// Words of a message's counted u32 list (a count, then at most max words).
void ReadWords(CMsgReader& r, u32 max, std::vector<u32>* out) {
    const u32 count = r.U32();
    out->clear();
    for (u32 i = 0; i < count && i < max; ++i)
        out->push_back(r.U32());
}

// Words of a message's array field: a count, then a block of max words.
void ReadArray(CMsgReader& r, u32 max, std::vector<u32>* out) {
    u32 count = 0;
    const u8* block = r.Var(max * 4, &count);
    out->assign(count < max ? count : max, 0);
    if (!out->empty())
        memcpy(out->data(), block, out->size() * 4);
}

UnlockEntry* FindEntry(std::vector<UnlockEntry>& entries, u32 id) {
    auto at = std::lower_bound(entries.begin(), entries.end(), id, [](const UnlockEntry& e, u32 k) { return e.id < k; });
    return at != entries.end() && at->id == id ? &*at : nullptr;
}

// An unlock id past the constant table names nothing the client can show.
bool KnownUnlock(u32 id, u32 msgId) {
    if (id < ITEM_PVP_UNLOCK_COUNT)
        return true;
    LogMsg(2, "Account message %#x: unlock %u past the table, ignored", msgId, id);
    return false;
}

}  // namespace

void BitSetSet(BitSet* set, u32 bit) {
    if (bit / 32 >= set->size())
        set->resize(bit / 32 + 1, 0);
    (*set)[bit / 32] |= 1u << (bit % 32);
}

void BitSetClear(BitSet* set, u32 bit) {
    if (bit / 32 < set->size())
        (*set)[bit / 32] &= ~(1u << (bit % 32));
}

bool BitSetTest(const BitSet& set, u32 bit) {
    return bit / 32 < set.size() && (set[bit / 32] >> (bit % 32) & 1);
}

void UnlocksResetPending() {
    Unlocks& u = U();
    u.pendingValues.clear();
    u.pendingEntries.clear();
    u.pendingBits.clear();
}

u32 OnFlagCleared(const void* msg, void*) {  // 0x10
    CMsgReader r(msg);
    const u32 bit = r.U32();
    BitSetClear(&U().accountFlags, bit);
    Broadcast(UI_MSG_ACCOUNT_FLAG_CLEARED, bit);
    return 1;
}

u32 OnFlagSet(const void* msg, void*) {  // 0x17
    CMsgReader r(msg);
    const u32 bit = r.U32(), b = r.U32(), c = r.U32(), d = r.U32(), quiet = r.U32();
    BitSetSet(&U().accountFlags, bit);
    if (!quiet)
        BroadcastWords(UI_MSG_ACCOUNT_FLAG_SET, {bit, b, c, d});
    return 1;
}

u32 OnFlagWords(const void* msg, void*) {  // 0x18
    CMsgReader r(msg);
    ReadArray(r, ACCOUNT_FLAG_WORDS, &U().accountFlags);
    BroadcastWords(UI_MSG_ACCOUNT_FLAGS, {});
    return 1;
}

u32 OnItemUnlockSet(const void* msg, void*) {  // 0x19
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 quiet = r.U32();
    std::vector<u32> values;
    ReadWords(r, ACCOUNT_UNLOCK_VALUES, &values);
    if (!KnownUnlock(id, 0x19))
        return 1;
    Unlocks& u = U();
    BitSetSet(&u.itemBits, id);
    UnlockEntry* e = FindEntry(u.itemEntries, id);
    if (e && e->count == values.size()) {
        std::copy(values.begin(), values.end(), u.itemValues.begin() + e->first);
    } else {
        // A new entry, or one whose values change in number: its values go to the pool's end
        // (the old ones stay unreferenced until a batch replaces the pool).
        const UnlockEntry fresh{id, (u32)u.itemValues.size(), (u32)values.size()};
        u.itemValues.insert(u.itemValues.end(), values.begin(), values.end());
        if (e) {
            *e = fresh;
        } else {
            auto at = std::lower_bound(u.itemEntries.begin(), u.itemEntries.end(), id,
                                       [](const UnlockEntry& x, u32 k) { return x.id < k; });
            u.itemEntries.insert(at, fresh);
        }
    }
    if (!quiet) {
        const char16_t* text = nullptr;
        const char16_t* extra = nullptr;
        AccountCliGetPvpUnlockName(id, 1, &text, &extra);
        BroadcastWords(UI_MSG_UNLOCK_ITEM_SET, {id, (uintptr_t)text, (uintptr_t)extra});
    }
    return 1;
}

u32 OnItemUnlockRemoved(const void* msg, void*) {  // 0x11
    CMsgReader r(msg);
    const u32 id = r.U32();
    Unlocks& u = U();
    if (!BitSetTest(u.itemBits, id))
        return 1;
    UnlockEntry* e = FindEntry(u.itemEntries, id);
    if (!e) {
        LogMsg(2, "Account message 0x11: unlock %u is set without an entry, ignored", id);
        return 1;
    }
    BitSetClear(&u.itemBits, id);
    u.itemEntries.erase(u.itemEntries.begin() + (e - u.itemEntries.data()));
    Broadcast(UI_MSG_UNLOCK_ITEM_REMOVED, id);
    return 1;
}

u32 OnItemUnlockPending(const void* msg, void*) {  // 0x1a
    CMsgReader r(msg);
    const u32 id = r.U32();
    std::vector<u32> values;
    ReadWords(r, ACCOUNT_UNLOCK_VALUES, &values);
    if (!KnownUnlock(id, 0x1a))
        return 1;
    Unlocks& u = U();
    BitSetSet(&u.pendingBits, id);
    u.pendingEntries.push_back({id, (u32)u.pendingValues.size(), (u32)values.size()});
    u.pendingValues.insert(u.pendingValues.end(), values.begin(), values.end());
    return 1;
}

// The batch becomes the live set. Its entries are sorted here (each keeps its values), so a
// batch that arrives out of order is found all the same; of an id sent twice the later stays.
u32 OnUnlocksCommit(const void*, void*) {  // 0x1b
    Unlocks& u = U();
    std::stable_sort(u.pendingEntries.begin(), u.pendingEntries.end(),
                     [](const UnlockEntry& a, const UnlockEntry& b) { return a.id < b.id; });
    std::vector<UnlockEntry> entries;
    for (size_t i = 0; i < u.pendingEntries.size(); ++i) {
        if (i + 1 == u.pendingEntries.size() || u.pendingEntries[i + 1].id != u.pendingEntries[i].id)
            entries.push_back(u.pendingEntries[i]);
    }
    u.pendingEntries = std::move(entries);
    u.itemValues = std::move(u.pendingValues);
    u.itemEntries = std::move(u.pendingEntries);
    u.itemBits = std::move(u.pendingBits);
    UnlocksResetPending();
    u.flags |= 1;
    BroadcastWords(UI_MSG_UNLOCKS_COMMITTED, {});
    return 1;
}

u32 OnSkillUnlockSet(const void* msg, void*) {  // 0x1c
    CMsgReader r(msg);
    const u32 skill = r.U32();
    const u32 quiet = r.U32();
    BitSetSet(&U().skillBits, skill);
    if (!quiet)
        Broadcast(UI_MSG_UNLOCK_SKILL_ADDED, skill);
    return 1;
}

u32 OnSkillUnlockCleared(const void* msg, void*) {  // 0x12
    CMsgReader r(msg);
    const u32 skill = r.U32();
    BitSetClear(&U().skillBits, skill);
    Broadcast(UI_MSG_UNLOCK_SKILL_REMOVED, skill);
    return 1;
}

u32 OnSkillWords(const void* msg, void*) {  // 0x1d
    CMsgReader r(msg);
    ReadArray(r, ACCOUNT_SKILL_WORDS, &U().skillBits);
    BroadcastWords(UI_MSG_UNLOCK_SKILLS, {});
    return 1;
}

}  // namespace AccountClient

using namespace AccountClient;

void AccountSetModuleProcs(const AccountModuleProcs* procs) {
    s_procs = procs ? *procs : AccountModuleProcs{};
}

const u32* AccountCliGetItemUnlockBits(u32* words) {
    *words = (u32)U().itemBits.size();
    return U().itemBits.data();
}

const u32* AccountCliGetSkillUnlockBits(u32* words) {
    *words = (u32)U().skillBits.size();
    return U().skillBits.data();
}

bool AccountCliUnlocksReceived() {
    return U().flags & 1;
}

// An unlock the account holds is named with its own values; another with its constant
// record's (an id past the table, or a held one without values, names nothing).
void AccountCliGetPvpUnlockName(u32 unlockId, u32 flags, const char16_t** text, const char16_t** extra) {
    *text = u"";
    if (extra)
        *extra = u"";
    if (unlockId >= ITEM_PVP_UNLOCK_COUNT || !s_procs.itemGetPvpUnlockName)
        return;
    Unlocks& u = U();
    if (BitSetTest(u.itemBits, unlockId)) {
        const UnlockEntry* e = FindEntry(u.itemEntries, unlockId);
        if (!e) {
            LogMsg(2, "Account unlock %u is set without an entry", unlockId);
            return;
        }
        s_procs.itemGetPvpUnlockName(unlockId, flags, e->count, u.itemValues.data() + e->first, text, extra);
        return;
    }
    const ConstItemPvpUnlock* record = ConstItemPvpGetUnlock(unlockId);
    s_procs.itemGetPvpUnlockName(unlockId, flags, 1, &record->itemKey, text, extra);
}

bool AccountCliCheckInvariants(std::string* fault) {
    const Context* c = Ctx();
    for (size_t i = 1; i < c->features.size(); ++i) {
        if (c->features[i - 1].id >= c->features[i].id)
            return *fault = "features out of order", false;
    }
    for (size_t i = 0; i < c->timers.size(); ++i) {
        for (size_t k = i + 1; k < c->timers.size(); ++k) {
            if (c->timers[i].id == c->timers[k].id)
                return *fault = "a timer id twice", false;
        }
    }
    const Unlocks& u = c->unlocks;
    for (size_t i = 0; i < u.itemEntries.size(); ++i) {
        const UnlockEntry& e = u.itemEntries[i];
        if (i && u.itemEntries[i - 1].id > e.id)
            return *fault = "unlock entries out of order", false;
        if ((u64)e.first + e.count > u.itemValues.size())
            return *fault = "unlock " + std::to_string(e.id) + ": values past the pool", false;
        if (e.id >= ITEM_PVP_UNLOCK_COUNT || !BitSetTest(u.itemBits, e.id))
            return *fault = "unlock " + std::to_string(e.id) + ": entry without its bit", false;
    }
    for (u32 id = 0; id < u.itemBits.size() * 32; ++id) {
        if (BitSetTest(u.itemBits, id) && !FindEntry(const_cast<std::vector<UnlockEntry>&>(u.itemEntries), id))
            return *fault = "unlock " + std::to_string(id) + ": bit without an entry", false;
    }
    for (const UnlockEntry& e : u.pendingEntries) {
        if ((u64)e.first + e.count > u.pendingValues.size())
            return *fault = "pending values past the pool", false;
    }
    return true;
}
