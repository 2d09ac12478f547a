// A frame render pass against Dear ImGui (1.86) building the same picture's draw data: 40
// windows of 50 panels, each panel a filled background and one line of text ("Panel n"), on a
// 1024 x 768 interface. Ours draws through the frames' render cache on a device whose back end
// discards what it is sent (as `GrRender`'s benchmark), with the graphics core's built-in font
// (18 x 21 cells); ImGui builds its draw lists with its built-in font (13 px) and no renderer.
// `FrameDraw` leaves the interface unchanged, so that ours replays its draw list;
// `FrameDrawChanged` changes 10% of the texts every pass. Time per pass. The graphics core's
// tables are the program's (MainWireGraphicsCore): each frame model goes through the render queue.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Bench/BenchDevice.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

constexpr u32 WINDOWS = 40;
constexpr u32 PANELS = 50;
constexpr float PANEL_W = 120, PANEL_H = 12;
constexpr float SECONDS = 1.0f / 60;

// Window w's place: eight columns, stacks of five overlapping rows.
void WindowPos(u32 w, float* x, float* y) {
    *x = 4 + (float)(w % 8) * 127;
    *y = 4 + (float)(w / 8) * 30;
}

std::u16string Label(u32 panel, u32 version) {
    char text[32];
    std::snprintf(text, sizeof(text), version ? "Panel %u (%u)" : "Panel %u", panel, version);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// ---- Ours -----------------------------------------------------------------------------------

// The interface, built for each benchmark and taken down with it; the panels' procedure reads
// the texts of the one that lives.
class OurUi {
public:
    OurUi();
    ~OurUi();
    OurUi(const OurUi&) = delete;
    OurUi& operator=(const OurUi&) = delete;

    void Pass() { m_frames.Pass(SECONDS); }
    // Changes a tenth of the texts.
    void Change() {
        for (u32 i = 0; i < m_panels.size() / 10; ++i) {
            const u32 n = (m_changes * 7919u + i * 10u) % (u32)m_panels.size();
            m_texts[n] = Label(n, ++m_changes);
            FrameInvalidateLayers(m_panels[n], 1u << FRAME_LAYER_TEXT);
        }
    }

private:
    static i32 PanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    static OurUi* s_live;

    BenchFrames m_frames;
    HGrMaterial m_material = nullptr;
    std::vector<FrameId> m_panels;
    std::vector<std::u16string> m_texts;
    u32 m_changes = 0;
};

OurUi* OurUi::s_live = nullptr;

i32 OurUi::PanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (p->layerMask & 1u)
            FrameAddMaterial(hdr.frameId, {0, 0, p->width, p->height}, s_live->m_material, {0, 0}, {1, 1}, 0,
                             nullptr);
        if (p->layerMask & 1u << FRAME_LAYER_TEXT) {
            const std::u16string& text = s_live->m_texts[(u32)FrameGetUserData(hdr.frameId)];
            FrameAddText(hdr.frameId, text.c_str(), (u32)text.size(), {2, 0, p->width, p->height}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr, nullptr, FRAME_LAYER_TEXT);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

OurUi::OurUi() {
    s_live = this;
    m_material = GrMaterialCreateSolidColorEx(0xC0203040, 0, 0);
    for (u32 w = 0; w < WINDOWS; ++w) {
        const FrameId window = FrameCreate(m_frames.Root(), 0, w + 1, FrameDefProc, 0, nullptr);
        float x, y;
        WindowPos(w, &x, &y);
        FrameSetRect(window, {x, y}, {PANEL_W + 4, PANELS * PANEL_H + 4});
        for (u32 p = 0; p < PANELS; ++p) {
            const FrameId panel = FrameCreate(window, 0, p + 1, PanelProc, 0, nullptr);
            FrameSetUserData(panel, m_texts.size());
            FrameSetRect(panel, {2, 2 + p * PANEL_H}, {PANEL_W, PANEL_H});
            m_texts.push_back(Label((u32)m_panels.size(), 0));
            m_panels.push_back(panel);
        }
    }
}

OurUi::~OurUi() {
    HandleClose(m_material);
    s_live = nullptr;
}

void FrameDrawOurs(benchmark::State& state) {
    OurUi ui;
    ui.Pass();  // the first pass builds every content and the draw list
    for (auto _ : state)
        ui.Pass();
}

void FrameDrawChangedOurs(benchmark::State& state) {
    OurUi ui;
    ui.Pass();
    for (auto _ : state) {
        ui.Change();
        ui.Pass();
    }
}

// ---- Dear ImGui -----------------------------------------------------------------------------

// Dear ImGui's context with its font built and the texts, made for each benchmark and destroyed
// with it.
struct ImUi {
    std::vector<std::string> texts;
    u32 changes = 0;
    ImUi() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 768);
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        for (u32 n = 0; n < WINDOWS * PANELS; ++n)
            texts.push_back("Panel " + std::to_string(n));
    }
    ~ImUi() { ImGui::DestroyContext(); }
    ImUi(const ImUi&) = delete;
    ImUi& operator=(const ImUi&) = delete;
};

void ImPass(const ImUi& ui) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = SECONDS;
    ImGui::NewFrame();
    const ImU32 background = IM_COL32(0x30, 0x20, 0x40, 0xC0);
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    for (u32 w = 0; w < WINDOWS; ++w) {
        float x, y;
        WindowPos(w, &x, &y);
        char name[16];
        std::snprintf(name, sizeof(name), "W%u", w);
        ImGui::SetNextWindowPos(ImVec2(x, y));
        ImGui::SetNextWindowSize(ImVec2(PANEL_W + 4, PANELS * PANEL_H + 4));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (u32 p = 0; p < PANELS; ++p) {
            const ImVec2 a(x + 2, y + 2 + (float)p * PANEL_H);
            list->AddRectFilled(a, ImVec2(a.x + PANEL_W, a.y + PANEL_H), background);
            list->AddText(ImVec2(a.x + 2, a.y), white, ui.texts[w * PANELS + p].c_str());
        }
        ImGui::End();
    }
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
}

void FrameDrawImgui(benchmark::State& state) {
    ImUi ui;
    ImPass(ui);
    for (auto _ : state)
        ImPass(ui);
}

void FrameDrawChangedImgui(benchmark::State& state) {
    ImUi ui;
    ImPass(ui);
    for (auto _ : state) {
        for (u32 i = 0; i < ui.texts.size() / 10; ++i) {
            const u32 n = (ui.changes * 7919u + i * 10u) % (u32)ui.texts.size();
            ui.texts[n] = "Panel " + std::to_string(n) + " (" + std::to_string(++ui.changes) + ")";
        }
        ImPass(ui);
    }
}

}  // namespace

BENCHMARK(FrameDrawOurs)->Name("FrameDraw/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameDrawImgui)->Name("FrameDraw/imgui")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameDrawChangedOurs)->Name("FrameDrawChanged/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameDrawChangedImgui)->Name("FrameDrawChanged/imgui")->Unit(benchmark::kMillisecond);
