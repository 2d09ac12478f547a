// The creation window: its pages by state, the navigation between them, and the create step
// with the two server answers it waits for (the game server's new character, then the
// authentication server's selection of it).
#include "Kx/Ui/Game/CharCreate/CharCreate.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/CharCreate/CrSlotOrder.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// FLAG_CANCELLED stays set once the cancel button is clicked. FLAG_WAITING lasts from OnCreated
// until OnAppMessage takes the answer. Two query messages read them from outside.
constexpr u32 FLAG_CANCELLED = 0x1, FLAG_WAITING = 0x2;
constexpr u32 SUMMARY_MAX = 64;  // NET_CHARACTER_SUMMARY_MAX
constexpr u32 KEY_WORDS = 4;
// One bit for each state; with six states this is 0x3F.
constexpr u32 ALL_STATES = (1u << CR_STATES) - 1;
constexpr u32 STYLE_BACK = 0x22000, STYLE_NEXT = 0x24000, STYLE_TITLE = 0x24000;
constexpr u32 TEXT_BACK = 27, TEXT_NEXT = 28, TEXT_CREATE = 447, TEXT_BAR_TITLE = 348;
constexpr u32 NOTIFY_ACCEPT = 6, NOTIFY_DECLINE = 7;
constexpr u32 CODE_CONFIRM = 104;  // the refusal whose OK tries the same request again
constexpr u32 REQUEST_KIND_PLAY = GC_APP_PLAY_CHARACTER;
// The view frame's answer of the creation model's slot.
constexpr u32 VIEW_MSG_SLOT = 77;

// The form applied to the window and the text id of the bar's title. The table is indexed by the
// state number, so its order must follow the states.
struct StateRow {
    const char16_t* form;
    u32 title;
};
constexpr StateRow STATES[CR_STATES] = {
    {u"CharCreate-StateChapterSelection", 362}, {u"CharCreate-StateProfession", 364},
    {u"CharCreate-StateSex", 366},              {u"CharCreate-StateAppearance", 360},
    {u"CharCreate-StateBody", 361},             {u"CharCreate-StateName", 365},
};

// Tells CreateRow which control to make and what to hand it: pages get the shared context, the
// other kinds get an encoded text.
enum class RowKind { PAGE, BACK, NEXT, CREATE, TITLE };
// One child of the window. The row's index is also its child id, so rows and the
// CHAR_CREATE_CHILD_ constants must stay in the same order.
struct PageRow {
    const char16_t* name;
    RowKind kind;
    FrameProc proc;  // pages only; null: the page is not built in this program yet
    u32 states;      // bit s: shown in state s
    i32 z;
    bool focus;
};
constexpr u32 Bit(u32 s) {
    return 1u << s;
}
// StateCancel and StatePrev show the same text but are separate children: the first exists for
// state 0, the second for the later ones. That lets OnNotify tell leaving the window from going
// back one page.
const PageRow ROWS[CHAR_CREATE_PAGE_ROWS] = {
    {u"Appearance", RowKind::PAGE, CrAppearanceProc, Bit(3), 0, false},
    {u"BodyScale", RowKind::PAGE, CrBodyScaleProc, Bit(4), 0, false},
    {u"CameraHelp", RowKind::PAGE, CrCameraHelpProc, Bit(5), 0, false},
    {u"Chapter", RowKind::PAGE, CrChapterProc, Bit(0), 0, false},
    {u"Doll", RowKind::PAGE, CrDollProc, Bit(3) | Bit(4) | Bit(5), 0, false},
    {u"ItemColor", RowKind::PAGE, CrItemColorProc, Bit(4), 0, false},
    {u"Name", RowKind::PAGE, CrNameProc, Bit(5), 0, true},
    {u"Profession", RowKind::PAGE, CrProfessionProc, Bit(1), 0, false},
    {u"Sex", RowKind::PAGE, CrSexProc, Bit(2), 0, true},
    {u"State", RowKind::PAGE, CrStateProc, ALL_STATES, 0, false},
    {u"StateCancel", RowKind::BACK, nullptr, Bit(0), 2, false},
    {u"StateCreate", RowKind::CREATE, nullptr, Bit(5), 2, false},
    {u"StateNext", RowKind::NEXT, nullptr, ALL_STATES & ~Bit(5), 2, false},
    {u"StatePrev", RowKind::BACK, nullptr, ALL_STATES & ~Bit(0), 2, false},
    {u"StateTitle", RowKind::TITLE, nullptr, ALL_STATES, 1, false},
};

