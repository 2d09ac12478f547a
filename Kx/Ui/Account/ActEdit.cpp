// The account settings window: a type page on which the player picks what to change (account
// name, password, postal address), whose next button sends the player to the account web page
// for it, and the notice pages of those changes and of a password reset. Its children come from
// one table that says in which pages each is shown; the page machine decides where next and back
// lead.
#include "Kx/Ui/Account/ActEdit.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Common/UiInterfaceState.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

// Drives a multi-page window from tables. Each page is a state number, and Page turns it into a
// bit so that a row of ROWS can name all the pages its child belongs to. Show is the one place
// that brings the children in line with m_state: it creates them on first need, hides, enables and
// focuses them, and sets title and form. Notifications change m_state first and call Show
// afterwards. The web notices ask the window for its page while being created or shown, so the
// state has to be right before Show runs.
constexpr u32 Page(u32 state) {
    return 1u << state;
}
// One bit for each state: three states would give (1 << 3) - 1 = 7. The masks are u32, which
// limits the window to fewer than 32 states.
constexpr u32 PAGES_ALL = (1u << ACT_EDIT_STATES) - 1;
constexpr u32 PAGES_TYPE = Page(ACT_EDIT_STATE_TYPE) | Page(ACT_EDIT_STATE_TYPE_NAME) | Page(ACT_EDIT_STATE_TYPE_COIN_A) |
                           Page(ACT_EDIT_STATE_TYPE_COIN_B) | Page(ACT_EDIT_STATE_TYPE_COIN_C) |
                           Page(ACT_EDIT_STATE_TYPE_PORTAL);
// The name button appears only on these two pages, the same two for which ActEditTypeTarget has a
// target for it.
constexpr u32 PAGES_TYPE_NAME = Page(ACT_EDIT_STATE_TYPE) | Page(ACT_EDIT_STATE_TYPE_NAME);
constexpr u32 PAGES_WEB = Page(ACT_EDIT_STATE_WEB_4) | Page(ACT_EDIT_STATE_WEB_5) | Page(ACT_EDIT_STATE_WEB_6) |
                          Page(ACT_EDIT_STATE_WEB_7) | Page(ACT_EDIT_STATE_WEB_8) | Page(ACT_EDIT_STATE_WEB_9) |
                          Page(ACT_EDIT_STATE_WEB_10);
constexpr u32 PAGES_CHANGE = Page(ACT_EDIT_STATE_ADDRESS) | Page(ACT_EDIT_STATE_PASSWORD) | Page(ACT_EDIT_STATE_EMAIL);
constexpr u32 PAGES_BACK = PAGES_CHANGE | PAGES_WEB;
constexpr u32 PAGE_RESET = Page(ACT_EDIT_STATE_PASSWORD_RESET);

constexpr u32 STYLE_GAME_BUTTON = 0x20000, STYLE_TYPE_BUTTON = 0x40000, STYLE_TITLE = 0x24000;
constexpr u32 STYLE_CANCEL = CTL_BTN_STYLE_CANCEL | STYLE_GAME_BUTTON,
              STYLE_NEXT = CTL_BTN_STYLE_DEFAULT_PRIORITY | STYLE_GAME_BUTTON;
constexpr u32 TEXT_CANCEL = 24, TEXT_PREV = 27, TEXT_NEXT = 28, TEXT_CHANGE = 33, TEXT_RESET = 31;
constexpr u32 TEXT_TYPE_EXPLAIN = 136, TEXT_TYPE_NAME = 137, TEXT_TYPE_ADDRESS = 138, TEXT_TYPE_PASSWORD = 140;
constexpr u32 TEXT_PORTAL_EXPLAIN = 41047, TEXT_WEB_TITLE = 97913;
constexpr u32 TEXT_STYLE_NOTE = 8;
constexpr u32 ART_TYPE_EXPLAIN = 8, ART_WEB_TITLE = 9;
constexpr u32 URL_ACCOUNT_PAGE = 17, URL_PORTAL = 34;
constexpr u32 LINK_PORTAL = 1;
constexpr float FADE_SECONDS = 0.25f;

