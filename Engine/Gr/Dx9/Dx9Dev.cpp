// The device of a context: made lazily by the first update, kept in step with the graphics
// core's display mode and metrics, reset after loss, and the scenes, clears, presents under
// the frame cap, render targets, copies and read-backs, and the teardown.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrPerf.h"

// Set while Dx9DeviceUpdate or Dx9DeviceDestroy runs. Both assert that it is clear on entry, so
// neither may be entered from inside the other, and each return after it is set has to clear it
// first, the failed-reset return included.
u32 g_dx9Updating = 0;

namespace {

// Vertex-shader constant registers that hold the built-in constants; the rest hold bones.
constexpr u32 BUILT_IN_VS_REGISTERS = 53;

// Callback slots of the graphics core.
enum : u32 {
    CB_GET_METRIC = 3,
    CB_GET_MODE = 4,
    CB_SET_MODE = 8,
    CB_NOTIFY_RESET = 9,
    CB_ADD_COUNTER = 20,
};

// Update flags and the actions they ask for.
enum : u32 {
    // These values are masks that overlap: an action runs when at least one of its bits is in the
    // flags, so one bit can ask for several actions.
    UPDATE_REREAD_DESKTOP = 0x880,
    UPDATE_SHADERS = 0x1000,
    UPDATE_TITLE = 0x10000,
    UPDATE_FRAME_CAP = 0x10,
    UPDATE_DEVICE = 0x2b8d,
    UPDATE_PLACE = 0x400,
    UPDATE_CLIP_PLANES = 0x2082,
    UPDATE_CURSOR = 0x2080,
    UPDATE_GAMMA = 0x20a0,
    UPDATE_VIEWPORT = 0x42080,
    UPDATE_FILTERING = 0x24000,
    UPDATE_TEXTURE_DETAIL = 0x8000,
    // This bit is also part of the masks for the desktop re-read, device, clip planes, cursor,
    // gamma and viewport. Asking for 0x80 alone therefore rebuilds the device and reapplies those,
    // but leaves title, frame cap, shaders, filtering and texture detail as they are.
    UPDATE_RESET_LOST = 0x80,
};

// Both messages are posted to the device window: this one by a present that finds needRefresh set,
// the next one after an existing device has been reset.
constexpr u32 MESSAGE_REFRESH = OSMSG_APP;
constexpr u32 MESSAGE_RESET = OSMSG_APP + 1;

// Relies on Direct3D numbering R8G8B8, A8R8G8B8 and X8R8G8B8 one after the other, so the range
// holds just these three.
bool IsDesktopFormat(u32 format) {
    return format >= D3DFMT_R8G8B8 && format <= D3DFMT_X8R8G8B8;
}

// Counts 24-bit R8G8B8 as 4 bytes too, and whatever is not a desktop format as 2. The result feeds
// memory totals, not buffer sizes.
u32 FormatBytes(u32 format) {
    return IsDesktopFormat(format) ? 4 : 2;
}

// Clears the pointer along with the reference, so a second call on the same field does nothing and
// a null field means "fetch it again".
void Release(IDirect3DSurface9** surface) {
    if (*surface) {
        (*surface)->Release();
        *surface = nullptr;
    }
}

// Writes the value for every display mode, so it reads the same after a mode change.
void SetMetricAllModes(const Dx9Context* context, u32 metric, u32 value) {
    for (u32 mode = 0; mode < GR_MODES; ++mode)
        Dx9SetModeMetric(context, mode, metric, value);
}

void AddCounter(u32 counter, u32 amount) {
    GrDdiCallbackAs<void (*)(u32, u32)>(Dx9Callbacks(), CB_ADD_COUNTER)(counter, amount);
}

// The crash report's section on the device, once per process.
void ReportDevice(const Dx9Context* context) {
    static bool s_reported = false;
    if (s_reported)
        return;
    // Set before the query, so an adapter that cannot be identified is not asked again at the next
    // device creation.
    s_reported = true;
    D3DADAPTER_IDENTIFIER9 id;
    if (FAILED(Dx9GetDirect3D()->GetAdapterIdentifier(context->info.adapter, 0, &id)))
        return;
    // The description is a fixed-size array; the forced terminator keeps the %s below inside it.
    id.Description[sizeof id.Description - 1] = 0;
    // The driver version packs four 16-bit parts, highest first: 0x0008000F000A0539 prints as
    // 8.15.0010.1337.
    const u64 v = id.DriverVersion;
    char text[1024];
    StrPrintfA(text, sizeof text,
               "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\nDescription = "
               "%s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
               id.VendorId, id.DeviceId, (u32)(v >> 48), (u32)(v >> 32) & 0xFFFF, (u32)(v >> 16) & 0xFFFF,
               (u32)v & 0xFFFF, id.Description, context->info.compatFlags, context->info.vidMem >> 20);
    ErrReportSection("DirectX Device Info", text);
}

// Leaves context->device null on failure, which lets the next attempt and the later null checks
// work. Success also publishes the adapter's memory, quality levels and ids as metrics.
HRESULT CreateDevice(Dx9Context* context, DWORD behaviour, D3DPRESENT_PARAMETERS* pp) {
    const HRESULT hr = Dx9GetDirect3D()->CreateDevice(context->info.adapter, (D3DDEVTYPE)context->info.devType,
                                                      context->devWindow, behaviour, pp, &context->device);
    if (FAILED(hr)) {
        context->device = nullptr;
        return hr;
    }
    SetMetricAllModes(context, GR_METRIC_VIDEO_MEMORY, context->info.vidMem);
    SetMetricAllModes(context, GR_METRIC_CAPS_LEVEL_A, context->info.qualityA);
    SetMetricAllModes(context, GR_METRIC_CAPS_LEVEL_B, context->info.qualityB);
    SetMetricAllModes(context, GR_METRIC_DEVICE_ID, context->info.pciDeviceId);
    SetMetricAllModes(context, GR_METRIC_VENDOR_ID, context->info.pciVendorId);
    ReportDevice(context);
    return hr;
}

// One attempt at a device with the parameters: a reset of the existing one, or the creation
// of one, trying the vertex-processing kinds in order.
bool Attempt(Dx9Context* context, D3DPRESENT_PARAMETERS* pp) {
    // Direct3D refuses a Reset while references to the swap chain's surfaces are held, so they go
    // first. The pointers stay null until a later command fetches the surfaces again.
    if (context->device) {
        Release(&context->backBuffer);
        Release(&context->backDepth);
        Release(&context->readBack);
        // The answer is not looked at; the result of the Reset below decides.
        context->device->TestCooperativeLevel();
        return SUCCEEDED(context->device->Reset(pp));
    }
    const u32 compat = context->info.compatFlags;
    // Vertices are processed in software when the compatibility flag says so or when the adapter
    // reports no vertex shaders.
    context->softwareVp = (compat & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                          !(context->info.devCaps & DX9_CAP_VERTEX_SHADERS);
    // A hardware device is tried as a pure device first and then without that flag. Other device
    // types go straight to the software attempt below.
    if (context->info.devType == D3DDEVTYPE_HAL) {
        const DWORD soft = context->softwareVp ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : 0;
        const DWORD hard = context->softwareVp ? 0 : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (SUCCEEDED(CreateDevice(context, hard | soft | D3DCREATE_PUREDEVICE, pp)))
            return true;
        if (SUCCEEDED(CreateDevice(context, hard | soft, pp)))
            return true;
    }
    // The last resort, whatever was chosen above. softwareVp is then forced to 1 so that it
    // describes the device that was really made.
    if (SUCCEEDED(CreateDevice(context, D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp))) {
        context->softwareVp = 1;
        return true;
    }
    return false;
}

// Builds the ramp from the gamma metric, a 16.16 fixed-point number in which 65536 is 1.0 and 0 is
// also taken as 1.0. With 131072 (gamma 2.0), entry 64 is sqrt(64/255) * 65535, cut to 32831.
// Without the capability or the metric, the ramp stays untouched.
void SetGamma(Dx9Context* context) {
    u32 gammaFixed;
    if (!(context->info.devCaps & DX9_CAP_FULLSCREEN_GAMMA) || !Dx9GetMetric(context, GR_METRIC_GAMMA, &gammaFixed))
        return;
    const double gamma = gammaFixed ? gammaFixed / 65536.0 : 1.0;
    D3DGAMMARAMP current, ramp;
    context->device->GetGammaRamp(0, &current);
    for (u32 i = 0; i < 256; ++i) {
        const WORD v = (WORD)(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    // A ramp equal to the current one would not be sent again by every driver.
    if (!std::memcmp(&ramp, &current, sizeof ramp)) {
        // The last entry is 65535, so this makes it 65534: too little to see, but enough to make
        // the ramps differ.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Whether there is a stencil is known only once a reset has settled on a depth format, so this has
// to run after hasStencil is set. It writes the metric for the current mode alone.
void WriteCapsMetric(const Dx9Context* context) {
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_CAPS,
                     context->info.devCaps | (context->hasStencil ? (u32)DX9_CAP_STENCIL : 0u));
}

// Runs before each reset as well as at teardown: Direct3D cannot reset a device while surfaces
// such as rtDepth exist in its default pool. Zeroing the remembered size makes the next target
// that needs its own depth surface create one.
void ReleaseDeviceResources(Dx9Context* context, bool destroy) {
    Dx9DeclCacheFree(context);
    Dx9BufferDestroyAll(context);
    Dx9TexReleaseAll(context, destroy);
    Release(&context->rtDepth);
    context->rtDepthWidth = context->rtDepthHeight = 0;
}

// Nanoseconds of sleep; interrupted sleeps go on.
void SleepMs(u32 ms) {
    // Splits into whole seconds and the rest: 1500 ms becomes 1 s and 500000000 ns. When a signal
    // interrupts it, nanosleep writes the time still left back into t, so the loop sleeps only for
    // the remainder.
    timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0) {
    }
}

// The back buffer's pixel format among the graphics core's formats.
u32 ReadBackFormat(u32 format) {
    // Formats that differ only in having alpha share one number, so the converter is not told
    // whether the alpha bits mean anything.
    switch (format) {
        case D3DFMT_R8G8B8: return 4;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 0;
        case D3DFMT_R5G6B5: return 5;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return 3;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: return 2;
        default: ErrAssert("No valid case for switch variable 'mode.Format'", __FILE__, __LINE__);
    }
}

using ReadBackProc = void (*)(void* destBits, u32 destFormat, const u32* destSize, const void* sourceBits,
                              u32 sourceFormat, const u32* sourceSize, u32 sourcePitch);

// Hands the surface's pixels (or null when they cannot be read) to the record's converter.
void DeliverPixels(const CGrCommand* cmd, IDirect3DSurface9* surface, u32 format, const u32 size[2], bool valid) {
    // The record holds the converter's address at byte 8, the destination format at 16, the
    // destination width and height at 20 and the destination memory at 28. destSize points into
    // the record itself, so it is good only as long as the record is.
    const ReadBackProc convert = Dx9Ptr<void>(cmd, 8) ? reinterpret_cast<ReadBackProc>(Dx9Ptr<void>(cmd, 8)) : nullptr;
    void* bits = Dx9Ptr<void>(cmd, 28);
    const u32* destSize = reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(cmd) + 20);
    const u32 destFormat = Dx9Word(cmd, 16);
    if (!convert)
        return;
    D3DLOCKED_RECT locked{};
    // The pixel pointer is valid only between lock and unlock, so the converter has to finish with
    // it inside the call.
    if (valid && surface && SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        convert(bits, destFormat, destSize, locked.pBits, format, size, (u32)locked.Pitch);
        DX9_CHECK(surface->UnlockRect());
    } else {
        // With no pixels to give, the converter still gets the sizes and formats, with a null
        // source and a pitch of 0, and can fill the destination itself.
        convert(bits, destFormat, destSize, nullptr, format, size, 0);
    }
}

}  // namespace

// Answers false when the core has no value to give. Several callers ignore the answer and rely on
// the default they put in *value beforehand, so keep those initial values.
bool Dx9GetMetric(const Dx9Context* context, u32 metric, u32* value) {
    using Proc = u32 (*)(u32 deviceId, u32 metric, u32* value);
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), CB_GET_METRIC)(context->grDevice, metric, value) != 0;
}

