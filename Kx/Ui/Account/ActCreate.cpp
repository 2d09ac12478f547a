// The account-creation window: a start page with the create option, then the e-mail page, then
// the request behind the cancellable network box. Its children come from one table that says in
// which pages each is shown; the page machine decides where next and back lead.
#include <cstring>

#include "Kx/Ui/Account/ActCreate.h"
#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Common/UiInterfaceState.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Runs account creation as a two-page machine: m_state knows the current page and whether there is
// a next one, and Show brings the children in line with it. Notifications arrive in OnNotify,
// which changes m_state and calls Show: the start option and the e-mail page's report open or
// close the way on, Next and Prev move. Create locks the rows, fetches the credentials from the
// e-mail page and sends the request. The answer comes back as an application message to OnResult,
// which unlocks the rows, shows an error box, or shows the final box whose closing leads to Close.
constexpr u32 PAGES_ALL = (1u << ACT_CREATE_STATES) - 1;
// One bit per page, as used in Row::pages: start is 1, e-mail is 2, and PAGES_ALL is (1 << 2) - 1
// = 3.
constexpr u32 PAGE_START = 1u << ACT_CREATE_STATE_START, PAGE_EMAIL = 1u << ACT_CREATE_STATE_EMAIL;
constexpr u32 STYLE_WINDOW_ADDED = 0x80;
// BtnCancel and BtnPrev share the cancel style, BtnNext and BtnCreate the default priority;
// neither pair meets on one page, so each page has one button of either kind.
constexpr u32 STYLE_GAME_BUTTON = 0x20000, STYLE_CANCEL = CTL_BTN_STYLE_CANCEL | STYLE_GAME_BUTTON,
              STYLE_NEXT = CTL_BTN_STYLE_DEFAULT_PRIORITY | STYLE_GAME_BUTTON, STYLE_TITLE = 0x24000;
constexpr u32 TEXT_CANCEL = 24, TEXT_PREV = 27, TEXT_NEXT = 28, TEXT_CREATE = 447, TEXT_TITLE = 348, TEXT_CREATED = 81;
// Indexed by page number, so a new page needs its title at the same position.
constexpr u32 TITLE_TEXTS[ACT_CREATE_STATES] = {78, 76};
// Shared by the network box and the message boxes. Coming from the network box, BOX_RETRY is taken
// as the wish to cancel.
constexpr u32 BOX_CLOSED = FRAME_NOTIFY_EX, BOX_RETRY = FRAME_NOTIFY_EX + 1;
constexpr u32 RESULT_CANCELLED = 1;
constexpr float FADE_SECONDS = 0.25f;

enum : u32 {
    ROW_FOCUS = 1,       // focused when shown
    ROW_NEEDS_NEXT = 2,  // enabled only while the page has a next page
    ROW_ART = 4,         // the dialog art's class goes on it
};

// One child of the window. Show creates it the first time one of its pages comes up and afterwards
// only shows or hides it.
struct Row {
    u32 child;
    const char16_t* name;
    FrameProc proc;
    u32 pages;
    i32 z;
    u32 flags;
    u32 style;
    u32 text;  // a button's or title's text; 0: none
};

