// The credential control: the account field (with the territory's account-name suffix shown
// right of the typed text), the remember box and the password field.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Shell/UiLanguage.h"

namespace {

// Builds the account and password fields with their labels and the optional remember box, and
// answers the owner's messages about them. The typed text stays in the edit frames and is read
// from them at each request; the object itself keeps just the territory and the kind of suffix now
// shown. A change in the account field runs through OnNotify to OnAccountChanged, which marks
// characters and calls RefreshSuffix, and then ReportCanLogIn tells the parent the new state.
// ReadCredentials appends the suffix that RefreshSuffix last chose, so the name handed out matches
// the one on screen.
constexpr u32 STYLE_TXT_ACCOUNT = 0x20000, STYLE_REMEMBER = 0x8000, STYLE_SUFFIX = 0x20100;
constexpr u32 TEXT_ACCOUNT = 171, TEXT_PASSWORD = 172, TEXT_REMEMBER = 175, TEXT_SUFFIX = 8;
constexpr u32 SUFFIX_COLOR = 0x60FFFFFF;
constexpr u32 EMAIL_FLAGS_LIST = 4;

class ActCtlLoginLegacy final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const ActLoginCreate*>(createParam);
        // Testing against all bits yields the whole style word, which the two tests below then
        // share.
        const u32 style = FrameTestStyles(m_frameId, ~0u);
        FrameCreate(m_frameId, STYLE_TXT_ACCOUNT, ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_ACCOUNT), u"TxtAccount");
        const FrameId account = FrameCreate(m_frameId, 0, ACT_CTL_LOGIN_CHILD_ACCOUNT, UiCtlEditProc, 0, u"EditAccount");
        FrameSendMessage(account, CTL_EDIT_MSG_SET_MAX_CHARS, ACT_LOGIN_ACCOUNT_CHARS, 0);
        // A fixed account is shown but cannot be edited. OnEnable has to repeat this test, or
        // enabling the control again would open the field.
        if (style & ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED)
            FrameEnable(account, false);
        if (!(style & ACT_CTL_LOGIN_STYLE_NO_REMEMBER)) {
            const FrameId remember = FrameCreate(m_frameId, STYLE_REMEMBER, ACT_CTL_LOGIN_CHILD_REMEMBER, UiCtlBtnProc,
                                                 (uintptr_t)TextEncodeId(TEXT_REMEMBER), u"BtnRemember");
            // The box starts from the stored preference; OnNotify writes each later change back to
            // it.
            FrameSendMessage(remember, CTL_BTN_MSG_SET_CHECKED, PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL) ? 1 : 0, 0);
        }
        FrameCreate(m_frameId, 0, ACT_CTL_LOGIN_CHILD_TXT_PASSWORD, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_PASSWORD), u"TxtPassword");
        const FrameId password = FrameCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD, ACT_CTL_LOGIN_CHILD_PASSWORD,
                                             UiCtlEditProc, 0, u"EditPassword");
        FrameSendMessage(password, CTL_EDIT_MSG_SET_MAX_CHARS, ACT_LOGIN_PASSWORD_CHARS, 0);
        // A null parameter, a null account pointer and an empty account all count as not
        // prefilled.
        const bool prefilled = create && create->account && create->account[0];
        if (prefilled)
            CtlEditSetText(account, create->account);
        FrameSetForm(m_frameId, u"ActCtlLogin");
        // Must follow the prefill, since marks and suffix are worked out from the text in the
        // field. It is forced because m_suffixKind starts at 0, so a computed kind of 0 would
        // otherwise pass for unchanged.
        OnAccountChanged(true);
        FrameSetFocus(prefilled ? password : account);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: OnEnable(wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case ACT_CTL_LOGIN_MSG_GET_CREDENTIALS:
                // The buffer must hold ACT_LOGIN_CREDENTIAL_BYTES bytes, as ReadCredentials clears
                // that many. With a null pointer nothing is read, but the message still counts as
                // handled.
                if (u8* buffer = reinterpret_cast<u8*>(wparam))
                    ReadCredentials(buffer);
                return 1;
            case ACT_CTL_LOGIN_MSG_CLEAR:
                SetField(ACT_CTL_LOGIN_CHILD_PASSWORD, u"");
                SetField(ACT_CTL_LOGIN_CHILD_ACCOUNT, u"");
                FrameSetFocus(Child(ACT_CTL_LOGIN_CHILD_ACCOUNT));
                return 1;
            case ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD:
                SetField(ACT_CTL_LOGIN_CHILD_PASSWORD, u"");
                // Tells the parent about the emptied field without waiting for it to ask.
                ReportCanLogIn();
                return 1;
            case ACT_CTL_LOGIN_MSG_CAN_LOG_IN:
                if (u32* out = reinterpret_cast<u32*>(wparam))
                    *out = CanLogIn() ? 1 : 0;
                return 1;
            case ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT: FrameSetFocus(Child(ACT_CTL_LOGIN_CHILD_ACCOUNT)); return 1;
            case ACT_CTL_LOGIN_MSG_FOCUS: FocusField(); return 1;
            case ACT_CTL_LOGIN_MSG_SET_TERRITORY:
                // The range is checked on the full-width value before the cast, so a large value
                // cannot be cut down to a valid territory. Values out of range become
                // ACT_LOGIN_TERRITORY_NONE.
                m_territory = wparam < ACT_LOGIN_TERRITORIES ? (u32)wparam : ACT_LOGIN_TERRITORY_NONE;
                RefreshSuffix(true);
                return 1;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    void SetField(u32 id, const char16_t* text) {
        if (const FrameId field = Child(id))
            CtlEditSetText(field, text);
    }

    // The typed account text (without the suffix).
    void TypedAccount(char16_t (&text)[ACT_LOGIN_ACCOUNT_CHARS]) const {
        // Ended first, so that the caller gets an empty string even when the field does not exist.
        text[0] = 0;
        if (const FrameId field = Child(ACT_CTL_LOGIN_CHILD_ACCOUNT))
            CtlEditGetText(field, ACT_LOGIN_ACCOUNT_CHARS, text);
    }

    bool CanLogIn() const {
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        TypedAccount(account);
        const FrameId password = Child(ACT_CTL_LOGIN_CHILD_PASSWORD);
        // Only whether the password is empty is asked: its text never leaves the field here.
        const char16_t probe[2] = {password && CtlEditGetTextLength(password) ? u'*' : u'\0', 0};
        // ActLoginCanLogIn sees the typed account without its suffix. A password of 12 characters
        // arrives as the single character *, an empty one as an empty string.
        return ActLoginCanLogIn(account, probe);
    }

    void ReportCanLogIn() { FrameNotifyParent(m_frameId, ACT_CTL_LOGIN_NOTIFY_CHANGED, CanLogIn() ? 1 : 0, 0); }

    // Fills the caller's buffer with two fixed-size blocks: the account with its suffix at the
    // start, the password at ACT_LOGIN_PASSWORD_OFFSET. The password is plain text there, so the
    // caller has to wipe the buffer after use.
    void ReadCredentials(u8* buffer) const {
        std::memset(buffer, 0, ACT_LOGIN_CREDENTIAL_BYTES);
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        TypedAccount(account);
        if (const char16_t* suffix = ActLoginSuffixText(m_suffixKind)) {
            const u32 typed = StrLen(account);
            // The limit is the room left after the typed text: with 10 characters typed it is
            // ACT_LOGIN_ACCOUNT_CHARS - 10, which keeps the suffix inside the array.
            StrCopy(account + typed, suffix, ACT_LOGIN_ACCOUNT_CHARS - typed);
        }
        std::memcpy(buffer, account, sizeof(account));
        char16_t password[ACT_LOGIN_PASSWORD_CHARS] = {};
        if (const FrameId field = Child(ACT_CTL_LOGIN_CHILD_PASSWORD))
            CtlEditGetText(field, ACT_LOGIN_PASSWORD_CHARS, password);
        std::memcpy(buffer + ACT_LOGIN_PASSWORD_OFFSET, password, sizeof(password));
        // Clears the local copy before the stack space is given up; the copy in the buffer stays.
        CryptWipe(password);
    }

    void FocusField() {
        const FrameId account = Child(ACT_CTL_LOGIN_CHILD_ACCOUNT);
        const bool accountOpen = account && FrameIsEnabled(account);
        const bool hasText = account && CtlEditGetTextLength(account);
        // The account gets the focus only when it is both empty and enabled. An empty but disabled
        // account leads to the password field, where typing is possible.
        FrameSetFocus(hasText || !accountOpen ? Child(ACT_CTL_LOGIN_CHILD_PASSWORD) : account);
    }

    // Hands the enabled state on to both fields, except that a fixed account stays disabled. The
    // focus is moved only on enabling, after the fields have their new state.
    void OnEnable(bool enable) {
        const FrameId account = Child(ACT_CTL_LOGIN_CHILD_ACCOUNT), password = Child(ACT_CTL_LOGIN_CHILD_PASSWORD);
        const bool fixed = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED) != 0;
        if (account)
            FrameEnable(account, enable && !fixed);
        if (password)
            FrameEnable(password, enable);
        if (!enable)
            return;
        // A missing account field counts as empty too, which is why the next line tests the frame
        // again before it gives it the focus.
        const bool empty = !account || !CtlEditGetTextLength(account);
        FrameSetFocus(empty && account && !fixed ? account : password);
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case ACT_CTL_LOGIN_CHILD_ACCOUNT:
            case ACT_CTL_LOGIN_CHILD_PASSWORD:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    // Marks and suffix depend on the account text alone, while the login state
                    // depends on both fields and is reported for either.
                    if (n.childId == ACT_CTL_LOGIN_CHILD_ACCOUNT)
                        OnAccountChanged(false);
                    ReportCanLogIn();
                    return 1;
                }
                if (n.notifyId == CTL_EDIT_NOTIFY_TAB) {
                    // Tab switches between the two fields in both directions; the remember box is
                    // not part of the cycle.
                    FrameSetFocus(Child(n.childId == ACT_CTL_LOGIN_CHILD_ACCOUNT ? ACT_CTL_LOGIN_CHILD_PASSWORD
                                                                                  : ACT_CTL_LOGIN_CHILD_ACCOUNT));
                    return 1;
                }
                return CTL_PASS;
            case ACT_CTL_LOGIN_CHILD_REMEMBER:
                if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                    PrefSetFlag(PREF_FLAG_REMEMBER_EMAIL, n.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
                    return 1;
                }
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // Marks the characters an account name may not hold, then refreshes the suffix.
    void OnAccountChanged(bool force) {
        const FrameId field = Child(ACT_CTL_LOGIN_CHILD_ACCOUNT);
        if (!field)
            return;
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        TypedAccount(account);
        // Element 0 holds the number of characters, the elements after it one flag per character.
        // For three characters of which the second is refused, the message carries 3, 0, 1, 0.
        u32 marks[1 + ACT_LOGIN_ACCOUNT_CHARS] = {};
        u32 count = 0;
        for (; count < ACT_LOGIN_ACCOUNT_CHARS && account[count]; ++count) {
            char16_t c = account[count];
            // Only A to Z are folded to lower case, and only for the test: the field keeps what
            // was typed.
            if (c >= u'A' && c <= u'Z')
                c = (char16_t)(c - u'A' + u'a');
            marks[1 + count] = ActLoginEmailCharAllowed(c, EMAIL_FLAGS_LIST) ? 0 : 1;
        }
        marks[0] = count;
        FrameSendMessage(field, CTL_EDIT_MSG_SET_CHAR_MARKS, (uintptr_t)marks, 0);
        RefreshSuffix(force);
    }

    void RefreshSuffix(bool force) {
        const FrameId field = Child(ACT_CTL_LOGIN_CHILD_ACCOUNT);
        if (!field)
            return;
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        TypedAccount(account);
        u32 region = 0;
        // A region counts as known only when the call returns 0; otherwise -1 stands for unknown.
        const i32 known = GcGetGreeting(&region) == 0 ? (i32)region : -1;
        const u32 kind = ActLoginSuffixKind(account, m_territory, UiLanguageGetEffective(UI_LANGUAGE_TEXT), known);
        // Most keystrokes leave the kind as it was, and this return spares rebuilding the suffix
        // frame for them.
        if (!force && kind == m_suffixKind)
            return;
        m_suffixKind = kind;
        // The old suffix goes first because the new one takes the same child id. It is a child of
        // the edit field, not of this control, so Child would not find it.
        if (const FrameId old = FrameGetChild(field, ACT_CTL_LOGIN_CHILD_SUFFIX))
            FrameDestroy(old);
        if (const char16_t* literal = ActLoginSuffixText(kind)) {
            const FrameId suffix =
                FrameCreate(field, STYLE_SUFFIX, ACT_CTL_LOGIN_CHILD_SUFFIX, CtlTextProc,
                            (uintptr_t)TextEncode(TEXT_SUFFIX, TEXT_PARAM_LITERAL1, literal, 0u), u"Suffix");
            CtlTextSetColor(suffix, SUFFIX_COLOR);
            FrameSetUserData(suffix, kind);
        }
        // Needed for a removed suffix as well as for a new one, so it stands outside the block
        // above.
        FrameInvalidateLayout(m_frameId);
    }

    u32 m_territory = ACT_LOGIN_TERRITORY_NONE;
    // The kind as of the last RefreshSuffix; ReadCredentials relies on it for the text to append.
    u32 m_suffixKind = 0;
};

}  // namespace

i32 ActCtlLoginLegacyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActCtlLoginLegacy>(hdr, wparam, lparam);
}
