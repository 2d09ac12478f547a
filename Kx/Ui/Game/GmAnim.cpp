// The animation monitor. Its rows stand in a frame list coded by agent id, in a scroll view under
// four column headers; a row is as tall as its tallest column and never shrinks, so that a list
// that is being read does not jump as the names and animations change.
#include "Kx/Ui/Game/GmAnim.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Keeps a live table with one row per reported agent, in a popup window that shows itself when a
// row is added and hides when the last row goes. A report broadcast carries an array of words
// whose first is the agent id; the window finds or adds the row under that id and hands the same
// array on to it. The row turns the words into its four texts and asks to be measured again. When
// a character's view is removed, its row is destroyed. The header and row layouts share one table
// of column edges, so the two must be changed together.
constexpr u32 TEXT_AGENT_NUMBER = 4;
constexpr u32 HEADER_STYLE = (u32)CTLTEXT_STYLE_SINGLE_LINE | (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 HEADER_COLOR = 0xFF80FFFF, ROW_COLOR = 0xFFFFFFFF;
constexpr u32 PARENT_STYLE = (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 DIALOG_STYLE = UI_CTL_DLG_CLOSE | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT;
constexpr u32 ROW_TEXT_STYLE = 8, NAME_TEXT_FLAGS = 8;
const char16_t* const HEADERS[4] = {u"Agent", u"Name", u"Sequence", u"Animation"};
// The columns' left edges and widths as fractions of the width (the animation takes what the
// other three leave past 0.61).
constexpr float COLUMN_X[4] = {0, 0.1f, 0.45f, 0.625f};
// The first three columns stop 0.015 of the width short of the next one's edge, so neighbouring
// texts do not touch: the name ends at 0.1 + 0.335 = 0.435 and the sequence starts at 0.45.
constexpr float COLUMN_W[4] = {0.085f, 0.335f, 0.16f, 0.39f};

const char16_t* Literal(const char16_t* text) {
    return TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, text, 0u);
}

class GmAnimRow final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        for (u32 child = GM_ANIM_ROW_AGENT; child <= GM_ANIM_ROW_ANIMATION; ++child) {
            const FrameProc proc = child == GM_ANIM_ROW_NAME ? CtlTextMlProc : CtlTextProc;
            const FrameId text = FrameCreate(m_frameId, PARENT_STYLE, child, proc, 0, nullptr);
            FrameSetTextStyle(text, ROW_TEXT_STYLE);
            // The name's control takes its color and flags by message, the color through a
            // pointer, while the plain text controls use CtlTextSetColor.
            if (child == GM_ANIM_ROW_NAME) {
                FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&ROW_COLOR, 0);
                FrameSendMessage(text, CTLTEXTML_MSG_SET_FLAGS, NAME_TEXT_FLAGS, 0);
            } else {
                CtlTextSetColor(text, ROW_COLOR);
            }
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != GM_ANIM_ROW_MSG_SET || !wparam)
            return CTL_PASS;
        // The array holds the agent id, then the name, sequence and animation as text pointers.
        // There is no count here to check, so the sender must vouch for four words, as Report
        // does.
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        CtlTextSetText(Child(GM_ANIM_ROW_AGENT), TextEncode(TEXT_AGENT_NUMBER, TEXT_PARAM_NUM1, (u32)w[0], 0u));
        FrameSendMessage(Child(GM_ANIM_ROW_NAME), CTLTEXTML_MSG_SET_TEXT, w[1], 0);
        CtlTextSetText(Child(GM_ANIM_ROW_SEQUENCE), reinterpret_cast<const char16_t*>(w[2]));
        CtlTextSetText(Child(GM_ANIM_ROW_ANIMATION), reinterpret_cast<const char16_t*>(w[3]));
        // New text may wrap to more lines, so the row must be measured again before its height
        // fits.
        FrameInvalidateSize(m_frameId);
        return 0;
    }

    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const float w = layout.clientWidth, h = layout.clientHeight;
        for (u32 c = 0; c < 4; ++c) {
            const float width = COLUMN_W[c] * w;
            ASSERTMSG(width >= 0, "agentSize.x >= 0");
            const float height = FrameMeasure(Child(c), {width, 0}).y;
            // Y grows upward, so h - height hangs each text from the row's top edge. In a row 40
            // high, a text of 16 stands at y 24 and shorter columns stay level with the first line
            // of the tallest.
            FrameSetRect(Child(c), {COLUMN_X[c] * w, h - height}, {width, height});
        }
        return 0;
    }
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        const float w = measure.maxWidth;
        // Starting from the stored height is what keeps the row from shrinking: once measured at
        // 32, it still answers 32 when its texts need only 16. The height goes with the row, so an
        // agent removed and reported again starts from 0.
        float height = m_height;
        for (u32 c = 0; c < 4; ++c)
            height = std::max(height, FrameMeasure(Child(c), {std::max(COLUMN_W[c] * w, 0.0f), 0}).y);
        m_height = height;
        measure.answer[0] = w;
        measure.answer[1] = height;
        return 0;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    float m_height = 0;
};

