// The upkeep icon's tooltip: the maintained skill's name, the name of the agent it lies on (a
// fixed text when the agent has no character view) and a fixed line, from the top down in the
// game's tip box.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmEffectFloater.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 TEXT_EMPTY = 1;
constexpr u32 LINE_STYLE = 0x300, LINE_PLACEMENT = 0x114, TIP_CLASS_FLAG = 0x20;

class GmUpkeepInfo final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const GmUpkeepInfoCreate& c = *reinterpret_cast<const GmUpkeepInfoCreate*>(createParam);
        const ConstSkill* skill = c.skillId < SKILLS ? GmProcs().skillRecord(c.skillId) : nullptr;
        Line(GM_UPKEEP_INFO_SKILL, TextEncodeId(skill ? skill->name : TEXT_EMPTY), GM_UPKEEP_INFO_SKILL_COLOR);
        const char16_t* name = GmProcs().avCharExists(c.targetAgent) ? GmProcs().charAgentGetName(c.targetAgent) : nullptr;
        Line(GM_UPKEEP_INFO_TARGET, name ? name : TextEncodeId(GM_UPKEEP_INFO_TEXT_NO_TARGET), GM_UPKEEP_INFO_COLOR);
        Line(GM_UPKEEP_INFO_NOTE, TextEncodeId(GM_UPKEEP_INFO_TEXT_NOTE), GM_UPKEEP_INFO_COLOR);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        for (u32 line = GM_UPKEEP_INFO_SKILL; line <= GM_UPKEEP_INFO_NOTE; ++line) {
            FrameMarginsParams params{};
            FramePlaceInMargins(FrameGetChild(m_frameId, line), LINE_PLACEMENT, &margins, &params);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        for (u32 line = GM_UPKEEP_INFO_SKILL; line <= GM_UPKEEP_INFO_NOTE; ++line) {
            FrameMarginsParams params{};
            FrameMeasureInMargins(FrameGetChild(m_frameId, line), LINE_PLACEMENT, &margins, &used, &params);
        }
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

private:
    void Line(u32 code, const char16_t* coded, u32 color) {
        const FrameId f = FrameCreate(m_frameId, LINE_STYLE, code, CtlTextProc, (uintptr_t)coded, nullptr);
        CtlTextSetColor(f, color);
        CtlSendMsg75(f, 0);
        FrameSetMouseFlags(f, 0, ~0u);
    }
};

}  // namespace

i32 GmUpkeepInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        // The tip box stands on a static text, whose create parameter is a text: the tooltip's
        // is its record.
        auto* base = (GetBaseParams*)wparam;
        *base->baseProc = UiCtlTipProc;
        *base->baseCreateParam = 0;
        *base->baseFlags |= TIP_CLASS_FLAG;
        return 0;
    }
    return UiCtlInstanceProc<GmUpkeepInfo>(hdr, wparam, lparam);
}
