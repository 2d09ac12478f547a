/*
 * Runs the character select screen. Rebuild merges the account's characters and free slots into
 * one ordered list and gives each entry both to the parent and to the selector child, so the two
 * must be cleared, filled and changed in step. Select moves the selection, and with it the info
 * panel, the buttons, the selector's card and, when wanted, the parent's focus; the buttons then
 * act on the name held in m_selected. Delete and play requests disable the screen behind a wait
 * box, and their answers come back through OnAppMessage, where EndWait undoes both. The sort box
 * and a few name and button helpers shared with the screen's dialogs follow.
 */
#include "Kx/Ui/Pregame/UiChSelect.h"

#include <cstring>
#include <string>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelectList.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 SELECTED_CHARS = 64;
constexpr u32 STYLE_DIALOG = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
constexpr float FADE_SECONDS = 0.25f;
constexpr u32 TEXT_SLOT_COUNT = 41843;
constexpr u32 TEXT_STYLE_SLOT_COUNT = 8;
constexpr u32 URL_PURCHASE = 48;
constexpr u32 FRIEND_STATUSES = 4;
constexpr u32 LAST_STORE_TERRITORY = 3;  // the store's offers are asked for in territories 0 to 3
constexpr u32 ART_FADE_NOTIFY_SHOW = 7, ART_FADE_NOTIFY_HIDE = 8;
constexpr float ART_FADE_SECONDS = 0.5f;

// The buttons: child, frame name, caption, style.
struct Button {
    u32 child;
    const char16_t* name;
    u32 text;
    u32 style;
};
// Play and Create appear twice with the same caption and another style: one of each pair is for a
// selected character, the other for none. RefreshButtons shows one and hides the other.
constexpr Button BUTTONS[] = {
    {UI_CH_SELECT_CHILD_LOGOUT, u"Logout", 450, 0x222000},
    {UI_CH_SELECT_CHILD_PLAY, u"Play", 451, 0x620000},
    {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, u"PlayNoChar", 451, 0x220000},
    {UI_CH_SELECT_CHILD_CREATE, u"CharCreate", 447, 0x220000},
    {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 447, 0x620000},
    {UI_CH_SELECT_CHILD_DELETE, u"CharDelete", 448, 0x220002},
    {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, u"EditAcct", 449, 0x220000},
    {UI_CH_SELECT_CHILD_RENAME_BUTTON, u"CharRename", 87533, 0x220002},
};

// "StatusOverride": the caption's text and the online status it gives.
constexpr u32 STATUS_ITEMS[][2] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

// The sort box's orders, by drop-list row.
constexpr u32 SORT_TEXTS[] = {33901, 33903, 34767};
constexpr u32 TEXT_SORT_LABEL = 36213, TEXT_STYLE_SORT_LABEL = 8;

class UiChSelect final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (const Button& b : BUTTONS)
            FrameCreate(m_frameId, b.style, b.child, UiCtlBtnProc, (uintptr_t)TextEncodeId(b.text), b.name);
        // Hidden by opacity, so the button exists from the start and RefreshAccount can reveal it
        // when renames are bought.
        if (!UiChRenamesLeft())
            FrameSetOpacity(Child(UI_CH_SELECT_CHILD_RENAME_BUTTON), 0);
        const FrameId status = FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_STATUS, CtlDropListProc, 0, u"StatusOverride");
        for (const auto& item : STATUS_ITEMS)
            CtlDropListAddItem(status, TextEncodeId(item[0]), item[1]);
        // This is a row, not a status: row 0 carries status 1.
        CtlDropListSetSelection(status, 0);
        // The answer arrives later as GC_APP_ACCOUNT_STATUS, and only then is the purchase card
        // made.
        if (GcGetLoginTerritory() <= LAST_STORE_TERRITORY)
            GcRequestAccountStatus();
        const FrameId selector =
            FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_SELECTOR, UiChSelectorProc, 0, u"Selector");
        // The selector lies lowest; the info panel gets 1 and the sort box 2, so both stay above
        // the cards.
        FrameSetZOrder(selector, -1);
        const FrameId sort = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                                         UI_CH_SELECT_CHILD_SORT, UiChSortBoxProc, 0, u"Sort");
        FrameSetZOrder(sort, 2);
        const FrameId count = FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER_H, UI_CH_SELECT_CHILD_SLOT_COUNT, CtlTextProc,
                                          0, u"SlotCount");
        FrameSendMessage(count, CTLTEXT_MSG_SET_FLAGS, TEXT_STYLE_SLOT_COUNT, 0);
        // With no name remembered, Rebuild selects the account's current character.
        m_selected[0] = 0;
        // Has to come after the selector, the slot count and the buttons are made, since it fills
        // or refreshes them.
        Rebuild(PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER));
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // Depends on Rebuild having counted the characters. With none listed, the create button is
        // clicked on the player's behalf.
        if (!m_charCount)
            FrameSendMessage(Child(UI_CH_SELECT_CHILD_CREATE), CTL_BTN_MSG_CLICK, 0, 0);
        // Applied again in ShowInfo and for the purchase card, whenever a child is added later.
        FrameSetForm(m_frameId, u"UiCharSelect");
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_QUERY_STORE_OFFER);
    }

    void OnPainted(const FramePaintedMsg& painted) override {
        UiArtAddPanelTop(m_frameId, {painted.rect.x1 - painted.rect.x0, painted.rect.y1 - painted.rect.y0}, 0);
    }

    // Each button's state includes the screen's own, so a change of that recomputes them all.
    void OnEnable(bool) override { RefreshButtons(); }

    void OnShow(bool shown) override {
        // The selector is shown and hidden along with the screen; the test covers a message that
        // comes while it does not exist.
        if (const FrameId selector = Child(UI_CH_SELECT_CHILD_SELECTOR))
            FrameShow(selector, shown);
    }

    void OnNotify(const NotifyParams& n) override;
    void OnAppMessage(const void* record) override;

    // Control messages and the store query.
    u32 SelectedCard() const { return m_selectedCard; }
    // Serves a control message. The parent is not told of the new focus, unlike when the player
    // picks a card.
    void SelectAndPlay(const char16_t* name) {
        Select(name, false);
        Play();
    }
    void SelectQuietly(const char16_t* name) { Select(name, false); }
    void AnswerStoreQuery(u32 words[3]) const {
        words[0] = 0;
        // Stays 0 until the account status has been answered.
        words[1] = m_storeOfferFlags;
        words[2] = 0;
    }

