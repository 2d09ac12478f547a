// One post-processed frame at 1,024 x 768: through PostProcRender on the graphics device and the
// Direct3D 9 back end (bloom with a tint grade: the scene drawn into the scene target, its
// quarter-size downsample, two pairs of blurs, the combine into the back buffer, the present)
// against the same frame written in plain GL: the same scene into a texture of the screen's
// size with a depth buffer, the same four-tap downsample and blur programs into two textures of
// a quarter size, the same combine into a framebuffer object standing for the back buffer, and
// its flipped copy into the window, as the back end presents. Both headless on Mesa, one thread
// in the rasteriser.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>


#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Bench/BenchGl.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768, QUARTER_W = WIDTH / 4, QUARTER_H = HEIGHT / 4;
constexpr u32 GRADIENT_W = 64, GRADIENT_H = 64;
constexpr float BLOOM = 0.4f, TINT = 0.5f, SATURATION = 0.8f;
constexpr u32 TINT_COLOR = 0xFFC08040;

// The scene: a gradient over the whole screen and blocks of solid colours (rect, ARGB).
struct Block {
    float rect[4];
    u32 color;
};
constexpr Block BLOCKS[] = {
    {{0.10f, 0.10f, 0.30f, 0.35f}, 0xFFFFFFFF}, {{0.40f, 0.15f, 0.55f, 0.30f}, 0xFFFF2010},
    {{0.65f, 0.60f, 0.90f, 0.85f}, 0xFFF0F080}, {{0.20f, 0.60f, 0.35f, 0.90f}, 0xFF000000},
    {{0.70f, 0.05f, 0.72f, 0.50f}, 0xFFFFFFFF}, {{0.05f, 0.45f, 0.60f, 0.4513f}, 0xFFFFFFFF},
    {{0.45f, 0.45f, 0.55f, 0.55f}, 0xFF10E0FF},
};

std::vector<u8> GradientTexels() {
    std::vector<u8> texels(GRADIENT_W * GRADIENT_H * 4);
    for (u32 y = 0; y < GRADIENT_H; ++y)
        for (u32 x = 0; x < GRADIENT_W; ++x) {
            u8* t = &texels[(y * GRADIENT_W + x) * 4];
            t[0] = (u8)(40 + 120 * y / GRADIENT_H);
            t[1] = (u8)(60 + 60 * std::sin((float)x * 0.2f) + 50 * (float)y / (float)GRADIENT_H);
            t[2] = (u8)(30 + 180 * x / GRADIENT_W);
            t[3] = 0xFF;
        }
    return texels;
}

// ---- Ours -------------------------------------------------------------------------------------

HGrModel Quad(const float rect[4], HGrMaterial material) {
    HGrModel m = material ? GrBuildQuad(rect, 0, 1, material) : nullptr;
    HandleCloseSafe(material);
    if (!m)
        return nullptr;
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, 1, 1}, 1);
    GrModelSetViews(1, &m);
    GrModelSetTransform(m, 0);
    return m;
}

