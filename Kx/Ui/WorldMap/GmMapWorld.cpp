/*
 * Shows one world's map in a frame and moves between two views of it: an overview fitted to the
 * whole world and a detail view that can be dragged. Messages enter through GmMapWorldProcEntry,
 * which hands them to a GmMapWorldData instance. That instance holds the state, a GmMapCamera that
 * turns centre, size and blend into the shown rectangle, and a GmMapView that draws it. Tags,
 * arrow, inset, panel and buttons are child frames placed from the same rectangle, so a change of
 * camera has to be followed by the Place calls. Updates drive the camera's glide and the timed
 * zoom, and travel requests leave as broadcasts.
 */
#include "Kx/Ui/WorldMap/GmMapWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapInfo.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr f32 CAMERA_SMOOTH_TIME = 0.25f;
constexpr f32 TRANSITION_SECONDS = 0.4f;
// A press in the detail view does not zoom at once: the delay leaves time for a move of
// DRAG_START_SQ to turn the press into a drag, which kills the timer.
constexpr f32 ZOOM_OUT_DELAY = 0.2f;  // a left click in the detail view zooms out this much later
// The tags' phases through a transition. Zooming in they fade out at once (phase 2, labels
// hidden), keep faded with their labels from 0.4 of the way (phase 1) and fade back from 0.8
// (phase 0); zooming out they fade out at once (phase 0), lose their labels from 0.2 (phase 1)
// and fade back from 0.6 (phase 2), labels hidden to the end.
enum : u32 { TAG_PHASE_SHOWN = 0, TAG_PHASE_HIDDEN = 1, TAG_PHASE_FADED = 2 };
// The thresholds fit the fade times over the 0.4 s of TRANSITION_SECONDS. Zooming in, 0.4 of the
// way is 0.16 s, when the long fade out ends, and 0.8 leaves 0.08 s for the short fade in. Zooming
// out, 0.2 is 0.08 s and 0.6 leaves 0.16 s. Change one of these values and the others have to
// follow.
constexpr f32 ZOOM_IN_LABELS_AT = 0.4f, ZOOM_IN_SHOW_AT = 0.8f, ZOOM_OUT_HIDE_AT = 0.2f, ZOOM_OUT_SHOW_AT = 0.6f;
constexpr f32 TAG_FADE_LONG = 0.16f, TAG_FADE_SHORT = 0.08f;
// Squared, so that the distance test needs no root: a move of (2, 2) gives 8 and is still a click,
// (3, 0) gives 9 and drags.
constexpr f32 DRAG_START_SQ = 9;      // a left drag of 3 units drags in place of the zoom-out
// Half the side, in world-map pixels, of the square around the player that is reported to the view
// when the map is explored.
constexpr f32 EXPLORED_REACH = 52.083332f;
constexpr u32 TIMER_CLOSE = 0, TIMER_ZOOM_OUT = 1;
constexpr u32 BUTTON_LEFT = 0, BUTTON_MIDDLE = 2;
// Bits of a mouse message's buttonState, each being 1 shifted by the button's number: button 0
// gives 0x1, button 2 gives 0x4.
constexpr u32 HELD_LEFT = 0x1, HELD_MIDDLE = 0x4;
constexpr u32 MOUSE_FLAGS_SHOWN = 21;
constexpr u32 CURSOR_DETAIL = 52795, CURSOR_OVERVIEW = 52793, CURSOR_DRAG = 89821;
constexpr u32 CHILD_CLOSE = 0, CHILD_LEAVE = 1, CHILD_ARROW = 4, CHILD_CAPTION = 7;
constexpr u32 LEAVE_STYLE = 0x20100, TEXT_LEAVE = 512;  // in a guild hall: back to the last outpost
constexpr u32 CAPTION_STYLE = 0x4100;
constexpr u32 TEXT_CAPTION_OF_MAP = 688, TEXT_CAPTION_OBSERVING = 689;
constexpr u32 TEXT_CAPTION_SEPARATOR = 2, TEXT_CAPTION_HINT = 698;  // appended to the caption
constexpr f32 ARROW_SIZE = 32;
constexpr i32 ARROW_Z = 1;  // over the tags (z-order 0), under the buttons and the caption (2)
constexpr u32 ARROW_TEXTURE_FLAGS = 16, ARROW_OP = 7, ARROW_OP_ARG = 2450, ARROW_MATERIAL_FLAGS = 992;
constexpr u32 CLOSE_STYLE = 0x22100, TEXT_CLOSE = 40;
constexpr f32 BUTTON_WIDTH = 120, BUTTON_HEIGHT = 24, MARGIN = 8;
constexpr u32 KEY_MAP_POINT = 84;  // a game master's position request under the mouse
constexpr u32 KEY_MAP_POINT_FLAGS = HOTKEY_FLAG_PRIORITY | HOTKEY_FLAG_CTRL | HOTKEY_FLAG_SHIFT;
constexpr u32 MODIFIERS_MAP_POINT = MODIFIER_CTRL | MODIFIER_SHIFT;
constexpr u32 MSG_INFO = FRAME_MSG_EX + 1;  // wparam GmMapWorldInfo*; answers 1
// Marks a point that has no value yet. Infinity compares equal to itself, which NaN would not, and
// it fails Finite(), so an unset point that reaches a placing routine is dropped there.
constexpr f32 UNSET = std::numeric_limits<f32>::infinity();
constexpr u32 CHILD_PANEL = 5, PANEL_Z = 3, PANEL_DIALOG_STYLE = 0x28;
constexpr f32 PANEL_GAP = 28;  // between a clicked tag and its travel panel
// Tags start above the fixed children, whose ids end at 7, so map 10 has its tag at child 18. A
// new fixed child needs an id below 8, or this base has to move up.
constexpr u32 CHILD_TAG_FIRST = 8;  // the tag of map m is child 8 + m
constexpr u32 TAG_STYLE = 0x100;
// Measured in frame units, and turned into map pixels by UpdateTags, so the margin looks equally
// wide on screen at whatever scale the map is shown.
constexpr f32 TAG_NEAR_X = 200, TAG_NEAR_Y = 100;  // frame units about the view where tags live
constexpr f32 CLOSE_AFTER_TRAVEL = 0.5f;
constexpr u32 REGION_GUILD_HALL = 4;
constexpr u32 TYPE_NO_TRAVEL = 0x10000;
// A map below the world's picture is shown whole in an inset map window near its place, opened and
// closed by the inset button or the map key; whether it is open is kept from one opening to the next.
constexpr u32 CHILD_INSET_BUTTON = 2, INSET_BUTTON_STYLE = 0x20100, INSET_BUTTON_Z = 2, TEXT_INSET = 699;
constexpr u32 CHILD_INSET = 6, INSET_STYLE = 0x1300, INSET_DIALOG_STYLE = 7, INSET_Z = 1;
constexpr u32 PREF_FLAG_INSET_OPEN = 70;
constexpr u32 KEY_MAP = 182, KEY_MAP_FLAGS = HOTKEY_FLAG_ANY_MODIFIERS;
// INSET_GAP is in world-map pixels, since GetInsetRect works on the map, while PANEL_GAP above is
// in frame units.
constexpr f32 INSET_GAP = 28, INSET_BUTTON_AT = 4;

