#include "Kx/Const/ConstKeyedText.h"

#include <iterator>

namespace {

const ConstKeyedText s_keyedText[] = {
#include "Kx/Const/ConstKeyedTextData.inc"
};
static_assert(std::size(s_keyedText) == KEYED_TEXTS);

}  // namespace

const ConstKeyedText* ConstKeyedTextFind(u32 key, u32* cursor) {
    // The cursor holds the next position plus one, so that 0 starts a search.
    u32 at = *cursor;
    if (!at) {
        u32 lo = 0, hi = KEYED_TEXTS;  // the first record of the key
        while (lo < hi) {
            u32 mid = (lo + hi) / 2;
            if (s_keyedText[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo + 1;
    }
    if (at - 1 >= KEYED_TEXTS || s_keyedText[at - 1].key != key) {
        *cursor = KEYED_TEXTS + 1;
        return nullptr;
    }
    *cursor = at + 1;
    return &s_keyedText[at - 1];
}
