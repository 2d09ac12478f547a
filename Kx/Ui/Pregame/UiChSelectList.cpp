/*
 * Builds the character list behind the select screen, gives every entry a distinct place and turns
 * those places to and from a packed string. A list is built in name order with its free slots
 * last, and both the reading and the writing of the string match its bytes to entries by position
 * in that order. Placing and writing therefore belong before a sort that moves entries. The places
 * live in the entries, so they survive sorting.
 */
#include "Kx/Ui/Pregame/UiChSelectList.h"

#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

namespace {

constexpr u32 BYTE_PLACES = 255;  // a place is kept as its byte + 1

bool IsFree(const UiChSelectEntry& e) {
    return !e.record.name[0];
}

bool NameBefore(const UiChSelectEntry& a, const UiChSelectEntry& b) {
    return StrCmp(a.record.name, b.record.name, GC_NAME_UNITS) < 0;
}

// The rank of an entry in the PvP-first order: PvP characters, other characters, characters
// whose summary cannot be read (or was upgraded), free slots.
u32 PvpRank(const UiChSelectEntry& e) {
    if (IsFree(e))
        return 3;
    UiChSummary s;
    UiChSummaryInit(&s);
    bool upgraded;
    // The record's own byte count is capped so that decoding stays inside the summary buffer.
    const u32 bytes = e.record.summaryBytes < GC_SUMMARY_BYTES ? e.record.summaryBytes : GC_SUMMARY_BYTES;
    if (!UiChSummaryDecode(&s, bytes, e.record.summary, &upgraded) || upgraded)
        return 2;
    return s.isPvp ? 0 : 1;
}

// The string's bytes, up to the first zero byte.
u32 OrderByte(const char16_t* order, u32 at) {
    const char16_t unit = order[at / 2];
    return at % 2 ? unit >> 8 : unit & 0xFF;
}

}  // namespace

u32 UiChSelectListBuild(const GcCharacterEntry* records, u32 count, u32 slotCount, TArray<UiChSelectEntry>* list) {
    list->Clear();
    for (u32 i = 0; i < count; ++i) {
        // Records with a nonzero status get no entry and are not in the returned count.
        if (records[i].status)
            continue;
        UiChSelectEntry* e = list->New();
        e->index = UI_CH_UNPLACED;
        e->record = records[i];
    }
    const u32 characters = list->Count();
    // Sorted before the free slots are added, since their empty names would come first.
    std::stable_sort(list->begin(), list->end(), NameBefore);
    while (list->Count() < slotCount) {
        UiChSelectEntry* e = list->New();
        memset(e, 0, sizeof(*e));
        e->index = UI_CH_UNPLACED;
    }
    return characters;
}

// Byte p of the order holds entry p's place + 1. With four entries and bytes 3, 3, 9, entry 0 gets
// place 2; the repeated 3 and the out-of-range 9 make the result false, and entries 1 to 3 take
// the lowest places left: 0, 1 and 3. A null order is valid and numbers the entries from 0.
bool UiChSelectListPlace(TArray<UiChSelectEntry>* list, const char16_t* order) {
    const u32 n = list->Count();
    for (UiChSelectEntry& e : *list)
        e.index = UI_CH_UNPLACED;
    TArray<u8> given;
    given.SetCount(n);
    if (n)
        memset(given.Ptr(), 0, n);
    bool valid = true;
    for (u32 p = 0; p < n && order; ++p) {
        const u32 b = OrderByte(order, p);
        if (!b)
            break;
        if (b - 1 >= n || given[b - 1]) {
            valid = false;
            continue;
        }
        (*list)[p].index = b - 1;
        given[b - 1] = 1;
    }
    u32 lowest = 0;
    for (UiChSelectEntry& e : *list) {
        if (e.index != UI_CH_UNPLACED)
            continue;
        // Ends within the array, as there are as many places as entries.
        while (given[lowest])
            ++lowest;
        e.index = lowest;
        given[lowest] = 1;
    }
    return valid;
}

void UiChSelectListSort(TArray<UiChSelectEntry>* list, u32 sortOrder) {
    switch (sortOrder) {
        // Relies on the list still being in name order.
        case UI_CH_SORT_NAME: return;
        case UI_CH_SORT_PVP_FIRST: {
            TArray<u32> ranks;
            for (const UiChSelectEntry& e : *list)
                ranks.Add(PvpRank(e));
            // Sorted by rank, then name, through positions so that each summary is read once.
            TArray<u32> at;
            for (u32 i = 0; i < list->Count(); ++i)
                at.Add(i);
            std::stable_sort(at.begin(), at.end(), [&](u32 a, u32 b) {
                if (ranks[a] != ranks[b])
                    return ranks[a] < ranks[b];
                return NameBefore((*list)[a], (*list)[b]);
            });
            TArray<UiChSelectEntry> sorted;
            for (u32 i : at)
                sorted.Add((*list)[i]);
            *list = sorted;
            return;
        }
        default:
            std::stable_sort(list->begin(), list->end(),
                             [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return a.index < b.index; });
            return;
    }
}

void UiChSelectListOrderString(const TArray<UiChSelectEntry>& list, char16_t* out, u32 units) {
    ASSERTMSG(units, "units");
    memset(out, 0, units * sizeof(char16_t));
    // The last unit stays zero as the terminator.
    const u32 room = 2 * (units - 1);
    for (u32 p = 0; p < list.Count() && p < room; ++p) {
        const UiChSelectEntry& e = list[p];
        if (IsFree(e))
            break;
        ASSERTMSG(e.index <= list.Count(), "entry.index <= list.Count()");
        if (e.index >= BYTE_PLACES)
            break;
        // Low byte first: places 2, 0, 1 give the units 0x0103, 0x0002.
        out[p / 2] |= (char16_t)((e.index + 1) << (p % 2 ? 8 : 0));
    }
}