bool Finite(f32 x, f32 y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Eases a transition at both ends. The input is clamped first, so progress beyond the ends gives
// exactly 0 or 1; a quarter of the way gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
f32 Smoothstep(f32 t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Rounded, 3t² - 2t³ can pass 1 just below t = 1 (the view takes amounts within 0..1 only).
    return std::min(3 * t * t - 2 * t * t * t, 1.0f);
}

// The window's state machine. DETAIL goes to DRAG and back with the mouse buttons, and to ZOOM_OUT
// by the timer; ZOOM_OUT ends in OVERVIEW, a left click there starts ZOOM_IN, and that ends in
// DETAIL. Worlds that are not large stay out of the overview and its transitions. The class keeps
// child ids rather than child frames, so each use looks the child up and copes with its absence.
class GmMapWorldData final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t world) override {
        m_world = (u32)world;
        FrameSetHideable(m_frameId, false);
        const ConstWorld* w = m_world < WORLD_MAP_WORLDS ? ConstWorldGet(m_world) : nullptr;
        if (w) {
            const f32 rect[4] = {(f32)w->x, (f32)w->y, (f32)w->x + (f32)w->width, (f32)w->y + (f32)w->height};
            m_camera.SetWorld(rect);
            // Being large in one dimension is enough. The flag decides whether the window may open
            // in the overview and whether a left click zooms out.
            m_largeWorld = (f32)w->width > GM_MAP_WORLD_LARGE || (f32)w->height > GM_MAP_WORLD_LARGE;
            m_view = std::make_unique<GmMapView>(m_world, GM_MAP_VIEW_CLOUDS);
        } else {
            // Without a world record m_view stays null. The window still opens with its buttons
            // and caption, and the code below checks m_view before using it.
            LogMsg(2, "World map: world %u has no picture", m_world);
            m_largeWorld = false;
        }
        const GmUiProcs& gm = GmProcs();
        bool trail = false;
        TextBuffer caption;
        if (gm.missionIsObserver()) {
            TextEncodeIdToBuffer(&caption, TEXT_CAPTION_OBSERVING);
        } else {
            const u32 mission = gm.missionGetMapId();
            const u32* record = mission < MISSION_MAPS ? ConstMissionGet(mission) : nullptr;
            if (record) {
                m_mapRect = GmMapGetMissionRect(mission);
                // A map with no rectangle of its own is reduced to its icon point, a rectangle
                // without extent.
                if (m_mapRect.Zero()) {
                    const u32 px = record[GM_MAP_WORD_ICON_X], py = record[GM_MAP_WORD_ICON_Y];
                    m_mapRect = {px, py, px, py};
                }
                trail = GmMapIsTrailAllowed(gm.missionGetMapKind(), record[GM_MAP_WORD_FLAGS]);
                if (const u32 name = record[MISSION_WORD_TEXT_A]) {
                    const std::u16string coded = TextEncodeId(name);
                    TextEncodeToBuffer(&caption, TEXT_CAPTION_OF_MAP, TEXT_PARAM_SEGMENT1, coded.c_str(), 0u);
                }
                m_mapPos = {(f32)record[GM_MAP_WORD_ICON_X], (f32)record[GM_MAP_WORD_ICON_Y]};
                // With both icon words 0 the middle of the map's rectangle stands in for the icon
                // point. m_hasMapPos stays false then, which keeps the inset and its key away from
                // a map placed this way.
                if (!record[GM_MAP_WORD_ICON_X] && !record[GM_MAP_WORD_ICON_Y])
                    m_mapPos = {((f32)m_mapRect.x0 + (f32)m_mapRect.x1) / 2,
                                ((f32)m_mapRect.y0 + (f32)m_mapRect.y1) / 2};
                // A map below the world's picture is shown at its place on the world map.
                m_mapOutside = w && (f32)w->y + (f32)w->height < (f32)m_mapRect.y0;
                m_hasMapPos = record[GM_MAP_WORD_ICON_X] || record[GM_MAP_WORD_ICON_Y];
            }
        }
        // Has to come after m_mapRect, m_mapPos and m_mapOutside are set, because GetPlayerPos
        // reads all three.
        const MathVec2 p = GetPlayerPos();
        // A coordinate of practically 0 counts as unknown: observers get (0, 0), and so does a
        // player whose agent has not been found yet.
        const bool known = std::fabs(p.x) >= 0.0001f && std::fabs(p.y) >= 0.0001f;
        // The detail view needs a place to look at. A small world can fall back on its middle, but
        // a large one without a known position opens in the overview, where the user picks a
        // place.
        if (!m_largeWorld || known) {
            m_state = GM_MAP_WORLD_STATE_DETAIL;
            m_camera.SetBlend(1);
            const f32* world = m_camera.WorldRect();
            m_camera.Jump(known ? p : MathVec2{(world[0] + world[2]) / 2, (world[1] + world[3]) / 2});
            m_camera.ClampCentre(true);
            if (m_largeWorld)
                SetCursor(CURSOR_DETAIL, 11);
        } else {
            m_state = GM_MAP_WORLD_STATE_OVERVIEW;
            m_camera.SetBlend(0);
            SetCursor(CURSOR_OVERVIEW, 11);
        }
        if (m_view) {
            m_view->SetDetailAmount(m_camera.Blend());
            UpdateMarkerScale();
            m_view->SetMapRect(m_mapRect);
            m_view->SetTrailEnabled(trail);
        }
        CreateArrow();
        PlaceArrow();
        // An empty buffer here means that no name was found, neither for an observer nor from the
        // map's record, so the caption text is used without its parameter.
        if (caption.Count() == 0)
            TextEncodeIdToBuffer(&caption, TEXT_CAPTION_OF_MAP);
        TextAppendIdToBuffer(&caption, TEXT_CAPTION_SEPARATOR);
        TextAppendIdToBuffer(&caption, TEXT_CAPTION_HINT);
        if (const FrameId text =
                FrameCreate(m_frameId, CAPTION_STYLE, CHILD_CAPTION, CtlTextProc, 0, nullptr))
            CtlTextSetText(text, caption.Ptr());
        FrameCreate(m_frameId, CLOSE_STYLE, CHILD_CLOSE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CLOSE),
                    nullptr);
        const u32 current = gm.missionGetMapId();
        if (current < MISSION_MAPS && ConstMissionGet(current)[GM_MAP_WORD_REGION] == REGION_GUILD_HALL)
            FrameCreate(m_frameId, LEAVE_STYLE, CHILD_LEAVE, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_LEAVE), nullptr);
        if (gm.missionIsGameMaster())
            FrameAddHotkey(m_frameId, KEY_MAP_POINT, KEY_MAP_POINT_FLAGS);
        if (m_mapOutside && m_hasMapPos) {
            FrameAddHotkey(m_frameId, KEY_MAP, KEY_MAP_FLAGS);
            if (const FrameId button = FrameCreate(m_frameId, INSET_BUTTON_STYLE, CHILD_INSET_BUTTON, UiCtlBtnProc,
                                                   (uintptr_t)TextEncodeId(TEXT_INSET), nullptr))
                FrameSetZOrder(button, INSET_BUTTON_Z);
            // The stored flag reopens the inset while m_size is still 0, so PlaceInset returns
            // early inside OpenInset and the first OnLayout gives the inset its place.
            if (PrefGetFlag(PREF_FLAG_INSET_OPEN))
                OpenInset();
        }
        // Both messages are broadcasts and reach the window only after registration: the first
        // drives the glide and the transitions, the second reports explored ground.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_MAP_EXPLORED);
    }
    // A game master's Ctrl+Shift+T asks to be placed at the world point under the last mouse position.
    void OnKeyDown(const FrameKeyMsg& key) override {
        // The map key ends here even when it toggles nothing, for example during a drag or a
        // transition, so it does not fall through to the game master's test.
        if (key.key == KEY_MAP) {
            if (m_state == GM_MAP_WORLD_STATE_DETAIL && m_mapOutside && m_hasMapPos)
                ToggleInset();
            return;
        }
        const GmUiProcs& gm = GmProcs();
        // Masking the modifiers demands Ctrl and Shift together while ignoring others. An unset
        // m_lastMouse means the mouse has not moved over the window yet, so there is no point to
        // send.
        if (key.key != KEY_MAP_POINT || (key.modifiers & MODIFIERS_MAP_POINT) != MODIFIERS_MAP_POINT ||
            !gm.missionIsGameMaster() || gm.missionIsObserver() || m_lastMouse.x == UNSET)
            return;
        const MathVec2 m = FrameToMap(m_lastMouse);
        const GmMapRect r = GmMapGetMissionRect(gm.missionGetMapId());
        f32 world[4];
        gm.mapGetRect(world);
        // The map's top left corner (x0, y0) corresponds to the world's smallest x and largest y,
        // because map y runs down and world y runs up. A point 10 pixels below the top edge
        // therefore lies 10 * GM_MAP_WORLD_UNITS below world[3].
        const f32 x = (m.x - (f32)r.x0) * GM_MAP_WORLD_UNITS + world[0],
                  y = world[3] - (m.y - (f32)r.y0) * GM_MAP_WORLD_UNITS;
        if (Finite(x, y))
            gm.charSendMapPoint(CharCliLocation{x, y, 0, 0});
    }
    // Drops the view with the frame. Handlers that use the view test the pointer first, so a
    // message arriving later finds null and skips it.
    void OnDestroy() override { m_view.reset(); }
    void OnShow70(bool shown) {
        FrameSetMouseFlags(m_frameId, shown ? MOUSE_FLAGS_SHOWN : 0, shown ? 0 : MOUSE_FLAGS_SHOWN);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        if (measure.answer)
            measure.answer[0] = measure.maxWidth, measure.answer[1] = measure.maxHeight;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        // Written as a negated comparison so that NaN is turned away along with zero and negative
        // sizes. The camera divides by this size, and MapToFrame scales by it.
        if (!(w > 0 && h > 0) || !Finite(w, h))
            return;
        const f32* size = m_camera.ViewSize();
        // A new size changes how much of the world is shown, so the old centre may now let the
        // view reach past the edge. The clamp is immediate because a resize should not start a
        // glide.
        if (w != size[0] || h != size[1]) {
            m_camera.SetViewSize(w, h);
            m_camera.ClampCentre(true);
        }
        m_size[0] = w, m_size[1] = h;
        if (m_view) {
            m_view->SetClipRect(m_camera.GetRect());
            UpdateMarkerScale();
            // During a transition the visible rectangle is left alone: a zoom in has already set
            // the one it will end on, and the blended rectangle in between would replace it.
            if (m_state <= GM_MAP_WORLD_STATE_DETAIL)
                m_view->SetVisibleRect(m_camera.GetRect());
        }
        PlaceArrow();
        PlaceInset();
        // Tags are made before they are placed, and both need the camera's new size. In the detail
        // view the tags near the view are enough, in a transition or the overview all of them are
        // wanted.
        UpdateTags(m_state <= GM_MAP_WORLD_STATE_DETAIL);
        PlaceTags();
        if (const FrameId inset = FrameGetChild(m_frameId, CHILD_INSET_BUTTON)) {
            const FrameVec2 size = FrameMeasure(inset, {w, h});
            FrameSetRect(inset, {INSET_BUTTON_AT, INSET_BUTTON_AT}, {std::max(size.x, BUTTON_WIDTH), size.y});
        }
        // Frame y runs up, so h - MARGIN - BUTTON_HEIGHT is a row along the top. In a frame of
        // 1024 by 768 the close button starts at (896, 736) and the leave button to its left at
        // (768, 736).
        const f32 buttonLeft = w - MARGIN - BUTTON_WIDTH;
        if (const FrameId close = FrameGetChild(m_frameId, CHILD_CLOSE))
            FrameSetRect(close, {buttonLeft, h - MARGIN - BUTTON_HEIGHT}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        if (const FrameId leave = FrameGetChild(m_frameId, CHILD_LEAVE))
            FrameSetRect(leave, {buttonLeft - MARGIN - BUTTON_WIDTH, h - MARGIN - BUTTON_HEIGHT}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        // The caption centred at the top, below the button when it would reach it.
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_CAPTION)) {
            const FrameVec2 size = FrameMeasure(text, {w, h});
            const f32 x = (w - size.x) / 2;
            // At a width of 1024 a caption 800 wide spans 112 to 912, past the close button's left
            // edge at 896, and moves down by 32. One 700 wide ends at 862 and stays at the top.
            const f32 down = x + size.x > buttonLeft ? MARGIN + BUTTON_HEIGHT : 0;
            FrameSetRect(text, {x, h - size.y - down}, size);
        }
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, GM_MAP_WORLD_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (n.childId == CHILD_LEAVE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameBroadcast(UI_MSG_JOIN_LAST_OUTPOST, 0, 0);
            return;
        }
        if (n.childId == CHILD_INSET_BUTTON && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            ToggleInset();
            return;
        }
        if (n.childId == CHILD_INSET && n.notifyId == FRAME_NOTIFY_CLOSE) {
            OnInsetClosed();
            return;
        }
        if (n.childId == CHILD_PANEL && n.notifyId == GM_MAP_INFO_NOTIFY_TRAVEL) {
            // Starts with no map, so a panel that leaves the structure untouched leads to no
            // travel.
            GmMapInfoDestination d{0, 0, GM_MAP_NONE, 0};
            FrameSendMessage(n.childFrameId, GM_MAP_INFO_MSG_DESTINATION, 0, (uintptr_t)&d);
            if (d.map < MISSION_MAPS)
                Travel(Successor(d.map), d.territory, (i32)d.language, d.district);
            // Travel broadcasts before this point, and a receiver may already have destroyed the
            // panel, hence the test for validity.
            if (FrameIsValid(n.childFrameId))
                FrameDestroy(n.childFrameId);
            return;
        }
        if (n.childId < CHILD_TAG_FIRST || n.childId >= CHILD_TAG_FIRST + MISSION_MAPS)
            return;
        // The tag itself is asked for its map instead of deriving it from the child id, and an
        // answer past the table or without the travel flag is ignored.
        u32 map = GM_MAP_NONE;
        FrameSendMessage(n.childFrameId, GM_MAP_TAG_MSG_GET_MAP, 0, (uintptr_t)&map);
        if (map >= MISSION_MAPS || !(GmMapGetMissionIconFlags(map) & GM_MAP_ICON_TRAVEL))
            return;
        if (n.notifyId == GM_MAP_TAG_NOTIFY_CLICK) {
            OpenPanel(map);
            return;
        }
        // A double click travels at once to the preferred district.
        if (n.notifyId == GM_MAP_TAG_NOTIFY_TRAVEL) {
            i32 territory = 0, language = 0;
            UiGetPreferredDistrict(map, &territory, &language);
            // The preferred district is looked up for the tag's own map, while the journey goes to
            // its successor if it has one.
            Travel(Successor(map), territory, language, 0);
        }
    }
    // The travel panel beside the map's point, on the side toward the frame's middle.
    void OpenPanel(u32 map) {
        // The panel has a fixed child id, so an open one has to go before the next is made.
        ClosePanel();
        const u32* r = ConstMissionGet(map);
        const MathVec2 f = MapToFrame({(f32)r[GM_MAP_WORD_ICON_X], (f32)r[GM_MAP_WORD_ICON_Y]});
        if (!Finite(f.x, f.y))
            return;
        // Lives on this stack frame, so the panel can read it during its creation but must not
        // keep the pointer.
        const GmMapInfoCreate create{map, f.x, f.y};
        const FrameId panel = FrameCreate(m_frameId, 0, CHILD_PANEL, GmMapInfoProc, (uintptr_t)&create, nullptr);
        if (!panel)
            return;
        FrameAddClass(panel, UiCtlDlgProc, PANEL_DIALOG_STYLE);
        FrameSetZOrder(panel, PANEL_Z);
        const FrameVec2 size = FrameMeasure(panel, {0, 0});
        // In a frame 1000 wide, a point at x = 300 puts the panel at 328, to its right. A point at
        // 700 with a panel 250 wide puts it at 700 - 250 - 28 = 422, to its left. The vertical
        // side is chosen the same way.
        const f32 x = m_size[0] / 2 > f.x ? f.x + PANEL_GAP : f.x - size.x - PANEL_GAP;
        const f32 y = m_size[1] / 2 > f.y ? f.y + PANEL_GAP : f.y - size.y - PANEL_GAP;
        FrameSetRect(panel, {x, y}, size);
    }
    void ClosePanel() {
        if (const FrameId panel = FrameGetChild(m_frameId, CHILD_PANEL))
            FrameDestroy(panel);
    }
    // The current map's place beside its point on the world map, toward the world's middle, at
    // one world-map pixel per 96 world units.
    GmMapBox GetInsetRect() const {
        // The map's extent is taken in world units and divided down to world-map pixels, so the
        // inset covers as much of the picture as the map would at true scale.
        f32 world[4] = {0, 0, 0, 0};
        GmProcs().mapGetRect(world);
        const f32 mw = (world[2] - world[0]) / GM_MAP_WORLD_UNITS, mh = (world[3] - world[1]) / GM_MAP_WORLD_UNITS;
        const f32* wr = m_camera.WorldRect();
        const f32 px = m_mapPos.x, py = m_mapPos.y;
        const f32 x0 = (wr[2] - wr[0]) / 2 > px ? px + INSET_GAP : px - mw - INSET_GAP;
        const f32 y0 = (wr[3] - wr[1]) / 2 > py ? py + INSET_GAP : py - mh - INSET_GAP;
        return {x0, y0, x0 + mw, y0 + mh};
    }
    void OpenInset() {
        // The large map's arrow is hidden while the inset is open; OnInsetClosed brings it back.
        if (const FrameId arrow = FrameGetChild(m_frameId, CHILD_ARROW))
            FrameShow(arrow, false);
        const FrameId inset = FrameCreate(m_frameId, INSET_STYLE, CHILD_INSET, GmMapWindowProc, 0, nullptr);
        if (!inset)
            return;
        FrameAddClass(inset, UiCtlDlgProc, INSET_DIALOG_STYLE);
        FrameSetZOrder(inset, INSET_Z);
        PlaceInset();
        PrefSetFlag(PREF_FLAG_INSET_OPEN, 1);
        // The camera heads for the inset unless it shows it already.
        const GmMapBox r = GetInsetRect();
        const MathVec2 c{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, at = m_camera.Current();
        const f32* v = m_camera.GetRect();
        const bool inside = c.x >= v[0] && c.x < v[2] && c.y >= v[1] && c.y < v[3];
        if (!inside && (c.x != at.x || c.y != at.y) && Finite(c.x, c.y)) {
            // Sets only the target, and the clamp without immediate keeps the current centre, so
            // OnUpdate glides there while the goal stays within the world's limits.
            m_camera.SetTarget(c);
            m_camera.ClampCentre(false);
        }
    }
    // The inset over the map's place and its callout toward the map's point.
    void PlaceInset() {
        const FrameId inset = FrameGetChild(m_frameId, CHILD_INSET);
        if (!inset || !(m_size[0] > 0 && m_size[1] > 0))
            return;
        const MathVec2 anchor = MapToFrame(m_mapPos);
        const GmMapBox r = GetInsetRect();
        // Map y runs down and frame y up, so the frame's lower left corner comes from (x0, y1) and
        // its upper right from (x1, y0). Swapping them would give a negative height.
        const MathVec2 a = MapToFrame({r.x0, r.y1}), b = MapToFrame({r.x1, r.y0});
        if (!Finite(anchor.x, anchor.y) || !Finite(a.x, a.y) || !Finite(b.x, b.y))
            return;
        const FrameVec2 at{anchor.x, anchor.y};
        FrameSendMessage(inset, GM_MAP_WINDOW_MSG_ANCHOR, (uintptr_t)&at, 0);
        FrameSetRect(inset, {a.x, a.y}, {b.x - a.x, b.y - a.y});
        FrameInvalidateContent(inset);
    }
    void ToggleInset() {
        // Both ways of closing, this one and the inset's own close notification, end in
        // OnInsetClosed, so the arrow and the stored flag stay in step with the inset.
        if (const FrameId inset = FrameGetChild(m_frameId, CHILD_INSET)) {
            FrameDestroy(inset);
            OnInsetClosed();
            return;
        }
        OpenInset();
    }
    // The inset and its button stand aside from the start of a zoom out to the end of the zoom
    // in that follows: they belong to the detail view.
    void ShowInset(bool show) {
        for (u32 child : {CHILD_INSET, CHILD_INSET_BUTTON})
            if (const FrameId f = FrameGetChild(m_frameId, child))
                FrameShow(f, show);
    }
    void OnInsetClosed() {
        if (const FrameId arrow = FrameGetChild(m_frameId, CHILD_ARROW))
            FrameShow(arrow, m_mapRect.Usable());
        PrefSetFlag(PREF_FLAG_INSET_OPEN, 0);
    }
    // A record that stands for its successor travels there.
    static u32 Successor(u32 map) {
        // Follows a single step: if the successor is itself marked as standing for another map,
        // that mark is not looked at. The map passed in must lie within the table, since it is
        // read without a check.
        const u32* r = ConstMissionGet(map);
        if (!(r[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR))
            return map;
        const u32 next = r[GM_MAP_WORD_SUCCESSOR];
        if (next >= MISSION_MAPS) {
            LogMsg(2, "World map: map %u stands for successor %u past the map table; not substituted", map, next);
            return map;
        }
        return next;
    }
    // The request goes to the UI root, and the map closes half a second later. A map reached
    // only through a port is never travelled to from here; a guild hall is travelled to by the
    // own guild's id (the only hall with a tag is the own one).
    void Travel(u32 map, i32 territory, i32 language, u32 district) {
        const u32* r = ConstMissionGet(map);
        if (r[GM_MAP_WORD_FLAGS] & TYPE_NO_TRAVEL)
            return;
        if (r[GM_MAP_WORD_REGION] == REGION_GUILD_HALL) {
            const u8* guild = GmProcs().guildGetOwnInfo();
            if (!guild) {
                LogMsg(2, "World map: travel to guild hall %u without a guild of our own; not sent", map);
                return;
            }
            // Copied rather than cast, as the byte pointer promises no alignment for words. The
            // key, like the join message below, is a local whose address is broadcast, so
            // receivers cannot hold on to it after the call.
            u32 key[4];  // the join reads the id as four words
            memcpy(key, guild, sizeof key);
            FrameBroadcast(UI_MSG_JOIN_BY_KEY, (uintptr_t)key, 0);
        } else {
            UiJoinByValuesMsg join{map, territory, language, district};
            FrameBroadcast(UI_MSG_JOIN_BY_VALUES, (uintptr_t)&join, 0);
        }
        FrameSetTimer(m_frameId, TIMER_CLOSE, CLOSE_AFTER_TRAVEL);
    }
    // The tags of the world's maps that show on it (only those near the view when asked), made
    // and taken away as the view moves.
    void UpdateTags(bool nearViewOnly) {
        if (!(m_size[0] > 0 && m_size[1] > 0) || m_world >= WORLD_MAP_WORLDS)
            return;
        const f32* r = m_camera.GetRect();
        // Map pixels per frame unit. With 1000 units showing 1000 pixels the side margin is 200
        // pixels; when they show 3000 pixels it is 600.
        const f32 sx = (r[2] - r[0]) / m_size[0], sy = (r[3] - r[1]) / m_size[1];
        const f32 nearRect[4] = {r[0] - TAG_NEAR_X * sx, r[1] - TAG_NEAR_Y * sy, r[2] + TAG_NEAR_X * sx,
                                 r[3] + TAG_NEAR_Y * sy};
        TArray<u32> ports;
        GmMapGetPortList(m_world, &ports);
        const u32 ownHall = GmProcs().guildGetGuildHallMap();
        for (u32 map = 0; map < MISSION_MAPS; ++map) {
            const u32* rec = ConstMissionGet(map);
            if (rec[GM_MAP_WORD_WORLD] != m_world)
                continue;
            // A record counts as placed when any word from the icon point to the end of its game
            // rectangle is not 0. This relies on those words lying next to each other in the
            // record.
            bool placed = false;
            for (u32 w = GM_MAP_WORD_ICON_X; w < GM_MAP_WORD_GAME_RECT + 4; ++w)
                placed = placed || rec[w];
            // Maps marked as closed to direct travel get a tag only if the world lists a port, and
            // guild halls only if the hall is our own. The icon flags then decide whether the map
            // shows at all.
            bool keep = placed && (!(rec[GM_MAP_WORD_FLAGS] & TYPE_NO_TRAVEL) || ports.Count()) &&
                        (rec[GM_MAP_WORD_REGION] != REGION_GUILD_HALL || map == ownHall) &&
                        (GmMapGetMissionIconFlags(map) & (GM_MAP_ICON_TAG | GM_MAP_ICON_SHOWN));
            if (keep && nearViewOnly) {
                const MathVec2 p = MissionPos(map);
                keep = p.x >= nearRect[0] && p.x < nearRect[2] && p.y >= nearRect[1] && p.y < nearRect[3];
            }
            FrameId tag = FrameGetChild(m_frameId, CHILD_TAG_FIRST + map);
            if (!keep) {
                if (tag)
                    FrameDestroy(tag);
                continue;
            }
            // An existing tag is left as it is, since moving it is the work of PlaceTags. This
            // makes the call cheap enough to repeat on each step of a drag.
            if (tag)
                continue;
            tag = FrameCreate(m_frameId, TAG_STYLE, CHILD_TAG_FIRST + map, GmMapCtlLocationTagProc, map, nullptr);
            if (!tag)
                continue;
            FrameSetZOrder(tag, 0);
            // A tag made midway has missed the earlier SetTagLabels calls, so it is given the
            // present label and click state here.
            FrameSendMessage(tag, GM_MAP_TAG_MSG_LABELS, LabelsHidden() ? 1 : 0, 0);
            FrameEnable(tag, TagsEnabled());
            PlaceTag(tag, map);
        }
    }
    MathVec2 MissionPos(u32 map) const {
        const u32* r = ConstMissionGet(map);
        if (r[GM_MAP_WORD_ICON_X] || r[GM_MAP_WORD_ICON_Y])
            return {(f32)r[GM_MAP_WORD_ICON_X], (f32)r[GM_MAP_WORD_ICON_Y]};
        const GmMapRect m = GmMapGetMissionRect(map);
        return {((f32)m.x0 + (f32)m.x1) / 2, ((f32)m.y0 + (f32)m.y1) / 2};
    }
    void PlaceTag(FrameId tag, u32 map) {
        const MathVec2 c = MapToFrame(MissionPos(map));
        if (!Finite(c.x, c.y))
            return;
        const FrameVec2 size = FrameMeasure(tag, {0, 0});
        FrameSetRect(tag, {c.x - size.x / 2, c.y - size.y / 2}, size);
    }
    void PlaceTags() {
        for (u32 map = 0; map < MISSION_MAPS; ++map)
            if (const FrameId tag = FrameGetChild(m_frameId, CHILD_TAG_FIRST + map))
                PlaceTag(tag, map);
    }
    // Labels hide in the overview and in a transition's phases without them; tags take clicks in
    // the detail view and the overview only.
    bool LabelsHidden() const {
        // TAG_PHASE_HIDDEN means different things by direction: zooming in, the labels are already
        // back on in that phase, while zooming out it is the phase that takes them off.
        return m_state == GM_MAP_WORLD_STATE_OVERVIEW ||
               (m_state == GM_MAP_WORLD_STATE_ZOOM_IN && m_phase == TAG_PHASE_FADED) ||
               (m_state == GM_MAP_WORLD_STATE_ZOOM_OUT && m_phase != TAG_PHASE_SHOWN);
    }
    void FadeTags(f32 from, f32 to, f32 seconds) {
        for (u32 map = 0; map < MISSION_MAPS; ++map)
            if (const FrameId tag = FrameGetChild(m_frameId, CHILD_TAG_FIRST + map))
                FrameFadeOpacity(tag, from, to, seconds, FRAME_FADE_FROM_SOURCE);
    }
    // The tags' phase steps of a transition at its progress.
    void StepTagPhase() {
        if (m_state == GM_MAP_WORLD_STATE_ZOOM_IN) {
            if (m_phase == TAG_PHASE_FADED && m_progress >= ZOOM_IN_LABELS_AT) {
                m_phase = TAG_PHASE_HIDDEN;
                SetTagLabels();
            }
            if (m_phase == TAG_PHASE_HIDDEN && m_progress >= ZOOM_IN_SHOW_AT) {
                FadeTags(0, 1, TAG_FADE_SHORT);
                // The arrow belongs to the detail view: it fades back here with the tags and out
                // at the start of a zoom out, so the other branch has no step for it.
                if (const FrameId arrow = FrameGetChild(m_frameId, CHILD_ARROW))
                    FrameFadeOpacity(arrow, 0, 1, TAG_FADE_SHORT, FRAME_FADE_FROM_SOURCE);
                m_phase = TAG_PHASE_SHOWN;
                SetTagLabels();
            }
        } else {
            if (m_phase == TAG_PHASE_SHOWN && m_progress >= ZOOM_OUT_HIDE_AT) {
                m_phase = TAG_PHASE_HIDDEN;
                SetTagLabels();
            }
            if (m_phase == TAG_PHASE_HIDDEN && m_progress >= ZOOM_OUT_SHOW_AT) {
                FadeTags(0, 1, TAG_FADE_LONG);
                m_phase = TAG_PHASE_FADED;
                SetTagLabels();
            }
        }
    }
    bool TagsEnabled() const {
        return m_state == GM_MAP_WORLD_STATE_DETAIL || m_state == GM_MAP_WORLD_STATE_OVERVIEW ||
               m_state == GM_MAP_WORLD_STATE_INIT;
    }
    // Pushes the label and click state to the existing tags. Both are worked out from m_state and
    // m_phase, so this has to run after those change, not before.
    void SetTagLabels() {
        const bool hidden = LabelsHidden(), enabled = TagsEnabled();
        for (u32 map = 0; map < MISSION_MAPS; ++map)
            if (const FrameId tag = FrameGetChild(m_frameId, CHILD_TAG_FIRST + map)) {
                FrameSendMessage(tag, GM_MAP_TAG_MSG_LABELS, hidden ? 1 : 0, 0);
                FrameEnable(tag, enabled);
            }
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId == TIMER_CLOSE) {
            // Closing after travel goes through the close button, so it takes the same path to the
            // parent as a user's click.
            if (const FrameId close = FrameGetChild(m_frameId, CHILD_CLOSE))
                FrameSendMessage(close, CTL_BTN_MSG_CLICK, 0, 0);
        } else if (timer.timerId == TIMER_ZOOM_OUT) {
            FrameKillTimer(m_frameId, TIMER_ZOOM_OUT);
            // The state may have changed during the delay, for instance by a drag with the middle
            // button, and then the pending click no longer counts.
            if (m_state == GM_MAP_WORLD_STATE_DETAIL && m_largeWorld) {
                m_state = GM_MAP_WORLD_STATE_ZOOM_OUT;
                ShowInset(false);
                m_progress = 0;
                m_phase = TAG_PHASE_SHOWN;
                // The overview shows tags that the detail view had left out for being far away.
                // They are made now, before the fade, so that they fade out and return together
                // with the others.
                UpdateTags(false);
                SetTagLabels();
                FadeTags(1, 0, TAG_FADE_SHORT);
                if (const FrameId arrow = FrameGetChild(m_frameId, CHILD_ARROW))
                    FrameFadeOpacity(arrow, 1, 0, TAG_FADE_SHORT, FRAME_FADE_FROM_SOURCE);
                if (const FrameId panel = FrameGetChild(m_frameId, CHILD_PANEL)) {
                    // Disabled before it fades, so the panel cannot start a journey while it
                    // disappears; the fade's flag has it destroyed.
                    FrameEnable(panel, false);
                    FrameFadeOpacity(panel, 1, 0, TAG_FADE_SHORT, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
                }
            }
        }
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        const MathVec2 point{mouse.x, mouse.y};
        if (m_state == GM_MAP_WORLD_STATE_DETAIL) {
            // The zoom waits for the timer, and the press point is kept so that OnMouseMove can
            // measure how far the mouse has gone. The middle button has no click meaning and drags
            // at once.
            if (mouse.button == BUTTON_LEFT && m_largeWorld) {
                FrameSetTimer(m_frameId, TIMER_ZOOM_OUT, ZOOM_OUT_DELAY);
                m_dragStart = point;
            } else if (mouse.button == BUTTON_MIDDLE) {
                BeginDrag();
            }
        } else if (m_state == GM_MAP_WORLD_STATE_OVERVIEW && mouse.button == BUTTON_LEFT) {
            m_progress = 0;
            m_state = GM_MAP_WORLD_STATE_ZOOM_IN;
            m_phase = TAG_PHASE_FADED;
            SetTagLabels();
            const MathVec2 p = FrameToMap(point), c = m_camera.Current();
            if (p.x != c.x || p.y != c.y) {
                m_camera.Jump(p);
                m_camera.ClampCentre(true);
            }
            if (m_view) {
                const MathVec2 at = m_camera.Current();
                const f32* v = m_camera.ViewSize();
                // Built from the centre and the view size because GetRect still gives the overview
                // at this moment. At blend 1 the camera shows exactly this rectangle, so the view
                // learns early where the zoom will end.
                const f32 r[4] = {at.x - v[0] / 2, at.y - v[1] / 2, at.x + v[0] / 2, at.y + v[1] / 2};
                m_view->SetVisibleRect(r);
            }
            FadeTags(1, 0, TAG_FADE_LONG);
        }
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        const MathVec2 point{mouse.x, mouse.y};
        // The first move sets both points, so it measures no distance and cannot start a drag from
        // an unset position.
        if (m_lastMouse.x == UNSET)
            m_dragStart = m_lastMouse = point;
        const f32 dx = point.x - m_dragStart.x, dy = point.y - m_dragStart.y;
        if (m_state == GM_MAP_WORLD_STATE_DETAIL && (mouse.buttonState & HELD_LEFT) &&
            dx * dx + dy * dy >= DRAG_START_SQ) {
            FrameKillTimer(m_frameId, TIMER_ZOOM_OUT);
            BeginDrag();
        }
        if (m_state == GM_MAP_WORLD_STATE_DRAG) {
            // Both points go through the same rectangle, and the centre moves against their
            // difference, so the map follows the mouse. At one pixel per unit, a move of 10 to the
            // right takes the centre 10 to the left. The jump is clamped, so the map stops at the
            // world's edge.
            const MathVec2 a = FrameToMap(point), b = FrameToMap(m_lastMouse), c = m_camera.Current();
            const f32 mx = a.x - b.x, my = a.y - b.y;
            if (mx != 0 || my != 0) {
                m_camera.Jump({c.x - mx, c.y - my});
                m_camera.ClampCentre(true);
                ShowCameraRect();
                PlaceArrow();
                UpdateTags(true);
                PlaceTags();
                PlaceInset();
            }
        }
        m_lastMouse = point;
    }
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        // The drag ends when neither the left nor the middle button is held any more.
        if (m_state != GM_MAP_WORLD_STATE_DRAG || (mouse.buttonState & (HELD_LEFT | HELD_MIDDLE)))
            return;
        m_state = GM_MAP_WORLD_STATE_DETAIL;
        SetTagLabels();
        // The detail cursor announces a click that zooms out, which a small world does not offer,
        // so there the cursor is cleared instead.
        if (m_largeWorld)
            SetCursor(CURSOR_DETAIL, 11);
        else
            FrameClearCursor(m_frameId);
    }
    void OnUpdate(const f32 seconds[2]) override {
        // A step that is not finite counts as 0, and a long stall as at most one second, so the
        // damping and the progress are not fed values that would spoil them.
        const f32 dt = std::isfinite(seconds[0]) ? std::clamp(seconds[0], 0.0f, 1.0f) : 0;
        // The camera steps even without a view, since Step comes first in the condition. It
        // reports false at rest, which saves placing the tags anew on each update.
        if (m_camera.Step(dt) && m_view) {
            ShowCameraRect();
            PlaceTags();
        }
        if (m_state == GM_MAP_WORLD_STATE_DETAIL) {
            // In the detail view the player and the camera's direction can change without the map
            // moving, so the arrow is placed on each update.
            PlaceArrow();
            PlaceInset();
        } else if (m_state == GM_MAP_WORLD_STATE_ZOOM_IN || m_state == GM_MAP_WORLD_STATE_ZOOM_OUT)
            UpdateTransition(dt);
        if (m_view) {
            m_view->Update(dt);
            const f32 opacity = FrameGetOpacity(m_frameId);
            m_view->SetTransparency(std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f);
        }
    }
    void OnDraw(const void*) override {
        if (m_view) {
            // The map is drawn first and the marker over it; tags, arrow and buttons are child
            // frames and are not drawn here.
            m_view->Render();
            m_view->RenderMarker();
        }
    }
    void OnUiMessage(u32 msg) {
        if (msg == UI_MSG_MAP_EXPLORED && m_view) {
            const MathVec2 p = GetPlayerPos();
            const f32 r[4] = {p.x - EXPLORED_REACH, p.y - EXPLORED_REACH, p.x + EXPLORED_REACH,
                              p.y + EXPLORED_REACH};
            m_view->OnExplored(r);
        }
    }
    void Info(GmMapWorldInfo* out) {
        out->state = m_state;
        out->blend = m_camera.Blend();
        out->largeWorld = m_largeWorld;
        std::copy_n(m_camera.GetRect(), 4, out->rect);
        out->pendingTiles = m_view ? (u32)m_view->Tiles().PendingCount() : 0;
    }

private:
    void SetCursor(u32 file, u32 hot) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(file, path);
        FrameSetCursorImage(m_frameId, path, hot, hot);
    }
    void BeginDrag() {
        // The panel is placed once, when it opens, and does not follow the map, so it is closed
        // before the map moves under it.
        ClosePanel();
        m_state = GM_MAP_WORLD_STATE_DRAG;
        SetTagLabels();
        SetCursor(CURSOR_DRAG, 6);
    }
    MathVec2 FrameToMap(MathVec2 f) {
        const f32* r = m_camera.GetRect();
        // Before a layout there is no size to divide by, so the middle of the shown rectangle is
        // given.
        if (!(m_size[0] > 0 && m_size[1] > 0))
            return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
        // With a size of 1000 by 800 and a rectangle from (200, 100) to (1200, 900), the frame
        // point (250, 600) becomes x = 200 + 0.25 * 1000 = 450 and y = 100 + 0.25 * 800 = 300.
        // MapToFrame takes (450, 300) back to (250, 600).
        return {r[0] + f.x / m_size[0] * (r[2] - r[0]), r[1] + (1 - f.y / m_size[1]) * (r[3] - r[1])};
    }
    MathVec2 MapToFrame(MathVec2 m) {
        const f32* r = m_camera.GetRect();
        // A rectangle without extent gives the unset point, so callers have to test the result
        // with Finite before they place anything by it.
        if (!(r[2] > r[0] && r[3] > r[1]))
            return {UNSET, UNSET};
        return {(m.x - r[0]) / (r[2] - r[0]) * m_size[0], (1 - (m.y - r[1]) / (r[3] - r[1])) * m_size[1]};
    }
    MathVec2 GetPlayerPos() {
        const GmUiProcs& gm = GmProcs();
        if (gm.missionIsObserver())
            return {0, 0};
        // Such a map lies off the picture, so the player is shown at the map's own point and does
        // not move with the agent.
        if (m_mapOutside)
            return m_mapPos;
        GmMapPoint p;
        // When the agent cannot be placed, m_player keeps the last position found, or (0, 0) if
        // there has been none.
        if (GmMapAgentToMap(m_mapRect, gm.charGetControlledAgent(), &p))
            m_player = {p.x, p.y};
        return m_player;
    }
    // The player's arrow: an image control over the map, shown only for a map with a place on it.
    void CreateArrow() {
        const FrameId arrow = FrameCreate(m_frameId, 0, CHILD_ARROW, CtlImgProc, 0, nullptr);
        if (!arrow)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(GM_MAP_ARROW_FILE, path);
        if (HGrTexture texture = GrTextureCreateFromFile(path, ARROW_TEXTURE_FLAGS)) {
            const u32 op = ARROW_OP, arg = ARROW_OP_ARG;
            HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, ARROW_MATERIAL_FLAGS, 0);
            HandleClose(texture);
            if (material) {
                CtlImgSetImage(arrow, material, {0, 0}, {1, 1}, {ARROW_SIZE, ARROW_SIZE});
                HandleClose(material);
            }
        }
        FrameSetZOrder(arrow, ARROW_Z);
        FrameSetRect(arrow, {0, 0}, {ARROW_SIZE, ARROW_SIZE});
        FrameShow(arrow, m_mapRect.Usable());
    }
    void PlaceArrow() {
        const MathVec2 p = GetPlayerPos();
        // The view gets the position even when there is no arrow frame or the map has no usable
        // rectangle, so this stands before the return.
        if (m_view)
            m_view->SetPlayerPosition({p.x, p.y});
        const FrameId arrow = FrameGetChild(m_frameId, CHILD_ARROW);
        if (!arrow || !m_mapRect.Usable())
            return;
        const MathVec2 f = MapToFrame(p);
        if (Finite(f.x, f.y))
            FrameSetRect(arrow, {f.x - ARROW_SIZE / 2, f.y - ARROW_SIZE / 2}, {ARROW_SIZE, ARROW_SIZE});
        // The image turned about its centre so that its tip points along the camera's horizontal
        // direction (x east, y north, as the frame's axes): texture point = M (uv - c) + c, with M
        // taking the direction's image-space vector (dx, -dy) onto the tip's (0, -1).
        f32 look[3] = {0, 0, 0};
        GmProcs().camGetViewDir(look);
        const GmMapPoint h = GmMapHeading(look);
        const f32 dx = h.x, dy = h.y;
        // The transform is sent again only when the direction has changed. m_arrowDir starts at
        // infinity, so the first direction differs and is always sent.
        if (dx == m_arrowDir.x && dy == m_arrowDir.y)
            return;
        m_arrowDir = {dx, dy};
        // Facing east, (dx, dy) = (1, 0), the rows become (0, 1) with offset 0 and (-1, 0) with
        // offset 1. The middle of the right edge, uv (1, 0.5), then reads the texture at (0.5, 0),
        // where the tip is, so the arrow points right.
        const CtlImgTransform turn{
            0, {{dy, dx, 0, 0.5f - (dy + dx) * 0.5f}, {-dx, dy, 0, 0.5f - (dy - dx) * 0.5f}, {0, 0, 1, 0}}};
        const CtlImgTransforms set{1, &turn};
        FrameSendMessage(arrow, CTL_IMG_MSG_SET_TEXTURE_TRANSFORMS, (uintptr_t)&set, 0);
    }
    void ShowCameraRect() {
        if (!m_view)
            return;
        m_view->SetVisibleRect(m_camera.GetRect());
        m_view->SetClipRect(m_camera.GetRect());
    }
    void UpdateMarkerScale() {
        if (!m_view)
            return;
        const f32* r = m_camera.GetRect();
        const f32 w = m_camera.ViewSize()[0];
        // Map pixels per frame unit, held to at most 1. A world 500 high fitted into a view 1000
        // high gives 0.5, while a large world's overview is capped and gives 1, as the detail view
        // does.
        m_view->SetMarkerScale(w > 0 ? std::min(1.0f, (r[2] - r[0]) / w) : 1);
    }
    void UpdateTransition(f32 dt) {
        m_progress += dt / TRANSITION_SECONDS;
        const bool in = m_state == GM_MAP_WORLD_STATE_ZOOM_IN;
        // Must run before the state changes below: the phase steps choose their branch by ZOOM_IN,
        // and a last long update still has to take the steps it skipped.
        StepTagPhase();
        f32 blend;
        if (m_progress >= 1) {
            if (in) {
                m_state = GM_MAP_WORLD_STATE_DETAIL;
                ShowInset(true);
                SetCursor(CURSOR_DETAIL, 11);
            } else {
                m_state = GM_MAP_WORLD_STATE_OVERVIEW;
                SetCursor(CURSOR_OVERVIEW, 11);
            }
            blend = in ? 1.0f : 0.0f;
            UpdateTags(in);
            SetTagLabels();
        } else {
            // Zooming out runs the same curve backwards: at a quarter of the way the blend is
            // Smoothstep(0.75) = 0.84375, the counterpart of 0.15625 when zooming in.
            blend = Smoothstep(in ? m_progress : 1 - m_progress);
        }
        // Everything placed below reads the camera's rectangle, so the blend has to be set first.
        m_camera.SetBlend(blend);
        PlaceTags();
        if (m_view) {
            m_view->SetDetailAmount(blend);
            UpdateMarkerScale();
            PlaceArrow();
            PlaceInset();
            m_view->SetClipRect(m_camera.GetRect());
            if (m_state == GM_MAP_WORLD_STATE_DETAIL)
                m_view->SetVisibleRect(m_camera.GetRect());
        }
    }

    u32 m_world = 0;
    // Starts true and is settled in OnCreate from the world's size.
    bool m_largeWorld = true;
    MathVec2 m_dragStart{UNSET, UNSET};
    GmMapCamera m_camera;
    // The last mouse point in frame units, used for drag steps and for the game master's request.
    MathVec2 m_lastMouse{UNSET, UNSET};
    std::unique_ptr<GmMapView> m_view;
    bool m_mapOutside = false;
    bool m_hasMapPos = false;  // the current map's record gives its point on the world map
    u32 m_state = GM_MAP_WORLD_STATE_INIT;
    // The part of the running transition that is done. It may end above 1, since UpdateTransition
    // adds whole time steps and takes 1 or more as finished.
    f32 m_progress = 1;
    u32 m_phase = TAG_PHASE_SHOWN;
    GmMapRect m_mapRect{0, 0, 0, 0};
    // The current map's point on the world map: the anchor of the inset's callout, and the
    // player's position when the map lies below the picture.
    MathVec2 m_mapPos{0, 0};
    MathVec2 m_player{0, 0};
    f32 m_size[2] = {0, 0};
    MathVec2 m_arrowDir{UNSET, UNSET};
};

}  // namespace

