// Shared by the back end's tests: Direct3D made by the layer in recording mode from a
// configuration the test sets, records built field by field, and contexts on the callback
// table of Tests/Support/GrDdiFake.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Tests/Engine/Gr/Dx9/Dx9FakeData.h"
#include "Tests/Support/GrDdiFake.h"

namespace Dx9Test {

// What the next load of Direct3D is made from, and a fault armed before the adapters are
// enumerated (call name empty: none).
inline D3d9Config& Config() {
    static D3d9Config s_config;
    return s_config;
}
inline D3d9Fault& LoadFault() {
    static D3d9Fault s_fault;
    return s_fault;
}
inline IDirect3D9* CreateConfigured() {
    IDirect3D9* d3d = D3d9Create(Config());
    if (!LoadFault().call.empty())
        D3d9InjectFault(d3d, LoadFault());
    return d3d;
}
inline IDirect3D9* CreateNone() {
    return nullptr;
}

// Reloads Direct3D from a configuration of recorded adapters (none given: one default).
inline void Reload(std::vector<D3d9AdapterConfig> adapters = {}) {
    Config() = {};
    Config().recording = true;
    Config().adapters = std::move(adapters);
    Dx9BindSetCreate(CreateConfigured);
    ASSERT_NE(Dx9GetDirect3D(), nullptr);
}

inline u64 Version(u64 a, u64 b, u64 c, u64 d) {
    return a << 48 | b << 32 | c << 16 | d;
}

// One record: its size word is filled in as fields are added.
class Rec {
public:
    explicit Rec(u32 type) {
        W(8);
        W(type);
    }
    Rec& W(u32 v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(m_bytes.data() + at, &v, 4);
        return Size();
    }
    Rec& F(float v) {
        u32 w;
        std::memcpy(&w, &v, 4);
        return W(w);
    }
    Rec& P(const void* p) {
        const u64 v = (u64)(uintptr_t)p;
        W((u32)v);
        return W((u32)(v >> 32));
    }
    const std::vector<u8>& Bytes() const { return m_bytes; }

private:
    Rec& Size() {
        const u32 n = (u32)m_bytes.size();
        std::memcpy(m_bytes.data(), &n, 4);
        return *this;
    }
    std::vector<u8> m_bytes;
};

// A draw record of a geoset or dynaset (48-byte payload).
inline Rec DrawRecord(u32 type, u32 objectId, u32 drawFlags, u32 model = 1, u32 submodel = 0, u32 view = 1) {
    Rec r(type);
    r.W(model).W(submodel).W(objectId).W(view).W(drawFlags).W(0xFFFFFFFF).W(0).W(0).P(nullptr).W(0);
    return r;
}
inline const CGrCommand* AsCommand(const Rec& r) {
    return reinterpret_cast<const CGrCommand*>(r.Bytes().data());
}

// Records end to end.
inline std::vector<u8> Records(std::initializer_list<Rec> recs) {
    std::vector<u8> out;
    for (const Rec& r : recs)
        out.insert(out.end(), r.Bytes().begin(), r.Bytes().end());
    return out;
}

inline u32 Entry(u32 deviceId, const std::vector<u8>& run) {
    return Dx9DdiEntry(deviceId, (u32)run.size(), run.data());
}
inline u32 Entry(u32 deviceId, const Rec& rec) {
    return Entry(deviceId, rec.Bytes());
}

// The graphics core's side of a device, as the back end sees it through the callback table:
// metrics per mode, the current mode, the title, resets and counters.
struct FakeCore {
    u32 mode = GR_MODE_WINDOWED;
    u32 metrics[GR_MODES][GR_METRICS] = {};
    u32 present[GR_MODES] = {};  // bit per metric
    u32 marked = 0;              // metrics written with notify, current mode
    u32 resets = 0;
    u64 counters[32] = {};
};
inline FakeCore& Core() {
    static FakeCore s_core;
    return s_core;
}
inline void SetMetric(u32 mode, u32 metric, u32 value) {
    Core().metrics[mode][metric] = value;
    Core().present[mode] |= 1u << metric;
}
inline bool HasMetric(u32 mode, u32 metric) {
    return (Core().present[mode] >> metric) & 1;
}
namespace FakeProcs {
inline u32 GetMetric(u32, u32 metric, u32* value) {
    if (Core().mode >= GR_MODES || !HasMetric(Core().mode, metric))
        return 0;
    *value = Core().metrics[Core().mode][metric];
    return 1;
}
inline u32 GetMode(u32, u32* mode) {
    if (Core().mode >= GR_MODES)
        return 0;
    *mode = Core().mode;
    return 1;
}
inline void* GetParentWindow(u32) {
    return nullptr;
}
inline const char* GetTitle(u32) {
    return "Back end test";
}
inline void SetModeMetric(u32, u32 mode, u32 metric, u32 value, u32 mark) {
    SetMetric(mode, metric, value);
    if (mark && mode == Core().mode)
        Core().marked |= 1u << metric;
}
inline void SetMode(u32, u32 mode, u32) {
    Core().mode = mode;
}
inline void NotifyReset(u32) {
    ++Core().resets;
}
inline void AddCounter(u32 counter, u32 amount) {
    Core().counters[counter & 31] += amount;
}
}  // namespace FakeProcs

// The callback table of the fake core.
inline const GrDdiCallbacks* FakeTable() {
    static GrDdiCallbacks s_table;
    s_table = *GrDdiFake::Table();
    s_table.slot[3] = reinterpret_cast<GrDdiProc>(FakeProcs::GetMetric);
    s_table.slot[4] = reinterpret_cast<GrDdiProc>(FakeProcs::GetMode);
    s_table.slot[5] = reinterpret_cast<GrDdiProc>(FakeProcs::GetParentWindow);
    s_table.slot[6] = reinterpret_cast<GrDdiProc>(FakeProcs::GetTitle);
    s_table.slot[7] = reinterpret_cast<GrDdiProc>(FakeProcs::SetModeMetric);
    s_table.slot[8] = reinterpret_cast<GrDdiProc>(FakeProcs::SetMode);
    s_table.slot[9] = reinterpret_cast<GrDdiProc>(FakeProcs::NotifyReset);
    s_table.slot[20] = reinterpret_cast<GrDdiProc>(FakeProcs::AddCounter);
    InstallFakeData(&s_table);
    return &s_table;
}

// A windowed device with a depth-stencil buffer on the bound Direct3D object, for the context.
inline HRESULT CreateDevice(Dx9Context* context, u32 width, u32 height, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &context->device);
}
inline u32 CreateContext(u32 deviceId, u32 adapter = 0, const GrDdiCallbacks* table = FakeTable()) {
    return Entry(deviceId, Rec(DDI_CMD_CREATE_CONTEXT).W(adapter).P(table));
}
inline u32 DestroyContext(u32 deviceId) {
    return Entry(deviceId, Rec(DDI_CMD_DESTROY_CONTEXT));
}

