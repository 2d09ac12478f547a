// The interface's character models: the stance letters tried for each held item's type, and the
// dressing of a preview composite slot (the hands as a pair, a two-handed item leaving the off
// hand empty, unknown items worn as nothing, the hiding flags).
#include <gtest/gtest.h>

#include <vector>

#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Common/UiCharModel.h"
#include "Tests/Kx/Composite/CompositeFixture.h"

namespace UiCharModelTests {

namespace {

using CompositeTest::ContentItem;
using CompositeTest::Look;

// The animation of each stance letter, and the default tried after the letters.
u32 Letter(char c) {
    // The ids do not keep step with the alphabet: 'h' lies 7 past 'a' in both, but 'p' is 15
    // letters past 'a' and its id only 14 past. An id therefore cannot be computed from the
    // letter.
    switch (c) {
        case 'a': return 0x8985FC25;
        case 'b': return 0x8985FC26;
        case 'c': return 0x8985FC27;
        case 'd': return 0x8985FC28;
        case 'h': return 0x8985FC2C;
        case 'p': return 0x8985FC33;
        case 'r': return 0x8985FC35;
        case 's': return 0x8985FC36;
        case 't': return 0x8985FC37;
        case 'u': return 0x8985FC38;
        case 'w': return 0x8985FC39;
        case 'y': return 0x8985FC3B;
        // A letter without an id fails the test by name; the 0 only satisfies the return type.
        default: ADD_FAILURE() << c; return 0;
    }
}

class UiCharModel : public CompositeTest::Fixture {
protected:
    HCompositePlayer Preview(HModel* model) {
        const float at[3] = {0, 0, 0};
        HCompositePlayer p =
            Keep(CompositeCreatePlayer(0, 0, Look{.profession = PROFESSION}.Word(), at, model, nullptr));
        Keep(*model);
        return p;
    }
    // Shared by the preview's look and the test's ContentItem lookups, so the composites worn are
    // looked up for the same profession as the character.
    static constexpr u32 PROFESSION = 4;
};

}  // namespace

TEST(UiCharStance, EachHeldTypeTriesItsLettersThenTheDefault) {
    // Each string needs at least seven letters, in the order they are tried, since the loop below
    // reads indices 0 to 6. For type 5, "bswuhcr" expects 0x8985FC26 first and 0x8985FC36 second.
    const struct {
        std::vector<u32> types;
        const char* letters;
    } rows[] = {
        {{1, 2, 12, 27}, "wstuhcr"}, {{5}, "bswuhcr"}, {{6}, "phbuscr"}, {{15}, "hbwsucr"}, {{22}, "rswcubh"},
        {{24}, "stuhbcr"}, {{26}, "crswuhb"}, {{28}, "tsrcubh"}, {{32}, "dswtuhc"}, {{35}, "yhcwsur"},
        {{36}, "atrswch"}, {{0, 3, 4, 7, 255}, "usthbcr"},
    };
    for (const auto& row : rows)
        for (u32 type : row.types) {
            SCOPED_TRACE(type);
            u32 ids[UI_CHAR_STANCE_TRIES];
            UiCharModelStanceIds(type, ids);
            for (u32 i = 0; i < 7; ++i)
                EXPECT_EQ(ids[i], Letter(row.letters[i])) << i;
            // The default takes the eighth place, after the seven letters, whatever the type.
            EXPECT_EQ(ids[7], 0x33E46F23u);
        }
}

TEST_F(UiCharModel, TheHandsAreDressedAsAPairAndTheFlagsHideTheirSlots) {
    const u32 legs = ContentItem(PROFESSION, 15).id, boots = ContentItem(PROFESSION, 16).id;
    // UNKNOWN is never given to PutItem, so it stands for an id that has no item behind it.
    constexpr u32 MAIN = 301, OFF = 302, TWO_HANDED = 303, LEGS = 304, BOOTS = 305, UNKNOWN = 399;
    PutItem(MAIN, legs, 2, ITEM_FLAG_COMPOSITE);
    PutItem(OFF, boots, 24, ITEM_FLAG_COMPOSITE);
    // LEGS below differs from this item only in lacking the two-handed flag, so the flag is what
    // sets the two apart.
    PutItem(TWO_HANDED, legs, 5, ITEM_FLAG_COMPOSITE | UI_CHAR_ITEM_TWO_HANDED);
    PutItem(LEGS, legs, 5, ITEM_FLAG_COMPOSITE);
    PutItem(BOOTS, boots, 5, ITEM_FLAG_COMPOSITE);
    const struct {
        const char* what;
        // Indexed by equipment slot; slots a row leaves out are 0, which means no item.
        u32 items[ITEM_EQUIP_SLOTS];
        // The one slot asked for. Asking for 0 or 1 dresses both hands, so those rows expect two
        // slots in `worn`.
        u32 slot, flags;
        std::vector<std::pair<u32, u32>> worn;  // {slot, item}
    } rows[] = {
        {"main and off hand", {MAIN, OFF}, 0, 0, {{0, MAIN}, {1, OFF}}},
        {"the off hand asked for", {MAIN, OFF}, 1, 0, {{0, MAIN}, {1, OFF}}},
        {"a two-handed item empties the off hand", {TWO_HANDED, OFF}, 1, 0, {{0, TWO_HANDED}, {1, 0}}},
        {"an unknown main hand item is none", {UNKNOWN, OFF}, 0, 0, {{0, 0}, {1, OFF}}},
        {"another slot", {0, 0, 0, LEGS}, 3, 0, {{3, LEGS}}},
        {"an unknown item elsewhere is none", {0, 0, 0, UNKNOWN}, 3, 0, {{3, 0}}},
        {"the head without the hiding flag", {0, 0, 0, 0, BOOTS}, 4, UI_CHAR_DRESS_HIDE_SLOT7, {{4, BOOTS}}},
        {"the head hidden", {0, 0, 0, 0, BOOTS}, 4, UI_CHAR_DRESS_HIDE_HEAD, {{4, 0}}},
        {"slot 7 hidden", {0, 0, 0, 0, 0, 0, 0, LEGS}, 7, UI_CHAR_DRESS_HIDE_SLOT7, {{7, 0}}},
        {"slot 8 hidden", {0, 0, 0, 0, 0, 0, 0, 0, BOOTS}, 8, UI_CHAR_DRESS_HIDE_SLOT8, {{8, 0}}},
        {"slot 8 shown", {0, 0, 0, 0, 0, 0, 0, 0, BOOTS}, 8, UI_CHAR_DRESS_HIDE_SLOT7, {{8, BOOTS}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HModel model = nullptr;
        // A new preview for each row, so that nothing worn in an earlier row can carry over.
        HCompositePlayer p = Preview(&model);
        // Something worn before, so that a cleared slot shows.
        for (const auto& [slot, item] : row.worn)
            CompositeSetItem(p, slot, slot == 3 || slot == 7 ? LEGS : BOOTS, 0);
        UiCharModelDress(p, model, row.items, nullptr, row.slot, row.flags);
        // An expected item of 0 means the slot was emptied: with TWO_HANDED in the main hand, slot
        // 1 goes from BOOTS to 0 although the row lists OFF there.
        for (const auto& [slot, item] : row.worn)
            EXPECT_EQ(CompositeGetSlotItemId(p, slot), item) << "slot " << slot;
    }
}

}  // namespace UiCharModelTests
