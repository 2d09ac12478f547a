// Inside the Direct3D 9 shaped layer: the device, its resources and IDirect3D9, shared by the
// layer's files (adapter and capabilities, resources and locks, device and render targets,
// states, programs, draw, and the entry points that record calls and answer faults).
// Not for use outside Platform/D3d9.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Platform/D3d9/D3d9.h"
#include "Platform/D3d9/D3d9Format.h"
#include "Platform/D3d9/D3d9Pipeline.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace D3d9Impl {

class Device;
class Direct3D;

// ---------------------------------------------------------------------------------------------
// Shared state of one IDirect3D9: configuration, faults and the call log.
// ---------------------------------------------------------------------------------------------
struct Shared {
    D3d9Config config;
    std::vector<D3d9Fault> faults;
    std::vector<std::string> log;
    u32 lostDuration = 1;

    // Answers the armed fault's result for a call of this name, or D3D_OK.
    HRESULT Fault(const char* call, D3DFORMAT depth = D3DFMT_UNKNOWN) {
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->call != call)
                continue;
            if (it->depthFormat != D3DFMT_UNKNOWN && it->depthFormat != depth)
                continue;
            if (it->skip) {
                it->skip--;
                continue;
            }
            const HRESULT hr = it->result;
            if (it->count && --it->count == 0)
                faults.erase(it);
            return hr;
        }
        return D3D_OK;
    }

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!config.recording)
            return;
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        log.emplace_back(buf);
    }
};

// ---------------------------------------------------------------------------------------------
// Objects: COM reference counts, with a separate count of the device's own bindings so that a
// released but still bound object lives until it is unbound.
// ---------------------------------------------------------------------------------------------
class Object {
public:
    explicit Object(Device* device, D3DPOOL pool);
    virtual ~Object();
    u32 DoAddRef();
    HRESULT DeviceOut(IDirect3DDevice9** out);  // GetDevice of every resource
    u32 DoRelease();
    void BindAdd() { m_bind++; }
    void BindDrop() {
        ASSERT(m_bind > 0);
        if (--m_bind == 0 && m_ref == 0)
            delete this;
    }
    Device* m_device;
    D3DPOOL m_pool;
    u32 m_ref = 1;
    u32 m_bind = 0;
    u32 m_priority = 0;
};

class VertexDecl final : public IDirect3DVertexDeclaration9, public Object {
public:
    VertexDecl(Device* d, std::vector<D3DVERTEXELEMENT9> e)
        : Object(d, D3DPOOL_MANAGED), m_elements(std::move(e)) {}
    u32 AddRef() override { return DoAddRef(); }
    u32 Release() override { return DoRelease(); }
    std::vector<D3DVERTEXELEMENT9> m_elements;
};

class Shader final : public IDirect3DVertexShader9, public IDirect3DPixelShader9, public Object {
public:
    Shader(Device* d, bool vertex) : Object(d, D3DPOOL_MANAGED), m_vertex(vertex) {}
    ~Shader() override;
    u32 AddRef() override { return DoAddRef(); }
    u32 Release() override { return DoRelease(); }
    bool m_vertex;
    u32 m_id = 0;
    D3d9Shader::Translated m_tr;
};

