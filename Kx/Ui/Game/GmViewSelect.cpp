// Selection and the mouse over the game view: a selection asked by any window (by agent or by
// player) becomes the manual target and runs the agent's default world action; a left press
// selects the agent under the pointer or walks to the ground point; the other buttons look
// around with the mouse, and the wheel zooms.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCoreAction.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 AGENT_CHARACTER = 219;
constexpr u32 STATUS_DEAD = 0x10;
// World action 0 is the attack; with the interact flag the actions 0, 2, 3 and 5 become 1.
constexpr u32 WORLD_ACTION_ATTACK = 0, WORLD_ACTION_INTERACT = 1;
constexpr bool INTERACT_REPLACES[WORLD_ACTIONS] = {true, false, true, true, false, true};
constexpr u32 AGENT_ACTION_DEAD = 0, AGENT_ACTION_OTHER = 10;
// Fruitless clicks: the maps that count them, and the hint at the fifth.
constexpr u32 CLICK_MAP_KIND_A = 7, CLICK_MAP_KIND_B = 11, MAP_TYPE_40000 = 0x40000;
constexpr f32 CLICKS_FOR_HINT = 5;
constexpr u32 CLICK_HINT_ID = 0x10000000, CLICK_HINT_TEXT = 2243, CLICK_HINT_MS = 15000, CLICK_HINT_KIND = 18;
// What the pointer picks.
constexpr u32 PICK_PLAYER = 0x60026DB, PICK_OBSERVER = 0x40026DB, PICK_CAMERA = 0xDB;
// The hover test's masks while an item is dragged, and how many of the world's drawings make one
// test.
constexpr u32 PICK_ITEMS_PLAYER = 0x2000200, PICK_ITEMS_OBSERVER = 0x200;
constexpr u32 HOVER_TEST_EVERY = 4;
constexpr u32 ALL_MODIFIERS = 0x7;
constexpr u32 BUTTON_LEFT = 0, BUTTON_MIDDLE = 1, BUTTON_RIGHT = 2;
constexpr u32 BITS_LEFT = 0x1, BITS_MIDDLE = 0x2, BITS_RIGHT = 0x4;
constexpr u32 MAP_NO_GROUND_CLICKS = 467;
constexpr i32 WHEEL_STEP = 120;
constexpr u32 TEXT_YES = 25, TEXT_NO = 26;

GmWorld& World() {
    return GmWorldGet();
}

bool Single(u32 flags) {
    return (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK) && !(flags & UiMsgGameSelect::FLAG_DBL_CLICK);
}

// An attack asked in a map of kind 7 or 11, where nobody fights: the fifth within about five seconds brings
// the hint, unless the player has hidden the hints.
void CountFruitlessClick() {
    GmViewState& s = GmViewStateGet();
    const u32 map = World().MapId();
    if (map >= MISSION_MAPS || (World().MapType() & MAP_TYPE_40000))
        return;
    const u32 kind = ConstMissionGet(map)[2];
    if (kind != CLICK_MAP_KIND_A && kind != CLICK_MAP_KIND_B)
        return;
    s.clickCount += 1;
    if (s.clickCount < CLICKS_FOR_HINT)
        return;
    s.clickCount = 0;
    if (GmViewIsHiddenBy(GM_VIEW_CONTROL_HINT, GM_VIEW_SHOW_CUSTOM))
        return;
    FrameBroadcastWords(UI_MSG_HINT, {CLICK_HINT_ID, (uintptr_t)TextEncodeId(CLICK_HINT_TEXT), 0, CLICK_HINT_MS,
                                      CLICK_HINT_KIND});
}

}  // namespace

void GmViewScreenPoint(FrameId view, f32 x, f32 y, f32 out[2]) {
    const FrameRect r = FrameGetRect(view);
    const f32 w = r.x1 - r.x0, h = r.y1 - r.y0;
    out[0] = w > 0 ? 2 * x / w - 1 : 0;
    out[1] = h > 0 ? 2 * y / h - 1 : 0;
}

