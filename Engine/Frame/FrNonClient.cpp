// The non-client part of a frame: its title and hotkey texts, and the mouse interaction on its
// non-client elements (close button, caption, eight resize handles): the matching system
// cursor, the pressed and hovered elements reported to the frame, moving and resizing past a
// drag threshold, and closing from the close button.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"

namespace {

// Compared with a squared distance, which saves the square root.
constexpr float DRAG_THRESHOLD_SQ = 16.0f;  // 4 UI units
constexpr float RESIZE_MIN = 10.0f;

// ---- Texts ---------------------------------------------------------------------------------

// Each array holds the coded string and its 0, then, once decoded, the text and its 0.
struct NonclientText {
    CFrame* frame;  // the key: records are sorted by it
    TArray<char16_t> hotkey{128};
    TArray<char16_t> title{128};
};

// Owns its records. They are sorted by frame address for LowerBound, and a frame gets one only
// when a title or hotkey is first set.
TArray<NonclientText*> s_texts;

u32 LowerBound(const CFrame* f) {
    u32 lo = 0, hi = s_texts.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if ((uintptr_t)s_texts[mid]->frame < (uintptr_t)f)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

NonclientText* Find(const CFrame* f) {
    // The frame pointer is only compared, never followed, so looking up a frame that has no record
    // simply gives null.
    u32 i = LowerBound(f);
    return i < s_texts.Count() && s_texts[i]->frame == f ? s_texts[i] : nullptr;
}

NonclientText* FindOrAdd(CFrame* f) {
    u32 i = LowerBound(f);
    if (i < s_texts.Count() && s_texts[i]->frame == f)
        return s_texts[i];
    NonclientText* t = new NonclientText;
    t->frame = f;
    s_texts.Insert(t, i);
    return t;
}

// Counts the coded part with its 0. For the units a, b, 0, X, Y, 0 the result is 3, so the decoded
// text starts at index 3. An empty array gives 0.
u32 CodedLength(const TArray<char16_t>& a) {
    for (u32 i = 0; i < a.Count(); ++i) {
        if (!a[i])
            return i + 1;
    }
    return a.Count();
}

const char16_t* Decoded(const TArray<char16_t>& a) {
    u32 coded = CodedLength(a);
    // With nothing behind the coded part there is no decoded text yet, and callers get an empty
    // string instead of null.
    return a.Count() > coded ? &a[coded] : u"";
}

void Arrived(TArray<char16_t>* a, const char16_t* text) {
    // Cutting back to the coded part first makes a second result replace the earlier one instead
    // of being appended to it.
    a->Truncate(CodedLength(*a));
    a->Add(text, (u32)StrLen(text));
    a->Add(u'\0');
}

// A frame that draws its title or hotkey text draws anew when the text arrives.
void OnTitleDecoded(void* param, const char16_t* text) {
    // The record is looked up again by frame, and a result without a record is dropped. A null
    // text is stored as an empty one.
    if (NonclientText* t = Find(static_cast<CFrame*>(param))) {
        Arrived(&t->title, text ? text : u"");
        FrameInvalidateContent(t->frame->msg.m_frameId);
    }
}

void OnHotkeyDecoded(void* param, const char16_t* text) {
    if (NonclientText* t = Find(static_cast<CFrame*>(param))) {
        Arrived(&t->hotkey, text ? text : u"");
        FrameInvalidateContent(t->frame->msg.m_frameId);
    }
}

void SetText(CFrame* f, const char16_t* coded, bool title) {
    ASSERTMSG(coded, "text");
    TextResultProc proc = title ? OnTitleDecoded : OnHotkeyDecoded;
    // A decode still under way for the old text would overwrite the new one.
    TextDecodeCancel(proc, f);
    NonclientText* t = FindOrAdd(f);
    TArray<char16_t>& a = title ? t->title : t->hotkey;
    // The coded string is stored with its 0 before decoding starts, because a result may arrive
    // inside TextDecode and Arrived needs that 0 to find where the text goes. The old decoded text
    // is gone at this point, so the getters return an empty string until the new one arrives.
    a.Set(coded, (u32)StrLen(coded) + 1);
    TextDecode(&a[0], proc, f);
}

// ---- Interaction -------------------------------------------------------------------------------

struct Interaction {
    // The frame the mouse interaction belongs to. The mouse handlers ignore other frames, so one
    // set of fields is enough.
    CFrame* focus = nullptr;
    // The element being pressed, 0 when none is. It stays fixed for the whole press and decides
    // what a mouse move does.
    u32 click = 0;
    // The element under the pointer, reported together with click.
    u32 track = 0;
    u32 cursor = 0;
    bool dragStarted = false;
    // Press position as a fraction from 0 to 1 of the root, turned into UI units only when a move
    // is measured.
    float pressX = 0, pressY = 0;
    // Origin and size as they were at the press. Each move is computed from these and not from the
    // previous step, so clamping and rounding do not add up over a drag.
    FrameVec2 origin{};
    FrameVec2 size{};
};

Interaction s;

bool IsResize(u32 e) {
    return e >= FRAME_HIT_RESIZE_FIRST && e <= FRAME_HIT_RESIZE_LAST;
}

u32 CursorOf(u32 e) {
    // One entry per resize handle, indexed from FRAME_HIT_RESIZE_FIRST, so that range must stay
    // eight elements wide. Other elements give index 0.
    static const u32 cursors[8] = {5, 4, 5, 4, 3, 2, 3, 2};
    return IsResize(e) ? cursors[e - FRAME_HIT_RESIZE_FIRST] : 0;
}

void SetCursor(u32 element) {
    u32 index = CursorOf(element);
    // The last index is remembered so that mouse moves over the same element do not set the cursor
    // again.
    if (index == s.cursor)
        return;
    s.cursor = index;
    FrameSetSystemCursorIndex(index);
}

void SetElements(CFrame* f, u32 click, u32 track, u32 keyState) {
    if (click == s.click && track == s.track)
        return;
    u32 mask = 0;
    // The mask has one bit for each element that lost or gained a role, so the frame can tell
    // which ones to refresh. Moving the hover from 0 to 3 gives 1 | 8 = 9. The & 31 keeps the
    // shift within the 32 bits.
    if (click != s.click)
        mask |= (1u << (s.click & 31)) | (1u << (click & 31));
    if (track != s.track)
        mask |= (1u << (s.track & 31)) | (1u << (track & 31));
    // The new state is stored before the message goes out, so a handler calling
    // FrameNonclientGetElements already sees it.
    s.click = click;
    s.track = track;
    FrameNonclientHoverMsg msg{keyState, mask, click, track};
    FrameMsgSend(f, FRAME_MSG_NONCLIENT_HOVER, (uintptr_t)&msg, 0);
}

FrameVec2 FrameSize(const CFrame* f) {
    return FrameVec2{f->rect.m_frame.x1 - f->rect.m_frame.x0, f->rect.m_frame.y1 - f->rect.m_frame.y0};
}

// Origin from the parent's top-left corner (y down) and size: the placement anchored left and
// top, then the size (0 leaves an axis without a size of its own).
void Place(CFrame* f, FrameVec2 origin, FrameVec2 size) {
    FrameId id = FrameIdOf(f);
    FrameVec2 now = FrameSize(f);
    // The position is set with the current size, and the size follows separately. Origin (10, 20)
    // and size 100 by 50 give the values 10, 70, 110, 20.
    FrameSetPosition(id, FramePlacement{ANCHOR_LEFT | ANCHOR_TOP, origin.x, origin.y + now.y, origin.x + now.x,
                                        origin.y});
    // Setting the position may have destroyed the frame, so the id is checked before it is used
    // again.
    if (FrameIsValid(id))
        FrameSetSize(id, size);
}

float Clamp01(float v) {
    return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);  // NaN becomes 0
}

// False when the threshold is not passed yet.
bool PastThreshold(float dx, float dy) {
    // A distance of exactly 4 does not count (16 > 16 is false), while 3 across and 3 up does
    // (18). Once a drag has started the test stays true, so the frame can be dragged back to where
    // it began.
    return s.dragStarted || dx * dx + dy * dy > DRAG_THRESHOLD_SQ;
}

void Resize(CFrame* f, float dx, float dy) {
    if (!PastThreshold(dx, dy))
        return;
    // dy grows upwards, so elements 4, 5 and 8 pull the top edge, 6, 7 and 10 the bottom, 4, 7 and
    // 11 the left, and 5, 6 and 9 the right.
    const u32 e = s.click;
    const float w0 = s.size.x, h0 = s.size.y;
    float w = w0, h = h0;
    switch (e) {
        case 4: w = w0 - dx; h = h0 + dy; break;
        case 5: w = w0 + dx; h = h0 + dy; break;
        case 6: w = w0 + dx; h = h0 - dy; break;
        case 7: w = w0 - dx; h = h0 - dy; break;
        case 8: h = h0 + dy; break;
        case 9: w = w0 + dx; break;
        case 10: h = h0 - dy; break;
        case 11: w = w0 - dx; break;
        default: return;
    }
    // An axis this handle does not change skips the RESIZE_MIN floor, because its size may be the
    // 0 that FrameNonclientOnMouseDown stores for an axis without its own size.
    const bool changesW = e != 8 && e != 10, changesH = e != 9 && e != 11;
    if (changesW)
        w = std::max(w, RESIZE_MIN);
    if (changesH)
        h = std::max(h, RESIZE_MIN);
    i32 minW, minH, maxW, maxH;
    FrameId id = FrameIdOf(f);
    FrameGetMinSize(id, &minW, &minH);
    FrameGetMaxSize(id, &maxW, &maxH);
    w = std::max(w, (float)minW);
    h = std::max(h, (float)minH);
    // A maximum of 0 or less means no limit. It is applied after the minimum, so it wins if the
    // two conflict.
    if (maxW > 0)
        w = std::min(w, (float)maxW);
    if (maxH > 0)
        h = std::min(h, (float)maxH);
    FrameVec2 origin = s.origin;
    // Pulling the left or top edge must leave the opposite edge in place, so the origin moves by
    // the change in size. From width 100 with dx = 30 the width is 70 and the origin goes 30 to
    // the right. If a minimum holds the width at 80, it goes only 20. This is why it comes after
    // the clamping.
    if (e == 4 || e == 7 || e == 11)
        origin.x = s.origin.x - (w - w0);
    if (e == 4 || e == 5 || e == 8)
        origin.y = s.origin.y + (h0 - h);
    if (!s.dragStarted) {
        s.dragStarted = true;
        FrameSetState(f, FRAME_STATE_SIZING, 0, 0);
        FrameMsgSend(f, FRAME_MSG_SIZE_BEGIN, 0, 0);
        // Handlers of the begin message may destroy the frame or take the focus away, and then
        // nothing must be placed any more.
        if (!FrameIsValid(id) || s.focus != f)
            return;
    }
    Place(f, origin, FrameVec2{w, h});
}

void Move(CFrame* f, float dx, float dy) {
    if (!PastThreshold(dx, dy))
        return;
    FrameId id = FrameIdOf(f);
    if (!s.dragStarted) {
        s.dragStarted = true;
        FrameSetState(f, FRAME_STATE_MOVING, 0, 0);
        FrameMsgSend(f, FRAME_MSG_MOVE_BEGIN, 0, 0);
        if (!FrameIsValid(id) || s.focus != f)
            return;
    }
    // dy grows upwards while the origin counts downwards from the parent's top, hence the minus
    // sign.
    Place(f, FrameVec2{s.origin.x + dx, s.origin.y - dy}, FrameSize(f));
}

}  // namespace

