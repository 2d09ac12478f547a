// Post-processing frames on the recording back end: which targets, passes, constants and
// copies each frame's stream holds, and how failures fall back to drawing without passes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Tests/Engine/Services/PostProc/PostProcTestUtil.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"

namespace {

using PostProcTest::Fixture;
using PostProcTest::Ops;
using Lines = std::vector<std::string>;

const u32 WHITE = 0xFFFFFFFF;

// The scene into target 3, then the downsample and both blur pairs at a quarter size.
Lines SceneAndBlurs() {
    return {"target 3 depth 1", "clear 2",          "draw model ffffffff", "target 1 depth 0", "draw downsample",
            "target 2 depth 0", "draw blurH",       "target 1 depth 0",    "draw blurV",       "target 2 depth 0",
            "draw blurH",       "target 1 depth 0", "draw blurV",          "target back depth 1"};
}

Lines Plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lines of a frame from the first line equal to `from`, up to the next draw.
Lines ConstantsAfter(const Lines& frame, const std::string& from) {
    Lines out;
    bool in = false;
    for (const std::string& l : frame) {
        if (l == from) {
            in = true;
            continue;
        }
        if (in && l.rfind("  ", 0) != 0)
            break;
        if (in)
            out.push_back(l);
    }
    return out;
}

// A dump without the performance graph's values (record 30), which are the frame's times.
std::string WithoutTimes(const std::string& dump) {
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        end = end == std::string::npos ? dump.size() : end + 1;
        std::string line = dump.substr(at, end - at);
        const size_t type = line.find(" 30: ");
        const size_t values = line.find(" = ");
        if (type != std::string::npos && values != std::string::npos && values > type)
            line = line.substr(0, values) + " = (times)\n";
        out += line;
        at = end;
    }
    return out;
}

// Compares text with a stored file under Tests/Engine/Services/PostProc/Golden; THV_UPDATE_GOLDEN=1
// rewrites the file instead (after a deliberate change of the stream).
void CheckGolden(const char* name, const std::string& text) {
    const char* source = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(source) << "THV_SOURCE_DIR is not set";
    const std::string path = std::string(source) + "/Tests/Engine/Services/PostProc/Golden/" + name;
    if (getenv("THV_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary).write(text.data(), (std::streamsize)text.size());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, text) << name << " differs from the stored dump";
}

class PostProcRenderTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        Qualify();
        PostProcInit();
        m_scene.Add(SceneModel());
    }
    PostProcModelArray m_scene;
};

TEST_F(PostProcRenderTest, FramesByTheirSettings) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool after;
        u32 clearAll;
        Lines ops;
    };
    const Case cases[] = {
        {"bloom 0.5: the bloom mask", [] { PostProcSetBloom(0.5f, 0); }, false, 0,
         Plus(SceneAndBlurs(), {"draw bloom"})},
        {"bloom 0.001: no pass, the overlay at grey 128", [] { PostProcSetBloom(0.001f, 0); }, false, 0,
         {"clear 2", "draw model ffffffff", "draw model 80808080"}},
        {"screen-blended bloom", [] { PostProcSetBloom(0.5f, 1); }, false, 0,
         Plus(SceneAndBlurs(), {"draw bloomScreen"})},
        {"saturation 0.97 grades", [] { PostProcSetEnvTint(0, &WHITE, 0.97f); }, false, 0,
         Plus(SceneAndBlurs(), {"draw bloomGrade"})},
        {"saturation 0.99 does not", [] { PostProcSetEnvTint(0, &WHITE, 0.99f); }, false, 0,
         {"clear 2", "draw model ffffffff"}},
        {"a tint grades with the tint pass", [] { PostProcSetEnvTint(0.5f, &WHITE, 1); }, false, 0,
         Plus(SceneAndBlurs(), {"draw bloomTint"})},
        {"grading with a screen-blended bloom takes the grade pass",
         [] {
             PostProcSetBloom(0.5f, 1);
             PostProcSetEnvTint(0, &WHITE, 0.5f);
         },
         false, 0, Plus(SceneAndBlurs(), {"draw bloomGrade"})},
        {"a null after array and a zero mask: clear flags 2", [] {}, false, 0, {"clear 2", "draw model ffffffff"}},
        {"and with clearAll: clear flags 3", [] {}, false, 1, {"clear 3", "draw model ffffffff"}},
        {"after models alone: the scene target copied back, then the models late", [] {}, true, 0,
         {"target 3 depth 1", "clear 2", "draw model ffffffff", "target back depth 1", "draw copy",
          "draw model ff0000ff"}},
        {"after models with bloom", [] { PostProcSetBloom(0.5f, 0); }, true, 0,
         Plus(SceneAndBlurs(), {"draw bloom", "draw model ff0000ff"})},
    };
    HGrModel afterModel = AfterModel();
    std::string dumps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcReset();
        c.set();
        PostProcModelArray after;
        after.Add(afterModel);
        const Lines frame = Frame(&m_scene, c.after ? &after : nullptr, c.clearAll);
        EXPECT_EQ(Ops(frame), c.ops);
        // The after models are queued once, late (render mode 2: only sort order 16).
        EXPECT_EQ(QueuedModes(afterModel), c.after ? std::vector<u32>{2} : std::vector<u32>{});
        // A flush before every target change.
        for (size_t i = 0; i < frame.size(); ++i) {
            if (frame[i].rfind("target ", 0) == 0) {
                EXPECT_TRUE(i == 0 || frame[i - 1] == "flush") << i;
            }
        }
        dumps += std::string("== ") + c.name + "\n" + WithoutTimes(m_dump);
    }
    // Every record of the table's frames, as the recorder dumps them.
    CheckGolden("FramesByTheirSettings.txt", dumps);
}

