// The store's backdrop: one frame of it in the first category (its clear, the five models each
// advanced and drawn at its weight's opacity, the gold one lit, and the band over the window),
// through the backdrop, the model system, the graphics core and the Direct3D 9 back end on the
// GL layer (a device of 1,024 x 768, the content builder's models and textures); against the
// same draws as plain GL: the clear, five quads of the glow sheet blended by its alpha times
// each one's opacity under the backdrop's perspective, and the band's quad over the window on
// its texture, blended as the band's material blends. Both end the frame with the window's
// swap and wait for the rasteriser. Both headless on Mesa, one thread in the rasteriser.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Bench/BenchGl.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/Ui/Store/StoreBackdrop.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Tools/ContentBuilder/CbStoreArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr float FRAME_SECONDS = 1.0f / 60;
// The first category: its gold model lit, and a band.
constexpr u32 STATE = STORE_STATE_STORE_START;

// ---- Ours -------------------------------------------------------------------------------------

void StoreBackdropOurs(benchmark::State& state) {
    BenchGl gl{"storebackdropbench"};
    gl.Put(CbStoreArtFiles());
    const HGrDevice device = gl.Start(WIDTH, HEIGHT, BenchGl::VALIDATE | BenchGl::FRAMES);
    if (!device) {
        state.SkipWithError("no archive, no video or no device");
        return;
    }
    const FrameId root = gl.Root();
    FrameLayoutPass();
    {
        CStoreBackdrop backdrop;
        backdrop.Create();
        backdrop.ApplyBackdrop(STATE, STORE_BACKDROP_NO_PRODUCT);
        // The springs at rest: the state's model at its full weight, the others out.
        for (u32 i = 0; i < 100; ++i)
            backdrop.Step(0.1f);
        backdrop.RebuildBand(STATE, (float)WIDTH, (float)HEIGHT);
        auto frame = [&] {
            ModelAdvanceClock(FRAME_SECONDS);
            backdrop.RenderBackdrop(root, FRAME_SECONDS);
            GrDeviceEndFrame(device);
            glFinish();
        };
        // The models and their textures come in on the loader's thread: a bound in time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The lit model shows in the middle of the window: not the state's clear colour.
        ModelAdvanceClock(FRAME_SECONDS);
        backdrop.RenderBackdrop(root, FRAME_SECONDS);
        std::vector<u32> pixels((size_t)WIDTH * HEIGHT);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(device, 0, size, pixels.data());
        GrDeviceEndFrame(device);
        const StoreBackdropChoice look = StoreBackdropChoose(STATE, STORE_BACKDROP_NO_PRODUCT);
        const u32 clear = 0xFF000000u | (u32)look.colour[0] << 16 | (u32)look.colour[1] << 8 | look.colour[2];
        if (!backdrop.HasBand()) {
            state.SkipWithError("the backdrop has no band");
        } else if ((pixels[(size_t)HEIGHT / 2 * WIDTH + WIDTH / 2] | 0xFF000000u) == clear) {
            state.SkipWithError("the lit model does not show");
        } else {
            for (auto _ : state)
                frame();
            if (GrDeviceGetStatus(device) != DDI_OK)
                state.SkipWithError("the device failed");
        }
    }
}

// ---- Plain GL ---------------------------------------------------------------------------------

// The glow sheet and the band as textures of their sizes, and the five quads as the content
// builder stands them: in the plane x = 0, about the origin, their half sizes and centres.
constexpr u32 GLOWS_W = 512, GLOWS_H = 64, GLOW_SIDE = 64, BAND_W = 256, BAND_H = 64;
struct Quad {
    float halfWidth, halfHeight, y, z;
};
constexpr Quad QUADS[STORE_BACKDROP_MODELS] = {
    {30, 20, 0, 0}, {26, 18, -6, 2}, {22, 22, 6, -2}, {24, 16, 4, 4}, {28, 14, 0, -4}};
// The backdrop's opacity of a lit model; the others are drawn at none.
constexpr float LIT_OPACITY = 0.4f;
constexpr u32 LIT_MODEL = 1;

const char* const VS =
    "#version 130\nin vec3 a_pos; in vec2 a_uv; uniform mat4 uMvp; out vec2 v_uv;\n"
    "void main() { gl_Position = uMvp * vec4(a_pos, 1.0); v_uv = a_uv; }\n";
const char* const FS =
    "#version 130\nuniform sampler2D s0; uniform float uOpacity; in vec2 v_uv; out vec4 o;\n"
    "void main() { vec4 t = texture(s0, v_uv); o = vec4(t.rgb, t.a * uOpacity); }\n";

GLuint Program() {
    const GLuint p = glCreateProgram(), v = BenchGlCompile(GL_VERTEX_SHADER, VS), f = BenchGlCompile(GL_FRAGMENT_SHADER, FS);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "a_pos");
    glBindAttribLocation(p, 1, "a_uv");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "s0"), 0);
    return p;
}

