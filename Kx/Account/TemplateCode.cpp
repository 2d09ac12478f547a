// Template codes. A code is a header (4 bits kind, 4 bits version) and the kind's body in a
// bit stream written least significant bit first; its text spells the stream's bytes six bits
// at a time with the standard Base64 alphabet and no padding. A first nibble other than the
// two kinds is an older code without version whose body follows at once.
#include "Kx/Account/TemplateCode.h"

#include <array>
#include <type_traits>

#include "Base/Rtl/Assert.h"
#include "Base/Services/BitStream.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"

namespace {

// With version 0 the first six bits of a current code equal its kind, so skill codes begin with
// the letter O (14) and equipment codes with P (15).
constexpr u32 KIND_SKILL = 14;
constexpr u32 KIND_EQUIP = 15;
// Only the classifier compares with this value; both decoders take an older code's first nibble as
// read and go straight on to the body.
constexpr u32 LEGACY_EQUIP_NIBBLE = 1;
constexpr u32 VERSION = 0;
constexpr u32 MAX_PROFESSION = 10;
constexpr u32 EQUIP_SLOTS = 9;
constexpr u32 EQUIP_DYES = 14;
constexpr u32 EQUIP_DYE_NONE_ALLOWED = 1;  // the one colour below 14 a code may not carry
// The widths an encoder writes for items and unlocks: the bit lengths of 341 and 391.
constexpr u32 ITEM_INDEX_BITS = 9;
constexpr u32 UNLOCK_ID_BITS = 9;

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values run from 0 to 63, so 0xFF can't be mistaken for one.
constexpr u8 NOT_IN_ALPHABET = 0xFF;

constexpr std::array<u8, 128> MakeSixBits() {
    std::array<u8, 128> table{};
    for (u8& v : table)
        v = NOT_IN_ALPHABET;
    // Stopping at 64 leaves out the string's terminating zero, which would otherwise become a
    // valid character.
    for (u32 i = 0; i < 64; ++i)
        table[(u8)ALPHABET[i]] = (u8)i;
    return table;
}
constexpr std::array<u8, 128> SIX_BITS = MakeSixBits();

// The bit length of v, at least 1.
u32 BitLength(u32 v) {
    // __builtin_clz is undefined for 0, hence the separate case. For example, 300 has 23 leading
    // zeros and so needs 9 bits.
    return v ? 32 - (u32)__builtin_clz(v) : 1;
}

void BytesToText(const TArray<u8>& bytes, std::u16string* text) {
    text->clear();
    CBitReader r;
    BitReaderInitArray(&r, bytes);
    // The last character may cover fewer than six real bits: two bytes are 16 bits and give three
    // characters, starting at bits 0, 6 and 12, the third with only four bits of data.
    for (u32 bits = 0; bits < bytes.Count() * 8; bits += 6)
        text->push_back((char16_t)ALPHABET[BitReaderRead(&r, 6)]);
}

// The reader of a code's body, after its header; false when the code cannot be of the kind.
bool OpenBody(const char16_t* text, u32 kind, TArray<u8>* bytes, CBitReader* r) {
    // A current code must match both version and kind. An older one names no kind that could be
    // compared, so true here only means that the body can be read; the caller's overrun and
    // validity checks decide the rest.
    TemplateCodeTextToBits(text, bytes);
    BitReaderInitArray(r, *bytes);
    const u32 nibble = BitReaderRead(r, 4);
    if (nibble != KIND_SKILL && nibble != KIND_EQUIP)
        return true;  // an older code: the body follows
    return BitReaderRead(r, 4) == VERSION && nibble == kind;
}

// The id is bounded before it is looked up. Attributes may come from either profession, but one
// marked as primary must belong to the template's primary profession.
bool AttribValid(const AccountTemplateDataSkill& d, u32 i) {
    const u32 id = d.attrib[i];
    if (id >= ATTRIBUTES || d.attribValue[i] > TEMPLATE_MAX_ATTRIB_VALUE)
        return false;
    const u32 profession = ConstAttribGetProfession(id);
    if (profession == ATTRIBUTE_PROFESSION_SHARED)
        return false;
    if (profession != d.profPrimary && profession != d.profSecondary)
        return false;
    return !ConstAttribIsPrimary(id) || profession == d.profPrimary;
}

// Skill 0 is an empty slot and fits every build, as does a usable skill whose profession is 0. The
// range test has to precede the table lookup.
bool SkillValid(const AccountTemplateDataSkill& d, u32 skill) {
    if (!skill)
        return true;
    if (skill >= SKILLS)
        return false;
    const u32 profession = ConstSkillGet(skill)->profession;
    if (profession && profession != d.profPrimary && profession != d.profSecondary)
        return false;
    return TemplateSkillIsUsable(skill);
}

// The secondary profession may be 0, the primary may not. The attribute count is tested before the
// loop so that the loop can't index past the arrays, because a decoded count can be as high as 15.
bool SkillTemplateValid(const AccountTemplateDataSkill& d) {
    if (d.profPrimary < 1 || d.profPrimary > MAX_PROFESSION || d.profSecondary > MAX_PROFESSION)
        return false;
    if (d.attribCount >= TEMPLATE_ATTRIBS)
        return false;
    for (u32 i = 0; i < d.attribCount; ++i) {
        if (!AttribValid(d, i))
            return false;
    }
    for (u32 skill : d.skill) {
        if (!SkillValid(d, skill))
            return false;
    }
    return true;
}

bool ItemValid(const AccountTemplateItem& item) {
    if (item.pvpItem >= ITEM_PVP_ITEM_COUNT || item.slot >= EQUIP_SLOTS || item.upgradeCount > TEMPLATE_UPGRADES)
        return false;
    // Dyes 0 and 2 to 13 pass. Of the values that a four-bit field can hold, 1, 14 and 15 are
    // refused.
    if (item.dye >= EQUIP_DYES || item.dye == EQUIP_DYE_NONE_ALLOWED)
        return false;
    for (u32 u = 0; u < item.upgradeCount; ++u) {
        if (item.unlock[u] >= ITEM_PVP_UNLOCK_COUNT)
            return false;
    }
    return true;
}

}  // namespace

