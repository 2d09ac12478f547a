// A member's row of the guild roster: the character name, the online state or the time since
// the member went offline, and the action menu, whose entries follow the player's rank and the
// member's; an entry asks for confirmation and then starts its guild transaction.
#include <iterator>
#include <string>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TEXT_LITERAL = 8;
constexpr u32 COLOR_ONLINE = 0xFFFFEAB8, COLOR_OFFLINE = 0xFFA0A0A0;
constexpr u32 MENU_STYLE = 768, CONFIRM_STYLE = 0x294030;
constexpr u32 NAME_STYLE = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER_V;
constexpr u32 STATE_STYLE = NAME_STYLE | CTLTEXT_STYLE_RIGHT;
constexpr u32 RANK_INVITED = 1;
constexpr u32 TEXT_OFFLINE = 493;
// Indexed by a member's valueC, where 0 is offline. A value past the end is shown as text 0
// wherever the table is used.
constexpr u32 ONLINE_TEXTS[] = {493, 494, 492, 491};
constexpr u32 TEXT_ACCEPT = 25, TEXT_DECLINE = 26;
// The game dialog's messages and notifications (its text, its two buttons; declined, accepted).
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_OTHER = 76, DLG_MSG_BUTTON_ACCEPT = 78;
constexpr u32 DLG_NOTIFY_DECLINED = 9, DLG_NOTIFY_ACCEPTED = 11;
// The groups of the action menu. A divider is drawn where one group follows another, and
// SECTION_NONE means that no entry has been added yet.
constexpr u32 SECTION_NONE = 4, SECTION_WHISPER = 0, SECTION_INVITED = 1, SECTION_MEMBER = 2, SECTION_OWN = 3;
constexpr float MENU_WIDTH = 32, MENU_HEIGHT = 16, STATE_MIN_WIDTH = 100, GAP_MENU = 2, GAP_STATE = 8;

struct Confirm {
    u32 entry, text;
    // Whether the text takes the member's name as its parameter.
    bool named;
};
// The menu's transactions with their questions. An entry missing here gets text 0 from
// GuildMemberConfirmText, and Choose then ignores it, so a new menu action needs a row in this
// table.
constexpr Confirm CONFIRMS[] = {
    {GUILD_TRANSACTION_MEMBER_CANCEL, 616, true}, {GUILD_TRANSACTION_PROMOTE, 615, true},
    {GUILD_TRANSACTION_GUEST_REMOVE, 611, true},  {GUILD_TRANSACTION_KICK, 613, true},
    {GUILD_TRANSACTION_HAND_OVER, 609, true},     {GUILD_TRANSACTION_DEMOTE, 608, true},
    {GUILD_TRANSACTION_LEAVE, 614, false},        {GUILD_TRANSACTION_DISBAND, 640, false},
};

// Whether the own guild leads an alliance that holds another guild.
bool LeadsAllianceWithOthers() {
    // Index 0 stands for no guild. Leading is not enough for a true result: the walk must also
    // meet an entry other than the own guild, so an alliance of one does not count.
    const u32 own = GuildCliGetOwnGuildId();
    if (!own || GuildCliGetAllianceLeader() != own)
        return false;
    for (const GuildClient::AllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e)) {
        if (e->guildIndex != own)
            return true;
    }
    return false;
}

// Decides by comparing character names, over at most GUILD_MEMBER_NAME_UNITS units. While the own
// name is not known no row counts as the player's.
bool IsOwn(const GuildClient::Member& m) {
    const char16_t* own = GuildCliGetOwnName();
    return own && !StrCmp(m.secondName, own, GUILD_MEMBER_NAME_UNITS);
}

// Seconds since the member went offline, when the server said (minutes 0: unknown).
bool OfflineSeconds(const GuildClient::Member& m, u32 nowMs, u32* seconds) {
    // valueA is the offline time in minutes as of the local time valuesTime. With valueA = 5 and
    // values 90000 ms old the result is 90 + 300 = 390 seconds. The output is left untouched when
    // the function returns false.
    if (!m.valueA)
        return false;
    *seconds = (nowMs - m.valuesTime) / 1000 + m.valueA * 60;
    return true;
}