class GmAnim final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        for (u32 i = 0; i < 4; ++i) {
            const FrameId header =
                FrameCreate(m_frameId, HEADER_STYLE, GM_ANIM_CHILD_HEADER_FIRST + i, CtlTextProc, (uintptr_t)Literal(HEADERS[i]), nullptr);
            CtlTextSetColor(header, HEADER_COLOR);
        }
        FrameCreate(m_frameId, PARENT_STYLE, GM_ANIM_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        const FrameId view = FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | PARENT_STYLE, GM_ANIM_CHILD_VIEW,
                                         UiCtlViewProc, 0, nullptr);
        FrameSetMouseFlags(view, 0, ~0u);
        // The frame list becomes the page that the view scrolls. Rows later asks the view for this
        // page instead of keeping its id.
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
        // Stays hidden while there is nothing to list; Report shows it with the first row.
        FrameShow(m_frameId, false);
        FrameRegisterBroadcast(m_frameId, UI_MSG_AGENT_ANIM_REPORT);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_VIEW_REMOVED);
    }

    // Asked to close, it hides instead (the veto word set).
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t, uintptr_t lparam) {
        if (hdr.msgId != FRAME_MSG_CLOSE_QUERY)
            return CTL_PASS;
        // Hiding leaves the rows and broadcasts in place, so the list keeps following reports
        // while out of sight. Reports for agents already listed do not bring it back, but one that
        // adds a row does.
        FrameShow(m_frameId, false);
        if (lparam)
            *reinterpret_cast<u32*>(lparam) = 1;
        return 0;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case UI_MSG_AGENT_ANIM_REPORT: Report(wparam, lparam); return 0;
            case UI_MSG_CHAR_VIEW_REMOVED: Remove((u32)wparam); return 0;
            default: return CTL_PASS;
        }
    }
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // One header is measured for the four, as they share a single-line style and so a height.
        const float line = FrameMeasure(FrameGetChild(m_frameId, GM_ANIM_CHILD_HEADER_FIRST), {0, 0}).y;
        for (u32 i = 0; i < 4; ++i) {
            // A header reaches to the next column's edge, a little wider than the row's text below
            // it. At a width of 400 the name header runs from 40 to 180, 140 wide, against 134 for
            // the text.
            const float right = i < 3 ? COLUMN_X[i + 1] * w : w;
            FrameSetRect(FrameGetChild(m_frameId, GM_ANIM_CHILD_HEADER_FIRST + i), {COLUMN_X[i] * w, h - line},
                         {std::max(right - COLUMN_X[i] * w, 0.0f), line});
        }
        const float dividerHeight = FrameMeasure(FrameGetChild(m_frameId, GM_ANIM_CHILD_DIVIDER), {w, 0}).y;
        // Stacked from the top down, with y growing upward. For a height of 200, a line of 16 and
        // a divider of 2, the headers stand at 184, the divider at 168 and the view fills 0 to
        // 166. The clamps keep a very small window from giving negative sizes.
        const float top = std::max(h - 2 * line, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, GM_ANIM_CHILD_DIVIDER), {0, top}, {w, dividerHeight});
        FrameSetRect(FrameGetChild(m_frameId, GM_ANIM_CHILD_VIEW), {0, 0}, {w, std::max(top - dividerHeight, 0.0f)});
        return 0;
    }

private:
    // The view writes the page's id through lparam; the 0 set beforehand is what remains if it
    // writes nothing.
    FrameId Rows() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(m_frameId, GM_ANIM_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    void Report(uintptr_t wparam, uintptr_t words) {
        // Here lparam is the word count. A short report is dropped because the row reads its words
        // without checking, and the id is needed below to find the row.
        if (!wparam || words < GM_ANIM_REPORT_WORDS) {
            LogMsg(2, "Animation monitor: a report of %u words dropped", (u32)words);
            return;
        }
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        const FrameId list = Rows();
        FrameId row = CtlFrameListGetItemFrameId(list, (u32)w[0]);
        // Rows are keyed by agent id, so a second report for the same agent updates its row
        // instead of adding another.
        if (!row) {
            row = CtlFrameListAddItem(list, PARENT_STYLE, (u32)w[0], GmAnimRowProc, 0);
            FrameShow(m_frameId, true);
        }
        FrameSendMessage(row, GM_ANIM_ROW_MSG_SET, wparam, 0);
    }
    void Remove(u32 agent) {
        const FrameId list = Rows();
        // The broadcast also comes for characters that never had a row; those leave the list and
        // the window's visibility alone.
        if (!CtlFrameListGetItemFrameId(list, agent))
            return;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, agent, 0);
        if (CtlFrameListIsEmpty(list))
            FrameShow(m_frameId, false);
    }
};

}  // namespace

i32 GmAnimProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The popup style is added to the base styles first, and the message still goes on to the
    // instance handler below.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= FRAME_STYLE_POPUP;
    const i32 answer = CtlInstanceProc<GmAnim>(hdr, wparam, lparam);
    // Once the frame stands and the object is done with the message (a class added earlier would
    // move the slots the creation walks).
    if (hdr.msgId == FRAME_MSG_CREATED && FrameIsValid(hdr.frameId)) {
        FrameAddClass(hdr.frameId, UiCtlDlgProc, DIALOG_STYLE);
        FrameSetTitle(hdr.frameId, TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, u"Animation Monitor", 0u));
    }
    return answer;
}

i32 GmAnimRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<GmAnimRow>(hdr, wparam, lparam);
}
