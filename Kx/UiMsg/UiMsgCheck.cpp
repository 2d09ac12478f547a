// The build-time checks of the UI message table: no value given twice, rows in ascending order
// (so that a free value is seen at a glance). A failure names the value in decimal.
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 VALUES[] = {
#define UI_MSG(value, name) value,
#include "Kx/UiMsg/UiMsgIds.inc"
#undef UI_MSG
};
constexpr u32 COUNT = sizeof(VALUES) / sizeof(VALUES[0]);

// The first value given twice, or 0.
constexpr u32 FirstReused() {
    for (u32 i = 0; i < COUNT; ++i)
        for (u32 j = i + 1; j < COUNT; ++j)
            if (VALUES[i] == VALUES[j])
                return VALUES[i];
    return 0;
}

// The first value that does not follow the row before it, or 0.
constexpr u32 FirstOutOfOrder() {
    for (u32 i = 1; i < COUNT; ++i)
        if (VALUES[i] <= VALUES[i - 1])
            return VALUES[i];
    return 0;
}

static_assert(FirstReused() == 0, "a UI message id is given twice in Kx/UiMsg/UiMsgIds.inc");
static_assert(FirstOutOfOrder() == 0, "a row of Kx/UiMsg/UiMsgIds.inc is out of ascending order");
static_assert(VALUES[0] >= 0x10000000, "UI message ids start at 0x10000000");

}  // namespace
