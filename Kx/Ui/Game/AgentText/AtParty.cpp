// The party label over another player's character: the player's name label when it stands for
// one player, else the party icon and the count; clicking it selects the character.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

// A label holds either the name child alone or the count and icon together, never all three.
enum : u32 { CHILD_COUNT = 4, CHILD_NAME = 5, CHILD_ICON = 6 };
constexpr u32 NAME_STYLE = 0xA300, ICON_STYLE = 0x300, COUNT_STYLE = 0xA4000;
constexpr u32 TEXT_FLAGS = 16;
constexpr u32 TEXT_COUNT = 4;
constexpr u32 ICON_FORMAT = 0, ICON_OP = 7, ICON_ARG = 18;
constexpr f32 ICON = 16, PAD = 2, ICON_GAP = 3, MARGIN = 4;

// One list shared by the labels that show an icon. AtPartyInit has to run before such a label is
// created.
HFrameImageList s_iconList;

// A label whose content is fixed at creation: Create picks the children from the count, and Layout
// and Measure work from whichever children they find. Placing comes from the base class.
class CAtParty final : public CAtAvoid {
public:
    explicit CAtParty(FrameId frameId) : CAtAvoid(frameId) {}

    void Create(const AtPartyCreate& c) {
        m_color = c.color;
        m_agent = GmWorldGet().PlayerAgent(c.playerId);
        // A count of 0 or 1 takes the name label; from 2 on the label shows the icon and the
        // number.
        if (c.count < 2) {
            const FrameId label = FrameCreate(m_frameId, NAME_STYLE, CHILD_NAME, GmAgentNameLabelProc, 0, nullptr);
            FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_PLAYER, c.playerId, 0);
            FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_COLOR, m_color, 0);
            FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_TEXT_FLAGS, TEXT_FLAGS, 0);
        } else {
            const CtlImageListImage icon{s_iconList, 0};
            FrameCreate(m_frameId, ICON_STYLE, CHILD_ICON, CtlImageListProc, (uintptr_t)&icon, nullptr);
            const FrameId count = FrameCreate(m_frameId, COUNT_STYLE, CHILD_COUNT, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_COUNT, TEXT_PARAM_NUM1, c.count, 0u), nullptr);
            CtlTextSetColor(count, m_color);
            FrameSendMessage(count, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS, 0);
        }
        FrameSetTextStyle(m_frameId, 0);
        // Stays hidden until AtPartyProc calls Place, which it does right after Create.
        HideUntilPlaced();
        m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE;
    }
    // Text first, icon after it, both centered in the height. With a height of 20 and a text of 8
    // by 12, the text goes to (2, 4) and the icon to (11, 2). ICON_GAP is added to the text's
    // width, not to its right edge at 10, so only 1 unit stays free between them.
    void Layout(const FrameMsgLayout& l) const {
        const f32 H = l.clientHeight;
        f32 textW = 0;
        if (const FrameId text = Text()) {
            const FrameVec2 m = FrameMeasure(text, {0, 0});
            FrameSetRect(text, {PAD, (H - m.y) / 2}, m);
            textW = m.x;
        }
        // With no text width the icon moves to the left padding.
        if (const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON))
            FrameSetRect(icon, {textW ? textW + ICON_GAP : PAD, (H - ICON) / 2}, {ICON, ICON});
    }
    // Has to agree with Layout. The same text of 8 by 12 with an icon gives 8 + 16 + 1 + 4 = 29
    // wide and 16 + 4 = 20 high; Layout then ends the icon at 27 and leaves 2 units on the right.
    void Measure(const FrameMsgMeasure& m) const {
        FrameVec2 size{0, 0};
        if (const FrameId text = Text())
            size = FrameMeasure(text, {0, 0});
        if (FrameGetChild(m_frameId, CHILD_ICON)) {
            size.x += ICON + 1;
            size.y = std::max(size.y, ICON);
        }
        m.answer[0] = size.x + MARGIN;
        m.answer[1] = size.y + MARGIN;
    }
    u32 Color() const { return m_color; }

private:
    // The one text child the label has, the count or the name, or 0 if there is neither.
    FrameId Text() const {
        const FrameId count = FrameGetChild(m_frameId, CHILD_COUNT);
        return count ? count : FrameGetChild(m_frameId, CHILD_NAME);
    }

    u32 m_color = 0;
};

}  // namespace

// The assertion catches a second call without AtPartyShutdown between, which would lose the first
// list's handle.
void AtPartyInit() {
    ASSERTMSG(!s_iconList, "!s_iconList");
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(AT_PARTY_ICON_FILE, path);
    s_iconList = FrameImageListCreate(ICON_FORMAT, ICON_OP, ICON_ARG, {(u32)ICON, (u32)ICON}, {(u32)ICON, (u32)ICON},
                                      path, 1);
}

void AtPartyShutdown() {
    HandleCloseSafe(s_iconList);
    // Cleared so that a later AtPartyInit passes its assertion.
    s_iconList = nullptr;
}

i32 AtPartyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtParty* label = AtObject<CAtParty>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            const auto* c = reinterpret_cast<const AtPartyCreate*>(*reinterpret_cast<const uintptr_t*>(wparam));
            // The create record is required here, and Create reads it without a further test.
            ASSERTMSG(c, "msg.createParam");
            label = new CAtParty(hdr.frameId);
            *hdr.param = (uintptr_t)label;
            label->Create(*c);
            label->Place();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete label;
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    // No object exists before creation or after destruction, so the default procedure answers.
    if (!label)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        // The background flag is set, but a party label draws none.
        case FRAME_MSG_PAINTED: return 0;
        case FRAME_MSG_LAYOUT: label->Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: label->Measure(*reinterpret_cast<const FrameMsgMeasure*>(wparam)); return 0;
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}
