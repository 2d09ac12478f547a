// The HUD's Target frame: the row of the target the player chose, on a background tinted by
// the character's name colour in a game map, with a small button that clears the choice.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Presents the manually chosen target as a status row over a tinted background, with a button to
// clear it. The frame keeps no target of its own: Refresh reads the current and manual targets
// from the world, at creation and on each target broadcast, and hands the result to the children.
// A click on the button sets the manual target to 0 and does not refresh anything itself; the
// frame changes when the target broadcast arrives. Layout insets the row and button inside the
// background.
constexpr u32 CHILD_ROW = 0, CHILD_BACKGROUND = 1, CHILD_CLEAR = 2;
constexpr u32 ROW_STYLE = GM_AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100, BACKGROUND_STYLE = 0x80, CLEAR_STYLE = 0x100;
constexpr u32 TYPE_CHARACTER = 219, MAP_OUTPOST = 0, MAP_TYPE_TEAMS = 0x20000, CATEGORY_TINTED = 3;
constexpr f32 FADE_FROM = 0.65f, FADE_SECONDS = 0.25f, CLEAR_SIZE = 16;
constexpr f32 INSET_X = 7, INSET_Y = 9;
constexpr u32 CLEAR_NORMAL = 0, CLEAR_HOVER = 1, CLEAR_PUSHED = 2;

// Shared by the clear buttons of this class: loaded when the class registers and closed when it
// unregisters.
HFrameImageList s_clearImageList = nullptr;

// The clear button: the engine's button drawn from three 16 x 16 faces.
i32 ClearButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // With the engine's button as base, messages passed on to FrameDefProc get its behaviour,
        // including the pushed state asked for below and the click notification.
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlBtnProc; return 0;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_clearImageList, "!s_imageList");
            s_clearImageList = GmHudArtImageList(GM_HUD_ART_CLEAR);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_clearImageList, "s_imageList");
            if (s_clearImageList)
                HandleClose(s_clearImageList);
            // Back to null, so the assert in a later class registration holds.
            s_clearImageList = nullptr;
            return 0;
        // Zero on the four sides leaves the face the whole measured square.
        case FRAME_MSG_CLIENT_BORDER: std::fill_n(reinterpret_cast<float*>(lparam), 4, 0.0f); return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = CLEAR_SIZE;
            return 0;
        }
        case FRAME_MSG_PAINTED: {
            const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            if (painted.layerMask & 1) {
                u32 pushed = 0;
                FrameSendMessage(hdr.frameId, CTL_BTN_MSG_GET_PUSHED, 0, (uintptr_t)&pushed);
                // Pushed wins over hover, since a button being pressed normally has the mouse over
                // it too.
                const u32 image = pushed ? CLEAR_PUSHED : FrameHasMouseFocus(hdr.frameId) ? CLEAR_HOVER : CLEAR_NORMAL;
                FrameAddImage(hdr.frameId, painted.rect, s_clearImageList, image, 0, nullptr);
            }
            // Leaving the switch instead of returning lets the base class see the paint message as
            // well.
            break;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The background's tint: in a game map, a character of a side (not neutral) whose map shows
// teams by colour or who is of category 3 gets its name colour at half alpha.
u32 Tint(u32 target) {
    GmWorld& world = GmWorldGet();
    // The validity test comes before the type is read. A result of 0 means no tint.
    if (world.MapKind() == MAP_OUTPOST || !world.AgentValid(target) || world.AgentType(target) != TYPE_CHARACTER)
        return 0;
    // With the MAP_TYPE_TEAMS bit set, only category 3 goes on to a tint; without the bit the
    // category is not looked at.
    if ((GmProcs().missionGetMapType() & MAP_TYPE_TEAMS) && world.AgentCategory(target) != CATEGORY_TINTED)
        return 0;
    if (TeamTokenIsNeutral(world.AgentTeamToken(target)))
        return 0;
    // The colour's own alpha is replaced: 0xFF3366CC becomes 0x803366CC.
    return (GmProcs().avCharGetNameColor(target, 0) & 0x00FFFFFF) | 0x80000000;
}

void Refresh(FrameId frame) {
    GmWorld& world = GmWorldGet();
    const u32 target = world.CurrentTarget(), manual = world.ManualTarget();
    const FrameId row = FrameGetChild(frame, CHILD_ROW);
    // The row is told the target even when it is about to be hidden, so it does not hold on to an
    // old agent.
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_AGENT, target, 0);
    // Both must be set: a current target of 5 with manual target 0 keeps the frame's children
    // hidden.
    const bool shown = target && manual;
    if (shown) {
        // Visibility is read before the loop below changes it. A row already on screen fades from
        // 0.65 to full in a quarter second to mark the change; one that was hidden appears at full
        // opacity.
        if (FrameIsShown(row))
            FrameFadeOpacity(row, FADE_FROM, 1.0f, FADE_SECONDS, 0);
        else
            FrameSetOpacity(row, 1.0f);
        FrameSendMessage(FrameGetChild(frame, CHILD_BACKGROUND), UI_CTL_TIP_MSG_SET_WORD, Tint(target), 0);
    }
    for (const u32 child : {CHILD_ROW, CHILD_BACKGROUND, CHILD_CLEAR})
        FrameShow(FrameGetChild(frame, child), shown);
}

