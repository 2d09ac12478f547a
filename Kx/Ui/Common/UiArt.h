// Art the game's windows share: the highlight around list entries, the panel top, the banner,
// the dialog background, the title-bar buttons, small art buttons and the link marker, each a
// function that adds it to a frame or a frame class windows stack on their frames. Sizes are UI
// units. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrGeoset.h"

constexpr float UI_ART_BANNER_END = 384;   // width of each end piece of a wide banner
constexpr float UI_ART_BANNER_HEIGHT = 128;

// The banner's vertices: position and one texture-coordinate set.
struct UiArtVertex {
    float x, y, z, u, v;
};
constexpr u32 UI_ART_BANNER_VERTICES = 8, UI_ART_BANNER_INDICES = 18;

// 0 when neither flag is set; otherwise adds the highlight (index 2 both, 1 selected only, 0
// highlighted only) over the rectangle grown by 2 units, its model in *model when asked.
u32 UiArtDrawHighlight(FrameId frame, const FrameRect& rect, u32 layer, bool selected, bool highlighted,
                       HGrModel* model);
void UiArtAddPanelTop(FrameId frame, FrameVec2 size, u32 layer);
// The banner across the top 128 units of a frame of the size.
void UiArtAddBanner(FrameId frame, FrameVec2 size, u32 layer);
// The banner's geometry for a frame of the size (pixel snapping left to the caller).
void UiArtBannerGeometry(float width, float y0, float y1, UiArtVertex vertices[UI_ART_BANNER_VERTICES],
                         u16 indices[UI_ART_BANNER_INDICES]);

// A quad of the size with `count` texture-coordinate sets (at most 8), set i spanning sizes[i]
// from origins[i]: its top edge (y = height) takes the origin's v, its bottom edge the origin's
// v plus the size's. Null when refused.
HGrGeoset UiArtBuildRibbon(FrameVec2 size, u32 count, const FrameVec2* sizes, const FrameVec2* origins);

// Frame classes.
i32 UiArtLinkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiArtDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A small art button (32 x 16): image 2 disabled, 1 under the mouse, pushed or checked, else 0.
i32 UiArtButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
u32 UiArtButtonImage(bool enabled, bool hot, bool checked);
i32 UiArtTitleButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The image a title button shows: 5 for style 0x800000, 3 for 0x1000000, else 1; one less when
// the button is not pressed.
u32 UiArtTitleButtonImage(u32 style, bool pressed);
