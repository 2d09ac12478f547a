// An invitation's row: another party, named by its first player, with its size and a tooltip
// listing its members once it has two; selected with a click or when the player targets one of
// its players. The incoming list's rows carry style 0x8000 (member type 4), the outgoing list's
// none (type 5).
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_NAME = 0, CHILD_SELECTION = 1, CHILD_COUNT = 2;
constexpr u32 NAME_STYLE = 0x8000, COUNT_STYLE = 0x88000;
constexpr u32 COLOR_SELECTED = 0xFFFFEAB8, COLOR_PLAIN = 0xFFF0F0F0;
constexpr u32 TEXT_EMPTY = 1, TEXT_LINE_BREAK = 2, TEXT_COUNT = 1221, TEXT_MEMBER = 1222, TEXT_HERO = 50540,
              TEXT_NO_NAME = 704;
constexpr u32 SELECT_DOUBLE_CLICK = 3, SELECT_CLICK = 6;
// Mirrored pairs for the tooltip's placement; PtPartyEntryPlaceTooltip picks one by the side of
// the screen the row is on.
constexpr u32 TIP_RIGHT[2] = {10, 12}, TIP_LEFT[2] = {12, 10};

// A member's line: the member text with the professions as its first string and the name (a
// coded string, text 704 without one) as its second.
std::u16string MemberLine(u32 textId, u32 agent, const char16_t* name) {
    const char16_t* profession = GmAgentProfessionTextOf(agent, false);
    // A null name and an empty one are treated alike, so the line always has a second string to
    // insert.
    const char16_t* shown = name && *name ? name : TextEncodeId(TEXT_NO_NAME);
    const char16_t* line =
        TextEncode(textId, TEXT_PARAM_SEGMENT1, profession, TEXT_PARAM_SEGMENT1 + 1, shown, 0);
    // A failed encoding becomes an empty string, which PtMemberTip::Add skips without spending a
    // line break on it.
    return line ? std::u16string(line) : std::u16string();
}

// The member tooltip: every player with the heroes they own, then the henchmen, a line each.
class PtMemberTip : public UiTipContent {
public:
    // The text is built in the constructor so that GetText has something to return at once. The
    // pointer GetText returns is into m_text and holds until the next Build.
    explicit PtMemberTip(u32 party) : m_party(party) { Build(); }
    const char16_t* GetText() override { return m_text.c_str(); }
    bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) override {
        // The text lists members and not the party's value, so that message needs no rebuild. The
        // result tells the caller whether the text was rebuilt: false also for a short message or
        // another party.
        if (!PtIsMemberMessage(hdr.msgId) || hdr.msgId == UI_MSG_PARTY_VALUE)
            return false;
        const uintptr_t* w = PtWords(hdr.msgId, wparam, lparam, 1);
        if (!w || w[0] != m_party)
            return false;
        Build();
        return true;
    }
    void GetBroadcasts(TArray<u32>* messages) override {
        // Relies on the message ids from henchman added to hero removed being consecutive; a
        // message inserted between them would be subscribed to as well.
        for (u32 msg = UI_MSG_PARTY_HENCHMAN_ADDED; msg <= UI_MSG_PARTY_HERO_REMOVED; ++msg)
            messages->Add(msg);
        messages->Add(UI_MSG_PARTY_PLAYER_ADDED);
        messages->Add(UI_MSG_PARTY_PLAYER_REMOVED);
    }
    static UiTipContent* PtPartyEntryTipCreate(const UiTipLiveParam& param) {
        // The live data is the party id that PtPartyEntryUpdate put in the tooltip parameter. The
        // new object is handed to the caller, and nothing here keeps a pointer to it.
        return new PtMemberTip((u32)param.data);
    }

