// IDirect3D9: adapters, their modes and capabilities, device creation, and the layer's C entry
// points.
#include <algorithm>
#include <cstring>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

namespace {

// The dedicated memory the current GL context's driver reports, in MB; 0 when it says nothing.
u32 GlVideoMemoryMb() {
    // The ATI query writes four integers, so the array must hold four even though only the first
    // is used. It starts at zero, which is what is left when neither extension is present.
    GLint kb[4] = {};
    if (SDL_GL_ExtensionSupported("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, kb);
    } else if (SDL_GL_ExtensionSupported("GL_ATI_meminfo")) {
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kb);
    }
    // Empties GL's error queue, so that an error raised by the queries above does not surface at
    // some later glGetError. This needs a current context, which Probe has when it calls here.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Both extensions report kilobytes, and the shift by 10 makes megabytes of them: 8388608
    // becomes 8192. A zero or negative reading gives 0.
    return kb[0] > 0 ? u32(kb[0]) >> 10 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// IDirect3D9
// ---------------------------------------------------------------------------------------------
Direct3D::Direct3D(const D3d9Config& config) {
    m_shared.config = config;
    // SDL's video subsystem is started once and kept for the life of the process: quitting it
    // would unload the GL driver under the contexts of later devices. The GL library is loaded
    // once for the same reason (SDL unloads it with the last window). Recording needs neither.
    if (!config.recording) {
        // The initialiser of a local static runs once, at the first construction that is not
        // recording. Later objects reuse the result, so a failed start is kept for the process too
        // and is not tried again.
        static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        m_sdl = video;
    }
    // Works on a copy because an empty list gets one default entry. At least one adapter therefore
    // exists, and index 0 is valid for every object.
    std::vector<D3d9AdapterConfig> list = config.adapters;
    if (list.empty())
        list.emplace_back();
    for (const D3d9AdapterConfig& c : list) {
        Adapter a;
        a.cfg = c;
        m_adapters.push_back(a);
    }
}

Direct3D::~Direct3D() {}

UINT Direct3D::DoGetAdapterCount() {
    return UINT(m_adapters.size());
}

HMONITOR Direct3D::DoGetAdapterMonitor(UINT) {
    return nullptr;
}

// Fills in the descriptions, capabilities and video memory on the first call that needs them, not
// at construction. A method that reads a description, caps or m_glVideoMemoryMb has to call this
// first, as the identifier, caps, device creation and video memory functions do.
void Direct3D::Probe() {
    if (m_probed)
        return;
    // Set before the work starts, so a probe that gets no window or context is not repeated. The
    // fallback values below then stand for the life of the object.
    m_probed = true;
    std::string renderer = "Recording adapter";
    GLint maxTex = 4096;
    GLfloat maxAniso = 16;
    // GL answers queries only with a current context, so a hidden 16x16 window and a context are
    // made for the questions and destroyed again. When recording, or without SDL, the 4096 texture
    // limit and 16x anisotropy above are reported instead.
    if (!m_shared.config.recording && m_sdl) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
        if (c) {
            const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            renderer = r ? r : "OpenGL";
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
            m_glVideoMemoryMb = GlVideoMemoryMb();
            SDL_GL_DeleteContext(c);
        }
        if (w)
            SDL_DestroyWindow(w);
    }
    for (Adapter& a : m_adapters) {
        a.description = a.cfg.description.empty() ? renderer : a.cfg.description;
        // Configured caps replace the derived ones as a whole and are not merged with them. The
        // description was already set above, so it applies either way.
        if (a.cfg.overrideCaps) {
            a.caps = a.cfg.caps;
            continue;
        }
        D3DCAPS9& c = a.caps;
        c = {};
        c.DeviceType = D3DDEVTYPE_HAL;
        c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
        c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
        c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                        D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
        c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
        c.CubeTextureFilterCaps = c.TextureFilterCaps;
        c.MaxTextureWidth = c.MaxTextureHeight = DWORD(maxTex);
        // Keeps the reported limit at 1 or more, 1 meaning no anisotropic filtering.
        c.MaxAnisotropy = DWORD(std::max(1.0f, maxAniso));
        c.MaxUserClipPlanes = 6;
        c.MaxTextureBlendStages = 8;
        c.MaxSimultaneousTextures = 8;
        c.VertexShaderVersion = D3DVS_VERSION(2, 0);
        c.PixelShaderVersion = D3DPS_VERSION(2, 0);
        c.MaxVertexShaderConst = 256;
    }
}

HRESULT Direct3D::DoGetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (adapter >= m_adapters.size() || !id)
        return D3DERR_INVALIDCALL;
    Probe();
    const Adapter& a = m_adapters[adapter];
    // Cleared first so that the fields not assigned below read as zero. snprintf cuts a long
    // description to the size of its field and still ends it with a null.
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", "thvgl");
    std::snprintf(id->Description, sizeof id->Description, "%s", a.description.c_str());
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    id->DriverVersion = a.cfg.driverVersion;
    id->VendorId = a.cfg.vendorId;
    id->DeviceId = a.cfg.deviceId;
    return D3D_OK;
}

// Only X8R8G8B8 has modes. A configured list wins, then SDL's first display is asked. If neither
// helps the answer is still 1, because DoEnumAdapterModes then offers a single 1024x768 mode at 60
// Hz.
UINT Direct3D::DoGetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter >= m_adapters.size() || format != D3DFMT_X8R8G8B8)
        return 0;
    const Adapter& a = m_adapters[adapter];
    if (!a.cfg.modes.empty())
        return UINT(a.cfg.modes.size());
    if (!m_sdl)
        return 1;
    const int n = SDL_GetNumDisplayModes(0);
    return n > 0 ? UINT(n) : 1;
}

