// The deck builder skills panel's details mode: the eight slots of the agent's bar, each a skill
// image beside the skill's name and description, and the toggle between this mode and the list.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_STYLE = 0x300, TOGGLE_STYLES = 0x18000;
constexpr TextId TEXT_SLOT = 58889, TEXT_EMPTY_SLOT = 58888, TEXT_EMPTY_SLOT_KIND5 = 78940, TEXT_LITERAL = 8;
constexpr const char16_t* NAME_ON = u"<c=@Label>";
constexpr const char16_t* GREY_ON = u"<c=#B0B0B0>";
constexpr const char16_t* COLOUR_OFF = u"</c>";
constexpr u32 PREF_FLAG_CONCISE = 50, LINK_LIST = 1;
// The toggle's art: 64 x 16 images in a 64 x 64 sheet: unchecked, unchecked lit, checked,
// checked lit.
constexpr u32 TOGGLE_FORMAT = 19, TOGGLE_OP = 7, TOGGLE_OP_ARG = 26, TOGGLE_IMAGES = 4;
constexpr Coord2u TOGGLE_IMAGE{64, 16}, TOGGLE_SHEET{64, 64};
constexpr float TOGGLE_WIDTH = 64, TOGGLE_HEIGHT = 12, TOGGLE_DROP = 5;

// One list serves every toggle: GmDeckBuilderToggleProc creates it when the class registers, then
// closes and clears it when the class unregisters. The assertions there rely on it being null
// outside that span.
HFrameImageList s_toggleImages = nullptr;

// The page keeps only the agent; skills and texts are read afresh on each refresh and live in the
// child frames. A slot's image has the slot's number as its child code, its text
// GM_DECK_DETAILS_CHILD_TEXT_FIRST plus that number.
class CGmDeckBuilderDetails final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        for (u32 i = 0; i < GM_SK_BAR_SLOTS; ++i) {
            FrameCreate(m_frameId, CHILD_STYLE, i, GmCtlSkImageProc, 0, nullptr);
            FrameCreate(m_frameId, CHILD_STYLE, GM_DECK_DETAILS_CHILD_TEXT_FIRST + i, CtlTextMlProc, 0,
                        nullptr);
        }
        // The children must exist by now, since the refresh addresses them by code. m_agent is
        // still 0, so each row starts with the empty slot's text.
        GmDeckBuilderSkillDetailsRefresh();
        for (u32 msg :
             {UI_MSG_ATTRIB_CHANGED, UI_MSG_SKILL_BAR, UI_MSG_TITLE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        GmDeckBuilderSkillDetailsRefresh();
    }
    // A click on a row's link 1 switches the panel to the list.
    void OnNotify(const NotifyParams& n) override {
        const bool text = n.childId >= GM_DECK_DETAILS_CHILD_TEXT_FIRST &&
                          n.childId < GM_DECK_DETAILS_CHILD_TEXT_FIRST + GM_SK_BAR_SLOTS;
        // Only the preference is written here. The skills panel switches over when
        // UI_MSG_PREF_FLAG_CHANGED reaches it, and its toggle follows the same way.
        if (text && n.notifyId == CTLTEXTML_NOTIFY_LINK_CLICK && n.data == LINK_LIST)
            PrefSetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST, 1);
    }
    bool Follows(u32 agent) const { return agent == m_agent; }
    void GmDeckBuilderSkillDetailsRefresh() {
        for (u32 i = GM_SK_BAR_SLOTS; i-- > 0;) {
            // Without an agent skill stays 0, which GmDeckBuilderSlotText takes for an empty slot.
            u32 skill = 0, copy = 0;
            if (m_agent)
                GmProcs().charSkillBarGet(m_agent, i, &skill, &copy);
            const FrameId image = FrameGetChild(m_frameId, i);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, m_agent, 0);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            CtlTextMlSetText(FrameGetChild(m_frameId, GM_DECK_DETAILS_CHILD_TEXT_FIRST + i),
                             GmDeckBuilderSlotText(m_agent, skill));
        }
        // New texts may wrap to other heights, and the page's height is the sum of its rows, so it
        // has to be measured again.
        FrameInvalidateSize(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        Rows(layout.clientWidth, layout.clientHeight, true);
    }
    // Uses the same Rows as the layout, without placing, so that measured and placed heights
    // agree. The 1e6 is only a starting point for top and does not enter the sum returned.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = Rows(measure.maxWidth, 1e6f, false);
    }

private:
    // The rows from the top: an image of side 3F + 4 and the text beside it, F apart; the height
    // they take.
    float Rows(float width, float height, bool place) {
        // y grows upwards, so top starts at the height and falls. With a font height of 12 the
        // side is 40, the text starts at x = 43, and eight rows of short texts take 8 x 40 + 7 x
        // 12 = 404.
        const float font = FrameGetFontHeight(m_frameId), side = 3 * font + 4;
        float top = height, used = 0;
        for (u32 i = 0; i < GM_SK_BAR_SLOTS; ++i) {
            if (i) {
                top -= font;
                used += font;
            }
            const FrameId image = FrameGetChild(m_frameId, i),
                          text = FrameGetChild(m_frameId, GM_DECK_DETAILS_CHILD_TEXT_FIRST + i);
            const float textWidth = std::max(0.0f, width - side - font / 4);
            const FrameVec2 t = FrameMeasure(text, {textWidth, 0});
            // The taller of the two sets the row, and both hang from its top edge. With top 404,
            // side 40 and a text 60 high, the image goes to y = 364, the text to 344, and the next
            // row starts at 404 - 60 - 12 = 332.
            const float row = std::max(t.y, side);
            if (place) {
                FrameSetRect(image, {0, top - side}, {side, side});
                FrameSetRect(text, {side + font / 4, top - t.y}, {textWidth, t.y});
            }
            top -= row;
            used += row;
        }
        return used;
    }

    u32 m_agent = 0;
};

