// The skill monitor and the warm-up monitor of the HUD, built from skill progress controls.
// The skill monitor shows what the selected agent is doing: a warm-up entry per skill it begins
// to activate and a short fast-boost entry per skill used at once; it keeps a hidden monitor per
// agent that used a skill, so that selecting another agent shows its recent skills at once.
// The warm-up monitor shows a wide bar while the controlled character activates a skill of
// 1.5 s or more. Both learn of activations from the agent views' and the character client's
// UI messages (started, struck, ended, fast boost). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Child codes: agent monitors by 0x1000000 + agent id in the skill monitor; inside an agent
// monitor, fast boosts from 0x1000000 and warm-ups from 0x2000000; the warm-up monitor's bars
// from 0x1000000. A counter skips each range's term, so agent ids must lie below 0xFFFFFF:
// larger ids (server data) are logged and ignored.
constexpr u32 GM_SK_MONITOR_CHILD_FIRST = 0x1000000, GM_SK_MONITOR_CHILD_TERM = 0x1FFFFFF;
constexpr u32 GM_SK_MONITOR_BOOST_FIRST = 0x1000000, GM_SK_MONITOR_BOOST_TERM = 0x1FFFFFF;
constexpr u32 GM_SK_MONITOR_WARMUP_FIRST = 0x2000000, GM_SK_MONITOR_WARMUP_TERM = 0x2FFFFFF;
constexpr u32 GM_SK_MONITOR_AGENTS = GM_SK_MONITOR_CHILD_TERM - GM_SK_MONITOR_CHILD_FIRST;
// An entry stays this long after its activation time, then fades out over a second.
constexpr float GM_SK_MONITOR_LINGER = 5, GM_SK_MONITOR_FADE_OUT = 1;
// The warm-up monitor shows activations of this length and more.
constexpr float GM_SK_WARMUP_MIN_SECONDS = 1.5f;

// The warm-up monitor's desired size for an offered size.
FrameVec2 GmSkWarmupMeasure(float width, float height);

i32 GmSkMonitorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmSkMonitorAgentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmSkWarmupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
