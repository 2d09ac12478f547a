// A team agent's row (an extra agent of a party, such as a summoned minion or a pet): the
// agent's status bar and, while the agent has a pet record, its numbered pet commander button.
// With it the members' status bar (the game's status row, a little taller where pixels are
// large) and the commander button that pets and heroes share.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// CHILD_STYLE goes to both children of the row; for the bar, OnCreate adds it to the bits from
// PtTeamAgentBarStyle.
constexpr u32 CHILD_STYLE = 0x300;
constexpr u32 BAR_STYLE_BASE = 0x468000;
constexpr u32 TEXT_NUMBER = 4;
constexpr float BUTTON_SIZE = 20;
constexpr float BAR_PIXEL_EXTRA = 4;
constexpr u32 COMMANDER_BTN_CLASS = CTL_BTN_STYLE_CHECKBOX;
constexpr u32 IMAGE_FORMAT = 17, IMAGE_OP = 7, IMAGE_OP_ARG = 18;
// The faces are 20 by 20 cells cut from a 64 by 32 picture, while the highlight picture is a
// single 32 by 32 image.
constexpr Coord2u FACE_SIZE{20, 20}, FACE_ART_SIZE{64, 32}, HIGHLIGHT_SIZE{32, 32};
constexpr u32 HIGHLIGHT_LAYER = 2;
constexpr u32 CAPTION = 0xFFFFFFFF, CAPTION_LIT = 0xFFFFFF00, CAPTION_DISABLED = 0xFFA0A0A0;

// The commander buttons' faces and highlight, made when the class is first used.
HFrameImageList s_imageList = nullptr, s_highlightImageList = nullptr;

