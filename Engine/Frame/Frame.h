// The frame system: the tree of frames that every window, panel and control of the user
// interface lives in. A frame is reached by its id; its behaviour comes from a stack of frame
// procedures ("classes") that messages travel through. Frames are placed by anchored
// rectangles in UI units (origin bottom left, y up), by forms and by layout items.
//
// Everything here runs on the event thread, without locks.
#pragma once

#include <cstdint>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

using FrameId = u32;

// ---- Messages -------------------------------------------------------------------------------

enum : u32 {
    FRAME_MSG_PAINT = 1,
    FRAME_MSG_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_GET_BASE = 4,
    FRAME_MSG_CLASS_REGISTER = 5,
    FRAME_MSG_CLASS_UNREGISTER = 6,
    FRAME_MSG_CLOSE_QUERY = 7,
    FRAME_MSG_PAINTED = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_GAMEPAD_CONNECT = 13,
    FRAME_MSG_GAMEPAD_DISCONNECT = 14,
    FRAME_MSG_GAMEPAD_ACTION = 15,
    FRAME_MSG_GAMEPAD_STATE = 16,
    FRAME_MSG_GAMEPAD_BUTTON_DOWN = 17,
    FRAME_MSG_GAMEPAD_BUTTON_UP = 18,
    FRAME_MSG_CLIENT_BORDER = 19,
    FRAME_MSG_HIT_TEST = 20,
    FRAME_MSG_HIT_TEST_FRAME = 21,
    FRAME_MSG_IME_CANDIDATES_CHANGE = 22,
    FRAME_MSG_IME_CANDIDATES_CLOSE = 23,
    FRAME_MSG_IME_CANDIDATES_OPEN = 24,
    FRAME_MSG_IME_STATUS = 25,
    FRAME_MSG_IME_READING_END = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_SELECTION = 28,
    FRAME_MSG_IME_COMPOSITION_UPDATE = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_FOCUS = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG = 39,
    FRAME_MSG_DRAG_OVER = 40,
    FRAME_MSG_NONCLIENT_HOVER = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_MOVE_LOCKED = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_NOTIFY = 46,
    FRAME_MSG_NOTIFY_HOOK = 47,
    FRAME_MSG_RECT_CHANGED = 48,
    FRAME_MSG_RENDER_MODELS = 49,
    FRAME_MSG_SHOW = 50,
    FRAME_MSG_LAYOUT = 51,
    FRAME_MSG_MEASURE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT_DECODED = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_SIZE_BEGIN = 58,
    FRAME_MSG_SIZE_END = 59,
    FRAME_MSG_RENDER = 60,
    FRAME_MSG_UPDATE = 61,
    FRAME_MSG_IME_STATE_CHANGED = 62,
    FRAME_MSG_KEY_REMAP = 63,
    FRAME_MSG_LANGUAGE_CHANGED = 64,
    FRAME_MSG_MOUSE_FOCUS_CHANGED = 65,
    FRAME_MSG_APP_MESSAGE = 66,
    FRAME_MSG_RENDER_SCENE = 67,
    FRAME_MSG_RENDER_DONE = 68,
    FRAME_MSG_UI_RESIZED = 69,
    FRAME_MSG_EX = 70,  // controls' own messages start here
};

enum : u32 {
    FRAME_NOTIFY_CLOSE = 1,
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYED = 3,
    FRAME_NOTIFY_SIZE = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_EX = 6,  // controls' own notifications start here
};

constexpr u32 CLASS_FLAG_DISPATCHABLE = 0x80000000u;

// Built anew for every call of a procedure.
struct FrameMsgHeader {
    FrameId frameId;
    u32 msgId;
    uintptr_t* param;  // the receiving class slot's own word
    u32 style;         // the frame's style word at the time of the call
    u32 classFlags;    // the receiving slot's flags
    u32 reserved;      // the receiving slot's index; 0 in FRAME_MSG_CREATE and FRAME_MSG_DESTROY
};