private:
    FrameId Child(u32 child) const { return FrameGetChild(m_frameId, child); }
    u32 SlotTotal() const { return UI_CH_SLOTS_BASE + GcGetAccountItemCount(UI_CH_ACCOUNT_ITEM_EXTRA_SLOTS); }

    void ShowSlotCount() {
        CtlTextSetText(Child(UI_CH_SELECT_CHILD_SLOT_COUNT),
                       TextEncode(TEXT_SLOT_COUNT, TEXT_PARAM_NUM1, m_slotCount, TEXT_PARAM_NUM1 + 1, m_charCount, 0));
    }

    // The account's characters and free slots in the order chosen; the characters listed.
    void BuildList(TArray<UiChSelectEntry>* list, const GcCharacterEntry* extra) {
        // Side effects matter here: m_slotCount is refreshed on every call, but m_charCount only
        // when there is no extra record, so the temporary list in RemoveDeleted does not disturb
        // the count that method goes on to decrease.
        TArray<GcCharacterEntry> records;
        if (extra)
            *records.New() = *extra;
        GcCharacterEntry e;
        // Indexes are read from 0 until the first one that gives no character.
        for (u32 i = 0; GcGetCharacterByIndex(i, &e); ++i)
            *records.New() = e;
        m_slotCount = SlotTotal();
        const u32 characters = UiChSelectListBuild(records.Ptr(), records.Count(), m_slotCount, list);
        if (!extra)
            m_charCount = characters;
    }

    // The player's own order, read from its preference; a repaired order is written back.
    void PlaceList(TArray<UiChSelectEntry>* list) {
        // A false result means the stored order did not fit the list and was repaired, so the
        // repaired one is saved.
        if (!UiChSelectListPlace(list, PrefGetString(PREF_STRING_SLOT_ORDER)))
            WriteOrder(*list);
    }
    static void WriteOrder(const TArray<UiChSelectEntry>& list) {
        char16_t order[PREF_STRING_CHARS];
        UiChSelectListOrderString(list, order, PREF_STRING_CHARS);
        PrefSetString(PREF_STRING_SLOT_ORDER, order);
    }

    void Rebuild(u32 sortOrder) {
        // Kept for the rebuilds that come from server messages and deletions, which have no order
        // of their own to pass.
        m_sortOrder = sortOrder;
        TArray<UiChSelectEntry> list;
        BuildList(&list, nullptr);
        ShowSlotCount();
        // Sorting by name or with PvP first needs no stored order. Any other value, an unknown one
        // from the preference included, starts from the player's own arrangement.
        if (sortOrder != UI_CH_SORT_NAME && sortOrder != UI_CH_SORT_PVP_FIRST)
            PlaceList(&list);
        UiChSelectListSort(&list, sortOrder);
        // The parent's slots are emptied together with the selector's cards, and AddSlot refills
        // both in list order, so they keep matching.
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CLEAR_SLOTS, 0, 0);
        const FrameId selector = Child(UI_CH_SELECT_CHILD_SELECTOR);
        FrameSendMessage(selector, UI_CH_SELECTOR_MSG_CLEAR, 0, 0);
        std::string names;
        for (const UiChSelectEntry& entry : list) {
            UiChSlot slot{};
            // An entry without a name is a free slot and goes out with null record and null model.
            if (entry.record.name[0]) {
                slot.record = &entry.record;
                // Created with one reference, which belongs to this loop and is given up after
                // AddSlot. The parent and the selector keep the model alive with references of
                // their own.
                slot.model = UiModules().chModelCreate();
                const UiChName name = UiChNameOf(entry.record.name);
                names += names.empty() ? "" : ", ";
                // The log line holds plain ASCII, so other characters become question marks: Zoë
                // is written as Zo?.
                for (const char16_t* c = name.text; *c; ++c)
                    names += (char)(*c >= 0x20 && *c < 0x7F ? *c : '?');
            }
            AddSlot(slot);
            if (slot.model)
                UiChModelRelease(slot.model);
        }
        LogMsg(2, "Character list: %u: %s", m_charCount, names.c_str());
        // A selection survives the rebuild. Without one the current character is selected, unless
        // its status is nonzero or it has no name; then nothing is.
        if (m_selected[0]) {
            Select(m_selected, true);
        } else {
            GcCharacterEntry current;
            GcGetCharacterEntry(nullptr, &current);
            const UiChName name = UiChNameOf(current.name);
            Select(current.status || !name.text[0] ? u"" : name.text, true);
        }
        m_selectedCard = SelectorCard();
    }

    // The slot and the record it points to belong to the caller and may be gone after this
    // returns, so both receivers must copy what they keep.
    void AddSlot(const UiChSlot& slot) {
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_ADD_SLOT, (uintptr_t)&slot, 0);
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&slot, 0);
    }

    // The selector's selected card, 0 for none.
    u32 SelectorCard() const {
        // The value ~0 marks no card. It is also the starting value, so a missing selector reads
        // as none too.
        u32 card = ~0u;
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_GET_CARD, 0, (uintptr_t)&card);
        return card == ~0u ? 0 : card;
    }

    void Select(const char16_t* name, bool tellParent) {
        // Compares addresses, not text: Rebuild passes m_selected itself, which must not be copied
        // onto itself. A null name selects nothing.
        if (name != m_selected)
            StrCopy(m_selected, name ? name : u"", SELECTED_CHARS);
        if (m_selected[0])
            ShowInfo();
        else
            FadeInfoOut();
        RefreshButtons();
        // Parent and selector are given null, not an empty string, for no selection.
        const char16_t* selected = m_selected[0] ? m_selected : nullptr;
        // False for the two control messages, which set the selection without reporting it back,
        // and for the deletion of the last character.
        if (tellParent)
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_FOCUS, (uintptr_t)selected, 0);
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)selected, 0);
    }

    void ShowInfo() {
        FrameId panel = Child(UI_CH_SELECT_CHILD_INFO);
        // Remembered before the panel is made, because a new panel fades in with another flag than
        // a reused one.
        const bool created = !panel;
        if (panel) {
            FrameSendMessage(panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)m_selected, 0);
        } else {
            panel = FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc, (uintptr_t)m_selected, u"Info");
            FrameAddClass(panel, UiChInfoBackgroundProc, 0);
            FrameSetForm(m_frameId, u"UiCharSelect");
            FrameSetZOrder(panel, 1);
        }
        FrameFadeOpacity(panel, 0, 1, FADE_SECONDS, created ? (u32)FRAME_FADE_FROM_SOURCE : 0u);
    }

    void FadeInfoOut() {
        // The panel is only faded out, never destroyed here, so the next ShowInfo finds it and
        // just changes its character.
        if (const FrameId panel = Child(UI_CH_SELECT_CHILD_INFO))
            FrameFadeOpacity(panel, 1, 0, FADE_SECONDS, 0);
    }

    void RefreshButtons() {
        const bool enabled = FrameIsEnabled(m_frameId), selected = m_selected[0] != 0;
        // A button that does not exist is passed over. Note that the no-character Play needs a
        // selection to be enabled but is shown only without one, so it always looks disabled.
        auto set = [this](u32 child, bool shown, bool on) {
            if (const FrameId f = Child(child)) {
                FrameShow(f, shown);
                FrameEnable(f, on);
            }
        };
        // Creating needs a free slot: with 4 slots and 4 characters both create buttons are off,
        // with 3 characters they are on.
        const bool create = enabled && m_charCount < m_slotCount;
        set(UI_CH_SELECT_CHILD_CREATE, selected, create);
        set(UI_CH_SELECT_CHILD_PLAY, selected, enabled && selected);
        set(UI_CH_SELECT_CHILD_CREATE_NO_CHAR, !selected, create);
        set(UI_CH_SELECT_CHILD_PLAY_NO_CHAR, !selected, enabled && selected);
        const bool edit = enabled && m_charCount > 0 && selected;
        if (const FrameId f = Child(UI_CH_SELECT_CHILD_DELETE))
            FrameEnable(f, edit);
        // The rename button stands hidden while no rename is left; it takes no clicks then.
        if (const FrameId f = Child(UI_CH_SELECT_CHILD_RENAME_BUTTON))
            FrameEnable(f, edit && UiChRenamesLeft() != 0);
        for (u32 child : {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, UI_CH_SELECT_CHILD_LOGOUT})
            if (const FrameId f = Child(child))
                FrameEnable(f, enabled);
        if (const FrameId f = Child(UI_CH_SELECT_CHILD_STATUS))
            FrameEnable(f, enabled && selected);
    }

    // A dialog of the screen over the character's name, in the game's dialog frame.
    void OpenDialog(u32 child, FrameProc proc) {
        // Needs a character to act on, and opens a given dialog only once.
        if (!m_selected[0] || Child(child))
            return;
        const FrameId dialog = FrameCreate(m_frameId, STYLE_DIALOG, child, proc, (uintptr_t)m_selected, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
    }

    void Play() {
        if (!m_selected[0]) {
            LogMsg(2, "Character select: Play without a character selected");
            return;
        }
        GcCharacterEntry record;
        GcGetCharacterEntry(m_selected, &record);
        // The record's value says whether the character may be played. The rename status opens the
        // free rename, another nonzero value shows its error, and 0 goes on.
        if (record.value == UI_CH_STATUS_MUST_RENAME) {
            OpenDialog(UI_CH_SELECT_CHILD_RENAME, UiChRenameProc);
            return;
        }
        if (record.value) {
            UiErrorCreateFromCode(m_frameId, UI_CH_SELECT_CHILD_ERROR, record.value);
            return;
        }
        GcCharacterEntry current;
        GcGetCharacterEntry(nullptr, &current);
        // The character is already the current one, so no server request is needed and the parent
        // can be told at once.
        if (current.name[0] && UiChNameIs(m_selected, current.name)) {
            SendPlay();
            return;
        }
        // From here the screen stays disabled until the play answer reaches EndWait. The request
        // goes out last, when the wait box that the answer removes already exists.
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_PLAY_WAIT, UiModules().netWaitProc, 0, nullptr);
        const u32 state[2] = {0, 0};
        FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)state, 0);
        GcPlayCharacter(m_selected);
    }

    void SendPlay() {
        GcCharacterEntry record;
        GcGetCharacterEntry(m_selected, &record);
        UiChPlayRecord play{};
        // The copies below take the destination's size, so the key and summary fields must be
        // equally large on both sides.
        static_assert(sizeof(play.gameKey) == sizeof(record.id) && sizeof(play.summary) == sizeof(record.summary));
        std::memcpy(play.gameKey, record.id, sizeof(play.gameKey));
        std::memcpy(play.name, record.name, sizeof(play.name));
        // The stated length is capped at GC_SUMMARY_BYTES, so a reader of the play record can rely
        // on that limit.
        play.summaryBytes = record.summaryBytes < GC_SUMMARY_BYTES ? record.summaryBytes : GC_SUMMARY_BYTES;
        std::memcpy(play.summary, record.summary, sizeof(play.summary));
        const FrameId status = Child(UI_CH_SELECT_CHILD_STATUS);
        const u32 row = CtlDropListGetSelection(status);
        // With no row selected the index lies outside the list and the status falls back to 0.
        play.statusOverride = row < CtlDropListGetCount(status) ? CtlDropListGetItemValue(status, row) : 0;
        ASSERT(play.statusOverride < FRIEND_STATUSES);
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_PLAY, (uintptr_t)&play, 0);
    }

    void Create() {
        u32 card = ~0u;
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_GET_CARD, 0, (uintptr_t)&card);
        // Prefers the card selected now and falls back on the one remembered from the last pick or
        // rebuild. SelectorCard would not do here, because it turns no card into 0.
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CREATE, card == ~0u ? m_selectedCard : card, 0);
        // Forgotten so that a later Rebuild selects by the current character instead of this old
        // name.
        m_selected[0] = 0;
    }

    void RemoveDeleted(const char16_t* name) {
        // The count is decreased below; from 0 the unsigned value would wrap round.
        if (!m_charCount) {
            LogMsg(2, "Character select: a delete answered with no character listed");
            return;
        }
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_REMOVE_SLOT, (uintptr_t)name, 0);
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_REMOVE, (uintptr_t)name, 0);
        // Emptied before the refresh, so the buttons no longer act on the deleted name, and the
        // Rebuild at the end does not try to select it.
        m_selected[0] = 0;
        RefreshButtons();
        FadeInfoOut();
        // The player's own order loses the deleted character's place: placed with it, written
        // back without it.
        GcCharacterEntry deleted{};
        StrCopy(deleted.name, name, GC_NAME_UNITS);
        TArray<UiChSelectEntry> list;
        // The deleted character goes in as the extra record, since its name may still stand in the
        // stored order.
        BuildList(&list, &deleted);
        UiChSelectListPlace(&list, PrefGetString(PREF_STRING_SLOT_ORDER));
        for (u32 i = 0; i < list.Count(); ++i) {
            if (UiChNameIs(name, list[i].record.name)) {
                list.Remove(i);
                // Removing shifts the later entries down, so the loop ends here instead of going
                // on with a stale index.
                break;
            }
        }
        WriteOrder(list);
        // That was the last character: the selection is cleared and the parent is sent to
        // character creation, with card 0.
        if (!--m_charCount) {
            Select(nullptr, false);
            FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, 0, 0);
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CREATE, 0, 0);
        }
        // Counts the characters afresh, so m_charCount again comes from the account's list and not
        // from the decrease above.
        Rebuild(m_sortOrder);
    }

    void Renamed(const UiChRenamed& renamed) {
        FadeInfoOut();
        // Set directly and not through Select, because the parent and the selector still know the
        // character by its old name. They get both names in the two messages below.
        StrCopy(m_selected, UiChNameOf(renamed.newName).text, SELECTED_CHARS);
        ShowInfo();
        RefreshButtons();
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_RENAMED, (uintptr_t)&renamed, 0);
        FrameSendMessage(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_RENAME, (uintptr_t)&renamed, 0);
    }

    void RefreshAccount() {
        const u32 total = SlotTotal();
        // Adds only the slots gained: going from 5 to 6 adds one empty slot and leaves the
        // existing cards alone. A total that is not larger adds nothing, so m_slotCount must be
        // updated after the loop.
        for (u32 slot = m_slotCount; slot < total; ++slot)
            AddSlot(UiChSlot{});
        FrameSetOpacity(Child(UI_CH_SELECT_CHILD_RENAME_BUTTON), UiChRenamesLeft() ? 1.0f : 0.0f);
        m_slotCount = total;
        ShowSlotCount();
        RefreshButtons();
    }

    // A transaction's answer ended: its wait box goes and the screen takes input again.
    void EndWait(u32 child) {
        // The box may already be gone; the screen has to be enabled again in either case.
        if (const FrameId wait = Child(child))
            FrameDestroy(wait);
        FrameEnable(m_frameId, true);
    }

    void ArtNotify(const NotifyParams& n);

    // The selected character's name; empty means none. It outlives rebuilds, which use it to
    // restore the selection.
    char16_t m_selected[SELECTED_CHARS] = {};
    u32 m_charCount = 0;
    // How many times the first art piece is still wanted. ArtNotify sets it and counts it down.
    u32 m_artHover = 0;
    u32 m_storeOfferFlags = 0;
    // The last known card, 0 when there was none. It answers UI_CH_SELECT_MSG_GET_CARD and stands
    // in when Create finds no card selected.
    u32 m_selectedCard = 0;
    u32 m_slotCount = 0;
    u32 m_sortOrder = 0;
};

