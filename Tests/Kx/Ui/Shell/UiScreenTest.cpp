// Screenshots: numbering in the screens folder of a temporary home; the capture's changes undone
// after the write, also when no file could be made; and on the real back end in an offscreen
// window, the frame written as a JPEG that libjpeg decodes close to the frame read back, or as a
// bitmap (the `bmp` option, or a JPEG writer that fails) that holds it exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Param/Param.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiScreen.h"
#include "Platform/GdiPlus/GdiPlus.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"

namespace UiScreenTests {

namespace {

struct Env {
    std::vector<std::string> calls;
    std::vector<std::pair<u32, std::u16string>> chat;  // channel, coded line
};
Env& E() {
    static Env env;
    return env;
}

std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += (char)*s;
    return out;
}

// Decoded images: R, G, B bytes, top row first.
using GoldenImage::Rgb;
using GoldenImage::DecodeBmp;
using GoldenImage::DecodeJpeg;

class UiScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        E() = Env{};
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        char16_t folder[OS_MAX_PATH];
        InGetUserDataPath(folder, OS_MAX_PATH);
        m_folder = Utf8(folder) + "/Screens";
        Clear();
        UiModuleProcs p{};
        p.commPostText = [](u32 channel, const char16_t* coded) { E().chat.emplace_back(channel, coded); };
        p.avManagerSuspend = [](u32 s) { E().calls.push_back("suspend " + std::to_string(s)); };
        UiSetModuleProcs(&p);
        // The agent views' shadow setting (their preference 0) stands at 5.
        AvModuleProcs av{};
        av.shadowGetSetting = []() -> u32 { return 5; };
        av.shadowSetSetting = [](u32 v) { E().calls.push_back("av 0=" + std::to_string(v)); };
        AvSetModuleProcs(&av);
        MapSetPref(MAP_PREF_REFLECTIONS, 1);
        MapSetPref(MAP_PREF_TEX_QUALITY, 2);
    }
    void TearDown() override {
        MapSetPref(MAP_PREF_REFLECTIONS, 2);
        Clear();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        UiSetModuleProcs(nullptr);
        AvSetModuleProcs(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    void Clear() { (void)std::system(("rm -rf '" + m_folder + "'").c_str()); }
    void Touch(const char* name) {
        (void)std::system(("mkdir -p '" + m_folder + "'").c_str());
        FILE* f = fopen((m_folder + "/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        fclose(f);
    }
    void TakeEveryNumber() {
        (void)std::system(("mkdir -p '" + m_folder + "' && cd '" + m_folder +
                           "' && for i in $(seq -w 1 999); do : > kx$i.jpg; done")
                              .c_str());
    }
    std::string Next() {
        char16_t path[OS_MAX_PATH];
        if (!UiScreenGetPath(OS_MAX_PATH, path))
            return "(none)";
        const std::string p = Utf8(path);
        EXPECT_EQ(p.substr(0, p.rfind('/')), m_folder);
        return p.substr(p.rfind('/') + 1);
    }
    std::set<std::string> Files() {
        std::set<std::string> names;
        FILE* ls = popen(("ls -A '" + m_folder + "' 2>/dev/null").c_str(), "r");
        char line[256];
        while (ls && fgets(line, sizeof line, ls)) {
            std::string s = line;
            if (!s.empty() && s.back() == '\n')
                s.pop_back();
            names.insert(s);
        }
        if (ls)
            pclose(ls);
        return names;
    }
    PropContext* m_prop = nullptr;
    std::string m_folder;
};

TEST_F(UiScreenTest, NumbersFollowTheLargestAndWrapToTheLowestFree) {
    struct Step {
        const char* add;  // a file made before asking (null: none)
        const char* next;
    };
    const Step steps[] = {
        {nullptr, "kx001.jpg"},
        {"kx003.jpg", "kx004.jpg"},
        {"kx010.bmp", "kx011.jpg"},  // any extension counts
        {"kxabc.jpg", "kx011.jpg"},  // not a number: 0, which blocks nothing
        {"kx1a2.jpg", "kx011.jpg"},
        {"kx999.jpg", "kx001.jpg"},  // past 999: the lowest free number
        {"kx001.jpg", "kx002.jpg"},
        {"kx002.png", "kx004.jpg"},
    };
    for (const Step& s : steps) {
        if (s.add)
            Touch(s.add);
        EXPECT_EQ(Next(), s.next) << "after " << (s.add ? s.add : "nothing");
    }
    TakeEveryNumber();
    EXPECT_EQ(Next(), "(none)");
}

TEST_F(UiScreenTest, ACaptureWithoutTheInterfaceRestoresEverythingAlsoWithoutAFile) {
    TakeEveryNumber();
    const bool shown = FrameHideableFramesShown();
    const i32 impostors = ModelImpostorSuppressCount();
    UiScreenBegin(false);
    EXPECT_TRUE(UiScreenIsPending());
    EXPECT_FALSE(FrameHideableFramesShown());
    EXPECT_FALSE(FrameIsCursorShown());
    // Terrain and reflections raised to 3, shadows to the larger of 5 and 3.
    EXPECT_EQ(E().calls, (std::vector<std::string>{"suspend 1", "av 0=5"}));
    EXPECT_EQ(ModelImpostorSuppressCount(), impostors + 1);  // impostors held off
    EXPECT_EQ(3u, MapGetPref(MAP_PREF_REFLECTIONS));
    EXPECT_EQ(3u, MapGetPref(MAP_PREF_TEX_QUALITY));
    E().calls.clear();
    UiScreenBegin(true);  // ignored while pending
    EXPECT_TRUE(E().calls.empty());
    UiScreenWrite();
    EXPECT_FALSE(UiScreenIsPending());
    EXPECT_EQ(FrameHideableFramesShown(), shown);
    EXPECT_TRUE(FrameIsCursorShown());
    EXPECT_EQ(E().calls, (std::vector<std::string>{"suspend 0", "av 0=5"}));
    EXPECT_EQ(ModelImpostorSuppressCount(), impostors);
    EXPECT_EQ(1u, MapGetPref(MAP_PREF_REFLECTIONS));
    EXPECT_EQ(2u, MapGetPref(MAP_PREF_TEX_QUALITY));
    ASSERT_EQ(E().chat.size(), 1u);
    EXPECT_EQ(E().chat[0].first, 10u);
    EXPECT_EQ(E().chat[0].second, std::u16string(TextEncodeId(1863)));
}

TEST_F(UiScreenTest, WithoutADeviceNothingIsWrittenAndThePlayerIsTold) {
    const i32 impostors = ModelImpostorSuppressCount();
    UiScreenBegin(true);
    EXPECT_EQ(E().calls, (std::vector<std::string>{"av 0=5"}));
    EXPECT_EQ(ModelImpostorSuppressCount(), impostors + 1);
    EXPECT_EQ(3u, MapGetPref(MAP_PREF_REFLECTIONS));
    UiScreenWrite();
    EXPECT_EQ(ModelImpostorSuppressCount(), impostors);
    EXPECT_EQ(1u, MapGetPref(MAP_PREF_REFLECTIONS));
    ASSERT_EQ(E().chat.size(), 1u);
    EXPECT_EQ(E().chat[0].second, std::u16string(TextEncodeId(1863)));
    EXPECT_EQ(Files(), std::set<std::string>{});
}

// The real back end in an offscreen window, its frame cleared in coloured blocks.
class UiScreenDeviceTest : public UiScreenTest {
protected:
    static constexpr u32 W = 160, H = 120;
    void SetUp() override {
        UiScreenTest::SetUp();
        // The test's own context stays current; the interface's modules are its fakes.
        m_device = m_gl.Start(W, H, 0);
        ASSERT_NE(m_device, nullptr);
        for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            GrDeviceSetMetric(m_device, mode, GR_METRIC_TEXTURE_REDUCTION, 2);
        const u32 base = 0xFF204060;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &base);
        const u32 colors[] = {0xFFE0C020, 0xFF10A0F0, 0xFFF02080, 0xFF80FF40};
        for (u32 i = 0; i < 4; ++i) {
            const float x = 0.1f + 0.2f * (float)i, y = 0.15f + 0.15f * (float)i;
            const float rect[4] = {x, y, x + 0.25f, y + 0.4f};
            GrDeviceSetViewport(m_device, rect);
            GrDeviceClear(m_device, GR_CLEAR_COLOR, &colors[i]);
        }
        const float whole[4] = {0, 0, 1, 1};
        GrDeviceSetViewport(m_device, whole);
    }
    void TearDown() override {
        if (m_device)
            GrDeviceEndFrame(m_device);
        m_gl.Stop();
        m_device = nullptr;
        GdiPlusTestSetFaults(GDIPLUS_FAULT_NONE);
        UiScreenTest::TearDown();
    }
    // The frame as the device reads it back, as R, G, B bytes.
    Rgb Frame() {
        std::vector<u32> argb(W * H);
        const u32 size[2] = {W, H};
        GrDeviceReadFrame(m_device, GR_FORMAT_ARGB8888, size, argb.data());
        Rgb out{W, H, std::vector<u8>(W * H * 3)};
        for (u32 i = 0; i < W * H; ++i)
            for (u32 c = 0; c < 3; ++c)
                out.pixels[i * 3 + c] = (u8)(argb[i] >> (16 - 8 * c));
        return out;
    }
    // One capture with the interface kept: the chat's one line names the file, which is the
    // only file added.
    void Shoot(const std::string& name) {
        const std::set<std::string> before = Files();
        UiScreenBegin(true);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_REDUCTION), 0u);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION), 0u);
        UiScreenWrite();
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_REDUCTION), 2u);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION), 2u);
        EXPECT_TRUE(FrameIsCursorShown());
        std::set<std::string> added = Files();
        for (const std::string& f : before)
            added.erase(f);
        EXPECT_EQ(added, std::set<std::string>{name});
        std::u16string path;
        for (char c : m_folder + "/" + name)
            path += (char16_t)c;
        ASSERT_EQ(E().chat.size(), 1u);
        EXPECT_EQ(E().chat[0].first, 10u);
        EXPECT_EQ(E().chat[0].second, std::u16string(TextEncode(1862, TEXT_PARAM_LITERAL1, path.c_str(), 0u)));
    }
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
};

