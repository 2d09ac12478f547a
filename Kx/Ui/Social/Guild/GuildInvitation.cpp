// The invitations the player or the player's guild received, one list per kind (0 into an
// alliance, 1 as a guest, 2 to join): each row names the inviting guild, the inviter and the
// date, a guest invitation also its time left. Accepting a guest invitation travels to the
// inviting guild's hall; the others accept or decline through guild transactions, and a refusal
// gives the row its buttons back.
#include <vector>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildMap.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The three kinds index HEADER_TEXTS and are compared with each invite's own kind field, so their
// values must match what the guild client puts there.
constexpr u32 KIND_ALLIANCE = 0, KIND_GUEST = 1, KIND_MEMBER = 2;
constexpr u32 HEADER_TEXTS[GUILD_INVITE_KINDS] = {517, 530, 27727};
constexpr u32 TEXT_ACCEPT_GUEST = 518, TEXT_ACCEPT = 528, TEXT_DECLINE = 529;
constexpr u32 TEXT_GUILD = 510, TEXT_INVITER = 522, TEXT_HOURS_LEFT = 519, TEXT_MINUTES_LEFT = 520;
constexpr u32 BUTTON_STYLE = UI_CTL_BTN_STYLE_FACE, TEXT_STYLE = CTLTEXT_STYLE_SINGLE_LINE;
constexpr u32 COLOR_GUILD = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr float LINE = 20, GAP = 4, BUTTON_WIDTH = 120;
constexpr float TIME_TICK_SECONDS = 30;

// ---- A row ---------------------------------------------------------------------------------

class CInvitation final : public UiCtlInstanceBase {
public:
    // The list creates each row with the invitation's index as createParam, and the row keeps only
    // that index, never the record's address. If the guild client has no such invitation the row
    // stays without children and without a timer.
    void OnCreate(uintptr_t createParam) override {
        m_index = (u32)createParam;
        const GuildClient::Invite* inv = GuildCliGetInvite(m_index);
        if (!inv)
            return;
        const FrameId guild = FrameCreate(m_frameId, TEXT_STYLE, GUILD_INVITATION_CHILD_GUILD, CtlTextProc, 0, u"TxtGuild");
        // The names live in local strings because the encoder is given bare pointers to them.
        const std::u16string name = GuildShownName(inv->guildName), tag = GuildShownName(inv->tag);
        CtlTextSetText(guild, TextEncode(TEXT_GUILD, TEXT_PARAM_LITERAL1, name.c_str(), TEXT_PARAM_LITERAL1 + 1, tag.c_str(), 0u));
        CtlTextSetColor(guild, COLOR_GUILD);
        const FrameId inviter = FrameCreate(m_frameId, TEXT_STYLE, GUILD_INVITATION_CHILD_INVITER, CtlTextProc, 0, u"TxtInviter");
        const std::u16string date = ConstTimeFormatText(OsTimeFromDayMinute(inv->value1), true);
        // The inviter's name goes in as literal text, while the date has already been formatted
        // and goes in as a text segment.
        CtlTextSetText(inviter, TextEncode(TEXT_INVITER, TEXT_PARAM_LITERAL1, GuildShownName(inv->senderName).c_str(),
                                           TEXT_PARAM_SEGMENT1 + 1, date.c_str(), 0u));
        // Guest invitations alone get a time child and a timer. The first TimeLeft is forced so
        // that the new text control is filled whatever the remembered values are.
        if (inv->kind == KIND_GUEST) {
            FrameCreate(m_frameId, TEXT_STYLE | CTLTEXT_STYLE_RIGHT, GUILD_INVITATION_CHILD_TIME, CtlTextProc, 0, u"TxtTime");
            TimeLeft(*inv, true);
            FrameSetTimer(m_frameId, 0, TIME_TICK_SECONDS);
        }
    }
    // The invitation is looked up again at each tick, as it may have gone since the last one. The
    // timer is set again here for the next tick, so leaving that out would stop the countdown
    // after one update.
    void OnTimer(const FrameTimerMsg&) override {
        if (const GuildClient::Invite* inv = GuildCliGetInvite(m_index))
            TimeLeft(*inv, false);
        FrameSetTimer(m_frameId, 0, TIME_TICK_SECONDS);
    }
    // Called through InvitationProc when the list selects or deselects this row. Just the guild
    // name changes colour; the inviter and the time keep theirs.
    void Select(bool selected) {
        CtlTextSetColor(FrameGetChild(m_frameId, GUILD_INVITATION_CHILD_GUILD), selected ? COLOR_SELECTED : COLOR_GUILD);
    }
    // A row takes the full width offered and is two lines high, 40 units: guild name above,
    // inviter below.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = 2 * LINE;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_INVITATION_CHILD_GUILD), {f.x0, f.y0}, {w, LINE});
        FrameSetRect(FrameGetChild(m_frameId, GUILD_INVITATION_CHILD_INVITER), {f.x0, f.y0 + LINE}, {w, LINE});
        // The time shares the guild name's rectangle and is drawn right-aligned, so the two read
        // as one line. Rows of the other kinds have no such child.
        if (const FrameId time = FrameGetChild(m_frameId, GUILD_INVITATION_CHILD_TIME))
            FrameSetRect(time, {f.x0, f.y0}, {w, LINE});
    }

