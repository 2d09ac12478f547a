// Item texts as coded strings: names with and without their quantity, prefixes and suffixes,
// description lines and their colours, amounts; each expected string is encoded here from the
// text ids and parameters the naming rules give. Then the type table's matches and upgrade
// fits.
#include <gtest/gtest.h>

#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemName.h"
#include "Kx/Item/ItemTextTable.h"

namespace ItemNameTests {

namespace {

using Str = std::u16string;

template <class... A>
Str Enc(u32 id, A... params) {
    // The closing 0u ends the parameter list, so callers pass just pairs of key and value.
    return Str(TextEncode(id, params..., 0u));
}
Str Id(u32 id) {
    return Str(TextEncodeId(id));
}
Str Cat(const Str& a, const Str& b) {
    // Joins without a separator; where two lines follow each other, the expected strings put Id(2)
    // between them.
    return Str(TextConcat(a.c_str(), b.c_str()));
}
// Parameter keys: in the calls below, 1 and 2 go with numbers and 10 to 12 with coded strings.
constexpr u32 N1 = 1, N2 = 2, S1 = 10, S2 = 11, S3 = 12;

u32 Word(u32 id, u32 a1, u32 a2) {
    // The id starts at bit 20, the first argument fills bits 17-8 and the second bits 7-0. Nothing
    // is masked: a first argument above 0x3FF would spill into bit 18, which hides a word, or bit
    // 19, which ends a group.
    return (id << 20) | (a1 << 8) | a2;
}
u32 Value(u32 id, u32 value) {
    // The same word read as one 18-bit value, bits 17-0, so Word(590, 1, 2) equals Value(590,
    // 258).
    return (id << 20) | value;
}
// Bit 19 marks the last word of a group; a level word after it no longer reaches the skill word
// before it.
constexpr u32 GROUP_END = 0x80000;
u32 Upgrade(u32 attr, bool suffix) {
    // Word id 7 keeps the attribute from bit 1 upwards and prefix or suffix in bit 0: Upgrade(9,
    // true) is 0x700013.
    return (7u << 20) | (attr << 1) | (suffix ? 1 : 0);
}

class ItemNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        // The context is made current before a test creates items or asks for texts. TearDown
        // clears the current pointer first and destroys afterwards, so it does not go on pointing
        // at a destroyed context.
        PropContextSet(m_context);
        m_base = Id(1234);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    ItemNameOutput Compose(u32 quantity, u32 type, u32 callerFlags, u32 itemFlags, std::vector<u32> code,
                           u32 value = 0, u32 itemValue = 0) {
        // The cases list their words without the terminator. It is added here to the by-value
        // copy, and the count passed on includes it.
        code.push_back(ITEM_CODE_TERMINATOR);
        // Filled by position, and most fields are u32, so a swapped pair would still compile. The
        // caller's value comes before the flags, the item's own value after them.
        const ItemNameInput in{m_base.c_str(), quantity, type, value, callerFlags, itemFlags, 0, itemValue,
                               (u32)code.size(), code.data()};
        ItemNameOutput out;
        ItemNameCompose(in, &out);
        return out;
    }
    PropContext* m_context = nullptr;
    Str m_base;
};

}  // namespace