namespace {

// Every character of the alphabet is ASCII: anything else (in any code page) ends the code, as
// does the end of the text. Six bits a character go in least significant first, straight into
// the array, whose allocation is kept from one code to the next.
template <class Char>
u32 TextToBits(const Char* text, u32 length, TArray<u8>* bytes) {
    // Room for the whole text, rounded up to full bytes, so the writes below need no bounds test:
    // 3 characters are 18 bits and get 3 bytes. The 64-bit product keeps a large length from
    // wrapping.
    bytes->SetCount((u32)(((u64)length * 6 + 7) / 8));
    u8* out = bytes->Ptr();
    u32 pending = 0;  // bits not yet written, at the bottom
    u32 bits = 0;     // how many; below 8 between characters
    u32 written = 0;
    u32 n = 0;
    for (; n < length; ++n) {
        const u32 c = (std::make_unsigned_t<Char>)text[n];
        // The comparison with 128 guards the table index; wider characters never reach the table.
        const u8 v = c < 128 ? SIX_BITS[c] : NOT_IN_ALPHABET;
        if (v == NOT_IN_ALPHABET)
            break;
        pending |= (u32)v << bits;
        bits += 6;
        // One byte per character is enough: at most 6 bits wait, 6 more make 12, and 4 remain
        // after the write. The waiting count goes 6, 4, 2, 0, so four characters yield exactly
        // three bytes.
        if (bits >= 8) {
            out[written++] = (u8)pending;
            pending >>= 8;
            bits -= 8;
        }
    }
    // Left-over bits become a last byte with zeros above them. A text made from 2 bytes has 3
    // characters and thus comes back as 3 bytes, the third holding only padding.
    if (bits)
        out[written++] = (u8)pending;
    bytes->Truncate(written);
    // The count of characters used; less than length means that a foreign character stopped the
    // conversion.
    return n;
}

}  // namespace

u32 TemplateCodeTextToBitsNarrow(const char* text, u32 length, TArray<u8>* bytes) {
    return TextToBits(text, length, bytes);
}

// A null text counts as empty and leaves no bytes.
u32 TemplateCodeTextToBits(const char16_t* text, TArray<u8>* bytes) {
    u32 length = 0;
    while (text && text[length])
        ++length;
    return TextToBits(text, length, bytes);
}

// ---- Skill templates -------------------------------------------------------------------------

