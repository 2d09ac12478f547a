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
    ConstStoreRun runs[256];
    u32 count = 0;
    Categories() {
        for (u32 i = 0; i < STORE_PRODUCTS; ++i)
            order[i] = &s_store[i];
        ConstQuickSort(order, 0, (i32)STORE_PRODUCTS - 1, [](const ConstStoreProduct* p) { return p->category; });
        for (u32 i = 0; i < STORE_PRODUCTS; ++i) {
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

ConstStoreRun ConstStoreGetCategory(u32 category) {
    const Categories& c = Index();
    ASSERTMSG(category < c.count, "category < s_categories");
    return c.runs[category];
}

u32 ConstStoreGetDisplayKind(u32 a, u32 type) {
    if (a != 2)
        return 1;
    switch (type) {
        case 2: return 3;
        case 3: return 5;
        case 4: return 4;
        case 5: return 6;
        default: return 2;
    }
}
