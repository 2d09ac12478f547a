// The login screen's frame: the logo, the hide-interface and options buttons, the bottom bar,
// the rating notice and the slots of its seven dialogs; it walks a finished login through the
// e-mail validation, licence and matrix-card checks before it hands the reply to its parent.
#include <cstring>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Account/ActMotd.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_HIDE_UI = 0x8000, STYLE_OPTIONS = 0x20000, STYLE_RATING_TEXT = 0x4000;
constexpr u32 TEXT_UNKNOWN_ERROR = 1272;
constexpr u32 TEXT_OPTIONS = 1345, TEXT_RATING = 73187, TEXT_EMAIL_CHANGED = 315, TEXT_VALIDATION_SENT = 338;
constexpr u32 CHILD_BOX = 6;  // the box after an e-mail change or a validation mail
constexpr i32 REGION_KOREA = 1;
constexpr u32 ART_FLAGS = 7, ART_FLAGS_LOGO = 18;

// The logo's art file, its size and where its upper edge lies against the top of the screen
// (a negative offset lowers it).
struct Logo {
    // Art file number; Paint turns it into a path through FilePathFromId.
    u32 fileId;
    u32 width, height;
    // Added to the screen height in Paint, where y grows upward: 26 puts the logo's top edge 26
    // units above the top of the screen, -18 puts it 18 units below.
    float offset;
};
constexpr Logo LOGO_CHT{164309, 512, 256, 0};
constexpr Logo LOGO_CHS{199311, 512, 256, 26};
constexpr Logo LOGO_OTHER{134737, 512, 128, -18};
constexpr i32 LANGUAGE_CHT = 6, LANGUAGE_CHS = 7;

// Languages other than 6 and 7 share LOGO_OTHER. The reference is to a namespace constant, so it
// stays valid after the call.
const Logo& LogoFor(i32 language) {
    return language == LANGUAGE_CHT ? LOGO_CHT : language == LANGUAGE_CHS ? LOGO_CHS : LOGO_OTHER;
}

