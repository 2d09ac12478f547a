// The composer of item texts: an item's name with and without its quantity, and the lines of
// its description, built as coded strings from text ids and parameters out of the item's base
// name, type, quantity, flags and code words. Not reentrant; one per item context.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"

struct ItemNameInput {
    const char16_t* baseName;  // coded
    u32 quantity;
    u32 type;
    u32 value;        // the caller's value (ranges of code 573)
    u32 callerFlags;
    u32 itemFlags;
    u32 unitValue;
    u32 itemValue;
    u32 codeCount;
    const u32* code;
};

struct ItemNameOutput {
    std::u16string name;    // with the quantity
    std::u16string single;  // with 1
    std::u16string extra;   // the description lines; empty when none
    bool hasExtra = false;
};

void ItemNameCompose(const ItemNameInput& in, ItemNameOutput* out);

// Amount texts: 2498 {1: rest}, 2499 {1: thousands}, or 2500 (flag) / 2501 {1: thousands, 2: rest}.
std::u16string ItemNameFormatAmount(u32 amount, u32 flag);