using FrameProc = i32 (*)(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// wparam of FRAME_MSG_GET_BASE.
struct GetBaseParams {
    FrameId parentId;
    u32* styles;
    uintptr_t createParam;
    FrameProc* baseProc;
    u32* baseFlags;
    uintptr_t* baseCreateParam;
};

// wparam of FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_HOOK.
struct NotifyParams {
    FrameId childFrameId;
    u32 childId;
    u32 notifyId;
    uintptr_t data;
    uintptr_t result;
};

// wparam of FRAME_MSG_TIMER.
struct FrameTimerMsg {
    u32 timerId;
    float elapsed;
};

// ---- States and styles -------------------------------------------------------------------

enum : u32 {
    FRAME_STATE_SCROLLED = 0x1,
    FRAME_STATE_CLIPPED = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_FOCUS = 0x20,
    FRAME_STATE_MOUSE_FOCUS = 0x40,
    FRAME_STATE_DRAG_TARGET = 0x80,
    FRAME_STATE_INITIAL = 0x100,  // set at creation; nothing changes it
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_OWN_OPACITY = 0x400,
    FRAME_STATE_LAID_OUT = 0x800,
    FRAME_STATE_NO_MODEL_RENDER = 0x1000,
    FRAME_STATE_LAYOUT_PENDING = 0x2000,
    FRAME_STATE_HIDEABLE = 0x4000,
    FRAME_STATE_MOVING = 0x8000,
    FRAME_STATE_SIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,
    FRAME_STATE_HIDING_BITS = 0x20202,
    FRAME_STATE_START = 0x4100,
};

enum : u32 {
    FRAME_STYLE_HIDDEN = 0x01,
    FRAME_STYLE_DISABLED = 0x02,
    FRAME_STYLE_EPHEMERAL = 0x08,
    FRAME_STYLE_MODAL = 0x10,
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_MODEL_RENDER = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_PARENT_LAYOUT = 0x100,
    FRAME_STYLE_PARENT_SIZE = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
    FRAME_STYLE_TAB_STOP = 0x1000,
};

// Child ids of the root's two special popups.
constexpr u32 FRAME_CHILD_TOOLTIP = 0xFFFFFFFFu;  // -1
constexpr u32 FRAME_CHILD_DRAG = 0xFFFFFFFEu;     // -2

// ---- Geometry ------------------------------------------------------------------------------

struct FrameVec2 {
    float x, y;
};

// {x0, y0, x1, y1}, y up.
struct FrameRect {
    float x0, y0, x1, y1;
};

inline bool FrameRectIsValid(const FrameRect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

// Placement anchors: which parent edges the offsets of a placement are measured from.
enum FrameAnchor : u32 {
    ANCHOR_FORM = 0x01,
    ANCHOR_LEFT = 0x02,
    ANCHOR_BOTTOM = 0x04,
    ANCHOR_RIGHT = 0x08,
    ANCHOR_TOP = 0x10,
};

struct FramePlacement {
    u32 anchorFlags;
    float x1, y1, x2, y2;
};

// Margin placement flags (shared with the layout nodes).
namespace FrameMargin {
enum : u32 {
    BOTTOM = 0x01,
    CENTER = 0x02,
    LEFT = 0x04,
    RIGHT = 0x08,
    TOP = 0x10,
    FILL_H = 0x20,
    FILL_V = 0x40,
    CONSUME_H = 0x80,
    CONSUME_V = 0x100,
    HORIZONTAL_MASK = 0x2e,
    VERTICAL_MASK = 0x53,
    EDGE_FLAGS = 0x1d,
};
}  // namespace FrameMargin

struct FrameMarginsParams {
    enum : u32 {
        WIDTH_EXACT = 0x01,
        WIDTH_AT_MOST = 0x02,
        WIDTH_AT_LEAST = 0x04,
        HEIGHT_EXACT = 0x08,
        HEIGHT_AT_MOST = 0x10,
        HEIGHT_AT_LEAST = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    u32 inputMask;
    float width, height;
    float x, y, resultWidth, resultHeight;  // written by the call
};

// Records of the placement messages.
struct FrameMsgRectChanged {  // FRAME_MSG_RECT_CHANGED
    float x, y, width, height, parentWidth, parentHeight;
};
struct FrameMsgLayout {  // FRAME_MSG_LAYOUT
    float clientWidth, clientHeight;
    FrameRect frame;  // relative to the client origin
};
struct FrameMsgMeasure {  // FRAME_MSG_MEASURE
    float maxWidth, maxHeight;
    float* answer;  // two floats, 0 on entry
};
struct FrameMsgHitTest {  // FRAME_MSG_HIT_TEST and FRAME_MSG_HIT_TEST_FRAME
    float x, y, width, height;
    u32* result;
};

// ---- Life of a frame ---------------------------------------------------------------------

// parentId 0 = the root (or, while no frame exists, creates the root). name may be null.
FrameId FrameCreate(FrameId parentId, u32 style, u32 childId, FrameProc frameProc, uintptr_t createParam,
                    const char16_t* name);
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
void FrameClose(FrameId frameId);

bool FrameIsValid(FrameId frameId);
bool FrameIsDestroying(FrameId frameId);
bool FrameIsEnabled(FrameId frameId);
bool FrameIsShown(FrameId frameId);
bool FrameIsVisible(FrameId frameId);
bool FrameIsEnabledInTree(FrameId frameId);
bool FrameHasFocus(FrameId frameId);
bool FrameHasMouseFocus(FrameId frameId);
u32 FrameTestStyles(FrameId frameId, u32 mask);
void FrameEnable(FrameId frameId, bool enable);
void FrameShow(FrameId frameId, bool show);
void FrameSetUserData(FrameId frameId, uintptr_t word);
uintptr_t FrameGetUserData(FrameId frameId);
void FrameSetHideable(FrameId frameId, bool hideable);
void FrameShowHideableFrames(bool show);
bool FrameHideableFramesShown();
// True when the frame's own hiding bits went from none to some or from some to none.
bool FrameStateVisibilityChanged(u32 newState, u32 changed);
// The state word of a frame (for tests and the other frame modules).
u32 FrameGetState(FrameId frameId);

// The ids of frames destroyed since the last call become free again (once per update).
void FrameRecycleIds();

// ---- Messages and classes ----------------------------------------------------------------

i32 FrameSendMessage(FrameId frameId, u32 msgId, uintptr_t wparam, uintptr_t lparam);
i32 FrameDefProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 FrameNotifyParent(FrameId childFrameId, u32 notifyId, uintptr_t data, uintptr_t result);
void FrameBroadcast(u32 msgId, uintptr_t wparam, uintptr_t lparam);
void FrameRegisterBroadcast(FrameId frameId, u32 msgId);
void FrameUnregisterBroadcast(FrameId frameId, u32 msgId);
u32 FrameAddClass(FrameId frameId, FrameProc proc, u32 flags);
void FrameSetClass(FrameId frameId, u32 index, FrameProc proc, u32 flags);
void FrameRemoveTopClass(FrameId frameId, u32 index);
bool FrameHasClass(FrameId frameId, FrameProc proc);
void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, u32 set, u32 clear);
// Live frames, the root included.
u32 FrameLiveCount();

// ---- Tree and order ----------------------------------------------------------------------

enum : u32 {
    FRAME_REL_FIRST_DEPTH = 0,
    FRAME_REL_FIRST_CHILD = 1,
    FRAME_REL_NEXT_DEPTH = 2,
    FRAME_REL_LAST_CHILD = 3,
    FRAME_REL_PREV_DEPTH = 4,
    FRAME_REL_NEXT_CHILD = 5,
    FRAME_REL_PREV_CHILD = 6,
    FRAME_REL_LAST_DEPTH = 7,
};

FrameId FrameGetChild(FrameId parentId, u32 childId);
FrameId FrameGetParent(FrameId frameId);
u32 FrameGetChildId(FrameId frameId);
bool FrameIsAncestor(FrameId ancestorId, FrameId frameId);
FrameId FrameEnumChildren(FrameId parentId, u32 relation, FrameId childId);
// mode 0: directly after the sibling (none: first); 1: directly before it (none: last).
void FrameMoveSibling(FrameId frameId, u32 mode, FrameId siblingId);
void FrameSetZOrder(FrameId frameId, i32 priority);
void FrameActivate(FrameId frameId);
void FrameCollectPopups(TArray<FrameId>* array);
void FrameCollectOverlays(TArray<FrameId>* array);

// ---- Placement, rectangles and UI scale ----------------------------------------------------

void FrameSetRect(FrameId frameId, FrameVec2 position, FrameVec2 size);
void FrameSetRectAnchored(FrameId frameId, FrameVec2 position, FrameVec2 size, u32 anchorFlags);
void FrameMove(FrameId frameId, FrameVec2 position);
void FrameSetSize(FrameId frameId, FrameVec2 size);
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetPosition(FrameId frameId, const FramePlacement& position);
void FrameGetPosition(FrameId frameId, FramePlacement* position);
void FrameSetMinSize(FrameId frameId, i32 width, i32 height);
void FrameSetMaxSize(FrameId frameId, i32 width, i32 height);
void FrameGetMinSize(FrameId frameId, i32* width, i32* height);
void FrameGetMaxSize(FrameId frameId, i32* width, i32* height);
FrameVec2 FrameMeasure(FrameId frameId, FrameVec2 maxSize);
FrameVec2 FrameGetDesiredSize(FrameId frameId);
void FrameGetMetrics(FrameId frameId, FrameVec2* position, FrameVec2* size, FrameVec2* parentSize,
                     u32* anchorFlags);
FrameRect FrameGetClientBorder(FrameId frameId);
FrameRect FrameGetVisibleRect(FrameId frameId);
// The frame and client rectangles in root coordinates.
FrameRect FrameGetRect(FrameId frameId);
FrameRect FrameGetClientRect(FrameId frameId);
FrameVec2 FrameGetRootSize();
FrameVec2 FrameMapPoint(FrameId srcFrameId, FrameVec2 point, FrameId dstFrameId);
FrameVec2 FrameMapFromNormalized(FrameId frameId, FrameVec2 point);
float FrameGetPixelSize();
float FrameSnapToPixel(float x);
FrameVec2 FrameSnapPointToPixel(FrameVec2 point);
// Snapped outward: x0, y0 down and x1, y1 up to whole pixels (with a 0.01-pixel tolerance).
FrameRect FrameSnapRectToPixel(const FrameRect& rect);
void FrameInvalidateLayout(FrameId frameId);
void FrameInvalidateSize(FrameId frameId);
void FrameSetScrollOffset(FrameId frameId, FrameVec2 offset);
void FramePlaceInMargins(FrameId frameId, u32 marginFlags, FrameRect* margins, FrameMarginsParams* params);
void FrameMeasureInMargins(FrameId frameId, u32 marginFlags, FrameRect* margins, FrameVec2* occupiedDims,
                           FrameMarginsParams* params);
void FrameMarginsShrink(float x, u32 marginFlags, FrameRect* margins);
void FrameMarginsInset(float x, u32 marginFlags, FrameRect* margins, FrameVec2* occupiedDims);
// Hit test of a point in root coordinates: 1 when the frame claims it.
u32 FrameHitTest(FrameId frameId, FrameVec2 point);

// Window size in pixels -> root size in UI units and the pixel size.
void FrameSetUiSize(u32 width, u32 height);
void FrameResetRects();
void FrameLayoutPass();
void FrameSetLanguage(u32 language, u32 flags);
void FrameSetInterfaceSize(i32 sizeStep);
i32 FrameGetInterfaceSize();
u32 FrameIsInterfaceSizeAuto();
float FrameGetTextScale();

// ---- Timers ---------------------------------------------------------------------------------

void FrameSetTimer(FrameId frameId, u32 timerId, float seconds);
void FrameKillTimer(FrameId frameId, u32 timerId);
// The timer pass of a render pass, by its raw elapsed seconds.
void FrameTimersAdvance(float seconds);

// ---- Tooltips -------------------------------------------------------------------------------

// Which point of the owner (placement) and of the tooltip (anchor) meet.
namespace FrameTipPoint {
enum : u32 {
    Y0 = 0x1,
    X0 = 0x2,
    X1 = 0x4,
    Y1 = 0x8,
};
}  // namespace FrameTipPoint

void FrameSetTooltip(FrameId frameId, u32 style, FrameProc frameProc, uintptr_t createParam, u32 createBytes);
void FrameSetTooltipPlacement(FrameId frameId, u32 placementFlags, u32 anchorFlags, FrameVec2 offset);
void FrameClearTooltip(FrameId frameId);
bool FrameHasTooltip(FrameId frameId);
// The frame under the mouse or the gamepad focus (0: none) makes its tooltip the shown one.
void FrameTipSetActiveFrame(FrameId frameId);

// ---- Anchor layout ---------------------------------------------------------------------------

namespace FrameLayoutFlag {
enum : u32 {
    ABOVE = 0x1,
    RIGHT_OF = 0x2,
    LEFT_OF = 0x4,
    BELOW = 0x8,
    ZONE_EXTENT = 0x10,
    GAP = 0x20,
    BOTTOM = 0x40,
    CENTER = 0x80,
    LEFT = 0x100,
    RIGHT = 0x200,
    TOP = 0x400,
    ROOT = 0x800,
    FILL_WIDTH = 0x10000,
    FILL_HEIGHT = 0x20000,
    MEASURE_NO_HEIGHT = 0x40000,
    MEASURE_NO_WIDTH = 0x80000,
    SIBLING_SIZE = 0x100000,
    SIBLING_MAX = 0x200000,
    SIBLING_MIN = 0x400000,
    MAX_SIZE = 0x800000,
    MIN_SIZE = 0x1000000,
    OFFSET = 0x2000000,
    START_ZERO = 0x3800000,
    HIDDEN_NO_SPACE = 0x4000000,
};
}  // namespace FrameLayoutFlag

constexpr u32 FRAME_LAYOUT_PREVIOUS = 0xFFFFFFFFu;  // sibling: the item placed just before

void FrameAddLayoutItem(FrameId frameId, u32 childId, u32 anchorFlags, u32 siblingId);

// ---- Forms -----------------------------------------------------------------------------------

// Anchor letters of a form control.
namespace FrameFormAnchor {
enum : u32 {
    B = 0x01,
    L = 0x02,
    R = 0x04,
    T = 0x08,
    S = 0x10,
    CODE_FORM = 0x80000000u,
};
}  // namespace FrameFormAnchor

// One row of a form defined in code (32 bytes).
struct FrameFormControl {
    u32 childId;
    i32 x, y, width, height;
    u32 flags;
    i32 minWidth, minHeight;
};

struct FrameFormSize {
    i32 width, height;
};

void FrameLoadFormFile(const char16_t* filename);
void FrameSetForm(FrameId frameId, const char16_t* formName);
void FrameSetFormWithControls(FrameId frameId, const char16_t* formName, FrameFormSize designSize,
                              u32 controlCount, const FrameFormControl* controls);

// Binary search over records whose first word is a u32 key, sorted ascending. *index is the
// lower bound (where a new record goes); the record, or null.
const void* SortedArrayFind(const void* records, u32 count, u32 stride, u32 key, u32* index);

// ---- Keyboard focus, key routing and hotkeys ------------------------------------------------

// Key codes 0..116 are physical keys (KEYS, Engine/Event/Evt.h); codes from 117 up are action
// codes that the remap table and the gamepad's button maps produce.
// Mouse buttons 3 and 4 arrive as key codes 110 and 111.
constexpr u32 KEY_REMAP_COUNT = 117;

enum : u32 {
    HOTKEY_FLAG_PRIORITY = 0x01,  // wins over the focus frame
    HOTKEY_FLAG_ALT = 0x02,
    HOTKEY_FLAG_ANY_MODIFIERS = 0x04,
    HOTKEY_FLAG_CTRL = 0x08,
    HOTKEY_FLAG_REPEAT = 0x10,  // auto-repeats and repeated characters are delivered
    HOTKEY_FLAG_SHIFT = 0x20,
    HOTKEY_FLAG_HOTKEY = 0x40,  // set on every registration of FrameAddHotkey
};

// wparam of FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP and FRAME_MSG_CHAR.
struct FrameKeyMsg {
    u32 key;  // FRAME_MSG_CHAR: the UTF-16 unit in the low 16 bits
    u32 repeat;
    u32 modifiers;
};

// wparam of FRAME_MSG_IME_CANDIDATES_OPEN and FRAME_MSG_IME_CANDIDATES_CHANGE: the candidate
// record's eight words (vertical, count, first number, selection, page start, page size, size of
// this page, bytes of the strings) and the page's zero-terminated strings, words[7] bytes.
struct FrameImeCandidatesMsg {
    u32 words[8];
    const void* data;
};
// wparam of FRAME_MSG_IME_READING: row, string count, selection, bytes of the strings; then the
// zero-terminated strings, words[3] bytes.
struct FrameImeReadingMsg {
    u32 words[4];
    const void* data;
};
// wparam of FRAME_MSG_IME_COMPOSITION_UPDATE: caret, anchor, a word the edit does not read,
// composing and target highlight; the text with its length in units; the clauses, clauseCount
// {min, max, attribute} u32 triples (null when none).
struct FrameImeCompositionMsg {
    u32 words[5];
    const char16_t* text;
    u32 length;
    const void* clauses;
    u32 clauseCount;
};

// 0 clears the focus; the answer is the new focus frame's answer to FRAME_MSG_FOCUS, else 0.
i32 FrameSetFocus(FrameId frameId);
FrameId FrameGetFocus();
void FrameAddHotkey(FrameId frameId, u32 key, u32 flags);
void FrameRemoveHotkey(FrameId frameId, u32 key, u32 flags);
void FrameClearHotkeys(FrameId frameId);
void FrameSetCharHook(FrameId frameId, u32 flags);
void FrameClearCharHook(FrameId frameId);
// count must be KEY_REMAP_COUNT. Setting broadcasts FRAME_MSG_KEY_REMAP.
void FrameSetKeyRemap(u32 count, const u32* table);
void FrameGetKeyRemap(u32 count, u32* table);
// The physical keys bound to an action code, one per call from *enumIndex on.
bool FrameEnumOsKeys(u32 key, u32* enumIndex, u32* osKey);
// The last input-method language that EVENT_IME_STATUS brought (0 at start).
u32 FrameKeyGetImeLanguage();

// ---- Mouse routing, hover, capture and drag-and-drop --------------------------------------

enum : u32 {
    MOUSE_FLAG_LEFT = 0x01,
    MOUSE_FLAG_MIDDLE = 0x02,
    MOUSE_FLAG_RIGHT = 0x04,
    MOUSE_FLAG_DROP = 0x08,
    MOUSE_FLAG_HOVER = 0x10,
    MOUSE_FLAG_WHEEL = 0x20,
};

// wparam of the mouse messages (and the data of FRAME_NOTIFY_MOUSE_DOWN).
struct FrameMouseMsg {
    u32 button;  // FRAME_MSG_MOUSE_WHEEL: the wheel amount
    u32 doubleClick;
    float x, y;  // the receiver's coordinates; FRAME_MSG_MOUSE_MOVE_LOCKED: the deltas
    u32 over;    // 1 when the receiver is the frame under the cursor
    u32 buttonState;
    u32 modifiers;
};

// wparam of the drag messages.
struct FrameDragMsg {
    float x, y;
    u32 dragType;
    const void* data;
    uintptr_t accepted;  // the target: a pointer to the accept word; the source: its value
    u32 modifiers;
    u32 doubleClick;
};

enum : u32 {
    FRAME_INPUT_MOUSE = 0,
    FRAME_INPUT_GAMEPAD = 1,
};

void FrameSetMouseFlags(FrameId frameId, u32 set, u32 clear);
FrameId FrameGetMouseFocus();
// flags bit 0: drop on the next press of the button instead of on its release.
i32 FrameBeginDrag(FrameId sourceFrameId, u32 button, u32 flags, u32 dragType, const void* data, u32 dataBytes);
void FrameCancelDrag();
void FrameSetInputMode(u32 mode);
// The hover frame is tested again at the next pass (the draw order changed).
void FrameMouseInvalidate();
// The hover test of a render pass, when it was asked for.
void FrameMouseUpdate();
void FrameLockCursor(u32 button);
bool FrameIsMouseButtonDown(u32 button);
bool FrameIsKeyDown(u32 key);
bool FrameIsKeyToggled(u32 key);

// ---- Non-client part: titles, hotkey texts, moving, sizing and closing by the edges ---------

enum : u32 {
    FRAME_HIT_CLIENT = 1,
    FRAME_HIT_CLOSE = 2,
    FRAME_HIT_RESIZE_FIRST = 4,  // 4..11: top-left, top-right, bottom-right, bottom-left,
    FRAME_HIT_RESIZE_LAST = 11,  // top, right, bottom, left
    FRAME_HIT_CAPTION = 12,
};

// wparam of FRAME_MSG_NONCLIENT_HOVER.
struct FrameNonclientHoverMsg {
    u32 keyState;
    u32 changedMask;
    u32 clickElement;
    u32 trackElement;
};

void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle);
void FrameSetHotkey(FrameId frameId, const char16_t* encodedHotkey);
// The decoded texts; empty while decoding is pending.
const char16_t* FrameGetTitle(FrameId frameId);
const char16_t* FrameGetHotkeyText(FrameId frameId);
void FrameNonclientGetElements(FrameId frameId, u32* clickElement, u32* trackElement);

// ---- Cursors ---------------------------------------------------------------------------------

constexpr u32 FRAME_CURSORS = 6;  // system cursors; 0 is the default arrow

DECLARE_HANDLE(HGrTexture);

// The frame's own cursor becomes a copy of system cursor `cursor`.
void FrameSetCursor(FrameId frameId, u32 cursor);
// The frame's own cursor takes the picture of a cursor file (blended over what it shows), of a
// texture (the same), or of a file with a new hot spot (texels from the top left). A cursor
// file must hold a 32 x 32 picture: any other is logged and changes nothing.
void FrameSetCursorFile(FrameId frameId, const char16_t* filename);
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
void FrameSetCursorImage(FrameId frameId, const char16_t* filename, u32 hotX, u32 hotY);
void FrameClearCursor(FrameId frameId);
// System cursor `cursor` takes the picture of a cursor file and the hot spot.
void FrameSetSystemCursorFile(u32 cursor, const char16_t* filename, u32 hotX, u32 hotY);
// The drag frame: a pop-up child of the root (child id FRAME_CHILD_DRAG) that no mouse event
// reaches, whose bottom left follows the mouse point less `grab` (interface units). One at a
// time; the end of a drag, or FrameDestroyDragFrame, closes it. 0 when a handler of its
// creation destroyed it.
FrameId FrameCreateDragFrame(u32 style, FrameProc frameProc, uintptr_t createParam, FrameVec2 size, FrameVec2 grab);
void FrameDestroyDragFrame();
// The system cursor shown where no frame is under the mouse.
void FrameSetSystemCursorIndex(u32 cursor);
// The system cursor shown now, or -1 while a frame's own cursor is shown.
i32 FrameGetActiveSystemCursor();
bool FrameIsCursorShown();

// ---- Gamepads: routing and focus navigation ----------------------------------------------------

enum : u32 {
    GAMEPAD_FLAG_ACTIONS = 0x01,  // as gamepad focus, offered navigation actions first
    GAMEPAD_FLAG_STATE = 0x02,    // receives the analog state
    GAMEPAD_FLAG_BUTTONS = 0x04,  // receives button presses and releases
    FRAME_GAMEPAD_ENABLE_FOCUS = 0x08,
};
constexpr u32 GAMEPAD_BUTTON_COUNT = 17;

// wparam of FRAME_MSG_GAMEPAD_ACTION ({pad, action}) and of the button messages ({pad,
// button}); lparam of messages 15 to 18: a u32 "handled" word that stops the delivery.
struct FrameGamepadMsg {
    u32 pad;
    u32 value;
};

void FrameSetGamepadFlags(FrameId frameId, u32 set, u32 clear);
void FrameSetGamepadNav(FrameId frameId, FrameVec2 offset);
void FrameGamepadMoveLast(FrameId frameId);
// Starts navigation rooted at the frame (0: the root); only in gamepad mode, else 0.
i32 FrameSetGamepadFocus(FrameId frameId);
// The indicator image (filename null: none), its size and its hot spot from the image's top-left.
void FrameSetGamepadIndicator(const char16_t* filename, u32 width, u32 height, u32 hotX, u32 hotY);
// modifier 0, 9 or 10; count GAMEPAD_BUTTON_COUNT.
void FrameSetGamepadButtonMap(u32 modifier, u32 buttonsCount, const u32* keys);
// The procedure of the indicator frame (the material image control; its create record is a
// FrameImageRecord); without one there is no indicator.
void FrameSetGamepadIndicatorProc(FrameProc proc);
// The indicator frame, 0 when there is none.
FrameId FrameGetGamepadIndicator();
