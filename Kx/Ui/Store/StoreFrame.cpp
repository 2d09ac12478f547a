// The store window: its page machine (which of the pages of one fixed table each state shows),
// the cart, the store session with the authentication server and the boxes that wait for or
// report its answers.
#include "Kx/Ui/Store/Store.h"

#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Common/UiInterfaceState.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Store/StoreBackdrop.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 STYLE_WINDOW_ADDED = 0x80;
constexpr u32 STYLE_GAME_BUTTON = 0x20000;
constexpr u32 STYLE_BACK = 0x2000 | STYLE_GAME_BUTTON, STYLE_FORWARD = 0x4000 | STYLE_GAME_BUTTON;
constexpr u32 STYLE_QUESTION = 0x254030, STYLE_CHECKOUT_BOX = 0x88030, STYLE_WAIT = 48, STYLE_WAIT_CREATE = 0x8030;
constexpr u32 TEXT_CANCEL = 24, TEXT_PREV = 27, TEXT_NEXT = 28, TEXT_CHECKOUT_NEXT = 37736, TEXT_WARNING = 40542,
              TEXT_LOGO = 33141;
constexpr u32 TEXT_OK = 23, TEXT_YES = 25, TEXT_NO = 26, TEXT_LEAVE = 38537, TEXT_WAIT = 41250, TEXT_CHECKOUT_BOX = 41252;
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_OTHER = 76, DLG_MSG_BUTTON_ONE = 77, DLG_MSG_BUTTON_ACCEPT = 78;
constexpr u32 TEXT_LANGUAGE_LEFT = 40930, LANGUAGE_DIALOG_CHILD = 0;
constexpr u32 APP_PHONE_INFO = GC_APP_STORE_QUERY;
constexpr float FADE_SECONDS = 0.25f;
constexpr u32 FADE_CREATED = FRAME_FADE_FROM_SOURCE, FADE_CLOSE = FRAME_FADE_DESTROY;
constexpr u32 NONE = UiInterfaceState::NONE;
constexpr u32 RESULT_REFUSED = 0xFFFFFFFFu;  // an answer too short or out of bounds

constexpr u32 Bit(u32 state) {
    return 1u << state;
}
constexpr u32 STATES_ALL = Bit(STORE_STATES) - 1;
// Names just the two ends of the category range, so it covers the range only while no state lies
// between them.
constexpr u32 STATES_CATEGORIES = Bit(STORE_STATE_STORE_START) | Bit(STORE_STATE_STORE_LAST);
constexpr u32 STATES_SHOP = Bit(STORE_STATE_PROMO) | Bit(STORE_STATE_START_PAGE) | STATES_CATEGORIES;

StorePageProcs s_pages{};

// Falls back to FrameDefProc for a page without a procedure, so its row still gets a frame under
// its child id. The choice is made at creation: a procedure set later does not reach a page that
// already exists.
FrameProc PageProc(FrameProc StorePageProcs::*member) {
    const FrameProc proc = s_pages.*member;
    return proc ? proc : FrameDefProc;
}

// ---- The small frames of the page table ------------------------------------------------------

// The store's picture in the corner with its caption: a press leads back to the start page.
constexpr u32 LOGO_CHILD_CAPTION = 1, LOGO_TEXT_STYLE = 7;

