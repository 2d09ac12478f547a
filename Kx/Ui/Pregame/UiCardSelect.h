// The card chooser of the pregame pages and of character creation: a row of cards on a curve in
// front of a perspective camera, which flip in one after another, grow when hovered or selected,
// scroll sideways when there are more cards than places, and are picked with the mouse or the
// arrow keys. A page creates it as a child with a UiCardSelectParams record as create parameter
// and talks to it with the messages below. Event thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Base/Rtl/Array.h"

struct UiCardSelectParams {
    float cardWidth;     // in view units: the view spans -1..1 across at depth 0
    float cardHeight;
    float curveNear;     // depth of the curve's ends
    float curveFar;      // depth bulge of the curve's middle, a fraction of its half-width
    float viewDistance;  // divisor of the captions' scale
    u32 visibleCards;    // places on the curve, at least 2
};

enum : u32 {
    UI_CARD_MSG_ADD = 70,           // wparam: const UiCardAdd*
    UI_CARD_MSG_CLEAR = 71,
    UI_CARD_MSG_DISABLE = 72,       // wparam: index
    UI_CARD_MSG_ENABLE = 73,        // wparam: index
    UI_CARD_MSG_GET_SELECTED = 74,  // lparam: u32*, UI_CARD_NONE for none
    UI_CARD_MSG_IS_ON_SCREEN = 75,  // wparam: index; lparam: u32*
    UI_CARD_MSG_REPLAY = 76,        // the cards fly in anew
    UI_CARD_MSG_SELECT = 77,        // wparam: index or UI_CARD_NONE; no notification
    UI_CARD_MSG_SET_PICTURE = 78,   // wparam: const UiCardPicture*
    UI_CARD_MSG_SET_CAPTION = 79,   // wparam: const UiCardCaption*
};
constexpr u32 UI_CARD_NONE = 0xFFFFFFFFu;

// Notifications to the page; data: const UiCardNotice*.
enum : u32 {
    UI_CARD_NOTIFY_HOVER = 6,     // word: 1 when the pointer is over the card
    UI_CARD_NOTIFY_PICKED = 7,    // word: 1 for a double click
    UI_CARD_NOTIFY_DISABLED = 8,  // a disabled card was clicked; word 0
};
struct UiCardNotice {
    u32 word;
    u32 index;
};

enum : u32 {
    UI_CARD_FLAG_SHOWN = 0x01,  // its fade-in started
    UI_CARD_FLAG_ENABLED = 0x02,
    UI_CARD_FLAG_HOVER = 0x04,
    UI_CARD_FLAG_SELECTED = 0x08,
    UI_CARD_FLAG_VERTICAL_TEXT = 0x10,
    UI_CARD_FLAG_VISIBLE = 0x20,
};

struct UiCardAdd {
    u32 enabled;
    HGrMaterial material;  // the picture; the card takes a reference
    float uv[4];           // u0, v0, u1, v1
};
struct UiCardPicture {
    u32 index;
    HGrMaterial material;
};
// A card's caption: a coded text, decoded in the background and laid out in the text style of
// the frame (the chooser's own when 0) once it comes, and again when the language changes.
constexpr u32 UI_CARD_CAPTION_VERTICAL = 0x1;  // runs along the card's side
struct UiCardCaption {
    u32 index;
    u32 flags;
    FrameId frame;
    const char16_t* text;
};

i32 UiCardSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The geometry, for the control and its tests ----

constexpr u32 UI_CARD_CURVE_POINTS_MAX = 32;
constexpr float UI_CARD_EYE_Z = -1.3032253f;
constexpr float UI_CARD_FOV_WIDE = 1.308997f;  // 75 degrees

// The camera's horizontal field of view and the curve's radius for a frame of the aspect.
void UiCardSelectLens(const UiCardSelectParams& params, float aspect, float* fov, float* radius);
// The curve's visibleCards - 1 points (at most UI_CARD_CURVE_POINTS_MAX) for the radius.
u32 UiCardSelectCurvePoints(const UiCardSelectParams& params, float radius, MathVec3* points);
// The point and tangent of the curve of m points at t (0..1), a Catmull-Rom spline through them.
void UiCardSelectCurvePoint(const MathVec3* points, u32 m, float t, MathVec3* position, MathVec3* tangent);
// Where card i of n stands along the curve, with the scroll: on screen from 0 to 1.
float UiCardSelectParam(u32 i, u32 n, u32 visibleCards, float scroll);
// The largest scroll either way, or a negative value when the cards never scroll.
float UiCardSelectScrollLimit(u32 n, u32 visibleCards);

// ---- The cards' 3-D pieces (UiCardDraw.cpp) ----

// One card: an instance of the shared card model, whose corner pieces stand at the corners of a
// card of the size, and its picture in front.
struct UiCardModel;
UiCardModel* UiCardModelCreate(HGrMaterial picture, const float uv[4], float width, float height);
void UiCardModelDestroy(UiCardModel* model);
// The card's picture (null: none).
void UiCardModelSetPicture(UiCardModel* model, HGrMaterial picture);
// Places the card at the position, across along the side direction (in the x-z plane), turned by
// the angle about its upright and scaled.
void UiCardModelPlace(UiCardModel* model, const MathVec3& position, const MathVec3& side, float turn, float scale);
// Whether the ray (unit direction, unbounded) meets the card.
bool UiCardModelHit(const UiCardModel* model, const GrVec3& origin, const GrVec3& direction);
// The rim's texture moved back by the phase (0..1) along the card's edge.
void UiCardModelSetRimPhase(UiCardModel* model, float phase);
// A caption laid out in a box of boxWidth x boxHeight layout units, which spans the picture:
// level and centred, its box's top edge a little below the card's centre; vertical, in the box
// turned on its side along the card's left edge, or (column) unturned, a character a line.
struct UiCardCaptionLayout {
    const char16_t* text;  // decoded; null or empty: none
    u32 textStyle;
    u32 color;
    float boxWidth, boxHeight;
    bool vertical, column;
};
void UiCardModelSetCaption(UiCardModel* model, const UiCardCaptionLayout& layout);
// The picture, the caption, the rim when asked for, and the card.
void UiCardModelAppend(const UiCardModel* model, bool withRim, TArray<HGrModel>* list);
// The chooser's camera in the projection and view transforms: the eye before the curve, the
// horizontal field of view of the layout.
void UiCardSelectCamera(float fov, float aspect);