void UiChSelect::OnNotify(const NotifyParams& n) {
    switch (n.childId) {
        case UI_CH_SELECT_CHILD_DELETE_DIALOG:
        case UI_CH_SELECT_CHILD_PAID_RENAME:
        case UI_CH_SELECT_CHILD_RENAME:
            // A dialog's lifetime drives the screen's state: its creation disables the screen and
            // its destruction enables it, so opening and closing need no extra calls.
            if (n.notifyId == FRAME_NOTIFY_CREATED || n.notifyId == FRAME_NOTIFY_DESTROYED) {
                FrameEnable(m_frameId, n.notifyId == FRAME_NOTIFY_DESTROYED);
                return;
            }
            break;
        case UI_CH_SELECT_CHILD_ART_A:
        case UI_CH_SELECT_CHILD_ART_B: ArtNotify(n); return;
        default: break;
    }
    // Past this point the selector and the two wait boxes may send what they like; another child
    // gets through only with the click's notify id.
    if (n.notifyId != CTL_BTN_NOTIFY_CLICKED && n.childId != UI_CH_SELECT_CHILD_SELECTOR &&
        n.childId != UI_CH_SELECT_CHILD_DELETE_WAIT && n.childId != UI_CH_SELECT_CHILD_PLAY_WAIT)
        return;
    switch (n.childId) {
        case UI_CH_SELECT_CHILD_LOGOUT: FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_LOGOUT, 0, 0); break;
        case UI_CH_SELECT_CHILD_PLAY:
        case UI_CH_SELECT_CHILD_PLAY_NO_CHAR: Play(); break;
        case UI_CH_SELECT_CHILD_PURCHASE: UiOpenUrl(URL_PURCHASE); break;
        case UI_CH_SELECT_CHILD_CREATE:
        case UI_CH_SELECT_CHILD_CREATE_NO_CHAR: Create(); break;
        case UI_CH_SELECT_CHILD_DELETE: OpenDialog(UI_CH_SELECT_CHILD_DELETE_DIALOG, UiChDeleteProc); break;
        case UI_CH_SELECT_CHILD_EDIT_ACCOUNT: FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_SETTINGS, 0, 0); break;
        case UI_CH_SELECT_CHILD_RENAME_BUTTON: OpenDialog(UI_CH_SELECT_CHILD_PAID_RENAME, UiChPaidRenameProc); break;
        case UI_CH_SELECT_CHILD_DELETE_DIALOG:
            if (n.notifyId == UI_CH_DIALOG_NOTIFY_DONE && n.data) {
                FrameEnable(m_frameId, false);
                FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_DELETE_WAIT, UiModules().netWaitProc, 0, nullptr);
                GcDeleteCharacter(reinterpret_cast<const char16_t*>(n.data));
            }
            break;
        case UI_CH_SELECT_CHILD_PAID_RENAME:
        case UI_CH_SELECT_CHILD_RENAME:
            if (n.notifyId == UI_CH_DIALOG_NOTIFY_DONE && n.data)
                Renamed(*reinterpret_cast<const UiChRenamed*>(n.data));
            break;
        case UI_CH_SELECT_CHILD_SELECTOR:
            if (n.notifyId == UI_CH_SELECTOR_NOTIFY_PICKED && n.data) {
                const auto& picked = *reinterpret_cast<const UiChPicked*>(n.data);
                Select(picked.name, true);
                // The same rule as SelectorCard: no card is remembered as 0.
                m_selectedCard = picked.card == ~0u ? 0 : picked.card;
                // Activating a card acts like pressing the button: Play for a character, Create
                // for a free slot. The click comes back through this method.
                if (picked.activated)
                    FrameSendMessage(Child(picked.name ? UI_CH_SELECT_CHILD_PLAY : UI_CH_SELECT_CHILD_CREATE),
                                     CTL_BTN_MSG_CLICK, 0, 0);
            }
            break;
        case UI_CH_SELECT_CHILD_SORT:
            // A value outside the known orders is neither saved nor applied.
            if (n.data < UI_CH_SORT_ORDERS) {
                PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, (u32)n.data);
                Rebuild((u32)n.data);
            }
            break;
        case UI_CH_SELECT_CHILD_DELETE_WAIT:
            // Only asks for the cancellation. The box stays up until the answer arrives and
            // EndWait removes it.
            if (n.notifyId == UI_CH_DIALOG_NOTIFY_CANCELLED)
                GcCancel(GC_KIND_DELETE_CHARACTER);
            break;
        case UI_CH_SELECT_CHILD_PLAY_WAIT:
            if (n.notifyId == UI_CH_DIALOG_NOTIFY_CANCELLED)
                GcCancel(GC_KIND_PLAY_CHARACTER);
            break;
        default: break;
    }
}