void TemplateSkillEncode(const AccountTemplateDataSkill& data, std::u16string* text) {
    // Only ranges are asserted here. Whether attributes and skills suit the professions is tested
    // by the decoder, so encoding alone doesn't prove that a template will be accepted.
    ASSERT(data.profPrimary < CHAR_PROFESSIONS && data.profSecondary < CHAR_PROFESSIONS);
    ASSERT(data.attribCount < TEMPLATE_ATTRIBS);
    TArray<u8> bytes;
    CBitWriter w;
    BitWriterInit(&w, &bytes);
    BitWriterWrite(&w, 4, KIND_SKILL);
    BitWriterWrite(&w, 4, VERSION);

    const u32 profBits = BitLength(data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary);
    // Both professions share one width, stored as 0 to 3 for 4, 6, 8 or 10 bits. Profession 10
    // needs 4 bits and stores 0; a 5-bit value would store 1 and be written in 6 bits.
    const u32 profWidth = profBits < 5 ? 0 : (profBits - 3) / 2;
    ASSERT(profWidth < 4);
    BitWriterWrite(&w, 2, profWidth);
    BitWriterWrite(&w, profWidth * 2 + 4, data.profPrimary);
    BitWriterWrite(&w, profWidth * 2 + 4, data.profSecondary);

    BitWriterWrite(&w, 4, data.attribCount);
    u32 largest = 0;
    for (u32 i = 0; i < data.attribCount; ++i)
        largest = data.attrib[i] > largest ? data.attrib[i] : largest;
    const u32 attribBits = BitLength(largest);
    // The field stores the bits beyond four, so a largest id of 44 (6 bits) stores 2 and each id
    // takes 6 bits. Without attributes largest stays 0 and the width is the minimum.
    const u32 attribWidth = attribBits < 5 ? 0 : attribBits - 4;
    ASSERT(attribWidth < 16);
    BitWriterWrite(&w, 4, attribWidth);
    for (u32 i = 0; i < data.attribCount; ++i) {
        ASSERT(data.attribValue[i] <= TEMPLATE_MAX_ATTRIB_VALUE);
        BitWriterWrite(&w, attribWidth + 4, data.attrib[i]);
        BitWriterWrite(&w, 4, data.attribValue[i]);
    }

    largest = 0;
    for (u32 skill : data.skill) {
        ASSERT(skill < SKILLS);
        largest = skill > largest ? skill : largest;
    }
    const u32 skillBits = BitLength(largest);
    // Same scheme with a base of eight: a largest skill of 200 stores 0, while 300 needs 9 bits
    // and stores 1. Empty slots are written at full width too, since the code carries no skill
    // count.
    const u32 skillWidth = skillBits < 9 ? 0 : skillBits - 8;
    ASSERT(skillWidth < 16);
    BitWriterWrite(&w, 4, skillWidth);
    for (u32 skill : data.skill)
        BitWriterWrite(&w, skillWidth + 8, skill);
    BitWriterFlush(&w);
    BytesToText(bytes, text);
}

// On failure data may be partly filled with unchecked values, so callers must go by the return
// value or result.
bool TemplateSkillDecode(const char16_t* text, AccountTemplateDataSkill* data, u32* result) {
    *data = {};
    *result = TEMPLATE_RESULT_INVALID;
    TArray<u8> bytes;
    CBitReader r;
    if (!OpenBody(text, KIND_SKILL, &bytes, &r))
        return false;
    const u32 profWidth = BitReaderRead(&r, 2) * 2 + 4;
    data->profPrimary = BitReaderRead(&r, profWidth);
    data->profSecondary = BitReaderRead(&r, profWidth);
    data->attribCount = BitReaderRead(&r, 4);
    const u32 attribWidth = BitReaderRead(&r, 4) + 4;
    // Caps the writes to the arrays only. attribCount keeps the number as read, so an excessive
    // count is still refused by SkillTemplateValid.
    const u32 attribs = data->attribCount < TEMPLATE_ATTRIBS ? data->attribCount : TEMPLATE_ATTRIBS;
    for (u32 i = 0; i < attribs; ++i) {
        data->attrib[i] = BitReaderRead(&r, attribWidth);
        data->attribValue[i] = BitReaderRead(&r, 4);
    }
    const u32 skillWidth = BitReaderRead(&r, 4) + 8;
    for (u32& skill : data->skill)
        skill = BitReaderRead(&r, skillWidth);
    // Overrun is tested once, after all reads, which catches a code cut short at any point. Bits
    // left over after the last skill are ignored.
    if (BitReaderOverrun(&r) || !SkillTemplateValid(*data))
        return false;
    *result = TEMPLATE_RESULT_OK;
    return true;
}