TEST_F(UiScreenDeviceTest, TheFrameIsWrittenAsAJpegCloseToTheFrameReadBack) {
    const Rgb frame = Frame();
    // The blocks make the frame worth comparing: several colours show.
    std::set<u32> colours;
    for (size_t i = 0; i < frame.pixels.size(); i += 3)
        colours.insert((u32)frame.pixels[i] << 16 | (u32)frame.pixels[i + 1] << 8 | frame.pixels[i + 2]);
    EXPECT_GE(colours.size(), 3u);
    Touch("kx003.jpg");
    Touch("kx010.bmp");
    Shoot("kx011.jpg");
    const Rgb jpeg = DecodeJpeg(GoldenImage::ReadFile(m_folder + "/kx011.jpg"));
    ASSERT_EQ(jpeg.width, W);
    ASSERT_EQ(jpeg.height, H);
    double squares = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const double d = (double)jpeg.pixels[i] - (double)frame.pixels[i];
        squares += d * d;
    }
    const double mse = squares / (double)frame.pixels.size();
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 40.0);
}

// The `bmp` option, and a JPEG writer that fails, both give a bitmap holding the frame exactly.
TEST_F(UiScreenDeviceTest, ABitmapHoldsTheFrameExactly) {
    const Rgb frame = Frame();
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "the bmp option" : "the JPEG writer fails");
        Clear();
        E().chat.clear();
        ParamSetFlag(PARAM_FLAG_BMP, option ? 1 : 0);
        GdiPlusTestSetFaults(option ? GDIPLUS_FAULT_NONE : GDIPLUS_FAULT_SAVE_FAILS);
        Shoot("kx001.bmp");
        const Rgb bmp = DecodeBmp(GoldenImage::ReadFile(m_folder + "/kx001.bmp"));
        EXPECT_EQ(bmp.width, W);
        EXPECT_EQ(bmp.height, H);
        EXPECT_TRUE(bmp.pixels == frame.pixels);
    }
}

}  // namespace

}  // namespace UiScreenTests
