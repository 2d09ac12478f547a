// The item-type table (equipment class, name text, group bits) and the upgrade checks on it.
#include "Kx/Item/ItemCli.h"

namespace {

constexpr u32 TEXT_NONE = 100298;
// Marks a type without an equipment class; ItemTypeGetClassMask turns it into an empty mask
// instead of bit 9.
constexpr u32 CLASS_NONE = 9;

struct TypeRow {
    u8 cls;
    u32 text;
    u16 groups;
};

// Group bits: 0 group 40, 1 group 0, 2 group 41, 3 group 38, 4 group 39, 5 group 37; 6, 7, 8 the
// type takes upgrades of kind A, B, C; 9 restricted for kind C under strict checking.
const TypeRow s_types[ITEM_TYPES] = {
    {2, 37284, 0x000}, {0, TEXT_NONE, 0x400}, {0, 37285, 0x1E9}, {9, TEXT_NONE, 0x000}, {5, 37287, 0x182},
    {0, 37288, 0x1E9}, {0, TEXT_NONE, 0x400}, {2, 37289, 0x182}, {9, 37290, 0x000},     {9, 37291, 0x000},
    {9, 37292, 0x000}, {9, 37293, 0x000},     {1, 37294, 0x351}, {6, 37295, 0x182},     {9, TEXT_NONE, 0x000},
    {0, 37297, 0x1E9}, {4, 37308, 0x182},     {9, 37309, 0x000}, {9, 37310, 0x000},     {3, 37311, 0x182},
    {9, 37312, 0x000}, {9, 37313, 0x000},     {0, 37314, 0x365}, {9, TEXT_NONE, 0x000}, {1, 37316, 0x351},
    {2, TEXT_NONE, 0x400}, {0, 37317, 0x1E5}, {0, 37318, 0x1E9}, {0, 37319, 0x400},     {9, 37320, 0x000},
    {9, 37322, 0x000}, {9, 37379, 0x000},     {0, 37380, 0x1E9}, {9, TEXT_NONE, 0x000}, {9, 37381, 0x000},
    {0, 37382, 0x1E9}, {0, 37383, 0x1E9},     {9, 37395, 0x400}, {9, 37384, 0x400},     {9, 37403, 0x400},
    {9, 37397, 0x400}, {9, 56061, 0x400},     {0, 57908, 0x400}, {9, 69414, 0x000},     {7, 89031, 0x002},
    {8, 89032, 0x002},
};

// Tests one bit of the type's groups; a type past the table belongs to no group, so callers need
// no range check of their own.
bool Group(u32 type, u32 bit) {
    return type < ITEM_TYPES && (s_types[type].groups >> bit) & 1;
}

}  // namespace

u32 ItemTypeGetClass(u32 type) {
    return type < ITEM_TYPES ? s_types[type].cls : CLASS_NONE;
}

// Class 5 gives 0x20.
u32 ItemTypeGetClassMask(u32 type) {
    const u32 cls = ItemTypeGetClass(type);
    return cls == CLASS_NONE ? 0 : 1u << cls;
}

u32 ItemTypeGetNameText(u32 type) {
    return type < ITEM_TYPES ? s_types[type].text : TEXT_NONE;
}

// The match runs one way: namedType may be a group, itemType is the concrete type. Type 2 has
// groups 0x1E9 (bits 0, 3, 5, 6, 7, 8), so it matches the named types 40, 38 and 37, while naming
// 2 matches type 2 alone.
u32 ItemTypeMatches(u32 namedType, u32 itemType) {
    if (namedType == itemType)
        return 1;
    switch (namedType) {
        case 0: return Group(itemType, 1);
        case 37: return Group(itemType, 5);
        case 38: return Group(itemType, 3);
        case 39: return Group(itemType, 4);
        case 40: return Group(itemType, 0);
        case 41: return Group(itemType, 2);
        default: return 0;
    }
}

u32 ItemUpgradeFits(u32 componentFlags, u32 baseType, u32 baseFlags, u32 strict) {
    const bool a = componentFlags & 0x4000000, b = componentFlags & 0x10000, c = componentFlags & 0x100000;
    // The three bools add up as integers: a component with no kind flag or with several fits
    // nothing.
    if (a + b + c != 1)
        return 0;
    if (a)
        return (baseFlags & 0x8000000) ? Group(baseType, 6) : 0;
    if (b) {
        // Under strict checking, base flags 0x40 and 0x2 together refuse kind B unless 0x400 is
        // set too: 0x42 is refused, 0x442 goes on. Flag 0x4000 refuses it in either mode.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
            return 0;
        return Group(baseType, 7);
    }
    // Type 12 (groups 0x351) has bit 9, so strict checking wants base flag 0x400 before kind C
    // fits; without strict, bit 8 is enough. Flag 0x8000 refuses in either mode.
    if ((strict && Group(baseType, 9) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
        return 0;
    return Group(baseType, 8);
}
