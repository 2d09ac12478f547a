// Streaming per-frame vertices through the back end's buffer allocator on the GL layer against
// the same bytes written into one GL buffer by hand: 1 MiB per frame in ranges of 1 to 16 KiB.
// Uploading 1024 x 1024 textures with their mip levels, ARGB8888 and DXT1: made by the back end
// from the graphics core's textures (each level blitted by the core into the lock of a managed
// texture) against glTexImage2D and glCompressedTexImage2D of the same bytes. Both sides check
// afterwards that GL holds the source's bytes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Support/GlDevice.h"

namespace {

// A hidden offscreen window with a current GL context, for the plain GL sides.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
    }
    ~GlWindow() {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
    }
};

// A device of the layer on GL, or null.
IDirect3DDevice9* LayerDevice(IDirect3D9** d3d) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    *d3d = D3d9Create(D3d9Config{});
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    IDirect3DDevice9* dev = nullptr;
    if ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev) != D3D_OK) {
        (*d3d)->Release();
        return nullptr;
    }
    return dev;
}

constexpr u32 kFrameBytes = 1 << 20;
constexpr u32 kStride = 32;
constexpr u32 kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 32 bytes

// Range sizes: 1 to 16 KiB, whole vertices.
std::vector<u32> RangeSizes() {
    std::vector<u32> sizes;
    u32 total = 0;
    for (u32 i = 0; total < kFrameBytes; ++i) {
        u32 size = 1024 * (1 + (i * 7) % 16) / kStride * kStride;
        size = std::min(size, kFrameBytes - total);
        sizes.push_back(size);
        total += size;
    }
    return sizes;
}

// The bytes every range copies from (its first 1 to 16 KiB): a pattern that no range of a
// frame repeats at the same offset.
std::vector<u8> StreamSource() {
    std::vector<u8> bytes(16384);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 7 + (i >> 8));
    return bytes;
}

// Whether the GL buffer bound to GL_ARRAY_BUFFER holds the source's first bytes at an offset.
bool BoundBufferHolds(const std::vector<u8>& source, u32 offset, u32 size) {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    if (!bound)
        return false;
    std::vector<u8> read(size);
    glGetBufferSubData(GL_ARRAY_BUFFER, offset, size, read.data());
    return std::equal(read.begin(), read.end(), source.begin());
}

void VertexStreamOurs(benchmark::State& state) {
    IDirect3D9* d3d = nullptr;
    Dx9Context* context = new Dx9Context;
    if (!(context->device = LayerDevice(&d3d))) {
        state.SkipWithError("no device");
        delete context;
        return;
    }
    const std::vector<u32> sizes = RangeSizes();
    const std::vector<u8> source = StreamSource();
    u32 lastOffset = 0;
    for (auto _ : state) {
        for (u32 size : sizes) {
            IDx9::DxBufferAlloc* alloc = DxBufferAllocate(context, IDx9::BUFFER_VERTEX, kStride, size / kStride, true);
            void* p = alloc ? DxBufferLock(context, alloc) : nullptr;
            if (!p) {
                state.SkipWithError("no range");
                break;
            }
            std::memcpy(p, source.data(), size);
            DxBufferUnlock(alloc);
            // Bound for its draw as every streamed range is: the sweep keeps the buffers that
            // the frame's draws bound and destroys those left unbound for 600 frames.
            alloc->fvf = kFvf;
            Dx9BufferBindVertices(context, alloc);
            lastOffset = alloc->offset;
        }
        Dx9BufferEndFrame(context);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kFrameBytes);
    // The last range written is in the GL buffer the layer unlocked it into (still bound).
    if (!BoundBufferHolds(source, lastOffset, sizes.back()))
        state.SkipWithError("GL holds other data than the source");
    Dx9BufferDestroyAll(context);
    context->device->Release();
    delete context;
    d3d->Release();
}

