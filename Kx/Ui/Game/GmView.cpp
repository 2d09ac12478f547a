/*
 * Runs the game view, the frame that holds the HUD, the camera, walking and the drawing of the
 * world. GmViewProc receives the frame's messages; creation resets the shared s_view, builds the
 * HUD from a table and then applies the window preferences, which can only act on elements that
 * already exist. Visibility is kept in s_view.hideMask, one byte per control code with one bit per
 * reason to hide, and an element shows only when its byte is zero. Render messages move the camera
 * and store its eye, target and field of view, and the scene message draws with those stored
 * values.
 */
#include "Kx/Ui/Game/GmView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiDnStat.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlTradeBtn.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 STYLE_SCREEN = 0x80;
// A bit of the view's create parameter, not of s_view.flags; ResetViewState translates it into the
// two view flags below.
constexpr u32 FLAG_NO_LOAD_SCREEN = 0x1;
constexpr u32 VIEW_MOUSE_FLAGS = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP | MOUSE_FLAG_WHEEL;
constexpr u32 VIEW_FLAG_NO_LOAD_SCREEN = GM_VIEW_FLAG_NO_LOAD_SCREEN | GM_VIEW_FLAG_NO_LOAD_LAYOUT;
constexpr u32 MAP_OUTPOST = 0, MAP_GAME = 1;
// Taken off the current time when a view starts: with the clock at 60000 the stamp becomes 45000.
constexpr u32 TRADE_STAMP_START_AGE_MS = 15000;
constexpr u32 PREF_FLAG_INVERT_PITCH = 22, PREF_FLAG_OVERVIEW = 24, PREF_FLAG_DOUBLE_TAP = 66;
constexpr u32 PREF_FLAG_21 = 21, PREF_FLAG_23 = 23, PREF_FLAG_NAMES_A = 89, PREF_FLAG_NAMES_B = 90;
// A guild hall's label waits for its guild.
constexpr u32 REGION_GUILD_HALL = 4;
// The skill bar is told its agent by a different message from the other elements, so each table
// row names the one it understands.
constexpr u32 MSG_SET_AGENT = 70, MSG_SET_SKILL_BAR_AGENT = 71;
// The frame queues' records, whose first word is the queue's priority.
constexpr u32 QUEUE_NPC[1] = {3}, QUEUE_HINT[1] = {2}, QUEUE_PLAIN[1] = {0};
constexpr u32 STYLE_SKILL_BAR_GAME = 0xC000, STYLE_SKILL_BAR = 0xE000;
constexpr u32 STYLE_TRADE_BUTTON = 0x20000, TEXT_TRADE = 1094;
constexpr u32 MAP_KIND_NO_WEAPON_BAR = 5;
// Control codes covered by GmViewShowAll, both ends included. The world map's range is the
// narrower one: codes 10, 132 and 133 belong to the HUD range alone, so the world map never hides
// them.
constexpr u32 HUD_FIRST = 10, HUD_LAST = 133, WORLD_MAP_FIRST = 11, WORLD_MAP_LAST = 131;

// Who gets an element.
enum Who : u32 { PLAYER, OBSERVER, EVERYONE };

// The HUD's fixed elements, in the order the view makes them.
struct HudElement {
    // Serves both as the child's code within the view and as its index into s_view.hideMask.
    u32 code;
    const char16_t* name;
    // A function that returns the procedure, so that GmProcs() is read when the element is made
    // and not when this table is initialised.
    FrameProc (*proc)();
    u32 style;
    Who who;
    u32 title;  // 0 none
    // 0 leaves the order FrameCreate gave; CreateChild sets only other values.
    i32 zOrder;
    u32 agentMsg;  // the message that tells it the controlled agent (0 none)
};

// A named function and not a lambda like the other rows, because CreateHud compares a row's proc
// with it to recognise the elements that need a queue record as create parameter.
FrameProc Queue() {
    return UiFrameQueueProc;
}