bool Dx9GetCoreMode(const Dx9Context* context, u32* mode) {
    using Proc = u32 (*)(u32 deviceId, u32* mode);
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), CB_GET_MODE)(context->grDevice, mode) != 0;
}

void Dx9SetCoreMode(const Dx9Context* context, u32 mode) {
    using Proc = void (*)(u32 deviceId, u32 mode, u32 mark);
    GrDdiCallbackAs<Proc>(Dx9Callbacks(), CB_SET_MODE)(context->grDevice, mode, 0);
}

// An estimate for the memory counters: width times height times pixel size, without multisampling.
// A null surface counts as 0, and 1024 by 768 in D24S8 as 3145728. The depth formats are tested
// here because FormatBytes would count D24S8 as 2 bytes.
u32 Dx9SurfaceBytes(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    if (!surface || FAILED(surface->GetDesc(&desc)))
        return 0;
    const u32 bytes = desc.Format == D3DFMT_D24S8 ? 4 : desc.Format == D3DFMT_D16 ? 2 : FormatBytes(desc.Format);
    return desc.Width * desc.Height * bytes;
}

// Makes the window but no device; that waits for an update. devMode stays hidden until the window
// exists, which is the state Dx9DeviceDestroy asserts for a context without a window.
u32 Dx9DeviceCreateContext(Dx9Context* context, const CGrCommand* cmd) {
    context->devMode = GR_MODE_HIDDEN;
    if (!Dx9BindAddRef())
        return DDI_NO_DIRECT3D;
    if (!Dx9GetAdapterInfo(Dx9Word(cmd, 8), &context->info))
        return DDI_NO_DEVICE;
    if (!Dx9CreateWindow(context))
        return DDI_NO_DEVICE;
    // Goes together with devMode becoming windowed below: Dx9DeviceUpdate takes one off this count
    // whenever the old mode is not hidden.
    ++g_dx9ShownWindows;
    context->viewport[0] = context->viewport[1] = 0;
    context->viewport[2] = context->viewport[3] = 1;
    // Counts from 1; Dx9DevicePresent skips 0 when the counter wraps.
    context->frameCount = 1;
    context->clipFrustumId = DX9_INVALID_ID;
    context->cursorTexture = DX9_INVALID_ID;
    context->devRenderTarget = DX9_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    // Each bone takes three constant registers: with 256 registers, (256 - 53) / 3 leaves room for
    // 67 bones.
    if (context->info.devCaps & DX9_CAP_VERTEX_SHADERS)
        context->maxBones = (context->info.maxVsConstants - BUILT_IN_VS_REGISTERS) / 3;
    return DDI_OK;
}

