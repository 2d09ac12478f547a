// The device: creation, swap chain, lifetime, lost state, scenes, render targets, copies
// between surfaces and Clear.
#include <algorithm>
#include <cstring>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// ---------------------------------------------------------------------------------------------
// Device: creation, swap chain and lifetime
// ---------------------------------------------------------------------------------------------
Device::Device(Direct3D* d3d, Shared* shared, const D3DCAPS9& caps)
    : m_d3d(d3d), m_shared(shared), m_caps(caps) {
    // The device keeps its parent object alive. The matching Release is the last statement of the
    // destructor.
    m_d3d->AddRef();
    for (int i = 0; i < 256; i++) {
        // Builds the identity ramp by spreading 8 bits over 16: 0 stays 0, 128 becomes 32896 and
        // 255 becomes 65535, the full range.
        const WORD v = WORD(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
    }
}

HRESULT Device::Init(HWND window, D3DPRESENT_PARAMETERS* pp) {
    m_pp = *pp;
    if (Gl()) {
        // SDL reads these attributes when a window or context is created, so they come first. The
        // window needs no depth or stencil of its own, since drawing goes to framebuffer objects
        // and the window only receives the finished picture in DoPresent.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        // The window handle is really an SDL_Window pointer, so callers must pass one. With a null
        // handle the device makes a hidden window and remembers in m_ownWindow that the destructor
        // has to destroy it.
        m_window = static_cast<SDL_Window*>(window);
        if (!m_window) {
            m_window = SDL_CreateWindow(
                "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(std::max(1u, pp->BackBufferWidth)),
                int(std::max(1u, pp->BackBufferHeight)), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            m_ownWindow = true;
        }
        if (!m_window)
            return D3DERR_NOTAVAILABLE;
        m_ctx = SDL_GL_CreateContext(m_window);
        if (!m_ctx)
            return D3DERR_NOTAVAILABLE;
        SDL_GL_MakeCurrent(m_window, m_ctx);
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        bool s3tc = false;
        for (GLint i = 0; i < n; i++) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (e && !std::strcmp(e, "GL_EXT_texture_compression_s3tc"))
                s3tc = true;
        }
        // The GPU takes DXT data only when the driver has the extension and the configuration does
        // not force decoding on the CPU.
        m_gpuDxt = s3tc && !m_shared->config.forceCpuDxt;
        for (GLint i = 0; i < n; i++) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (e && !std::strcmp(e, "GL_EXT_texture_sRGB_decode"))
                m_srgbDecode = true;
        }
        glGenFramebuffers(1, &m_fbo);
        glGenFramebuffers(1, &m_readFbo);
        glGenFramebuffers(1, &m_drawFbo);
        glGenFramebuffers(1, &m_resolveFbo);
        glGenBuffers(1, &m_upBuffer);
        glGenVertexArrays(1, &m_vao);
        // A single vertex array object is bound here for the device's use.
        glBindVertexArray(m_vao);
        // Each texture unit gets its own sampler object, which overrides the parameters stored in
        // the texture. Direct3D keeps sampler state per slot and not per texture, so this lets one
        // texture be sampled differently in two slots.
        glGenSamplers(D3D9_MAX_SAMPLERS, m_samplers);
        for (GLuint i = 0; i < D3D9_MAX_SAMPLERS; i++)
            glBindSampler(i, m_samplers[i]);
        // Rows read back by glReadPixels follow each other without padding, which the buffers in
        // DoGetRenderTargetData count on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Direct3D takes a flat-shaded primitive's colour from its first vertex, while GL defaults
        // to the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        m_maxSamples = u32(std::max(0, maxSamples));
    }
    // A zero dimension is taken from the window, each one separately: a request of 0x600 with an
    // 800x700 window gives 800x600. Without a window the fallback is 640x480. The completed
    // parameters are then written back for the caller.
    if (m_pp.BackBufferWidth == 0 || m_pp.BackBufferHeight == 0) {
        int w = 640, h = 480;
        if (m_window)
            SDL_GetWindowSize(m_window, &w, &h);
        m_pp.BackBufferWidth = m_pp.BackBufferWidth ? m_pp.BackBufferWidth : u32(w);
        m_pp.BackBufferHeight = m_pp.BackBufferHeight ? m_pp.BackBufferHeight : u32(h);
    }
    if (m_pp.BackBufferFormat == D3DFMT_UNKNOWN)
        m_pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    *pp = m_pp;
    // Needs the final size and format from above, and m_maxSamples to limit the sample count. The
    // defaults follow because the viewport and depth test are derived from the same parameters.
    const HRESULT hr = CreateSwapChainSurfaces();
    if (FAILED(hr))
        return hr;
    ApplyDefaults();
    return D3D_OK;
}

