// Tabard images: frames that show a guild's cape emblem flat, and the cache of built tabard
// materials they share, keyed by the emblem description. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"

constexpr u32 UI_TABARD_EMBLEM_WORDS = 7;  // the guild cape record

// The cache key: what a tabard shows.
struct UiTabardKey {
    u32 flags;  // UI_TABARD_FLAG_*
    u32 owner;  // the caller's record word
    u32 emblem[UI_TABARD_EMBLEM_WORDS];
};
static_assert(sizeof(UiTabardKey) == 36);

enum : u32 {
    UI_TABARD_FLAG_NO_EMBLEM = 0x1,
    UI_TABARD_FLAG_LOW_RESOLUTION = 0x2,  // from the frame style UI_TABARD_STYLE_LOW
    UI_TABARD_FLAG_OVERLAY = 0x4,         // from the frame style UI_TABARD_STYLE_OVERLAY
};

// The key's hash: the program's byte hash over its 36 bytes.
u32 UiTabardKeyHash(const UiTabardKey& key);
// The id of the key's tabard, one reference more (a new entry holds one); ids are small and a
// freed id is handed out again first.
u32 UiTabardAcquire(const UiTabardKey& key);
// Drops a reference; the last frees the id and the entry with its material.
void UiTabardRelease(u32 id);
u32 UiTabardRefs(u32 id);
// The entry's material, built on the first call (a reference the cache keeps; null without a
// device).
HGrMaterial UiTabardMaterial(u32 id);
u32 UiTabardCount();

// ---- The frame ----
enum : u32 {
    UI_TABARD_STYLE_OWN_GUILD = 0x1000,  // follows the player's own guild's cape
    UI_TABARD_STYLE_LOW = 0x2000,
    UI_TABARD_STYLE_OVERLAY = 0x4000,
};
// Message: show a tabard; wparam the owner word, lparam const u32[7] emblem or null (none).
constexpr u32 UI_TABARD_MSG_SHOW = 70;
// Message: lparam u32* the tabard id shown (0 none).
constexpr u32 UI_TABARD_MSG_GET_SHOWN = 71;
// Create parameter: null, or a const UiTabardRecord*.
struct UiTabardRecord {
    u32 owner;
    const u32* emblem;  // null: none
};
i32 UiTabardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The tabard id a frame shows (0 none).
u32 UiTabardShown(FrameId frame);
