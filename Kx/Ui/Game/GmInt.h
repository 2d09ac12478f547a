// What the files of the game view's folder share among themselves.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCamRig.h"
#include "Kx/Ui/Game/GmView.h"

class GmWorld;
namespace PartyClient {
struct Hero;
}

// ---- The camera's controllers ------------------------------------------------------------------

// A behaviour of the camera, made by the camera for the running kind and deleted at the next
// switch. Update sets the rig's goals and runs the solver: false when it made no view.
class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    virtual bool Update(GmCamState* rig, f32 dt, u32 agent) = 0;
    virtual void OnEffectAdded(u32) {}
    // Called just before the controller is deleted.
    virtual void Detach(GmCamState*) {}
    virtual void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]);
    virtual void OnZoomSteps(GmCamState* rig, i32 steps);
    virtual void OnEffectRemoved(u32) {}
};

// What a controller is built from: the followed agent (0 none; when set for the kinds that
// need one it has a valid view), the marker, the look-at agent.
struct GmCamBuild {
    u32 agent, marker, lookAt;
};
// The controller of a kind (null: kinds 7 and 8 without agent or marker, or a marker the
// character client does not know).
CGmCamController* GmCamCreateController(u32 kind, GmCamState* rig, const GmCamBuild& build);

// The camera and the movement input as the program starts them.
void GmCamRestart();
void GmWalkRestart();
// The camera's services to its controllers.
// Whether an agent's view can be followed: valid, with a finite position, radius and facing
// (positions come from the server).
bool GmCamAgentUsable(u32 agent);
// A cinematic's end, applied once the running controller's update returns.
void GmCamEndCinematic();
// The first-person state of the follow and walk controllers (kept by the camera, cleared at
// its reset).
struct GmCamFirstPerson {
    bool on;
    f32 accumulator;
};
GmCamFirstPerson& GmCamFirstPersonGet();

// ---- The game view's state -----------------------------------------------------------------------

// View flags (GmViewState::flags).
enum : u32 {
    GM_VIEW_FLAG_MOUSE_MOVED = 0x1,
    GM_VIEW_FLAG_HOVER_FIXED = 0x2,
    GM_VIEW_FLAG_DEV_CAPTURE = 0x4,
    GM_VIEW_FLAG_EXAMINE = 0x8,
    GM_VIEW_FLAG_NO_LOAD_SCREEN = 0x20,
    GM_VIEW_FLAG_MAP_LABEL_PENDING = 0x40,
    GM_VIEW_FLAG_PREF21_OFF = 0x80,
    GM_VIEW_FLAG_HOVER = 0x100,
    GM_VIEW_FLAG_HOVER_ITEMS = 0x200,
    GM_VIEW_FLAG_PREF23_OFF = 0x400,
    GM_VIEW_FLAG_NAMES_A = 0x4000,
    GM_VIEW_FLAG_NAMES_B = 0x8000,
    GM_VIEW_FLAG_SUPPRESS_ACTIONS = 0x10000,
    GM_VIEW_FLAG_QUICK_TOGGLE = 0x20000,
    GM_VIEW_FLAG_NO_LOAD_LAYOUT = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP_OPEN = 0x80000,
};

// What one game view keeps from its creation to its destruction (reset at every creation).
struct GmViewState {
    u32 flags = 0;
    u8 hideMask[GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM] = {};
    bool observer = false;
    f32 width = 0, height = 0;
    f32 eye[3] = {}, target[3] = {}, fov = GM_CAM_DEFAULT_FOV;
    // The camera has made a view: until then eye and target hold none and no world is drawn.
    bool viewMade = false;
    // The last mouse position over the view (-1..1 each way), the hovered agent and its type.
    f32 mousePos[2] = {};
    u32 hoverAgent = 0, hoverType = 0;
    // The world's drawings, every fourth of which tests the hover.
    u32 hoverCalls = 0;
    // Fruitless clicks, lowered by a second a second.
    f32 clickCount = 0;
    // The agent of the last NPC interaction; the trade window's last event (ms).
    u32 interactPartner = 0;
    u32 tradeStampMs = 0;
    // The player the open trade window trades with.
    u32 tradePartner = 0;
    // The items the item windows announce before an item use: {first item, used item}.
    u32 itemUse[2] = {};
    // The upgrade the item windows started, kept until its window opens: {the component item,
    // the target item, the upgrade kind, the slot the server named}.
    u32 itemUpgrade[4] = {};
    // A game master holds every model at full detail (let go with the view).
    bool fullModelDetail = false;
    // An observer has hidden the party panels.
    bool partyHidden = false;
    // A cutscene holds the screen (and the agent views) between its start and its end.
    bool cinematic = false;
};
GmViewState& GmViewStateGet();

