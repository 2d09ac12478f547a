/*
 * Accumulates frame time as a float and derives whole seconds and the minutes and seconds text
 * from it on demand.
 */
#include "Kx/Ui/Common/UiSeconds.h"

#include <cmath>
#include <cstdio>

#include "Engine/Text/Text.h"

bool UiSecondsCounter::Add(float dt) {
    // From 59.9, adding 0.2 moves the whole count from 59 to 60 and answers true.
    const i32 before = Whole();
    m_seconds += dt;
    return Whole() != before;
}

i32 UiSecondsCounter::Whole() const {
    return (i32)std::floor(m_seconds);
}

const char16_t* UiSecondsCounter::Text() const {
    const i32 whole = Whole();
    // Widened before negating, since the lowest i32 has no positive i32 counterpart. 125 gives
    // "02" and "05".
    const u32 s = (u32)(whole < 0 ? -(i64)whole : whole);
    char digits[2][16];
    snprintf(digits[0], sizeof digits[0], "%02u", s / 60);
    snprintf(digits[1], sizeof digits[1], "%02u", s % 60);
    char16_t wide[2][16] = {};
    for (u32 k = 0; k < 2; ++k)
        for (u32 i = 0; digits[k][i] && i < 15; ++i)
            wide[k][i] = (char16_t)digits[k][i];
    return TextEncode(UI_SECONDS_TEXT, TEXT_PARAM_LITERAL1, wide[0], TEXT_PARAM_LITERAL1 + 1, wide[1], 0u);
}
