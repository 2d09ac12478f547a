// The login dialog: the credential page, the log-in button, the territory choice and the
// create-account, forgot-password and network-diagnostics buttons. It runs one login attempt
// at a time through the authentication client and reports a finished login to the screen.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActNetDiag.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlUrl.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/GameLib/GmNames.h"

namespace {

constexpr u32 STYLE_BTN_LOGIN = 0x224002, STYLE_PAGE = FRAME_STYLE_FILL_PARENT;
constexpr u32 TEXT_LOGIN = 173, TEXT_CREATE = 174, TEXT_FORGOT = 177, TEXT_NET_DIAG = 82770, TEXT_TERRITORY = 47364;
constexpr u32 TEXT_BAD_ACCOUNT = 1276;
// The index is the row's value and the number handed to the page as the territory, so the order
// here must match the rows ActLoginTerritoryRow returns.
constexpr u32 TEXT_TERRITORY_ROWS[ACT_LOGIN_TERRITORIES] = {47369, 47368, 47759};
constexpr float TERRITORY_LIST_HEIGHT = 100.0f;
constexpr u32 LINK_COLOR = 0xFFFFEAB8, LINK_HOVER_COLOR = 0xFFFFF5DF;
constexpr u32 URL_FORGOT = 11;
// The support link: the web-page button's row of the help centre (URL id 17, labelled text 59044).
constexpr u32 URL_ROW_SUPPORT = 13;
constexpr u32 DIAG_SOUND_FADE_MS = 100;
constexpr u32 TIMER_DIAG = 1;
constexpr float DIAG_POLL_SECONDS = 0.25f;
// These flags go to the address check that runs before an attempt is started.
constexpr u32 EMAIL_FLAGS_LOGIN = EMAIL_VALIDATE_NO_DOT | EMAIL_VALIDATE_LIST_CHARS;
constexpr u32 GC_CANCEL_LOGIN = 1;
// A refusal for the region arrives as 3039 and is shown under 247; OnLoginResult swaps the number
// in a copy of the record.
constexpr u32 RESULT_CANCELLED = 1, RESULT_LOGGED_OUT = 8, RESULT_REGION = 3039, RESULT_REGION_SHOWN = 247;
constexpr i32 LANGUAGE_CHS = 7;
// REGION_NONE is what SelectTerritory looks up when neither the language nor the greeting names a
// partner region.
constexpr i32 REGION_PARTNER_A = 5, REGION_PARTNER_B = 6, REGION_NONE = 7;
constexpr u32 CHARACTER_CHARS = GC_NAME_UNITS;
// The number must stay clear of the dialog's other child ids. OnNotify has no case for it, so
// closing this box triggers nothing in the dialog.
constexpr u32 CHILD_REGION_BOX = 10;  // the box of a login refused for its region

// Copies an application message's record into a zeroed login record, within its size.
GcLoginRecord ReadLoginRecord(const ActAppMessage& msg) {
    // A message shorter than the record leaves the remaining fields zero, a longer one is cut off,
    // and one without data gives a record of zeros. A zero result therefore proves nothing by
    // itself, and the caller checks the message's size.
    GcLoginRecord record{};
    if (msg.data)
        std::memcpy(&record, msg.data, msg.bytes < sizeof(record) ? msg.bytes : sizeof(record));
    return record;
}

// The credential page: hosts the credential control, passes the dialog's messages 1070..1076
// to it and its notifications above 5 back to the dialog.
class ActLoginPage final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // Two style bits set on the page are handed down to the control, so whoever creates the
        // page can fix the account or drop the remember choice without knowing the control.
        const u32 passed = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED | ACT_CTL_LOGIN_STYLE_NO_REMEMBER);
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT | passed, 0, ActCtlLoginLegacyProc, createParam, u"CtlLogin");
    }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId <= 5)
            return CTL_PASS;
        // Sent on from the page's own frame, the notification reaches the dialog under the page's
        // child id, which is the case OnNotify looks for.
        FrameNotifyParent(m_frameId, n.notifyId, n.data, n.result);
        return 1;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        // The range test relies on the credential messages being numbered without a gap between
        // these two.
        if (hdr.msgId < ACT_CTL_LOGIN_MSG_GET_CREDENTIALS || hdr.msgId > ACT_CTL_LOGIN_MSG_SET_TERRITORY)
            return CTL_PASS;
        const FrameId control = FrameGetChild(m_frameId, 0);
        return control ? FrameSendMessage(control, hdr.msgId, wparam, lparam) : 0;
    }
};