i32 StoreLogoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const FrameId caption = FrameCreate(hdr.frameId, 0, LOGO_CHILD_CAPTION, CtlTextProc,
                                            (uintptr_t)TextEncodeId(TEXT_LOGO), nullptr);
        FrameSetTextStyle(caption, LOGO_TEXT_STYLE);
    } else if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && reinterpret_cast<const FrameMouseMsg*>(wparam)->button == 0) {
        // OnNotify passes this to OnShopPrev, which moves only from the promo and category states;
        // elsewhere the press just clicks.
        FrameNotifyParent(hdr.frameId, STORE_NOTIFY_DONE, 0, 0);
        StoreSoundClick();
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

enum : u32 {
    ROW_FOCUS = 1,       // takes the focus when shown
    ROW_NEEDS_NEXT = 2,  // enabled only while the state has a next state
    ROW_BORDER = 4,      // the page border class goes on it
};

// A row sets either proc or page; StoreShowPages prefers proc and looks page up through PageProc
// otherwise. A row is shown in state s when bit s of states is set.
struct StorePageDef {
    const char16_t* name;
    FrameProc proc;                    // the window's own frames
    FrameProc StorePageProcs::*page;   // or a page of the table
    u32 states;
    i32 z;
    u32 flags;
    u32 style;  // of a button or text
    u32 text;   // its caption; 0: none
};

// The row index is the frame's child id, so the order must match the STORE_CHILD_ ids that
// OnNotify and SendToPage use. Reading down the states column gives a state's screen: state 0
// shows BtnPrev, Checkout, CheckoutNext, Logo and Warning. A row moved or inserted without its id
// sends one page's notifications into another page's case.
const StorePageDef PAGES[STORE_PAGES] = {
    {u"BtnCancel", UiCtlBtnProc, nullptr, Bit(4) | Bit(5), 1, 0, STYLE_BACK, TEXT_CANCEL},
    {u"BtnNext", UiCtlBtnProc, nullptr, Bit(3) | Bit(4), 1, ROW_NEEDS_NEXT, STYLE_FORWARD, TEXT_NEXT},
    {u"BtnPrev", UiCtlBtnProc, nullptr, Bit(0) | Bit(2) | Bit(3) | Bit(6), 1, 0, STYLE_BACK, TEXT_PREV},
    {u"BtnShopPrev", UiCtlBtnProc, nullptr, STATES_CATEGORIES, 1, 0, STYLE_BACK, TEXT_PREV},
    {u"Categories", nullptr, &StorePageProcs::categories, Bit(7) | STATES_CATEGORIES, 2, 0, 0, 0},
    {u"Checkout", nullptr, &StorePageProcs::checkout, Bit(0), 0, ROW_FOCUS | ROW_BORDER, 0, 0},
    {u"CheckoutNext", UiCtlBtnProc, nullptr, Bit(0), 0, ROW_NEEDS_NEXT, STYLE_FORWARD, TEXT_CHECKOUT_NEXT},
    {u"Confirm", nullptr, &StorePageProcs::confirm, Bit(1), 0, ROW_FOCUS | ROW_BORDER, 0, 0},
    {u"CreateLogin", nullptr, &StorePageProcs::createLogin, Bit(2), 0, ROW_FOCUS | ROW_BORDER, 0, 0},
    {u"CreateNew", nullptr, &StorePageProcs::createNew, Bit(3), 0, ROW_FOCUS | ROW_BORDER, 0, 0},
    {u"NewNext", UiCtlBtnProc, nullptr, Bit(2), 0, ROW_NEEDS_NEXT, STYLE_FORWARD, TEXT_NEXT},
    {u"LinkExisting", nullptr, &StorePageProcs::linkExisting, Bit(4) | Bit(5), -1, ROW_FOCUS | ROW_BORDER, 0, 0},
    {u"LoginNext", UiCtlBtnProc, nullptr, Bit(5), 1, ROW_NEEDS_NEXT, STYLE_FORWARD, TEXT_NEXT},
    {u"Logo", StoreLogoProc, nullptr, STATES_ALL & ~Bit(STORE_STATE_START_PAGE), 5, 0, 0, 0},
    {u"PhonePayment", nullptr, &StorePageProcs::phonePayment, Bit(6), 1, ROW_FOCUS, 0, 0},
    {u"Promo", nullptr, &StorePageProcs::promo, Bit(7), 2, ROW_FOCUS, 0, 0},
    {u"NavBar", nullptr, &StorePageProcs::navBar, STATES_SHOP, 4, 0, 0, 0},
    {u"StartPage", nullptr, &StorePageProcs::startPage, Bit(8), 1, ROW_FOCUS, 0, 0},
    {u"Store", nullptr, &StorePageProcs::storeList, STATES_CATEGORIES, 0, 0, 0, 0},
    {u"TopBar", FrameDefProc, nullptr, STATES_SHOP, -1, 0, 0, 0},
    {u"Warning", CtlTextProc, nullptr, Bit(0) | Bit(6) | STATES_CATEGORIES, 0, 0, 0, TEXT_WARNING},
};

// The border of the framed pages: 5 units on every side and the page art around them.
constexpr u32 ART_BORDER = 200552, ART_BORDER_ALT = 200554;
constexpr float BORDER = 5;
constexpr u32 ART_TEXTURE_OP = 7, ART_OP_ARG = 26;

i32 StorePageBorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
        float* border = reinterpret_cast<float*>(lparam);
        for (u32 i = 0; i < 4; ++i)
            border[i] += BORDER;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        if ((p.layerMask & 3) == 3) {
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId((hdr.classFlags & 1) ? ART_BORDER_ALT : ART_BORDER, art);
            // The art reaches outside the painted rectangle by a different amount on each side:
            // 100,100 to 300,200 becomes 87,74 to 311,216.
            const FrameRect r{p.rect.x0 - 13, p.rect.y0 - 26, p.rect.x1 + 11, p.rect.y1 + 16};
            FrameAddArtSlicedThirds(hdr.frameId, r, art, {128, 128}, ART_TEXTURE_OP, ART_OP_ARG, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- The window ------------------------------------------------------------------------------

const u32 BROADCASTS[] = {
    FRAME_MSG_UPDATE,
    FRAME_MSG_LANGUAGE_CHANGED,
    FRAME_MSG_APP_MESSAGE,
    FRAME_MSG_RENDER_SCENE,
    UI_MSG_LEAVE_GAME,
    STORE_MSG_CART_ITEM_ADDED,
    STORE_MSG_SHOW_CATEGORY,
    STORE_MSG_GET_CART,
    STORE_MSG_PRODUCT_SELECTED,
    STORE_MSG_PHONE_PAYMENT,
    STORE_MSG_PURCHASE_STARTED,
    STORE_MSG_CART_ITEM_REMOVED,
    STORE_MSG_SHOW_PROMO,
    STORE_MSG_CART_QUANTITY_CHANGED,
    // The pages ask the category of the state they are shown in.
    STORE_MSG_GET_CATEGORY,
};

// The record behind FRAME_MSG_APP_MESSAGE, read by a plain cast, so its layout must match the
// sender's. data may be null or shorter than a handler expects, so each handler tests data and
// bytes before reading.
struct AppMessage {
    u64 source;
    u32 kind;
    u32 bytes;
    const void* data;
};

// Three inputs drive the window: server answers through StoreOnAppMessage, children through
// OnNotify and broadcasts through OnStoreMessage. They change m_state and then run StoreShowPages,
// which makes the children match it. Requests sent from the pages disable the window, so a path
// that ends such a request has to enable it again, either in the answer handler or when its error
// box is dismissed.
class CStoreFrame final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnAppMessage(const void* record) override { StoreOnAppMessage(record); }
    void StoreOnAppMessage(const void* record);
    void OnNotify(const NotifyParams& n) override;
    void OnRenderUi(float seconds) override {
        (void)seconds;
        // Polling from the render pass is what notices a file that has landed; files already ready
        // are skipped, so repeats cost little more than the table lookups.
        RequestFiles();
    }
    // Every render pass asks for the files of the products on show.
    void RequestFiles() {
        // Category states are consecutive, so the distance from the first one is the category
        // index.
        if (InCategory()) {
            StoreFileRequestCategory(State() - STORE_STATE_STORE_START);
        } else if (State() == STORE_STATE_START_PAGE) {
            StoreFileRequestCategory(0);
            StoreFileRequestCategory(1);
        }
    }
    void OnTextScale(const u32 record[2]) override {
        (void)record;
        OnTextSettings();
    }
    // The text language changed: the cart follows it to the region's products.
    void OnTextSettings() { m_cart.Relocalise(); }
    void OnUpdate(const float seconds[2]) override { m_backdrop.Step(seconds[0]); }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (painted.layerMask & 1)
            m_backdrop.RebuildBand(State(), painted.width, painted.height);
    }
    // The backdrop under the pages ({seconds, viewport}).
    void OnDraw(const void* record) override { m_backdrop.RenderBackdrop(m_frameId, *static_cast<const float*>(record)); }

    // The store's messages (StoreFrameProc).
    void OnStoreMessage(u32 msgId, uintptr_t wparam);
    void Close();
    void CheckLanguage();

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // A page that was never shown has nothing to answer.
    void SendToPage(u32 id, u32 msg, uintptr_t wparam, uintptr_t lparam) {
        if (const FrameId page = Child(id))
            FrameSendMessage(page, msg, wparam, lparam);
    }
    u32 State() const { return m_state.GetState(); }
    bool InCategory() const { return State() >= STORE_STATE_STORE_START && State() <= STORE_STATE_STORE_LAST; }

    void StoreShowPages();
    void UpdateNavigation();
    // An answer can take the store to the state it came from (a product list while paying):
    // that is going back, not a state spliced in after itself.
    void GoToState(u32 state) {
        if (state == State())
            return;
        if (state == m_state.GetPrevState())
            m_state.Back();
        else
            m_state.ReplaceState(state);
        StoreShowPages();
    }
    void SetNext(u32 next) {
        // An unchanged next state is dropped because StoreShowPages fades the visible pages in
        // again from 0, which would flicker on each repeated notification. The current state is
        // refused as its own next.
        if (next != State() && m_state.GetNextState() != next) {
            m_state.SetNextState(next);
            StoreShowPages();
        }
    }
    void GoNext() {
        if (m_state.ValidateState(m_state.GetNextState())) {
            m_state.Advance();
            StoreShowPages();
        }
    }
    void GoBack();
    void OnShopPrev();
    // The target itself once the account is linked, else the link page (started over).
    u32 LinkedOr(u32 target);
    void DestroyChild(u32 id) {
        if (const FrameId child = Child(id))
            FrameDestroy(child);
    }
    // The old box goes first, so a repeated failure replaces it rather than adding a second frame
    // under the same child id.
    void ErrorBox(u32 child, u32 kind, const void* record, u32 bytes) {
        DestroyChild(child);
        UiModules().errorCreateFromRecord(m_frameId, child, kind, record, bytes);
    }
    void MessageBox(u32 child, u32 style, u32 text, u32 accept, u32 other);
    void WaitBox(u32 child, u32 style);
    void RestartSession();
    void SendPurchase();
    void SendCreateAccount();
    void SendLinkAccount();
    void OnSessionAnswer(const AppMessage& msg);
    void OnListAnswer(const AppMessage& msg);
    void OnPurchaseAnswer(const AppMessage& msg);
    void PlayClick() { StoreSoundClick(); }

    CStoreCart m_cart;
    u32 m_sessionArg = 0;
    u32 m_linkStatus = 0;  // 0 no store account known, 1 a link or creation pending, 2 linked
    // Last value the link page reported with STORE_NOTIFY_DONE; nonzero lets the login state's
    // next button be enabled. Cleared when linking starts over.
    u32 m_linkReady = 0;
    // Remembers across the link pages whether the player was heading for phone payment or the
    // normal checkout; OnListAnswer reads it once the account is linked.
    u32 m_phoneChosen = 0;
    u32 m_showPromo = 0;
    u32 m_backdropProduct = STORE_BACKDROP_NO_PRODUCT;
    CStoreBackdrop m_backdrop;
    UiInterfaceState m_state{STORE_STATES, STORE_STATE_LINK};
};

// Creates no page itself, just the wait box: the pages normally come when OnListAnswer moves to
// the start page. Without a create parameter the record stays zeroed, so no promo is shown.
void CStoreFrame::OnCreate(uintptr_t createParam) {
    StoreCreateRecord record{};
    if (createParam)
        std::memcpy(&record, reinterpret_cast<const void*>(createParam), sizeof record);
    m_sessionArg = record.sessionArg;
    m_showPromo = record.showPromo;
    m_cart.SetOptions(record.options);
    m_backdrop.Create();
    for (u32 msg : BROADCASTS)
        FrameRegisterBroadcast(m_frameId, msg);
    RestartSession();
    CheckLanguage();
}

// The store offers fewer text languages than the game: another is switched to the first the
// store allows, and the player is told which was left.
void CStoreFrame::CheckLanguage() {
    const i32 language = UiLanguageGet(UI_LANGUAGE_TEXT);
    u32 reason = 0;
    if (language == UI_LANGUAGE_NONE || UiLanguageCheck(language, UI_LANGUAGE_TEXT, &reason))
        return;
    for (i32 l = 0; l < (i32)LANGUAGES; ++l)
        if (UiLanguageSet(l, UI_LANGUAGE_TEXT, nullptr))
            break;
    // reason comes from the check made before the switch; a refusal on other grounds changes the
    // language silently.
    if (reason != UI_LANGUAGE_REFUSED_STORE)
        return;
    const FrameId game = FrameGetParent(m_frameId);
    const FrameId root = game && FrameGetParent(game) ? FrameGetParent(game) : game;
    const char16_t* name = TextEncodeId(LangGetTextId((u32)language));
    UiDialogCreateError(root, LANGUAGE_DIALOG_CHILD, TextEncode(TEXT_LANGUAGE_LEFT, TEXT_PARAM_SEGMENT1, name, 0u), false,
                        false);
}

void CStoreFrame::OnDestroy() {
    for (u32 msg : BROADCASTS)
        FrameUnregisterBroadcast(m_frameId, msg);
    StoreFileCacheClear();
    GcStoreClose();
    StoreClearPrices();
    m_backdrop.Destroy();
}

// Makes the children match the current state. Pages are created the first time a state needs them
// and afterwards only faded out and disabled, not destroyed, so a page left behind still exists:
// SendCreateAccount depends on that to read the first account page from the second. It also runs
// when only the next state changes, so each step must bear repeating.
void CStoreFrame::StoreShowPages() {
    const u32 state = State();
    ASSERTMSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
    const bool hasNext = m_state.GetNextState() != NONE;
    for (u32 row = 0; row < STORE_PAGES; ++row) {
        const StorePageDef& def = PAGES[row];
        FrameId child = Child(row);
        // In state 5 the mask is 32: BtnCancel has 16 | 32 and stays, BtnNext has 8 | 16 and goes.
        if (!(def.states & Bit(state))) {
            if (child) {
                FrameFadeOpacity(child, 1, 0, FADE_SECONDS, 0);
                // Being disabled is also what OnNotify tests to drop late notifications from a
                // page left behind.
                FrameEnable(child, false);
            }
            continue;
        }
        if (child) {
            FrameFadeOpacity(child, 0, 1, FADE_SECONDS, 0);
        } else {
            const uintptr_t param = def.text ? (uintptr_t)TextEncodeId(def.text) : 0;
            child = FrameCreate(m_frameId, def.style, row, def.proc ? def.proc : PageProc(def.page), param, def.name);
            FrameSetZOrder(child, def.z);
            FrameFadeOpacity(child, 0, 1, FADE_SECONDS, FADE_CREATED);
            if (def.flags & ROW_BORDER)
                FrameAddClass(child, StorePageBorderProc, 0);
        }
        // The focus stays put when it is already on the page or inside it. SetNext brings us here
        // while the player is filling in a page, and taking the focus each time would pull it out
        // of the field in use.
        if ((def.flags & ROW_FOCUS) && FrameGetFocus() != child && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        FrameEnable(child, !(def.flags & ROW_NEEDS_NEXT) || hasNext);
    }
    if (state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN)
        FrameBroadcast(STORE_MSG_LINK_PAGE_SHOWN, 0, 0);
    FrameSetForm(m_frameId, u"Store-Base");
    static const char16_t* const FORMS[STORE_STATES] = {u"Store-Checkout", nullptr,       u"Store-CreateNew",
                                                        u"Store-CreateNew", u"Store-Link", u"Store-Link",
                                                        u"Store-PhonePay",  nullptr,       nullptr,
                                                        nullptr,            nullptr};
    if (FORMS[state])
        FrameSetForm(m_frameId, FORMS[state]);
    m_backdrop.ApplyBackdrop(state, m_backdropProduct);
    FrameInvalidateContent(m_frameId);
}

u32 CStoreFrame::LinkedOr(u32 target) {
    if (m_linkStatus == 2)
        return target;
    m_linkReady = 0;
    if (const FrameId link = Child(STORE_CHILD_LINK_EXISTING))
        FrameSendMessage(link, STORE_CTL_RESET, 0, 0);
    return STORE_STATE_LINK;
}

// Recomputes whether the cart may go to checkout. The cart must have a line and no line of
// quantity 0: an empty cart fails, and so do quantities 2 and 0. The answer reaches the navigation
// bar and the next state; in the states between checkout and the start page it changes neither.
void CStoreFrame::UpdateNavigation() {
    bool ready = m_cart.GetLineCount() > 0;
    for (u32 i = 0; i < m_cart.GetLineCount(); ++i)
        ready = ready && m_cart.GetLine(i).quantity > 0;
    const u32 state = State();
    if (ready) {
        if (state == STORE_STATE_CHECKOUT) {
            SendToPage(STORE_CHILD_CHECKOUT, STORE_CTL_UPDATE, 0, 0);
        } else if (state >= STORE_STATE_START_PAGE) {
            SendToPage(STORE_CHILD_NAV_BAR, STORE_CTL_CHECKOUT_ALLOWED, 1, 0);
            SetNext(LinkedOr(STORE_STATE_CHECKOUT));
        }
        return;
    }
    if (state == STORE_STATE_CHECKOUT) {
        // An empty cart has nothing to pay for, so the store steps back. state still holds the
        // checkout, so the code below goes on: the next state is cleared for whichever state the
        // store is now in. When that is a category, GoBack has already run this method once more,
        // which cannot step back a second time.
        if (!m_cart.GetLineCount())
            GoBack();
        SendToPage(STORE_CHILD_CHECKOUT, STORE_CTL_UPDATE, 0, 0);
    }
    if (state != STORE_STATE_CHECKOUT && state < STORE_STATE_START_PAGE)
        return;
    SetNext(NONE);
    SendToPage(STORE_CHILD_NAV_BAR, STORE_CTL_CHECKOUT_ALLOWED, 0, 0);
}

void CStoreFrame::GoBack() {
    if (!m_state.ValidateState(m_state.GetPrevState()))
        return;
    m_state.Back();
    StoreShowPages();
    // The next state has to be worked out again for the list, since the cart may have changed at
    // checkout.
    if (InCategory())
        UpdateNavigation();
}

void CStoreFrame::OnShopPrev() {
    if (State() == STORE_STATE_PROMO)
        GoBack();
    else if (InCategory())
        GoToState(STORE_STATE_START_PAGE);
}

void CStoreFrame::MessageBox(u32 child, u32 style, u32 text, u32 accept, u32 other) {
    DestroyChild(child);
    const UiModuleProcs& ui = UiModules();
    const FrameId box = FrameCreate(m_frameId, style, child, ui.msgBoxProc, 0, nullptr);
    FrameAddClass(box, ui.gameDialogProc, 0);
    FrameSendMessage(box, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(text), 0);
    if (other) {
        FrameSendMessage(box, DLG_MSG_BUTTON_ACCEPT, (uintptr_t)TextEncodeId(accept), 0);
        FrameSendMessage(box, DLG_MSG_BUTTON_OTHER, (uintptr_t)TextEncodeId(other), 0);
    } else {
        FrameSendMessage(box, DLG_MSG_BUTTON_ONE, (uintptr_t)TextEncodeId(accept), 0);
    }
}

void CStoreFrame::WaitBox(u32 child, u32 style) {
    DestroyChild(child);
    const FrameId box = FrameCreate(m_frameId, style, child, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_WAIT), nullptr);
    FrameAddClass(box, UiModules().gameDialogProc, 0);
}

void CStoreFrame::RestartSession() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    FrameCreate(m_frameId, 0, STORE_CHILD_NET_WAIT, UiModules().netWaitProc, 0, nullptr);
    GcStoreOpen(m_sessionArg);
}