// The camera blends two views: 0 fits the world, 1 shows one map pixel per frame unit around the
// centre. The rectangle is worked out on demand and cached, so a method that changes one of its
// inputs has to clear m_valid.
GmMapCamera::GmMapCamera() {
    m_damp.smoothTime = CAMERA_SMOOTH_TIME;
}

void GmMapCamera::SetWorld(const f32 rect[4]) {
    std::copy_n(rect, 4, m_world);
    m_valid = false;
}

void GmMapCamera::SetViewSize(f32 w, f32 h) {
    m_view[0] = w, m_view[1] = h;
    m_valid = false;
}

void GmMapCamera::SetBlend(f32 blend) {
    if (blend != m_blend)
        m_blend = blend, m_valid = false;
}

// Current and target move together and the speed is dropped, so no earlier glide carries on.
// Points that are not finite are refused, because the damping would never recover from them.
void GmMapCamera::Jump(MathVec2 p) {
    if (!Finite(p.x, p.y))
        return;
    m_damp.target = m_damp.current = p;
    m_damp.velocity = {0, 0};
    m_valid = false;
}

// Leaves the current centre and speed alone, so Step carries the view over smoothly, even if it
// was already moving.
void GmMapCamera::SetTarget(MathVec2 p) {
    if (!Finite(p.x, p.y))
        return;
    m_damp.target = p;
    m_valid = false;
}

