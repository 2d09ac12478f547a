// Character summaries: blobs of versions 3 to 6 written byte by byte from the blob's layout
// decode to their fields (the older ones upgraded), version 6 encodes to the same bytes, blobs
// that do not fit are refused without a read past their end, random version-6 records go round
// byte for byte, the played character's change detection, and the readers that map values past
// the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

namespace UiChSummaryTests {

namespace {

using Bytes = std::vector<u8>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes GUILD = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                     0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
const u32 GUILD_WORDS[4] = {0xA3A2A1A0, 0xA7A6A5A4, 0xABAAA9A8, 0xAFAEADAC};
// Map 0x123, map value 0x11223344, appearance: profession 7 (bits 20-23) and the sex bit.
const Bytes HEAD = {0x23, 0x01, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0x70, 0x00};
// Chapter 3, level 20, PvP, secondary profession 5, visibility flag: 0x5743.
const Bytes BITS_ALL = {0x43, 0x57, 0x00, 0x00};
// The same without PvP and the visibility flag: 0x1543.
const Bytes BITS_PLAIN = {0x43, 0x15, 0x00, 0x00};
const Bytes RESERVED = {0x00, 0x00, 0x00, 0x00};
const Bytes ITEMS_WIDE = {0x34, 0x12, 0x56, 0x00, 0x07, 0xEF, 0xBE, 0x01, 0x00, 0xFF};
const Bytes ITEMS_NARROW = {0x34, 0x12, 0x56, 0x00, 0xEF, 0xBE, 0x01, 0x00};

const Bytes V6 = Cat({{0x06, 0x00}, HEAD, GUILD, BITS_ALL, {0x02}, RESERVED, ITEMS_WIDE});
const Bytes V5 = Cat({{0x05, 0x00}, HEAD, GUILD, BITS_PLAIN, {0x02}, RESERVED, ITEMS_NARROW});
const Bytes V4 = Cat({{0x04, 0x00}, HEAD, GUILD, BITS_PLAIN, {0x02}, RESERVED, ITEMS_NARROW});
// Version 3: four unused bytes at 12, the guild id at 16, the count at 32, items from 33.
Bytes V3(u8 professionByte, u8 count = 2) {
    Bytes head = HEAD;
    head[8] = professionByte;
    Bytes items = ITEMS_NARROW;
    items.resize(4 * count);
    Bytes blob = Cat({{0x03, 0x00}, head, {0xFF, 0xFF, 0xFF, 0xFF}, GUILD, {count}, items});
    if (blob.size() < 37)
        blob.resize(37, 0xEE);
    return blob;
}

Bytes Head(const Bytes& blob, size_t bytes) {
    return Bytes(blob.begin(), blob.begin() + (std::ptrdiff_t)bytes);
}

UiChSummary Fresh() {
    UiChSummary s;
    UiChSummaryInit(&s);
    return s;
}

// A record with a value other than the default in every field.
UiChSummary Filled() {
    UiChSummary s = Fresh();
    s.appearance = 0x1234;
    s.chapter = 4;
    s.level = 9;
    s.mapId = 5;
    s.mapValue = 6;
    s.profSecondary = 3;
    s.guildId[2] = 1;
    s.isPvp = 1;
    s.visFlag = 1;
    s.itemCount = 1;
    s.items[0] = {9, 8, 7};
    return s;
}

struct Expect {
    u32 appearance, chapter, level, isPvp, profSecondary, visFlag;
    u32 tints[2];
    bool upgraded;
};

void CheckDecoded(const Bytes& blob, const Expect& e) {
    UiChSummary s = Fresh();
    bool upgraded = !e.upgraded;
    ASSERT_TRUE(UiChSummaryDecode(&s, (u32)blob.size(), blob.data(), &upgraded));
    EXPECT_EQ(upgraded, e.upgraded);
    EXPECT_EQ(s.appearance, e.appearance);
    EXPECT_EQ(s.chapter, e.chapter);
    EXPECT_EQ(s.level, e.level);
    EXPECT_EQ(s.isPvp, e.isPvp);
    EXPECT_EQ(s.profSecondary, e.profSecondary);
    EXPECT_EQ(s.visFlag, e.visFlag);
    EXPECT_EQ(s.mapId, 0x123u);
    EXPECT_EQ(s.mapValue, 0x11223344u);
    EXPECT_EQ(0, memcmp(s.guildId, GUILD_WORDS, sizeof(GUILD_WORDS)));
    ASSERT_EQ(s.itemCount, 2u);
    EXPECT_EQ(s.items[0].compositeId, 0x1234u);
    EXPECT_EQ(s.items[0].color, 0x56u);
    EXPECT_EQ(s.items[0].tint, e.tints[0]);
    EXPECT_EQ(s.items[1].compositeId, 0xBEEFu);
    EXPECT_EQ(s.items[1].color, 1u);
    EXPECT_EQ(s.items[1].tint, e.tints[1]);
}

TEST(UiChSummary, EveryVersionDecodesToItsFields) {
    SCOPED_TRACE("version 6");
    CheckDecoded(V6, {0x00700001, 3, 20, 1, 5, 1, {7, 0xFF}, false});
    // Version 5: tints 0, the bit field as stored.
    CheckDecoded(V5, {0x00700001, 3, 20, 0, 5, 0, {0, 0}, false});
    // Version 4: the visibility flag comes with the step to 5.
    CheckDecoded(V4, {0x00700001, 3, 20, 0, 5, 1, {0, 0}, false});
    // Version 3: chapter 2 for professions 7 and 8, 1 otherwise; the rest of the bit field 0.
    CheckDecoded(V3(0x80), {0x00800001, 2, 0, 0, 0, 1, {0, 0}, true});
    CheckDecoded(V3(0x70), {0x00700001, 2, 0, 0, 0, 1, {0, 0}, true});
    CheckDecoded(V3(0x50), {0x00500001, 1, 0, 0, 0, 1, {0, 0}, true});
}

TEST(UiChSummary, VersionSixEncodesToTheHandWrittenBytes) {
    UiChSummary s = Fresh();
    s.appearance = 0x00700001;
    s.chapter = 3;
    memcpy(s.guildId, GUILD_WORDS, sizeof(GUILD_WORDS));
    s.itemCount = 2;
    s.items[0] = {0x1234, 0x56, 7};
    s.items[1] = {0xBEEF, 1, 0xFF};
    s.level = 20;
    s.mapId = 0x123;
    s.mapValue = 0x11223344;
    s.isPvp = 1;
    s.profSecondary = 5;
    s.visFlag = 1;
    TArray<u8> out;
    UiChSummaryEncode(s, &out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), V6);

