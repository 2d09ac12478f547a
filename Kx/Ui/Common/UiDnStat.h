// The download and connection status icon ("DnStat") of the pregame and the game view: an
// arrow while content downloads (and for 3 s after the bytes left last changed), a dot coloured
// by the last latency (green below 250 ms, yellow below 750 ms, else red), and a tooltip with
// the frame rate, the latencies, the game server's address and the bytes left. Event thread
// only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_DN_STAT_CHILD_ARROW = 0,
};

// The icon's logic on or off for the whole program (on at start); off stops the tracking of
// the downloads the icon started.
void UiDnStatEnable(bool on);
i32 UiDnStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The dot's colour for the latencies (ms): 0 green, 1 yellow, 2 red, 3 none (no sample yet).
u32 UiDnStatColor(u32 last, u32 average);
// The bytes-left line: text 47336 with the kilobytes below 1,024,000 bytes, else text 47337
// with the megabytes and their first decimal.
const char16_t* UiDnStatBytesText(u32 bytes);
