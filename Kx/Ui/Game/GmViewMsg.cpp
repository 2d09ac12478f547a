// The game view's UI messages: what the client modules and the game windows ask of the view
// (texts over agents, the camera's agent, shakes and markers, screen effects, the HUD's queues,
// error texts, trades, the item windows' moves, the HUD around cinematics, the interface
// customisation's query, preference changes)
// and the view's timers. The words of a message come from the modules and, through them, from
// the servers: a payload too short or naming an agent past the agents' range is logged and
// dropped, the view unchanged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiAccountFeature.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Game/GmAnim.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Party/GmVote.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The UI messages the view answers.
constexpr u32 SUBSCRIPTIONS[] = {
    UI_MSG_AGENT_ANIM_REPORT,
    UI_MSG_ACCOUNT_FEATURE, UI_MSG_HERO_AI_MODE, UI_MSG_CHAR_VIEW_DESTROYED, UI_MSG_WHISPER_TO, UI_MSG_EXAMINE_TARGET, UI_MSG_TOGGLE_EXAMINE, UI_MSG_DIALOG_PLACED, UI_MSG_CHAR_STOPPED, UI_MSG_PLAYER_FLAGS, UI_MSG_AGENT_NAMED_TEXT, UI_MSG_AGENT_FLOAT_TEXT, UI_MSG_AGENT_FLOAT_TEXT_GONE,
    UI_MSG_AGENT_FLOAT_NUMBER, UI_MSG_AGENT_FLOAT_NUMBER_GONE, UI_MSG_AGENT_FLOAT_EFFECT,
    UI_MSG_AGENT_FLOAT_EFFECT_GONE, UI_MSG_AGENT_TEXT, UI_MSG_AGENT_SPEECH_GONE, UI_MSG_TARGET_CHANGED,
    UI_MSG_CHAR_CONTROLLED, UI_MSG_FOCUS_AGENT_CHANGED, UI_MSG_AGENT_INIT_REPORTING, UI_MSG_CAMERA_SHAKE_ALL,
    UI_MSG_CAMERA_SHAKE_SMOOTH, UI_MSG_CAMERA_SHAKE, UI_MSG_CAMERA_SHAKE_AT, UI_MSG_CHAT_TEXT, UI_MSG_CHAT_AGENT_TEXT, UI_MSG_CHAT_PLAYER_TEXT,
    UI_MSG_MISSION_EVENT_TEXT_ALT, UI_MSG_GAME_SELECT, UI_MSG_GAME_SELECT_PLAYER, UI_MSG_HINT, UI_MSG_HINT_CLEAR,
    UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_WINDOW_CHANGED, UI_MSG_TRADE_START, UI_MSG_QUERY_CUSTOMIZE,
    UI_MSG_HOVER_AGENT, UI_MSG_QUERY_SUPPRESSING_ACTIONS, UI_MSG_TRADE_REQUEST, UI_MSG_ITEM_NOTICE_162,
    UI_MSG_ITEM_NOTICE_163, UI_MSG_ITEM_NOTICE_165, UI_MSG_ITEM_NOTICE_166, UI_MSG_ITEM_TOOL_TARGET,
    UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_AGENT_TEXT_SHOW, UI_MSG_AGENT_TEXT_HIDE, UI_MSG_AGENT_TEXT_UPDATE,
    UI_MSG_CHAR_STATUS_CHANGED, UI_MSG_CHAR_HIDDEN_DAMAGE, UI_MSG_CINEMATIC_CAMERA_QUERY, UI_MSG_LOAD_SCREEN_FADE,
    UI_MSG_CINEMATIC_END, UI_MSG_DYE_OPEN, UI_MSG_NAMED_VALUE, UI_MSG_ITEM_EQUIP, UI_MSG_ITEM_MOVE,
    UI_MSG_SERVER_FRACTION, UI_MSG_BUFF_TARGET_ADD, UI_MSG_BUFF_TARGET_REMOVE, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_CLEARED,
    UI_MSG_OPEN_HELP, UI_MSG_CHAR_DEATH_DONE, UI_MSG_CHAR_RESURRECTED,
};

// Agent texts: the child code ranges over agent ids.
constexpr u32 AGENT_RANGE = 0x1000000;
constexpr u32 ANIM_MONITOR_CHILD = 0;  // the animation monitor, made by the first report
constexpr u32 RANGE_FLOAT = 0x1000000, RANGE_SPEECH = 0x2000000, RANGE_NAME = 0x3000000;
constexpr i32 Z_AGENT_TEXT = -7;
// The records of the floaters and names, in words; a shorter message is padded with zeros.
constexpr u32 FLOAT_WORDS = 10, NAME_WORDS = 11, NAME_STYLE = 0x100;
constexpr u32 NAME_MSG_UPDATE = 0x1000001C;
constexpr u32 STATUS_NAME_MARK = 0x80000000u;
// The error text.
constexpr u32 CODE_ERROR = 4, STYLE_ERROR = 0x24020, TEXT_STYLE_ERROR = 8, COLOR_ERROR = 0xFFFC423B;
constexpr u32 CHAT_TYPE_ERROR = 7;
constexpr u32 TIMER_ERROR = 0, TIMER_WORLD_MAP = 1;
constexpr f32 ERROR_SECONDS = 1.5f;
// Speech.
constexpr u32 SPEECH_MS = 3000, CHAT_KIND_SAY = 1, CHAT_KIND_PARTY = 3, CHAT_KIND_NPC = 11;
constexpr u32 MAP_GAME = 1, MAP_TYPE_40000 = 0x40000;
constexpr u32 NPC_LINE_QUIET = 0x1000;
// A shake felt by distance loses this much amplitude a unit.
constexpr f32 SHAKE_FALLOFF = 0.0032f;
constexpr u32 TRADE_WINDOW_REFRESH = 70;
constexpr u32 PREF_FLAG_21 = 21, PREF_FLAG_INVERT = 22, PREF_FLAG_23 = 23, PREF_FLAG_DOUBLE_TAP = 66,
              PREF_FLAG_NAMES_A = 89, PREF_FLAG_NAMES_B = 90;