void CStoreFrame::SendPurchase() {
    // Disabled before anything is collected, so the player cannot press twice while the request is
    // out. OnPurchaseAnswer or its error box enables the window again.
    FrameEnable(m_frameId, false);
    StorePurchaseFields fields{};
    SendToPage(STORE_CHILD_CHECKOUT, STORE_CTL_RESET, (uintptr_t)&fields, 0);
    WaitBox(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
    // count comes from the page and sets how many entries are sent, so it is cut to the limit
    // first.
    if (fields.count > GC_STORE_ITEMS_MAX)
        fields.count = GC_STORE_ITEMS_MAX;
    static const char16_t EMPTY[] = u"";
    for (const char16_t*& text : fields.texts)
        if (!text)
            text = EMPTY;
    GcStorePurchase(fields.count, fields.codes, fields.quantities, fields.values, fields.texts);
}

void CStoreFrame::SendCreateAccount() {
    FrameEnable(m_frameId, false);
    StoreAccountFields fields{};
    // Both account pages write into the same record, the first page before the login page. The
    // first is hidden by now but still exists.
    SendToPage(STORE_CHILD_CREATE_NEW, STORE_CTL_RESET, (uintptr_t)&fields, 0);
    SendToPage(STORE_CHILD_CREATE_LOGIN, STORE_CTL_RESET, (uintptr_t)&fields, 0);
    WaitBox(STORE_CHILD_ACCOUNT_WAIT, STYLE_WAIT_CREATE);
    static const char16_t EMPTY[] = u"";
    for (const char16_t*& text : fields.texts)
        if (!text)
            text = EMPTY;
    GcStoreSubmitOrder(fields.values, fields.texts);
    // Pending: OnSessionAnswer leaves the 1 in place on success, and OnListAnswer then takes the
    // player on to payment instead of the start page.
    m_linkStatus = 1;
}

void CStoreFrame::SendLinkAccount() {
    FrameEnable(m_frameId, false);
    StoreLinkFields fields{};
    SendToPage(STORE_CHILD_LINK_EXISTING, STORE_CTL_UPDATE, (uintptr_t)&fields, 0);
    fields.login[STORE_LOGIN_UNITS - 1] = 0;
    fields.password[STORE_PASSWORD_UNITS - 1] = 0;
    WaitBox(STORE_CHILD_ACCOUNT_WAIT, STYLE_WAIT);
    GcStoreSubmitCode(fields.login, fields.password);
    // Clears the login and password from the stack once they have been handed over. The call above
    // must therefore be finished with both buffers when it returns.
    CryptWipe(&fields, sizeof fields);
    m_linkStatus = 1;
}

void CStoreFrame::Close() {
    FrameEnable(m_frameId, false);
    // No FrameDestroy here: the fade carries FRAME_FADE_DESTROY. The parent is notified at once,
    // without waiting for the quarter second of the fade.
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FADE_CLOSE);
    FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
}

