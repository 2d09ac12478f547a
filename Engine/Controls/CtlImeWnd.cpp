// The candidate and reading windows. Their records come from the input method: every count,
// size and string is held to the record's own data.
#include "Engine/Controls/CtlImeWnd.h"

#include <algorithm>
#include <cstdio>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// The number of slot children. Page sizes from a record are held to it, so a slot index always
// gives a valid child id.
constexpr u32 SLOTS = CTL_IME_CAND_CHILD_TERM - CTL_IME_CAND_CHILD_FIRST;
constexpr u32 SLOT_STYLE = 0x4300;
constexpr u32 BUTTON_STYLE = CTL_BTN_STYLE_NO_CHECK_MARK;
constexpr u32 COUNTER_STYLE = 0x90000;
constexpr u32 BACKGROUND = 0x80000000u;

// The extra word that goes with each: a candidate index for select, a page's first index for
// select page, and 0 for close.
enum : u32 {
    IME_CLOSE_CANDIDATES = 2,
    IME_SELECT = 3,
    IME_SELECT_PAGE = 4,
};

// Without a device the command is dropped silently; while the device is drawing it is dropped with
// a log line. Callers get no result either way.
void ImeCommand(u32 command, u32 extra) {
    if (!GrDeviceExists())
        return;
    // The device takes no command while it draws; input reaches the controls between frames.
    if (GrDeviceInSubFrame(nullptr)) {
        LOG_AT(1, "Edit: input-method command %u dropped: the device is drawing", command);
        return;
    }
    GrDeviceImeCommand(nullptr, command, 0, extra);
}

// The strings of a record: at most `max`, each zero-terminated within the bytes given; a last
// string without its terminator ends at the data's end.
void SplitStrings(const void* data, u32 bytes, u32 max, TArray<char16_t>* out, TArray<u32>* starts) {
    // Fills out with the strings back to back and starts with the offset of each. Offsets are used
    // because out may move as it grows. Four units holding "ab", a zero and "c" give starts 0 and
    // 3, with a terminator added after "c". An empty string counts as one, a null data pointer
    // gives none, and an odd last byte is ignored.
    out->SetCount(0);
    starts->SetCount(0);
    const char16_t* s = static_cast<const char16_t*>(data);
    const u32 units = data ? bytes / 2 : 0;
    u32 i = 0;
    while (i < units && starts->Count() < max) {
        starts->Add(out->Count());
        while (i < units && s[i])
            out->Add(s[i++]);
        out->Add(u'\0');
        // Steps over the terminator. For a string cut off by the data's end it moves past units,
        // which ends the outer loop too.
        ++i;
    }
}

// An empty or inverted rectangle adds nothing. The material reference made here is closed once the
// frame has been given the material.
void AddQuad(FrameId id, const FrameRect& rect, u32 color, u32 layer, HGrModel* data) {
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    HGrMaterial material = GrMaterialCreateSolidColorEx(color, 0x3E0, 0);
    FrameAddMaterial(id, rect, material, {0, 0}, {1, 1}, layer, data);
    HandleClose(material);
}

// ---- Buttons and slots -------------------------------------------------------------------------

i32 ButtonWithCaption(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, const char16_t* caption) {
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlBtnProc;
    if (hdr.msgId == FRAME_MSG_CREATED) {
        CtlBtnSetLiteralText(hdr.frameId, caption);
        // Setting the caption can end the frame, and a dead frame must not be passed to the
        // default procedure.
        if (!FrameIsValid(hdr.frameId))
            return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 NextButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ButtonWithCaption(hdr, wparam, lparam, u">");
}

i32 PrevButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ButtonWithCaption(hdr, wparam, lparam, u"<");
}

