// The control of post-processing: the settings and their smoothed values, which passes each
// frame runs, and one frame's rendering through the targets and passes of PostProc.cpp.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Services/PostProc/PostProcInt.h"

namespace {

constexpr float ACTIVE_MIN = 1.0f / 512.0f;
constexpr float GRADE_SATURATION_MAX = 0.98f;
// Bits 0x80000 and 0x4000 must be set and bit 0x200 must be clear: caps of 0x84100 qualify,
// 0x84200 and 0x80000 do not.
constexpr u32 QUALIFY_MASK = 0x84200;
constexpr u32 QUALIFY_BITS = 0x84000;
constexpr u32 QUALIFY_VIDEO_MEMORY = 0x2000000;
constexpr u32 SETUP_FLAGS = POSTPROC_CREATE_QUARTER_A | POSTPROC_CREATE_QUARTER_B | POSTPROC_CREATE_SCENE;
constexpr u32 OVERLAY_TEXTURE_OP = 14;
constexpr u32 OVERLAY_OP_ARG = 26;
constexpr u32 OVERLAY_MATERIAL_FLAGS = 0x3E0;
constexpr u32 OVERLAY_SORT_ORDER = 15;
constexpr u32 RENDER_MODE_SCENE = 0;
constexpr u32 RENDER_MODE_AFTER = 2;

// {0, 1} means no tint and unchanged saturation. Those values fail both grade tests in
// PostProcUpdate, so a map that sets nothing costs no grade pass.
struct Grade {
    float tintAmount;
    float saturation;
};

// Holds three layers: the map's base values, the scripted values with their smoothing, and the
// outputs PostProcUpdate mixes from both. The setters write the first two layers and rendering
// reads mostly the third, so a setting shows only after the next update.
struct State {
    u32 ready = 0;
    u32 allowed = 0;
    u32 enabled = 0;
    float bloomAmount = 0;
    u32 bloomAddSmooth = 0;
    Grade envGrade = {0, 1};
    MathVec3 envColor = {1, 1, 1};
    MathVec2 motionBase = {0, 1};
    MathSmoothDamp1State fade = {1, 0, 0, 0};
    MathSmoothDamp1State scriptBloom = {1, 0, 0, 0};
    MathSmoothDamp3State scriptDistort = {1, {}, {}, {}};
    float distortPhase = 0;
    MathSmoothDamp2State scriptMotion = {1, {}, {}, {}};
    MathSmoothDamp2State scriptGrade = {1, {}, {}, {}};
    MathSmoothDamp3State scriptColor = {1, {}, {}, {}};
    // A bit goes up with the first scripted value of its kind and comes down when the fade has run
    // out or on a reset. The setters use it to tell a first use, which seeds the current value,
    // from a change to a running effect.
    u32 scriptBits = 0;
    // Outputs of the update.
    float bloomOut = 0;
    MathVec2 motionOut = {0, 1};
    Grade gradeOut = {0, 1};
    MathVec3 colorOut = {1, 1, 1};
    u32 passes = 0;
    // Made on first need by PostProcAddBloomOverlay, then kept and recoloured until
    // PostProcShutdown closes it.
    HGrModel overlay = nullptr;
    bool gradeScreenLogged = false;
};

State s;

// The top byte is ignored, and color is read without a null test. 0xFFFF8000 gives red 1, green
// 128/255 = 0.502 and blue 0.
MathVec3 ColorFromArgb(const u32* color) {
    const u32 c = *color;
    return {(float)((c >> 16) & 0xFF) / 255.0f, (float)((c >> 8) & 0xFF) / 255.0f, (float)(c & 0xFF) / 255.0f};
}

// Weight 0 gives the base and 1 the scripted value: a base of 0.2 and a scripted 1.0 at weight
// 0.25 give 0.2 + 0.8 * 0.25 = 0.4.
float Mix(float base, float scripted, float weight) {
    return base + (scripted - base) * weight;
}

bool DeviceCannotDraw() {
    return GrDeviceGetStatus(nullptr) >= DDI_DEVICE_LOST;
}

void MakeOverlay() {
    HGrTexture white = GrTextureCreateSolidColor(0xFFFFFFFF);
    const u32 op = OVERLAY_TEXTURE_OP, arg = OVERLAY_OP_ARG;
    HGrMaterial material =
        GrMaterialCreate(1, &white, &op, &arg, nullptr, nullptr, OVERLAY_MATERIAL_FLAGS, OVERLAY_SORT_ORDER);
    static const float RECT[4] = {0, 0, 1, 1};
    s.overlay = material ? GrBuildQuad(RECT, 0, 1, material) : nullptr;
    HandleCloseSafe(white);
    HandleCloseSafe(material);
    if (!s.overlay)
        return;
    // The quad's corners run from 0 to 1, so the orthographic projection over the same range makes
    // it cover the whole view. The transforms are loaded before the model takes its views and
    // transform.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, 1, 1}, 1);
    GrModelSetViews(1, &s.overlay);
    GrModelSetTransform(s.overlay, 0);
}

// The combine of bloom, grade, tint or distortion into the back buffer.
void Combine(u32 mask) {
    using namespace IPostProc;
    const float color[3] = {s.colorOut.x, s.colorOut.y, s.colorOut.z};
    // Distortion is tested first because its pass also takes bloom, tint and saturation, so the
    // other settings still show. It is chosen by its script bit, since no pass bit stands for it,
    // and its amplitude is weighted by the fade here because PostProcUpdate leaves it unweighted.
    if (s.scriptBits & POSTPROC_SCRIPT_DISTORT) {
        PassDistort(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_BACK_BUFFER, s.bloomOut,
                    s.gradeOut.tintAmount, s.gradeOut.saturation, color, s.scriptDistort.current.x * s.fade.current,
                    s.scriptDistort.current.y, s.distortPhase);
    } else if (mask & POSTPROC_PASS_GRADE) {
        // The grade passes add their bloom: a screen-blended bloom gives way to the grade.
        if (s.bloomAddSmooth && !s.gradeScreenLogged) {
            LogMsg(2, "Post-processing: colour grading draws its bloom added, not screen-blended.");
            s.gradeScreenLogged = true;
        }
        // The grade bit may have been set by saturation alone, so the tint is tested again here,
        // against 0 and not ACTIVE_MIN. A tint of 0.001 with saturation 0.5 still takes the tint
        // pass.
        if (s.gradeOut.tintAmount > 0)
            PassBloomTint(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_BACK_BUFFER, s.bloomOut,
                          s.gradeOut.tintAmount, s.gradeOut.saturation, color);
        else
            PassBloomGrade(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_BACK_BUFFER, s.bloomOut,
                           s.gradeOut.saturation);
    } else if (s.bloomAddSmooth) {
        PassBloomScreen(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_BACK_BUFFER, s.bloomOut);
    } else {
        PassBloom(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_BACK_BUFFER, s.bloomOut);
    }
}

}  // namespace

