// The select screen's portraits: one render phase of the selector with eight character cards on
// screen, each portrait of the same composite character (the content builder's figure, its
// panels skinned on its skeleton) drawn before its region's picture into the next of the ring's
// eight 128 x 128 targets, through the selector, the graphics core and the Direct3D 9 back end
// on the GL layer (a device of the select screen's 1,024 x 768); against the same draws as plain GL: eight framebuffers of 128 x 128 with a
// depth buffer, each cleared, the region picture drawn over it and the figure's panels drawn
// with the portrait's camera in one textured draw, as the graphics core sends the composite. Both
// end the frame with the window's swap and wait for the rasteriser. Both headless on Mesa, one
// thread in the rasteriser.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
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
#include "Kx/Char/CharData.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Pregame/UiChSummary.h"
#include "Tools/ContentBuilder/CbComposite.h"
#include "Tools/ContentBuilder/CbPregameArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 PORTRAITS = 8, SIDE = 128;
constexpr u32 PROFESSION = 3;
constexpr float FRAME_SECONDS = 1.0f / 60;

// ---- Ours -------------------------------------------------------------------------------------

// The character's record: a version-6 summary of the profession on a map of the tables.
GcCharacterEntry Record() {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    summary.appearance = CharDataAppearancePack(3, PROFESSION) | CharDataAppearancePack(4, 1);
    summary.mapId = 5;
    summary.level = 20;
    TArray<u8> blob;
    UiChSummaryEncode(summary, &blob);
    GcCharacterEntry record{};
    std::memcpy(record.name, u"Tamsin Vale", 22);
    record.summaryBytes = blob.Count();
    std::memcpy(record.summary, blob.Ptr(), blob.Count());
    return record;
}

void PortraitRingOurs(benchmark::State& state) {
    BenchGl gl{"portraitringbench"};
    gl.Put(CbCompositeContent().files);
    gl.Put(CbPregameArt());
    const HGrDevice device = gl.Start(WIDTH, HEIGHT, BenchGl::VALIDATE | BenchGl::FRAMES);
    if (!device) {
        state.SkipWithError("no archive, no video or no device");
        return;
    }
    GrTextureSetModificationBudget(false);
    CompositeLoadData();
    const FrameId selector = FrameCreate(gl.Root(), FRAME_STYLE_FILL_PARENT, 1, UiChSelectorProc, 0, nullptr);
    // The character, its composite rebuilt and its textures loaded (on the loader's thread: a
    // bound in time, not in updates).
    UiChModel* model = UiChModelCreate();
    UiChModelSetAppearance(model, CharDataAppearancePack(3, PROFESSION) | CharDataAppearancePack(4, 1));
    TArray<HGrModel> drawn;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    u32 still = 0;
    for (u32 last = 0; still < 20 && std::chrono::steady_clock::now() < end;) {
        CompositeRefreshPending();
        ModelAdvanceClock(FRAME_SECONDS);
        drawn.Clear();
        UiChModelUpdate(model, FRAME_SECONDS, &drawn);
        // The device hands the composite's textures over at a frame's end, as the select
        // screen's frames do; a figure playing its idle is queued only once they are in.
        GrDeviceEndFrame(device);
        still = drawn.Count() && drawn.Count() == last ? still + 1 : 0;
        last = drawn.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const GcCharacterEntry record = Record();
    for (u32 i = 0; i < PORTRAITS; ++i) {
        const UiChSlot slot{&record, model};
        FrameSendMessage(selector, UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&slot, 0);
    }
    UiChModelRelease(model);
    const FrameId cards = FrameGetChild(selector, 0);
    u32 onScreen = 0;
    for (u32 i = 0; i < PORTRAITS; ++i) {
        u32 shown = 0;
        FrameSendMessage(cards, UI_CARD_MSG_IS_ON_SCREEN, i, (uintptr_t)&shown);
        onScreen += shown;
    }
    auto phase = [&] {
        float seconds = FRAME_SECONDS;
        FrameMsgSend(FrameFromId(selector), FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
        GrDeviceEndFrame(device);
        glFinish();
    };
    if (!drawn.Count()) {
        state.SkipWithError("the character has no model");
    } else if (onScreen != PORTRAITS) {
        state.SkipWithError("not every card is on screen");
    } else {
        phase();
        phase();
        for (auto _ : state)
            phase();
        state.counters["models"] = (double)drawn.Count();
        if (GrDeviceGetStatus(device) != DDI_OK)
            state.SkipWithError("the device failed");
    }
    gl.EndFrames();
    CompositeReset();
    ModelFlushCache();
    GrTextureSetModificationBudget(true);
}

// ---- Plain GL ---------------------------------------------------------------------------------

// The figure as the graphics core draws it: the composite's one model, FIGURE_PANELS textured
// panels (its components, 4 x 2) in one draw sampling the one composite texture, in the middle
// of the portrait, seen through the portrait's narrow perspective, over the region picture drawn
// across the target.
constexpr u32 FIGURE_PANELS = 8;
constexpr u32 FIGURE_TEXTURE = 256, REGION_W = 256, REGION_H = 256;

const char* const PANEL_VS =
    "#version 130\nin vec3 a_pos; in vec3 a_normal; in vec2 a_uv; uniform mat4 uMvp; out vec2 v_uv;\n"
    "out float v_light;\n"
    "void main() { gl_Position = uMvp * vec4(a_pos, 1.0); v_uv = a_uv;\n"
    "  v_light = 0.4 + 0.6 * max(dot(a_normal, vec3(0.0, 0.0, 1.0)), 0.0); }\n";
const char* const PANEL_FS =
    "#version 130\nuniform sampler2D s0; in vec2 v_uv; in float v_light; out vec4 o;\n"
    "void main() { vec4 t = texture(s0, v_uv); o = vec4(t.rgb * v_light, t.a); }\n";

GLuint Program() {
    const GLuint p = glCreateProgram(), v = BenchGlCompile(GL_VERTEX_SHADER, PANEL_VS),
                 f = BenchGlCompile(GL_FRAGMENT_SHADER, PANEL_FS);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "a_pos");
    glBindAttribLocation(p, 1, "a_normal");
    glBindAttribLocation(p, 2, "a_uv");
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
            texels[(size_t)y * w + x] = 0xFF000000u | ((x * 3 + seed) & 0xFF) << 16 | ((y * 5 + seed) & 0xFF) << 8 | 0x60;
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return t;
}

// Column-major: the portrait's perspective (half-size tan(lens / 2) at distance 1) times a look
// from before the panels, which stand about the origin.
void PortraitMatrix(float out[16]) {
    const float f = 1.0f / std::tan(0.21055f / 2), n = 1.0f, fa = 1000.0f;
    const float eyeZ = 82.0f;  // the portrait's eye, 77 units ahead and 28 above the head point
    float m[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa) - eyeZ * (fa + n) / (n - fa), eyeZ};
    std::memcpy(out, m, sizeof m);
}

