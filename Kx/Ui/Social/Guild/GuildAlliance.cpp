// The guild's alliance page: the alliance's guilds (the leading guild first, then by relation and
// name), the alliance invitations the guild received, and the buttons to travel to a guild's
// hall, leave the own hall, leave the alliance, and for the leader remove a guild or withdraw an
// invitation. Each request asks for confirmation and goes through the guild transactions.
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildMap.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BUTTON_CAPTIONS[] = {508, 507, 565, 512, 509};  // by GUILD_ALLIANCE_BUTTON_*
// This runs parallel to BUTTON_CAPTIONS: both are indexed by GUILD_ALLIANCE_BUTTON_*, so a new
// button needs an entry at the same place in each.
constexpr u32 BUTTON_CHILDREN[] = {GUILD_ALLIANCE_CHILD_TRAVEL, GUILD_ALLIANCE_CHILD_REMOVE, GUILD_ALLIANCE_CHILD_LEAVE,
                                   GUILD_ALLIANCE_CHILD_LEAVE_HALL, GUILD_ALLIANCE_CHILD_CANCEL};
constexpr u32 BUTTON_STYLE = UI_CTL_BTN_STYLE_FACE | 0x100, CONFIRM_STYLE = 0x254030;
constexpr u32 TEXT_GUILD = 510, TEXT_ACCEPT = 25, TEXT_DECLINE = 26;
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_OTHER = 76, DLG_MSG_BUTTON_ACCEPT = 78, DLG_NOTIFY_ACCEPTED = 11;
constexpr u32 RELATION_LEADER = 3;
constexpr u32 COLOR_TITLE = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr float LINE = 22, GAP = 4, BUTTON_WIDTH = 150;

// Walks the client's alliance entries from the start on each call. Index 0 stands for no guild and
// gives null, as does a guild that is no longer in the list. Callers look the entry up anew
// instead of keeping the pointer between messages.
const GuildClient::AllianceEntry* EntryOf(u32 guild) {
    if (!guild)
        return nullptr;
    for (const GuildClient::AllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
        if (e->guildIndex == guild)
            return e;
    return nullptr;
}


// Rows: the leading relation first, then by guild name.
u32 RowAfter(FrameId a, FrameId b) {
    // A row's child id is its guild index, which is how the sort gets from a frame back to its
    // guild.
    const u32 ga = FrameGetChildId(a), gb = FrameGetChildId(b);
    const u32 ra = GuildCliGetAllianceRelation(EntryOf(ga)), rb = GuildCliGetAllianceRelation(EntryOf(gb));
    if (ra != rb)
        return ra < rb;
    // A nonzero result puts a after b: relation 2 goes after relation 3, and on equal relations
    // the greater name goes later. If either name is missing the result is 0 both ways, so neither
    // row is asked to move behind the other.
    const char16_t* na = GuildCliGetName(ga);
    const char16_t* nb = GuildCliGetName(gb);
    return na && nb && StrCmp(na, nb, GUILD_NAME_UNITS) > 0;
}

// A guild's row: its name and tag (empty while the server has not named it).
i32 RowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Creation and refill share the text code. On creation CtlTextProc has to run first, so that
    // the text control is set up before its colour and text are set.
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == GUILD_ALLIANCE_ROW_MSG_REFILL) {
        const i32 result = hdr.msgId == FRAME_MSG_CREATE ? CtlTextProc(hdr, wparam, lparam) : 1;
        const u32 guild = FrameGetChildId(hdr.frameId);
        const std::u16string name = GuildShownName(GuildCliGetName(guild)), tag = GuildShownName(GuildCliGetTag(guild));
        // The colour is set at creation only; a refill leaves it alone, so a selected row stays
        // highlighted when its guild's record changes.
        if (hdr.msgId == FRAME_MSG_CREATE)
            CtlTextSetColor(hdr.frameId, COLOR_TITLE);
        CtlTextSetText(hdr.frameId,
                       TextEncode(TEXT_GUILD, TEXT_PARAM_LITERAL1, name.c_str(), TEXT_PARAM_LITERAL1 + 1, tag.c_str(), 0u));
        return result;
    }
    if (hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED || hdr.msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED) {
        CtlTextSetColor(hdr.frameId, hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED ? COLOR_SELECTED : COLOR_TITLE);
        return 1;
    }
    return CtlTextProc(hdr, wparam, lparam);
}