// The system becomes ready even when the device fails the test. The enabled mask then stays 0,
// which empties every frame's pass mask and sends PostProcRender down its overlay path.
void PostProcInit() {
    s.allowed = s.enabled = 0;
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const u32 memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    if ((caps & QUALIFY_MASK) == QUALIFY_BITS && memory >= QUALIFY_VIDEO_MEMORY) {
        s.allowed = s.enabled = 0xFFFFFFFF;
        PostProcSetup(SETUP_FLAGS);
    } else {
        LogMsg(1, "Post-processing: the device does not qualify (caps 0x%x, video memory %u).", caps, memory);
    }
    s.ready = 1;
}

// Reset leaves the overlay model alone, so it is closed and cleared here; a later
// PostProcAddBloomOverlay then builds a new one.
void PostProcShutdown() {
    PostProcRelease();
    PostProcReset();
    s.allowed = s.enabled = 0;
    s.ready = 0;
    HandleCloseSafe(s.overlay);
    s.overlay = nullptr;
    s.gradeScreenLogged = false;
}

u32 PostProcIsReady() {
    return s.ready;
}

// The outputs keep their last values until the next PostProcUpdate. With the script bits gone,
// that update takes the base values whichever branch it enters.
void PostProcReset() {
    s.fade.current = s.fade.target = 0;
    s.bloomAmount = 0;
    s.bloomAddSmooth = 0;
    s.scriptBits = 0;
    s.motionBase = {0, 1};
    s.envGrade = {0, 1};
    s.envColor = {1, 1, 1};
}