inline std::vector<std::string> Calls() {
    return D3d9RecordedCalls(Dx9BindPeek());
}
inline u32 CountCalls(const std::string& prefix) {
    const std::vector<std::string> calls = Calls();
    return (u32)std::count_if(calls.begin(), calls.end(),
                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// A window layer without a host: windows are numbered handles whose state the test reads.
struct FakeWindows {
    u32 live = 0;
    u32 made = 0;
    int screen[2] = {1280, 1024};
    int rect[4] = {};  // x, y, width, height of the last window
    bool shown = false;
    bool minimized = false;
    bool clipped = false;
    u32 style = 0xFFFFFFFF;
    std::string title;
    // Colour cursors: those made (pixels and hot spot), how many live, the one set (0 none).
    struct Cursor {
        std::vector<u32> pixels;
        int hotX, hotY;
    };
    std::vector<Cursor> cursors;
    u32 liveCursors = 0;
    uintptr_t shownCursor = 0;
    u32 cursorSets = 0;
    // Displays (x, y, width, height of bounds and usable bounds) and the one holding the window
    // (-1: the host cannot tell, and no display is known).
    std::vector<std::array<int, 8>> displays;
    int display = -1;
};
inline FakeWindows& Windows() {
    static FakeWindows s_windows;
    return s_windows;
}
namespace FakeWindowProcs {
inline void* CreateGl(const char* title, int x, int y, u32 width, u32 height) {
    FakeWindows& w = Windows();
    ++w.live;
    w.title = title;
    w.rect[0] = x;
    w.rect[1] = y;
    w.rect[2] = (int)width;
    w.rect[3] = (int)height;
    return reinterpret_cast<void*>((uintptr_t)(0x1000 + ++w.made));
}
inline void Destroy(void*) {
    --Windows().live;
}
inline void Show(void*, bool show) {
    Windows().shown = show;
}
inline void SetStyle(void*, u32 style) {
    Windows().style = style;
}
inline void Resize(void*, u32 width, u32 height) {
    Windows().rect[2] = (int)width;
    Windows().rect[3] = (int)height;
}
inline void Move(void*, int x, int y) {
    Windows().rect[0] = x;
    Windows().rect[1] = y;
}
inline bool Rect(void*, int* x, int* y, int* width, int* height) {
    const FakeWindows& w = Windows();
    *x = w.rect[0];
    *y = w.rect[1];
    *width = w.rect[2];
    *height = w.rect[3];
    return w.live != 0;
}
inline void Screen(int* width, int* height) {
    *width = Windows().screen[0];
    *height = Windows().screen[1];
}
inline bool Minimized(void*) {
    return Windows().minimized;
}
inline void Title(void*, const char* title) {
    Windows().title = title;
}
inline void Clip(void*, bool on) {
    Windows().clipped = on;
}
inline int Display(void*) {
    return Windows().display;
}
inline bool DisplayBounds(int index, int bounds[4], int usable[4]) {
    const FakeWindows& w = Windows();
    if (index < 0 || (size_t)index >= w.displays.size())
        return false;
    for (int i = 0; i < 4; ++i) {
        bounds[i] = w.displays[index][i];
        usable[i] = w.displays[index][4 + i];
    }
    return true;
}
// Cursor handles are 1 + the index in the list of those made.
inline void* CreateCursor(const u32* pixels, u32 width, u32 height, int hotX, int hotY) {
    FakeWindows& w = Windows();
    w.cursors.push_back({std::vector<u32>(pixels, pixels + width * height), hotX, hotY});
    ++w.liveCursors;
    return reinterpret_cast<void*>((uintptr_t)w.cursors.size());
}
inline void SetCursor(void* cursor) {
    Windows().shownCursor = (uintptr_t)cursor;
    ++Windows().cursorSets;
}
inline void DestroyCursor(void* cursor) {
    FakeWindows& w = Windows();
    EXPECT_NE(w.shownCursor, (uintptr_t)cursor);
    --w.liveCursors;
}
}  // namespace FakeWindowProcs
inline const OsWinBackend& WindowBackend() {
    static const OsWinBackend s_backend = [] {
        OsWinBackend b = {};
        b.createGl = FakeWindowProcs::CreateGl;
        b.destroy = FakeWindowProcs::Destroy;
        b.show = FakeWindowProcs::Show;
        b.setStyle = FakeWindowProcs::SetStyle;
        b.resize = FakeWindowProcs::Resize;
        b.moveWindow = FakeWindowProcs::Move;
        b.getWindowRect = FakeWindowProcs::Rect;
        b.getScreenSize = FakeWindowProcs::Screen;
        b.isMinimized = FakeWindowProcs::Minimized;
        b.setTitle = FakeWindowProcs::Title;
        b.clipCursor = FakeWindowProcs::Clip;
        b.createCursor = FakeWindowProcs::CreateCursor;
        b.setCursor = FakeWindowProcs::SetCursor;
        b.destroyCursor = FakeWindowProcs::DestroyCursor;
        b.windowDisplay = FakeWindowProcs::Display;
        b.displayBounds = FakeWindowProcs::DisplayBounds;
        return b;
    }();
    return s_backend;
}

// Each test starts with no context on a freshly loaded default adapter, and must leave no
// context behind. Device windows are real (offscreen) windows of the window layer.
class Dx9Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Windows() = {};
        OsWinSetBackend(&WindowBackend());
        Core() = {};
        Data() = {};
        GrDdiFake::Reset();
        LoadFault() = {};
        Reload();
    }
    void TearDown() override {
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
        for (u32 id = Dx9DdiContextSlots(); id-- > 0;)
            if (Dx9DdiGetContext(id))
                DestroyContext(id);
        EXPECT_EQ(Dx9BindRefCount(), 0u);
        LoadFault() = {};
        Dx9BindSetCreate(CreateNone);
        EXPECT_EQ(Windows().live, 0u);
        EXPECT_EQ(Windows().liveCursors, 0u);
        OsWinSetBackend(nullptr);
    }

    // A context for the device id with a recording device of 640 x 480 attached.
    Dx9Context* ContextWithDevice(u32 deviceId) {
        EXPECT_EQ(CreateContext(deviceId), DDI_OK);
        Dx9Context* context = Dx9DdiGetContext(deviceId);
        EXPECT_EQ(CreateDevice(context, 640, 480), D3D_OK);
        context->backBufferDesc.Width = 640;
        context->backBufferDesc.Height = 480;
        D3d9ClearRecordedCalls(Dx9BindPeek());
        return context;
    }
};