constexpr u32 TRADE_CATEGORY = 3;
constexpr u32 DLG_SALVAGE_WINDOW = 40, SALVAGE_RARE_REQUEST = 120;
constexpr u32 DLG_DYE = 11, DLG_HELP_GUIDE = 16;
constexpr u32 TEXT_FEATURE_LEFT = 1728, CHANNEL_NOTICE = 13;
constexpr u32 FRIEND_PARTY_MET = 3, FRIEND_TRADED = 4;
constexpr u32 TEXT_LITERAL = 8, TEXT_NO_NAME = 3;
constexpr u32 CHANNEL_SKILL_LOG = 5;
constexpr u32 PREF_WINDOW_PARTY = 72, PREF_WINDOW_VENDOR = 92;
constexpr u32 TEXT_HERO_LINE = 1643, TEXT_AI_MODE_FIRST = 56359, AI_MODES = 3;

GmWorld& World() {
    return GmWorldGet();
}

const uintptr_t* Words(u32 msg, uintptr_t wparam, uintptr_t lparam, u32 need) {
    return GmViewWords(msg, wparam, lparam, need);
}

// An agent id that can form a child code of the agent texts.
bool AgentInRange(u32 msg, u32 agent) {
    if (agent < AGENT_RANGE)
        return true;
    LogMsg(2, "Game view: message 0x%x names agent %u, past the agents' range; dropped", msg, agent);
    return false;
}

void CreateAgentText(FrameId view, u32 range, FrameProc proc, u32 agent, uintptr_t param) {
    GmViewDestroyChildren(view, range + agent);
    if (!proc)
        return;
    const FrameId text = FrameCreate(view, 0, range + agent, proc, param, nullptr);
    FrameSetZOrder(text, Z_AGENT_TEXT);
}

// The message's words copied into a record of `n` words (the rest zero).
template <u32 N>
void Padded(const uintptr_t* w, uintptr_t count, uintptr_t (&record)[N]) {
    for (u32 i = 0; i < N; ++i)
        record[i] = i < count ? w[i] : 0;
}

void CreateFloater(FrameId view, FrameProc proc, const uintptr_t* w, uintptr_t count) {
    uintptr_t record[FLOAT_WORDS];
    Padded(w, count, record);
    const u32 agent = (u32)record[0];
    if (!proc)
        return;
    const FrameId text = FrameCreate(view, 0, RANGE_FLOAT + agent, proc, (uintptr_t)record, nullptr);
    FrameSetZOrder(text, Z_AGENT_TEXT);
}

void CreateName(FrameId view, const uintptr_t* w, uintptr_t count) {
    uintptr_t record[NAME_WORDS];
    Padded(w, count, record);
    const u32 agent = (u32)record[0];
    GmViewDestroyChildren(view, RANGE_NAME + agent);
    if (const FrameProc proc = GmProcs().agentNameProc)
        FrameCreate(view, NAME_STYLE, RANGE_NAME + agent, proc, (uintptr_t)record, nullptr);
}

void UpdateName(FrameId view, const uintptr_t* w, uintptr_t count) {
    uintptr_t record[NAME_WORDS];
    Padded(w, count, record);
    if (const FrameId name = FrameGetChild(view, RANGE_NAME + (u32)record[0]))
        FrameSendMessage(name, NAME_MSG_UPDATE, (uintptr_t)record, NAME_WORDS);
}