void Layout(FrameId frame, const FrameMsgLayout& layout) {
    using namespace FrameMargin;
    FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
    if (!FrameRectIsValid(margins))
        return;
    FrameMarginsParams params{};
    // The background is placed in a copy, so filling it leaves the margins for the row and button
    // untouched.
    FrameRect whole = margins;
    FramePlaceInMargins(FrameGetChild(frame, CHILD_BACKGROUND), FILL_H | FILL_V, &whole, &params);
    FrameMarginsShrink(INSET_X, LEFT | RIGHT, &margins);
    FrameMarginsShrink(INSET_Y, BOTTOM | TOP, &margins);
    // The button goes first and takes its width off the right; the row fills what is left. In a
    // client area of 200 by 40 the inset box is 7 to 193 by 9 to 31, the button covers 177 to 193
    // and the row 7 to 177.
    FramePlaceInMargins(FrameGetChild(frame, CHILD_CLEAR), RIGHT | CENTER | CONSUME_H, &margins, &params);
    FramePlaceInMargins(FrameGetChild(frame, CHILD_ROW), FILL_H | FILL_V, &margins, &params);
}

}  // namespace

i32 GmAgentSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const FrameId frame = hdr.frameId;
            FrameSetMouseFlags(frame, 0, ~0u);
            FrameCreate(frame, ROW_STYLE, CHILD_ROW, GmAgentStatusProc, 0, nullptr);
            // The order values put the background behind the row and, on the next line, the button
            // in front of it.
            FrameSetZOrder(FrameCreate(frame, BACKGROUND_STYLE, CHILD_BACKGROUND, UiCtlTipProc, 0, nullptr), -1);
            FrameSetZOrder(FrameCreate(frame, CLEAR_STYLE, CHILD_CLEAR, ClearButtonProc, 0, nullptr), 1);
            // Refresh looks the children up by id, so they have to exist by now.
            Refresh(frame);
            FrameRegisterBroadcast(frame, UI_MSG_TARGET_CHANGED);
            break;
        }
        case UI_MSG_TARGET_CHANGED: Refresh(hdr.frameId); return 0;
        case FRAME_MSG_NOTIFY: {
            const auto& notify = *reinterpret_cast<const NotifyParams*>(wparam);
            // Other notifications, such as the row's own about being chosen, go on to the default
            // handling.
            if (notify.childId == CHILD_CLEAR && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                GmWorldGet().SelectManual(0);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            auto* border = reinterpret_cast<float*>(lparam);
            ASSERTMSG(border, "clientBorder");
            border[0] = 0, border[1] = 1, border[2] = 0, border[3] = 2;
            return 0;
        }
        case FRAME_MSG_LAYOUT: Layout(hdr.frameId, *reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.maxWidth;
            // The height is a fifth of the width, 40 for 200, unless less is available.
            measure.answer[1] = std::min(measure.maxHeight, 0.2f * measure.maxWidth);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
