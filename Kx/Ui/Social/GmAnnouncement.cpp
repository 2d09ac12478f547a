/*
 * Fills the dialog frame with a scroll view whose single page is a marked-up text control. The
 * frame procedure hands its messages to an instance, which builds that view once, on creation.
 */
#include "Kx/Ui/Social/GmAnnouncement.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"

namespace {

constexpr u32 VIEW_STYLE = 0x20080;  // fills the dialog
constexpr u32 TEXT_EMPTY = 1;

class CAnnouncement final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return CtlDefProc; }
    // The payload's text, or the empty text (logged) when there is none that is coded text.
    void OnCreate(uintptr_t createParam) override {
        // createParam is the address of the payload, so one dereference yields its first word, the
        // text pointer; a zero address skips the read.
        const char16_t* coded = createParam ? *reinterpret_cast<const char16_t* const*>(createParam) : nullptr;
        if (!TextValidateCoded(coded)) {
            LogMsg(2, "Announcement: no coded text to show; the empty text shown");
            coded = TextEncodeId(TEXT_EMPTY);
        }
        // The text pointer travels as the page's own parameter, for CtlTextMlProc.
        const CtlViewPage page{0, CtlTextMlProc, (uintptr_t)coded};
        FrameCreate(m_frameId, VIEW_STYLE, GM_ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    }
};

}  // namespace

i32 GmAnnouncementProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CAnnouncement>(hdr, wparam, lparam);
}
