// Item tables: PvP items and unlocks, attribute, book, description, element and formula
// records, starter items, and the material colours of the dyes.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstColor.h"

constexpr u32 ITEM_PVP_ITEM_COUNT = 340;
constexpr u32 ITEM_PVP_UNLOCK_COUNT = 390;
constexpr u32 ITEM_ATTRIBUTES = 549;
constexpr u32 ITEM_BOOKS = 33;
constexpr u32 ITEM_DESCRIPTIONS = 355;
constexpr u32 ITEM_ELEMENTS = 41;
constexpr u32 ITEM_FORMULAS = 1498;
constexpr u32 ITEM_STARTER_TYPES = 6;
constexpr u32 MISSION_CHAPTER_COUNT = 5;  // starter items exist for chapters 1 to 5
constexpr u32 ITEM_COLORS = 14;
constexpr u32 ITEM_MATERIALS = 50;

constexpr u32 ITEM_PVP_CODE_WORDS = 6;

// A PvP item: its name text, model file, and the item it stands for: type, item flags and
// code words (codeCount of them, the terminator last; the PvP item index as code 630).
struct ConstItemPvp {
    u32 index;
    u32 itemKey;
    u32 text;
    u32 file;
    u32 type;
    u32 flags;
    u32 codeCount;
    u32 code[ITEM_PVP_CODE_WORDS];
};
struct ConstItemPvpUnlock {
    u32 index;
    u32 itemKey;
    u32 text;
    u32 file;  // the model file whose icon shows the unlock
};
struct ConstItemBook {
    u8 data[7];
};
struct ConstItemElement {
    u32 text;
    u32 data[2];
};
struct ConstItemFormula {
    float value;
    u32 data[3];
    u32 reference;  // index of the formula's material set
};

const ConstItemPvp* ConstItemPvpGet(u32 index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(u32 unlockIndex);
u32 ConstItemGetAttributeText(u32 attribute);
const ConstItemBook* ConstItemGetBook(u32 book);
u32 ConstItemGetDescriptionText(u32 description);
const ConstItemElement* ConstItemGetElement(u32 element);
const ConstItemFormula* ConstItemGetFormula(u32 formula);
// The starter item of a chapter (1..5), type and profession; its second value through
// `second` when given.
u32 ConstItemGetStarter(u32 chapter, u32 type, u32 profession, u32* second = nullptr);
const ConstColorBytes* ConstItemGetMaterialColor(u32 color, u32 material);
u32 ConstItemGetColorName(u32 color);
