// Selectable rows of text, and the numeric text order that lists sort them by.
#include <algorithm>
#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// The layer bits are tested against a paint's layerMask; the text bit is also what TextChanged and
// the enable message invalidate.
constexpr u32 LAYER_BACKGROUND = 0x01;
constexpr u32 LAYER_TEXT = 0x40;
constexpr u32 DISABLED_TEXT = 0xFF808080;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The value of a hexadecimal, octal or decimal digit in the base, or -1.
int DigitValue(char16_t c, u32 base) {
    int v = -1;
    if (IsDigit(c))
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // A digit too large for the base ends the number just as a letter does: '8' gives 8, which is
    // not below base 8, so the answer is -1.
    return v >= 0 && (u32)v < base ? v : -1;
}

// Reads an unsigned number at a digit the way strtoul does and moves past it: "0x" followed by a
// hexadecimal digit reads hexadecimal ("0x" without one reads 0 and leaves the "x"), a leading 0
// octal, else decimal. Values saturate at 2^32 - 1: row texts hold players' names and numbers.
u32 ReadNumber(const char16_t** text) {
    const char16_t* p = *text;
    u32 base = 10;
    if (p[0] == u'0') {
        // p[2] is looked at only once p[1] is known to be an x, so the test never reads past the
        // terminator. "0x1F" reads 31, while "0xg" falls to the octal branch, reads 0 and stops at
        // the "x".
        if ((p[1] == u'x' || p[1] == u'X') && DigitValue(p[2], 16) >= 0) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    // The sum is 64 bits wide so that it cannot wrap before the cap: the largest step, 0xFFFFFFFF
    // * 16 + 15, still fits. In octal the leading 0 is itself read as a digit, so p moves by at
    // least one character even for "08", which reads 0 and stops at the "8".
    u64 value = 0;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p)
        value = std::min<u64>(value * base + (u64)d, 0xFFFFFFFFull);
    *text = p;
    return (u32)value;
}

