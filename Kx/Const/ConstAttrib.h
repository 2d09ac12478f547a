// The attributes: each one's profession, texts and primary mark, and the enumeration of a
// profession's attributes in the order the skill windows list them.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 ATTRIBUTES = 51;
constexpr u32 ATTRIBUTE_NONE = ATTRIBUTES;
constexpr u32 ATTRIBUTE_PROFESSION_SHARED = 11;  // attributes of no one profession

// The profession of each attribute.
inline constexpr u8 ATTRIBUTE_PROFESSIONS[ATTRIBUTES] = {
    5, 5, 5, 5, 4, 4, 4, 4, 6, 6, 6, 6, 6, 3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2,
    11, 11, 11, 7, 7, 7, 8, 8, 8, 7, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11,
};

u32 ConstAttribGetProfession(u32 attribute);
u32 ConstAttribGetNameText(u32 attribute);
u32 ConstAttribGetDescText(u32 attribute);
bool ConstAttribIsPrimary(u32 attribute);
// The next attribute of the profession (start with *cursor 0), or ATTRIBUTE_NONE.
u32 ConstAttribEnumProfession(u32 profession, u32* cursor);
