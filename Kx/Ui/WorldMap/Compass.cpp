/*
 * Draws the compass and lets the player draw on it and place command flags from it. CompassProc
 * sends drag, quest, drawing, marker and flag messages to CCompass's own methods and leaves the
 * rest to the instance procedure. OnPainted makes or resizes the drawing parts, and Update then
 * gives them one shared centre and direction. Placing a flag turns on m_placing: a button or key
 * sets it, m_dragPending lets the next Update start the drag, and a drop or cancel clears it.
 * Until the first paint the parts are null, so handlers test for them.
 */
#include "Kx/Ui/WorldMap/Compass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/WorldMap/CompassAIControl.h"
#include "Kx/Ui/WorldMap/CompassCanvas.h"
#include "Kx/Ui/WorldMap/CompassFlagIcons.h"
#include "Kx/Ui/WorldMap/CompassFlags.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"
#include "Kx/Ui/WorldMap/CompassInt.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Kx/Ui/WorldMap/CompassMarker.h"
#include "Kx/Ui/WorldMap/CompassModel.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Kx/UiMsg/UiMsg.h"

// Gathers the compass's art in one list so that OnCreate can request all of it in a single call;
// art the compass newly uses belongs here as well.
const u32 COMPASS_ART_FILES[20] = {
    COMPASS_FACE_FILES[0],       COMPASS_FACE_FILES[1],  COMPASS_FACE_FILES[2], COMPASS_MAP_PATTERN_FILE,
    COMPASS_DOT_FILE,            COMPASS_RING_FILE,      COMPASS_ARROW_FILE,    COMPASS_ARROW_OBSERVER_FILE,
    COMPASS_QUEST_FILE,          COMPASS_QUEST_EFFECT_TEXTURE, COMPASS_PING_DOT_FILE, COMPASS_PING_RING_FILE,
    COMPASS_FLAG_RING_FILE,      COMPASS_FLAG_SHEET_FILE, COMPASS_FLAG_ICON_FILE, COMPASS_CURSOR_FILES[0],
    COMPASS_CURSOR_FILES[1],     COMPASS_CURSOR_FILES[2], COMPASS_CURSOR_FILES[3], COMPASS_CURSOR_REFUSED_FILE,
};