// The coloured flash over the view: from half opacity to none in a quarter second, then gone.
void ShowOverlay(FrameId view, u32 color) {
    GmViewDestroyChildren(view, GM_VIEW_CONTROL_OVERLAY);
    const FrameId overlay =
        FrameCreate(view, FRAME_STYLE_FILL_PARENT, GM_VIEW_CONTROL_OVERLAY, GmOverlayProc, (uintptr_t)&color, nullptr);
    ASSERTMSG(overlay, "overlay");
    FrameSetZOrder(overlay, 1);
    FrameFadeOpacity(overlay, 0.5f, 0, 0.25f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

bool SpeechHidden(u32 queueWord) {
    return GmViewIsHiddenBy(queueWord ? GM_VIEW_CONTROL_NPC_DIALOGUE1 : GM_VIEW_CONTROL_NPC_DIALOGUE2,
                            GM_VIEW_SHOW_CUSTOM);
}

// An NPC's line: queued in the NPC dialogue queue it names, or put in the chat log while the
// player has hidden that queue. Observers have no such queues: their lines go to the chat log.
void OnNpcLine(FrameId view, const uintptr_t* w, uintptr_t count) {
    const u32 agent = (u32)w[0];
    const uintptr_t text = w[2], queue = count > 4 ? w[4] : 0;
    if (GmViewStateGet().observer || SpeechHidden((u32)queue)) {
        FrameBroadcastWords(UI_MSG_CHAT_AGENT_TEXT, {CHAT_KIND_NPC, text, 0, agent, 0});
        return;
    }
    const FrameId queueFrame =
        FrameGetChild(view, queue ? GM_VIEW_CONTROL_NPC_DIALOGUE1 : GM_VIEW_CONTROL_NPC_DIALOGUE2);
    ASSERTMSG(queueFrame, "dialogueFrame");
    const FrameProc entry = GmProcs().npcLineEntryProc;
    if (!entry)
        return;
    const UiPlacementItemParams p{queue ? 0u : NPC_LINE_QUIET, agent, entry, (uintptr_t)w};
    FrameSendMessage(queueFrame, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
}

void ShowErrorText(FrameId view, uintptr_t codedText) {
    GmViewDestroyChildren(view, CODE_ERROR);
    const FrameId text = FrameCreate(view, STYLE_ERROR, CODE_ERROR, CtlTextProc, codedText, u"TxtError");
    FrameSetZOrder(text, 1);
    FrameSetTextStyle(text, TEXT_STYLE_ERROR);
    CtlTextSetColor(text, COLOR_ERROR);
    FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_STYLE_ERROR, 0);
    FrameSetForm(view, u"GmView-Popup");
    FrameKillTimer(view, TIMER_ERROR);
    FrameSetTimer(view, TIMER_ERROR, ERROR_SECONDS);
}

// Whether speech bubbles from the chat show in this map.
bool ChatBubblesShown() {
    return !(World().MapKind() == MAP_GAME && (World().MapType() & MAP_TYPE_40000));
}

void ShakeFrom(f32 amplitude, f32 duration, f32 distance) {
    const f32 felt = amplitude - SHAKE_FALLOFF * distance;
    if (felt > 0)
        GmCamShake(felt, duration);
}

f32 DistanceToFocus(const f32 at[3], bool plane) {
    f32 focus[3] = {};
    const u32 agent = GmCamGetAgent();
    if (agent && World().AgentValid(agent))
        World().AgentPosition(agent, focus);
    const f32 dx = at[0] - focus[0], dy = at[1] - focus[1], dz = plane ? 0 : at[2] - focus[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void OnHint(FrameId view, const uintptr_t* w) {
    if (GmViewIsHiddenBy(GM_VIEW_CONTROL_HINT, GM_VIEW_SHOW_CUSTOM))
        return;
    const FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_HINT);
    // Observers have no hint queue: their hints are dropped.
    if (!queue)
        return;
    const u32 hint = (u32)w[0];
    if (FrameGetChild(queue, hint))
        return;
    const FrameProc entry = GmProcs().hintEntryProc;
    if (!entry)
        return;
    const UiPlacementItemParams p{0, hint, entry, (uintptr_t)w};
    FrameSendMessage(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
}

// The trade button shows while the target is another player's character the player may trade
// with and no trade window is open.
void OnTargetChanged(FrameId view, const uintptr_t* w) {
    GmViewState& s = GmViewStateGet();
    const u32 target = (u32)w[0];
    const bool trade = !GmViewDialogGetFrame(view, DLG_TRADE) && GmViewCanTrade(target);
    GmViewSetShown(view, GM_VIEW_CONTROL_BTN_TRADE, trade, GM_VIEW_SHOW_SINGLE);
    if (w[1]) {
        s.flags &= ~GM_VIEW_FLAG_MOUSE_MOVED;
        s.hoverAgent = target;
    }
    if (w[5])
        GmCamSetLookAtAgent(0);
    if (s.flags & GM_VIEW_FLAG_EXAMINE)
        GmViewExamineTarget();
}

u32 OwnPlayer() {
    GmWorld& w = World();
    return w.AgentPlayer(w.ControlledAgent());
}

// The players of the own party, but for the player, are remembered as met in a party.
void RememberPartyPlayers() {
    GmWorld& w = World();
    const u32 own = OwnPlayer();
    bool player;
    u32 id;
    for (u32 slot = 0; w.PartyMember(slot, &player, &id); ++slot)
        if (player && id != own)
            GmViewRememberPlayer(id, FRIEND_PARTY_MET);
}

// A game master's examine mode: every new target is examined.
void ToggleExamine() {
    GmWorld& w = World();
    if (!w.GameMaster())
        return;
    GmViewState& s = GmViewStateGet();
    s.flags ^= GM_VIEW_FLAG_EXAMINE;
    const char16_t* line = s.flags & GM_VIEW_FLAG_EXAMINE ? u"Examine mode enabled." : u"Examine mode disabled.";
    w.PostChatText(CHANNEL_NOTICE, TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, line, 0u));
}

// A moved or resized window of the view keeps its place in its window preference: the floating
// dialogs that have one, the vendor window and the party window.
void OnDialogPlaced(FrameId view, FrameId frame) {
    if (!FrameIsValid(frame) || FrameGetParent(frame) != view)
        return;
    const u32 code = FrameGetChildId(frame);
    u32 pref = 0;
    if (code == GM_VIEW_CONTROL_PARTY_MAIN)
        pref = PREF_WINDOW_PARTY;
    else if (code == (u32)GM_VIEW_CONTROL_DIALOG_FIRST + (u32)DLG_VENDOR)
        pref = PREF_WINDOW_VENDOR;
    else if (code < GM_VIEW_CONTROL_DIALOG_FIRST || code >= GM_VIEW_CONTROL_DIALOG_FIRST + GM_DIALOGS ||
             !GmViewDialogWindowPref(code - GM_VIEW_CONTROL_DIALOG_FIRST, &pref))
        return;
    GmViewSaveDialogPlacement(frame, pref);
}

void OnTradeStart(FrameId view, const uintptr_t* w) {
    GmViewState& s = GmViewStateGet();
    // A second start while the window is open (the server's) refreshes the open window.
    if (const FrameId window = GmViewDialogGetFrame(view, DLG_TRADE)) {
        LogMsg(2, "Game view: a trade started while the trade window is open; the window is refreshed");
        FrameSendMessage(window, TRADE_WINDOW_REFRESH, 0, 0);
        return;
    }
    s.tradePartner = (u32)w[1];
    if (World().AgentValid(World().PlayerAgent(s.tradePartner)))
        GmViewRememberPlayer(s.tradePartner, FRIEND_TRADED);
    const char16_t* form = u"GmView-Trade-Prompt";
    if (!w[0]) {
        GmViewShowDialog(view, DLG_INVENTORY, true, 0);
        GmViewSetShown(view, GM_VIEW_CONTROL_BTN_TRADE, false, GM_VIEW_SHOW_SINGLE);
        form = u"GmView-Trade";
    }
    GmViewShowDialog(view, DLG_TRADE, true, (uintptr_t)w);
    FrameSetForm(view, form);
}

void OnTradeRequest(FrameId view, u32 agent) {
    GmViewState& s = GmViewStateGet();
    if (!World().AgentValid(agent)) {
        LogMsg(2, "Game view: a trade request with agent %u, which has no view; dropped", agent);
        return;
    }
    const u32 player = World().AgentPlayer(agent);
    if (const FrameId window = GmViewDialogGetFrame(view, DLG_TRADE)) {
        if (player && player == s.tradePartner) {
            FrameSendMessage(window, TRADE_WINDOW_REFRESH, 0, 0);
            return;
        }
        GmViewShowDialog(view, DLG_TRADE, false, 0);
        GmProcs().tradeCancel();
    }
    GmProcs().tradeRequest(agent);
}

// The screen effects the servers ask for by preset, 1 to 8: the grade's saturation and tint
// colour, and the effect's wave (amplitude, frequency, speed). The values are the view's own.
struct ScreenPreset {
    f32 saturation;
    u32 color;
    f32 amplitude, frequency, speed;
};
constexpr ScreenPreset SCREEN_PRESETS[] = {
    {0.6f, 0xFF6080C0, 0, 0, 0},           // cold
    {0.9f, 0xFFC08040, 0, 0, 0},           // warm
    {0.7f, 0xFF70A040, 0.02f, 2, 1},       // sickly
    {0.8f, 0xFFC03020, 0.03f, 3, 2},       // burning
    {0.0f, 0xFF808080, 0, 0, 0},           // grey
    {1.2f, 0xFFA080C0, 0.05f, 1, 0.5f},    // dream
    {0.3f, 0xFFFFFFFF, 0.08f, 6, 4},       // shock
    {0.5f, 0xFF202040, 0.01f, 1, 1},       // dark
};
constexpr u32 SCREEN_PRESET_COUNT = sizeof(SCREEN_PRESETS) / sizeof(SCREEN_PRESETS[0]);
constexpr f32 SCREEN_FADE_SECONDS = 1.0f;
// The darkening at the followed character's death.
constexpr f32 DEATH_TINT = 0.4f, DEATH_FADE_SECONDS = 4.0f;

// {preset, intensity (a float's bits)}: intensity 0 fades the effect out; any other fades the
// preset in, its tint colour scaled by the intensity squared. A preset past the table or an
// intensity that is no number is logged and dropped.
void OnScreenEffect(const uintptr_t* w) {
    const u32 preset = (u32)w[0];
    const u32 bits = (u32)w[1];
    f32 intensity;
    memcpy(&intensity, &bits, sizeof intensity);
    if (intensity != 0 && (preset < 1 || preset > SCREEN_PRESET_COUNT || !std::isfinite(intensity))) {
        LogMsg(2, "Game view: screen effect preset %u at intensity %g; dropped", preset, (double)intensity);
        return;
    }
    if (!PostProcIsReady())
        return;
    if (intensity == 0) {
        PostProcEffectFadeOut(SCREEN_FADE_SECONDS);
        return;
    }
    const ScreenPreset& p = SCREEN_PRESETS[preset - 1];
    const f32 scale = intensity * intensity;
    u32 color = p.color & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const f32 channel = (f32)((p.color >> shift) & 0xFF) * scale;
        color |= (channel >= 255 ? 255u : (u32)channel) << shift;
    }
    PostProcSetTintColor(1, &color, p.saturation);
    PostProcSetEffectParams(p.amplitude, p.frequency, p.speed);
    PostProcEffectFadeIn(SCREEN_FADE_SECONDS);
}

// An account feature the player has some of: what is left of it, in the chat log. The feature's
// id is the server's.
void OnAccountFeature(u32 feature) {
    if (feature >= ACCOUNT_FEATURES) {
        LogMsg(2, "Game view: account feature %u is past the %u features; dropped", feature, ACCOUNT_FEATURES);
        return;
    }
    const u32 type = UiAccountFeatureGetUnlockType(feature);
    if (type == UI_UNLOCK_NONE)
        return;
    World().PostChatText(CHANNEL_NOTICE,
                         TextEncode(TEXT_FEATURE_LEFT, TEXT_PARAM_NUM1, UiAccountFeatureGetRemaining(type),
                                    TEXT_PARAM_SEGMENT1, TextEncodeId(UiAccountFeatureGetNameTextId(type)), 0u));
}

// A hero's new behaviour, in the chat log. The mode is the server's.
void OnHeroAiMode(const CharCliHeroActive& hero) {
    if (hero.aiMode >= AI_MODES) {
        LogMsg(2, "Game view: hero agent %u has behaviour %u, past the %u; dropped", hero.agent, hero.aiMode, AI_MODES);
        return;
    }
    const char16_t* name = World().AgentName(hero.agent);
    if (!name)
        return;
    const std::u16string mode(TextEncodeId(TEXT_AI_MODE_FIRST + hero.aiMode));
    World().PostChatText(CHANNEL_NOTICE,
                         TextEncode(TEXT_HERO_LINE, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, mode.c_str(), 0u));
}

// A cutscene takes the screen: its camera plays, the HUD, the labels and the monologues go, the
// agent views are held and autorun stops. The views are held once a cutscene however often the
// server starts it, and given back only by an end that follows a start.
void OnCinematicStart(FrameId view) {
    GmViewState& s = GmViewStateGet();
    if (s.flags & GM_VIEW_FLAG_NO_LOAD_LAYOUT) {
        s.flags &= ~GM_VIEW_FLAG_NO_LOAD_LAYOUT;
        FrameInvalidateLayout(view);
    }
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    FrameUnregisterBroadcast(view, UI_MSG_AGENT_TEXT);
    GmWalkStopAutorun();
    GmViewShowAll(view, GM_VIEW_SHOW_HUD, false);
    if (!s.cinematic)
        World().AgentViewsSuspend();
    s.cinematic = true;
    GmLabelClearAll();
}

void OnCinematicEnd(FrameId view) {
    GmViewState& s = GmViewStateGet();
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 0);
    FrameRegisterBroadcast(view, UI_MSG_AGENT_TEXT);
    GmViewShowAll(view, GM_VIEW_SHOW_HUD, true);
    if (s.cinematic)
        World().AgentViewsResume();
    s.cinematic = false;
    // A view that started hidden for the cutscene announces its map now.
    if (s.flags & GM_VIEW_FLAG_NO_LOAD_SCREEN) {
        s.flags &= ~GM_VIEW_FLAG_NO_LOAD_SCREEN;
        if (!(s.flags & GM_VIEW_FLAG_MAP_LABEL_PENDING))
            GmLabelShowMap(view);
    }
}

void OnPrefFlag(FrameId view, u32 pref, u32 value) {
    GmViewState& s = GmViewStateGet();
    switch (pref) {
        case PREF_FLAG_21: s.flags = value ? s.flags & ~GM_VIEW_FLAG_PREF21_OFF : s.flags | GM_VIEW_FLAG_PREF21_OFF; break;
        case PREF_FLAG_23: s.flags = value ? s.flags & ~GM_VIEW_FLAG_PREF23_OFF : s.flags | GM_VIEW_FLAG_PREF23_OFF; break;
        case PREF_FLAG_INVERT: GmCamSetInvertPitch(value != 0); break;
        case PREF_FLAG_DOUBLE_TAP: GmWalkEnableDoubleTap(value != 0); break;
        case PREF_FLAG_NAMES_A:
            s.flags = value ? s.flags | GM_VIEW_FLAG_NAMES_A : s.flags & ~GM_VIEW_FLAG_NAMES_A;
            GmViewApplyNameMasks();
            break;
        case PREF_FLAG_NAMES_B:
            s.flags = value ? s.flags | GM_VIEW_FLAG_NAMES_B : s.flags & ~GM_VIEW_FLAG_NAMES_B;
            GmViewApplyNameMasks();
            break;
        default: break;
    }
    (void)view;
}

}  // namespace