// ---- Texts ---------------------------------------------------------------------------------

void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(encodedTitle, "encodedTitle");
    SetText(FrameFromId(frameId), encodedTitle, true);
}

void FrameSetHotkey(FrameId frameId, const char16_t* encodedHotkey) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(encodedHotkey, "encodedHotkey");
    SetText(FrameFromId(frameId), encodedHotkey, false);
}

const char16_t* FrameGetTitle(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    NonclientText* t = Find(FrameFromId(frameId));
    return t ? Decoded(t->title) : u"";
}

const char16_t* FrameGetHotkeyText(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    NonclientText* t = Find(FrameFromId(frameId));
    return t ? Decoded(t->hotkey) : u"";
}

void FrameNonclientRedecodeTitles() {
    // A copy of the list: a decode that finishes at once runs before TextDecode returns.
    TArray<CFrame*> frames;
    for (NonclientText* t : s_texts) {
        if (t->title.Count())
            frames.Add(t->frame);
    }
    for (CFrame* f : frames) {
        // Looked up again for each frame, since a result delivered during an earlier round may
        // have led to a record being removed.
        NonclientText* t = Find(f);
        if (!t || !t->title.Count())
            continue;
        TextDecodeCancel(OnTitleDecoded, f);
        t->title.Truncate(CodedLength(t->title));
        TextDecode(&t->title[0], OnTitleDecoded, f);
    }
}

