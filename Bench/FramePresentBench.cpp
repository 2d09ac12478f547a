// A cleared 800 x 600 frame presented: through the graphics device on the Direct3D 9 back end
// (a clear and a present record handed to its entry, no frame cap, no vertical sync) against
// the same frame as plain GL on an SDL window. Both headless on Mesa (SDL's offscreen driver
// unless another is chosen).
//
// On Mesa's software rasteriser the peer's frames cost almost nothing: clears of the window's
// own buffer that nothing reads are folded together and never drawn. Ours clears the back
// buffer (a framebuffer object, Direct3D's row order) and the present copies it flipped into
// the window, which makes every clear and the copy real work; the same clear, flipped copy and
// swap written in plain GL costs what ours does.
#include <GL/gl.h>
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
        glViewport(0, 0, WIDTH, HEIGHT);
        float g = 0.25f;
        for (auto _ : state) {
            glClearColor(0.125f, g, 0.375f, 1.0f);
            glClearDepth(1.0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            g = g == 0.25f ? 0.3125f : 0.25f;
        }
        glFinish();
        SDL_GL_DeleteContext(gl);
    }
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(FramePresentSdlGl)->Name("FramePresent/sdlgl")->Unit(benchmark::kMicrosecond);

}  // namespace
