// The game view's messages that open, close and feed the game's windows (storage, the
// auto-tournament, the hair-style and mercenary windows, the party battle guide and the party
// search, the upgrade window), and the notices of the party, the guild, the friends, the quests
// and the items: party labels over the players' characters, a hero's attribute points, the
// district the player is in, guild invitations, the icons of changed items, a bag's
// preference flag, the upgrade of an item, the score summary. The words come from the client
// modules and through them from the servers: a payload too short or naming what the client does
// not know is logged and dropped, the view unchanged. A window whose family is not in the program
// opens nothing (GmViewShowDialog says so once).
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// What the view hears here. The clock's and the gadget's words, two item notices and the
// party's notice reach their own windows; the view has no answer for them.
constexpr u32 SUBSCRIPTIONS[] = {
    UI_MSG_CHAR_VIEW_CREATED,     UI_MSG_SERVER_TEXT_PAIR,
    UI_MSG_HERO_ACTIVATE,         UI_MSG_AGENT_EVENT_0,
    UI_MSG_AGENT_EVENT_1,         UI_MSG_AGENT_EVENT_3,
    UI_MSG_AGENT_EVENT_4,         UI_MSG_AGENT_EVENT_5,
    UI_MSG_PLAYER_LINK_CHANGED,   UI_MSG_STAT_CHANGED,
    UI_MSG_FRIEND_CHANGED,        UI_MSG_CLOCK_STOPPED,
    UI_MSG_CLOCK_CHANGED,         UI_MSG_GADGET_TEXT,
    UI_MSG_DISTRICT_CHANGED,      UI_MSG_GUILD_INVITE_ADDED,
    UI_MSG_GUILD_MEMBER_CHANGED,  UI_MSG_ITEM_BAG_ADDED,
    UI_MSG_ITEM_REMOVED,          UI_MSG_ITEM_PICKUP_DONE,
    UI_MSG_ITEM_DESTROYED,        UI_MSG_ITEM_NOTICE_164,
    UI_MSG_ITEM_CHANGED,          UI_MSG_ITEM_FILES_READY,
    UI_MSG_ITEM_NOTICE_169,       UI_MSG_ITEM_NOTICE_168,
    UI_MSG_ITEM_NOTICE_16A,       UI_MSG_ITEM_NOTICE_16C,
    UI_MSG_PARTY_BATTLE_ENTERED,  UI_MSG_PARTY_RESULT,
    UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_PARTY_NOTICE,
    UI_MSG_PARTY_FLAG5,           UI_MSG_PARTY_MODE,
    UI_MSG_PARTY_SEARCH_ASKED_IN, UI_MSG_PARTY_BATTLE_RESULT,
    UI_MSG_CHALLENGE_ADDED,       UI_MSG_SERVER_TEXTS,
    UI_MSG_AUTO_TOURN_TOGGLE,     UI_MSG_STATUS_LINE_CHOICE,
    UI_MSG_HAIR_STYLE_OPEN,       UI_MSG_GAME_VIEW_19F,
    UI_MSG_ITEM_UPGRADE,          UI_MSG_PARTY_BATTLE_SHOW,
    UI_MSG_PARTY_SEARCH_TOGGLE,
};

// The floating dialogs these messages open.
constexpr u32 DLG_AUTO_TOURN = 9, DLG_DECK_BUILDER = 10, DLG_HAIR_STYLE = 15, DLG_INV_ACCOUNT = 18,
              DLG_INV_UPGRADE = 22, DLG_MAP_WINDOW = 23, DLG_MERCENARY_ROSTER = 24, DLG_PARTY_BATTLE = 27,
              DLG_PARTY_SEARCH = 29;
// The view's own children.
constexpr u32 CODE_PARTY_ERROR = 6, CODE_REDIRECT = 90, CODE_SCORE_SUMMARY = 100;
constexpr u32 STYLE_SCORE_SUMMARY = 0x100, STYLE_PARTY_LABEL = 0x100;
constexpr i32 Z_REDIRECT = 2, Z_SCORE_SUMMARY = 3, Z_AGENT_TEXT = -7;
constexpr u32 MSG_REFRESH = 70;
constexpr f32 MAX_LABEL_HOLD = 3600;
// The party labels over the agents: their code range and colours.
constexpr u32 AGENT_RANGE = 0x1000000, RANGE_PARTY_LABEL = 0x4000000;
// The agents that may carry one when the view is made: the players' characters.
constexpr u32 QUERY_PARTY_LABELS = 0x2000100, QUERY_PARTY_LABELS_OBSERVER = 0x100;
constexpr u32 MAP_OUTPOST = 0;
constexpr u32 MAP_KIND_NO_LABELS = 1, REGION_NO_LABELS_A = 19, REGION_NO_LABELS_B = 13,
              TYPE_NO_LABELS = 0x80010;
