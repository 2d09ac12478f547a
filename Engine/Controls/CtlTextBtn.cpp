// A text that acts as a button.
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrModel.h"

namespace {

// Turns presses of the left mouse button or of a click key into click notifications to the parent.
// Mouse and keyboard share one pressed bit, set on the way down and cleared on the way up; the
// style decides at which of the two the click goes out. Hovering swaps the text colour at paint
// time. A notification may end the frame, so the state is updated before it is sent. The text is
// measured and drawn from what m_text has decoded.
constexpr u32 STATE_PRESSED = 0x1;
constexpr u32 CURSOR_LINK = 1;

// Key down and key up both ask here; if their sets of keys differed, a press could stay set
// without its release.
bool IsClickKey(u32 key) {
    return key == KEY_ENTER || key == KEY_SPACE || key == KEY_NUMPAD_ENTER;
}

// Reads a message argument passed by pointer. The colours and also the flags come this way,
// whereas the plain label takes its flags by value.
u32 Word(uintptr_t wparam, const char* what) {
    ASSERTMSG(wparam, what);
    return *reinterpret_cast<const u32*>(wparam);
}

class CtlTextBtn final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        if (createParam)
            m_text.SetCoded(m_frameId, reinterpret_cast<const char16_t*>(createParam));
        FrameSetCursor(m_frameId, CURSOR_LINK);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    void OnDestroy() { CloseModels(); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    // Run before the models are replaced and at destruction, since the control owns the handles it
    // was given.
    void CloseModels() {
        for (HGrModel m : m_models)
            HandleClose(m);
        m_models.Clear();
    }
    // For changes that can alter the size; the colour messages invalidate the content alone.
    void Changed() {
        FrameInvalidateContent(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    bool Notify(u32 id, uintptr_t data, uintptr_t result = 0) {
        FrameNotifyParent(m_frameId, id, data, result);
        return FrameIsValid(m_frameId);
    }
    void Paint(const FramePaintedMsg& paint);

    u32 m_state = 0;
    CtlCodedText m_text;
    u32 m_color = 0xFF64BEEB;
    u32 m_hoverColor = 0xFF78D2FF;
    u32 m_flags = 256;
    TArray<HGrModel> m_models{64};
    u32 m_modelColor = 0xFFFFFFFFu;
};

void CtlTextBtn::Paint(const FramePaintedMsg& paint) {
    const char16_t* text = m_text.Decoded();
    if (!text || !(paint.layerMask & 0x40))
        return;
    const FrameId id = m_frameId;
    // Chosen anew at each paint, so the hover colour shows only because FRAME_MSG_MOUSE_FOCUS
    // invalidates the content.
    const u32 color = FrameHasMouseFocus(id) ? m_hoverColor : m_color;
    if (!FrameTestStyles(id, CTLTEXTBTN_STYLE_MODEL)) {
        FrameAddText(id, text, 0xFFFFFFFFu, paint.rect, FrameTextAlign::CENTER_V, FRAME_TEXT_STYLE_DEFAULT, m_flags,
                     color, nullptr, nullptr, 6);
        return;
    }
    // The handles of the last paint must go before FrameAddText adds new ones to the same array.
    CloseModels();
    FrameAddText(id, text, 0xFFFFFFFFu, paint.rect, FrameTextAlign::CENTER_V, FRAME_TEXT_STYLE_DEFAULT, m_flags,
                 color, nullptr, &m_models, 6);
    // The model colour is separate from the text colour passed above and has to be set on each new
    // set of models.
    for (HGrModel m : m_models)
        GrModelSetColor(m, m_modelColor);
}

CtlAnswer CtlTextBtn::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    const FrameId id = m_frameId;
    // Asked for each message, so a changed style bit counts from the next message on, even between
    // a press and its release.
    const bool onPress = FrameTestStyles(id, CTLTEXTBTN_STYLE_CLICK_ON_PRESS) != 0;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button != 0)
            return CTL_PASS;
        // Set before the click is sent. CTLTEXTBTN_MSG_CLICK tests the same bit, so a parent that
        // sends that message while handling this click causes no second one.
        m_state |= STATE_PRESSED;
        // Of the clicks sent here, this one alone carries a result: bit 0 of doubleClick, so 1 for
        // a double click and 0 otherwise.
        if (onPress && !Notify(CTLTEXTBTN_NOTIFY_CLICK, 0, mouse->doubleClick & 1))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_KEY_DOWN:
        if (!IsClickKey(reinterpret_cast<const FrameKeyMsg*>(wparam)->key))
            return CTL_PASS;
        m_state |= STATE_PRESSED;
        // The key is used up whatever the parent does, so the answer of Notify is not needed.
        if (onPress)
            Notify(CTLTEXTBTN_NOTIFY_CLICK, 0);
        return 0;
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button != 0)
            return CTL_PASS;
        // A button that clicked on the press still stops being pressed here.
        const bool click = (m_state & STATE_PRESSED) && mouse->over && !onPress;
        // Cleared after the click is worked out and before it is sent. Press inside and release
        // inside: the bit is set and over is true, so one click goes out. Press inside, drag out
        // and release: the move has already cleared the bit, so none does.
        m_state &= ~STATE_PRESSED;
        if (click && !Notify(CTLTEXTBTN_NOTIFY_CLICK, 0))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_KEY_UP: {
        if (!IsClickKey(reinterpret_cast<const FrameKeyMsg*>(wparam)->key))
            return CTL_PASS;
        // The pointer does not matter for keys. The pressed bit keeps a release from clicking when
        // the press was not seen here.
        const bool click = (m_state & STATE_PRESSED) && !onPress;
        m_state &= ~STATE_PRESSED;
        if (click && !Notify(CTLTEXTBTN_NOTIFY_CLICK, 0))
            return 0;
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        // While the left button is held the bit follows the pointer: leaving the text cancels the
        // press and coming back restores it.
        if (mouse->buttonState & 1)
            m_state = mouse->over ? m_state | STATE_PRESSED : m_state & ~STATE_PRESSED;
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_FOCUS:
        // Comes before the notification, after which the frame may no longer exist.
        FrameInvalidateContent(id);
        if (!Notify(CTLTEXTBTN_NOTIFY_HOVER, wparam ? 1 : 0))
            return 0;
        return CTL_PASS;
    case FRAME_MSG_FOCUS:
        FrameInvalidateContent(id);
        return CTL_PASS;
    case FRAME_MSG_MEASURE: {
        auto* measure = reinterpret_cast<FrameMsgMeasure*>(wparam);
        FrameVec2 size{0, 0};
        // With no decoded text the answer is 0 by 0; the text flags take part because they can
        // change the size.
        if (const char16_t* text = m_text.Decoded())
            size = CtlMeasureText(id, text, 0xFFFFFFFFu, FrameRect{0, 0, measure->maxWidth, measure->maxHeight}, 0,
                                  m_flags);
        measure->answer[0] = size.x;
        measure->answer[1] = size.y;
        return CTL_PASS;
    }
    case FRAME_MSG_TEXT_STYLE:
        Changed();
        return CTL_PASS;
    case FRAME_MSG_TEXT_DECODED: {
        const auto* decoded = reinterpret_cast<const FrameTextDecoded*>(wparam);
        if (m_text.OnDecoded(decoded->text)) {
            Changed();
            if (!Notify(CTLTEXTBTN_NOTIFY_DECODED, decoded->key))
                return 0;
        }
        return CTL_PASS;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        m_text.Redecode(id, reinterpret_cast<const u32*>(wparam)[1]);
        return CTL_PASS;
    case CTLTEXTBTN_MSG_CLICK:
        // A click by message leaves the pressed bit alone and goes out whatever the click style
        // is.
        if (!(m_state & STATE_PRESSED) && !Notify(CTLTEXTBTN_NOTIFY_CLICK, 0))
            return 0;
        return CTL_PASS;
    case CTLTEXTBTN_MSG_GET_COLOR:
        ASSERTMSG(wparam, "color");
        *reinterpret_cast<u32*>(wparam) = m_color;
        return CTL_PASS;
    case CTLTEXTBTN_MSG_GET_HOVER_COLOR:
        ASSERTMSG(wparam, "color");
        *reinterpret_cast<u32*>(wparam) = m_hoverColor;
        return CTL_PASS;
    case CTLTEXTBTN_MSG_GET_TEXT: {
        ASSERTMSG(wparam, "text");
        const auto* out = reinterpret_cast<const CtlTextBuffer*>(wparam);
        const char16_t* text = m_text.Decoded();
        // Before a text is decoded the caller gets an empty string, not an untouched buffer.
        StrCopy(out->buffer, text ? text : u"", out->capacity);
        return CTL_PASS;
    }
    case CTLTEXTBTN_MSG_GET_LENGTH: {
        ASSERTMSG(wparam, "textLen");
        const char16_t* text = m_text.Decoded();
        *reinterpret_cast<u32*>(wparam) = text ? StrLen(text) : 0;
        return CTL_PASS;
    }
    case CTLTEXTBTN_MSG_SET_COLOR:
        m_color = Word(wparam, "color");
        FrameInvalidateContent(id);
        return CTL_PASS;
    case CTLTEXTBTN_MSG_SET_FLAGS:
        m_flags = Word(wparam, "flags");
        Changed();
        return CTL_PASS;
    case CTLTEXTBTN_MSG_SET_HOVER_COLOR:
        m_hoverColor = Word(wparam, "color");
        FrameInvalidateContent(id);
        return CTL_PASS;
    case CTLTEXTBTN_MSG_SET_MODEL_COLOR:
        m_modelColor = Word(wparam, "color");
        // Recolours the kept models at once, without a repaint; with none kept, the value is used
        // by the next Paint that makes some.
        for (HGrModel m : m_models)
            GrModelSetColor(m, m_modelColor);
        return CTL_PASS;
    case CTLTEXTBTN_MSG_SET_TEXT:
        // wparam points to the string pointer, not to the string itself, so both levels are
        // checked.
        ASSERTMSG(wparam && *reinterpret_cast<const char16_t* const*>(wparam), "codedText");
        // The content and size are invalidated later, when the decoded text arrives.
        m_text.SetCoded(id, *reinterpret_cast<const char16_t* const*>(wparam));
        return CTL_PASS;
    case CTLTEXTBTN_MSG_SET_LITERAL: {
        ASSERTMSG(wparam, "param");
        const auto* literal = reinterpret_cast<const CtlTextLiteral*>(wparam);
        ASSERTMSG(literal->text, "text");
        m_text.SetLiteral(literal->text, literal->length);
        return CTL_PASS;
    }
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlTextBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlTextBtn>(hdr, wparam, lparam);
}

void CtlTextBtnGetText(FrameId frameId, char16_t* buffer, u32 capacity) {
    ASSERTMSG(buffer, "text");
    // The record can live on the stack because the message is answered before FrameSendMessage
    // returns.
    CtlTextBuffer record{buffer, capacity};
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_GET_TEXT, reinterpret_cast<uintptr_t>(&record), 0);
}

void CtlTextBtnSetFlags(FrameId frameId, u32 flags) {
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_SET_FLAGS, reinterpret_cast<uintptr_t>(&flags), 0);
}

void CtlTextBtnSetText(FrameId frameId, const char16_t* codedText) {
    ASSERTMSG(codedText, "codedText");
    // The address of the parameter supplies the extra level of pointer that the message expects.
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(&codedText), 0);
}

void CtlTextBtnSetLiteral(FrameId frameId, const char16_t* text, u32 length) {
    ASSERTMSG(text, "text");
    CtlTextLiteral record{text, length};
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_SET_LITERAL, reinterpret_cast<uintptr_t>(&record), 0);
}
