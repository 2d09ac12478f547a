// The static label.
#include "Engine/Controls/CtlText.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrModel.h"

namespace {

// Shows one text inside a frame and answers the messages that read or change it. Setting a coded
// text only hands it to m_text; the label is invalidated when FRAME_MSG_TEXT_DECODED arrives,
// while a literal takes effect at once. Measuring and painting both start from the decoded text
// and turn the same style bits into layout options, so the size reported fits what is drawn. The
// free functions at the end wrap their arguments into messages, so they too pass through
// OnMessage.
constexpr u32 LAYER_TEXT = 0x40;
constexpr u32 ALL_MOUSE_FLAGS = 0xFFFFFFFFu;

// The style bits that become text layout options.
u32 AlignOf(u32 style) {
    // The tests are independent, so options add up and other bits drop out: style 0x184000 gives
    // CENTER_H | SINGLE_LINE, and its model bit 0x100000 has no effect here.
    u32 align = 0;
    if (style & CTLTEXT_STYLE_CENTER_H)
        align |= FrameTextAlign::CENTER_H;
    if (style & CTLTEXT_STYLE_RIGHT)
        align |= FrameTextAlign::RIGHT;
    if (style & CTLTEXT_STYLE_BOTTOM)
        align |= FrameTextAlign::BOTTOM;
    if (style & CTLTEXT_STYLE_CENTER_V)
        align |= FrameTextAlign::CENTER_V;
    if (style & CTLTEXT_STYLE_SINGLE_LINE)
        align |= FrameTextAlign::SINGLE_LINE;
    return align;
}

class CtlText final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        // Read once: Paint goes by this copy, so changing the style bit after creation does not
        // switch the way the text is drawn.
        m_keepModels = FrameTestStyles(m_frameId, CTLTEXT_STYLE_MODEL) != 0;
        if (createParam)
            m_text.SetCoded(m_frameId, reinterpret_cast<const char16_t*>(createParam));
        FrameSetMouseFlags(m_frameId, 0, ALL_MOUSE_FLAGS);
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
    // The control owns the handles in m_models. The array is emptied after closing, so a second
    // call closes nothing twice.
    void CloseModels() {
        for (HGrModel m : m_models)
            HandleClose(m);
        m_models.Clear();
    }
    void Paint(const FramePaintedMsg& paint);
    void Measure(FrameMsgMeasure& measure);
    // For changes that can alter the size of the text; a change of colour invalidates the layer
    // alone.
    void TextChanged() {
        FrameInvalidateLayers(m_frameId, LAYER_TEXT);
        FrameInvalidateSize(m_frameId);
    }

    CtlCodedText m_text;
    u32 m_color = 0;
    u32 m_flags = 0;
    bool m_keepModels = false;
    TArray<HGrModel> m_models{64};
    u32 m_modelColor = 0xFFFFFFFFu;
};

void CtlText::Paint(const FramePaintedMsg& paint) {
    const char16_t* text = m_text.Decoded();
    if (!(paint.layerMask & LAYER_TEXT) || !text || !*text)
        return;
    const u32 align = AlignOf(FrameTestStyles(m_frameId, 0xFFFFFFFFu));
    const FrameRect rect{0, 0, paint.rect.x1, paint.rect.y1};
    if (!m_keepModels) {
        FrameAddText(m_frameId, text, 0xFFFFFFFFu, rect, align, FRAME_TEXT_STYLE_DEFAULT, m_flags, m_color, nullptr,
                     nullptr, 6);
        return;
    }
    // FrameAddText puts the new handles into m_models, so those of the last paint are closed
    // first; otherwise old and new models would be held side by side.
    CloseModels();
    FrameAddText(m_frameId, text, 0xFFFFFFFFu, rect, align, FRAME_TEXT_STYLE_DEFAULT, m_flags, m_color, nullptr,
                 &m_models, 6);
    // The new models have not yet been given the colour of message 73, so it is applied again
    // after each paint.
    for (HGrModel m : m_models)
        GrModelSetColor(m, m_modelColor);
}

void CtlText::Measure(FrameMsgMeasure& measure) {
    const u32 style = FrameTestStyles(m_frameId, 0xFFFFFFFFu);
    const char16_t* text = m_text.Decoded();
    FrameVec2 size{0, 0};
    // Without text the width stays 0, and only a single-line label reserves the height of its
    // font.
    if (!text || !*text) {
        if (style & CTLTEXT_STYLE_SINGLE_LINE)
            size.y = FrameGetFontHeight(m_frameId);
    } else {
        size = CtlMeasureText(m_frameId, text, 0xFFFFFFFFu, FrameRect{0, 0, measure.maxWidth, measure.maxHeight},
                              AlignOf(style), m_flags);
    }
    measure.answer[0] = size.x;
    measure.answer[1] = size.y;
}