// The optional art pair: child 3 clicked gives way to child 4; child 3 comes back while the
// pointer rests on something that asks for it (its count), child 4 when the count is spent.
void UiChSelect::ArtNotify(const NotifyParams& n) {
    const FrameId a = Child(UI_CH_SELECT_CHILD_ART_A), b = Child(UI_CH_SELECT_CHILD_ART_B);
    auto fade = [](FrameId f, bool in) {
        // Either piece may be missing, as the pair is optional.
        if (f)
            FrameFadeOpacity(f, in ? 0.0f : 1.0f, in ? 1.0f : 0.0f, ART_FADE_SECONDS, 0);
    };
    if (n.childId == UI_CH_SELECT_CHILD_ART_A && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        fade(b, true);
        fade(a, false);
    } else if (n.childId == UI_CH_SELECT_CHILD_ART_A && n.notifyId == ART_FADE_NOTIFY_SHOW) {
        m_artHover = (u32)n.data;
        if (m_artHover)
            fade(a, true);
    } else if (n.childId == UI_CH_SELECT_CHILD_ART_B && n.notifyId == ART_FADE_NOTIFY_HIDE) {
        // Never goes below 0, and data of 0 leaves the count as it is. From 2 it drops to 1 and
        // the first piece fades in; from 1 it drops to 0 and the second does.
        if (n.data && m_artHover)
            --m_artHover;
        fade(b, !m_artHover);
        fade(a, m_artHover != 0);
    }
}