// A selectable text whose number is drawn centred.
i32 SlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextSelectableProc;
    if (hdr.msgId == CTLTEXTSELECTABLE_MSG_DRAW_NUMBER && wparam) {
        // The incoming message is const, so the alignment is added to a copy. The copy is on the
        // stack and only has to last for the call below.
        FrameTextMessage centred = *reinterpret_cast<const FrameTextMessage*>(wparam);
        centred.alignFlags |= FrameTextAlign::CENTER_H;
        return FrameDefProc(hdr, reinterpret_cast<uintptr_t>(&centred), lparam);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- The candidate window ----------------------------------------------------------------------

class CtlImeCand final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }
    // The children are not made here but by the first Update.
    void OnCreate(uintptr_t) {}
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    CtlImeCandSetup Setup();
    void CreateChildren();
    void Update(const FrameImeCandidatesMsg& record);
    void Measure(FrameMsgMeasure& measure);
    void Layout(const FrameMsgLayout& layout);
    void OnNotify(const NotifyParams& notify);
    // Gives 0 when there is no such child, which Shown and Update test for.
    FrameId Child(u32 childId) const { return FrameGetChild(m_frameId, childId); }
    bool Shown(u32 childId) const {
        const FrameId c = Child(childId);
        return c && FrameIsShown(c);
    }

    bool m_created = false;
    // Index of the page's first candidate in the whole list; OnNotify adds a slot's position to
    // it.
    u32 m_pageStart = 0;
    // The slot now marked, counted from the page's first, or -1 for none.
    i32 m_highlight = -1;
    u32 m_vertical = 0;
    // Already held to SLOTS; the scroll bar's page step is taken from it.
    u32 m_pageSize = 0;
};

// Fills in defaults, then lets the frame's handlers change them; with no answer the defaults
// stand. The result is not kept, so Update, Measure and Layout each ask again.
CtlImeCandSetup CtlImeCand::Setup() {
    CtlImeCandSetup setup{NextButtonProc, PrevButtonProc, SlotProc, CtlScrollProc, CtlTextProc,
                          2.0f,           0.0f,           6.0f,     16.0f,         60.0f,       24.0f};
    FrameSendMessage(m_frameId, CTL_IME_CAND_MSG_GET_SETUP, 0, reinterpret_cast<uintptr_t>(&setup));
    return setup;
}

void CtlImeCand::CreateChildren() {
    const FrameId id = m_frameId;
    const CtlImeCandSetup s = Setup();
    // The setup message runs handlers that may end the frame, and this object with it. That is why
    // the id is held in a local and tested before members are touched again.
    if (!FrameIsValid(id))
        return;
    // The children start hidden; Update decides which ones the current record needs.
    FrameShow(FrameCreate(id, BUTTON_STYLE, CTL_IME_CAND_CHILD_NEXT, s.nextProc, 0, nullptr), false);
    FrameShow(FrameCreate(id, BUTTON_STYLE, CTL_IME_CAND_CHILD_PREV, s.prevProc, 0, nullptr), false);
    for (u32 i = CTL_IME_CAND_CHILD_FIRST; i < CTL_IME_CAND_CHILD_TERM; ++i)
        FrameShow(FrameCreate(id, SLOT_STYLE, i, s.slotProc, 0, nullptr), false);
    FrameShow(FrameCreate(id, 0, CTL_IME_CAND_CHILD_SCROLL, s.scrollProc, 0, nullptr), false);
    FrameShow(FrameCreate(id, COUNTER_STYLE, CTL_IME_CAND_CHILD_COUNTER, s.counterProc, 0, nullptr), false);
    m_created = true;
}

