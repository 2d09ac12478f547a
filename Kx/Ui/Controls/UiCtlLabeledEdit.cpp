/*
 * Joins a marked-up text label and an edit box into one control that callers can address as if it
 * were the edit box. Messages in the edit box's range are sent down to it and its answer is
 * returned, while notifications in its range are raised again to the parent, so neither side has
 * to know about the nesting. The class adds no fields of its own: both children are looked up by
 * id at each use. Measuring, layout and the size query all rest on the same label measurement, in
 * which a missing label counts as zero size.
 */
#include "Kx/Ui/Controls/UiCtlLabeledEdit.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"

namespace {

constexpr u32 EDIT_STYLE = 0x300, LABEL_STYLE = 768;
// The label's text flags.
constexpr u32 LABEL_FLAGS = 16;
// The edit box's own messages, passed to it.
constexpr u32 EDIT_MSG_FIRST = FRAME_MSG_EX, EDIT_MSG_LAST = 81;
constexpr u32 NOTIFY_FIRST = 6, NOTIFY_LAST = 11;

class UiCtlLabeledEdit final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "createParam");
        const auto& create = *reinterpret_cast<const UiCtlLabeledEditCreate*>(createParam);
        FrameCreate(m_frameId, create.editStyle | EDIT_STYLE, UI_CTL_LABELED_EDIT_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, UI_CTL_LABELED_EDIT_CHILD_LABEL, CtlTextMlProc,
                                          reinterpret_cast<uintptr_t>(create.label), nullptr);
        // Without a label the control still works as a plain edit box: LabelSize gives zero and
        // OnLayout hands the whole width to the edit box.
        if (!label)
            return;
        FrameSendMessage(label, CTLTEXTML_MSG_SET_FLAGS, LABEL_FLAGS, 0);
        FrameSetMouseFlags(label, 0, ~0u);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        // Only the id is tested, not which child sent it, so a label notification with an id from
        // 6 to 11 would go up as well.
        if (n.notifyId < NOTIFY_FIRST || n.notifyId > NOTIFY_LAST)
            return CTL_PASS;
        return FrameNotifyParent(m_frameId, n.notifyId, n.data, n.result);
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        // This range is tested first and takes each id in it, answering 0 even when there is no
        // edit box. The control's own messages must therefore have ids above 81.
        if (hdr.msgId >= EDIT_MSG_FIRST && hdr.msgId <= EDIT_MSG_LAST) {
            const FrameId edit = Child(UI_CTL_LABELED_EDIT_CHILD_EDIT);
            return edit ? FrameSendMessage(edit, hdr.msgId, wparam, lparam) : 0;
        }
        switch (hdr.msgId) {
            case UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE: {
                ASSERTMSG(lparam, "labelSize");
                const FrameVec2 size = LabelSize();
                float* out = reinterpret_cast<float*>(lparam);
                out[0] = size.x;
                out[1] = size.y;
                return 0;
            }
            case UI_CTL_LABELED_EDIT_MSG_SET_LABEL:
                if (const FrameId label = Child(UI_CTL_LABELED_EDIT_CHILD_LABEL))
                    CtlTextMlSetText(label, reinterpret_cast<const char16_t*>(wparam));
                return 0;
            default: return CTL_PASS;
        }
    }

    // The label at the left, centred on the height; the edit box fills the rest.
    CtlAnswer OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout) {
        (void)hdr;
        // A 60 by 16 label in a 200 by 24 client stands at (0, 4), and the edit box starts at 60
        // with width 140. A label 250 wide is cut to 200 and leaves the edit box a width of 0, not
        // a negative one.
        const FrameVec2 label = LabelSize();
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (const FrameId l = Child(UI_CTL_LABELED_EDIT_CHILD_LABEL))
            FrameSetRect(l, {0, (h - label.y) / 2}, {std::min(label.x, w), label.y});
        if (const FrameId e = Child(UI_CTL_LABELED_EDIT_CHILD_EDIT))
            FrameSetRect(e, {std::min(label.x, w), 0}, {std::max(0.0f, w - label.x), h});
        return 0;
    }

    // Both widths side by side, the larger height.
    CtlAnswer OnMeasure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
        (void)hdr;
        const FrameVec2 label = LabelSize();
        FrameVec2 edit{0, 0};
        if (const FrameId e = Child(UI_CTL_LABELED_EDIT_CHILD_EDIT))
            edit = FrameMeasure(e, {measure.maxWidth, measure.maxHeight});
        // A 60 by 16 label beside a 100 by 24 edit box answers 160 by 24.
        measure.answer[0] = label.x + edit.x;
        measure.answer[1] = std::max(label.y, edit.y);
        return 0;
    }

    // Measured against the root's size rather than the control's own, so the result does not
    // change with the width the control is given.
    FrameVec2 LabelSize() const {
        const FrameId label = Child(UI_CTL_LABELED_EDIT_CHILD_LABEL);
        return label ? FrameMeasure(label, FrameGetRootSize()) : FrameVec2{0, 0};
    }

private:
    FrameId Child(u32 childId) const { return FrameGetChild(m_frameId, childId); }
};

}  // namespace

i32 UiCtlLabeledEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiCtlLabeledEdit>(hdr, wparam, lparam);
}

FrameVec2 UiCtlLabeledEditGetLabelSize(FrameId frameId) {
    // The handler writes into this array through lparam; the zeros stand as the answer if it
    // writes nothing.
    float size[2] = {0, 0};
    FrameSendMessage(frameId, UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE, 0, reinterpret_cast<uintptr_t>(size));
    return {size[0], size[1]};
}