// OnCreate registers these messages and GuildAllianceProc picks them out, both from this one
// table. A message without its own case in OnUiMessage, such as the rank or level one, still
// refreshes the buttons.
constexpr u32 PAGE_MESSAGES[] = {UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_CLEARED,
                                 UI_MSG_GUILD_RANK,           UI_MSG_GUILD_FULL_RECORD,      UI_MSG_GUILD_SHORT_RECORD,
                                 UI_MSG_GUILD_INVITE_ADDED,   UI_MSG_GUILD_INVITE_REMOVED,   UI_MSG_GUILD_RESULT,
                                 UI_MSG_GUILD_LEVEL};

// Two values steer the page: the selected guild and the transaction in flight. A click on remove,
// leave or cancel opens a box through Confirm; its acceptance reaches OnNotify, which calls Start.
// Start stores the transaction's id, and that blocks further requests until UI_MSG_GUILD_RESULT
// brings the same id back.
class CAlliance final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_LIST, CtlFrameListSelectProc, 0, u"List");
        // The handler has to be in place before the first Add, which sorts the list.
        CtlFrameListSetSortHandler(list, RowAfter);
        // Both map facts are read once, at creation, and hold for the life of the page.
        m_hallButton = GuildMapIsOwnHall();
        m_travelButton = GuildMapAllowsHallTravel();
        for (u32 b = 0; b < GUILD_ALLIANCE_BUTTONS; ++b) {
            // A hall button that does not apply on this map is never created, so later code must
            // expect Child to return 0 for it.
            if ((b == GUILD_ALLIANCE_BUTTON_LEAVE_HALL && !m_hallButton) || (b == GUILD_ALLIANCE_BUTTON_TRAVEL && !m_travelButton))
                continue;
            FrameCreate(m_frameId, BUTTON_STYLE, BUTTON_CHILDREN[b], UiCtlBtnProc, (uintptr_t)TextEncodeId(BUTTON_CAPTIONS[b]),
                        nullptr);
        }
        for (const GuildClient::AllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
            Add(*e);
        Invitations();
        for (u32 msg : PAGE_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        // This comes last because it sets the shown and enabled state of the buttons created
        // above, using the entries just listed.
        Buttons();
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_ALLIANCE_CHILD_LIST &&
            (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)) {
            u32 selected = 0;
            // When the list reports no selection the index becomes 0, which the rest of the page
            // reads as no guild.
            m_selected = CtlFrameListGetSelection(n.childFrameId, &selected) ? selected : 0;
            Buttons();
        } else if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            switch (n.childId) {
                case GUILD_ALLIANCE_CHILD_REMOVE: Confirm(GUILD_TRANSACTION_ALLIANCE_REMOVE); break;
                case GUILD_ALLIANCE_CHILD_LEAVE: Confirm(GUILD_TRANSACTION_ALLIANCE_LEAVE); break;
                case GUILD_ALLIANCE_CHILD_CANCEL: Confirm(GUILD_TRANSACTION_ALLIANCE_CANCEL); break;
                // Leaving the hall and travelling are broadcast at once; only remove, leave and
                // cancel pass through Confirm.
                case GUILD_ALLIANCE_CHILD_LEAVE_HALL: FrameBroadcast(UI_MSG_JOIN_LAST_OUTPOST, 0, 0); break;
                case GUILD_ALLIANCE_CHILD_TRAVEL:
                    // The entry is looked up again at the click, so nothing is sent if the
                    // selected guild has no entry any more.
                    if (const GuildClient::AllianceEntry* e = EntryOf(m_selected))
                        FrameBroadcast(UI_MSG_JOIN_BY_KEY, (uintptr_t)GuildCliGetAllianceGuid(e), 0);
                    break;
                default: break;
            }
        } else if (n.childId == GUILD_ALLIANCE_CHILD_CONFIRM && n.notifyId == DLG_NOTIFY_ACCEPTED) {
            // The box carries the transaction type in its user data, put there by Confirm, so one
            // handler serves all three requests.
            Start((u32)FrameGetUserData(n.childFrameId));
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0, buttons = f.y1 - LINE;
        // Buttons are laid from the right edge leftwards, and absent or hidden ones take no space.
        // With x1 = 500 the first covers 350 to 500, the next 196 to 346.
        float right = f.x1;
        for (u32 b : {GUILD_ALLIANCE_BUTTON_TRAVEL, GUILD_ALLIANCE_BUTTON_LEAVE_HALL, GUILD_ALLIANCE_BUTTON_LEAVE,
                      GUILD_ALLIANCE_BUTTON_REMOVE, GUILD_ALLIANCE_BUTTON_CANCEL}) {
            const FrameId button = Child(BUTTON_CHILDREN[b]);
            if (!button || !FrameIsShown(button))
                continue;
            FrameSetRect(button, {right - BUTTON_WIDTH, buttons}, {BUTTON_WIDTH, LINE});
            right -= BUTTON_WIDTH + GAP;
        }
        const FrameId invites = Child(GUILD_ALLIANCE_CHILD_INVITES);
        // With invitations the two lists share the height. For y0 = 0 and buttons = 300 the guild
        // list ends at 150, and the invitations run from 154 to 296. Without them the guild list
        // itself reaches 296. The heights below are held at 0 when the page is too small.
        const float listBottom = invites ? f.y0 + (buttons - f.y0) / 2 : buttons - GAP;
        FrameSetRect(Child(GUILD_ALLIANCE_CHILD_LIST), {f.x0, f.y0}, {w, listBottom > f.y0 ? listBottom - f.y0 : 0});
        if (invites)
            FrameSetRect(invites, {f.x0, listBottom + GAP}, {w, buttons - GAP > listBottom + GAP ? buttons - 2 * GAP - listBottom : 0});
    }

    void OnUiMessage(u32 msg, const uintptr_t* words, u32 count) {
        // The first word means different things by message: a pointer to the entry when a guild is
        // added, a guild index when one is removed or its record arrives, and a transaction id for
        // a result. It is 0 if no words came.
        const uintptr_t first = words && count ? words[0] : 0;
        switch (msg) {
            case UI_MSG_GUILD_ALLIANCE_ADDED:
                if (first)
                    Add(*(const GuildClient::AllianceEntry*)first);
                break;
            case UI_MSG_GUILD_ALLIANCE_REMOVED: Remove((u32)first); break;
            case UI_MSG_GUILD_ALLIANCE_CLEARED:
                m_selected = 0;
                CtlFrameListClearSelection(List());
                break;
            case UI_MSG_GUILD_FULL_RECORD:
            case UI_MSG_GUILD_SHORT_RECORD:
                // Records also arrive for guilds that are not in this list; they find no row and
                // are ignored.
                if (const FrameId row = CtlFrameListGetItemFrameId(List(), (u32)first))
                    FrameSendMessage(row, GUILD_ALLIANCE_ROW_MSG_REFILL, 0, 0);
                break;
            case UI_MSG_GUILD_INVITE_ADDED:
            case UI_MSG_GUILD_INVITE_REMOVED: Invitations(); break;
            case UI_MSG_GUILD_RESULT:
                // Results of transactions started elsewhere pass through here too, so only the
                // page's own id ends its wait.
                if (m_transaction && (u32)first == m_transaction)
                    m_transaction = 0;
                break;
            default: break;
        }
        // Runs after every message, since any of them can change what the buttons depend on:
        // entries, rank, level or the pending transaction.
        Buttons();
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameId List() const { return Child(GUILD_ALLIANCE_CHILD_LIST); }
    // A guild already listed has its row refilled instead of getting a second one. The sort
    // follows in both cases, because an entry that comes again may carry another relation, which
    // moves its row.
    void Add(const GuildClient::AllianceEntry& e) {
        if (!e.guildIndex)
            return;
        if (const FrameId row = CtlFrameListGetItemFrameId(List(), e.guildIndex))
            FrameSendMessage(row, GUILD_ALLIANCE_ROW_MSG_REFILL, 0, 0);
        else
            CtlFrameListAddItem(List(), CTLTEXT_STYLE_SINGLE_LINE, e.guildIndex, RowProc, 0);
        CtlFrameListSort(List());
    }
    void Remove(u32 guild) {
        if (!CtlFrameListGetItemFrameId(List(), guild))
            return;
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_DESTROY_ITEM, guild, 0);
        // The selection is dropped here directly, without relying on the list to report it.
        if (m_selected == guild)
            m_selected = 0;
    }
    // The list of alliance invitations shows while there is one.
    void Invitations() {
        const FrameId list = Child(GUILD_ALLIANCE_CHILD_INVITES);
        // The list is created or destroyed only when the count passes between zero and nonzero.
        // The create parameter 0 is the kind for invitations into an alliance, the same kind that
        // is counted here.
        if (GuildCliGetInviteCount(0) && !list)
            FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_INVITES, GuildInvitationListProc, 0, u"InviteList");
        else if (!GuildCliGetInviteCount(0) && list)
            FrameDestroy(list);
        FrameInvalidateLayout(m_frameId);
    }
    void Buttons() {
        const GuildClient::AllianceEntry* e = EntryOf(m_selected);
        if (!e)
            m_selected = 0;  // the selected guild left the alliance
        // The values are matched to the fields of GuildAllianceFacts by position, so their order
        // must follow the struct. An observer never counts as leading, which hides remove and
        // cancel for them.
        const GuildAllianceFacts facts{m_selected,
                                       m_selected && m_selected == GuildCliGetOwnGuildId(),
                                       GuildCliGetAllianceRelation(e),
                                       GuildCliGetLevel(m_selected),
                                       m_transaction != 0,
                                       GuildCliIsAllianceLeader() && !GmProcs().missionIsObserver(),
                                       GuildCliGetOwnRank(),
                                       m_hallButton};
        GuildAllianceButtonState states[GUILD_ALLIANCE_BUTTONS];
        GuildAllianceButtons(facts, states);
        for (u32 b = 0; b < GUILD_ALLIANCE_BUTTONS; ++b) {
            if (const FrameId button = Child(BUTTON_CHILDREN[b])) {
                FrameShow(button, states[b].shown);
                FrameEnable(button, states[b].enabled);
            }
        }
        // Showing or hiding a button shifts its neighbours, so the row has to be laid out again.
        FrameInvalidateLayout(m_frameId);
    }
    void Confirm(u32 type) {
        // No box opens without a selected guild or while an earlier request waits for its result.
        if (!m_selected || m_transaction)
            return;
        // At most one box is open: a new question replaces the one before it.
        if (const FrameId old = Child(GUILD_ALLIANCE_CHILD_CONFIRM))
            FrameDestroy(old);
        const std::u16string name = GuildShownName(GuildCliGetName(m_selected));
        // Text 597, for leaving, takes no name; 612 for remove and 1850 for cancel name the
        // selected guild.
        const char16_t* text = type == GUILD_TRANSACTION_ALLIANCE_LEAVE ? TextEncodeId(597)
                                                                        : TextEncode(type == GUILD_TRANSACTION_ALLIANCE_REMOVE ? 612 : 1850,
                                                                                     TEXT_PARAM_LITERAL1, name.c_str(), 0u);
        const UiModuleProcs& ui = UiModules();
        const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLE, GUILD_ALLIANCE_CHILD_CONFIRM, ui.msgBoxProc, 0, nullptr);
        FrameAddClass(box, ui.gameDialogProc, 0);
        FrameSetUserData(box, type);
        FrameSendMessage(box, DLG_MSG_TEXT, (uintptr_t)text, 0);
        FrameSendMessage(box, DLG_MSG_BUTTON_ACCEPT, (uintptr_t)TextEncodeId(TEXT_ACCEPT), 0);
        FrameSendMessage(box, DLG_MSG_BUTTON_OTHER, (uintptr_t)TextEncodeId(TEXT_DECLINE), 0);
    }
    void Start(u32 type) {
        // Checked again although Confirm did so, because the selection may have gone or a
        // transaction begun while the box was open.
        if (!m_selected || m_transaction)
            return;
        const std::u16string name = GuildShownName(GuildCliGetName(m_selected));
        if (type == GUILD_TRANSACTION_ALLIANCE_REMOVE) {
            m_transaction = GuildTransactionStart(type, m_selected, name.c_str());
        } else if (type == GUILD_TRANSACTION_ALLIANCE_LEAVE) {
            const std::u16string leader = GuildShownName(GuildCliGetName(GuildCliGetAllianceLeader()));
            // Leaving concerns the own guild, so no target index is passed, and the name given is
            // that of the alliance's leading guild.
            m_transaction = GuildTransactionStart(type, 0, leader.c_str());
        } else if (type == GUILD_TRANSACTION_ALLIANCE_CANCEL) {
            // Cancel identifies the guild by name instead of index. The pointer leads into a local
            // string and is valid only until Start returns.
            m_transaction = GuildTransactionStart(type, (uintptr_t)name.c_str(), name.c_str());
        }
        // With a transaction stored, this refresh disables all the buttons until the result
        // arrives.
        Buttons();
    }

    u32 m_selected = 0;
    // The id of the request under way, 0 when there is none.
    u32 m_transaction = 0;
    bool m_hallButton = false, m_travelButton = false;
};

}  // namespace

