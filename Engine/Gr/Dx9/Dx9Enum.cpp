// Adapters: the list built when Direct3D loads, the capability flags condensed from each
// adapter's caps, and the commands that probe adapters and modes, disable capabilities and
// report the driver's state.
#include <algorithm>
#include <cstring>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Builds the adapter list and answers commands about it. Dx9EnumAdapters passes each Direct3D
// ordinal to EnumAdapter, which fills one record step by step: raw caps, then identity and
// compatibility flags, then video memory, and last SetCaps, which needs those flags to reduce the
// caps to devCaps. The probe commands reach a record through ProbedAdapter and write through
// pointers carried in the command. The commands that take a context work on the copy of the record
// held there.
constexpr u32 VENDOR_NVIDIA = 0x10DE;
constexpr u32 VIDMEM_FALLBACK = 0x20000000;  // 512 MB
constexpr u32 VIDMEM_LIMIT = 0xDFFFFFFF;
constexpr u32 VIDMEM_16MB = 0x1000000;
constexpr u32 VIDMEM_64MB = 0x4000000;
// Capability bits a disable command must name at least one of.
constexpr u32 DISABLE_ALLOWED = 0xC08000;

// The version number of a shader version token (major << 8 | minor).
u32 ShaderVersion(u32 token) {
    // Direct3D tokens carry the shader kind in the high word, so 0xFFFE0101 (vertex shader 1.1)
    // becomes 0x101. Masked this way, pixel and vertex versions compare with the same plain
    // numbers.
    return token & 0xFFFF;
}

// Expects devType, adapter, pciVendorId, vsVersion and the final compatFlags in the record. The
// flags gather in a local and reach devCaps only at the end, because later steps take back what
// earlier ones granted.
void SetCaps(IDirect3D9* d3d, const D3DCAPS9& caps, Dx9AdapterInfo* a) {
    const u32 compat = a->compatFlags;
    u32 f = DX9_CAP_ALWAYS;
    if (a->devType == D3DDEVTYPE_HAL)
        f |= DX9_CAP_HARDWARE_DEVICE;
    if (a->devType == D3DDEVTYPE_REF)
        f |= DX9_CAP_REFERENCE_DEVICE;
    if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
        f |= DX9_CAP_HW_RASTERIZATION;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        f |= DX9_CAP_HW_TRANSFORM;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        f |= DX9_CAP_FULLSCREEN_GAMMA;
    // The levels are cumulative: a MaxAnisotropy of 8 sets the 4 and 8 flags but not 16.
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(compat & COMPAT_NO_ANISOTROPY)) {
        if (caps.MaxAnisotropy >= 4)
            f |= DX9_CAP_ANISO_4;
        if (caps.MaxAnisotropy >= 8)
            f |= DX9_CAP_ANISO_8;
        if (caps.MaxAnisotropy >= 16)
            f |= DX9_CAP_ANISO_16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        f |= DX9_CAP_MIP_LINEAR;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        f |= DX9_CAP_CUBE_MIP_POINT;
    const u32 ps = ShaderVersion(caps.PixelShaderVersion), vs = ShaderVersion(caps.VertexShaderVersion);
    if (ps >= 0x101)
        f |= DX9_CAP_PS_1_1;
    if (ps >= 0x104)
        f |= DX9_CAP_PS_1_4;
    if (ps >= 0x200)
        f |= DX9_CAP_PS_2_0;
    if (vs >= 0x101 && ps >= 0x101)
        f |= DX9_CAP_VERTEX_SHADERS;
    // Conditional support is enough here, so the flag does not promise mipmaps or wrapping on such
    // textures.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        f |= DX9_CAP_NONPOW2;
    // Forced vertex shaders run in software vertex processing, hence the assertion. The record's
    // version is overwritten too, since the adapter may report none.
    if (compat & COMPAT_FORCE_VERTEX_SHADERS) {
        ASSERTMSG(compat & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                  "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        f |= DX9_CAP_VERTEX_SHADERS | DX9_CAP_HW_TRANSFORM;
        a->vsVersion = D3DVS_VERSION(1, 1);
    }
    // Only the forced case can get here without pixel shaders 1.1, as the normal test above
    // already asks for both. This must stay ahead of the next step: COMPAT_NO_PIXEL_SHADERS_1
    // removes the pixel shader flag but leaves vertex shaders standing.
    if ((f & DX9_CAP_VERTEX_SHADERS) && !(f & DX9_CAP_PS_1_1))
        f &= ~DX9_CAP_VERTEX_SHADERS;
    if (compat & COMPAT_NO_PIXEL_SHADERS_1)
        f &= ~DX9_CAP_PS_1_1;
    // Comes after the forcing step, so this flag wins when both are set.
    if (compat & COMPAT_NO_VERTEX_SHADERS)
        f &= ~DX9_CAP_VERTEX_SHADERS;
    if (f & DX9_CAP_VERTEX_SHADERS) {
        f |= DX9_CAP_VS_COMPANION;
        a->vsLimit = 128;
        // A reported 1024 registers becomes 256, and anything under 96 is raised to 96.
        a->maxVsConstants = std::clamp<u32>(caps.MaxVertexShaderConst, 96, 256);
    } else {
        a->vsLimit = 0;
        a->maxVsConstants = 0;
    }
    // Each sample count is asked for separately, in a window's X8R8G8B8 format with fullscreen
    // mode (windowed is 0).
    if (!(compat & COMPAT_NO_ANTIALIASING)) {
        const D3DDEVTYPE type = (D3DDEVTYPE)a->devType;
        const D3DMULTISAMPLE_TYPE types[4] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                              D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
        const u32 bits[4] = {DX9_CAP_AA_2, DX9_CAP_AA_3, DX9_CAP_AA_4, DX9_CAP_AA_8};
        for (u32 i = 0; i < 4; ++i)
            if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(a->adapter, type, D3DFMT_X8R8G8B8, 0, types[i], nullptr)))
                f |= bits[i];
        DWORD levels = 0;
        // The non-maskable type is tried only when 2, 3 and 4 samples are all refused; 8 samples
        // alone do not prevent it. The level flags then stand for entries of a quality table
        // instead of sample counts. With levels = 1, NVIDIA gets the 2 and 3 flags and other
        // vendors 2 and 4; with levels = 2, NVIDIA gets 4 as well.
        if (!(f & (DX9_CAP_AA_2 | DX9_CAP_AA_3 | DX9_CAP_AA_4)) &&
            SUCCEEDED(d3d->CheckDeviceMultiSampleType(a->adapter, type, D3DFMT_X8R8G8B8, 0,
                                                      D3DMULTISAMPLE_NONMASKABLE, &levels))) {
            f |= DX9_CAP_AA_2;
            a->nonMaskableAa = 1;
            if (a->pciVendorId == VENDOR_NVIDIA) {
                a->aaQualityTable = g_dx9AaQualityNvidia;
                if (levels >= 1)
                    f |= DX9_CAP_AA_3;
                if (levels > 1)
                    f |= DX9_CAP_AA_4;
            } else {
                a->aaQualityTable = g_dx9AaQualityOther;
                if (levels >= 1)
                    f |= DX9_CAP_AA_4;
            }
        }
    }
    a->devCaps = f;
}

