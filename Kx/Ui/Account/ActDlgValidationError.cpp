// The validation-error dialog of the login screen: the mail system rejected or returned the
// account's address. Its links change the address, ask for another validation mail or go on
// anyway; the button cancels the login.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Offers three links and a cancel button and turns clicks on them into notifications to the
// parent. Only the resend link starts work here: RequestMail disables the dialog, puts up a wait
// box and sends the request, and OnResult later takes the box down and either tells the parent the
// mail was sent, lets the player go on, or shows an error box whose retry leads back to
// RequestMail. Application messages are listened to only between those two calls. The link ids
// must stay consecutive and in this order, as creation, layout and click handling all count
// through them.
enum : u32 {
    CHILD_ADDRESS = 0,
    CHILD_LINK_CHANGE = 1,
    CHILD_LINK_RESEND = 2,
    CHILD_LINK_CONTINUE = 3,
    CHILD_CANCEL = 4,
    CHILD_ERROR = 5,
    CHILD_NET_BOX = 6,
};

constexpr u32 STYLE_ADDRESS = 0x20300, STYLE_LINK = 0x300, STYLE_CANCEL = 0x222300;
constexpr u32 TEXT_ADDRESS = 334, TEXT_LINKS[3] = {335, 336, 337}, TEXT_CANCEL = 24;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_LINK = 0xFFFFEAB8, COLOR_LINK_HOVER = 0xFFFFF5DF;
// Both boxes send these numbers, but the second means something different for each: the error box
// uses it to repeat the request, the wait box to cancel it.
constexpr u32 BOX_CLOSED = FRAME_NOTIFY_EX, BOX_RETRY = FRAME_NOTIFY_EX + 1;
constexpr u32 RESULT_CANCELLED = 1;
// A height limit large enough not to matter, so that measuring yields the height a child needs at
// the given width.
constexpr float UNBOUNDED = 100000;