// Walked by CreateHud to make the elements and by GmViewTellControlled to pass on a new agent. A
// row whose proc yields null makes no element.
const HudElement HUD[] = {
    {GM_VIEW_CONTROL_OBSERVE_AUTO, u"ObserveAuto", [] { return GmProcs().hudObserveAutoProc; }, 0, OBSERVER, 743, 0, 0},
    {GM_VIEW_CONTROL_OBSERVED_PARTIES, u"ObservedPartiesHud", [] { return GmProcs().hudObservedPartiesProc; }, 0, OBSERVER, 744, -3, 0},
    {GM_VIEW_CONTROL_NPC_DIALOGUE1, u"NpcDialogue1", Queue, 0, PLAYER, 731, 0, 0},
    {GM_VIEW_CONTROL_NPC_DIALOGUE2, u"NpcDialogue2", Queue, 0, PLAYER, 732, 0, 0},
    {GM_VIEW_CONTROL_BUNDLE, u"Bundle", [] { return GmProcs().hudBundleProc; }, 0, PLAYER, 734, 2, 0},
    {GM_VIEW_CONTROL_COMPASS, u"Compass", [] { return GmProcs().hudCompassProc; }, 0, PLAYER, 735, -1, 0},
    {GM_VIEW_CONTROL_EFFECTS, u"Effects", [] { return GmProcs().hudEffectsProc; }, 0x1000, PLAYER, 737, -2, MSG_SET_AGENT},
    {GM_VIEW_CONTROL_SKILL_UPKEEP, u"SkillUpkeep", [] { return GmProcs().hudEffectsProc; }, 0x3000, PLAYER, 748, 0, MSG_SET_AGENT},
    {GM_VIEW_CONTROL_STAT_ENERGY, u"StatEnergy", [] { return GmProcs().hudStatBarProc; }, 0x92000, PLAYER, 738, 1, MSG_SET_AGENT},
    {GM_VIEW_CONTROL_STAT_HEALTH, u"StatHealth", [] { return GmProcs().hudStatBarProc; }, 0xA2000, PLAYER, 740, 1, MSG_SET_AGENT},
    {GM_VIEW_CONTROL_HINT, u"Hint", Queue, 0, PLAYER, 741, 0, 0},
    {GM_VIEW_CONTROL_LEVEL_PROGRESS, u"LevelProgress", [] { return GmProcs().hudLevelProgressProc; }, 0, PLAYER, 739, 0, 0},
    {GM_VIEW_CONTROL_MISSION_PROGRESS, u"MissionProgress", [] { return GmProcs().hudMissionProgressProc; }, 0, PLAYER, 742, 0, 0},
    {GM_VIEW_CONTROL_SKILL_BAR, u"SkillBar", [] { return GmProcs().hudSkillBarProc; }, STYLE_SKILL_BAR, PLAYER, 745, 0, MSG_SET_SKILL_BAR_AGENT},
    {GM_VIEW_CONTROL_SKILL_WARMUP, u"SkillWarmup", [] { return GmProcs().hudSkillWarmupProc; }, 0, PLAYER, 747, 1, 0},
    {GM_VIEW_CONTROL_BTN_TRADE, u"BtnTrade", [] { return (FrameProc)UiCtlTradeBtnProc; }, STYLE_TRADE_BUTTON, PLAYER, 39368, 0, 0},
    {GM_VIEW_CONTROL_WEAPON_BAR, u"WeaponBar", [] { return GmProcs().hudWeaponBarProc; }, 0, PLAYER, 752, 0, 0},
    {GM_VIEW_CONTROL_BLURB, u"Blurb", Queue, 0, EVERYONE, 733, 0, 0},
    {GM_VIEW_CONTROL_CHAT, u"Chat", [] { return GmProcs().hudChatProc; }, 0, EVERYONE, 845, 0, 0},
    {GM_VIEW_CONTROL_DAMAGE_MONITOR, u"DamageMonitor", [] { return GmProcs().hudDamageMonitorProc; }, 0, EVERYONE, 51742, 1, 0},
    {GM_VIEW_CONTROL_DISTRICT, u"District", [] { return GmProcs().hudDistrictProc; }, UI_CTL_DISTRICT_STYLE_TRAVEL, EVERYONE, 736, 0, 0},
    {GM_VIEW_CONTROL_DOWNLOAD_STATUS, u"DnStat", [] { return (FrameProc)UiDnStatProc; }, 0, EVERYONE, 57883, 0, 0},
    {GM_VIEW_CONTROL_CLOCK, u"StClock", [] { return GmProcs().hudClockProc; }, 0x800, EVERYONE, 78872, 9, 0},
    {GM_VIEW_CONTROL_MISSION_STATUS, u"MissionStatus", Queue, 0, EVERYONE, 59866, 4, 0},
    {GM_VIEW_CONTROL_NOTIFY_TEXT, u"NotifyText", Queue, 0, EVERYONE, 51771, 0, 0},
    {GM_VIEW_CONTROL_PERF, u"Perf", [] { return GmProcs().hudPerfProc; }, 0, EVERYONE, 0, 8, 0},
    {GM_VIEW_CONTROL_SKILL_MONITOR, u"SkillMonitor", [] { return GmProcs().hudSkillMonitorProc; }, 0, EVERYONE, 746, 1, 0},
    {GM_VIEW_CONTROL_START_MENU_BAR, u"StartMenuBar", [] { return GmProcs().hudStartMenuBarProc; }, 0x20, EVERYONE, 749, 7, 0},
    {GM_VIEW_CONTROL_TARGET, u"Target", [] { return GmProcs().hudTargetProc; }, 0, EVERYONE, 750, 0, 0},
};

