// One frame of the map window on 1024 x 768, headless on Mesa, in milliseconds a frame. Ours is
// the map window itself (800 x 600) over the content builder's world-map art: a player in the
// middle of an outpost of a drawn world, the world explored, seventeen markers in a row above
// the player (two marker pages) and the arrow, each frame an update and a scene pass of the
// window and a pass of the frame system drawn through the Direct3D 9 layer. The agents' dots
// are left out: the window draws them for an observer only, whose window shows the map's own
// picture, which the builder does not draw. The peer is Dear ImGui's draw list through its
// OpenGL 3 back end on the same rasteriser, drawing what that frame is made of as textured
// quads from the same art decoded to RGBA: the world's tiles under the window (512 world-map
// pixels each), the seventeen markers from two page textures, and the arrow.
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Bench/BenchArt.h"
#include "Bench/BenchGl.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Tests/Support/CharMarkersFake.h"
#include "Tools/ContentBuilder/CbCompassArt.h"
#include "Tools/ContentBuilder/CbWorldMapArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr float WINDOW_X = 112, WINDOW_Y = 84, WINDOW_W = 800, WINDOW_H = 600;
constexpr float SECONDS = 1.0f / 60;
constexpr float UNITS = 96;  // world units a world-map pixel covers
constexpr u32 PLAYER = 7, MARKERS = 17, MARKER_ICON = 111829, PAGE_MARKERS = 16;
constexpr float TILE = 512, MARKER_SIZE = 16, ARROW = 32;

// The outpost the player stands in: its rectangle lies 20 pixels inside its drawn world's.
struct Place {
    u32 mission = MISSION_MAPS, world = 0;
    GmMapRect rect{};
    float mapRect[4] = {0, 0, 0, 0};
    float player[3] = {0, 0, 0};
};
Place s_place;

bool FindPlace() {
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        const u32* record = ConstMissionGet(m);
        if (!record || record[GM_MAP_WORD_WORLD] >= CB_WORLD_MAP_ART_WORLDS)
            continue;
        const ConstWorld* w = ConstWorldGet(record[GM_MAP_WORD_WORLD]);
        const u32* r = record + GM_MAP_WORD_OUTPOST_RECT;
        if (!(r[0] < r[2] && r[1] < r[3]) || r[2] - r[0] < 60 || r[3] - r[1] < 40)
            continue;
        if ((float)r[0] - 20 < (float)w->x || (float)r[2] + 20 > (float)w->x + (float)w->width ||
            (float)r[1] - 20 < (float)w->y || (float)r[3] + 20 > (float)w->y + (float)w->height)
            continue;
        Place& p = s_place;
        p.mission = m, p.world = record[GM_MAP_WORD_WORLD];
        p.rect = {r[0], r[1], r[2], r[3]};
        p.mapRect[0] = 1000, p.mapRect[1] = -2000;
        p.mapRect[2] = 1000 + (float)(r[2] - r[0]) * UNITS, p.mapRect[3] = -2000 + (float)(r[3] - r[1]) * UNITS;
        p.player[0] = (p.mapRect[0] + p.mapRect[2]) / 2, p.player[1] = (p.mapRect[1] + p.mapRect[3]) / 2;
        return true;
    }
    return false;
}

// ---- Ours -----------------------------------------------------------------------------------