// The broadcasts the window follows for its whole life.
constexpr u32 FOLLOWED[] = {CR_MSG_STATE,         CR_MSG_READY,          FRAME_MSG_RENDER,
                            UI_MSG_PROFESSIONS,   UI_MSG_CHAR_CREATE_FAILED, UI_MSG_CHAR_CREATED,
                            UI_MSG_ITEM_REPLACED, UI_MSG_ITEM_DESTROYED, UI_MSG_ITEM_KEPT,
                            UI_MSG_ITEM_NOTICE_15A, UI_MSG_QUERY_CHAR_CREATE_CANCELLED,
                            UI_MSG_QUERY_CHAR_CREATE_WAITING};

// The pages share one CrContext, which holds the choices and the current state. Notifications from
// the children change the state there, and the window is laid out again when CR_MSG_STATE comes
// in. The create button starts a chain: CreateStep sends the request, OnRefused or OnCreated takes
// the game server's answer, and OnAppMessage takes the authentication server's and tells the
// parent.
class CharCreate final : public UiCtlInstanceBase {
public:
    // The optional parameter is two words: the PvP choice and the view frame. Without it the
    // window opens as PvE with no view frame.
    void OnCreate(uintptr_t createParam) override {
        const auto* param = reinterpret_cast<const uintptr_t*>(createParam);
        UiIconInit();
        // The context is constructed in memory from MemAlloc, so OnDestroy has to call the
        // destructor itself before MemFree. It must exist before any row is created, because the
        // pages receive its address.
        m_context = new (MemAlloc(sizeof(CrContext), 0, __FILE__, __LINE__))
            CrContext(param ? (FrameId)param[1] : 0);
        m_context->SetPvp(param && param[0]);
        LogMsg(2, "Character creation: window opened (%s)", m_context->IsPvp() ? "PvP" : "PvE");
        // The doll is made ahead of the other rows, whatever the starting state; the Layout call
        // that follows hides it when that state does not show it.
        CreateRow(CHAR_CREATE_CHILD_DOLL);
        Layout();
        for (u32 msg : FOLLOWED)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        CompositeReset();
        UiIconShutdown();
        ASSERTMSG(m_context, "m_context");
        m_context->~CrContext();
        MemFree(m_context);
        m_context = nullptr;
    }
    void OnRender(const void*) override { m_context->Flush(); }

