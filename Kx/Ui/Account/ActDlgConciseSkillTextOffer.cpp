// The concise skill text offer: one skill's description in its concise and its full form, each
// with a button that keeps that form for every skill description from now on. Either choice
// ends the offer for good.
#include "Kx/Ui/Account/ActSkillOffer.h"

#include <algorithm>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_ADDED = 0x30;  // modal pop-up
constexpr u32 STYLE_BUTTON = 0x20300;
constexpr u32 TEXT_CONCISE_BUTTON = 81865, TEXT_FULL_BUTTON = 81866, TEXT_QUESTION = 81867, TEXT_CONCISE = 81868,
              TEXT_FULL = 81869;
// UNBOUNDED stands in for no limit when a child is measured, so that its natural size comes back.
constexpr float MIN_WIDTH = 400, UNBOUNDED = 100000;

// Top to bottom, with the line heights above each child after the first.
struct Row {
    u32 child;
    u32 linesAbove;
};
// The order is the order on screen, and the gaps add up to 2 + 1 + 2 + 1 = 6 lines. OnMeasure
// reserves that same 6, so a change to a gap here needs the factor there changed with it.
constexpr Row ROWS[] = {
    {ACT_SKILL_OFFER_CHILD_QUESTION, 0}, {ACT_SKILL_OFFER_CHILD_FULL, 2},         {ACT_SKILL_OFFER_CHILD_KEEP_FULL, 1},
    {ACT_SKILL_OFFER_CHILD_CONCISE, 2},  {ACT_SKILL_OFFER_CHILD_KEEP_CONCISE, 1},
};

// The skill's name and one form of its description as the text's two parameters.
const char16_t* Description(u32 textId, const char16_t* name, bool concise) {
    // A null description still gives a usable text: the second parameter is then an empty literal
    // in place of an encoded segment, and the name shows alone.
    const char16_t* description = UiModules().skillDescription(ACT_SKILL_OFFER_SKILL, concise);
    if (!description)
        return TextEncode(textId, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_LITERAL1 + 1, u"", 0u);
    return TextEncode(textId, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, description, 0u);
}

// OnCreate builds two buttons and three texts, OnMeasure asks for the room they need, OnLayout
// stacks them by ROWS, and a click on either button stores the choice, tells the parent and closes
// the frame.
class ActDlgConciseSkillTextOffer final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const ConstSkill* skill = ConstSkillGet(ACT_SKILL_OFFER_SKILL);
        const char16_t* name = TextEncodeId(skill->name);
        FrameCreate(m_frameId, STYLE_BUTTON, ACT_SKILL_OFFER_CHILD_KEEP_CONCISE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_CONCISE_BUTTON), nullptr);
        FrameCreate(m_frameId, STYLE_BUTTON, ACT_SKILL_OFFER_CHILD_KEEP_FULL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_FULL_BUTTON), nullptr);
        FrameCreate(m_frameId, 0, ACT_SKILL_OFFER_CHILD_QUESTION, CtlTextMlProc, (uintptr_t)TextEncodeId(TEXT_QUESTION),
                    nullptr);
        FrameCreate(m_frameId, 0, ACT_SKILL_OFFER_CHILD_CONCISE, CtlTextMlProc,
                    (uintptr_t)Description(TEXT_CONCISE, name, true), nullptr);
        FrameCreate(m_frameId, 0, ACT_SKILL_OFFER_CHILD_FULL, CtlTextMlProc,
                    (uintptr_t)Description(TEXT_FULL, name, false), nullptr);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED ||
            (n.childId != ACT_SKILL_OFFER_CHILD_KEEP_CONCISE && n.childId != ACT_SKILL_OFFER_CHILD_KEEP_FULL))
            return CTL_PASS;
        const bool concise = n.childId == ACT_SKILL_OFFER_CHILD_KEEP_CONCISE;
        // Both flags are stored before the parent hears of the choice, so a handler that reads
        // them finds the new values.
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, concise ? 1 : 0);
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_OFFER, 0);
        // The parent's handler may destroy this frame, and this object goes with it. The id is
        // therefore copied to a local first, and nothing after the notification touches a member.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, concise ? ACT_SKILL_OFFER_NOTIFY_CONCISE : ACT_SKILL_OFFER_NOTIFY_FULL, 0, 0);
        if (FrameIsValid(self))
            FrameDestroy(self);
        return 1;
    }

    // The stack is filled from the upper edge down, since y grows upwards. With a frame top of
    // 500, a line height of 16 and a question 40 tall, the question sits at 460 and the full text
    // begins 2 lines lower, at 428.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0, line = FrameGetFontHeight(m_frameId);
        float top = f.y1;
        for (const Row& row : ROWS) {
            const FrameId child = FrameGetChild(m_frameId, row.child);
            if (!child)
                continue;
            // The gap is taken off after the child is found, so an absent child leaves no hole in
            // the stack.
            top -= line * (float)row.linesAbove;
            const FrameVec2 size = FrameMeasure(child, {width, UNBOUNDED});
            // Buttons keep their own measured width and texts take the full width. The test relies
            // on both button ids being numbered no higher than ACT_SKILL_OFFER_CHILD_KEEP_FULL and
            // the text ids above it.
            const bool button = row.child <= ACT_SKILL_OFFER_CHILD_KEEP_FULL;
            top -= size.y;
            FrameSetRect(child, {f.x0, top}, {button ? size.x : width, size.y});
        }
        return 1;
    }

    // The buttons' width, at least 400, widened to the widest child at that width.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        // Buttons measuring 320 and 450 give a width of 450, while 320 and 380 leave it at 400.
        float width = MIN_WIDTH;
        for (u32 child : {ACT_SKILL_OFFER_CHILD_KEEP_CONCISE, ACT_SKILL_OFFER_CHILD_KEEP_FULL})
            if (const FrameId button = FrameGetChild(m_frameId, child))
                width = std::max(width, FrameMeasure(button, {UNBOUNDED, UNBOUNDED}).x);
        float widest = width, height = 6 * FrameGetFontHeight(m_frameId);
        for (const Row& row : ROWS)
            if (const FrameId child = FrameGetChild(m_frameId, row.child)) {
                // The texts wrap at the width found above, so their heights are right for that
                // width. A child that still comes out wider raises the answered width but not the
                // width used for measuring.
                const FrameVec2 size = FrameMeasure(child, {width, UNBOUNDED});
                widest = std::max(widest, size.x);
                height += size.y;
            }
        measure.answer[0] = widest;
        measure.answer[1] = height;
        return 1;
    }
};

}  // namespace

i32 ActDlgConciseSkillTextOfferProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The style bits are added before the instance template sees the message, and or-ed in so that
    // bits already set survive.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= STYLE_ADDED;
    // The answer is kept because the class is added after the template has handled the creation
    // message, and the caller must still get the template's result.
    const i32 answer = CtlInstanceProc<ActDlgConciseSkillTextOffer>(hdr, wparam, lparam);
    // The game dialog's class goes on once the frame stands.
    if (hdr.msgId == FRAME_MSG_CREATED)
        FrameAddClass(hdr.frameId, UiModules().gameDialogProc, 0);
    return answer;
}