void PostProcFrameOurs(benchmark::State& state) {
    BenchGl gl{nullptr};
    const HGrDevice device = gl.Start(WIDTH, HEIGHT, BenchGl::VALIDATE);
    PostProcModelArray scene;
    if (!device) {
        state.SkipWithError("no video or no device");
    } else {
        const std::vector<u8> texels = GradientTexels();
        const u8* levels[1] = {texels.data()};
        HGrTexture gradient = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {GRADIENT_W, GRADIENT_H}, 1, 0);
        const u32 op = GR_TEXOP_LOAD;
        static const float WHOLE[4] = {0, 0, 1, 1};
        scene.Add(Quad(WHOLE, GrMaterialCreate(1, &gradient, &op, nullptr, nullptr, nullptr, 0, 0)));
        HandleCloseSafe(gradient);
        for (const Block& b : BLOCKS)
            scene.Add(Quad(b.rect, GrMaterialCreateSolidColor(b.color)));
        PostProcInit();
        PostProcSetBloom(BLOOM, 0);
        PostProcSetEnvTint(TINT, &TINT_COLOR, SATURATION);
        const u32 clear = 0xFF000000;
        auto frame = [&] {
            PostProcUpdate(1.0f / 60);
            PostProcRender(&scene, nullptr, 1, &clear);
            GrDeviceEndFrame(device);
            glFinish();
        };
        PostProcOutputs out{};
        PostProcGetOutputs(&out);
        if (!PostProcGetTarget(POSTPROC_TARGET_SCENE)) {
            state.SkipWithError("the device does not qualify for post-processing");
        } else {
            // The first frames make the pass models, their programs and the driver's variants.
            frame();
            frame();
            for (auto _ : state)
                frame();
            PostProcGetOutputs(&out);
            if (out.passes != (POSTPROC_PASS_BLOOM | POSTPROC_PASS_GRADE))
                state.SkipWithError("the frames ran other passes");
            else if (GrDeviceGetStatus(device) != DDI_OK)
                state.SkipWithError("the device failed");
        }
        PostProcShutdown();
        for (HGrModel m : scene)
            HandleCloseSafe(m);
    }
}

// ---- Plain GL ---------------------------------------------------------------------------------

// Every full-screen pass places the unit square over its target; texture coordinate 0 is the
// position plus half a texel of uDims, texture coordinate 1 an eighth.
const char* const PASS_VS =
    "#version 130\nin vec2 a_pos; uniform vec4 uDims; out vec2 v_t0; out vec2 v_t1;\n"
    "void main() { gl_Position = vec4(2.0 * a_pos.x - 1.0, 1.0 - 2.0 * a_pos.y, 0.0, 1.0);\n"
    "  v_t0 = a_pos + 0.5 * uDims.xy; v_t1 = a_pos + 0.125 * uDims.xy; }\n";
// A scene quad: the unit square mapped onto its rectangle, at depth 0.5, textured and tinted.
const char* const SCENE_VS =
    "#version 130\nin vec2 a_pos; uniform vec4 uRect; out vec2 v_t0;\n"
    "void main() { vec2 p = mix(uRect.xy, uRect.zw, a_pos);\n"
    "  gl_Position = vec4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.5, 1.0); v_t0 = a_pos; }\n";
const char* const SCENE_FS =
    "#version 130\nuniform sampler2D s0; in vec2 v_t0; out vec4 o;\n"
    "void main() { o = texture(s0, v_t0); }\n";
const char* const DOWNSAMPLE_FS =
    "#version 130\nuniform sampler2D s0; uniform vec4 uDims; in vec2 v_t0; out vec4 o;\n"
    "void main() { vec2 c = v_t0 - 0.5 * uDims.xy;\n"
    "  vec4 a = 0.25 * (texture(s0, c + vec2(1.0, 1.0) * uDims.xy) + texture(s0, c + vec2(3.0, 1.0) * "
    "uDims.xy)\n"
    "                 + texture(s0, c + vec2(1.0, 3.0) * uDims.xy) + texture(s0, c + vec2(3.0, 3.0) * "
    "uDims.xy));\n"
    "  o = a * dot(a.rgb, vec3(0.2125, 0.7154, 0.0721)); }\n";
// The blurs: four taps along one axis; uStep is the tap spacing (BlurParams.w times a texel).
const char* const BLUR_FS =
    "#version 130\nuniform sampler2D s0; uniform vec2 uStep; in vec2 v_t0; out vec4 o;\n"
    "void main() { o = 0.147914 * texture(s0, v_t0 - 2.24766 * uStep) + 0.487427 * texture(s0, v_t0 - "
    "0.444672 * uStep)\n"
    "  + 0.328026 * texture(s0, v_t0 + 1.33924 * uStep) + 0.0366328 * texture(s0, v_t0 + 3.0 * uStep); }\n";
