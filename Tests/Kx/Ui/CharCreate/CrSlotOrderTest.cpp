// The new character's place in the player's own slot order ("SlotOrder": a byte per live
// character in name order, its place + 1, two to a UTF-16 unit, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kx/Ui/Game/CharCreate/CrSlotOrder.h"

namespace CrSlotOrderTests {

namespace {

// The size rounds up, so an odd count leaves the last high byte zero: {2, 1, 3} becomes 0x0102,
// 0x0003.
std::u16string Units(const std::vector<u8>& bytes) {
    std::u16string s((bytes.size() + 1) / 2, 0);
    for (size_t p = 0; p < bytes.size(); ++p)
        s[p / 2] |= (char16_t)(bytes[p] << (p % 2 ? 8 : 0));
    return s;
}

// Undoes Units for nonzero bytes. A zero high byte ends an odd-length order, and a zero unit ends
// an even-length one.
std::vector<u8> Bytes(const char16_t* units) {
    std::vector<u8> out;
    for (u32 i = 0; units[i]; ++i) {
        out.push_back((u8)(units[i] & 0xFF));
        if (units[i] >> 8)
            out.push_back((u8)(units[i] >> 8));
        else
            break;
    }
    return out;
}

// The copy stops one unit short of the array, so the zeroed last unit remains as terminator for a
// long name.
GcCharacterEntry Record(const char16_t* name, u32 status = 0) {
    GcCharacterEntry e{};
    e.status = status;
    for (u32 i = 0; name[i] && i + 1 < GC_NAME_UNITS; ++i)
        e.name[i] = name[i];
    return e;
}

}  // namespace

TEST(CrSlotOrder, TheNewBytePlacedAtItsNamesPosition) {
    // Records may come in any order, but stored bytes follow the live names sorted. The place
    // counts from 0, so the expected new byte is place + 1.
    struct Case {
        const char* what;
        std::vector<GcCharacterEntry> records;
        std::vector<u8> stored;
        const char16_t* name;
        u32 place;
        std::vector<u8> expected;
    };
    // In the unsorted case the sorted names Adda, Bram, Xia hold 3, 1, 2; Cole falls before Xia
    // with place 3, giving 3, 1, 4, 2. Existing bytes are not renumbered. In the code-unit case
    // Zed precedes abe, as capitals have lower codes.
    const Case cases[] = {
        {"no live character", {}, {}, u"Wren Hollow", 0, {1}},
        {"no live character, a stale order", {Record(u"Gone", 3600)}, {4, 2}, u"Wren Hollow", 2, {3}},
        {"a name sorting last", {Record(u"Adda"), Record(u"Bram")}, {2, 1}, u"Wren Hollow", 2, {2, 1, 3}},
        {"a name sorting first", {Record(u"Adda"), Record(u"Bram")}, {2, 1}, u"Aaron", 4, {5, 2, 1}},
        {"between, unsorted records", {Record(u"Xia"), Record(u"Adda"), Record(u"Bram")}, {3, 1, 2}, u"Cole", 3,
         {3, 1, 4, 2}},
        {"code-unit order", {Record(u"abe"), Record(u"Zed")}, {1, 2}, u"b", 2, {1, 2, 3}},
        {"hidden characters skipped", {Record(u"Adda"), Record(u"Bo", 3600), Record(u"Cy")}, {1, 2}, u"Bz", 5,
         {1, 6, 2}},
        {"a stored order shorter than the list", {Record(u"Adda"), Record(u"Bram"), Record(u"Cole")}, {3}, u"Dana", 0,
         {3, 2, 4, 1}},
        {"no stored order, new name in the middle", {Record(u"Adda"), Record(u"Cole")}, {}, u"Bram", 3, {1, 4}},
        {"stored bytes past the live count dropped", {Record(u"Adda")}, {2, 1, 3}, u"Bram", 0, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string stored = Units(c.stored);
        char16_t out[8];
        // The nonzero fill exposes a missing terminator: Bytes would read on into 0xAB bytes.
        memset(out, 0xAB, sizeof out);
        CrSlotOrderInsert(stored.c_str(), c.records.data(), (u32)c.records.size(), c.name, c.place, out, 8);
        EXPECT_EQ(Bytes(out), c.expected);
    }
}

// The string keeps to its room: the order is cut, and the last unit stays the terminator.
TEST(CrSlotOrder, TheOrderKeepsToItsRoom) {
    std::vector<GcCharacterEntry> records;
    std::vector<u8> stored;
    const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E"};
    for (u32 i = 0; i < 5; ++i) {
        records.push_back(Record(names[i]));
        stored.push_back((u8)(i + 1));
    }
    const std::u16string s = Units(stored);
    // Three units hold four order bytes and the terminator, so of six characters the bytes for E
    // and F are cut.
    char16_t out[3];
    CrSlotOrderInsert(s.c_str(), records.data(), 5, u"F", 5, out, 3);
    EXPECT_EQ(Bytes(out), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(out[2], 0);
}

}  // namespace CrSlotOrderTests