// ---- The member's tooltip -----------------------------------------------------------------

constexpr u32 TEXT_TIP_ACCOUNT = 559, TEXT_TIP_INVITED = 553, TEXT_TIP_JOINED = 554, TEXT_TIP_THIRD = 555;
constexpr u32 TEXT_TIP_STATE_SINCE = 38395, TEXT_TIP_STATE = 557;

// The member's details, one line each; a member the guild client no longer knows shows nothing.
class CMemberTip final : public UiTipContent {
public:
    explicit CMemberTip(u32 index) : m_index(index) {}
    // The text is built anew at each call from the member's present record, so the tip keeps up
    // with changes for as long as it is shown.
    const char16_t* GetText() override {
        const GuildClient::Member* m = GuildCliGetMember(m_index);
        if (!m) {
            LogMsg(2, "Guild roster: member %u of a tooltip is gone from the guild client", m_index);
            return TextEncodeId(0);
        }
        const std::u16string character = GuildShownName(m->secondName), name = GuildShownName(m->name);
        std::u16string text = TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, character.c_str(), 0u);
        // Appends a line break and then the encoded text, so the first line, the character name,
        // is the only one added without it.
        auto line = [&](const char16_t* coded) {
            text = TextConcat(text.c_str(), TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"\n", 0u));
            text = TextConcat(text.c_str(), coded);
        };
        // The second name is left out when it would just repeat the character name.
        if (character != name)
            line(TextEncode(TEXT_TIP_ACCOUNT, TEXT_PARAM_LITERAL1, name.c_str(), 0u));
        const std::u16string joined = ConstTimeFormatText(OsTimeFromDayMinute(m->valueB), true);
        // Ranks 1 and 2 have been invited, not joined, so valueB's date gets a different wording
        // for them.
        line(TextEncode(m->rank <= 2 ? TEXT_TIP_INVITED : TEXT_TIP_JOINED, TEXT_PARAM_SEGMENT1, joined.c_str(), 0u));
        line(TextEncode(TEXT_TIP_THIRD, TEXT_PARAM_LITERAL1, GuildShownName(m->thirdName).c_str(), 0u));
        // The member's own text and the online state are shown from rank 3 up; invited players and
        // guests get neither.
        if (m->rank >= 3) {
            if (m->text[0])
                line(TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, GuildShownName(m->text).c_str(), 0u));
            const std::u16string state =
                TextEncodeId(m->valueC < std::size(ONLINE_TEXTS) ? ONLINE_TEXTS[m->valueC] : 0);
            u32 seconds = 0;
            // With a known offline time the line tells the state and how long it has lasted,
            // otherwise the state alone.
            if (OfflineSeconds(*m, TimeGetMs(), &seconds)) {
                const std::u16string elapsed = ConstTimeFormatElapsed(seconds);
                line(TextEncode(TEXT_TIP_STATE_SINCE, TEXT_PARAM_SEGMENT1, state.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                elapsed.c_str(), 0u));
            } else {
                line(TextEncode(TEXT_TIP_STATE, TEXT_PARAM_SEGMENT1, state.c_str(), 0u));
            }
        }
        // The returned pointer must stay valid after the call, so the text is kept in the object
        // and not in the local string.
        m_text = text;
        return m_text.c_str();
    }
    // True means that the change concerns this member. The broadcast's first word is compared as
    // an address with the record's own name field, not as text, so the sender has to pass that
    // very field.
    bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) override {
        if (hdr.msgId != UI_MSG_GUILD_MEMBER_CHANGED)
            return false;
        const auto* words = (const uintptr_t*)wparam;
        const GuildClient::Member* m = GuildCliGetMember(m_index);
        return words && lparam >= 1 && m && (const char16_t*)words[0] == m->name;
    }
    void GetBroadcasts(TArray<u32>* messages) override { messages->Add(UI_MSG_GUILD_MEMBER_CHANGED); }

