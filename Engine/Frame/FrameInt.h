// The frame record and the state shared by the frame modules. Internal to Engine/Frame (and
// its tests).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/List.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"

struct CFrame;
struct FrameMsgPart;

// ---- Render cache part ---------------------------------------------------------------------
struct FrameRenderCachePart {
    u32 m_drawOrder = 0;
};

// ---- Content part --------------------------------------------------------------------------
constexpr u32 FRAME_CONTENT_LAYERS = 10;

// The quad a modal frame lays over everything behind it.
struct FrameShade {
    float elapsed = 0;
    HGrModel m_model = nullptr;
    TLink link;
};

struct FrameContentPart {
    float fadeDuration = 0;
    float fadeElapsed = 0;
    u32 fadeFlags = 0;
    float fadeSource = 0;
    float fadeTarget = 0;
    u32 m_invalidLayers = 0xFFFFFFFFu;
    FrameShade* shade = nullptr;
    TArray<TArray<HGrModel>> m_layers{16};
    float opacity = 1;
    TLink fadeLink;
    TLink rebuildLink;
    // Rebuilds in the content pass of that number (a content rebuilt twice waits for the next).
    u32 passStamp = 0;
    u32 passRebuilds = 0;
};

// ---- Key part ------------------------------------------------------------------------------
// A hotkey registration, a character hook (key all ones) or a delivered key press. frameLink
// sits in the frame's list, keyLink in the key's (or the character hooks') list.
struct KeyRegNode {
    u32 key;
    u32 flags;
    CFrame* frame;
    TLink frameLink;
    TLink keyLink;
};

struct FrameKeyPart {
    TList<KeyRegNode> m_dispatchList{LINK_OFFSET(KeyRegNode, frameLink)};
    TList<KeyRegNode> m_registerList{LINK_OFFSET(KeyRegNode, frameLink)};
    bool m_modal = false;  // pushed on the modal stack
};

// ---- Mouse part ----------------------------------------------------------------------------
struct MousePressNode {
    u32 button;
    CFrame* frame;
    TLink frameLink;
    TLink globalLink;
};

struct FrameMousePart {
    u32 m_buttonState = 0;
    u32 m_flags = 0x11;  // MOUSE_FLAG_LEFT | MOUSE_FLAG_HOVER
    TList<MousePressNode> m_dispatchList{LINK_OFFSET(MousePressNode, frameLink)};
};

// ---- Gamepad part --------------------------------------------------------------------------
struct FrameGamepadPart {
    TLink m_receiverLink;
    float m_nav[2] = {-1.0f, -1.0f};  // focus point offset; negative: the centre
    u32 m_flags = 0;
};

// ---- Non-client part: its texts live in a table keyed by the part's address ----------------
struct FrameNonClientPart {
    u32 m_unused = 0;
};

struct FrameCursorArt;

// ---- Message part ------------------------------------------------------------------------
struct ClassSlot {
    FrameProc proc;
    uintptr_t param;
    u32 flags;
};

struct BroadcastNode {
    FrameMsgPart* msg;
    u32 id;
    TLink entryLink;
    TLink frameLink;
};

struct FrameMsgPart {
    TArray<ClassSlot> m_classes{21};
    u32 m_childId = 0;
    FrameId m_frameId = 0;
    TList<BroadcastNode> m_registrations{LINK_OFFSET(BroadcastNode, frameLink)};
};

// ---- Relation part -----------------------------------------------------------------------
// A table node keyed by (parent frame id, child id or name hash).
struct FrameTableNode {
    u64 key;
    CHashLink hashLink;
};

struct FrameRelPart {
    CFrame* m_parent = nullptr;
    u32 m_nameHash = 0;
    i32 m_priority = 0;
    TList<CFrame> m_childList;
    TList<CFrame> m_depthList;
    TLink m_childLink;
    TLink m_depthLink;
    FrameTableNode m_code{};
    FrameTableNode m_name{};
    TLink m_topLink;  // in the popup order or the overlay list
    // A marker: no frame, a place held in a parent's child lists by FrameRelationStep.
    bool m_marker = false;
};

