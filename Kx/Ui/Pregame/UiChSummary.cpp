// Character summary records: defaults, decoding a stored blob, encoding, change detection for
// the played character, and the readers the screens index the tables with.
#include "Kx/Ui/Pregame/UiChSummary.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Kx/Char/CharData.h"
#include "Kx/Const/ConstMission.h"

namespace {

// Slots of the packed appearance word, as CharDataAppearanceUnpack takes them.
constexpr u32 SLOT_PROFESSION = 3, SLOT_RACE = 4;
constexpr u32 RACES = 3;
constexpr u32 MAP_FLAG_KEEPS_LOCATION = 0x400;  // the map does not become the last location
// A blob of this size carries only an appearance; the decoder reads its first four bytes and
// ignores the rest.
constexpr u32 APPEARANCE_ONLY_BYTES = 8;

// The played character's summary, one for the whole program. It is initialised before use, so it
// starts with chapter 1 and the default map value. UiChSummaryPlayed hands out its address and
// UiChSummaryReadPlayed decodes into it.
UiChSummary s_played = [] {
    UiChSummary s;
    UiChSummaryInit(&s);
    return s;
}();

void ClearLocation(UiChSummary* s) {
    s->mapId = 0;
    s->mapValue = UI_CH_SUMMARY_MAP_VALUE;
    memset(s->guildId, 0, sizeof(s->guildId));
}

// The chapter as the summary keeps it: a PvP character's chapter 1 is 0.
u32 StoredChapter(bool isPvp, u32 chapter) {
    return isPvp && chapter == 1 ? 0 : chapter;
}

// True when the summary should keep its earlier location instead of taking this map. The range is
// tested first because the id indexes the mission table; an id past its end gives false.
bool KeepsLocation(u32 mapId) {
    return mapId < MISSION_MAPS && (ConstMissionGet(mapId)[MISSION_WORD_FLAGS] & MAP_FLAG_KEEPS_LOCATION);
}

}  // namespace

void UiChSummaryInit(UiChSummary* summary) {
    memset(summary, 0, sizeof(*summary));
    summary->chapter = 1;
    summary->mapValue = UI_CH_SUMMARY_MAP_VALUE;
}

// Takes three forms: 8 bytes with only an appearance, a single zero byte, and the packed form. The
// first two set just the appearance and location and leave the level, chapter and items as they
// were, so a new summary should go through UiChSummaryInit first.
bool UiChSummaryDecode(UiChSummary* summary, u32 bytes, const void* data, bool* upgraded) {
    // Cleared at the start, since the two short forms return without reaching the unpacker that
    // may set it.
    if (upgraded)
        *upgraded = false;
    const u8* blob = static_cast<const u8*>(data);
    if (blob && bytes == APPEARANCE_ONLY_BYTES) {
        summary->appearance = LoadLe32(blob);
        ClearLocation(summary);
        return true;
    }
    if (blob && bytes == 1 && blob[0] == 0) {
        summary->appearance = 0;
        ClearLocation(summary);
        return true;
    }
    u32 w[CHAR_SUMMARY_WORDS];
    // Blobs that match neither short form, null data included, are left to the unpacker to judge.
    // When it refuses, the caller gets false and a summary with no appearance, level, secondary
    // profession or location.
    if (!CharSummaryUnpack(bytes, data, w, upgraded)) {
        summary->appearance = 0;
        summary->chapter = 1;
        summary->level = 0;
        summary->profSecondary = 0;
        ClearLocation(summary);
        return false;
    }
    summary->appearance = w[CHAR_SUMMARY_WORD_APPEARANCE];
    summary->chapter = w[CHAR_SUMMARY_WORD_CHAPTER];
    memcpy(summary->guildId, w + CHAR_SUMMARY_WORD_GUILD, sizeof(summary->guildId));
    summary->itemCount = w[CHAR_SUMMARY_WORD_COUNT];
    for (u32 i = 0; i < summary->itemCount; ++i)
        summary->items[i] = {w[CHAR_SUMMARY_WORD_IDS + i], w[CHAR_SUMMARY_WORD_COLORS + i], w[CHAR_SUMMARY_WORD_TINTS + i]};
    summary->level = w[CHAR_SUMMARY_WORD_LEVEL];
    summary->mapId = w[CHAR_SUMMARY_WORD_MAP];
    summary->mapValue = w[CHAR_SUMMARY_WORD_MAP_VALUE];
    summary->isPvp = w[CHAR_SUMMARY_WORD_PVP];
    summary->profSecondary = w[CHAR_SUMMARY_WORD_PROF_SECONDARY];
    summary->visFlag = w[CHAR_SUMMARY_WORD_VIS_FLAG];
    return true;
}

// Writes the full packed form, not one of the short ones that the decoder also reads. The words
// start as zero, so item places past itemCount are stored as zeros.
void UiChSummaryEncode(const UiChSummary& summary, TArray<u8>* out) {
    u32 w[CHAR_SUMMARY_WORDS] = {};
    w[CHAR_SUMMARY_WORD_APPEARANCE] = summary.appearance;
    w[CHAR_SUMMARY_WORD_CHAPTER] = summary.chapter;
    memcpy(w + CHAR_SUMMARY_WORD_GUILD, summary.guildId, sizeof(summary.guildId));
    w[CHAR_SUMMARY_WORD_COUNT] = summary.itemCount;
    for (u32 i = 0; i < summary.itemCount; ++i) {
        w[CHAR_SUMMARY_WORD_IDS + i] = summary.items[i].compositeId;
        w[CHAR_SUMMARY_WORD_COLORS + i] = summary.items[i].color;
        w[CHAR_SUMMARY_WORD_TINTS + i] = summary.items[i].tint;
    }
    w[CHAR_SUMMARY_WORD_LEVEL] = summary.level;
    w[CHAR_SUMMARY_WORD_MAP] = summary.mapId;
    w[CHAR_SUMMARY_WORD_MAP_VALUE] = summary.mapValue;
    w[CHAR_SUMMARY_WORD_PVP] = summary.isPvp;
    w[CHAR_SUMMARY_WORD_PROF_SECONDARY] = summary.profSecondary;
    w[CHAR_SUMMARY_WORD_VIS_FLAG] = summary.visFlag;
    CharSummaryPack(w, out);
}

