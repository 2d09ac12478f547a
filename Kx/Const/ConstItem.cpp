/*
 * Gives bounds-checked access to the constant item tables, which the data include defines and the
 * static asserts tie to the header's counts. The record getters return pointers into those tables,
 * so nothing is copied or to be freed; the text getters return ids. Indexes start at 0 except the
 * starter items' chapter, which starts at 1.
 */
#include "Kx/Const/ConstItem.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/Programmer/ConstChar.h"

namespace {

// Declared ahead of the data include because the starter table there is built from it.
struct StarterItem {
    u32 value;
    u32 second;
};

#include "Kx/Const/ConstItemData.inc"

static_assert(std::size(s_itemPvp) == ITEM_PVP_ITEM_COUNT);
static_assert(std::size(s_itemPvpUnlock) == ITEM_PVP_UNLOCK_COUNT);
static_assert(std::size(s_itemAttribute) == ITEM_ATTRIBUTES);
static_assert(std::size(s_itemBook) == ITEM_BOOKS);
static_assert(std::size(s_itemPage) == ITEM_PAGES);
static_assert(std::size(s_itemDescription) == ITEM_DESCRIPTIONS);
static_assert(std::size(s_itemElement) == ITEM_ELEMENTS);
static_assert(std::size(s_itemFormula) == ITEM_FORMULAS);
// Checks the chapter dimension only; the type and profession dimensions are not compared with
// their constants here.
static_assert(std::size(s_itemStarter) == MISSION_CHAPTER_COUNT);
static_assert(std::size(s_materialColor) == ITEM_COLORS);
static_assert(std::size(s_materialColor[0]) == ITEM_MATERIALS);
static_assert(std::size(s_colorName) == ITEM_COLORS);

}  // namespace

const ConstItemPvp* ConstItemPvpGet(u32 index) {
    ASSERTMSG(index < ITEM_PVP_ITEM_COUNT, "index < ITEM_PVP_ITEM_COUNT");
    return &s_itemPvp[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(u32 unlockIndex) {
    ASSERTMSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return &s_itemPvpUnlock[unlockIndex];
}

u32 ConstItemGetAttributeText(u32 attribute) {
    ASSERTMSG(attribute < ITEM_ATTRIBUTES, "attribute < ITEM_ATTRIBUTES");
    return s_itemAttribute[attribute];
}

// The record's pageStart and pageTerm are indexes for ConstItemGetPage; a walk stops before
// pageTerm, which is not part of the run.
const ConstItemBook* ConstItemGetBook(u32 book) {
    ASSERTMSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return &s_itemBook[book];
}

const ConstItemPage* ConstItemGetPage(u32 page) {
    ASSERTMSG(page < ITEM_PAGES, "page < ITEM_PAGES");
    return &s_itemPage[page];
}

u32 ConstItemGetDescriptionText(u32 description) {
    ASSERTMSG(description < ITEM_DESCRIPTIONS, "description < ITEM_DESCRIPTIONS");
    return s_itemDescription[description];
}

const ConstItemElement* ConstItemGetElement(u32 element) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
    return &s_itemElement[element];
}

const ConstItemFormula* ConstItemGetFormula(u32 formula) {
    ASSERTMSG(formula < ITEM_FORMULAS, "formula < ITEM_FORMULAS");
    return &s_itemFormula[formula];
}

u32 ConstItemGetStarter(u32 chapter, u32 type, u32 profession, u32* second) {
    // Zero needs its own check: it would pass the upper bound below, and chapter - 1 would then
    // wrap to 0xFFFFFFFF. Chapter 1 reads row 0 and chapter 5 reads row 4.
    ASSERTMSG(chapter, "chapter");
    ASSERTMSG(chapter <= MISSION_CHAPTER_COUNT, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(type < ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES");
    const StarterItem& item = s_itemStarter[chapter - 1][type][profession];
    if (second)
        *second = item.second;
    return item.value;
}

// The colour comes first, then the material. Swapped arguments that are both below 14 pass both
// asserts and silently pick another entry.
const ConstColorBytes* ConstItemGetMaterialColor(u32 color, u32 material) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ASSERTMSG(material < ITEM_MATERIALS, "material < ITEM_MATERIALS");
    return &s_materialColor[color][material];
}

u32 ConstItemGetColorName(u32 color) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    return s_colorName[color];
}