void FrameNonclientDestroy(CFrame* f) {
    // Focus must be released before the frame goes, or s.focus would keep pointing at it.
    ASSERTMSG(f != s.focus, "this != s_focus");
    u32 i = LowerBound(f);
    if (i >= s_texts.Count() || s_texts[i]->frame != f)
        return;
    // Both decodes carry f as their parameter, and one reads from the record's own array, so they
    // are cancelled before the record is deleted.
    TextDecodeCancel(OnTitleDecoded, f);
    TextDecodeCancel(OnHotkeyDecoded, f);
    delete s_texts[i];
    s_texts.Remove(i);
    if (!s_texts.Count())
        s_texts.Clear();
}

// ---- Interaction -----------------------------------------------------------------------------

void FrameNonclientGetElements(FrameId frameId, u32* clickElement, u32* trackElement) {
    ASSERTMSG(clickElement, "clickElement");
    ASSERTMSG(trackElement, "trackElement");
    CFrame* f = FrameFromId(frameId);
    *clickElement = f == s.focus ? s.click : 0;
    *trackElement = f == s.focus ? s.track : 0;
}

void FrameNonclientSetFocus(CFrame* f) {
    s.focus = f;
}

void FrameNonclientReleaseFocus(CFrame* f) {
    // Only the frame that holds the focus can give it up, so a call for another frame leaves the
    // current interaction alone.
    if (s.focus == f) {
        s.click = s.track = 0;
        s.dragStarted = false;
        s.focus = nullptr;
    }
}

