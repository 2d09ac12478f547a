// The art of the game's controls: content files named by number, drawn by the content builder
// (Tools/ContentBuilder) and fetched with manifest 0's start files. Every file is one picture of
// the size given, read by the controls as a whole (nine parts in thirds), as strips of equal
// images from the top left, or as one image.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"

enum : u32 {
    // The dialog frame: the image strip (close button normal, hovered, pressed; 16 x 16 in 64 x
    // 32, seven cells), the title band (three parts across), the edge art in four resize looks
    // (none, width, height, both; nine parts, the grip drawn in the lower right corner) and the
    // look of a coloured dialog (edges only), and the plain frame of a dialog without a title.
    UI_CTL_ART_DLG_IMAGES = 144543,
    UI_CTL_ART_DLG_TITLE = 144545,
    UI_CTL_ART_DLG_EDGE = 144547,
    UI_CTL_ART_DLG_EDGE_WIDTH = 144549,
    UI_CTL_ART_DLG_EDGE_HEIGHT = 144551,
    UI_CTL_ART_DLG_EDGE_BOTH = 144553,
    UI_CTL_ART_DLG_EDGE_COLORED = 144555,
    UI_CTL_ART_DLG_PLAIN = 144557,
    // The button: the check box strip (clear, clear pressed, checked, checked pressed, disabled
    // checked, disabled clear; 21 x 21 in 128 x 32), the faces (three parts across) and the
    // hover highlight.
    UI_CTL_ART_BTN_CHECK = 144559,
    UI_CTL_ART_BTN_FACE = 144561,
    UI_CTL_ART_BTN_FACE_ACTIVE = 144563,
    UI_CTL_ART_BTN_FACE_DEFAULT = 144565,
    UI_CTL_ART_BTN_FACE_DEFAULT_ACTIVE = 144567,
    UI_CTL_ART_BTN_FACE_DISABLED = 144569,
    UI_CTL_ART_BTN_TAB = 144571,
    UI_CTL_ART_BTN_TAB_ACTIVE = 144573,
    UI_CTL_ART_BTN_TAB_DISABLED = 144575,
    UI_CTL_ART_BTN_HIGHLIGHT = 144577,
    // The expand button (closed, closed lit, open, open lit; 16 x 16 in 32 x 32) and the bullet
    // (filled, hollow; 13 x 13 in 32 x 16).
    UI_CTL_ART_BTN_EXPAND = 193142,
    UI_CTL_ART_BULLET = 108147,
    // The panel backgrounds (nine parts): the plain one, the alternate one and the looks of
    // class bits 0x02, 0x04, 0x08 (drawn with texture op 4) and 0x10.
    UI_CTL_ART_PANEL = 144579,
    UI_CTL_ART_PANEL_ALT = 144581,
    UI_CTL_ART_PANEL_2 = 144583,
    UI_CTL_ART_PANEL_4 = 144585,
    UI_CTL_ART_PANEL_8 = 144587,
    UI_CTL_ART_PANEL_10 = 144589,
    // The title band of a titled panel (three parts across).
    UI_CTL_ART_PANEL_TITLE = 134732,
    // The caption's bar, drawn behind its text as one image.
    UI_CTL_ART_CAPTION_BAR = 144591,
    // The drop list: its faces (closed, open, disabled; nine parts), the arrow (one image) and
    // the face behind the entries of its opened list (nine parts).
    UI_CTL_ART_DROP_FACE = 144593,
    UI_CTL_ART_DROP_FACE_OPEN = 144595,
    UI_CTL_ART_DROP_FACE_DISABLED = 144597,
    UI_CTL_ART_DROP_ARROW = 144599,
    UI_CTL_ART_LIST_ITEM = 144601,
    // The animated selection band (one image across its width, repeated round the frame).
    UI_CTL_ART_SELECTION_BAND = 144603,
    // The scroll bar, vertical then horizontal: the arrow strips (back, forward, back pressed,
    // forward pressed; 16 x 16 in 64 x 16), the track (one image) and the thumb (nine parts).
    UI_CTL_ART_SCROLL_ARROWS = 134723,
    UI_CTL_ART_SCROLL_ARROWS_H = 134724,
    UI_CTL_ART_SCROLL_TRACK = 134725,
    UI_CTL_ART_SCROLL_TRACK_H = 134726,
    UI_CTL_ART_SCROLL_THUMB = 134727,
    UI_CTL_ART_SCROLL_THUMB_H = 134728,
    // The edit box: its field (three parts across; unfocused or read-only, focused and
    // editable), the input method's indicators (24 images of 17 x 17 in rows from the top left)
    // and the face of the auto-complete list that opens from it (nine parts).
    UI_CTL_ART_EDIT = 134716,
    UI_CTL_ART_EDIT_FOCUS = 134717,
    UI_CTL_ART_IME_INDICATORS = 8959,
    UI_CTL_ART_EDIT_POPUP = 142998,
    // The candidate window's buttons: the faces under the pointer and pushed (nine parts), and
    // the check mark, the 32 x 32 image at (32, 0) of its art.
    UI_CTL_ART_IME_BTN_HOVER = 134696,
    UI_CTL_ART_IME_BTN_PUSHED = 134698,
    UI_CTL_ART_IME_BTN_CHECK = 157942,
    // The divider: the plain and the alternate line (the top row of 32 x 4) and the wide
    // ornament (nine parts).
    UI_CTL_ART_DIVIDER = 143760,
    UI_CTL_ART_DIVIDER_ALT = 329728,
    UI_CTL_ART_DIVIDER_WIDE = 294789,
    // The slider: its track (three parts across) and thumb (one image), enabled and disabled.
    UI_CTL_ART_SLIDER_TRACK = 134730,
    UI_CTL_ART_SLIDER_TRACK_OFF = 205452,
    UI_CTL_ART_SLIDER_THUMB = 134729,
    UI_CTL_ART_SLIDER_THUMB_OFF = 205451,
    // The pages: the body and the tab, selected or not (nine parts).
    UI_CTL_ART_PAGE_BODY = 134720,
    UI_CTL_ART_PAGE_TAB_SELECTED = 134721,
    UI_CTL_ART_PAGE_TAB = 134722,
    // The hint: its backgrounds (plain, warning, alternate; nine parts) and its close box's
    // images (normal, lit; 16 x 16 in 32 x 16), plain and for the other looks.
    UI_CTL_ART_HINT = 151817,
    UI_CTL_ART_HINT_WARNING = 151819,
    UI_CTL_ART_HINT_ALT = 344369,
    UI_CTL_ART_HINT_CLOSE = 151818,
    UI_CTL_ART_HINT_CLOSE_ALT = 151820,
    // The inventory's trash can, one image.
    UI_CTL_ART_TRASH = 122676,
};

