// The attribute tooltip: over a row's level, its points and what they make the attribute; over
// the lower or raise button, what the step gives back or costs and from which level to which,
// with why the step is refused when it is; over the name, the attribute's description. It
// follows the agent's unspent points and the attribute's changes while it shows.
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TEXT_STYLE = 0x280;
constexpr TextId TEXT_BREAK = 2, TEXT_LEVEL_EQUAL = 707, TEXT_LEVEL_MOVED = 708, TEXT_DEC = 709,
                 TEXT_DEC_REFUSED = 710, TEXT_INC = 711, TEXT_INC_SHORT = 712;
constexpr u32 TEXT_RESERVE = 256;

// The copied create record is the only state kept; a refresh rebuilds the whole text from it and
// from the agent's current values.
class GmTipCharAttrib final : public UiCtlInstanceBase {
public:
    // The record is copied, so later refreshes do not depend on the caller's pointer. The
    // attribute is checked before it is used to look up names and values.
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "data.createParam");
        m_create = *reinterpret_cast<const AttribCreate*>(createParam);
        ASSERTMSG(m_create.attribute < ATTRIB_COUNT, "m_attrib < (unsigned)CHAR_ATTRIBS");
        const FrameId text =
            FrameCreate(m_frameId, TEXT_STYLE, GM_TIP_CHAR_ATTRIB_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        // The refresh writes into the text child, so it has to come after that child's creation;
        // it gives the tip its first text before a broadcast arrives.
        GmTipCharAttribRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_POINTS);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_CHANGED);
    }
    // A limit of zero or less counts as no limit and gives the tip's own maximum width; a larger
    // limit is cut to that maximum and a smaller one kept. The answer is what the text measures at
    // that width, so a short text can make a narrower tip.
    void OnMeasure(FrameMsgMeasure& measure) override {
        float width = measure.maxWidth;
        if (width <= 0 || width > GM_TIP_CHAR_ATTRIB_MAX_WIDTH)
            width = GM_TIP_CHAR_ATTRIB_MAX_WIDTH;
        const FrameVec2 size =
            FrameMeasure(FrameGetChild(m_frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), {width, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }

    void GmTipCharAttribRefresh() {
        const GmCharAttrib a = AttribGet(m_create.agent, m_create.attribute);
        const std::u16string name = TextEncodeId(ConstAttribGetNameText(m_create.attribute));
        TextBuffer buffer;
        buffer.Reserve(TEXT_RESERVE);
        bool any = false;
        // Separates the blocks: the first call only sets the flag, each later one adds two breaks.
        // With the level and raise styles both set, the breaks come once, between the two blocks.
        const auto section = [&] {
            if (any) {
                TextAppendIdToBuffer(&buffer, TEXT_BREAK);
                TextAppendIdToBuffer(&buffer, TEXT_BREAK);
            }
            any = true;
        };
        // The full mask reads all the style bits at once. The three blocks are tested
        // independently, so several can show together, in the order level, lower, raise.
        const u32 style = FrameTestStyles(m_frameId, ~0u);
        if (style & GM_TIP_CHAR_ATTRIB_STYLE_LEVEL) {
            section();
            // A level below zero shows as 0: -2 cast straight to unsigned would read 4294967294.
            // The comparison below uses the clamped value, so a base of 0 with a level of -1 takes
            // the equal text.
            const u32 level = a.level > 0 ? (u32)a.level : 0;
            // The arguments run in pairs of tag and value, closed by 0u; a new value needs its own
            // tag and must stand before that end mark.
            TextAppendToBuffer(&buffer, level == a.base ? TEXT_LEVEL_EQUAL : TEXT_LEVEL_MOVED,
                               TEXT_PARAM_NUM1, a.base, TEXT_PARAM_NUM1 + 1, level, TEXT_PARAM_SEGMENT1,
                               name.c_str(), 0u);
        }
        if (style & GM_TIP_CHAR_ATTRIB_STYLE_DEC) {
            section();
            // At base 5 the step reads 5 to 4. At base 0 the target stays 0, since the unsigned
            // subtraction would wrap.
            TextAppendToBuffer(&buffer, TEXT_DEC, TEXT_PARAM_NUM1, a.pointsBack, TEXT_PARAM_NUM1 + 1, a.base,
                               TEXT_PARAM_NUM1 + 2, a.base ? a.base - 1 : 0u, TEXT_PARAM_SEGMENT1,
                               name.c_str(), 0u);
            // The refusal is added only when both conditions fail: the player is outside an
            // outpost and the game flag is not set.
            if (!AttribInOutpost() && !GmProcs().missionGetGameFlag())
                TextAppendIdToBuffer(&buffer, TEXT_DEC_REFUSED);
        }
        if (style & GM_TIP_CHAR_ATTRIB_STYLE_INC) {
            section();
            // GM_CHAR_ATTRIB_TOP is a marker in place of a price. It becomes a cost of 0, which
            // also keeps the shortage text below from showing.
            const u32 cost = a.pointsNext != GM_CHAR_ATTRIB_TOP ? a.pointsNext : 0;
            TextAppendToBuffer(&buffer, TEXT_INC, TEXT_PARAM_NUM1, cost, TEXT_PARAM_NUM1 + 1, a.base,
                               TEXT_PARAM_NUM1 + 2, a.base + 1, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
            // The available points can be negative and then count as none: for a cost of 7, 3
            // points leave 4 missing and -2 points leave 7.
            const i32 avail = GmProcs().charAttribPointsAvail(m_create.agent);
            const u32 unspent = avail > 0 ? (u32)avail : 0;
            // This test also guards the unsigned subtraction inside it, which could wrap if it
            // were done unconditionally.
            if (unspent < cost)
                TextAppendToBuffer(&buffer, TEXT_INC_SHORT, TEXT_PARAM_SEGMENT1, name.c_str(),
                                   TEXT_PARAM_NUM1, cost - unspent, 0u);
        }
        if (!(style & (GM_TIP_CHAR_ATTRIB_STYLE_LEVEL | GM_TIP_CHAR_ATTRIB_STYLE_DEC |
                       GM_TIP_CHAR_ATTRIB_STYLE_INC))) {
            // The name is already coded text, so it is appended as it stands; the break and the
            // description are still ids.
            TextAppendCodedToBuffer(&buffer, name.c_str());
            TextAppendIdToBuffer(&buffer, TEXT_BREAK);
            TextAppendIdToBuffer(&buffer, ConstAttribGetDescText(m_create.attribute));
        }
        CtlTextMlSetText(FrameGetChild(m_frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), buffer.Ptr());
        // A new text can need another size, so the tip has to be measured again after each
        // rewrite.
        FrameInvalidateSize(m_frameId);
    }
    // Unspent points belong to the agent as a whole and can alter the shortage text of any
    // attribute, so only the agent is compared here.
    bool FollowsAgent(u32 agent) const { return agent == m_create.agent; }
    bool Follows(u32 agent, u32 attribute) const {
        return agent == m_create.agent && attribute == m_create.attribute;
    }

private:
    AttribCreate m_create{};
};

}  // namespace

i32 GmTipCharAttribProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The tip box stands on a static text, whose create parameter is a text: the
            // tooltip's is its record.
            auto* base = (GetBaseParams*)wparam;
            *base->baseProc = UiCtlTipProc;
            *base->baseCreateParam = 0;
            return 0;
        }
        case UI_MSG_ATTRIB_POINTS:
            // A null answer means the words asked for are not there, and the message is dropped
            // without a refresh.
            if (const uintptr_t* words = AttribWords(wparam, lparam, 1)) {
                GmTipCharAttrib* tip = UiCtlInstanceGet<GmTipCharAttrib>(hdr);
                if (tip->FollowsAgent((u32)words[0]))
                    tip->GmTipCharAttribRefresh();
            }
            return 0;
        case UI_MSG_ATTRIB_CHANGED: {
            u32 agent = 0, attribute = 0;
            GmTipCharAttrib* tip = UiCtlInstanceGet<GmTipCharAttrib>(hdr);
            // The order matters: agent and attribute are compared only once they have been filled
            // in, so their initial zeros are not taken for a real change.
            if (AttribChangedOf(wparam, lparam, &agent, &attribute) && tip->Follows(agent, attribute))
                tip->GmTipCharAttribRefresh();
            return 0;
        }
        default:
            return UiCtlInstanceProc<GmTipCharAttrib>(hdr, wparam, lparam);
    }
}