// The combine: saturation, the tint (multiplying in the dark parts, screening in the bright),
// then the bloom.
const char* const COMBINE_FS =
    "#version 130\nuniform sampler2D s0; uniform sampler2D s1; uniform vec4 uBloom; uniform vec4 uSat;\n"
    "uniform vec4 uTint; uniform vec4 uTintComp; in vec2 v_t0; in vec2 v_t1; out vec4 o;\n"
    "void main() { vec4 s = texture(s0, v_t0); vec4 b = texture(s1, v_t1);\n"
    "  float l = dot(s.rgb, vec3(0.2125, 0.7154, 0.0721)); float l2 = l * l;\n"
    "  vec3 g = l + uSat.x * (s.rgb - l); vec3 m = g * uTint.rgb; vec3 sc = 1.0 - (1.0 - g) * "
    "uTintComp.rgb;\n"
    "  vec3 t = m + (sc - m) * l2;\n"
    "  o = vec4(g + (t - g) * uTint.w + 2.0 * uBloom.x * b.rgb, 1.0); }\n";

GLuint Program(const char* vs, const char* fs) {
    const GLuint p = glCreateProgram(), v = BenchGlCompile(GL_VERTEX_SHADER, vs),
                 f = BenchGlCompile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "a_pos");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "s0"), 0);
    glUniform1i(glGetUniformLocation(p, "s1"), 1);
    return p;
}

GLuint Texture(u32 w, u32 h, const void* bgra) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return t;
}

// A framebuffer drawing into a texture, with the depth buffer when one is given.
GLuint Target(GLuint texture, GLuint depth) {
    GLuint fbo;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depth)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    return fbo;
}

