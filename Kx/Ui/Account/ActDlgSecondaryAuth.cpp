// The secondary-authentication dialog of the login screen: the code the account's second factor
// shows, sent through the portal with the remember choice; any login result closes it.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

// Builds a form for a one-time code, submits it and reports to its parent when it is finished.
// Send reads the code field and the remember box and passes both to the portal; the reply does not
// come back from that call but as a broadcast login message, for which the dialog registers on
// creation. A reply and a click on Cancel both end in the same done notification, so the parent
// cannot tell them apart by it. The dialog does not destroy itself.
enum : u32 {
    CHILD_REQUEST = 0,
    CHILD_HELP = 1,
    CHILD_PROMPT = 2,
    CHILD_CODE = 3,
    CHILD_REMEMBER = 4,
    CHILD_SEND = 5,
    CHILD_CANCEL = 6,
};

constexpr u32 STYLE_CODE = 0xC00100, STYLE_SEND = 0x24100, STYLE_CANCEL = 0x22100;
constexpr u32 TEXT_REQUEST_KIND4 = 99707, TEXT_REQUEST = 88922, TEXT_HELP = 100278, TEXT_PROMPT = 100276,
              TEXT_REMEMBER = 100277, TEXT_SEND = 173, TEXT_CANCEL = 24;
constexpr u32 REQUEST_KIND4 = 4;
constexpr u32 URL_HELP = 10, URL_CHARS = 256;
// The field's limit is set to CODE_CHARS + 1, the extra one being for the terminator. The read
// buffer in Send is larger than the field can fill.
constexpr u32 CODE_CHARS = 8, CODE_READ_CHARS = 16;
constexpr float WIDTH = 400, HEIGHT = 200, LINE = 24;
// Login results after which the cancel button stays usable.
constexpr u32 KEEP_CANCEL[] = {42, 49, 241, 244};