class ActDlgValidationError final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    // The create parameter must point to an ActLoginDone with a record and one of the two failed
    // mail states; the assertions state this precondition.
    void OnCreate(uintptr_t createParam) {
        const auto* done = reinterpret_cast<const ActLoginDone*>(createParam);
        ASSERTMSG(done && done->record, "msg.createParam");
        ASSERTMSG(done->emailStatus == ACT_MAIL_VALIDATION_REJECTED || done->emailStatus == ACT_MAIL_VALIDATION_RETURNED,
                  "status == NET_MAIL_VALIDATION_REJECTED || status == NET_MAIL_VALIDATION_RETURNED");
        char16_t address[GC_EMAIL_UNITS];
        std::memcpy(address, done->record->email, sizeof(address));
        // Ends the copy even if the record's field is filled to its last unit; the cost is that
        // last character.
        address[GC_EMAIL_UNITS - 1] = 0;
        FrameCreate(m_frameId, STYLE_ADDRESS, CHILD_ADDRESS, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_ADDRESS, TEXT_PARAM_LITERAL1, address, 0u), u"TxtAddress");
        for (u32 i = 0; i < 3; ++i) {
            const FrameId text = FrameCreate(m_frameId, STYLE_LINK, CHILD_LINK_CHANGE + i, CtlTextMlProc,
                                             (uintptr_t)TextEncodeId(TEXT_LINKS[i]), nullptr);
            // The messages take the address of a colour, not its value, so each needs a variable
            // to point to.
            const u32 color = COLOR_TEXT, link = COLOR_LINK, hover = COLOR_LINK_HOVER;
            FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0);
            FrameSendMessage(text, CTLTEXTML_MSG_SET_LINK_COLOR, (uintptr_t)&link, 0);
            FrameSendMessage(text, CTLTEXTML_MSG_SET_HOVER_COLOR, (uintptr_t)&hover, 0);
        }
        FrameCreate(m_frameId, STYLE_CANCEL, CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    u"BtnCancel");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_APP_MESSAGE:
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam);
                    msg && msg->kind == GC_APP_RESEND_VALIDATION)
                    OnResult(*msg);
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // Lays the address and the links out downward with one font line after each, using measured
    // heights so that long texts may wrap. Cancel keeps its own measured size in the lower right
    // corner.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0, line = FrameGetFontHeight(m_frameId);
        float top = f.y1;
        for (u32 child = CHILD_ADDRESS; child <= CHILD_LINK_CONTINUE; ++child) {
            const float height = Height(child, width);
            FrameSetRect(Child(child), {f.x0, top - height}, {width, height});
            top -= height + line;
        }
        if (const FrameId cancel = Child(CHILD_CANCEL)) {
            const FrameVec2 size = FrameMeasure(cancel, {width, UNBOUNDED});
            FrameSetRect(cancel, {f.x1 - size.x, f.y0}, size);
        }
        return 1;
    }

    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        const float width = measure.maxWidth, line = FrameGetFontHeight(m_frameId);
        // Five children have four gaps between them, the same spacing that OnLayout leaves. With a
        // line of 16 and child heights of 20, 30, 30, 30 and 25 the answer is 64 + 135 = 199.
        float height = 4 * line;
        for (u32 child = CHILD_ADDRESS; child <= CHILD_CANCEL; ++child)
            height += Height(child, width);
        measure.answer[0] = width;
        measure.answer[1] = height;
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // A child that does not exist counts as height 0.
    float Height(u32 child, float width) const {
        const FrameId frame = Child(child);
        return frame ? FrameMeasure(frame, {width, UNBOUNDED}).y : 0;
    }

    // Starts or repeats the resend. The dialog is disabled so that no other link can be followed
    // meanwhile.
    void RequestMail() {
        FrameEnable(m_frameId, false);
        if (!Child(CHILD_NET_BOX))
            FrameCreate(m_frameId, 0, CHILD_NET_BOX, UiModules().netWaitProc, 0, nullptr);
        // Comes before the request, so that its result cannot arrive while nobody is listening.
        Listen(FRAME_MSG_APP_MESSAGE, true);
        GcResendValidationEmail();
    }

    // Ends the wait whatever the outcome: it stops listening and removes the wait box before it
    // looks at the code.
    void OnResult(const ActAppMessage& msg) {
        Listen(FRAME_MSG_APP_MESSAGE, false);
        if (const FrameId box = Child(CHILD_NET_BOX))
            FrameDestroy(box);
        // Neither success nor cancellation, so a message without a complete code is treated as an
        // error.
        u32 code = 0xFFFFFFFFu;
        if (msg.data && msg.bytes >= sizeof(u32))
            std::memcpy(&code, msg.data, sizeof(code));
        // On success the dialog is left disabled; what happens next is up to the parent.
        if (code == 0) {
            FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_MAIL_SENT, 0, 0);
            return;
        }
        FrameEnable(m_frameId, true);
        // The player stopped the request himself, so the dialog becomes usable again without an
        // error box.
        if (code == RESULT_CANCELLED)
            return;
        // After a retry the previous error box may still exist, and its child id is needed for the
        // new one.
        if (const FrameId old = Child(CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateFromResult(m_frameId, CHILD_ERROR, GC_APP_RESEND_VALIDATION, msg.data, msg.data ? msg.bytes : 0);
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        // The links are handled ahead of the switch because they share one range of ids and react
        // to link clicks only.
        if (n.childId >= CHILD_LINK_CHANGE && n.childId <= CHILD_LINK_CONTINUE) {
            if (n.notifyId != CTLTEXTML_NOTIFY_LINK_CLICK)
                return CTL_PASS;
            if (n.childId == CHILD_LINK_CHANGE)
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_CHANGE, 0, 0);
            else if (n.childId == CHILD_LINK_RESEND)
                RequestMail();
            else
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_CONTINUE, 0, 0);
            return 1;
        }
        switch (n.childId) {
            case CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_CANCEL, 0, 0);
                return 1;
            case CHILD_NET_BOX:
                if (n.notifyId == BOX_RETRY) {
                    // Only asks for the cancellation. The box and the disabled dialog stay as they
                    // are until the result message reaches OnResult.
                    FrameEnable(n.childFrameId, false);
                    GcCancel(GC_KIND_RESEND_VALIDATION);
                }
                return 1;
            case CHILD_ERROR:
                if (n.notifyId == BOX_RETRY)
                    RequestMail();
                else if (n.notifyId == BOX_CLOSED)
                    FrameEnable(m_frameId, true);
                return 1;
            default: return CTL_PASS;
        }
    }
};

}  // namespace

// The create parameter is read in OnCreate only, and the address is copied there, so the class
// keeps no pointer to the login record.
i32 ActDlgValidationErrorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgValidationError>(hdr, wparam, lparam);
}
