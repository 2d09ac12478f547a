// The game view under whatever the client modules pass on from the server and the player: its
// UI messages with their words (agent ids about the agent texts' limit of 0x1000000, features,
// behaviours, preferences and salvage values past their tables, shakes that are not numbers),
// key actions with any modifiers, mouse buttons, double clicks and moves, drags over the view
// and drops of every kind, its children's notifications by control code (the floating dialogs,
// the start menu's bar and icons, the yes/no boxes, the split windows and any code besides),
// the start-menu icons' placements as the account's stored preferences hold them (any flags,
// the offsets the store can hold), the agents' world changing under it (agents gone,
// positions that are not numbers, the map kind, observing) and frames, timers and layouts
// between. The view is made again now and then, as a player or an observer. Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out. Words a
// message or a notification carries as pointers (its coded texts, the shake's point, the hero
// record, the queries' answers, the party client's player record, the bar's {item, point} and
// the split windows' {item, count})
// point at records of the fuzzer's own: the modules' contract, not the server's.
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GmRecordingFrame.h"

namespace {

constexpr u32 AGENTS = 4, MAX_OPS = 400, WORDS = 8;
bool s_partyFlag7 = false;
u32 s_gold = 0;

// How a message brings its data: a value in wparam, words (wparam the words, lparam their
// count), or a record of its own.
enum Form : u8 { VALUE, WORDS_FORM, HERO, CUSTOMIZE, SUPPRESSING, PARTY_PLAYER, FRIEND, GUILD_INVITE };
struct MsgForm {
    u32 msg;
    Form form;
    u32 textSlots;   // words that are coded texts (bits)
    u32 pointSlots;  // words that point at a point's floats (bits)
};
const MsgForm MESSAGES[] = {
    {UI_MSG_ACCOUNT_FEATURE, WORDS_FORM, 0, 0},
    {UI_MSG_HERO_AI_MODE, HERO, 0, 0},
    {UI_MSG_CHAR_VIEW_DESTROYED, VALUE, 0, 0},
    {UI_MSG_WHISPER_TO, WORDS_FORM, 0x1, 0},
    {UI_MSG_CHAR_STOPPED, VALUE, 0, 0},
    {UI_MSG_PLAYER_FLAGS, VALUE, 0, 0},
    {UI_MSG_AGENT_NAMED_TEXT, WORDS_FORM, 0x6, 0},
    {UI_MSG_AGENT_FLOAT_TEXT, WORDS_FORM, 0x4, 0},
    {UI_MSG_AGENT_FLOAT_TEXT_GONE, VALUE, 0, 0},
    {UI_MSG_AGENT_FLOAT_NUMBER, WORDS_FORM, 0, 0},
    {UI_MSG_AGENT_FLOAT_NUMBER_GONE, VALUE, 0, 0},
    {UI_MSG_AGENT_FLOAT_EFFECT, WORDS_FORM, 0, 0},
    {UI_MSG_AGENT_FLOAT_EFFECT_GONE, VALUE, 0, 0},
    {UI_MSG_AGENT_TEXT, WORDS_FORM, 0x2, 0},
    {UI_MSG_AGENT_SPEECH_GONE, VALUE, 0, 0},
    {UI_MSG_TARGET_CHANGED, WORDS_FORM, 0, 0},
    {UI_MSG_CHAR_CONTROLLED, VALUE, 0, 0},
    {UI_MSG_FOCUS_AGENT_CHANGED, VALUE, 0, 0},
    {UI_MSG_AGENT_INIT_REPORTING, WORDS_FORM, 0, 0},
    {UI_MSG_CAMERA_SHAKE_ALL, WORDS_FORM, 0, 0},
    {UI_MSG_CAMERA_SHAKE_SMOOTH, WORDS_FORM, 0, 0},
    {UI_MSG_CAMERA_SHAKE, WORDS_FORM, 0, 0},
    {UI_MSG_CAMERA_SHAKE_AT, WORDS_FORM, 0, 0x4},
    {UI_MSG_CHAT_TEXT, WORDS_FORM, 0x2, 0},
    {UI_MSG_CHAT_AGENT_TEXT, WORDS_FORM, 0x2, 0},
    {UI_MSG_CHAT_PLAYER_TEXT, WORDS_FORM, 0x2, 0},
    {UI_MSG_MISSION_EVENT_TEXT_ALT, VALUE, 0, 0},
    {UI_MSG_GAME_SELECT, WORDS_FORM, 0, 0},
    {UI_MSG_GAME_SELECT_PLAYER, WORDS_FORM, 0, 0},
    {UI_MSG_HINT, WORDS_FORM, 0x2, 0},
    {UI_MSG_HINT_CLEAR, VALUE, 0, 0},
    {UI_MSG_PREF_FLAG_CHANGED, WORDS_FORM, 0, 0},
    {UI_MSG_PREF_WINDOW_CHANGED, WORDS_FORM, 0, 0},
    {UI_MSG_TRADE_START, WORDS_FORM, 0, 0},
    {UI_MSG_QUERY_CUSTOMIZE, CUSTOMIZE, 0, 0},
    {UI_MSG_HOVER_AGENT, VALUE, 0, 0},
    {UI_MSG_QUERY_SUPPRESSING_ACTIONS, SUPPRESSING, 0, 0},
    {UI_MSG_TRADE_REQUEST, VALUE, 0, 0},
    {UI_MSG_ITEM_NOTICE_162, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_NOTICE_163, VALUE, 0, 0},
    {UI_MSG_ITEM_NOTICE_165, VALUE, 0, 0},
    {UI_MSG_ITEM_NOTICE_166, VALUE, 0, 0},
    {UI_MSG_ITEM_TOOL_TARGET, WORDS_FORM, 0, 0},
    {UI_MSG_EXAMINE_TARGET, VALUE, 0, 0},
    {UI_MSG_TOGGLE_EXAMINE, VALUE, 0, 0},
    {UI_MSG_DIALOG_PLACED, VALUE, 0, 0},
    {UI_MSG_PARTY_PLAYER_ADDED, PARTY_PLAYER, 0, 0},
    {0x10000023, WORDS_FORM, 0, 0},
    {UI_MSG_CHAR_SKILL_STRUCK, WORDS_FORM, 0, 0},
    {UI_MSG_AGENT_VALUE_EVENT, WORDS_FORM, 0, 0},
    {UI_MSG_CHAR_SKILL_ENDED, WORDS_FORM, 0, 0},
    {UI_MSG_CHAR_SKILL_ACTIVATED, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_HERO_REMOVED, WORDS_FORM, 0, 0},
    {UI_MSG_HERO_COMMANDER_OPEN, WORDS_FORM, 0, 0},
    {UI_MSG_HERO_COMMANDER_CLOSE, WORDS_FORM, 0, 0},
    {UI_MSG_PET_COMMANDER_OPEN, WORDS_FORM, 0, 0},
    {UI_MSG_PET_COMMANDER_CLOSE, WORDS_FORM, 0, 0},
    {UI_MSG_HERO_COMMANDER_TOGGLE, WORDS_FORM, 0, 0},
    {UI_MSG_PET_COMMANDER_TOGGLE, WORDS_FORM, 0, 0},
    {UI_MSG_DECK_BUILDER_OPEN, VALUE, 0, 0},
    {UI_MSG_DYE_OPEN, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_EQUIP, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_MOVE, WORDS_FORM, 0, 0},
    {UI_MSG_ACCOUNT_TIMER_REMOVED, WORDS_FORM, 0, 0},
    {UI_MSG_ACCOUNT_TIMER_HEAD, WORDS_FORM, 0, 0},
    {UI_MSG_ACCOUNT_TIMER_WARNING, WORDS_FORM, 0, 0},
    {UI_MSG_SERVER_FRACTION, WORDS_FORM, 0, 0},
    {UI_MSG_BUFF_TARGET_REMOVE, VALUE, 0, 0},
    {UI_MSG_GUILD_JOINED, VALUE, 0, 0},
    {UI_MSG_GUILD_CLEARED, VALUE, 0, 0},
    {UI_MSG_OPEN_HELP, VALUE, 0, 0},
    {UI_MSG_CHAR_DEATH_DONE, VALUE, 0, 0},
    {UI_MSG_CHAR_RESURRECTED, VALUE, 0, 0},
    // The game's windows and the party's, guild's, friends', quests' and items' notices.
    {UI_MSG_CHAR_VIEW_CREATED, VALUE, 0, 0},
    {UI_MSG_PLAYER_LINK_CHANGED, VALUE, 0, 0},
    {UI_MSG_SERVER_TEXT_PAIR, WORDS_FORM, 0x3, 0},
    {UI_MSG_ATTRIB_REMOVED, WORDS_FORM, 0, 0},
    {UI_MSG_HERO_ACTIVATE, HERO, 0, 0},
    {UI_MSG_AGENT_EVENT_0, VALUE, 0, 0},
    {UI_MSG_AGENT_EVENT_1, VALUE, 0, 0},
    {UI_MSG_AGENT_EVENT_3, VALUE, 0, 0},
    {UI_MSG_AGENT_EVENT_4, VALUE, 0, 0},
    {UI_MSG_AGENT_EVENT_5, VALUE, 0, 0},
    {UI_MSG_STAT_CHANGED, VALUE, 0, 0},
    {UI_MSG_FRIEND_CHANGED, FRIEND, 0, 0},
    {UI_MSG_CLOCK_STOPPED, VALUE, 0, 0},
    {UI_MSG_CLOCK_CHANGED, WORDS_FORM, 0x4, 0},
    {UI_MSG_GADGET_TEXT, WORDS_FORM, 0x2, 0},
    {UI_MSG_DISTRICT_CHANGED, VALUE, 0, 0},
    {UI_MSG_GUILD_INVITE_ADDED, GUILD_INVITE, 0, 0},
    {UI_MSG_GUILD_MEMBER_CHANGED, WORDS_FORM, 0x1, 0},
    {UI_MSG_ITEM_BAG_ADDED, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_REMOVED, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_PICKUP_DONE, VALUE, 0, 0},
    {UI_MSG_ITEM_DESTROYED, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_NOTICE_164, VALUE, 0, 0},
    {UI_MSG_ITEM_CHANGED, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_FILES_READY, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_UPGRADE, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_NOTICE_169, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_NOTICE_168, WORDS_FORM, 0, 0},
    {UI_MSG_ITEM_NOTICE_16A, VALUE, 0, 0},
    {UI_MSG_ITEM_NOTICE_16C, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_BATTLE_ENTERED, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_RESULT, WORDS_FORM, 0x2, 0},
    {UI_MSG_PARTY_MEMBERSHIP_LOCK, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_NOTICE, WORDS_FORM, 0x1, 0},
    {UI_MSG_PARTY_FLAG5, VALUE, 0, 0},
    {UI_MSG_PARTY_MODE, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_SEARCH_ASKED_IN, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_BATTLE_RESULT, WORDS_FORM, 0x4, 0},
    {UI_MSG_PARTY_FLAG8, VALUE, 0, 0},
    {UI_MSG_CHALLENGE_ADDED, WORDS_FORM, 0, 0},
    {UI_MSG_SERVER_TEXTS, WORDS_FORM, 0xA, 0},
    {UI_MSG_AUTO_TOURN_TOGGLE, VALUE, 0, 0},
    {UI_MSG_STATUS_LINE_CHOICE, WORDS_FORM, 0, 0},
    {UI_MSG_HAIR_STYLE_OPEN, VALUE, 0, 0},
    {UI_MSG_GAME_VIEW_19F, VALUE, 0, 0},
    {UI_MSG_PARTY_BATTLE_SHOW, WORDS_FORM, 0, 0},
    {UI_MSG_PARTY_SEARCH_TOGGLE, VALUE, 0, 0},
};

// A word: small ids (the agents, slots and kinds), ids about the agent texts' limit, values
// about the ends of the account features' table, any bits, or a float's bits.
uintptr_t Word(FuzzReader& r) {
    switch (r.Get<uint8_t>() % 5) {
        case 0:
            return r.Get<uint8_t>() % 8;
        case 1:
            return 0xFFFFFC + r.Get<uint8_t>() % 8;
        case 2:
            return r.Get<uint32_t>();
        case 3:
            return 128 + r.Get<uint8_t>() % 8;
        default: {
            const float f = r.Float() * 1000;
            u32 bits;
            memcpy(&bits, &f, 4);
            return bits;
        }
    }
}

// Child codes whose notifications the view answers; the operation also draws codes from the
// whole range of the view's children.
const u32 NOTIFYING_CODES[] = {
    GM_VIEW_CONTROL_DIALOG_FIRST + 17,  // the inventory
    GM_VIEW_CONTROL_DIALOG_FIRST + 23,  // the world map window
    GM_VIEW_CONTROL_DIALOG_FIRST + 42,  // the party panel's dialog
    GM_VIEW_CONTROL_DIALOG_FIRST + 53,  // the trade window
    6, GM_VIEW_CONTROL_LEVEL_PROGRESS, 80, 81, 82, 83, 87, GM_VIEW_CONTROL_PARTY_MAIN, 91,
    GM_VIEW_CONTROL_NOTIFY_TEXT, 98, 99, 105, 106, 107, GM_VIEW_CONTROL_START_MENU_BAR, GM_VIEW_CONTROL_BTN_TRADE,
    133, 134,
};

// Whether a child of this code hands the view a record rather than a value (the bar's
// {item, point}, the split windows' {item, count}, a moved icon's point, the inventory's
// question about the aggregate window): their own frames' contract.
bool NotifiesRecord(u32 code) {
    return code == GM_VIEW_CONTROL_START_MENU_BAR || code == 106 || code == 107 ||
           code == GM_VIEW_CONTROL_DIALOG_FIRST + 17 ||
           (code >= GM_VIEW_CONTROL_START_MENU_ICON_FIRST && code < GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEMS);
}

// Whether the view makes the child of this code itself (its state, such as a yes/no box's item
// or the full-screen map's phase, is the view's own).
bool ViewMakes(u32 code) {
    return (code >= GM_VIEW_CONTROL_DIALOG_FIRST && code < GM_VIEW_CONTROL_DIALOG_FIRST + GM_DIALOGS) ||
           (code >= GM_VIEW_CONTROL_START_MENU_ICON_FIRST && code < GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEMS) ||
           code == 4 || code == 87 || code == 91 || code == 98 || code == 99 || code == 105 || code == 106 ||
           code == 107 || code == 133 || code == 134;
}

// Every start-menu item unplaced, as a new account's preferences hold them, so that one input
// does not inherit another's.
void UnplaceStartMenuIcons() {
    const PrefWindow unplaced{3, 0, 0, 0, 0};
    for (u32 item = 0; item < START_MENU_ITEMS; ++item)
        PrefSetWindow(StartMenuGetWindowPref(item), &unplaced);
}

// A coordinate of a stored placement as the preference store decodes one: a signed offset
// of 8 or 16 bits, with an unsigned extent of as many bits added or not.
f32 Coordinate(FuzzReader& r) {
    const i32 offset = r.Get<uint8_t>() & 1 ? (int8_t)r.Get<uint8_t>() : (int16_t)r.Get<uint16_t>();
    return (f32)(offset + (r.Get<uint8_t>() & 1 ? (i32)r.Get<uint16_t>() : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    UnplaceStartMenuIcons();
    {
        GmUiProcs procs{};
        for (FrameProc GmUiProcs::*member :
             {&GmUiProcs::hudCinematicProc,     &GmUiProcs::hudBundleProc,
              &GmUiProcs::hudChatProc,          &GmUiProcs::hudCompassProc,
              &GmUiProcs::hudDamageMonitorProc, &GmUiProcs::hudClockProc,
              &GmUiProcs::hudEffectsProc,       &GmUiProcs::hudDistrictProc,
              &GmUiProcs::hudLevelProgressProc, &GmUiProcs::hudMissionProgressProc,
              &GmUiProcs::hudObserveAutoProc,   &GmUiProcs::hudObservedPartiesProc,
              &GmUiProcs::hudSkillBarProc,      &GmUiProcs::hudSkillMonitorProc,
              &GmUiProcs::hudSkillWarmupProc,   &GmUiProcs::hudStatBarProc,
              &GmUiProcs::hudStartMenuBarProc,  &GmUiProcs::hudTargetProc,
              &GmUiProcs::hudWeaponBarProc,     &GmUiProcs::dlgAgentCommanderProc,
              &GmUiProcs::dlgInventoryProc,     &GmUiProcs::dlgInvAggregateProc,
              &GmUiProcs::dlgPartyMinionsProc,  &GmUiProcs::dlgTradeProc,
              &GmUiProcs::dlgFriendsProc,       &GmUiProcs::dlgQuestProc,
              &GmUiProcs::dlgNpcInteractProc,   &GmUiProcs::dlgSalvageProc,
              &GmUiProcs::dlgVendorProc,        &GmUiProcs::worldMapProc,
              &GmUiProcs::agentSpeechProc,      &GmUiProcs::agentFloatTextProc,
              &GmUiProcs::hintEntryProc,        &GmUiProcs::npcLineEntryProc,
              &GmUiProcs::noticeEntryProc,      &GmUiProcs::itemSplitProc,
              &GmUiProcs::hudStartMenuIconProc, &GmUiProcs::promotionProc,
              &GmUiProcs::dlgAutoTournProc,     &GmUiProcs::dlgInvAccountProc,
              &GmUiProcs::dlgInvUpgradeProc,    &GmUiProcs::dlgPartyBattleProc,
              &GmUiProcs::dlgPartySearchProc,   &GmUiProcs::dlgHairStyleProc,
              &GmUiProcs::dlgMercenaryRosterProc, &GmUiProcs::dlgDeckBuilderProc,
              &GmUiProcs::dlgMapWindowProc,     &GmUiProcs::scoreSummaryProc,
              &GmUiProcs::agentPartyLabelProc,  &GmUiProcs::goldSplitProc})
            procs.*member = TestSupport::GmRecordingFrameProc;
        // Players lead groups of a few by their ids; the party client's flag 7 (the battle guide
        // up) and the player's gold as the input's first bytes say.
        procs.charPlayerGetGroup = [](u32 player, u32* first, u32* count) {
            *first = player & ~1u;
            *count = player % 4;
            return player % 3 != 0;
        };
        s_partyFlag7 = r.Get<uint8_t>() & 1;
        procs.partyIsFlag7 = [] { return s_partyFlag7; };
        // The gold the player carries: none, one coin or more.
        s_gold = r.Get<uint8_t>() % 3;
        procs.itemGetGold = [] { return s_gold; };
        GmSetUiProcs(&procs);
        TestSupport::GmFakeWorld world;
        for (u32 id = 1; id <= AGENTS; ++id) {
            TestSupport::GmFakeAgent& a = world.Place(id, 100.0f * (f32)id, 50, -10);
            a.player = id == 1 ? 0 : id;
            a.queryMask = 0xFFFFFFFF;
        }
        world.controlled = world.focus = 1;
        world.playerAgents[1] = 1;
        world.items[40] = {1, 0, 0};
        world.items[41] = {5, 0, 0};
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameSetRect(root, {0, 0}, {1024, 768});
        FrameId view = 0;
        // The records messages point at, kept for the whole run (a deque: a text added moves
        // none of those a message already points at).
        std::deque<std::u16string> texts;
        f32 point[3] = {};
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            if (!view || !FrameIsValid(view)) {
                view = FrameCreate(root, 0x80, 6, GmViewProc, r.Get<uint8_t>() & 1, nullptr);
                FrameSetRect(view, {0, 0}, {1024, 768});
            }
            const uint8_t op = r.Get<uint8_t>();
            switch (op % 18) {
                case 0:
                case 1:
                case 2:
                case 3: {
                    const MsgForm& m = MESSAGES[r.Get<uint8_t>() % std::size(MESSAGES)];
                    if (m.form == VALUE) {
                        FrameBroadcast(m.msg, Word(r), r.Get<uint8_t>() % 4);
                    } else if (m.form == HERO) {
                        CharCliHeroActive hero{};
                        hero.agent = (u32)Word(r);
                        hero.aiMode = r.Get<uint8_t>() % 8;
                        hero.hero = r.Get<uint8_t>() % 24;
                        FrameBroadcast(m.msg, (uintptr_t)&hero, 0);
                    } else if (m.form == CUSTOMIZE) {
                        GmViewCustomizeQuery query{};
                        FrameBroadcast(m.msg, (uintptr_t)&query, 0);
                    } else if (m.form == PARTY_PLAYER) {
                        // {party (0 the own), the party client's player record}
                        PartyClient::Player player{(u32)Word(r), 0, 0};
                        const uintptr_t words[2] = {r.Get<uint8_t>() % 2 ? 0 : Word(r), (uintptr_t)&player};
                        FrameBroadcast(m.msg, (uintptr_t)words, 2);
                    } else if (m.form == FRIEND) {
                        // {the friend list's record, category and status before}
                        FriendRecord f{};
                        f.category = r.Get<uint8_t>() % 4;
                        for (u32 i = 0, n = r.Get<uint8_t>() % 4; i < n; ++i)
                            f.friendName[i] = f.characterName[i] = u'a' + r.Get<uint8_t>() % 26;
                        const uintptr_t words[3] = {(uintptr_t)&f, Word(r), Word(r)};
                        FrameBroadcast(m.msg, (uintptr_t)words, r.Get<uint8_t>() % 4);
                    } else if (m.form == GUILD_INVITE) {
                        // {the guild client's invitation}
                        GuildClient::Invite invite{};
                        invite.kind = (u32)Word(r);
                        invite.senderName[0] = invite.guildName[0] = u'a' + r.Get<uint8_t>() % 26;
                        const uintptr_t words[1] = {(uintptr_t)&invite};
                        FrameBroadcast(m.msg, (uintptr_t)words, r.Get<uint8_t>() % 2);
                    } else if (m.form == SUPPRESSING) {
                        u32 answer = 7;
                        FrameBroadcast(m.msg, (uintptr_t)&answer, 0);
                    } else {
                        uintptr_t words[WORDS];
                        const u32 count = r.Get<uint8_t>() % (WORDS + 1);
                        for (u32 i = 0; i < WORDS; ++i) {
                            if (m.textSlots & (1u << i)) {
                                texts.emplace_back(TextEncodeId(r.Get<uint16_t>()));
                                words[i] = (uintptr_t)texts.back().c_str();
                            } else if (m.pointSlots & (1u << i)) {
                                point[0] = r.Float() * 1000, point[1] = r.Float() * 1000;
                                words[i] = (uintptr_t)point;
                            } else {
                                words[i] = Word(r);
                            }
                        }
                        FrameBroadcast(m.msg, (uintptr_t)words, count);
                    }
                    break;
                }
                case 4:
                case 5: {  // a key action, pressed or released
                    FrameKeyMsg key{128 + r.Get<uint8_t>() % 180u, 0, r.Get<uint8_t>() % 8u};
                    if (r.Get<uint8_t>() % 4 == 0)
                        key.key = r.Get<uint8_t>();  // developer keys are physical codes
                    FrameMsgSend(FrameFromId(view), op % 2 ? FRAME_MSG_KEY_UP : FRAME_MSG_KEY_DOWN,
                                 (uintptr_t)&key, 0);
                    break;
                }
                case 6: {  // a mouse button, pressed (a double click sometimes) or released
                    FrameMouseMsg m{r.Get<uint8_t>() % 3u,
                                    r.Get<uint8_t>() % 4 == 0,
                                    r.Float() * 64 + 512,
                                    r.Float() * 48 + 384,
                                    1,
                                    r.Get<uint8_t>() % 8u,
                                    r.Get<uint8_t>() % 8u};
                    FrameMsgSend(FrameFromId(view),
                                 r.Get<uint8_t>() & 1 ? FRAME_MSG_MOUSE_UP : FRAME_MSG_MOUSE_DOWN,
                                 (uintptr_t)&m, 0);
                    break;
                }
                case 7: {
                    FrameMouseMsg m{
                        0, 0, r.Float() * 64 + 512, r.Float() * 48 + 384, 1, r.Get<uint8_t>() % 8u, 0};
                    FrameMsgSend(FrameFromId(view), FRAME_MSG_MOUSE_MOVE, (uintptr_t)&m, 0);
                    break;
                }
                case 8: {  // a drag over the view or a drop on it, of any kind, over words of its own
                    uintptr_t words[WORDS];
                    for (uintptr_t& w : words)
                        w = Word(r);
                    u32 accepted = 0;
                    const FrameDragMsg drag{r.Float() * 64 + 512,
                                            r.Float() * 48 + 384,
                                            r.Get<uint8_t>() % 16u,
                                            words,
                                            (uintptr_t)&accepted,
                                            0,
                                            0};
                    FrameMsgSend(FrameFromId(view),
                                 r.Get<uint8_t>() & 1 ? FRAME_MSG_DROP : FRAME_MSG_DRAG_OVER,
                                 (uintptr_t)&drag, 0);
                    break;
                }
                case 9: {  // the world changes under the view
                    const u32 id = 1 + r.Get<uint8_t>() % AGENTS;
                    TestSupport::GmFakeAgent& a = world.agents[id];
                    switch (r.Get<uint8_t>() % 6) {
                        case 0:
                            a.valid = !a.valid;
                            break;
                        case 1:
                            a.position[r.Get<uint8_t>() % 3] = r.Get<uint8_t>() & 1 ? NAN : r.Float() * 1e4f;
                            break;
                        case 2:
                            a.status = r.Get<uint32_t>();
                            break;
                        case 3:
                            world.mapKind = r.Get<uint8_t>() % 3;
                            break;
                        case 4:
                            world.observing = !world.observing;
                            break;
                        default:
                            world.manual = r.Get<uint8_t>() % (AGENTS + 2);
                            break;
                    }
                    break;
                }
                case 10:
                case 11: {
                    float seconds[3] = {0.016f, 0.016f, 0};
                    FrameMsgSend(FrameFromId(view), FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
                    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
                    world.now += 16 + r.Get<uint8_t>() * 8u;
                    break;
                }
                case 12:
                    FrameTimersAdvance(r.Get<uint8_t>() / 64.0f);
                    break;
                case 13:
                    FrameLayoutPass();
                    break;
                case 14: {  // a dialog opened, shown again or closed
                    const u32 dialog = r.Get<uint8_t>() % GM_DIALOGS;
                    GmViewShowDialog(view, dialog, r.Get<uint8_t>() % 3 != 0, r.Get<uint8_t>() % 2);
                    break;
                }
                case 15:
                    if (r.Get<uint8_t>() % 8 == 0)
                        FrameDestroy(view);
                    break;
                case 16: {  // a child tells the view: the one of that code, or one made for it
                    const uint8_t pick = r.Get<uint8_t>();
                    u32 code = pick < 200 ? NOTIFYING_CODES[pick % std::size(NOTIFYING_CODES)]
                                          : GM_VIEW_CONTROL_DIALOG_FIRST + r.Get<uint8_t>() % 120u;
                    if (pick >= 200 && pick < 216)
                        code = GM_VIEW_CONTROL_START_MENU_ICON_FIRST + pick % START_MENU_ITEMS;
                    const u32 notifyId = r.Get<uint8_t>() % 16u;
                    // A drop point is a place in the view, a number: the frame system's drag gives one.
                    f32 at[2] = {(f32)(int16_t)r.Get<uint16_t>() / 16, (f32)(int16_t)r.Get<uint16_t>() / 16};
                    // The record: its words, the second pointing at a point when it is the bar's.
                    uintptr_t record[WORDS];
                    for (uintptr_t& w : record)
                        w = Word(r);
                    if (code == GM_VIEW_CONTROL_START_MENU_BAR) {
                        record[0] = r.Get<uint8_t>() % (START_MENU_ITEMS + 2);
                        record[1] = r.Get<uint8_t>() % 4 ? (uintptr_t)at : 0;
                    }
                    const bool moved = code >= GM_VIEW_CONTROL_START_MENU_ICON_FIRST &&
                                       code < GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEMS;
                    // The party window's mission choice carries its list: missions and
                    // opponent options of any value, as the server gave them.
                    u32 missions[4];
                    SelectMissionFoeOption foes[3];
                    for (u32& m : missions)
                        m = r.Get<uint8_t>() % 2 ? r.Get<uint16_t>() % 900u : (u32)Word(r);
                    for (SelectMissionFoeOption& f : foes)
                        f = {(u32)Word(r), (u32)Word(r), (u32)Word(r)};
                    const SelectMissionList list{missions, r.Get<uint8_t>() % 5u, r.Get<uint8_t>() % 4 ? foes : nullptr,
                                                   r.Get<uint8_t>() % 4u};
                    const uintptr_t data = moved ? (uintptr_t)at
                                           : code == GM_VIEW_CONTROL_PARTY_MAIN
                                               ? (r.Get<uint8_t>() % 4 ? (uintptr_t)&list : 0)
                                           : NotifiesRecord(code) ? (r.Get<uint8_t>() % 4 ? (uintptr_t)record : 0)
                                                                  : Word(r);
                    // The view's own children (its dialogs, boxes, split windows, icons and the
                    // full-screen map) tell it only while it has them; the other families'
                    // elements are stood in for when absent.
                    FrameId child = FrameGetChild(view, code);
                    if (!child && ViewMakes(code))
                        break;
                    const bool made = !child;
                    if (made)
                        child = FrameCreate(view, 0, code, TestSupport::GmRecordingFrameProc, 0, nullptr);
                    FrameMsgNotify(FrameFromId(child), notifyId, data, 0);  // the frame system's own ids too
                    if (made && FrameIsValid(view) && FrameGetChild(view, code) == child && r.Get<uint8_t>() & 1)
                        FrameDestroy(child);
                    break;
                }
                default: {  // an item's placement as the stored preferences hold it, then the icons made
                    const u32 item = r.Get<uint8_t>() % START_MENU_ITEMS;
                    const PrefWindow stored{r.Get<uint8_t>() % 2 ? r.Get<uint32_t>() : r.Get<uint8_t>() & 0x3Fu,
                                            Coordinate(r), Coordinate(r), Coordinate(r), Coordinate(r)};
                    PrefSetWindow(StartMenuGetWindowPref(item), &stored);
                    if (r.Get<uint8_t>() & 1)
                        StartMenuCreateIcon(item, view, GM_VIEW_CONTROL_START_MENU_ICON_FIRST + item);
                    else
                        FrameDestroy(view);  // made again with the HUD, which places the icons
                    break;
                }
            }
        }
        FrameDestroy(root);
        GmSetUiProcs(nullptr);
    }
    UnplaceStartMenuIcons();
    FrameResetGlobals();
    return 0;
}
