// Gamepads and the user interface: pad connections are broadcast, the analog state and the
// buttons go to the frames that registered for them, buttons become key codes through three
// button maps, and a focus navigation mode moves one gamepad focus, marked by an indicator,
// between focusable frames with the directional buttons.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// Turns pad events into navigation actions, messages to registered frames or key presses.
// FrameGamepadOnEvent checks each event and passes buttons to OnButtonDown and OnButtonUp, which
// remember in slots what a press did so that the release undoes just that. While navigation is
// active, action buttons drive the focus through DefaultAction and MoveFocus instead of reaching
// the receivers. Message handlers may destroy frames or change the navigation, so the code keeps
// frame ids across sends and checks the shared state again after them.
constexpr u32 BUTTON_BACK = 6;      // toggles navigation
constexpr u32 BUTTON_MOD_LEFT = 9;  // the triggers: modifier buttons
constexpr u32 BUTTON_MOD_RIGHT = 10;
// Slot value for a press that navigation took, so that its release sends neither a message nor a
// key. Other slots hold the key code pressed, or 0.
constexpr u32 SLOT_CONSUMED = 0xFFFFFFFFu;
// The indicator's texture and one-layer material.
constexpr u32 INDICATOR_TEXTURE_FLAGS = 48;
constexpr u32 INDICATOR_TEXTURE_OP = 7;
constexpr u32 INDICATOR_OP_ARG = 18;
constexpr u32 INDICATOR_MATERIAL_FLAGS = 0x3E0;

// The four directions must stay consecutive and in this order: DefaultAction indexes its direction
// table with them.
enum : u32 {
    ACTION_NONE = 0,
    ACTION_ENTER = 1,
    ACTION_BACK = 2,
    ACTION_LEFT = 3,
    ACTION_RIGHT = 4,
    ACTION_UP = 5,
    ACTION_DOWN = 6,
};

// Indexed by button: 1 enters, 2 goes back, 13 to 16 are down, left, up and right. A 0 entry
// leaves the button to the receivers and the key maps even during navigation.
constexpr u32 ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {0, ACTION_ENTER, ACTION_BACK, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, ACTION_DOWN, ACTION_LEFT, ACTION_UP, ACTION_RIGHT};

FrameGamepadState& Pad() {
    return FrameG().gamepad;
}

CFrame* Live(FrameId id) {
    return id && FrameIsValid(id) ? FrameFromId(id) : nullptr;
}

bool Focusable(const CFrame* f) {
    return (f->gamepad.m_flags & FRAME_GAMEPAD_ENABLE_FOCUS) != 0;
}

// Receivers with every bit of mask, highest z-order value first; among equal values the one
// latest in the list first.
void ReceiverOrder(u32 mask, TArray<FrameId>* out) {
    TArray<CFrame*> found;
    // Walking from the tail puts the latest frame first, and the stable sort keeps that among
    // equals. For a list A, B, C with priorities 0, 5, 0 the order is B, C, A.
    for (CFrame* f = Pad().receivers.Tail(); f; f = Pad().receivers.Prev(f)) {
        if ((f->gamepad.m_flags & mask) == mask)
            found.Add(f);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CFrame* a, const CFrame* b) { return a->rel.m_priority > b->rel.m_priority; });
    for (CFrame* f : found)
        out->Add(FrameIdOf(f));
}

// Delivers to the receivers in order until one sets "handled"; true when one did.
bool Deliver(u32 mask, u32 msgId, const void* record) {
    // The order is fixed as ids before the first send, since a handler may destroy frames or
    // relink receivers. Frames that have died by their turn are passed over.
    TArray<FrameId> order;
    ReceiverOrder(mask, &order);
    for (FrameId id : order) {
        CFrame* f = Live(id);
        if (!f || f->tearingDown)
            continue;
        u32 handled = 0;
        FrameMsgSend(f, msgId, (uintptr_t)record, (uintptr_t)&handled);
        if (handled)
            return true;
    }
    return false;
}

