// Screenshots: a replayed session with a "Capture" folder draws an interface through the GL
// layer on Mesa and writes every frame as a 640 x 480 bitmap; the last one is compared with the
// same scene drawn here on the processor, rectangle by rectangle, within a small tolerance, or,
// for text, with a reference image checked by eye. On a mismatch the pictures are kept as
// bitmaps in the working directory (or THV_SCREENSHOT_DIR).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Main/MainWire.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/TestSupport.h"

namespace {

constexpr u32 WIDTH = 640, HEIGHT = 480;  // the capture; the interface is 1024 x 768 units
constexpr float SCALE = 640.0f / 1024.0f;
constexpr u32 PASSES = 3;
constexpr u32 PASS_MS = 300;  // long frames pass through the smoothing unchanged

struct Rgb {
    u8 r, g, b;
};

// One coloured panel of the scene: its rectangle in the parent (y up from the bottom edge),
// its colour (ARGB) and style.
struct Panel {
    const char* name;
    const char* parent;
    FrameVec2 pos, size;
    u32 color;
    u32 style;
    i32 priority;
    bool outline;  // a white outline inside the panel's edge on the text layer
    u32 inset;     // a quad of this colour 16 units inside the edge on the text layer (0: none)
    bool art;      // the nine-part art panel instead of the colour
    const char16_t* text;  // a white line of text on the text layer in the default font
};

// The nine-part art: 64 x 64 texels, 16-texel borders; red corners, a green top edge, a cyan
// bottom edge, yellow sides and a blue middle (colours as 0xRRGGBB).
constexpr u32 ART_SIDE = 64, ART_BORDER = 16;
constexpr u32 ART_CORNER = 0xC02020, ART_TOP = 0x20C040, ART_BOTTOM = 0x20C0C0, ART_SIDES = 0xE0C020,
              ART_MIDDLE = 0x2040C0;
const char16_t ART_FILE[] = u"nine.bmp";

u32 ArtTexel(u32 x, u32 row) {
    const bool left = x < ART_BORDER, right = x >= ART_SIDE - ART_BORDER;
    const bool top = row < ART_BORDER, bottom = row >= ART_SIDE - ART_BORDER;
    if ((left || right) && (top || bottom))
        return ART_CORNER;
    if (top)
        return ART_TOP;
    if (bottom)
        return ART_BOTTOM;
    return left || right ? ART_SIDES : ART_MIDDLE;
}

// Sizes and places are multiples of 8 units: 5 pixels of the capture, so every edge falls
// between pixels. Priorities keep the siblings' draw order fixed.
const Panel SCENE[] = {
    {"back", nullptr, {0, 0}, {1024, 768}, 0xFF303030, 0, 0, false, 0, false, nullptr},
    {"panel", nullptr, {64, 64}, {384, 288}, 0xFF2040C0, 0, 1, true, 0, false, nullptr},
    {"inner", "panel", {32, 32}, {128, 96}, 0xFFC02020, 0, 0, false, 0, false, nullptr},
    {"fading", nullptr, {512, 64}, {384, 288}, 0xFF20C040, 0, 2, false, 0, false, nullptr},
    // A model frame: its text layer is drawn in its own client viewport, not the parent's.
    {"scene", nullptr, {640, 448}, {256, 256}, 0xFF404040, FRAME_STYLE_MODEL_RENDER, 3, false, 0xFFE0C020, false, nullptr},
    // The art stretched over 96 x 288 units with borders of 16 units.
    {"art", nullptr, {912, 64}, {96, 288}, 0, 0, 4, false, 0, true, nullptr},
    {"modal", nullptr, {128, 448}, {384, 256}, 0xFFE0E0E0, FRAME_STYLE_MODAL, 5, false, 0, false, nullptr},
};

// A line of text over a dark panel; its picture is checked against a reference image.
const Panel TEXT_SCENE[] = {
    {"back", nullptr, {0, 0}, {1024, 768}, 0xFF202020, 0, 0, false, 0, false, nullptr},
    {"line", nullptr, {64, 352}, {640, 48}, 0xFF204080, 0, 1, false, 0, false, u"Thornvale frames: 0123456789 ABC xyz"},
};

struct SceneState {
    static inline const Panel* scene = nullptr;
    static inline size_t sceneCount = 0;
    static inline HGrDevice device = nullptr;
    static inline std::map<FrameId, const Panel*> panels;
    static inline std::map<std::string, FrameId> ids;
};

// A quad of one colour: the colour's texture modulated by the model's colour, whose alpha is
// the frame's opacity.
void AddColour(FrameId f, const FrameRect& rect, u32 argb, u32 layer) {
    HGrTexture colour = GrTextureCreateSolidColorEx(argb, 0);
    const u32 op = 7, arg = 18;
    HGrMaterial m = GrMaterialCreate(1, &colour, &op, &arg, nullptr, nullptr, 0x3E0, 0);
    HandleClose(colour);
    FrameAddMaterial(f, rect, m, {0, 0}, {1, 1}, layer, nullptr);
    HandleClose(m);
}

i32 PanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        const Panel* p = SceneState::panels[hdr.frameId];
        const float w = paint->width, h = paint->height;
        if (p && (paint->layerMask & 0x01) && !p->art)
            AddColour(hdr.frameId, {0, 0, w, h}, p->color, 0);
        if (p && (paint->layerMask & 0x01) && p->art) {
            const float borders[4] = {16, 16, 16, 16};
            FrameAddArtSliced(hdr.frameId, {0, 0, w, h}, borders, ART_FILE, {ART_SIDE, ART_SIDE}, 7, 0, 0, nullptr);
        }
        if (p && p->outline && (paint->layerMask & 0x40)) {
            FrameOutlineParams o{hdr.frameId, {8, 8, w - 8, h - 8}, 0xFFFFFFFF, 0xFFFFFFFF, 6, nullptr};
            FrameAddOutline(o);
        }
        if (p && p->text && (paint->layerMask & 0x40))
            FrameAddText(hdr.frameId, p->text, (u32)-1, {8, 0, w - 8, h}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF,
                         nullptr, nullptr, FRAME_LAYER_TEXT);
        if (p && p->inset && (paint->layerMask & 0x40))
            AddColour(hdr.frameId, {16, 16, w - 16, h - 16}, p->inset, 6);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The replayed session: the frame system on the GL device, the scene, three passes of 0.3 s;
// the green panel fades in from 0 over 1.2 s from the second pass on: at 0.5 in the third.
void RunScene(const EvtHeader*, const void*) {
    FrameInitialize(SceneState::device);
    FrameOnWindowSize(1024, 768);
    const FrameId root = FrameIdOf(FrameGetRoot());
    for (size_t i = 0; i < SceneState::sceneCount; ++i) {
        const Panel& p = SceneState::scene[i];
        const FrameId parent = p.parent ? SceneState::ids[p.parent] : root;
        const FrameId f = FrameCreate(parent, p.style, 0, PanelProc, 0, nullptr);
        SceneState::panels[f] = &p;
        SceneState::ids[p.name] = f;
        if (p.priority)
            FrameSetZOrder(f, p.priority);
        FrameSetRect(f, p.pos, p.size);
    }
    EvtEndFrame end{};
    for (u32 i = 0; i < PASSES; ++i) {
        if (i == 1 && SceneState::ids.count("fading"))
            FrameFadeOpacity(SceneState::ids["fading"], 0, 1, 1.2f, FRAME_FADE_FROM_SOURCE);
        FrameUpdatePass(PASS_MS);
        FrameRenderPass(&end);
    }
    FrameShutdown();
}

// ---- The processor's drawing ------------------------------------------------------------

struct Picture {
    std::vector<Rgb> px = std::vector<Rgb>(WIDTH * HEIGHT, Rgb{0, 0, 0});
    // Blends a colour of alpha a (0..255) over the rectangle, in interface units (y up from
    // the bottom edge; the picture's rows run down from the top).
    void Fill(float x0, float y0, float x1, float y1, u32 argb, u32 alpha) {
        const u32 px0 = (u32)(x0 * SCALE), px1 = (u32)(x1 * SCALE);
        const u32 py0 = HEIGHT - (u32)(y1 * SCALE), py1 = HEIGHT - (u32)(y0 * SCALE);
        const double a = alpha / 255.0;
        for (u32 y = py0; y < py1 && y < HEIGHT; ++y) {
            for (u32 x = px0; x < px1 && x < WIDTH; ++x) {
                Rgb& d = px[y * WIDTH + x];
                auto mix = [a](u32 s, u8 dst) { return (u8)(s * a + dst * (1 - a) + 0.5); };
                d = Rgb{mix(argb >> 16 & 0xFF, d.r), mix(argb >> 8 & 0xFF, d.g), mix(argb & 0xFF, d.b)};
            }
        }
    }
};

// The scene of the last pass: the panels, the outline's four one-pixel sides, the green panel
// at opacity 0.5 (alpha 128), the model frame and its inset, the nine parts of the art, the
// modal frame's shade (black at alpha 51, a fifth) over
// everything drawn before the modal frame, then the modal frame itself.
Picture Expected() {
    Picture p;
    p.Fill(0, 0, 1024, 768, 0x303030, 255);
    p.Fill(64, 64, 448, 352, 0x2040C0, 255);
    p.Fill(96, 96, 224, 192, 0xC02020, 255);
    p.Fill(512, 64, 896, 352, 0x20C040, 128);
    // The outline: 8 units inside the panel, one pixel wide along each side.
    const float x0 = 72, y0 = 72, x1 = 440, y1 = 344, w = 1 / SCALE;
    p.Fill(x0, y0, x1, y0 + w, 0xFFFFFF, 255);
    p.Fill(x0, y1 - w, x1, y1, 0xFFFFFF, 255);
    p.Fill(x0, y0, x0 + w, y1, 0xFFFFFF, 255);
    p.Fill(x1 - w, y0, x1, y1, 0xFFFFFF, 255);
    p.Fill(640, 448, 896, 704, 0x404040, 255);
    p.Fill(656, 464, 880, 688, 0xE0C020, 255);
    // The art: rows of 16, 256 and 16 units up from y 64, columns of 16, 64 and 16 from x 912.
    const float xs[4] = {912, 928, 992, 1008}, ys[4] = {64, 80, 336, 352};
    for (u32 row = 0; row < 3; ++row) {
        for (u32 col = 0; col < 3; ++col) {
            // The art's first row is at the top: texel rows from the top edge down.
            const u32 texRow = row == 2 ? 0 : row == 1 ? ART_SIDE / 2 : ART_SIDE - 1;
            const u32 texCol = col == 0 ? 0 : col == 1 ? ART_SIDE / 2 : ART_SIDE - 1;
            p.Fill(xs[col], ys[row], xs[col + 1], ys[row + 1], ArtTexel(texCol, texRow), 255);
        }
    }
    p.Fill(0, 0, 1024, 768, 0x000000, 51);
    p.Fill(128, 448, 512, 704, 0xE0E0E0, 255);
    return p;
}

u32 Le32(const std::string& b, size_t at) {
    u32 v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A 24-bit bitmap as pixels, top row first; empty when it is not one of width x height.
std::vector<Rgb> ReadBmp(const std::string& b, u32 width = WIDTH, u32 height = HEIGHT) {
    if (b.size() < 54 || b.substr(0, 2) != "BM" || Le32(b, 18) != width || (b[28] != 24))
        return {};
    const i32 h = (i32)Le32(b, 22);
    if ((u32)std::abs(h) != height)
        return {};
    const u32 offset = Le32(b, 10), stride = (width * 3 + 3) & ~3u;
    if (b.size() < offset + (size_t)stride * height)
        return {};
    std::vector<Rgb> out(width * height);
    for (u32 y = 0; y < height; ++y) {
        const u32 row = h > 0 ? height - 1 - y : y;
        const u8* s = reinterpret_cast<const u8*>(b.data()) + offset + (size_t)row * stride;
        for (u32 x = 0; x < width; ++x)
            out[y * width + x] = Rgb{s[3 * x + 2], s[3 * x + 1], s[3 * x]};
    }
    return out;
}

// A 24-bit bitmap of width x height pixels given top row first (rows of a multiple of 4 bytes).
void WriteBmp(const std::string& path, const std::vector<Rgb>& px, u32 width = WIDTH, u32 height = HEIGHT) {
    const u32 stride = width * 3, size = 54 + stride * height;
    std::string b(54, '\0');
    auto put32 = [&b](size_t at, u32 v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1;
    b[28] = 24;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const Rgb& c = px[(height - 1 - y) * width + x];
            b += (char)c.b;
            b += (char)c.g;
            b += (char)c.r;
        }
    }
    TestSupport::WriteFile(path, b);
}

void WriteArt(const std::string& path) {
    const u32 stride = ART_SIDE * 3;
    std::string b(54, '\0');
    auto put32 = [&b](size_t at, u32 v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + stride * ART_SIDE);
    put32(10, 54);
    put32(14, 40);
    put32(18, ART_SIDE);
    put32(22, ART_SIDE);
    b[26] = 1;
    b[28] = 24;
    for (u32 y = 0; y < ART_SIDE; ++y) {
        for (u32 x = 0; x < ART_SIDE; ++x) {
            const u32 c = ArtTexel(x, ART_SIDE - 1 - y);  // bottom row first
            b += (char)(c & 0xFF);
            b += (char)(c >> 8 & 0xFF);
            b += (char)(c >> 16 & 0xFF);
        }
    }
    TestSupport::WriteFile(path, b);
}

class FrameScreenshotGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SdlInstalled() || SdlInstall());
        Dx9BindSetCreate(nullptr);
        previous = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
        GrDeviceResetInterfaceChoice();
        MainWireGraphicsCore();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    }
    void TearDown() override {
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, previous);
        GrDeviceResetInterfaceChoice();
        FrameResetGlobals();
        FrameFontReset();
    }
    // Replays the session with the temporary folder as the working directory.
    template <size_t N>
    void Replay(const Panel (&scene)[N]) {
        SceneState::scene = scene;
        SceneState::sceneCount = N;
        char before[4096];
        ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
        ASSERT_EQ(mkdir(dir.File("Capture").c_str(), 0700), 0);
        WriteArt(dir.File("nine.bmp"));
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        SceneState::device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_NE(SceneState::device, nullptr);
        {
            EvtTest::Fixture evt;
            EvtTest::CreateOneFramePlayback(RunScene);
            u32 now = TimeGetMsSystem();
            EvtTest::RunUntilGone(&now, 16, 50);
            EXPECT_EQ(EvtContextCount(), 0u);
        }
        GrDeviceDestroy(SceneState::device);
        SceneState::device = nullptr;
        SceneState::panels.clear();
        SceneState::ids.clear();
        EXPECT_EQ(chdir(before), 0);
    }
    TestSupport::TempDir dir;
    GrDdiEntryProc previous = nullptr;
};

