// The CPU cost of drawing through the Direct3D 9 shaped layer against the same draws issued as
// plain GL calls, and the cost of translating one shader.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <mojoshader.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/D3d9/D3d9.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace {

// Measures two things: submitting many small draws with state changes between them, and turning
// shader tokens into GLSL. The draw benchmarks use the same quad, a 64 by 64 target and the same
// cycle of states, so their difference is the layer's overhead. Both end an iteration with
// glFinish, so queued work is counted in the iteration that issued it. The shader benchmarks share
// one token stream, assembled before timing.
constexpr int kDraws = 10000;

// The field order must match the vertex format given to SetFVF: transformed position, diffuse
// colour, one texture coordinate pair. The GL side relies on the same layout through byte offsets:
// four floats put the colour at 16, and its four bytes put the coordinates at 20.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v;
};

void Headless() {
    // The final 0 keeps a value already set in the environment, so another video driver can be
    // chosen from outside. This has to run before SDL starts its video subsystem, which reads the
    // variable.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// 10,000 one-pixel quads; between draws the texture, the blend state and the stage operation
// change, as between the batches of a frame.
void DrawSubmitOurs(benchmark::State& state) {
    Headless();
    IDirect3D9* d3d = D3d9Create(D3d9Config{});
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    IDirect3DDevice9* dev = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev) != D3D_OK) {
        state.SkipWithError("no device");
        d3d->Release();
        return;
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    dev->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
    void* p;
    // Offset 0 with size 0 locks the whole buffer.
    vb->Lock(0, 0, &p, 0);
    // Already in pixel coordinates, so no transform applies. The order is that of a triangle
    // strip: the first three corners form one triangle, the last three the other.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                            {1, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {0, 1, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                            {1, 1, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    std::memcpy(p, quad, sizeof quad);
    vb->Unlock();
    IDirect3DTexture9* tex[2];
    for (auto& t : tex) {
        dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        // Asks for the managed texture to be uploaded now, so that the first timed draw does not
        // pay for it.
        t->PreLoad();
    }
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    for (auto _ : state) {
        for (int i = 0; i < kDraws; i++) {
            // The low three bits of i pick the state, so the pattern repeats every 8 draws. For i
            // = 5 the texture is tex[1], blending is off because (5 >> 1) & 1 is 0, and the
            // operation is ADD because 5 & 4 is set.
            dev->SetTexture(0, tex[i & 1]);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 1) & 1);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, (i & 4) ? D3DTOP_ADD : D3DTOP_MODULATE);
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // The device holds references to whatever is bound, so the texture and the stream are unbound
    // before they are released.
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    for (auto& t : tex)
        t->Release();
    vb->Release();
    dev->Release();
    d3d->Release();
}

