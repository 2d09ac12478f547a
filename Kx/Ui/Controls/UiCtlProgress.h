// The game's progress bars, four procedures stacked on the engine's progress bar
// (CtlProgressProc keeps the values, rates and texts and asks its top class to draw):
// - UiCtlProgressStatProc: health, energy and other statistics: a textured fill chosen by skin
//   and team colour (cross-faded over 0.2 s), a cap region, rate arrows, a frame and two
//   hover/highlight overlays;
// - UiCtlProgressActionProc: skill and action progress and the load screen's bar: four
//   textured skins (cross-faded over 0.3 s), a frame and two flashes;
// - UiCtlProgressFillProc: mission progress: a base fill and a marker, rate arrows, a border,
//   fill and border colours that move over 0.5 s;
// - UiCtlProgressRectProc: thin timer bars: two pixel-snapped rectangles that flash white.
// A bar taller than wide is built lying down and turned a quarter turn, filling upward.
// Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"

// Frame styles of the stat bar.
enum : u32 {
    UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS = 0x8000,  // text on any bar, laid out past its ends
    UI_CTL_PROGRESS_STYLE_WIDE_FRAME = 0x10000,  // the wide frame art, no client border
    UI_CTL_PROGRESS_STYLE_DIMMED = 0x20000,      // everything at opacity 60 of 255, no cross-fade
};

enum : u32 {
    // Stat bar.
    UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A = 80,  // wparam: nonzero sets overlay flag 1 (hover)
    UI_CTL_PROGRESS_STAT_MSG_SET_CAP = 81,    // wparam: u32 cap (0xFFFFFFFF none)
    UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS = 82, // wparam: i32 rate-arrow count
    UI_CTL_PROGRESS_STAT_MSG_OVERLAY_B = 83,  // wparam: nonzero sets overlay flag 2 (highlight)
    UI_CTL_PROGRESS_STAT_MSG_SET_SKIN = 84,   // wparam: skin 0..9
    UI_CTL_PROGRESS_STAT_MSG_SET_COLOR = 85,  // wparam: team colour 0..8
    // Action bar.
    UI_CTL_PROGRESS_ACTION_MSG_FLASH = 80,
    UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT = 81,
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 82,  // wparam: skin 0..4
    // Fill bar.
    UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR = 80,  // wparam: const u32* ARGB
    UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR = 81,    // wparam: const u32* ARGB
    UI_CTL_PROGRESS_FILL_MSG_SET_ARROWS = 82,        // wparam: i32 rate-arrow count
    // Rectangle bar.
    UI_CTL_PROGRESS_RECT_MSG_FLASH = 80,
    UI_CTL_PROGRESS_RECT_MSG_SET_COLOR = 81,  // wparam: ARGB (its alpha byte is not used)
};

constexpr u32 UI_CTL_PROGRESS_STAT_SKINS = 9;    // skins 0..8; 9 is none (the plain fill)
constexpr u32 UI_CTL_PROGRESS_COLOR_IDS = 8;     // team colours 0..7; 8 is none
constexpr u32 UI_CTL_PROGRESS_ACTION_SKINS = 4;  // skins 0..3; 4 is the plain fill
constexpr u32 UI_CTL_PROGRESS_FILL_SOURCES = 18; // stat sources; 18 is the plain fill
constexpr u32 UI_CTL_PROGRESS_CAP_SOURCE = 7;
constexpr u32 UI_CTL_PROGRESS_TEAM_SOURCE_FIRST = 10;
constexpr u32 UI_CTL_PROGRESS_NO_CAP = 0xFFFFFFFFu;

// The plain fill's colours: filled, empty.
constexpr u32 UI_CTL_PROGRESS_PLAIN_FILLED = 0xFFFF00FF, UI_CTL_PROGRESS_PLAIN_EMPTY = 0xFF800080;
constexpr u32 UI_CTL_PROGRESS_TEXT_COLOR = 0xFFF0F0F0;
constexpr u8 UI_CTL_PROGRESS_DIMMED_OPACITY = 60;

// Running animations (seconds).
constexpr float UI_CTL_PROGRESS_STAT_FADE = 0.2f;
constexpr float UI_CTL_PROGRESS_ACTION_FADE = 0.3f;
constexpr float UI_CTL_PROGRESS_FLASH_IN = 0.2f, UI_CTL_PROGRESS_FLASH_OUT = 1.0f;
constexpr float UI_CTL_PROGRESS_COLOR_FADE = 0.5f;
constexpr float UI_CTL_PROGRESS_RECT_SMOOTH = 0.5f;