// ---- Answers of the authentication server -----------------------------------------------------

void CStoreFrame::StoreOnAppMessage(const void* record) {
    const auto& msg = *reinterpret_cast<const AppMessage*>(record);
    switch (msg.kind) {
        case GC_APP_STORE_VALUE: OnSessionAnswer(msg); break;
        case GC_APP_STORE_LIST: OnListAnswer(msg); break;
        case GC_APP_STORE_PURCHASE:
        case GC_APP_STORE_PHONE_ORDER: OnPurchaseAnswer(msg); break;
        default: break;
    }
}

void CStoreFrame::OnSessionAnswer(const AppMessage& msg) {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
    u32 result = RESULT_REFUSED;
    if (msg.data && msg.bytes >= sizeof result)
        std::memcpy(&result, msg.data, sizeof result);
    else
        LogMsg(2, "Store: session answer of %u bytes taken as failed", msg.bytes);
    if (result == STORE_RESULT_OK) {
        GcStoreListA();
        // A pending link keeps its 1 until the list has arrived, because OnListAnswer chooses the
        // page by it.
        if (m_linkStatus != 1)
            m_linkStatus = 2;
    } else if (result == STORE_RESULT_NO_ACCOUNT) {
        // Without an account the products are still fetched, through the other list call, so the
        // player can browse and link later at checkout.
        GcStoreListB();
        m_linkStatus = 0;
    } else {
        GcStoreValueRecord answer{result, 0};
        // The busy error has a child id of its own, for which OnNotify handles no retry, only the
        // dismissal.
        ErrorBox(result == STORE_RESULT_SESSION_BUSY ? STORE_CHILD_SESSION_ERROR_11 : STORE_CHILD_SESSION_ERROR,
                 GC_APP_STORE_VALUE, &answer, sizeof answer);
    }
}