class CGmDeckBuilderToggle final : public UiCtlInstanceBase {
public:
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u) || !s_toggleImages)
            return;
        u32 checked = 0;
        FrameSendMessage(m_frameId, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        const bool lit = FrameHasMouseFocus(m_frameId) || FrameHasFocus(m_frameId);
        // Checked means the details mode, as the skills panel sets it. Checked and lit gives 2 + 1
        // = 3, the last image of the sheet.
        const u32 image = (checked ? 2 : 0) + (lit ? 1 : 0);
        // The art is 16 high and the frame 12: the image runs from y = -5 to 11, so it hangs 5
        // below the frame and ends 1 short of its top.
        const FrameRect r{0, -TOGGLE_DROP, (float)TOGGLE_IMAGE.x, TOGGLE_IMAGE.y - TOGGLE_DROP};
        FrameAddImage(m_frameId, r, s_toggleImages, image, 0, nullptr);
    }
    void OnClientBorder(float border[4]) override { std::fill(border, border + 4, 0.0f); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = TOGGLE_WIDTH;
        measure.answer[1] = TOGGLE_HEIGHT;
    }
};

}  // namespace

// Returns coded text: the name and description, or the empty slot's notice for skill 0, all inside
// the grey colour. A skill without a record gets text 1 as its name, and a missing description
// becomes text 1 too.
const char16_t* GmDeckBuilderSlotText(u32 agent, u32 skill) {
    const char16_t* text;
    if (skill) {
        const ConstSkill* s = GmSkRecord(skill);
        // The name's segment: the literal colour around the coded name.
        TextBuffer coded;
        TextAppendToBuffer(&coded, TEXT_LITERAL, TEXT_PARAM_LITERAL1, NAME_ON, 0u);
        TextAppendIdToBuffer(&coded, s ? s->name : 1);
        TextAppendToBuffer(&coded, TEXT_LITERAL, TEXT_PARAM_LITERAL1, COLOUR_OFF, 0u);
        // With an agent the description is taken at its attribute level for the skill; without one
        // it gives the range.
        const char16_t* d = agent ? GmSkGetDescriptionAtLevel(skill, GmSkGetSkillAttributeLevel(skill, agent))
                                  : GmSkGetDescriptionRange(skill);
        const std::u16string description = d ? d : TextEncodeId(1);
        text = TextEncode(TEXT_SLOT, TEXT_PARAM_SEGMENT1, coded.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                          description.c_str(), 0u);
    } else {
        text = TextEncodeId(GmProcs().missionIsMapKind5() ? TEXT_EMPTY_SLOT_KIND5 : TEXT_EMPTY_SLOT);
    }
    const std::u16string body = text;
    TextBuffer out;
    TextAppendToBuffer(&out, TEXT_LITERAL, TEXT_PARAM_LITERAL1, GREY_ON, 0u);
    TextAppendCodedToBuffer(&out, body.c_str());
    TextAppendToBuffer(&out, TEXT_LITERAL, TEXT_PARAM_LITERAL1, COLOUR_OFF, 0u);
    return TextConcat(u"", out.Ptr());
}

i32 GmDeckBuilderSkillDetailsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // wparam points to a payload only for some of the broadcasts; for
    // GM_DECK_BUILDER_MSG_SET_AGENT it is the agent id itself, so words may be read only where a
    // case knows its payload.
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case GM_DECK_BUILDER_MSG_SET_AGENT:
            UiCtlInstanceGet<CGmDeckBuilderDetails>(hdr)->SetAgent((u32)wparam);
            return 0;
        case UI_MSG_ATTRIB_CHANGED:
        case UI_MSG_SKILL_BAR: {
            CGmDeckBuilderDetails* page = UiCtlInstanceGet<CGmDeckBuilderDetails>(hdr);
            // lparam counts the payload's words, so it is tested before words[0], the agent, is
            // read. Changes to other agents leave the rows alone.
            if (words && lparam >= 1 && page->Follows((u32)words[0]))
                page->GmDeckBuilderSkillDetailsRefresh();
            return 0;
        }
        case UI_MSG_TITLE_CHANGED:
            UiCtlInstanceGet<CGmDeckBuilderDetails>(hdr)->GmDeckBuilderSkillDetailsRefresh();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (words && words[0] == PREF_FLAG_CONCISE)
                UiCtlInstanceGet<CGmDeckBuilderDetails>(hdr)->GmDeckBuilderSkillDetailsRefresh();
            return 0;
        default:
            return UiCtlInstanceProc<CGmDeckBuilderDetails>(hdr, wparam, lparam);
    }
}

i32 GmDeckBuilderToggleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The base is the ordinary button, and the styles are added with an or so that those
            // already set remain.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= TOGGLE_STYLES;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERTMSG(!s_toggleImages, "!s_imageList");
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(GM_DECK_TOGGLE_ART, path);
            s_toggleImages = FrameImageListCreate(TOGGLE_FORMAT, TOGGLE_OP, TOGGLE_OP_ARG, TOGGLE_IMAGE,
                                                  TOGGLE_SHEET, path, TOGGLE_IMAGES);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_toggleImages, "s_imageList");
            HandleClose(s_toggleImages);
            s_toggleImages = nullptr;
            return 0;
        case FRAME_MSG_PAINT:
            // The toggle draws its face itself.
            if (reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0)
                return 0;
            break;
        default:
            break;
    }
    return UiCtlInstanceProc<CGmDeckBuilderToggle>(hdr, wparam, lparam);
}