// The customisable elements: code, window preference, shown whatever the preference says.
struct Customizable {
    // The code finds the child frame; pref is the number under which its stored placement and
    // visibility are looked up.
    u32 code, pref;
    bool always;
};
// A row's position is the index that GmViewApplyCustomizable and GmViewCustomizablePref take, and
// the codes must match the control codes used in HUD and by the other children of the view.
constexpr Customizable PLAYER_ELEMENTS[] = {
    {11, 3, true},   {12, 4, false},  {13, 7, false},  {14, 8, false},  {15, 6, false},  {76, 10, false},
    {77, 11, false}, {75, 12, false}, {79, 29, false}, {84, 14, false}, {85, 15, true},  {92, 0, false},
    {93, 1, false},  {94, 2, false},  {95, 13, false}, {96, 17, false}, {101, 20, false}, {102, 21, false},
    {103, 23, false}, {104, 24, false}, {110, 26, true}, {108, 28, false}, {109, 30, false}, {111, 31, false},
    {112, 33, false}, {113, 34, false},
};
// An element found in both tables has its own preference in each, so moving it while observing
// leaves the player's layout alone: code 12 uses preference 5 here and 4 for a player. The two
// tables share no preference number, and a new row should keep it so.
constexpr Customizable OBSERVER_ELEMENTS[] = {
    {12, 5, false},  {14, 9, false},  {85, 16, false}, {86, 18, false}, {88, 19, false},
    {102, 22, false}, {104, 25, false}, {110, 27, true}, {111, 32, false},
};

// One state for the whole module, so only one game view can exist at a time. It is cleared when a
// view is created, not when one is destroyed.
GmViewState s_view;

GmWorld& World() {
    return GmWorldGet();
}

// Word 0 of the current map's constant record (0 for a map id past the table: server data).
u32 MapConstKind() {
    const u32 map = World().MapId();
    return map < MISSION_MAPS ? ConstMissionGet(map)[0] : 0;
}

// Returns 0 when there is no procedure for the element, which lets CreateHud skip the messages it
// would otherwise send to the child.
FrameId CreateChild(FrameId view, const HudElement& e, u32 style, uintptr_t param) {
    const FrameProc proc = e.proc();
    if (!proc)
        return 0;
    const FrameId child = FrameCreate(view, style, e.code, proc, param, e.name);
    if (e.title)
        FrameSetTitle(child, TextEncodeId(e.title));
    if (e.zOrder)
        FrameSetZOrder(child, e.zOrder);
    // A reason to hide can be recorded before the element exists, since GmViewSetShown stores the
    // bit even without a child; a late element must therefore start hidden.
    if (s_view.hideMask[e.code])
        FrameShow(child, false);
    return child;
}