// Accepts a product list in a fixed order: size, the server's result, bounds, and only then the
// cart. Afterwards it chooses the page to show, enables the window and recomputes the navigation
// from the new cart.
void CStoreFrame::OnListAnswer(const AppMessage& msg) {
    // A list the store cannot take is a failed list.
    const auto refuse = [&](const char* why) {
        LogMsg(2, "Store: product list of %u bytes refused (%s)", msg.bytes, why);
        const u32 failed = RESULT_REFUSED;
        ErrorBox(STORE_CHILD_LIST_ERROR, GC_APP_STORE_LIST, &failed, sizeof failed);
    };
    if (!msg.data || msg.bytes < sizeof(GcStoreListRecord)) {
        refuse("short");
        return;
    }
    const auto& list = *static_cast<const GcStoreListRecord*>(msg.data);
    if (list.result) {
        ErrorBox(STORE_CHILD_LIST_ERROR, GC_APP_STORE_LIST, msg.data, msg.bytes);
        return;
    }
    // x and y must be below their limits, while count may equal its own: a list of exactly
    // STORE_LIST_ITEMS passes.
    if (list.x >= STORE_CURRENCIES || list.y >= STORE_DISCOUNTS || list.count > STORE_LIST_ITEMS) {
        refuse("out of bounds");
        return;
    }
    m_cart.SetProductList(list);
    // The account has just been created or linked on the way to paying, so the player goes on to
    // the chosen payment page. SetPrev then makes going back lead to the start page rather than to
    // the account forms.
    if (m_linkStatus == 1) {
        const u32 target = m_phoneChosen ? STORE_STATE_PHONE_PAY : STORE_STATE_CHECKOUT;
        GoToState(target);
        m_state.SetPrev(target, STORE_STATE_START_PAGE);
        m_linkStatus = 2;
    } else {
        GoToState(STORE_STATE_START_PAGE);
    }
    // Cleared after use, so a later list, for instance after linking, does not open the promo
    // again.
    if (m_showPromo == 1) {
        FrameBroadcast(STORE_MSG_SHOW_PROMO, 0, 0);
        m_showPromo = 0;
    }
    FrameEnable(m_frameId, true);
    UpdateNavigation();
}