// Call it after devMode is set, since the refresh rate is stored under that mode.
void Dx9DeviceReadAdapterMode(Dx9Context* context) {
    const HRESULT hr = Dx9GetDirect3D()->GetAdapterDisplayMode(context->info.adapter, &context->adapterMode);
    if (hr == D3DERR_DEVICELOST)
        context->adapterMode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    else
        DX9_CHECK(hr);
    Dx9ReadWorkArea(context);
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_DESKTOP_REFRESH, context->adapterMode.RefreshRate);
}

// Does nothing when no scene is open, so it can be called before each operation that needs the
// scene closed. inScene is set only after a successful BeginScene, so the device exists whenever
// it is used here.
void Dx9DeviceEndScene(Dx9Context* context) {
    if (context->inScene) {
        context->device->EndScene();
        context->inScene = 0;
    }
}

// Resets the device, or creates it when there is none. Answers 1 with devLost cleared, or 0 with
// devLost set; in the second case the next Dx9DeviceBeginScene tries again.
u32 Dx9DeviceReset(Dx9Context* context) {
    ReleaseDeviceResources(context, false);
    ASSERTMSG(Dx9GetDirect3D(), "d3d");
    const bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    const u32 compat = context->info.compatFlags;
    D3DPRESENT_PARAMETERS pp{};
    const RECT& r = context->clientRect;
    // An empty client area asks for 1 by 1, because in a window a zero size tells Direct3D to
    // choose the size itself.
    pp.BackBufferWidth = std::max<i32>(r.right - r.left, 1);
    pp.BackBufferHeight = std::max<i32>(r.bottom - r.top, 1);
    if (fullScreen) {
        // Starts from the desktop's depth, lets the metric override it and rounds to a depth that
        // can be had: 24 becomes 32, 16 stays 16. The rounded value is written back so that the
        // core sees what is really used.
        u32 bits = IsDesktopFormat(context->adapterMode.Format) ? 32 : 16;
        Dx9GetMetric(context, GR_METRIC_COLOR_BITS, &bits);
        bits = bits > 16 ? 32 : 16;
        Dx9SetModeMetric(context, context->devMode, GR_METRIC_COLOR_BITS, bits);
        pp.BackBufferFormat = bits > 16 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        // 0 is Direct3D's own default rate, used when the core has no preference.
        u32 refresh = 0;
        Dx9GetMetric(context, GR_METRIC_REFRESH_RATE, &refresh);
        pp.FullScreen_RefreshRateInHz = refresh;
    } else {
        // A windowed back buffer takes the desktop's format. The refresh rate stays 0 from the
        // initializer, as Direct3D demands of windowed devices.
        pp.BackBufferFormat = context->adapterMode.Format;
        pp.Windowed = 1;
    }
    u32 vsync;
    // Without the metric the field stays 0, Direct3D's default interval.
    if (Dx9GetMetric(context, GR_METRIC_VSYNC, &vsync))
        pp.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    u32 level = 0;
    // Levels 1 to 4 choose antialiasing; 0 or a level beyond 4 leaves it off. Level 3, for
    // example, picks index 2, which is 4 samples, or the third entry of the adapter's quality
    // table where the non-maskable kind is used.
    if (!(compat & COMPAT_NO_ANTIALIASING) && Dx9GetMetric(context, GR_METRIC_MULTISAMPLE, &level) && level >= 1 &&
        level <= 4) {
        if (context->info.nonMaskableAa) {
            pp.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            pp.MultiSampleQuality = context->info.aaQualityTable[level - 1];
        } else {
            constexpr D3DMULTISAMPLE_TYPE types[4] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                      D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
            pp.MultiSampleType = types[level - 1];
        }
    }
    Dx9Ime().setFullScreen(fullScreen);
    // Direct3D allows a multisampled swap chain only with this swap effect.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = context->devWindow;
    pp.EnableAutoDepthStencil = 1;
    // Noted before the attempts, because a successful creation fills context->device as well and
    // the two cases could not be told apart afterwards.
    const bool reset = context->device != nullptr;
    // D24S8 and then D16; windowed devices of some drivers start with D16.
    i32 counter = !fullScreen && (compat & COMPAT_D16_FIRST) ? 0 : 1;
    bool ok = false;
    while (counter >= 0 && !ok) {
        pp.AutoDepthStencilFormat = counter ? D3DFMT_D24S8 : D3DFMT_D16;
        ok = Attempt(context, &pp);
        if (!ok)
            --counter;
    }
    if (!ok) {
        context->devLost = 1;
        return 0;
    }
    // pp still holds the format of the attempt that worked, as the loop stops before changing it.
    context->hasStencil = pp.AutoDepthStencilFormat == D3DFMT_D24S8;
    context->devLost = 0;
    IDirect3DDevice9* device = context->device;
    if (fullScreen)
        device->SetDialogBoxMode(0);
    device->GetDisplayMode(0, &context->deviceMode);
    context->depthFormat = pp.AutoDepthStencilFormat;
    context->msType = pp.MultiSampleType;
    context->msQuality = pp.MultiSampleQuality;
    context->vidMem = context->info.vidMem;
    // A reset puts render states back to Direct3D's defaults, so they are set after every reset
    // and not just at creation.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, context->info.devCaps & DX9_CAP_HW_TRANSFORM ? 1 : 0);
    // Dithering helps only where colours are cut to 16 bits.
    device->SetRenderState(D3DRS_DITHERENABLE, IsDesktopFormat(pp.BackBufferFormat) ? 0 : 1);
    device->SetRenderState(D3DRS_LOCALVIEWER, 0);
    const D3DMATERIAL9 material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    device->SetMaterial(&material);
    Dx9DrawResetSelection(context);
    Dx9ShaderResetStates(context);
    Dx9TexRecreateLost(context);
    SetGamma(context);
    WriteCapsMetric(context);
    // Only a device that existed before is announced; a first creation sends neither the message
    // nor the callback.
    if (reset) {
        OsInputPostMessage(context->devWindow, MESSAGE_RESET, 0, 0);
        GrDdiCallbackAs<void (*)(u32)>(Dx9Callbacks(), CB_NOTIFY_RESET)(context->grDevice);
    }
    return 1;
}

