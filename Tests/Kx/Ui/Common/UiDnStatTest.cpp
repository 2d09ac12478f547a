// The status icon's dot by latency and its bytes-left line: kilobytes below 1,024,000 bytes,
// megabytes with their first decimal from there (2,150,400 bytes read 2.1).
#include <gtest/gtest.h>

#include <string>

#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiDnStat.h"

namespace {

TEST(UiDnStat, TheDotByTheLastLatency) {
    struct Row {
        u32 last, average, color;
    } rows[] = {{0, 0, 3}, {0, 120, 0}, {249, 900, 0}, {250, 10, 1}, {749, 0, 1}, {750, 0, 2}, {5000, 5000, 2}};
    for (const Row& r : rows)
        EXPECT_EQ(UiDnStatColor(r.last, r.average), r.color) << r.last << " ms, " << r.average << " ms";
}

TEST(UiDnStat, TheBytesLeft) {
    constexpr u32 TEXT_LITERAL = 8, TEXT_KILOBYTES = 47336, TEXT_MEGABYTES = 47337;
    EXPECT_EQ(std::u16string(UiDnStatBytesText(1023999)),
              std::u16string(TextEncode(TEXT_KILOBYTES, TEXT_PARAM_NUM1, 999u, 0u)));
    TextBuffer megabytes;
    TextEncodeToBuffer(&megabytes, TEXT_MEGABYTES, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 1u, 0u);
    EXPECT_EQ(std::u16string(UiDnStatBytesText(2150400)),
              std::u16string(TextEncode(TEXT_LITERAL, TEXT_PARAM_SEGMENT1, megabytes.Ptr(), 0u)));
}

}  // namespace
