// The picture of one world on the world map: the parchment of the whole world, the satellite
// overview whose alpha fades unexplored ground out, the detailed tiles streamed over it
// (GmMapTileCache.h), the trail of the player's path through the current map, the faction
// frontiers (GmMapFrontier.h), paper and drifting clouds, a fading border and the two quest
// markers. It is no frame: the map window and the full-screen map each own one, feed it the
// rectangles, the player's position and the quest, tick it every frame and render it while their
// frame renders (Render, their overlays, RenderMarker).
//
// Coordinates are world-map pixels (x right, y down from the world's top-left corner); geometry
// is built at (x, -y) and drawn through an orthographic projection of the clip rectangle.
// Views exist for worlds 0 to 8; worlds past 5 have no frontier. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapTileCache.h"

enum : u32 { GM_MAP_VIEW_CLOUDS = 0x1 };

// The view's art: the clouds (two layers of model A, model B), the paper, the trail's dot and
// the quest markers (two frames side by side: the destination's, then marker 0's).
constexpr u32 GM_MAP_CLOUD_FILES[3] = {78881, 78880, 72304};
constexpr u32 GM_MAP_PAPER_FILE = 72168, GM_MAP_TRAIL_FILE = 66630, GM_MAP_MARKER_FILE = 111829;

class GmMapView {
public:
    // One model the last Render queued: its colour and the batch (group) it went in.
    struct Drawn {
        HGrModel model;
        u32 color;
        u32 group;
    };
    struct Marker {
        GmMapPoint at = GmMapPoint::Unset();
        f32 angle = 0;
        HGrModel model = nullptr;
    };

    GmMapView(u32 world, u32 flags);
    ~GmMapView();
    GmMapView(const GmMapView&) = delete;
    GmMapView& operator=(const GmMapView&) = delete;

    void Update(f32 elapsed);
    void Render();
    void RenderMarker();

    void SetVisibleRect(const f32 rect[4]);
    void SetClipRect(const f32 rect[4]);
    void SetWorldRect(const f32 rect[4]);
    void SetMapRect(const GmMapRect& rect) { m_mapRect = rect; }
    void SetPlayerPosition(GmMapPoint p);
    void SetQuestMarker(i32 questId, GmMapPoint marker, GmMapPoint destination);
    void ClearQuestMarker() { SetQuestMarker(-1, GmMapPoint::Unset(), GmMapPoint::Unset()); }
    void SetTransparency(f32 t);
    void SetDetailAmount(f32 amount);
    void SetMarkerScale(f32 scale) { m_markerScale = scale; }
    void SetTrailEnabled(bool enabled) { m_trailEnabled = enabled; }
    void RebuildFrontiers();
    // A rectangle of the world (world-map pixels) became explored.
    void OnExplored(const f32 rect[4]);

    // What the view holds, for its owners and tests.
    const std::vector<Drawn>& LastDrawn() const { return m_lastDrawn; }
    const GmMapTileCache& Tiles() const { return m_tiles; }
    const Marker& QuestMarker(u32 i) const { return m_markers[i]; }
    u32 MarkerToDraw() const { return m_markerToDraw; }
    i32 QuestId() const { return m_questId; }
    u32 MarkerAlpha() const { return m_markerAlpha; }
    HGrModel ParchmentModel() const { return m_parchment; }
    HGrModel SatelliteModel() const { return m_satellite; }
    HGrModel PaperModel() const { return m_paper; }
    HGrModel CloudModel(u32 i) const { return i ? m_cloudB : m_cloudA; }
    HGrModel TrailModel() const { return m_trail; }
    HGrModel BorderModel() const { return m_border; }
    const TArray<HGrModel>& FrontierModels() const { return m_frontierModels; }
    // The world's frontier (null past world 5); control points placed on it show after
    // RebuildFrontiers.
    GmMapFrontier* Frontier() { return m_frontier.Frontier(); }
    const f32* BorderInner() const { return m_borderInner; }
    u32 TrailPointCount() const { return (u32)m_trailPoints.size(); }
    u32 TrailBuilds() const { return m_trailBuilds; }
    bool SatelliteWaiting() const { return m_satelliteWaiting; }

private:
    void RequestTiles();
    void RebuildBorder();
    // Asks the download for the view's textures and the world's parchment and satellite images.
    void RequestArt() const;
    void BuildParchment(u32 size);
    void BuildSatellite();
    void UpdateSatelliteAlpha(u32 x0, u32 y0, u32 x1, u32 y1);
    void UpdateTrail();
    void AddTiles(f32 a);
    void AddSatellite(f32 a);
    void Append(HGrModel model, u32 color);
    void StartGroup();
    GmMapBox WorldBox() const;

    u32 m_parchmentCX, m_parchmentCY, m_satelliteCX, m_satelliteCY;
    u32 m_satelliteSize;
    u32 m_chunkCX, m_chunkCY;
    u32 m_world;
    GmMapTileCache m_tiles;
    HGrModel m_cloudA = nullptr, m_cloudB = nullptr, m_paper = nullptr;
    u32 m_flags;
    bool m_firstRequest = true;
    HGrModel m_border = nullptr;
    f32 m_borderInner[4];
    GmMapFrontierState m_frontier;
    TArray<HGrModel> m_frontierModels;
    u32 m_visibleCX = 0, m_visibleCY = 0;
    HGrDynaset m_trailSet = nullptr;
    bool m_trailEnabled = false;
    HGrModel m_trail = nullptr;
    u32 m_trailCell[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    u32 m_trailBuilds = 0;
    HGrModel m_parchment = nullptr;
    GmMapPoint m_player{0, 0};
    i32 m_questId = -1;
    Marker m_markers[2];
    u32 m_markerToDraw = 2, m_markerAlpha = 0;
    std::vector<u32> m_groupStarts;
    std::vector<HGrModel> m_drawList;
    std::vector<u32> m_drawColors;
    std::vector<Drawn> m_lastDrawn;
    std::vector<GmMapPoint> m_trailPoints;
    f32 m_clock = 0;
    f32 m_transparency = 0;
    f32 m_lastSize[2] = {0, 0};
    f32 m_clip[4] = {0, 0, 0, 0};
    std::vector<HGrTexture> m_satelliteTextures;
    HGrModel m_satellite = nullptr;
    bool m_satelliteWaiting = false, m_satelliteWaitLogged = false;
    i32 m_firstVisible[2] = {0, 0};
    f32 m_visibleOrigin[2] = {0, 0};
    GmMapRect m_mapRect{0, 0, 0, 0};
    f32 m_worldRect[4];
    f32 m_detail = 1;
    f32 m_markerScale = 1;
};
