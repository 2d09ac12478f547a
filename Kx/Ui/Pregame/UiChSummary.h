// Character summaries: what the pregame screens know of a character without entering the
// world (packed appearance, chapter, level, professions, PvP flag, last location and up to five
// visible items). The authentication server keeps each character's summary as an opaque blob
// of at most 64 bytes; the client writes version 6 and reads versions 3 to 6, upgrading older
// blobs one version at a time.
//
// A blob is server data: decoding refuses what does not fit, and the values a decoded record
// holds are kept as the server sent them (they go back to it unchanged). The readers below map
// the values that are outside the tables' ranges before any table is indexed with them.
// Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 UI_CH_SUMMARY_ITEMS = 5;
constexpr u32 UI_CH_SUMMARY_VERSION = 6;
constexpr u32 UI_CH_SUMMARY_MAP_VALUE = 0x6E657762;  // "bwen" in memory order
constexpr u32 UI_CH_SUMMARY_PROFESSIONS = 11;         // 0 (none) to 10
constexpr u32 UI_CH_SUMMARY_CHAPTERS = 5;             // 1 to 5

struct UiChSummaryItem {
    u32 compositeId;
    u32 color;
    u32 tint;
};

struct UiChSummary {
    u32 appearance;   // the character client's packed appearance word
    u32 chapter;      // 1..5 (4 bits); a PvP character stores chapter 1 as 0
    u32 guildId[4];   // the guild hall last visited, zero when none
    u32 itemCount;    // at most UI_CH_SUMMARY_ITEMS
    UiChSummaryItem items[UI_CH_SUMMARY_ITEMS];
    u32 level;        // 5 bits
    u32 mapId;        // 16 bits: the map of the last recorded location
    u32 mapValue;     // the game server's value of that map, kept and passed through
    u32 isPvp;
    u32 profSecondary;  // 4 bits, 0 = none
    u32 visFlag;        // clear: the models leave out items of composite types 17 and 19
};

// The record as the blob codec exchanges it.
enum : u32 {
    CHAR_SUMMARY_WORD_APPEARANCE = 0,
    CHAR_SUMMARY_WORD_CHAPTER = 1,
    CHAR_SUMMARY_WORD_GUILD = 2,  // four words
    CHAR_SUMMARY_WORD_COUNT = 6,
    CHAR_SUMMARY_WORD_IDS = 7,    // five words each: ids, colours, tints
    CHAR_SUMMARY_WORD_COLORS = 12,
    CHAR_SUMMARY_WORD_TINTS = 17,
    CHAR_SUMMARY_WORD_LEVEL = 22,
    CHAR_SUMMARY_WORD_MAP = 23,
    CHAR_SUMMARY_WORD_MAP_VALUE = 24,
    CHAR_SUMMARY_WORD_PVP = 25,
    CHAR_SUMMARY_WORD_PROF_SECONDARY = 26,
    CHAR_SUMMARY_WORD_VIS_FLAG = 27,
    CHAR_SUMMARY_WORDS = 28,
};

// ---- The blob codec (UiChSummaryBlob.cpp) ----

// Reads a blob of any version from 3 to 6 into the 28 words; false when the blob is not one
// (too short for its version or its item count, more than five items, an unknown version).
// *upgraded (optional) is set when the blob was of version 3.
bool CharSummaryUnpack(u32 bytes, const void* data, u32 words[CHAR_SUMMARY_WORDS], bool* upgraded);
// Appends the version-6 blob of the words (37 + 5 n bytes; n at most five).
void CharSummaryPack(const u32 words[CHAR_SUMMARY_WORDS], TArray<u8>* out);

// ---- Records (UiChSummary.cpp) ----

void UiChSummaryInit(UiChSummary* summary);
// Reads a stored blob into the record. An 8-byte blob holds the appearance word alone, a
// one-byte zero blob clears it: either leaves the record's other values but the location. A
// blob that does not decode resets the record (but isPvp, visFlag and the items) and gives
// false. *upgraded (optional) is set when the blob was of version 3.
bool UiChSummaryDecode(UiChSummary* summary, u32 bytes, const void* data, bool* upgraded);
// Appends the record's version-6 blob.
void UiChSummaryEncode(const UiChSummary& summary, TArray<u8>* out);
// The item at index: false, with zeros, past the record's items. tint may be null.
bool UiChSummaryGetItem(const UiChSummary& summary, u32 index, u32* compositeId, u32* color, u32* tint);
bool UiChSummaryHasGuild(const UiChSummary& summary);
// The new state of the played character; false, and nothing stored, when nothing that the
// summary keeps has changed (visFlag takes no part). The location is compared and stored only
// with updateLocation, and kept as it was on a map whose constant record says so.
bool UiChSummaryUpdate(UiChSummary* summary, bool isPvp, bool updateLocation, u32 mapId, u32 mapValue,
                       const u32 guildId[4], u32 appearance, u32 chapter, u32 itemCount, const u32* compositeIds,
                       const u32* colors, const u32* tints, u32 profSecondary, u32 level, bool visFlag);

// ---- Readers for the screens, safe with any decoded values ----

// The primary profession (appearance slot 3), 0 when it is past the professions.
u32 UiChSummaryGetProfession(const UiChSummary& summary);
// The chapter, 0 when it is past the chapters (the callers' fallbacks follow).
u32 UiChSummaryGetChapter(const UiChSummary& summary);
// The appearance a model is given: 0 when the appearance is not usable (appearance slot 4 of 3
// or more, or a profession past the professions).
u32 UiChSummaryGetModelAppearance(const UiChSummary& summary);
// Whether the last location's map is one of the mission tables' maps.
bool UiChSummaryHasMap(const UiChSummary& summary);

// ---- The played character's summary ----

// The summary of the character being played, for the whole run (defaults until one is read).
UiChSummary* UiChSummaryPlayed();
// Reads a played character's stored blob into it; false when it does not decode. The map of
// its last location and its guild id come back (the join request's choice).
bool UiChSummaryReadPlayed(u32 bytes, const void* data, u32* mapId, u32 guildId[4]);
