// The attribute list: a scroll view whose page holds one row per attribute of the agent, in the
// character client's order; rows come and go as the client reports attributes gained and
// taken, and are rebuilt when the agent's professions change. A row is laid out by its form and
// holds the attribute's name, its level and its two buttons; the level shows the effective
// level, coloured by whether bonuses or penalties move it off the base level.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Messages enter through AttribListProc and AttribLevelProc, which unpack the payload and hand it
// to the frame's own instance. The list keeps only its agent; which rows exist is known by the
// frame list page, where the attribute id is the item code, so the handlers look the page up
// before they act. Each row is created from an agent and attribute pair that it passes on to its
// buttons, its level and the tooltips. A changed attribute is handled twice: the list adds a row
// if there is none, and the level frame that follows the pair redraws its number.
constexpr u32 VIEW_STYLE = 0x20280, ROW_CHILD_STYLE = 0, NAME_STYLE = 0xA0000, LEVEL_TEXT_STYLE = 0xA4000;
constexpr u32 NAME_COLOR = 0xffffeab8, TEXT_FLAGS_ROW = 64, MOUSE_FLAG_TIP = 16;
constexpr TextId TEXT_NUMBER = 4;
// The tooltips' places: the name's below-right of it, the level's to the left.
constexpr u32 TIP_PLACE = 10, NAME_TIP_ANCHOR = 3, LEVEL_TIP_ANCHOR = 5;
constexpr FrameVec2 LEVEL_TIP_OFFSET{-79, 0};
constexpr float LEVEL_BORDER[4] = {0, 1, 0, 1};

// The page is asked of the view on each call and is not kept. It stays 0 when there is no view or
// the view sets no page, so callers test the result before use.
FrameId PageOf(FrameId list) {
    FrameId page = 0;
    if (const FrameId view = FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW))
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
    return page;
}

class AttribList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPage page{0, CtlFrameListProc, 0};
        // The page record is a local whose address goes in as the create parameter, so that
        // address is good only until OnCreate returns.
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc,
                                         (uintptr_t)&page, nullptr);
        if (!FrameTestStyles(m_frameId, ATTRIB_LIST_STYLE_NO_PANEL))
            FrameAddClass(view, UiCtlPanelProc, 0);
        // m_agent is still 0 here, so this adds no rows; they come once ATTRIB_LIST_MSG_SET_AGENT
        // names an agent.
        AttribListRefill();
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_REMOVED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_CHANGED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PROFESSIONS);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW),
                                            {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }

    // Setting the same agent again keeps the rows as they are; agent 0 empties the list.
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        AttribListRefill();
    }
    // The old rows go first because Add does not check whether an attribute already has a row.
    void AttribListRefill() {
        const FrameId page = PageOf(m_frameId);
        if (!page)
            return;
        FrameSendMessage(page, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        if (!m_agent)
            return;
        // The enumeration starts from cursor 0 and keeps its place there between calls; the first
        // false answer ends the loop.
        u32 cursor = 0;
        GmCharAttrib a{};
        while (GmProcs().charAttribEnum(m_agent, &cursor, &a))
            Add(page, a.attribute);
    }
    // The test for agent 0 matters because a list without an agent holds 0 too, and a message
    // naming agent 0 would otherwise match it.
    void OnRemoved(u32 agent, u32 attribute) {
        if (agent != m_agent || !m_agent)
            return;
        const FrameId page = PageOf(m_frameId);
        if (page && CtlFrameListGetItemFrameId(page, attribute))
            FrameSendMessage(page, CTL_FRAMELIST_MSG_DESTROY_ITEM, attribute, 0);
    }
    // Only a missing row is handled here. An existing one needs nothing from the list, since its
    // level frame is registered for the same message.
    void OnChanged(u32 agent, u32 attribute) {
        if (agent != m_agent || !m_agent)
            return;
        const FrameId page = PageOf(m_frameId);
        if (page && !CtlFrameListGetItemFrameId(page, attribute))
            Add(page, attribute);
    }
    void OnProfessions(u32 agent) {
        if (agent == m_agent && m_agent)
            AttribListRefill();
    }

private:
    // An attribute the constant tables do not know (a server's) gets no row.
    void Add(FrameId page, u32 attribute) {
        // AttribListItemProc asserts this same bound before it looks up the name, so the check has
        // to come before the row is created: id 50 gets a row, id 51 does not.
        if (attribute >= ATTRIB_COUNT) {
            // One line per list: the flag is not reset when the agent changes or the rows are
            // rebuilt.
            if (!m_loggedUnknown)
                LOG_AT(2, "Attribute list: agent %u has attribute %u, past the known ones; it gets no row",
                       m_agent, attribute);
            m_loggedUnknown = true;
            return;
        }
        const AttribCreate create{m_agent, attribute};
        // The attribute id serves as the item code, which OnRemoved and OnChanged use to find the
        // row again.
        CtlFrameListAddItem(page, ROW_CHILD_STYLE, attribute, AttribListItemProc, (uintptr_t)&create);
    }

    u32 m_agent = 0;
    bool m_loggedUnknown = false;
};

