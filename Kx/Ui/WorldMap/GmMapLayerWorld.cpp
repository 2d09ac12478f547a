/*
 * Binds one GmMapView to the map window's viewport, passing it rectangles, the player's position
 * and UI messages. The view is made only when the viewport's world lies below WORLD_MAP_WORLDS;
 * otherwise m_view stays null, and updating, drawing and message handling do nothing. Update hands
 * over the current rectangles before it advances the view, and the two render calls draw from what
 * it stored. Quest positions arrive in world units and pass through SetQuestMarker, which turns
 * them into map pixels.
 */
#include <cmath>

#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Half the side of the square refreshed on a UI_MSG_MAP_EXPLORED: 5000 world units, divided by the
// world units in one map pixel.
constexpr f32 EXPLORED_REACH = 5000.0f / GM_MAP_WORLD_UNITS;  // world-map pixels about the player

}  // namespace

GmMapLayerWorld::GmMapLayerWorld(GmMapViewport* viewport) : GmMapLayer(viewport) {
    if (viewport->World() >= WORLD_MAP_WORLDS)
        return;
    const GmUiProcs& procs = GmProcs();
    m_view = std::make_unique<GmMapView>(viewport->World(), 0);
    m_view->SetMapRect(viewport->MapRect());
    const GmMapBox& b = viewport->Bounds();
    const f32 bounds[4] = {b.x0, b.y0, b.x1, b.y1};
    m_view->SetWorldRect(bounds);
    const u32 mission = procs.missionGetMapId();
    // A mission id beyond the table reads as no flags, so the table is not indexed out of range.
    const u32 flags = mission < MISSION_MAPS ? ConstMissionGet(mission)[GM_MAP_WORD_FLAGS] : 0;
    m_view->SetTrailEnabled(GmMapIsTrailAllowed(procs.missionGetMapKind(), flags));
    // At detail 1 the view draws the tiles at full weight and leaves the satellite layer out.
    m_view->SetDetailAmount(1);
    m_view->SetTransparency(1);
    u32 quest = 0;
    f32 at[2];
    if (procs.charQuestGetActive(&quest, at))
        SetQuestMarker(quest, {at[0], at[1]});
}

GmMapLayerWorld::~GmMapLayerWorld() = default;

void GmMapLayerWorld::Update(f32 dt) {
    if (!m_view)
        return;
    f32 r[4];
    m_viewport->GetViewRect(r);
    // The rectangles go in before the view's Update, so that the tiles now in range are stamped as
    // used before old ones are dropped.
    m_view->SetVisibleRect(r);
    m_view->SetClipRect(r);
    const MathVec2 f = m_viewport->GetFocusPosition();
    m_view->SetPlayerPosition({f.x, f.y});
    m_view->Update(dt);
}

void GmMapLayerWorld::Render() {
    if (m_view)
        m_view->Render();
}

void GmMapLayerWorld::RenderOverlay() {
    if (m_view)
        m_view->RenderMarker();
}

void GmMapLayerWorld::OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
    if (!m_view)
        return;
    // Here wparam is the address of an array of words and lparam the number of words in it; both
    // are checked before a word is read.
    const auto* words = (const uintptr_t*)wparam;
    switch (msg) {
        case UI_MSG_MAP_EXPLORED: {
            // The explored area grows where the player walks: the tiles about the player.
            const MathVec2 f = m_viewport->GetFocusPosition();
            const f32 around[4] = {f.x - EXPLORED_REACH, f.y - EXPLORED_REACH, f.x + EXPLORED_REACH,
                                   f.y + EXPLORED_REACH};
            m_view->OnExplored(around);
            break;
        }
        case UI_MSG_GUILD_LIST_DONE:  // the alliances holding maps, so the frontiers, changed
            m_view->RebuildFrontiers();
            break;
        case UI_MSG_CHALLENGE_ADDED:
        case UI_MSG_CHALLENGE_LOCATION:
        case UI_MSG_CHALLENGE_ACTIVATED:
        case UI_MSG_CHALLENGE_MARKED: {
            if (!words || lparam < 2 || !words[1])
                return;
            // Another quest's news while one is active changes nothing here.
            const u32 quest = (u32)words[0];
            u32 active = 0;
            f32 unused[2];
            // With quest 7 active, a message about quest 9 stops here; with no quest active, the
            // message's own quest gets the marker.
            if (GmProcs().charQuestGetActive(&active, unused) && active != quest)
                return;
            const auto* at = (const CharCliLocation*)words[1];
            SetQuestMarker(quest, {at->x, at->y});
            break;
        }
        case UI_MSG_CHALLENGE_REMOVED:
            // Both ids are widened to i64 before comparing, so a negative stored id matches no
            // message: the word 0xFFFFFFFF becomes 4294967295, not -1.
            if (words && lparam >= 1 && (i64)(u32)words[0] == (i64)m_view->QuestId())
                m_view->ClearQuestMarker();
            break;
        case UI_MSG_CHALLENGE_ACTIVE_CLEARED: m_view->ClearQuestMarker(); break;
        default: break;
    }
}

void GmMapLayerWorld::SetQuestMarker(u32 quest, GmMapPoint world) {
    // A point of +infinity (the quest's map lies elsewhere) is handed on as it stands; one that
    // is not a number is none.
    const f32 at[2] = {world.x, world.y};
    const bool elsewhere = std::isinf(world.x) && world.x > 0;
    const GmMapPoint d = elsewhere ? world : GmMapWorldToMap(m_viewport->MapRect(), at);
    // Returning here leaves the marker that was set before untouched.
    if (!elsewhere && !(std::isfinite(d.x) && std::isfinite(d.y)))
        return;
    // The first point stays unset, which hides marker 0 and leaves the view to draw marker 1, the
    // turning one.
    m_view->SetQuestMarker((i32)quest, GmMapPoint::Unset(), d);
}

size_t GmMapLayerWorld::PendingTiles() const {
    return m_view->Tiles().PendingCount();
}
