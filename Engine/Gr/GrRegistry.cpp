/*
 * Keeps three fixed key tables and answers lookups from hash tables built over them. The first
 * lookup of a kind constructs its static registry, which copies each row into an entry, numbers it
 * and links it under its hash; later lookups only search. Registration and lookup must use the
 * same hash function and the same key order, or an entry cannot be found.
 */
#include "Engine/Gr/GrRegistry.h"

#include "Base/Rtl/Assert.h"

namespace {

constexpr u32 CLOTH_WRITERS = 8;
constexpr u32 FVF_CONVERTERS = 44;
constexpr u32 GLYPH_CONVERTERS = 16;

constexpr u32 CLOTH_KEYS[CLOTH_WRITERS][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};

// Columns are destination format, source format and transform flag, the argument order of
// GrFvfFindConverter. A row's position becomes its order number, so inserting a row renumbers
// those after it. FVF_CONVERTERS must match the row count, as missing rows would be registered
// with all-zero keys.
constexpr u32 FVF_KEYS[FVF_CONVERTERS][3] = {
    {0x001, 0x005, 0}, {0x005, 0x001, 0}, {0x005, 0x007, 1}, {0x101, 0x105, 0}, {0x105, 0x101, 0},
    {0x105, 0x105, 1}, {0x101, 0x103, 1}, {0x105, 0x107, 1}, {0x301, 0x305, 0}, {0x305, 0x301, 0},
    {0x305, 0x305, 1}, {0x305, 0x307, 1}, {0x701, 0x705, 0}, {0x705, 0x701, 0}, {0x705, 0x705, 1},
    {0x705, 0x707, 1}, {0xF01, 0xF05, 0}, {0xF05, 0xF01, 0}, {0xF05, 0xF05, 1}, {0xF05, 0xF07, 1},
    {0x005, 0x105, 0}, {0x005, 0x305, 0}, {0x005, 0x705, 0}, {0x005, 0xF05, 0}, {0x005, 0x107, 1},
    {0x005, 0x307, 1}, {0x005, 0x707, 1}, {0x005, 0xF07, 1}, {0x705, 0x105, 0}, {0x705, 0x305, 0},
    {0x105, 0x305, 0}, {0x705, 0x105, 1}, {0x705, 0x305, 1}, {0x105, 0x305, 1}, {0x141, 0x135, 0},
    {0x341, 0x335, 0}, {0x341, 0x337, 1}, {0x343, 0x337, 0}, {0x741, 0x735, 0}, {0x741, 0x737, 1},
    {0x743, 0x737, 0}, {0xF41, 0xF37, 1}, {0xF43, 0xF37, 0}, {0xF41, 0xF35, 0},
};

// The keys {4, 0}, {4, 0x4} and {4, 0x10} each appear twice, and both rows get an entry of their
// own: {4, 0} holds order numbers 3 and 4.
constexpr u32 GLYPH_KEYS[GLYPH_CONVERTERS][2] = {
    {1, 0},    {2, 0},    {4, 0},    {4, 0},    {2, 0x1},  {1, 0x4},  {2, 0x4},  {4, 0x4},
    {4, 0x4},  {2, 0x8},  {1, 0x10}, {2, 0x10}, {4, 0x10}, {4, 0x10}, {2, 0x20}, {2, 0x40},
};

// A registry: fixed entries (their hash links must not move) in one table of 8 slots to start.
template <u32 N>
struct GrRegistry {
    GrRegEntry entries[N];
    THashTable<GrRegEntry> table{LINK_OFFSET(GrRegEntry, link), 8};

    // The table is already constructed when the body runs, so fill can register at once, and the
    // finished object can be held as const.
    explicit GrRegistry(void (*fill)(GrRegistry& registry)) { fill(*this); }