private:
    // An index rather than a pointer, because the record can disappear while the tip exists.
    u32 m_index;
    std::u16string m_text;
};

// The face of the action menu's button: the game button's face, pushed while the list is open,
// grey while the menu is disabled.
i32 MenuFaceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Just the painting is taken over; other messages get the default handling.
    if (hdr.msgId != FRAME_MSG_PAINT)
        return FrameDefProc(hdr, wparam, lparam);
    const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
    // Paint kinds other than the two faces are answered without drawing anything.
    if (paint.kind == UI_CTL_PAINT_TOGGLE_FACE || paint.kind == UI_CTL_PAINT_TOGGLE_FACE_ACTIVE) {
        // Disabled is tested first, so a disabled button is grey even if its toggle is on.
        const u32 art = !FrameIsEnabled(hdr.frameId)                    ? UI_CTL_ART_BTN_FACE_DISABLED
                        : paint.kind == UI_CTL_PAINT_TOGGLE_FACE_ACTIVE ? UI_CTL_ART_BTN_FACE_ACTIVE
                                                                        : UI_CTL_ART_BTN_FACE;
        UiCtlArtAdd(hdr.frameId, paint.rect, art, paint.value);
    }
    return 0;
}

// Receives the parameter set up by CMember::SetTip, whose data is the member's index.
UiTipContent* MakeTip(const UiTipLiveParam& param) {
    return GuildMemberTipCreate((u32)param.data);
}

