// The products of the in-game store, grouped into categories once at start-up.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 STORE_PRODUCTS = 100;

struct ConstStoreProduct {
    u32 product;
    u8 category;
    u8 flag;      // the most of the product one account may buy
    u32 data[9];  // region, then text and file ids of the product's texts and pictures
};

// Words of a product's data.
enum : u32 {
    CONST_STORE_WORD_REGION = 0,  // 0: every region, else a value of ConstStoreGetRegion
    CONST_STORE_WORD_TILE_NAME = 1,
    CONST_STORE_WORD_NAME = 2,
    CONST_STORE_WORD_LAYOUT = 3,
    CONST_STORE_WORD_DESCRIPTION = 4,
    CONST_STORE_WORD_VALUES = 5,  // three description values or the files its description shows
    CONST_STORE_WORD_PICTURE = 8,
};

// A category's products in the order the store windows show them, first and last inclusive.
struct ConstStoreRun {
    const ConstStoreProduct* const* first;
    const ConstStoreProduct* const* last;
};

const ConstStoreProduct* ConstStoreGet(u32 product);
u32 ConstStoreGetCategoryCount();
ConstStoreRun ConstStoreGetCategory(u32 category);
// The store region of a login territory and text language.
u32 ConstStoreGetRegion(u32 territory, u32 language);
// The catalogue code the store server knows a product by: the region variants of a product
// share one code.
u32 StoreProductGetCode(u32 product);
// The first product with the code, STORE_PRODUCTS when none has it.
u32 StoreProductFromCode(u32 code);