void VertexStreamGl(benchmark::State& state) {
    const GlWindow gl;
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    GLuint vbo;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, kFrameBytes, nullptr, GL_STREAM_DRAW);
    const std::vector<u32> sizes = RangeSizes();
    const std::vector<u8> source = StreamSource();
    for (auto _ : state) {
        u32 offset = 0;
        for (u32 size : sizes) {
            void* p = glMapBufferRange(GL_ARRAY_BUFFER, offset, size,
                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
            std::memcpy(p, source.data(), size);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            offset += size;
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kFrameBytes);
    if (!BoundBufferHolds(source, kFrameBytes - sizes.back(), sizes.back()))
        state.SkipWithError("GL holds other data than the source");
    glDeleteBuffers(1, &vbo);
}

constexpr u32 kSide = 1024;
constexpr u32 kLevels = 11;

// The pixels of every level of both textures in their own formats: a byte pattern that no
// level repeats, so that a level written into the wrong place or not at all shows.
struct UploadSource {
    std::vector<std::vector<u8>> levels[2];  // ARGB8888, DXT1
    UploadSource() {
        u32 seed = 0x9E3779B9;
        for (u32 k = 0; k < 2; ++k)
            for (u32 l = 0; l < kLevels; ++l) {
                std::vector<u8> bytes(ImgCalcLevelBytes(Format(k), {kSide, kSide}, l));
                for (u8& b : bytes) {
                    seed = seed * 1664525 + 1013904223;
                    b = u8(seed >> 24);
                }
                levels[k].push_back(std::move(bytes));
            }
    }
    static u32 Format(u32 k) { return k ? GR_FORMAT_DXT1 : GR_FORMAT_ARGB8888; }
};

int64_t UploadBytes() {
    int64_t bytes = 0;
    for (u32 l = 0; l < kLevels; ++l)
        bytes += int64_t(ImgCalcLevelBytes(GR_FORMAT_ARGB8888, {kSide, kSide}, l) +
                         ImgCalcLevelBytes(GR_FORMAT_DXT1, {kSide, kSide}, l));
    return bytes;
}

// Whether the GL texture bound to GL_TEXTURE_2D holds the source's levels of one format.
bool BoundTextureHolds(const UploadSource& source, u32 k) {
    std::vector<u8> read;
    for (u32 l = 0; l < kLevels; ++l) {
        const std::vector<u8>& want = source.levels[k][l];
        read.assign(want.size(), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (k)
            glGetCompressedTexImage(GL_TEXTURE_2D, GLint(l), read.data());
        else
            glGetTexImage(GL_TEXTURE_2D, GLint(l), GL_BGRA, GL_UNSIGNED_BYTE, read.data());
        if (read != want)
            return false;
    }
    return true;
}

// The graphics core's side for the back end: its real texture slots (blits included), and
// for the device services a device of its own that keeps nothing.
namespace CoreStub {
u32 GetMetric(u32, u32, u32*) {
    return 0;
}
u32 GetMode(u32, u32*) {
    return 0;
}
void* GetParentWindow(u32) {
    return nullptr;
}
const char* GetTitle(u32) {
    return "Texture upload";
}
void SetModeMetric(u32, u32, u32, u32, u32) {}
void SetMode(u32, u32, u32) {}
void NotifyReset(u32) {}
}  // namespace CoreStub

const GrDdiCallbacks* UploadTable() {
    static GrDdiCallbacks s_table;
    s_table = *GrDeviceGetCallbacks();
    s_table.slot[3] = reinterpret_cast<GrDdiProc>(CoreStub::GetMetric);
    s_table.slot[4] = reinterpret_cast<GrDdiProc>(CoreStub::GetMode);
    s_table.slot[5] = reinterpret_cast<GrDdiProc>(CoreStub::GetParentWindow);
    s_table.slot[6] = reinterpret_cast<GrDdiProc>(CoreStub::GetTitle);
    s_table.slot[7] = reinterpret_cast<GrDdiProc>(CoreStub::SetModeMetric);
    s_table.slot[8] = reinterpret_cast<GrDdiProc>(CoreStub::SetMode);
    s_table.slot[9] = reinterpret_cast<GrDdiProc>(CoreStub::NotifyReset);
    return &s_table;
}

// A back-end context on the GL layer with the graphics core's textures of the source, in an
// interactive process context (textures are made in one).
class UploadScene {
public:
    explicit UploadScene(const UploadSource& source) : m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
        PropContextSet(m_prop);
        if (!SdlInstalled() && !SdlInstall())
            return;
        Dx9BindSetCreate(nullptr);
        struct {
            u32 size, type, adapter;
            const GrDdiCallbacks* table;
        } __attribute__((packed)) create = {20, DDI_CMD_CREATE_CONTEXT, 0, UploadTable()};
        static_assert(sizeof create == 20);
        if (Dx9DdiEntry(0, sizeof create, &create) != DDI_OK)
            return;
        m_context = Dx9DdiGetContext(0);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                        &m_context->device) != D3D_OK) {
            m_context->device = nullptr;
            return;
        }
        Dx9TexDetectFormats(m_context);
        for (u32 k = 0; k < 2; ++k) {
            const u8* bits[kLevels];
            for (u32 l = 0; l < kLevels; ++l)
                bits[l] = source.levels[k][l].data();
            m_textures[k] = IGrTextureCreate(bits, UploadSource::Format(k), {kSide, kSide}, kLevels, 0);
            m_ids[k] = IGrTextureGetId(m_textures[k]);
        }
    }
    ~UploadScene() {
        for (CIGrTexture* t : m_textures)
            if (t)
                IGrTextureRelease(t);
        if (m_context) {
            const u32 destroy[2] = {8, DDI_CMD_DESTROY_CONTEXT};
            Dx9DdiEntry(0, sizeof destroy, destroy);
        }
        TestSupport::TakeWindowMessages();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    bool Ready() const { return m_context && m_context->device && m_textures[1]; }
    // Makes the device texture of a format from the graphics core's pixels and uploads it.
    CDxTexture* Upload(u32 k) {
        CDxTexture* t = DxTextureGet(m_context, m_ids[k]);
        if (t->m_texture)
            t->m_texture->PreLoad();
        return t;
    }
    bool Holds(const UploadSource& source, u32 k) {
        CDxTexture* t = Upload(k);
        bool same = t->m_format == UploadSource::Format(k) && t->m_texture;
        if (same) {
            m_context->device->SetTexture(0, t->m_texture);
            same = BoundTextureHolds(source, k);
            m_context->device->SetTexture(0, nullptr);
        }
        DxTextureDestroy(t);
        return same;
    }

private:
    PropContext* m_prop;
    Dx9Context* m_context = nullptr;
    CIGrTexture* m_textures[2] = {};
    u32 m_ids[2] = {};
};