class ActDlgSecondaryAuth final : public CtlInstance {
public:
    // The request is optional. Its data, when at least four bytes long, begins with the kind that
    // selects the first text; in any other case kind stays 0 and the general text is used.
    void OnCreate(uintptr_t createParam) {
        const auto* request = reinterpret_cast<const ActSecondaryAuthRequest*>(createParam);
        u32 kind = 0;
        if (request && request->data && request->bytes >= sizeof(u32))
            std::memcpy(&kind, request->data, sizeof(kind));
        FrameCreate(m_frameId, 0, CHILD_REQUEST, CtlTextMlProc,
                    (uintptr_t)TextEncodeId(kind == REQUEST_KIND4 ? TEXT_REQUEST_KIND4 : TEXT_REQUEST), nullptr);
        char url[URL_CHARS] = {};
        UrlBuildDefault(URL_HELP, URL_CHARS, url);
        char16_t address[URL_CHARS] = {};
        // Widens the address byte by byte. The cast through u8 keeps a byte such as 0xE9 at 0x00E9
        // where char is signed, instead of 0xFFE9. Stopping one short of the end preserves the
        // final zero of the array.
        for (u32 i = 0; i + 1 < URL_CHARS && url[i]; ++i)
            address[i] = (char16_t)(u8)url[i];
        FrameCreate(m_frameId, 0, CHILD_HELP, CtlTextMlProc,
                    (uintptr_t)TextEncode(TEXT_HELP, TEXT_PARAM_LITERAL1, address, 0u), nullptr);
        FrameCreate(m_frameId, 0, CHILD_PROMPT, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_PROMPT), nullptr);
        const FrameId code = FrameCreate(m_frameId, STYLE_CODE, CHILD_CODE, UiCtlEditProc, 0, nullptr);
        FrameSendMessage(code, CTL_EDIT_MSG_SET_MAX_CHARS, CODE_CHARS + 1, 0);
        const FrameId remember = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, CHILD_REMEMBER, UiCtlBtnProc,
                                             (uintptr_t)TextEncodeId(TEXT_REMEMBER), nullptr);
        // The remember choice starts ticked, so a player who ignores the box sends 1.
        FrameSendMessage(remember, CTL_BTN_MSG_SET_CHECKED, 1, 0);
        FrameCreate(m_frameId, STYLE_SEND, CHILD_SEND, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_SEND), nullptr);
        FrameCreate(m_frameId, STYLE_CANCEL, CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL), nullptr);
        // Login results are delivered as a broadcast; without this registration OnLoginResult
        // would not run.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        FrameSetFocus(code);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_APP_MESSAGE:
                // Other kinds of application message are ignored, and a login result is still
                // passed on after it has been handled.
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam); msg && msg->kind == ACT_APP_LOGIN)
                    OnLoginResult(*msg);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            default: return CTL_PASS;
        }
    }

    // Stacks the five upper children from the top, the two multi-line texts at 48 each and the
    // rest at 24, 168 in all. With the 24 high buttons at the bottom that makes 192 of the 200
    // asked for in OnMeasure.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0;
        float top = f.y1;
        for (u32 child : {CHILD_REQUEST, CHILD_HELP, CHILD_PROMPT, CHILD_CODE, CHILD_REMEMBER}) {
            const float height = child == CHILD_REQUEST || child == CHILD_HELP ? 2 * LINE : LINE;
            FrameSetRect(Child(child), {f.x0, top - height}, {width, height});
            top -= height;
        }
        FrameSetRect(Child(CHILD_SEND), {f.x0, f.y0}, {width / 2 - 2, LINE});
        FrameSetRect(Child(CHILD_CANCEL), {f.x0 + width / 2 + 2, f.y0}, {width / 2 - 2, LINE});
        return 1;
    }

    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        measure.answer[0] = WIDTH;
        measure.answer[1] = HEIGHT;
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Disables the button before anything else, so a second click cannot submit again. Nothing in
    // this class enables it afterwards: one dialog sends one code.
    void Send() {
        FrameEnable(Child(CHILD_SEND), false);
        char16_t code[CODE_READ_CHARS + 1] = {};
        CtlEditGetText(Child(CHILD_CODE), CODE_READ_CHARS + 1, code);
        u32 remember = 0;
        // The checkbox writes its state through the pointer in lparam; remember stays 0 if nothing
        // answers.
        FrameSendMessage(Child(CHILD_REMEMBER), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&remember);
        GcPortalSecondaryAuth(code, remember ? 1 : 0);
        // The code is wiped from the stack once the portal call has returned.
        CryptWipe(code);
    }

    void OnLoginResult(const ActAppMessage& msg) {
        // A message too short to hold a result keeps this value, which is not in KEEP_CANCEL, so
        // it counts as an ordinary result.
        u32 result = 0xFFFFFFFFu;
        if (msg.data && msg.bytes >= sizeof(u32))
            std::memcpy(&result, msg.data, sizeof(result));
        bool keep = false;
        for (u32 code : KEEP_CANCEL)
            keep |= result == code;
        // Result 49 is listed and leaves Cancel alone; result 0 is not and disables it. The parent
        // is notified in both cases.
        if (!keep)
            FrameEnable(Child(CHILD_CANCEL), false);
        FrameNotifyParent(m_frameId, ACT_SECONDARY_AUTH_NOTIFY_DONE, 0, 0);
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case CHILD_SEND:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Send();
                return 1;
            case CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    // Disabled first, so that further clicks do not repeat the notification.
                    FrameEnable(n.childFrameId, false);
                    FrameNotifyParent(m_frameId, ACT_SECONDARY_AUTH_NOTIFY_DONE, 0, 0);
                }
                return 1;
            case CHILD_HELP:
                // Opens the same page whose address was put into the help text, without looking at
                // which link was clicked.
                if (n.notifyId == CTLTEXTML_NOTIFY_LINK_CLICK)
                    UiOpenUrl(URL_HELP);
                return 1;
            default: return CTL_PASS;
        }
    }
};

}  // namespace

// The create parameter points to an ActSecondaryAuthRequest or is null. It is used only during
// creation.
i32 ActDlgSecondaryAuthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgSecondaryAuth>(hdr, wparam, lparam);
}
