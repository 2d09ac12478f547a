// The model text floater: a short text turned into a model once it is decoded, shown small and
// growing, then faded out over its agent along the model texts' curve. Until its text is
// decoded it has no model, shows nothing and goes only with its agent's floaters.
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"

namespace {

constexpr f32 GLYPH_BOX = 32;

class CAtModelText final : public CAtModelFloat {
public:
    using CAtModelFloat::CAtModelFloat;

    void Create(const uintptr_t* w) {
        m_agent = (u32)w[AT_FLOAT_AGENT];
        m_kind = (i32)(u32)w[AT_FLOAT_KIND];
        m_color = (u32)w[AT_FLOAT_COLOR];
        m_source = (u32)w[AT_FLOAT_SOURCE];
        m_textStyle = (u32)w[AT_FLOAT_TEXT_STYLE];
        m_number = 0;
        m_spline = AT_SPLINE_MODEL_TEXT;
        FrameSetTextStyle(m_frameId, m_textStyle);
        const auto* coded = reinterpret_cast<const char16_t*>(w[AT_FLOAT_TEXT]);
        m_coded = coded ? coded : u"";
        if (!m_coded.empty())
            FrameDecodeText(m_frameId, m_coded.c_str(), 0);
    }
    void Decoded(const char16_t* text) {
        // A null text takes back the decoded one.
        if (!text) {
            m_decoded.clear();
            return;
        }
        m_decoded = text;
        if (m_model || m_decoded.empty())
            return;
        const u32 length = (u32)m_decoded.size();
        FrameRect box{};
        TextLayoutResult measure{TextLayoutResult::WANT_RECT, &box, nullptr, nullptr, nullptr};
        const FrameRect room{0, 0, GLYPH_BOX * (f32)length, GLYPH_BOX};
        FrameMeasureText(m_frameId, m_decoded.c_str(), length, room, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &measure);
        const FrameRect built{0, 0, box.x1 - box.x0, box.y1 - box.y0};
        TArray<HGrModel> models;
        FrameLayoutText(m_frameId, m_decoded.c_str(), length, built, 0, FRAME_TEXT_STYLE_DEFAULT, 0, m_color, nullptr,
                        &models);
        // The first model is the text's; any others (text runs of other fonts) are let go.
        for (u32 i = 0; i < models.Count(); ++i) {
            if (i == 0)
                m_model = models[i];
            else
                HandleClose(models[i]);
        }
        if (!m_model)
            return;
        m_modelWidth = built.x1 - built.x0;
        m_modelHeight = built.y1 - built.y0;
        Start();
    }

private:
    u32 m_textStyle = 0;
    std::u16string m_coded, m_decoded;
};

}  // namespace

i32 AtModelTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtModelText* text = AtObject<CAtModelText>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            const auto* w = reinterpret_cast<const uintptr_t*>(*reinterpret_cast<const uintptr_t*>(wparam));
            ASSERTMSG(w, "msg.createParam");
            if (!AtAgentInRange(w[AT_FLOAT_AGENT], "model text")) {
                FrameShow(hdr.frameId, false);
                return 0;
            }
            text = new CAtModelText(hdr.frameId);
            *hdr.param = (uintptr_t)text;
            text->HideUntilPlaced();
            text->Create(w);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete text;
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!text)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_TEXT_DECODED:
            text->Decoded(reinterpret_cast<const FrameTextDecoded*>(wparam)->text);
            return 0;
        case FRAME_MSG_RENDER: text->Update(*reinterpret_cast<const f32*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: text->Measure(reinterpret_cast<const FrameMsgMeasure*>(wparam)->answer); return 0;
        case FRAME_MSG_PAINTED: text->Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam)); return 0;
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}