constexpr u32 MAP_TYPE_40000 = 0x40000, MAP_TYPE_PARTY_TOGGLE = 0x80000;
// A character reaching level 2 meets the deck builder, but in the tutorial map and the maps
// without it.
constexpr u32 STAT_LEVEL = 9, LEVEL_DECK_BUILDER = 2, MAP_NO_DECK_BUILDER = 212;
// Items the player picks up first: the inventory shows them, unless they are such as go
// elsewhere.
constexpr u32 PREF_FLAG_FIRST_PICKUP = 48, MAP_KIND_PICKUP = 1, ITEM_KIND_SKIP_A = 6, ITEM_KIND_SKIP_B = 20;
constexpr u32 DLG_INVENTORY_OPEN_BAG = 72;
constexpr u32 PREF_WINDOW_PARTY_SEARCH = 73, PREF_FLAG_PARTY_SHOWN = 36;
constexpr u32 PARTY_NO_NOTICE = 8, PARTY_ERROR_LONG = 81;
// Texts.
constexpr u32 TEXT_HERO_LINE = 1643, TEXT_HERO_POINTS = 56362, TEXT_HERO_16 = 82876,
              TEXT_HERO_16_LINE = 82779;
constexpr u32 HERO_POINTS_ABOVE = 9, HERO_16 = 16, KEY_ACTION_ATTRIBUTES = 143;
constexpr u32 TEXT_INVITE_0 = 32919, TEXT_INVITE_1 = 1844, TEXT_INVITE_MORE = 32920;
constexpr u32 TEXT_QUEST_ADDED = 1735, TEXT_SEARCHED_PARTY = 57793;
constexpr u32 CHANNEL_NOTICE = 13;
constexpr u32 PERSON_FRIEND = 1;

GmWorld& World() {
    return GmWorldGet();
}

// A literal name as a coded text's parameter.
std::u16string Literal(u32 textId, const char16_t* a, const char16_t* b) {
    return TextEncode(textId, TEXT_PARAM_LITERAL1, a ? a : u"", TEXT_PARAM_LITERAL1 + 1, b ? b : u"", 0u);
}

// The name of the first key bound to a key action (empty without one).
std::u16string KeyName(u32 action) {
    u32 index = 0, osKey = 0;
    return FrameEnumOsKeys(action, &index, &osKey) ? std::u16string(ConstKeyGetName(osKey))
                                                   : std::u16string();
}

// A hero that came to the character: a warning of its unspent attribute points (more than 9 and
// more than half of them all) and, for the hero of kind 16 in a map of type bit 0x40000, its
// line; each as the hero's line in the chat log.
void OnHeroActivated(const CharCliHeroActive& hero) {
    GmWorld& w = World();
    const char16_t* name = w.AgentName(hero.agent);
    if (!name)
        return;
    auto post = [&](const std::u16string& warning) {
        w.PostChatText(CHANNEL_NOTICE, TextEncode(TEXT_HERO_LINE, TEXT_PARAM_SEGMENT1, name,
                                                  TEXT_PARAM_SEGMENT1 + 1, warning.c_str(), 0u));
    };
    const i32 unspent = GmProcs().charAttribPointsAvail(hero.agent);
    const u32 total = GmProcs().charAttribPointsTotal(hero.agent);
    if (unspent > (i32)HERO_POINTS_ABOVE && (u32)unspent * 2 > total) {
        const std::u16string key = KeyName(KEY_ACTION_ATTRIBUTES);
        post(TextEncode(TEXT_HERO_POINTS, TEXT_PARAM_NUM1, (u32)unspent, TEXT_PARAM_LITERAL1, key.c_str(),
                        0u));
    }
    if (hero.hero == HERO_16 && (w.MapType() & MAP_TYPE_40000)) {
        const std::u16string line(TextEncodeId(TEXT_HERO_16_LINE));
        post(TextEncode(TEXT_HERO_16, TEXT_PARAM_SEGMENT1, line.c_str(), 0u));
    }
}