// Brings window and device in line with the core's mode and the metrics the flags name. Answers 0
// without a window or when the reset failed; the steps after the reset are then skipped.
u32 Dx9DeviceUpdate(Dx9Context* context, u32 flags) {
    if (!context->devWindow)
        return 0;
    // Adds the work put off earlier and clears it, so that it is done once.
    flags |= context->deferredUpdate;
    context->deferredUpdate = 0;
    if (context->device)
        Dx9DeviceEndScene(context);
    ASSERTMSG(!g_dx9Updating, "!s_updating");
    g_dx9Updating = 1;
    // Takes the context out of the count under its old mode and puts it back under the new one:
    // hidden to windowed adds one, windowed to full screen changes nothing.
    if (context->devMode != GR_MODE_HIDDEN)
        --g_dx9ShownWindows;
    u32 mode;
    if (!Dx9GetCoreMode(context, &mode))
        mode = GR_MODE_HIDDEN;
    context->devMode = mode;
    // Writes the mode back, so that a failed query leaves the core and the context agreeing on
    // hidden.
    Dx9SetCoreMode(context, mode);
    if (mode != GR_MODE_HIDDEN)
        ++g_dx9ShownWindows;
    // The desktop's format can change at any time and a windowed back buffer depends on it, so
    // windowed mode reads it again on every update.
    if (mode == GR_MODE_WINDOWED || (flags & UPDATE_REREAD_DESKTOP))
        Dx9DeviceReadAdapterMode(context);
    if (flags & UPDATE_SHADERS)
        Dx9ShaderDestroyAll(context);
    if (flags & UPDATE_TITLE)
        Dx9WindowSetTitle(context, GrDdiCallbackAs<const char* (*)(u32)>(Dx9Callbacks(), 6)(context->grDevice));
    if (flags & UPDATE_FRAME_CAP) {
        u32 rate = 0;
        Dx9GetMetric(context, GR_METRIC_FRAME_RATE_LIMIT, &rate);
        // Whole milliseconds, rounded down: a limit of 60 gives 16 ms. A rate of 0 means no cap,
        // and so does one above 1000, which divides to 0.
        context->minFrameMs = rate ? 1000 / rate : 0;
    }
    // A minimized window skips the rebuild and leaves devLost as it was, which is why the steps
    // further down test the device again.
    if ((flags & UPDATE_DEVICE) && !Dx9WindowIsMinimized(context)) {
        ASSERTMSG(context->devWindow, "context->devWindow");
        Dx9WindowRestyle(context);
        Dx9DevicePlaceWindow(context, flags);
        const u32 usable = Dx9DeviceReset(context);
        if (context->device) {
            IDirect3DSurface9* back = nullptr;
            // The size that the device really gave, not the one requested, goes to the context and
            // the core. GetBackBuffer adds a reference, so it is dropped at once.
            if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
                back->GetDesc(&context->backBufferDesc);
                back->Release();
            }
            Dx9SetModeMetric(context, mode, GR_METRIC_WIDTH, context->backBufferDesc.Width);
            Dx9SetModeMetric(context, mode, GR_METRIC_HEIGHT, context->backBufferDesc.Height);
        } else {
            context->backBufferDesc.Width = context->backBufferDesc.Height = 0;
        }
        if (!usable) {
            ASSERTMSG(context->devLost, "context->devLost");
            // The update ends here, so the guard has to be cleared or the next one would assert.
            g_dx9Updating = 0;
            return 0;
        }
        Dx9DeviceMoveWindow(context);
        Dx9WindowShow(context, mode != GR_MODE_HIDDEN);
    } else {
        if (flags & UPDATE_PLACE) {
            Dx9DevicePlaceWindow(context, flags);
            Dx9DeviceMoveWindow(context);
        }
        // The other branch gets this from Dx9DeviceReset; here the shaders were destroyed without
        // a reset.
        if (flags & UPDATE_SHADERS)
            Dx9ShaderResetStates(context);
    }
    if (!context->devLost && context->device) {
        if (flags & UPDATE_CLIP_PLANES)
            Dx9DeviceApplyClipPlanes(context, nullptr);
        if (flags & UPDATE_CURSOR)
            Dx9DeviceBuildCursor(context);
        if (flags & UPDATE_GAMMA)
            SetGamma(context);
        if (flags & UPDATE_VIEWPORT)
            Dx9DeviceApplyViewport(context);
    }
    if (flags & UPDATE_FILTERING) {
        u32 trilinear = 0;
        Dx9GetMetric(context, GR_METRIC_TRILINEAR_FILTER, &trilinear);
        // Needs both the user's setting and an adapter that can filter between mip levels.
        context->trilinear = trilinear && (context->info.devCaps & DX9_CAP_MIP_LINEAR);
        Dx9ShaderDestroyAll(context);
        Dx9ShaderResetStates(context);
    }
    if (flags & UPDATE_SHADERS) {
        // The level kept when the core has no value for the metric.
        context->shaderLevel = 3;
        Dx9GetMetric(context, GR_METRIC_SHADER_LEVEL, &context->shaderLevel);
    }
    if (flags & UPDATE_TEXTURE_DETAIL) {
        u32 detail = 0;
        Dx9GetMetric(context, GR_METRIC_TEXTURE_REDUCTION, &detail);
        Dx9TexSetDetailLevel(context, detail);
    }
    g_dx9Updating = 0;
    return 1;
}