// A row keeps the member's index and the values last shown, and asks the guild client for the
// record whenever it needs one. A menu choice passes through FillMenu, Choose, the confirmation
// box and Accept, with m_pending carrying the chosen entry from the question to the answer.
class CMember final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_index = (u32)createParam;
        const GuildClient::Member* m = GuildCliGetMember(m_index);
        if (!m)
            return;
        FrameCreate(m_frameId, NAME_STYLE, GUILD_MEMBER_CHILD_NAME, CtlTextProc, 0, u"Name");
        // Invited players have no online state to show, so their row lacks this child; Refresh and
        // the layout allow for that.
        if (m->rank != RANK_INVITED)
            FrameCreate(m_frameId, STATE_STYLE, GUILD_MEMBER_CHILD_STATE, CtlTextProc, 0, u"State");
        // The menu's procedure comes from the game UI's table and may be absent, in which case the
        // row works without a menu.
        if (const FrameProc menuProc = GmProcs().dropMenuProc) {
            // The menu opens on its button's notification 7 and closes on 6: a toggle, which
            // the menu turns off again when its list goes.
            const UiCtlDropMenuCreate create{UiCtlPaintToggleProc, 0};
            const FrameId menu =
                FrameCreate(m_frameId, MENU_STYLE, GUILD_MEMBER_CHILD_MENU, menuProc, (uintptr_t)&create, u"Menu");
            FrameId button = 0;
            if (menu)
                FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
            // The face is added as a class on the menu's own button, so the button keeps its
            // behaviour and just its painting changes.
            if (button)
                FrameAddClass(button, MenuFaceProc, 0);
        }
        // The broadcast comes back through GuildMemberProc to OnRankChanged, as the player's rank
        // helps decide whether the menu is enabled.
        FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_RANK);
        SetTip();
        Bind(*m);
    }
    // Lets a row be used for another member without building its children again. The tooltip
    // carries the index and has to be set again when that changes; the contents are bound in
    // either case, so a call with the same index refreshes the row.
    void Rebind(u32 index) {
        if (index != m_index) {
            m_index = index;
            SetTip();
        }
        if (const GuildClient::Member* m = Member())
            Bind(*m);
    }
    // Not forced, so a tick touches the text only when the shown state or time really differs. A
    // member who is gone gets the row reported to its parent by Member().
    void Tick(u32 nowMs) {
        if (const GuildClient::Member* m = Member())
            Refresh(*m, nowMs, false);
    }
    void OnRankChanged() {
        if (const GuildClient::Member* m = Member())
            Enable(*m);
    }
    u32 Online() const { return m_online; }

    // The menu is filled each time it opens, so its entries follow the ranks and online state of
    // that moment. A declined question forgets the pending entry; an accepted one carries it out.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_MEMBER_CHILD_MENU && n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            FillMenu(n.childFrameId);
        else if (n.childId == GUILD_MEMBER_CHILD_MENU && n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Choose((u32)n.data);
        else if (n.childId == GUILD_MEMBER_CHILD_CONFIRM && n.notifyId == DLG_NOTIFY_DECLINED)
            m_pending = 0;
        else if (n.childId == GUILD_MEMBER_CHILD_CONFIRM && n.notifyId == DLG_NOTIFY_ACCEPTED)
            Accept();
    }
    // The height is that of the taller text, but at least the menu button's 16; a missing child
    // counts as zero.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 name = Measure(GUILD_MEMBER_CHILD_NAME, measure);
        const FrameVec2 state = Measure(GUILD_MEMBER_CHILD_STATE, measure);
        measure.answer[0] = measure.maxWidth;
        float h = name.y > state.y ? name.y : state.y;
        measure.answer[1] = h > MENU_HEIGHT ? h : MENU_HEIGHT;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // The menu goes left, the state right and the name gets what remains. In a row 300 wide
        // with a state text 60 wide the menu takes 0 to 32, the state is widened to 100 and takes
        // 200 to 300, and the name runs from 34 to 192.
        const float h = f.y1 - f.y0;
        float left = f.x0, right = f.x1;
        if (const FrameId menu = Child(GUILD_MEMBER_CHILD_MENU)) {
            FrameSetRect(menu, {left, f.y0 + (h - MENU_HEIGHT) / 2}, {MENU_WIDTH, MENU_HEIGHT});
            left += MENU_WIDTH + GAP_MENU;
        }
        if (const FrameId state = Child(GUILD_MEMBER_CHILD_STATE)) {
            float w = FrameMeasure(state, {f.x1 - left, h}).x;
            w = w < STATE_MIN_WIDTH ? STATE_MIN_WIDTH : w;
            FrameSetRect(state, {right - w, f.y0}, {w, h});
            right -= w + GAP_STATE;
        }
        // If the row is too narrow the name's width becomes 0 instead of negative.
        FrameSetRect(Child(GUILD_MEMBER_CHILD_NAME), {left, f.y0}, {right > left ? right - left : 0, h});
    }

