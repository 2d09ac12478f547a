// The vendor window: a frame around one tab page control, a page per service offered, added in
// the order the game view hands the records over. A tab change tells every page; a page's exit
// button closes the window.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace {

// Hosts the vendor's service pages in a single page control that fills the window. VnFrameProc
// passes each service record to AddService, which appends a page under the next free code.
// Notifications from the page control return through OnNotify, and the window takes its size from
// that control. OnCreate must have made the control before a service can be added.
constexpr u32 VN_CHILD_PAGES = 0;
constexpr u32 VN_PAGES_STYLE = (u32)CTLPAGE_STYLE_SINGLE_PAGE | (u32)FRAME_STYLE_PARENT_SIZE | (u32)FRAME_STYLE_FILL_PARENT;

class CVnFrame final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, VN_PAGES_STYLE, VN_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != VN_CHILD_PAGES)
            return;
        if (n.notifyId == CTLPAGE_NOTIFY_SELECT) {
            const FrameId pages = Pages();
            // Page codes run from 0 to m_pageCount - 1 without gaps, so this loop reaches each
            // added page, the newly selected one included.
            for (u32 code = 0; code < m_pageCount; ++code)
                if (const FrameId page = CtlPageGetPageFrame(pages, code))
                    FrameSendMessage(page, VN_PAGE_MSG_TAB_CHANGED, 0, 0);
        } else if (n.notifyId == CTLPAGE_NOTIFY_PAGE) {
            const auto* notice = (const CtlPageNotice*)n.data;
            // The page control wraps a page's own notification in a notice, so the exit code is
            // read from inside it.
            if (notice && notice->notifyId == VN_PAGE_NOTIFY_EXIT)
                FrameDestroy(m_frameId);
        }
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        if (const FrameId pages = Pages()) {
            const FrameVec2 size = FrameMeasure(pages, {m.maxWidth, m.maxHeight});
            m.answer[0] = size.x;
            m.answer[1] = size.y;
        }
    }

    FrameId Pages() const { return FrameGetChild(m_frameId, VN_CHILD_PAGES); }
    void AddService(const VnServiceDesc& desc) {
        const FrameProc proc = VnServicePage(desc.service);
        if (!proc) {
            LogMsg(2, "Vendor: service %u has no page in this game; no tab", desc.service);
            return;
        }
        // The current count serves as the new page's code. It rises only after a page is added, so
        // a service without a page leaves no gap. The page gets the address of the caller's
        // record, which must stay valid during the call.
        CtlPageAddPage(Pages(), TextEncodeId(VnServiceCaption(desc.service)), 0, m_pageCount, proc, (uintptr_t)&desc);
        ++m_pageCount;
        // The window's size follows its pages, so a new one calls for a fresh measurement.
        FrameInvalidateSize(m_frameId);
    }

    u32 m_pageCount = 0;
};

}  // namespace

i32 VnFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == VN_FRAME_MSG_ADD_SERVICE) {
        const auto* desc = (const VnServiceDesc*)wparam;
        // A null record or a service number out of range is dropped before any page lookup.
        if (desc && desc->service < VN_SERVICES)
            UiCtlInstanceGet<CVnFrame>(hdr)->AddService(*desc);
        return 0;
    }
    return UiCtlInstanceProc<CVnFrame>(hdr, wparam, lparam);
}