void CStoreFrame::OnPurchaseAnswer(const AppMessage& msg) {
    DestroyChild(STORE_CHILD_PURCHASE_WAIT);
    GcStoreTotalsRecord answer{};
    bool ok = false;
    if (msg.data && msg.bytes >= sizeof answer) {
        std::memcpy(&answer, msg.data, sizeof answer);
        ok = answer.result == 0;
    } else {
        LogMsg(2, "Store: purchase answer of %u bytes taken as failed", msg.bytes);
        answer.result = RESULT_REFUSED;
    }
    if (!ok) {
        // The window stays disabled behind the error box; its dismissal enables it, its retry
        // sends the purchase again.
        ErrorBox(STORE_CHILD_PURCHASE_ERROR, GC_APP_STORE_PURCHASE, &answer, sizeof answer);
        FrameBroadcast(STORE_MSG_PURCHASE_DONE, 0, 0);
        return;
    }
    // The order went through: a currency out of bounds only leaves its amounts unshown.
    if (answer.totals.c >= STORE_CURRENCIES)  // the record's third word
        LogMsg(2, "Store: purchase answer with currency %u", answer.totals.c);
    // The move comes before SendToPage because it creates the confirm page on its first showing; a
    // message to a page that does not exist is dropped.
    GoToState(STORE_STATE_CONFIRM);
    SetNext(STORE_STATE_SUBMIT);
    SendToPage(STORE_CHILD_CONFIRM, STORE_CTL_RESET, (uintptr_t)&answer, 0);
    m_cart.OnPurchaseResult(answer);
    FrameEnable(m_frameId, true);
    FrameBroadcast(STORE_MSG_PURCHASE_DONE, 1, 0);
}

// ---- The pages' and boxes' notifications ------------------------------------------------------