// ---- Rect part ----------------------------------------------------------------------------
struct FrameRectPart {
    TLink m_queueLink;
    FramePlacement m_placement{ANCHOR_FORM, 0, 0, 0, 0};
    FrameRect m_client{};
    FrameRect m_visible{};
    FrameRect m_frame{};
    u16 m_maxSize[2] = {0, 0};
    u16 m_minSize[2] = {0, 0};
    i32 m_scroll[2] = {0, 0};  // whole UI units; 32 bits so that long views do not wrap
};

// ---- Form part ----------------------------------------------------------------------------
struct FrameFormPart {
    i32 m_ctlSpec = -1;
    u32 m_formKey = 0xFFFFFFFFu;
};

// ---- Layout part -------------------------------------------------------------------------
struct FrameLayoutItem {
    u32 childId;
    u32 anchorFlags;
    u32 siblingId;
    FrameVec2 pair1;
    FrameVec2 pair2;
    FrameId cachedChild;  // the last frame found for childId
};

struct FrameLayoutPart {
    TArray<FrameLayoutItem> m_items{64};
};

// ---- Timer part ----------------------------------------------------------------------------
struct FrameTimerNode {
    u32 id;
    float seconds;
    float elapsed;
    TLink link;
};

struct FrameTimerPart {
    TLink m_globalLink;
    TList<FrameTimerNode> m_timers{LINK_OFFSET(FrameTimerNode, link)};
    CFrame* m_frame = nullptr;  // null in a marker
};

// ---- Tip part ------------------------------------------------------------------------------
struct FrameTipRecord {
    u32 style;
    FrameProc frameProc;
    uintptr_t createParam;
    u32 createBytes;
    u32 placementFlags;
    u32 anchorFlags;
    float offsetX, offsetY;
    // the copied create data follows
};

// ---- The frame record -------------------------------------------------------------------
struct CFrame {
    FrameRenderCachePart renderCache;
    FrameContentPart content;
    FrameCursorArt* cursor = nullptr;  // the frame's own cursor, null when it has none
    FrameFormPart form;
    FrameGamepadPart gamepad;
    FrameKeyPart key;
    FrameLayoutPart layout;
    FrameMousePart mouse;
    FrameMsgPart msg;
    FrameNonClientPart nonClient;
    FrameRectPart rect;
    FrameRelPart rel;
    u32 state = FRAME_STATE_START;
    u32 style = 0;
    u32 textStyle = 0;
    FrameTimerPart timers;
    FrameTipRecord* tip = nullptr;
    uintptr_t userData = 0;
    // Set once FrameDestroy has passed the children: from then on the frame may not be
    // destroyed again nor get children.
    bool tearingDown = false;
};

// ---- Shared state ---------------------------------------------------------------------------
// The code and name tables hold every frame: they may grow past the usual slot limit so that
// a lookup stays one short chain with thousands of frames.
constexpr u32 FRAME_TABLE_SLOT_LIMIT = 16384;

struct BroadcastEntry {
    u32 msgId;
    CHashLink hashLink;
    TList<BroadcastNode> nodes{LINK_OFFSET(BroadcastNode, entryLink)};
};

// ---- The mouse's, the keyboard's, the gamepad's and the forms' state --------------------
// Mouse routing (FrMouse.cpp): the hover frame, the non-client focus, the open pop-up frame,
// the one drag and the presses captured by the frames that received them.
struct FrameMouseState {
    CFrame* focus = nullptr;  // the hover frame
    CFrame* nonclientFocus = nullptr;
    CFrame* ephemeral = nullptr;
    CFrame* dragSource = nullptr;
    CFrame* dragTarget = nullptr;
    u32 dragButton = 0;
    u32 dragFlags = 0;
    u32 dragType = 0;
    const void* dragData = nullptr;
    void* dragOwned = nullptr;  // the drag's copy of its data, when it made one
    u32 accept = 0;
    EvtMouse lastMove{};
    u32 mode = FRAME_INPUT_MOUSE;
    u32 flags = 0;
    TList<MousePressNode> presses{LINK_OFFSET(MousePressNode, globalLink)};
    bool loggedReplay = false;
};