namespace {

constexpr u32 MOUSE_FLAG_CLICKS = 8;
constexpr u32 KEY_TIMER = 0;
constexpr float KEY_SECONDS = 0.2f;  // a second press of a flag's key within this withdraws it
constexpr u32 DRAG_BUTTON = 0, DRAG_UNTIL_PRESS = 1, DRAG_FLAG = 0;
constexpr float CENTRE_SMOOTH_TIME = 0.5f;
// Compared with the squared horizontal length of the view direction. Below it, a length of roughly
// 0.03, the camera looks almost straight up or down and gives no usable heading.
constexpr float MIN_VIEW_DIR_SQ = 0.001f;

// The sheets: the buttons' (64 x 64 images in 256 x 512) and the flag icons' (32 x 32 in
// 128 x 64), with their image lists' format and texture operation.
constexpr u32 SHEET_OP = 7, SHEET_ARG = 18, BUTTON_SHEET_FORMAT = 2, ICON_SHEET_FORMAT = 17;
// The cursor while a flag is placed, by the flag: heroes 4 to 7 have hero 1's.
constexpr u32 CURSOR_FILES[COMPASS_FLAGS] = {
    COMPASS_CURSOR_FILES[0], COMPASS_CURSOR_FILES[1], COMPASS_CURSOR_FILES[2], COMPASS_CURSOR_FILES[3],
    COMPASS_CURSOR_FILES[1], COMPASS_CURSOR_FILES[1], COMPASS_CURSOR_FILES[1], COMPASS_CURSOR_FILES[1]};
constexpr u32 PARTY_MESSAGES[5] = {UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
                                   UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_LEADER};
// A marker's tooltip under a drag stands this far beside the marker.
constexpr float TIP_OFFSET = 12;

constexpr u32 DRAWING_MESSAGES[3] = {UI_MSG_MAP_DRAWING, UI_MSG_MAP_PING, UI_MSG_PARTY_PLAYER_VALUE};
constexpr u32 QUEST_MESSAGES[4] = {UI_MSG_CHALLENGE_ADDED, UI_MSG_CHALLENGE_LOCATION,
                                   UI_MSG_CHALLENGE_ACTIVATED, UI_MSG_CHALLENGE_MARKED};

// Keeps NaN and infinite coordinates from mice, messages and ray picks out of the geometry, where
// comparisons with NaN would quietly fail.
bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

class CCompass final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        m_spring.smoothTime = CENTRE_SMOOTH_TIME;
        // The render broadcast is what keeps the compass moving; the registrations after it bring
        // in the quest, marker, drawing and party messages that CompassProc sorts.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        for (u32 msg : QUEST_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_ACTIVE_CLEARED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_REMOVED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_MAP_EXPLORED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_MARKER_CHANGED);
        for (u32 msg : DRAWING_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameRegisterBroadcast(m_frameId, UI_MSG_HERO_COMMAND_POINT);
        FrameRegisterBroadcast(m_frameId, UI_MSG_TRACKED_LOCATION_CHANGED);
        for (u32 msg : PARTY_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_CLICKS, 0);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(COMPASS_FLAG_SHEET_FILE, path);
        m_buttonSheet = FrameImageListCreate(BUTTON_SHEET_FORMAT, SHEET_OP, SHEET_ARG, {64, 64}, {256, 512}, path,
                                             COMPASS_FLAG_SHEET_IMAGES);
        FilePathFromId(COMPASS_FLAG_ICON_FILE, path);
        m_iconSheet = FrameImageListCreate(ICON_SHEET_FORMAT, SHEET_OP, SHEET_ARG, {32, 32}, {128, 64}, path,
                                           COMPASS_FLAG_ICON_IMAGES);
        // Requested at creation, ahead of the first paint that needs the files.
        UiModules().downloadRequestFiles((u32)std::size(COMPASS_ART_FILES), COMPASS_ART_FILES,
                                         COMPASS_ART_DOWNLOAD_FLAGS);
    }
    // The parts go before the sheets are closed, because the flag icons and the buttons were built
    // with those sheet handles.
    void OnDestroy() override {
        m_icons.reset();
        m_canvas.reset();
        m_face.reset();
        m_map.reset();
        m_agents.reset();
        m_markers.reset();
        m_buttons.reset();
        for (HFrameImageList sheet : {m_buttonSheet, m_iconSheet})
            if (sheet)
                HandleClose(sheet);
        // Clearing the handles keeps a second call from closing the same sheets again.
        m_buttonSheet = m_iconSheet = nullptr;
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        const CompassLayout layout = CompassLayoutOf(painted.width, painted.height);
        m_rect = layout.rect;
        // The flag buttons, once flags can be given on this map; they stay.
        if (m_buttons)
            m_buttons->Resize(layout.size, layout.size);
        else if (GmProcs().missionGetMapKind() != 0 && (CompassFlagAvailable(0) || GmProcs().charHeroGetCount() >= 1))
            m_buttons = std::make_unique<CompassAIControl>(layout.size, layout.size, m_buttonSheet);
        // From here on each part follows one pattern: made at the first paint, only resized at
        // later ones, so what a part holds survives a change of size.
        if (m_markers)
            m_markers->Resize(m_rect);
        else
            m_markers = std::make_unique<CompassMarker>(m_rect);
        if (m_face)
            m_face->Resize(m_rect);
        else
            m_face = std::make_unique<CompassModel>(m_rect);
        if (m_map)
            m_map->Resize(m_rect);
        else
            m_map = std::make_unique<CompassMap>(m_rect);
        if (m_agents)
            m_agents->Resize(m_rect);
        else
            m_agents = std::make_unique<CompassTarget>(m_frameId, m_rect);
        if (m_canvas)
            m_canvas->Resize(m_rect);
        else
            m_canvas = std::make_unique<CompassCanvas>(m_rect, m_frameId);
        if (m_icons)
            m_icons->Resize(m_rect);
        else
            m_icons = std::make_unique<CompassFlagIcons>(m_rect, m_frameId, m_iconSheet);
        if (m_buttons)
            m_buttons->Paint(m_frameId, m_placing);
        // These parts need no null test, since the steps above have just made sure of them; the
        // buttons can still be missing.
        m_markers->Paint(m_frameId);
        m_canvas->Paint();
        m_icons->Paint();
        m_face->Paint(m_frameId);
        m_map->Paint(m_frameId);
        m_agents->Paint();
        // Gives new or resized parts their centre and direction at once. The time step of 0 means
        // that no time passes for the smoothing.
        Update(0);
    }
    void OnRenderUi(float seconds) override {
        // A broken frame time counts as 0 and a long pause as at most one second, so a 5 s stall
        // moves the smoothed centre by one second's worth.
        Update(std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 1.0f) : 0);
    }
    // The left button draws on the compass (a line, or a ping for a click) unless it presses a
    // flag button.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (m_canvas && mouse.button == 0 && Finite(mouse.x, mouse.y) && !FlagsClaim(mouse.x, mouse.y))
            m_canvas->BeginLine(mouse.x, mouse.y);
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        if (m_buttons)
            m_buttons->Hover(m_frameId, mouse.x, mouse.y);
        // Called for every move, with or without a button held; it is up to the canvas to know
        // whether a line is open.
        if (m_canvas)
            m_canvas->ExtendLine(mouse.x, mouse.y);
    }
    void OnMouseFocus(bool gained) override {
        if (!gained && m_buttons)
            m_buttons->HoverLost(m_frameId);
    }
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        // A click settles what is being placed, so a key press still waiting on its timer must not
        // change it afterwards.
        StopKeyTimer();
        if (m_buttons)
            ClickFlags(mouse.x, mouse.y);
        if (m_canvas)
            m_canvas->EndLine(mouse.x, mouse.y);
    }
    // A flag's key: a press starts placing it 0.2 s later; a second press within that time
    // withdraws it where it stands placed.
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != KEY_TIMER)
            return;
        FrameKillTimer(m_frameId, KEY_TIMER);
        // The key of the flag already being placed works as a toggle: the first press starts the
        // placing after 0.2 s, a later single press ends it after another 0.2 s.
        if (m_placing == m_pendingKey) {
            StopPlacing();
        } else if (m_pendingKey != COMPASS_FLAG_NONE) {
            // A new drag is needed only when nothing was being placed. When one flag replaces
            // another the running drag goes on, and only its cursor changes.
            if (m_placing == COMPASS_FLAG_NONE)
                m_dragPending = true;
            m_placing = m_pendingKey;
            FrameInvalidateContent(m_frameId);
        }
        m_pendingKey = COMPASS_FLAG_NONE;
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        if (measure.answer)
            CompassMeasure(measure.maxWidth, measure.maxHeight, measure.answer);
    }

    // The hit test: the compass takes a point over a marker or inside its circle; the rest
    // goes to what lies beneath it.
    void HitTest(const FrameMsgHitTest& hit) const {
        // m_map also answers for m_markers, used below without a test, since OnPainted makes both
        // in the same pass. The size test guards the divisions further down.
        if (!m_map || !Finite(hit.x, hit.y) || m_rect.Width() <= 0 || m_rect.Height() <= 0) {
            *hit.result = 0;
            return;
        }
        if (FlagsClaim(hit.x, hit.y) || m_markers->MarkerUnder(hit.x, hit.y, nullptr)) {
            *hit.result = 1;
            return;
        }
        // Scales the point to run from -0.5 to 0.5 across the rectangle, with 0 in the middle: on
        // a width of 200, x 150 gives u 0.25. Comparing squares saves the root.
        const float u = hit.x / m_rect.Width() - 0.5f, v = (hit.y - m_rect.y0) / m_rect.Height() - 0.5f;
        *hit.result = u * u + v * v < COMPASS_RADIUS_SQ ? 1 : 0;
    }
    // The party's drawings: another member's line {sender, line id, knot count, knots}, a ping
    // {knot x, knot y, colour}, a member's called target {member, agent}.
    void OnDrawing(u32 msg, const uintptr_t* words, u32 count) {
        if (!m_canvas || !words)
            return;
        // Each message needs a minimum number of words before they are read; a shorter one is
        // dropped without effect.
        if (msg == UI_MSG_MAP_DRAWING && count >= 4) {
            m_canvas->AddReceivedLine((u32)words[0], (u32)words[1], (u32)words[2], (const CompassKnot*)words[3]);
        } else if (msg == UI_MSG_MAP_PING && count >= 3) {
            // Knot coordinates are signed but travel in unsigned words. The cast to i32 comes
            // first, so that 0xFFFFFFFF becomes -1 and not a huge positive number.
            const float at[2] = {(float)(i32)words[0] * COMPASS_KNOT_UNITS, (float)(i32)words[1] * COMPASS_KNOT_UNITS};
            m_canvas->StartPing(at, (u32)words[2]);
        } else if (msg == UI_MSG_PARTY_PLAYER_VALUE && count >= 2 && words[1]) {
            m_canvas->StartAgentPing((u32)words[1]);
        }
    }
    // The character client's markers: one added or changed, or the explored area grown.
    void OnMarkers(u32 msg, uintptr_t wparam) {
        if (!m_markers)
            return;
        if (msg == UI_MSG_MARKER_CHANGED)
            m_markers->AddOrRefresh((u32)wparam);
        else
            m_markers->RetestVisibility();
    }
    // Handles the compass's own messages. The return value is 0 in every case; answers go out
    // through the pointer in the message, and a null pointer just means that no answer is wanted.
    i32 Message(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        switch (msg) {
            case COMPASS_MSG_DROP_ON_VIEW:
                // The answer is written before the placing ends. It says whether a flag was being
                // placed, not whether the drop found any ground.
                if (u32* out = (u32*)lparam)
                    *out = m_placing != COMPASS_FLAG_NONE;
                if (m_placing != COMPASS_FLAG_NONE)
                    PlaceUnderScreenPoint((const float*)wparam);
                m_placing = COMPASS_FLAG_NONE;
                return 0;
            case COMPASS_MSG_IS_PLACING:
                if (u32* out = (u32*)wparam)
                    *out = m_placing != COMPASS_FLAG_NONE;
                return 0;
            case COMPASS_MSG_GET_PLACING:
                if (u32* out = (u32*)wparam)
                    *out = m_placing;
                return 0;
            case COMPASS_MSG_SHOW_ROUTE:
                if (m_canvas)
                    m_canvas->ShowRoute((u32)wparam, (const float*)lparam);
                return 0;
            case COMPASS_MSG_PLACE_FLAG_AT:
                // A point that is not finite places nothing but still ends the placing.
                if (const float* at = (const float*)wparam; at && m_placing != COMPASS_FLAG_NONE) {
                    if (Finite(at[0], at[1]))
                        CompassFlagPlace(m_placing, at[0], at[1], 0);
                    m_placing = COMPASS_FLAG_NONE;
                }
                return 0;
            case COMPASS_MSG_CANCEL_ALL_FLAGS:
                CompassFlagWithdrawAll();
                StopPlacing();
                return 0;
            case COMPASS_MSG_IS_FLAG_PLACED:
                if (u32* out = (u32*)lparam)
                    *out = CompassFlagPlaced((u32)wparam);
                return 0;
            case COMPASS_MSG_FLAG_KEY:
                FlagKey((u32)wparam);
                return 0;
            default:
                return 0;
        }
    }

    // The quest messages {quest id, location, map id, flags}: the marker of the active quest (or
    // of any quest while none is active) is set with its highlight, or cleared at +infinity.
    void OnQuest(u32 msg, const uintptr_t* words, u32 count) {
        if (!m_agents)
            return;
        if (msg == UI_MSG_CHALLENGE_ACTIVE_CLEARED) {
            m_agents->ClearQuestMarker();
            return;
        }
        if (!words || count < 1)
            return;
        const u32 quest = (u32)words[0];
        if (msg == UI_MSG_CHALLENGE_REMOVED) {
            // The removal of another quest must leave the shown marker alone.
            if (m_agents->QuestId() == (i32)quest)
                m_agents->ClearQuestMarker();
            return;
        }
        const auto* at = count >= 2 ? (const CharCliLocation*)words[1] : nullptr;
        if (!at)
            return;
        // While one quest is active, news of another one is ignored here, so it can't take over
        // the marker.
        u32 active = 0;
        float activeAt[2];
        if (GmProcs().charQuestGetActive(&active, activeAt) && active != quest)
            return;
        // Both coordinates must be +infinity to clear the marker. A NaN or a half infinite
        // location falls through both tests and leaves the marker as it was.
        if (std::isinf(at->x) && at->x > 0 && std::isinf(at->y) && at->y > 0) {
            m_agents->ClearQuestMarker();
        } else if (Finite(at->x, at->y)) {
            const float p[2] = {at->x, at->y};
            m_agents->SetQuestMarker((i32)quest, p, true);
        }
    }

    // A drop on the compass: on a button it picks, withdraws (a double click) or drops the
    // flag; elsewhere the flag being placed goes to the marker under the point, or to the world
    // point under it when that is inside the circle.
    void OnDrop(const FrameDragMsg& drop) {
        // Without buttons there is nothing to resolve the point against, and ResolveFlags would
        // follow a null pointer.
        if (!m_buttons || !Finite(drop.x, drop.y)) {
            StopPlacing();
            return;
        }
        bool invalid;
        const CompassFlagHit hit = ResolveFlags(drop.x, drop.y, &invalid);
        if (!invalid && drop.doubleClick) {
            if (hit.button == COMPASS_FLAG_NONE)
                CompassFlagWithdrawAll();
            else
                CompassFlagWithdraw(hit.button);
        } else if (!invalid && hit.withdrawAll) {
            CompassFlagWithdrawAll();
        } else if (!invalid && hit.button != COMPASS_FLAG_NONE) {
            // A drop on the button the flag came from puts it back.
            if (hit.button == m_placing) {
                m_placing = COMPASS_FLAG_NONE;
            } else {
                // The drop has ended the current drag, so picking another flag must ask Update to
                // begin a new one. The early return below keeps m_placing from being cleared at
                // the end of the method.
                m_dragPending = true;
                m_placing = hit.button;
            }
            FrameInvalidateContent(m_frameId);
            return;
        } else if (!invalid && m_placing != COMPASS_FLAG_NONE) {
            float at[2];
            // A marker under the point takes precedence over the ground: the flag goes to the
            // marker's own location, so a slightly inexact drop still lands right on it.
            if (const u32 marker = m_markers ? m_markers->MarkerUnder(drop.x, drop.y, at) : 0) {
                CharCliMarkerInfo info{};
                if (GmProcs().charGetMarker(marker, &info))
                    CompassFlagPlace(m_placing, info.location.x, info.location.y, 0);
            } else if (m_canvas && m_canvas->Claims(drop.x, drop.y)) {
                m_canvas->FrameToWorld(drop.x, drop.y, at);
                CompassFlagPlace(m_placing, at[0], at[1], 0);
            }
        }
        // Every path but the picking of a button ends here, so a drop that lands nowhere useful
        // ends the placing as well.
        m_placing = COMPASS_FLAG_NONE;
        FrameInvalidateContent(m_frameId);
    }

    // The flag drag has ended: its cursor and the marker's hover go; a drop nothing took ends
    // the placing.
    void DragEnded(bool accepted) {
        FrameClearCursor(m_frameId);
        ClearMarkerHover();
        // An accepted drop is left to its receiver: OnDrop may just have picked another flag, and
        // clearing m_placing here would lose it.
        if (!accepted) {
            m_placing = COMPASS_FLAG_NONE;
            FrameInvalidateContent(m_frameId);
        }
    }
    // The flag drag moves: the cursor shows the flag being placed, or that the drop would not
    // be taken there.
    void DragMoved(bool accepted) {
        if (!accepted) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(COMPASS_CURSOR_REFUSED_FILE, path);
            FrameSetCursorFile(m_frameId, path);
            return;
        }
        char16_t path[FILE_ID_MAX_PATH];
        // A value that is not a flag's index falls back to entry 0, so the array is not read past
        // its end.
        FilePathFromId(CURSOR_FILES[m_placing < COMPASS_FLAGS ? m_placing : 0], path);
        FrameSetCursorImage(m_frameId, path, 0, 0);
    }
    // A flag drag over the compass: the buttons' hover, and the marker under the point with its
    // name as the tooltip beside it (toward the middle of the screen).
    void DragOver(float x, float y) {
        if (!Finite(x, y))
            return;
        if (m_buttons)
            m_buttons->Hover(m_frameId, x, y);
        if (!m_markers)
            return;
        float at[2] = {0, 0};
        const u32 marker = m_markers->MarkerUnder(x, y, at);
        m_markers->SetHovered(marker);
        // Drag messages keep coming while the pointer stays on one marker, so the tooltip is
        // rebuilt only when the marker changes.
        if (marker == m_hoveredMarker)
            return;
        m_hoveredMarker = marker;
        CharCliMarkerInfo info{};
        // No marker, no record, no text or text that fails validation all end the same way, with
        // the previous tooltip removed.
        if (!marker || !GmProcs().charGetMarker(marker, &info) || !info.text || !TextValidateCoded(info.text)) {
            FrameClearTooltip(m_frameId);
            return;
        }
        // The size is given in bytes and includes the terminator: 5 characters make (5 + 1) * 2 =
        // 12.
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)info.text,
                        (StrLen(info.text) + 1) * (u32)sizeof(char16_t));
        const FrameVec2 corner = FrameMapPoint(m_frameId, FrameVec2{0, 0}, 0), root = FrameGetRootSize();
        // Finds the quarter of the screen that holds the compass's corner; y runs upward, so small
        // values are low. The tip goes to the opposite side: in the lower right quarter a marker
        // at {50, 60} gets its tip at {38, 72}.
        const bool right = corner.x >= root.x / 2, lower = corner.y <= root.y / 2;
        u32 anchor = right ? 12 : 10;
        if (lower)
            anchor = right ? 5 : 3;
        FrameSetTooltipPlacement(m_frameId, 3, anchor,
                                 FrameVec2{at[0] + (right ? -TIP_OFFSET : TIP_OFFSET),
                                           at[1] + (lower ? TIP_OFFSET : -TIP_OFFSET)});
    }
    // Forgetting the marker matters as much as removing the tip: otherwise DragOver would see no
    // change when the drag returns to the same marker and would show no tooltip.
    void ClearMarkerHover() {
        m_hoveredMarker = 0;
        if (m_markers)
            m_markers->SetHovered(0);
        FrameClearTooltip(m_frameId);
    }
    // A command flag reported moved: a hero's by its agent (one of the first seven heroes; any
    // other agent is ignored), or the party flag.
    void OnFlagMoved(u32 msg, const uintptr_t* words, u32 count) {
        if (!m_icons || !words)
            return;
        // 0 is the party flag and stays in force unless the message is a hero's.
        u32 flag = 0;
        CharCliLocation at{};
        if (msg == UI_MSG_HERO_COMMAND_POINT) {
            if (count < 4)
                return;
            const u32 agent = (u32)words[0];
            flag = HeroFlagOf(agent);
            if (flag == COMPASS_FLAG_NONE) {
                LogMsg(2, "Compass: a flag moved for agent %u, not one of the first seven heroes; ignored", agent);
                return;
            }
            const u32 x = (u32)words[1], y = (u32)words[2];
            // The words carry the bits of a float, not a number to convert: 0x3F800000 has to
            // become 1.0, while a cast would make it 1065353216.
            std::memcpy(&at.x, &x, 4);
            std::memcpy(&at.y, &y, 4);
            at.plane = (u32)words[3];
        } else {
            if (count < 1 || !words[0])
                return;
            at = *(const CharCliLocation*)words[0];
        }
        const float point[2] = {at.x, at.y};
        // Tells the icons whether the flag stands on a marker. The finite test comes first so that
        // MarkerNear is never asked about a meaningless point.
        const bool onMarker = m_markers && std::isfinite(at.x) && std::isfinite(at.y) && m_markers->MarkerNear(point);
        m_icons->Moved(flag, at, onMarker);
    }
    void OnPartyChanged() { FrameInvalidateContent(m_frameId); }

