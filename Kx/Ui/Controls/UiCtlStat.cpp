/*
 * Builds a stat line from two child texts, a name and a value, and provides the value, plus button
 * and caption classes. On creation the line makes both children; later set messages find them by
 * child id and pass the coded text on, numbers being encoded first. Measuring and layout dock the
 * children with the same flags in the same order, value first, so the name gets the width the
 * value leaves. The value stacks two more classes on itself, the game's panel and a small one that
 * adjusts the panel's border.
 */
#include "Kx/Ui/Controls/UiCtlStat.h"

#include <algorithm>
#include <cstdlib>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"

namespace {

constexpr u32 NAME_STYLE = 0x80300, VALUE_STYLE = 0x300;
constexpr u32 VALUE_STYLES_ADDED = 0xA4000;
constexpr u32 VALUE_TEXT_FLAGS = 64;
constexpr float STAT_BORDER[4] = {0, 2, 0, 2};
constexpr float VALUE_BOTTOM_LOWERED = 2;
constexpr float NAME_GAP = 5;
// The value at the right, the name at the left, both centred on the height.
constexpr u32 DOCK_VALUE = FrameMargin::CONSUME_H | FrameMargin::RIGHT | FrameMargin::CENTER;
constexpr u32 DOCK_NAME = FrameMargin::CONSUME_H | FrameMargin::LEFT | FrameMargin::CENTER;

constexpr u32 PLUS_CAPTION_TEXT = 8;
constexpr float PLUS_EXTRA_WIDTH = 16;
constexpr u32 CAPTION_TEXT_STYLE = 3;

void StatCreate(FrameId stat) {
    // Creation may give no frame, and the setup is then skipped. The other methods look each child
    // up again and pass over a missing one.
    if (const FrameId name = FrameCreate(stat, NAME_STYLE, UI_CTL_STAT_CHILD_NAME, CtlTextProc, 0, nullptr)) {
        CtlTextSetColor(name, UI_CTL_STAT_NAME_COLOR);
        FrameSetMouseFlags(name, 0, ~0u);
    }
    // The value gets no colour here, as UiCtlStatValueProc sets its own while it is being created.
    if (const FrameId value = FrameCreate(stat, VALUE_STYLE, UI_CTL_STAT_CHILD_VALUE, UiCtlStatValueProc, 0, nullptr))
        FrameSetMouseFlags(value, 0, ~0u);
}

void StatSetText(FrameId stat, u32 childId, uintptr_t codedText, const char* what) {
    // The message text names the argument that was null, so one helper serves both the name and
    // the value.
    ASSERTMSG(codedText, what);
    if (const FrameId child = FrameGetChild(stat, childId))
        CtlTextSetText(child, reinterpret_cast<const char16_t*>(codedText));
}

void StatLayout(FrameId stat, const FrameMsgLayout& layout) {
    FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
    // The order matters: both calls share the rectangle m, and the value must take its part at the
    // right before the name is placed in the rest. The dock parameters start empty for each child.
    for (const auto& [childId, dock] : {std::pair{UI_CTL_STAT_CHILD_VALUE, DOCK_VALUE}, {UI_CTL_STAT_CHILD_NAME, DOCK_NAME}})
        if (const FrameId child = FrameGetChild(stat, childId)) {
            FrameMarginsParams p{};
            FramePlaceInMargins(child, dock, &m, &p);
        }
}

void StatMeasure(FrameId stat, FrameMsgMeasure& measure) {
    // Goes through the same docking as StatLayout, but within the largest size offered, and
    // collects the space used in occupied.
    FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
    FrameVec2 occupied{0, 0};
    if (const FrameId value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE)) {
        FrameMarginsParams p{};
        FrameMeasureInMargins(value, DOCK_VALUE, &m, &occupied, &p);
    }
    // Counted between the two children, so the measured width holds 5 units of separation beyond
    // what the texts need.
    FrameMarginsInset(NAME_GAP, FrameMargin::RIGHT, &m, &occupied);
    if (const FrameId name = FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME)) {
        FrameMarginsParams p{};
        FrameMeasureInMargins(name, DOCK_NAME, &m, &occupied, &p);
    }
    measure.answer[0] = occupied.x;
    measure.answer[1] = occupied.y;
}