// Compares the runs of digits at *a and *b by their values (ReadNumber's) and moves past both.
// Two decimal runs (no leading 0) compare without being read: the longer is the larger, and of
// two as long the first differing digit decides, as long as the shorter has at most nine digits
// (below 2^32 - 1, so that no saturation can make two values equal); others are read.
int CompareNumbers(const char16_t** a, const char16_t** b) {
    const char16_t* p = *a;
    const char16_t* q = *b;
    // A run with a leading 0 on either side must be read, since its length says nothing about its
    // value: "010" is octal 8 and sorts before "9".
    if (*p != u'0' && *q != u'0') {
        constexpr size_t UNSATURATED_DIGITS = 9;
        int first = 0;
        size_t n = 0;
        // Counts the digits both runs have and remembers the first difference. A terminator is no
        // digit, so the loop ends within the shorter text.
        for (; IsDigit(p[n]) && IsDigit(q[n]); ++n) {
            if (!first && p[n] != q[n])
                first = p[n] < q[n] ? -1 : 1;
        }
        if (n <= UNSATURATED_DIGITS) {
            const bool pLonger = IsDigit(p[n]), qLonger = IsDigit(q[n]);
            p += n;
            q += n;
            while (IsDigit(*p))
                ++p;
            while (IsDigit(*q))
                ++q;
            *a = p;
            *b = q;
            // Length outranks the first difference: for "123" against "45", n is 2 and first is
            // -1, but the left run is longer, so the answer is 1.
            return pLonger ? 1 : qLonger ? -1 : first;
        }
    }
    // Reached with *a and *b still at the start of their runs, because p and q are copies. Runs of
    // ten or more shared digits may saturate alike: 4294967296 and 4294967297 both read as
    // 4294967295 and compare equal.
    const u32 x = ReadNumber(a), y = ReadNumber(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A row of text with an optional number column before it. Input never changes the selection
// directly: the row only notifies its parent, and m_selected changes when a SELECT or DESELECT
// message comes back. Drawing also goes through messages the row sends to itself, which OnMessage
// answers with DrawText and DrawBackground.
class CtlTextSelectable final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        // The style is read once here, so the flags used for both measuring and drawing stay fixed
        // for the life of the row.
        m_textFlags = FrameTestStyles(m_frameId, CTLTEXTSELECTABLE_STYLE_ONE_LINE) ? 0x10 : 0;
        if (createParam)
            m_text.SetCoded(m_frameId, reinterpret_cast<const char16_t*>(createParam));
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    // A change of text or font can alter the row's extent as well as its looks, so both the text
    // layer and the measured size are invalidated.
    void TextChanged() {
        FrameInvalidateLayers(m_frameId, LAYER_TEXT);
        FrameInvalidateSize(m_frameId);
    }
    // The parent may destroy the row while handling a notification. A false answer means the frame
    // is gone, and the caller must then return without touching members or the frame again.
    bool Notify(u32 id, uintptr_t data = 0) {
        FrameNotifyParent(m_frameId, id, data, 0);
        return FrameIsValid(m_frameId);
    }
    void Paint(const FramePaintedMsg& paint);
    void DrawText(const FrameTextMessage& text);
    void DrawBackground(const FramePaintedMsg& paint);
    void Measure(FrameMsgMeasure& measure);
    void SetSelectable(bool selectable);

    // Written only by the SELECT and DESELECT messages, which assert that the state really
    // changes.
    bool m_selected = false;
    bool m_selectable = true;
    CtlCodedText m_text;
    u32 m_textFlags = 0;
    // The number -1 means no number: no column is drawn and its width is left out of the measured
    // size.
    CtlTextNumber m_number{-1, 0};
};

// Sends the number, the text and then the background as separate messages. A paint without the
// text layer sends none of them, the background included.
void CtlTextSelectable::Paint(const FramePaintedMsg& paint) {
    if (!(paint.layerMask & LAYER_TEXT))
        return;
    const FrameId id = m_frameId;
    const FrameRect& r = paint.rect;
    FrameRect textRect = r;
    if (m_number.number != -1) {
        // The longest value, "-2147483648", takes 12 characters with its terminator, so 16 hold
        // every number. Digits and sign are ASCII, so widening them one by one is enough.
        char digits[16];
        snprintf(digits, sizeof digits, "%i", m_number.number);
        char16_t wide[16];
        u32 n = 0;
        for (; digits[n]; ++n)
            wide[n] = (char16_t)digits[n];
        wide[n] = 0;
        // The column is kept inside the row: with x0 10, x1 100 and a width of 30 it ends at 40
        // and the text starts there; a width of 200 stops at 100 and leaves the text no room.
        const FrameRect column{r.x0, r.y0, std::clamp(r.x0 + m_number.width, r.x0, r.x1), r.y1};
        FrameSendTextMessage(id, CTLTEXTSELECTABLE_MSG_DRAW_NUMBER, wide, n, column, 0, 0, 0, nullptr, nullptr);
        // The message just sent may have ended the frame, so validity is checked before m_text is
        // read; the same holds after the text is sent.
        if (!FrameIsValid(id))
            return;
        textRect.x0 = column.x1;
    }
    if (const char16_t* text = m_text.Decoded()) {
        FrameSendTextMessage(id, CTLTEXTSELECTABLE_MSG_DRAW_TEXT, text, 0xFFFFFFFFu, textRect, 0, m_textFlags, 0,
                             nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    FrameSendMessage(id, CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND, reinterpret_cast<uintptr_t>(&paint), 0);
}

// Serves both the number and the text message. The colour is chosen at draw time, which is why
// enabling or disabling the row invalidates the text layer.
void CtlTextSelectable::DrawText(const FrameTextMessage& text) {
    const u32 color = FrameIsEnabled(m_frameId) ? 0 : DISABLED_TEXT;
    FrameAddText(m_frameId, text.text, text.length, text.rect, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                 text.fontFlags, color, text.result, text.models, 6);
}

// Fills the row by its state: selected rows are 0xFF808080, or 0xFF969696 under the mouse, and
// others are 0xFF404040 under the mouse. A row that is neither, or is not selectable, adds
// nothing.
void CtlTextSelectable::DrawBackground(const FramePaintedMsg& paint) {
    if (!(paint.layerMask & LAYER_BACKGROUND) || !m_selectable)
        return;
    const bool hover = FrameHasMouseFocus(m_frameId);
    u32 color = 0;
    if (m_selected)
        color = hover ? 0xFF969696 : 0xFF808080;
    else if (hover)
        color = 0xFF404040;
    if (!color)
        return;
    HGrMaterial material = GrMaterialCreateSolidColorEx(color, 992, 0);
    FrameAddMaterial(m_frameId, paint.rect, material, {0, 0}, {1, 1}, 0, nullptr);
    // The handle was created for this one paint and is closed here; otherwise every paint of a
    // highlighted row would leave one open.
    HandleClose(material);
}

// Takes the text's size, adds the number column and caps the result at the offered maximum: text
// 80 wide with a column of 30 and a maximum of 100 answers 100.
void CtlTextSelectable::Measure(FrameMsgMeasure& measure) {
    const FrameId id = m_frameId;
    const float line = FrameGetFontHeight(id);
    FrameVec2 size{0, 0};
    if (const char16_t* text = m_text.Decoded())
        size = CtlMeasureText(id, text, 0xFFFFFFFFu, FrameRect{0, 0, measure.maxWidth, measure.maxHeight}, 0,
                              m_textFlags);
    else if (FrameTestStyles(id, CTLTEXTSELECTABLE_STYLE_ONE_LINE))
        size = {0, std::min(line, measure.maxHeight)};
    if (m_number.number != -1) {
        size.x = std::min(size.x + m_number.width, measure.maxWidth);
        // The number needs a full line even when there is no text or the text is lower than one.
        size.y = std::min(std::max(size.y, line), measure.maxHeight);
    }
    measure.answer[0] = size.x;
    measure.answer[1] = size.y;
}

void CtlTextSelectable::SetSelectable(bool selectable) {
    if (selectable == m_selectable)
        return;
    m_selectable = selectable;
    FrameInvalidateContent(m_frameId);
    // m_selected stays set here; it is cleared when the parent answers with a DESELECT message.
    // The notification comes last because the row may not survive it.
    if (!selectable && m_selected)
        Notify(CTLTEXTSELECTABLE_NOTIFY_DESELECT);
}

// Handles both frame and control messages. Wherever a notification finds the frame gone, the
// answer is 0 and nothing more of the row is touched; id is a local copy, so it can still be
// tested after a call that may end the row.
CtlAnswer CtlTextSelectable::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_CLIENT_BORDER: {
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = 1;
        border[1] = 0;
        border[2] = 1;
        border[3] = 2;
        return CTL_PASS;
    }
    case FRAME_MSG_ENABLE:
        FrameInvalidateLayers(id, LAYER_TEXT);
        // A zero wparam means the row is being disabled; if it is selected, the parent is asked to
        // drop the selection.
        if (!wparam && m_selected && !Notify(CTLTEXTSELECTABLE_NOTIFY_DESELECT))
            return 0;
        return CTL_PASS;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button != 0 || !m_selectable)
            return CTL_PASS;
        // Selection is announced before activation, so a parent acting on the activation has
        // already been told of the new selection. A press on a row already selected skips the
        // first notification but still activates.
        if (!m_selected && !Notify(CTLTEXTSELECTABLE_NOTIFY_SELECT))
            return 0;
        if (!FrameTestStyles(id, CTLTEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE) &&
            !Notify(CTLTEXTSELECTABLE_NOTIFY_ACTIVATE, wparam))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        // The release activates only while the mouse is still over the row, so dragging off it
        // before letting go cancels the activation.
        if (mouse->button == 0 && mouse->over && m_selectable &&
            FrameTestStyles(id, CTLTEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE) &&
            !Notify(CTLTEXTSELECTABLE_NOTIFY_ACTIVATE, wparam))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_MOVE:
        // Sent again on each move until the parent selects the row, as m_selected is not set here.
        if (m_selectable && !m_selected && FrameTestStyles(id, CTLTEXTSELECTABLE_STYLE_HOVER_SELECTS) &&
            !Notify(CTLTEXTSELECTABLE_NOTIFY_SELECT))
            return 0;
        return CTL_PASS;
    case FRAME_MSG_MOUSE_FOCUS:
        // The background depends on the mouse focus only for selectable rows, so others need no
        // repaint.
        if (m_selectable)
            FrameInvalidateContent(id);
        return CTL_PASS;
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_TEXT_STYLE:
        TextChanged();
        return CTL_PASS;
    case FRAME_MSG_TEXT_DECODED: {
        const auto* decoded = reinterpret_cast<const FrameTextDecoded*>(wparam);
        // The layout is refreshed only when the coded text takes the result; the parent then hears
        // of it with the key, last, since the row may be destroyed by it.
        if (m_text.OnDecoded(decoded->text)) {
            TextChanged();
            if (!Notify(CTLTEXTSELECTABLE_NOTIFY_DECODED, decoded->key))
                return 0;
        }
        return CTL_PASS;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        m_text.Redecode(id, reinterpret_cast<const u32*>(wparam)[1]);
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_DESELECT:
        // The sender must know the row's state: deselecting an unselected row, or selecting one
        // twice or while it is not selectable, trips an assertion.
        ASSERTMSG(m_selected, "m_selected");
        m_selected = false;
        FrameInvalidateContent(id);
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_SELECT:
        ASSERTMSG(!m_selected, "!m_selected");
        ASSERTMSG(m_selectable, "m_selectable");
        m_selected = true;
        FrameInvalidateContent(id);
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_GET_NUMBER:
        ASSERTMSG(lparam, "ptr");
        *reinterpret_cast<CtlTextNumber*>(lparam) = m_number;
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_IS_SELECTABLE:
        ASSERTMSG(lparam, "ptr");
        *reinterpret_cast<u32*>(lparam) = m_selectable ? 1 : 0;
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_IS_SELECTED:
        ASSERTMSG(lparam, "ptr");
        *reinterpret_cast<u32*>(lparam) = m_selected ? 1 : 0;
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_GET_TEXT:
        CtlCopyText(lparam, m_text.Decoded(), "unencodedText");
        return CTL_PASS;
    case CTLTEXTSELECTABLE_MSG_SET_NUMBER: {
        ASSERTMSG(wparam, "param");
        const auto* number = reinterpret_cast<const CtlTextNumber*>(wparam);
        // Setting the same number and width again costs no repaint or new measuring.
        if (number->number != m_number.number || number->width != m_number.width) {
            m_number = *number;
            TextChanged();
        }
        return CTL_PASS;
    }
    case CTLTEXTSELECTABLE_MSG_SET_SELECTABLE:
        SetSelectable(wparam != 0);
        // SetSelectable may have notified the parent, so the frame is tested again through the
        // local id.
        return FrameIsValid(id) ? CTL_PASS : CtlAnswer(0);
    case CTLTEXTSELECTABLE_MSG_SET_TEXT:
    case CTLTEXTSELECTABLE_MSG_SET_LITERAL: {
        const auto* text = reinterpret_cast<const char16_t*>(wparam);
        const bool coded = hdr.msgId == CTLTEXTSELECTABLE_MSG_SET_TEXT;
        // A null text clears the row, and is skipped when there is nothing to clear.
        if (!text) {
            if (!m_text.Empty()) {
                m_text.Clear();
                TextChanged();
            }
        } else if (coded ? !m_text.CodedEquals(text) : !m_text.LiteralEquals(text)) {
            if (coded) {
                // No TextChanged here, unlike for a literal: a coded text reaches the layout
                // through FRAME_MSG_TEXT_DECODED.
                m_text.SetCoded(id, text);
            } else {
                m_text.SetLiteral(text);
                TextChanged();
            }
        }
        return CTL_PASS;
    }
    case CTLTEXTSELECTABLE_MSG_DRAW_TEXT:
    case CTLTEXTSELECTABLE_MSG_DRAW_NUMBER:
        DrawText(*reinterpret_cast<const FrameTextMessage*>(wparam));
        return 0;
    case CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND:
        DrawBackground(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return 0;
    default:
        return CTL_PASS;
    }
}

}  // namespace

// Orders texts with runs of digits taken as numbers: "Item 9" sorts before "Item 10". A difference
// between numbers is held back while the following letters are compared, so "2b" sorts after
// "10a"; it decides if the letters agree up to the end or the next pair of numbers. Answers -1, 0
// or 1, and neither text may be null.
int TextCompareNumeric(const char16_t* text1, const char16_t* text2) {
    ASSERTMSG(text1, "str1");
    ASSERTMSG(text2, "str2");
    const char16_t* a = text1;
    const char16_t* b = text2;
    int numbers = 0;  // the last pair of numbers read
    for (;;) {
        // Equal letters are the common case: they only move on.
        const char16_t ca = *a, cb = *b;
        if (ca == cb) {
            if (!IsDigit(ca)) {
                if (!ca)
                    return numbers;
                ++a;
                ++b;
                continue;
            }
        } else if (!IsDigit(ca) || !IsDigit(cb)) {
            // The terminator is 0 and below every letter, so "ab" sorts before "abc". A digit
            // against a letter is compared by character code.
            return ca < cb ? -1 : 1;
        }
        // An earlier difference beats later numbers: "1.5" against "2.3" is settled by 1 and 2.
        // When the earlier numbers were equal the next pair is compared, as in "08" against "09",
        // where both read 0 and then 8 meets 9.
        if (numbers)
            return numbers;
        numbers = CompareNumbers(&a, &b);
    }
}

i32 CtlTextSelectableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlTextSelectable>(hdr, wparam, lparam);
}

