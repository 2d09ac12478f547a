// Item texts decoded to English end to end: the composer's coded strings read through string
// files that the content builder writes with its item wording, each expected text written by
// hand. The content tables' own names (upgrades, skills) have no wording in the builder: the
// test words the few it uses. Then the builder's item wording against the client's table:
// every id worded, and none taken by another table's texts.
#include <set>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemName.h"
#include "Kx/Item/ItemTextTable.h"
#include "Tests/Engine/Text/TextTestUtil.h"
#include "Tools/ContentBuilder/CbConstText.h"
#include "Tools/ContentBuilder/CbItemText.h"

namespace ItemTextGoldenTests {

namespace {

// Code word with two arguments: the id from bit 20, a1 in bits 8 to 19, a2 in the low eight.
// Nothing is masked, so a1 above 0xFFF or a2 above 0xFF would run into its neighbour.
u32 Word(u32 id, u32 a1, u32 a2) {
    return (id << 20) | (a1 << 8) | a2;
}
// Code word with a single argument, which has the whole 20 bits below the id.
u32 Value(u32 id, u32 value) {
    return (id << 20) | value;
}
// The lowest bit tells suffix from prefix and the attribute sits above it: attribute 5 as prefix
// gives 10, attribute 9 as suffix gives 19, both under id 7.
u32 Upgrade(u32 attr, bool suffix) {
    return (7u << 20) | (attr << 1) | (suffix ? 1 : 0);
}
constexpr u32 PREFIX_ATTR = 5, SUFFIX_ATTR = 9, SKILL = 12;

// Builds the string files in memory before each test, so the composer's coded strings are decoded
// through real file data and not through a table lookup.
class ItemTextGoldenTest : public TextFilesTest {
protected:
    void SetUp() override {
        TextFilesTest::SetUp();
        const ConstSkill* skill = ConstSkillGet(SKILL);
        // The expected text ends in "(when casting)", which holds only for a skill without this
        // flag.
        ASSERT_FALSE(skill->flags & 0x4);  // not elite: clause 2481
        // Has to be filled before any file is built, since Layered reads it during the build.
        m_words = {{ConstItemGetAttributeText(PREFIX_ATTR), u"Sturdy"},
                   {ConstItemGetAttributeText(SUFFIX_ATTR), u"Fortitude"},
                   {ConstAttribGetNameText(7), u"Strength"},
                   {skill->name, u"Fireball"},
                   {skill->description, u"Hurls a ball of fire."}};
        // Only files that hold at least one needed text are built. File 0 is included whether or
        // not an id falls in it.
        std::set<u32> files = {0};
        for (const auto& w : m_words)
            files.insert(w.first / CONST_TEXT_STRINGS_PER_FILE);
        // Walks the whole id space, because the builder's item texts are found only by asking for
        // each id.
        for (u32 id = 0; id < CONST_TEXT_FILES * CONST_TEXT_STRINGS_PER_FILE; ++id) {
            if (CbItemTextWord(0, id))
                files.insert(id / CONST_TEXT_STRINGS_PER_FILE);
        }
        for (u32 file : files) {
            TArray<u8> bytes;
            // The fixture itself is the context that Layered casts back to its own type.
            CbStringFileBuild(0, file, CONST_TEXT_STRINGS_PER_FILE, Layered, this, &bytes);
            // The length is passed explicitly: the file is binary and may contain zero bytes.
            m_override[ConstTextGetFileId(0, file)] = std::string((const char*)bytes.Ptr(), bytes.Count());
        }
    }
    // The builder's wording, with the test's words for the content tables' names.
    static const char16_t* Layered(void* context, u32 language, u32 id) {
        // The test's words are looked up first, so they win should the builder ever word the same
        // id.
        const auto& words = ((ItemTextGoldenTest*)context)->m_words;
        const auto it = words.find(id);
        return it != words.end() ? it->second : CbStringFileText(nullptr, language, id);
    }
    // extra stays empty when the composer reports none, so a case without lines simply expects an
    // empty string.
    struct Texts {
        std::u16string name, single, extra;
    };
    // The code words come by value: the terminator is added to a copy and the case's own list
    // stays as written. The count handed to the composer includes that terminator.
    Texts Compose(const char16_t* base, u32 quantity, u32 callerFlags, std::vector<u32> code, u32 itemValue = 0) {
        code.push_back(ITEM_CODE_TERMINATOR);
        const std::u16string coded(base);
        const ItemNameInput in{coded.c_str(), quantity, 11, 0, callerFlags, 0, 0, itemValue, (u32)code.size(), code.data()};
        ItemNameOutput out;
        ItemNameCompose(in, &out);
        Texts t{DecodeIn(0, out.name.c_str()), DecodeIn(0, out.single.c_str()), u""};
        if (out.hasExtra)
            t.extra = DecodeIn(0, out.extra.c_str());
        return t;
    }
    std::map<u32, const char16_t*> m_words;
};

}  // namespace

TEST_F(ItemTextGoldenTest, NamesAndLinesReadInEnglish) {
    // The base names are themselves coded strings. The cases keep bare pointers into these two, so
    // they must outlive the table.
    const std::u16string bow = TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, u"Longbow", 0);
    const std::u16string arrows = TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, u"Arrows", 0);
    struct Case {
        const char* name;
        const char16_t* base;
        u32 quantity, callerFlags, itemValue;
        std::vector<u32> code;
        const char16_t *withQuantity, *single, *extra;
    };
    // How some numbers reach the text: 0x3F6 is 1014, which as a signed ten-bit value is 1014 -
    // 1024 = -10. Word(522, 30, 0) shows as 70%, that is 100 - 30. Word(573, 30, 10) has the upper
    // end first and reads "10-30". Level word 1 reads "II". A value of 1500 splits at 1000 into 1
    // platinum 500 gold. The requirement word stands first in its list, yet its clause ends the
    // energy line and not the damage line.
    const Case cases[] = {
        {"a stack", arrows.c_str(), 250, 0, 0, {}, u"250 Arrows", u"Arrows", u""},
        {"prefix and suffix", bow.c_str(), 1, 0, 0, {Upgrade(PREFIX_ATTR, false), Upgrade(SUFFIX_ATTR, true)},
         u"Sturdy Longbow of Fortitude", u"Sturdy Longbow of Fortitude", u""},
        {"a skill with its level names the item",
         bow.c_str(), 2, 0, 0, {Upgrade(SUFFIX_ATTR, true), Value(600, SKILL), Value(601, 1)},
         u"2 Longbow of Fireball II", u"Longbow of Fireball II", u"Hurls a ball of fire. (when casting)"},
        {"stat lines, one with the requirement",
         bow.c_str(), 1, 0, 0, {Word(633, 7, 9), Word(527, 0x3F6, 0), Word(522, 30, 0), Word(555, 0, 4)},
         u"Longbow", u"Longbow",
         u"Damage -10\nEnergy regeneration: 70% (requires 9 Strength)\nHolds 4 charges"},
        {"a range and the table line of 606",
         bow.c_str(), 1, 0x20, 0, {Word(573, 30, 10), Word(606, 1, 0)}, u"Longbow", u"Longbow",
         u"Damage: 10-30 (grows with the item's level)\nFound in chests."},
        {"the value line and the name's value suffix", bow.c_str(), 1, 0x8, 1500, {}, u"Longbow (for sale)",
         u"Longbow (for sale)", u"Value: 1 platinum 500 gold"},
        {"colour markup", bow.c_str(), 1, 0x1, 0, {Word(555, 0, 4)}, u"<c=#a0e0ff>Longbow</c>",
         u"<c=#a0e0ff>Longbow</c>", u"<c=#a0e0ff>Holds 4 charges</c>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts t = Compose(c.base, c.quantity, c.callerFlags, c.code, c.itemValue);
        // Narrowed on both sides so that a failure prints readable text.
        EXPECT_EQ(Narrow(t.name), Narrow(c.withQuantity));
        EXPECT_EQ(Narrow(t.single), Narrow(c.single));
        EXPECT_EQ(Narrow(t.extra), Narrow(c.extra));
    }
}

