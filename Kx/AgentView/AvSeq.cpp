/*
 * Answers which animation sequence to play instead of a wanted one, and which of a model's
 * sequences fits an id. A constant table of base ids is turned once, at program start, into a hash
 * table for fallback lookups and a flat list of variant pairs. Nothing changes after that, so the
 * lookups share read-only data. The other functions ask the model module directly; the index that
 * AvSeqFind returns, including -1 for none, can be passed straight to the length and trigger
 * queries.
 */
#include "Kx/AgentView/AvSeq.h"

#include <array>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Services/Random.h"
#include "Engine/Model/MdlSeq.h"

namespace {

// The fallbacks are tried in order, with NO filling the unused places. Rows with variants set also
// get a pair for each variant letter.
struct Row {
    u32 base;
    u32 fallback[SEQ_FALLBACKS];
    bool variants;
};

constexpr u32 NO = AV_SEQ_NONE;

// A base id may appear once, as Find stops at the first match, and it must not be NO, which marks
// empty slots.
constexpr Row ROWS[] = {
    {863803073, {923960970, NO}, true},        {886214687, {863803073, 923960970}, true},
    {807484356, {805433333, NO}, true},        {805428478, {863803073, 923960970}, true},
    {870611952, {NO, NO}, false},              {805433333, {864033205, NO}, true},
    {923960728, {923960970, 870608675}, false}, {870608433, {870608675, NO}, false},
    {923607885, {870616380, NO}, false},       {925858780, {870616565, NO}, false},
    {805448973, {805424782, NO}, false},       {805424782, {805433333, NO}, true},
    {806479793, {863803073, NO}, true},        {900842908, {870608675, NO}, false},
    {911986916, {911993425, 911991635}, true}, {924020079, {924026588, 911993425}, true},
    {925699125, {925705634, 911993425}, true}, {899923761, {911991635, 911993425}, true},
    {911993425, {925985475, 911991635}, true}, {924026588, {911993425, 911991635}, true},
    {925705634, {911993425, 911991635}, true}, {810471977, {911993425, 911991635}, true},
    {810544979, {911993425, 911991635}, true}, {925985475, {911993425, 911991635}, true},
    {805316091, {870608675, NO}, false},       {870616380, {870608675, NO}, false},
    {811508059, {808590210, 827899239}, true}, {874813075, {896736951, 810551742}, true},
    {809075303, {810551742, 863803073}, true}, {828384332, {809075303, 810551742}, true},
    {810551742, {829860771, 863803073}, true}, {829860771, {810551742, 863803073}, true},
    {946446552, {923960970, NO}, false},       {925920823, {810551742, 863803073}, true},
    {810553329, {925920823, 863803073}, true}, {895619703, {896736951, 810551742}, true},
    {808590210, {827899239, 923960970}, true}, {827899239, {808590210, 923960970}, true},
    {911571698, {808590210, 827899239}, true}, {924444384, {808590210, 870608675}, true},
    {806292326, {923960970, NO}, false},       {923960970, {870608675, NO}, false},
    {869732651, {806292326, 923960970}, false}, {870608675, {923960970, NO}, false},
    {923608127, {869732651, NO}, false},       {925859022, {923608127, NO}, false},
    {864033205, {NO, NO}, false},              {922688151, {810544912, 870608675}, true},
    {810544912, {922688151, 870608675}, true}, {870616565, {870616380, 870608675}, false},
    {913541741, {864033205, NO}, false},       {834078075, {805316091, 870608675}, false},
    {867947669, {806292326, 810551742}, true}, {863250633, {911991635, NO}, true},
    {923976130, {911991635, NO}, true},        {925655176, {911991635, NO}, true},
    {911991635, {911993425, 863250633}, true},
};
constexpr u32 ROW_COUNT = sizeof ROWS / sizeof ROWS[0];

// Open addressing: twice the smallest power of two above the row count.
constexpr u32 HashSlots() {
    // With the 57 rows n ends at 64, so there are 128 slots. The table stays less than half full,
    // which keeps probes short and guarantees the empty slot that ends a failed search.
    u32 n = 1;
    while (n <= ROW_COUNT)
        n <<= 1;
    return 2 * n;
}
constexpr u32 SLOTS = HashSlots();

// The letters b, h, w, s, u, t, p, d.
constexpr u32 VARIANT_LETTERS[] = {1, 7, 20, 17, 19, 18, 14, 3};
constexpr u32 VariantRows() {
    u32 n = 0;
    for (const Row& r : ROWS)
        n += r.variants;
    return n;
}
constexpr u32 VARIANT_PAIRS = VariantRows() * (u32)std::size(VARIANT_LETTERS);

struct Tables {
    std::array<u32, SLOTS> keys;
    std::array<const Row*, SLOTS> rows;
    std::array<u32, 2 * VARIANT_PAIRS> variantPairs;