// The row keeps only the agent's id and its pet's number. Whether the commander is open is held
// elsewhere: the row asks for it by broadcast and mirrors the answer in the button's checked
// state.
class PtTeamAgent final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The create parameter is an array of words, and word 1 holds a pointer to the agent id.
        // Both must be non-null, and the id is copied into the row before either child is made.
        const uintptr_t* payload = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(payload, "msg.createParam");
        ASSERTMSG(payload[1], "uiMsg.teamAgent");
        m_agentId = *reinterpret_cast<const u32*>(payload[1]);
        // The bar is handed the address of m_agentId, so the id has to be set before this call.
        const FrameId bar = FrameCreate(m_frameId, PtTeamAgentBarStyle(m_frameId) | CHILD_STYLE, PT_TEAM_AGENT_CHILD_BAR,
                                        PtTeamAgentBarProc, (uintptr_t)&m_agentId, nullptr);
        // The bar starts in the row's present enabled state; later changes reach it through
        // FRAME_MSG_ENABLE.
        FrameEnable(bar, FrameIsEnabled(m_frameId));
        FrameCreate(m_frameId, CHILD_STYLE, PT_TEAM_AGENT_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr);
        // A pet can arrive after the row is made, so this message is registered whether or not
        // there is a pet now. The other pet messages wait until PtTeamAgentUpdatePet finds a pet.
        FrameRegisterBroadcast(m_frameId, UI_MSG_PET_ADD);
        // Passing false keeps the parent from being notified about a pet that was there before the
        // row.
        PtTeamAgentUpdatePet(false);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: PtEnableRow(m_frameId, PT_TEAM_AGENT_CHILD_BAR, wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.childId != PT_TEAM_AGENT_CHILD_COMMANDER)
                    return CTL_PASS;
                // A click only asks for the commander to open or close. The row hears the outcome
                // as an OPENED or CLOSED broadcast and then sets the button to match.
                if (n.notifyId == CTL_BTN_NOTIFY_CHECKED)
                    FrameBroadcastWords(UI_MSG_PET_COMMANDER_OPEN, {m_agentId});
                else if (n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    FrameBroadcastWords(UI_MSG_PET_COMMANDER_CLOSE, {m_agentId});
                // The button's other notifications end here too, without any action.
                return 0;
            }
            case FRAME_MSG_LAYOUT: Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
            case FRAME_MSG_MEASURE: Measure(hdr, *reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        const uintptr_t* w = nullptr;
        switch (hdr.msgId) {
            case UI_MSG_PET_ADD:
                // Broadcasts are not addressed to one row, so each case compares word 0 with its
                // own agent. PtWords comes first because it rejects a message too short to read.
                if ((w = PtWords(hdr.msgId, wparam, lparam, 1)) && w[0] == m_agentId)
                    PtTeamAgentUpdatePet(true);
                return 0;
            case UI_MSG_PET_QUERY_NUMBER:
                // The answer is written through the pointer in word 1. Rows of other agents leave
                // the asker's variable untouched, so at most the matching row's number lands
                // there.
                if ((w = PtWords(hdr.msgId, wparam, lparam, 2)) && w[0] == m_agentId && w[1])
                    *reinterpret_cast<u32*>(w[1]) = m_petNumber;
                return 0;
            case UI_MSG_PET_COMMANDER_CLOSED:
            case UI_MSG_PET_COMMANDER_OPENED:
                if ((w = PtWords(hdr.msgId, wparam, lparam, 1)) && w[0] == m_agentId)
                    PtCheckCommanderButton(m_frameId, hdr.msgId == UI_MSG_PET_COMMANDER_OPENED);
                return 0;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    // Shows the commander button while the agent has a pet record, numbered after the heroes.
    void PtTeamAgentUpdatePet(bool notify) {
        const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER);
        const bool pet = GmProcs().charPetExists(m_agentId);
        FrameShow(button, pet);
        // Layout and Measure leave out a hidden button, so a change of visibility changes the
        // bar's room as well.
        FrameInvalidateLayout(m_frameId);
        if (!pet)
            return;
        // The pet's number is its one-based place in the enumeration plus the hero count. An agent
        // met third in a party with 2 heroes gets 3 + 2 = 5.
        u32 index = 0, position = 0;
        for (u32 agent; (agent = GmProcs().charPetEnumAgent(&index)) != 0;) {
            ++position;
            if (agent == m_agentId)
                break;
        }
        m_petNumber = position + GmProcs().charHeroGetCount();
        FrameSendMessage(button, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, m_petNumber, 0), 0);
        // Whoever knows the commander's state writes it through this pointer during the broadcast.
        // With no answer it stays 0 and the button is unchecked.
        u32 open = 0;
        FrameBroadcastWords(UI_MSG_PET_COMMANDER_QUERY, {m_agentId, (uintptr_t)&open});
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, open != 0, 0);
        // These are registered after m_petNumber is set, so a number query cannot be answered with
        // the initial 0.
        for (u32 msg : {UI_MSG_PET_COMMANDER_CLOSED, UI_MSG_PET_COMMANDER_OPENED, UI_MSG_PET_QUERY_NUMBER})
            FrameRegisterBroadcast(m_frameId, msg);
        if (notify)
            FrameNotifyParent(m_frameId, PT_ROW_NOTIFY_GOT_PET, m_agentId, 0);
    }

    void Layout(const FrameMsgLayout& layout) {
        FrameRect margins = layout.frame;
        FrameMarginsParams params{};
        const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER);
        // The button is placed first and the same margins then go to the bar, which fills what is
        // left. A hidden button is skipped and takes no room.
        if (button && FrameIsShown(button))
            FramePlaceInMargins(button, PT_PLACE_LEFT_TOP, &margins, &params);
        if (const FrameId bar = Child(PT_TEAM_AGENT_CHILD_BAR)) {
            FrameMarginsParams barParams{};
            FramePlaceInMargins(bar, PT_PLACE_FILL, &margins, &barParams);
        }
    }

    void Measure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
        // The default answer seeds the used size, so it has to run before the children are
        // measured into it.
        FrameDefProc(hdr, reinterpret_cast<uintptr_t>(&measure), 0);
        FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{measure.answer[0], measure.answer[1]};
        const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER);
        // This is the same test and order as in Layout; if the two differed, the measured size
        // would not fit the placement.
        if (button && FrameIsShown(button)) {
            FrameMarginsParams params{};
            FrameMeasureInMargins(button, PT_PLACE_LEFT_TOP, &margins, &used, &params);
        }
        if (const FrameId bar = Child(PT_TEAM_AGENT_CHILD_BAR)) {
            FrameMarginsParams params{};
            FrameMeasureInMargins(bar, PT_PLACE_TOP_FILL, &margins, &used, &params);
        }
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

    u32 m_agentId = 0;
    // It stays 0 until a pet is first found, and is given out in answer to
    // UI_MSG_PET_QUERY_NUMBER.
    u32 m_petNumber = 0;
};

}  // namespace