// Ids out of range are skipped rather than looked up, so the data need not have been validated. An
// attribute counts even when its value is 0.
bool TemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    const u32 secondary = data.profSecondary;
    if (!secondary)
        return false;
    const u32 attribs = data.attribCount < TEMPLATE_ATTRIBS ? data.attribCount : TEMPLATE_ATTRIBS;
    for (u32 i = 0; i < attribs; ++i) {
        if (data.attrib[i] < ATTRIBUTES && ConstAttribGetProfession(data.attrib[i]) == secondary)
            return true;
    }
    for (u32 skill : data.skill) {
        if (skill && skill < SKILLS && ConstSkillGet(skill)->profession == secondary)
            return true;
    }
    return false;
}

void TemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data) {
    if (!TemplateSkillUsesSecondary(*data))
        data->profSecondary = 0;
}

bool TemplateSkillIsUsable(u32 skill) {
    return skill < SKILLS && !(ConstSkillGet(skill)->flags & SKILL_FLAG_COUNTERPART);
}

// ---- Equipment templates ---------------------------------------------------------------------

void TemplateEquipEncode(const AccountTemplateDataEquip& data, std::u16string* text) {
    ASSERT(data.itemCount <= TEMPLATE_ITEMS);
    TArray<u8> bytes;
    CBitWriter w;
    BitWriterInit(&w, &bytes);
    BitWriterWrite(&w, 4, KIND_EQUIP);
    BitWriterWrite(&w, 4, VERSION);
    // The widths travel in the code and the decoder uses those, so changing the constants leaves
    // existing codes readable. An item takes 18 bits plus 9 for each upgrade.
    BitWriterWrite(&w, 4, ITEM_INDEX_BITS);
    BitWriterWrite(&w, 4, UNLOCK_ID_BITS);
    BitWriterWrite(&w, 3, data.itemCount);
    for (u32 i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.items[i];
        ASSERT(item.upgradeCount <= TEMPLATE_UPGRADES);
        BitWriterWrite(&w, 3, item.slot);
        BitWriterWrite(&w, ITEM_INDEX_BITS, item.pvpItem);
        BitWriterWrite(&w, 2, item.upgradeCount);
        BitWriterWrite(&w, 4, item.dye);
        for (u32 u = 0; u < item.upgradeCount; ++u)
            BitWriterWrite(&w, UNLOCK_ID_BITS, item.unlock[u]);
    }
    BitWriterFlush(&w);
    BytesToText(bytes, text);
}

bool TemplateEquipDecode(const char16_t* text, AccountTemplateDataEquip* data, u32* result) {
    *data = {};
    *result = TEMPLATE_RESULT_INVALID;
    TArray<u8> bytes;
    CBitReader r;
    if (!OpenBody(text, KIND_EQUIP, &bytes, &r))
        return false;
    const u32 itemBits = BitReaderRead(&r, 4);
    const u32 unlockBits = BitReaderRead(&r, 4);
    data->itemCount = BitReaderRead(&r, 3);
    bool valid = true;
    for (u32 i = 0; i < data->itemCount; ++i) {
        AccountTemplateItem& item = data->items[i];
        item.slot = BitReaderRead(&r, 3);
        item.pvpItem = BitReaderRead(&r, itemBits);
        item.upgradeCount = BitReaderRead(&r, 2);
        item.dye = BitReaderRead(&r, 4);
        for (u32 u = 0; u < item.upgradeCount; ++u)
            item.unlock[u] = BitReaderRead(&r, unlockBits);
        // Reading continues after a bad item, though no further item is checked; the verdict comes
        // after the loop, together with the overrun test.
        valid = valid && ItemValid(item);
    }
    if (BitReaderOverrun(&r) || !valid)
        return false;
    *result = TEMPLATE_RESULT_OK;
    return true;
}

// ---- The classifier --------------------------------------------------------------------------

u32 AccountCliTemplateCodeType(const char16_t* text) {
    TArray<u8> bytes;
    TemplateCodeTextToBits(text, &bytes);
    CBitReader r;
    BitReaderInitArray(&r, bytes);
    // This read only picks the decoder, which then starts again from the text. Nibbles 15 and 1
    // lead to equipment, all others to skills, and the decoder's full validation settles whether
    // the code is valid.
    const u32 nibble = BitReaderRead(&r, 4);
    u32 result;
    if (nibble == KIND_SKILL || (nibble != KIND_EQUIP && nibble != LEGACY_EQUIP_NIBBLE)) {
        AccountTemplateDataSkill skill;
        return TemplateSkillDecode(text, &skill, &result) ? TEMPLATE_CODE_SKILL : TEMPLATE_CODE_INVALID;
    }
    AccountTemplateDataEquip equip;
    return TemplateEquipDecode(text, &equip, &result) ? TEMPLATE_CODE_EQUIP : TEMPLATE_CODE_INVALID;
}
