// The e-mail change of the login screen: the new address twice and the password; the address is
// checked here before anything is sent, and the change runs behind the cancellable network box.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/GameLib/GmNames.h"

namespace {

// Takes a new address twice and the password, and sends the change once the address passes the
// local checks. A change in a field runs RefreshSubmit, which enables the submit button; its click
// runs Submit, which checks, locks the window, starts listening for application messages and calls
// GcChangeEmail. OnResult removes the network box, stops listening, and then notifies the parent,
// unlocks the window or also shows an error box. The answer to that box leads to another Submit or
// back to an emptied password field.
enum : u32 {
    CHILD_TITLE = 0,
    CHILD_EMAIL1 = 1,
    CHILD_EMAIL2 = 2,
    CHILD_PASSWORD = 3,
    CHILD_TXT_EMAIL1 = 4,
    CHILD_TXT_EMAIL2 = 5,
    CHILD_TXT_PASSWORD = 6,
    CHILD_SUBMIT = 7,
    CHILD_CANCEL = 8,
    CHILD_NET_BOX = 9,
    CHILD_ERROR = 10,
};

constexpr u32 STYLE_TITLE = 0x40000, STYLE_SUBMIT = 0x224002, STYLE_CANCEL = 0x222000;
constexpr u32 TEXT_TITLE = 310, TEXT_EMAIL1 = 312, TEXT_EMAIL2 = 313, TEXT_PASSWORD = 172, TEXT_SUBMIT = 33,
              TEXT_CANCEL = 24, TEXT_BAD_ADDRESS = 1276, TEXT_SAME_ADDRESS = 317, TEXT_NOT_REPEATED = 316;
constexpr u32 COLOR_LABEL = 0xFFFFEAB8;
// Sent to the parent. Only NOTIFY_CHANGED carries data, a pointer to the result record.
constexpr u32 NOTIFY_CHANGED = 6, NOTIFY_CANCELLED = 7;
// From the error box, closed leads back to the fields and retry submits again; from the network
// box, BOX_RETRY is the wish to cancel.
constexpr u32 BOX_CLOSED = FRAME_NOTIFY_EX, BOX_RETRY = FRAME_NOTIFY_EX + 1;
constexpr u32 RESULT_CANCELLED = 1;

class ActCtlChangeEmail final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // Read once and kept: it fills the title, and Submit compares the new address with it. The
        // last character is set to 0 so that the text ends even when it fills the array.
        GcGetAccountEmail(m_current, ACT_LOGIN_ACCOUNT_CHARS);
        m_current[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        FrameCreate(m_frameId, STYLE_TITLE, CHILD_TITLE, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_TITLE, TEXT_PARAM_LITERAL1, m_current, 0u), u"TxtTitle");
        const FrameId label = FrameCreate(m_frameId, 0, CHILD_TXT_EMAIL1, CtlTextProc,
                                          (uintptr_t)TextEncodeId(TEXT_EMAIL1), u"TxtEmail1");
        CtlTextSetColor(label, COLOR_LABEL);
        CreateEdit(CHILD_EMAIL1, 0, ACT_LOGIN_ACCOUNT_CHARS, u"EditEmail1");
        FrameCreate(m_frameId, 0, CHILD_TXT_EMAIL2, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_EMAIL2), u"TxtEmail2");
        CreateEdit(CHILD_EMAIL2, 0, ACT_LOGIN_ACCOUNT_CHARS, u"EditEmail2");
        FrameCreate(m_frameId, 0, CHILD_TXT_PASSWORD, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_PASSWORD),
                    u"TxtPass");
        CreateEdit(CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, ACT_LOGIN_PASSWORD_CHARS, u"EditPass");
        FrameCreate(m_frameId, STYLE_SUBMIT, CHILD_SUBMIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_SUBMIT),
                    u"BtnSubmit");
        FrameCreate(m_frameId, STYLE_CANCEL, CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    u"BtnCancel");
        FrameSetForm(m_frameId, u"ActCtlChangeEmail");
        // The fields are still empty, so the submit button starts out disabled.
        RefreshSubmit();
        FrameSetFocus(Child(CHILD_EMAIL1));
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_APP_MESSAGE:
                // Other results can arrive while the window listens, so the kind is tested before
                // the data is read as this one's.
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam); msg && msg->kind == GC_APP_CHANGE_EMAIL)
                    OnResult(*msg);
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    void CreateEdit(u32 child, u32 style, u32 chars, const char16_t* name) {
        const FrameId edit = FrameCreate(m_frameId, style, child, UiCtlEditProc, 0, name);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, chars, 0);
    }

    // Asks only whether all three fields hold something; whether the content is right is left to
    // Submit. Two addresses without a password keep the button disabled.
    void RefreshSubmit() {
        bool filled = true;
        for (u32 child : {CHILD_EMAIL1, CHILD_EMAIL2, CHILD_PASSWORD})
            filled &= Child(child) && CtlEditGetTextLength(Child(child)) != 0;
        if (const FrameId submit = Child(CHILD_SUBMIT))
            FrameEnable(submit, filled);
    }

    void ShowError(const char16_t* text) {
        // Both kinds of error, the local ones and those from the result, use the same child
        // number, so an older box goes first.
        if (const FrameId old = Child(CHILD_ERROR))
            FrameDestroy(old);
        UiDialogCreateError(m_frameId, CHILD_ERROR, text, false, false);
    }

    // The error box's retry runs this again, so it reads the fields afresh and relies on nothing
    // from the attempt before. The first check that fails shows its box and ends the call, and at
    // that point nothing has been locked or sent.
    void Submit() {
        char16_t address[ACT_LOGIN_ACCOUNT_CHARS] = {}, repeated[ACT_LOGIN_ACCOUNT_CHARS] = {};
        CtlEditGetText(Child(CHILD_EMAIL1), ACT_LOGIN_ACCOUNT_CHARS, address);
        CtlEditGetText(Child(CHILD_EMAIL2), ACT_LOGIN_ACCOUNT_CHARS, repeated);
        char16_t checked[ACT_LOGIN_ACCOUNT_CHARS];
        if (GmEmailValidate(checked, address, ACT_LOGIN_ACCOUNT_CHARS, 0) != GM_TEXT_OK) {
            ShowError(TextEncode(TEXT_BAD_ADDRESS, TEXT_PARAM_LITERAL1, address, 0u));
            return;
        }
        // The same address first: the repeated field is compared only for a new one.
        if (!StrCmp(address, m_current)) {
            ShowError(TextEncodeId(TEXT_SAME_ADDRESS));
            return;
        }
        if (StrCmp(address, repeated)) {
            ShowError(TextEncodeId(TEXT_NOT_REPEATED));
            return;
        }
        // Read only after every check has passed, so the early returns above leave no copy of the
        // password to wipe.
        char16_t password[ACT_LOGIN_PASSWORD_CHARS] = {};
        CtlEditGetText(Child(CHILD_PASSWORD), ACT_LOGIN_PASSWORD_CHARS, password);
        // The lock, the box and the listening are all in place before the request goes out, so its
        // answer cannot be missed; OnResult takes them back.
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, CHILD_NET_BOX, UiModules().netWaitProc, 0, nullptr);
        Listen(FRAME_MSG_APP_MESSAGE, true);
        GcChangeEmail(address, password);
        CryptWipe(password);
    }

    void OnResult(const ActAppMessage& msg) {
        if (const FrameId box = Child(CHILD_NET_BOX))
            FrameDestroy(box);
        Listen(FRAME_MSG_APP_MESSAGE, false);
        GcChangeEmailRecord record{};
        // Copies the smaller of what came and what the record holds; the rest stays zero.
        if (msg.data)
            std::memcpy(&record, msg.data, msg.bytes < sizeof(record) ? msg.bytes : sizeof(record));
        // No data, or fewer than four bytes of it, gives 0xFFFFFFFF, which is neither 0 nor
        // RESULT_CANCELLED and so is shown as an error.
        const u32 code = msg.data && msg.bytes >= sizeof(u32) ? record.result : 0xFFFFFFFFu;
        if (code == 0) {
            // The record is a local, so the parent must use or copy it before this call returns.
            // The window is left disabled, as there is nothing more to submit.
            FrameNotifyParent(m_frameId, NOTIFY_CHANGED, (uintptr_t)&record, 0);
            return;
        }
        FrameEnable(m_frameId, true);
        // A cancel is no error: no box appears, and all three fields keep their text for another
        // try.
        if (code == RESULT_CANCELLED)
            return;
        if (const FrameId old = Child(CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateFromResult(m_frameId, CHILD_ERROR, GC_APP_CHANGE_EMAIL, &record,
                                msg.bytes < sizeof(record) ? msg.bytes : (u32)sizeof(record));
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case CHILD_EMAIL1:
            case CHILD_EMAIL2:
            case CHILD_PASSWORD:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    RefreshSubmit();
                return CTL_PASS;
            case CHILD_SUBMIT:
                // A click is dropped if the button has been disabled, so Submit does not start
                // from it with an empty field.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(n.childFrameId))
                    Submit();
                return 1;
            case CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, NOTIFY_CANCELLED, 0, 0);
                return 1;
            case CHILD_NET_BOX:
                // Only asks for the cancel, and once, as the box is then disabled; the window
                // itself is unlocked when the result reaches OnResult.
                if (n.notifyId == BOX_RETRY) {
                    GcCancel(GC_KIND_CHANGE_EMAIL);
                    FrameEnable(n.childFrameId, false);
                }
                return 1;
            case CHILD_ERROR:
                // Retry sends what the fields hold, so the password must still be there; it is
                // emptied only when the box is closed.
                if (n.notifyId == BOX_RETRY) {
                    Submit();
                } else if (n.notifyId == BOX_CLOSED) {
                    // The box goes by itself once it has answered.
                    if (const FrameId password = Child(CHILD_PASSWORD)) {
                        CtlEditSetText(password, u"");
                        FrameEnable(m_frameId, true);
                        FrameSetFocus(password);
                    }
                    // The password has just been emptied, so this disables the submit button until
                    // one is typed again.
                    RefreshSubmit();
                }
                return 1;
            default: return CTL_PASS;
        }
    }

    // The address the account had when the window was created; written only in OnCreate.
    char16_t m_current[ACT_LOGIN_ACCOUNT_CHARS] = {};
};

}  // namespace

i32 ActCtlChangeEmailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActCtlChangeEmail>(hdr, wparam, lparam);
}