const uintptr_t* GmViewWords(u32 msg, uintptr_t wparam, uintptr_t lparam, u32 need) {
    if (wparam && lparam >= need)
        return reinterpret_cast<const uintptr_t*>(wparam);
    LogMsg(2, "Game view: message 0x%x brings %u words, not %u; dropped", msg, (u32)lparam, need);
    return nullptr;
}

void GmViewSubscribe(FrameId view) {
    for (u32 msg : SUBSCRIPTIONS)
        FrameRegisterBroadcast(view, msg);
    GmViewSubscribeReading(view);
    GmViewSubscribeTalk(view);
    GmViewSubscribeSkills(view);
    GmViewSubscribeCommand(view);
    GmViewSubscribeWindows(view);
    // A player hears of the own party; an observer of the party watched (GmViewWindows.cpp).
    if (!GmViewStateGet().observer)
        FrameRegisterBroadcast(view, UI_MSG_PARTY_OWN_PARTY);
}

void GmViewLogSkillActivity(u32 msg, u32 agent, u32 skill) {
    static constexpr const char16_t* WHAT[] = {u" canceled ", u" executed ", u" used ", u" was interrupted while using ",
                                               u" is warming up "};
    if (msg < GM_VIEW_SKILL_LOG_FIRST || msg > GM_VIEW_SKILL_LOG_LAST)
        return;
    if (skill >= SKILLS) {
        LogMsg(2, "Game view: skill %u of agent %u is past the %u skills; not logged", skill, agent, SKILLS);
        return;
    }
    GmWorld& w = World();
    const char16_t* name = w.AgentValid(agent) ? w.AgentName(agent) : nullptr;
    std::u16string line = name && *name ? name : TextEncodeId(TEXT_NO_NAME);
    line = TextConcat(line.c_str(), TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, WHAT[msg - GM_VIEW_SKILL_LOG_FIRST], 0u));
    line = TextConcat(line.c_str(), TextEncodeId(ConstSkillGet(skill)->name));
    w.PostChatText(CHANNEL_SKILL_LOG, line.c_str());
}