// Title text and form of each page.
struct PageLook {
    u32 title;
    const char16_t* form;
};
constexpr const char16_t* FORM_BASE = u"ActEdit-Base";
constexpr const char16_t* FORM_TYPE = u"ActEdit-TypeDefault";
constexpr const char16_t* FORM_COIN = u"ActEdit-TypeMwCoin";
// Indexed by the state number, so the entries must stay in the order of the states. A state added
// without an entry would get title 0 and a null form.
constexpr PageLook PAGE_LOOKS[ACT_EDIT_STATES] = {
    {147, FORM_BASE}, {146, FORM_BASE}, {80, FORM_BASE},  {148, FORM_BASE}, {80, FORM_BASE},  {80, FORM_BASE},
    {80, FORM_BASE},  {80, FORM_BASE},  {80, FORM_BASE},  {148, FORM_BASE}, {339, FORM_BASE}, {149, FORM_TYPE},
    {149, FORM_TYPE}, {151, FORM_COIN}, {150, FORM_COIN}, {152, FORM_COIN}, {153, u"ActEdit-TypeDunmarrow"},
};

// Conditions that Show and Create apply on top of a row's page mask; they can be combined.
enum : u32 {
    ROW_FOCUS = 1,       // focused when shown
    ROW_NEEDS_PREV = 2,  // shown only while the page has a page to go back to
    ROW_NEEDS_NEXT = 4,  // enabled only while the page has a next page
    ROW_NO_MOUSE = 8,    // takes no mouse input
};

// Describes one child of the window. The child id serves to find the frame again, so it must be
// unique among the rows.
struct Row {
    u32 child;
    const char16_t* name;
    FrameProc proc;
    u32 pages;
    i32 z;
    u32 flags;
    u32 style;
    u32 text;  // a button's or a text's text; 0: none
    FrameProc art;  // a class pushed on the child once it stands; null: none
    u32 artParam;
};

// Declared ahead because ROWS refers to it and the class behind it follows the table.
i32 ActEditWebProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Adding a child means adding a row here, plus a case in OnNotify if it sends notifications. The
// title row carries no text, as Show sets it for each page.
const Row ROWS[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, u"BottomBar", ActBarProc, PAGES_ALL, -1, 0, 0, 0, nullptr, 0},
    {ACT_EDIT_CHILD_ADDRESS, u"Address", ActCrAddressProc, Page(ACT_EDIT_STATE_ADDRESS), 0, ROW_FOCUS, 0, 0,
     UiArtDialogProc, 0},
    {ACT_EDIT_CHILD_PASSWORD, u"Password", ActEditWebProc, Page(ACT_EDIT_STATE_PASSWORD), 0, 0, 0, 0, UiArtDialogProc, 0},
    {ACT_EDIT_CHILD_WEB, u"AccountEditWeb", ActEditWebProc, PAGES_WEB, 0, 0, 0, 0, UiArtDialogProc, 0},
    {ACT_EDIT_CHILD_EMAIL, u"Email", ActEditWebProc, Page(ACT_EDIT_STATE_EMAIL), 0, 0, 0, 0, UiArtDialogProc, 0},
    {ACT_EDIT_CHILD_PASSWORD_RESET, u"PasswordReset", ActEditWebProc, PAGE_RESET, 0, 0, 0, 0, UiArtDialogProc, 0},
    {ACT_EDIT_CHILD_CHANGE, u"BtnChange", UiCtlBtnProc, PAGES_CHANGE, 1, ROW_NEEDS_NEXT, STYLE_GAME_BUTTON, TEXT_CHANGE,
     nullptr, 0},
    {ACT_EDIT_CHILD_RESET, u"BtnReset", UiCtlBtnProc, PAGE_RESET, 1, ROW_NEEDS_NEXT, STYLE_GAME_BUTTON, TEXT_RESET, nullptr,
     0},
    {ACT_EDIT_CHILD_CANCEL, u"BtnCancel", UiCtlBtnProc, PAGES_TYPE | PAGE_RESET, 1, 0, STYLE_CANCEL, TEXT_CANCEL, nullptr, 0},
    {ACT_EDIT_CHILD_NEXT, u"BtnNext", UiCtlBtnProc, PAGES_TYPE, 1, ROW_NEEDS_NEXT, STYLE_NEXT, TEXT_NEXT, nullptr, 0},
    {ACT_EDIT_CHILD_PREV, u"BtnPrev", UiCtlBtnProc, PAGES_BACK, 1, ROW_NEEDS_PREV, STYLE_CANCEL, TEXT_PREV, nullptr, 0},
    {ACT_EDIT_CHILD_TITLE, u"TopBarText", CtlTextProc, PAGES_ALL, 1, 0, STYLE_TITLE, 0, nullptr, 0},
    {ACT_EDIT_CHILD_TYPE_EXPLAIN, u"TypeExplainText", CtlTextProc, PAGES_TYPE, -1, 0, 0, TEXT_TYPE_EXPLAIN,
     ActArtExplainProc, ART_TYPE_EXPLAIN},
    {ACT_EDIT_CHILD_TYPE_NAME, u"TypeAccountNameBtn", UiCtlBtnProc, PAGES_TYPE_NAME, 0, 0, STYLE_TYPE_BUTTON,
     TEXT_TYPE_NAME, nullptr, 0},
    {ACT_EDIT_CHILD_TYPE_PASSWORD, u"TypePasswordBtn", UiCtlBtnProc, PAGES_TYPE, 0, 0, STYLE_TYPE_BUTTON,
     TEXT_TYPE_PASSWORD, nullptr, 0},
    {ACT_EDIT_CHILD_TYPE_ADDRESS, u"TypeAddressBtn", UiCtlBtnProc, PAGES_TYPE, 0, 0, STYLE_TYPE_BUTTON, TEXT_TYPE_ADDRESS,
     nullptr, 0},
    {ACT_EDIT_CHILD_BORDER, u"Border", ActBarProc, PAGES_TYPE, 0, ROW_NO_MOUSE, 0, 0, nullptr, 0},
    {ACT_EDIT_CHILD_PORTAL_EXPLAIN, u"DunmarrowExplain", CtlTextMlProc, PAGES_TYPE, 1, 0, 0, TEXT_PORTAL_EXPLAIN,
     nullptr, 0},
};

