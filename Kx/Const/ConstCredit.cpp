/*
 * Walks one category of the sorted credits table, with the position kept in the caller's cursor.
 */
#include "Kx/Const/ConstCredit.h"

#include <iterator>

namespace {

#include "Kx/Const/ConstCreditData.inc"

static_assert(std::size(s_creditData) == CREDITS);

}  // namespace

const ConstCredit* ConstCreditGetNext(u32 category, u32* cursor) {
    u32 at = *cursor;
    if (at == 0) {
        u32 lo = 0, hi = CREDITS;
        while (lo < hi) {
            const u32 mid = (lo + hi) / 2;
            if (s_creditData[mid].category < category)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
    } else {
        // The cursor is the next position plus one: after record 10 it holds 12, which leads to 11
        // here. A null answer leaves it unchanged.
        --at;
    }
    if (at >= CREDITS || s_creditData[at].category != category)
        return nullptr;
    *cursor = at + 2;
    return &s_creditData[at];
}