// Three style bits of the row are carried over to the bar, two of them to other positions. A row
// with 0x1000 and 0x4000 gives 0x468000 | 0x1000 | 0x200000 = 0x669000.
u32 PtTeamAgentBarStyle(FrameId row) {
    u32 style = BAR_STYLE_BASE;
    if (FrameTestStyles(row, 0x1000))
        style |= 0x1000;
    if (FrameTestStyles(row, 0x2000))
        style |= 0x100000;
    if (FrameTestStyles(row, 0x4000))
        style |= 0x200000;
    return style;
}

i32 PtTeamAgentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtTeamAgent>(hdr, wparam, lparam);
}

// The bar is GmAgentStatusProc with one change, its height; other messages go to the default
// handling.
i32 PtTeamAgentBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = GmAgentStatusProc;
            return 0;
        case FRAME_MSG_MEASURE: {
            // The default handling has to fill in the height first, since the extra is added to
            // its answer.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            if (FrameGetPixelSize() > 1)
                measure.answer[1] += BAR_PIXEL_EXTRA;
            // Snapping comes after the addition so that the final height, extra included, lies on
            // a pixel boundary.
            measure.answer[1] = FrameSnapToPixel(measure.answer[1]);
            return answer;
        }
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

// The procedure keeps no state per button: it asks the button for its checked state at each paint,
// and the image lists are shared by all buttons of the class.
i32 PtAgentCommanderBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = CtlBtnProc;
            // The flags pointer is optional, unlike baseProc, which is written without a test.
            if (base->baseFlags)
                *base->baseFlags = COMMANDER_BTN_CLASS;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER: {
            // Registering twice without an unregister between would lose the open lists.
            // Unregistering sets both to null, so the class can be registered again.
            ASSERTMSG(!s_imageList, "!s_imageList");
            ASSERTMSG(!s_highlightImageList, "!s_highlightImageList");
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(PT_COMMANDER_BTN_ART, path);
            s_imageList =
                FrameImageListCreate(IMAGE_FORMAT, IMAGE_OP, IMAGE_OP_ARG, FACE_SIZE, FACE_ART_SIZE, path, 2);
            FilePathFromId(PT_COMMANDER_BTN_HIGHLIGHT_ART, path);
            s_highlightImageList = FrameImageListCreate(IMAGE_FORMAT, IMAGE_OP, IMAGE_OP_ARG, HIGHLIGHT_SIZE,
                                                        HIGHLIGHT_SIZE, path, 1);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            for (HFrameImageList* list : {&s_imageList, &s_highlightImageList}) {
                if (*list)
                    HandleClose(*list);
                *list = nullptr;
            }
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Other kinds of paint fall through to the default handling at the end.
            if (paint.kind != 0)
                break;
            u32 checked = 0;
            FrameSendMessage(hdr.frameId, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
            // Image 0 is the unchecked face and image 1 the checked one. A list that failed to
            // load is simply not drawn.
            if (s_imageList)
                FrameAddImage(hdr.frameId, paint.rect, s_imageList, checked ? 1 : 0, paint.value, nullptr);
            if (s_highlightImageList && FrameHasMouseFocus(hdr.frameId))
                FrameAddImage(hdr.frameId, paint.rect, s_highlightImageList, 0, HIGHLIGHT_LAYER, nullptr);
            return 0;
        }
        case CTL_BTN_MSG_DRAW_TEXT: {
            // The caption in the face shrunk by a unit at its right and bottom: grey when
            // disabled, yellow under the pointer.
            const auto& text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            // The bottom edge is y0, so it moves up by one: a rectangle 0, 0, 20, 20 becomes 0, 1,
            // 19, 20.
            const FrameRect r{text.rect.x0, text.rect.y0 + 1, text.rect.x1 - 1, text.rect.y1};
            // Disabled is tested first, so a disabled button stays grey even under the pointer.
            const u32 color = !FrameIsEnabled(hdr.frameId)      ? CAPTION_DISABLED
                              : FrameHasMouseFocus(hdr.frameId) ? CAPTION_LIT
                                                                : CAPTION;
            FrameAddText(hdr.frameId, text.text, text.length, r, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                         text.fontFlags, color, text.result, text.models, FRAME_LAYER_TEXT);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // The size is fixed and does not grow with the caption, whatever the pet's number.
            measure.answer[0] = measure.answer[1] = BUTTON_SIZE;
            return 0;
        }
        case FRAME_MSG_CLIENT_BORDER: return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