void MapLayersOurs(benchmark::State& state) {
    BenchGl gl{"maplayersbench"};
    gl.Put(CbWorldMapArtFiles());
    gl.Put(CbCompassArtFiles());
    const HGrDevice device = FindPlace() ? gl.Start(WIDTH, HEIGHT, BenchGl::PREFS | BenchGl::FRAMES) : nullptr;
    if (!device) {
        state.SkipWithError("no archive, no outpost, no video or no device");
        return;
    }
    GmContextCreate();
    TestSupport::CharMarkersFake::Reset();
    TestSupport::CharMarkersFake& fake = TestSupport::CharMarkersFake::Get();
    const ConstWorld* w = ConstWorldGet(s_place.world);
    fake.cells[0] = w->chunkCX * 16, fake.cells[1] = w->chunkCY * 16;
    fake.explored.assign((size_t)fake.cells[0] * fake.cells[1] / 32, 0xFFFFFFFF);
    const float mx = ((float)s_place.rect.x0 + (float)s_place.rect.x1) / 2;
    const float my = ((float)s_place.rect.y0 + (float)s_place.rect.y1) / 2;
    for (u32 id = 1; id <= MARKERS; ++id) {
        const float x = s_place.mapRect[0] + (mx - 100 + 12 * (float)id - (float)s_place.rect.x0) * UNITS;
        const float y = s_place.mapRect[3] - (my - 25 - (float)s_place.rect.y0) * UNITS;
        fake.markers[id] = CharCliMarkerInfo{id, {x, y, 0, 0}, 0, 1, MARKER_ICON, nullptr};
    }
    GmUiProcs procs = GmProcs();
    TestSupport::CharMarkersFake::Install(&procs);
    procs.missionGetMapId = [] { return s_place.mission; };
    procs.missionGetMapKind = [] { return (u32)MISSION_MAP_OUTPOST; };
    procs.missionIsObserver = [] { return false; };
    procs.mapGetRect = [](f32 r[4]) { std::copy(s_place.mapRect, s_place.mapRect + 4, r); };
    procs.avGetFocusAgent = [] { return PLAYER; };
    procs.charGetControlledAgent = [] { return PLAYER; };
    procs.avValidate = [](u32 agent) { return agent == PLAYER; };
    procs.avGetPosition = [](u32, f32 out[3]) { std::copy(s_place.player, s_place.player + 3, out); };
    procs.camGetViewDir = [](f32 out[3]) {
        out[0] = out[1] = std::sqrt(0.5f);
        out[2] = -0.3f;
    };
    GmSetUiProcs(&procs);
    const FrameId map = FrameCreate(gl.Root(), 0, 23, GmMapWindowProc, 0, u"MapWindow");
    FrameSetRect(map, {WINDOW_X, WINDOW_Y}, {WINDOW_W, WINDOW_H});
    auto pass = [&] {
        const f32 seconds[2] = {SECONDS, SECONDS};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)seconds, 0);
        gl.Pass(SECONDS);
    };
    // The tiles load on the loader's thread, one a frame.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    u32 quiet = 0;
    while (quiet < 60 && std::chrono::steady_clock::now() < end) {
        pass();
        quiet = GmMapWindowPendingTiles(map) ? 0 : quiet + 1;
    }
    for (auto _ : state) {
        pass();
        glFinish();
    }
    if (GrDeviceGetStatus(device) != DDI_OK)
        state.SkipWithError("the device failed");
    gl.EndFrames();
    GmSetUiProcs(nullptr);
    GmContextDestroy();
}
BENCHMARK(MapLayersOurs)->Name("MapLayers/ours")->Unit(benchmark::kMillisecond);

// ---- Dear ImGui -----------------------------------------------------------------------------

// An art file of the content builder decoded to RGBA as a GL texture (0 when refused).
GLuint Texture(const std::string& bytes) {
    Coord2u dims{0, 0};
    std::vector<u32> rgba = BenchArtArgb(bytes, &dims);
    if (rgba.empty())
        return 0;
    for (u32& p : rgba)
        p = (p & 0xFF00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)dims.x, (GLsizei)dims.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return t;
}

