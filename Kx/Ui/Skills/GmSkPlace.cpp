// The skill placement dialog: the gained skill's card, the eight slots of the controlled
// character's skill bar and the equip and cancel buttons. A press on a slot chooses it (the skill
// is shown over it), equip sends the chosen slot; cancel and the close box send "none" through
// the close query, once. Its children's places come from one of two forms, for a skill the
// player owned already and for one new to the player.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 PLACE_EQUIP_STYLE = 0x24000, PLACE_CANCEL_STYLE = 0x20000, PLACE_TITLE_TEXT_STYLE = 8;
constexpr u32 PLACE_CARD_PANEL = 2;
constexpr u32 PLACE_NOTIFY_PRESSED = 6;
constexpr u32 PLACE_NONE = GM_SK_PLACE_NONE;
constexpr float PLACE_MARKER_GAP = 2;
// The slot icons' tooltips: above the icon's corner, a little inside it.
constexpr u32 PLACE_TIP_FLAGS = 12, PLACE_TIP_ANCHOR = 3;
constexpr FrameVec2 PLACE_TIP_OFFSET{-4, -4};
constexpr float PLACE_HOVER_GROWTH = 0.1f;

// Texts for a skill the player owned already and for one new to the player.
struct PlaceTexts {
    TextId learned, noRoom, equip, cancel;
};
constexpr PlaceTexts PLACE_OWNED{871, 872, 874, 875}, PLACE_NOT_OWNED{56176, 56177, 56175, 24};
constexpr TextId PLACE_TEXT_TITLE = 870, PLACE_TEXT_LATER = 873;

