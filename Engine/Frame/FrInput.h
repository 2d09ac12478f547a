// The input entry points of the frame system: the handlers that the frame passes register for
// the event thread's key, character, input-method, mouse and gamepad events, and the cursor
// calls of the render pass. Internal to Engine/Frame, its wiring and its tests.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"

struct CFrame;
struct MousePressNode;

// EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_CHAR, EVENT_IME_CHAR and the input-method events 15..23.
void FrameKeyOnEvent(const EvtHeader* hdr, const void* payload);
// EVENT_MOUSE_MOVE_LOCKED, EVENT_MOUSE_DOWN, EVENT_MOUSE_LEAVE, EVENT_MOUSE_MOVE,
// EVENT_MOUSE_UP, EVENT_MOUSE_WHEEL.
void FrameMouseOnEvent(const EvtHeader* hdr, const void* payload);
// EVENT_GAMEPAD_CONNECT, EVENT_GAMEPAD_DISCONNECT, EVENT_GAMEPAD_STATE,
// EVENT_GAMEPAD_BUTTON_DOWN, EVENT_GAMEPAD_BUTTON_UP.
void FrameGamepadOnEvent(const EvtHeader* hdr, const void* payload);

// In FrameNonclientHoverMsg::keyState, above the held buttons: the press that set the clicked
// element was a double click.
constexpr u32 FRAME_NONCLIENT_DOUBLE_CLICK = 0x80000000u;

// The cursor: shown while the show counter is 0 or more.
void FrameShowCursor(bool show);
i32 FrameCursorShowCount();
// A drag ended: the drag frame goes.
void FrameCursorEndDrag();
// The render pass's cursor work: the hand-over of a changed cursor texture before the frame
// tree is drawn, the software cursor after it, and a new window size in pixels.
void FrameCursorUpload();
void FrameCursorRender();
void FrameCursorOnWindowSize(u32 width, u32 height);
// The software cursor's model: null while there are no frames or the device shows the cursor
// itself (tests).
HGrModel FrameCursorGetModel();

// What the mouse part holds (tests and the fuzzer check it after every event).
struct FrameMouseView {
    CFrame* hover;
    CFrame* nonclientFocus;
    CFrame* ephemeral;
    CFrame* dragSource;
    CFrame* dragTarget;
    const TList<MousePressNode>* presses;
};
FrameMouseView FrameMouseGetView();
bool FrameMouseIsIdle();
bool FrameGamepadIsIdle();