// Children that already exist are left untouched, so running it again would only fill in what is
// absent.
void CreateHud(FrameId view) {
    const bool gameMap = World().MapKind() == MAP_GAME;
    const u32 controlled = World().ControlledAgent();
    for (const HudElement& e : HUD) {
        if ((e.who == PLAYER && s_view.observer) || (e.who == OBSERVER && !s_view.observer))
            continue;
        if (FrameGetChild(view, e.code))
            continue;
        u32 style = e.style;
        // The records are static, so the pointer stays valid after this function returns. The NPC
        // dialogues and the hint replace this plain record in the switch below.
        uintptr_t param = e.proc == Queue ? (uintptr_t)QUEUE_PLAIN : 0;
        // Inside the cases, continue skips the whole element by moving on to the next table row,
        // while break only leaves the switch and lets the element be made.
        switch (e.code) {
            case GM_VIEW_CONTROL_SKILL_BAR: style = gameMap ? STYLE_SKILL_BAR_GAME : STYLE_SKILL_BAR; break;
            case GM_VIEW_CONTROL_WEAPON_BAR:
                if (gameMap && MapConstKind() == MAP_KIND_NO_WEAPON_BAR)
                    continue;
                break;
            case GM_VIEW_CONTROL_DISTRICT:
                // Both conditions must hold: an outpost map, and a mission that has districts.
                if (World().MapKind() != MAP_OUTPOST || !GmProcs().missionHasDistrict())
                    continue;
                break;
            case GM_VIEW_CONTROL_PERF:
                if (!GmProcs().perfRequested())
                    continue;
                break;
            case GM_VIEW_CONTROL_NPC_DIALOGUE1:
            case GM_VIEW_CONTROL_NPC_DIALOGUE2: param = (uintptr_t)QUEUE_NPC; break;
            case GM_VIEW_CONTROL_HINT: param = (uintptr_t)QUEUE_HINT; break;
            case GM_VIEW_CONTROL_BTN_TRADE: param = (uintptr_t)TextEncodeId(TEXT_TRADE); break;
            default: break;
        }
        const FrameId child = CreateChild(view, e, style, param);
        if (!child)
            continue;
        // The district selector shows the district of the current instance.
        if (e.code == GM_VIEW_CONTROL_DISTRICT) {
            UiDistrictId here;
            GmProcs().missionGetDistrict(&here);
            FrameSendMessage(child, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&here, 0);
        }
        // The mission status stands in its container from the start.
        if (e.code == GM_VIEW_CONTROL_MISSION_STATUS && GmProcs().hudMissionStatusProc)
            UiPlacementContainerAdd(child, 0, 0, GmProcs().hudMissionStatusProc, 0);
        // The blurb waits in its queue from the start, for the character client's tip lines.
        if (e.code == GM_VIEW_CONTROL_BLURB && GmProcs().blurbEntryProc) {
            const UiPlacementItemParams blurb{0, 0, GmProcs().blurbEntryProc, 0};
            FrameSendMessage(child, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&blurb, 0);
        }
        // The trade button waits hidden (show type 0) until a player is the target.
        if (e.code == GM_VIEW_CONTROL_BTN_TRADE)
            GmViewSetShown(view, e.code, false, GM_VIEW_SHOW_SINGLE);
        // Gives the element its first agent; later changes reach it through GmViewTellControlled,
        // which uses the same table column.
        if (e.agentMsg)
            FrameSendMessage(child, e.agentMsg, controlled, 0);
    }
    GmViewCreateStartMenuIcons(view);
}

// The choice depends on s_view.observer, so ResetViewState must have run first. An index is only
// meaningful for the current role: index 0 is code 11 for a player and code 12 for an observer.
const Customizable* Elements(u32* count) {
    if (s_view.observer) {
        *count = sizeof OBSERVER_ELEMENTS / sizeof OBSERVER_ELEMENTS[0];
        return OBSERVER_ELEMENTS;
    }
    *count = sizeof PLAYER_ELEMENTS / sizeof PLAYER_ELEMENTS[0];
    return PLAYER_ELEMENTS;
}