// Brings the children in line with one record: slots first, then the paging controls, the counter
// and the highlight. The frame is tested again after messages that may end it. Members are written
// near the end, and Measure, Layout and OnNotify work from them.
void CtlImeCand::Update(const FrameImeCandidatesMsg& r) {
    const FrameId id = m_frameId;
    if (!m_created)
        CreateChildren();
    if (!FrameIsValid(id))
        return;
    const u32 vertical = r.words[0] != 0, count = r.words[1], first = r.words[2];
    // A selection of -1 means none: the slots can't be selected, and the scroll bar and page
    // buttons stay hidden.
    const i32 selection = (i32)r.words[3];
    const u32 pageStart = r.words[4];
    u32 pageSize = r.words[5], current = r.words[6];
    // pageSize decides how many slots are shown and current how many hold a candidate. Both come
    // from outside and are used to reach slot children, so both are capped.
    if (pageSize > SLOTS || current > SLOTS) {
        LOG_AT(1, "Edit: candidate page of %u (%u shown) held to %u", pageSize, current, SLOTS);
        pageSize = std::min(pageSize, SLOTS);
        current = std::min(current, SLOTS);
    }
    TArray<char16_t> strings{256};
    TArray<u32> starts{16};
    SplitStrings(r.data, r.words[7], current, &strings, &starts);
    const CtlImeCandSetup setup = Setup();
    const float numberWidth = vertical ? setup.numberWidthVertical : setup.numberWidthHorizontal;
    for (u32 i = CTL_IME_CAND_CHILD_FIRST; i < CTL_IME_CAND_CHILD_TERM; ++i) {
        const FrameId slot = Child(i);
        if (!slot)
            continue;
        const u32 k = i - CTL_IME_CAND_CHILD_FIRST;
        // Slots beyond current but inside the page stay visible, disabled and without text, so a
        // short last page keeps its number of slots.
        const bool shown = k < pageSize;
        FrameShow(slot, shown);
        if (!shown)
            continue;
        FrameEnable(slot, k < current);
        FrameSendMessage(slot, CTLTEXTSELECTABLE_MSG_SET_SELECTABLE, selection != -1, 0);
        const u32 n = first + k;
        // The tenth candidate is numbered 0. With first = 1 the slots read 1 to 9 and then 0; a
        // number such as 11 is left as it is.
        CtlTextSelectableSetNumber(slot, n == 10 ? 0 : (i32)n, numberWidth);
        // The data may end before current strings are found; the slots left over get a null text.
        const char16_t* text = k < starts.Count() ? strings.Ptr() + starts[k] : nullptr;
        FrameSendMessage(slot, CTLTEXTSELECTABLE_MSG_SET_LITERAL, reinterpret_cast<uintptr_t>(text), 0);
        if (!FrameIsValid(id))
            return;
    }
    const bool paging = selection != -1;
    const FrameId next = Child(CTL_IME_CAND_CHILD_NEXT), prev = Child(CTL_IME_CAND_CHILD_PREV);
    const FrameId bar = Child(CTL_IME_CAND_CHILD_SCROLL), counter = Child(CTL_IME_CAND_CHILD_COUNTER);
    FrameShow(bar, paging && vertical);
    FrameShow(next, paging && !vertical);
    FrameShow(prev, paging && !vertical);
    if (paging && vertical) {
        // Positions on the bar are candidate indexes, so 20 candidates give 0 to 19. The test
        // keeps a count of 0 from wrapping.
        const CtlScrollRange range{0, (i32)(count ? count - 1 : 0)};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, pageSize, 0);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, pageStart, 0);
    } else if (paging) {
        // Next is enabled while candidates follow this page: start 9 with 9 shown out of 20 gives
        // 18 < 20. The sum is made in 64 bits so that a large start can't wrap.
        FrameEnable(next, (u64)pageStart + current < count);
        FrameEnable(prev, pageStart != 0);
    }
    FrameShow(counter, !vertical);
    if (!vertical) {
        // A page size of 0 counts pages of one.
        const u32 size = pageSize ? pageSize : 1;
        char16_t text[32];
        // Two 32-bit numbers of up to ten digits, the slash and the terminator need 22 characters.
        char narrow[32];
        // With a selection the counter shows its place among the candidates, otherwise the page
        // among the pages. For start 18, size 9 and count 20 that is 18 / 9 + 1 = 3 of (20 + 8) /
        // 9 = 3.
        if (paging)
            snprintf(narrow, sizeof narrow, "%u/%u", (u32)selection + 1, count);
        else
            snprintf(narrow, sizeof narrow, "%u/%u", pageStart / size + 1, (u32)(((u64)count + size - 1) / size));
        u32 i = 0;
        // Digits and the slash are plain ASCII, so widening each character is enough.
        for (; narrow[i]; ++i)
            text[i] = (char16_t)narrow[i];
        text[i] = 0;
        CtlTextSetLiteral(counter, text);
    }
    i32 highlight = -1;
    // The selection is marked only if it lies on the page shown. Start 9 and selection 11 give
    // slot 2; a selection on another page gives -1.
    if (paging && (u32)selection >= pageStart && (u64)(u32)selection < (u64)pageStart + current)
        highlight = (i32)((u32)selection - pageStart);
    if (highlight != m_highlight) {
        if (m_highlight >= 0)
            FrameSendMessage(Child(CTL_IME_CAND_CHILD_FIRST + (u32)m_highlight), CTLTEXTSELECTABLE_MSG_DESELECT, 0, 0);
        if (highlight >= 0)
            FrameSendMessage(Child(CTL_IME_CAND_CHILD_FIRST + (u32)highlight), CTLTEXTSELECTABLE_MSG_SELECT, 0, 0);
        if (!FrameIsValid(id))
            return;
        m_highlight = highlight;
    }
    // A change of direction moves the children even if the window's size comes out the same.
    if (vertical != m_vertical)
        FrameInvalidateLayout(id);
    m_pageStart = pageStart;
    m_pageSize = pageSize;
    m_vertical = vertical;
    FrameInvalidateSize(id);
}

