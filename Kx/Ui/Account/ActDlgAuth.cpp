// The re-authentication dialog: the logged-in account's password asked again (for the error
// box that needs it), sent through the portal login behind the cancellable network box.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Asks for the account's password once more and sends it through GcLoginPortal. LogIn fetches the
// credentials from the page, puts up the network box, starts listening for app messages and
// disables the dialog. The result comes back as an app message to OnResult, which removes the box
// and stops listening. Success is passed to the parent, a cancelled login returns to the form
// through Reenable, and other codes open an error box. The class has no fields of its own: the
// page holds the text, and the child frames show which stage the dialog is in.
constexpr u32 STYLE_PAGE = (u32)FRAME_STYLE_FILL_PARENT | (u32)ACT_CTL_LOGIN_STYLE_NO_REMEMBER,
              STYLE_BTN_LOGIN = 0x224002, STYLE_BTN_CANCEL = 0x222000, STYLE_ADDED = 0x30;
constexpr u32 TEXT_TITLE = 343, TEXT_LOGIN = 344, TEXT_CANCEL = 345, TEXT_STYLE_TITLE = 1;
constexpr u32 RESULT_CANCELLED = 1, RESULT_LOGGED_OUT = 8, RESULT_BAD_PASSWORD = 11, RESULT_REGION = 3039,
              RESULT_REGION_SHOWN = 247;
constexpr u32 GC_CANCEL_LOGIN = 1;
constexpr u32 BOX_CLOSED = FRAME_NOTIFY_EX, BOX_RETRY = FRAME_NOTIFY_EX + 1;