private:
    void SetTip() {
        const UiTipLiveParam param{MakeTip, m_index};
        FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipLiveProc, (uintptr_t)&param, sizeof param);
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameVec2 Measure(u32 id, const FrameMsgMeasure& within) const {
        const FrameId child = Child(id);
        return child ? FrameMeasure(child, {within.maxWidth, within.maxHeight}) : FrameVec2{0, 0};
    }
    // The member as the guild client holds it now; one it no longer knows takes the row away.
    const GuildClient::Member* Member() {
        // The notification may lead the parent to take this row away at once, so callers must
        // return on null without touching the row again.
        const GuildClient::Member* m = GuildCliGetMember(m_index);
        if (!m) {
            LogMsg(2, "Guild roster: member %u is gone from the guild client; its row goes", m_index);
            FrameNotifyParent(m_frameId, GUILD_MEMBER_NOTIFY_GONE, m_index, 0);
        }
        return m;
    }
    // Used for a new row and for a rebound one. The refresh is forced because the values
    // remembered may belong to another member.
    void Bind(const GuildClient::Member& m) {
        CtlTextSetText(Child(GUILD_MEMBER_CHILD_NAME),
                       TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, GuildShownName(m.secondName).c_str(), 0u));
        Enable(m);
        Refresh(m, TimeGetMs(), true);
    }
    void Enable(const GuildClient::Member& m) {
        const u32 own = GuildCliGetOwnRank();
        // The menu is enabled when it can have an entry: an online member can be whispered to, a
        // player above rank 3 can act on lower ranks, and the own row offers leaving or
        // disbanding. At rank 4 an offline rank 3 member has a menu and another offline rank 4
        // member does not.
        const bool enabled = m.valueC || (own > 3 && m.rank < own) || IsOwn(m);
        if (const FrameId menu = Child(GUILD_MEMBER_CHILD_MENU))
            FrameEnable(menu, enabled);
    }
    // The state text changes only when the online state, or the unit or count of the offline
    // time, does.
    // The online state is kept even without a state text (invited players): the category counts
    // by it.
    void Refresh(const GuildClient::Member& m, u32 nowMs, bool force) {
        bool changed = false;
        if (force || m.valueC != m_online) {
            m_online = m.valueC;
            changed = true;
        }
        const FrameId state = Child(GUILD_MEMBER_CHILD_STATE);
        if (!state)
            return;
        // These defaults stand when the offline time is unknown; the count of 0 then selects the
        // plain offline text below.
        u32 unit = TIME_UNIT_MINUTE, count = 0, seconds = 0;
        if (OfflineSeconds(m, nowMs, &seconds))
            TimeSplitDuration(seconds, &unit, &count);
        // The new time is remembered in any case, but it calls for a new text only while the
        // member is offline, since the online texts do not contain it.
        if (force || unit != m_unit || count != m_count) {
            m_unit = unit;
            m_count = count;
            changed |= !m_online;
        }
        if (!changed)
            return;
        if (m_online)
            CtlTextSetText(state, m_online < std::size(ONLINE_TEXTS) ? TextEncodeId(ONLINE_TEXTS[m_online]) : TextEncodeId(0));
        else if (!m_count)
            CtlTextSetText(state, TextEncodeId(TEXT_OFFLINE));
        else
            CtlTextSetText(state, ConstTimeFormatUnit({m_unit, m_count}));
        const u32 color = m_online ? COLOR_ONLINE : COLOR_OFFLINE;
        CtlTextSetColor(state, color);
        // The name takes the state's colour. Rows without a state text have returned above and
        // never get here.
        CtlTextSetColor(Child(GUILD_MEMBER_CHILD_NAME), color);
    }
    void FillMenu(FrameId menu) {
        const GuildClient::Member* m = Member();
        if (!m)
            return;
        // All that the menu depends on is gathered here, which leaves GuildMemberMenu free of
        // calls to the guild client.
        const GuildMemberMenuFacts facts{GuildCliGetOwnRank(), m->rank, m->valueC != 0, IsOwn(*m),
                                         LeadsAllianceWithOthers(), GuildCliCountMembers()};
        const std::u16string memberName = GuildShownName(m->secondName), guildName = GuildShownName(GuildCliGetName(0));
        for (const GuildMemberMenuEntry& e : GuildMemberMenu(facts)) {
            if (e.dividerBefore)
                FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, 0, 0);
            // Disabled entries explain why the guild cannot be disbanded and therefore name the
            // guild; enabled ones name the member.
            const char16_t* name = e.enabled ? memberName.c_str() : guildName.c_str();
            const char16_t* text = e.named ? TextEncode(e.text, TEXT_PARAM_LITERAL1, name, 0u) : TextEncodeId(e.text);
            const UiCtlDropMenuAdd add{e.id, {nullptr, nullptr, 0, text}};
            FrameSendMessage(menu, e.enabled ? UI_CTL_DROP_MENU_MSG_ADD_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY,
                             (uintptr_t)&add, 0);
        }
    }
    void Choose(u32 entry) {
        // Looked up again because the member may have left the guild since the menu was opened.
        const GuildClient::Member* m = Member();
        if (!m)
            return;
        if (entry == GUILD_MEMBER_ENTRY_WHISPER) {
            // The member may have gone offline while the menu was open; the choice then does
            // nothing.
            if (m->valueC)
                FrameBroadcastWords(UI_MSG_WHISPER_TO, {(uintptr_t)m->secondName});
            return;
        }
        bool named = false;
        const u32 text = GuildMemberConfirmText(entry, &named);
        if (!text)
            return;
        // Kept until the box answers, since the box's notification does not say which action it
        // was asking about.
        m_pending = entry;
        // A question still open from an earlier choice is replaced, so there is one box at most
        // and m_pending always matches it.
        if (const FrameId old = Child(GUILD_MEMBER_CHILD_CONFIRM))
            FrameDestroy(old);
        const UiModuleProcs& ui = UiModules();
        const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLE, GUILD_MEMBER_CHILD_CONFIRM, ui.msgBoxProc, 0, nullptr);
        FrameAddClass(box, ui.gameDialogProc, 0);
        FrameSendMessage(box, DLG_MSG_TEXT,
                         (uintptr_t)(named ? TextEncode(text, TEXT_PARAM_LITERAL1, GuildShownName(m->secondName).c_str(), 0u)
                                           : TextEncodeId(text)),
                         0);
        FrameSendMessage(box, DLG_MSG_BUTTON_ACCEPT, (uintptr_t)TextEncodeId(TEXT_ACCEPT), 0);
        FrameSendMessage(box, DLG_MSG_BUTTON_OTHER, (uintptr_t)TextEncodeId(TEXT_DECLINE), 0);
    }
    void Accept() {
        const u32 entry = m_pending;
        // Cleared before anything starts, so a second accepted notification finds 0 and starts
        // nothing.
        m_pending = 0;
        if (!entry)
            return;
        // These two concern the player's own guild: they take no member as argument, need no
        // record, and use the guild's name for their messages.
        if (entry == GUILD_TRANSACTION_LEAVE || entry == GUILD_TRANSACTION_DISBAND) {
            GuildTransactionStart(entry, 0, GuildCliGetName(0));
            return;
        }
        if (const GuildClient::Member* m = Member()) {
            const std::u16string name(m->name);  // the record may go while the request is made
            // The request carries the record's name field, while the question and the row show
            // secondName, the character name.
            GuildTransactionStart(entry, (uintptr_t)name.c_str(), name.c_str());
        }
    }

    u32 m_index = 0;
    // The offline time last shown, as unit and count; ~0u until the first refresh.
    u32 m_unit = ~0u, m_count = ~0u;
    // The member's valueC as last seen. The roster reads it through GUILD_MEMBER_MSG_GET_ONLINE.
    u32 m_online = 0;
    // The menu entry awaiting its confirmation, 0 if there is none.
    u32 m_pending = 0;
};

}  // namespace

