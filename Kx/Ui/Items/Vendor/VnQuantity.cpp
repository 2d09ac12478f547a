// The quantity control of the vendor pages: a labelled number box with a spinner, holding a
// value between a step (also the least value) and a maximum, in multiples of the step below the
// maximum. What the player types or spins is told to the parent; what the page sets is not.
#include <cstdio>

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace {

// Keeps one number that can change by typing, by the spinner or by message, and fits each new
// value with the same clamp before storing it. Edit and spinner notifications reach OnNotify,
// which leads to Typed or Spun; both store through Set and tell the parent only when the stored
// value really changed. The messages in VnQuantityProc also go through Set but never notify, so a
// page can adjust the box without hearing its own change back. Text and value may differ while the
// player types; losing focus brings them together again.
constexpr u32 EDIT_STYLE = CTL_EDIT_STYLE_NUMERIC;
constexpr u32 EDIT_MAX_CHARS = 10;
constexpr u32 SPINNER_DOWN = 6, SPINNER_UP = 7;
constexpr u32 LABEL_STYLE = 0x28000;
constexpr u32 TEXT_QUANTITY = 1044;

class CVnQuantity final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnNotify(const NotifyParams& n) override;

    u32 Clamp(u32 v) const { return VnQuantityClamp(v, m_step, m_max); }
    FrameId Edit() const { return FrameGetChild(m_frameId, VN_QUANTITY_CHILD_EDIT); }
    void Rewrite() {
        char narrow[16];
        snprintf(narrow, sizeof narrow, "%u", m_value);
        // The zeroed array supplies the terminator, and the digits from %u are plain ASCII, so a
        // cast per character is enough. Ten digits at most fit easily in 16.
        char16_t text[16] = {};
        for (u32 i = 0; narrow[i]; ++i)
            text[i] = (char16_t)narrow[i];
        FrameSendMessage(Edit(), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
    }
    // Sets a value; true when it changed.
    bool Set(u32 v) {
        // Clamps before comparing, so input that lands on the value already held counts as no
        // change and causes no notification.
        v = Clamp(v);
        if (v == m_value)
            return false;
        m_value = v;
        return true;
    }
    // Stores what the text means but leaves the text alone. With step 5 and maximum 20, typing 15
    // passes through "1", which is held as 5; rewriting at that point would spoil the second
    // digit.
    void Typed();
    void Spun(bool up);

    u32 m_step = 1, m_max = 1, m_value = 1;
};

void CVnQuantity::OnCreate(uintptr_t createParam) {
    const FrameId f = m_frameId;
    const FrameId label = FrameCreate(f, LABEL_STYLE, VN_QUANTITY_CHILD_LABEL, CtlTextProc, 0, u"TxtLabel");
    CtlTextSetText(label, TextEncodeId(TEXT_QUANTITY));
    const FrameId edit = FrameCreate(f, EDIT_STYLE, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, 0, u"Edit");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, EDIT_MAX_CHARS + 1, 0);
    const FrameId spinner =
        FrameCreate(f, CTL_SCROLL_STYLE_ARROWS_ONLY, VN_QUANTITY_CHILD_SPINNER, UiCtlScrollProc, 0, u"Spinner");
    const CtlScrollRange range{0, 1};
    FrameSendMessage(spinner, CTL_SCROLL_MSG_SET_RANGE, (uintptr_t)&range, 0);
    FrameSetForm(f, u"VnQuantity");
    // Without a descriptor the defaults of 1 stay. Step and maximum must be stored before the
    // value, because Clamp reads both.
    if (const auto* desc = (const VnQuantityDesc*)createParam) {
        m_step = desc->step ? desc->step : 1;
        m_max = desc->max;
        m_value = Clamp(desc->value);
    }
    Rewrite();
}