// Opens a scene on demand, so calling it with one already open is harmless. A lost device is first
// given one chance to be reset; if that fails, or no device exists, the answer is DDI_DEVICE_LOST.
u32 Dx9DeviceBeginScene(Dx9Context* context) {
    if (context->inScene)
        return DDI_OK;
    if (context->devLost && !Dx9DeviceUpdate(context, UPDATE_RESET_LOST))
        return DDI_DEVICE_LOST;
    if (!context->device || FAILED(context->device->BeginScene()))
        return DDI_DEVICE_LOST;
    context->inScene = 1;
    return DDI_OK;
}

// Only marks the wish. The next completed present clears the mark and posts one message, however
// often this was called.
void Dx9DeviceSetNeedRefresh(Dx9Context* context) {
    context->needRefresh = 1;
}

u32 IDxDeviceGetRenderTarget(const Dx9Context* context) {
    return context->devRenderTarget;
}

// Opens the scene if needed, then clears to the colour at byte 12 of the record, depth 1.0 and
// stencil 0. With no rectangles given, the clear covers the current viewport.
u32 Dx9DeviceClear(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (Dx9DeviceBeginScene(context) != DDI_OK)
        return DDI_DEVICE_LOST;
    const u32 flags = Dx9Word(cmd, 8);
    DWORD clear = 0;
    if (flags & GR_CLEAR_COLOR)
        clear |= D3DCLEAR_TARGET;
    if (flags & GR_CLEAR_DEPTH)
        clear |= D3DCLEAR_ZBUFFER;
    // Dropped without an error on a D16 device: Direct3D fails the whole Clear when asked for a
    // stencil that does not exist, and colour and depth would be lost with it.
    if ((flags & GR_CLEAR_STENCIL) && context->hasStencil)
        clear |= D3DCLEAR_STENCIL;
    if (flags & (GR_CLEAR_DEPTH | GR_CLEAR_STENCIL))
        ASSERTMSG(!context->depthDisabled, "!context->depthDisabled");
    context->device->Clear(0, nullptr, clear, Dx9Word(cmd, 12), 1.0f, 0);
    return DDI_OK;
}