private:
    void Add(const std::u16string& line) {
        if (line.empty())
            return;
        // Tests the count before raising it, so a break precedes every line except the first:
        // three members give counts 0, 1 and 2, and two breaks.
        if (m_lines++) {
            const char16_t* joined = TextAppendId(m_text.c_str(), TEXT_LINE_BREAK);
            m_text = TextConcat(joined, line.c_str());
        } else {
            m_text = TextConcat(m_text.c_str(), line.c_str());
        }
    }
    void Build() {
        m_text = TextEncodeId(TEXT_EMPTY);
        // The counter must restart together with the text, or a rebuilt tooltip would begin with a
        // line break.
        m_lines = 0;
        const GmUiProcs& procs = GmProcs();
        for (u32 i = 0, n = PartyCliGetPlayerCount(m_party); i < n; ++i) {
            const PartyClient::Player* player = PartyCliGetPlayer(m_party, i);
            if (!player)
                continue;
            Add(MemberLine(TEXT_MEMBER, procs.charPlayerGetAgent(player->playerId), procs.charPlayerGetName(player->playerId)));
            // The party keeps its heroes in one list, so it is scanned again for each player and
            // filtered by owner. That puts heroes directly under their player; a hero whose owner
            // is not among the players gets no line.
            for (u32 h = 0, heroes = PartyCliGetHeroCount(m_party); h < heroes; ++h) {
                const PartyClient::Hero* hero = PartyCliGetHero(m_party, h);
                if (hero && hero->ownerId == player->playerId)
                    Add(MemberLine(TEXT_HERO, hero->agentId, procs.charAgentGetName(hero->agentId)));
            }
        }
        for (u32 i = 0, n = PartyCliGetHenchmanCount(m_party); i < n; ++i) {
            if (const PartyClient::Henchman* henchman = PartyCliGetHenchman(m_party, i))
                Add(MemberLine(TEXT_MEMBER, henchman->agentId, procs.charAgentGetName(henchman->agentId)));
        }
    }

    u32 m_party;
    u32 m_lines = 0;
    std::u16string m_text;
};