CtlAnswer CtlText::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // A local copy, so that the validity check after a notification reads no member of a control
    // that may be gone.
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return CTL_PASS;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateContent(id);
        FrameInvalidateSize(id);
        return CTL_PASS;
    case FRAME_MSG_TEXT_DECODED: {
        const auto* decoded = reinterpret_cast<const FrameTextDecoded*>(wparam);
        if (m_text.OnDecoded(decoded->text)) {
            // Invalidated before the parent hears of the text, because the control may not be
            // touched once the notification has ended it.
            TextChanged();
            FrameNotifyParent(id, CTLTEXT_NOTIFY_DECODED, decoded->key, 0);
            // The parent may destroy the label while handling the notification; 0 instead of
            // CTL_PASS then stops the message here.
            if (!FrameIsValid(id))
                return 0;
        }
        return CTL_PASS;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        m_text.Redecode(id, reinterpret_cast<const u32*>(wparam)[1]);
        return CTL_PASS;
    case CTLTEXT_MSG_GET_CODED:
        CtlCopyText(lparam, m_text.Coded(), "codedText");
        return CTL_PASS;
    case CTLTEXT_MSG_GET_COLOR:
        ASSERTMSG(lparam, "color");
        *reinterpret_cast<u32*>(lparam) = m_color;
        return CTL_PASS;
    case CTLTEXT_MSG_GET_DECODED:
        CtlCopyText(lparam, m_text.Decoded(), "decodedText");
        return CTL_PASS;
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        ASSERTMSG(FrameTestStyles(id, CTLTEXT_STYLE_MODEL), "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        ASSERTMSG(wparam, "color");
        const u32 color = *reinterpret_cast<const u32*>(wparam);
        // Kept models are recoloured in place, without a repaint. If there are none yet, the
        // colour waits for the next Paint.
        if (color != m_modelColor) {
            m_modelColor = color;
            for (HGrModel m : m_models)
                GrModelSetColor(m, color);
        }
        return CTL_PASS;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        ASSERTMSG(wparam, "color");
        const u32 color = *reinterpret_cast<const u32*>(wparam);
        // This colour goes into the text as it is drawn, so it needs a repaint, but the size stays
        // as it is.
        if (color != m_color) {
            m_color = color;
            FrameInvalidateLayers(id, LAYER_TEXT);
        }
        return CTL_PASS;
    }
    case CTLTEXT_MSG_SET_FLAGS:
        // The flags come by value in wparam, unlike the colours, which come by pointer.
        if ((u32)wparam != m_flags) {
            m_flags = (u32)wparam;
            TextChanged();
        }
        return CTL_PASS;
    case CTLTEXT_MSG_SET_TEXT:
        ASSERTMSG(wparam, "codedText");
        // Nothing is invalidated here; that happens in the FRAME_MSG_TEXT_DECODED case.
        m_text.SetCoded(id, reinterpret_cast<const char16_t*>(wparam));
        return CTL_PASS;
    case CTLTEXT_MSG_SET_LITERAL:
        ASSERTMSG(wparam, "text");
        m_text.SetLiteral(reinterpret_cast<const char16_t*>(wparam));
        // A literal takes no decoding step that would invalidate the label later, so it is done
        // now.
        TextChanged();
        return CTL_PASS;
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlText>(hdr, wparam, lparam);
}

void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERTMSG(decodedText, "decodedText");
    // Emptied first, so that the caller is not left with old text if the frame writes nothing.
    decodedText->Clear();
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_DECODED, 0, reinterpret_cast<uintptr_t>(decodedText));
}

void CtlTextSetColor(FrameId frameId, u32 color) {
    // The address of a parameter is enough, as the handler copies the colour before
    // FrameSendMessage returns.
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_COLOR, reinterpret_cast<uintptr_t>(&color), 0);
}

void CtlTextSetText(FrameId frameId, const char16_t* codedText) {
    ASSERTMSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(codedText), 0);
}

void CtlTextSetLiteral(FrameId frameId, const char16_t* text) {
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_LITERAL, reinterpret_cast<uintptr_t>(text), 0);
}