private:
    // A guest invitation lasts eight hours from its sending.
    void TimeLeft(const GuildClient::Invite& inv, bool force) {
        // value2 is the age in minutes that the invitation already had at the local time inv.time;
        // the milliseconds since then are added as whole minutes. With value2 = 30 and 150000 ms
        // gone by, elapsed is 30 + 2 = 32.
        const u32 elapsed = inv.value2 + (TimeGetMs() - inv.time) / 60000;
        // The age is compared before subtracting because the values are unsigned: an overdue
        // invitation shows 0 minutes instead of a huge number.
        const u32 left = elapsed < GUILD_GUEST_INVITE_MINUTES ? GUILD_GUEST_INVITE_MINUTES - elapsed : 0;
        // From one hour up the time is shown in hours, rounded up; below that in minutes. 61
        // minutes left give (61 + 59) / 60 = 2 hours, 60 give 1 hour, and 59 give hours = 0 and
        // minutes = 59.
        const u32 hours = left >= 60 ? (left + 59) / 60 : 0;
        const u32 minutes = hours ? 0 : left;
        // The text is set again only when the shown number changes, so most ticks of a long
        // countdown cost nothing.
        if (!force && hours == m_hours && minutes == m_minutes)
            return;
        m_hours = hours;
        m_minutes = minutes;
        CtlTextSetText(FrameGetChild(m_frameId, GUILD_INVITATION_CHILD_TIME),
                       hours ? TextEncode(TEXT_HOURS_LEFT, TEXT_PARAM_NUM1, hours, 0u)
                             : TextEncode(TEXT_MINUTES_LEFT, TEXT_PARAM_NUM1, minutes, 0u));
    }

    // The index in the guild client, which is also the row's item code in the list.
    u32 m_index = 0;
    // The values last shown. They start at ~0u, which TimeLeft cannot compute for a real
    // invitation.
    u32 m_hours = ~0u, m_minutes = ~0u;
};

// The frame procedure the list gives to each row. The two selection messages are answered here,
// even when the row has no instance, and all others go to the shared instance handling.
i32 InvitationProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED || hdr.msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED) {
        if (CInvitation* row = UiCtlInstanceGet<CInvitation>(hdr))
            row->Select(hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED);
        return 1;
    }
    return UiCtlInstanceProc<CInvitation>(hdr, wparam, lparam);
}

// ---- The list ------------------------------------------------------------------------------

constexpr u32 LIST_MESSAGES[] = {UI_MSG_GUILD_RANK, UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED,
                                 UI_MSG_GUILD_RESULT};