GLuint Texture(u32 w, u32 h, u32 seed) {
    std::vector<u32> texels((size_t)w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            texels[(size_t)y * w + x] = ((x + y + seed) & 0xFF) << 24 | ((x * 3 + seed) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | 0x60;
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return t;
}

// Column-major: the backdrop's perspective (a diagonal field of view of 1.308997 rad over a 4:3
// window, far distance 1000) times its look from (-60, 0, 0) at the origin, up -z: the view's x
// is the world's -y, its y the world's -z, its depth the world's x + 60.
void BackdropMatrix(float out[16]) {
    const float aspect = (float)WIDTH / HEIGHT;
    const float t = std::tan(1.308997f / 2) / std::sqrt(aspect * aspect + 1);
    const float sy = 1 / t, sx = sy / aspect, n = 1.0f, fa = 1000.0f;
    const float a = (fa + n) / (fa - n), b = -2 * fa * n / (fa - n);
    // Rows of projection x view (view: x' = -y, y' = -z, z' = x + 60), written by column.
    const float m[16] = {0, 0, a, 1, -sx, 0, 0, 0, 0, -sy, 0, 0, 0, 0, 60 * a + b, 60};
    std::memcpy(out, m, sizeof m);
}

void StoreBackdropGl(benchmark::State& state) {
    const BenchGlWindow peer(WIDTH, HEIGHT);
    if (peer.Error()) {
        state.SkipWithError(peer.Error());
        return;
    }
    struct Vertex {
        float pos[3], uv[2];
    };
    std::vector<Vertex> vertices;
    std::vector<u16> indices;
    for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i) {
        const Quad& q = QUADS[i];
        const float u0 = (float)(i * GLOW_SIDE) / GLOWS_W, u1 = (float)((i + 1) * GLOW_SIDE) / GLOWS_W;
        const u16 base = (u16)vertices.size();
        for (u32 c = 0; c < 4; ++c)
            vertices.push_back({{0, c & 1 ? q.y + q.halfWidth : q.y - q.halfWidth, c & 2 ? q.z + q.halfHeight : q.z - q.halfHeight},
                                {c & 1 ? u1 : u0, c & 2 ? 1.0f : 0.0f}});
        // Seen from both sides, as the models' triangles are.
        for (u16 k : {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3})
            indices.push_back((u16)(base + k));
    }
    // The band over the window in clip space, its texture over the category's share of it.
    const float f = 1 - 105.0f / HEIGHT;
    const u16 bandBase = (u16)vertices.size();
    for (u32 c = 0; c < 4; ++c)
        vertices.push_back({{c & 1 ? 1.0f : -1.0f, c & 2 ? 1 - 2 * f : 1.0f, 0}, {(float)(c & 1), c & 2 ? f : 0.0f}});
    for (u16 k : {0, 1, 3, 0, 3, 2})
        indices.push_back((u16)(bandBase + k));
    GLuint vao, buffers[2];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)12);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    const GLuint glows = Texture(GLOWS_W, GLOWS_H, 7), band = Texture(BAND_W, BAND_H, 19);
    const GLuint program = Program();
    const GLint mvp = glGetUniformLocation(program, "uMvp"), opacity = glGetUniformLocation(program, "uOpacity");
    float backdrop[16];
    BackdropMatrix(backdrop);
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const StoreBackdropChoice look = StoreBackdropChoose(STATE, STORE_BACKDROP_NO_PRODUCT);
    auto frame = [&] {
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(look.colour[0] / 255.0f, look.colour[1] / 255.0f, look.colour[2] / 255.0f, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        // Each model in its own draw, as the backdrop renders and flushes each one's list.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUniformMatrix4fv(mvp, 1, GL_FALSE, backdrop);
        glBindTexture(GL_TEXTURE_2D, glows);
        for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i) {
            glUniform1f(opacity, i == LIT_MODEL ? LIT_OPACITY : 0.0f);
            glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(i * 12 * 2));
        }
        // The band: its colour added over what lies under it, kept by its alpha.
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        glUniformMatrix4fv(mvp, 1, GL_FALSE, IDENTITY);
        glUniform1f(opacity, 1.0f);
        glBindTexture(GL_TEXTURE_2D, band);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(STORE_BACKDROP_MODELS * 12 * 2));
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        SDL_GL_SwapWindow(peer.Window());
        glFinish();
    };
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the peer's program did not link");
    } else {
        frame();
        frame();
        for (auto _ : state)
            frame();
    }
    glDeleteProgram(program);
    glDeleteTextures(1, &glows);
    glDeleteTextures(1, &band);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace

BENCHMARK(StoreBackdropOurs)->Name("StoreBackdrop/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StoreBackdropGl)->Name("StoreBackdrop/gl")->Unit(benchmark::kMillisecond);