// In a column the slot heights add up and the widest slot sets the width; in a row it is the other
// way round. The visible extras then widen the window in both directions, each with its gap and
// measured against the width still left.
void CtlImeCand::Measure(FrameMsgMeasure& measure) {
    const CtlImeCandSetup s = Setup();
    const float maxWidth = measure.maxWidth;
    FrameVec2 size = m_vertical ? FrameVec2{s.minWidthVertical, 0} : FrameVec2{0, 0};
    for (u32 i = CTL_IME_CAND_CHILD_FIRST; i < CTL_IME_CAND_CHILD_TERM; ++i) {
        if (!Shown(i))
            continue;
        const FrameVec2 slot = FrameMeasure(Child(i), FrameVec2{maxWidth, measure.maxHeight});
        if (m_vertical) {
            size.x = std::max(size.x, slot.x);
            size.y += slot.y;
        } else {
            size.x += slot.x;
            size.y = std::max(size.y, slot.y);
        }
    }
    const struct {
        u32 child;
        float gap;
    } extras[] = {{CTL_IME_CAND_CHILD_COUNTER, s.counterGap},
                  {CTL_IME_CAND_CHILD_NEXT, 0},
                  {CTL_IME_CAND_CHILD_PREV, s.prevGap},
                  {CTL_IME_CAND_CHILD_SCROLL, s.scrollGap}};
    for (const auto& e : extras) {
        if (!Shown(e.child))
            continue;
        const FrameVec2 part = FrameMeasure(Child(e.child), FrameVec2{std::max(0.0f, maxWidth - size.x), measure.maxHeight});
        size.x += e.gap + part.x;
        size.y = std::max(size.y, part.y);
    }
    measure.answer[0] = size.x;
    measure.answer[1] = size.y;
}

// Places the visible extras from the right edge inwards, then gives the slots what remains. The
// list order and gaps match those in Measure, so a change to one must be made in both.
void CtlImeCand::Layout(const FrameMsgLayout& layout) {
    const CtlImeCandSetup s = Setup();
    const float height = layout.clientHeight;
    float right = layout.clientWidth;
    const struct {
        u32 child;
        float gap;
    } extras[] = {{CTL_IME_CAND_CHILD_COUNTER, s.counterGap},
                  {CTL_IME_CAND_CHILD_NEXT, 0},
                  {CTL_IME_CAND_CHILD_PREV, s.prevGap},
                  {CTL_IME_CAND_CHILD_SCROLL, s.scrollGap}};
    for (const auto& e : extras) {
        if (!Shown(e.child))
            continue;
        const FrameId c = Child(e.child);
        const float w = FrameMeasure(c, FrameVec2{std::max(0.0f, right), height}).x;
        right = std::max(0.0f, right - w);
        FrameSetRect(c, FrameVec2{right, 0}, FrameVec2{w, height});
        // The gap lies to the left of the part just placed, before the next one.
        right = std::max(0.0f, right - e.gap);
    }
    float x = 0, top = height;
    for (u32 i = CTL_IME_CAND_CHILD_FIRST; i < CTL_IME_CAND_CHILD_TERM; ++i) {
        if (!Shown(i))
            continue;
        const FrameId c = Child(i);
        const FrameVec2 size = FrameMeasure(c, FrameVec2{right, height});
        if (m_vertical) {
            // y grows upwards, so the first slot goes at the top. In a height of 100, slots 20
            // high start at y = 80, 60 and so on.
            top -= size.y;
            FrameSetRect(c, FrameVec2{0, top}, FrameVec2{right, size.y});
        } else {
            // The last slots are cut to the space left: with right = 100 and x = 80, a slot 30
            // wide gets 20.
            const float w = std::min(size.x, std::max(0.0f, right - x));
            FrameSetRect(c, FrameVec2{x, 0}, FrameVec2{w, height});
            x += w;
        }
    }
}