void GmViewRememberPlayer(u32 player, u32 kind) {
    GmWorld& w = World();
    const char16_t* full = player ? w.PlayerName(player) : nullptr;
    if (!full)
        return;
    // The character's name without what the game adds after it ("(2)", "[guild]").
    std::u16string name(full);
    name.erase(std::min(name.find_first_of(u"(["), name.size()));
    const size_t first = name.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return;
    name = name.substr(first, name.find_last_not_of(u' ') - first + 1);
    w.RememberFriend(name.c_str(), kind);
}

void GmViewSaveDialogPlacement(FrameId frame, u32 windowPref) {
    FramePlacement placement;
    FrameGetPosition(frame, &placement);
    const PrefPlacement p{placement.anchorFlags, placement.x1, placement.y1, placement.x2, placement.y2};
    PrefWindow window;
    PrefMakeWindow(windowPref, &p, &window);
    PrefSetWindow(windowPref, &window);
}

bool GmViewCanTrade(u32 agent) {
    GmWorld& w = World();
    if (!agent || !w.AgentValid(agent))
        return false;
    const u32 player = w.AgentPlayer(agent);
    return player && player != GmProcs().missionGetPlayerId() && w.AgentCategory(agent) != TRADE_CATEGORY;
}

void GmViewShowMonolog(FrameId view, u32 agent, uintptr_t codedText, u32 ms, u32 kind) {
    const uintptr_t record[4] = {agent, codedText, ms, kind};
    CreateAgentText(view, RANGE_SPEECH, GmProcs().agentSpeechProc, agent, (uintptr_t)record);
}