void GmMapCamera::ClampCentre(bool immediate) {
    const f32* r = GetRect();
    auto axis = [](f32 v, f32 extent, f32 b0, f32 b1) {
        // On a world from 0 to 4000 with 1600 shown, the centre is kept within 800 to 3200, so 500
        // becomes 800. When the view is as wide as the world or wider, the middle is used, which
        // also keeps the lower clamp limit from passing the upper.
        return extent < b1 - b0 ? std::clamp(v, b0 + extent / 2, b1 - extent / 2) : (b0 + b1) / 2;
    };
    m_damp.target = {axis(m_damp.target.x, r[2] - r[0], m_world[0], m_world[2]),
                     axis(m_damp.target.y, r[3] - r[1], m_world[1], m_world[3])};
    if (immediate) {
        m_damp.current = m_damp.target;
        m_damp.velocity = {0, 0};
    }
    m_valid = false;
}

bool GmMapCamera::Step(f32 dt) {
    // An exact comparison, so the glide goes on until the damping lands on the target itself. The
    // result tells the caller whether the rectangle may have changed.
    if (m_damp.current.x == m_damp.target.x && m_damp.current.y == m_damp.target.y)
        return false;
    m_valid = false;
    MathSmoothDamp2(&m_damp, dt);
    return true;
}