// A guild's invitation, in the chat log by its kind: {sender, guild, tag}.
void OnGuildInvite(const GuildClient::Invite& invite) {
    std::u16string line;
    if (invite.kind == 0)
        line = Literal(TEXT_INVITE_0, invite.senderName, invite.guildName);
    else if (invite.kind == 1)
        line = Literal(TEXT_INVITE_1, invite.senderName, invite.guildName);
    else
        line = TextEncode(TEXT_INVITE_MORE, TEXT_PARAM_LITERAL1, invite.senderName, TEXT_PARAM_LITERAL1 + 1,
                          invite.guildName, TEXT_PARAM_NUM1, invite.kind - 2, 0u);
    World().PostChatText(CHANNEL_NOTICE, line.c_str());
}

// A guild member's state changed, {member, time before, online state before}: when the member
// is the own character, it is added to the person notices as it comes online and removed as it
// goes.
void OnGuildMember(const uintptr_t* w, uintptr_t count) {
    const auto* name = reinterpret_cast<const char16_t*>(w[0]);
    const char16_t* own = World().PlayerName(World().AgentPlayer(World().ControlledAgent()));
    if (!name || !*name || !own || StrCmpI(name, own) != 0)
        return;
    const bool wasOnline = count > 2 && w[2];
    GmProcs().personNoteGuildMember(wasOnline ? 1 : 0, name, own);
}

// The first item the player picks up opens the inventory, once, in a map of the picking kind.
void OnPickupDone(FrameId view, u32 item) {
    if (!PrefGetFlag(PREF_FLAG_FIRST_PICKUP))
        return;
    if (GmViewMapConstKind() == MAP_KIND_PICKUP) {
        const ItemData* data = ItemCliGetData(item);
        const u32 kind = data ? data->type : 0;
        if (kind == ITEM_KIND_SKIP_A || kind == ITEM_KIND_SKIP_B)
            return;
        if (const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, 0))
            FrameSendMessage(inventory, DLG_INVENTORY_OPEN_BAG, 0, 0);
    }
    PrefSetFlag(PREF_FLAG_FIRST_PICKUP, 0);
}

// The party panel shown or hidden in the outposts that let the party's mode hide it; leaving
// that mode brings the battle guide back.
void OnPartyMode(FrameId view, u32 value) {
    GmViewState& s = GmViewStateGet();
    if (World().MapKind() == MAP_OUTPOST && (World().MapType() & MAP_TYPE_PARTY_TOGGLE)) {
        s.partyHidden = value != 0;
        if (const FrameId panel = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
            FrameShow(panel, !s.partyHidden);
    }
    if (!value && GmProcs().partyIsFlag6() && !FrameGetChild(view, CODE_PARTY_ERROR) &&
        GmProcs().partyIsFlag7())
        GmViewShowDialog(view, DLG_PARTY_BATTLE, true, 0);
}

void OnScoreSummary(FrameId view, uintptr_t record) {
    if (const FrameId summary = FrameGetChild(view, CODE_SCORE_SUMMARY)) {
        FrameSendMessage(summary, MSG_REFRESH, record, 0);
        return;
    }
    if (const FrameProc proc = GmProcs().scoreSummaryProc) {
        const FrameId summary =
            FrameCreate(view, STYLE_SCORE_SUMMARY, CODE_SCORE_SUMMARY, proc, record, nullptr);
        FrameSetZOrder(summary, Z_SCORE_SUMMARY);
    }
}

void OnRedirect(FrameId view) {
    GmViewDestroyChildren(view, CODE_REDIRECT);
    const FrameId tip = FrameCreate(view, 0, CODE_REDIRECT, UiCtlTipProc, 0, u"DlgRedirect");
    FrameSetZOrder(tip, Z_REDIRECT);
    FrameSetForm(view, u"GmView-Popup");
}

}  // namespace

