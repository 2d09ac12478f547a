// A count of seconds the interface shows as minutes and seconds (a match's or a timer's time):
// it is advanced by the frame time and tells when the whole number of seconds changed.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 UI_SECONDS_TEXT = 1130;  // "%str1%:%str2%", minutes and seconds

class UiSecondsCounter {
public:
    // Adds dt; true when the whole number of seconds (floor) changed.
    bool Add(float dt);
    i32 Whole() const;
    void Set(i32 seconds) { m_seconds = (float)seconds; }
    float Seconds() const { return m_seconds; }
    // The coded text of |whole seconds| as two-digit minutes and seconds.
    const char16_t* Text() const;

private:
    float m_seconds = 0;
};