// Declared ahead because ROWS names it before its class is defined.
i32 ActCreateStartProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The start page gets the bar, BtnCancel, Login, BtnNext and the title; the e-mail page gets the
// bar, Email, BtnCreate, BtnPrev and the title. The network, error and final boxes are not rows,
// so neither Show nor EnableRows touches them.
const Row ROWS[] = {
    {ACT_CREATE_CHILD_BOTTOM_BAR, u"BottomBar", ActBarProc, PAGES_ALL, -1, 0, 0, 0},
    {ACT_CREATE_CHILD_EMAIL, u"Email", ActCrEmailProc, PAGE_EMAIL, 0, ROW_FOCUS | ROW_ART, 0, 0},
    {ACT_CREATE_CHILD_CANCEL, u"BtnCancel", UiCtlBtnProc, PAGE_START, 1, 0, STYLE_CANCEL, TEXT_CANCEL},
    {ACT_CREATE_CHILD_CREATE, u"BtnCreate", UiCtlBtnProc, PAGE_EMAIL, 1, ROW_NEEDS_NEXT,
     CTL_BTN_STYLE_DEFAULT_PRIORITY | STYLE_GAME_BUTTON, TEXT_CREATE},
    {ACT_CREATE_CHILD_START, u"Login", ActCreateStartProc, PAGE_START, 0, ROW_ART, 0, 0},
    {ACT_CREATE_CHILD_NEXT, u"BtnNext", UiCtlBtnProc, PAGE_START, 1, ROW_NEEDS_NEXT, STYLE_NEXT, TEXT_NEXT},
    {ACT_CREATE_CHILD_PREV, u"BtnPrev", UiCtlBtnProc, PAGE_EMAIL, 1, 0, STYLE_CANCEL, TEXT_PREV},
    {ACT_CREATE_CHILD_TITLE, u"TopBarText", CtlTextProc, PAGES_ALL, 1, 0, STYLE_TITLE, TEXT_TITLE},
};

// ---- The start page -------------------------------------------------------------------------

constexpr u32 TEXT_HEADER = 160, TEXT_CREATE_OPTION = 162, TEXT_STYLE_NOTE = 8;
constexpr u32 STYLE_CREATE_OPTION = CTL_BTN_STYLE_RADIO;
constexpr u32 ART_BANNER = 192408;

i32 BannerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        // The art is added only when bit 0 of the layer mask is set; the message goes on to
        // FrameDefProc either way.
        if (p.layerMask & 1) {
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(ART_BANNER, art);
            FrameAddArt(hdr.frameId, p.rect, art, {512, 64}, {0, 0}, {512, 64}, 7, 26, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Knows nothing of the page machine: it turns a click on the option into one notification, and
// ActCreate::OnNotify decides what that opens.
class ActCreateStart final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t) {
        const FrameId header = FrameCreate(m_frameId, 0, ACT_CREATE_START_CHILD_HEADER, CtlTextProc,
                                           (uintptr_t)TextEncodeId(TEXT_HEADER), u"Header");
        FrameSetTextStyle(header, TEXT_STYLE_NOTE);
        const FrameId banner = FrameCreate(m_frameId, 0, ACT_CREATE_START_CHILD_BANNER, BannerProc, 0, u"ImgBanner");
        FrameSetZOrder(banner, 1);
        FrameCreate(m_frameId, 0, ACT_CREATE_START_CHILD_BORDER, ActBarProc, 0, u"BorderCreate");
        FrameCreate(m_frameId, STYLE_CREATE_OPTION, ACT_CREATE_START_CHILD_CREATE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_CREATE_OPTION), u"BtnCreate");
        FrameSetForm(m_frameId, u"ActCreate-CreateLogin");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.childId == ACT_CREATE_START_CHILD_CREATE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, ACT_CREATE_START_NOTIFY_CREATE, 0, 0);
            return 1;
        }
        return CTL_PASS;
    }
};

i32 ActCreateStartProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActCreateStart>(hdr, wparam, lparam);
}

// ---- The window -----------------------------------------------------------------------------

class ActCreate final : public CtlInstance {
public:
    // The create parameter (the login territory's word) asks nothing of the window.
    void OnCreate(uintptr_t) {
        // The answer to the request comes as an application message, so the window stays
        // registered for as long as it lives; OnDestroy must undo both registrations.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        Show();
    }