void CVnQuantity::Typed() {
    // One element longer than the count passed below, and zeroed, so the digit loop finds an end.
    char16_t text[EDIT_MAX_CHARS + 2] = {};
    FrameSendMessage(Edit(), CTL_EDIT_MSG_GET_TEXT, EDIT_MAX_CHARS + 1, (uintptr_t)text);
    // Decimal digits as far as they go; none reads 0, so the step. Past 32 bits is past any maximum.
    u64 number = 0;
    for (u32 i = 0; text[i] >= u'0' && text[i] <= u'9'; ++i) {
        number = number * 10 + (u32)(text[i] - u'0');
        // Capping inside the loop keeps the next multiplication within 64 bits. Ten nines would
        // not fit the later cast to u32; they become 4294967295 and then the maximum.
        if (number > 0xFFFFFFFFull)
            number = 0xFFFFFFFFull;
    }
    if (Set((u32)number))
        FrameNotifyParent(m_frameId, VN_QUANTITY_NOTIFY_CHANGED, m_value, 0);
}

void CVnQuantity::Spun(bool up) {
    u32 v;
    if (up) {
        // An unsigned sum that wraps comes out smaller than the old value, and the maximum is used
        // instead. Otherwise Clamp does the limiting: with step 5 and maximum 12, 10 goes to 15
        // and is held as 12.
        v = m_value + m_step;
        if (v < m_value)
            v = m_max;
    } else {
        // A difference below zero wraps to a huge number, which Clamp would turn into the maximum;
        // it is replaced by the step first.
        v = m_value - m_step;
        if (v > m_value)
            v = m_step;
    }
    if (Set(v)) {
        Rewrite();
        FrameNotifyParent(m_frameId, VN_QUANTITY_NOTIFY_CHANGED, m_value, 0);
    }
}

void CVnQuantity::OnNotify(const NotifyParams& n) {
    if (n.childId == VN_QUANTITY_CHILD_SPINNER) {
        if (n.notifyId == SPINNER_DOWN || n.notifyId == SPINNER_UP)
            Spun(n.notifyId == SPINNER_UP);
        return;
    }
    if (n.childId != VN_QUANTITY_CHILD_EDIT)
        return;
    switch (n.notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED: Typed(); return;
        // Shows the held value in place of whatever was typed, such as an empty box or a number
        // above the maximum.
        case CTL_EDIT_NOTIFY_FOCUS_LOST: Rewrite(); return;
        case CTL_EDIT_NOTIFY_ENTER:
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB:
            // These keys only give up the focus. The check keeps focus that has already moved to
            // another frame from being cleared.
            if (FrameHasFocus(Edit()))
                FrameSetFocus(0);
            return;
        default: return;
    }
}

}  // namespace

// The maximum is tested first and the rest is rounded down. With step 5 and maximum 12: 3 gives 5,
// 9 gives 5, 11 gives 10, 12 and 40 give 12. A maximum of 0 gives 0 for every value.
u32 VnQuantityClamp(u32 value, u32 step, u32 max) {
    // The maximum itself stands even when it is no multiple of the step.
    if (value >= max)
        return max;
    if (value < step)
        return step;
    // A step of 0 would divide by zero here, so such a value passes unrounded.
    return step ? value - value % step : value;
}

i32 VnQuantityProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case VN_QUANTITY_MSG_GET:
            if (lparam)
                *(u32*)lparam = UiCtlInstanceGet<CVnQuantity>(hdr)->m_value;
            return 0;
        case VN_QUANTITY_MSG_SET_STEP: UiCtlInstanceGet<CVnQuantity>(hdr)->m_step = wparam ? (u32)wparam : 1; return 0;
        case VN_QUANTITY_MSG_SET_MAX: {
            CVnQuantity* q = UiCtlInstanceGet<CVnQuantity>(hdr);
            q->m_max = (u32)wparam;
            // Fits the current value to the new maximum; the text is touched only if the value had
            // to move.
            if (q->Set(q->m_value))
                q->Rewrite();
            return 0;
        }
        case VN_QUANTITY_MSG_SET_VALUE: {
            CVnQuantity* q = UiCtlInstanceGet<CVnQuantity>(hdr);
            if (q->Set((u32)wparam))
                q->Rewrite();
            return 0;
        }
        default: return UiCtlInstanceProc<CVnQuantity>(hdr, wparam, lparam);
    }
}