void PostProcSetBloom(float amount, u32 addSmooth) {
    s.bloomAmount = amount;
    s.bloomAddSmooth = addSmooth;
}

void PostProcSetEnvTint(float tintAmount, const u32* color, float saturation) {
    s.envGrade = {tintAmount, saturation};
    s.envColor = ColorFromArgb(color);
}

// Only the target moves, so a fade-in that interrupts a fade-out carries on from the weight
// reached so far, without a jump.
void PostProcEffectFadeIn(float seconds) {
    s.fade.smoothTime = seconds;
    s.fade.target = 1;
}

void PostProcEffectFadeOut(float seconds) {
    if (seconds != 0) {
        s.fade.smoothTime = seconds;
        s.fade.target = 0;
    } else {
        // Zero seconds skips the smoothing: the weight drops to 0 at once and is not left to
        // approach it over later frames.
        s.fade.target = s.fade.current = 0;
    }
}

// A scripted value that comes into force starts at rest.
void PostProcSetEffectAmount(float bloom) {
    // The target always changes, but the current value is seeded only on first use. It starts at
    // the map's bloom, so the picture moves away from what is already shown; later calls move on
    // from the value reached.
    s.scriptBloom.target = bloom;
    if (!(s.scriptBits & POSTPROC_SCRIPT_BLOOM)) {
        s.scriptBloom.current = s.bloomAmount;
        s.scriptBloom.velocity = 0;
        s.scriptBits |= POSTPROC_SCRIPT_BLOOM;
    }
}

void PostProcSetEffectParams(float amplitude, float frequency, float speed) {
    s.scriptDistort.target = {amplitude, frequency, speed};
    if (!(s.scriptBits & POSTPROC_SCRIPT_DISTORT)) {
        // The amplitude grows from 0 so that the wave does not pop in, while frequency and speed
        // start at their targets and do not sweep on the way.
        s.scriptDistort.current = {0, frequency, speed};
        s.scriptDistort.velocity = {};
        s.distortPhase = 0;
        s.scriptBits |= POSTPROC_SCRIPT_DISTORT;
    }
}

void PostProcSetMotionBlur(float amount, float zoom) {
    s.scriptMotion.target = {amount, zoom};
    if (!(s.scriptBits & POSTPROC_SCRIPT_MOTION_BLUR)) {
        // Motion blur starts at its targets, so on first use the fade weight alone brings it in.
        // Later calls are smoothed.
        s.scriptMotion.current = s.scriptMotion.target;
        s.scriptMotion.velocity = {};
        s.scriptBits |= POSTPROC_SCRIPT_MOTION_BLUR;
    }
}

namespace {

// The scripted grade's first use starts it at its targets, the tint's colour with it.
void StartScriptGrade() {
    if (!(s.scriptBits & POSTPROC_SCRIPT_GRADE)) {
        s.scriptGrade.current = s.scriptGrade.target;
        s.scriptColor.current = s.scriptColor.target;
        s.scriptGrade.velocity = {};
        s.scriptColor.velocity = {};
        s.scriptBits |= POSTPROC_SCRIPT_GRADE;
    }
}

}  // namespace

void PostProcSetTintColor(float tintAmount, const u32* color, float saturation) {
    // The targets must be written before StartScriptGrade, which copies them into the current
    // values on first use.
    s.scriptGrade.target = {tintAmount, saturation};
    s.scriptColor.target = ColorFromArgb(color);
    StartScriptGrade();
}

void PostProcSetSaturation(float tintAmount, float saturation) {
    s.scriptGrade.target = {tintAmount, saturation};
    StartScriptGrade();
}

