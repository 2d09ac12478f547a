// The player's own slot order through character creation and the select screen: a stored order
// of any length and any units, 0 to 12 live or deleted characters of random names, a new name
// and the slot it was made in go through the create step's insertion; the select screen then
// places its list (the characters with the new one) by that order. Nothing may assert, the
// string stays within its room, and the places the list ends with are a permutation.
//
// Input: the stored order's unit count and units, the records (count; each a status byte, a
// name length and its characters), the new name, the slot and the order's room.
#include <cstdlib>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrSlotOrder.h"
#include "Kx/Ui/Pregame/UiChSelectList.h"

namespace {

constexpr u32 MAX_RECORDS = 12, MAX_STORED_UNITS = 300;
constexpr char16_t ALPHABET[] = u"AaBbZz \u00e9";

char16_t NameUnit(FuzzReader& r) {
    const uint8_t pick = r.Get<uint8_t>();
    return pick < 0xF0 ? ALPHABET[pick % (sizeof(ALPHABET) / sizeof(char16_t) - 1)] : r.Get<char16_t>();
}

void Name(FuzzReader& r, char16_t* out, bool nonEmpty) {
    u32 length = r.Get<uint8_t>() % GC_NAME_UNITS;
    if (nonEmpty && !length)
        length = 1;
    for (u32 i = 0; i < length; ++i) {
        out[i] = NameUnit(r);
        if (!out[i])
            out[i] = u'x';
    }
    out[length] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    std::vector<char16_t> stored(r.Get<uint16_t>() % MAX_STORED_UNITS + 1, 0);
    for (size_t i = 0; i + 1 < stored.size(); ++i)
        stored[i] = r.Get<char16_t>();
    const u32 count = r.Get<uint8_t>() % (MAX_RECORDS + 1);
    std::vector<GcCharacterEntry> records(count + 1);
    for (u32 i = 0; i < count; ++i) {
        records[i] = {};
        records[i].status = r.Get<uint8_t>() % 4 == 0 ? 3600 : 0;
        Name(r, records[i].name, true);
    }
    GcCharacterEntry created{};
    Name(r, created.name, true);
    const u32 place = r.Get<uint8_t>();
    const u32 units = r.Get<uint8_t>() % PREF_STRING_CHARS + 2;
    std::vector<char16_t> order(units + 1, 0xFFFF);  // one past the room, which must stay untouched
    CrSlotOrderInsert(stored.data(), records.data(), count, created.name, place, order.data(), units);
    if (order[units - 1] != 0 || order[units] != 0xFFFF)
        abort();

    records[count] = created;
    TArray<UiChSelectEntry> list;
    const u32 characters = UiChSelectListBuild(records.data(), count + 1, count + 1 + UI_CH_SLOTS_BASE, &list);
    UiChSelectListPlace(&list, order.data());
    std::vector<bool> given(list.Count(), false);
    for (const UiChSelectEntry& e : list) {
        if (e.index >= list.Count() || given[e.index])
            abort();
        given[e.index] = true;
    }
    (void)characters;
    return 0;
}