Device::~Device() {
    // GL deletes names in whichever context is current, and that may be another device's by now.
    if (m_ctx)
        SDL_GL_MakeCurrent(m_window, m_ctx);
    // Bindings and swap chain surfaces go while the context and m_programs still exist. A shader
    // that dies here calls ForgetShader, which walks that map and may delete GL programs.
    UnbindAll();
    ReleaseSwapChainSurfaces();
    if (Gl()) {
        for (auto& p : m_programs)
            glDeleteProgram(p.second->prog);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteFramebuffers(1, &m_drawFbo);
        glDeleteFramebuffers(1, &m_resolveFbo);
        if (m_resolveTex)
            glDeleteTextures(1, &m_resolveTex);
        glDeleteBuffers(1, &m_upBuffer);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteSamplers(D3D9_MAX_SAMPLERS, m_samplers);
    }
    m_programs.clear();
    if (m_ctx)
        SDL_GL_DeleteContext(m_ctx);
    if (m_ownWindow && m_window)
        SDL_DestroyWindow(m_window);
    m_d3d->Release();
}

u32 Device::Release() {
    // The count is kept in a local because m_ref is gone once the object has been deleted.
    const u32 r = --m_ref;
    if (!r)
        delete this;
    return r;
}

HRESULT Device::CreateSwapChainSurfaces() {
    auto implicit = [this](Surface* s) {
        // With a count of 0 the surface does not trip the check in DoReset for objects the caller
        // still holds. The line below takes one off the device's own count, so that its implicit
        // surfaces do not keep the device alive.
        s->m_ref = 0;  // owned by the swap chain until the caller takes a reference
        m_ref--;
        return s;
    };
    // Back buffer and depth surface share one sample count, because GL treats a framebuffer whose
    // attachments differ in samples as incomplete.
    const u32 samples = Samples(m_pp.MultiSampleType, m_pp.MultiSampleQuality);
    Surface* back = implicit(new Surface(
        this, Surface::RENDER_TARGET, m_pp.BackBufferFormat, m_pp.BackBufferWidth, m_pp.BackBufferHeight,
        D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples, m_pp.MultiSampleType, m_pp.MultiSampleQuality));
    Bind(m_backBuffer, back);
    BindRenderTarget(back);
    if (m_pp.EnableAutoDepthStencil) {
        Surface* depth = implicit(new Surface(
            this, Surface::DEPTH, m_pp.AutoDepthStencilFormat, m_pp.BackBufferWidth, m_pp.BackBufferHeight,
            D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, samples, m_pp.MultiSampleType, m_pp.MultiSampleQuality));
        // The depth surface is bound twice: m_autoDepth marks it as part of the swap chain, and
        // m_ds is the current binding, which the caller may replace without losing the surface.
        Bind(m_autoDepth, depth);
        Bind(m_ds, depth);
    }
    m_fbDirty = true;
    return D3D_OK;
}

void Device::ReleaseSwapChainSurfaces() {
    Bind(m_backBuffer, static_cast<Surface*>(nullptr));
    Bind(m_autoDepth, static_cast<Surface*>(nullptr));
}

void Device::UnbindAll() {
    BindRenderTarget(nullptr);
    Bind(m_ds, static_cast<Surface*>(nullptr));
    for (auto& t : m_tex)
        Bind(t, static_cast<TexObject*>(nullptr));
    for (auto& s : m_streams)
        Bind(s, static_cast<Buffer*>(nullptr));
    Bind(m_indices, static_cast<Buffer*>(nullptr));
    Bind(m_decl, static_cast<VertexDecl*>(nullptr));
    Bind(m_vs, static_cast<Shader*>(nullptr));
    Bind(m_ps, static_cast<Shader*>(nullptr));
}

