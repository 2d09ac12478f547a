// The summary blob's bytes. Version 6, little-endian:
//   0  u16 version          12  16 bytes guild id        33  4 bytes reserved (written 0)
//   2  u16 map id           28  u32 bits: 0-3 chapter, 4-8 level, 9 PvP, 10-13 secondary
//   4  u32 map value                profession, 14 visibility flag, 15-31 reserved
//   8  u32 appearance       32  u8 item count (at most 5)
//  37  items, 5 bytes each: u16 composite id, u16 colour, u8 tint
// Older versions are upgraded one step at a time over a private copy: 3 (guild id at 16, items
// of 4 bytes from 33, no bit field) to 4 (the version-6 head, items of 4 bytes from 37), 4 to 5
// (the visibility flag set), 5 to 6 (items widened with tint 0). Every step checks the item
// count and the length it reads before reading.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Kx/Char/CharData.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

namespace {

constexpr u32 AT_VERSION = 0, AT_MAP = 2, AT_MAP_VALUE = 4, AT_APPEARANCE = 8, AT_GUILD = 12, AT_BITS = 28,
              AT_COUNT = 32, AT_ITEMS = 37;
constexpr u32 HEAD_BYTES = AT_ITEMS;
constexpr u32 V3_AT_GUILD = 16, V3_AT_ITEMS = 33;
constexpr u32 GUILD_BYTES = 16;
constexpr u32 NARROW_ITEM = 4, WIDE_ITEM = 5;
constexpr u32 BLOB_MAX = HEAD_BYTES + WIDE_ITEM * UI_CH_SUMMARY_ITEMS;
constexpr u32 FIRST_VERSION = 3;

constexpr u32 BIT_LEVEL = 4, BIT_PVP = 9, BIT_PROF_SECONDARY = 10, BIT_VIS_FLAG = 14;
constexpr u32 CHAPTER_MASK = 0xF, LEVEL_MASK = 0x1F, PROF_SECONDARY_MASK = 0xF;
constexpr u32 PROFESSION_SLOT = 3;
constexpr u32 CHAPTER_OF_LATER_PROFESSIONS = 2;  // professions 7 and 8 came with chapter 2

// One version step over `in` (bytes of the older version) into `out`; false when the blob
// does not hold what the step reads.
using Converter = bool (*)(const u8* in, u32 bytes, u8* out, u32* outBytes);

// The item count of a blob whose items (of `itemBytes` each) start at `itemsAt`; false when
// there are more than five or the blob is too short for them.
bool CountFits(const u8* in, u32 bytes, u32 itemsAt, u32 itemBytes, u32* count) {
    if (bytes <= AT_COUNT)
        return false;
    *count = in[AT_COUNT];
    return *count <= UI_CH_SUMMARY_ITEMS && bytes >= itemsAt + itemBytes * *count;
}

bool From3(const u8* in, u32 bytes, u8* out, u32* outBytes) {
    u32 n;
    if (bytes < HEAD_BYTES || !CountFits(in, bytes, V3_AT_ITEMS, NARROW_ITEM, &n))
        return false;
    memset(out, 0, HEAD_BYTES);
    StoreLe16(out + AT_VERSION, 4);
    memcpy(out + AT_MAP, in + AT_MAP, AT_GUILD - AT_MAP);
    memcpy(out + AT_GUILD, in + V3_AT_GUILD, GUILD_BYTES);
    const u32 profession = CharDataAppearanceUnpack(PROFESSION_SLOT, LoadLe32(in + AT_APPEARANCE));
    StoreLe32(out + AT_BITS, profession == 7 || profession == 8 ? CHAPTER_OF_LATER_PROFESSIONS : 1);
    out[AT_COUNT] = (u8)n;
    memcpy(out + AT_ITEMS, in + V3_AT_ITEMS, NARROW_ITEM * n);
    *outBytes = HEAD_BYTES + NARROW_ITEM * n;
    return true;
}

bool From4(const u8* in, u32 bytes, u8* out, u32* outBytes) {
    u32 n;
    if (!CountFits(in, bytes, AT_ITEMS, NARROW_ITEM, &n))
        return false;
    *outBytes = HEAD_BYTES + NARROW_ITEM * n;
    memcpy(out, in, *outBytes);
    StoreLe16(out + AT_VERSION, 5);
    StoreLe32(out + AT_BITS, LoadLe32(in + AT_BITS) | 1u << BIT_VIS_FLAG);
    return true;
}

bool From5(const u8* in, u32 bytes, u8* out, u32* outBytes) {
    u32 n;
    if (!CountFits(in, bytes, AT_ITEMS, NARROW_ITEM, &n))
        return false;
    memcpy(out, in, HEAD_BYTES);
    StoreLe16(out + AT_VERSION, 6);
    for (u32 i = 0; i < n; ++i) {
        memcpy(out + AT_ITEMS + WIDE_ITEM * i, in + AT_ITEMS + NARROW_ITEM * i, NARROW_ITEM);
        out[AT_ITEMS + WIDE_ITEM * i + NARROW_ITEM] = 0;
    }
    *outBytes = HEAD_BYTES + WIDE_ITEM * n;
    return true;
}

// Indexed by the version read; versions before 3 have no converter.
const Converter s_converters[UI_CH_SUMMARY_VERSION] = {nullptr, nullptr, nullptr, From3, From4, From5};

}  // namespace