    void OnDestroy() {
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_LANGUAGE_CHANGED: Show(); return CTL_PASS;
            case FRAME_MSG_APP_MESSAGE:
                // Application messages of other kinds can arrive here as well, so the kind is
                // tested before the data is read as this request's result.
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam); msg && msg->kind == GC_APP_CREATE_ACCOUNT)
                    OnResult(*msg);
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Can run again at any time, since children that exist are reused. It has to run after every
    // change of m_state, because the pages and the buttons' enabling are worked out only here and
    // in EnableRows.
    void Show() {
        const u32 state = m_state.GetState();
        ASSERTMSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
        const u32 page = 1u << state;
        for (const Row& row : ROWS) {
            FrameId child = Child(row.child);
            if (!(row.pages & page)) {
                // Hidden, not destroyed, so the fields still hold their text when the user comes
                // back to the page.
                if (child)
                    FrameShow(child, false);
                continue;
            }
            if (child) {
                FrameShow(child, true);
            } else {
                const uintptr_t param = row.text ? (uintptr_t)TextEncodeId(row.text) : 0;
                child = FrameCreate(m_frameId, row.style, row.child, row.proc, param, row.name);
                FrameSetZOrder(child, row.z);
                if (row.flags & ROW_ART)
                    FrameAddClass(child, UiArtDialogProc, 0);
            }
            // Show also runs while the user types, as each change in a field makes the e-mail page
            // report. Without the test on the current focus, every key would pull it from the
            // field to the page.
            if ((row.flags & ROW_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()) && FrameGetFocus() != child)
                FrameSetFocus(child);
            if (row.flags & ROW_NEEDS_NEXT)
                FrameEnable(child, m_state.GetNextState() != UiInterfaceState::NONE);
        }
        // Replaces the text the title row was created with, which lasts only until this line.
        CtlTextSetText(Child(ACT_CREATE_CHILD_TITLE), TextEncodeId(TITLE_TEXTS[state]));
        FrameSetForm(m_frameId, u"ActCreate-Base");
    }

    // Enabling keeps the rule Show follows: BtnNext and BtnCreate come back only if m_state has a
    // next state.
    void EnableRows(bool enable) {
        for (const Row& row : ROWS)
            if (const FrameId child = Child(row.child))
                FrameEnable(child, enable && (!(row.flags & ROW_NEEDS_NEXT) || m_state.GetNextState() != UiInterfaceState::NONE));
    }

    void Create() {
        // Locks the page while the request runs. A cancelled result or the closing of the error
        // box unlocks it; after a success it stays locked until the window closes.
        EnableRows(false);
        if (!Child(ACT_CREATE_CHILD_NET_BOX))
            FrameCreate(m_frameId, 0, ACT_CREATE_CHILD_NET_BOX, UiModules().netWaitProc, 0, nullptr);
        u8 credentials[ACT_CR_EMAIL_CREDENTIAL_BYTES];
        FrameSendMessage(Child(ACT_CREATE_CHILD_EMAIL), ACT_CR_EMAIL_MSG_GET, (uintptr_t)credentials, 0);
        // The address gets 128 / 2 = 64 characters and the password (532 - 128) / 2 = 202, so the
        // two copies use up the buffer exactly. The last character of each is then set to 0, so
        // both texts end whatever the page wrote.
        char16_t email[ACT_CR_EMAIL_PASSWORD_OFFSET / sizeof(char16_t)];
        char16_t password[(ACT_CR_EMAIL_CREDENTIAL_BYTES - ACT_CR_EMAIL_PASSWORD_OFFSET) / sizeof(char16_t)];
        std::memcpy(email, credentials, sizeof(email));
        std::memcpy(password, credentials + ACT_CR_EMAIL_PASSWORD_OFFSET, sizeof(password));
        email[sizeof(email) / sizeof(email[0]) - 1] = 0;
        password[sizeof(password) / sizeof(password[0]) - 1] = 0;
        GcCreateAccount(email, password);
        // The password now lies in two places, its own array and the raw buffer, so both are wiped
        // once the call has returned.
        CryptWipe(password);
        CryptWipe(credentials);
    }

    void OnResult(const ActAppMessage& msg) {
        if (const FrameId box = Child(ACT_CREATE_CHILD_NET_BOX))
            FrameDestroy(box);
        GcCreateAccountRecord record{};
        // Takes the smaller of what came and what the record holds; the rest of the record stays
        // zero. If only 2 bytes come, there is no whole result, so code becomes 0xFFFFFFFF, which
        // is neither success nor cancelled and ends in the error box.
        const u32 bytes = msg.data ? (msg.bytes < sizeof(record) ? msg.bytes : (u32)sizeof(record)) : 0;
        if (bytes)
            std::memcpy(&record, msg.data, bytes);
        const u32 code = bytes >= sizeof(u32) ? record.result : 0xFFFFFFFFu;
        if (code == 0) {
            if (!Child(ACT_CREATE_CHILD_DONE))
                UiDialogCreateError(m_frameId, ACT_CREATE_CHILD_DONE, TextEncodeId(TEXT_CREATED), false, false);
            return;
        }
        if (code == RESULT_CANCELLED) {
            EnableRows(true);
            return;
        }
        // The new box takes the same child number, so one left from an earlier attempt goes first.
        if (const FrameId old = Child(ACT_CREATE_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateFromResult(m_frameId, ACT_CREATE_CHILD_ERROR, GC_APP_CREATE_ACCOUNT, &record, bytes);
    }

    // Reached from BtnCancel and from the closing of the final box. The window does not destroy
    // itself here: it fades out and tells its parent.
    void Close() {
        FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
        FrameNotifyParent(m_frameId, ACT_CREATE_NOTIFY_CLOSED, 0, 0);
        GcLogout();
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case ACT_CREATE_CHILD_START:
                if (n.notifyId == ACT_CREATE_START_NOTIFY_CREATE) {
                    // Only opens the way: Show can now enable BtnNext, and the page changes on
                    // that button's click.
                    m_state.SetNext(ACT_CREATE_STATE_START, ACT_CREATE_STATE_EMAIL);
                    Show();
                }
                return 1;
            case ACT_CREATE_CHILD_EMAIL:
                if (n.notifyId == ACT_CR_EMAIL_NOTIFY_VALID) {
                    m_state.SetNextState(ACT_CREATE_STATES);  // past the last page: complete
                    Show();
                } else if (n.notifyId == ACT_CR_EMAIL_NOTIFY_INVALID) {
                    m_state.ClearNextState();
                    Show();
                }
                return 1;
            case ACT_CREATE_CHILD_NEXT:
                // Show asserts that the state is valid and uses it as the index into TITLE_TEXTS,
                // so the move is made only to a state that passes the same test.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetNextState())) {
                    m_state.Advance();
                    Show();
                }
                return 1;
            case ACT_CREATE_CHILD_PREV:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetPrevState())) {
                    m_state.Back();
                    Show();
                }
                return 1;
            case ACT_CREATE_CHILD_CREATE:
                // The button is disabled while a request runs, so a late click starts no second
                // one. There is no Advance here: the next state is 2, which has neither rows nor a
                // title.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(n.childFrameId) &&
                    m_state.GetNextState() != UiInterfaceState::NONE)
                    Create();
                return 1;
            case ACT_CREATE_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Close();
                return 1;
            case ACT_CREATE_CHILD_NET_BOX:
                // Only asks for the cancel. The box is disabled so that it asks once, and the rows
                // stay locked until OnResult gets the answer.
                if (n.notifyId == BOX_RETRY) {
                    GcCancel(GC_KIND_CREATE_ACCOUNT);
                    FrameEnable(n.childFrameId, false);
                }
                return 1;
            case ACT_CREATE_CHILD_DONE:
                if (n.notifyId == BOX_CLOSED)
                    Close();
                return 1;
            case ACT_CREATE_CHILD_ERROR:
                if (n.notifyId == BOX_CLOSED)
                    EnableRows(true);
                return 1;
            default: return CTL_PASS;
        }
    }

    UiInterfaceState m_state{ACT_CREATE_STATES, ACT_CREATE_STATE_START};
};

}  // namespace

i32 ActCreateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Adds the bit to the styles already collected; the message then still goes to the instance
    // like any other.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= STYLE_WINDOW_ADDED;
    return CtlInstanceProc<ActCreate>(hdr, wparam, lparam);
}
