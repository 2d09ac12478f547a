#include "Bench/BenchGl.h"

#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"

namespace {

// The clock the benchmarks with preferences run at: a fixed day, one second into it.
constexpr u64 FIXED_FILE_TIME = 133000000000000000ull;
constexpr u32 FIXED_MS = 1000;

}  // namespace

BenchGl::BenchGl(const char* tag) {
    BenchGlHeadless();
    if (tag)
        m_archive.emplace(tag);
}

HGrDevice BenchGl::Start(u32 width, u32 height, u32 flags) {
    if (m_archive && !m_archive->Get())
        return nullptr;
    const HGrDevice device = m_gl.Start(width, height);
    if (!device)
        return nullptr;
    m_flags = flags;
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
    if (flags & VALIDATE)
        GrDeviceValidate(device);
    if (flags & PREFS) {
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetReal(FIXED_FILE_TIME, FIXED_MS);
        PrefLoad();
    }
    if (flags & FRAMES) {
        FramePassSetDevice(device);
        FrameSetUiSize(width, height);
        m_root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    }
    return device;
}

void BenchGl::Pass(float seconds) const {
    FrameLayoutPass();
    FrameContentUpdate(seconds);
    FrameCacheDraw(seconds);
    GrDeviceEndFrame(m_gl.Get());
}

void BenchGl::EndFrames() {
    if (!(m_flags & FRAMES))
        return;
    m_flags &= ~FRAMES;
    FrameDestroy(m_root);
    m_root = 0;
    // The pass after the root lets the render cache give back what the frames held (their
    // clipped views among it) before the device, whose end frees those, goes.
    Pass(0);
    FrameResetGlobals();
    FrameFontReset();
    FramePassSetDevice(nullptr);
}

BenchGl::~BenchGl() {
    if (!m_gl.Get())
        return;
    EndFrames();
    if (m_prop) {
        PrefUnload();
        TextBufferRecycle();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    FrameFlushArtCache();
    ModelFlushCache();
    m_gl.Stop();
}