FrameVec2 FocusPoint(const CFrame* f) {
    const FrameRect& c = f->rect.m_client;
    const float* nav = f->gamepad.m_nav;
    // One coordinate of 0 or more is enough to use the offset from the client corner. For a client
    // area from (100, 50) to (200, 90), an offset of (10, 5) gives (110, 55), while two negative
    // values give the centre (150, 70).
    if (nav[0] >= 0 || nav[1] >= 0)
        return FrameVec2{c.x0 + nav[0], c.y0 + nav[1]};
    return FrameVec2{(c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2};
}

float UiHeight() {
    return std::round(FrameG().rootHeight);
}

float UiWidth() {
    return std::round(FrameG().rootWidth);
}

// The focusable descendant nearest the top-left corner of the UI; ties keep the first.
CFrame* NearestFocusable(CFrame* f, float* bestDistance) {
    CFrame* best = nullptr;
    const float h = UiHeight();
    for (CFrame* c = FrameListFirst(f->rel.m_childList); c; c = FrameListNext(f->rel.m_childList, c)) {
        float d;
        CFrame* cand;
        // A focusable child stands for its whole subtree; the search goes below only those
        // children that are not focusable.
        if (Focusable(c)) {
            float x0 = std::min(c->rect.m_client.x0, c->rect.m_client.x1);
            float y0 = std::min(c->rect.m_client.y0, c->rect.m_client.y1);
            // Squared distance is enough for comparing. y grows upward, so the top edge is at h:
            // with h 1000, a corner at (30, 960) gives 900 + 1600 = 2500.
            d = x0 * x0 + (h - y0) * (h - y0);
            cand = c;
        } else {
            cand = NearestFocusable(c, &d);
        }
        // cand is tested first because d is not written when the subtree holds no focusable frame.
        if (cand && (!best || d < *bestDistance)) {
            best = cand;
            *bestDistance = d;
        }
    }
    return best;
}

CFrame* NearestFocusable(CFrame* f) {
    float d = 0;
    return NearestFocusable(f, &d);
}

void MoveIndicator(CFrame* f) {
    if (!Pad().indicator || !FrameIsValid(Pad().indicator) || !f || FrameFromId(Pad().indicator)->tearingDown)
        return;
    FrameVec2 p = FocusPoint(f);
    FrameMove(Pad().indicator, FrameVec2{p.x + Pad().indicatorOffset.x, p.y + Pad().indicatorOffset.y});
}

void ShowIndicator(bool show) {
    if (Pad().indicator && FrameIsValid(Pad().indicator) && !FrameFromId(Pad().indicator)->tearingDown)
        FrameShow(Pad().indicator, show);
}

void EndNavigation() {
    if (!Pad().active)
        return;
    CFrame* old = Pad().focus;
    FrameId oldId = FrameIdOf(old);
    // The state is cleared before any message goes out, so a handler that asks for the focus or
    // calls this again finds the navigation already over.
    Pad().focus = nullptr;
    Pad().active = false;
    Pad().root = nullptr;
    if (old) {
        FrameMsgSend(old, FRAME_MSG_MOUSE_FOCUS, 0, 0);
        FrameTipSetActive(nullptr);
        // The pair is the new focus, then the old one. The old id becomes 0 if the frame died
        // while handling the message above.
        FrameId ids[2] = {0, FrameIsValid(oldId) ? oldId : 0};
        FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, (uintptr_t)ids, 0);
    }
    ShowIndicator(false);
}

// Moves the focus in a fixed order: the old frame is told, the new one is stored and told, then
// indicator, tip and broadcast follow. After each send the state is checked, and a nested change
// by a handler wins over this one.
void MoveFocus(CFrame* f) {
    FrameId id = FrameIdOf(f);
    CFrame* old = Pad().focus;
    FrameId oldId = FrameIdOf(old);
    if (old) {
        FrameMsgSend(old, FRAME_MSG_MOUSE_FOCUS, 0, 0);
        if (!Pad().active || Pad().focus != old)
            return;  // its handler ended or moved the navigation
    }
    // The old focus's handler may have destroyed f. The id, taken before the send, is tested first
    // so that a dead frame is not read.
    if (f && (!FrameIsValid(id) || f->tearingDown)) {
        EndNavigation();
        return;
    }
    Pad().focus = f;
    if (f)
        FrameMsgSend(f, FRAME_MSG_MOUSE_FOCUS, 1, 0);
    // If the new frame's handler moved the focus on or destroyed the frame, the steps below would
    // announce a stale focus.
    if (Pad().focus != f || (f && !FrameIsValid(id)))
        return;
    MoveIndicator(f);
    FrameTipSetActive(f);
    FrameId ids[2] = {id, FrameIsValid(oldId) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, (uintptr_t)ids, 0);
}

