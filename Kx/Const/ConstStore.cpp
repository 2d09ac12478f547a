/*
 * Looks up store products by index, by category and by catalogue code. The category index is built
 * once, by sorting pointers into the product table and cutting the sorted list into runs. A run's
 * pointers lead into that list, and the list's pointers lead into the table, so nothing is copied.
 * The region and code lookups are independent of the index.
 */
#include "Kx/Const/ConstStore.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstSort.h"

namespace {

const ConstStoreProduct s_store[] = {
#include "Kx/Const/ConstStoreData.inc"
};
static_assert(std::size(s_store) == STORE_PRODUCTS);

// The products ordered by category and cut into runs of one category, built on first use.
struct Categories {
    const ConstStoreProduct* order[STORE_PRODUCTS];
    // A category is a u8, so 256 runs are enough for any data.
    ConstStoreRun runs[256];
    u32 count = 0;
    Categories() {
        for (u32 i = 0; i < STORE_PRODUCTS; ++i)
            order[i] = &s_store[i];
        // The sort is unstable but deterministic, and the order it leaves inside a category is the
        // order of the run.
        ConstQuickSort(order, 0, (i32)STORE_PRODUCTS - 1, [](const ConstStoreProduct* p) { return p->category; });
        for (u32 i = 0; i < STORE_PRODUCTS; ++i) {
            // The test for i == 0 opens the first run and keeps order[i - 1] from reading before
            // the array.
            if (!i || order[i]->category != order[i - 1]->category)
                runs[count++].first = &order[i];
            runs[count - 1].last = &order[i];
        }
    }
};

const Categories& Index() {
    static const Categories s_categories;
    return s_categories;
}

}  // namespace

const ConstStoreProduct* ConstStoreGet(u32 product) {
    ASSERTMSG(product < std::size(s_store), "index < arrsize(s_store)");
    return &s_store[product];
}

u32 ConstStoreGetCategoryCount() {
    return Index().count;
}

// The argument is the position of a run, not the category byte: if the bytes in use were 1 and 4,
// they would be reached as 0 and 1.
ConstStoreRun ConstStoreGetCategory(u32 category) {
    const Categories& c = Index();
    ASSERTMSG(category < c.count, "category < s_categories");
    return c.runs[category];
}

u32 ConstStoreGetRegion(u32 territory, u32 language) {
    // The language matters only in territory 2. The result is never 0, which in a product's region
    // word means every region.
    if (territory != 2)
        return 1;
    switch (language) {
        case 2: return 3;
        case 3: return 5;
        case 4: return 4;
        case 5: return 6;
        default: return 2;
    }
}

namespace {

// Catalogue codes by product: the six region variants of the first campaign (0..5), of the
// second (7..12) and of the three add-on runs (31..36, 37..42, 43..48) share a code.
constexpr u8 s_codes[STORE_PRODUCTS] = {
    1,  1,  1,  1,  1,  1,  3,  2,  2,  2,  2,  2,  2,  4,  5,  6,  7,  8,  9,  10,  //  0..19
    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 22, 22, 22, 22, 22, 23, 23, 23,  // 20..39
    23, 23, 23, 24, 24, 24, 24, 24, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,  // 40..59
    36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,  // 60..79
    56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,  // 80..99
};

}  // namespace

u32 StoreProductGetCode(u32 product) {
    ASSERTMSG(product < STORE_PRODUCTS, "product < STORE_PRODUCTS");
    return s_codes[product];
}

// The lowest matching product wins, so code 2 gives product 7 and code 22 gives product 31.
u32 StoreProductFromCode(u32 code) {
    for (u32 p = 0; p < STORE_PRODUCTS; ++p)
        if (s_codes[p] == code)
            return p;
    return STORE_PRODUCTS;
}
