// A screenshot of a 1920 x 1080 frame, in milliseconds a shot, headless on Mesa (SDL's offscreen
// driver unless another is chosen). The frame is a photograph laid into the device's back
// buffer once. Ours is the screenshot key's work: UiScreenBegin and UiScreenWrite (the frame
// read back through the device, converted, and written as a numbered JPEG file at the writer's
// quality 95 with full-resolution chroma, the file removed again between shots). The peer reads
// the same back buffer with glReadPixels as BGRA and compresses it with TurboJPEG's tjCompress2
// at the same quality, subsampling and DCT, writing the same file, byte for byte.
//
// Both shoot the frame the device has, which is not always the size asked: a window is kept
// within its display's work area, and SDL's offscreen display is 1024 x 768, so there the frame
// is 1024 x 768 (the counters name the size shot). A display of 1920 x 1080 or more (an X
// server, SDL_VIDEODRIVER=x11) gives the full size.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Base/Os/Linux/OsPath.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgJpeg.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiScreen.h"
#include "Tests/Support/GlDevice.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 WIDTH = 1920, HEIGHT = 1080;

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += (char)*s;
    return out;
}

// Lays a photograph of the frame's size into the framebuffer bound for drawing: a texture of it
// blitted in. Finds the row order glReadPixels gives of that framebuffer: the back end keeps the
// frame's top row first in its own framebuffer, a window keeps it last.
bool LayPhoto(GLint target, u32 width, u32 height, int* rowOrder) {
    const std::vector<u32> photo = CbTextureImage(CB_TEXTURE_PHOTO, {width, height}, 5);
    GLuint texture = 0, source = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)width, (GLsizei)height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 photo.data());
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)target);
    glBlitFramebuffer(0, 0, (GLint)width, (GLint)height, 0, 0, (GLint)width, (GLint)height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)target);
    std::vector<u32> first(width);
    glReadPixels(0, 0, (GLsizei)width, 1, GL_BGRA, GL_UNSIGNED_BYTE, first.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &source);
    glDeleteTextures(1, &texture);
    const auto sameColour = [](u32 a, u32 b) { return ((a ^ b) & 0xFFFFFF) == 0; };
    if (std::equal(first.begin(), first.end(), photo.begin(), sameColour))
        *rowOrder = 0;
    else if (std::equal(first.begin(), first.end(), photo.end() - width, sameColour))
        *rowOrder = TJFLAG_BOTTOMUP;
    else
        return false;
    return glGetError() == GL_NO_ERROR;
}

// The device with the photograph in its back buffer, made for each benchmark and taken down
// with it, with the home folder the screenshots go to: the back buffer's framebuffer for the
// peer to read and the frame's size.
class Scene {
public:
    Scene() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        char home[] = "/tmp/thv-screenshot-bench.XXXXXX";
        if (!mkdtemp(home))
            return;
        m_home = home;
        for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR"}) {
            if (const char* was = getenv(name))
                m_saved.emplace_back(name, was);
            setenv(name, home, 1);
        }
        UiSetModuleProcs(nullptr);
        const HGrDevice device = m_gl.Start(WIDTH, HEIGHT, TestSupport::GL_DEVICE_OWN_CONTEXT);
        if (!device)
            return;
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
        u32 black = 0xFF000000;
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceFlush(device);
        // The frame the device was given, which the screenshot reads.
        width = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
        height = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &backBuffer);
        char16_t path[OS_MAX_PATH];
        if (!width || !height || !LayPhoto(backBuffer, width, height, &rowOrder) ||
            !UiScreenGetPath(OS_MAX_PATH, path))
            return;
        folder = Narrow(path);
        folder.resize(folder.rfind('/'));
        ok = true;
    }
    ~Scene() {
        m_gl.Stop();
        for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR"})
            unsetenv(name);
        for (const auto& [name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
        if (!m_home.empty())
            std::filesystem::remove_all(m_home);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    GLint backBuffer = 0;
    u32 width = 0, height = 0;
    int rowOrder = 0;  // TurboJPEG's flag for the rows glReadPixels gives: 0 top first, or bottom up
    std::string folder;
    bool ok = false;

private:
    TestSupport::GlDevice m_gl;
    std::string m_home;
    std::vector<std::pair<std::string, std::string>> m_saved;  // the variables the home replaced
};

// Removes what a shot wrote: every file of the folder.
void EmptyFolder(const Scene& s) {
    for (const char* ext : {".jpg", ".bmp"})
        for (u32 n = 1; n < 4; ++n) {
            char name[32];
            snprintf(name, sizeof name, "/kx%03u%s", n, ext);
            unlink((s.folder + name).c_str());
        }
}

long FileBytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fclose(f);
    return n;
}

void ScreenshotOurs(benchmark::State& state) {
    const Scene s;
    if (!s.ok) {
        state.SkipWithError("no device or no screens folder");
        return;
    }
    long bytes = 0;
    for (auto _ : state) {
        UiScreenBegin(true);
        UiScreenWrite();
        state.PauseTiming();
        bytes = FileBytes(s.folder + "/kx001.jpg");
        EmptyFolder(s);
        state.ResumeTiming();
    }
    if (!bytes)
        state.SkipWithError("no JPEG file was written");
    state.counters["bytes"] = (double)bytes;
    state.counters["width"] = s.width;
    state.counters["height"] = s.height;
}

void ScreenshotTurbo(benchmark::State& state) {
    const Scene s;
    if (!s.ok) {
        state.SkipWithError("no device or no screens folder");
        return;
    }
    tjhandle handle = tjInitCompress();
    const u32 width = s.width, height = s.height;
    std::vector<u8> frame((size_t)width * height * 4);
    const std::string path = s.folder + "/kx001.jpg";
    unsigned long bytes = 0;
    for (auto _ : state) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)s.backBuffer);
        glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Compressed top row first, as the file shows the frame, with the accurate integer DCT
        // the writer uses (TurboJPEG's default is the fast one): the two files are the same bytes.
        if (tjCompress2(handle, frame.data(), (int)width, (int)width * 4, (int)height, TJPF_BGRX, &out, &size,
                        TJSAMP_444, IMG_JPEG_QUALITY, s.rowOrder | TJFLAG_ACCURATEDCT) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        FILE* f = fopen(path.c_str(), "wb");
        const bool written = f && fwrite(out, 1, size, f) == size;
        if (f)
            fclose(f);
        tjFree(out);
        if (!written) {
            state.SkipWithError("the file could not be written");
            break;
        }
        bytes = size;
        state.PauseTiming();
        EmptyFolder(s);
        state.ResumeTiming();
    }
    tjDestroy(handle);
    state.counters["bytes"] = (double)bytes;
    state.counters["width"] = width;
    state.counters["height"] = height;
}

}  // namespace

BENCHMARK(ScreenshotOurs)->Name("Screenshot/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenshotTurbo)->Name("Screenshot/glturbo")->Unit(benchmark::kMillisecond);