TEST_F(FrameScreenshotGl, PanelsAnOutlineAFadeAModelFrameAndAModalShade) {
    Replay(SCENE);
    const std::string last = dir.File("Capture") + "/0000000" + std::to_string(PASSES - 1) + ".bmp";
    const std::vector<Rgb> got = ReadBmp(TestSupport::ReadFile(last));
    ASSERT_EQ(got.size(), (size_t)WIDTH * HEIGHT) << last;
    const Picture want = Expected();
    // Each channel within 3 of the drawing here (the driver rounds its blending), and each
    // edge within a pixel: a pixel may take any value between the colours around it in the
    // other picture (the outline's sides lie on pixel boundaries, where the rasteriser picks
    // the pixel on one side). Inside the art two pixels: its filtering mixes the colours of
    // neighbouring parts over a pixel and a half. Both ways round, so that a missing line
    // counts too.
    auto near = [](const std::vector<Rgb>& a, const std::vector<Rgb>& b, u32 x, u32 y) {
        const Rgb c = a[y * WIDTH + x];
        const bool art = x >= 568 && x < 632 && y >= 258 && y < 442;  // 912..1008 by 64..352, and 2
        const u32 r = art ? 2 : 1;
        Rgb lo{255, 255, 255}, hi{0, 0, 0};
        for (u32 ny = y >= r ? y - r : 0; ny <= y + r && ny < HEIGHT; ++ny) {
            for (u32 nx = x >= r ? x - r : 0; nx <= x + r && nx < WIDTH; ++nx) {
                const Rgb d = b[ny * WIDTH + nx];
                lo = Rgb{std::min(lo.r, d.r), std::min(lo.g, d.g), std::min(lo.b, d.b)};
                hi = Rgb{std::max(hi.r, d.r), std::max(hi.g, d.g), std::max(hi.b, d.b)};
            }
        }
        auto in = [](u8 v, u8 l, u8 h) { return v + 3 >= l && v <= h + 3; };
        return in(c.r, lo.r, hi.r) && in(c.g, lo.g, hi.g) && in(c.b, lo.b, hi.b);
    };
    u32 wrong = 0, firstX = 0, firstY = 0;
    for (u32 y = 0; y < HEIGHT; ++y) {
        for (u32 x = 0; x < WIDTH; ++x) {
            if (!near(got, want.px, x, y) || !near(want.px, got, x, y)) {
                if (!wrong++) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (wrong) {
        const char* out = std::getenv("THV_SCREENSHOT_DIR");
        const std::string folder = out && *out ? out : ".";
        WriteBmp(folder + "/FrameScreenshot-got.bmp", got);
        WriteBmp(folder + "/FrameScreenshot-want.bmp", want.px);
    }
    const Rgb a = got[firstY * WIDTH + firstX], b = want.px[firstY * WIDTH + firstX];
    EXPECT_EQ(wrong, 0u) << "first at (" << firstX << ", " << firstY << "): " << (int)a.r << "," << (int)a.g << ","
                         << (int)a.b << " for " << (int)b.r << "," << (int)b.g << "," << (int)b.b;
}

TEST_F(FrameScreenshotGl, ALineOfTextMatchesItsReference) {
    Replay(TEXT_SCENE);
    const std::string last = dir.File("Capture") + "/0000000" + std::to_string(PASSES - 1) + ".bmp";
    const std::vector<Rgb> got = ReadBmp(TestSupport::ReadFile(last));
    ASSERT_EQ(got.size(), (size_t)WIDTH * HEIGHT) << last;
    // The text frame: 64..704 across, 352..400 up: pixels 40..440 across, rows 230..260 down.
    constexpr u32 X0 = 40, Y0 = 230, W = 400, H = 30;
    std::vector<Rgb> line(W * H);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x)
            line[y * W + x] = got[(Y0 + y) * WIDTH + X0 + x];
    // The reference (FrTextLine.bmp) was drawn by this test once and checked by eye: the whole
    // line legible in the default font, white on the panel's blue, at the frame's top left 8
    // units in. Each channel within 8 of it; on a mismatch the line drawn is saved.
    const char* source = std::getenv("THV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::vector<Rgb> want =
        ReadBmp(TestSupport::ReadFile(std::string(source) + "/Tests/Engine/Frame/Gl/FrTextLine.bmp"), W, H);
    u32 wrong = 0;
    for (u32 i = 0; i < W * H && want.size() == line.size(); ++i) {
        const Rgb a = line[i], b = want[i];
        wrong += std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
    }
    if (wrong || want.size() != line.size()) {
        const char* out = std::getenv("THV_SCREENSHOT_DIR");
        WriteBmp(std::string(out && *out ? out : ".") + "/FrTextLine-got.bmp", line, W, H);
    }
    ASSERT_EQ(want.size(), line.size()) << "no reference";
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
