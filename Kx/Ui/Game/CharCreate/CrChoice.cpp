// The appearance pickers' choices: how many a property offers for a race, sex and profession,
// and how a choice index becomes the value the appearance word stores. Race 0 stores the
// index itself; the other races store the chapter tables' merged choice (hair and skin colours,
// hair styles) or the face index counted on past the faces of the races before it.
#include "Base/Rtl/Assert.h"
#include "Base/Services/Random.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Game/CharCreate/CrContext.h"

namespace {

// Indexed by CR_PROP number, the two tables together fill the 32 bits with no gap or overlap: sex
// 0, body scale 1-4, skin colour 5-9, hair colour 10-14, face 15-19, profession 20-23, hair style
// 24-29, race 30-31. Widening a field means moving its neighbours.
constexpr u32 PROP_SHIFT[CR_PROPS] = {15, 10, 24, 20, 30, 1, 0, 5};
constexpr u32 PROP_BITS[CR_PROPS] = {5, 5, 6, 4, 2, 4, 1, 5};
constexpr u32 FACE_FIELD = 0;
// The composite lists of faces and hair styles, by sex.
constexpr u32 FACE_LIST[CR_SEXES] = {11, 10}, HAIR_LIST[CR_SEXES] = {13, 12};

// For the hair style (6 bits at 24) this gives 0x3f << 24 = 0x3f000000.
u32 Mask(u32 property) {
    return ((1u << PROP_BITS[property]) - 1) << PROP_SHIFT[property];
}

bool HasProfession(u32 profession) {
    return profession >= 1 && profession < CR_PROFESSIONS;
}

u32 ListCount(u32 type, u32 race, u32 profession) {
    u32 count = 0;
    CompositeGetList(type, race, profession, &count);
    return count;
}

// Every property other than hair colour gets the skin list, so callers must pass one of the two
// colours.
const u32* Colours(u32 property, u32 race, u32 sex, u32 profession, u32* count) {
    *count = 0;
    return property == CR_PROP_HAIR_COLOR ? ConstColorHairGet(race, sex, profession, count)
                                          : ConstColorSkinGet(race, sex, profession, count);
}

// The faces of the races before this one.
u32 FacesBefore(u32 race, u32 sex, u32 profession) {
    // With 10 faces for race 0 and 8 for race 1, race 2 starts at 18; race 0 starts at 0.
    u32 faces = 0;
    for (u32 r = 0; r < race; ++r)
        faces += ConstCharGetAppearanceCount(FACE_FIELD, r, profession, sex);
    return faces;
}

// A random selectable colour (its entry's low bit set) as its choice index; false for none.
bool RandomColour(u32 property, u32 race, u32 sex, u32 profession, u32* choice) {
    // Two passes: the first counts the selectable entries, the second walks to the picked one.
    // With low bits 1, 0, 1, 1 and pick 2, entries 0 and 2 use up the pick and the choice is 3.
    // The index counts the unselectable entries too, as CrChoiceToValue expects.
    u32 count = 0;
    const u32* colours = Colours(property, race, sex, profession, &count);
    u32 selectable = 0;
    for (u32 i = 0; i < count; ++i)
        selectable += colours[i] & 1;
    // Also keeps the modulo below from dividing by zero.
    if (!selectable)
        return false;
    u32 pick = RandomU32() % selectable;
    for (u32 i = 0; i < count; ++i) {
        if (!(colours[i] & 1))
            continue;
        if (!pick--) {
            *choice = i;
            return true;
        }
    }
    return false;
}

}  // namespace

u32 CrWordGet(u32 word, u32 property) {
    ASSERTMSG(property < CR_PROPS, "property < CHAR_APPEARANCES");
    return (word & Mask(property)) >> PROP_SHIFT[property];
}

u32 CrWordWith(u32 word, u32 property, u32 value) {
    ASSERTMSG(property < CR_PROPS, "property < CHAR_APPEARANCES");
    // The value is masked after the shift, so excess high bits cannot spill into other properties.
    // Negative body scales rely on this.
    return (word & ~Mask(property)) | ((value << PROP_SHIFT[property]) & Mask(property));
}