void PortraitRingGl(benchmark::State& state) {
    const BenchGlWindow peer(WIDTH, HEIGHT);
    if (peer.Error()) {
        state.SkipWithError(peer.Error());
        return;
    }
    // The panels (position, normal, uv) in one buffer, a quad each, and the backdrop's quad in
    // clip space.
    struct Vertex {
        float pos[3], normal[3], uv[2];
    };
    std::vector<Vertex> vertices;
    std::vector<u16> indices;
    for (u32 p = 0; p < FIGURE_PANELS; ++p) {
        const float x0 = -2.0f + (float)(p % 4), y0 = -2.0f + 2.0f * (float)(p / 4);
        const float u0 = 0.25f * (float)(p % 4), v0 = 0.5f * (float)(p / 4);
        const u16 base = (u16)vertices.size();
        for (u32 c = 0; c < 4; ++c) {
            const float dx = (float)(c & 1), dy = (float)(c >> 1);
            vertices.push_back({{x0 + dx, y0 + 2 * dy, 0}, {0, 0, 1}, {u0 + 0.25f * dx, v0 + 0.5f * dy}});
        }
        for (u16 i : {0, 2, 1, 1, 2, 3})
            indices.push_back((u16)(base + i));
    }
    const u16 backdropBase = (u16)vertices.size();
    for (u32 c = 0; c < 4; ++c) {
        const float dx = (float)(c & 1), dy = (float)(c >> 1);
        vertices.push_back({{-1 + 2 * dx, -1 + 2 * dy, 0.999f}, {0, 0, 1}, {dx, 1 - dy}});
    }
    for (u16 i : {0, 2, 1, 1, 2, 3})
        indices.push_back((u16)(backdropBase + i));
    GLuint vao, buffers[2];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)12);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)24);
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    const GLuint figure = Texture(FIGURE_TEXTURE, FIGURE_TEXTURE, 11), region = Texture(REGION_W, REGION_H, 29);
    // The ring: eight framebuffers of 128 x 128 with their colour textures and depth buffers.
    GLuint targets[PORTRAITS], colors[PORTRAITS], depths[PORTRAITS];
    glGenFramebuffers(PORTRAITS, targets);
    glGenTextures(PORTRAITS, colors);
    glGenRenderbuffers(PORTRAITS, depths);
    for (u32 i = 0; i < PORTRAITS; ++i) {
        glBindTexture(GL_TEXTURE_2D, colors[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIDE, SIDE, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, depths[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, SIDE, SIDE);
        glBindFramebuffer(GL_FRAMEBUFFER, targets[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colors[i], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depths[i]);
    }
    const GLuint program = Program();
    const GLint mvp = glGetUniformLocation(program, "uMvp");
    float portrait[16];
    PortraitMatrix(portrait);
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto phase = [&] {
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        for (u32 i = 0; i < PORTRAITS; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, targets[i]);
            glViewport(0, 0, SIDE, SIDE);
            glClearColor(0, 0, 0, 0);
            glClearDepth(1.0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glUniformMatrix4fv(mvp, 1, GL_FALSE, IDENTITY);
            glBindTexture(GL_TEXTURE_2D, region);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(FIGURE_PANELS * 12));
            glUniformMatrix4fv(mvp, 1, GL_FALSE, portrait);
            glBindTexture(GL_TEXTURE_2D, figure);
            glDrawElements(GL_TRIANGLES, 6 * FIGURE_PANELS, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        SDL_GL_SwapWindow(peer.Window());
        glFinish();
    };
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the peer's program did not link");
    } else {
        phase();
        phase();
        for (auto _ : state)
            phase();
        // Every portrait holds the figure: the middle of the last target is not the clear.
        u8 px[4] = {};
        glBindFramebuffer(GL_FRAMEBUFFER, targets[PORTRAITS - 1]);
        glReadPixels(SIDE / 2, SIDE / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
        if (!px[3])
            state.SkipWithError("the peer's portrait is empty");
    }
    glDeleteProgram(program);
    glDeleteFramebuffers(PORTRAITS, targets);
    glDeleteRenderbuffers(PORTRAITS, depths);
    glDeleteTextures(PORTRAITS, colors);
    glDeleteTextures(1, &figure);
    glDeleteTextures(1, &region);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace

BENCHMARK(PortraitRingOurs)->Name("PortraitRing/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PortraitRingGl)->Name("PortraitRing/gl")->Unit(benchmark::kMillisecond);