// ---- The web notice ---------------------------------------------------------------------------

// A notice that the change is made on the account web page. It learns the window's page when it
// is made and whenever it is shown, and keeps it as its user word.
class ActEditWeb final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t) {
        const FrameId title = FrameCreate(m_frameId, STYLE_TITLE, 0, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_WEB_TITLE),
                                          u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_NOTE);
        // The art class goes on top of the existing text frame, so the frame has to be created
        // first.
        FrameAddClass(title, ActArtExplainProc, ART_WEB_TITLE);
        FrameSetForm(m_frameId, u"ActEditWeb");
        AskPage();
    }

    // Asks again each time the notice is shown, because one notice serves several pages and the
    // window may have moved to another one while it was hidden. Hiding, where wparam is 0, needs
    // no question.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId == FRAME_MSG_SHOW && wparam)
            AskPage();
        return CTL_PASS;
    }

private:
    // The parent's return value is the answer: OnNotify of the window replies to this notification
    // with its current state.
    void AskPage() {
        FrameSetUserData(m_frameId, (uintptr_t)FrameNotifyParent(m_frameId, ACT_EDIT_WEB_NOTIFY_GET_STATE, 0, 0));
    }
};

i32 ActEditWebProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActEditWeb>(hdr, wparam, lparam);
}

// ---- The window -------------------------------------------------------------------------------