TEST_F(ItemNameTest, NamesAndTheirForms) {
    const Str b = Id(1234);
    const Str prefix5 = Id(ConstItemGetAttributeText(5));
    const Str suffix9 = Id(ConstItemGetAttributeText(9));
    const Str dye3 = Enc(8, S1, Id(ConstItemGetColorName(3)).c_str());
    struct Case {
        const char* name;
        u32 quantity, type, callerFlags, itemFlags;
        std::vector<u32> code;
        Str withQuantity, single;
    };
    // Each row gives two expected names: with the quantity, and for a single item. Three items
    // with prefix 5 and suffix 9 read as 2359 with N1 = 3, and singly as 2353 without a number;
    // the dye pair 2362 and 2356 differs by the same six. Caller flag 0x400 forces the quantity
    // form, even for one item and even in the single name. Caller flag 0x1 wraps the finished name
    // in a colour text, chosen by the item's flags and lines.
    const Case cases[] = {
        {"five, no upgrades", 5, 11, 0, 0, {}, Enc(2357, N1, 5u, S1, b.c_str()), b},
        {"one: the base name", 1, 11, 0, 0, {}, b, b},
        {"quantity form forced", 1, 11, 0x400, 0, {}, Enc(2357, N1, 1u, S1, b.c_str()), Enc(2357, N1, 1u, S1, b.c_str())},
        {"two prefixes: the first names",
         1, 2, 0, 0, {Upgrade(5, false), Upgrade(6, false)},
         Enc(2352, S1, b.c_str(), S2, prefix5.c_str()), Enc(2352, S1, b.c_str(), S2, prefix5.c_str())},
        {"prefix and suffix, three of them",
         3, 2, 0, 0, {Upgrade(5, false), Upgrade(9, true)},
         Enc(2359, N1, 3u, S1, b.c_str(), S2, prefix5.c_str(), S3, suffix9.c_str()),
         Enc(2353, S1, b.c_str(), S2, prefix5.c_str(), S3, suffix9.c_str())},
        {"flag 0x10 without 0x10000000: no prefix or suffix", 1, 2, 0, 0x10, {Upgrade(5, false), Upgrade(9, true)}, b, b},
        {"a dye colour as suffix",
         2, 11, 0, 0, {Word(589, 3, 0)},
         Enc(2362, N1, 2u, S1, b.c_str(), S2, dye3.c_str()), Enc(2356, S1, b.c_str(), S2, dye3.c_str())},
        {"colour markup: no line of the item's own colour", 1, 11, 0x1, 0, {}, Enc(2365, S1, b.c_str()), Enc(2365, S1, b.c_str())},
        {"colour markup after a line in the item's own colour", 1, 11, 0x1, 0, {Word(555, 0, 4)},
         Enc(2367, S1, b.c_str()), Enc(2367, S1, b.c_str())},
        {"colour markup of a flagged item", 1, 11, 0x1, 0x20000, {}, Enc(2368, S1, b.c_str()), Enc(2368, S1, b.c_str())},
        {"an upgrade colour out of its table is skipped", 1, 11, 0, 0, {Word(589, 14, 0)}, b, b},
        {"an upgrade attribute out of its table is skipped", 1, 2, 0, 0, {Upgrade(549, false)}, b, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemNameOutput out = Compose(c.quantity, c.type, c.callerFlags, c.itemFlags, c.code);
        EXPECT_TRUE(out.name == c.withQuantity);
        EXPECT_TRUE(out.single == c.single);
    }
}

TEST_F(ItemNameTest, DescriptionLines) {
    const Str l2372 = Id(2372);
    struct Case {
        const char* name;
        u32 type, callerFlags, itemFlags, value, itemValue;
        std::vector<u32> code;
        Str extra;
    };
    // Signed arguments are 10 bits wide: 0x3F6 is 1014, and 1014 - 1024 = -10, shown as text 2430
    // with the magnitude 10, while positive values take 2436. For the range word 573 the first
    // argument is the upper end and the second the lower: with no caller's value both 10 and 30
    // are shown, with the value 10 the single number 20. An argument of 300 in a hundred-less line
    // must stop at 0, since 100 - 300 would wrap in unsigned arithmetic.
    const Case cases[] = {
        {"no words, no lines", 11, 0, 0, 0, 0, {}, Str()},
        {"a signed 10-bit stat: -10", 11, 0, 0, 0, 0, {Word(527, 0x3F6, 0)}, Enc(2430, S1, l2372.c_str(), N1, 10u)},
        {"a positive stat", 11, 0, 0, 0, 0, {Word(527, 7, 0)}, Enc(2436, S1, l2372.c_str(), N1, 7u)},
        {"a hidden word shows nothing", 11, 0, 0, 0, 0, {Word(527, 7, 0) | 0x40000}, Str()},
        {"type 17 lists no code lines", 17, 0, 0, 0, 0, {Word(527, 7, 0)}, Str()},
        {"a range with the caller's value", 11, 0, 0, 10, 0, {Word(573, 30, 10)},
         Cat(Enc(2438, S1, l2372.c_str(), N1, 20u), Enc(2472, S1, Id(51163).c_str()))},
        {"a range alone", 11, 0, 0, 0, 0, {Word(573, 30, 10)},
         Cat(Enc(2440, S1, l2372.c_str(), N1, 10u, N2, 30u), Enc(2472, S1, Id(51163).c_str()))},
        {"hundred minus the argument", 11, 0, 0, 0, 0, {Word(515, 20, 0)}, Enc(2431, S1, Id(2374).c_str(), N1, 80u)},
        {"hundred minus an argument past 100 shows 0, not a huge number",
         11, 0, 0, 0, 0, {Word(515, 300, 0)}, Enc(2431, S1, Id(2374).c_str(), N1, 0u)},
        {"a line in the item's colour, wrapped", 11, 0x1, 0, 0, 0, {Word(555, 0, 4)},
         Enc(2364, S1, Enc(2466, N1, 4u).c_str())},
        {"the value line", 11, 0x8, 0, 0, 1500, {},
         Enc(2442, S1, Id(71728).c_str(), S2, Enc(2500, N1, 1u, N2, 500u).c_str())},
        {"a dye colour 1 line", 11, 0, 0, 0, 0, {Word(589, 1, 0)},
         Enc(2442, S1, Id(2378).c_str(), S2, Id(ConstItemGetColorName(1)).c_str())},
        {"the upgrade target type", 8, 0, 0, 0, 0, {Word(603, 12, 0)}, Enc(37404, S1, Id(ItemTypeGetNameText(12)).c_str())},
        {"a two-handed weapon's note", 2, 0, 0x200000, 0, 0, {}, Id(2452)},
        {"a header by type", 8, 0x40, 0, 0, 0, {}, Id(2454)},
        {"a character kind out of its table is skipped", 11, 0, 0, 0, 0, {Word(8, 12, 0)}, Str()},
        {"the footer of type 10", 10, 0x20, 0, 0, 0, {}, Id(2456)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quantity stays 1, as these rows are about the extra text and not the name.
        const ItemNameOutput out = Compose(1, c.type, c.callerFlags, c.itemFlags, c.code, c.value, c.itemValue);
        EXPECT_TRUE(out.extra == c.extra);
        // hasExtra must agree with the text itself, so a caller can test the flag instead of the
        // string.
        EXPECT_EQ(out.hasExtra, !c.extra.empty());
    }
    // The value line also names the item with the value suffix.
    const ItemNameOutput valued = Compose(1, 11, 0x8, 0, {}, 0, 1500);
    // The suffix is appended to the finished name, not passed as a parameter of a naming text.
    EXPECT_TRUE(valued.name == Cat(m_base, Id(71729)));
}

TEST_F(ItemNameTest, Amounts) {
    // Amounts split at a thousand: 1500 gives 1 and 500. The second argument picks text 2500 or
    // 2501 when both parts are present. An even 2000 uses the text for thousands alone, and
    // anything below 1000, 0 included, the text for the rest alone, so zero still yields a text.
    EXPECT_TRUE(ItemNameFormatAmount(1500, 1) == Enc(2500, N1, 1u, N2, 500u));
    EXPECT_TRUE(ItemNameFormatAmount(1500, 0) == Enc(2501, N1, 1u, N2, 500u));
    EXPECT_TRUE(ItemNameFormatAmount(2000, 0) == Enc(2499, N1, 2u));
    EXPECT_TRUE(ItemNameFormatAmount(999, 1) == Enc(2498, N1, 999u));
    EXPECT_TRUE(ItemNameFormatAmount(0, 1) == Enc(2498, N1, 0u));
}

TEST(ItemTypeTable, MatchesAndFits) {
    // The first number may name a group of types rather than one type: 40 matches type 12 but not
    // 4, and 38 matches 2. A plain type such as 12 matches itself. Named 0 matches neither 2 nor
    // 12, so it is no wildcard.
    const struct {
        u32 named, type, expected;
    } matches[] = {{40, 12, 1}, {40, 4, 0}, {12, 12, 1}, {0, 2, 0}, {0, 12, 0}, {38, 2, 1}, {41, 22, 1}, {7, 8, 0}, {40, 60, 0}};
    for (const auto& m : matches)
        EXPECT_EQ(ItemTypeMatches(m.named, m.type), m.expected) << m.named << " " << m.type;
    // A component must carry exactly one kind flag; with none or with two the answer is 0,
    // whatever the rest says. Base flag 0x4000 shuts out kind B and 0x8000 kind C even when strict
    // is off, while the conditions lifted by 0x400 count in strict mode.
    const struct {
        u32 component, type, base, strict, expected;
    } fits[] = {
        {0x4000000, 2, 0x8000000, 1, 1},   // kind A on a type with group bit 6
        {0x4000000, 2, 0, 1, 0},           // kind A needs base flag 0x8000000
        {0x10000, 4, 0, 1, 1},             // kind B, group bit 7
        {0x10000, 4, 0x42, 1, 0},          // strict: 0x42 without 0x400
        {0x10000, 4, 0x42, 0, 1},
        {0x10000, 4, 0x4000, 0, 0},
        {0x100000, 2, 0, 1, 1},            // kind C, group bit 8, bit 9 clear
        {0x100000, 12, 0, 1, 0},           // type 12 has bit 9: strict needs 0x400
        {0x100000, 12, 0x400, 1, 1},
        {0x100000, 2, 0x8000, 0, 0},
        {0x4010000, 2, 0x8000000, 1, 0},   // two kinds at once
        {0, 2, 0, 0, 0},
    };
    for (const auto& f : fits)
        EXPECT_EQ(ItemUpgradeFits(f.component, f.type, f.base, f.strict), f.expected) << std::hex << f.component << " " << f.type;
    // Class 0 is a real class: type 2 has it, and its mask is 1. A type without a class is
    // therefore told by a mask of 0, as with type 3.
    EXPECT_EQ(ItemTypeGetClass(2), 0u);
    EXPECT_EQ(ItemTypeGetClass(46), 9u);
    EXPECT_EQ(ItemTypeGetClassMask(12), 2u);
    EXPECT_EQ(ItemTypeGetClassMask(3), 0u);
}

// The getters: cached texts for the record's own flags, composed ones otherwise, and the notes
// added to the extra text.
TEST_F(ItemNameTest, GettersCachedComposedAndNoted) {
    using namespace ItemClient;
    // The record is made directly, without a server message, so the test itself sets the fields
    // and flags that a message would bring.
    CItem* item = Create(42);
    item->baseName = m_base;
    item->hasBaseName = true;
    item->quantity = 4;
    item->data.type = 9;  // a type with no header or footer line
    item->data.flags = ITEM_FLAG_EXTRA_NOTE;
    item->code = {Word(555, 0, 4), ITEM_CODE_TERMINATOR};
    item->customText = u"For Rowan";
    item->hasCustomText = true;
    // This fills the cached texts from the record, so it has to come after the name, quantity,
    // type, flags and code are set; a later change to them would not reach the cache.
    ComposeNames(item, true);
    item->internalFlags |= ITEM_INTERNAL_DETAIL;
    const Str four = Enc(2357, N1, 4u, S1, m_base.c_str());
    const Str line = Enc(2466, N1, 4u);
    const char16_t* text;
    const char16_t* extra;
    ASSERT_EQ(ItemCliGetName(42, 0xFF, 0, 0, &text, &extra), 1u);
    const Str colouredLine = Enc(2364, S1, line.c_str());  // the record's texts carry markup
    // The quantity text is built first and the colour text wraps it. The colour is 2367 because
    // the code holds the 555 line.
    EXPECT_TRUE(Str(text) == Enc(2367, S1, four.c_str()));
    const Str custom = Enc(2503, 7u, u"For Rowan");
    // The order is fixed: code line, custom text, extra note, with the separator Id(2) between
    // neighbours. The colour markup covers the code line alone.
    const Str noted = Cat(Cat(Cat(Cat(colouredLine, Id(2)), custom), Id(2)), Id(77462));
    EXPECT_TRUE(Str(extra) == noted);
    // 0xFD is 0xFF without bit 0x2, the bit that asks for the quantity, so the single name comes
    // back. The extra text may be left out by passing null.
    ASSERT_EQ(ItemCliGetName(42, 0xFD, 0, 0, &text, nullptr), 1u);
    EXPECT_TRUE(Str(text) == Enc(2367, S1, m_base.c_str()));
    // The quantity 2 passed here takes the place of the record's 4, so the cached text cannot
    // serve and a new one is composed.
    ASSERT_EQ(ItemCliGetName(42, 0x2, 2, 0, &text, &extra), 1u);  // composed, no markup, no notes
    EXPECT_TRUE(Str(text) == Enc(2357, N1, 2u, S1, m_base.c_str()));
    EXPECT_TRUE(Str(extra) == line);
    EXPECT_TRUE(Str(ItemCliGetNameText(42, 0x3, 0)) == Enc(2367, S1, four.c_str()));
    // Flag 0x10 by itself brings the note 77462 without the custom text, and without bit 0x1 the
    // line stays uncoloured.
    EXPECT_TRUE(Str(ItemCliGetDetailText(42, 0x10, 0)) == Cat(Cat(line, Id(2)), Id(77462)));
    EXPECT_EQ(ItemCliGetNameText(43, 0x3, 0), nullptr);
    // The items go while the context is still current; TearDown destroys it right after.
    ItemCliReset();
}

// The code lookups by id: the first argument or the 18-bit value of the first word with the id,
// else the getter's default.
TEST_F(ItemNameTest, CodeLookupsAndTheirDefaults) {
    using namespace ItemClient;
    CItem* bare = Create(1);
    bare->data.type = 2;
    // A code list with nothing but the terminator makes each lookup run to its end and return its
    // default.
    bare->code = {ITEM_CODE_TERMINATOR};
    CItem* coded = Create(2);
    coded->data.type = ITEM_TYPE_COMPONENT;
    // 587 stands here twice, with 5 and later 9, to show that the first word wins. The 614 word
    // has the hidden bit 0x40000, which keeps it out of the description but not out of the
    // lookups; its value is 0x2FF10, without that bit.
    coded->code = {Word(587, 5, 0), Word(647, 0, 7), Word(592, 3, 0), Word(603, 12, 0), Word(590, 1, 2),
                   Word(606, 4, 0), Word(614, 0x2FF, 0x10) | 0x40000, Word(587, 9, 0), ITEM_CODE_TERMINATOR};
    u32 components;
    // The order of the rows matters. A braced list is evaluated from left to right, so each row
    // that reads components must directly follow the row whose ItemCliGetCode590 call fills it;
    // the second call overwrites the value of the first.
    const struct {
        const char* name;
        u32 got, expected;
    } cases[] = {
        {"damage default", ItemCliGetDamageType(1), 14},
        {"book default", ItemCliGetBook(1), 33},
        {"page mask default", ItemCliGetBookPageMask(1), 0},
        {"590 default", ItemCliGetCode590(1, &components), 14},
        {"590 components default", components, 0},
        {"element default", ItemCliGetElement(1), 41},
        {"upgrade target of a weapon", ItemCliGetUpgradeTarget(1), 46},
        {"606 default", ItemCliGetCode606(1), 10},
        {"614 default", ItemCliGetCode614(1), 0},
        {"damage: the first word's", ItemCliGetDamageType(2), 5},
        {"book: the value", ItemCliGetBook(2), 7},
        {"element", ItemCliGetElement(2), 3},
        {"upgrade target of a component", ItemCliGetUpgradeTarget(2), 12},
        {"590 value", ItemCliGetCode590(2, &components), 258},
        {"590 components", components, 258},
        {"606", ItemCliGetCode606(2), 4},
        {"614: hidden words count too", ItemCliGetCode614(2), 0x2FF10},
        {"weapon can be equipped", ItemCliCanEquip(1), 1},
        {"component cannot", ItemCliCanEquip(2), 0},
        {"class mask of a weapon", ItemCliGetTypeClassMask(1), 1},
        {"unknown item", ItemCliGetDamageType(3), 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
    ItemCliReset();
}

// Skills (600 alone, or remembered for the 601 that gives its level), the attribute requirement
// of 633 on the lines that carry one, the table line of 606, and our rows of the other shown ids.
TEST_F(ItemNameTest, SkillsRequirementsAndTableLines) {
    using namespace ItemText;
    // 0 means not found yet, which is why the search starts at skill 1.
    u32 plain = 0, elite = 0;
    // Bit 0x4 of the skill's flags sorts it into one of the two variables, and each new find
    // overwrites the last until both are set: with skills 1 to 3 plain and 4 elite, the loop stops
    // with plain = 3 and elite = 4.
    for (u32 s = 1; s < SKILLS && (!plain || !elite); ++s)
        (ConstSkillGet(s)->flags & 0x4 ? elite : plain) = s;
    ASSERT_TRUE(plain && elite);
    const ConstSkill* p = ConstSkillGet(plain);
    const ConstSkill* e = ConstSkillGet(elite);
    const Str b = Id(1234);
    // Text 2472 wraps a clause that follows straight after its line, without the separator Id(2).
    const auto clause = [](const Str& c) { return Enc(2472, S1, c.c_str()); };
    const Str plainLine = Cat(Id(p->description), clause(Id(2481)));
    const Str eliteLine = Cat(Id(e->description), clause(Id(2482)));
    const Str suffix9 = Id(ConstItemGetAttributeText(9));
    // The skill's name with its level text, wrapped in text 8 like the dye colour. The level word
    // counts from 0: Value(601, 1) brings text 2395, and Value(601, 3) is level 4, which has none.
    const Str skillSuffix = Enc(8, S1, Enc(2443, S1, Id(p->name).c_str(), S2, Id(2395).c_str()).c_str());
    const Str require7 = clause(Enc(2473, S1, Id(ConstAttribGetNameText(7)).c_str(), N1, 9u));
    const Str regen70 = Enc(2431, S1, Id(L_ENERGY_REGEN).c_str(), N1, 70u);  // row 522: 100 - 30
    struct Case {
        const char* name;
        u32 callerFlags;
        std::vector<u32> code;
        Str extra, single;
    };
    // A skill directly after a suffix upgrade takes over the item's suffix; with a 527 line
    // between them the suffix of attribute 9 stays. The requirement 633 is not bound to its place:
    // in the row with two of them, the second stands after the 522 line and still decides its
    // clause. Negative numbers follow the width of their field: 0x3FFFF in 18 bits is -1 and shows
    // 1, 0x3FE in 10 bits is 1022 - 1024 = -2 and shows 2. With flag 0x200 added to 0x1, line and
    // clause are coloured apart, by 2364 and 2369.
    const Case cases[] = {
        {"a skill alone", 0, {Value(600, plain)}, plainLine, b},
        {"an elite skill's clause", 0, {Value(600, elite)}, eliteLine, b},
        {"remembered for its level: one line", 0, {Value(600, plain), Value(601, 1) | GROUP_END}, plainLine, b},
        {"a suffix upgrade's skill names the item with its level",
         0, {Upgrade(9, true), Value(600, plain), Value(601, 1) | GROUP_END}, plainLine,
         Enc(2355, S1, b.c_str(), S2, skillSuffix.c_str())},
        {"a skill with level 4 has no level text",
         0, {Upgrade(9, true), Value(600, plain), Value(601, 3)}, plainLine,
         Enc(2355, S1, b.c_str(), S2, Enc(8, S1, Id(p->name).c_str()).c_str())},
        {"a skill without the marker leaves the upgrade's suffix",
         0, {Upgrade(9, true), Word(527, 7, 0), Value(600, plain)},
         Cat(Cat(Enc(2436, S1, Id(2372).c_str(), N1, 7u), Id(2)), plainLine),
         Enc(2355, S1, b.c_str(), S2, suffix9.c_str())},
        {"a level word alone shows nothing", 0, {Value(601, 1)}, Str(), b},
        {"a level word past its skill's group shows nothing", 0, {Value(600, plain) | GROUP_END, Value(601, 1)},
         plainLine, b},
        {"a skill past the table is skipped", 0, {Value(600, SKILLS)}, Str(), b},
        {"a requirement on the line that carries one", 0, {Word(633, 7, 9), Word(522, 30, 0)}, Cat(regen70, require7), b},
        {"the last requirement word wins", 0, {Word(633, 7, 9), Word(522, 30, 0), Word(633, 3, 2)},
         Cat(regen70, clause(Enc(2473, S1, Id(ConstAttribGetNameText(3)).c_str(), N1, 2u))), b},
        {"a requirement attribute past the table is skipped", 0, {Word(633, 51, 9), Word(522, 30, 0)}, regen70, b},
        {"a line without a requirement clause ignores it", 0, {Word(633, 7, 9), Word(527, 7, 0)},
         Enc(2436, S1, Id(2372).c_str(), N1, 7u), b},
        {"the requirement clause in its own colour",
         0x201, {Word(633, 7, 9), Word(522, 30, 0)},
         Cat(Enc(2364, S1, regen70.c_str()), Enc(2369, S1, require7.c_str())), Enc(2367, S1, b.c_str())},
        {"the table line of 606 with the type footer", 0x20, {Word(606, 4, 0)}, Id(ItemTextGet606(4)), b},
        {"606 without the footer flag", 0, {Word(606, 4, 0)}, Str(), b},
        {"606 past its table is skipped", 0x20, {Word(606, 18, 0)}, Str(), b},
        {"a negative 18-bit stat with its clause", 0, {Value(523, 0x3FFFF)},
         Cat(Enc(2430, S1, Id(L_ATTACK_SPEED).c_str(), N1, 1u), clause(Id(C_HEALTH_HIGH))), b},
        {"our hundred-less row past 100 shows 0", 0, {Word(633, 7, 9), Word(522, 300, 0)},
         Cat(Enc(2431, S1, Id(L_ENERGY_REGEN).c_str(), N1, 0u), require7), b},
        {"530 and 531 read alike", 0, {Word(531, 12, 0)},
         Cat(Enc(2438, S1, Id(L_DAMAGE_TAKEN).c_str(), N1, 12u), clause(Id(C_STANCE))), b},
        {"542 without the marker: its stat line", 0, {Word(542, 0x3FE, 0)},
         Cat(Enc(2430, S1, Id(L_PENETRATION).c_str(), N1, 2u), clause(Id(C_ENCHANTED))), b},
        {"a hidden id shows nothing", 0, {Word(592, 3, 0), Word(648, 1, 1)}, Str(), b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemNameOutput out = Compose(1, 11, c.callerFlags, 0, c.code);
        EXPECT_TRUE(out.extra == c.extra);
        EXPECT_TRUE(out.single == c.single);
    }
}

// A PvP unlock's name: its record's name text, quantity 1, type 8, the caller's flags without
// bit 0 and the caller's code words, as the composer makes it.
TEST_F(ItemNameTest, PvpUnlockNameFromItsRecord) {
    // This list goes to the getter as it is, not through Compose, so it has to bring its own
    // terminator.
    const std::vector<u32> code = {Upgrade(3, true), ITEM_CODE_TERMINATOR};
    // The first record, one from the middle and the last one, so that both ends of the table are
    // reached.
    for (u32 unlock : {0u, 17u, ITEM_PVP_UNLOCK_COUNT - 1}) {
        for (u32 flags : {0x0u, 0x1u, 0x3u, 0xFFu}) {
            SCOPED_TRACE(testing::Message() << unlock << " flags " << flags);
            const Str base = Id(ConstItemPvpGetUnlock(unlock)->text);
            // Bit 0 is cleared in the expectation: flags 0x1 must give the same uncoloured texts
            // as 0x0, and 0xFF counts as 0xFE.
            const ItemNameInput in{base.c_str(), 1, 8, 0, flags & ~1u, 0, 0, 0, (u32)code.size(), code.data()};
            ItemNameOutput want;
            ItemNameCompose(in, &want);
            const char16_t* text = nullptr;
            const char16_t* extra = nullptr;
            ItemCliGetPvpUnlockName(unlock, flags, (u32)code.size(), code.data(), &text, &extra);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(Str(text), (flags & 2) ? want.name : want.single);
            // The getter may report a missing extra text as null, where the composer leaves an
            // empty string; both count as the same here.
            EXPECT_EQ(extra ? Str(extra) : Str(), want.extra);
        }
    }
}

// A PvP item's name: its record's name text, quantity 1, the record's type, item flags and code
// words, and the caller's flags without bit 0, as the composer makes it.
TEST_F(ItemNameTest, PvpItemNameFromItsRecord) {
    // Starts at 1 because record 0 is not in use, as the index test further down shows.
    for (u32 index : {1u, 17u, ITEM_PVP_ITEM_COUNT - 1}) {
        const ConstItemPvp* record = ConstItemPvpGet(index);
        for (u32 flags : {0x0u, 0x1u, 0x3u, 0xFFu}) {
            SCOPED_TRACE(testing::Message() << index << " flags " << flags);
            const Str base = Id(record->text);
            // The record's own count goes in unchanged, since its code list already ends with the
            // terminator.
            const ItemNameInput in{base.c_str(), 1, record->type, 0, flags & ~1u, record->flags, 0, 0,
                                   record->codeCount, record->code};
            ItemNameOutput want;
            ItemNameCompose(in, &want);
            const char16_t* text = nullptr;
            const char16_t* extra = nullptr;
            ItemCliGetPvpItemName(index, flags, &text, &extra);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(Str(text), (flags & 2) ? want.name : want.single);
            EXPECT_EQ(extra ? Str(extra) : Str(), want.extra);
        }
    }
}

// Every PvP record is an item of the PvP flag whose code 630 names its own index (the table's
// promise the windows rely on); its requirement is its code 633 (attribute in bits 17-8, rank in
// bits 7-0), or attribute 51 and rank 0 without one. Records with and without are both found.
TEST_F(ItemNameTest, PvpItemRequirementsFromTheirRecords) {
    // These count the records of each sort, so that the test cannot pass with one of the two
    // branches never taken.
    u32 with = 0, without = 0;
    for (u32 index = 0; index < ITEM_PVP_ITEM_COUNT; ++index) {
        const ConstItemPvp* record = ConstItemPvpGet(index);
        // Two words is the least a record can have, its 630 word and the terminator. An ASSERT,
        // because the reads of code[0] and code[codeCount - 1] depend on it.
        ASSERT_GE(record->codeCount, 2u);
        ASSERT_LE(record->codeCount, ITEM_PVP_CODE_WORDS);
        EXPECT_EQ(record->code[record->codeCount - 1], ITEM_CODE_TERMINATOR) << index;
        // The mask drops bits 31 and 30 before comparing. The id 630 fits in the ten bits from 20
        // to 29, so nothing of it is lost, and the hidden bit 0x40000 is part of what must match.
        EXPECT_EQ(record->code[0] & 0x3FFFFFFF, Value(630, index) | 0x40000) << index;  // hidden
        EXPECT_TRUE(record->flags & ITEM_FLAG_PVP) << index;
        // 51 and 0 are what the getter reports without a requirement. There is no break in the
        // loop below, so the last 633 word decides, as it does in the composed texts.
        u32 wantAttribute = 51, wantRank = 0;
        for (u32 i = 0; i < record->codeCount; ++i) {
            if (record->code[i] >> 20 == 633) {
                wantAttribute = (record->code[i] >> 8) & 0x3FF;
                wantRank = record->code[i] & 0xFF;
            }
        }
        // The start values differ from the 51 and 0 expected without a requirement, so a getter
        // that left its outputs unwritten would be caught.
        u32 attribute = 0, rank = 1;
        const u32 has = ItemCliGetPvpItemRequirement(index, &attribute, &rank);
        EXPECT_EQ(has, wantAttribute != 51 ? 1u : 0u) << index;
        EXPECT_EQ(attribute, wantAttribute) << index;
        EXPECT_EQ(rank, wantRank) << index;
        (has ? with : without)++;
        // The bounds of the data itself: an attribute below 51, which marks none, and a rank from
        // 5 to 13.
        if (has) {
            EXPECT_LT(attribute, 51u) << index;
            EXPECT_GE(rank, 5u) << index;
            EXPECT_LE(rank, 13u) << index;
        }
    }
    EXPECT_GT(with, 0u);
    EXPECT_GT(without, 0u);
}

// The PvP item index of an item: code 630 of an item with the PvP flag, while the index is below
// 340 and its record in use (record 0 is not); 0 otherwise.
TEST_F(ItemNameTest, PvpItemIndexOfAnItem) {
    using namespace ItemClient;
    struct Row {
        const char* name;
        u32 flags;
        std::vector<u32> code;
        u32 expected;
    };
    // A result of 0 can stand for no PvP item without doubt, because record 0 is not in use. The
    // second row puts another word in front to show that 630 is searched for, not expected first;
    // 339 and 340 test both sides of the limit.
    const Row rows[] = {
        {"PvP item 17", ITEM_FLAG_PVP, {Value(630, 17)}, 17},
        {"the last record", ITEM_FLAG_PVP, {Word(592, 3, 0), Value(630, 339)}, 339},
        {"index 400: past the table", ITEM_FLAG_PVP, {Value(630, 400)}, 0},
        {"index 340: just past", ITEM_FLAG_PVP, {Value(630, 340)}, 0},
        {"record 0 is not in use", ITEM_FLAG_PVP, {Value(630, 0)}, 0},
        {"no code 630", ITEM_FLAG_PVP, {Word(592, 3, 0)}, 0},
        {"code 630 without the PvP flag", 0, {Value(630, 17)}, 0},
    };
    // The rows use ids 101 upwards, one each, because the items stay until the reset at the end;
    // 999 is therefore still unknown when it is asked for.
    u32 id = 100;
    for (const Row& r : rows) {
        CItem* item = Create(++id);
        item->data.type = 2;
        item->data.flags = r.flags;
        item->code = r.code;
        item->code.push_back(ITEM_CODE_TERMINATOR);
        item->internalFlags |= ITEM_INTERNAL_DETAIL;
        EXPECT_EQ(ItemCliGetPvpItemIndex(id), r.expected) << r.name;
    }
    EXPECT_EQ(ItemCliGetPvpItemIndex(999), 0u) << "unknown item";
    ItemCliReset();
}

// An element's name is its table row's name text; the "none" element (41, the default of an
// item without code 592) and anything past it have none.
TEST_F(ItemNameTest, ElementNames) {
    // First, middle and last row of the table; ITEM_ELEMENTS itself is already past it.
    for (u32 element : {0u, 3u, ITEM_ELEMENTS - 1}) {
        const char16_t* name = ItemCliGetElementName(element);
        ASSERT_NE(name, nullptr) << element;
        EXPECT_EQ(Str(name), Id(ConstItemGetElement(element)->text)) << element;
    }
    EXPECT_EQ(ItemCliGetElementName(ITEM_ELEMENTS), nullptr);
    // 1023 is the largest number the ten-bit first argument of a code word can carry, so even a
    // wild word must get null and not a read past the table.
    EXPECT_EQ(ItemCliGetElementName(1023), nullptr);
}

}  // namespace ItemNameTests