    // Sorts by child id, then by notification.
    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case CHAR_CREATE_CHILD_CHAPTER:
            case CHAR_CREATE_CHILD_PROFESSION:
            case CHAR_CREATE_CHILD_SEX:
            case CHAR_CREATE_CHILD_NEXT:
                // The pages and the next button share one way forward, which stops at the name
                // state. Only the context's state changes here; the children are switched when
                // CR_MSG_STATE arrives.
                if (n.notifyId == CR_PAGE_NOTIFY_ACTIVATED && m_context->State() < CR_STATE_NAME) {
                    CrClickSound();
                    m_context->SetState(m_context->State() + 1);
                }
                return;
            case CHAR_CREATE_CHILD_PREV:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_context->State() > CR_STATE_CHAPTER) {
                    CrClickSound();
                    m_context->SetState(m_context->State() - 1);
                }
                return;
            case CHAR_CREATE_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    CrClickSound();
                    // Set before the parent is told, so a cancelled query made during that
                    // notification already answers 1.
                    m_flags |= FLAG_CANCELLED;
                    FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CANCELLED, 0, 0);
                }
                return;
            case CHAR_CREATE_CHILD_CREATE:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    // The name is read before the step, which works only from m_name. A confirmed
                    // retry calls CreateStep alone and sends that same name again.
                    TakeName();
                    CreateStep();
                }
                return;
            case CHAR_CREATE_CHILD_REFUSED:
                // Accepting the confirm code repeats the request. Closing the box in any other way
                // gives the pages back to the player.
                if (n.notifyId == NOTIFY_ACCEPT && m_refusedCode == CODE_CONFIRM)
                    CreateStep();
                else if (n.notifyId == NOTIFY_ACCEPT || n.notifyId == NOTIFY_DECLINE)
                    EnablePages(true);
                return;
            // Either button ends in a logout. The pages were disabled in OnCreated and are not
            // enabled again.
            case CHAR_CREATE_CHILD_AUTH_ERROR:
                if (n.notifyId == NOTIFY_ACCEPT || n.notifyId == NOTIFY_DECLINE)
                    FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_LOGOUT, 0, 0);
                return;
            default: return;
        }
    }

    void OnAppMessage(const void* record) override {
        const auto& msg = *reinterpret_cast<const ActAppMessage*>(record);
        // Other requests are answered through the same message, so only a play answer during the
        // wait is taken.
        if (msg.kind != REQUEST_KIND_PLAY || !(m_flags & FLAG_WAITING))
            return;
        m_flags &= ~FLAG_WAITING;
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        if (const FrameId wait = FrameGetChild(m_frameId, CHAR_CREATE_CHILD_WAIT))
            FrameDestroy(wait);
        // An answer shorter than four bytes keeps this value and therefore ends in the error
        // branch.
        u32 result = ~0u;
        if (msg.data && msg.bytes >= 4)
            memcpy(&result, msg.data, 4);
        LogMsg(2, "Character creation: the authentication server answers %u to the selection", result);
        if (result == 0) {
            // The record lives only for the notification, and its name and summary point into this
            // window. A receiver that needs them longer has to copy them.
            UiCharacterRecord created{};
            memcpy(created.characterKey, m_key, sizeof m_key);
            created.name = m_name;
            created.mapId = m_mapId;
            created.summaryBytes = m_summaryBytes;
            created.summary = m_summary;
            FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CREATED, (uintptr_t)&created, 0);
        } else if (result == 1) {
            // Result 1 goes straight to the logout; other nonzero results first show an error box.
            FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_LOGOUT, 0, 0);
        } else {
            UiErrorCreateFromResult(m_frameId, CHAR_CREATE_CHILD_AUTH_ERROR, REQUEST_KIND_PLAY, msg.data, msg.bytes);
        }
    }

    // For most messages wparam is an array of words and lparam their count, and a record that is
    // too short is ignored. The two queries instead use wparam as the place for a u32 answer.
    i32 OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        const bool any = words && lparam >= 1;
        switch (msg) {
            case CR_MSG_READY:
                LogMsg(2, "Character creation: %s", m_context->IsReady() ? "ready" : "not ready");
                // Being ready is not enough: the button also stays off while the window is
                // disabled or a request is under way.
                FrameEnable(FrameGetChild(m_frameId, CHAR_CREATE_CHILD_CREATE),
                            m_context->IsReady() && FrameIsEnabled(m_frameId) && m_pagesEnabled);
                return 0;
            case CR_MSG_STATE:
                LogMsg(2, "Character creation: state %u", m_context->State());
                Layout();
                return 0;
            case UI_MSG_PROFESSIONS:
                // The message can name other agents too; only the controlled one's profession
                // belongs to this window.
                if (words && lparam >= 2 && (u32)words[0] == CharCliAgentGetControlled()) {
                    LogMsg(2, "Character creation: the server gives profession %u", (u32)words[1]);
                    m_context->SetProfession((u32)words[1]);
                }
                return 0;
            case UI_MSG_CHAR_CREATED:
                // OnCreated reads five words without testing the count again.
                if (words && lparam >= 5)
                    OnCreated(words);
                return 0;
            case UI_MSG_CHAR_CREATE_FAILED:
                if (any)
                    OnRefused((u32)words[0]);
                return 0;
            case UI_MSG_ITEM_REPLACED:
                if (any)
                    m_context->ItemAdded((u32)words[0]);
                return 0;
            case UI_MSG_ITEM_DESTROYED:
                if (any)
                    m_context->ItemRemoved((u32)words[0]);
                return 0;
            case UI_MSG_ITEM_NOTICE_15A:
            case UI_MSG_ITEM_KEPT:
                // The item is taken out and put back under the same id, so the context treats it
                // as new.
                if (any) {
                    m_context->ItemRemoved((u32)words[0]);
                    m_context->ItemAdded((u32)words[0]);
                }
                return 0;
            case UI_MSG_QUERY_CHAR_CREATE_CANCELLED:
                if (wparam)
                    *reinterpret_cast<u32*>(wparam) = m_flags & FLAG_CANCELLED ? 1 : 0;
                return 0;
            case UI_MSG_QUERY_CHAR_CREATE_WAITING:
                if (wparam)
                    *reinterpret_cast<u32*>(wparam) = m_flags & FLAG_WAITING ? 1 : 0;
                return 0;
            default: return 0;
        }
    }