bool GmViewCinematicRuns() {
    return GmProcs().cinematicIsRunning();
}

void GmViewOnSelect(FrameId view, u32 flags, u32 agent) {
    if ((flags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)) {
        LogMsg(2, "Game view: a double click that is no click (flags 0x%x); the selection is dropped", flags);
        return;
    }
    GmWorld& w = World();
    if (w.AgentValid(agent))
        w.SelectManual(agent);
    if (!(GmViewStateGet().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS) && agent && GmCanWatchAgent(agent))
        w.Watch(agent);
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamResetSelectTimer();
    if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
        GmViewSelectAgent(view, agent, false, flags);
}

void GmViewSelectAgent(FrameId view, u32 agent, bool interact, u32 flags) {
    GmWorld& w = World();
    const GmViewState& s = GmViewStateGet();
    if (!w.AgentValid(agent) || s.observer)
        return;
    const bool single = Single(flags);
    const u32 controlled = w.ControlledAgent();
    u32 action = WORLD_ACTION_NONE;
    const bool none = (s.flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS) || (single && (s.flags & GM_VIEW_FLAG_PREF21_OFF)) ||
                      !controlled || (w.AgentStatus(controlled) & STATUS_DEAD) || agent == controlled;
    if (!none) {
        const u32 category = w.AgentCategory(agent);
        if (single && w.AgentType(agent) == AGENT_CHARACTER &&
            (category == 1 || category == 2 || category == 4 || category == 5))
            return;
        action = GmCoreActionDefault(agent);
        if (interact && action < WORLD_ACTIONS && INTERACT_REPLACES[action])
            action = WORLD_ACTION_INTERACT;
    }
    if (action == WORLD_ACTION_NONE) {
        if (!single && GmProcs().actionKeyIsHeld())
            w.AgentAction((w.AgentStatus(agent) & STATUS_DEAD) ? AGENT_ACTION_DEAD : AGENT_ACTION_OTHER, agent);
        return;
    }
    if (action == WORLD_ACTION_ATTACK)
        CountFruitlessClick();
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamResetClickTimer();
    GmCoreActionDoWorld(action, agent, single);
    (void)view;
}

void GmViewTestHover() {
    GmViewState& s = GmViewStateGet();
    if (++s.hoverCalls % HOVER_TEST_EVERY || GmViewCinematicRuns() || !(s.flags & GM_VIEW_FLAG_HOVER))
        return;
    GmWorld& w = World();
    const u32 mask = (s.flags & GM_VIEW_FLAG_HOVER_ITEMS) ? (s.observer ? PICK_ITEMS_OBSERVER : PICK_ITEMS_PLAYER)
                                                           : (s.observer ? PICK_OBSERVER : PICK_PLAYER);
    // The pick marks the views under the mouse as hovered (their names show) whether or not the
    // hover agent changes.
    const u32 agent = w.PickAgent(mask, s.mousePos);
    // A frame holds the mouse (a press, a drag or the locked cursor) only while a button is down.
    const bool held = FrameIsMouseButtonDown(0) || FrameIsMouseButtonDown(1) || FrameIsMouseButtonDown(2);
    if ((s.flags & GM_VIEW_FLAG_MOUSE_MOVED) && !(s.flags & GM_VIEW_FLAG_HOVER_FIXED) && !held) {
        s.hoverAgent = w.AgentValid(agent) ? agent : 0;
        s.hoverType = s.hoverAgent ? w.AgentType(s.hoverAgent) : 0;
    }
    s.flags &= ~GM_VIEW_FLAG_MOUSE_MOVED;
}

