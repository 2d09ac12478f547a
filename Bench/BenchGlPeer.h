// What the pairs against plain GL share: the headless set-up both sides run under (SDL's
// offscreen window layer, one thread in Mesa's rasteriser), the heap kept from trimming while
// they run, and the peer's window with a GL context of its own, taken down with it.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <malloc.h>

#include <cstdlib>

#include "Base/Rtl/Types.h"

inline void BenchGlHeadless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
}

// Mesa's rasteriser frees its frame's memory at every finish. Under the C library's default
// trim threshold, whether that memory goes back to the system at each frame (and is faulted in
// again by the next: a tenfold cost) depends on the shape of the heap before the first frame,
// and it swung both sides of a pair between about 70 and 600 ms from run to run. Both sides keep
// freed memory while they run, so that their figures compare the draws.
class BenchKeepFreedMemory {
public:
    BenchKeepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 1 << 30); }
    ~BenchKeepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 128 * 1024); }
    BenchKeepFreedMemory(const BenchKeepFreedMemory&) = delete;
    BenchKeepFreedMemory& operator=(const BenchKeepFreedMemory&) = delete;
};

// A hidden window of the size with a compatibility-profile GL context current and no wait for
// the display, under the headless set-up and with freed memory kept while it lives; Error()
// names what could not be had (null when all is there).
class BenchGlWindow {
public:
    BenchGlWindow(u32 width, u32 height) {
        BenchGlHeadless();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_error = "no video";
            return;
        }
        m_video = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        m_window = SDL_CreateWindow("peer", 0, 0, (int)width, (int)height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
        if (!m_context) {
            m_error = "no GL context";
            return;
        }
        SDL_GL_SetSwapInterval(0);
    }
    ~BenchGlWindow() {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    BenchGlWindow(const BenchGlWindow&) = delete;
    BenchGlWindow& operator=(const BenchGlWindow&) = delete;

    const char* Error() const { return m_error; }
    SDL_Window* Window() const { return m_window; }

private:
    BenchKeepFreedMemory m_keep;
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    const char* m_error = nullptr;
};

// A shader of the kind compiled from its source (the program's link status tells whether it
// took).
inline GLuint BenchGlCompile(GLenum kind, const char* src) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}