void TextureUploadOurs(benchmark::State& state) {
    const UploadSource source;
    UploadScene scene(source);
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        for (u32 k = 0; k < 2; ++k)
            DxTextureDestroy(scene.Upload(k));
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * UploadBytes());
    if (!scene.Holds(source, 0) || !scene.Holds(source, 1))
        state.SkipWithError("GL holds other data than the source");
}

// Uploads a format's levels into a new GL texture, left bound.
GLuint UploadGl(const UploadSource& source, u32 k) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (u32 l = 0; l < kLevels; ++l) {
        const GLsizei s = GLsizei(std::max(kSide >> l, 1u));
        const std::vector<u8>& level = source.levels[k][l];
        if (k)
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s, s, 0,
                                   GLsizei(level.size()), level.data());
        else
            glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, s, s, 0, GL_BGRA, GL_UNSIGNED_BYTE, level.data());
    }
    return t;
}

void TextureUploadGl(benchmark::State& state) {
    const GlWindow gl;
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    const UploadSource source;
    for (auto _ : state) {
        for (u32 k = 0; k < 2; ++k) {
            GLuint t = UploadGl(source, k);
            glDeleteTextures(1, &t);
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * UploadBytes());
    for (u32 k = 0; k < 2; ++k) {
        GLuint t = UploadGl(source, k);
        const bool same = BoundTextureHolds(source, k);
        glDeleteTextures(1, &t);
        if (!same) {
            state.SkipWithError("GL holds other data than the source");
            break;
        }
    }
}

}  // namespace

BENCHMARK(TextureUploadOurs)->Name("TextureUpload/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextureUploadGl)->Name("TextureUpload/gl")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VertexStreamOurs)->Name("VertexStream/ours")->UseRealTime();
BENCHMARK(VertexStreamGl)->Name("VertexStream/gl")->UseRealTime();