// Links the given fragment shader with a fixed vertex shader and leaves the program current with
// its uniforms set, so the draw loop only has to switch programs.
GLuint Program(const char* fs) {
    // Maps pixels to clip space for the 64 by 64 target: x = 0 becomes 0.5 / 64 * 2 - 1, about
    // -0.984. The added 0.5 moves Direct3D 9's whole-number pixel centres onto GL's, which lie at
    // halves.
    const char* vs =
        "#version 120\nattribute vec4 a_pos; attribute vec4 a_col; attribute vec2 a_tex;\n"
        "uniform vec4 vp;\nvoid main() { gl_Position = vec4((a_pos.xy + 0.5) / vp.zw * 2.0 - 1.0, 0.0, "
        "1.0);\n"
        "gl_FrontColor = a_col; gl_TexCoord[0] = vec4(a_tex, 0.0, 1.0); }\n";
    GLuint p = glCreateProgram();
    for (int k = 0; k < 2; k++) {
        GLuint s = glCreateShader(k ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
        const char* src = k ? fs : vs;
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        // Only marks the shader for deletion; it lives on while attached to the program and goes
        // away with it.
        glDeleteShader(s);
    }
    // Attribute locations take effect at link time, so they are bound before it. The numbers match
    // the glVertexAttribPointer calls in DrawSubmitGl.
    glBindAttribLocation(p, 0, "a_pos");
    glBindAttribLocation(p, 1, "a_col");
    glBindAttribLocation(p, 2, "a_tex");
    glLinkProgram(p);
    // glUniform calls act on the current program, so it has to be made current first.
    glUseProgram(p);
    glUniform4f(glGetUniformLocation(p, "vp"), 0, 0, 64, 64);
    glUniform1i(glGetUniformLocation(p, "s"), 0);
    return p;
}

// The same draws as the hand-written GL a port without the layer would issue.
void DrawSubmitGl(benchmark::State& state) {
    Headless();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // Has to be set before the context is created. The version 120 shaders use built-ins such as
    // gl_TexCoord and gl_FragColor, which a core profile does not offer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!ctx) {
        state.SkipWithError("no GL context");
        return;
    }
    GLuint fbo, rt, vao, vbo, tex[2];
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &rt);
    glBindTexture(GL_TEXTURE_2D, rt);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Drawing goes to a texture the size of the other benchmark's back buffer, so the hidden
    // window's own surface does not matter.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
    glViewport(0, 0, 64, 64);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                            {1, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {0, 1, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                            {1, 1, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as B, G, R, A. GL_BGRA as the
    // component count swaps it back, and GL accepts that only with normalisation on.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
    for (GLuint i = 0; i < 3; i++)
        glEnableVertexAttribArray(i);
    glGenTextures(2, tex);
    // 4 by 4 texels of 4 bytes each, all opaque white.
    const std::vector<u8> pixels(64, 255);
    for (GLuint t : tex) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The default minifying filter expects mipmaps, and a texture with a single level would
        // then count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    const GLuint modulate = Program(
        "#version 120\nuniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, gl_TexCoord[0].xy) * "
        "gl_Color; }\n");
    const GLuint add = Program(
        "#version 120\nuniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, gl_TexCoord[0].xy) + "
        "gl_Color; }\n");
    for (auto _ : state) {
        for (int i = 0; i < kDraws; i++) {
            glBindTexture(GL_TEXTURE_2D, tex[i & 1]);
            ((i >> 1) & 1) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            // Switching between two programs stands in for the stage operation that the other
            // benchmark changes on the same bit of i.
            glUseProgram((i & 4) ? add : modulate);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // The GL objects are deleted while their context is still current; the context and then the
    // window follow.
    glDeleteProgram(modulate);
    glDeleteProgram(add);
    glDeleteTextures(2, tex);
    glDeleteTextures(1, &rt);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
}

// vs_2_0 transform with texture coordinates and fog: our check and pre-pass, then MojoShader.
std::vector<u32> BenchShader() {
    std::vector<u32> t;
    std::string err;
    D3d9AssembleShader(
        "vs_2_0\ndcl_position v0\ndcl_texcoord v1\ndcl_color v2\nm4x4 oPos, v0, c0\nmov oT0, v1\nmul oD0, "
        "v2, c4\n"
        "dp4 r0.x, v0, c5\nmov oFog, r0.x\n",
        &t, &err);
    return t;
}

void ShaderTranslateOurs(benchmark::State& state) {
    const std::vector<u32> tokens = BenchShader();
    std::string err;
    for (auto _ : state) {
        D3d9Shader::Prepared p;
        D3d9Shader::Translated tr;
        // The size is in bytes, four for each token. Both result objects are made anew in every
        // iteration, so their allocations are part of the measured time.
        D3d9Shader::Prepare(tokens.data(), u32(tokens.size() * 4), 256, &p, &err);
        D3d9Shader::Translate(p, &tr, &err);
        benchmark::DoNotOptimize(tr.glsl.data());
    }
}

// MojoShader alone on the same tokens.
void ShaderTranslateMojoshader(benchmark::State& state) {
    const std::vector<u32> tokens = BenchShader();
    for (auto _ : state) {
        const MOJOSHADER_parseData* pd =
            MOJOSHADER_parse("glsl120", "main", reinterpret_cast<const unsigned char*>(tokens.data()),
                             u32(tokens.size() * 4), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(pd->output);
        // The parse result is allocated by the library and freed inside the loop, so the time
        // covers the release too, and memory does not grow with the iteration count.
        MOJOSHADER_freeParseData(pd);
    }
}

}  // namespace

BENCHMARK(DrawSubmitOurs)->Name("DrawSubmit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DrawSubmitGl)->Name("DrawSubmit/gl")->Unit(benchmark::kMillisecond);
BENCHMARK(ShaderTranslateOurs)->Name("ShaderTranslate/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShaderTranslateMojoshader)->Name("ShaderTranslate/mojoshader")->Unit(benchmark::kMicrosecond);