// The state a new view starts from, and the modules it drives.
void ResetViewState(FrameId view, u32 createFlags) {
    // Has to come first, as everything below writes into the cleared state. It also drops every
    // hide bit left by the previous view.
    s_view = {};
    // Decides which HUD rows and which preference table apply, so it is set before anything that
    // asks for them.
    s_view.observer = World().Observing();
    // The trade window's last event lies far enough back that a drop asks nothing.
    s_view.tradeStampMs = World().NowMs() - TRADE_STAMP_START_AGE_MS;
    const bool outpost = World().MapKind() == MAP_OUTPOST;
    UiIconInit();
    World().AgentViewsStart();
    // The modes, agent and pitch setting that follow are applied on top of the reset camera.
    GmCamReset();
    if (s_view.observer) {
        GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
        // The overview preference counts only while observing; a player's view does not read it
        // here.
        if (PrefGetFlag(PREF_FLAG_OVERVIEW))
            GmCamSetMode(GM_CAM_MODE_OVERVIEW, 1);
    }
    if (outpost)
        GmCamSetMode(GM_CAM_MODE_OUTPOST, 1);
    GmCamSetAgent(World().FocusAgent());
    GmCamSetInvertPitch(PrefGetFlag(PREF_FLAG_INVERT_PITCH) != 0);
    GmWalkDisable();
    GmWalkEnableDoubleTap(PrefGetFlag(PREF_FLAG_DOUBLE_TAP) != 0);
    // The flag records that the preference is off, so a clear bit means it is on. The next test
    // works the same way.
    if (!PrefGetFlag(PREF_FLAG_23))
        s_view.flags |= GM_VIEW_FLAG_PREF23_OFF;
    if (!PrefGetFlag(PREF_FLAG_21))
        s_view.flags |= GM_VIEW_FLAG_PREF21_OFF;
    if (createFlags & FLAG_NO_LOAD_SCREEN)
        s_view.flags |= VIEW_FLAG_NO_LOAD_SCREEN;
    if (GmMapGetRegion(World().MapId()) == REGION_GUILD_HALL)
        s_view.flags |= GM_VIEW_FLAG_MAP_LABEL_PENDING;
    // The names the player keeps shown.
    if (PrefGetFlag(PREF_FLAG_NAMES_A))
        s_view.flags |= GM_VIEW_FLAG_NAMES_A;
    if (PrefGetFlag(PREF_FLAG_NAMES_B))
        s_view.flags |= GM_VIEW_FLAG_NAMES_B;
    (void)view;
}

// The order matters: the state reset clears the hide masks and fixes the observer role, the HUD is
// built from that role, and only then can preferences and the initial hiding act on the children.
void GmViewOnCreate(FrameId view, uintptr_t createParam) {
    FrameSetHideable(view, false);
    ResetViewState(view, (u32)createParam);
    ASSERTMSG(!FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    GmViewCreatePartyLabels(view);
    GmProcs().agentTextStart();
    CreateHud(view);
    GmViewShowPartyPanel(view, true);
    GmViewReopenDialogs(view);
    FrameSetForm(view, u"GmView");
    // Runs after the HUD, the party panel and the dialogs are made, because an element without a
    // child is passed over. The result is ignored, as a view normally lacks some of the elements
    // in the table.
    for (u32 i = 0; i < GmViewCustomizableCount(); ++i)
        GmViewApplyCustomizable(view, i);
    for (u32 msg : {(u32)FRAME_MSG_RENDER, (u32)FRAME_MSG_UPDATE, (u32)FRAME_MSG_RENDER_SCENE, (u32)FRAME_MSG_KEY_REMAP})
        FrameRegisterBroadcast(view, msg);
    GmViewSubscribe(view);
    GmViewRegisterKeyActions(view);
    // The agent views start with no names shown.
    if (s_view.flags & (GM_VIEW_FLAG_NAMES_A | GM_VIEW_FLAG_NAMES_B))
        GmViewApplyNameMasks();
    // Every button (left clicks, the other two's mouse look), dropped things and the wheel.
    FrameSetMouseFlags(view, VIEW_MOUSE_FLAGS, 0);
    // Sets the HUD bit on each code from 10 to 133 and leaves other reasons alone, so lifting it
    // later does not reveal an element that a preference hides.
    if (createParam & FLAG_NO_LOAD_SCREEN)
        GmViewShowAll(view, GM_VIEW_SHOW_HUD, false);
    // Made directly and not through CreateChild, so the hide masks just set are not applied to it.
    if (const FrameProc cinematic = GmProcs().hudCinematicProc) {
        const FrameId frame = FrameCreate(view, (createParam & FLAG_NO_LOAD_SCREEN) ? 0x1080 : STYLE_SCREEN,
                                          GM_VIEW_CONTROL_CINEMATIC, cinematic, 0, nullptr);
        // Falls between the mission status at 4 and the start menu bar at 7.
        FrameSetZOrder(frame, 5);
    }
    // The map announces itself, unless the view starts hidden or waits for the hall's guild.
    if (!(s_view.flags & (GM_VIEW_FLAG_NO_LOAD_SCREEN | GM_VIEW_FLAG_MAP_LABEL_PENDING)))
        GmLabelShowMap(view);
    LogMsg(2, "Game view created");
}

// Shuts down what ResetViewState and GmViewOnCreate started. Apart from the size, s_view keeps its
// values until the next view resets them.
void OnDestroy() {
    // Releases the hold only when the state says one is in force, so that holds and releases stay
    // paired.
    if (s_view.fullModelDetail)
        World().HoldFullModelDetail(false);
    GmProcs().agentTextStop();
    GmCamReset();
    GmWalkDisable();
    World().AgentViewsEnd();
    UiIconShutdown();
    s_view.width = s_view.height = 0;
}

// Caches the size for GmViewGetSize as the difference of the rectangle's corners: x0 of 100 and x1
// of 1380 give a width of 1280.
void OnLayout(FrameId view) {
    FrameSetForm(view, World().Windowed() ? u"GmView-Windowed" : u"GmView-FullScreen");
    const FrameRect r = FrameGetRect(view);
    s_view.width = r.x1 - r.x0;
    s_view.height = r.y1 - r.y0;
}

}  // namespace