struct UiCtlArtFile {
    u32 fileId;
    u32 width, height;
};

inline constexpr UiCtlArtFile UI_CTL_ART_FILES[] = {
    {UI_CTL_ART_DLG_IMAGES, 64, 32},         {UI_CTL_ART_DLG_TITLE, 128, 32},
    {UI_CTL_ART_DLG_EDGE, 128, 128},           {UI_CTL_ART_DLG_EDGE_WIDTH, 128, 128},
    {UI_CTL_ART_DLG_EDGE_HEIGHT, 128, 128},    {UI_CTL_ART_DLG_EDGE_BOTH, 128, 128},
    {UI_CTL_ART_DLG_EDGE_COLORED, 128, 128},   {UI_CTL_ART_DLG_PLAIN, 128, 128},
    {UI_CTL_ART_BTN_CHECK, 128, 32},         {UI_CTL_ART_BTN_FACE, 128, 32},
    {UI_CTL_ART_BTN_FACE_ACTIVE, 128, 32},    {UI_CTL_ART_BTN_FACE_DEFAULT, 128, 32},
    {UI_CTL_ART_BTN_FACE_DEFAULT_ACTIVE, 128, 32}, {UI_CTL_ART_BTN_FACE_DISABLED, 128, 32},
    {UI_CTL_ART_BTN_TAB, 128, 32},            {UI_CTL_ART_BTN_TAB_ACTIVE, 128, 32},
    {UI_CTL_ART_BTN_TAB_DISABLED, 128, 32},   {UI_CTL_ART_BTN_HIGHLIGHT, 32, 32},
    {UI_CTL_ART_BTN_EXPAND, 32, 32},          {UI_CTL_ART_BULLET, 32, 16},
    {UI_CTL_ART_PANEL, 64, 64},              {UI_CTL_ART_PANEL_ALT, 64, 64},
    {UI_CTL_ART_PANEL_2, 64, 64},            {UI_CTL_ART_PANEL_4, 64, 64},
    {UI_CTL_ART_PANEL_8, 64, 64},            {UI_CTL_ART_PANEL_10, 64, 64},
    {UI_CTL_ART_PANEL_TITLE, 128, 32},
    {UI_CTL_ART_CAPTION_BAR, 512, 32},
    {UI_CTL_ART_DROP_FACE, 128, 32},          {UI_CTL_ART_DROP_FACE_OPEN, 128, 32},
    {UI_CTL_ART_DROP_FACE_DISABLED, 128, 32}, {UI_CTL_ART_DROP_ARROW, 32, 32},
    {UI_CTL_ART_LIST_ITEM, 32, 32},           {UI_CTL_ART_SELECTION_BAND, 32, 32},
    {UI_CTL_ART_SCROLL_ARROWS, 64, 16},       {UI_CTL_ART_SCROLL_ARROWS_H, 64, 16},
    {UI_CTL_ART_SCROLL_TRACK, 16, 16},        {UI_CTL_ART_SCROLL_TRACK_H, 16, 16},
    {UI_CTL_ART_SCROLL_THUMB, 16, 16},        {UI_CTL_ART_SCROLL_THUMB_H, 16, 16},
    {UI_CTL_ART_EDIT, 32, 16},                {UI_CTL_ART_EDIT_FOCUS, 32, 16},
    {UI_CTL_ART_IME_INDICATORS, 128, 128},    {UI_CTL_ART_EDIT_POPUP, 32, 32},
    {UI_CTL_ART_IME_BTN_HOVER, 32, 32},       {UI_CTL_ART_IME_BTN_PUSHED, 32, 32},
    {UI_CTL_ART_IME_BTN_CHECK, 64, 64},
    {UI_CTL_ART_DIVIDER, 32, 4},              {UI_CTL_ART_DIVIDER_ALT, 32, 4},
    {UI_CTL_ART_DIVIDER_WIDE, 32, 16},
    {UI_CTL_ART_SLIDER_TRACK, 32, 16},        {UI_CTL_ART_SLIDER_TRACK_OFF, 32, 16},
    {UI_CTL_ART_SLIDER_THUMB, 32, 32},        {UI_CTL_ART_SLIDER_THUMB_OFF, 32, 32},
    {UI_CTL_ART_PAGE_BODY, 32, 32},           {UI_CTL_ART_PAGE_TAB_SELECTED, 32, 32},
    {UI_CTL_ART_PAGE_TAB, 32, 32},
    {UI_CTL_ART_HINT, 32, 32},                {UI_CTL_ART_HINT_WARNING, 32, 32},
    {UI_CTL_ART_HINT_ALT, 32, 32},            {UI_CTL_ART_HINT_CLOSE, 32, 16},
    {UI_CTL_ART_HINT_CLOSE_ALT, 32, 16},
    {UI_CTL_ART_TRASH, 32, 32},
};