    // No items: 37 bytes, count 0; the defaults carry the map value's four letters.
    TArray<u8> empty;
    UiChSummaryEncode(Fresh(), &empty);
    ASSERT_EQ(empty.Count(), 37u);
    EXPECT_EQ(empty[32], 0);
    EXPECT_EQ(std::string((const char*)empty.Ptr() + 4, 4), "bwen");
    EXPECT_EQ(empty[28], 1);  // chapter 1
}

// What does not fit is refused: the record goes back to its defaults but for the PvP flag, the
// visibility flag and the items. Each blob is copied into a buffer of exactly its size, so that
// the sanitizer sees a read past it.
TEST(UiChSummary, BlobsThatDoNotFitAreRefused) {
    Bytes sixItems = V6;
    sixItems[32] = 6;
    sixItems.resize(37 + 30, 0);
    Bytes v5Long = V5;
    v5Long[32] = 3;  // needs 49 bytes
    struct Case {
        const char* what;
        Bytes blob;
    } cases[] = {
        {"empty", {}},
        {"one byte, not zero", {0x06}},
        {"version only", {0x06, 0x00}},
        {"version 6 cut in the head", Head(V6, 20)},
        {"version 6 cut before the count", Head(V6, 32)},
        {"version 6 one byte short of its items", Head(V6, V6.size() - 1)},
        {"six items", sixItems},
        {"version 7", Cat({{0x07, 0x00}, Bytes(V6.begin() + 2, V6.end())})},
        {"version 2", Cat({{0x02, 0x00}, Bytes(V6.begin() + 2, V6.end())})},
        {"version 0", Cat({{0x00, 0x00}, Bytes(V6.begin() + 2, V6.end())})},
        {"version 5 short of its items", v5Long},
        {"version 4 with six items", Cat({Head(V4, 32), {6}, Bytes(28, 0)})},
        {"version 3 under 37 bytes", Head(V3(0x70, 0), 36)},
        {"version 3 short of its items", Head(V3(0x70), V3(0x70).size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiChSummary s = Filled();
        std::unique_ptr<u8[]> exact(new u8[c.blob.size() + !c.blob.size()]);
        if (!c.blob.empty())
            memcpy(exact.get(), c.blob.data(), c.blob.size());
        bool upgraded = true;
        EXPECT_FALSE(UiChSummaryDecode(&s, (u32)c.blob.size(), exact.get(), &upgraded));
        EXPECT_FALSE(upgraded);
        EXPECT_EQ(s.appearance, 0u);
        EXPECT_EQ(s.chapter, 1u);
        EXPECT_EQ(s.level, 0u);
        EXPECT_EQ(s.mapId, 0u);
        EXPECT_EQ(s.mapValue, UI_CH_SUMMARY_MAP_VALUE);
        EXPECT_EQ(s.profSecondary, 0u);
        EXPECT_FALSE(UiChSummaryHasGuild(s));
        EXPECT_EQ(s.isPvp, 1u);
        EXPECT_EQ(s.visFlag, 1u);
        ASSERT_EQ(s.itemCount, 1u);
        EXPECT_EQ(s.items[0].compositeId, 9u);
    }
    // Version 3 with no items fits in its 37 bytes.
    UiChSummary s = Fresh();
    const Bytes bare = V3(0x70, 0);
    ASSERT_EQ(bare.size(), 37u);
    EXPECT_TRUE(UiChSummaryDecode(&s, 37, bare.data(), nullptr));
    EXPECT_EQ(s.itemCount, 0u);
}

// An 8-byte blob is the appearance alone and a one-byte zero blob clears it; both clear the
// location and leave everything else.
TEST(UiChSummary, AppearanceOnlyBlobs) {
    const Bytes eight = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes zero = {0x00};
    for (const Bytes* blob : {&eight, &zero}) {
        UiChSummary s = Filled();
        bool upgraded = true;
        EXPECT_TRUE(UiChSummaryDecode(&s, (u32)blob->size(), blob->data(), &upgraded));
        EXPECT_FALSE(upgraded);
        EXPECT_EQ(s.appearance, blob == &eight ? 0x12345678u : 0u);
        EXPECT_EQ(s.chapter, 4u);
        EXPECT_EQ(s.level, 9u);
        EXPECT_EQ(s.profSecondary, 3u);
        EXPECT_EQ(s.isPvp, 1u);
        EXPECT_EQ(s.itemCount, 1u);
        EXPECT_EQ(s.mapId, 0u);
        EXPECT_EQ(s.mapValue, UI_CH_SUMMARY_MAP_VALUE);
        EXPECT_FALSE(UiChSummaryHasGuild(s));
    }
}

// Random version-6 blobs (reserved bits and bytes 0) decode and encode back to the same bytes.
TEST(UiChSummary, RandomVersionSixRoundTrips) {
    std::mt19937 random(0x5EED);
    for (u32 round = 0; round < 2000; ++round) {
        const u32 n = random() % 6;
        Bytes blob(37 + 5 * n);
        for (u8& b : blob)
            b = (u8)random();
        blob[0] = 6;
        blob[1] = 0;
        blob[30] = 0;
        blob[31] = 0;
        blob[29] &= 0x7F;
        blob[32] = (u8)n;
        memset(blob.data() + 33, 0, 4);
        UiChSummary s = Fresh();
        ASSERT_TRUE(UiChSummaryDecode(&s, (u32)blob.size(), blob.data(), nullptr));
        TArray<u8> out;
        UiChSummaryEncode(s, &out);
        ASSERT_EQ(Bytes(out.begin(), out.end()), blob) << "round " << round;
    }
}

// Older versions re-encode as version 6 of what they hold.
TEST(UiChSummary, OlderVersionsEncodeAsVersionSix) {
    UiChSummary s = Fresh();
    ASSERT_TRUE(UiChSummaryDecode(&s, (u32)V4.size(), V4.data(), nullptr));
    TArray<u8> out;
    UiChSummaryEncode(s, &out);
    const Bytes bitsV4 = {0x43, 0x55, 0x00, 0x00};  // 0x1543 with the visibility flag
    const Bytes itemsV4 = {0x34, 0x12, 0x56, 0x00, 0x00, 0xEF, 0xBE, 0x01, 0x00, 0x00};
    EXPECT_EQ(Bytes(out.begin(), out.end()), Cat({{0x06, 0x00}, HEAD, GUILD, bitsV4, {0x02}, RESERVED, itemsV4}));
}

struct State {
    bool isPvp = false, updateLocation = true;
    u32 mapId = 900, mapValue = 20;  // past the tables: always stored
    u32 guild[4] = {0, 0, 0, 0};
    u32 appearance = 0x00300000, chapter = 1, count = 2;
    u32 ids[5] = {100, 200}, colors[5] = {1, 2}, tints[5] = {0, 43};
    u32 profSecondary = 4, level = 7;
    bool visFlag = true;
};

bool Update(UiChSummary* s, const State& st) {
    return UiChSummaryUpdate(s, st.isPvp, st.updateLocation, st.mapId, st.mapValue, st.guild, st.appearance,
                             st.chapter, st.count, st.ids, st.colors, st.tints, st.profSecondary, st.level, st.visFlag);
}

TEST(UiChSummary, UpdateReportsOnlyRealChanges) {
    UiChSummary s = Fresh();
    State st;
    EXPECT_TRUE(Update(&s, st));
    EXPECT_FALSE(Update(&s, st));
    EXPECT_EQ(s.level, 7u);
    EXPECT_EQ(s.items[1].tint, 43u);
    EXPECT_EQ(s.visFlag, 1u);

    // The visibility flag alone is no change, and is not stored.
    st.visFlag = false;
    EXPECT_FALSE(Update(&s, st));
    EXPECT_EQ(s.visFlag, 1u);

    // Each kept value is a change; the location only when it is updated.
    struct Change {
        const char* what;
        void (*apply)(State*);
        bool changes;
    } changes[] = {
        {"level", [](State* t) { t->level = 8; }, true},
        {"appearance", [](State* t) { t->appearance ^= 1; }, true},
        {"secondary", [](State* t) { t->profSecondary = 2; }, true},
        {"chapter", [](State* t) { t->chapter = 3; }, true},
        {"item count", [](State* t) { t->count = 1; }, true},
        {"item tint", [](State* t) { t->tints[0] = 5; }, true},
        {"map", [](State* t) { t->mapId = 901; }, true},
        {"map value", [](State* t) { t->mapValue = 21; }, true},
        {"guild", [](State* t) { t->guild[3] = 1; }, true},
        {"map, not updated", [](State* t) { t->mapId = 901, t->updateLocation = false; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        UiChSummary t = Fresh();
        State base;
        ASSERT_TRUE(Update(&t, base));
        State changed = base;
        c.apply(&changed);
        EXPECT_EQ(Update(&t, changed), c.changes);
        EXPECT_FALSE(Update(&t, changed));
    }
}

TEST(UiChSummary, PvpChapterOneIsKeptAsZero) {
    UiChSummary s = Fresh();
    State st;
    st.isPvp = true;
    st.chapter = 1;
    EXPECT_TRUE(Update(&s, st));
    EXPECT_EQ(s.chapter, 0u);
    EXPECT_FALSE(Update(&s, st));  // compared in its stored form
    TArray<u8> out;
    UiChSummaryEncode(s, &out);
    EXPECT_EQ(out[28] & 0xF, 0);
    EXPECT_EQ(out[29] & 0x2, 0x2);  // the PvP bit (9)
}

// A map whose constant record carries flag 0x400 keeps the last location; other changes are
// still stored and reported. Maps past the tables always store.
TEST(UiChSummary, AMapThatKeepsTheLocation) {
    u32 keeping = MISSION_MAPS;
    for (u32 m = 0; m < MISSION_MAPS && keeping == MISSION_MAPS; ++m) {
        if (ConstMissionGet(m)[MISSION_WORD_FLAGS] & 0x400)
            keeping = m;
    }
    ASSERT_LT(keeping, MISSION_MAPS) << "the tables hold a map with flag 0x400";
    UiChSummary s = Fresh();
    State st;
    ASSERT_TRUE(Update(&s, st));
    State there = st;
    there.mapId = keeping;
    there.mapValue = 99;
    there.guild[0] = 5;
    there.level = 8;
    EXPECT_TRUE(Update(&s, there));
    EXPECT_EQ(s.mapId, st.mapId);
    EXPECT_EQ(s.mapValue, st.mapValue);
    EXPECT_FALSE(UiChSummaryHasGuild(s));
    EXPECT_EQ(s.level, 8u);

    State past = st;
    past.mapId = 1000;
    EXPECT_TRUE(Update(&s, past));
    EXPECT_EQ(s.mapId, 1000u);
}

TEST(UiChSummary, ItemsPastTheCountAreZeros) {
    UiChSummary s = Fresh();
    ASSERT_TRUE(UiChSummaryDecode(&s, (u32)V6.size(), V6.data(), nullptr));
    u32 id = 1, color = 1, tint = 1;
    EXPECT_TRUE(UiChSummaryGetItem(s, 1, &id, &color, &tint));
    EXPECT_EQ(id, 0xBEEFu);
    EXPECT_EQ(tint, 0xFFu);
    EXPECT_TRUE(UiChSummaryGetItem(s, 0, &id, &color, nullptr));
    EXPECT_EQ(color, 0x56u);
    EXPECT_FALSE(UiChSummaryGetItem(s, 2, &id, &color, &tint));
    EXPECT_EQ(id + color + tint, 0u);
}

// A blob is the server's word: a profession past the ten, a fourth race, a chapter past five or
// a map past the tables never reach a table as they are.
TEST(UiChSummary, ReadersMapValuesPastTheTables) {
    struct Case {
        u32 race, profession, chapter, mapId;
        u32 wantProfession, wantChapter;
        bool modelKeeps, hasMap;
    } cases[] = {
        {0, 0, 1, 0, 0, 1, true, true},      {2, 10, 5, 876, 10, 5, true, true},
        {0, 11, 6, 877, 0, 0, false, false}, {1, 15, 15, 0xFFFF, 0, 0, false, false},
        {3, 4, 0, 12, 4, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        UiChSummary s = Fresh();
        s.appearance = c.race << 30 | c.profession << 20 | 0x1F;
        s.chapter = c.chapter;
        s.mapId = c.mapId;
        EXPECT_EQ(UiChSummaryGetProfession(s), c.wantProfession);
        EXPECT_EQ(UiChSummaryGetChapter(s), c.wantChapter);
        EXPECT_EQ(UiChSummaryGetModelAppearance(s), c.modelKeeps ? s.appearance : 0u);
        EXPECT_EQ(UiChSummaryHasMap(s), c.hasMap);
    }
}

// The played character's summary: its map and guild for the join, an unreadable blob told.
TEST(UiChSummary, ThePlayedCharactersSummary) {
    u32 map = 0, guild[4] = {};
    EXPECT_TRUE(UiChSummaryReadPlayed((u32)V6.size(), V6.data(), &map, guild));
    EXPECT_EQ(map, 0x123u);
    EXPECT_EQ(0, memcmp(guild, GUILD_WORDS, sizeof(guild)));
    EXPECT_EQ(UiChSummaryPlayed()->level, 20u);
    const u8 bad[3] = {6, 0, 0};
    EXPECT_FALSE(UiChSummaryReadPlayed(3, bad, &map, guild));
    EXPECT_EQ(map, 0u);
    EXPECT_EQ(guild[0] | guild[1] | guild[2] | guild[3], 0u);
    UiChSummaryInit(UiChSummaryPlayed());
}

}  // namespace

}  // namespace UiChSummaryTests