void PostProcFrameGl(benchmark::State& state) {
    const BenchGlWindow peer(WIDTH, HEIGHT);
    if (peer.Error()) {
        state.SkipWithError(peer.Error());
        return;
    }
    SDL_Window* window = peer.Window();
    // The unit square, and the scene's textures: the gradient and a texel of each block colour.
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const float square[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(0);
    const std::vector<u8> texels = GradientTexels();
    std::vector<GLuint> sceneTextures = {Texture(GRADIENT_W, GRADIENT_H, texels.data())};
    for (const Block& b : BLOCKS)
        sceneTextures.push_back(Texture(1, 1, &b.color));
    // The targets: the back buffer and the scene at full size with the depth buffer, the two
    // quarters without.
    GLuint depth;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, WIDTH, HEIGHT);
    const GLuint backTex = Texture(WIDTH, HEIGHT, nullptr), sceneTex = Texture(WIDTH, HEIGHT, nullptr);
    const GLuint quarterA = Texture(QUARTER_W, QUARTER_H, nullptr),
                 quarterB = Texture(QUARTER_W, QUARTER_H, nullptr);
    const GLuint back = Target(backTex, depth), sceneTarget = Target(sceneTex, depth);
    const GLuint targetA = Target(quarterA, 0), targetB = Target(quarterB, 0);
    const GLuint sceneProgram = Program(SCENE_VS, SCENE_FS), downsample = Program(PASS_VS, DOWNSAMPLE_FS);
    const GLuint blur = Program(PASS_VS, BLUR_FS), combine = Program(PASS_VS, COMBINE_FS);
    const float r = (float)(TINT_COLOR >> 16 & 0xFF) / 255, g = (float)(TINT_COLOR >> 8 & 0xFF) / 255,
                b = (float)(TINT_COLOR & 0xFF) / 255;
    const float bloom = BLOOM * 0.98f + 0.008f, saturation = SATURATION * 0.98f + 0.008f;
    glUseProgram(combine);
    glUniform4f(glGetUniformLocation(combine, "uBloom"), bloom, bloom, bloom, bloom);
    glUniform4f(glGetUniformLocation(combine, "uSat"), saturation, saturation, saturation, saturation);
    glUniform4f(glGetUniformLocation(combine, "uTint"), r, g, b, TINT);
    glUniform4f(glGetUniformLocation(combine, "uTintComp"), 1 - r, 1 - g, 1 - b, TINT);
    glUniform4f(glGetUniformLocation(combine, "uDims"), 1.0f / WIDTH, 1.0f / HEIGHT, 0, 0);
    glUseProgram(downsample);
    glUniform4f(glGetUniformLocation(downsample, "uDims"), 1.0f / WIDTH, 1.0f / HEIGHT, 0, 0);
    glUseProgram(blur);
    glUniform4f(glGetUniformLocation(blur, "uDims"), 1.0f / QUARTER_W, 1.0f / QUARTER_H, 0, 0);
    const GLint sceneRect = glGetUniformLocation(sceneProgram, "uRect"),
                blurStep = glGetUniformLocation(blur, "uStep");
    auto pass = [&](GLuint target, u32 w, u32 h, GLuint source) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, (GLsizei)w, (GLsizei)h);
        glBindTexture(GL_TEXTURE_2D, source);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    auto frame = [&] {
        // The scene into its target.
        glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
        glViewport(0, 0, WIDTH, HEIGHT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(sceneProgram);
        glActiveTexture(GL_TEXTURE0);
        static const float WHOLE[4] = {0, 0, 1, 1};
        for (size_t i = 0; i < sceneTextures.size(); ++i) {
            glUniform4fv(sceneRect, 1, i ? BLOCKS[i - 1].rect : WHOLE);
            glBindTexture(GL_TEXTURE_2D, sceneTextures[i]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glDisable(GL_DEPTH_TEST);
        // The downsample and two pairs of blurs at a quarter size.
        glUseProgram(downsample);
        pass(targetA, QUARTER_W, QUARTER_H, sceneTex);
        glUseProgram(blur);
        for (u32 pair = 0; pair < 2; ++pair) {
            glUniform2f(blurStep, 1.0f / QUARTER_W, 0);
            pass(targetB, QUARTER_W, QUARTER_H, quarterA);
            glUniform2f(blurStep, 0, 1.0f / QUARTER_H);
            pass(targetA, QUARTER_W, QUARTER_H, quarterB);
        }
        // The combine into the back buffer, then its flipped copy into the window.
        glUseProgram(combine);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, quarterA);
        glActiveTexture(GL_TEXTURE0);
        pass(back, WIDTH, HEIGHT, sceneTex);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, back);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, WIDTH, HEIGHT, 0, HEIGHT, WIDTH, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
    };
    GLint linked = 1;
    for (GLuint p : {sceneProgram, downsample, blur, combine}) {
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        linked &= ok != 0;
    }
    if (!linked) {
        state.SkipWithError("a peer program did not link");
    } else {
        frame();
        frame();
        for (auto _ : state)
            frame();
        // The combine drew the scene: a white block's centre is bright.
        u8 px[4] = {};
        glBindFramebuffer(GL_FRAMEBUFFER, back);
        glReadPixels(WIDTH / 5, HEIGHT - 1 - HEIGHT / 5, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
        if (px[0] < 200 || px[1] < 200 || px[2] < 200)
            state.SkipWithError("the peer's frame is not the scene");
    }
    for (GLuint p : {sceneProgram, downsample, blur, combine})
        glDeleteProgram(p);
    const GLuint fbos[4] = {back, sceneTarget, targetA, targetB};
    glDeleteFramebuffers(4, fbos);
    glDeleteRenderbuffers(1, &depth);
    for (GLuint t : {backTex, sceneTex, quarterA, quarterB})
        glDeleteTextures(1, &t);
    glDeleteTextures((GLsizei)sceneTextures.size(), sceneTextures.data());
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace

BENCHMARK(PostProcFrameOurs)->Name("PostProcFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PostProcFrameGl)->Name("PostProcFrame/gl")->Unit(benchmark::kMillisecond);
