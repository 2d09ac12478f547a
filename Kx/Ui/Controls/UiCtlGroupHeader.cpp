/*
 * Joins an expand button and a text button into one collapsible header and translates between them
 * and the parent. The open state lives only in the box's check mark: a press on the name becomes a
 * click on the box, and the box's own notification is what tells the parent. The header's own
 * messages are answered in the window procedure by asking the two children, so they need a header
 * that has been created; the rest go to the instance.
 */
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"

#include <vector>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlBtnExpand.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

constexpr u32 NAME_STYLE = 0xA0000;
constexpr u32 NAME_COLOR = 0xFFFFEAB8, NAME_HOVER_COLOR = 0xFFFFF5DF;
constexpr u32 NAME_TEXT_FLAGS = 16, NAME_TEXT_STYLE = 8;
constexpr u32 MOUSE_ALL = 0x3F;
constexpr float BOX_SIZE = UI_CTL_BTN_EXPAND_SIZE, BOX_GAP = 4;

class CUiCtlGroupHeader final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId box = FrameCreate(m_frameId, 0, UI_CTL_GROUP_HEADER_CHILD_OPEN, UiCtlBtnExpandProc, 0, u"CheckOpen");
        const FrameId name = FrameCreate(m_frameId, NAME_STYLE, UI_CTL_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc,
                                         createParam, u"TxtName");
        // These setters are handed addresses rather than values, which is why the colors and flags
        // are named constants with static storage.
        FrameSendMessage(name, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&NAME_COLOR, 0);
        FrameSendMessage(name, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&NAME_HOVER_COLOR, 0);
        FrameSendMessage(name, CTLTEXTBTN_MSG_SET_FLAGS, (uintptr_t)&NAME_TEXT_FLAGS, 0);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        if (FrameTestStyles(m_frameId, UI_CTL_GROUP_HEADER_STYLE_NAME_PASSIVE))
            FrameSetMouseFlags(name, 0, MOUSE_ALL);
        // The box is hidden, not destroyed: it still holds the open state for the messages that
        // read or set it, and OnMeasure and OnLayout still keep its room.
        if (FrameTestStyles(m_frameId, UI_CTL_GROUP_HEADER_STYLE_FIXED)) {
            FrameShow(box, false);
            FrameEnable(name, false);
        }
    }
    // The click sent to the box returns here as its checked or unchecked notification, so both
    // ways of toggling reach the parent through the first branch. The press record is read only if
    // data is not null, and buttons other than 0 are ignored.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == UI_CTL_GROUP_HEADER_CHILD_OPEN &&
            (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED))
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, n.notifyId == CTL_BTN_NOTIFY_CHECKED, 0);
        else if (n.childId == UI_CTL_GROUP_HEADER_CHILD_NAME && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN && n.data &&
                 reinterpret_cast<const FrameMouseMsg*>(n.data)->button == 0)
            FrameSendMessage(Box(), CTL_BTN_MSG_CLICK, 0, 0);
        else if (n.childId == UI_CTL_GROUP_HEADER_CHILD_NAME && n.notifyId == CTLTEXTBTN_NOTIFY_DECODED)
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_NAME_DECODED, n.data, 0);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // The name is measured in the width left beside the box and the gap, and both are added
        // back: a name 40 wide answers BOX_SIZE + 44. The height is that of the taller child.
        const FrameVec2 name = FrameMeasure(Name(), {measure.maxWidth - BOX_SIZE - BOX_GAP, measure.maxHeight});
        measure.answer[0] = BOX_SIZE + BOX_GAP + name.x;
        measure.answer[1] = name.y > BOX_SIZE ? name.y : BOX_SIZE;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float height = f.y1 - f.y0;
        // Centres the box vertically: a frame BOX_SIZE + 10 high leaves 5 units below it and 5
        // above.
        FrameSetRect(Box(), {f.x0, f.y0 + (height - BOX_SIZE) / 2}, {BOX_SIZE, BOX_SIZE});
        const float left = f.x0 + BOX_SIZE + BOX_GAP;
        // A frame too narrow for the box and the gap gives the name zero width instead of a
        // negative one.
        FrameSetRect(Name(), {left, f.y0}, {f.x1 > left ? f.x1 - left : 0, height});
    }

    FrameId Box() const { return FrameGetChild(m_frameId, UI_CTL_GROUP_HEADER_CHILD_OPEN); }
    FrameId Name() const { return FrameGetChild(m_frameId, UI_CTL_GROUP_HEADER_CHILD_NAME); }
};

}  // namespace

i32 UiCtlGroupHeaderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_CTL_GROUP_HEADER_MSG_IS_OPEN: {
            ASSERTMSG(lparam, "isOpen");
            u32 checked = 0;
            FrameSendMessage(UiCtlInstanceGet<CUiCtlGroupHeader>(hdr)->Box(), CTL_BTN_MSG_GET_CHECKED, 0,
                             (uintptr_t)&checked);
            *reinterpret_cast<u32*>(lparam) = checked;
            return 1;
        }
        case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
            const FrameId name = UiCtlInstanceGet<CUiCtlGroupHeader>(hdr)->Name();
            u32 length = 0;
            FrameSendMessage(name, CTLTEXTBTN_MSG_GET_LENGTH, (uintptr_t)&length, 0);
            // The extra element holds the terminator, so a name of length 0 still yields a valid
            // empty string.
            std::vector<char16_t> decoded(length + 1, u'\0');
            CtlTextBtnGetText(name, decoded.data(), length + 1);
            CtlCopyText(lparam, decoded.data(), "decodedName");
            return 1;
        }
        case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
            FrameSendMessage(UiCtlInstanceGet<CUiCtlGroupHeader>(hdr)->Box(), CTL_BTN_MSG_SET_CHECKED, wparam != 0, 0);
            return 1;
        case UI_CTL_GROUP_HEADER_MSG_SET_NAME:
            // Null is allowed as the create parameter but not here.
            ASSERTMSG(wparam, "codedName");
            CtlTextBtnSetText(UiCtlInstanceGet<CUiCtlGroupHeader>(hdr)->Name(), reinterpret_cast<const char16_t*>(wparam));
            return 1;
        default: return UiCtlInstanceProc<CUiCtlGroupHeader>(hdr, wparam, lparam);
    }
}
