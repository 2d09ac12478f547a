/*
 * Answers questions about attributes from a table assembled at compile time out of the profession
 * list, the included texts and the primary switch. Single lookups index that table directly after
 * a range check. Enumeration goes through a second list of pointers, sorted by profession on first
 * use, in which a profession's attributes form one run that the caller's cursor walks.
 */
#include "Kx/Const/ConstAttrib.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstSort.h"

namespace {

struct AttribRecord {
    u32 profession;
    u32 attribute;
    u32 nameText;
    u32 descText;
    bool primary;
};

struct AttribTexts {
    u32 name, desc;
};
constexpr AttribTexts s_attribText[] = {
#include "Kx/Const/ConstAttribData.inc"
};
static_assert(std::size(s_attribText) == ATTRIBUTES);

// Each profession from 1 to 10 has exactly one primary attribute here, for example 0 for
// profession 5 and 17 for profession 1; the shared ones have none.
constexpr bool IsPrimary(u32 attribute) {
    switch (attribute) {
        case 0: case 6: case 12: case 16: case 17: case 23: case 35: case 36: case 40: case 44: return true;
        default: return false;
    }
}

struct AttribTable {
    AttribRecord records[ATTRIBUTES];
    constexpr AttribTable() : records{} {
        for (u32 i = 0; i < ATTRIBUTES; ++i)
            records[i] = {ATTRIBUTE_PROFESSIONS[i], i, s_attribText[i].name, s_attribText[i].desc, IsPrimary(i)};
    }
};
constexpr AttribTable s_attribTable;
constexpr const AttribRecord (&s_attrib)[ATTRIBUTES] = s_attribTable.records;
static_assert(std::size(s_attrib) == ATTRIBUTES);

const AttribRecord& Attrib(u32 attribute) {
    ASSERTMSG(attribute < std::size(s_attrib), "index < arrsize(s_attrib)");
    return s_attrib[attribute];
}

// The records ordered by profession, built on first use.
struct ProfessionIndex {
    const AttribRecord* order[ATTRIBUTES];
    ProfessionIndex() {
        for (u32 i = 0; i < ATTRIBUTES; ++i)
            order[i] = &s_attrib[i];
        // Enumeration relies on this order: its binary search needs ascending professions, and a
        // run ends at the first record of another one.
        ConstQuickSort(order, 0, (i32)ATTRIBUTES - 1, [](const AttribRecord* r) { return r->profession; });
    }
};

const ProfessionIndex& Index() {
    // A function-local static is built once, on the first call, even when threads race for it.
    static const ProfessionIndex s_index;
    return s_index;
}

}  // namespace

u32 ConstAttribGetProfession(u32 attribute) {
    return Attrib(attribute).profession;
}

u32 ConstAttribGetNameText(u32 attribute) {
    return Attrib(attribute).nameText;
}

u32 ConstAttribGetDescText(u32 attribute) {
    return Attrib(attribute).descText;
}

bool ConstAttribIsPrimary(u32 attribute) {
    return Attrib(attribute).primary;
}

u32 ConstAttribEnumProfession(u32 profession, u32* cursor) {
    const ProfessionIndex& index = Index();
    // The cursor holds the next position plus one, so that 0 starts a search.
    u32 at = *cursor;
    if (!at) {
        u32 lo = 0, hi = ATTRIBUTES;  // the first record of the profession
        while (lo < hi) {
            u32 mid = (lo + hi) / 2;
            // Five records belong to profession 1, so a search for 2 ends at lo = 5; the cursor
            // becomes 7 and the next call reads position 6.
            if (index.order[mid]->profession < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo + 1;
    }
    // Reached after the last record of the table or when the profession is above all those listed;
    // the cursor stays parked here, so further calls also answer none.
    if (at - 1 >= ATTRIBUTES) {
        *cursor = ATTRIBUTES + 1;
        return ATTRIBUTE_NONE;
    }
    const AttribRecord* r = index.order[at - 1];
    *cursor = at + 1;
    return r->profession == profession ? r->attribute : ATTRIBUTE_NONE;
}