// Hands out a pointer to the camera's own cache, which a later call rewrites after a change. Copy
// the values if they must outlive the next move of the camera.
const f32* GmMapCamera::GetRect() {
    if (m_valid)
        return m_rect;
    const f32 m = m_blend, o = 1 - m, w = m_view[0], h = m_view[1];
    // A view taller than wide fits the world's width, any other its height. For a view of 1600 by
    // 900 and a world 3000 high, fit is 3.33 pixels per unit: blend 0 shows 5333 by 3000, blend 1
    // shows 1600 by 900, and 0.5 lies halfway at 3467 by 1950.
    const f32 fit = w < h ? (m_world[2] - m_world[0]) / w : (m_world[3] - m_world[1]) / h;
    const f32 cx = (m_world[0] + m_world[2]) / 2 * o + m_damp.current.x * m;
    const f32 cy = m_damp.current.y * m + (m_world[1] + m_world[3]) / 2 * o;
    const f32 hw = (w * m + w * fit * o) / 2, hh = (h * m + h * fit * o) / 2;
    m_rect[0] = cx - hw, m_rect[1] = cy - hh, m_rect[2] = cx + hw, m_rect[3] = cy + hh;
    m_valid = true;
    return m_rect;
}

bool GmMapWorldGetInfo(FrameId frame, GmMapWorldInfo* out) {
    // Only the answer 1 counts as success, so when the frame does not give it, out must not be
    // relied on.
    return FrameIsValid(frame) && FrameSendMessage(frame, MSG_INFO, (uintptr_t)out, 0) == 1;
}