// The map's data can ask for both: the grade pass takes them, with one log line.
TEST_F(PostProcRenderTest, GradingWithAScreenBloomLogsOnce) {
    PostProcSetBloom(0.5f, 1);
    PostProcSetEnvTint(0.3f, &WHITE, 0.5f);
    CLogCapture log;
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), Plus(SceneAndBlurs(), {"draw bloomTint"}));
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), Plus(SceneAndBlurs(), {"draw bloomTint"}));
    EXPECT_EQ(log.Count("screen-blended"), 1u);
}

TEST_F(PostProcRenderTest, PassConstantsAtTheBackBufferSize) {
    PostProcSetBloom(0.5f, 0);
    const Lines frame = Frame(&m_scene, nullptr);
    EXPECT_EQ(ConstantsAfter(frame, "draw downsample"), Lines{"  ScreenDimsInv = 0.000976562 0.00130208 0 0"});
    EXPECT_EQ(ConstantsAfter(frame, "draw blurH"), Lines{"  BlurParams = 0.00390625 0.00520833 0 1"});
    EXPECT_EQ(ConstantsAfter(frame, "draw blurV"), Lines{"  BlurParams = 0.00390625 0.00520833 0 1"});
    // 0.5 x 0.98 + 0.008.
    EXPECT_EQ(ConstantsAfter(frame, "draw bloom"), Lines{"  BloomAmount = 0.498 0.498 0.498 0.498"});

    // Grade and tint: saturation 0.5 -> 0.498; colour (1, 0.5, 0) from 0xFFFF8000.
    PostProcSetBloom(0, 0);
    const u32 orange = 0xFFFF8000;
    PostProcSetEnvTint(0.25f, &orange, 0.5f);
    const Lines tint = Frame(&m_scene, nullptr);
    EXPECT_EQ(ConstantsAfter(tint, "draw bloomTint"),
              (Lines{"  BloomAmount = 0.008 0.008 0.008 0.008", "  PostProcSaturation = 0.498 0.498 0.498 0.498",
                     "  PostProcTintColor = 1 0.501961 0 0.25", "  PostProcTintColorComp = 0 0.498039 1 0.25"}));
}