void StartNavigation(CFrame* root) {
    Pad().active = true;
    Pad().root = root;
    // A focusable root takes the focus itself; otherwise it goes to the candidate nearest the top
    // left.
    CFrame* f = Focusable(root) ? root : NearestFocusable(root);
    if (!f) {
        EndNavigation();
        return;
    }
    MoveFocus(f);
    // The focus handlers run by MoveFocus may have ended the navigation already.
    if (Pad().active)
        ShowIndicator(true);
}

// The best focusable frame below scope in the direction (dx, dy) from origin p; ties keep the
// first. A frame whose focus point is the origin has no direction and is left out.
void Search(CFrame* scope, const CFrame* from, FrameVec2 p, float dx, float dy, CFrame** best, float* bestScore) {
    const float w = UiWidth(), h = UiHeight();
    for (CFrame* c = FrameListFirst(scope->rel.m_childList); c; c = FrameListNext(scope->rel.m_childList, c)) {
        // A hidden frame is skipped with its whole subtree, and so is the frame the search starts
        // from.
        if (c == from || !FrameIsVisibleFrame(c))
            continue;
        if (!Focusable(c)) {
            Search(c, from, p, dx, dy, best, bestScore);
            continue;
        }
        FrameVec2 q = FocusPoint(c);
        float vx = q.x - p.x, vy = q.y - p.y;
        float lengthSq = vx * vx + vy * vy;
        if (!(lengthSq > 0))
            continue;
        float inv = MathFastRsqrt(lengthSq);
        // Cosine of the angle between the wanted direction and the way to the candidate; 0 or less
        // means the candidate lies sideways or behind.
        float d = vx * inv * dx + vy * inv * dy;
        if (!(d > 0))
            continue;
        // Adds nearness on each axis, relative to the UI size, to the cosine. Going right in a UI
        // of 1000 by 500, a frame 100 straight to the right scores 1 + 0.9 + 1 = 2.9, one 100
        // right and 100 up about 0.71 + 0.9 + 0.8 = 2.41.
        float score = d + (1 - std::fabs(vx / w)) + (1 - std::fabs(vy / h));
        if (score > *bestScore) {
            *bestScore = score;
            *best = c;
        }
    }
}

CFrame* DirectionSearch(CFrame* f, float dx, float dy) {
    if (f == Pad().root || !f->rel.m_parent)
        return nullptr;
    CFrame* scope = f->rel.m_parent;
    // Climbs to the nearest focusable ancestor or the navigation root, so the focus moves among
    // the frames of one container and does not leap out of it.
    while (scope && !Focusable(scope) && scope != Pad().root)
        scope = scope->rel.m_parent;
    if (!scope)
        return nullptr;
    CFrame* best = nullptr;
    // Scores drop below 0 only for frames far outside the UI, for example three UI widths away;
    // those count as no match.
    float bestScore = -1.0f;
    Search(scope, f, FocusPoint(f), dx, dy, &best, &bestScore);
    return bestScore < 0 ? nullptr : best;
}