bool GmViewOnUiMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    GmViewState& s = GmViewStateGet();
    const uintptr_t* w = nullptr;
    if (msg >= GM_VIEW_SKILL_LOG_FIRST && msg <= GM_VIEW_SKILL_LOG_LAST && (s.flags & GM_VIEW_FLAG_DEV_CAPTURE)) {
        if ((w = Words(msg, wparam, lparam, 2)))
            GmViewLogSkillActivity(msg, (u32)w[0], (u32)w[1]);
        return true;
    }
    switch (msg) {
        // An effect on the controlled character brings its camera effect, keyed by the buff.
        case UI_MSG_BUFF_TARGET_ADD:
            if ((w = Words(msg, wparam, lparam, 2)) && w[1] && (u32)w[0] == World().ControlledAgent()) {
                const auto& buff = *reinterpret_cast<const CharCliBuffTarget*>(w[1]);
                GmCamEffectAdd({buff.skill, buff.value, buff.buffId});
            }
            return true;
        case UI_MSG_BUFF_TARGET_REMOVE: GmCamEffectRemove((u32)wparam); return true;
        // The map label waits for the own guild to be known: it shows once the guild client
        // has said, unless the view waits for a cutscene.
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_CLEARED:
            if (s.flags & GM_VIEW_FLAG_MAP_LABEL_PENDING) {
                s.flags &= ~GM_VIEW_FLAG_MAP_LABEL_PENDING;
                if (!(s.flags & GM_VIEW_FLAG_NO_LOAD_SCREEN))
                    GmLabelShowMap(view);
            }
            return true;
        // The followed character's death: the camera orbits it and, for a player, the screen
        // darkens; at its return the camera follows again and the screen clears.
        case UI_MSG_CHAR_DEATH_DONE:
            GmCamSetMode(GM_CAM_MODE_ORBIT, 1);
            if (!s.observer && PostProcIsReady()) {
                const u32 black = 0xFF000000u;
                PostProcSetTintColor(DEATH_TINT, &black, 1);
                PostProcEffectFadeIn(DEATH_FADE_SECONDS);
            }
            return true;
        case UI_MSG_CHAR_RESURRECTED:
            GmCamSetMode(GM_CAM_MODE_ORBIT, 0);
            GmWalkStopAutorun();
            if (!s.observer && PostProcIsReady())
                PostProcEffectFadeOut(SCREEN_FADE_SECONDS);
            return true;
        case UI_MSG_OPEN_HELP: GmViewShowDialog(view, DLG_HELP_GUIDE, true, 0); return true;
        case UI_MSG_SERVER_FRACTION:
            if ((w = Words(msg, wparam, lparam, 2)))
                OnScreenEffect(w);
            return true;
        case UI_MSG_ACCOUNT_FEATURE:
            if ((w = Words(msg, wparam, lparam, 1)))
                OnAccountFeature((u32)w[0]);
            return true;
        case UI_MSG_HERO_AI_MODE:
            if (wparam)
                OnHeroAiMode(*reinterpret_cast<const CharCliHeroActive*>(wparam));
            return true;
        case UI_MSG_CHAR_VIEW_DESTROYED: GmCamForgetAgent((u32)wparam); return true;
        case UI_MSG_WHISPER_TO:
            // A whisper asked for elsewhere (the friends list) starts in the chat window.
            if ((w = Words(msg, wparam, lparam, 1)))
                GmViewSetChatWhisper(view, reinterpret_cast<const char16_t*>(w[0]));
            return true;
        case UI_MSG_EXAMINE_TARGET: GmViewExamineTarget(); return true;
        case UI_MSG_TOGGLE_EXAMINE: ToggleExamine(); return true;
        case UI_MSG_DIALOG_PLACED: OnDialogPlaced(view, (FrameId)wparam); return true;
        case UI_MSG_CHAR_STOPPED:
            if (World().ManualTarget() != s.interactPartner)
                GmViewCloseDialogs(view);
            GmWalkOnCharStopped();
            return true;
        case UI_MSG_PLAYER_FLAGS:
            // The player's rights changed: the developer keys and the start menu's icons follow.
            FrameClearHotkeys(view);
            GmViewRegisterKeyActions(view);
            GmViewCreateStartMenuIcons(view);
            if (!World().GameMaster())
                s.flags &= ~GM_VIEW_FLAG_EXAMINE;
            return true;
        case UI_MSG_AGENT_NAMED_TEXT:
            if ((w = Words(msg, wparam, lparam, 3)))
                OnNpcLine(view, w, lparam);
            return true;
        case UI_MSG_AGENT_FLOAT_TEXT:
        case UI_MSG_AGENT_FLOAT_NUMBER:
        case UI_MSG_AGENT_FLOAT_EFFECT:
            // Floaters of one agent live side by side: a new one joins those there.
            if ((w = Words(msg, wparam, lparam, 1)) && AgentInRange(msg, (u32)w[0]))
                CreateFloater(view,
                              msg == UI_MSG_AGENT_FLOAT_TEXT     ? GmProcs().agentFloatTextProc
                              : msg == UI_MSG_AGENT_FLOAT_NUMBER ? GmProcs().agentFloatNumberProc
                                                                 : GmProcs().agentFloatModelTextProc,
                              w, lparam);
            return true;
        case UI_MSG_AGENT_TEXT_SHOW:
            if ((w = Words(msg, wparam, lparam, 1)) && AgentInRange(msg, (u32)w[0]))
                CreateName(view, w, lparam);
            return true;
        case UI_MSG_CHAR_HIDDEN_DAMAGE:
            if ((w = Words(msg, wparam, lparam, 1)))
                ShowOverlay(view, (u32)w[0]);
            return true;
        case UI_MSG_AGENT_TEXT_HIDE:
            if (AgentInRange(msg, (u32)wparam))
                GmViewDestroyChildren(view, RANGE_NAME + (u32)wparam);
            return true;
        case UI_MSG_AGENT_TEXT_UPDATE:
            if ((w = Words(msg, wparam, lparam, 1)) && AgentInRange(msg, (u32)w[0]))
                UpdateName(view, w, lparam);
            return true;
        case UI_MSG_CHAR_STATUS_CHANGED:
            // {agent, status bits, changed bits}: the name's status marker follows bit 31.
            if ((w = Words(msg, wparam, lparam, 3)) && (w[2] & STATUS_NAME_MARK) && AgentInRange(msg, (u32)w[0]))
                if (const FrameId name = FrameGetChild(view, RANGE_NAME + (u32)w[0]))
                    FrameSendMessage(name, msg, wparam, lparam);
            return true;
        case UI_MSG_AGENT_FLOAT_TEXT_GONE:
        case UI_MSG_AGENT_FLOAT_NUMBER_GONE:
        case UI_MSG_AGENT_FLOAT_EFFECT_GONE:
            if (AgentInRange(msg, (u32)wparam))
                GmViewDestroyChildren(view, RANGE_FLOAT + (u32)wparam);
            return true;
        case UI_MSG_AGENT_TEXT:
            if ((w = Words(msg, wparam, lparam, 2)) && AgentInRange(msg, (u32)w[0]))
                GmViewShowMonolog(view, (u32)w[0], w[1], lparam > 2 ? (u32)w[2] : 0, lparam > 3 ? (u32)w[3] : 0);
            return true;
        case UI_MSG_AGENT_ANIM_REPORT:
            // The first report makes the animation monitor, which takes this one and the next.
            if (!FrameGetChild(view, ANIM_MONITOR_CHILD)) {
                const FrameId monitor = FrameCreate(view, 0, ANIM_MONITOR_CHILD, GmAnimProc, 0, u"AnimMonitor");
                FrameSetForm(view, u"GmView");
                FrameSendMessage(monitor, msg, wparam, lparam);
            }
            return true;
        case UI_MSG_AGENT_SPEECH_GONE:
            if (AgentInRange(msg, (u32)wparam))
                GmViewDestroyChildren(view, RANGE_SPEECH + (u32)wparam);
            return true;
        case UI_MSG_TARGET_CHANGED:
            if ((w = Words(msg, wparam, lparam, 6)))
                OnTargetChanged(view, w);
            return true;
        case UI_MSG_CHAR_CONTROLLED:
            GmWalkEnable((u32)wparam);
            GmViewTellControlled(view);
            return true;
        case UI_MSG_FOCUS_AGENT_CHANGED: GmCamSetAgent((u32)wparam); return true;
        case UI_MSG_AGENT_INIT_REPORTING:
            if ((w = Words(msg, wparam, lparam, 1)))
                GmCamSetMarker((u32)w[0]);
            return true;
        case UI_MSG_CINEMATIC_CAMERA_QUERY:
            // {eye, look-at point, field of view}, each written: where the cutscene starts from.
            if ((w = Words(msg, wparam, lparam, 3)) && w[0] && w[1] && w[2])
                GmCamGetView(reinterpret_cast<f32*>(w[0]), reinterpret_cast<f32*>(w[1]), reinterpret_cast<f32*>(w[2]));
            return true;
        case UI_MSG_LOAD_SCREEN_FADE: OnCinematicStart(view); return true;
        case UI_MSG_CINEMATIC_END: OnCinematicEnd(view); return true;
        case UI_MSG_CAMERA_SHAKE_ALL:
            if ((w = Words(msg, wparam, lparam, 2)))
                GmCamShake(FrameWordFloat(w[0]), FrameWordFloat(w[1]));
            return true;
        case UI_MSG_CAMERA_SHAKE_SMOOTH:
            if ((w = Words(msg, wparam, lparam, 3)))
                GmCamShakeSmooth(FrameWordFloat(w[0]), FrameWordFloat(w[1]), FrameWordFloat(w[2]));
            return true;
        case UI_MSG_CAMERA_SHAKE:
            if ((w = Words(msg, wparam, lparam, 3)) && World().AgentValid((u32)w[2])) {
                f32 at[3];
                World().AgentPosition((u32)w[2], at);
                ShakeFrom(FrameWordFloat(w[0]), FrameWordFloat(w[1]), DistanceToFocus(at, false));
            }
            return true;
        case UI_MSG_CAMERA_SHAKE_AT:
            if ((w = Words(msg, wparam, lparam, 3)) && w[2]) {
                const f32* point = reinterpret_cast<const f32*>(w[2]);
                const f32 at[3] = {point[0], point[1], 0};
                ShakeFrom(FrameWordFloat(w[0]), FrameWordFloat(w[1]), DistanceToFocus(at, true));
            }
            return true;
        case UI_MSG_CHAT_TEXT:
            if ((w = Words(msg, wparam, lparam, 2)) && w[0] == CHAT_TYPE_ERROR)
                ShowErrorText(view, w[1]);
            return true;
        case UI_MSG_CHAT_AGENT_TEXT:
            // {kind, text, tag, agent, quiet}
            if ((w = Words(msg, wparam, lparam, 4)) && !(lparam > 4 && w[4]) &&
                (w[0] == CHAT_KIND_SAY || w[0] == CHAT_KIND_NPC) && ChatBubblesShown() && AgentInRange(msg, (u32)w[3]))
                GmViewShowMonolog(view, (u32)w[3], w[1], SPEECH_MS, 0);
            return true;
        case UI_MSG_CHAT_PLAYER_TEXT:
            // {kind, text, player}
            if ((w = Words(msg, wparam, lparam, 3)) &&
                (w[0] == CHAT_KIND_SAY || w[0] == CHAT_KIND_PARTY || w[0] == CHAT_KIND_NPC) && ChatBubblesShown()) {
                const u32 agent = World().PlayerAgent((u32)w[2]);
                if (agent && AgentInRange(msg, agent))
                    GmViewShowMonolog(view, agent, w[1], SPEECH_MS, 1);
            }
            return true;
        case UI_MSG_MISSION_EVENT_TEXT_ALT:
            if (const FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_NOTIFY_TEXT))
                if (const FrameProc entry = GmProcs().noticeEntryProc) {
                    const UiPlacementItemParams p{0, 0, entry, wparam};
                    FrameSendMessage(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
                }
            return true;
        case UI_MSG_GAME_SELECT:
        case UI_MSG_GAME_SELECT_PLAYER:
            if ((w = Words(msg, wparam, lparam, 2))) {
                const u32 agent = msg == UI_MSG_GAME_SELECT ? (u32)w[1] : World().PlayerAgent((u32)w[1]);
                GmViewOnSelect(view, (u32)w[0], agent);
            }
            return true;
        case UI_MSG_HINT:
            if ((w = Words(msg, wparam, lparam, 5)))
                OnHint(view, w);
            return true;
        case UI_MSG_HINT_CLEAR:
            if (!GmViewIsHiddenBy(GM_VIEW_CONTROL_HINT, GM_VIEW_SHOW_CUSTOM))
                if (const FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_HINT))
                    FrameSendMessage(queue, UI_QUEUE_MSG_REMOVE, wparam, 0);
            return true;
        // The preferences' two words {preference, value} come without their count.
        case UI_MSG_PREF_FLAG_CHANGED:
            if ((w = Words(msg, wparam, 2, 2)))
                OnPrefFlag(view, (u32)w[0], (u32)w[1]);
            return true;
        case UI_MSG_PREF_WINDOW_CHANGED:
            if ((w = Words(msg, wparam, 2, 2)))
                for (u32 i = 0; i < GmViewCustomizableCount(); ++i)
                    if (GmViewCustomizablePref(i) == (u32)w[0])
                        GmViewApplyCustomizable(view, i);
            return true;
        case UI_MSG_TRADE_START:
            if ((w = Words(msg, wparam, lparam, 2)))
                OnTradeStart(view, w);
            return true;
        case UI_MSG_QUERY_CUSTOMIZE:
            ASSERTMSG(wparam, "create");
            GmViewFillCustomizeQuery(view, reinterpret_cast<GmViewCustomizeQuery*>(wparam));
            return true;
        case UI_MSG_HOVER_AGENT:
            if (wparam) {
                s.flags |= GM_VIEW_FLAG_HOVER_FIXED;
                s.hoverAgent = (u32)wparam;
            } else {
                s.flags &= ~GM_VIEW_FLAG_HOVER_FIXED;
            }
            return true;
        case UI_MSG_QUERY_SUPPRESSING_ACTIONS:
            ASSERTMSG(wparam, "suppressingActions");
            *reinterpret_cast<u32*>(wparam) = (s.flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS) != 0;
            return true;
        case UI_MSG_TRADE_REQUEST: OnTradeRequest(view, (u32)wparam); return true;
        // The own party was set or changed: the party window starts again on it.
        // A player joined a party: remembered when the party is the own one (reported as 0).
        case UI_MSG_PARTY_PLAYER_ADDED:
            if ((w = Words(msg, wparam, lparam, 2)) && !w[0] && w[1])
                if (const u32 player = reinterpret_cast<const PartyClient::Player*>(w[1])->playerId; player != OwnPlayer())
                    GmViewRememberPlayer(player, FRIEND_PARTY_MET);
            return true;
        case UI_MSG_PARTY_OWN_PARTY:
            RememberPartyPlayers();
            GmProcs().heroCommanderSync();
            GmViewShowPartyPanel(view, false);
            GmViewShowPartyPanel(view, true);
            return true;
        // The salvage: {value16, item, a, b, c}.
        case UI_MSG_ITEM_NOTICE_162:
            if ((w = Words(msg, wparam, lparam, 5))) {
                const uintptr_t request[4] = {w[1], w[2], w[3], w[4]};
                GmViewSalvage(view, request);
            }
            return true;
        case UI_MSG_ITEM_NOTICE_163: GmViewShowDialog(view, DLG_SALVAGE_WINDOW, false, 0); return true;
        // {dye, the item to dye} (ItemUiDyeOpen), the dye window's create record.
        case UI_MSG_DYE_OPEN:
            if ((w = Words(msg, wparam, lparam, 2)))
                GmViewShowDialog(view, DLG_DYE, true, (uintptr_t)w);
            return true;
        // A vote against a player of the party: {leech may be voted on, the player's name}.
        case UI_MSG_NAMED_VALUE:
            if ((w = Words(msg, wparam, lparam, 2)) && w[1]) {
                const GmVoteCreate create{(u32)w[0], reinterpret_cast<const char16_t*>(w[1])};
                GmViewShowDialog(view, DLG_VOTE, true, (uintptr_t)&create);
            }
            return true;
        case UI_MSG_ITEM_NOTICE_165:
        case UI_MSG_ITEM_NOTICE_166: GmProcs().itemSalvageRequest(SALVAGE_RARE_REQUEST); return true;
        // The item windows' moves: an item used on an agent, an item moved into a bag slot
        // (the split window asks how many first). The words name the item client's items.
        case UI_MSG_ITEM_EQUIP:
            if ((w = Words(msg, wparam, lparam, ITEM_UI_WORDS(ItemUiEquip)))) {
                const auto& equip = *reinterpret_cast<const ItemUiEquip*>(w);
                if (World().ItemValid((u32)equip.item) && equip.agent)
                    GmProcs().itemUseOnAgent((u32)equip.item, (u32)equip.agent);
                else
                    LogMsg(2, "Game view: item %u used on agent %u, which one is not there; dropped", (u32)equip.item,
                           (u32)equip.agent);
            }
            return true;
        case UI_MSG_ITEM_MOVE:
            if ((w = Words(msg, wparam, lparam, ITEM_UI_WORDS(ItemUiMove)))) {
                const auto& move = *reinterpret_cast<const ItemUiMove*>(w);
                if (World().ItemValid((u32)move.item))
                    GmViewMoveItem(view, {(u32)move.item, (u32)move.bagSlot, (u32)move.slot, move.split != 0});
                else
                    LogMsg(2, "Game view: a move of item %u, which the item client does not know; dropped", (u32)move.item);
            }
            return true;
        case UI_MSG_ITEM_TOOL_TARGET:
            if ((w = Words(msg, wparam, lparam, 2)))
                s.itemUse[0] = (u32)w[0], s.itemUse[1] = (u32)w[1];
            return true;
        default:
            return GmViewOnReadingMessage(view, msg, wparam, lparam) ||
                   GmViewOnTalkMessage(view, msg, wparam, lparam) || GmViewOnSkillsMessage(view, msg, wparam, lparam) ||
                   GmViewOnCommandMessage(view, msg, wparam, lparam) ||
                   GmViewOnWindowsMessage(view, msg, wparam, lparam);
    }
}

void GmViewOnTimer(FrameId view, u32 timer) {
    switch (timer) {
        case TIMER_ERROR:
            if (const FrameId text = FrameGetChild(view, CODE_ERROR))
                FrameFadeOpacity(text, 1, 0, ERROR_SECONDS, FRAME_FADE_DESTROY);
            break;
        case TIMER_WORLD_MAP: GmViewWorldMapOpened(view); break;
            break;
        default: break;
    }
}