// The row holds just the party id and whether a tooltip is set; names and counts are read from the
// party client when needed. A click or a matching target does not highlight the row directly: it
// sends a request to the roster, and the highlight changes when PT_MEMBER_MSG_SELECTION comes
// back.
class PtPartyEntry final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) { PtPartyEntryOnCreate(createParam); }

    void PtPartyEntryOnCreate(uintptr_t createParam) {
        // The create parameter is the party id itself, and zero is not accepted.
        ASSERTMSG(createParam, "msg.createParam");
        m_party = (u32)createParam;
        // Pressed and hovered itself: the whole row is the invitation's button.
        FrameSetMouseFlags(m_frameId, PT_MOUSE_FLAGS, 0);
        const FrameId selection = FrameCreate(m_frameId, 0, CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        FrameSetZOrder(selection, -1);
        FrameCreate(m_frameId, NAME_STYLE, CHILD_NAME, GmAgentNameLabelProc, 0, u"NameProf");
        FrameCreate(m_frameId, COUNT_STYLE, CHILD_COUNT, CtlTextProc, 0, u"TxtCount");
        // The children must exist by now, as both calls send messages to them.
        PtPartyEntryUpdate();
        NameFirstPlayer();
        // The broadcast registered below reports later changes, so a target chosen before the row
        // existed has to be checked once here.
        if (const u32 target = GmProcs().avSelectGetTarget())
            PtPartyEntrySelectIfTarget(target);
        FrameRegisterBroadcast(m_frameId, UI_MSG_TARGET_CHANGED);
        PtSubscribeMemberMessages(m_frameId);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_MOUSE_DOWN:
                PtPartyEntryOnMouseDown(*reinterpret_cast<const FrameMouseMsg*>(wparam));
                return CTL_PASS;
            case FRAME_MSG_MOUSE_FOCUS:
                FrameSendMessage(Child(CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, wparam, 0);
                return CTL_PASS;
            case FRAME_MSG_RECT_CHANGED:
                // The side of the tooltip depends on where the row stands, so it is chosen again
                // whenever the row's rectangle changes.
                PtPartyEntryPlaceTooltip();
                return CTL_PASS;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        const u32 msg = hdr.msgId;
        if (msg == PT_MEMBER_MSG_SELECTION) {
            const auto& s = *reinterpret_cast<const PtSelection*>(wparam);
            // Type and id are both compared, because a party id alone does not tell an incoming
            // invitation from an outgoing one.
            if (s.id == m_party && s.memberType == MemberType())
                ShowSelected(s.valid != 0);
            return 0;
        }
        if (msg == UI_MSG_TARGET_CHANGED) {
            if (const uintptr_t* w = PtWords(msg, wparam, lparam, 1))
                PtPartyEntrySelectIfTarget((u32)w[0]);
            return 0;
        }
        if (!PtIsMemberMessage(msg))
            return CTL_PASS;
        const uintptr_t* w = PtWords(msg, wparam, lparam, 1);
        if (!w || w[0] != m_party)
            return 0;
        PtPartyEntryUpdate();
        // The player who left may have been the first, whose name the row bears. Other member
        // messages change the count at most.
        if (msg == UI_MSG_PARTY_PLAYER_REMOVED)
            NameFirstPlayer();
        return 0;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    u32 MemberType() const {
        return FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_INVITES_ONLY) ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT;
    }

    void NameFirstPlayer() {
        // Without a player at index 0 the label is left as it is.
        if (const PartyClient::Player* first = PartyCliGetPlayer(m_party, 0))
            FrameSendMessage(Child(CHILD_NAME), GM_AGENT_NAME_MSG_SET_PLAYER, first->playerId, 0);
    }

    // The count and tooltip appear with the second member and go with it.
    void PtPartyEntryUpdate() {
        const u32 size = PtGetPartySize(m_party);
        const FrameId count = Child(CHILD_COUNT);
        // The frame keeps the tooltip's placement in the same record: it is placed again after
        // the tooltip comes or goes.
        if (size < 2) {
            // The flag limits the work to the moment the size crosses two. A party that stays at
            // one member does not clear a tooltip it never had.
            if (m_tip) {
                FrameClearTooltip(m_frameId);
                m_tip = false;
                PtPartyEntryPlaceTooltip();
            }
            FrameShow(count, false);
            // The form is switched along with the count's visibility, so the row's arrangement
            // always matches the children it shows.
            FrameSetForm(m_frameId, u"PartyEntry-NoCount");
            return;
        }
        if (!m_tip) {
            // Carries the factory and the party id, so the tooltip can build its own text. While
            // it is set, PtMemberTip follows member changes itself, which is why growing from two
            // members to three refreshes the count below but does not set the tooltip again.
            const UiTipLiveParam param{PtMemberTip::PtPartyEntryTipCreate, m_party};
            FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipLiveProc, (uintptr_t)&param, sizeof param);
            m_tip = true;
            PtPartyEntryPlaceTooltip();
        }
        FrameSendMessage(count, CTLTEXT_MSG_SET_TEXT, (uintptr_t)TextEncode(TEXT_COUNT, TEXT_PARAM_NUM1, size, 0), 0);
        FrameShow(count, true);
        FrameSetForm(m_frameId, u"PartyEntry");
    }

    void ShowSelected(bool selected) {
        FrameSendMessage(Child(CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED, selected, 0);
        const u32 color = selected ? COLOR_SELECTED : COLOR_PLAIN;
        FrameSendMessage(Child(CHILD_NAME), GM_AGENT_NAME_MSG_SET_COLOR, color, 0);
        // The text control takes the colour by address, while the name label above takes it by
        // value.
        FrameSendMessage(Child(CHILD_COUNT), CTLTEXT_MSG_SET_COLOR, (uintptr_t)&color, 0);
    }

    void PtPartyEntrySelectIfTarget(u32 agent) {
        // No target and a target that is no player both end as player 0 and do nothing. A target
        // outside this party does not release the row either; selection moves when something else
        // is selected.
        const u32 player = agent ? GmProcs().avCharGetPlayerId(agent) : 0;
        if (player && PartyCliFindPlayer(m_party, player, nullptr))
            PtRequestSelection(m_frameId, MemberType(), 1, m_party);
    }

    void PtPartyEntryOnMouseDown(const FrameMouseMsg& mouse) {
        if (mouse.button != 0 || !mouse.over)
            return;
        // The click also selects the party's first player in the game, with the low bit of
        // doubleClick choosing between the two kinds. The request for the row follows even when
        // the party has no player to name.
        if (const PartyClient::Player* first = PartyCliGetPlayer(m_party, 0))
            FrameBroadcastWords(UI_MSG_GAME_SELECT_PLAYER,
                                {(mouse.doubleClick & 1) ? SELECT_DOUBLE_CLICK : SELECT_CLICK, first->playerId});
        PtRequestSelection(m_frameId, MemberType(), 1, m_party);
    }

    // The tooltip opens toward the screen's middle.
    void PtPartyEntryPlaceTooltip() {
        const FrameRect r = FrameGetRect(m_frameId);
        // Compares the row's centre with the screen's. On a root 1000 wide, a row from 700 to 900
        // has its centre at 800, beyond 500, and gets TIP_RIGHT; a row exactly in the middle gets
        // TIP_LEFT.
        const bool rightOfMiddle = (r.x0 + r.x1) / 2 > FrameGetRootSize().x / 2;
        const u32* placement = rightOfMiddle ? TIP_RIGHT : TIP_LEFT;
        FrameSetTooltipPlacement(m_frameId, placement[0], placement[1], {0, 0});
    }

    u32 m_party = 0;
    // True while a tooltip is set on the frame; it must change together with FrameSetTooltip and
    // FrameClearTooltip.
    bool m_tip = false;
};

}  // namespace

i32 PtPartyEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtPartyEntry>(hdr, wparam, lparam);
}
