// What the start menu's frames share: their art's image lists and cursors, and the drags of an
// item out of the menu or of a placed icon. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"

// A dragged item's picture: 24 x 24 with the pointer at its middle.
constexpr FrameVec2 GM_START_MENU_DRAG_SIZE{24, 24}, GM_START_MENU_DRAG_HOT_SPOT{12, 12};

// The image list of a start-menu art file (START_MENU_ART_FILES) cut in cells (a new handle the
// caller closes).
HFrameImageList GmStartMenuArtImageList(u32 fileId, Coord2u cell, u32 count);
// The frame's own cursor from a cursor art file with its hot spot.
void GmStartMenuSetCursor(FrameId frame, u32 fileId, u32 hotX, u32 hotY);
// The source's cursor while its drag is over a target that answered `answer`: the drop cursor
// where the menu's drags are taken, the arrow with the refusal mark elsewhere.
void GmStartMenuDragCursor(FrameId source, uintptr_t answer);
// Begins the drag of the item with its picture (the drag frame keeps its own reference; the
// model is closed here; null: no picture).
void GmStartMenuBeginDrag(FrameId source, HGrModel model, u32 kind, u32 item);
// The drag's end at the source: the picture and the cursor go.
void GmStartMenuEndDrag(FrameId source);
// Where the dragged picture's bottom left lay at the drop, in the frame `to`.
FrameVec2 GmStartMenuDropPoint(FrameId source, const FrameDragMsg& drag, FrameId to);

// A left press on an entry or an icon, which becomes a drag once the pointer has moved far
// enough from where it went down with the button held.
struct GmStartMenuPress {
    FrameVec2 down{0, 0};
    bool pressed = false, dragging = false;

    void Down(const FrameMouseMsg& mouse) {
        if (mouse.button != 0)
            return;
        down = {mouse.x, mouse.y};
        pressed = true;
        dragging = false;
    }
    // True once: at the first move with the button held at least `distance` from the press.
    bool StartsDrag(const FrameMouseMsg& mouse, f32 distance) {
        const f32 dx = mouse.x - down.x, dy = mouse.y - down.y;
        if (!pressed || dragging || !(mouse.buttonState & 1) || dx * dx + dy * dy < distance * distance)
            return false;
        dragging = true;
        return true;
    }
    // Ends the press: whether it had become a drag.
    bool End() {
        const bool dragged = dragging;
        pressed = dragging = false;
        return dragged;
    }
};