TEST(ItemTextWording, EveryTableIdWordedAndNoneTakenElsewhere) {
    std::set<u32> ids;
    u32 count = 0;
    const ItemStatRow* rows = ItemTextGetStatRows(&count);
    // Keeps the loops below from passing on an empty or cut-down table.
    ASSERT_GT(count, 90u);
    for (u32 i = 0; i < count; ++i) {
        ids.insert(rows[i].label);
        ids.insert(rows[i].line);
        // Rows without a clause hold 0 here, and the requirement marker is left out as well;
        // neither is collected as a text to look up.
        if (rows[i].clause != ITEM_TEXT_CLAUSE_REQUIREMENT && rows[i].clause)
            ids.insert(rows[i].clause);
        // The minus form is not a row's own line, so it is added by hand wherever the plus form is
        // used.
        if (rows[i].line == ITEM_TEXT_STAT_PLUS)
            ids.insert(ITEM_TEXT_STAT_MINUS);
    }
    for (u32 row = 0; row < ITEM_TEXT_606_ROWS; ++row)
        ids.insert(ItemTextGet606(row));
    for (u32 id : ids) {
        const char16_t* word = CbItemTextWord(0, id);
        EXPECT_TRUE(word && *word) << "text " << id << " has no word";
        EXPECT_EQ(CbConstTextWord(0, id), nullptr) << "text " << id << " is also a table's";
        EXPECT_FALSE(ConstTextIsSecure(id)) << id;
    }
    // Every id the builder words for items belongs to no other table.
    for (u32 id = 0; id < CONST_TEXT_FILES * CONST_TEXT_STRINGS_PER_FILE; ++id) {
        // The reverse direction: this also catches builder texts that the client's table does not
        // mention and the loop above never visits.
        if (CbItemTextWord(0, id)) {
            EXPECT_EQ(CbConstTextWord(0, id), nullptr) << "text " << id << " is also a table's";
        }
    }
}

}  // namespace ItemTextGoldenTests