// Closes the frame: counters, overlay, the present itself, the wait for the frame cap, then the
// per-frame upkeep. Without a window or device it does nothing and answers DDI_OK.
u32 Dx9DevicePresent(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (!context->devWindow || !context->device)
        return DDI_OK;
    Dx9DeviceEndScene(context);
    IDirect3DDevice9* device = context->device;
    // The display mode's size stands for the front buffer. The surfaces held by the context are
    // added before they are released below, since a null surface counts as 0.
    u32 bytes = context->deviceMode.Width * context->deviceMode.Height * FormatBytes(context->deviceMode.Format);
    bytes += Dx9SurfaceBytes(context->backBuffer) + Dx9SurfaceBytes(context->backDepth) +
             Dx9SurfaceBytes(context->rtDepth);
    AddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->vidMemFrame);
    AddCounter(GR_COUNTER_VIDMEM_TOTAL, bytes + context->vidMemFrame);
    Release(&context->backBuffer);
    Release(&context->backDepth);
    if (Dx9PerfHudExists(context) && !context->devLost) {
        Dx9ShaderRestoreDefaults(context);
        Dx9PerfHudDraw(context);
        Dx9DrawForgetVertexFormat(context);
    }
    // A nonzero word skips both the present and the wait, but the end-of-frame work below still
    // runs.
    if (!Dx9Word(cmd, 8)) {
        // Only the loss is noted here; the reset is left to the next Dx9DeviceBeginScene.
        if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
            context->devLost = 1;
        if (context->minFrameMs) {
            // Measured from the end of the previous frame's wait: a time taken before the wait
            // would let every second frame through without one.
            u64 now = ExeTimeGetFileTime();
            // The clock ticks in units of 100 ns, 10000 to the millisecond. With a minimum of 16
            // ms and 10 ms gone, the sleep is 6 ms.
            const u64 elapsedMs = (now - context->lastPresent) / 10000;
            if (elapsedMs < context->minFrameMs) {
                SleepMs(context->minFrameMs - (u32)elapsedMs);
                now = ExeTimeGetFileTime();
            }
            context->lastPresent = now;
        }
    }
    Dx9BufferEndFrame(context);
    Dx9TexManageBudget(context, bytes);
    // Skips 0 when the counter wraps round.
    if (!++context->frameCount)
        context->frameCount = 1;
    OsInputQueueCompact(context->devWindow);
    context->vidMemFrame = 0;
    if (context->needRefresh) {
        context->needRefresh = 0;
        OsInputPostMessage(context->devWindow, MESSAGE_REFRESH, 0, 0);
    }
    return DDI_OK;
}

