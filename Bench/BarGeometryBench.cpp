// BarGeometry/ours against BarGeometry/imgui: the geometry of 1,000 stat bars (25 columns of 40
// rows, 38 x 16 each, on a 1024 x 768 interface) whose values all change every frame. Ours: the
// game's stat bar (UiCtlProgressStatProc, textured skin 0 with a cap at 80%) through the frame
// system's passes and the graphics core on a device whose back end discards what it is sent;
// each bar moves its fill in place and keeps its cap and frame thirds. The peer (Dear ImGui 1.86, no
// renderer) puts the same quads into its draw list every frame: the fill as its three parts
// (the art at the value, the stretched columns either side) with the fill rule's UVs, the cap
// and the frame's three thirds. Time per frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Bench/BenchDevice.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"

namespace {

constexpr u32 COLUMNS = 25, ROWS = 40, BARS = COLUMNS * ROWS;
constexpr float BAR_W = 38, BAR_H = 16, STEP_X = 40, STEP_Y = 19;
constexpr u32 MAX = 1000, CAP = 800;
constexpr float SECONDS = 1.0f / 60;
// The fill art: 256 x 16 with its front between columns 180 and 186 (the action skins' layout).
constexpr float ART_W = 256, EDGE_A = 180, EDGE_B = 186;

u32 Value(u32 frame, u32 bar) {
    return (frame * 37u + bar * 13u) % (MAX + 1);
}

// ---- Ours -----------------------------------------------------------------------------------

void BarGeometryOurs(benchmark::State& state) {
    BenchFrames frames;
    std::vector<FrameId> bars;
    for (u32 i = 0; i < BARS; ++i) {
        const FrameId bar = FrameCreate(frames.Root(), 0, i + 1, UiCtlProgressStatProc, 0, nullptr);
        FrameSetRect(bar, {4 + (float)(i % COLUMNS) * STEP_X, 4 + (float)(i / COLUMNS) * STEP_Y}, {BAR_W, BAR_H});
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, MAX, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, CAP, 0);
        bars.push_back(bar);
    }
    frames.Pass(SECONDS);
    u32 frame = 0;
    for (auto _ : state) {
        ++frame;
        for (u32 i = 0; i < BARS; ++i)
            FrameSendMessage(bars[i], CTL_PROGRESS_MSG_SET_CURRENT, Value(frame, i), 0);
        frames.Pass(SECONDS);
    }
    for (FrameId bar : bars)
        FrameDestroy(bar);
}

// ---- Dear ImGui -----------------------------------------------------------------------------

struct ImBars {
    ImBars() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 768);
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImBars() { ImGui::DestroyContext(); }
    ImBars(const ImBars&) = delete;
    ImBars& operator=(const ImBars&) = delete;
};

// One bar's quads: the fill rule's three parts (x = round(x0 + ratio (x1 - x0 - d)), the art
// over [x - A, x + W - B], columns A and B stretched either side), the cap and the frame thirds.
void ImBar(ImDrawList* list, float x0, float y0, u32 value) {
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    const float x1 = x0 + BAR_W, y1 = y0 + BAR_H, d = EDGE_B - EDGE_A;
    const float x = std::round(x0 + (float)value / MAX * (x1 - x0 - d));
    const float artL = x - EDGE_A, artR = x + ART_W - EDGE_B;
    const float l = std::max(x0, artL), r = std::min(x1, artR);
    list->PrimReserve(7 * 6, 7 * 4);
    if (l > x0)
        list->PrimRectUV(ImVec2(x0, y0), ImVec2(l, y1), ImVec2(0, 0), ImVec2(0, 1), white);
    else
        list->PrimRectUV(ImVec2(x0, y0), ImVec2(x0, y1), ImVec2(0, 0), ImVec2(0, 1), white);
    list->PrimRectUV(ImVec2(l, y0), ImVec2(r, y1), ImVec2((l - artL) / ART_W, 0), ImVec2((r - artL) / ART_W, 1), white);
    list->PrimRectUV(ImVec2(r, y0), ImVec2(std::max(r, x1), y1), ImVec2(1, 0), ImVec2(1, 1), white);
    const float cap = x0 + (float)CAP / MAX * (x1 - x0);
    list->PrimRectUV(ImVec2(cap, y0), ImVec2(x1, y1), ImVec2(0, 0), ImVec2(1, 1), IM_COL32(0, 0, 0, 160));
    const float third = BAR_H / 3;
    list->PrimRectUV(ImVec2(x0, y0), ImVec2(x0 + third, y1), ImVec2(0, 0), ImVec2(1.0f / 3, 1), white);
    list->PrimRectUV(ImVec2(x0 + third, y0), ImVec2(x1 - third, y1), ImVec2(1.0f / 3, 0), ImVec2(2.0f / 3, 1), white);
    list->PrimRectUV(ImVec2(x1 - third, y0), ImVec2(x1, y1), ImVec2(2.0f / 3, 0), ImVec2(1, 1), white);
}

void BarGeometryImgui(benchmark::State& state) {
    ImBars context;
    u32 frame = 0;
    for (auto _ : state) {
        ++frame;
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = SECONDS;
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        for (u32 i = 0; i < BARS; ++i)
            ImBar(list, 4 + (float)(i % COLUMNS) * STEP_X, 4 + (float)(i / COLUMNS) * STEP_Y, Value(frame, i));
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}

}  // namespace

BENCHMARK(BarGeometryOurs)->Name("BarGeometry/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BarGeometryImgui)->Name("BarGeometry/imgui")->Unit(benchmark::kMillisecond);
