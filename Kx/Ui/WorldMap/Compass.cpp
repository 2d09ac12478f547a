#include "Kx/Ui/WorldMap/Compass.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/WorldMap/CompassCanvas.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Kx/Ui/WorldMap/CompassMarker.h"
#include "Kx/Ui/WorldMap/CompassModel.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Kx/UiMsg/UiMsg.h"

const u32 COMPASS_ART_FILES[12] = {
    COMPASS_FACE_FILES[0],       COMPASS_FACE_FILES[1],  COMPASS_FACE_FILES[2], COMPASS_MAP_PATTERN_FILE,
    COMPASS_DOT_FILE,            COMPASS_RING_FILE,      COMPASS_ARROW_FILE,    COMPASS_ARROW_OBSERVER_FILE,
    COMPASS_QUEST_FILE,          COMPASS_QUEST_EFFECT_TEXTURE, COMPASS_PING_DOT_FILE, COMPASS_PING_RING_FILE,
};

namespace {

constexpr u32 MOUSE_FLAG_CLICKS = 8;
constexpr float CENTRE_SMOOTH_TIME = 0.5f;
constexpr float MIN_VIEW_DIR_SQ = 0.001f;

constexpr u32 DRAWING_MESSAGES[3] = {UI_MSG_MAP_DRAWING, UI_MSG_MAP_PING, UI_MSG_PARTY_PLAYER_VALUE};
constexpr u32 QUEST_MESSAGES[4] = {UI_MSG_CHALLENGE_ADDED, UI_MSG_CHALLENGE_LOCATION,
                                   UI_MSG_CHALLENGE_ACTIVATED, UI_MSG_CHALLENGE_MARKED};

bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

class CCompass final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        m_spring.smoothTime = CENTRE_SMOOTH_TIME;
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        for (u32 msg : QUEST_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_ACTIVE_CLEARED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_REMOVED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_MAP_EXPLORED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_MARKER_CHANGED);
        for (u32 msg : DRAWING_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_CLICKS, 0);
        UiModules().downloadRequestFiles((u32)std::size(COMPASS_ART_FILES), COMPASS_ART_FILES,
                                         COMPASS_ART_DOWNLOAD_FLAGS);
    }
    void OnDestroy() override {
        m_canvas.reset();
        m_face.reset();
        m_map.reset();
        m_agents.reset();
        m_markers.reset();
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        const CompassLayout layout = CompassLayoutOf(painted.width, painted.height);
        m_rect = layout.rect;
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
        m_markers->Paint(m_frameId);
        m_canvas->Paint();
        m_face->Paint(m_frameId);
        m_map->Paint(m_frameId);
        m_agents->Paint();
        Update(0);
    }
    void OnRenderUi(float seconds) override {
        Update(std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 1.0f) : 0);
    }
    // The left button draws on the compass (a line, or a ping for a click).
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (m_canvas && mouse.button == 0 && Finite(mouse.x, mouse.y))
            m_canvas->BeginLine(mouse.x, mouse.y);
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (m_canvas && Finite(mouse.x, mouse.y))
            m_canvas->ExtendLine(mouse.x, mouse.y);
    }
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        if (m_canvas && Finite(mouse.x, mouse.y))
            m_canvas->EndLine(mouse.x, mouse.y);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        if (measure.answer)
            CompassMeasure(measure.maxWidth, measure.maxHeight, measure.answer);
    }

    // The hit test: the compass takes a point over a marker or inside its circle; the rest
    // goes to what lies beneath it.
    void HitTest(const FrameMsgHitTest& hit) const {
        if (!m_map || !Finite(hit.x, hit.y) || m_rect.Width() <= 0 || m_rect.Height() <= 0) {
            *hit.result = 0;
            return;
        }
        if (m_markers->MarkerUnder(hit.x, hit.y, nullptr)) {
            *hit.result = 1;
            return;
        }
        const float u = hit.x / m_rect.Width() - 0.5f, v = (hit.y - m_rect.y0) / m_rect.Height() - 0.5f;
        *hit.result = u * u + v * v < COMPASS_RADIUS_SQ ? 1 : 0;
    }
    // The party's drawings: another member's line {sender, line id, knot count, knots}, a ping
    // {knot x, knot y, colour}, a member's called target {member, agent}.
    void OnDrawing(u32 msg, const uintptr_t* words, u32 count) {
        if (!m_canvas || !words)
            return;
        if (msg == UI_MSG_MAP_DRAWING && count >= 4) {
            m_canvas->AddReceivedLine((u32)words[0], (u32)words[1], (u32)words[2], (const CompassKnot*)words[3]);
        } else if (msg == UI_MSG_MAP_PING && count >= 3) {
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
    i32 Message(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        switch (msg) {
            case COMPASS_MSG_DROP_ON_VIEW:
                if (u32* out = (u32*)lparam)
                    *out = m_placing != COMPASS_FLAG_NONE;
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
            case COMPASS_MSG_IS_FLAG_PLACED:
                if (u32* out = (u32*)lparam)
                    *out = 0;
                return 0;
            case COMPASS_MSG_FLAG_KEY:
                // The flag buttons are not on this compass: key commands change nothing.
                if (wparam > COMPASS_FLAG_NONE)
                    LogMsg(2, "Compass: command flag %u of a key is past the flags; ignored", (u32)wparam);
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
            if (m_agents->QuestId() == (i32)quest)
                m_agents->ClearQuestMarker();
            return;
        }
        const auto* at = count >= 2 ? (const CharCliLocation*)words[1] : nullptr;
        if (!at)
            return;
        u32 active = 0;
        float activeAt[2];
        if (GmProcs().charQuestGetActive(&active, activeAt) && active != quest)
            return;
        if (std::isinf(at->x) && at->x > 0 && std::isinf(at->y) && at->y > 0) {
            m_agents->ClearQuestMarker();
        } else if (Finite(at->x, at->y)) {
            const float p[2] = {at->x, at->y};
            m_agents->SetQuestMarker((i32)quest, p, true);
        }
    }

private:
    void Update(float dt) {
        if (!m_map)
            return;
        const GmUiProcs& procs = GmProcs();
        const u32 focus = procs.avGetFocusAgent();
        if (focus && procs.avValidate(focus)) {
            float p[3] = {};
            procs.avGetPosition(focus, p);
            if (Finite(p[0], p[1]))
                m_spring.target = {p[0], p[1]};
        }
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
        if (std::isfinite(lengthSq) && lengthSq > MIN_VIEW_DIR_SQ) {
            const float scale = 1 / std::sqrt(lengthSq);
            m_cameraDir[0] = view[0] * scale;
            m_cameraDir[1] = view[1] * scale;
        }
        const bool northUp = PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP) != 0;
        m_dir[0] = northUp ? 0 : m_cameraDir[0];
        m_dir[1] = northUp ? 1 : m_cameraDir[1];
        m_canvas->Update(m_centre, m_dir);
        m_face->Update(m_dir);
        m_map->Update(m_centre, m_dir);
        m_agents->Update(m_centre, m_dir, m_cameraDir, dt);
        m_markers->Update(m_centre, m_dir);
    }

    u32 m_placing = COMPASS_FLAG_NONE;
    float m_cameraDir[2] = {0, 1};
    float m_centre[2] = {0, 0}, m_dir[2] = {0, 1};
    MathSmoothDamp2State m_spring{};
    CompassRect m_rect{};
    std::unique_ptr<CompassModel> m_face;
    std::unique_ptr<CompassMap> m_map;
    std::unique_ptr<CompassTarget> m_agents;
    std::unique_ptr<CompassMarker> m_markers;
    std::unique_ptr<CompassCanvas> m_canvas;
};

}  // namespace

i32 CompassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const bool bound = hdr.param && *hdr.param;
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
    if (bound && hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= COMPASS_MSG_IS_FLAG_PLACED)
        return UiCtlInstanceGet<CCompass>(hdr)->Message(hdr.msgId, wparam, lparam);
    return UiCtlInstanceProc<CCompass>(hdr, wparam, lparam);
}
