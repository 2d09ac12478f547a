// The name page (state 5): a label and the name entry, whose checks set the context's "name
// valid" (and so the Create button); the window reads the entered name through it.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiNameCreator.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Passes the verdict of the name entry on to the context and stacks the entry with its label. The
// entry does the checking: when it reports a check, the page asks it for the result and stores
// that with SetNameValid. The name itself is not kept here; a request for it is forwarded to the
// entry, as is the keyboard focus.
constexpr u32 CHILD_LABEL = 0, CHILD_ENTRY = 1;
constexpr u32 STYLE_LABEL = 768, TEXT_LABEL = 359, LABEL_TEXT_STYLE = 7, LABEL_COLOR = 0xFFFFEAB8;
constexpr float GAP = 4, UNBOUNDED = 100000;

class CrName final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        const FrameId label =
            FrameCreate(m_frameId, STYLE_LABEL, CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_LABEL), nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&LABEL_COLOR, 0);
        const FrameId entry =
            FrameCreate(m_frameId, 0, CHILD_ENTRY, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER, nullptr);
        FrameSetFocus(entry);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != CHILD_ENTRY || n.notifyId != UI_NAME_CREATOR_NOTIFY_CHECKED)
            return;
        u32 valid = 0;
        FrameSendMessage(Entry(), UI_NAME_CREATOR_MSG_IS_VALID, 0, (uintptr_t)&valid);
        // Logs only a change of the verdict. As m_valid starts false, a first unacceptable name is
        // not logged, while the context is told each time.
        if ((valid != 0) != m_valid)
            LogMsg(2, "Character creation: the name is %s", valid ? "acceptable" : "not acceptable");
        m_valid = valid != 0;
        m_context->SetNameValid(m_valid);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0;
        const FrameId label = FrameGetChild(m_frameId, CHILD_LABEL);
        // Stacks from y1 towards y0: label, gap, entry. With y1 = 200, a label of 20 and an entry
        // of 30, the label takes 180 to 200 and the entry 146 to 176.
        const float labelHeight = FrameMeasure(label, {width, UNBOUNDED}).y;
        FrameSetRect(label, {f.x0, f.y1 - labelHeight}, {width, labelHeight});
        const float entryHeight = FrameMeasure(Entry(), {width, UNBOUNDED}).y;
        FrameSetRect(Entry(), {f.x0, f.y1 - labelHeight - GAP - entryHeight}, {width, entryHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 a = FrameMeasure(FrameGetChild(m_frameId, CHILD_LABEL), {measure.maxWidth, UNBOUNDED});
        const FrameVec2 b = FrameMeasure(Entry(), {measure.maxWidth, UNBOUNDED});
        measure.answer[0] = a.x > b.x ? a.x : b.x;
        // Must add up the same parts as OnLayout, here 20 + 30 + 4 = 54, or the entry would not
        // fit the height asked for.
        measure.answer[1] = a.y + b.y + GAP;
    }
    FrameId Entry() const { return FrameGetChild(m_frameId, CHILD_ENTRY); }

private:
    CrContext* m_context = nullptr;
    bool m_valid = false;
};

}  // namespace

i32 CrNameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CR_PAGE_MSG_TAKE_FOCUS) {
        if (const FrameId entry = UiCtlInstanceGet<CrName>(hdr)->Entry())
            FrameSetFocus(entry);
        return 1;
    }
    if (hdr.msgId == CR_NAME_MSG_GET) {
        const FrameId entry = UiCtlInstanceGet<CrName>(hdr)->Entry();
        auto* buffer = reinterpret_cast<char16_t*>(lparam);
        // Ended first, so the caller reads an empty name when there is no entry to answer. wparam
        // counts the units with the NUL; at 0 there is no room even for that.
        if (buffer && wparam)
            buffer[0] = 0;
        return entry ? FrameSendMessage(entry, UI_NAME_CREATOR_MSG_GET_NAME, wparam, lparam) : 0;
    }
    return UiCtlInstanceProc<CrName>(hdr, wparam, lparam);
}