// Fails on any call that sends a state, binding or object equal to the last one sent for the
// same key. Constant values are not in the log; their mirrors are tested apart.
inline void ExpectNoRedundantState(const std::vector<std::string>& calls) {
    std::map<std::string, std::string> last;
    for (const std::string& c : calls) {
        std::string key, value;
        const size_t open = c.find('(');
        const std::string name = c.substr(0, open);
        const std::string args = c.substr(open + 1, c.size() - open - 2);
        if (name == "SetRenderState" || name == "SetTexture" || name == "SetStreamSource") {
            const size_t comma = args.find(',');
            key = name + args.substr(0, comma);
            value = args.substr(comma + 1);
        } else if (name == "SetSamplerState" || name == "SetTextureStageState") {
            const size_t comma = args.find(',', args.find(',') + 1);
            key = name + args.substr(0, comma);
            value = args.substr(comma + 1);
        } else if (name == "SetIndices" || name == "SetVertexShader" || name == "SetPixelShader" ||
                   name == "SetVertexDeclaration" || name == "SetFVF") {
            key = name == "SetFVF" ? "SetVertexDeclaration" : name;
            value = name + args;
        } else {
            continue;
        }
        auto it = last.find(key);
        EXPECT_TRUE(it == last.end() || it->second != value) << "repeated: " << c;
        last[key] = value;
    }
}

}  // namespace Dx9Test