void GmViewCreatePartyLabel(FrameId view, u32 player) {
    GmWorld& w = World();
    if (w.MapKind() != MAP_OUTPOST || GmViewMapConstKind() == MAP_KIND_NO_LABELS ||
        w.MapRegion() == REGION_NO_LABELS_A || w.MapRegion() == REGION_NO_LABELS_B ||
        (w.MapType() & TYPE_NO_LABELS))
        return;
    const u32 agent = w.PlayerAgent(player);
    if (agent >= AGENT_RANGE) {
        LogMsg(2, "Game view: player %u's character %u is past the agents' range; no party label", player,
               agent);
        return;
    }
    GmViewDestroyChildren(view, RANGE_PARTY_LABEL + agent);
    u32 first = 0, count = 0;
    const FrameProc proc = GmProcs().agentPartyLabelProc;
    if (!proc || !agent || !w.AgentValid(agent) || !GmProcs().charPlayerGetGroup(player, &first, &count) ||
        first != player || player == GmProcs().missionGetPlayerId())
        return;
    const AtPartyCreate record{player, count, count == 1 ? AT_PARTY_COLOR_ONE : AT_PARTY_COLOR_MANY};
    const FrameId label =
        FrameCreate(view, STYLE_PARTY_LABEL, RANGE_PARTY_LABEL + agent, proc, (uintptr_t)&record, nullptr);
    FrameSetZOrder(label, Z_AGENT_TEXT);
}

void GmViewCreatePartyLabels(FrameId view) {
    TArray<u32> agents;
    World().QueryAgents(GmViewStateGet().observer ? QUERY_PARTY_LABELS_OBSERVER : QUERY_PARTY_LABELS, &agents);
    for (u32 i = 0; i < agents.Count(); ++i)
        if (World().AgentValid(agents[i]))
            if (const u32 player = World().AgentPlayer(agents[i]))
                GmViewCreatePartyLabel(view, player);
}

void GmViewSubscribeWindows(FrameId view) {
    for (u32 msg : SUBSCRIPTIONS)
        FrameRegisterBroadcast(view, msg);
    // Observers hear of the party they watch, players of their own (GmViewMsg.cpp).
    if (GmViewStateGet().observer)
        FrameRegisterBroadcast(view, UI_MSG_PARTY_FLAG8);
}

