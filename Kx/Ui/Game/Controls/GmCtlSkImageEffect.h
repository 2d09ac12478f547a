// The skill image's animated overlays, each a small frame the skill image makes under a fixed
// child code: the adrenaline fill (child 1), the countdown bar (3), the hot-key label (6), the
// pending-use animation (9), the recharge sweep (12), the plain marks (0, 5, 8, 10, 11, 14), the
// unavailable veil (4), the waiting mark of an icon file not yet in the archive (7) and the
// requirement marks (13). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    // Adrenaline fill: wparam const float* fill (0..1); const float* seconds until the charge
    // lapses (the fill blinks ever faster through its last 4 seconds, then hides).
    GM_CTL_SK_ADRENALINE_MSG_SET_FILL = FRAME_MSG_EX,
    GM_CTL_SK_ADRENALINE_MSG_SET_TIMER = 71,
    // Countdown bar: wparam ARGB colour; const float[2] {remaining, total} seconds.
    GM_CTL_SK_COUNTDOWN_MSG_SET_COLOR = FRAME_MSG_EX,
    GM_CTL_SK_COUNTDOWN_MSG_SET_TIME = 71,
    // Key label: wparam key code 0..116, or 117 (none).
    GM_CTL_SK_KEY_MSG_SET_KEY = FRAME_MSG_EX,
    // Recharge sweep: wparam const float[2] {remaining, total} seconds.
    GM_CTL_SK_SWEEP_MSG_SET_TIME = FRAME_MSG_EX,
};

enum : u32 {
    // Requirement marks: wparam out u32* failure mark; const GmCtlSkRequirements*, lparam out
    // u32* changed (optional).
    GM_CTL_SK_REQUIREMENTS_MSG_GET_FAILED = FRAME_MSG_EX,
    GM_CTL_SK_REQUIREMENTS_MSG_SET = 71,
};

// What the requirement marks show: the combo link the skill provides (0..5, 6 none), the one
// it requires (0..4, 6 none), the weapon type it requires (0..8, 9 none) and the failure mark.
constexpr u32 GM_CTL_SK_LINK_NONE = 6, GM_CTL_SK_WEAPON_NONE = 9;
struct GmCtlSkRequirements {
    u32 providedLink;
    u32 requiredLink;
    u32 requiredWeaponType;
    u32 failed;
};

// The plain marks, one image each over the skill image (the create parameter names which):
// disabled, extra mark, highlight, active, ready, drop target.
enum GmCtlSkMark : u32 {
    GM_CTL_SK_MARK_DISABLED,
    GM_CTL_SK_MARK_EXTRA,
    GM_CTL_SK_MARK_HIGHLIGHT,
    GM_CTL_SK_MARK_ACTIVE,
    GM_CTL_SK_MARK_READY,
    GM_CTL_SK_MARK_DROP_TARGET,
    GM_CTL_SK_MARKS,
};

// The sweep's notification when its time has run out.
constexpr u32 GM_CTL_SK_SWEEP_NOTIFY_DONE = FRAME_NOTIFY_EX;
// Key codes shown: below this; it also means none.
constexpr u32 GM_CTL_SK_KEYS = 117;
// The animations step 16 images a second.
constexpr float GM_CTL_SK_ANIMATION_STEP = 0.0625f;
// The countdown bar's maximum.
constexpr u32 GM_CTL_SK_COUNTDOWN_MAX = 10000;

// The label image of a key code: 49..57 and 96..104 show 0..8, 48 and 95 show 9, 32..43 show
// 10..21; GM_CTL_SK_KEY_NONE for any other code.
constexpr u32 GM_CTL_SK_KEY_NONE = 0xFFFFFFFF;
u32 GmCtlSkKeyImage(u32 key);

i32 GmCtlSkAdrenalineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkCountdownProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkKeyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkPendingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkMarkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkRequirementsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The veil over a skill that cannot be used now: one image, half transparent.
i32 GmCtlSkUnavailableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The create parameter is the icon's file id; once a second the mark looks whether the archive
// holds the file, and when it does, fades out over 1.5 s.
constexpr float GM_CTL_SK_WAITING_POLL = 1.0f, GM_CTL_SK_WAITING_FADE = 1.5f;
i32 GmCtlSkWaitingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCtlSkSweepProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