void DefaultAction(u32 action) {
    CFrame* f = Pad().focus;
    if (!f)
        return;
    switch (action) {
        case ACTION_ENTER:
            // Enter goes down to a focusable frame inside the focus; with none inside, nothing
            // happens.
            if (CFrame* next = NearestFocusable(f))
                MoveFocus(next);
            return;
        case ACTION_BACK:
            for (CFrame* a = f->rel.m_parent; a; a = a->rel.m_parent) {
                // The climb stops at the navigation root without focusing it; going back from
                // there ends the navigation.
                if (a == Pad().root)
                    break;
                if (Focusable(a)) {
                    MoveFocus(a);
                    return;
                }
            }
            EndNavigation();
            return;
        default: {
            // Left, right, up, down, with y growing upward. ACTION_UP, 5, less ACTION_LEFT, 3,
            // picks entry 2, which is (0, 1).
            static const float dirs[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
            const float* d = dirs[action - ACTION_LEFT];
            if (CFrame* next = DirectionSearch(f, d[0], d[1])) {
                ASSERTMSG(Focusable(next), "FRAME_GAMEPAD_ENABLE_FOCUS");
                MoveFocus(next);
            }
            return;
        }
    }
}

// The right trigger wins when both are held.
u32 MapIndex() {
    if (Pad().slots[BUTTON_MOD_RIGHT])
        return 2;
    if (Pad().slots[BUTTON_MOD_LEFT])
        return 1;
    return 0;
}

void OnButtonDown(const EvtGamepadButton& evt) {
    FrameSetInputMode(FRAME_INPUT_GAMEPAD);
    const u32 button = evt.button;
    if (button == BUTTON_BACK) {
        if (Pad().active)
            EndNavigation();
        else if (CFrame* root = FrameG().root)
            StartNavigation(root);
        return;
    }
    if (button == BUTTON_MOD_LEFT || button == BUTTON_MOD_RIGHT) {
        // The triggers only select a key map; they are neither delivered to receivers nor turned
        // into keys.
        Pad().slots[button] = 1;
        return;
    }
    const u32 action = ACTION_MAPPING[button];
    if (Pad().active && action && Pad().focus) {
        // Marked before the handlers run, so the release is swallowed even if one of them ends the
        // navigation.
        Pad().slots[button] = SLOT_CONSUMED;
        u32 handled = 0;
        if (Pad().focus->gamepad.m_flags & GAMEPAD_FLAG_ACTIONS) {
            FrameGamepadMsg msg{evt.pad, action};
            FrameMsgSend(Pad().focus, FRAME_MSG_GAMEPAD_ACTION, (uintptr_t)&msg, (uintptr_t)&handled);
        }
        // The built-in action runs unless the focused frame handled it. Its handler may also have
        // ended the navigation, leaving nothing to act on.
        if (!handled && Pad().active)
            DefaultAction(action);
        return;
    }
    FrameGamepadMsg msg{evt.pad, button};
    Deliver(GAMEPAD_FLAG_BUTTONS, FRAME_MSG_GAMEPAD_BUTTON_DOWN, &msg);
    const u32 key = Pad().maps[MapIndex()][button];
    // The key itself is stored, not the map used. If a trigger is let go before the button, the
    // release still lifts the key that was pressed and no key stays down.
    Pad().slots[button] = key;
    if (key)
        FrameKeyPress(key, 0, 0);
}

void OnButtonUp(const EvtGamepadButton& evt) {
    FrameSetInputMode(FRAME_INPUT_GAMEPAD);
    const u32 button = evt.button;
    if (button == BUTTON_BACK)
        return;
    if (button == BUTTON_MOD_LEFT || button == BUTTON_MOD_RIGHT) {
        Pad().slots[button] = 0;
        return;
    }
    // This press went to navigation, so receivers must not see a release without its press.
    if (Pad().slots[button] == SLOT_CONSUMED) {
        Pad().slots[button] = 0;
        return;
    }
    FrameGamepadMsg msg{evt.pad, button};
    Deliver(GAMEPAD_FLAG_BUTTONS, FRAME_MSG_GAMEPAD_BUTTON_UP, &msg);
    const u32 key = Pad().slots[button];
    Pad().slots[button] = 0;
    if (key)
        FrameKeyLift(key, 0, 0);
}

CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

}  // namespace

// ---- Frame life ------------------------------------------------------------------------------

void FrameGamepadOnState(CFrame* f, u32 newState, u32 changed) {
    // Matters only when the laid-out state of the focus or one of its ancestors changes. Losing it
    // ends the navigation, as the focus has no place on screen; gaining it puts the indicator at
    // the new position.
    if (!(changed & FRAME_STATE_LAID_OUT) || !Pad().focus)
        return;
    if (f != Pad().focus && !FrameIsAncestorFrame(f, Pad().focus))
        return;
    if (!(newState & FRAME_STATE_LAID_OUT))
        EndNavigation();
    else
        MoveIndicator(Pad().focus);
}