void Device::ForgetSurface(Surface*) {}
void Device::ForgetTexture(TexObject*) {}

// Binds the read framebuffer to a colour surface; a multisampled one is first resolved into a
// texture of its size.
void Device::ResolvedForRead(Surface* s) {
    // On return the read binding is m_readFbo, or m_resolveFbo if the surface was multisampled.
    // The second case also changes the draw binding, so callers must bind their own draw
    // framebuffer after this call, and must have switched the scissor test off because it would
    // clip the resolve.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    s->AttachColour(GL_READ_FRAMEBUFFER);
    if (!s->m_samples)
        return;
    // The texture is kept between calls and its storage is made anew only when the size differs
    // from the last resolve.
    if (!m_resolveTex || m_resolveW != s->m_width || m_resolveH != s->m_height) {
        if (!m_resolveTex)
            glGenTextures(1, &m_resolveTex);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(GL_TEXTURE_2D, m_resolveTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(s->m_width), GLsizei(s->m_height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 exists, and without this limit GL would count the texture as incomplete for
        // lack of mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_resolveW = s->m_width;
        m_resolveH = s->m_height;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_resolveTex, 0);
    // The resolve is done at equal size because GL does not allow a multisampled blit to scale or
    // flip, and the callers' own blits may do both.
    glBlitFramebuffer(0, 0, GLint(s->m_width), GLint(s->m_height), 0, 0, GLint(s->m_width),
                      GLint(s->m_height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
}

u32 Device::Samples(D3DMULTISAMPLE_TYPE type, DWORD quality) const {
    u32 n = 0;
    // Quality 0 gives 2 samples, 1 gives 4, and 2 or more gives 8. A maskable type's value is its
    // sample count. The limit applies last, so quality 2 on a driver with at most 4 samples gives
    // 4; a result of 0 means a single-sampled surface.
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        n = 2u << std::min<DWORD>(quality, 2);
    else if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= 16)
        n = type;
    return std::min<u32>(n, m_maxSamples);
}

// Programs linked with a shader go with it.
void Device::ForgetShader(Shader* s) {
    ForgetAttribs();
    const bool gl = Gl();
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->second->vs == s || it->second->ps == s) {
            if (gl && it->second->prog)
                glDeleteProgram(it->second->prog);
            // The map entry owns the program, so this shortcut must be cleared before the erase or
            // it would point at freed memory.
            if (m_lastProgram == it->second.get())
                m_lastProgram = nullptr;
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

Shader::~Shader() {
    // Programs hold plain pointers to their shaders, so they have to be dropped before the
    // shader's memory can be reused.
    m_device->ForgetShader(this);
}

// Puts the state back to Direct3D's starting values, both after Init and after each successful
// Reset. Everything is zeroed first, so only the states that start at something else are listed.
void Device::ApplyDefaults() {
    std::memset(m_rs, 0, sizeof m_rs);
    // The depth test starts enabled only if the device made its own depth surface, so m_pp must be
    // up to date here.
    m_rs[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = 1;
    m_rs[D3DRS_LASTPIXEL] = 1;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_FOGEND] = 0x3f800000;      // 1.0f
    m_rs[D3DRS_FOGDENSITY] = 0x3f800000;  // 1.0f
    m_rs[D3DRS_STENCILFAIL] = m_rs[D3DRS_STENCILZFAIL] = m_rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    m_rs[D3DRS_CLIPPING] = 1;
    m_rs[D3DRS_LIGHTING] = 1;
    m_rs[D3DRS_COLORVERTEX] = 1;
    m_rs[D3DRS_LOCALVIEWER] = 1;
    m_rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    for (u32 s = 0; s < D3D9_MAX_STAGES; s++) {
        DWORD* t = m_tss[s];
        // The size is taken from the array row, not from t, whose sizeof would be that of a
        // pointer.
        std::memset(t, 0, sizeof m_tss[s]);
        // Only stage 0 is active, and the first disabled stage ends the chain. Stage 0 multiplies
        // the texture colour by the current colour and takes its alpha from the texture.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
    }
    for (u32 s = 0; s < D3D9_MAX_SAMPLERS; s++) {
        DWORD* v = m_ss[s];
        std::memset(v, 0, sizeof m_ss[s]);
        v[D3DSAMP_ADDRESSU] = v[D3DSAMP_ADDRESSV] = v[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        v[D3DSAMP_MAGFILTER] = v[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        v[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        v[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_vp = {0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
    m_fvf = 0;
    m_lastAttribs = {};
    // The arrays were rewritten directly, so whatever was derived from them has to be marked
    // stale: the dirty flag and the two raised serials do that.
    m_pixelKeyDirty = true;
    m_stateSerial++;
    m_uniformSerial++;
    // A recording device has no GL context, so the stored values are all it needs. Otherwise every
    // render state and sampler is sent once to bring GL in line with the arrays.
    if (!Gl())
        return;
    for (u32 rs = 0; rs < D3D9_RENDER_STATE_COUNT; rs++)
        ApplyRenderState(rs);
    for (u32 s = 0; s < D3D9_MAX_SAMPLERS; s++)
        ApplySampler(s);
    glViewport(0, 0, GLsizei(m_vp.Width), GLsizei(m_vp.Height));
    glDepthRange(0.0, 1.0);
}

HRESULT Device::Faulted(const char* call, HRESULT hr) {
    // A lost Present starts a countdown of lostDuration cooperative-level tests. A failed Reset
    // marks the device lost but leaves the countdown as it is. The error itself is handed back
    // unchanged.
    if (!std::strcmp(call, "Present") && hr == D3DERR_DEVICELOST) {
        m_lost = true;
        m_lostTests = m_shared->lostDuration;
    } else if (!std::strcmp(call, "Reset")) {
        m_lost = true;
    }
    return hr;
}

HRESULT Device::DoTestCooperativeLevel() {
    if (!m_lost)
        return D3D_OK;
    // With a countdown of 2, two calls answer "lost" and later ones "not reset", until a
    // successful DoReset clears m_lost. Each call uses up one step, so asking has a side effect.
    if (m_lostTests) {
        m_lostTests--;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::DoReset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    // Every DEFAULT-pool object the caller still holds must be gone first.
    for (Object* o : m_objects)
        if (o->m_pool == D3DPOOL_DEFAULT && o->m_ref > 0)
            return D3DERR_INVALIDCALL;
    // A Reset cannot cut the countdown short: it succeeds only after DoTestCooperativeLevel has
    // run it down to 0. This and the checks above come before any change, so a refused call leaves
    // bindings and surfaces as they were.
    if (m_lost && m_lostTests)
        return D3DERR_DEVICELOST;
    if (m_inScene)
        m_inScene = false;
    // The old surfaces are let go before m_pp changes and new ones are made, since
    // CreateSwapChainSurfaces binds its surfaces as the current targets.
    UnbindAll();
    ReleaseSwapChainSurfaces();
    m_pp = *pp;
    if (m_pp.BackBufferWidth == 0 || m_pp.BackBufferHeight == 0) {
        int w = 640, h = 480;
        if (m_window)
            SDL_GetWindowSize(m_window, &w, &h);
        m_pp.BackBufferWidth = m_pp.BackBufferWidth ? m_pp.BackBufferWidth : u32(w);
        m_pp.BackBufferHeight = m_pp.BackBufferHeight ? m_pp.BackBufferHeight : u32(h);
    }
    if (m_pp.BackBufferFormat == D3DFMT_UNKNOWN)
        m_pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    *pp = m_pp;
    CreateSwapChainSurfaces();
    ApplyDefaults();
    m_lost = false;
    return D3D_OK;
}

HRESULT Device::DoPresent(const RECT*, const RECT*, HWND, const void*) {
    if (m_lost)
        return D3DERR_DEVICELOST;
    if (Gl() && m_backBuffer) {
        // The back buffer keeps Direct3D's row order; the window shows it the right way up.
        const GLint w = GLint(m_pp.BackBufferWidth), h = GLint(m_pp.BackBufferHeight);
        // The scissor test also clips blits, so a rectangle left from drawing would cut the
        // picture.
        glDisable(GL_SCISSOR_TEST);
        // Has to come before framebuffer 0 is bound for drawing, because resolving a multisampled
        // back buffer changes the draw binding.
        ResolvedForRead(m_backBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The picture fills the window's client area, as a windowed swap chain's did.
        int dw = w, dh = h;
        SDL_GL_GetDrawableSize(m_window, &dw, &dh);
        // The destination runs from dh down to 0, which turns the picture over: source row 0 lands
        // at the top of the window. At equal size pixels are copied exactly; a 640x480 buffer in a
        // 1280x960 window is scaled with linear filtering.
        glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        m_fbDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::DoBeginScene() {
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::DoEndScene() {
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Render targets
// ---------------------------------------------------------------------------------------------
void Device::ApplyFramebuffer() {
    // Binding a target only sets m_fbDirty, and the attachments are made here when they are
    // needed. Several target changes in a row thus cost one update.
    if (!m_fbDirty)
        return;
    m_fbDirty = false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (m_rt)
        m_rt->AttachColour(GL_FRAMEBUFFER);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    const bool stencil = m_ds && m_ds->m_format == D3DFMT_D24S8;
    // Both depth and stencil are detached first. Without this, going from D24S8 to a depth-only
    // surface would leave the old stencil attached.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (m_ds)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, m_ds->m_rb);
    // Depth bias is sent again because GL scales its offset units by the resolution of the depth
    // buffer, and that may just have changed.
    ApplyRenderState(D3DRS_DEPTHBIAS);
}

HRESULT Device::DoGetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface || index != 0 || !m_backBuffer)
        return D3DERR_INVALIDCALL;
    // The caller gets a reference it must release. While it is held, the back buffer counts as a
    // DEFAULT-pool object in use and DoReset refuses.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT Device::DoGetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!m_ds)
        return D3DERR_NOTFOUND;
    m_ds->AddRef();
    *surface = m_ds;
    return D3D_OK;
}

HRESULT Device::DoGetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface || index != 0 || !m_rt)
        return D3DERR_INVALIDCALL;
    m_rt->AddRef();
    *surface = m_rt;
    return D3D_OK;
}

// Accepts a stand-alone render target, or a texture level whose texture was created for rendering.
// A null surface gives false, so callers can pass the cast pointer on unchecked.
static bool Attachable(Surface* s) {
    return s && (s->m_kind == Surface::RENDER_TARGET ||
                 (s->m_kind == Surface::LEVEL && (s->m_usage & D3DUSAGE_RENDERTARGET)));
}

HRESULT Device::DoSetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Surface* s = static_cast<Surface*>(surface);
    if (index != 0 || !Attachable(s))
        return D3DERR_INVALIDCALL;
    BindRenderTarget(s);
    // Direct3D resets the viewport to the whole target whenever one is set, so a caller wanting a
    // smaller one must set it afterwards.
    m_vp = {0, 0, s->m_width, s->m_height, 0.0f, 1.0f};
    m_fbDirty = true;
    m_uniformSerial++;
    if (Gl()) {
        glViewport(0, 0, GLsizei(s->m_width), GLsizei(s->m_height));
        glDepthRange(0.0, 1.0);
    }
    return D3D_OK;
}

HRESULT Device::DoSetDepthStencilSurface(IDirect3DSurface9* surface) {
    Surface* s = static_cast<Surface*>(surface);
    // Null is allowed and unbinds the depth surface, after which DoClear refuses depth and stencil
    // clears.
    if (s && s->m_kind != Surface::DEPTH)
        return D3DERR_INVALIDCALL;
    Bind(m_ds, s);
    m_fbDirty = true;
    return D3D_OK;
}

HRESULT Device::CreateDefaultSurface(Surface::Kind kind, UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms,
                                     DWORD q, IDirect3DSurface9** surface) {
    const bool depth = kind == Surface::DEPTH;
    const bool formatOk = depth ? D3d9Format::IsDepthFormat(f) : D3d9Format::IsRenderTargetFormat(f);
    // Size and format are checked before anything is allocated. The surface gets the sample count
    // the driver can give, along with the type and quality as they were asked for.
    if (!surface || !w || !h || !formatOk || w > 16384 || h > 16384)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, kind, f, w, h, D3DPOOL_DEFAULT,
                           depth ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET, Samples(ms, q), ms, q);
    return D3D_OK;
}

HRESULT Device::DoCreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q,
                                            BOOL, IDirect3DSurface9** surface, void*) {
    return CreateDefaultSurface(Surface::DEPTH, w, h, f, ms, q, surface);
}

HRESULT Device::DoCreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL,
                                     IDirect3DSurface9** surface, void*) {
    return CreateDefaultSurface(Surface::RENDER_TARGET, w, h, f, ms, q, surface);
}

HRESULT Device::DoCreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void*) {
    // Only system memory is accepted, which makes these surfaces usable as the destination of
    // DoGetRenderTargetData.
    if (!surface || !w || !h || pool != D3DPOOL_SYSTEMMEM || !D3d9Format::Describe(f).known ||
        D3d9Format::IsDepthFormat(f) || w > 16384 || h > 16384)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, Surface::SYSMEM, f, w, h, pool, 0);
    return D3D_OK;
}

HRESULT Device::DoStretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                              const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
    Surface* s = static_cast<Surface*>(src);
    Surface* d = static_cast<Surface*>(dst);
    // The destination must be single-sampled, while a multisampled source is resolved on the way.
    // Source and destination may not be the same surface.
    if (!Attachable(s) || !Attachable(d) || s == d || d->m_samples)
        return D3DERR_INVALIDCALL;
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, LONG(s->m_width), LONG(s->m_height)};
    const RECT dr = dstRect ? *dstRect : RECT{0, 0, LONG(d->m_width), LONG(d->m_height)};
    // Right and bottom are exclusive, so 0 to 640 fits a surface 640 wide. Empty or reversed
    // rectangles fail, which rules out mirrored copies.
    auto inside = [](const RECT& r, const Surface* x) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= LONG(x->m_width) && r.bottom <= LONG(x->m_height);
    };
    if (!inside(sr, s) || !inside(dr, d))
        return D3DERR_INVALIDCALL;
    // Arguments are checked even without GL or on a lost device, so bad calls fail the same way
    // there; valid ones report success without copying.
    if (!Gl() || m_lost)
        return D3D_OK;
    // A texture level may have newer data in system memory, which must reach GL before it is read.
    if (s->m_container)
        s->m_container->Upload();
    glDisable(GL_SCISSOR_TEST);
    // Comes before the draw framebuffer is bound, because a resolve would replace that binding.
    ResolvedForRead(s);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    d->AttachColour(GL_DRAW_FRAMEBUFFER);
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_fbDirty = true;
    return D3D_OK;
}

// Whether a render target's format keeps alpha (those without it read back opaque).
static bool FormatHasAlpha(D3DFORMAT f) {
    return f != D3DFMT_X8R8G8B8 && f != D3DFMT_R5G6B5 && f != D3DFMT_X1R5G5B5;
}

// The bytes of a system-memory surface: its own, or its level of a system-memory texture.
static u8* SystemBytes(Surface* d) {
    if (d && d->m_kind == Surface::SYSMEM)
        return d->m_cpu.data();
    if (d && d->m_kind == Surface::LEVEL && d->m_container && d->m_container->m_pool == D3DPOOL_SYSTEMMEM)
        return d->m_container->At(d->m_face, d->m_level).data.data();
    return nullptr;
}

HRESULT Device::DoGetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
    Surface* s = static_cast<Surface*>(rt);
    Surface* d = static_cast<Surface*>(dst);
    u8* bytes = SystemBytes(d);
    // The order of the tests matters: Attachable covers a null source, and a null destination has
    // no bytes, so neither pointer is followed before it is known to be valid.
    if (!Attachable(s) || s->m_samples || !bytes || s->m_width != d->m_width ||
        s->m_height != d->m_height)
        return D3DERR_INVALIDCALL;
    if (m_lost)
        return D3DERR_DEVICELOST;
    if (!Gl())
        return D3D_OK;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    s->AttachColour(GL_READ_FRAMEBUFFER);
    const u32 pitch = D3d9Format::Pitch(d->m_format, d->m_width);
    HRESULT hr = D3D_OK;
    if (d->m_format == D3DFMT_R32F) {
        std::vector<float> px(size_t(s->m_width) * s->m_height);
        glReadPixels(0, 0, GLsizei(s->m_width), GLsizei(s->m_height), GL_RED, GL_FLOAT, px.data());
        // The pixels arrive as one float each in tightly packed rows and are copied row by row,
        // because the surface's pitch may differ. Rows are not turned over, since targets already
        // keep Direct3D's order.
        for (u32 y = 0; y < s->m_height; y++)
            std::memcpy(bytes + size_t(y) * pitch, px.data() + size_t(y) * s->m_width, s->m_width * 4);
    } else if ((d->m_format == D3DFMT_A8R8G8B8 || d->m_format == D3DFMT_X8R8G8B8) && pitch == s->m_width * 4) {
        // GL's BGRA bytes are the 32-bit formats' own layout: read straight into the surface.
        glReadPixels(0, 0, GLsizei(s->m_width), GLsizei(s->m_height), GL_BGRA, GL_UNSIGNED_BYTE, bytes);
        // Alpha is forced to opaque if either side has none. In these little-endian texels alpha
        // is the top byte, hence the 0xFF000000 mask.
        if (d->m_format == D3DFMT_X8R8G8B8 || !FormatHasAlpha(s->m_format)) {
            for (size_t k = 0, n = size_t(s->m_width) * s->m_height * 4; k < n; k += 4) {
                u32 texel;
                std::memcpy(&texel, bytes + k, 4);
                texel |= 0xFF000000u;
                std::memcpy(bytes + k, &texel, 4);
            }
        }
    } else {
        std::vector<u8> px(size_t(s->m_width) * s->m_height * 4);
        glReadPixels(0, 0, GLsizei(s->m_width), GLsizei(s->m_height), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // Formats without alpha read back opaque.
        if (!FormatHasAlpha(s->m_format))
            for (size_t k = 3; k < px.size(); k += 4)
                px[k] = 255;
        // Other formats go through RGBA bytes. A format the encoder cannot write sets the error
        // but does not return at once, so the framebuffer is still restored below.
        if (!D3d9Format::EncodeFromRgba(d->m_format, px.data(), s->m_width, s->m_height, bytes, pitch))
            hr = D3DERR_INVALIDCALL;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_fbDirty = true;
    return hr;
}

HRESULT Device::DoUpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst) {
    TexObject* s = AsTex(src);
    TexObject* d = AsTex(dst);
    if (!s || !d || s->m_pool != D3DPOOL_SYSTEMMEM || d->m_pool != D3DPOOL_DEFAULT ||
        s->m_format != d->m_format || s->m_cube != d->m_cube || s->m_levelCount < d->m_levelCount)
        return D3DERR_INVALIDCALL;
    // A source with more levels is lined up at its small end. With 9 source levels from 256x256
    // and 8 destination levels from 128x128, skip is 1 and source level 1 feeds destination level
    // 0.
    const u32 skip = s->m_levelCount - d->m_levelCount;
    // Every level's size is compared before the first one is copied, so a mismatch leaves the
    // destination untouched.
    for (u32 face = 0; face < d->m_faces; face++)
        for (u32 l = 0; l < d->m_levelCount; l++) {
            TexObject::Level& from = s->At(face, l + skip);
            TexObject::Level& to = d->At(face, l);
            if (from.width != to.width || from.height != to.height)
                return D3DERR_INVALIDCALL;
        }
    if (d->m_usage & D3DUSAGE_RENDERTARGET) {
        // A render target keeps no copy: the levels go to its GL storage now.
        if (Gl() && d->m_gl) {
            for (u32 face = 0; face < d->m_faces; face++)
                for (u32 l = 0; l < d->m_levelCount; l++)
                    d->WriteTargetLevel(face, l, s->At(face, l + skip).data.data());
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
            m_fbDirty = true;
        }
        return D3D_OK;
    }
    for (u32 face = 0; face < d->m_faces; face++)
        for (u32 l = 0; l < d->m_levelCount; l++) {
            // Only the system-memory copy changes here. The level and the texture are both marked
            // dirty, and no GL call is made.
            d->At(face, l).data = s->At(face, l + skip).data;
            d->At(face, l).dirty = true;
        }
    d->m_dirty = true;
    return D3D_OK;
}

HRESULT Device::DoEvictManagedResources() {
    return D3D_OK;
}

HRESULT Device::DoSetDialogBoxMode(BOOL) {
    return D3D_OK;
}

HRESULT Device::DoGetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    if (!mode)
        return D3DERR_INVALIDCALL;
    *mode = {m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.FullScreen_RefreshRateInHz,
             m_pp.BackBufferFormat};
    // In windowed mode the values just written are replaced by the desktop mode of adapter 0; full
    // screen reports the back buffer's own size and format.
    if (m_pp.Windowed)
        return m_d3d->DoGetAdapterDisplayMode(0, mode);
    return D3D_OK;
}

void Device::DoSetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) {
    if (!ramp)
        return;
    // Stored in every case, so DoGetGammaRamp returns the last ramp set. It reaches the display
    // only in full screen, because it would change the whole screen and not just the window.
    m_gamma = *ramp;
    if (Gl() && m_window && !m_pp.Windowed)
        SDL_SetWindowGammaRamp(m_window, m_gamma.red, m_gamma.green, m_gamma.blue);
}

void Device::DoGetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
    if (ramp)
        *ramp = m_gamma;
}