void CStoreFrame::OnNotify(const NotifyParams& n) {
    // A hidden page is disabled: what it raises belongs to a state the store has left.
    if (n.childId < STORE_PAGES && !FrameIsEnabled(n.childFrameId))
        return;
    const u32 state = State();
    // The two notifications mean different things by child. From a checkout or account form, done
    // carries in data whether the form can go on; from an error box, done dismisses and other,
    // where handled, retries.
    const bool done = n.notifyId == STORE_NOTIFY_DONE, other = n.notifyId == STORE_NOTIFY_OTHER;
    switch (n.childId) {
        case STORE_CHILD_BTN_CANCEL:
        case STORE_CHILD_BTN_PREV:
            if (done) {
                GoBack();
                PlayClick();
            }
            break;
        case STORE_CHILD_BTN_NEXT:
            if (done) {
                GoNext();
                PlayClick();
            }
            break;
        case STORE_CHILD_BTN_SHOP_PREV:
            if (done) {
                GoToState(STORE_STATE_START_PAGE);
                PlayClick();
            }
            break;
        case STORE_CHILD_CHECKOUT:
            if (state != STORE_STATE_CHECKOUT)
                break;
            if (done) {
                // STORE_STATE_SUBMIT is queued to enable the next button: CheckoutNext calls
                // SendPurchase and does not go through GoNext. The two account login states use it
                // the same way with their own buttons.
                SetNext(n.data ? STORE_STATE_SUBMIT : NONE);
            } else if (other) {
                FrameFadeOpacity(n.childFrameId, 1, 0, FADE_SECONDS, 0);
                MessageBox(STORE_CHILD_CHECKOUT_BOX, STYLE_CHECKOUT_BOX, TEXT_CHECKOUT_BOX, TEXT_OK, 0);
            }
            break;
        case STORE_CHILD_CHECKOUT_NEXT:
            if (done) {
                SendPurchase();
                PlayClick();
            }
            break;
        case STORE_CHILD_CONFIRM:
            if (done) {
                Close();
            } else if (other) {
                // Starts another round of shopping: the cart is emptied, and the submit state
                // queued by OnPurchaseAnswer is cleared so that it does not linger on the start
                // page. The product list is reset if it exists.
                m_cart.Clear();
                m_state.SetState(STORE_STATE_START_PAGE);
                m_state.ClearNextState();
                StoreShowPages();
                if (const FrameId list = Child(STORE_CHILD_STORE))
                    FrameSendMessage(list, STORE_CTL_RESET, 0, 0);
            }
            break;
        case STORE_CHILD_CREATE_LOGIN:
            if (done && state == STORE_STATE_CREATE_LOGIN)
                SetNext(n.data ? STORE_STATE_SUBMIT : NONE);
            break;
        case STORE_CHILD_CREATE_NEW:
            if (done && state == STORE_STATE_CREATE_NEW)
                SetNext(n.data ? STORE_STATE_CREATE_LOGIN : NONE);
            break;
        case STORE_CHILD_NEW_NEXT:
            if (done) {
                SendCreateAccount();
                PlayClick();
            }
            break;
        case STORE_CHILD_LINK_EXISTING:
            // done, or other with data, picks an existing account; other without data picks a new
            // one. Only done updates m_linkReady: with data 1 the login state gets a next state
            // and LoginNext is enabled, with 0 it is disabled, and other with data reuses the
            // value from last time.
            if (done || (other && n.data)) {
                if (done)
                    m_linkReady = (u32)n.data;
                GoToState(STORE_STATE_LINK_LOGIN);
                SetNext(m_linkReady ? STORE_STATE_SUBMIT : NONE);
            } else if (other) {
                GoToState(STORE_STATE_LINK);
                SetNext(STORE_STATE_CREATE_NEW);
            }
            break;
        case STORE_CHILD_LOGIN_NEXT:
            if (done) {
                SendLinkAccount();
                PlayClick();
            }
            break;
        case STORE_CHILD_LOGO:
        case STORE_CHILD_PROMO:
            if (done)
                OnShopPrev();
            break;
        case STORE_CHILD_PHONE_PAYMENT:
            if (done) {
                GoBack();
                ErrorBox(STORE_CHILD_PHONE_ERROR, APP_PHONE_INFO, reinterpret_cast<const void*>(n.data),
                         n.data ? (u32)sizeof(GcStoreQueryRecord) : 0);
            }
            break;
        case STORE_CHILD_NAV_BAR:
            if (n.notifyId == STORE_NOTIFY_CHECKOUT) {
                // Pressing checkout overrides an earlier phone payment choice, which would
                // otherwise decide the page after linking.
                m_phoneChosen = 0;
                if (m_linkStatus == 2) {
                    SetNext(STORE_STATE_CHECKOUT);
                    GoNext();
                    SendToPage(STORE_CHILD_CHECKOUT, STORE_CTL_UPDATE, 0, 0);
                } else {
                    m_linkReady = 0;
                    SetNext(STORE_STATE_LINK);
                    GoNext();
                }
            } else if (n.notifyId == STORE_NOTIFY_LEAVE) {
                if (!m_cart.GetLineCount())
                    Close();
                else
                    MessageBox(STORE_CHILD_LEAVE_QUESTION, STYLE_QUESTION, TEXT_LEAVE, TEXT_YES, TEXT_NO);
            }
            break;
        case STORE_CHILD_STORE:
            // The list page asks where the bar lies and passes a FrameRect in result to be filled.
            // One corner is mapped and the size kept: a bar area of 10,20 to 110,50 whose corner
            // 10,50 maps to 200,300 comes back as 200,270 to 300,300. Without a bar the rectangle
            // is left untouched.
            if (done && n.result && Child(STORE_CHILD_NAV_BAR)) {
                FrameRect rect{};
                SendToPage(STORE_CHILD_NAV_BAR, STORE_CTL_UPDATE, (uintptr_t)&rect, 0);
                const FrameVec2 corner = FrameMapPoint(Child(STORE_CHILD_NAV_BAR), {rect.x0, rect.y1}, n.childFrameId);
                const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
                *reinterpret_cast<FrameRect*>(n.result) = {corner.x, corner.y - height, corner.x + width, corner.y};
            }
            break;
        case STORE_CHILD_LEAVE_QUESTION:
            // The cart is emptied first, so when the bar raises its leave notification again the
            // test above finds no lines and closes the store.
            if (n.notifyId == STORE_NOTIFY_ACCEPTED) {
                m_cart.Clear();
                if (const FrameId bar = Child(STORE_CHILD_NAV_BAR))
                    FrameSendMessage(bar, STORE_CTL_LEAVE_AGAIN, 0, 0);
                // Without a bar to press its leave button again, the empty cart closes here.
                if (!Child(STORE_CHILD_NAV_BAR) || s_pages.navBar == nullptr)
                    Close();
            }
            break;
        case STORE_CHILD_NET_WAIT:
            if (other)
                Close();
            break;
        case STORE_CHILD_CHECKOUT_BOX:
            if (n.notifyId == STORE_NOTIFY_BOX_BUTTON)
                Close();
            break;
        case STORE_CHILD_SESSION_ERROR:
            if (done) {
                // On the link pages a dismissed session error closes the store; in other states
                // the window is enabled again so that the player can go on.
                if (state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN)
                    Close();
                else
                    FrameEnable(m_frameId, true);
            } else if (other) {
                if (state == STORE_STATE_CREATE_LOGIN)
                    SendCreateAccount();
                else if (state == STORE_STATE_LINK)
                    RestartSession();
                else if (state == STORE_STATE_LINK_LOGIN)
                    SendLinkAccount();
            }
            break;
        case STORE_CHILD_LIST_ERROR:
            if (done)
                Close();
            else if (other)
                m_linkStatus == 2 ? GcStoreListA() : GcStoreListB();
            break;
        case STORE_CHILD_PURCHASE_ERROR:
            if (done)
                FrameEnable(m_frameId, true);
            else if (other)
                SendPurchase();
            break;
        case STORE_CHILD_SESSION_ERROR_11:
            if (done)
                FrameEnable(m_frameId, true);
            break;
        default: break;
    }
}