namespace {

// Sends a query whose answer is written through lparam. The word starts at 0, so a frame that does
// not answer reads as "no".
u32 QueryWord(FrameId frameId, u32 msgId) {
    u32 word = 0;
    FrameSendMessage(frameId, msgId, 0, reinterpret_cast<uintptr_t>(&word));
    return word;
}

}  // namespace

u32 CtlTextSelectableIsSelectable(FrameId frameId) {
    return QueryWord(frameId, CTLTEXTSELECTABLE_MSG_IS_SELECTABLE);
}

u32 CtlTextSelectableIsSelected(FrameId frameId) {
    return QueryWord(frameId, CTLTEXTSELECTABLE_MSG_IS_SELECTED);
}

void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* text) {
    ASSERTMSG(text, "unencodedText");
    // Cleared first, so that no earlier content is left if the message goes unanswered.
    text->Clear();
    FrameSendMessage(frameId, CTLTEXTSELECTABLE_MSG_GET_TEXT, 0, reinterpret_cast<uintptr_t>(text));
}

void CtlTextSelectableSetNumber(FrameId frameId, i32 number, float width) {
    CtlTextNumber record{number, width};
    FrameSendMessage(frameId, CTLTEXTSELECTABLE_MSG_SET_NUMBER, reinterpret_cast<uintptr_t>(&record), 0);
}

// True only when a sorts strictly after b; rows with equal texts give false both ways round.
bool CtlTextSelectableCompare(FrameId a, FrameId b) {
    TArray<char16_t> ta{128}, tb{128};
    CtlTextSelectableGetText(a, &ta);
    CtlTextSelectableGetText(b, &tb);
    // Stands in for an array without characters, because TextCompareNumeric needs a terminated
    // text and asserts on null.
    const char16_t empty = 0;
    return TextCompareNumeric(ta.Count() ? ta.Ptr() : &empty, tb.Count() ? tb.Ptr() : &empty) > 0;
}