void UiChSelect::OnAppMessage(const void* record) {
    const auto& msg = *reinterpret_cast<const ActAppMessage*>(record);
    // Guards the copies below: a null or too short record is logged and dropped, while a longer
    // one passes and only its leading part is read.
    auto fits = [&msg](u32 bytes) {
        if (msg.bytes >= bytes && msg.data)
            return true;
        LogMsg(2, "Character select: application message %u of %u bytes ignored", msg.kind, msg.bytes);
        return false;
    };
    switch (msg.kind) {
        case UI_CH_APP_ACCOUNT_ITEM_ADDED:
        case GC_APP_ACCOUNT_UNLOCKS: RefreshAccount(); break;
        case GC_APP_DELETE_CHARACTER: {
            if (!fits(sizeof(GcDeleteRecord)))
                break;
            GcDeleteRecord answer;
            std::memcpy(&answer, msg.data, sizeof answer);
            // Done for every result, before the result is looked at, so a refusal or a
            // cancellation also gives the screen back.
            EndWait(UI_CH_SELECT_CHILD_DELETE_WAIT);
            if (answer.result == GC_RESULT_OK)
                RemoveDeleted(UiChNameOf(answer.name).text);
            else if (answer.result != GC_RESULT_CANCELLED)
                UiErrorCreateFromResult(m_frameId, UI_CH_SELECT_CHILD_ERROR, msg.kind, msg.data, msg.bytes);
            break;
        }
        case GC_APP_PLAY_CHARACTER: {
            if (!fits(sizeof(u32)))
                break;
            u32 result;
            std::memcpy(&result, msg.data, sizeof result);
            EndWait(UI_CH_SELECT_CHILD_PLAY_WAIT);
            // A good answer that finds no selection any more starts nothing.
            if (result == GC_RESULT_OK && m_selected[0])
                SendPlay();
            else if (result != GC_RESULT_OK && result != GC_RESULT_CANCELLED)
                UiErrorCreateFromResult(m_frameId, UI_CH_SELECT_CHILD_ERROR, msg.kind, msg.data, msg.bytes);
            break;
        }
        // The lists hold copies of the records, so a saved summary shows only after a rebuild;
        // order and selection are kept.
        case GC_APP_SAVE_SUMMARY: Rebuild(m_sortOrder); break;
        case GC_APP_ACCOUNT_STATUS: {
            // The card stands whatever the answer's result: its flags choose what it shows.
            if (!fits(sizeof(GcStoreValueRecord)))
                break;
            GcStoreValueRecord answer;
            std::memcpy(&answer, msg.data, sizeof answer);
            m_storeOfferFlags = answer.value;
            // A later answer reuses the card and only changes its flags.
            FrameId card = Child(UI_CH_SELECT_CHILD_PURCHASE);
            if (!card)
                card = FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_PURCHASE, UiChStoreCardProc, 0, u"Purchase");
            FrameSendMessage(card, UI_CH_STORE_MSG_SET_FLAGS, answer.value, 0);
            FrameSetForm(m_frameId, u"UiCharSelect");
            break;
        }
        default: break;
    }
}