// Drops each pointer and id that this module holds to the frame, so it must run while f can still
// take messages: ending the navigation sends one to the old focus.
void FrameGamepadRelease(CFrame* f) {
    f->gamepad.m_receiverLink.Unlink();
    // The focus lives on without a root here. With root null, the climbs in DirectionSearch and
    // DefaultAction simply run on to the top of the tree.
    if (f == Pad().root && Pad().active && Pad().focus != f)
        Pad().root = nullptr;
    if (f == Pad().focus)
        EndNavigation();
    if (FrameIdOf(f) == Pad().indicator)
        Pad().indicator = 0;
}

void FrameGamepadEndNavigation() {
    EndNavigation();
}

CFrame* FrameGamepadGetFocus() {
    return Pad().focus;
}

void FrameGamepadOnEvent(const EvtHeader* hdr, const void* payload) {
    const u32 id = hdr->id;
    if (id == EVENT_GAMEPAD_CONNECT || id == EVENT_GAMEPAD_DISCONNECT) {
        // A connection event with a short payload is still broadcast, as pad 0.
        u32 pad = 0;
        if (payload && hdr->bytes >= 4)
            memcpy(&pad, payload, 4);
        FrameMsgBroadcast(id == EVENT_GAMEPAD_CONNECT ? FRAME_MSG_GAMEPAD_CONNECT : FRAME_MSG_GAMEPAD_DISCONNECT,
                          (uintptr_t)&pad, 0);
        return;
    }
    if (id == EVENT_GAMEPAD_STATE) {
        if (!payload || hdr->bytes < sizeof(EvtGamepadState)) {
            LOG_AT(1, "Frame: gamepad state of %u bytes ignored", hdr->bytes);
            return;
        }
        EvtGamepadState state;
        memcpy(&state, payload, sizeof(state));
        FrameSetInputMode(FRAME_INPUT_GAMEPAD);
        Deliver(GAMEPAD_FLAG_STATE, FRAME_MSG_GAMEPAD_STATE, &state);
        return;
    }
    if (id != EVENT_GAMEPAD_BUTTON_DOWN && id != EVENT_GAMEPAD_BUTTON_UP)
        return;
    if (!payload || hdr->bytes < sizeof(EvtGamepadButton)) {
        LOG_AT(1, "Frame: gamepad button event of %u bytes ignored", hdr->bytes);
        return;
    }
    EvtGamepadButton evt;
    memcpy(&evt, payload, sizeof(evt));
    // The button indexes slots, ACTION_MAPPING and the key maps, so this check must come before
    // both handlers.
    if (evt.button >= GAMEPAD_BUTTON_COUNT) {
        LOG_AT(1, "Frame: gamepad button %u ignored", evt.button);
        return;
    }
    if (id == EVENT_GAMEPAD_BUTTON_DOWN)
        OnButtonDown(evt);
    else
        OnButtonUp(evt);
}

bool FrameGamepadIsIdle() {
    return !Pad().active && !Pad().focus && Pad().receivers.Empty();
}

// ---- Public calls ----------------------------------------------------------------------------

void FrameSetGamepadFlags(FrameId frameId, u32 set, u32 clear) {
    CFrame* f = Checked(frameId);
    // clear wins over set: flags 1 with set 6 and clear 2 give 5. The flags alone bring no
    // messages; the frame must also be in the receivers list, where FrameGamepadMoveLast puts it.
    f->gamepad.m_flags = (f->gamepad.m_flags | set) & ~clear;
}

void FrameSetGamepadNav(FrameId frameId, FrameVec2 offset) {
    CFrame* f = Checked(frameId);
    f->gamepad.m_nav[0] = offset.x;
    f->gamepad.m_nav[1] = offset.y;
}