void PostProcUpdate(float dt) {
    s.passes = 0;
    MathSmoothDamp1(&s.fade, dt);
    // Both tests are needed. A fade-in that has just begun also has a weight near 0, but its
    // target of 1 keeps it out of this branch, which would otherwise drop the script bits just
    // set.
    if (s.fade.current <= ACTIVE_MIN && s.fade.target <= 0) {
        s.bloomOut = s.bloomAmount;
        s.motionOut = s.motionBase;
        s.gradeOut = s.envGrade;
        s.colorOut = s.envColor;
        // Clearing the bits ends the effect: the next scripted setter counts as a first use and
        // seeds its value again.
        s.scriptBits = 0;
    } else {
        // A frame with scripted values in force steps the fade a second time.
        MathSmoothDamp1(&s.fade, dt);
        const float f = s.fade.current;
        if (s.scriptBits & POSTPROC_SCRIPT_DISTORT) {
            MathSmoothDamp3(&s.scriptDistort, dt);
            // Adding up speed times dt keeps the wave continuous when the speed changes. At speed
            // 2 and a dt of 0.016 the phase moves on by 0.032.
            s.distortPhase += dt * s.scriptDistort.current.z;
        }
        if (s.scriptBits & POSTPROC_SCRIPT_BLOOM) {
            MathSmoothDamp1(&s.scriptBloom, dt);
            s.bloomOut = Mix(s.bloomAmount, s.scriptBloom.current, f);
        } else {
            s.bloomOut = s.bloomAmount;
        }
        if (s.scriptBits & POSTPROC_SCRIPT_MOTION_BLUR) {
            MathSmoothDamp2(&s.scriptMotion, dt);
            s.motionOut = {Mix(s.motionBase.x, s.scriptMotion.current.x, f),
                           Mix(s.motionBase.y, s.scriptMotion.current.y, f)};
        } else {
            s.motionOut = s.motionBase;
        }
        if (s.scriptBits & POSTPROC_SCRIPT_GRADE) {
            MathSmoothDamp2(&s.scriptGrade, dt);
            MathSmoothDamp3(&s.scriptColor, dt);
            s.gradeOut = {Mix(s.envGrade.tintAmount, s.scriptGrade.current.x, f),
                          Mix(s.envGrade.saturation, s.scriptGrade.current.y, f)};
            // The tint approaches the scripted colour from last frame's output.
            s.colorOut = {Mix(s.colorOut.x, s.scriptColor.current.x, f), Mix(s.colorOut.y, s.scriptColor.current.y, f),
                          Mix(s.colorOut.z, s.scriptColor.current.z, f)};
        } else {
            s.gradeOut = s.envGrade;
            s.colorOut = s.envColor;
        }
    }
    // The pass bits follow the mixed outputs, not the settings, so a pass stops once its effect
    // has faded below the threshold. Saturation asks for a grade only below 0.98: 0.97 does, 0.99
    // without a tint does not.
    if (s.bloomOut > ACTIVE_MIN)
        s.passes |= POSTPROC_PASS_BLOOM;
    if (s.motionOut.x > ACTIVE_MIN)
        s.passes |= POSTPROC_PASS_MOTION_BLUR;
    if (s.gradeOut.tintAmount > ACTIVE_MIN || s.gradeOut.saturation < GRADE_SATURATION_MAX)
        s.passes |= POSTPROC_PASS_GRADE;
}