bool CharSummaryUnpack(u32 bytes, const void* data, u32 words[CHAR_SUMMARY_WORDS], bool* upgraded) {
    if (upgraded)
        *upgraded = false;
    if (bytes < 2 || !data)
        return false;
    const u8* blob = static_cast<const u8*>(data);
    u32 version = LoadLe16(blob + AT_VERSION);
    if (version > UI_CH_SUMMARY_VERSION)
        return false;
    const bool fromThree = version == FIRST_VERSION;
    // Each step writes at most a version-6 blob; the two buffers take turns.
    u8 buffers[2][BLOB_MAX];
    for (u32 step = 0; version < UI_CH_SUMMARY_VERSION; ++version, ++step) {
        const Converter convert = s_converters[version];
        u8* out = buffers[step & 1];
        if (!convert || !convert(blob, bytes, out, &bytes))
            return false;
        blob = out;
    }
    u32 n;
    if (!CountFits(blob, bytes, AT_ITEMS, WIDE_ITEM, &n))
        return false;
    memset(words, 0, CHAR_SUMMARY_WORDS * sizeof(u32));
    const u32 bits = LoadLe32(blob + AT_BITS);
    words[CHAR_SUMMARY_WORD_APPEARANCE] = LoadLe32(blob + AT_APPEARANCE);
    words[CHAR_SUMMARY_WORD_CHAPTER] = bits & CHAPTER_MASK;
    for (u32 i = 0; i < 4; ++i)
        words[CHAR_SUMMARY_WORD_GUILD + i] = LoadLe32(blob + AT_GUILD + 4 * i);
    words[CHAR_SUMMARY_WORD_COUNT] = n;
    for (u32 i = 0; i < n; ++i) {
        const u8* item = blob + AT_ITEMS + WIDE_ITEM * i;
        words[CHAR_SUMMARY_WORD_IDS + i] = LoadLe16(item);
        words[CHAR_SUMMARY_WORD_COLORS + i] = LoadLe16(item + 2);
        words[CHAR_SUMMARY_WORD_TINTS + i] = item[4];
    }
    words[CHAR_SUMMARY_WORD_LEVEL] = bits >> BIT_LEVEL & LEVEL_MASK;
    words[CHAR_SUMMARY_WORD_MAP] = LoadLe16(blob + AT_MAP);
    words[CHAR_SUMMARY_WORD_MAP_VALUE] = LoadLe32(blob + AT_MAP_VALUE);
    words[CHAR_SUMMARY_WORD_PVP] = bits >> BIT_PVP & 1;
    words[CHAR_SUMMARY_WORD_PROF_SECONDARY] = bits >> BIT_PROF_SECONDARY & PROF_SECONDARY_MASK;
    words[CHAR_SUMMARY_WORD_VIS_FLAG] = bits >> BIT_VIS_FLAG & 1;
    if (upgraded)
        *upgraded = fromThree;
    return true;
}

void CharSummaryPack(const u32 words[CHAR_SUMMARY_WORDS], TArray<u8>* out) {
    const u32 n = words[CHAR_SUMMARY_WORD_COUNT];
    ASSERTMSG(n <= UI_CH_SUMMARY_ITEMS, "count <= CHAR_SUMMARY_ITEMS");
    u8 blob[BLOB_MAX] = {};
    StoreLe16(blob + AT_VERSION, UI_CH_SUMMARY_VERSION);
    StoreLe16(blob + AT_MAP, (u16)words[CHAR_SUMMARY_WORD_MAP]);
    StoreLe32(blob + AT_MAP_VALUE, words[CHAR_SUMMARY_WORD_MAP_VALUE]);
    StoreLe32(blob + AT_APPEARANCE, words[CHAR_SUMMARY_WORD_APPEARANCE]);
    for (u32 i = 0; i < 4; ++i)
        StoreLe32(blob + AT_GUILD + 4 * i, words[CHAR_SUMMARY_WORD_GUILD + i]);
    StoreLe32(blob + AT_BITS, (words[CHAR_SUMMARY_WORD_CHAPTER] & CHAPTER_MASK) |
                                  (words[CHAR_SUMMARY_WORD_LEVEL] & LEVEL_MASK) << BIT_LEVEL |
                                  (words[CHAR_SUMMARY_WORD_PVP] & 1) << BIT_PVP |
                                  (words[CHAR_SUMMARY_WORD_PROF_SECONDARY] & PROF_SECONDARY_MASK) << BIT_PROF_SECONDARY |
                                  (words[CHAR_SUMMARY_WORD_VIS_FLAG] & 1) << BIT_VIS_FLAG);
    blob[AT_COUNT] = (u8)n;
    for (u32 i = 0; i < n; ++i) {
        u8* item = blob + AT_ITEMS + WIDE_ITEM * i;
        StoreLe16(item, (u16)words[CHAR_SUMMARY_WORD_IDS + i]);
        StoreLe16(item + 2, (u16)words[CHAR_SUMMARY_WORD_COLORS + i]);
        item[4] = (u8)words[CHAR_SUMMARY_WORD_TINTS + i];
    }
    out->Add(blob, HEAD_BYTES + WIDE_ITEM * n);
}