u32 GmViewMapConstKind() {
    return MapConstKind();
}

// Hands out the live state, not a copy. Changing hideMask through it does not show or hide a
// frame; GmViewSetShown does both together.
GmViewState& GmViewStateGet() {
    return s_view;
}

// For use when the controlled agent changes. Elements that do not exist are skipped, since
// CreateHud gives them the current agent when they are made.
void GmViewTellControlled(FrameId view) {
    const u32 controlled = World().ControlledAgent();
    for (const HudElement& e : HUD)
        if (e.agentMsg)
            if (const FrameId child = FrameGetChild(view, e.code))
                FrameSendMessage(child, e.agentMsg, controlled, 0);
}

void GmViewCreateStartMenuIcons(FrameId view) {
    // Counts down and tests before decrementing, so the unsigned counter ends cleanly: with three
    // items it visits 2, 1 and 0. Icons already present are not made twice.
    for (u32 n = START_MENU_ITEMS; n-- > 0;)
        if (StartMenuIsAvailable(n) && StartMenuIsIconPlaced(n) &&
            !FrameGetChild(view, GM_VIEW_CONTROL_START_MENU_ICON_FIRST + n))
            StartMenuCreateIcon(n, view, GM_VIEW_CONTROL_START_MENU_ICON_FIRST + n);
}

u32 GmViewCustomizableCount() {
    u32 count;
    Elements(&count);
    return count;
}

// Reads the stored window of one element and applies its placement and visibility. Returns false,
// changing nothing, when the view has no such child.
bool GmViewApplyCustomizable(FrameId view, u32 index) {
    u32 count;
    const Customizable* elements = Elements(&count);
    ASSERTMSG(index < count, "customizeIndex < create.codeCount");
    const Customizable& e = elements[index];
    const FrameId child = FrameGetChild(view, e.code);
    if (!child)
        return false;
    PrefWindow window;
    PrefGetWindow(e.pref, &window);
    PrefPlacement p;
    PrefWindowToPlacement(&window, &p);
    FrameSetPosition(child, {p.flags, p.p1, p.p2, p.p3, p.p4});
    // An element marked always ignores a stored hidden state. Only the preference's own bit
    // changes here, so one that is also hidden for another reason stays hidden.
    GmViewSetShown(view, e.code, e.always || PrefIsWindowVisible(e.pref), GM_VIEW_SHOW_CUSTOM);
    return true;
}