class Buffer final : public IDirect3DVertexBuffer9, public IDirect3DIndexBuffer9, public Object {
public:
    Buffer(Device* d, bool vertex, u32 length, DWORD usage, D3DPOOL pool);
    ~Buffer() override;
    u32 AddRef() override { return DoAddRef(); }
    u32 Release() override { return DoRelease(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return DeviceOut(device); }
    DWORD SetPriority(DWORD p) override { return std::exchange(m_priority, p); }
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return m_vertex ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    bool m_vertex;
    DWORD m_usage;
    std::vector<u8> m_data;
    GLuint m_gl = 0;
    bool m_locked = false;
    u32 m_lockOffset = 0, m_lockSize = 0;
    DWORD m_lockFlags = 0;
};

class TexObject;

class Surface final : public IDirect3DSurface9, public Object {
public:
    enum Kind { RENDER_TARGET, DEPTH, SYSMEM, LEVEL };
    Surface(Device* d, Kind kind, D3DFORMAT f, u32 w, u32 h, D3DPOOL pool, DWORD usage, u32 samples = 0,
            D3DMULTISAMPLE_TYPE msType = D3DMULTISAMPLE_NONE, DWORD msQuality = 0);
    ~Surface() override;
    u32 AddRef() override;
    u32 Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override { return DeviceOut(device); }
    DWORD SetPriority(DWORD p) override { return std::exchange(m_priority, p); }
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    // The GL attachment: texture name and target, or a renderbuffer.
    GLuint GlTexture() const;
    GLenum GlTarget() const;
    u32 GlLevel() const { return m_level; }
    // Attaches this colour surface to a framebuffer target (a renderbuffer when multisampled).
    void AttachColour(GLenum target) const {
        if (m_kind == RENDER_TARGET && m_rb)
            glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_rb);
        else
            glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GlTarget(), GlTexture(), GLint(m_level));
    }

    Kind m_kind;
    D3DFORMAT m_format;
    u32 m_width, m_height;
    DWORD m_usage;
    std::vector<u8> m_cpu;  // system-memory surfaces
    GLuint m_tex = 0;       // render targets
    GLuint m_rb = 0;        // depth, or the colour of a multisampled render target
    u32 m_samples = 0;
    D3DMULTISAMPLE_TYPE m_msType = D3DMULTISAMPLE_NONE;
    DWORD m_msQuality = 0;
    TexObject* m_container = nullptr;
    u32 m_face = 0, m_level = 0;
    bool m_locked = false;
};

class TexObject : public Object {
public:
    TexObject(Device* d, bool cube, u32 w, u32 h, u32 levels, DWORD usage, D3DFORMAT f, D3DPOOL pool);
    ~TexObject() override;
    struct Level {
        u32 width, height;
        std::vector<u8> data;
        bool dirty = false;
    };
    Level& At(u32 face, u32 level) { return m_levels[face * m_levelCount + level]; }
    HRESULT Lock(u32 face, u32 level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(u32 face, u32 level);
    HRESULT Surf(u32 face, u32 level, IDirect3DSurface9** out);
    void DirtyAll(u32 face);
    void Upload();  // sends dirty levels to GL
    void Desc(u32 level, D3DSURFACE_DESC* desc);
    bool m_cube;
    u32 m_faces;
    u32 m_levelCount;
    DWORD m_usage;
    D3DFORMAT m_format;
    u32 m_lod = 0;
    std::vector<Level> m_levels;
    std::vector<Surface*> m_surfaces;
    GLuint m_gl = 0;
    bool m_dirty = false;
    u32 m_lockedCount = 0;
    bool m_gpuDxt = false;
    bool m_srgb = false;
};

// What plain and cube textures share.
template <typename I, D3DRESOURCETYPE Type>
class TexCommon : public I, public TexObject {
public:
    using TexObject::TexObject;
    u32 AddRef() override { return DoAddRef(); }
    u32 Release() override { return DoRelease(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return DeviceOut(device); }
    DWORD SetPriority(DWORD p) override { return std::exchange(m_priority, p); }
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override { Upload(); }
    D3DRESOURCETYPE GetType() override { return Type; }
    DWORD SetLOD(DWORD lod) override {
        if (m_pool != D3DPOOL_MANAGED)
            return 0;
        return std::exchange(m_lod, std::min<DWORD>(lod, m_levelCount - 1));
    }
    DWORD GetLOD() override { return m_lod; }
    DWORD GetLevelCount() override { return m_levelCount; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= m_levelCount || !desc)
            return D3DERR_INVALIDCALL;
        Desc(level, desc);
        return D3D_OK;
    }
};

class Texture2D final : public TexCommon<IDirect3DTexture9, D3DRTYPE_TEXTURE> {
public:
    using TexCommon::TexCommon;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** s) override { return Surf(0, level, s); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* l, const RECT* r, DWORD flags) override {
        return Lock(0, level, l, r, flags);
    }
    HRESULT UnlockRect(UINT level) override { return Unlock(0, level); }
    HRESULT AddDirtyRect(const RECT*) override {
        DirtyAll(0);
        return D3D_OK;
    }
};

class TextureCube final : public TexCommon<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE> {
public:
    using TexCommon::TexCommon;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** s) override {
        return face > 5 ? D3DERR_INVALIDCALL : Surf(face, level, s);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* l, const RECT* r,
                     DWORD flags) override {
        return face > 5 ? D3DERR_INVALIDCALL : Lock(face, level, l, r, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
        return face > 5 ? D3DERR_INVALIDCALL : Unlock(face, level);
    }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT*) override {
        if (face > 5)
            return D3DERR_INVALIDCALL;
        DirtyAll(face);
        return D3D_OK;
    }
};

