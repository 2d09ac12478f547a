#include "Kx/Ui/Game/CharCreate/CrSlotOrder.h"

#include <algorithm>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr u32 BYTE_PLACES = 255;  // a place is kept as its byte + 1

// The stored bytes, up to the first zero byte (the string's end).
void ReadBytes(const char16_t* stored, TArray<u8>* out) {
    for (u32 unit = 0; stored && stored[unit]; ++unit) {
        const u8 low = (u8)(stored[unit] & 0xFF), high = (u8)(stored[unit] >> 8);
        if (!low)
            return;
        out->Add(low);
        if (!high)
            return;
        out->Add(high);
    }
}

}  // namespace

void CrSlotOrderInsert(const char16_t* stored, const GcCharacterEntry* records, u32 count, const char16_t* newName,
                       u32 place, char16_t* out, u32 units) {
    ASSERTMSG(units >= 2, "units >= 2");
    TArray<const char16_t*> names;
    for (u32 i = 0; i < count; ++i)
        if (!records[i].status)
            names.Add(records[i].name);
    std::stable_sort(names.begin(), names.end(),
                     [](const char16_t* a, const char16_t* b) { return StrCmp(a, b, GC_NAME_UNITS) < 0; });
    const char16_t* name = newName ? newName : u"";
    u32 at = 0;
    while (at < names.Count() && StrCmp(names[at], name, GC_NAME_UNITS) <= 0)
        ++at;

    TArray<u8> old;
    ReadBytes(stored, &old);
    const u8 own = (u8)(std::min(place, BYTE_PLACES - 1) + 1);
    TArray<u8> order;
    for (u32 p = 0; p < at && p < old.Count(); ++p)
        order.Add(old[p]);
    // Positions before the new name that the stored order does not reach take the lowest
    // places that no byte uses, so that the new byte keeps its name's position.
    for (u32 candidate = 1; order.Count() < at && candidate <= BYTE_PLACES; ++candidate) {
        const bool used = candidate == own || std::find(old.begin(), old.end(), (u8)candidate) != old.end() ||
                          std::find(order.begin(), order.end(), (u8)candidate) != order.end();
        if (!used)
            order.Add((u8)candidate);
    }
    order.Add(own);
    for (u32 p = at; p < names.Count() && p < old.Count(); ++p)
        order.Add(old[p]);

    memset(out, 0, units * sizeof(char16_t));
    const u32 room = 2 * (units - 1);
    for (u32 p = 0; p < order.Count() && p < room; ++p)
        out[p / 2] |= (char16_t)(order[p] << (p % 2 ? 8 : 0));
}