// A key's registrations (hotkeys) or its press, by key code.
struct FrameKeyEntry {
    u32 key;
    CHashLink hashLink;
    TList<KeyRegNode> nodes{LINK_OFFSET(KeyRegNode, keyLink)};
};

// The remap table: physical key to the action code hotkeys listen for; identity at start.
struct FrameKeyRemap {
    FrameKeyRemap() {
        for (u32 i = 0; i < KEY_REMAP_COUNT; ++i)
            keys[i] = i;
    }
    u32 keys[KEY_REMAP_COUNT];
};

// Key routing (FrKey.cpp): the focus frame, the modal stack, the hotkeys by key code, the keys
// that are down, the character hooks and the remap table.
struct FrameKeyState {
    FrameKeyState() = default;
    FrameKeyState(const FrameKeyState&) = delete;
    FrameKeyState& operator=(const FrameKeyState&) = delete;
    ~FrameKeyState() {
        registrations.DeleteAll();
        pressed.DeleteAll();
    }
    // Entries are never removed while the record lives: one per key that ever had a hotkey.
    THashTable<FrameKeyEntry> registrations{LINK_OFFSET(FrameKeyEntry, hashLink)};
    // One entry per key that is down.
    THashTable<FrameKeyEntry> pressed{LINK_OFFSET(FrameKeyEntry, hashLink)};
    TList<KeyRegNode> charHooks{LINK_OFFSET(KeyRegNode, keyLink)};
    CFrame* focus = nullptr;
    TArray<CFrame*> modalStack;
    TArray<CFrame*> savedFocus;  // the focus when each modal frame opened (entries may be null)
    FrameKeyRemap remapTable;
    u32 imeLanguage = 0;
};

// Gamepads (FrGamepad.cpp): the frames that receive pad input, the three button maps, the
// buttons' key codes while held, and the navigation mode with its focus and indicator.
struct FrameGamepadState {
    TList<CFrame> receivers{LINK_OFFSET(CFrame, gamepad.m_receiverLink)};
    u32 maps[3][GAMEPAD_BUTTON_COUNT] = {};
    u32 slots[GAMEPAD_BUTTON_COUNT] = {};
    bool active = false;
    CFrame* root = nullptr;
    CFrame* focus = nullptr;
    FrameId indicator = 0;
    FrameVec2 indicatorOffset{};
    FrameProc indicatorProc = nullptr;
};

// A form: its size and its run of control entries.
struct FrameFormRecord {
    u32 key;
    u16 width, height;
    u16 firstControl;
    u16 controlCount;
};

// A control entry of a form: where and how large its child is.
struct FrameFormEntry {
    u32 key;
    u32 formKey;
    u32 flags;
    i16 x, y;
    u16 width, height;
    u16 minWidth, minHeight;
};

// Forms (FrForm.cpp): the forms read or set, their control entries and the screen size the
// form files were written for.
struct FrameFormState {
    TArray<FrameFormRecord> forms;
    TArray<FrameFormEntry> ctlSpecs;
    u16 screenSize[2] = {0, 0};
};