class CGmSkPlace final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        if (createParam) {
            const auto& param = *reinterpret_cast<const GmSkPlaceCreate*>(createParam);
            m_skill = param.skill;
            m_owned = param.owned != 0;
        } else {
            LOG_AT(1, "Skill placement: the dialog opened without a skill");
        }
        const PlaceTexts& texts = m_owned ? PLACE_OWNED : PLACE_NOT_OWNED;
        const u32 agent = GmProcs().charGetControlledAgent();
        FrameAddClass(m_frameId, CtlDefProc, 0);

        Text(GM_SK_PLACE_CHILD_TITLE, u"TxtTitle", PLACE_TEXT_TITLE);
        FrameSetTextStyle(Child(GM_SK_PLACE_CHILD_TITLE), PLACE_TITLE_TEXT_STYLE);
        Text(GM_SK_PLACE_CHILD_LEARNED, u"TxtLearned", texts.learned);
        const FrameId card = FrameCreate(m_frameId, 0, GM_SK_PLACE_CHILD_CARD, GmCtlSkCardProc, 0, u"SkillInfo");
        FrameAddClass(card, UiCtlPanelProc, PLACE_CARD_PANEL);
        FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_AGENT, agent, 0);
        FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, m_skill, 0);
        Text(GM_SK_PLACE_CHILD_NO_ROOM, u"TxtNoRoom", texts.noRoom);
        if (m_owned)
            Text(GM_SK_PLACE_CHILD_LATER, u"TxtLater", PLACE_TEXT_LATER);
        FrameCreate(m_frameId, PLACE_EQUIP_STYLE | FRAME_STYLE_DISABLED, GM_SK_PLACE_CHILD_EQUIP, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(texts.equip), u"BtnEquip");
        FrameCreate(m_frameId, PLACE_CANCEL_STYLE, GM_SK_PLACE_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(texts.cancel), u"BtnCancel");
        const FrameId border = FrameCreate(m_frameId, 0, GM_SK_PLACE_CHILD_BORDER, UiCtlPanelProc, 0, u"IconBorder");
        FrameSetMouseFlags(border, 0, ~0u);
        const FrameId marker =
            FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, GM_SK_PLACE_CHILD_MARKER, GmCtlSkImageProc, 0, nullptr);
        FrameSendMessage(marker, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
        for (u32 slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot) {
            const char16_t name[] = {u'S', u'k', u'i', u'l', u'l', u'I', u'c', u'o', u'n', (char16_t)(u'1' + slot), 0};
            FrameCreate(m_frameId, 0, GM_SK_PLACE_CHILD_SLOT_FIRST + slot, GmSkPlaceSlotProc, 0, name);
        }
        FrameSetForm(m_frameId, m_owned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
        GmSkPlaceRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_SKILL_BAR);
    }

    // Cancel, the close box and Escape: the skill goes into no slot.
    void OnCloseQuery(u32* veto) override {
        (void)veto;
        Answer(PLACE_NONE);
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_SK_PLACE_CHILD_EQUIP && n.notifyId == PLACE_NOTIFY_PRESSED) {
            if (m_chosen == PLACE_NONE)
                return;
            Answer(m_chosen);
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_SK_PLACE_CHILD_CANCEL && n.notifyId == PLACE_NOTIFY_PRESSED) {
            FrameClose(m_frameId);
        } else if (n.childId >= GM_SK_PLACE_CHILD_SLOT_FIRST &&
                   n.childId < GM_SK_PLACE_CHILD_SLOT_FIRST + GM_SK_PLACE_SLOTS && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            Choose(n.childId - GM_SK_PLACE_CHILD_SLOT_FIRST);
        }
    }

    // Each slot icon shows the skill of the controlled character's slot.
    void GmSkPlaceRefresh() {
        const u32 agent = GmProcs().charGetControlledAgent();
        for (u32 slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot) {
            u32 skill = 0, copy = 0;
            if (agent)
                GmProcs().charSkillBarGet(agent, slot, &skill, &copy);
            FrameSendMessage(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + slot), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void Text(u32 code, const char16_t* name, TextId text) {
        FrameCreate(m_frameId, 0, code, CtlTextProc, 0, name);
        CtlTextSetText(Child(code), TextEncodeId(text));
    }

    // The chosen slot is marked and the new skill shown just above it.
    void Choose(u32 slot) {
        if (slot == m_chosen)
            return;
        const FrameId icon = Child(GM_SK_PLACE_CHILD_SLOT_FIRST + slot);
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK, 1, 0);
        const FrameId marker = Child(GM_SK_PLACE_CHILD_MARKER);
        FrameVec2 at{}, size{}, parent{};
        u32 anchor = 0;
        FrameGetMetrics(icon, &at, &size, &parent, &anchor);
        FrameSetRect(marker, {at.x, at.y + size.y + PLACE_MARKER_GAP}, size);
        FrameShow(marker, true);
        if (m_chosen != PLACE_NONE)
            FrameSendMessage(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + m_chosen), GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK, 0,
                             0);
        FrameEnable(Child(GM_SK_PLACE_CHILD_EQUIP), true);
        m_chosen = slot;
    }

    // The answer goes out once: equip's slot, or none when the dialog closes otherwise.
    void Answer(u32 slot) {
        if (m_answered)
            return;
        m_answered = true;
        GmProcs().charSkillPlace(slot);
    }

    u32 m_skill = 0;
    bool m_owned = false;
    u32 m_chosen = PLACE_NONE;
    bool m_answered = false;
};

}  // namespace

i32 DlgSkillPlace(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_SKILL_BAR) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        if (words && lparam >= 1 && words[0] && words[0] == GmProcs().charGetControlledAgent())
            UiCtlInstanceGet<CGmSkPlace>(hdr)->GmSkPlaceRefresh();
        return 0;
    }
    return UiCtlInstanceProc<CGmSkPlace>(hdr, wparam, lparam);
}

i32 GmSkPlaceSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = GmCtlSkImageProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetTooltipPlacement(hdr.frameId, PLACE_TIP_FLAGS, PLACE_TIP_ANCHOR, PLACE_TIP_OFFSET);
            break;
        case FRAME_MSG_PAINTED:
            // The icon under the pointer is drawn a tenth larger on every side.
            if (wparam && FrameHasMouseFocus(hdr.frameId)) {
                FrameRect& r = reinterpret_cast<FramePaintedMsg*>(wparam)->rect;
                const float dx = (r.x1 - r.x0) * PLACE_HOVER_GROWTH, dy = (r.y1 - r.y0) * PLACE_HOVER_GROWTH;
                r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
            }
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            FrameSetZOrder(hdr.frameId, wparam ? 1 : 0);
            FrameInvalidateContent(hdr.frameId);
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
            if (wparam) {
                const TipSkillMsgCreate tip{(u32)wparam, 0, GM_TIP_SKILL_POWER_AGENT,
                                            GmProcs().charGetControlledAgent(), 0};
                FrameSetTooltip(hdr.frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
            } else {
                FrameClearTooltip(hdr.frameId);
            }
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
