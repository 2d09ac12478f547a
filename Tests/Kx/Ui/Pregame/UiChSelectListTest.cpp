// The select screen's slots: the listed characters by name with the free slots after them, the
// PvP-first order, and the player's own order read from and written to its preference string
// (a byte a slot, two a UTF-16 unit), repaired when it names a place twice or past the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Pregame/UiChSelectList.h"

namespace UiChSelectListTests {

namespace {

GcCharacterEntry Record(const char16_t* name, std::vector<u8> summary = {}, u32 hidden = 0) {
    GcCharacterEntry e{};
    memcpy(e.name, name, std::char_traits<char16_t>::length(name) * 2);
    e.status = hidden;
    e.summaryBytes = (u32)summary.size();
    if (!summary.empty())
        memcpy(e.summary, summary.data(), summary.size());
    return e;
}

std::vector<std::u16string> Names(const TArray<UiChSelectEntry>& list) {
    std::vector<std::u16string> names;
    for (const UiChSelectEntry& e : list)
        names.push_back(e.record.name);
    return names;
}

// Version 6 without items, with the PvP bit (9) set or clear; version 3 without items.
std::vector<u8> Summary(bool pvp) {
    std::vector<u8> blob(37, 0);
    blob[0] = 6;
    blob[28] = 1;
    blob[29] = pvp ? 0x02 : 0x00;
    return blob;
}
std::vector<u8> SummaryV3() {
    std::vector<u8> blob(37, 0);
    blob[0] = 3;
    return blob;
}

// A preference string from its bytes.
std::u16string OrderOf(std::vector<u8> bytes) {
    bytes.resize((bytes.size() + 1) / 2 * 2 + 2, 0);
    std::u16string s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s += (char16_t)(bytes[i] | bytes[i + 1] << 8);
    return s;  // ends in the zero unit
}

TEST(UiChSelectList, ListedCharactersByNameThenFreeSlots) {
    const GcCharacterEntry records[] = {Record(u"Cato"), Record(u"bryn"), Record(u"Gone", {}, 3600), Record(u"Ada")};
    TArray<UiChSelectEntry> list;
    // Code units: capitals before small letters; the hidden record is not listed.
    EXPECT_EQ(UiChSelectListBuild(records, 4, 5, &list), 3u);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Ada", u"Cato", u"bryn", u"", u""}));
    for (const UiChSelectEntry& e : list)
        EXPECT_EQ(e.index, UI_CH_UNPLACED);
    // Fewer slots than characters: no free slot, no character left out.
    EXPECT_EQ(UiChSelectListBuild(records, 4, 2, &list), 3u);
    EXPECT_EQ(list.Count(), 3u);
    UiChSelectListSort(&list, UI_CH_SORT_NAME);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Ada", u"Cato", u"bryn"}));
}

TEST(UiChSelectList, PvpFirstThenOthersThenUnreadableThenFree) {
    const GcCharacterEntry records[] = {
        Record(u"Rolf", Summary(false)), Record(u"Pia", Summary(true)),   Record(u"Odo", Summary(true)),
        Record(u"Bad", {6, 0, 1}),       Record(u"Old", SummaryV3()),     Record(u"Amy", Summary(false)),
        Record(u"None"),
    };
    TArray<UiChSelectEntry> list;
    ASSERT_EQ(UiChSelectListBuild(records, 7, 9, &list), 7u);
    UiChSelectListSort(&list, UI_CH_SORT_PVP_FIRST);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Odo", u"Pia", u"Amy", u"Rolf", u"Bad", u"None", u"Old",
                                                        u"", u""}));
}

// Three characters and a free slot (Ada, Bryn, Cato by name): each string's places, whether it
// had to be repaired, and the order it sorts to.
TEST(UiChSelectList, ThePlayersOwnOrder) {
    const GcCharacterEntry records[] = {Record(u"Cato"), Record(u"Ada"), Record(u"Bryn")};
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        bool valid;
        std::vector<u32> places;  // of Ada, Bryn, Cato and the free slot
        std::vector<std::u16string> sorted;
    } cases[] = {
        {"as written", {3, 1, 2}, true, {2, 0, 1, 3}, {u"Bryn", u"Cato", u"Ada", u""}},
        {"none", {}, true, {0, 1, 2, 3}, {u"Ada", u"Bryn", u"Cato", u""}},
        {"shorter: the rest take the lowest free", {2}, true, {1, 0, 2, 3}, {u"Bryn", u"Ada", u"Cato", u""}},
        {"a place twice", {2, 2, 1}, false, {1, 2, 0, 3}, {u"Cato", u"Ada", u"Bryn", u""}},
        {"a place past the list", {9, 1, 2}, false, {2, 0, 1, 3}, {u"Bryn", u"Cato", u"Ada", u""}},
        {"longer than the list", {4, 3, 2, 1, 5, 6}, true, {3, 2, 1, 0}, {u"", u"Cato", u"Bryn", u"Ada"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<UiChSelectEntry> list;
        UiChSelectListBuild(records, 3, 4, &list);
        const std::u16string order = OrderOf(c.bytes);
        EXPECT_EQ(UiChSelectListPlace(&list, order.c_str()), c.valid);
        std::vector<u32> places;
        for (const UiChSelectEntry& e : list)
            places.push_back(e.index);
        EXPECT_EQ(places, c.places);
        // The string written back says what was placed, in name order, to the first free slot.
        char16_t written[PREF_STRING_CHARS];
        UiChSelectListOrderString(list, written, PREF_STRING_CHARS);
        std::vector<u8> bytes;
        for (u32 p = 0; p < 4 && list[p].record.name[0] != 0; ++p)
            bytes.push_back((u8)(c.places[p] + 1));
        EXPECT_EQ(std::u16string(written), OrderOf(bytes).c_str());
        UiChSelectListSort(&list, UI_CH_SORT_CUSTOM);
        EXPECT_EQ(Names(list), c.sorted);
        // Read again, the written string gives the same places and needs no repair.
        UiChSelectListBuild(records, 3, 4, &list);
        EXPECT_TRUE(UiChSelectListPlace(&list, written));
        for (u32 p = 0; p < 3; ++p)
            EXPECT_EQ(list[p].index, c.places[p]);
    }
    // No string at all places by name.
    TArray<UiChSelectEntry> list;
    UiChSelectListBuild(records, 3, 3, &list);
    EXPECT_TRUE(UiChSelectListPlace(&list, nullptr));
    EXPECT_EQ(list[2].index, 2u);
}

// Odd and even counts of bytes fill the units low byte first and end in a zero unit; a buffer
// too small for the list keeps its last unit zero.
TEST(UiChSelectList, TheStringsUnits) {
    std::vector<GcCharacterEntry> records;
    for (char16_t c = u'A'; c <= u'E'; ++c) {
        const char16_t name[2] = {c, 0};
        records.push_back(Record(name));
    }
    TArray<UiChSelectEntry> list;
    UiChSelectListBuild(records.data(), 5, 5, &list);
    ASSERT_TRUE(UiChSelectListPlace(&list, nullptr));
    char16_t out[8];
    UiChSelectListOrderString(list, out, 8);
    EXPECT_EQ(out[0], 0x0201);
    EXPECT_EQ(out[1], 0x0403);
    EXPECT_EQ(out[2], 0x0005);
    EXPECT_EQ(out[3], 0);
    UiChSelectListOrderString(list, out, 2);
    EXPECT_EQ(out[0], 0x0201);
    EXPECT_EQ(out[1], 0);
}

}  // namespace

}  // namespace UiChSelectListTests