void PostProcRender(const PostProcModelArray* scene, const PostProcModelArray* after, u32 clearAll,
                    const u32* clearColor) {
    using namespace IPostProc;
    const bool haveAfter = after && after->Count();
    u32 mask = s.passes;
    if (haveAfter)
        mask |= POSTPROC_PASS_AFTER;
    // The enabled mask is either 0 or all ones, so a device that did not qualify loses every bit
    // here, the after models' included.
    mask &= s.enabled;
    const bool lost = DeviceCannotDraw();
    const u32 clearFlags = clearAll ? GR_CLEAR_COLOR | GR_CLEAR_DEPTH : GR_CLEAR_DEPTH;
    const u32 color = clearColor ? *clearColor : 0;

    // The targets are prepared last, so a lost device or a frame without passes never gets as far
    // as making them.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) && !lost && mask && PostProcEnsureTargets()) {
        // Motion blur needs last frame's picture, which is still in the scene target, so the new
        // scene must go to the back buffer first. Multisampled devices take the same route and
        // reach the scene texture by a copy.
        if (!GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE) && !(mask & POSTPROC_PASS_MOTION_BLUR)) {
            BindTarget(POSTPROC_TARGET_SCENE, clearFlags, color);
            RenderScene(POSTPROC_TARGET_SCENE, scene);
        } else {
            BindTarget(POSTPROC_TARGET_BACK_BUFFER, clearFlags, color);
            RenderScene(POSTPROC_TARGET_BACK_BUFFER, scene);
            // A scene target just made or revalidated holds no picture to blur with.
            if ((mask & POSTPROC_PASS_MOTION_BLUR) && !PostProcSceneTargetIsFresh())
                PassMotionBlur(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER, s.motionOut.x, s.motionOut.y);
            // Copying after the blur stores the blurred picture, so next frame's blur builds on
            // this one and trails fade over several frames.
            PassCopy(POSTPROC_TARGET_BACK_BUFFER, POSTPROC_TARGET_SCENE);
        }
        // This has to follow the freshness test above, which asks about the target as the last
        // frame left it.
        SceneTargetFilled();
        if (mask & (POSTPROC_PASS_BLOOM | POSTPROC_PASS_GRADE)) {
            // The two quarter targets take turns as source and destination, so no pass reads the
            // target it writes. Two rounds of horizontal and vertical blur end in quarter A, which
            // Combine reads.
            PassDownsample(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A);
            PassBlurH(POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_QUARTER_B, 1.0f);
            PassBlurV(POSTPROC_TARGET_QUARTER_B, POSTPROC_TARGET_QUARTER_A, 1.0f);
            PassBlurH(POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_QUARTER_B, 1.0f);
            PassBlurV(POSTPROC_TARGET_QUARTER_B, POSTPROC_TARGET_QUARTER_A, 1.0f);
            Combine(mask);
        } else if (mask & POSTPROC_PASS_AFTER) {
            // With only after models, the scene may so far exist in the scene target alone, and
            // this copy brings it to the back buffer. Motion blur without after models needs no
            // copy, as its picture was made there.
            PassCopy(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER);
        }
        // The back buffer must be current before the after models are drawn, so that they land on
        // the finished picture while the scene target can be read as a texture.
        RestoreTarget();
        if (haveAfter) {
            GrDeviceRenderModels(nullptr, after->Count(), reinterpret_cast<const void* const*>(after->Ptr()),
                                 RENDER_MODE_AFTER);
            GrDeviceFlush(nullptr);
        }
        return;
    }

    // Without passes: the grey overlay stands in for bloom.
    PostProcModelArray models;
    if (scene)
        models = *scene;
    // Any bloom above 0 counts here, not only one above ACTIVE_MIN. The test for a lost device
    // also keeps the overlay from being built on one.
    if (s.bloomOut > 0 && !lost)
        PostProcAddBloomOverlay(&models);
    GrDeviceClear(nullptr, clearFlags, clearColor);
    GrDeviceRenderModels(nullptr, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()),
                         RENDER_MODE_SCENE);
    GrDeviceFlush(nullptr);
}

void PostProcAddBloomOverlay(PostProcModelArray* scene) {
    if (!s.overlay)
        MakeOverlay();
    if (!s.overlay)
        return;
    // The bloom comes from map data: any float, clamped to a grey byte.
    const float scale = s.bloomAddSmooth ? 0.125f : 0.25f;
    // Bloom 1 gives 0.25 * 255 + 128 = 191.75, so grey 191; with the smooth flag it gives 159.875,
    // so 159. NaN is caught before the cast because converting it to an integer is undefined.
    const float grey = std::floor(s.bloomOut * scale * 255.0f + 128.0f);
    const u32 g = std::isnan(grey) ? 128u : (u32)std::clamp(grey, 0.0f, 255.0f);
    // The multiplication repeats the grey byte in all four channels, alpha included: 191, or 0xBF,
    // becomes 0xBFBFBFBF.
    GrModelSetColor(s.overlay, g * 0x01010101u);
    scene->Add(s.overlay);
}

void PostProcGetOutputs(PostProcOutputs* out) {
    out->bloom = s.bloomOut;
    out->motionAmount = s.motionOut.x;
    out->motionZoom = s.motionOut.y;
    out->tintAmount = s.gradeOut.tintAmount;
    out->saturation = s.gradeOut.saturation;
    out->tint[0] = s.colorOut.x;
    out->tint[1] = s.colorOut.y;
    out->tint[2] = s.colorOut.z;
    // The distortion values come straight from the smoothing state and outlast the effect, so
    // scriptBits tells whether they are in force. The amplitude is weighted as in Combine.
    out->distortAmplitude = s.scriptDistort.current.x * s.fade.current;
    out->distortFrequency = s.scriptDistort.current.y;
    out->distortPhase = s.distortPhase;
    out->fade = s.fade.current;
    out->scriptBits = s.scriptBits;
    out->passes = s.passes;
}