inline TexObject* AsTex(IDirect3DBaseTexture9* t) {
    return t ? dynamic_cast<TexObject*>(t) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// GL programs
// ---------------------------------------------------------------------------------------------
struct Program;
// What the vertex attribute pointers were last specified from.
struct AttribKey {
    const Program* program = nullptr;
    const void* elements = nullptr;
    const Buffer* buffers[16] = {};
    u32 offsets[16] = {};
    u32 strides[16] = {};
    bool operator==(const AttribKey&) const = default;
};

struct Program {
    GLuint prog = 0;
    GLint vp = -1, posfix = -1, tfactor = -1, fogcolor = -1, fog = -1, alpharef = -1, bump = -1;
    GLint vsConsts = -1, psConsts = -1;
    GLint attrib[16][16];  // by usage and usage index
    u64 serial = 0;
    u64 vsSerial = 0, psSerial = 0;
    const Shader* vs = nullptr;
    const Shader* ps = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------------------------
class Device final : public IDirect3DDevice9 {
public:
    Device(Direct3D* d3d, Shared* shared, const D3DCAPS9& caps);
    ~Device() override;
    HRESULT Init(HWND window, D3DPRESENT_PARAMETERS* pp);

    u32 AddRef() override { return ++m_ref; }
    u32 Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9** surface, void*) override;
    HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                               IDirect3DSurface9** surface, void*) override;
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void*) override;
    HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                        const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst) override;
    HRESULT EvictManagedResources() override;
    HRESULT SetDialogBoxMode(BOOL enable) override;
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override;
    void SetGammaRamp(UINT, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT, D3DGAMMARAMP* ramp) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void*) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void*) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override;
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void*) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, void*) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT CreateVertexShaderFromBlob(const void* tokens, u32 bytes,
                                       IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShaderFromBlob(const void* tokens, u32 bytes, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;

    // For resources.
    // True when GL is in use (not recording); makes this device's context current, since the
    // program may hold several devices (or contexts of its own).
    bool Gl() {
        if (m_shared->config.recording)
            return false;
        if (m_ctx && SDL_GL_GetCurrentContext() != m_ctx)
            SDL_GL_MakeCurrent(m_window, m_ctx);
        return true;
    }
    Shared* S() { return m_shared; }
    void Register(Object* o) { m_objects.insert(o); }
    void Unregister(Object* o) { m_objects.erase(o); }
    void ForgetSurface(Surface* s);
    void ForgetTexture(TexObject* t);
    void ForgetShader(Shader* s);
    void ForgetAttribs() { m_lastAttribs = {}; }
    // The render target binding: a texture level is kept alive through its texture.
    void BindRenderTarget(Surface* s) {
        if (s == m_rt)
            return;
        if (s)
            (s->m_container ? static_cast<Object*>(s->m_container) : s)->BindAdd();
        Surface* old = std::exchange(m_rt, s);
        if (old)
            (old->m_container ? static_cast<Object*>(old->m_container) : old)->BindDrop();
    }
    void ResolvedForRead(Surface* s);
    u32 Samples(D3DMULTISAMPLE_TYPE type, DWORD quality) const;
    // The DEFAULT-pool depth-stencil surfaces and render targets.
    HRESULT CreateDefaultSurface(const char* call, Surface::Kind kind, UINT w, UINT h, D3DFORMAT f,
                                 D3DMULTISAMPLE_TYPE ms, DWORD q, IDirect3DSurface9** surface);
    std::string m_lastError;  // why the last shader was refused
    bool m_gpuDxt = false;
    bool m_srgbDecode = false;  // textures are stored as sRGB and decoded only when a sampler asks
    bool m_lost = false;

private:
    template <typename T>
    void Bind(T*& slot, T* obj) {
        if (slot == obj)
            return;
        if (obj)
            obj->BindAdd();
        T* old = std::exchange(slot, obj);
        if (old)
            old->BindDrop();
    }
    HRESULT CreateSwapChainSurfaces();
    void ReleaseSwapChainSurfaces();
    void UnbindAll();
    void ApplyDefaults();
    void ApplyRenderState(u32 state);
    void ApplySampler(u32 sampler);
    void ApplyFramebuffer();
    HRESULT ShaderCreate(bool vertex, const void* tokens, u32 bytes, Shader** out);
    Program* CurrentProgram(bool rhw, const std::vector<D3DVERTEXELEMENT9>& elements);
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, const char* call,
                 const std::function<void(GLenum, GLsizei)>& issue, const u8* upData, UINT upStride,
                 i64 firstVertex, i64 lastVertex);
    void FvfElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* out);
    GLuint Compile(GLenum type, const std::string& src);

    Direct3D* m_d3d;
    Shared* m_shared;
    D3DCAPS9 m_caps;
    u32 m_ref = 1;
    SDL_Window* m_window = nullptr;
    bool m_ownWindow = false;
    SDL_GLContext m_ctx = nullptr;
    D3DPRESENT_PARAMETERS m_pp{};
    std::set<Object*> m_objects;
    Surface* m_backBuffer = nullptr;
    Surface* m_autoDepth = nullptr;
    Surface* m_rt = nullptr;
    Surface* m_ds = nullptr;
    bool m_fbDirty = true;
    GLuint m_fbo = 0, m_readFbo = 0, m_drawFbo = 0, m_resolveFbo = 0;
    GLuint m_resolveTex = 0;  // where multisampled surfaces are resolved for reading
    u32 m_resolveW = 0, m_resolveH = 0;
    u32 m_maxSamples = 0;
    bool m_inScene = false;
    u32 m_lostTests = 0;
    DWORD m_rs[D3D9_RENDER_STATE_COUNT] = {};
    DWORD m_tss[D3D9_MAX_STAGES][D3D9_TEXTURE_STAGE_STATE_COUNT] = {};
    DWORD m_ss[16][D3D9_SAMPLER_STATE_COUNT] = {};
    GLuint m_samplers[16] = {};
    u32 m_samplerLod[16] = {};  // the texture level of detail the sampler was set up with
    TexObject* m_tex[16] = {};
    float m_vsConst[256 * 4] = {};
    float m_psConst[32 * 4] = {};
    u64 m_vsSerial = 1, m_psSerial = 1, m_uniformSerial = 1;
    D3DVIEWPORT9 m_vp{};
    DWORD m_fvf = 0;
    VertexDecl* m_decl = nullptr;
    Buffer* m_streams[16] = {};
    u32 m_streamOffset[16] = {}, m_streamStride[16] = {};
    Buffer* m_indices = nullptr;
    Shader* m_vs = nullptr;
    Shader* m_ps = nullptr;
    u32 m_nextShaderId = 1;
    D3DMATERIAL9 m_material{};
    D3DGAMMARAMP m_gamma{};
    std::unordered_map<std::string, std::unique_ptr<Program>> m_programs;
    std::string m_key;
    GLuint m_upBuffer = 0;
    GLuint m_vao = 0;
    u32 m_enabledAttribs = 0;
    AttribKey m_lastAttribs;
    D3d9Pipeline::PixelKey m_pixelKey;
    bool m_pixelKeyDirty = true;
    Program* m_lastProgram = nullptr;
    std::string m_lastKey;
    u64 m_stateSerial = 1;  // changes whenever the program choice may change
    u64 m_lastProgramSerial = 0;
    const void* m_lastElements = nullptr;
    std::vector<D3DVERTEXELEMENT9> m_fvfElements;  // the elements of m_fvfCached
    DWORD m_fvfCached = 0xFFFFFFFF;
};

// ---------------------------------------------------------------------------------------------
// IDirect3D9
// ---------------------------------------------------------------------------------------------
class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(const D3d9Config& config);
    ~Direct3D() override;
    u32 AddRef() override { return ++m_ref; }
    u32 Release() override {
        const u32 r = --m_ref;
        if (!r)
            delete this;
        return r;
    }
    UINT GetAdapterCount() override { return UINT(m_adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE ms, DWORD* quality) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT rtFormat,
                                   D3DFORMAT depthFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) override;

    Shared m_shared;
    u32 m_ref = 1;
    bool m_sdl = false;
    struct Adapter {
        D3d9AdapterConfig cfg;
        D3DCAPS9 caps{};
        std::string description;
    };
    std::vector<Adapter> m_adapters;
    bool m_probed = false;
    void Probe();
};

// A render state or texture stage state holding a float.
inline float AsFloat(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace D3d9Impl
