// Shared by the back end's tests: Direct3D made by the layer in recording mode from a
// configuration the test sets, records built field by field, and contexts on the callback
// table of Tests/Support/GrDdiFake.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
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

inline u32 CreateContext(u32 deviceId, u32 adapter = 0, const GrDdiCallbacks* table = GrDdiFake::Table()) {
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

// Each test starts with no context on a freshly loaded default adapter, and must leave no
// context behind.
class Dx9Fixture : public ::testing::Test {
protected:
    void SetUp() override {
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
    }

    // A context for the device id with a recording device of 640 x 480 attached.
    Dx9Context* ContextWithDevice(u32 deviceId) {
        EXPECT_EQ(CreateContext(deviceId), DDI_OK);
        Dx9Context* context = Dx9DdiGetContext(deviceId);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        EXPECT_EQ(Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                              &context->device),
                  D3D_OK);
        context->backBufferDesc.Width = 640;
        context->backBufferDesc.Height = 480;
        D3d9ClearRecordedCalls(Dx9BindPeek());
        return context;
    }
};

}  // namespace Dx9Test