// The size of an art file of the table.
inline constexpr UiCtlArtFile UiCtlArtOf(u32 fileId) {
    for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
        if (f.fileId == fileId)
            return f;
    return {0, 0, 0};
}

// The texture op and argument the controls draw their art with.
constexpr u32 UI_CTL_ART_OP = 7, UI_CTL_ART_OP_ARG = 18;

// Draws an art file of the table over the rectangle in nine parts (thirds); nothing for an
// empty rectangle.
void UiCtlArtAdd(FrameId frame, const FrameRect& rect, u32 fileId, u32 layer, HGrModel* model = nullptr,
                 u32 op = UI_CTL_ART_OP, u32 opArg = UI_CTL_ART_OP_ARG);
// The controls' texts: white, grey when disabled, in the frame's text layer.
constexpr u32 UI_CTL_ART_TEXT = 0xFFFFFFFF, UI_CTL_ART_TEXT_DIM = 0xFFA0A0A0, UI_CTL_ART_TEXT_LAYER = 6;

// The frame's whole rectangle in its own units ({0, 0, width, height}): where a control's face
// goes, under the margins its text keeps (a face paint's own rectangle is the client area).
FrameRect UiCtlArtFrameRect(FrameId frame);
// The art drawn with texture op 14 (the drop list's arrow, the button's hover highlight) doubles
// the colour under it: its grey 0x80 leaves that colour as it stands.
constexpr u32 UI_CTL_ART_OP_DOUBLE = 14;

// Draws an art file of the table over the rectangle as one image; nothing for an empty rectangle.
void UiCtlArtAddImage(FrameId frame, const FrameRect& rect, u32 fileId, u32 layer, u32 op = UI_CTL_ART_OP,
                      HGrModel* model = nullptr);
// Adds a control's text in white, or grey when `dim`, to the text layer.
void UiCtlArtAddText(FrameId frame, const FrameTextMessage& text, bool dim);
// Lays a solid ARGB colour over the rectangle; nothing for an empty rectangle.
void UiCtlArtAddSolid(FrameId frame, const FrameRect& rect, u32 color, u32 layer);
// Answers FRAME_MSG_CLIENT_BORDER (lparam: four floats) with the four values, or 0 on each side.
void UiCtlArtSetBorder(uintptr_t lparam, const float* values);
// An image list of `count` cells of `cell` units from the top left of an art file of the table.
HFrameImageList UiCtlArtImageList(u32 fileId, Coord2u cell, u32 count, u32 opArg = UI_CTL_ART_OP_ARG);