void CtlImeCand::OnNotify(const NotifyParams& n) {
    if (n.childId >= CTL_IME_CAND_CHILD_FIRST && n.childId < CTL_IME_CAND_CHILD_TERM) {
        if (n.notifyId == CTLTEXTSELECTABLE_NOTIFY_ACTIVATE) {
            // Start 18 and the third slot select candidate 20. The choice is sent before the
            // close, so the list is still open when it is made.
            ImeCommand(IME_SELECT, m_pageStart + n.childId - CTL_IME_CAND_CHILD_FIRST);
            ImeCommand(IME_CLOSE_CANDIDATES, 0);
        }
        return;
    }
    if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && n.childId == CTL_IME_CAND_CHILD_NEXT) {
        // Nothing changes here at once; the window moves to another page when a new record reaches
        // Update.
        OsInputPageDown();
        return;
    }
    if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && n.childId == CTL_IME_CAND_CHILD_PREV) {
        OsInputPageUp();
        return;
    }
    if (n.childId != CTL_IME_CAND_CHILD_SCROLL)
        return;
    // A page step is one less than the page, so one candidate stays in view: with size 9, a step
    // from 0 goes to 8.
    const i64 step = m_pageSize > 1 ? (i64)m_pageSize - 1 : 0;
    i64 pos;
    switch (n.notifyId) {
    // The sums are made in 64 bits, so stepping back from 0 gives -1 instead of wrapping.
    case CTL_SCROLL_NOTIFY_LINE_FORWARD: pos = (i64)m_pageStart + 1; break;
    case CTL_SCROLL_NOTIFY_LINE_BACK: pos = (i64)m_pageStart - 1; break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD: pos = (i64)m_pageStart + step; break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK: pos = (i64)m_pageStart - step; break;
    case CTL_SCROLL_NOTIFY_POS: pos = (i32)n.data; break;
    default: return;
    }
    const FrameId bar = n.childFrameId;
    // The position is set on the bar and then read back, so the input method is told where the bar
    // ended up. A negative answer is sent as 0.
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (uintptr_t)(i32)std::clamp<i64>(pos, INT32_MIN, INT32_MAX), 0);
    i32 now = 0;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, 0, reinterpret_cast<uintptr_t>(&now));
    ImeCommand(IME_SELECT_PAGE, (u32)std::max(now, 0));
}

CtlAnswer CtlImeCand::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED: {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        // The background belongs to layer 0 and is added only when that layer is being painted.
        if (paint->layerMask & 1)
            AddQuad(m_frameId, paint->client, BACKGROUND, 0, nullptr);
        return CTL_PASS;
    }
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return 0;
    case FRAME_MSG_LAYOUT:
        Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
        return 0;
    case FRAME_MSG_NOTIFY:
        OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
        // Handling the notification can end the frame and this object, so the id comes from the
        // header, and a dead frame's message is not passed on.
        return FrameIsValid(hdr.frameId) ? CTL_PASS : CtlAnswer(0);
    default:
        return CTL_PASS;
    }
}

CtlAnswer CtlImeCand::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    // An update without a record is passed on like an unknown message.
    if (hdr.msgId == CTL_IME_CAND_MSG_UPDATE && wparam) {
        Update(*reinterpret_cast<const FrameImeCandidatesMsg*>(wparam));
        return 0;
    }
    return CTL_PASS;
}

// ---- The reading window ------------------------------------------------------------------------

class CtlImeReading final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    u32 Count() const { return m_starts.Count(); }
    // Needs i < Count(). The pointer is good only until the next update refills the array.
    const char16_t* String(u32 i) const { return m_strings.Ptr() + m_starts[i]; }
    FrameVec2 SizeOf(u32 i) const {
        // The box is far larger than a reading needs, so it should not limit the measured line.
        return CtlMeasureText(m_frameId, String(i), 0xFFFFFFFFu, FrameRect{0, 0, 1e6f, 1e6f},
                              FrameTextAlign::SINGLE_LINE, 0);
    }
    void Paint(const FramePaintedMsg& paint);
    void Measure(FrameMsgMeasure& measure);

    u32 m_row = 0;
    // Marks a line in a column only. It is compared and never used as an index, so a value past
    // the last string marks nothing.
    u32 m_selection = 0;
    TArray<char16_t> m_strings{128};
    TArray<u32> m_starts{CTL_IME_READING_MAX_STRINGS};
};

