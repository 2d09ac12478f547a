// The load screen: it covers the window while a map loads, with the map's name, a picture of
// the map or of its region, the top image and the banner, the download progress of the map's
// files with its state and queue texts, and the game server's address once it is known. The
// UiGame frame creates it as its child 0 ({map id, snapshot flag, download-tracking flag}) and
// tells it to fade out (message 70) when the game view is ready. One at a time; event thread
// only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"

// Children of the load screen.
enum : u32 {
    LD_CHILD_TOP = 0,
    LD_CHILD_SERVER = 1,
    LD_CHILD_BAR = 2,
    LD_CHILD_MISSION = 3,
    LD_CHILD_STATE = 4,
    LD_CHILD_QUEUE = 5,
    LD_CHILD_PICTURE = 6,
    LD_CHILD_BANNER = 8,
};

constexpr u32 LD_MSG_FADE = 70;
constexpr u32 LD_MAP_REGION_ART_ONLY = 855;  // never pictured
constexpr float LD_FADE_SECONDS = 1.5f;
constexpr u32 LD_REFRESH_MS = 100;
constexpr u32 LD_FRAME_RATE = 60;

i32 LdFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 LdFrameBannerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The sides of the texture a snapshot of a screen of the size goes into: each rounded up to a
// power of two, at most 1,024.
void LdSnapshotTextureSize(u32 width, u32 height, u32* texWidth, u32* texHeight);
// The picture of the current map seen from its load camera, drawn at the screen's size and
// resampled into a texture of the given sides, as a material; null without a device, a map or
// a render target.
HGrMaterial LdSnapshot(u32 width, u32 height, u32 texWidth, u32 texHeight);
// The archive path of the region art of a map's art kind (the default art for other kinds).
const char16_t* LdRegionArt(u32 artKind);
// The state text of the download progress: state 0 and 1 -> 680, 2 -> 681 or 682 with the
// amounts, 3 -> 683, 4 -> 684, 5 -> 685; null for other states.
const char16_t* LdStateText(u32 state, u32 firstBytes, u32 secondBytes);
