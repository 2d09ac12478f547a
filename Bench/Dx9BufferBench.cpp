// Streaming per-frame vertices through the back end's buffer allocator on the GL layer against
// the same bytes written into one GL buffer by hand: 1 MiB per frame in ranges of 1 to 16 KiB.
// Uploading 1024 x 1024 textures with their mip levels, ARGB8888 and DXT1, level by level
// through locks of the layer's managed textures against glTexImage2D and
// glCompressedTexImage2D of the same bytes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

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

void VertexStreamOurs(benchmark::State& state) {
    IDirect3D9* d3d = nullptr;
    Dx9Context* context = new Dx9Context;
    if (!(context->device = LayerDevice(&d3d))) {
        state.SkipWithError("no device");
        delete context;
        return;
    }
    const std::vector<u32> sizes = RangeSizes();
    const std::vector<u8> source(16384, 0x5A);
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
        }
        Dx9BufferEndFrame(context);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kFrameBytes);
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
    const std::vector<u8> source(16384, 0x5A);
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
    glDeleteBuffers(1, &vbo);
}

constexpr u32 kSide = 1024;
constexpr u32 kLevels = 11;

// The pixels of every level of both textures, in their own formats.
struct UploadSource {
    std::vector<std::vector<u8>> argb, dxt1;
    UploadSource() {
        for (u32 l = 0; l < kLevels; ++l) {
            argb.emplace_back(ImgCalcLevelBytes(GR_FORMAT_ARGB8888, {kSide, kSide}, l), 0x3C);
            dxt1.emplace_back(ImgCalcLevelBytes(GR_FORMAT_DXT1, {kSide, kSide}, l), 0xA5);
        }
    }
};

// Writes a level into a lock as the graphics core's blit does: row by row into the pitch.
void BltLevel(const std::vector<u8>& level, u32 format, u32 l, u8* dest, size_t pitch) {
    const size_t rowBytes = ImgCalcLevelPitch(format, {kSide, kSide}, l);
    const size_t rows = level.size() / rowBytes;
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(dest + y * pitch, level.data() + y * rowBytes, rowBytes);
}

void TextureUploadOurs(benchmark::State& state) {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = LayerDevice(&d3d);
    if (!dev) {
        state.SkipWithError("no device");
        return;
    }
    const UploadSource source;
    for (auto _ : state) {
        for (const bool dxt : {false, true}) {
            IDirect3DTexture9* t = nullptr;
            dev->CreateTexture(kSide, kSide, kLevels, 0, dxt ? D3DFMT_DXT1 : D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                               nullptr);
            for (u32 l = 0; l < kLevels; ++l) {
                D3DLOCKED_RECT lr{};
                t->LockRect(l, &lr, nullptr, 0);
                BltLevel(dxt ? source.dxt1[l] : source.argb[l], dxt ? GR_FORMAT_DXT1 : GR_FORMAT_ARGB8888, l,
                         static_cast<u8*>(lr.pBits), (size_t)lr.Pitch);
                t->UnlockRect(l);
            }
            t->PreLoad();
            t->Release();
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() *
                            (int64_t)(ImgCalcLevelBytes(GR_FORMAT_ARGB8888, {kSide, kSide}, 0) * 4 / 3 +
                                      ImgCalcLevelBytes(GR_FORMAT_DXT1, {kSide, kSide}, 0) * 4 / 3));
    dev->Release();
    d3d->Release();
}

void TextureUploadGl(benchmark::State& state) {
    const GlWindow gl;
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    const UploadSource source;
    for (auto _ : state) {
        for (const bool dxt : {false, true}) {
            GLuint t;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            for (u32 l = 0; l < kLevels; ++l) {
                const GLsizei s = GLsizei(std::max(kSide >> l, 1u));
                if (dxt)
                    glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s, s, 0,
                                           GLsizei(source.dxt1[l].size()), source.dxt1[l].data());
                else
                    glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, s, s, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                                 source.argb[l].data());
            }
            glDeleteTextures(1, &t);
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() *
                            (int64_t)(ImgCalcLevelBytes(GR_FORMAT_ARGB8888, {kSide, kSide}, 0) * 4 / 3 +
                                      ImgCalcLevelBytes(GR_FORMAT_DXT1, {kSide, kSide}, 0) * 4 / 3));
}

}  // namespace

BENCHMARK(TextureUploadOurs)->Name("TextureUpload/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextureUploadGl)->Name("TextureUpload/gl")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VertexStreamOurs)->Name("VertexStream/ours")->UseRealTime();
BENCHMARK(VertexStreamGl)->Name("VertexStream/gl")->UseRealTime();