    void Register(u32 i, const u32* key, u32 keyWords, u32 hash) {
        GrRegEntry& e = entries[i];
        // Unused key words must be 0, because Find compares all three and the two-word lookups
        // pass 0 for the third.
        e.key[0] = e.key[1] = e.key[2] = 0;
        for (u32 k = 0; k < keyWords; ++k)
            e.key[k] = key[k];
        e.order = i + 1;
        table.Add(&e, hash);
    }
    const GrRegEntry* Find(u32 hash, u32 a, u32 b, u32 c) const {
        // Equal hashes do not mean equal keys: the cloth keys {2, 0} and {1, 1} both hash to 2, so
        // the full key decides.
        return table.Find(hash, [&](const GrRegEntry* e) { return e->key[0] == a && e->key[1] == b && e->key[2] == c; });
    }
    // Entries leave the table while both still exist, before the members are destroyed.
    ~GrRegistry() { table.UnlinkAll(); }
};

const GrRegistry<CLOTH_WRITERS>& ClothWriters() {
    // A function-local static is built once, on first use, even if several threads arrive
    // together.
    static const GrRegistry<CLOTH_WRITERS> s_registry([](GrRegistry<CLOTH_WRITERS>& r) {
        for (u32 i = 0; i < CLOTH_WRITERS; ++i)
            r.Register(i, CLOTH_KEYS[i], 2, GrClothWriterHash(CLOTH_KEYS[i][0], CLOTH_KEYS[i][1]));
    });
    return s_registry;
}

const GrRegistry<FVF_CONVERTERS>& FvfConverters() {
    static const GrRegistry<FVF_CONVERTERS> s_registry([](GrRegistry<FVF_CONVERTERS>& r) {
        for (u32 i = 0; i < FVF_CONVERTERS; ++i) {
            const u32* k = FVF_KEYS[i];
            GrFvfCheckConverterKey(k[0], k[1], k[2]);
            r.Register(i, k, 3, GrFvfConverterHash(k[0], k[1], k[2]));
        }
    });
    return s_registry;
}

const GrRegistry<GLYPH_CONVERTERS>& GlyphConverters() {
    static const GrRegistry<GLYPH_CONVERTERS> s_registry([](GrRegistry<GLYPH_CONVERTERS>& r) {
        for (u32 i = 0; i < GLYPH_CONVERTERS; ++i)
            r.Register(i, GLYPH_KEYS[i], 2, FntConverterHash(GLYPH_KEYS[i][0], GLYPH_KEYS[i][1]));
    });
    return s_registry;
}

}  // namespace

u32 GrClothWriterHash(u32 setCount, u32 side) {
    return side ? setCount << 1 : setCount;
}

// For destination 0x101, source 0x105 and no transform this is 0x10 ^ 0x20A ^ 0 ^ 0x101 = 0x31B.
// Doubling the source keeps swapped formats from cancelling out alike.
u32 GrFvfConverterHash(u32 destFvf, u32 sourceFvf, u32 transform) {
    return (destFvf >> 4) ^ (sourceFvf * 2) ^ transform ^ destFvf;
}

u32 FntConverterHash(u32 bytesPerPixel, u32 effects) {
    return (effects << 2) ^ bytesPerPixel;
}

// FvfConverters runs this on every row; GrFvfFindConverter does not check the key it is asked for.
void GrFvfCheckConverterKey(u32 destFvf, u32 sourceFvf, u32 transform) {
    ASSERTMSG(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP),
              "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
}

const GrRegEntry* GrClothFindWriter(u32 setCount, u32 side) {
    return ClothWriters().Find(GrClothWriterHash(setCount, side), setCount, side, 0);
}

const GrRegEntry* GrFvfFindConverter(u32 destFvf, u32 sourceFvf, u32 transform) {
    return FvfConverters().Find(GrFvfConverterHash(destFvf, sourceFvf, transform), destFvf, sourceFvf, transform);
}

const GrRegEntry* FntFindConverter(u32 bytesPerPixel, u32 effects) {
    return GlyphConverters().Find(FntConverterHash(bytesPerPixel, effects), bytesPerPixel, effects, 0);
}