TEST_F(PostProcRenderTest, ScriptedDistortionCombinesOnTheGrid) {
    PostProcSetBloom(0.5f, 0);
    PostProcEffectFadeIn(0.01f);
    PostProcSetEffectParams(0.02f, 3, 2);
    Frame(&m_scene, nullptr);
    const Lines frame = Frame(&m_scene, nullptr);
    EXPECT_EQ(Ops(frame), Plus(SceneAndBlurs(), {"draw distort"}));
    const Lines constants = ConstantsAfter(frame, "draw distort");
    ASSERT_EQ(constants.size(), 5u);
    float aft[4] = {};
    ASSERT_EQ(std::sscanf(constants[4].c_str(), "  DistortAFT = %f %f %f %f", &aft[0], &aft[1], &aft[2], &aft[3]), 4)
        << constants[4];

    // The same two updates worked out here from the smoothing step of the runtime's helpers: a
    // critically damped step with w = 2 / smooth time, x = w dt, e = 1 / (1 + x + x^2/2 + x^3/6).
    struct Damp {
        double time, current, target, velocity;
        void Step(double dt) {
            const double w = 2 / time, x = w * dt, e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
            const double change = current - target, temp = (velocity + w * change) * dt;
            velocity = (velocity - w * temp) * e;
            current = target + (change + temp) * e;
        }
    };
    const double dt = 1.0 / 60;
    Damp fade{0.01, 0, 1, 0};
    // Amplitude from 0 towards 0.02 with smooth time 1; frequency and speed start at their
    // targets (3 and 2) and stay there.
    Damp amplitude{1, 0, 0.02, 0};
    double phase = 0;
    for (int frame = 0; frame < 2; ++frame) {
        fade.Step(dt);
        fade.Step(dt);  // the fade steps twice while scripted values are in force
        amplitude.Step(dt);
        phase += dt * 2;
    }
    // By hand: frame 1 has w = 2, x = 1/30, e = 0.967743, temp = -0.04 / 60, so velocity
    // 0.00129032 and current 0.02 - 0.0206667 e = 1.0866e-5; frame 2 current 4.2516e-5. The
    // fade stands at 0.970282 after two steps of its 0.01 s smooth time, 0.999785 after four.
    EXPECT_NEAR(amplitude.current, 4.2516e-5, 0.0001e-5);
    EXPECT_NEAR(fade.current, 0.999785, 1e-6);
    // The code steps in floats: target + (change + temp) e cancels near 0.02, whose float
    // spacing is 1.9e-9, so a few of those apart.
    EXPECT_NEAR(aft[0], amplitude.current * fade.current, 1e-8);
    EXPECT_NEAR(aft[1], 3 * 3.14159265358979, 1e-5);
    EXPECT_NEAR(aft[2], phase, 1e-6);
    EXPECT_NEAR(aft[2], 4.0 / 60, 1e-6);
    EXPECT_EQ(aft[3], 0);
}

TEST_F(PostProcRenderTest, MotionBlurDrawsLastFramesSceneButNotOverAFreshTarget) {
    PostProcEffectFadeIn(0.01f);
    PostProcSetMotionBlur(0.5f, 1);
    // The scene goes to the back buffer, is blurred with last frame's and copied (command 3).
    const Lines blurred = {"clear 2", "draw model ffffffff", "draw motionBlur", "copy 3"};
    const Lines plain = {"clear 2", "draw model ffffffff", "copy 3"};
    // The targets were made at set-up: the first frame has no picture to blur with.
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), plain);
    const Lines second = Frame(&m_scene, nullptr);
    EXPECT_EQ(Ops(second), blurred);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    char want[96];
    // Zoom 1: an unscaled copy with alpha = amount.
    std::snprintf(want, sizeof want, "  MotionBlur = 0 1 0 %.6g", o.motionAmount);
    EXPECT_EQ(ConstantsAfter(second, "draw motionBlur"), Lines{want});
    // A reset at unchanged dims revalidates the targets, and that frame draws no motion blur.
    GrDeviceReset(m_device);
    const Lines afterReset = Ops(Frame(&m_scene, nullptr));
    EXPECT_EQ(afterReset, (Lines{"target 3 depth 0", "target 1 depth 0", "target 2 depth 0", "target back depth 1",
                                 "clear 2", "draw model ffffffff", "copy 3"}));
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), blurred);
    // A resize remakes them at the new dims: a device reset follows, and again no motion blur.
    SetMetric(GR_METRIC_WIDTH, 800);
    SetMetric(GR_METRIC_HEIGHT, 600);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    Take();
    const Lines resized = Ops(Frame(&m_scene, nullptr));
    EXPECT_EQ(resized, (Lines{"target 3 depth 0", "target 1 depth 0", "target 2 depth 0", "target back depth 1",
                              "reset", "clear 2", "draw model ffffffff", "copy 3"}));
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), blurred);
}

TEST_F(PostProcRenderTest, ResizeGivesQuarterTargetsOfTheNewDims) {
    PostProcSetBloom(0.5f, 0);
    SetMetric(GR_METRIC_WIDTH, 802);
    SetMetric(GR_METRIC_HEIGHT, 601);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    const Lines frame = Frame(&m_scene, nullptr);
    // 802 / 4 = 200, 601 / 4 = 150.
    EXPECT_EQ(ConstantsAfter(frame, "draw blurH"), Lines{"  BlurParams = 0.005 0.00666667 0 1"});
    EXPECT_EQ(ConstantsAfter(frame, "draw downsample"), Lines{"  ScreenDimsInv = 0.00124688 0.00166389 0 0"});
}