// Draws the strings left to right in a row, or from the top down in a column. Each text is sent to
// this frame as a message, which OnControlMessage answers by adding it. Such a message may end the
// frame, so it is tested before members are used again.
void CtlImeReading::Paint(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    if (!(paint.layerMask & (1u << FRAME_LAYER_TEXT)))
        return;
    const float line = FrameGetFontHeight(id);
    const float height = paint.client.y1 - paint.client.y0;
    float x = 0, top = height;
    for (u32 i = 0; i < Count(); ++i) {
        const FrameVec2 size = SizeOf(i);
        if (m_row) {
            FrameSendTextMessage(id, CTL_IME_READING_MSG_DRAW_TEXT, String(i), 0xFFFFFFFFu,
                                 FrameRect{x, 0, x + size.x + line, height},
                                 FrameTextAlign::SINGLE_LINE | FrameTextAlign::CENTER_V, 0, 0, nullptr, nullptr);
            x += size.x + 3;
        } else {
            // A line is at least one font height tall. With height 60 and lines of 14, the first
            // runs from 46 to 60 and, after a gap of 2, the next from 30 to 44.
            const float h = std::max(size.y, line);
            const FrameRect r{0, top - h, paint.client.x1 - paint.client.x0, top};
            if (i == m_selection)
                FramePaintRect(id, 1, 0, r, 4, nullptr);
            if (!FrameIsValid(id))
                return;
            FrameSendTextMessage(id, CTL_IME_READING_MSG_DRAW_TEXT, String(i), 0xFFFFFFFFu, r,
                                 FrameTextAlign::SINGLE_LINE, 0, 0, nullptr, nullptr);
            top -= h + 2;
        }
        if (!FrameIsValid(id))
            return;
    }
}

// Uses the gaps that Paint leaves: 3 between strings in a row, 2 between lines in a column. With
// no strings a row still measures one font height.
void CtlImeReading::Measure(FrameMsgMeasure& measure) {
    const float line = FrameGetFontHeight(m_frameId);
    float w = 0, h = 0;
    const u32 n = Count();
    for (u32 i = 0; i < n; ++i) {
        const FrameVec2 size = SizeOf(i);
        if (m_row) {
            w += size.x;
            h = std::max(h, size.y);
        } else {
            w = std::max(w, size.x);
            h += size.y;
        }
    }
    if (m_row) {
        // With no strings n - 1 would wrap, so the gaps are added from two strings up.
        if (n >= 2)
            w += 3.0f * (float)(n - 1);
        h = std::max(h, line);
    } else {
        w = std::max(w, line);
        // A column keeps room for at least four lines. Two strings of height 14 with a font height
        // of 14 give 28 + 28 + 6 = 62.
        const u32 lines = std::max(n, 4u);
        h += line * (float)(lines - n) + 2.0f * (float)(lines - 1);
    }
    measure.answer[0] = w;
    measure.answer[1] = h;
}

CtlAnswer CtlImeReading::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = reinterpret_cast<const FramePaintMsg*>(wparam);
        // value is the layer and data receives the model if it is wanted. Other kinds draw nothing
        // but still count as answered.
        if (paint->kind == 0)
            AddQuad(m_frameId, paint->rect, BACKGROUND, paint->value, paint->data);
        else if (paint->kind == 1)
            AddQuad(m_frameId, paint->rect, 0xC8C83232u, paint->value, paint->data);
        return 0;
    }
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return 0;
    case FRAME_MSG_CLIENT_BORDER: {
        ASSERTMSG(lparam, "clientBorder");
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = 3;
        border[1] = 2;
        border[2] = 3;
        border[3] = 2;
        return 0;
    }
    default:
        return CTL_PASS;
    }
}

CtlAnswer CtlImeReading::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    switch (hdr.msgId) {
    case CTL_IME_READING_MSG_UPDATE: {
        if (!wparam)
            return 0;
        const auto& r = *reinterpret_cast<const FrameImeReadingMsg*>(wparam);
        // The count is only logged here; the cut itself is the limit given to SplitStrings.
        if (r.words[1] > CTL_IME_READING_MAX_STRINGS)
            LOG_AT(1, "Edit: reading of %u strings cut to %u", r.words[1], CTL_IME_READING_MAX_STRINGS);
        // Texts and offsets are refilled together, as String needs both from the same record.
        SplitStrings(r.data, r.words[3], std::min(r.words[1], CTL_IME_READING_MAX_STRINGS), &m_strings, &m_starts);
        m_row = r.words[0];
        m_selection = r.words[2];
        // New strings change both the drawing and the measured size, so both are invalidated.
        FrameInvalidateContent(m_frameId);
        FrameInvalidateSize(m_frameId);
        return 0;
    }
    case CTL_IME_READING_MSG_DRAW_TEXT:
        FrameAddTextParams(m_frameId, *reinterpret_cast<const FrameTextMessage*>(wparam));
        return 0;
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlImeCandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlImeCand>(hdr, wparam, lparam);
}

i32 CtlImeReadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlImeReading>(hdr, wparam, lparam);
}