bool GmViewOnWindowsMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    GmViewState& s = GmViewStateGet();
    const GmUiProcs& procs = GmProcs();
    const uintptr_t* w = nullptr;
    switch (msg) {
        case UI_MSG_CHAR_VIEW_CREATED:
            if (const u32 player = World().AgentPlayer((u32)wparam))
                GmViewCreatePartyLabel(view, player);
            return true;
        case UI_MSG_PLAYER_LINK_CHANGED:
            GmViewCreatePartyLabel(view, (u32)wparam);
            return true;
        // {text, second text, the second in style 8, hold seconds (a float's bits), colour}
        case UI_MSG_SERVER_TEXT_PAIR:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && w[0]) {
                uintptr_t r[5] = {};
                for (u32 i = 0; i < 5 && i < lparam; ++i)
                    r[i] = w[i];
                // A hold the label cannot count (none, not a number, past an hour) is the label's own.
                f32 hold = FrameWordFloat(r[3]);
                if (!(hold > 0 && hold <= MAX_LABEL_HOLD))
                    hold = 0;
                GmLabelShow(view, 0,
                            {reinterpret_cast<const char16_t*>(r[0]), reinterpret_cast<const char16_t*>(r[1]), r[2] != 0,
                             hold, (u32)r[4]});
            }
            return true;
        case UI_MSG_HERO_ACTIVATE:
            if (wparam)
                OnHeroActivated(*reinterpret_cast<const CharCliHeroActive*>(wparam));
            return true;
        // The account's storage, opened anew with each report; the auto-tournament window.
        case UI_MSG_AGENT_EVENT_0:
            GmViewShowDialog(view, DLG_INV_ACCOUNT, true, wparam);
            return true;
        case UI_MSG_AGENT_EVENT_1:
            GmViewShowDialog(view, DLG_AUTO_TOURN, true, wparam);
            return true;
        case UI_MSG_AGENT_EVENT_3:
        case UI_MSG_HAIR_STYLE_OPEN:
            GmViewShowDialog(view, DLG_HAIR_STYLE, true, 0);
            return true;
        case UI_MSG_AGENT_EVENT_4:
            GmViewShowDialog(view, DLG_MERCENARY_ROSTER, true, 0);
            return true;
        case UI_MSG_AGENT_EVENT_5:
            FrameBroadcast(UI_MSG_SHOW_OFFER, 1, 0);
            return true;
        case UI_MSG_AUTO_TOURN_TOGGLE:
            GmViewToggleDialog(view, DLG_AUTO_TOURN, 0);
            return true;
        case UI_MSG_STATUS_LINE_CHOICE:
            if (const FrameId window = GmViewShowDialog(view, DLG_AUTO_TOURN, true, 0))
                FrameSendMessage(window, MSG_REFRESH, wparam, lparam);
            return true;
        case UI_MSG_STAT_CHANGED:
            if ((u32)wparam == STAT_LEVEL && !(World().MapType() & MAP_TYPE_40000) &&
                World().MapId() != MAP_NO_DECK_BUILDER && procs.charGetStat(STAT_LEVEL) == LEVEL_DECK_BUILDER)
                GmViewShowDialog(view, DLG_DECK_BUILDER, true, 0);
            return true;
        // {the friend's record, its category and status before}
        case UI_MSG_FRIEND_CHANGED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && w[0]) {
                const auto& f = *reinterpret_cast<const FriendRecord*>(w[0]);
                if (f.friendName[0] && f.characterName[0])
                    procs.personNoteFriend(PERSON_FRIEND, f.friendName, f.characterName);
            }
            return true;
        case UI_MSG_GUILD_MEMBER_CHANGED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)))
                OnGuildMember(w, lparam);
            return true;
        case UI_MSG_GUILD_INVITE_ADDED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && w[0])
                OnGuildInvite(*reinterpret_cast<const GuildClient::Invite*>(w[0]));
            return true;
        case UI_MSG_DISTRICT_CHANGED:
            if (const FrameId selector = FrameGetChild(view, GM_VIEW_CONTROL_DISTRICT)) {
                UiDistrictId district{};
                procs.missionGetDistrict(&district);
                district.instance = (u32)wparam;
                FrameSendMessage(selector, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&district, 0);
            }
            return true;
        // A basic bag placed in its slot switches that slot's bag preference on.
        case UI_MSG_ITEM_BAG_ADDED:
            if ((w = GmViewWords(msg, wparam, lparam, 2)))
                if (const u32 flag = VnBagGetPrefFlag((u32)w[1]); flag < PREF_FLAGS)
                    PrefSetFlag(flag, 1);
            return true;
        // An item gone or changed: its cached icon goes (a changed one is drawn again).
        case UI_MSG_ITEM_REMOVED:
            if ((w = GmViewWords(msg, wparam, lparam, 2)))
                UiIconDropItem((u32)w[1]);
            return true;
        case UI_MSG_ITEM_DESTROYED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)))
                UiIconDropItem((u32)w[0]);
            return true;
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_FILES_READY:
            if ((w = GmViewWords(msg, wparam, lparam, 1)))
                UiIconForgetItem((u32)w[0]);
            return true;
        case UI_MSG_ITEM_PICKUP_DONE:
            OnPickupDone(view, (u32)wparam);
            return true;
        // The upgrade of an item: {0, kind, target item, component}; the server names the slot,
        // then opens and closes the upgrade window.
        case UI_MSG_ITEM_UPGRADE:
            if ((w = GmViewWords(msg, wparam, lparam, 4))) {
                s.itemUpgrade[0] = (u32)w[3], s.itemUpgrade[1] = (u32)w[2], s.itemUpgrade[2] = (u32)w[1];
                s.itemUpgrade[3] = 0;
                procs.itemUpgradePrepare((u32)w[1], (u32)w[3]);
            }
            return true;
        case UI_MSG_ITEM_NOTICE_169:
            if ((w = GmViewWords(msg, wparam, lparam, 1))) {
                s.itemUpgrade[3] = (u32)w[0];
                if (s.itemUpgrade[1])
                    procs.itemUpgradeApply(s.itemUpgrade[1]);
            }
            return true;
        case UI_MSG_ITEM_NOTICE_168: {
            const uintptr_t record[4] = {s.itemUpgrade[0], s.itemUpgrade[1], s.itemUpgrade[2],
                                         s.itemUpgrade[3]};
            GmViewShowDialog(view, DLG_INV_UPGRADE, true, (uintptr_t)record);
            return true;
        }
        case UI_MSG_ITEM_NOTICE_16A:
            GmViewShowDialog(view, DLG_INV_UPGRADE, false, 0);
            return true;
        // The party's battle guide and search.
        case UI_MSG_PARTY_BATTLE_ENTERED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && !w[0] && procs.partyIsFlag7())
                GmViewShowDialog(view, DLG_PARTY_BATTLE, false, 0);
            return true;
        case UI_MSG_PARTY_BATTLE_SHOW:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && procs.partyIsFlag7())
                GmViewShowDialog(view, DLG_PARTY_BATTLE, w[0] != 0, 0);
            return true;
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            if ((w = GmViewWords(msg, wparam, lparam, 1)) && w[0]) {
                PrefSetWindowVisible(PREF_WINDOW_PARTY_SEARCH, false);
                GmViewShowDialog(view, DLG_PARTY_SEARCH, false, 0);
            }
            return true;
        case UI_MSG_PARTY_SEARCH_TOGGLE:
            GmViewToggleDialog(view, DLG_PARTY_SEARCH, 0);
            return true;
        case UI_MSG_PARTY_MODE:
            if ((w = GmViewWords(msg, wparam, lparam, 1)))
                OnPartyMode(view, (u32)w[0]);
            return true;
        case UI_MSG_PARTY_FLAG8:
            GmViewShowPartyPanel(view, false);
            GmViewShowPartyPanel(view, true);
            s.partyHidden = !PrefGetFlag(PREF_FLAG_PARTY_SHOWN);
            if (const FrameId panel = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
                FrameShow(panel, !s.partyHidden);
            GmViewShowDialog(view, DLG_MAP_WINDOW, true, 0);
            return true;
        case UI_MSG_PARTY_FLAG5:
            OnRedirect(view);
            return true;
        case UI_MSG_PARTY_SEARCH_ASKED_IN:
            if ((w = GmViewWords(msg, wparam, lparam, 1))) {
                const char16_t* name = procs.partySearchGetName((u32)w[0]);
                if (!name) {
                    LogMsg(2, "Game view: searched party %u is not known; not posted", (u32)w[0]);
                    return true;
                }
                World().PostChatText(CHANNEL_NOTICE,
                                     TextEncode(TEXT_SEARCHED_PARTY, TEXT_PARAM_LITERAL1, name, 0u));
            }
            return true;
        // {code, notice (8: none), text}: an error box while the battle guide is up.
        case UI_MSG_PARTY_BATTLE_RESULT:
            if ((w = GmViewWords(msg, wparam, lparam, 3)) && w[1] == PARTY_NO_NOTICE && w[2] &&
                procs.partyIsFlag7()) {
                GmViewDestroyChildren(view, CODE_PARTY_ERROR);
                UiDialogCreateError(view, CODE_PARTY_ERROR, reinterpret_cast<const char16_t*>(w[2]),
                                    w[0] == PARTY_ERROR_LONG, false);
            }
            return true;
        // The party client has put its result in the chat log itself: a second line would
        // say it twice.
        case UI_MSG_PARTY_RESULT:
            return true;
        // {quest, ...}: a quest added, as a notice.
        case UI_MSG_CHALLENGE_ADDED:
            if ((w = GmViewWords(msg, wparam, lparam, 1)))
                if (const char16_t* name = procs.charQuestGetName((u32)w[0])) {
                    const std::u16string notice = TextEncode(TEXT_QUEST_ADDED, TEXT_PARAM_SEGMENT1, name, 0u);
                    FrameBroadcastWords(UI_MSG_MISSION_EVENT_TEXT_ALT, {(uintptr_t)notice.c_str()});
                }
            return true;
        case UI_MSG_SERVER_TEXTS:
            OnScoreSummary(view, wparam);
            return true;
        case UI_MSG_CLOCK_STOPPED:
        case UI_MSG_CLOCK_CHANGED:
        case UI_MSG_GADGET_TEXT:
        case UI_MSG_ITEM_NOTICE_164:
        case UI_MSG_ITEM_NOTICE_16C:
        case UI_MSG_PARTY_NOTICE:
        case UI_MSG_GAME_VIEW_19F:
            return true;
        default:
            return false;
    }
}