class ActDlgAuth final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t) {
        const FrameId title = FrameCreate(m_frameId, 0, ACT_DLG_AUTH_CHILD_TITLE, CtlTextProc,
                                          (uintptr_t)TextEncodeId(TEXT_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
        GcGetAccountEmail(account, ACT_LOGIN_ACCOUNT_CHARS);
        // Ends the text whatever the call wrote, since the page gets it as a bare pointer without
        // a length.
        account[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        char16_t character[GC_NAME_UNITS] = {};
        // Without a stored name the character stays empty, and the account field is then left open
        // for editing.
        if (const char16_t* stored = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME))
            StrCopy(character, stored, GC_NAME_UNITS);
        // With a known character the account cannot be changed here.
        const u32 page = STYLE_PAGE | (character[0] ? (u32)ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED : 0u);
        // Both pointers lead to local arrays, so the page may use them only until OnCreate
        // returns.
        const ActLoginCreate create{account, character};
        FrameCreate(m_frameId, page, ACT_DLG_AUTH_CHILD_PAGE, ActLoginPageProc, (uintptr_t)&create, u"CtlLogin");
        FrameCreate(m_frameId, STYLE_BTN_LOGIN, ACT_DLG_AUTH_CHILD_LOGIN, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_LOGIN),
                    u"BtnLogin");
        FrameCreate(m_frameId, STYLE_BTN_CANCEL, ACT_DLG_AUTH_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_CANCEL), u"BtnCancel");
        FrameSetForm(m_frameId, u"ActDlgAuth");
        // Has to come last: it asks the page for its state and sets the button, so both must
        // exist.
        RefreshLoginButton();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_APP_MESSAGE:
                // App messages of other kinds, and a null message, are ignored.
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam); msg && msg->kind == ACT_APP_LOGIN)
                    OnResult(*msg);
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    i32 SendPage(u32 msg, uintptr_t wparam) {
        const FrameId page = Child(ACT_DLG_AUTH_CHILD_PAGE);
        return page ? FrameSendMessage(page, msg, wparam, 0) : 0;
    }

    void RefreshLoginButton() {
        // Starts at 0, so the button is disabled when there is no page to answer.
        u32 possible = 0;
        SendPage(ACT_CTL_LOGIN_MSG_CAN_LOG_IN, (uintptr_t)&possible);
        if (const FrameId button = Child(ACT_DLG_AUTH_CHILD_LOGIN))
            FrameEnable(button, possible != 0);
    }

    void LogIn() {
        u8 credentials[ACT_LOGIN_CREDENTIAL_BYTES];
        SendPage(ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials);
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        char16_t password[ACT_LOGIN_PASSWORD_CHARS];
        // The offsets mirror the layout of the credential block: account at the start, password at
        // ACT_LOGIN_PASSWORD_OFFSET.
        std::memcpy(account, credentials, sizeof(account));
        std::memcpy(password, credentials + ACT_LOGIN_PASSWORD_OFFSET, sizeof(password));
        // The block is wiped as soon as both parts are copied out, which leaves one local copy of
        // the password to look after.
        CryptWipe(credentials);
        // The copies above have a fixed size and do not look for an end, so both strings are ended
        // here before they are used as text.
        account[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        password[ACT_LOGIN_PASSWORD_CHARS - 1] = 0;
        if (!Child(ACT_DLG_AUTH_CHILD_NET_BOX))
            FrameCreate(m_frameId, 0, ACT_DLG_AUTH_CHILD_NET_BOX, UiModules().netWaitProc, 0, nullptr);
        // Listening starts before the request is sent, so that its result cannot arrive unheard.
        Listen(FRAME_MSG_APP_MESSAGE, true);
        FrameEnable(m_frameId, false);
        GcLoginPortal(account, password, nullptr);
        // Wiped once the call has returned. The array ends with this method, so the call must not
        // need the pointer any longer.
        CryptWipe(password);
    }

    void ShowBox(u32 child, const GcLoginRecord& record, u32 bytes) {
        // A box left from an earlier result is removed first, because the new one takes the same
        // child id.
        if (const FrameId old = Child(child))
            FrameDestroy(old);
        UiErrorCreateFromResult(m_frameId, child, ACT_APP_LOGIN, &record, bytes);
    }

    void OnResult(const ActAppMessage& msg) {
        if (const FrameId box = Child(ACT_DLG_AUTH_CHILD_NET_BOX))
            FrameDestroy(box);
        Listen(FRAME_MSG_APP_MESSAGE, false);
        GcLoginRecord record{};
        // Copies no more than the record holds and no more than the message brings. A shorter
        // message leaves the rest of the record zero, and null data counts as 0 bytes.
        const u32 bytes = msg.data ? (msg.bytes < sizeof(record) ? msg.bytes : (u32)sizeof(record)) : 0;
        if (bytes)
            std::memcpy(&record, msg.data, bytes);
        // An empty message leaves record.result at 0, which would read as success. The value
        // 0xFFFFFFFF sends such a message to the default case instead.
        const u32 code = bytes >= sizeof(u32) ? record.result : 0xFFFFFFFFu;
        if (code)
            LogMsg(2, "Re-authentication: login result %u", code);
        switch (code) {
            // The dialog stays disabled on success; what follows is up to the parent.
            case 0: FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_DONE, 0, 0); return;
            // A cancelled login needs no error box, so the form comes back at once.
            case RESULT_CANCELLED: Reenable(ACT_CTL_LOGIN_MSG_FOCUS); return;
            case RESULT_BAD_PASSWORD: ShowBox(ACT_DLG_AUTH_CHILD_BOX_FOCUS_PASSWORD, record, bytes); return;
            case RESULT_REGION: {
                // As the login dialog does: the box for the region's code, and the dialog back at once.
                GcLoginRecord shown = record;
                // Only the copy for the box carries 247; the log line above has already recorded
                // 3039.
                shown.result = RESULT_REGION_SHOWN;
                ShowBox(ACT_DLG_AUTH_CHILD_BOX_REGION, shown, bytes);
                Reenable(ACT_CTL_LOGIN_MSG_FOCUS);
                return;
            }
            // Logs out first, then shows the same box as the default case.
            case RESULT_LOGGED_OUT: GcLogout(); [[fallthrough]];
            default: ShowBox(ACT_DLG_AUTH_CHILD_BOX, record, bytes); return;
        }
    }

    // Brings the form back after a failed or cancelled attempt. The password is cleared before the
    // focus is set, because the page may choose the field by what is filled in, and the button is
    // refreshed last so that it reflects the emptied password.
    void Reenable(u32 focusMessage) {
        FrameEnable(m_frameId, true);
        SendPage(ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0);
        SendPage(focusMessage, 0);
        RefreshLoginButton();
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case ACT_DLG_AUTH_CHILD_PAGE:
                if (n.notifyId == ACT_CTL_LOGIN_NOTIFY_CHANGED) {
                    RefreshLoginButton();
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_AUTH_CHILD_LOGIN:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(n.childFrameId))
                    LogIn();
                return 1;
            case ACT_DLG_AUTH_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_CANCEL, 0, 0);
                return 1;
            case ACT_DLG_AUTH_CHILD_NET_BOX:
                // The box's retry answer serves as cancel here. The box is disabled against a
                // second press and stays up until OnResult destroys it.
                if (n.notifyId == BOX_RETRY) {
                    GcCancel(GC_CANCEL_LOGIN);
                    FrameEnable(n.childFrameId, false);
                }
                return 1;
            // Closing the general box puts the focus on the account field; the other two leave the
            // choice of field to the page.
            case ACT_DLG_AUTH_CHILD_BOX_FOCUS_PASSWORD:
            case ACT_DLG_AUTH_CHILD_BOX:
            case ACT_DLG_AUTH_CHILD_BOX_REGION:
                // The box goes by itself once it has answered. The region's box gave the
                // dialog back already; closing it gives it back too, whatever came between.
                if (n.notifyId == BOX_CLOSED)
                    Reenable(n.childId == ACT_DLG_AUTH_CHILD_BOX ? ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT : ACT_CTL_LOGIN_MSG_FOCUS);
                return 1;
            default: return CTL_PASS;
        }
    }
};

}  // namespace

i32 ActDlgAuthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The extra style bits are merged into the caller's style word before the message goes on to
    // the class, and the bits already set are kept.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= STYLE_ADDED;
    return CtlInstanceProc<ActDlgAuth>(hdr, wparam, lparam);
}