private:
    // Looks for the hero whose active agent this is; the flag's number is the hero's number, from
    // 1 up. Agent 0 is refused first, so it can't match a hero that has no agent.
    static u32 HeroFlagOf(u32 agent) {
        if (!agent)
            return COMPASS_FLAG_NONE;
        for (u32 n = 1; n < COMPASS_FLAGS; ++n) {
            float unused[2];
            if (GmProcs().charHeroActiveAgent(n, unused) == agent)
                return n;
        }
        return COMPASS_FLAG_NONE;
    }
    bool FlagsClaim(float x, float y) const { return m_buttons && m_buttons->Claims(x, y); }
    // Needs m_buttons: OnMouseUp and OnDrop both test for it before they get here.
    CompassFlagHit ResolveFlags(float x, float y, bool* invalid) const { return m_buttons->Resolve(x, y, invalid); }
    // The flag being placed goes to the ground under a screen point of the game view (x and y
    // from -1 to 1): the view's ray through it, from the near plane toward the far one, picks
    // the map; a ray that hits nothing sends nothing.
    void PlaceUnderScreenPoint(const float* screen) {
        if (!screen || !Finite(screen[0], screen[1]))
            return;
        GrVec3 nearPoint, farPoint;
        // The same screen point is taken back to the near and to the far plane; the difference
        // between the two is the direction of the ray into the scene.
        GrTransformUnprojectRayPoint(&nearPoint, screen[0], screen[1], false);
        GrTransformUnprojectRayPoint(&farPoint, screen[0], screen[1], true);
        float dir[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
        const float lengthSq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
        // Written as a negated comparison so that NaN is caught along with 0. Without it the
        // scaling below could divide by zero.
        if (!(lengthSq > 0) || !std::isfinite(lengthSq))
            return;
        const float scale = 1 / std::sqrt(lengthSq);
        for (float& d : dir)
            d *= scale;
        const float origin[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
        float hit[3] = {};
        u32 plane = 0;
        if (GmProcs().mapPickRay(origin, dir, hit, &plane) && Finite(hit[0], hit[1]))
            CompassFlagPlace(m_placing, hit[0], hit[1], plane);
    }
    // Turns a click into a change of m_placing. A button picks its flag, the withdraw-all button
    // clears the flags, and a click off the buttons cancels the drag and, since the hit then holds
    // no flag, ends the placing.
    void ClickFlags(float x, float y) {
        bool invalid;
        const CompassFlagHit hit = ResolveFlags(x, y, &invalid);
        if (invalid) {
            m_placing = COMPASS_FLAG_NONE;
        } else {
            if (hit.withdrawAll)
                CompassFlagWithdrawAll();
            else if (hit.button == COMPASS_FLAG_NONE)
                FrameCancelDrag();
            else if (m_placing == COMPASS_FLAG_NONE)
                m_dragPending = true;
            m_placing = hit.withdrawAll ? COMPASS_FLAG_NONE : hit.button;
        }
        FrameInvalidateContent(m_frameId);
    }
    // Takes the flag number of a key. COMPASS_FLAG_NONE itself is allowed and means stop placing;
    // larger values are logged and dropped.
    void FlagKey(u32 flag) {
        if (flag > COMPASS_FLAG_NONE) {
            LogMsg(2, "Compass: command flag %u of a key is past the flags; ignored", flag);
            return;
        }
        if (!m_buttons)
            return;
        if (flag == COMPASS_FLAG_NONE) {
            StopKeyTimer();
            if (m_placing != COMPASS_FLAG_NONE)
                StopPlacing();
            return;
        }
        // Keys number the flags in their own way; from here on the number is the one the buttons
        // and the flag calls use.
        flag = CompassIntAvFlagToAiFlag(flag);
        if (!CompassFlagAvailable(flag))
            return;
        FrameKillTimer(m_frameId, KEY_TIMER);
        // The first press only starts the 0.2 s timer. A second press in time finds the same flag
        // pending, withdraws it if it is placed, and clears the pending key. A different key
        // restarts the wait for its own flag.
        if (m_pendingKey != flag) {
            FrameSetTimer(m_frameId, KEY_TIMER, KEY_SECONDS);
            m_pendingKey = flag;
            return;
        }
        if (CompassFlagPlaced(flag)) {
            CompassFlagWithdraw(flag);
            StopPlacing();
        }
        m_pendingKey = COMPASS_FLAG_NONE;
    }
    void StopKeyTimer() {
        m_pendingKey = COMPASS_FLAG_NONE;
        FrameKillTimer(m_frameId, KEY_TIMER);
    }
    // The flag is cleared before the drag is cancelled, so whatever the cancel sets off finds the
    // placing already over.
    void StopPlacing() {
        m_placing = COMPASS_FLAG_NONE;
        FrameInvalidateContent(m_frameId);
        FrameCancelDrag();
    }

    void Update(float dt) {
        // The handlers only ask for a drag; it begins here, at the next frame or paint, once the
        // click or key that asked for it has been dealt with.
        if (m_dragPending) {
            m_dragPending = false;
            FrameBeginDrag(m_frameId, DRAG_BUTTON, DRAG_UNTIL_PRESS, DRAG_FLAG, nullptr, 0);
            FrameInvalidateContent(m_frameId);
        }
        // Stands for the other parts as well: OnPainted makes the map, face, agents, markers,
        // canvas and icons together, so the calls at the end need no tests of their own.
        if (!m_map)
            return;
        const GmUiProcs& procs = GmProcs();
        const u32 focus = procs.avGetFocusAgent();
        // Without a valid focus agent the target keeps its last value, and the compass stays where
        // it was.
        if (focus && procs.avValidate(focus)) {
            float p[3] = {};
            procs.avGetPosition(focus, p);
            if (Finite(p[0], p[1]))
                m_spring.target = {p[0], p[1]};
        }
        // An observer's focus may jump from one agent to another, so the centre glides there.
        // Otherwise it sits exactly on the target, and the zeroed velocity lets a later glide
        // begin from rest.
        if (procs.missionIsObserver()) {
            MathSmoothDamp2(&m_spring, dt);
        } else {
            m_spring.current = m_spring.target;
            m_spring.velocity = {0, 0};
        }
        m_centre[0] = m_spring.current.x;
        m_centre[1] = m_spring.current.y;
        float view[3] = {};
        procs.camGetViewDir(view);
        const float lengthSq = view[0] * view[0] + view[1] * view[1];
        // Too steep a view keeps the last good heading, which also avoids dividing by almost 0. A
        // view of {0.6, 0, -0.8} has a squared length of 0.36 and becomes {1, 0}.
        if (std::isfinite(lengthSq) && lengthSq > MIN_VIEW_DIR_SQ) {
            const float scale = 1 / std::sqrt(lengthSq);
            m_cameraDir[0] = view[0] * scale;
            m_cameraDir[1] = view[1] * scale;
        }
        const bool northUp = PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP) != 0;
        // With north up the direction is fixed at {0, 1} and the map does not turn. The agents get
        // the camera's true heading besides, so it is still available to them.
        m_dir[0] = northUp ? 0 : m_cameraDir[0];
        m_dir[1] = northUp ? 1 : m_cameraDir[1];
        m_canvas->Update(m_centre, m_dir);
        m_face->Update(m_dir);
        m_map->Update(m_centre, m_dir);
        m_agents->Update(m_centre, m_dir, m_cameraDir, dt);
        m_markers->Update(m_centre, m_dir);
        m_icons->Update(m_centre, m_dir);
    }

    // The flag being placed, or COMPASS_FLAG_NONE. Cursor, drop handling and the answers to the
    // game view all read it.
    u32 m_placing = COMPASS_FLAG_NONE;
    // The flag whose key was pressed less than KEY_SECONDS ago. It goes back to COMPASS_FLAG_NONE
    // when the timer fires, on a second press or on a click.
    u32 m_pendingKey = COMPASS_FLAG_NONE;
    bool m_dragPending = false;
    // 0 while no marker is under the drag; compared in DragOver to spot a change.
    u32 m_hoveredMarker = 0;
    // The heading last taken from the camera, of unit length; it points north until the first
    // usable view.
    float m_cameraDir[2] = {0, 1};
    float m_centre[2] = {0, 0}, m_dir[2] = {0, 1};
    MathSmoothDamp2State m_spring{};
    CompassRect m_rect{};
    std::unique_ptr<CompassModel> m_face;
    std::unique_ptr<CompassMap> m_map;
    std::unique_ptr<CompassTarget> m_agents;
    std::unique_ptr<CompassMarker> m_markers;
    std::unique_ptr<CompassCanvas> m_canvas;
    std::unique_ptr<CompassFlagIcons> m_icons;
    std::unique_ptr<CompassAIControl> m_buttons;  // on maps where flags can be given
    HFrameImageList m_buttonSheet = nullptr, m_iconSheet = nullptr;
};

}  // namespace