// The sort box: the order's drop list beside its label, both placed in its margins.
class UiChSortBox final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, 0, UI_CH_SORT_CHILD_LIST, CtlDropListProc, 0, nullptr);
        // Rows are added in the order of their numbers and each carries its number as value, so
        // the stored preference can be used as a row below.
        for (u32 order = 0; order < UI_CH_SORT_ORDERS; ++order)
            CtlDropListAddItem(list, TextEncodeId(SORT_TEXTS[order]), order);
        const u32 order = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
        // An unknown stored order shows the first row.
        CtlDropListSetSelection(list, order < UI_CH_SORT_ORDERS ? order : 0);
        const FrameId label =
            FrameCreate(m_frameId, 0, UI_CH_SORT_CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_SORT_LABEL), nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_FLAGS, TEXT_STYLE_SORT_LABEL, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        // Only the list's own notifications from FRAME_NOTIFY_EX upwards are passed on; the
        // frame's basic ones stop here.
        if (n.childId != UI_CH_SORT_CHILD_LIST || n.notifyId < FRAME_NOTIFY_EX)
            return;
        // A selection reports a row, which is turned into the order stored with it. Other data is
        // forwarded unchanged.
        const u32 order = n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && n.data < UI_CH_SORT_ORDERS
                              ? CtlDropListGetItemValue(n.childFrameId, (u32)n.data)
                              : (u32)n.data;
        FrameNotifyParent(m_frameId, n.notifyId, order, n.result);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        const FrameId label = FrameGetChild(m_frameId, UI_CH_SORT_CHILD_LABEL);
        const FrameVec2 labelSize = FrameMeasure(label, {f.x1 - f.x0, f.y1 - f.y0});
        FrameSetRect(label, {f.x0, f.y0}, {labelSize.x, f.y1 - f.y0});
        const float x = f.x0 + labelSize.x + gap;
        // The list takes what the label and gap leave: in a box 200 wide, a label of 60 and a gap
        // of 8 leave 132. When nothing is left the width is 0, not negative.
        FrameSetRect(FrameGetChild(m_frameId, UI_CH_SORT_CHILD_LIST), {x, f.y0}, {f.x1 > x ? f.x1 - x : 0, f.y1 - f.y0});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 limit{measure.maxWidth, measure.maxHeight};
        const FrameVec2 label = FrameMeasure(FrameGetChild(m_frameId, UI_CH_SORT_CHILD_LABEL), limit);
        const FrameVec2 list = FrameMeasure(FrameGetChild(m_frameId, UI_CH_SORT_CHILD_LIST), limit);
        // Counts the same half line of gap that OnLayout puts between label and list.
        measure.answer[0] = label.x + FrameGetFontHeight(m_frameId) / 2 + list.x;
        measure.answer[1] = label.y > list.y ? label.y : list.y;
    }
};

}  // namespace

