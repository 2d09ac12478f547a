// Item tables: PvP items and unlocks, attribute, book, description, element and formula
// records, starter items, and the material colours of the dyes.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstColor.h"

constexpr u32 ITEM_PVP_ITEM_COUNT = 340;
constexpr u32 ITEM_PVP_UNLOCK_COUNT = 390;
constexpr u32 ITEM_ATTRIBUTES = 549;
constexpr u32 ITEM_BOOKS = 33;
constexpr u32 ITEM_PAGES = 252;  // the page definitions that the books' runs index
constexpr u32 ITEM_DESCRIPTIONS = 355;
constexpr u32 ITEM_ELEMENTS = 41;
constexpr u32 ITEM_FORMULAS = 1498;
constexpr u32 ITEM_STARTER_TYPES = 6;
constexpr u32 MISSION_CHAPTER_COUNT = 5;  // starter items exist for chapters 1 to 5
constexpr u32 ITEM_COLORS = 14;
constexpr u32 ITEM_MATERIALS = 50;

constexpr u32 ITEM_PVP_CODE_WORDS = 6;

// A PvP item: its name text, model file, and the item it stands for: type, item flags and
// code words (codeCount of them, the terminator last; the PvP item index as code 630); then the
// profession that may wear it (CHAR_PROFESSIONS, 11: any).
struct ConstItemPvp {
    u32 index;
    u32 itemKey;
    u32 text;
    u32 file;
    u32 type;
    u32 flags;
    u32 codeCount;
    u32 code[ITEM_PVP_CODE_WORDS];
    u32 profession;
};
struct ConstItemPvpUnlock {
    u32 index;
    u32 itemKey;
    u32 text;
    u32 file;        // the model file whose icon shows the unlock
    u32 profession;  // the profession that may use it (CHAR_PROFESSIONS, 11: any)
};
// A book: its id (ITEM_BOOKS in an empty record), type (0 turning, 1 device, 2 album, 3 letter;
// 4 in an empty record), flags (bit 1: the book action), the contents' caption text
// (CONST_TEXT_NONE: none) and cover picture file (0: none), and its run of page definitions
// [pageStart, pageTerm).
struct ConstItemBook {
    u32 book;
    u32 type;
    u32 flags;
    u32 caption;
    u32 picture;
    u32 pageStart;
    u32 pageTerm;
};
constexpr u32 ITEM_BOOK_TYPES = 4;
constexpr u32 ITEM_PAGE_NO_MODEL = 0xFFFFFFFF;
// A book's page: the model of the item that is the page (ITEM_PAGE_NO_MODEL: none), its slot in
// the book (page index - 1), flags (bit 0 the picture is a model file's icon, bit 1 a 64 x 64
// icon rather than a 240 x 330 picture, bit 2 the page can be taken out) and its picture file
// (0: none).
struct ConstItemPage {
    u32 model;
    u32 slot;
    u32 flags;
    u32 fileId;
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
const ConstItemPage* ConstItemGetPage(u32 page);
u32 ConstItemGetDescriptionText(u32 description);
const ConstItemElement* ConstItemGetElement(u32 element);
const ConstItemFormula* ConstItemGetFormula(u32 formula);
// The starter item of a chapter (1..5), type and profession; its second value through
// `second` when given.
u32 ConstItemGetStarter(u32 chapter, u32 type, u32 profession, u32* second = nullptr);
const ConstColorBytes* ConstItemGetMaterialColor(u32 color, u32 material);
u32 ConstItemGetColorName(u32 color);