HRESULT Device::DoSetMaterial(const D3DMATERIAL9* material) {
    if (!material)
        return D3DERR_INVALIDCALL;
    m_material = *material;  // lighting is not emulated: only pre-transformed and shader vertices draw
    return D3D_OK;
}

HRESULT Device::DoSetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    return D3D_OK;  // accepted; user clip planes are not applied
}

HRESULT Device::DoSetViewport(const D3DVIEWPORT9* vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    const u32 w = m_rt ? m_rt->m_width : 0, h = m_rt ? m_rt->m_height : 0;
    // The sums are made in 64 bits because they could wrap in 32: X of 0xFFFFFFFF plus a width of
    // 2 would come to 1 and pass. With no render target the limits are 0 and every viewport is
    // refused.
    if (vp->Width == 0 || vp->Height == 0 || u64(vp->X) + vp->Width > w || u64(vp->Y) + vp->Height > h)
        return D3DERR_INVALIDCALL;
    m_vp = *vp;
    m_uniformSerial++;
    if (Gl()) {
        glViewport(GLint(vp->X), GLint(vp->Y), GLsizei(vp->Width), GLsizei(vp->Height));
        glDepthRange(vp->MinZ, vp->MaxZ);
    }
    return D3D_OK;
}

HRESULT Device::DoGetViewport(D3DVIEWPORT9* vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = m_vp;
    return D3D_OK;
}