// One list of invitations of a single kind with its two buttons. A row's item code is the
// invitation's index, and the row frame's user data holds the id of the transaction waiting on it,
// 0 when there is none. Buttons() derives the state of both buttons from the selection, that user
// data, the player's rank and the map, so whatever changes one of these has to call it afterwards.
class CInvitationList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // A kind out of range falls back to the guest list, which keeps the index into
        // HEADER_TEXTS valid.
        m_kind = (u32)createParam < GUILD_INVITE_KINDS ? (u32)createParam : KIND_GUEST;
        const FrameId header = FrameCreate(m_frameId, TEXT_STYLE, GUILD_INVITATIONS_CHILD_HEADER, CtlTextProc, 0, u"TxtHeader");
        CtlTextSetText(header, TextEncodeId(HEADER_TEXTS[m_kind]));
        FrameCreate(m_frameId, 0, GUILD_INVITATIONS_CHILD_LIST, CtlFrameListSelectProc, 0, u"ListInvites");
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_INVITATIONS_CHILD_ACCEPT, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(m_kind == KIND_GUEST ? TEXT_ACCEPT_GUEST : TEXT_ACCEPT), u"BtnAccept");
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_INVITATIONS_CHILD_DECLINE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_DECLINE), u"BtnDecline");
        // The same array drives the dispatch in GuildInvitationListProc. A message added to it is
        // both registered and routed, but it also needs a branch in OnUiMessage.
        for (u32 msg : LIST_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        // The enumeration yields invitations whatever their kind, and Add leaves out those that do
        // not belong in this list.
        u32 at = 0;
        while (const GuildClient::Invite* inv = GuildCliEnumInvites(&at))
            Add(*inv);
        // Needed even for an empty list, since it also hides the buttons that the player's rank or
        // the map rules out.
        Buttons();
    }
    // A change of selection just refreshes the buttons; the clicks act on whichever row is
    // selected at that moment.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_INVITATIONS_CHILD_LIST &&
            (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED))
            Buttons();
        else if (n.childId == GUILD_INVITATIONS_CHILD_ACCEPT && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Accept();
        else if (n.childId == GUILD_INVITATIONS_CHILD_DECLINE && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Decline();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0;
        FrameSetRect(Child(GUILD_INVITATIONS_CHILD_HEADER), {f.x0, f.y0}, {w, LINE});
        // The buttons stand on the bottom line and the list fills what is left between them and
        // the header. In a frame 200 high starting at 0 the list runs from 24 to 176, a height of
        // 152; in one 40 high nothing is left and the height is held at 0 rather than going
        // negative.
        const float buttons = f.y1 - LINE, top = f.y0 + LINE + GAP;
        FrameSetRect(Child(GUILD_INVITATIONS_CHILD_LIST), {f.x0, top}, {w, buttons - GAP > top ? buttons - GAP - top : 0});
        FrameSetRect(Child(GUILD_INVITATIONS_CHILD_DECLINE), {f.x1 - BUTTON_WIDTH, buttons}, {BUTTON_WIDTH, LINE});
        // The accept button stands left of the decline button, 244 units from the right edge, and
        // keeps that place when the decline button is hidden.
        FrameSetRect(Child(GUILD_INVITATIONS_CHILD_ACCEPT), {f.x1 - 2 * BUTTON_WIDTH - GAP, buttons}, {BUTTON_WIDTH, LINE});
    }

    // words points to the broadcast's parameters and count says how many there are; each branch
    // checks the count before it reads them.
    void OnUiMessage(u32 msg, const uintptr_t* words, u32 count) {
        // The rank decides who may answer alliance invitations, so a change of rank can show or
        // hide both buttons.
        if (msg == UI_MSG_GUILD_RANK) {
            Buttons();
        } else if (msg == UI_MSG_GUILD_INVITE_ADDED && words && count >= 1 && words[0]) {
            // Here the first word is the address of the invitation's record.
            Add(*(const GuildClient::Invite*)words[0]);
        } else if (msg == UI_MSG_GUILD_INVITE_REMOVED && words && count >= 1) {
            // Here the first word is an index, so zero is let through as a valid value.
            Remove((u32)words[0]);
        } else if (msg == UI_MSG_GUILD_RESULT && words && count >= 2 && words[1]) {
            // A refusal gives the invitation its buttons back; a success waits for its removal.
            const u32 id = (u32)words[0];
            if (m_acceptTransaction == id)
                m_acceptTransaction = 0;
            // Rows other than the refused one keep their ids and so stay blocked until their own
            // answers come.
            ForEachRow([&](FrameId row, u32) {
                if (FrameGetUserData(row) == id)
                    FrameSetUserData(row, 0);
            });
            Buttons();
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameId List() const { return Child(GUILD_INVITATIONS_CHILD_LIST); }
    template <class F>
    void ForEachRow(F f) {
        // The item codes are gathered first and each row is looked up again before f sees it, so f
        // may remove rows without breaking the walk.
        std::vector<u32> codes;
        FrameId row = 0;
        u32 code = 0;
        CtlFrameListGetItem(List(), CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            codes.push_back(code);
            // Cleared before each step so that the loop ends when the list has no further item to
            // report.
            row = 0;
            CtlFrameListGetItem(List(), CTL_FRAMELIST_AFTER, codes.back(), &row, &code);
        }
        for (u32 c : codes)
            if (const FrameId r = CtlFrameListGetItemFrameId(List(), c))
                f(r, c);
    }
    // An invitation already listed is ignored, so its existing row keeps its selection and any
    // transaction id it carries.
    void Add(const GuildClient::Invite& inv) {
        if (inv.kind != m_kind || CtlFrameListGetItemFrameId(List(), inv.index))
            return;
        CtlFrameListAddItem(List(), 0, inv.index, InvitationProc, inv.index);
        FrameInvalidateLayout(m_frameId);
    }
    // The removal message also reaches lists of the other kinds, where the index has no row and
    // nothing but the buttons is refreshed.
    void Remove(u32 index) {
        if (CtlFrameListGetItemFrameId(List(), index))
            FrameSendMessage(List(), CTL_FRAMELIST_MSG_DESTROY_ITEM, index, 0);
        Buttons();
    }
    // An alliance invitation can be accepted at rank 5 only, a guest invitation where the current
    // map allows travel to guild halls, and an invitation to join at any time.
    bool AcceptShown() const {
        if (m_kind == KIND_ALLIANCE)
            return GuildCliGetOwnRank() == 5;
        if (m_kind == KIND_GUEST)
            return GuildMapAllowsHallTravel();
        return true;
    }
    // Guest invitations have no decline button. Those into an alliance show it at rank 5, those to
    // join always.
    bool DeclineShown() const {
        return m_kind == KIND_ALLIANCE ? GuildCliGetOwnRank() == 5 : m_kind == KIND_MEMBER;
    }
    void Buttons() {
        u32 selected = 0;
        const bool any = CtlFrameListGetSelection(List(), &selected);
        const FrameId row = any ? CtlFrameListGetItemFrameId(List(), selected) : 0;
        // A row is free while no transaction waits on it. Without a selection row is 0, and both
        // buttons end up disabled.
        const bool free = row && !FrameGetUserData(row);
        const bool accept = AcceptShown(), decline = DeclineShown();
        FrameShow(Child(GUILD_INVITATIONS_CHILD_ACCEPT), accept);
        FrameShow(Child(GUILD_INVITATIONS_CHILD_DECLINE), decline);
        // Accepting is also held back while an accept from this list is waiting, whichever row it
        // came from. Declining looks at the selected row alone, so other invitations can still be
        // declined meanwhile.
        FrameEnable(Child(GUILD_INVITATIONS_CHILD_ACCEPT), accept && free && !m_acceptTransaction);
        FrameEnable(Child(GUILD_INVITATIONS_CHILD_DECLINE), decline && free);
    }
    // The selected invitation; one the guild client no longer holds takes its row away.
    const GuildClient::Invite* Selected(FrameId* row) {
        // Returns null both when nothing is selected and when the invitation is gone. In the
        // second case Remove has already refreshed the buttons, so Accept and Decline simply
        // return.
        u32 selected = 0;
        if (!CtlFrameListGetSelection(List(), &selected))
            return nullptr;
        *row = CtlFrameListGetItemFrameId(List(), selected);
        const GuildClient::Invite* inv = GuildCliGetInvite(selected);
        if (!inv || !*row) {
            LogMsg(2, "Guild invitations: invitation %u is gone from the guild client; its row goes", selected);
            Remove(selected);
            return nullptr;
        }
        return inv;
    }
    void Accept() {
        FrameId row = 0;
        const GuildClient::Invite* inv = Selected(&row);
        if (!inv)
            return;
        // Travel to the hall is asked for by broadcast and involves no guild transaction, so the
        // row gets no id and its buttons stay usable.
        if (m_kind == KIND_GUEST) {
            FrameBroadcast(UI_MSG_JOIN_BY_KEY, (uintptr_t)inv->guid, 0);
        } else {
            // Copied before the transaction starts, so the text does not depend on the record
            // while the request is made.
            const std::u16string name = GuildShownName(inv->guildName);
            const u32 type = m_kind == KIND_MEMBER ? GUILD_TRANSACTION_JOIN_ACCEPT : GUILD_TRANSACTION_ALLIANCE_ACCEPT;
            const u32 id = GuildTransactionStart(type, inv->index, name.c_str());
            // The row may have been destroyed while the transaction was being started; the id is
            // stored only if the frame still exists.
            if (FrameIsValid(row)) {
                m_acceptTransaction = id;
                FrameSetUserData(row, id);
            }
        }
        Buttons();
    }
    // Works like Accept but leaves m_acceptTransaction alone, so a pending refusal does not block
    // accepting another row.
    void Decline() {
        FrameId row = 0;
        const GuildClient::Invite* inv = Selected(&row);
        if (!inv)
            return;
        const std::u16string name = GuildShownName(inv->guildName);
        const u32 type = m_kind == KIND_MEMBER ? GUILD_TRANSACTION_JOIN_DECLINE : GUILD_TRANSACTION_DECLINE;
        const u32 id = GuildTransactionStart(type, inv->index, name.c_str());
        if (FrameIsValid(row))
            FrameSetUserData(row, id);
        Buttons();
    }

    u32 m_kind = GUILD_INVITE_KINDS;
    // The id of the accept this list is waiting on, 0 if there is none.
    u32 m_acceptTransaction = 0;
};

}  // namespace

// The list's frame procedure. Guild broadcasts carry their words in wparam and the word count in
// lparam; they are answered with 1 even when the frame has no instance, and the rest goes to the
// shared instance handling.
i32 GuildInvitationListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    for (u32 msg : LIST_MESSAGES) {
        if (hdr.msgId == msg) {
            if (CInvitationList* list = UiCtlInstanceGet<CInvitationList>(hdr))
                list->OnUiMessage(msg, (const uintptr_t*)wparam, (u32)lparam);
            return 1;
        }
    }
    return UiCtlInstanceProc<CInvitationList>(hdr, wparam, lparam);
}