struct FrameGlobals {
    FrameGlobals() { codeTable.m_slotLimit = nameTable.m_slotLimit = FRAME_TABLE_SLOT_LIMIT; }
    IdMgr ids{true};
    u32 liveCount = 0;
    u32 releases = 0;  // frame ids released so far
    TArray<FrameProc> procs{64};
    THashTable<BroadcastEntry> broadcasts{LINK_OFFSET(BroadcastEntry, hashLink)};
    CBlockPool broadcastPool;
    u32 broadcastDepth = 0;  // broadcasts being delivered
    THashTable<FrameTableNode> codeTable{LINK_OFFSET(FrameTableNode, hashLink)};
    THashTable<FrameTableNode> nameTable{LINK_OFFSET(FrameTableNode, hashLink)};
    TList<CFrame> popups{LINK_OFFSET(CFrame, rel.m_topLink)};
    TList<CFrame> overlays{LINK_OFFSET(CFrame, rel.m_topLink)};
    CFrame* root = nullptr;
    TArray<CFrame*> teardowns;  // frames past their children in FrameDestroy
    i32 hideableCounter = 0;
    // placement
    TList<CFrame> layoutQueue{LINK_OFFSET(CFrame, rect.m_queueLink)};
    float rootWidth = 0, rootHeight = 0;
    float pixelSize = 1;
    u32 windowWidth = 0, windowHeight = 0;
    // timers
    TList<FrameTimerPart> timerFrames{LINK_OFFSET(FrameTimerPart, m_globalLink)};
    CBlockPool timerPool;
    // tooltips
    CFrame* tipActive = nullptr;
    i32 interfaceSizeStep = 0;
    // input and forms
    FrameMouseState mouse;
    FrameKeyState key;
    FrameGamepadState gamepad;
    FrameFormState forms;
};

FrameGlobals& FrameG();
// The whole record back to the program's start, with no frame left (asserted): the ids, the
// input state, the forms and the tables. For tests, between one test's frames and the next's.
void FrameResetGlobals();

// ---- Internal procedures shared between the frame modules -------------------------------
CFrame* FrameFromId(FrameId id);
CFrame* FrameGetRoot();
// A frame valid when releases was stamp is valid still unless some frame went since.
inline bool FrameStillValid(FrameId id, u32 stamp) {
    return FrameG().releases == stamp || FrameIsValid(id);
}
inline FrameId FrameIdOf(const CFrame* f) {
    return f ? f->msg.m_frameId : 0;
}
inline bool FrameTestState(const CFrame* f, u32 mask) {
    return (f->state & mask) != 0;
}
// Changes the state word and tells the frame's parts. A change of visibility or enabling can send
// messages whose handlers destroy the frame: false when it is gone, and f must not be used again.
bool FrameSetState(CFrame* f, u32 set, u32 clear, u32 toggle);

// messages
i32 FrameMsgSend(CFrame* f, u32 msgId, uintptr_t wparam, uintptr_t lparam);
i32 FrameMsgNotify(CFrame* f, u32 notifyId, uintptr_t data, uintptr_t result);
void FrameMsgBroadcast(u32 msgId, uintptr_t wparam, uintptr_t lparam);
FrameId FrameMsgInitPart(CFrame* f, u32 childId);
void FrameMsgInitClasses(CFrame* f, FrameId parentId, FrameProc proc, uintptr_t createParam);
void FrameMsgDestroyClasses(CFrame* f);
void FrameMsgReleasePart(CFrame* f);