u32 Dx9DeviceSetRenderTarget(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (context->devLost || !context->device)
        return DDI_DEVICE_LOST;
    IDirect3DDevice9* device = context->device;
    if (!context->backBuffer)
        DX9_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBuffer));
    // This answers the depth surface bound at the moment, so it is fetched before the code below
    // binds another.
    if (!context->backDepth)
        device->GetDepthStencilSurface(&context->backDepth);
    const u32 target = Dx9Word(cmd, 8);
    const bool withDepth = Dx9Word(cmd, 12) != 0;
    context->devRenderTarget = target;
    if (target == DX9_INVALID_ID) {
        // Going back to the back buffer restores its depth surface too, whatever the record's
        // depth word says.
        context->depthDisabled = 0;
        DX9_CHECK(device->SetRenderTarget(0, context->backBuffer));
        DX9_CHECK(device->SetDepthStencilSurface(context->backDepth));
        // SetRenderTarget makes the viewport cover the whole target, so the context's own has to
        // be set again. A texture target keeps the full one.
        Dx9DeviceApplyViewport(context);
        return DDI_OK;
    }
    IDirect3DSurface9* surface = nullptr;
    if (const u32 result = Dx9TexGetSurface(context, target, false, &surface))
        return result;
    // Follows the record's wish, not what gets bound: with COMPAT_RT_DEPTH_ALWAYS a depth surface
    // may be attached while depth clears still assert.
    context->depthDisabled = !withDepth;
    D3DSURFACE_DESC desc;
    DX9_CHECK(surface->GetDesc(&desc));
    IDirect3DSurface9* depth = nullptr;
    u32 result = DDI_OK;
    if (withDepth || (context->info.compatFlags & COMPAT_RT_DEPTH_ALWAYS)) {
        const D3DSURFACE_DESC& bb = context->backBufferDesc;
        // Direct3D wants a depth surface at least as large as the target and with the same
        // multisampling. The back buffer's own serves an 800 by 600 target under a 1024 by 768
        // back buffer, but not when it is antialiased.
        if (desc.Width <= bb.Width && desc.Height <= bb.Height && !bb.MultiSampleType) {
            depth = context->backDepth;
        } else if (context->rtDepth && desc.Width <= context->rtDepthWidth && desc.Height <= context->rtDepthHeight) {
            depth = context->rtDepth;
        } else {
            // Grows in each direction separately and does not shrink: a 1024 by 256 target after a
            // 256 by 1024 one leads to 1024 by 1024, which then serves both.
            const u32 width = std::max(context->rtDepthWidth, desc.Width);
            const u32 height = std::max(context->rtDepthHeight, desc.Height);
            // The old surface goes first, and managed resources after it, to make room in video
            // memory. The size is zeroed so that a failed creation leaves nothing that looks
            // reusable.
            Release(&context->rtDepth);
            context->rtDepthWidth = context->rtDepthHeight = 0;
            device->EvictManagedResources();
            const HRESULT hr = device->CreateDepthStencilSurface(width, height, (D3DFORMAT)context->depthFormat,
                                                                 D3DMULTISAMPLE_NONE, 0, 1, &context->rtDepth, nullptr);
            if (hr == D3DERR_OUTOFVIDEOMEMORY) {
                // The target is still set below, without depth, and the shortage is reported at
                // the end.
                result = DDI_OUT_OF_VIDEO_MEMORY;
            } else {
                DX9_CHECK(hr);
                context->rtDepthWidth = width;
                context->rtDepthHeight = height;
                depth = context->rtDepth;
            }
        }
    }
    const HRESULT hr = device->SetRenderTarget(0, surface);
    // The device holds its own reference to a bound target, so the one from Dx9TexGetSurface can
    // go, whether or not the call succeeded.
    surface->Release();
    if (hr == D3DERR_DRIVERINTERNALERROR) {
        // Asks for a refresh at the next present and leaves the depth surface unchanged.
        context->needRefresh = 1;
        return DDI_DRIVER_ERROR;
    }
    DX9_CHECK(hr);
    // Null here unbinds the depth surface, so the target is drawn without depth.
    DX9_CHECK(device->SetDepthStencilSurface(depth));
    return result;
}