// Works from the facts alone and touches no frame. Each pair is {shown, enabled}, and every
// enabled state needs a selected guild and no transaction in flight, so a button can be visible
// but grey.
void GuildAllianceButtons(const GuildAllianceFacts& f, GuildAllianceButtonState* out) {
    const bool free = !f.inFlight && f.selected;
    // Travel and leave hall replace each other: with the own guild selected in its own hall only
    // leave hall shows, otherwise only travel.
    const bool ownHall = f.own && f.hallButton;
    out[GUILD_ALLIANCE_BUTTON_TRAVEL] = {!ownHall, free && !ownHall && f.level >= GUILD_HALL_LEVEL && f.relation != 1};
    // Relation 1 is a guild that is invited but has not joined. For the leader it swaps remove for
    // cancel, so the two never show together.
    out[GUILD_ALLIANCE_BUTTON_REMOVE] = {f.leads && !f.own && f.relation != 1, free && f.leads && !f.own && f.relation != 1};
    // The leading guild sees this button but cannot use it: at rank 5 with relation 3 it is shown
    // and disabled, with relation 2 it is enabled.
    out[GUILD_ALLIANCE_BUTTON_LEAVE] = {f.own && f.ownRank == 5, free && f.own && f.ownRank == 5 && f.relation != RELATION_LEADER};
    out[GUILD_ALLIANCE_BUTTON_LEAVE_HALL] = {ownHall, free && ownHall};
    out[GUILD_ALLIANCE_BUTTON_CANCEL] = {f.leads && f.relation == 1, free && f.leads && f.relation == 1};
}

i32 GuildAllianceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    for (u32 msg : PAGE_MESSAGES) {
        if (hdr.msgId == msg) {
            // A broadcast can find the frame without an instance, so the pointer is tested; the
            // message counts as handled either way. wparam holds the message's words and lparam
            // their number.
            if (CAlliance* page = UiCtlInstanceGet<CAlliance>(hdr))
                page->OnUiMessage(msg, (const uintptr_t*)wparam, (u32)lparam);
            return 1;
        }
    }
    return UiCtlInstanceProc<CAlliance>(hdr, wparam, lparam);
}