// relations
void FrameRelationInit(CFrame* f, CFrame* parent, u32 childId, const char16_t* name);
void FrameRelationRegisterTopLevel(CFrame* f);
void FrameRelationUnlinkTopLevel(CFrame* f);
void FrameRelationRelease(CFrame* f);
CFrame* FrameRelChild(CFrame* parent, u32 relation, CFrame* child);
// The first, last, next and previous frame of a parent's child list (child or depth order),
// past the markers of walks under way.
CFrame* FrameListFirst(const TList<CFrame>& list);
CFrame* FrameListLast(const TList<CFrame>& list);
CFrame* FrameListNext(const TList<CFrame>& list, const CFrame* f);
CFrame* FrameListPrev(const TList<CFrame>& list, const CFrame* f);
// A walk over a parent's children that the frames it calls may re-order or destroy: the
// marker holds the walk's place in the list. Relations as FrameEnumChildren's: a first or last
// relation (0, 1, 3, 7) starts the walk at that end, the others move one frame on from the
// marker; the frame reached is answered with the marker just past it, null (the marker taken
// out) at the end or for a marker that holds no place yet.
struct FrameRelMarker {
    FrameRelMarker();
    FrameRelMarker(const FrameRelMarker&) = delete;
    FrameRelMarker& operator=(const FrameRelMarker&) = delete;
    ~FrameRelMarker();
    CFrame* node;
};
CFrame* FrameRelationStep(CFrame* parent, u32 relation, FrameRelMarker* marker);
CFrame* FrameFindChildByName(CFrame* parent, u32 nameHash);
CFrame* FrameFindChild(CFrame* parent, u32 childId);
// As FrameFindChild, remembering the answer in *cache (a frame id) for the next call: a
// remembered frame that is still that parent's live child with that child id is the answer.
CFrame* FrameFindChildCached(CFrame* parent, u32 childId, FrameId* cache);
bool FrameIsPopupOrOverlay(const CFrame* f);
CFrame* FrameCreateFrame(CFrame* parent, u32 style, u32 childId, FrameProc proc, uintptr_t createParam,
                         const char16_t* name);
void FrameDestroyFrame(CFrame* f);

// placement
void FrameRectInit(CFrame* f);
void FrameRectSetUp(CFrame* f);
void FrameRectRelease(CFrame* f);
void FrameQueueLayout(CFrame* f);
FrameVec2 FrameMeasureFrame(CFrame* f, FrameVec2 maxSize);
void FrameMoveFrame(CFrame* f, FrameVec2 position, FrameVec2 size);
FrameVec2 FrameOriginInParent(const CFrame* f);
FrameVec2 FrameOriginFromTopLeft(const CFrame* f);
void FrameMoveFromTopLeft(CFrame* f, FrameVec2 position);
// A root point to the frame's client coordinates and back; a client point to -1..1 across it.
FrameVec2 FrameMapToClient(const CFrame* f, FrameVec2 point);
FrameVec2 FrameMapFromClient(const CFrame* f, FrameVec2 point);
FrameVec2 FrameMapToNormalized(const CFrame* f, FrameVec2 point);
void FrameInvalidateSizeFrame(CFrame* f);

// timers
void FrameTimersRelease(CFrame* f);

// content layers
void FrameContentInit(CFrame* f);
void FrameContentRelease(CFrame* f);
void FrameContentOnStateChange(CFrame* f, u32 newState, u32 changed);
// element 0, 2: resized (all layers rebuilt); 1, 3: moved (views refreshed); 4: the mask.
void FrameContentOnRectChange(CFrame* f, u32 element, u32 mask);
void FrameContentInvalidate(CFrame* f, u32 mask);
void FrameContentInvalidateTree(CFrame* f);
// False when the frame has no such layer; layer 0 brings the shade quad first.
bool FrameContentCollectLayer(CFrame* f, u32 layer, TArray<HGrModel>* models);
void FrameContentUpdate(float seconds);

// render cache
void FrameCacheInit(CFrame* f);
void FrameCacheRelease(CFrame* f);
void FrameCacheOnStateChange(CFrame* f, u32 newState, u32 changed);
void FrameCacheInvalidateOrder();
void FrameCacheInvalidateDrawList();
void FrameCacheDraw(float seconds);
CFrame* const* FrameCacheGetFrames(u32* count);
u32 FrameCacheGetOrder(CFrame* f);
// The key of a frame in the frame order; 0 for a frame that is not drawn.
u32 FrameCacheDrawnOrder(const CFrame* f);

// viewports: each pushes the projection and view stacks; FrameViewportPop restores them
void FrameSetFrameViewportFrame(const CFrame* f);
void FrameSetClientViewportFrame(const CFrame* f);
void FrameViewportPop();
// The rectangles the two viewports show, in root coordinates.
FrameRect FrameFrameViewportRect(const CFrame* f);
FrameRect FrameClientViewportRect(const CFrame* f);