UiChName UiChNameOf(const char16_t field[GC_NAME_UNITS]) {
    // Zeroed first, so the text is terminated even when the field is full and has no terminator of
    // its own. A null field gives an empty name.
    UiChName name{};
    for (u32 i = 0; i < GC_NAME_UNITS && field && field[i]; ++i)
        name.text[i] = field[i];
    return name;
}

bool UiChNameIs(const char16_t* name, const char16_t field[GC_NAME_UNITS]) {
    // Bounded on the field's side by UiChNameOf, so raw record fields can be compared directly. A
    // null name counts as empty and equals an empty field.
    return !StrCmp(UiChNameOf(field).text, name ? name : u"", GC_NAME_UNITS + 1);
}

FrameVec2 UiChButtonPairSize(FrameId a, FrameId b, float maxWidth) {
    constexpr float UNBOUNDED = 100000;
    const FrameVec2 sa = FrameMeasure(a, {maxWidth, UNBOUNDED}), sb = FrameMeasure(b, {maxWidth, UNBOUNDED});
    // Width and height are taken separately, so both buttons come out equal: 80 by 24 and 60 by 30
    // give 80 by 30.
    return {sa.x > sb.x ? sa.x : sb.x, sa.y > sb.y ? sa.y : sb.y};
}

void UiChPlaceButtonPair(FrameId a, FrameId b, const FrameRect& f, float maxWidth) {
    const FrameVec2 size = UiChButtonPairSize(a, b, maxWidth);
    // Centres the pair on the frame's bottom edge with no gap between: in a frame from 0 to 450
    // with buttons 100 wide, the first starts at 125 and the second at 225.
    const float x = f.x0 + (f.x1 - f.x0 - 2 * size.x) / 2;
    FrameSetRect(a, {x, f.y0}, size);
    FrameSetRect(b, {x + size.x, f.y0}, size);
}

i32 UiChSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The screen's own control messages and the store query are answered here, ahead of the
    // general instance handling that serves the rest.
    switch (hdr.msgId) {
        case UI_CH_SELECT_MSG_GET_CARD: return (i32)UiCtlInstanceGet<UiChSelect>(hdr)->SelectedCard();
        case UI_CH_SELECT_MSG_PLAY: UiCtlInstanceGet<UiChSelect>(hdr)->SelectAndPlay((const char16_t*)wparam); return 1;
        case UI_CH_SELECT_MSG_SELECT: UiCtlInstanceGet<UiChSelect>(hdr)->SelectQuietly((const char16_t*)wparam); return 1;
        case UI_MSG_QUERY_STORE_OFFER:
            // The pointer must have room for three words; without one the query is still reported
            // as handled.
            if (wparam)
                UiCtlInstanceGet<UiChSelect>(hdr)->AnswerStoreQuery(reinterpret_cast<u32*>(wparam));
            return 1;
        default: return UiCtlInstanceProc<UiChSelect>(hdr, wparam, lparam);
    }
}

i32 UiChSortBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<UiChSortBox>(hdr, wparam, lparam);
}
