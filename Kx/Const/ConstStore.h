// The products of the in-game store, grouped into categories once at start-up.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 STORE_PRODUCTS = 100;

struct ConstStoreProduct {
    u32 product;
    u8 category;
    u8 flag;
    u32 data[9];  // variant, then text and file ids of the product's texts and pictures
};

// A category's products in the order the store windows show them, first and last inclusive.
struct ConstStoreRun {
    const ConstStoreProduct* const* first;
    const ConstStoreProduct* const* last;
};

const ConstStoreProduct* ConstStoreGet(u32 product);
u32 ConstStoreGetCategoryCount();
ConstStoreRun ConstStoreGetCategory(u32 category);
u32 ConstStoreGetDisplayKind(u32 a, u32 type);