class ActEdit final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The account kind comes with the login reply as its account value.
        m_state.SetState(ActEditFirstState(FrameTestStyles(m_frameId, ACT_EDIT_STYLE_PASSWORD_RESET), GcGetAccountValue()));
        Show();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Brings all children in line with the current state. It may be called again on the same page,
    // for instance when only the next state has changed, and then merely updates what is there.
    void Show() {
        const u32 state = m_state.GetState();
        ASSERTMSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
        const u32 page = Page(state);
        for (const Row& row : ROWS) {
            FrameId child = Child(row.child);
            // A row appears if its mask holds the current page's bit and, where it needs a
            // previous page, there is one to return to.
            const bool shown = (row.pages & page) &&
                               (!(row.flags & ROW_NEEDS_PREV) || m_state.GetPrevState() != UiInterfaceState::NONE);
            // A child that was never needed is not created just to be hidden; one that exists is
            // kept for the next time.
            if (!shown) {
                if (child)
                    FrameShow(child, false);
                continue;
            }
            if (child) {
                FrameShow(child, true);
            } else {
                child = Create(row);
            }
            // Focus moves only if it is not already on the child or inside it. Show also runs when
            // the address page reports a change, and without this test the field being typed in
            // would lose the focus.
            if ((row.flags & ROW_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()) && FrameGetFocus() != child)
                FrameSetFocus(child);
            // Set on each run, so choosing a type or completing the address takes effect on the
            // button at once.
            if (row.flags & ROW_NEEDS_NEXT)
                FrameEnable(child, m_state.GetNextState() != UiInterfaceState::NONE);
        }
        // Has to follow the loop, which creates the title on the first run.
        CtlTextSetText(Child(ACT_EDIT_CHILD_TITLE), TextEncodeId(PAGE_LOOKS[state].title));
        FrameSetForm(m_frameId, PAGE_LOOKS[state].form);
    }

    // Makes a row's frame and applies what cannot be given at creation: depth, text style, mouse
    // flags and the extra art class. A text id of 0 means no text and is passed on as 0 instead of
    // being encoded.
    FrameId Create(const Row& row) {
        const uintptr_t param = row.text ? (uintptr_t)TextEncodeId(row.text) : 0;
        const FrameId child = FrameCreate(m_frameId, row.style, row.child, row.proc, param, row.name);
        FrameSetZOrder(child, row.z);
        if (row.child == ACT_EDIT_CHILD_TYPE_EXPLAIN)
            FrameSetTextStyle(child, TEXT_STYLE_NOTE);
        if (row.flags & ROW_NO_MOUSE)
            FrameSetMouseFlags(child, 0, ~0u);
        if (row.art)
            FrameAddClass(child, row.art, row.artParam);
        return child;
    }

    // Starts the fade and tells the parent within the same call.
    void Close() {
        FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
        FrameNotifyParent(m_frameId, ACT_EDIT_NOTIFY_CLOSED, 0, 0);
    }

    // The type buttons choose the page that next leads to.
    void ChooseType(u32 button) {
        const u32 target = ActEditTypeTarget(m_state.GetState(), button);
        // A button without a target on this page yields the state count, which is no page, and the
        // click has no effect.
        if (!m_state.ValidateState(target))
            return;
        m_state.SetNextState(target);
        Show();
    }

    void Next() {
        const u32 next = m_state.GetNextState();
        // For these targets the window stays on its type page. The comparison goes by the order of
        // the states, so a new state placed at or before ACT_EDIT_STATE_EMAIL would open the web
        // page too.
        if (next <= ACT_EDIT_STATE_EMAIL) {
            UiOpenUrl(URL_ACCOUNT_PAGE);  // the account web page makes these changes
            return;
        }
        if (!m_state.ValidateState(next))
            return;
        m_state.Advance();
        Show();
    }

    // Routes notifications by child id. A known child's notification counts as handled even when
    // its kind is of no interest, while unknown children are passed on.
    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case ACT_EDIT_CHILD_TYPE_NAME:
            case ACT_EDIT_CHILD_TYPE_PASSWORD:
            case ACT_EDIT_CHILD_TYPE_ADDRESS:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    ChooseType(n.childId);
                return 1;
            case ACT_EDIT_CHILD_NEXT:
                // Tested here because Next compares the state by number and does not look for the
                // value that means none.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_state.GetNextState() != UiInterfaceState::NONE)
                    Next();
                return 1;
            case ACT_EDIT_CHILD_PREV:
                // The previous page is checked first, so Back is not called when there is nowhere
                // to go.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetPrevState())) {
                    m_state.Back();
                    Show();
                }
                return 1;
            case ACT_EDIT_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Close();
                return 1;
            case ACT_EDIT_CHILD_PORTAL_EXPLAIN:
                // The text may report other links, so the link's own number is compared as well.
                if (n.notifyId == CTLTEXTML_NOTIFY_LINK_CLICK && n.data == LINK_PORTAL)
                    UiOpenUrl(URL_PORTAL);
                return 1;
            case ACT_EDIT_CHILD_ADDRESS:
                // Both notices end in Show, which translates the next state into an enabled or
                // disabled button: the page count differs from NONE and enables it, NONE disables
                // it.
                if (n.notifyId == ACT_CR_ADDRESS_NOTIFY_VALID || n.notifyId == ACT_CR_ADDRESS_NOTIFY_INVALID) {
                    // Past the last page: the address is complete and may be changed.
                    m_state.SetNextState(n.notifyId == ACT_CR_ADDRESS_NOTIFY_VALID ? (u32)ACT_EDIT_STATES
                                                                                  : UiInterfaceState::NONE);
                    Show();
                }
                return 1;
            case ACT_EDIT_CHILD_PASSWORD:
            case ACT_EDIT_CHILD_WEB:
            case ACT_EDIT_CHILD_EMAIL:
            case ACT_EDIT_CHILD_PASSWORD_RESET:
                // The reply AskPage is waiting for. It is the state number itself, not the usual 1
                // for handled.
                if (n.notifyId == ACT_EDIT_WEB_NOTIFY_GET_STATE)
                    return CtlAnswer((i32)m_state.GetState());
                if (n.notifyId == ACT_EDIT_WEB_NOTIFY_CLOSE)
                    Close();
                return 1;
            default: return CTL_PASS;
        }
    }

    // Holds the current, previous and next page, and is the only state the window keeps for
    // itself.
    UiInterfaceState m_state{ACT_EDIT_STATES};
};

}  // namespace