// An attempt runs from LogIn through the authentication client to OnLoginResult, and the
// connecting box exists for just that time. Between the two the dialog and its page are disabled;
// Reenable undoes that, either at once or when the player closes the error box. On success the
// dialog stays disabled and the parent takes over.
class ActDlgLogin final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const ActLoginCreate*>(createParam);
        // The sources are tried from weakest to strongest: remembered preferences, the creator's
        // values, then the start options. An empty value never overrides, so a remembered address
        // with an empty creator's value and a given option ends as the option's.
        char16_t account[PREF_STRING_CHARS] = {};
        if (PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL)) {
            StrCopy(account, PrefGetString(PREF_STRING_EMAIL), PREF_STRING_CHARS);
            StrCopy(m_character, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), CHARACTER_CHARS);
        }
        if (create && create->account && create->account[0])
            StrCopy(account, create->account, PREF_STRING_CHARS);
        if (create && create->character && create->character[0])
            StrCopy(m_character, create->character, CHARACTER_CHARS);
        if (const char16_t* option = ParamGetString(PARAM_STRING_EMAIL); option && option[0])
            StrCopy(account, option, PREF_STRING_CHARS);
        if (const char16_t* option = ParamGetString(PARAM_STRING_CHARACTER); option && option[0])
            StrCopy(m_character, option, CHARACTER_CHARS);

        // The record points at the local account buffer, which is wiped at the end of this method,
        // so the pointers are good only while the page is being created.
        const ActLoginCreate page{account, m_character};
        const FrameId pageFrame =
            FrameCreate(m_frameId, STYLE_PAGE, ACT_DLG_LOGIN_CHILD_PAGE, ActLoginPageProc, (uintptr_t)&page, u"Login");
        FrameSetZOrder(pageFrame, -1);
        FrameCreate(m_frameId, STYLE_BTN_LOGIN, ACT_DLG_LOGIN_CHILD_BTN_LOGIN, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_LOGIN), u"BtnLogin");
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_TERRITORY), u"TxtTerritory");
        // The territory choice: one row per login territory, its value the territory.
        const FrameId territory =
            FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_TERRITORY, UiCtlDropListProc, 0, u"DrpTerritory");
        for (u32 row = 0; row < ACT_LOGIN_TERRITORIES; ++row)
            CtlDropListAddItem(territory, TextEncodeId(TEXT_TERRITORY_ROWS[row]), row);
        CtlDropListSetListHeight(territory, TERRITORY_LIST_HEIGHT);
        // This has to follow the creation of the page and the drop list, because it sets the row
        // in one and sends the territory to the other.
        SelectTerritory(UiLanguageGetEffective(UI_LANGUAGE_TEXT));
        CreateLink(ACT_DLG_LOGIN_CHILD_BTN_CREATE, TEXT_CREATE, u"BtnCreate");
        CreateLink(ACT_DLG_LOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot");
        CreateLink(ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, TEXT_NET_DIAG, u"BtnNetDiag");
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_SUPPORT, UiCtlUrlProc, URL_ROW_SUPPORT, u"UrlSupport");
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameSetForm(m_frameId, u"ActDlgLogin");
        // The page has had its chance to take the address, so the local copy is cleared from the
        // stack.
        CryptWipe(account);
        RefreshLoginButton();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_APP_MESSAGE:
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam))
                    OnAppMessage(*msg);
                return CTL_PASS;
            case FRAME_MSG_LANGUAGE_CHANGED: SelectTerritory(UiLanguageGetEffective(UI_LANGUAGE_TEXT)); return CTL_PASS;
            // The button's state depends on whether the dialog is enabled, so it is worked out
            // again when that changes.
            case FRAME_MSG_ENABLE: RefreshLoginButton(); return CTL_PASS;
            case FRAME_MSG_SHOW:
                // Showing puts the focus into the page's fields, and hiding clears the password so
                // that it does not wait there for the next showing.
                if (wparam)
                    Ready();
                else
                    SendPage(ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0);
                return CTL_PASS;
            case FRAME_MSG_TIMER:
                if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId == TIMER_DIAG) {
                    PollDiagnostics();
                    return 1;
                }
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // The focus is no message of the template's handler list: it arrives here with the control
    // messages. The dialog keeps none and hands it to its page's fields.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_FOCUS:
                if (wparam == 1)
                    Ready();
                return CTL_PASS;
            // The sender may supply the password itself; a null pointer makes LogIn use the one in
            // the field.
            case ACT_DLG_LOGIN_MSG_SUBMIT: LogIn(reinterpret_cast<const char16_t*>(wparam)); return 1;
            case ACT_DLG_LOGIN_MSG_CLEAR: SendPage(ACT_CTL_LOGIN_MSG_CLEAR, 0); return 1;
            case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD: SendPage(ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0); return 1;
            // The sender's buffer goes straight through to the credential control, so it must have
            // room for ACT_LOGIN_CREDENTIAL_BYTES, as the one in LogIn has.
            case ACT_DLG_LOGIN_MSG_GET_CREDENTIALS: SendPage(ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, wparam); return 1;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    i32 SendPage(u32 msg, uintptr_t wparam) {
        const FrameId page = Child(ACT_DLG_LOGIN_CHILD_PAGE);
        // Without a page the answer is 0 and nothing is written through a pointer in wparam, so
        // callers give their output variables a value beforehand.
        return page ? FrameSendMessage(page, msg, wparam, 0) : 0;
    }

    void CreateLink(u32 child, u32 textId, const char16_t* name) {
        const FrameId link = FrameCreate(m_frameId, 0, child, CtlTextBtnProc, (uintptr_t)TextEncodeId(textId), name);
        // The colours are passed by address, so they need to be variables that last for the two
        // calls.
        const u32 color = LINK_COLOR, hover = LINK_HOVER_COLOR;
        FrameSendMessage(link, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&color, 0);
        FrameSendMessage(link, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&hover, 0);
    }

    // There is no separate flag for a running attempt: the connecting box is the mark. Creating it
    // blocks further attempts and destroying it allows them again.
    bool Running() const { return Child(ACT_DLG_LOGIN_CHILD_CONNECTING) != 0; }

    // The territory row for a language; the choice shows only where the partner territories
    // are sold.
    void SelectTerritory(i32 language) {
        // Language 7 settles the region as 5 without asking the greeting. For other languages a
        // greeting value of 5 or 6 is taken over, while a failed call or another value leaves 7.
        i32 region = REGION_NONE;
        if (language == LANGUAGE_CHS) {
            region = REGION_PARTNER_A;
        } else {
            u32 value = 0;
            if (GcGetGreeting(&value) == 0 && ((i32)value == REGION_PARTNER_A || (i32)value == REGION_PARTNER_B))
                region = (i32)value;
        }
        const u32 row = ActLoginTerritoryRow(region);
        // Whether the choice is visible is decided apart from which row is selected: a greeting
        // can pick a partner's row while the list stays hidden.
        const bool shown = InGetTerritory() == 5 || InGetTerritory() == 6 || language == LANGUAGE_CHS;
        if (const FrameId drop = Child(ACT_DLG_LOGIN_CHILD_TERRITORY)) {
            CtlDropListSetSelection(drop, row);
            FrameShow(drop, shown);
        }
        if (const FrameId text = Child(ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT))
            FrameShow(text, shown);
        // The page gets the territory even when the choice is hidden, because the login depends on
        // it either way.
        SendPage(ACT_CTL_LOGIN_MSG_SET_TERRITORY, row);
    }

    void RefreshLoginButton() {
        // It starts at 0, so the button stays off if no page answers.
        u32 possible = 0;
        SendPage(ACT_CTL_LOGIN_MSG_CAN_LOG_IN, (uintptr_t)&possible);
        if (const FrameId button = Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN))
            FrameEnable(button, possible && FrameIsEnabled(m_frameId) && !Running());
    }

    void Ready() {
        // During an attempt the fields are disabled, so a show or focus message must not move the
        // focus into them.
        if (Running())
            return;
        RefreshLoginButton();
        SendPage(ACT_CTL_LOGIN_MSG_FOCUS, 0);
    }

    void Reenable() {
        // The dialog is enabled first because RefreshLoginButton reads that state, and the focus
        // comes last because the fields must be enabled to take it.
        FrameEnable(m_frameId, true);
        if (const FrameId page = Child(ACT_DLG_LOGIN_CHILD_PAGE))
            FrameEnable(page, true);
        RefreshLoginButton();
        SendPage(ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0);
        SendPage(ACT_CTL_LOGIN_MSG_FOCUS, 0);
    }

    // One attempt: the password of the message, or the field's when null.
    void LogIn(const char16_t* password) {
        if (Running())
            return;
        u8 credentials[ACT_LOGIN_CREDENTIAL_BYTES];
        // The page fills one block with the account at its start and the password at
        // ACT_LOGIN_PASSWORD_OFFSET. Both are copied out and the block is wiped at once, which
        // leaves a single local copy of the password to look after.
        SendPage(ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials);
        char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
        char16_t secret[ACT_LOGIN_PASSWORD_CHARS];
        std::memcpy(account, credentials, sizeof(account));
        // The account and the password are copied as raw bytes, so the last unit of each is set to
        // zero to guarantee an end.
        account[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        if (password)
            StrCopy(secret, password, ACT_LOGIN_PASSWORD_CHARS);
        else
            std::memcpy(secret, credentials + ACT_LOGIN_PASSWORD_OFFSET, sizeof(secret));
        secret[ACT_LOGIN_PASSWORD_CHARS - 1] = 0;
        CryptWipe(credentials);

        // Input is locked before the address is checked. If the check fails, the lock stays while
        // the error box is up and Reenable lifts it when the box reports back.
        FrameEnable(m_frameId, false);
        if (const FrameId page = Child(ACT_DLG_LOGIN_CHILD_PAGE))
            FrameEnable(page, false);
        char16_t checked[ACT_LOGIN_ACCOUNT_CHARS];
        if (GmEmailValidate(checked, account, ACT_LOGIN_ACCOUNT_CHARS, EMAIL_FLAGS_LOGIN) != GM_TEXT_OK) {
            // This early return needs its own wipe, since the one at the end of the method is not
            // reached.
            CryptWipe(secret);
            UiDialogCreateError(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR,
                                TextEncode(TEXT_BAD_ACCOUNT, TEXT_PARAM_LITERAL1, account, 0u), false, false);
            return;
        }
        // The address is kept for OnLoginResult, which stores it if the player wants it
        // remembered.
        StrCopy(m_typed, checked, ACT_LOGIN_ACCOUNT_CHARS);
        // The box and the listener come before the request, so that the attempt counts as running
        // and its result finds a receiver however soon it arrives.
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_CONNECTING, UiModules().netWaitProc, 0, nullptr);
        Listen(FRAME_MSG_APP_MESSAGE, true);
        // An empty character name is passed as null.
        GcLoginPortal(account, secret, m_character[0] ? m_character : nullptr);
        CryptWipe(secret);
    }

    void OnAppMessage(const ActAppMessage& msg) {
        switch (msg.kind) {
            case ACT_APP_EMAIL_STATUS:
                // A status too short to hold its number is logged, and the last known status stays
                // in place.
                if (msg.data && msg.bytes >= sizeof(u32))
                    std::memcpy(&m_emailStatus, msg.data, sizeof(u32));
                else
                    LogMsg(2, "Login: e-mail status of %u bytes ignored", msg.bytes);
                return;
            case ACT_APP_SECONDARY_AUTH:
                // The data is handed on by pointer and size without a copy, so the parent has to
                // use it during the call.
                FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_SECONDARY_AUTH, (uintptr_t)msg.data, msg.bytes);
                return;
            case ACT_APP_LOGIN: OnLoginResult(msg); return;
            default: return;
        }
    }

    void OnLoginResult(const ActAppMessage& msg) {
        // The box goes first: while it exists Running() is true, and Reenable could not switch the
        // log-in button back on.
        if (const FrameId box = Child(ACT_DLG_LOGIN_CHILD_CONNECTING))
            FrameDestroy(box);
        Listen(FRAME_MSG_APP_MESSAGE, false);
        m_record = ReadLoginRecord(msg);
        // A message too short to carry a result would read as 0 from the zeroed record and pass
        // for a success, so it is turned into the error 0xFFFFFFFF.
        const u32 code = msg.bytes >= sizeof(u32) ? m_record.result : 0xFFFFFFFFu;
        if (code)
            LogMsg(2, "OnAccountLogin err=%u", code);
        switch (code) {
            case 0: {
                // The password went to the authentication client; the field keeps no copy.
                SendPage(ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0);
                // The address the player typed: after a portal login the record names the game
                // account instead, which is no address to log in with.
                PrefSetString(PREF_STRING_EMAIL, PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL) ? m_typed : u"");
                PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
                // The parent receives a pointer to m_done, which points on to m_record. Both are
                // members, so they stay valid after this method returns, until the next result or
                // the dialog's end.
                m_done = ActLoginDone{&m_record, m_emailStatus};
                FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_DONE, (uintptr_t)&m_done, 0);
                return;
            }
            // The player ended this attempt, so no error box is shown and the fields come back at
            // once.
            case RESULT_CANCELLED: Reenable(); return;
            case RESULT_REGION: {
                // The number is changed in a copy, so m_record keeps the result as it came in.
                GcLoginRecord shown = m_record;
                shown.result = RESULT_REGION_SHOWN;
                ReplaceChild(CHILD_REGION_BOX);
                UiErrorCreateFromResult(m_frameId, CHILD_REGION_BOX, ACT_APP_LOGIN, &shown,
                                        msg.bytes < sizeof(shown) ? msg.bytes : (u32)sizeof(shown));
                // This box's answer is not handled in OnNotify, so the dialog has to be released
                // here and not when the box closes.
                Reenable();
                return;
            }
            // The session is ended first, then the result is shown like any other error.
            case RESULT_LOGGED_OUT: GcLogout(); [[fallthrough]];
            default:
                // The dialog stays locked here: the box's notification under this id leads to
                // Reenable in OnNotify.
                ReplaceChild(ACT_DLG_LOGIN_CHILD_ERROR);
                UiErrorCreateFromResult(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, ACT_APP_LOGIN, &m_record,
                                        msg.bytes < sizeof(m_record) ? msg.bytes : (u32)sizeof(m_record));
                return;
        }
    }

    // The diagnostics run on their own thread and show in their own dialog; the login dialog
    // looks in on both from a timer, so the screen keeps running meanwhile. The button waits
    // for the run's end.
    void StartDiagnostics() {
        if (m_diag.Running())
            return;
        SndStopAll(DIAG_SOUND_FADE_MS);
        char16_t path[OS_MAX_PATH];
        ActNetDiagLogPath(path, OS_MAX_PATH);
        // If the run cannot start, the button stays enabled and no timer is set, so the player can
        // try again.
        if (!m_diag.Start(path))
            return;
        if (const FrameId button = Child(ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG))
            FrameEnable(button, false);
        // One timer is set here, and PollDiagnostics sets the next after each look for as long as
        // there is something to watch.
        FrameSetTimer(m_frameId, TIMER_DIAG, DIAG_POLL_SECONDS);
    }

    void PollDiagnostics() {
        // The end of the run and the need to keep watching are separate answers: the button can
        // come back while the timer goes on. Poll is called first so that Watching reflects the
        // newest state.
        const bool ended = m_diag.Poll();
        if (m_diag.Watching())
            FrameSetTimer(m_frameId, TIMER_DIAG, DIAG_POLL_SECONDS);
        if (!ended)
            return;
        if (const FrameId button = Child(ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG))
            FrameEnable(button, true);
    }

    void ReplaceChild(u32 id) {
        // The id has to be free before a new box is created under it, so a box left from an
        // earlier attempt is removed.
        if (const FrameId old = Child(id))
            FrameDestroy(old);
    }

    // The sender is told apart by child id first and by notification second, since the same
    // notification number can mean different things for different controls. Handled ones answer 1,
    // the rest are passed on.
    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case ACT_DLG_LOGIN_CHILD_PAGE:
                if (n.notifyId == ACT_CTL_LOGIN_NOTIFY_CHANGED) {
                    RefreshLoginButton();
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_BTN_LOGIN:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    LogIn(nullptr);
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_BTN_CREATE:
                if (n.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
                    FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_CREATE_ACCOUNT, 0, 0);
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_TERRITORY:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    const u32 selected = CtlDropListGetSelection(n.childFrameId);
                    // A list without a selection sends nothing, and the page keeps its territory.
                    // Otherwise the row's stored value is sent, not its position.
                    if (selected != CTL_DROPLIST_INDEX_NULL)
                        SendPage(ACT_CTL_LOGIN_MSG_SET_TERRITORY, CtlDropListGetItemValue(n.childFrameId, selected));
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_BTN_FORGOT:
                if (n.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
                    UiOpenUrl(URL_FORGOT);
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG:
                if (n.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
                    StartDiagnostics();
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_ERROR:
                // The box destroys itself once it has told its answer.
                if (n.notifyId == FRAME_NOTIFY_EX) {
                    Reenable();
                    return 1;
                }
                return CTL_PASS;
            case ACT_DLG_LOGIN_CHILD_CONNECTING:
                if (n.notifyId == FRAME_NOTIFY_EX + 1) {
                    // Cancelling only asks the client to stop. The box is disabled against a
                    // second request but stays up, so the attempt still counts as running until
                    // the result arrives and OnLoginResult removes it.
                    GcCancel(GC_CANCEL_LOGIN);
                    FrameEnable(n.childFrameId, false);
                    return 1;
                }
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // It is filled once at creation and sent with each attempt the dialog makes.
    char16_t m_character[CHARACTER_CHARS] = {};
    // The status comes in a message of its own and is kept here, so that a successful login can
    // hand it to the parent with the record.
    u32 m_emailStatus = 0;
    char16_t m_typed[ACT_LOGIN_ACCOUNT_CHARS] = {};  // the account of the login under way
    GcLoginRecord m_record{};
    ActLoginDone m_done{};
    ActNetDiag m_diag;  // a run still going ends with the dialog
};

}  // namespace

i32 ActLoginPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActLoginPage>(hdr, wparam, lparam);
}

i32 ActDlgLoginProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgLogin>(hdr, wparam, lparam);
}