private:
    FrameId Child(u32 child) const { return FrameGetChild(m_frameId, child); }

    // Shows the children of the state (creating those never made), hides the others, and
    // applies the state's form.
    void Layout() {
        // Children are made the first time a state needs them and afterwards only hidden, so a
        // page keeps its frame when the player goes back and forth. State 3, for example, shows
        // Appearance, Doll, State, StateNext, StatePrev and StateTitle.
        const u32 state = m_context->State();
        ASSERTMSG(state < CR_STATES, "state < CREATE_STATES");
        for (u32 child = 0; child < CHAR_CREATE_PAGE_ROWS; ++child) {
            const PageRow& row = ROWS[child];
            FrameId id = Child(child);
            if (!(row.states & Bit(state))) {
                if (id)
                    FrameShow(id, false);
                continue;
            }
            if (!id)
                id = CreateRow(child);
            // A row that could not be created is skipped and tried again at the next layout.
            if (!id)
                continue;
            FrameShow(id, true);
            // A focus row takes the keyboard, and a page that keeps it in a child of its own
            // (the name entry) hands it on.
            if (row.focus) {
                FrameSetFocus(id);
                FrameSendMessage(id, CR_PAGE_MSG_TAKE_FOCUS, 0, 0);
            }
        }
        // The title is created with a general text; each layout replaces it with the one for the
        // state.
        if (const FrameId title = Child(CHAR_CREATE_CHILD_TITLE))
            FrameSendMessage(title, CTLTEXT_MSG_SET_TEXT, (uintptr_t)TextEncodeId(STATES[state].title), 0);
        FrameSetForm(m_frameId, STATES[state].form);
    }

    // Makes the child without checking for an existing one; Layout calls it only when the lookup
    // finds none.
    FrameId CreateRow(u32 child) {
        const PageRow& row = ROWS[child];
        FrameId id = 0;
        switch (row.kind) {
            case RowKind::PAGE:
                if (!row.proc)
                    return 0;
                id = FrameCreate(m_frameId, 0, child, row.proc, (uintptr_t)m_context, row.name);
                break;
            case RowKind::BACK:
                id = FrameCreate(m_frameId, STYLE_BACK, child, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_BACK),
                                 row.name);
                break;
            case RowKind::NEXT:
                id = FrameCreate(m_frameId, STYLE_NEXT, child, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_NEXT),
                                 row.name);
                break;
            case RowKind::CREATE:
                // The button is first made when the name state is reached, so a CR_MSG_READY sent
                // earlier found no child to enable. The present state is therefore read here.
                id = FrameCreate(m_frameId, STYLE_NEXT | (m_context->IsReady() ? 0u : (u32)FRAME_STYLE_DISABLED), child,
                                 UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CREATE), row.name);
                break;
            case RowKind::TITLE:
                id = FrameCreate(m_frameId, STYLE_TITLE, child, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_BAR_TITLE),
                                 row.name);
                break;
        }
        if (id && row.z)
            FrameSetZOrder(id, row.z);
        return id;
    }

    // Also remembers the choice, so that a CR_MSG_READY arriving during a request cannot switch
    // the create button back on. Children that do not exist yet are passed over.
    void EnablePages(bool on) {
        m_pagesEnabled = on;
        for (u32 child = 0; child < CHAR_CREATE_PAGE_ROWS; ++child)
            if (const FrameId id = Child(child))
                FrameEnable(id, child == CHAR_CREATE_CHILD_CREATE ? on && m_context->IsReady() : on);
    }

    // The name page's entry, at most 20 characters, into the window's name.
    void TakeName() {
        // Emptied first, so a missing name page gives an empty name; the last unit is set to zero
        // afterwards in case the page filled the buffer.
        m_name[0] = 0;
        if (const FrameId page = Child(CHAR_CREATE_CHILD_NAME))
            FrameSendMessage(page, CR_NAME_MSG_GET, CR_NAME_UNITS + 1, (uintptr_t)m_name);
        m_name[CR_NAME_UNITS] = 0;
    }

    // Puts the new name into the stored slot order and sends the request. It uses m_name as it
    // stands but reads the appearance from the context each time.
    void CreateStep() {
        CrClickSound();
        const u32 word = m_context->Appearance();
        // Disabled before the request goes out, so a second click cannot send another; OnRefused
        // turns the pages on again.
        EnablePages(false);
        TArray<GcCharacterEntry> records;
        GcCharacterEntry e;
        // Indexes run from 0 until the first one that has no character.
        for (u32 i = 0; GcGetCharacterByIndex(i, &e); ++i)
            records.Add(e);
        const FrameId view = m_context->ViewFrame();
        // Without a view frame the slot is 0, and a negative answer is also turned into 0 when the
        // order is built.
        const i32 slot = view ? FrameSendMessage(view, VIEW_MSG_SLOT, 0, 0) : 0;
        char16_t order[PREF_STRING_CHARS];
        CrSlotOrderInsert(PrefGetString(PREF_STRING_SLOT_ORDER), records.Ptr(), records.Count(), m_name,
                          slot < 0 ? 0u : (u32)slot, order, PREF_STRING_CHARS);
        // Saved before the request is sent, not when the server's answer comes.
        PrefSetString(PREF_STRING_SLOT_ORDER, order);
        LogMsg(2, "Character creation: create asked in slot %d", slot);
        MissionCliSendCharCreate(m_name, word);
    }

    // The game server's new character: {key, name, map, summary bytes, summary}.
    void OnCreated(const uintptr_t* words) {
        // The values are copied into members because they are needed again when the selection is
        // answered, after this message is over.
        const auto* key = reinterpret_cast<const u8*>(words[0]);
        const auto* name = reinterpret_cast<const char16_t*>(words[1]);
        // A summary that is too long is dropped whole, not cut: 64 bytes are kept, 65 become 0.
        u32 bytes = (u32)words[3];
        if (bytes > SUMMARY_MAX) {
            LogMsg(2, "Character creation: the new character's summary of %u bytes passes %u; none kept", bytes,
                   SUMMARY_MAX);
            bytes = 0;
        }
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name ? name : u"");
        EnablePages(false);
        m_context->SetCreated();
        // The wait frame is made only if there is none yet; OnAppMessage destroys it.
        if (!Child(CHAR_CREATE_CHILD_WAIT))
            FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_WAIT, UiModules().netWaitProc, 0, nullptr);
        BroadcastNotPlaying();
        // Cleared first, so a record without a key leaves zeros and not the key of an earlier one.
        memset(m_key, 0, sizeof m_key);
        if (key)
            memcpy(m_key, key, sizeof m_key);
        // From here on m_name holds the name the server gave, which is used for the selection and
        // for the record handed to the parent.
        StrCopy(m_name, name ? name : u"", CR_NAME_UNITS + 1);
        m_mapId = (u32)words[2];
        m_summaryBytes = bytes;
        memset(m_summary, 0, sizeof m_summary);
        if (bytes && words[4])
            memcpy(m_summary, reinterpret_cast<const void*>(words[4]), bytes);
        // The broadcast and the flag are set before the selection is sent; without both,
        // OnAppMessage would miss or ignore the answer.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        m_flags |= FLAG_WAITING;
        LogMsg(2, "Character creation: the game server made the character (map %u); selecting it", m_mapId);
        GcPlayCharacter(m_name);
    }
    static void BroadcastNotPlaying() {
        const u32 play[2] = {0, 0};
        FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    }

    // The pages come back first, then a box explains the code. The code is kept because the box's
    // buttons are only handled later, in OnNotify.
    void OnRefused(u32 code) {
        EnablePages(true);
        // Read into a local buffer for the message alone, so m_name still holds the name that was
        // sent and a confirmed retry can use it.
        char16_t name[CR_NAME_UNITS + 1] = {};
        if (const FrameId page = Child(CHAR_CREATE_CHILD_NAME))
            FrameSendMessage(page, CR_NAME_MSG_GET, CR_NAME_UNITS + 1, (uintptr_t)name);
        name[CR_NAME_UNITS] = 0;
        m_refusedCode = code;
        // The box has a fixed child id, so an older one goes before the new one is made.
        if (const FrameId old = Child(CHAR_CREATE_CHILD_REFUSED))
            FrameDestroy(old);
        UiErrorCreateCharCode(m_frameId, CHAR_CREATE_CHILD_REFUSED, code, name);
    }

    CrContext* m_context = nullptr;
    u32 m_flags = 0;
    // 16 bytes, copied whole from the server's record and passed on in OnAppMessage.
    u8 m_key[KEY_WORDS * 4] = {};
    char16_t m_name[CR_NAME_UNITS + 1] = {};
    u32 m_mapId = 0;
    u32 m_summaryBytes = 0;
    u8 m_summary[SUMMARY_MAX] = {};
    u32 m_refusedCode = 0;
    // True until a request is sent. EnablePages is the only writer, and the CR_MSG_READY handler
    // reads it.
    bool m_pagesEnabled = true;
};

}  // namespace

// Ids from UI_MSG_BASE upward bypass the general instance procedure and go to OnUiMessage. If the
// instance does not exist yet or is already gone, they are answered with 0.
i32 CharCreateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_BASE) {  // the UI messages and the window's own
        if (hdr.param && *hdr.param)
            return UiCtlInstanceGet<CharCreate>(hdr)->OnUiMessage(hdr.msgId, wparam, lparam);
        return 0;
    }
    return UiCtlInstanceProc<CharCreate>(hdr, wparam, lparam);
}