i32 CrBodyScale(u32 word) {
    const u32 bits = CrWordGet(word, CR_PROP_BODY_SCALE);
    // The field is a 4-bit two's complement number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    return bits >= 8 ? (i32)bits - 16 : (i32)bits;
}

u32 CrChoiceCount(u32 property, u32 race, u32 sex, u32 profession) {
    // Has to come before the switch, since sex indexes the list tables there.
    if (race >= CR_RACES || sex >= CR_SEXES || !HasProfession(profession))
        return 0;
    u32 count = 0;
    switch (property) {
        case CR_PROP_FACE: return ListCount(FACE_LIST[sex], race, profession);
        case CR_PROP_HAIR_STYLE: return ListCount(HAIR_LIST[sex], race, profession);
        case CR_PROP_HAIR_COLOR:
        case CR_PROP_SKIN_COLOR: Colours(property, race, sex, profession, &count); return count;
        default: return 0;
    }
}

u32 CrChoiceToValue(u32 property, u32 choice, u32 race, u32 sex, u32 profession) {
    // Race 0 stores the index as it is; arguments out of range take the same way out and skip the
    // table lookups.
    if (!race || race >= CR_RACES || sex >= CR_SEXES || !HasProfession(profession))
        return choice;
    switch (property) {
        case CR_PROP_HAIR_STYLE: return ConstCharMergeChoice(CHAR_FIELD_B, choice, race, profession, sex);
        case CR_PROP_FACE: return choice + FacesBefore(race, sex, profession);
        case CR_PROP_HAIR_COLOR: return ConstCharMergeChoice(CHAR_FIELD_A, choice, race, profession, sex);
        case CR_PROP_SKIN_COLOR: return ConstCharMergeChoice(CHAR_FIELD_C, choice, race, profession, sex);
        default: return choice;
    }
}

// Inverts CrChoiceToValue by trying each choice in turn, so the lowest index wins when two choices
// give the same value. The result can lie at or beyond the choice count when nothing matches.
u32 CrValueToChoice(u32 property, u32 value, u32 race, u32 sex, u32 profession) {
    const u32 count = CrChoiceCount(property, race, sex, profession);
    for (u32 i = 0; i < count; ++i)
        if (CrChoiceToValue(property, i, race, sex, profession) == value)
            return i;
    return value;
}

u32 CrRandomAppearance(u32 race, u32 profession, u32 sex) {
    if (!HasProfession(profession))
        return 0;
    const u32 faces = CrChoiceCount(CR_PROP_FACE, race, sex, profession);
    const u32 styles = CrChoiceCount(CR_PROP_HAIR_STYLE, race, sex, profession);
    u32 hair = 0, skin = 0;
    // Draws both colours as part of the test, so one empty list ends the function before a partial
    // word is built. A race or sex out of range ends here too, because its counts are 0.
    if (!faces || !styles || !RandomColour(CR_PROP_HAIR_COLOR, race, sex, profession, &hair) ||
        !RandomColour(CR_PROP_SKIN_COLOR, race, sex, profession, &skin))
        return 0;
    const u32 face = RandomU32() % faces, style = RandomU32() % styles;
    u32 word = 0;
    word = CrWordWith(word, CR_PROP_SKIN_COLOR, CrChoiceToValue(CR_PROP_SKIN_COLOR, skin, race, sex, profession));
    // The subtraction wraps in unsigned arithmetic: a draw of 0 gives 0xfffffff8, CrWordWith keeps
    // the low four bits (8), and CrBodyScale reads them back as -8. A draw of 15 gives 7.
    word = CrWordWith(word, CR_PROP_BODY_SCALE, (RandomU32() & 15) - 8);
    word = CrWordWith(word, CR_PROP_HAIR_COLOR, CrChoiceToValue(CR_PROP_HAIR_COLOR, hair, race, sex, profession));
    word = CrWordWith(word, CR_PROP_HAIR_STYLE, CrChoiceToValue(CR_PROP_HAIR_STYLE, style, race, sex, profession));
    word = CrWordWith(word, CR_PROP_FACE, CrChoiceToValue(CR_PROP_FACE, face, race, sex, profession));
    word = CrWordWith(word, CR_PROP_RACE, race);
    word = CrWordWith(word, CR_PROP_PROFESSION, profession);
    return CrWordWith(word, CR_PROP_SEX, sex);
}
