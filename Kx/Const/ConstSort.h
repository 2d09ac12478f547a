// The in-place quicksort of the tables' start-up indexes. It is not stable, and the order it
// leaves among equal keys is what the store windows and the attribute enumeration show, so
// its exact steps matter: the middle element is the pivot, swapped to the front; i climbs
// over keys not above the pivot's, j descends over keys not below it, and the two swap until
// they cross; the pivot then takes j's place and both sides are sorted the same way.
#pragma once

#include <utility>

#include "Base/Rtl/Types.h"

template <typename T, typename Key>
void ConstQuickSort(T* items, i32 lo, i32 hi, Key key) {
    while (lo < hi) {
        const i32 n = hi - lo + 1;
        std::swap(items[lo], items[lo + n / 2]);
        const auto pivot = key(items[lo]);
        i32 i = lo + 1;
        i32 j = hi;
        for (;;) {
            while (i <= hi && key(items[i]) <= pivot)
                ++i;
            while (j > lo && key(items[j]) >= pivot)
                --j;
            if (j < i)
                break;
            std::swap(items[i], items[j]);
            ++i;
            --j;
        }
        std::swap(items[lo], items[j]);
        ConstQuickSort(items, lo, j - 1, key);
        lo = i;  // the upper side in place of the second call
    }
}