// The view's parts kept in their own files: key actions (GmViewKey.cpp), UI messages
// (GmViewMsg.cpp), selection and the mouse (GmViewSelect.cpp).
void GmViewRegisterKeyActions(FrameId view);
void GmViewOnKeyAction(FrameId view, const FrameKeyMsg& key);
void GmViewOnKeyActionUp(FrameId view, const FrameKeyMsg& key);
// The UI messages of a game master's log of skill activity, {agent, skill}, which the view takes
// while the developer capture is on: canceled, executed, used, interrupted, warming up.
constexpr u32 GM_VIEW_SKILL_LOG_FIRST = 0x10000023, GM_VIEW_SKILL_LOG_LAST = 0x10000027;
void GmViewLogSkillActivity(u32 msg, u32 agent, u32 skill);
// A game master's developer keys (physical keys with Ctrl and Shift): registered, and answered
// (false for a key they do not take or other modifiers).
void GmViewRegisterDevKeys(FrameId view);
bool GmViewOnDevKey(FrameId view, u32 code, u32 modifiers);
// The compass's flag keys: a flag index for the hero and henchmen command keys and the cancel
// key, all flags cancelled for the party's cancel key.
void GmViewCompassFlagKey(FrameId view, u32 code);
// Selects the own party's member in that slot, or steps from the current target's member.
void GmViewTargetPartySlot(u32 slot);
void GmViewCyclePartyTarget(bool forward);
// The chat window starts a whisper to the name.
void GmViewSetChatWhisper(FrameId view, const char16_t* name);
// Adds the player's character name (without what follows a "(" or "[") to the friend list's
// local category: 3 met in a party, 4 traded with.
void GmViewRememberPlayer(u32 player, u32 kind);
// Stores the frame's placement in the window preference.
void GmViewSaveDialogPlacement(FrameId frame, u32 windowPref);
// A game master asks the server to examine the current target (nothing without one).
void GmViewExamineTarget();
void GmViewSubscribe(FrameId view);
// Answers a UI message of the view's subscriptions; false for any other message.
bool GmViewOnUiMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
// The reading windows' messages (GmViewReading.cpp): the feat board and the credits.
void GmViewSubscribeReading(FrameId view);
bool GmViewOnReadingMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
void GmViewOnTimer(FrameId view, u32 timer);
// The NPC dialogue, the announcement and the mission selection (GmViewTalk.cpp): their subscriptions and messages.
void GmViewSubscribeTalk(FrameId view);
bool GmViewOnTalkMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
// A service record of the character spoken to (UI_MSG_INTERACT_OPEN): the vendor window.
void GmViewShowVendor(FrameId view, const uintptr_t* words, uintptr_t count);
// The skill lists' group memory (GmViewSkills.cpp): its subscriptions, made with the view, and
// messages.
void GmViewSubscribeSkills(FrameId view);
// The command panels' messages (GmViewCommand.cpp): the heroes' and the pets' panels, and a
// hero of the player's that joined the own party getting its panel slot.
void GmViewSubscribeCommand(FrameId view);
bool GmViewOnCommandMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
void GmViewOnHeroJoined(const PartyClient::Hero& hero);
// The messages that open, close and feed the game's windows, and the party's, guild's, friends'
// and items' notices (GmViewWindows.cpp).
void GmViewSubscribeWindows(FrameId view);
// A message's words when it brings at least `need` of them; else logged (the message dropped)
// and null.
const uintptr_t* GmViewWords(u32 msg, uintptr_t wparam, uintptr_t lparam, u32 need);
bool GmViewOnWindowsMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
// Word 0 of the current map's constant record, its kind (0 for a map past the table).
u32 GmViewMapConstKind();
// Replaces the party label over the character of another player who leads a group (in the
// outposts that show them).
void GmViewCreatePartyLabel(FrameId view, u32 player);
// The party labels of every player's character the agent views list (at the view's creation).
void GmViewCreatePartyLabels(FrameId view);
// A hero skill key: the skill in that slot of the bar of the hero at that place among the
// player's heroes, used on the target (cancelled while active) in a game map, or its use on its
// own allowed or forbidden while actions are suppressed.
void GmViewHeroSkillKey(u32 rosterIndex, u32 slot);
// The panel keys: the command panel of the hero in that panel slot opened or closed, and the
// panel of the pet of the controlled character (a roster index of -1) or of the hero at that
// place among the player's heroes; nothing when there is no such hero or pet.
void GmViewHeroPanelKey(u32 slot);
void GmViewPetPanelKey(i32 rosterIndex);
bool GmViewOnSkillsMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam);
// The mission selection for the party window's list: the missions past the map tables (and
// the random entry's 0, and repeats) left out, logged; no dialog when no mission or no
// opponent option is left.
void GmViewOpenSelectMission(FrameId view, const SelectMissionList* list);
void GmViewOnMouseDown(FrameId view, const FrameMouseMsg& mouse);
void GmViewOnMouseUp(const FrameMouseMsg& mouse);
void GmViewOnMouseMove(FrameId view, const FrameMouseMsg& mouse);
void GmViewOnWheel(FrameId view, const FrameMouseMsg& mouse);
// The placed start-menu icons of the available items that have none yet.
void GmViewCreateStartMenuIcons(FrameId view);
// The HUD elements of the controlled character (the effect and upkeep monitors, the status bars
// and the skill bar) told the character now controlled: the view may come up before the
// character has arrived, and control may pass to another.
void GmViewTellControlled(FrameId view);
// The party window (GmViewParty.cpp): made, brought to the front (show) or destroyed.
void GmViewShowPartyPanel(FrameId view, bool show);
// The party key: a player's panel comes and goes in a game map and comes to the front in an
// outpost; an observer's panels are hidden or shown, the choice kept in flag preference 36.
void GmViewTogglePartyPanel(FrameId view);
// The agent views' name display from the view's two name flags.
void GmViewApplyNameMasks();
// The world map's fade in ended (the view's timer 1).
void GmViewWorldMapOpened(FrameId view);
// A selection (the words of UI_MSG_GAME_SELECT with an agent), and the default world action on
// an agent (interact: the actions that only look become the first one).
void GmViewOnSelect(FrameId view, u32 flags, u32 agent);
void GmViewSelectAgent(FrameId view, u32 agent, bool interact, u32 flags);
// Whether a cinematic runs (the view ignores the player's input while one does).
bool GmViewCinematicRuns();
// The children's notifications; the start-menu items' activation; the observers' question
// whether to leave; an item dropped on the world, and a salvage {item, a, b, c}.
void GmViewOnNotify(FrameId view, const NotifyParams& notify);
void GmViewOpenStartMenuItem(FrameId view, u32 item);
void GmViewOpenObserverConfirm(FrameId view);
void GmViewDropItem(FrameId view, u32 item);
// The floating dialog d's notifications (a close, and what the dialogs ask of one another).
void GmViewOnDialogNotify(FrameId view, u32 dialog, const NotifyParams& notify);
// The split window for a stack going into a bag slot; a move of the whole stack there, or its
// split.
void GmViewSplitItem(FrameId view, u32 item, u32 bag, u32 slot);
struct GmViewItemMove {
    u32 item, bag, slot;
    bool split;
};
void GmViewMoveItem(FrameId view, const GmViewItemMove& move);
// The drop effect the view answers for a drag of a kind (0: refused), and a drop.
u32 GmViewDropEffect(const FrameDragMsg& drag);
void GmViewOnDrop(FrameId view, const FrameDragMsg& drop);
// A point of the view's frame as a screen point, -1 to 1 across the view.
void GmViewScreenPoint(FrameId view, f32 x, f32 y, f32 out[2]);
// The hover test of the world's drawing: every fourth, unless a cinematic runs, the agent under
// the mouse becomes the hover agent once the mouse moved, while no window fixes it and no
// button is held.
void GmViewTestHover();
void GmViewSalvage(FrameId view, const uintptr_t request[4]);
// Whether a show type hides the code.
bool GmViewIsHiddenBy(u32 code, u32 showType);
// Whether the player may trade with the agent: another player's character not of category 3.
bool GmViewCanTrade(u32 agent);
// The speech bubble over an agent, in place of the one shown.
void GmViewShowMonolog(FrameId view, u32 agent, uintptr_t codedText, u32 ms, u32 kind);
// The customisable element's window preference.
u32 GmViewCustomizablePref(u32 index);