// Each failure draws the frame without passes; the grey overlay stands in for bloom 0.5
// (floor(0.5 x 0.25 x 255 + 128) = 159) unless the device is lost.
TEST_F(PostProcRenderTest, FailuresDrawWithoutPasses) {
    const Lines overlay = {"clear 2", "draw model ffffffff", "draw model 9f9f9f9f"};
    const Lines bare = {"clear 2", "draw model ffffffff"};
    struct Case {
        const char* name;
        std::function<void(PostProcRenderTest*)> fail;
        Lines ops;
    };
    const Case cases[] = {
        {"a lost device", [](PostProcRenderTest* t) { t->m_lost = true; }, bare},
        {"no shader level", [](PostProcRenderTest* t) { t->SetMetric(GR_METRIC_SHADER_LEVEL, 0); }, overlay},
        {"caps without render-target bit",
         [](PostProcRenderTest* t) {
             t->SetMetric(GR_METRIC_CAPS, 0x4000);
             PostProcInit();
         },
         overlay},
        {"caps that require power-of-two textures",
         [](PostProcRenderTest* t) {
             t->SetMetric(GR_METRIC_CAPS, 0x84200);
             PostProcInit();
         },
         overlay},
        {"16 MiB of video memory",
         [](PostProcRenderTest* t) {
             t->SetMetric(GR_METRIC_VIDEO_MEMORY, 16u << 20);
             PostProcInit();
         },
         overlay},
        {"targets that fail their check after a reset",
         [](PostProcRenderTest* t) {
             GrRecorder::GetScript().results[DDI_CMD_RENDER_TARGET] = DDI_OUT_OF_VIDEO_MEMORY;
             GrDeviceReset(t->m_device);
         },
         // The check at unchanged dims fails, the targets are made again and fail again.
         Plus({"target 3 depth 0", "target back depth 1", "target 3 depth 0", "target back depth 1"}, overlay)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcShutdown();
        m_lost = false;
        Qualify();
        PostProcInit();
        PostProcSetBloom(0.5f, 0);
        CLogCapture log;
        c.fail(this);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), c.ops);
        GrRecorder::GetScript().results.clear();
        m_lost = false;
    }
}

TEST_F(PostProcRenderTest, AFailedPreparationSticksUntilSetUp) {
    PostProcShutdown();
    GrRecorder::GetScript().results[DDI_CMD_RENDER_TARGET] = DDI_OUT_OF_VIDEO_MEMORY;
    CLogCapture log;
    PostProcInit();
    EXPECT_EQ(PostProcGetTarget(3), nullptr) << "released";
    GrRecorder::GetScript().results.clear();
    PostProcSetBloom(0.5f, 0);
    const Lines overlay = {"clear 2", "draw model ffffffff", "draw model 9f9f9f9f"};
    // The device's last answer was the failure: it cannot draw, so not even the overlay.
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), (Lines{"clear 2", "draw model ffffffff"}));
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), overlay) << "nothing is tried again";
    PostProcSetup(POSTPROC_CREATE_QUARTER_A | POSTPROC_CREATE_QUARTER_B | POSTPROC_CREATE_SCENE);
    EXPECT_EQ(Ops(Frame(&m_scene, nullptr)), Plus(SceneAndBlurs(), {"draw bloom"}));
}

TEST_F(PostProcRenderTest, OverlayGreyFromAnyBloom) {
    SetMetric(GR_METRIC_SHADER_LEVEL, 0);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    struct Case {
        float bloom;
        u32 addSmooth;
        const char* draw;  // the overlay's draw, or null for none
    };
    const Case cases[] = {
        {0.001f, 0, "draw model 80808080"},  // floor(0.06375 + 128)
        {0.5f, 0, "draw model 9f9f9f9f"},    // floor(159.875)
        {0.5f, 1, "draw model 8f8f8f8f"},    // floor(143.9375)
        {100.0f, 0, "draw model ffffffff"},  // clamped to 255
        {1e30f, 1, "draw model ffffffff"},
        {0, 0, nullptr},  // no bloom, no overlay
        {-3, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bloom);
        PostProcSetBloom(c.bloom, c.addSmooth);
        const Lines ops = Ops(Frame(&m_scene, nullptr));
        Lines want = {"clear 2", "draw model ffffffff"};
        if (c.draw)
            want.push_back(c.draw);
        EXPECT_EQ(ops, want);
    }
}

TEST_F(PostProcRenderTest, TheLastDeviceReleasesTargetsAndModels) {
    PostProcSetBloom(0.5f, 0);
    Frame(&m_scene, nullptr);
    ASSERT_NE(PostProcGetTarget(3), nullptr);
    for (const void* h : m_handles)
        HandleClose(h);
    m_handles.clear();
    GrDeviceDestroy(m_device);
    m_device = nullptr;
    EXPECT_EQ(PostProcGetTarget(1), nullptr);
    EXPECT_EQ(PostProcGetTarget(3), nullptr);
    // A later shutdown (the exit) finds nothing to release and touches no device.
    PostProcShutdown();
    PostProcRelease();
}

}  // namespace