// An index past the items gives false and zeros in the outputs, so a caller may use the values
// without testing the result. Only tint may be null.
bool UiChSummaryGetItem(const UiChSummary& summary, u32 index, u32* compositeId, u32* color, u32* tint) {
    ASSERTMSG(compositeId, "compositeId");
    ASSERTMSG(color, "color");
    const bool have = index < summary.itemCount;
    const UiChSummaryItem item = have ? summary.items[index] : UiChSummaryItem{};
    *compositeId = item.compositeId;
    *color = item.color;
    if (tint)
        *tint = item.tint;
    return have;
}

bool UiChSummaryHasGuild(const UiChSummary& summary) {
    return summary.guildId[0] || summary.guildId[1] || summary.guildId[2] || summary.guildId[3];
}

// Brings the summary up to date and returns true if it was rewritten, or false if the compared
// values already matched. With updateLocation false, the guild and map are neither compared nor
// changed.
bool UiChSummaryUpdate(UiChSummary* summary, bool isPvp, bool updateLocation, u32 mapId, u32 mapValue,
                       const u32 guildId[4], u32 appearance, u32 chapter, u32 itemCount, const u32* compositeIds,
                       const u32* colors, const u32* tints, u32 profSecondary, u32 level, bool visFlag) {
    ASSERTMSG(itemCount <= UI_CH_SUMMARY_ITEMS, "count <= CHAR_SUMMARY_ITEMS");
    // Converted before the comparison: a PvP character's chapter 1 is kept as 0, and comparing the
    // raw value would report a change on each call.
    const u32 storedChapter = StoredChapter(isPvp, chapter);
    bool same = summary->isPvp == (u32)isPvp && summary->appearance == appearance && summary->level == level &&
                summary->chapter == storedChapter && summary->profSecondary == profSecondary &&
                summary->itemCount == itemCount;
    if (same && updateLocation)
        same = !memcmp(summary->guildId, guildId, sizeof(summary->guildId)) && summary->mapId == mapId &&
               summary->mapValue == mapValue;
    // Runs only while the counts are equal, so the index stays within both the kept items and the
    // new arrays.
    for (u32 i = 0; same && i < itemCount; ++i) {
        const UiChSummaryItem& item = summary->items[i];
        same = item.compositeId == compositeIds[i] && item.color == colors[i] && item.tint == tints[i];
    }
    if (same)
        return false;
    // On a map with the flag, the guild, map and map value keep the last location, while the
    // fields below are still written.
    if (updateLocation && !KeepsLocation(mapId)) {
        memcpy(summary->guildId, guildId, sizeof(summary->guildId));
        summary->mapId = mapId;
        summary->mapValue = mapValue;
    }
    summary->appearance = appearance;
    summary->level = level;
    summary->profSecondary = profSecondary;
    summary->chapter = storedChapter;
    summary->isPvp = isPvp;
    summary->visFlag = visFlag;
    summary->itemCount = itemCount;
    for (u32 i = 0; i < itemCount; ++i)
        summary->items[i] = {compositeIds[i], colors[i], tints[i]};
    return true;
}

// A profession outside the range reads as 0, so the result can index a table of
// UI_CH_SUMMARY_PROFESSIONS entries.
u32 UiChSummaryGetProfession(const UiChSummary& summary) {
    const u32 profession = CharDataAppearanceUnpack(SLOT_PROFESSION, summary.appearance);
    return profession < UI_CH_SUMMARY_PROFESSIONS ? profession : 0;
}

// The upper bound is inclusive, as 0 is a kept value too; a table indexed by the result needs
// UI_CH_SUMMARY_CHAPTERS + 1 entries.
u32 UiChSummaryGetChapter(const UiChSummary& summary) {
    return summary.chapter <= UI_CH_SUMMARY_CHAPTERS ? summary.chapter : 0;
}

// Returns the packed appearance whole, or 0 if its race or profession is out of range, so that a
// model is not built from indices its tables lack.
u32 UiChSummaryGetModelAppearance(const UiChSummary& summary) {
    if (CharDataAppearanceUnpack(SLOT_RACE, summary.appearance) >= RACES ||
        CharDataAppearanceUnpack(SLOT_PROFESSION, summary.appearance) >= UI_CH_SUMMARY_PROFESSIONS)
        return 0;
    return summary.appearance;
}

bool UiChSummaryHasMap(const UiChSummary& summary) {
    return summary.mapId < MISSION_MAPS;
}

UiChSummary* UiChSummaryPlayed() {
    return &s_played;
}

// Decodes into the shared played summary and copies out the location. The outputs are written even
// on failure, when the decoder has set the map and guild to zero.
bool UiChSummaryReadPlayed(u32 bytes, const void* data, u32* mapId, u32 guildId[4]) {
    const bool read = UiChSummaryDecode(&s_played, bytes, data, nullptr);
    *mapId = s_played.mapId;
    memcpy(guildId, s_played.guildId, sizeof(s_played.guildId));
    return read;
}