void MapLayersImgui(benchmark::State& state) {
    BenchGlWindow window(WIDTH, HEIGHT);
    if (window.Error() || !FindPlace()) {
        state.SkipWithError(window.Error() ? window.Error() : "no outpost");
        return;
    }
    const std::map<u32, std::string> art = CbWorldMapArtFiles();
    const std::map<u32, std::string> compass = CbCompassArtFiles();
    auto find = [&](u32 id) -> const std::string* {
        if (const auto it = art.find(id); it != art.end())
            return &it->second;
        const auto it = compass.find(id);
        return it != compass.end() ? &it->second : nullptr;
    };
    // The tiles under the window about the outpost's middle, the marker pages and the arrow.
    const ConstWorld* w = ConstWorldGet(s_place.world);
    const float cx = ((float)s_place.rect.x0 + (float)s_place.rect.x1) / 2 - (float)w->x;
    const float cy = ((float)s_place.rect.y0 + (float)s_place.rect.y1) / 2 - (float)w->y;
    struct Tile {
        GLuint texture;
        float x, y;
    };
    std::vector<Tile> tiles;
    std::vector<GLuint> made;
    const u32 tx0 = (u32)std::max(0.0f, (cx - WINDOW_W / 2) / TILE), ty0 = (u32)std::max(0.0f, (cy - WINDOW_H / 2) / TILE);
    for (u32 ty = ty0; (float)ty * TILE < cy + WINDOW_H / 2; ++ty)
        for (u32 tx = tx0; (float)tx * TILE < cx + WINDOW_W / 2; ++tx) {
            const u32* file = ConstWorldMapGetChunkFile(s_place.world, ConstWorldTile{tx, ty});
            const std::string* bytes = file && *file ? find(*file) : nullptr;
            if (const GLuint t = bytes ? Texture(*bytes) : 0) {
                made.push_back(t);
                tiles.push_back({t, WINDOW_X + WINDOW_W / 2 + (float)tx * TILE - cx,
                                 WINDOW_Y + WINDOW_H / 2 + (float)ty * TILE - cy});
            }
        }
    const std::string* icon = find(MARKER_ICON);
    const std::string* arrowArt = find(GM_MAP_ARROW_FILE);
    const GLuint pages[2] = {icon ? Texture(*icon) : 0, icon ? Texture(*icon) : 0};
    const GLuint arrow = arrowArt ? Texture(*arrowArt) : 0;
    for (GLuint t : {pages[0], pages[1], arrow})
        made.push_back(t);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2((float)WIDTH, (float)HEIGHT);
    io.IniFilename = nullptr;
    if (tiles.empty() || !pages[0] || !arrow || !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        glDeleteTextures((GLsizei)made.size(), made.data());
        state.SkipWithError("no tiles, no art or no OpenGL 3 back end");
        return;
    }
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    const float px = WINDOW_X + WINDOW_W / 2, py = WINDOW_Y + WINDOW_H / 2;
    for (auto _ : state) {
        io.DeltaTime = SECONDS;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        list->PushClipRect(ImVec2(WINDOW_X, WINDOW_Y), ImVec2(WINDOW_X + WINDOW_W, WINDOW_Y + WINDOW_H));
        for (const Tile& t : tiles)
            list->AddImage((ImTextureID)(uintptr_t)t.texture, ImVec2(t.x, t.y), ImVec2(t.x + TILE, t.y + TILE));
        for (u32 id = 1; id <= MARKERS; ++id) {
            const float x = px - 100 + 12 * (float)id, y = py - 25;
            list->AddImage((ImTextureID)(uintptr_t)pages[id > PAGE_MARKERS ? 1 : 0],
                           ImVec2(x - MARKER_SIZE / 2, y - MARKER_SIZE / 2),
                           ImVec2(x + MARKER_SIZE / 2, y + MARKER_SIZE / 2), ImVec2(0, 0), ImVec2(1, 1), white);
        }
        list->AddImage((ImTextureID)(uintptr_t)arrow, ImVec2(px - ARROW / 2, py - ARROW / 2),
                       ImVec2(px + ARROW / 2, py + ARROW / 2));
        list->PopClipRect();
        ImGui::Render();
        glViewport(0, 0, (GLsizei)WIDTH, (GLsizei)HEIGHT);
        glClearColor(0.16f, 0.19f, 0.24f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    glDeleteTextures((GLsizei)made.size(), made.data());
}
BENCHMARK(MapLayersImgui)->Name("MapLayers/imgui")->Unit(benchmark::kMillisecond);

}  // namespace
