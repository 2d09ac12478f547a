/*
 * Maps costume set numbers to their values and item keys, and item keys back to set numbers. Sets
 * count from 1 while the tables count from 0, which leaves 0 free to mean that no set was found.
 */
#include "Kx/Const/ConstCostume.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/Programmer/ConstChar.h"

namespace {

struct BodySet {
    u32 value;
    u32 keys[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};
struct HatSet {
    u32 value;
    u32 keys[CHAR_PROFESSIONS];
};

#include "Kx/Const/ConstCostumeData.inc"

static_assert(std::size(s_costumeBody) == COSTUME_BODY_COUNT);
static_assert(std::size(s_costumeHat) == COSTUME_HAT_COUNT);

const BodySet& Body(u32 set) {
    // The subtraction is unsigned, so set 0 wraps to the largest u32 and fails the same check as a
    // set above 23.
    ASSERTMSG(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
    return s_costumeBody[set - 1];
}

const HatSet& Hat(u32 set) {
    ASSERTMSG(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
    return s_costumeHat[set - 1];
}

}  // namespace

u32 ConstCostumeGetBody(u32 set) {
    return Body(set).value;
}

u32 ConstCostumeGetBodySlot(u32 set, u32 slot, u32 profession) {
    const BodySet& body = Body(set);
    ASSERTMSG(slot < COSTUME_BODY_SLOTS, "slot < 4");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return body.keys[profession][slot];
}

// Unlike the getters, this accepts any profession and answers 0 for one out of range. Only slot 0
// is compared, so the key of another slot does not find its set.
u32 ConstCostumeFindBody(u32 key, u32 profession) {
    if (profession >= CHAR_PROFESSIONS)
        return 0;
    for (u32 i = 0; i < COSTUME_BODY_COUNT; ++i)
        if (s_costumeBody[i].keys[profession][0] == key)
            return i + 1;
    return 0;
}

u32 ConstCostumeGetHat(u32 set) {
    return Hat(set).value;
}

u32 ConstCostumeGetHatKey(u32 set, u32 profession) {
    const HatSet& hat = Hat(set);
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return hat.keys[profession];
}

u32 ConstCostumeFindHat(u32 key, u32 profession) {
    if (profession >= CHAR_PROFESSIONS)
        return 0;
    // The first match wins if sets share a key; a hit at index 4 answers set 5.
    for (u32 i = 0; i < COSTUME_HAT_COUNT; ++i)
        if (s_costumeHat[i].keys[profession] == key)
            return i + 1;
    return 0;
}