// Holds one login attempt at a time. The login dialog reports through OnNotify and FromLogin;
// OnLoginDone copies the reply into m_reply, then OnLoginDone, CheckLicence and CheckMatrixCard
// run as a chain. A check that needs the player opens a dialog and returns, and that dialog's
// notification resumes the chain at the next check. Finish ends it by passing m_reply to the
// parent. The login dialog is hidden rather than destroyed meanwhile, so giving up can bring it
// back.
class ActFrLogin final : public CtlInstance {
public:
    // The order matters: the login dialog must exist before ShowLoginAgain, which asserts it, and
    // both m_region and m_country must be set before BuildRating, which chooses by them.
    void OnCreate(uintptr_t createParam) {
        const FrameId hideUi = FrameCreate(m_frameId, STYLE_HIDE_UI, ACT_LOGIN_CHILD_HIDE_UI, UiCtlBtnProc, 0, u"HideUi");
        // The button starts from the stored preference; OnNotify writes the preference back when
        // the player toggles it.
        FrameSendMessage(hideUi, CTL_BTN_MSG_SET_CHECKED, PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI) ? 1 : 0, 0);
        CreateDialog(ACT_DLG_LOGIN, createParam);
        FrameCreate(m_frameId, STYLE_OPTIONS, ACT_LOGIN_CHILD_OPTIONS, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_OPTIONS),
                    u"OptionsBtn");
        const FrameId bar = FrameCreate(m_frameId, 0, ACT_LOGIN_CHILD_BOTTOM_BAR, ActBarProc, 0, u"BottomBar");
        FrameSetZOrder(bar, -1);
        // -1 stands for a region not yet known, which makes RatingKey fall back to m_country. It
        // has to be set before the greeting is asked, since a failed call leaves it untouched.
        m_region = -1;
        m_country = ActLoginCountryRegion(OsGetCountryGroup());
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        u32 region = 0;
        // Zero means the greeting has supplied a region. Otherwise the region can still arrive
        // later as ACT_APP_REGION, which rebuilds the rating.
        if (GcGetGreeting(&region) == 0)
            m_region = (i32)region;
        BuildRating();
        m_emailStatus = 0;
        // The announcement panel does not exist yet, so the ShowMotd inside this call does
        // nothing; the next call creates the panel.
        ShowLoginAgain();
        ShowOrCreateMotd();
        FrameSetForm(m_frameId, u"ActFrLogin");
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        LogMsg(2, "Login screen created");
    }
    // With the screen go its dialog, fields and labels (the pregame fades it out after the login).
    void OnDestroy() { LogMsg(2, "Login screen destroyed"); }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_PAINTED: Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam)); return CTL_PASS;
            // Paint looks up the language again on each run, so invalidating the content is enough
            // to swap the logo.
            case FRAME_MSG_LANGUAGE_CHANGED: FrameInvalidateContent(m_frameId); return CTL_PASS;
            case FRAME_MSG_SHOW:
                if (wparam == 1)
                    ShowLoginAgain();
                return CTL_PASS;
            case FRAME_MSG_APP_MESSAGE:
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam))
                    OnAppMessage(*msg);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The dialogs occupy consecutive child ids from ACT_LOGIN_CHILD_DIALOG_FIRST, so dialog d has
    // one fixed slot, and a null result means that dialog is not open.
    FrameId Dialog(u32 d) const { return Child(ACT_LOGIN_CHILD_DIALOG_FIRST + d); }

    // Fills an empty dialog slot from the row of the dialog table; opening a dialog that is
    // already open trips the assertion. The param reaches the dialog as its creation parameter.
    // Some callers pass a pointer to data that ends with the current notification, so such a
    // dialog must take what it needs while it is being created.
    void CreateDialog(u32 d, uintptr_t param) {
        ASSERTMSG(d < ACT_DLG_COUNT, "dialog < DIALOGS");
        ASSERTMSG(!Dialog(d), "!FrameGetChild(frame, code)");
        const ActLoginDialogRow& row = ActLoginDialogRowGet(d);
        const FrameId dialog = FrameCreate(m_frameId, 0, ACT_LOGIN_CHILD_DIALOG_FIRST + d, row.proc, param, row.name);
        if (dialog)
            FrameAddClass(dialog, UiModules().gameDialogProc, row.classParam);
        // The form is set again once the new child exists, as ShowOrCreateMotd and BuildRating
        // also do after changing children.
        FrameSetForm(m_frameId, u"ActFrLogin");
    }

    // An empty slot is accepted, so callers can close a dialog without first checking that it is
    // open.
    void DestroyDialog(u32 d) {
        if (const FrameId dialog = Dialog(d))
            FrameDestroy(dialog);
    }

    void ShowMotd(bool show) {
        if (const FrameId motd = Child(ACT_LOGIN_CHILD_MOTD))
            FrameShow(motd, show);
    }

    // Shows the announcements, creating the panel when it is missing; a panel made while the
    // secondary authentication is asked starts hidden.
    void ShowOrCreateMotd() {
        if (Child(ACT_LOGIN_CHILD_MOTD)) {
            ShowMotd(true);
            return;
        }
        const FrameId motd = FrameCreate(m_frameId, 0, ACT_LOGIN_CHILD_MOTD, ActMotdProc, 0, u"Motd");
        // This case arises when an announcement message arrives while the secondary-authentication
        // dialog is open and no panel exists yet.
        if (motd && Dialog(ACT_DLG_SECONDARY_AUTH))
            FrameShow(motd, false);
        FrameSetForm(m_frameId, u"ActFrLogin");
    }

    // Shows, enables and focuses the login dialog and shows the announcements. A dialog that
    // holds the error box of its last login stays disabled: closing the box gives it back. (The
    // secondary-authentication dialog closes on the same login result that brings that box up,
    // after the login dialog has seen it.)
    void ShowLoginAgain() {
        const FrameId login = Dialog(ACT_DLG_LOGIN);
        ASSERTMSG(login, "GetDialog(frame, DLG_LOGIN)");
        FrameShow(login, true);
        if (!FrameGetChild(login, ACT_DLG_LOGIN_CHILD_ERROR))
            FrameEnable(login, true);
        FrameSetFocus(login);
        ShowMotd(true);
    }

    // Hides the login dialog together with the announcements. The dialog keeps its slot, which
    // ShowLoginAgain and the submit message depend on.
    void HideLogin() {
        const FrameId login = Dialog(ACT_DLG_LOGIN);
        ASSERTMSG(login, "GetDialog(frame, DLG_LOGIN)");
        FrameShow(login, false);
        ShowMotd(false);
    }

    void Paint(const FramePaintedMsg& p) {
        if (!(p.layerMask & 1))
            return;
        // The language is read here rather than kept in a member, so there is no cached logo to
        // refresh after a language change.
        const Logo& logo = LogoFor(UiLanguageGetEffective(UI_LANGUAGE_TEXT));
        // The logo is centred and hangs down from the top edge. On a 1920 by 1080 frame LOGO_OTHER
        // gives cx 960 and top 1080 - 18 = 1062, so the rectangle runs from x 704 to 1216 and from
        // y 934 to 1062.
        const float cx = p.width / 2, top = p.height + logo.offset;
        const FrameRect rect{cx - logo.width / 2.0f, top - (float)logo.height, cx + logo.width / 2.0f, top};
        char16_t art[FILE_ID_MAX_PATH];
        FilePathFromId(logo.fileId, art);
        FrameAddArt(m_frameId, rect, art, {logo.width, logo.height}, {0, 0}, {logo.width, logo.height}, ART_FLAGS,
                    ART_FLAGS_LOGO, 0, nullptr);
    }

    // The region reported by the server wins; the country derived from the system is the fallback
    // while m_region is -1. The rating and the account-creation request both use this value, so
    // they agree.
    i32 RatingKey() const { return m_region == -1 ? m_country : m_region; }

    void BuildRating() {
        const i32 key = RatingKey();
        // The rating frame carries the key it was built for as user data, so a repeated region
        // message with the same key changes nothing. With 1 stored and a new key of 2, the old
        // frames are destroyed below and no new ones are made. Keys other than Korea leave no
        // rating frame, so they pass this test and find nothing to destroy.
        if (const FrameId rating = Child(ACT_LOGIN_CHILD_RATING); rating && (i32)FrameGetUserData(rating) == key)
            return;
        for (u32 child : {ACT_LOGIN_CHILD_RATING, ACT_LOGIN_CHILD_RATING_REASON, ACT_LOGIN_CHILD_RATING_TEXT})
            if (const FrameId old = Child(child))
                FrameDestroy(old);
        if (key == REGION_KOREA) {
            FrameCreate(m_frameId, 0, ACT_LOGIN_CHILD_RATING_REASON, FrameDefProc, 0, u"RatingKoreaReason");
            const FrameId rating = FrameCreate(m_frameId, 0, ACT_LOGIN_CHILD_RATING, FrameDefProc, 0, u"RatingKorea");
            // This is the key the test at the top of BuildRating compares; without it the frames
            // would be rebuilt on each region message.
            FrameSetUserData(rating, (uintptr_t)REGION_KOREA);
            FrameCreate(m_frameId, STYLE_RATING_TEXT, ACT_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                        (uintptr_t)TextEncodeId(TEXT_RATING), u"RatingKoreaTxt");
        }
        FrameSetForm(m_frameId, u"ActFrLogin");
    }

    void OnAppMessage(const ActAppMessage& msg) {
        switch (msg.kind) {
            case ACT_APP_REGION:
                // A missing or short payload leaves the current region and rating as they are. The
                // value is copied out with memcpy because the payload's alignment is not known
                // here.
                if (msg.data && msg.bytes >= sizeof(u32)) {
                    u32 region;
                    std::memcpy(&region, msg.data, sizeof(region));
                    m_region = (i32)region;
                    BuildRating();
                }
                return;
            case ACT_APP_ANNOUNCEMENT:
                // An existing panel is left alone, even when hidden, so an announcement does not
                // bring it up over a dialog that had it hidden.
                if (!Child(ACT_LOGIN_CHILD_MOTD))
                    ShowOrCreateMotd();
                return;
            case ACT_APP_MATRIX_RESULT: {
                const FrameId matrix = Dialog(ACT_DLG_MATRIX_CARD);
                // A result that arrives after the player has closed the matrix-card dialog is
                // dropped.
                if (!matrix)
                    return;
                // The dialog was disabled when its code was sent. It is enabled before the result
                // is examined, so after a refusal the player can try again.
                FrameEnable(matrix, true);
                // Starts as a failure, so a reply too short to hold a code is not taken for
                // success; zero is the success value.
                u32 code = 0xFFFFFFFFu;
                if (msg.data && msg.bytes >= sizeof(u32))
                    std::memcpy(&code, msg.data, sizeof(code));
                if (code) {
                    // The box has a single child slot, so one left from an earlier failure must go
                    // before the new one is created.
                    if (const FrameId old = Child(ACT_LOGIN_CHILD_RESULT_BOX))
                        FrameDestroy(old);
                    UiErrorCreateFromResult(m_frameId, ACT_LOGIN_CHILD_RESULT_BOX, ACT_APP_MATRIX_RESULT, msg.data,
                                            msg.bytes);
                    return;
                }
                // The code was accepted, which was the last check.
                DestroyDialog(ACT_DLG_MATRIX_CARD);
                Finish();
                return;
            }
            default: return;
        }
    }

    // Ends the login. The screen is disabled first, so it takes no further input while the parent
    // acts. The parent receives a pointer to the member m_reply, which is valid as long as this
    // screen exists.
    void Finish() {
        FrameEnable(m_frameId, false);
        FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_DONE, (uintptr_t)&m_reply, 0);
    }

    // A login finished: the e-mail, licence and matrix-card checks, in that order.
    void OnLoginDone(const ActLoginDone* done) {
        // Without a record there is nothing to check, and the screen is left as it is.
        if (!done || !done->record)
            return;
        // The record is copied because later checks run from other notifications, after the login
        // dialog's own data may be gone.
        m_reply = *done->record;
        m_emailStatus = done->emailStatus;
        // The login can finish while this dialog is still open; when it is not open the call does
        // nothing.
        DestroyDialog(ACT_DLG_SECONDARY_AUTH);
        // These two states hold the login until the validation dialog answers; other states go
        // straight on to the licence check.
        if (m_emailStatus == ACT_MAIL_VALIDATION_RETURNED || m_emailStatus == ACT_MAIL_VALIDATION_REJECTED) {
            HideLogin();
            // HideLogin has just hidden the announcements too; they are brought back to stay
            // visible beside the validation dialog.
            ShowMotd(true);
            CreateDialog(ACT_DLG_VALIDATION_ERROR, (uintptr_t)done);
            return;
        }
        CheckLicence();
    }

    // Opens the licence dialog when the territory's version differs from the low byte of
    // replyByte. With version 3 required, an accepted 2 opens the dialog and an accepted 3 goes on
    // to the matrix card. A territory of -1 or a version of 0 means there is no licence to ask
    // about.
    void CheckLicence() {
        const i32 territory = (i32)GcGetLoginTerritory();
        if (territory != -1) {
            const u32 version = ActLoginLicenceVersion(territory);
            if (version != 0 && version != (m_reply.replyByte & 0xFF)) {
                LogMsg(2, "Login: licence version %u of territory %d asked (the account accepted %u)", version,
                       territory, m_reply.replyByte & 0xFF);
                HideLogin();
                // The territory itself travels as the creation parameter, not a pointer to it.
                CreateDialog(ACT_DLG_EULA, (uintptr_t)territory);
                return;
            }
        }
        CheckMatrixCard();
    }

    // The last check, reached directly from CheckLicence or after the licence is accepted. Without
    // extraFlag there is no challenge and the login finishes at once.
    void CheckMatrixCard() {
        if (m_reply.extraFlag && !ActMatrixChallengeValid(m_reply.extra, sizeof(m_reply.extra))) {
            // A cell outside the card: the login cannot be answered, so it ends here.
            LogMsg(2, "Login: matrix-card challenge outside the card refused");
            GcLogout();
            ShowLoginAgain();
            if (const FrameId old = Child(ACT_LOGIN_CHILD_RESULT_BOX))
                FrameDestroy(old);
            UiDialogCreateError(m_frameId, ACT_LOGIN_CHILD_RESULT_BOX, TextEncodeId(TEXT_UNKNOWN_ERROR), false, false);
            return;
        }
        if (m_reply.extraFlag) {
            HideLogin();
            // The challenge is passed by pointer into m_reply, a member, so it stays in place
            // while the dialog, a child of this screen, is open.
            CreateDialog(ACT_DLG_MATRIX_CARD, (uintptr_t)m_reply.extra);
            return;
        }
        Finish();
    }

    // The e-mail change control's record: the new address at byte 4 and a second string at
    // byte 132, 64 characters each.
    void ShowEmailChanged(const u8* record) {
        // Byte 132 is 4 plus 64 characters of two bytes, so a record must hold at least 260 bytes.
        // The last character of both copies is forced to zero, leaving up to 63 usable ones. A
        // null record still shows the box, with both strings empty.
        char16_t address[ACT_LOGIN_ACCOUNT_CHARS] = {}, second[ACT_LOGIN_ACCOUNT_CHARS] = {};
        if (record) {
            std::memcpy(address, record + 4, sizeof(address));
            std::memcpy(second, record + 132, sizeof(second));
            address[ACT_LOGIN_ACCOUNT_CHARS - 1] = second[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        }
        UiDialogCreateError(m_frameId, CHILD_BOX,
                            TextEncode(TEXT_EMAIL_CHANGED, TEXT_PARAM_LITERAL1, address, TEXT_PARAM_LITERAL1 + 1,
                                       second, 0u),
                            false, false);
    }

    // The way out of the dialogs that appear after a finished login: the session already exists,
    // so it is ended with GcLogout. The account-choice and secondary-authentication dialogs appear
    // before that point and use GcCancel instead.
    void LogoutAndShowLogin(u32 d) {
        DestroyDialog(d);
        GcLogout();
        ShowLoginAgain();
    }

    // The ids 6 to 9 mean something different for each dialog: 6 accepts in the licence dialog but
    // gives up in the matrix-card dialog, where 7 sends the code. Read them per case, not as
    // shared constants.
    CtlAnswer OnNotify(const NotifyParams& n) {
        const u32 id = n.notifyId;
        switch (n.childId) {
            case ACT_LOGIN_CHILD_HIDE_UI:
                if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)
                    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, id == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
                return 1;
            case ACT_LOGIN_CHILD_OPTIONS:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    FrameBroadcast(UI_MSG_OPTIONS, 0, 0);
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN: return FromLogin(n);
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_EULA:
                if (id == 6) {
                    GcAcceptEula((u32)n.data);
                    DestroyDialog(ACT_DLG_EULA);
                    // Goes on to the next check instead of back to CheckLicence: m_reply still
                    // holds the previously accepted version, so a second comparison would ask for
                    // the licence again.
                    CheckMatrixCard();
                } else if (id == 7) {
                    LogoutAndShowLogin(ACT_DLG_EULA);
                }
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_MATRIX_CARD:
                if (id == 7) {
                    GcSendAccountCode(reinterpret_cast<const char16_t*>(n.data));
                    // Prevents a second code while the first is pending; ACT_APP_MATRIX_RESULT
                    // enables the dialog again.
                    FrameEnable(n.childFrameId, false);
                } else if (id == 6) {
                    LogoutAndShowLogin(ACT_DLG_MATRIX_CARD);
                }
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_CHANGE_EMAIL:
                if (id == 6) {
                    LogoutAndShowLogin(ACT_DLG_CHANGE_EMAIL);
                    FrameSendMessage(Dialog(ACT_DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
                    ShowEmailChanged(reinterpret_cast<const u8*>(n.data));
                } else if (id == 7) {
                    LogoutAndShowLogin(ACT_DLG_CHANGE_EMAIL);
                }
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_VALIDATION_ERROR:
                if (id == 6) {
                    DestroyDialog(ACT_DLG_VALIDATION_ERROR);
                    // The login dialog is already hidden at this point; the call matters for the
                    // announcements, which OnLoginDone left visible.
                    HideLogin();
                    CreateDialog(ACT_DLG_CHANGE_EMAIL, 0);
                } else if (id == 7) {
                    LogoutAndShowLogin(ACT_DLG_VALIDATION_ERROR);
                } else if (id == 8) {
                    DestroyDialog(ACT_DLG_VALIDATION_ERROR);
                    // Resumes the chain where OnLoginDone stopped it, using the reply kept in
                    // m_reply.
                    CheckLicence();
                } else if (id == 9) {
                    DestroyDialog(ACT_DLG_VALIDATION_ERROR);
                    ShowLoginAgain();
                    // The address comes from m_reply, so it is still available after the dialog
                    // has been destroyed.
                    UiDialogCreateError(m_frameId, CHILD_BOX,
                                        TextEncode(TEXT_VALIDATION_SENT, TEXT_PARAM_LITERAL1, m_reply.email, 0u), false,
                                        false);
                }
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_CHOOSE_ACCOUNT:
                if (id == 6) {
                    // The name is handed on before the dialog is destroyed, because the pointer
                    // may refer to the dialog's own text.
                    GcSelectGameAccount(reinterpret_cast<const char16_t*>(n.data));
                    DestroyDialog(ACT_DLG_CHOOSE_ACCOUNT);
                    ShowLoginAgain();
                } else if (id == 7) {
                    DestroyDialog(ACT_DLG_CHOOSE_ACCOUNT);
                    GcCancel(1);
                    ShowLoginAgain();
                }
                return 1;
            case ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_SECONDARY_AUTH:
                if (id == 6) {
                    DestroyDialog(ACT_DLG_SECONDARY_AUTH);
                    GcCancel(1);
                    ShowLoginAgain();
                }
                return 1;
            default: return CTL_PASS;
        }
    }

    CtlAnswer FromLogin(const NotifyParams& n) {
        switch (n.notifyId) {
            case ACT_LOGIN_NOTIFY_DONE: OnLoginDone(reinterpret_cast<const ActLoginDone*>(n.data)); return 1;
            case ACT_LOGIN_NOTIFY_CREATE_ACCOUNT:
                // Kept in a member because the parent receives its address, which would not
                // outlive this function if it were a local.
                m_createRegion = RatingKey();
                FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_CREATE_ACCOUNT, (uintptr_t)&m_createRegion, 0);
                return 1;
            case ACT_LOGIN_NOTIFY_8: FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_8, 0, 0); return 1;
            case ACT_LOGIN_NOTIFY_CHOOSE_ACCOUNT:
                HideLogin();
                // The account choice can follow a secondary authentication, whose dialog is then
                // finished with.
                DestroyDialog(ACT_DLG_SECONDARY_AUTH);
                CreateDialog(ACT_DLG_CHOOSE_ACCOUNT, 0);
                return 1;
            case ACT_LOGIN_NOTIFY_SECONDARY_AUTH: {
                HideLogin();
                // The request record is the application message's: read while it is handed on.
                const ActSecondaryAuthRequest request{reinterpret_cast<const void*>(n.data), (u32)n.result};
                // A repeated request keeps the dialog that is already open, as CreateDialog
                // asserts an empty slot. The request structure lives on this stack frame, so the
                // dialog must not keep its address.
                if (!Dialog(ACT_DLG_SECONDARY_AUTH))
                    CreateDialog(ACT_DLG_SECONDARY_AUTH, (uintptr_t)&request);
                return 1;
            }
            default: return CTL_PASS;
        }
    }

    // Region from the greeting or from ACT_APP_REGION; -1 while neither has supplied one.
    i32 m_region = -1;
    i32 m_country = 0;
    i32 m_createRegion = 0;
    u32 m_emailStatus = 0;
    // Copy of the finished login's record, shared by the checks and handed to the parent by
    // Finish.
    GcLoginRecord m_reply{};
};

}  // namespace

i32 ActFrLoginProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActFrLogin>(hdr, wparam, lparam);
}

// Passes the password to the login dialog as if submitted there; when the screen has no such
// dialog, nothing happens.
void ActFrLoginSubmit(FrameId screen, const char16_t* password) {
    if (const FrameId login = FrameGetChild(screen, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN))
        FrameSendMessage(login, ACT_DLG_LOGIN_MSG_SUBMIT, (uintptr_t)password, 0);
}