HRESULT Direct3D::DoEnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    // The count covers the other checks as well: a bad adapter or another format counts 0 modes,
    // so every index is refused and m_adapters is not read out of range below.
    if (!out || mode >= DoGetAdapterModeCount(adapter, format))
        return D3DERR_INVALIDCALL;
    const Adapter& a = m_adapters[adapter];
    if (!a.cfg.modes.empty()) {
        *out = a.cfg.modes[mode];
        return D3D_OK;
    }
    SDL_DisplayMode m{};
    if (m_sdl && SDL_GetDisplayMode(0, int(mode), &m) == 0)
        *out = {UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
    else
        *out = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::DoGetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || adapter >= m_adapters.size())
        return D3DERR_INVALIDCALL;
    const Adapter& a = m_adapters[adapter];
    // The first entry of a configured mode list stands for the current desktop mode, so the order
    // of that list matters.
    if (!a.cfg.modes.empty()) {
        *mode = a.cfg.modes[0];
        return D3D_OK;
    }
    SDL_DisplayMode m{};
    if (m_sdl && SDL_GetDesktopDisplayMode(0, &m) == 0)
        *mode = {UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
    else
        *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::DoCheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                      D3DRESOURCETYPE rtype, D3DFORMAT format) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    bool ok;
    // Usage is looked at before the resource type. A depth format passes only as a surface, a
    // render target as a surface, texture or cube texture, and other usages fall through to the
    // plain texture and surface tests.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        ok = D3d9Format::IsDepthFormat(format) && rtype == D3DRTYPE_SURFACE;
    else if (usage & D3DUSAGE_RENDERTARGET)
        ok = D3d9Format::IsRenderTargetFormat(format) &&
             (rtype == D3DRTYPE_SURFACE || rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_CUBETEXTURE);
    else if (rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_CUBETEXTURE)
        ok = D3d9Format::IsTextureFormat(format);
    else if (rtype == D3DRTYPE_SURFACE)
        ok = D3d9Format::Describe(format).known;
    else
        ok = false;
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::DoCheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                               D3DMULTISAMPLE_TYPE ms, DWORD* quality) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    const D3d9AdapterConfig& c = m_adapters[adapter].cfg;
    u32 levels = 0;
    // A level count of 0 means unsupported. The maskable types 2, 3, 4 and 8 depend on the
    // multiSample setting and have one level each, while the non-maskable type has as many levels
    // as the configuration names.
    if (ms == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if (ms == D3DMULTISAMPLE_NONMASKABLE)
        levels = c.maxMultiSampleQuality;
    else if ((ms == 2 || ms == 3 || ms == 4 || ms == 8) && c.multiSample)
        levels = 1;
    // Written before the result is decided, so a caller whose type is refused still gets a defined
    // value, 0.
    if (quality)
        *quality = levels;
    return levels ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::DoCheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT rtFormat,
                                           D3DFORMAT depthFormat) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    return D3d9Format::IsRenderTargetFormat(rtFormat) && D3d9Format::IsDepthFormat(depthFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::DoGetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter >= m_adapters.size() || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    Probe();
    *caps = m_adapters[adapter].caps;
    // Set on the caller's copy, so that caps taken whole from the configuration also carry the
    // right ordinal.
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT Direct3D::DoCreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) {
    if (!device || !pp || adapter >= m_adapters.size())
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const DWORD vp = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                  D3DCREATE_MIXED_VERTEXPROCESSING);
    // The masked bits must equal exactly one of the three flags. Software and hardware together
    // match none of them and are refused, as is a call that sets no flag.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (pp->EnableAutoDepthStencil && !D3d9Format::IsDepthFormat(pp->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !D3d9Format::IsRenderTargetFormat(pp->BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (pp->BackBufferWidth > 16384 || pp->BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    // The device takes its caps at construction, so they have to be filled in before that.
    Probe();
    Device* d = new Device(this, &m_shared, m_adapters[adapter].caps);
    const HRESULT hr = d->Init(pp->hDeviceWindow ? pp->hDeviceWindow : focus, pp);
    // Releasing drops the only reference, which runs the destructor on a partly initialised device
    // and undoes what Init had made. The caller's pointer stays null.
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    *device = d;
    return D3D_OK;
}

}  // namespace D3d9Impl

using namespace D3d9Impl;

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------
IDirect3D9* D3d9Create(const D3d9Config& config) {
    return new Direct3D(config);
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new Direct3D(D3d9Config{});
}

u32 D3d9GetAdapterVideoMemory(IDirect3D9* d3d, UINT adapter) {
    // The cast is unchecked, so the pointer must come from D3d9Create or Direct3DCreate9.
    Direct3D* direct3d = static_cast<Direct3D*>(d3d);
    if (adapter >= direct3d->m_adapters.size())
        return 0;
    // A configured size other than 0 answers without a probe, so no window or context is made for
    // it.
    if (const u32 configured = direct3d->m_adapters[adapter].cfg.videoMemoryMb)
        return configured;
    direct3d->Probe();
    return direct3d->m_glVideoMemoryMb;
}

bool D3d9DeviceHasGpuDxt(IDirect3DDevice9* device) {
    return static_cast<Device*>(device)->m_gpuDxt;
}
// The text belongs to the device. The pointer is good only until the device changes its message or
// is destroyed, so a caller that keeps it must copy it.
const char* D3d9LastShaderError(IDirect3DDevice9* device) {
    return static_cast<Device*>(device)->m_lastError.c_str();
}
