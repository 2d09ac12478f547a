// A cleared 800 x 600 frame presented: through the graphics device on the Direct3D 9 back end
// (a clear and a present record handed to its entry, no frame cap, no vertical sync) against
// the same frame's work as plain GL on an SDL window. Both headless on Mesa (SDL's offscreen
// driver unless another is chosen).
//
// A present's work is the peer's too: the back buffer is a framebuffer object (colour texture,
// depth and stencil) in Direct3D's row order, cleared, copied flipped into the window and
// swapped. (A clear of the window's own buffer that nothing reads costs Mesa's software
// rasteriser almost nothing: clears are folded together and never drawn.)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Engine/Gr/GrDevice.h"
#include "Tests/Support/GlDevice.h"

namespace {

constexpr u32 WIDTH = 800, HEIGHT = 600;

void FramePresentOurs(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TestSupport::GlDevice gl;
    const HGrDevice device = gl.Start(WIDTH, HEIGHT, TestSupport::GL_DEVICE_OWN_CONTEXT);
    if (!device) {
        state.SkipWithError("no video or no device");
        return;
    }
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
    u32 color = 0xFF204060;
    for (auto _ : state) {
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
        GrDeviceEndFrame(device);
        GrDeviceFlush(device);
        color ^= 0x10;
    }
    glFinish();
}
BENCHMARK(FramePresentOurs)->Name("FramePresent/ours")->Unit(benchmark::kMicrosecond);

void FramePresentSdlGl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        state.SkipWithError("no GL");
    } else {
        SDL_GL_SetSwapInterval(0);
        GLuint colour = 0, depth = 0, fbo = 0;
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, WIDTH, HEIGHT);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            state.SkipWithError("no framebuffer");
        glViewport(0, 0, WIDTH, HEIGHT);
        int dw = WIDTH, dh = HEIGHT;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        float g = 0.25f;
        for (auto _ : state) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glClearColor(0.125f, g, 0.375f, 1.0f);
            glClearDepth(1.0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, WIDTH, HEIGHT, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                              (dw == (int)WIDTH && dh == (int)HEIGHT) ? GL_NEAREST : GL_LINEAR);
            SDL_GL_SwapWindow(window);
            g = g == 0.25f ? 0.3125f : 0.25f;
        }
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &colour);
        SDL_GL_DeleteContext(gl);
    }
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(FramePresentSdlGl)->Name("FramePresent/sdlgl")->Unit(benchmark::kMicrosecond);

}  // namespace