// Stands on the value's panel class: the panel answers the client border with its own margins,
// and this lowers the bottom one.
i32 StatValueBorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId != FRAME_MSG_CLIENT_BORDER)
        return FrameDefProc(hdr, wparam, lparam);
    // The classes below must answer first, because the border they write is what gets changed.
    // Index 1 is the bottom: a margin of 6 would become 4.
    const i32 answer = FrameDefProc(hdr, wparam, lparam);
    reinterpret_cast<float*>(lparam)[1] -= VALUE_BOTTOM_LOWERED;
    return answer;
}

}  // namespace

const char16_t* UiCtlStatNumberText(i32 number) {
    // The magnitude is taken in unsigned arithmetic, where the lowest i32 does not overflow: -5
    // gives 5, and -2147483648 gives 2147483648.
    if (number < 0)
        return TextEncode(UI_CTL_STAT_TEXT_NEGATIVE, TEXT_PARAM_NUM1, (u32)(0u - (u32)number), 0u);
    return TextEncode(UI_CTL_STAT_TEXT_NUMBER, TEXT_PARAM_NUM1, (u32)number, 0u);
}

i32 UiCtlStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The base handles creation before the children are made, and its answer is returned
            // unchanged.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            StatCreate(hdr.frameId);
            return answer;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            ASSERTMSG(lparam, "clientBorder");
            float* border = reinterpret_cast<float*>(lparam);
            // Bottom and top get 2 units each, the sides none.
            std::copy(std::begin(STAT_BORDER), std::end(STAT_BORDER), border);
            return 0;
        }
        case FRAME_MSG_LAYOUT: StatLayout(hdr.frameId, *reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: StatMeasure(hdr.frameId, *reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
        case UI_CTL_STAT_MSG_SET_NAME: StatSetText(hdr.frameId, UI_CTL_STAT_CHILD_NAME, wparam, "codedName"); return 0;
        case UI_CTL_STAT_MSG_SET_TEXT: StatSetText(hdr.frameId, UI_CTL_STAT_CHILD_VALUE, wparam, "codedText"); return 0;
        case UI_CTL_STAT_MSG_SET_NUMBER:
            // The cast back to i32 restores the sign, so a negative number sent in wparam picks
            // the negative text.
            StatSetText(hdr.frameId, UI_CTL_STAT_CHILD_VALUE,
                        reinterpret_cast<uintptr_t>(UiCtlStatNumberText((i32)(intptr_t)wparam)), "codedText");
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlStatValueProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The styles are OR-ed in, which keeps those the frame was created with.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = CtlTextProc;
            *base->styles |= VALUE_STYLES_ADDED;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The text must exist before its colour and flags are set. The panel is added before
            // the border class, since that class passes the border message down to the panel and
            // then edits the answer.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            CtlTextSetColor(hdr.frameId, UI_CTL_STAT_VALUE_COLOR);
            FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_FLAGS, VALUE_TEXT_FLAGS, 0);
            FrameAddClass(hdr.frameId, UiCtlPanelProc, 0);
            FrameAddClass(hdr.frameId, StatValueBorderProc, 0);
            return answer;
        }
        case FRAME_MSG_MEASURE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // Applied after the base has measured: a width of 10 is raised to 23, while 40 stays
            // 40. Short numbers thus get equally wide panels.
            m.answer[0] = std::max(m.answer[0], UI_CTL_STAT_VALUE_MIN_WIDTH);
            return answer;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlPlusBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The button class is set up entirely through its base: the face style is OR-ed into the
        // frame's own styles, and the "+" caption is passed as the base's create parameter.
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= UI_CTL_BTN_STYLE_FACE;
            *base->baseFlags = UI_CTL_BTN_CLASS_TAB;
            *base->baseCreateParam =
                reinterpret_cast<uintptr_t>(TextEncode(PLUS_CAPTION_TEXT, TEXT_PARAM_LITERAL1, u"+", 0u));
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The base writes the caption's width first and the extra is added to it, so 12
            // becomes 28; the height is left alone.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            reinterpret_cast<FrameMsgMeasure*>(wparam)->answer[0] += PLUS_EXTRA_WIDTH;
            return answer;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlCaptionTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        case FRAME_MSG_CREATE: {
            // The style is applied once the base text has been created.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            FrameSetTextStyle(hdr.frameId, CAPTION_TEXT_STYLE);
            return answer;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