class AttribLevel final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return UiCtlPanelProc; }

    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_create = *reinterpret_cast<const AttribCreate*>(createParam);
        const FrameId text =
            FrameCreate(m_frameId, LEVEL_TEXT_STYLE, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS_ROW, 0);
        // The text child must exist by now, because the refresh finds it by its code.
        AttribLevelRefresh();
        FrameSetTooltip(m_frameId, GM_TIP_CHAR_ATTRIB_STYLE_LEVEL, GmTipCharAttribProc, (uintptr_t)&m_create,
                        sizeof m_create);
        FrameSetTooltipPlacement(m_frameId, TIP_PLACE, LEVEL_TIP_ANCHOR, LEVEL_TIP_OFFSET);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_CHANGED);
    }
    void OnClientBorder(float border[4]) override {
        for (u32 i = 0; i < 4; ++i)
            border[i] = LEVEL_BORDER[i];
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_LEVEL_CHILD_TEXT), {0, -1},
                     {layout.clientWidth, layout.clientHeight});
    }
    // The values are read afresh from the character client, not from the message. An agent without
    // the attribute yields a cleared record, shown as 0 in the equal colour.
    void AttribLevelRefresh() {
        const GmCharAttrib a = AttribGet(m_create.agent, m_create.attribute);
        // The level is signed and can fall below zero; it is shown as 0 then, while the colour
        // below still compares the true value. Level -1 on base 0 reads 0 in the lower colour, and
        // level 13 on base 12 reads 13 in the higher one.
        const u32 level = a.level > 0 ? (u32)a.level : 0;
        const FrameId text = FrameGetChild(m_frameId, ATTRIB_LEVEL_CHILD_TEXT);
        CtlTextSetText(text, AttribNumberText(level));
        u32 color = ATTRIB_LEVEL_COLOR_EQUAL;
        if (a.level < (i32)a.base)
            color = ATTRIB_LEVEL_COLOR_LOWER;
        else if (a.level > (i32)a.base)
            color = ATTRIB_LEVEL_COLOR_HIGHER;
        CtlTextSetColor(text, color);
    }
    // The broadcast is not addressed to one row, so both the agent and the attribute have to
    // match.
    bool Follows(u32 agent, u32 attribute) const {
        return agent == m_create.agent && attribute == m_create.attribute;
    }

private:
    AttribCreate m_create{};
};

}  // namespace

const char16_t* AttribNumberText(u32 number) {
    // Parameters follow the text id as pairs of key and value, and the closing 0u ends them.
    return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0u);
}

// The agent to show comes in wparam itself, whereas the three broadcasts carry an array of words
// there with its count in lparam. A payload with too few words is dropped and still answered with
// 0.
i32 AttribListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case ATTRIB_LIST_MSG_SET_AGENT:
            UiCtlInstanceGet<AttribList>(hdr)->SetAgent((u32)wparam);
            return 0;
        case UI_MSG_ATTRIB_REMOVED:
            if (const uintptr_t* words = AttribWords(wparam, lparam, 2))
                UiCtlInstanceGet<AttribList>(hdr)->OnRemoved((u32)words[0], (u32)words[1]);
            return 0;
        case UI_MSG_ATTRIB_CHANGED: {
            u32 agent = 0, attribute = 0;
            if (AttribChangedOf(wparam, lparam, &agent, &attribute))
                UiCtlInstanceGet<AttribList>(hdr)->OnChanged(agent, attribute);
            return 0;
        }
        case UI_MSG_PROFESSIONS:
            if (const uintptr_t* words = AttribWords(wparam, lparam, 1))
                UiCtlInstanceGet<AttribList>(hdr)->OnProfessions((u32)words[0]);
            return 0;
        default:
            return UiCtlInstanceProc<AttribList>(hdr, wparam, lparam);
    }
}

// A row has no instance of its own: everything is set up on the create message, and all other
// messages go to the default procedure. That procedure also sees the create message first, and its
// answer is what the row returns.
i32 AttribListItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, wparam, lparam);
    const i32 answer = FrameDefProc(hdr, wparam, lparam);
    // On creation wparam points to a word that holds the create parameter, hence the extra
    // dereference; a null wparam ends in the assertion below.
    const uintptr_t param = wparam ? *reinterpret_cast<const uintptr_t*>(wparam) : 0;
    ASSERTMSG(param, "msg.createParam");
    const AttribCreate create = *reinterpret_cast<const AttribCreate*>(param);
    ASSERTMSG(create.attribute < ATTRIB_COUNT, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
    const FrameId row = hdr.frameId;
    FrameCreate(row, 0, ATTRIB_ROW_CHILD_DEC, AttribBtnDecProc, (uintptr_t)&create, u"BtnDec");
    FrameCreate(row, 0, ATTRIB_ROW_CHILD_INC, AttribBtnIncProc, (uintptr_t)&create, u"BtnInc");
    FrameCreate(row, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, (uintptr_t)&create, u"Level");
    const FrameId name = FrameCreate(row, NAME_STYLE, ATTRIB_ROW_CHILD_NAME, CtlTextProc, 0, u"Name");
    CtlTextSetText(name, TextEncodeId(ConstAttribGetNameText(create.attribute)));
    FrameSetMouseFlags(name, MOUSE_FLAG_TIP, 0);
    CtlTextSetColor(name, NAME_COLOR);
    FrameSendMessage(name, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS_ROW, 0);
    FrameSetTooltip(name, 0, GmTipCharAttribProc, (uintptr_t)&create, sizeof create);
    FrameSetTooltipPlacement(name, TIP_PLACE, NAME_TIP_ANCHOR, {0, 0});
    FrameSetForm(row, ATTRIB_ROW_FORM);
    return answer;
}

// A change to another agent or attribute is answered with 0 as well and leaves the number alone.
i32 AttribLevelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_ATTRIB_CHANGED) {
        u32 agent = 0, attribute = 0;
        AttribLevel* level = UiCtlInstanceGet<AttribLevel>(hdr);
        if (AttribChangedOf(wparam, lparam, &agent, &attribute) && level->Follows(agent, attribute))
            level->AttribLevelRefresh();
        return 0;
    }
    return UiCtlInstanceProc<AttribLevel>(hdr, wparam, lparam);
}