UiTipContent* GuildMemberTipCreate(u32 memberIndex) {
    // Each call makes a new object, which is handed over to the caller.
    return new CMemberTip(memberIndex);
}

// Decides the entries from the facts alone, in the order in which they are shown. The list may be
// empty, for example for another offline member seen by a player of rank 3.
std::vector<GuildMemberMenuEntry> GuildMemberMenu(const GuildMemberMenuFacts& f) {
    std::vector<GuildMemberMenuEntry> out;
    u32 section = SECTION_NONE;
    auto add = [&](u32 inSection, u32 id, u32 text, bool enabled, bool named) {
        // The first entry never gets a divider; a later one gets it when its group differs from
        // that of the entry before.
        const bool divider = inSection != section && section != SECTION_NONE;
        section = inSection;
        out.push_back({id, text, enabled, divider, named});
    };
    // The own row gets one entry at most. Ranks 3 and 4 may leave. Rank 5 may disband only when
    // not leading an alliance with other guilds and when fewer than two members of ranks 3 to 5
    // remain. The alliance is tested first, so its explanation is the one shown when both reasons
    // apply.
    if (f.ownRow) {
        if (f.ownRank == 3 || f.ownRank == 4)
            add(SECTION_OWN, GUILD_TRANSACTION_LEAVE, 564, true, false);
        else if (f.ownRank == 5 && f.leadsAlliance)
            add(SECTION_OWN, GUILD_TRANSACTION_DISBAND, 1852, false, true);
        else if (f.ownRank == 5 && f.membersRank3to5 < 2)
            add(SECTION_OWN, GUILD_TRANSACTION_DISBAND, 567, true, false);
        else if (f.ownRank == 5)
            add(SECTION_OWN, GUILD_TRANSACTION_DISBAND, 641, false, true);
        return out;
    }
    // Whispering needs no rank, just a member who is online.
    if (f.online)
        add(SECTION_WHISPER, GUILD_MEMBER_ENTRY_WHISPER, 443, true, true);
    // From rank 4 up the player can act on others. Rank 4 facing rank 3 gets promote and kick;
    // facing another rank 4, nothing. Rank 5 facing rank 4 gets kick, hand over and demote.
    if (f.memberRank != RANK_INVITED && f.ownRank >= 4) {
        if (f.memberRank == 3)
            add(SECTION_MEMBER, GUILD_TRANSACTION_PROMOTE, 568, true, true);
        // Guests are removed by a transaction of their own, separate from the kick used for ranks
        // 3 and 4; both need a rank below the player's.
        if (f.memberRank == 2 && f.memberRank < f.ownRank)
            add(SECTION_MEMBER, GUILD_TRANSACTION_GUEST_REMOVE, 563, true, true);
        else if ((f.memberRank == 3 || f.memberRank == 4) && f.memberRank < f.ownRank)
            add(SECTION_MEMBER, GUILD_TRANSACTION_KICK, 562, true, true);
        if (f.ownRank == 5 && f.memberRank >= 3)
            add(SECTION_MEMBER, GUILD_TRANSACTION_HAND_OVER, 561, true, true);
        if (f.ownRank == 5 && f.memberRank == 4)
            add(SECTION_MEMBER, GUILD_TRANSACTION_DEMOTE, 560, true, true);
    }
    // An invited player is not a member yet, so the sole action from rank 4 up is to cancel the
    // invitation.
    if (f.memberRank == RANK_INVITED && f.ownRank >= 4)
        add(SECTION_INVITED, GUILD_TRANSACTION_MEMBER_CANCEL, 548, true, true);
    return out;
}