i32 GmMapWorldProcEntry(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // True once the frame has an instance behind its parameter. The messages handled here read
    // that instance directly, so they have to wait for it.
    const bool bound = hdr.param && *hdr.param;
    // The frame system asks the window to draw the world map in its place (FRAME_MSG_RENDER_MODELS).
    if (hdr.msgId == FRAME_MSG_GET_BASE && wparam)
        *reinterpret_cast<const GetBaseParams*>(wparam)->styles |= FRAME_STYLE_MODEL_RENDER;
    // This message and the next two go to methods that are not overrides of the instance base, so
    // they are passed on by hand; the rest goes to the common procedure below.
    if (bound && hdr.msgId == GM_MAP_WORLD_MSG_SHOW) {
        UiCtlInstanceGet<GmMapWorldData>(hdr)->OnShow70(wparam != 0);
        return 0;
    }
    if (bound && hdr.msgId == MSG_INFO && wparam) {
        UiCtlInstanceGet<GmMapWorldData>(hdr)->Info((GmMapWorldInfo*)wparam);
        return 1;
    }
    if (bound && hdr.msgId == UI_MSG_MAP_EXPLORED) {
        UiCtlInstanceGet<GmMapWorldData>(hdr)->OnUiMessage(hdr.msgId);
        return 0;
    }
    return UiCtlInstanceProc<GmMapWorldData>(hdr, wparam, lparam);
}