// Each show type owns one bit, and showing clears only that bit. Starting from 0, hiding for type
// 1 gives 2 and hiding for type 0 gives 3; showing for type 1 leaves 1, still hidden, and only
// showing for type 0 as well brings it back to 0.
void GmViewSetShown(FrameId view, u32 code, bool shown, u32 showType) {
    ASSERTMSG(code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    // The mask is a byte, so there is room for show types 0 to 7; a bit for type 8 would be lost
    // in the cast below.
    ASSERTMSG(showType < GM_VIEW_SHOW_TYPES, "showType < SHOW_TYPES");
    u8& mask = s_view.hideMask[code];
    mask = shown ? (u8)(mask & ~(1u << showType)) : (u8)(mask | 1u << showType);
    // The mask is already stored at this point, so with no child the wish is kept and CreateChild
    // honours it later.
    if (const FrameId child = FrameGetChild(view, code))
        FrameShow(child, mask == 0);
}

// Goes through the whole code range, including codes without a child, so elements made afterwards
// follow the same setting.
void GmViewShowAll(FrameId view, u32 showType, bool shown) {
    u32 first, last;
    switch (showType) {
        case GM_VIEW_SHOW_HUD: first = HUD_FIRST, last = HUD_LAST; break;
        case GM_VIEW_SHOW_WORLD_MAP: first = WORLD_MAP_FIRST, last = WORLD_MAP_LAST; break;
        // Leaves before the loop, because first and last have no value for another show type.
        default: ASSERT_SWITCH(showType); return;
    }
    for (u32 code = first; code <= last; ++code)
        GmViewSetShown(view, code, shown, showType);
}

// Codes past the directly mapped ones have no mask, so they count as not hidden and never index
// the array. GmViewSetShown asserts on them instead.
bool GmViewIsHiddenBy(u32 code, u32 showType) {
    return code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM && (s_view.hideMask[code] & (1u << showType));
}

u32 GmViewCustomizablePref(u32 index) {
    u32 count;
    const Customizable* elements = Elements(&count);
    ASSERTMSG(index < count, "customizeIndex < create.codeCount");
    return elements[index].pref;
}

// Fills three parallel arrays in table order, so entry i matches index i of
// GmViewApplyCustomizable. The caller's arrays need room for the longer table, the player's 26
// rows.
void GmViewFillCustomizeQuery(FrameId view, GmViewCustomizeQuery* query) {
    u32 count;
    const Customizable* elements = Elements(&count);
    query->view = view;
    query->count = count;
    for (u32 i = 0; i < count; ++i) {
        query->codes[i] = elements[i].code;
        query->always[i] = elements[i].always;
        query->prefs[i] = elements[i].pref;
    }
    query->firstChild = GM_VIEW_CUSTOMIZE_FIRST_CHILD;
}

// True for any reason at all, whereas GmViewIsHiddenBy asks about one. It reads the mask only and
// does not tell whether the element exists.
bool GmViewIsHidden(u32 code) {
    return code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM && s_view.hideMask[code] != 0;
}

void GmViewGetSize(f32* width, f32* height) {
    *width = s_view.width;
    *height = s_view.height;
}

bool GmViewDestroyChild(FrameId view, u32 code) {
    const FrameId child = FrameGetChild(view, code);
    if (child)
        FrameDestroy(child);
    // The handle is only compared with 0 here, not used, as the frame may be gone by now.
    return child != 0;
}

// For codes that several children may share. It ends when no child is found, so it relies on a
// destroyed child no longer being returned by FrameGetChild.
void GmViewDestroyChildren(FrameId view, u32 code) {
    while (GmViewDestroyChild(view, code)) {
    }
}

i32 GmViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId view = hdr.frameId;
    // Messages from UI_MSG_BASE up go to their own handler and never reach FrameDefProc; those
    // below it all do, after the switch.
    if (hdr.msgId >= UI_MSG_BASE) {
        GmViewOnUiMessage(view, hdr.msgId, wparam, lparam);
        return 0;
    }
    switch (hdr.msgId) {
        // wparam points at the create parameter, whose value is itself the flag word and not an
        // address.
        case FRAME_MSG_CREATE: GmViewOnCreate(view, *reinterpret_cast<const uintptr_t*>(wparam)); break;
        case FRAME_MSG_DESTROY: OnDestroy(); break;
        case FRAME_MSG_LAYOUT: OnLayout(view); break;
        case FRAME_MSG_RENDER: {
            const f32* seconds = reinterpret_cast<const f32*>(wparam);
            World().FrameChores(seconds[0]);
            if (GmCamUpdate(seconds[0], s_view.eye, s_view.target, &s_view.fov)) {
                // Set at the first successful camera update and not cleared until the next view,
                // so a later update that fails still leaves the last stored view to draw with.
                s_view.viewMade = true;
                World().AgentViewsSetCamera(s_view.eye, s_view.target);
            }
            // The texts over agents are placed where the camera shows their agents.
            const bool camera =
                s_view.viewMade && GmWorldPushCameraTransforms(s_view.eye, s_view.target, s_view.fov);
            GmProcs().agentTextAvoid(seconds[0]);
            // Popped only if the push succeeded, to keep the two balanced; the text step in
            // between runs either way.
            if (camera)
                GmWorldPopCameraTransforms();
            break;
        }
        case FRAME_MSG_UPDATE: {
            const f32* seconds = reinterpret_cast<const f32*>(wparam);
            // An observer controls no walking, but the agent views below are still updated.
            if (!s_view.observer)
                GmWalkUpdate(seconds[0]);
            World().AgentViewsUpdate(seconds[0]);
            // Runs down by the elapsed seconds and stops at 0: with 2 left, a step of 3 gives 0
            // and not -1.
            s_view.clickCount = s_view.clickCount > seconds[0] ? s_view.clickCount - seconds[0] : 0;
            break;
        }
        case FRAME_MSG_KEY_DOWN: GmViewOnKeyAction(view, *reinterpret_cast<const FrameKeyMsg*>(wparam)); break;
        case FRAME_MSG_KEY_UP: GmViewOnKeyActionUp(view, *reinterpret_cast<const FrameKeyMsg*>(wparam)); break;
        case FRAME_MSG_MOUSE_DOWN: GmViewOnMouseDown(view, *reinterpret_cast<const FrameMouseMsg*>(wparam)); break;
        case FRAME_MSG_MOUSE_UP: GmViewOnMouseUp(*reinterpret_cast<const FrameMouseMsg*>(wparam)); break;
        case FRAME_MSG_MOUSE_MOVE: GmViewOnMouseMove(view, *reinterpret_cast<const FrameMouseMsg*>(wparam)); break;
        case FRAME_MSG_MOUSE_WHEEL: GmViewOnWheel(view, *reinterpret_cast<const FrameMouseMsg*>(wparam)); break;
        // Here x and y are handed to the camera as a movement, together with the buttons held.
        case FRAME_MSG_MOUSE_MOVE_LOCKED: {
            const FrameMouseMsg& m = *reinterpret_cast<const FrameMouseMsg*>(wparam);
            const f32 delta[2] = {m.x, m.y};
            GmCamInput(m.buttonState, delta);
            break;
        }
        case FRAME_MSG_DRAG_OVER: {
            const FrameDragMsg& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            // The field carries the address where the answer is written; when it is 0 there is
            // nowhere to put one and the effect is not worked out.
            if (drag.accepted)
                *reinterpret_cast<u32*>(drag.accepted) = GmViewDropEffect(drag);
            break;
        }
        case FRAME_MSG_DROP: {
            const FrameDragMsg& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            GmViewOnDrop(view, drag);
            break;
        }
        case FRAME_MSG_NOTIFY: GmViewOnNotify(view, *reinterpret_cast<const NotifyParams*>(wparam)); break;
        case FRAME_MSG_TIMER: GmViewOnTimer(view, reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId); break;
        case FRAME_MSG_RENDER_SCENE:
            // Nothing is tested or drawn until the camera has delivered a first view, since eye,
            // target and field of view are still zero from the reset.
            if (s_view.viewMade) {
                GmViewTestHover();
                World().DrawWorld(*reinterpret_cast<const f32*>(wparam), s_view.eye, s_view.target, s_view.fov);
            }
            break;
        case FRAME_MSG_KEY_REMAP: GmViewRefreshDialogTitles(view); break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