// Returns 0 for an entry that has no question, such as the whisper. named is written in either
// case, so the caller need not set it first.
u32 GuildMemberConfirmText(u32 entry, bool* named) {
    for (const Confirm& c : CONFIRMS) {
        if (c.entry == entry) {
            *named = c.named;
            return c.text;
        }
    }
    *named = false;
    return 0;
}

i32 GuildMemberProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The instance is fetched just for messages from FRAME_MSG_EX up, the range of the row's own
    // messages; lower ones, creation among them, go straight to the shared handling.
    CMember* row = hdr.msgId >= FRAME_MSG_EX ? UiCtlInstanceGet<CMember>(hdr) : nullptr;
    switch (hdr.msgId) {
        // The answer is written through lparam, which must not be null. A frame without an
        // instance reports 0, offline.
        case GUILD_MEMBER_MSG_GET_ONLINE:
            ASSERTMSG(lparam, "guildStatus");
            *(u32*)lparam = row ? row->Online() : 0;
            return 1;
        // wparam is the new member's index.
        case GUILD_MEMBER_MSG_REBIND:
            if (row)
                row->Rebind((u32)wparam);
            return 1;
        // wparam is the current time in milliseconds, supplied by the sender so that the row need
        // not read the clock itself.
        case GUILD_MEMBER_MSG_TICK:
            if (row)
                row->Tick((u32)wparam);
            return 1;
        case UI_MSG_GUILD_RANK:
            if (row)
                row->OnRankChanged();
            return 1;
        default: break;
    }
    return UiCtlInstanceProc<CMember>(hdr, wparam, lparam);
}