// Video memory in bytes: what the platform reports, else 512 MB, at most 0xDFFFFFFF.
u32 VideoMemory(IDirect3D9* d3d, u32 adapter) {
    // The platform answers in megabytes. The shift is done in 64 bits because 4096 MB would wrap
    // to 0 in 32 bits and be mistaken for no answer.
    const u64 bytes = (u64)D3d9GetAdapterVideoMemory(d3d, adapter) << 20;
    if (!bytes)
        return VIDMEM_FALLBACK;
    return (u32)std::min<u64>(bytes, VIDMEM_LIMIT);
}

// Adds at most one record; an adapter that fails a test is skipped without a message.
void EnumAdapter(TArray<Dx9AdapterInfo>* list, IDirect3D9* d3d, u32 ordinal, D3DDEVTYPE type) {
    D3DCAPS9 caps;
    const HRESULT hr = d3d->GetDeviceCaps(ordinal, type, &caps);
    if (FAILED(hr) || !(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION))
        return;
    Dx9AdapterInfo a{};
    // Skipped adapters make list positions differ from Direct3D's numbering, so the record keeps
    // the ordinal for later calls.
    a.adapter = ordinal;
    a.devType = type;
    a.maxClipPlanes = caps.MaxUserClipPlanes;
    a.psVersion = caps.PixelShaderVersion;
    // A stage is usable only if it can both blend and have a texture bound, so the smaller limit
    // counts.
    a.maxStages = std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
    a.vsVersion = caps.VertexShaderVersion;
    // An adapter that does not say who it is is left out, as one that cannot draw.
    if (!Dx9CompatDetect(d3d, &a))
        return;
    a.vidMem = VideoMemory(d3d, ordinal);
    // The first adapter is reported to the system information before the compatibility flags below
    // can replace vidMem, so it shows the detected size. At the 0xDFFFFFFF limit that is 3583 MB.
    if (ordinal == 0) {
        OsGraphicsAdapterInfo sys{};
        sys.value1 = a.pciVendorId;
        sys.value2 = a.pciDeviceId;
        sys.videoMemoryMb = a.vidMem >> 20;
        OsStrToNarrow(sys.description, a.description, sizeof sys.description);
        OsStrToNarrow(sys.text2, a.driverVersion, sizeof sys.text2);
        OsSetGraphicsAdapterInfo(sys);
    }
    // Added after Dx9CompatDetect, which fills compatFlags.
    if (!a.maxClipPlanes)
        a.compatFlags |= COMPAT_NO_CLIP_PLANES;
    if (a.compatFlags & COMPAT_VIDMEM_16MB)
        a.vidMem = VIDMEM_16MB;
    else if (a.compatFlags & COMPAT_VIDMEM_64MB)
        a.vidMem = VIDMEM_64MB;
    SetCaps(d3d, caps, &a);
    list->Add(a);
}