// Links the frame at the tail, which makes it the first served among receivers of equal priority.
// A frame being torn down is not linked again.
void FrameGamepadMoveLast(FrameId frameId) {
    CFrame* f = Checked(frameId);
    if (f->tearingDown)
        return;
    f->gamepad.m_receiverLink.Unlink();
    Pad().receivers.LinkTail(f);
}

// Returns 1 if navigation is running at the end, 0 if gamepad mode is off, the frame is missing or
// dying, or no focus could be kept. Any earlier navigation is ended first, so its focus gets its
// message before the new one.
i32 FrameSetGamepadFocus(FrameId frameId) {
    if (!FrameMouseInGamepadMode())
        return 0;
    CFrame* root = frameId ? FrameFromId(frameId) : FrameG().root;
    if (!root || root->tearingDown)
        return 0;
    const FrameId rootId = FrameIdOf(root);
    EndNavigation();
    // The old focus's handlers may have destroyed the frame asked for, or begun to.
    if (!FrameIsValid(rootId) || root->tearingDown)
        return 0;
    StartNavigation(root);
    return Pad().active ? 1 : 0;
}

// keys must hold GAMEPAD_BUTTON_COUNT entries, which are copied; 0 means the button presses no
// key. Buttons held during the change still lift their old key, since that is kept in slots.
void FrameSetGamepadButtonMap(u32 modifier, u32 buttonsCount, const u32* keys) {
    ASSERTMSG(modifier == 0 || modifier == BUTTON_MOD_LEFT || modifier == BUTTON_MOD_RIGHT,
              "IsValidModifier(modifier)");
    ASSERTMSG(buttonsCount == GAMEPAD_BUTTON_COUNT, "buttonsCount == GAMEPAD_BUTTON_COUNT");
    u32 index = modifier == 0 ? 0 : modifier == BUTTON_MOD_LEFT ? 1 : 2;
    memcpy(Pad().maps[index], keys, sizeof(Pad().maps[index]));
}

// Takes effect at the next FrameSetGamepadIndicator, which makes no indicator without it.
void FrameSetGamepadIndicatorProc(FrameProc proc) {
    Pad().indicatorProc = proc;
}

FrameId FrameGetGamepadIndicator() {
    return Pad().indicator && FrameIsValid(Pad().indicator) ? Pad().indicator : 0;
}

void FrameSetGamepadIndicator(const char16_t* filename, u32 width, u32 height, u32 hotX, u32 hotY) {
    if (Pad().indicator) {
        FrameId old = Pad().indicator;
        // Cleared before the destroy, so code run by it no longer finds the dying indicator.
        Pad().indicator = 0;
        if (FrameIsValid(old))
            FrameDestroy(old);
    }
    if (!filename || !Pad().indicatorProc || !FrameG().root) {
        Pad().indicatorOffset = FrameVec2{0, 0};
        return;
    }
    // The image frame takes its own reference on the material.
    HGrTexture texture = GrTextureCreateFromFile(filename, INDICATOR_TEXTURE_FLAGS);
    const u32 op = INDICATOR_TEXTURE_OP, arg = INDICATOR_OP_ARG;
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, INDICATOR_MATERIAL_FLAGS, 0) : nullptr;
    HandleCloseSafe(texture);
    // The record is a local, so the indicator's procedure must take what it needs from it during
    // FrameCreate.
    const FrameImageRecord image{material, {0, 0}, {1, 1}, {(float)width, (float)height}};
    FrameId id = FrameCreate(0, FRAME_STYLE_OVERLAY, 0, Pad().indicatorProc, (uintptr_t)&image, nullptr);
    HandleCloseSafe(material);
    if (!FrameIsValid(id))
        return;
    Pad().indicator = id;
    FrameSetZOrder(id, INT_MAX);
    FrameSetSize(id, FrameVec2{(float)width, (float)height});
    // hotY counts down from the image's top while positions count up. An image 32 high with hot
    // spot (4, 6) gets the offset (-4, -26), which puts the hot spot on the focus point.
    Pad().indicatorOffset = FrameVec2{-(float)hotX, (float)hotY - (float)height};
    // An indicator made in the middle of a navigation appears at once, at the current focus.
    FrameShow(id, Pad().active);
    if (Pad().active)
        MoveIndicator(Pad().focus);
}