// The compass's own messages are picked out before the instance procedure sees them. Each of these
// branches needs a bound instance, so that a message that comes before creation or after
// destruction does not reach an object that isn't there.
i32 CompassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const bool bound = hdr.param && *hdr.param;
    if (bound && hdr.msgId == FRAME_MSG_DRAG_OVER) {
        // A flag being placed may be dropped here.
        const auto* over = (const FrameDragMsg*)wparam;
        if (over && over->dragType == DRAG_FLAG) {
            // Accepting is decided here for the whole frame whenever the drag carries a flag;
            // whether the point is of any use is settled later in OnDrop.
            if (over->accepted)
                *(u32*)over->accepted = 1;
            UiCtlInstanceGet<CCompass>(hdr)->DragOver(over->x, over->y);
        }
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DRAG_END) {
        const auto* end = (const FrameDragMsg*)wparam;
        // Drags of another type are ignored but still count as handled.
        if (end && end->dragType == DRAG_FLAG)
            UiCtlInstanceGet<CCompass>(hdr)->DragEnded(end->accepted != 0);
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DRAG_MOVE) {
        const auto* move = (const FrameDragMsg*)wparam;
        if (move && move->dragType == DRAG_FLAG)
            UiCtlInstanceGet<CCompass>(hdr)->DragMoved(move->accepted != 0);
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DRAG) {
        // The drag has left the compass: no marker is hovered.
        if (!wparam)
            UiCtlInstanceGet<CCompass>(hdr)->ClearMarkerHover();
        return 0;
    }
    if (bound && (hdr.msgId == UI_MSG_HERO_COMMAND_POINT || hdr.msgId == UI_MSG_TRACKED_LOCATION_CHANGED)) {
        UiCtlInstanceGet<CCompass>(hdr)->OnFlagMoved(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
        return 0;
    }
    if (bound && std::find(std::begin(PARTY_MESSAGES), std::end(PARTY_MESSAGES), hdr.msgId) != std::end(PARTY_MESSAGES)) {
        UiCtlInstanceGet<CCompass>(hdr)->OnPartyChanged();
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DROP) {
        UiCtlInstanceGet<CCompass>(hdr)->OnDrop(*(const FrameDragMsg*)wparam);
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_HIT_TEST) {
        UiCtlInstanceGet<CCompass>(hdr)->HitTest(*(const FrameMsgHitTest*)wparam);
        return 0;
    }
    if (bound && (hdr.msgId == UI_MSG_CHALLENGE_ADDED || hdr.msgId == UI_MSG_CHALLENGE_LOCATION ||
                  hdr.msgId == UI_MSG_CHALLENGE_ACTIVATED || hdr.msgId == UI_MSG_CHALLENGE_MARKED ||
                  hdr.msgId == UI_MSG_CHALLENGE_ACTIVE_CLEARED || hdr.msgId == UI_MSG_CHALLENGE_REMOVED)) {
        UiCtlInstanceGet<CCompass>(hdr)->OnQuest(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
        return 0;
    }
    if (bound && (hdr.msgId == UI_MSG_MAP_DRAWING || hdr.msgId == UI_MSG_MAP_PING ||
                  hdr.msgId == UI_MSG_PARTY_PLAYER_VALUE)) {
        UiCtlInstanceGet<CCompass>(hdr)->OnDrawing(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
        return 0;
    }
    if (bound && (hdr.msgId == UI_MSG_MARKER_CHANGED || hdr.msgId == UI_MSG_MAP_EXPLORED)) {
        UiCtlInstanceGet<CCompass>(hdr)->OnMarkers(hdr.msgId, wparam);
        return 0;
    }
    // A pure range test, so a new compass message must lie between these two bounds or the upper
    // one must move. It stands after the specific branches, which therefore win if a number should
    // fall in the range.
    if (bound && hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= COMPASS_MSG_IS_FLAG_PLACED)
        return UiCtlInstanceGet<CCompass>(hdr)->Message(hdr.msgId, wparam, lparam);
    // Creation, destruction, painting, mouse, timer and measure messages go this way to the
    // overridden methods.
    return UiCtlInstanceProc<CCompass>(hdr, wparam, lparam);
}