// Direct3D and the adapter that a probe's payload word 0 names; DDI_OK or the probe's answer.
u32 ProbedAdapter(const CGrCommand* cmd, IDirect3D9** d3d, Dx9AdapterInfo* info) {
    *d3d = Dx9GetDirect3D();
    if (!*d3d)
        return DDI_NO_DIRECT3D;
    if (!Dx9GetAdapterInfo(Dx9Word(cmd, 8), info))
        return DDI_NO_DEVICE;
    return DDI_OK;
}

// The size counts 16-bit characters, not bytes. A null destination or a zero size means the caller
// does not want the text.
void CopyWide(char16_t* dest, const char* source, u32 chars) {
    if (dest && chars)
        OsStrToWide(dest, source, chars);
}

}  // namespace

// Only hardware devices are listed. The old contents go first, so a second call replaces the list.
void Dx9EnumAdapters(IDirect3D9* d3d, TArray<Dx9AdapterInfo>* list) {
    ASSERTMSG(d3d, "d3d");
    list->Truncate(0);
    const u32 count = d3d->GetAdapterCount();
    for (u32 ordinal = 0; ordinal < count; ++ordinal)
        EnumAdapter(list, d3d, ordinal, D3DDEVTYPE_HAL);
    list->SetAlloc(list->Count(), list->Count());
}

// Changes only this context's copy of the capabilities, then publishes the result to the graphics
// core.
u32 Dx9DisableCaps(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    u32 bits = Dx9Word(cmd, 8);
    ASSERTMSG(bits & DISABLE_ALLOWED, "cmd.disabledDevCaps & allowDisable");
    // The two flags are granted together in SetCaps, so they are withdrawn together.
    if (bits & DX9_CAP_VERTEX_SHADERS)
        bits |= DX9_CAP_VS_COMPANION;
    context->info.devCaps &= ~bits;
    // SetCaps never sets the stencil bit; it depends on the context's depth buffer and is merged
    // into the metric alone.
    const u32 metric = context->info.devCaps | (context->hasStencil ? (u32)DX9_CAP_STENCIL : 0u);
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_CAPS, metric);
    return DDI_OK;
}

// Either output pointer may be null. The name pointer sits at offset 20, not a multiple of 8,
// which works because Dx9Ptr copies the bytes out.
u32 Dx9GetDriverInfo(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (u32* current = Dx9Ptr<u32>(cmd, 8))
        *current = context->info.compatFlags & COMPAT_DRIVER_OUT_OF_DATE ? 0 : 1;
    const u32 chars = Dx9Word(cmd, 16);
    if (char16_t* name = Dx9Ptr<char16_t>(cmd, 20))
        StrCopy(name, context->info.vendorName, chars);
    return DDI_OK;
}

// Needs no context. The description, capability and memory outputs are each optional.
u32 Dx9QueryInterface(const CGrCommand* cmd) {
    IDirect3D9* d3d;
    Dx9AdapterInfo info;
    if (const u32 result = ProbedAdapter(cmd, &d3d, &info))
        return result;
    D3DADAPTER_IDENTIFIER9 id;
    const HRESULT hr = d3d->GetAdapterIdentifier(info.adapter, 0, &id);
    if (FAILED(hr)) {
        LogMsg(2, "Direct3D adapter %u: its identifier cannot be read (0x%x)", info.adapter, (u32)hr);
        return DDI_UNSUPPORTED;
    }
    // Guarantees a terminator before the conversion reads the text.
    id.Description[sizeof id.Description - 1] = 0;
    CopyWide(Dx9Ptr<char16_t>(cmd, 16), id.Description, Dx9Word(cmd, 12));
    if (u32* caps = Dx9Ptr<u32>(cmd, 24))
        *caps = info.devCaps;
    if (u32* memory = Dx9Ptr<u32>(cmd, 32))
        *memory = info.vidMem;
    return DDI_OK;
}

// Unlike Dx9QueryInterface, all four output pointers must be set. An index at or past the mode
// count gets DDI_BAD_INDEX, and nothing is written.
u32 Dx9QueryMode(const CGrCommand* cmd) {
    IDirect3D9* d3d;
    Dx9AdapterInfo info;
    if (const u32 result = ProbedAdapter(cmd, &d3d, &info))
        return result;
    const u32 index = Dx9Word(cmd, 12);
    if (index >= d3d->GetAdapterModeCount(info.adapter, D3DFMT_X8R8G8B8))
        return DDI_BAD_INDEX;
    D3DDISPLAYMODE mode;
    DX9_CHECK(d3d->EnumAdapterModes(info.adapter, D3DFMT_X8R8G8B8, index, &mode));
    *Dx9Ptr<u32>(cmd, 16) = mode.Width;
    *Dx9Ptr<u32>(cmd, 24) = mode.Height;
    // The range spans the three 8-bit-per-channel formats, R8G8B8, A8R8G8B8 and X8R8G8B8; 24
    // counts colour bits only, without the fourth byte.
    const bool deep = mode.Format >= D3DFMT_R8G8B8 && mode.Format <= D3DFMT_X8R8G8B8;
    *Dx9Ptr<u32>(cmd, 32) = deep ? 24u : 16u;
    *Dx9Ptr<u32>(cmd, 40) = mode.RefreshRate;
    return DDI_OK;
}