// The reset style takes precedence over the account kind. Kinds not listed get the general type
// page, so an unknown value still leads to a usable window.
u32 ActEditFirstState(u32 style, u32 accountKind) {
    if (style & ACT_EDIT_STYLE_PASSWORD_RESET)
        return ACT_EDIT_STATE_PASSWORD_RESET;
    switch (accountKind) {
        case 4:
        case 13: return ACT_EDIT_STATE_TYPE_COIN_B;
        case 8: return ACT_EDIT_STATE_TYPE_PORTAL;
        case 9: return ACT_EDIT_STATE_TYPE_COIN_A;
        default: return ACT_EDIT_STATE_TYPE;
    }
}

// Looks up where a type button leads from a given type page. On ACT_EDIT_STATE_TYPE_COIN_A the
// password button gives ACT_EDIT_STATE_WEB_7 and the name button gives no target; on
// ACT_EDIT_STATE_TYPE the name button gives ACT_EDIT_STATE_EMAIL.
u32 ActEditTypeTarget(u32 typeState, u32 button) {
    struct Targets {
        u32 state, name, password, address;
    };
    // The state count serves as the value for no target, since no page has that number.
    static constexpr u32 NO = ACT_EDIT_STATES;
    static constexpr Targets TARGETS[] = {
        {ACT_EDIT_STATE_TYPE_COIN_A, NO, ACT_EDIT_STATE_WEB_7, ACT_EDIT_STATE_WEB_7},
        {ACT_EDIT_STATE_TYPE_COIN_B, NO, ACT_EDIT_STATE_WEB_6, ACT_EDIT_STATE_WEB_6},
        {ACT_EDIT_STATE_TYPE_COIN_C, NO, ACT_EDIT_STATE_WEB_9, ACT_EDIT_STATE_WEB_8},
        {ACT_EDIT_STATE_TYPE_PORTAL, NO, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_WEB_10},
        {ACT_EDIT_STATE_TYPE_NAME, ACT_EDIT_STATE_WEB_5, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_ADDRESS},
        {ACT_EDIT_STATE_TYPE, ACT_EDIT_STATE_EMAIL, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_ADDRESS},
    };
    for (const Targets& t : TARGETS) {
        if (t.state != typeState)
            continue;
        switch (button) {
            case ACT_EDIT_CHILD_TYPE_NAME: return t.name;
            case ACT_EDIT_CHILD_TYPE_PASSWORD: return t.password;
            case ACT_EDIT_CHILD_TYPE_ADDRESS: return t.address;
            default: return NO;
        }
    }
    // Reached when the state is not a type page at all.
    return NO;
}

// Whether the window opens on the password reset notice is decided by the frame's style at
// creation; the create parameter is not used.
i32 ActEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActEdit>(hdr, wparam, lparam);
}