    Tables() {
        keys.fill(NO);
        rows.fill(nullptr);
        for (const Row& r : ROWS) {
            // The slot count is a power of two, so the mask replaces a modulo and also wraps the
            // probe from the last slot to the first.
            u32 slot = HashU32(&r.base) & (SLOTS - 1);
            while (keys[slot] != NO)
                slot = (slot + 1) & (SLOTS - 1);
            keys[slot] = r.base;
            rows[slot] = &r;
        }
        u32 n = 0;
        for (const Row& r : ROWS) {
            if (!r.variants)
                continue;
            for (u32 letter : VARIANT_LETTERS) {
                // Base 863803073 with letter 1 gives 863803073 x 23 + 1 - 536870912 = 19330599768,
                // which is 2150730584 modulo 2^32.
                variantPairs[n++] = AvSeqVariant(r.base, letter);
                variantPairs[n++] = AV_SEQ_VARIANT_FALLBACK;
            }
        }
    }

    // Looking up NO matches an empty slot, whose row is null, so it ends like any unknown id.
    const Row* Find(u32 key) const {
        for (u32 slot = HashU32(&key) & (SLOTS - 1);; slot = (slot + 1) & (SLOTS - 1)) {
            if (keys[slot] == key)
                return rows[slot];
            if (keys[slot] == NO)
                return nullptr;
        }
    }
};

// Built during static initialisation, so initialisers of other source files must not rely on it.
const Tables s_tables;

}  // namespace

u32 AvSeqGetFallback(u32 seqId, u32 attempt) {
    ASSERTMSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return seqId;
    // Callers should step through the attempts of the wanted id, not follow fallbacks of
    // fallbacks: 923960970 and 870608675 name each other, and such a chain would not end.
    const Row* row = s_tables.Find(seqId);
    return row ? row->fallback[attempt - 1] : NO;
}

const u32* AvSeqGetVariantFallbacks(u32* count) {
    *count = VARIANT_PAIRS;
    // The count is in pairs, so the array holds twice as many words.
    return s_tables.variantPairs.data();
}

i32 AvSeqFind(HModel model, u32 seqId, u32 variant) {
    u32 count = 0, first = 0;
    ModelSeqGetRange(model, seqId, &count, &first);
    if (!count)
        return -1;
    if (count == 1)
        return (i32)first;
    // With 3 sequences, variant 5 takes (5 - 1) mod 3 = 1, the second one. A lone sequence returns
    // earlier without drawing a random number.
    return (i32)(first + (variant ? (variant - 1) % count : RandomU32() % count));
}

f32 AvSeqGetLength(HModel model, i32 index) {
    if (index < 0)
        return 1.0f;
    ModelSeqInfo info{};
    ModelSeqGetInfo(model, (u32)index, &info);
    return info.seconds;
}

f32 AvSeqTriggerTime(HModel model, i32 index, u32 kind) {
    // Infinity lets a caller compare play time with the result and find the trigger not reached,
    // with no special case.
    constexpr f32 NEVER = std::numeric_limits<f32>::infinity();
    if (index < 0)
        return NEVER;
    u32 count = 0;
    const ModelTimeEntry* events = ModelSeqGetEvents(model, (u32)index, &count);
    for (u32 i = 0; i < count; ++i)
        if (events[i].value == kind)
            return events[i].seconds;
    return NEVER;
}