// tooltips
void FrameTipRelease(CFrame* f);
bool FrameTipIsTipFrame(const CFrame* f);
void FrameTipSetActive(CFrame* f);

// anchor layout
void FrameLayoutItemsPlace(CFrame* f, FrameVec2 size);
FrameVec2 FrameLayoutItemsMeasure(CFrame* f, FrameVec2 maxSize);

// forms
FrameVec2 FrameFormGetSize(const CFrame* f);
FrameVec2 FrameFormGetControlMinSize(const CFrame* f);
// false when the frame is no form control
bool FrameFormGetControlSize(const CFrame* f, FrameVec2 parentSize, FrameVec2* size);
bool FrameFormGetControlPosition(const CFrame* f, FrameVec2 parentOrigin, FrameVec2 parentSize, FrameVec2 ctlSize,
                                 FrameVec2* pos);
void FrameLoadFormProfile(const void* profile, const char16_t* fileNameForLog);
// Forgets every form (tests and the fuzzer start clean).
void FrameFormsReset();

// visibility (no hiding bit up the ancestors) and the enabled walk (up to the first popup or
// overlay)
bool FrameIsVisibleFrame(const CFrame* f);
bool FrameIsEnabledFrame(const CFrame* f);
bool FrameIsAncestorFrame(const CFrame* ancestor, const CFrame* f);

// keyboard part
void FrameKeyOnCreate(CFrame* f);
void FrameKeyOnState(CFrame* f, u32 newState, u32 changed);
void FrameKeyRelease(CFrame* f);      // registrations, presses, modal stack, focus
void FrameKeyDestroyPart(CFrame* f);  // the part's end: everything must be gone
// A key press or release through the keyboard routing (also synthesized by the mouse and
// gamepad parts).
void FrameKeyPress(u32 key, u32 repeat, u32 modifiers);
void FrameKeyLift(u32 key, u32 repeat, u32 modifiers);
// Asserts that no press, registration or modal frame is left (the last frame went).
bool FrameKeyIsIdle();

// mouse part
void FrameMouseOnCreate(CFrame* f);
void FrameMouseOnState(CFrame* f, u32 newState, u32 changed);
void FrameMouseRelease(CFrame* f);  // presses, drag, hover, non-client focus
void FrameMouseDestroyPart(CFrame* f);
// Escape asked before every key press: true when a drag was cancelled or an ephemeral frame
// closed.
bool FrameMouseOnEscape(u32 key);
bool FrameMouseInGamepadMode();

// gamepad part
void FrameGamepadOnState(CFrame* f, u32 newState, u32 changed);
void FrameGamepadRelease(CFrame* f);
void FrameGamepadEndNavigation();
CFrame* FrameGamepadGetFocus();

// non-client part
struct EvtMouse;
void FrameNonclientDestroy(CFrame* f);
void FrameNonclientSetFocus(CFrame* f);
void FrameNonclientReleaseFocus(CFrame* f);
void FrameNonclientOnMouseDown(CFrame* f, const EvtMouse& evt, u32 element);
void FrameNonclientOnMouseMove(CFrame* f, const EvtMouse& evt, u32 element);
void FrameNonclientOnMouseUp(CFrame* f, const EvtMouse& evt, u32 element);
void FrameNonclientRedecodeTitles();

// cursor part
void FrameCursorSetHoverFrame(CFrame* f);
void FrameCursorOnMousePos(float x, float y);
// Every frame has a cursor part: the first builds the system cursors and the software cursor,
// the last releases them.
void FrameCursorPartCreate(CFrame* f);
void FrameCursorPartDestroy(CFrame* f);
// True for the drag frame (FrameCreateDragFrame).
bool FrameCursorIsDragFrame(const CFrame* f);