void FrameNonclientOnMouseDown(CFrame* f, const EvtMouse& evt, u32 element) {
    // A press counts only when held is exactly 1. With further bits set, nothing starts.
    if (f != s.focus || evt.held != 1)
        return;
    s.pressX = Clamp01(evt.x);
    s.pressY = Clamp01(evt.y);
    s.dragStarted = false;
    if (IsResize(element)) {
        s.origin = FrameOriginFromTopLeft(f);
        s.size = FrameSize(f);
        const FramePlacement& p = f->rect.m_placement;
        // Elements 8 and 10 change only the height. If the placement has equal x values, the width
        // is recorded as 0, so that Place leaves this axis without a size of its own. The next
        // test does the same for the height.
        if ((element == 8 || element == 10) && p.x1 == p.x2)
            s.size.x = 0;
        if ((element == 9 || element == 11) && p.y1 == p.y2)
            s.size.y = 0;
    } else if (element == FRAME_HIT_CAPTION) {
        // The size is not recorded, as Move reads the current one.
        s.origin = FrameOriginFromTopLeft(f);
    } else if (element != FRAME_HIT_CLOSE) {
        return;
    }
    SetCursor(element);
    SetElements(f, element, element, evt.held | ((evt.flag & 1) ? FRAME_NONCLIENT_DOUBLE_CLICK : 0u));
}

void FrameNonclientOnMouseMove(CFrame* f, const EvtMouse& evt, u32 element) {
    if (f != s.focus)
        return;
    FrameGlobals& g = FrameG();
    // The change in fraction times the root size gives UI units: from 0.25 to 0.30 on a root 800
    // wide is 40.
    float dx = (Clamp01(evt.x) - s.pressX) * g.rootWidth;
    float dy = (Clamp01(evt.y) - s.pressY) * g.rootHeight;
    // The pressed element decides here, not the one under the pointer, so a drag goes on when the
    // pointer slips off the handle.
    if (IsResize(s.click)) {
        Resize(f, dx, dy);
    } else if (s.click == FRAME_HIT_CAPTION) {
        Move(f, dx, dy);
    } else if (s.click == FRAME_HIT_CLOSE) {
        // The close button stays pressed while track follows the pointer, so the frame can tell
        // whether a release now would close it.
        SetElements(f, FRAME_HIT_CLOSE, element, evt.held);
    } else {
        SetCursor(element);
        SetElements(f, 0, element, evt.held);
    }
}

void FrameNonclientOnMouseUp(CFrame* f, const EvtMouse& evt, u32 element) {
    if (f != s.focus)
        return;
    FrameId id = FrameIdOf(f);
    // Both values are copied first, because the messages sent below can change the shared state.
    const u32 click = s.click;
    const bool started = s.dragStarted;
    s.dragStarted = false;
    // Closing takes press and release on the button, so sliding off before the release cancels it.
    if (click == FRAME_HIT_CLOSE && element == FRAME_HIT_CLOSE) {
        FrameClose(id);
        if (!FrameIsValid(id))
            return;
    } else if (click == FRAME_HIT_CAPTION && started) {
        FrameSetState(f, 0, FRAME_STATE_MOVING, 0);
        FrameMsgSend(f, FRAME_MSG_MOVE_END, 0, 0);
    } else if (IsResize(click) && started) {
        FrameSetState(f, 0, FRAME_STATE_SIZING, 0);
        FrameMsgSend(f, FRAME_MSG_SIZE_END, 0, 0);
    }
    // The end messages and FrameClose may have destroyed the frame or moved the focus, and the
    // shared state would then no longer be this frame's to update.
    if (!FrameIsValid(id) || s.focus != f)
        return;
    SetCursor(element);
    SetElements(f, 0, element, evt.held);
}
