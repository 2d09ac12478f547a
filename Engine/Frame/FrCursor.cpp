// Cursors: the system cursors, a frame's own cursor, which of them is shown (that of the frame
// under the mouse, else the system cursor the non-client part selected), the show counter, and
// the drag frame that follows the mouse.
#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

struct FrameCursorArt {
    u32 hotX = 0, hotY = 0;
    u32 systemIndex = 0;  // the system cursor it was copied from
    bool dirty = true;    // must be handed to the device again
};

namespace {

FrameCursorArt s_sysArt[FRAME_CURSORS];
FrameCursorArt* s_activeArt = &s_sysArt[0];
CFrame* s_cursorFrame = nullptr;  // the frame whose cursor is shown
u32 s_systemIndex = 0;
i32 s_showCount = 0;
float s_mouseX = 0, s_mouseY = 0;
CFrame* s_dragFrame = nullptr;

void Activate(FrameCursorArt* art) {
    if (art == s_activeArt)
        return;
    s_activeArt = art;
    art->dirty = true;
}

}  // namespace

void FrameSetCursor(FrameId frameId, u32 cursor) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    CFrame* f = FrameFromId(frameId);
    if (!f->cursor)
        f->cursor = new FrameCursorArt;
    *f->cursor = s_sysArt[cursor];
    f->cursor->systemIndex = cursor;
    f->cursor->dirty = true;
    if (f == s_cursorFrame)
        s_activeArt = f->cursor;
}

void FrameClearCursor(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    if (!f->cursor)
        return;
    if (s_activeArt == f->cursor)
        Activate(&s_sysArt[0]);
    delete f->cursor;
    f->cursor = nullptr;
}

void FrameSetSystemCursorIndex(u32 cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    s_systemIndex = cursor;
    if (!s_cursorFrame)
        Activate(&s_sysArt[cursor]);
}

i32 FrameGetActiveSystemCursor() {
    for (u32 i = 0; i < FRAME_CURSORS; ++i) {
        if (s_activeArt == &s_sysArt[i])
            return (i32)i;
    }
    return -1;
}

void FrameCursorSetHoverFrame(CFrame* f) {
    s_cursorFrame = f;
    if (!f)
        Activate(&s_sysArt[s_systemIndex]);
    else
        Activate(f->cursor ? f->cursor : &s_sysArt[0]);
}

void FrameShowCursor(bool show) {
    i32 old = s_showCount;
    s_showCount += show ? 1 : -1;
    if (show && old < 0)
        s_activeArt->dirty = true;
}

i32 FrameCursorShowCount() {
    return s_showCount;
}

bool FrameIsCursorShown() {
    return s_showCount >= 0;
}

void FrameCursorOnMousePos(float x, float y) {
    s_mouseX = x;
    s_mouseY = y;
}

void FrameCursorEndDrag() {
    CFrame* f = s_dragFrame;
    s_dragFrame = nullptr;
    if (f && !f->tearingDown)
        FrameClose(FrameIdOf(f));
}

void FrameCursorPartDestroy(CFrame* f) {
    if (f == s_dragFrame)
        s_dragFrame = nullptr;
    if (f == s_cursorFrame) {
        s_cursorFrame = nullptr;
        Activate(&s_sysArt[0]);
    }
    if (f->cursor) {
        if (s_activeArt == f->cursor)
            Activate(&s_sysArt[0]);
        delete f->cursor;
        f->cursor = nullptr;
    }
}

// The cursor textures (the hardware cursor's hand-over and the software cursor's quad) are not
// built yet (listed in Kx/Main/MainWire.cpp): the render pass's calls do nothing.
void FrameCursorUpload() {}

void FrameCursorRender() {}

void FrameCursorOnWindowSize(u32, u32) {}