// The bars' art, content files drawn by the content builder.
enum : u32 {
    UI_CTL_PROGRESS_ART_ACTION_SKIN0 = 205419,  // .. 205422: action skins 0..3, 256 x 16
    UI_CTL_PROGRESS_ART_ACTION_FLASH = 205423,  // flash of kind 0, 32 x 32, borders 16
    UI_CTL_PROGRESS_ART_ACTION_FRAME = 205424,  // 32 x 32, borders 16
    UI_CTL_PROGRESS_ART_ACTION_FLASH_ALT = 205425,
    UI_CTL_PROGRESS_ART_STAT_SOURCE0 = 205426,  // .. 205434: stat sources 0..8, 16 x 16
    UI_CTL_PROGRESS_ART_STAT_TEAM = 205435,     // team health, tinted per colour
    UI_CTL_PROGRESS_ART_STAT_SOURCE9 = 205436,
    UI_CTL_PROGRESS_ART_STAT_FRAME_WIDE = 205437,  // 32 x 32, thirds
    UI_CTL_PROGRESS_ART_STAT_FRAME = 205438,       // 16 x 16, thirds
    UI_CTL_PROGRESS_ART_STAT_OVERLAY_A = 205439,   // overlays, 16 x 16 thirds: flag 1 only,
    UI_CTL_PROGRESS_ART_STAT_OVERLAY_B = 205440,   //   flag 2 only,
    UI_CTL_PROGRESS_ART_STAT_OVERLAY_AB = 205441,  //   both
    UI_CTL_PROGRESS_ART_FILL_BASE = 198581,        // 16 x 16
    UI_CTL_PROGRESS_ART_FILL_MARKER = 198582,      // 16 x 16
    UI_CTL_PROGRESS_ART_FILL_BORDER = 198583,      // 16 x 16, thirds
    UI_CTL_PROGRESS_ART_ARROWS = 31522,            // two 10 x 16 arrows (left, right) in 32 x 16
};

struct UiCtlProgressArtFile {
    u32 fileId;
    u32 width, height;
};

inline constexpr UiCtlProgressArtFile UI_CTL_PROGRESS_ART_FILES[] = {
    {205419, 256, 16}, {205420, 256, 16}, {205421, 256, 16}, {205422, 256, 16}, {205423, 32, 32},
    {205424, 32, 32},  {205425, 32, 32},  {205426, 16, 16},  {205427, 16, 16},  {205428, 16, 16},
    {205429, 16, 16},  {205430, 16, 16},  {205431, 16, 16},  {205432, 16, 16},  {205433, 16, 16},
    {205434, 16, 16},  {205435, 16, 16},  {205436, 16, 16},  {205437, 32, 32},  {205438, 16, 16},
    {205439, 16, 16},  {205440, 16, 16},  {205441, 16, 16},  {198581, 16, 16},  {198582, 16, 16},
    {198583, 16, 16},  {31522, 32, 16},
};

// One fill texture: its material, its place in the material's texture, the art's size in
// pixels and the two edge columns between which the fill's front lies.
struct ProgressFillSource {
    HGrMaterial material;
    float u0, v0, u1, v1;
    u32 artWidth, artHeight;
    u32 edgeA, edgeB;
};

// The fill source a stat bar shows for a skin and team colour; UI_CTL_PROGRESS_FILL_SOURCES
// (the plain fill) for skin 9, for a team colour with a skin other than 5, and for values past
// their ends (server data: logged by the bar).
u32 UiCtlProgressStatFillSource(u32 skin, u32 colorId);

// The fill of `current` of `max` over the rectangle (x0 <= x1, y0 <= y1): up to three quads
// (a stretch of the art's first column, the art, a stretch of its last column). Null when the
// graphics core refuses it.
HGrModel ProgressBuildFillModel(const FrameRect& rect, const ProgressFillSource& source, u32 current,
                                u32 max);
// The plain fill: the filled part in UI_CTL_PROGRESS_PLAIN_FILLED, the rest in ..._EMPTY.
HGrModel ProgressBuildPlainModel(const FrameRect& rect, u32 current, u32 max);
// A run of |arrows| rate arrows (left for a negative count, right for a positive one) beside
// the centre of the rectangle, clear of a text of `textWidth` (0: none), added to the layer
// one by one while they fit; each model is appended to `models` when given.
void ProgressAddRateArrows(FrameId frameId, u32 layer, const FrameRect& rect, i32 arrows, float arrowHeight,
                           float textWidth, TArray<HGrModel>* models);
// The smooth-step fade as time runs out: with c = 1 - timeLeft / duration, 3c^2 - 2c^3 held to
// [0, 1]; 1 for a duration of 0 or less (nothing to fade).
float MathSmoothStepFade(float timeLeft, float duration);
// A colour on its way from `from` to `to` with `timeLeft` of UI_CTL_PROGRESS_COLOR_FADE left,
// channel by channel, rounded down.
u32 ProgressColorLerp(float timeLeft, u32 from, u32 to);

i32 UiCtlProgressStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlProgressActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlProgressFillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlProgressRectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