HRESULT Device::DoClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // The mask 7 covers the target, depth and stencil flags, at least one of which must be set. A
    // count without rectangles is refused.
    if ((count && !rects) || !(flags & 7))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_ds)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && m_ds->m_format != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (!Gl() || m_lost)
        return D3D_OK;
    // The pending targets must be attached first, or the clear would hit whichever framebuffer was
    // bound before.
    ApplyFramebuffer();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // GL's clear obeys the write masks and Direct3D's does not, so each mask is opened for the
        // buffers being cleared. The ApplyRenderState calls at the end put the stored masks back.
        glColorMask(1, 1, 1, 1);
        // The colour is packed as ARGB: 0xFF336699 gives red 0.2, green 0.4, blue 0.6 and alpha 1.
        glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                     float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glDepthMask(1);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glEnable(GL_SCISSOR_TEST);
    // Clips each rectangle to the viewport, as Direct3D does. With a viewport from x 100 to 500, a
    // rectangle from 0 to 200 clears 100 to 200.
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max<LONG>(l, LONG(m_vp.X));
        t = std::max<LONG>(t, LONG(m_vp.Y));
        r = std::min<LONG>(r, LONG(m_vp.X + m_vp.Width));
        b = std::min<LONG>(b, LONG(m_vp.Y + m_vp.Height));
        // Nothing is left to clear. Going on could pass a negative size to glScissor, which GL
        // rejects, leaving the previous rectangle in force for the clear.
        if (l >= r || t >= b)
            return;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
    // A rectangle larger than any surface is cut down to the viewport, so no rectangles means the
    // whole viewport and not the whole target.
    if (count == 0)
        clearRect(0, 0, 1 << 30, 1 << 30);
    for (DWORD i = 0; i < count; i++)
        clearRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    glDisable(GL_SCISSOR_TEST);
    ApplyRenderState(D3DRS_COLORWRITEENABLE);
    ApplyRenderState(D3DRS_ZWRITEENABLE);
    ApplyRenderState(D3DRS_STENCILWRITEMASK);
    return D3D_OK;
}

}  // namespace D3d9Impl