// Copies the back buffer into a texture. It expects the back buffer to be the current target, and
// draws no distinction between kinds of lookup failure: each is answered with DDI_UNSUPPORTED.
u32 Dx9DeviceCopyToTexture(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (context->devLost || !context->device)
        return DDI_DEVICE_LOST;
    Dx9DeviceEndScene(context);
    ASSERTMSG(context->devRenderTarget == DX9_INVALID_ID, "context->devRenderTarget == DDI_INVALID_ID");
    IDirect3DSurface9* surface = nullptr;
    if (Dx9TexGetSurface(context, Dx9Word(cmd, 8), false, &surface) != DDI_OK || !surface)
        return DDI_UNSUPPORTED;
    D3DSURFACE_DESC desc;
    DX9_CHECK(surface->GetDesc(&desc));
    u32 result = DDI_UNSUPPORTED;
    // Only a texture of exactly the back buffer's size is filled; for another size nothing is
    // copied and the answer stays DDI_UNSUPPORTED.
    if (desc.Width == context->backBufferDesc.Width && desc.Height == context->backBufferDesc.Height) {
        IDirect3DSurface9* back = nullptr;
        DX9_CHECK(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        const HRESULT hr = context->device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
        back->Release();
        if (hr == D3DERR_DEVICELOST) {
            result = DDI_DEVICE_LOST;
        } else if (FAILED(hr)) {
            // A copy the driver refuses loses the picture, not the program.
            LogMsg(2, "Failed to copy %u to %u.\n", (u32)context->deviceMode.Format, (u32)desc.Format);
            result = DDI_UNSUPPORTED;
        } else {
            result = DDI_OK;
        }
    }
    surface->Release();
    return result;
}

// Hands the current target's pixels to the converter in the record. A texture target is locked
// directly; the back buffer is first copied to a system-memory surface, by way of a resolved copy
// when it is antialiased.
u32 Dx9DeviceReadBack(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (context->devLost || !context->device)
        return DDI_DEVICE_LOST;
    IDirect3DDevice9* device = context->device;
    Dx9DeviceEndScene(context);
    if (Dx9PerfHudExists(context)) {
        Dx9ShaderRestoreDefaults(context);
        Dx9PerfHudDraw(context);
        Dx9DrawForgetVertexFormat(context);
    }
    if (context->devRenderTarget != DX9_INVALID_ID) {
        IDirect3DSurface9* surface = nullptr;
        if (const u32 result = Dx9TexGetSurface(context, context->devRenderTarget, true, &surface))
            return result;
        D3DSURFACE_DESC desc;
        DX9_CHECK(surface->GetDesc(&desc));
        if (desc.Width && desc.Height) {
            const u32 size[2] = {desc.Width, desc.Height};
            DeliverPixels(cmd, surface, ReadBackFormat(desc.Format), size, true);
        }
        surface->Release();
        return DDI_OK;
    }
    const D3DSURFACE_DESC& bb = context->backBufferDesc;
    // With no back buffer size known there is nothing to read: the converter is not called and the
    // answer is still DDI_OK.
    if (!bb.Width || !bb.Height)
        return DDI_OK;
    const u32 format = ReadBackFormat(bb.Format);
    // The system-memory surface is kept between calls. It has to match the back buffer in size and
    // format for GetRenderTargetData, so a change in either makes a new one.
    if (!context->readBack || context->readBackWidth != bb.Width || context->readBackHeight != bb.Height ||
        context->readBackFormat != (u32)bb.Format) {
        Release(&context->readBack);
        const HRESULT hr = device->CreateOffscreenPlainSurface(bb.Width, bb.Height, bb.Format, D3DPOOL_SYSTEMMEM,
                                                               &context->readBack, nullptr);
        if (FAILED(hr)) {
            LogMsg(2, "(%u, %u, %u)\n", bb.Width, bb.Height, (u32)bb.Format);
            context->readBack = nullptr;
            return DDI_ERROR;
        }
        context->readBackWidth = bb.Width;
        context->readBackHeight = bb.Height;
        context->readBackFormat = bb.Format;
    }
    IDirect3DSurface9* back = nullptr;
    DX9_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    IDirect3DSurface9* source = back;
    IDirect3DSurface9* resolve = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the samples are first merged into
    // a plain one with StretchRect.
    if (context->msType) {
        HRESULT hr = device->CreateRenderTarget(bb.Width, bb.Height, bb.Format, D3DMULTISAMPLE_NONE, 0, 0, &resolve,
                                                nullptr);
        if (FAILED(hr)) {
            // One more try after managed resources have been pushed out of video memory.
            device->EvictManagedResources();
            hr = device->CreateRenderTarget(bb.Width, bb.Height, bb.Format, D3DMULTISAMPLE_NONE, 0, 0, &resolve,
                                            nullptr);
        }
        if (FAILED(hr)) {
            LogMsg(2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                   bb.Width, bb.Height, (u32)bb.Format, (u32)hr);
            // The source stays the multisampled back buffer, so the read below fails and the
            // converter is called without pixels.
            resolve = nullptr;
        } else if (FAILED(hr = device->StretchRect(back, nullptr, resolve, nullptr, D3DTEXF_POINT))) {
            LogMsg(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", bb.Width, bb.Height,
                   (u32)bb.Format, (u32)hr);
            resolve->Release();
            resolve = nullptr;
        } else {
            source = resolve;
        }
    }
    const HRESULT hr = device->GetRenderTargetData(source, context->readBack);
    // Both are local references; the copy is already in readBack. One left behind would make the
    // next Reset fail.
    if (resolve)
        resolve->Release();
    back->Release();
    u32 result = DDI_OK;
    if (hr == D3DERR_DEVICELOST)
        result = DDI_DEVICE_LOST;
    else if (hr == D3DERR_DEVICENOTRESET)
        result = DDI_UNSUPPORTED;
    else if (FAILED(hr))
        result = DDI_ERROR;
    // The converter runs even when the copy failed, with no pixels: the caller's memory is
    // zero-filled rather than left with stale ones.
    const u32 size[2] = {bb.Width, bb.Height};
    DeliverPixels(cmd, context->readBack, format, size, result == DDI_OK);
    return result;
}

// Resets only a device that exists and is not lost. The reset's outcome is not in the answer,
// which is DDI_OK in each case; a failure shows in devLost, which the next scene acts on.
u32 Dx9DeviceResetCommand(Dx9Context* context, const CGrCommand*) {
    ASSERT(context);
    if (context->device)
        Dx9DeviceEndScene(context);
    if (context->device && !context->devLost && !(context->info.compatFlags & COMPAT_NO_RESET_COMMAND))
        Dx9DeviceReset(context);
    return DDI_OK;
}

u32 Dx9DeviceUpdateCommand(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    ASSERTMSG(Dx9GetDirect3D(), "d3d");
    // A context without a window answers DDI_OK here, where Dx9DeviceUpdate itself would answer 0
    // and be reported as a failure.
    if (!context->devWindow)
        return DDI_OK;
    return Dx9DeviceUpdate(context, Dx9Word(cmd, 8)) ? DDI_OK : DDI_UPDATE_FAILED;
}

// Takes things down in the reverse order of their making: resources, then the device that made
// them, then the window it draws to, and the reference on Direct3D last. Each step copes with a
// device that was never created.
u32 Dx9DeviceDestroy(Dx9Context* context) {
    ASSERTMSG(!g_dx9Updating, "!s_updating");
    g_dx9Updating = 1;
    ReleaseDeviceResources(context, true);
    Dx9ShaderDestroyAll(context);
    Release(&context->backBuffer);
    Release(&context->backDepth);
    Release(&context->readBack);
    Dx9PerfHudDestroy(context);
    if (context->device) {
        context->device->Release();
        context->device = nullptr;
    }
    if (context->devWindow) {
        OsWinDestroyHandle(context->devWindow);
        // The handle must have been cleared from the context by the time the destroy call returns;
        // nothing in this function clears it.
        ASSERTMSG(!context->devWindow, "!context->devWindow");
    } else {
        ASSERTMSG(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    }
    g_dx9Updating = 0;
    Dx9BindRelease();
    return DDI_OK;
}