void GmViewOnMouseDown(FrameId view, const FrameMouseMsg& m) {
    GmWorld& w = World();
    const GmViewState& s = GmViewStateGet();
    if (GmViewIsWorldMapOpen(view) || GmViewCinematicRuns())
        return;
    if ((m.button == BUTTON_MIDDLE && !(m.buttonState & BITS_RIGHT)) ||
        (m.button == BUTTON_RIGHT && !(m.buttonState & BITS_MIDDLE))) {
        GmCamSetMode(GM_CAM_MODE_MOUSE_HELD, 1);
        // The capture needs the button still held: a press released before its message is
        // handled captures nothing.
        if (FrameIsMouseButtonDown(m.button))
            FrameLockCursor(m.button);
    } else if (m.button == BUTTON_LEFT && m.buttonState != BITS_LEFT) {
        if (!s.observer) {
            GmViewCloseDialogs(view);
            GmWalkOnLeftPress();
            GmWalkSetButtons(m.buttonState, true);
        }
        return;
    } else if (m.button == BUTTON_LEFT && m.x != INFINITY && m.y != INFINITY) {
        GmViewCloseDialogs(view);
        FrameSetFocus(0);
        f32 point[2];
        GmViewScreenPoint(view, m.x, m.y, point);
        if ((m.modifiers & ALL_MODIFIERS) == ALL_MODIFIERS && w.PlayerFlag2()) {
            const u32 agent = w.PickAgent(PICK_CAMERA, point);
            if (w.AgentValid(agent))
                GmCamSetAgent(agent);
        } else if (const u32 agent = w.PickAgent(s.observer ? PICK_OBSERVER : PICK_PLAYER, point); w.AgentValid(agent)) {
            FrameBroadcastWords(UI_MSG_GAME_SELECT, {UiMsgGameSelect::FLAG_DUE_TO_CLICK | (m.doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK : 0u), agent});
        } else if (!s.observer && !(s.flags & (GM_VIEW_FLAG_SUPPRESS_ACTIONS | GM_VIEW_FLAG_PREF23_OFF)) &&
                   w.MapId() != MAP_NO_GROUND_CLICKS) {
            GmCamResetClickTimer();
            GmWalkClickGround(point);
        }
    }
    if (!s.observer)
        GmWalkSetButtons(m.buttonState, true);
}

void GmViewOnMouseUp(const FrameMouseMsg& m) {
    const bool observer = GmViewStateGet().observer;
    if (m.button == BUTTON_LEFT) {
        if (!observer) {
            GmWalkOnLeftUp();
            GmWalkSetButtons(m.buttonState, false);
        }
        return;
    }
    GmCamSetMode(GM_CAM_MODE_MOUSE_HELD, 0);
    if (!observer)
        GmWalkSetButtons(m.buttonState, false);
}

void GmViewOnMouseMove(FrameId view, const FrameMouseMsg& m) {
    GmViewState& s = GmViewStateGet();
    f32 point[2];
    GmViewScreenPoint(view, m.x, m.y, point);
    if (point[0] != s.mousePos[0] || point[1] != s.mousePos[1])
        s.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
    s.mousePos[0] = point[0], s.mousePos[1] = point[1];
    s.flags = m.over ? s.flags | GM_VIEW_FLAG_HOVER : s.flags & ~GM_VIEW_FLAG_HOVER;
    s.flags &= ~GM_VIEW_FLAG_HOVER_ITEMS;
    if (!s.observer)
        GmWalkOnMouseMove(point);
}

void GmViewOnWheel(FrameId view, const FrameMouseMsg& m) {
    if (GmViewIsWorldMapOpen(view) || GmViewCinematicRuns())
        return;
    GmCamZoom((i32)m.button / WHEEL_STEP);
}

FrameId GmViewOpenYesNo(FrameId view, u32 code, u32 style, const char16_t* codedText) {
    const DlgMsgCreate create{codedText};
    const FrameId box = FrameCreate(view, style, code, UiCtlDlgMsgProc, (uintptr_t)&create, nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(TEXT_YES), 0);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TEXT_NO), 0);
    return box;
}