// ---- The store's messages ---------------------------------------------------------------------

void CStoreFrame::OnStoreMessage(u32 msgId, uintptr_t wparam) {
    switch (msgId) {
        case STORE_MSG_CART_ITEM_ADDED:
        case STORE_MSG_CART_ITEM_REMOVED:
        case STORE_MSG_CART_QUANTITY_CHANGED: UpdateNavigation(); break;
        case STORE_MSG_GET_CART:
            // Hands out a pointer to the frame's own cart, so it must not be kept beyond the store
            // window.
            if (wparam)
                *reinterpret_cast<CStoreCart**>(wparam) = &m_cart;
            break;
        case STORE_MSG_GET_CATEGORY:
            // Only valid in a category state: below the first one the unsigned subtraction would
            // wrap to a huge index.
            ASSERTMSG(State() >= STORE_STATE_STORE_START, "currentState >= STORE_STATE_STORE_START");
            ASSERTMSG(State() <= STORE_STATE_STORE_LAST, "currentState <= STORE_STATE_STORE_LAST");
            if (wparam)
                *reinterpret_cast<u32*>(wparam) = State() - STORE_STATE_STORE_START;
            break;
        case STORE_MSG_PRODUCT_SELECTED:
            m_backdropProduct = (u32)wparam;
            m_backdrop.ApplyBackdrop(State(), m_backdropProduct);
            break;
        case STORE_MSG_PHONE_PAYMENT:
            // Chosen on a product shown in the shop's states.
            if (State() < STORE_STATE_PROMO)
                break;
            // Set before the link page may come up; once the link succeeds, OnListAnswer reads it
            // and opens the phone page.
            m_phoneChosen = 1;
            SetNext(LinkedOr(STORE_STATE_PHONE_PAY));
            GoNext();
            break;
        case STORE_MSG_PURCHASE_STARTED:
            FrameEnable(m_frameId, false);
            WaitBox(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
            break;
        case STORE_MSG_SHOW_CATEGORY: {
            const u32 category = (u32)wparam;
            // One unsigned test covers the range: if the category states were 9 and 10, categories
            // 0 and 1 would pass and 2 would be ignored.
            if (category > STORE_STATE_STORE_LAST - STORE_STATE_STORE_START)
                break;
            // Leaves the promo by going back, so that the category is entered from the promo's
            // previous state and not from the promo.
            if (State() == STORE_STATE_PROMO)
                GoBack();
            GoToState(STORE_STATE_STORE_START + category);
            UpdateNavigation();
            // Sent after the move, so a page that asks for the category in its handler gets the
            // new one.
            FrameBroadcast(STORE_MSG_CATEGORY_SHOWN, category, 0);
            break;
        }
        case STORE_MSG_SHOW_PROMO:
            m_state.SetState(STORE_STATE_PROMO);
            // The previous state is fixed by hand, so going back from the promo leads to the start
            // page whichever state it was opened from.
            m_state.SetPrev(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
            StoreShowPages();
            break;
        default: break;
    }
}

}  // namespace

void StoreSetPageProcs(const StorePageProcs& procs) {
    s_pages = procs;
}

i32 StoreFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= STYLE_WINDOW_ADDED;
    // Relies on the store's message ids forming one unbroken block between these two ends.
    const bool store = hdr.msgId >= STORE_MSG_CART_ITEM_ADDED && hdr.msgId <= STORE_MSG_LINK_PAGE_SHOWN;
    // These messages are handled here only while the slot behind hdr.param holds an instance;
    // otherwise they go to UiCtlInstanceProc like the rest. Leaving the game closes the store
    // without the question about a filled cart.
    if ((store || hdr.msgId == UI_MSG_LEAVE_GAME) && hdr.param && *hdr.param) {
        CStoreFrame* frame = UiCtlInstanceGet<CStoreFrame>(hdr);
        if (store)
            frame->OnStoreMessage(hdr.msgId, wparam);
        else
            frame->Close();
        return 0;
    }
    return UiCtlInstanceProc<CStoreFrame>(hdr, wparam, lparam);
}
