// The device, its resources and IDirect3D9, on OpenGL through SDL2 (or, in recording mode,
// without GL: every call is logged and answered from the fault script).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "Base/Rtl/Assert.h"
#include "Platform/D3d9/D3d9.h"
#include "Platform/D3d9/D3d9Format.h"
#include "Platform/D3d9/D3d9Pipeline.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace {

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

TexObject* AsTex(IDirect3DBaseTexture9* t) {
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

// ---------------------------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------------------------
Object::Object(Device* device, D3DPOOL pool) : m_device(device), m_pool(pool) {
    m_device->AddRef();
    m_device->Register(this);
}

Object::~Object() {
    m_device->Unregister(this);
}

u32 Object::DoAddRef() {
    // An object the caller had released but the device still binds (or a swap-chain surface)
    // takes its reference on the device again.
    if (m_ref++ == 0)
        m_device->AddRef();
    return m_ref;
}

HRESULT Object::DeviceOut(IDirect3DDevice9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *out = m_device;
    return D3D_OK;
}

u32 Object::DoRelease() {
    ASSERT(m_ref > 0);
    const u32 r = --m_ref;
    if (r)
        return r;
    Device* device = m_device;
    if (m_bind == 0)
        delete this;  // else the device frees it when it unbinds it
    device->Release();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------------------------
Buffer::Buffer(Device* d, bool vertex, u32 length, DWORD usage, D3DPOOL pool)
    : Object(d, pool), m_vertex(vertex), m_usage(usage), m_data(length) {
    if (d->Gl() && pool != D3DPOOL_SYSTEMMEM) {
        glGenBuffers(1, &m_gl);
        const GLenum target = GL_ARRAY_BUFFER;
        glBindBuffer(target, m_gl);
        glBufferData(target, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    }
}

Buffer::~Buffer() {
    m_device->ForgetAttribs();
    if (m_gl)
        m_device->Gl();
    if (m_gl)
        glDeleteBuffers(1, &m_gl);
}

HRESULT Buffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    m_device->S()->Log("%s::Lock(%u, %u, 0x%x)", m_vertex ? "VertexBuffer" : "IndexBuffer", offset, size,
                       flags);
    if (!data || m_locked)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_device->S()->Fault("Lock"))
        return hr;
    if (size == 0)
        size = u32(m_data.size()) - std::min<u32>(offset, u32(m_data.size()));
    if (offset > m_data.size() || size > m_data.size() - offset)
        return D3DERR_INVALIDCALL;
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    *data = m_data.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::Unlock() {
    m_device->S()->Log("%s::Unlock()", m_vertex ? "VertexBuffer" : "IndexBuffer");
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_gl && !(m_lockFlags & D3DLOCK_READONLY) && m_lockSize && m_device->Gl()) {
        glBindBuffer(GL_ARRAY_BUFFER, m_gl);
        if (m_lockFlags & D3DLOCK_DISCARD)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_data.size()), nullptr, GL_STREAM_DRAW);
        if ((m_lockFlags & D3DLOCK_DISCARD) && m_lockOffset != 0)
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(m_data.size()), m_data.data());
        else
            glBufferSubData(GL_ARRAY_BUFFER, m_lockOffset, m_lockSize, m_data.data() + m_lockOffset);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// GL texture formats
// ---------------------------------------------------------------------------------------------
struct GlFormat {
    GLenum internal, format, type;
    GLint swizzle[4];
};

GlFormat RenderTargetGlFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_R5G6B5:
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        case D3DFMT_A1R5G5B5:
            return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case D3DFMT_X1R5G5B5:
            return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        case D3DFMT_A4R4G4B4:
            return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case D3DFMT_R32F:
            return {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        case D3DFMT_X8R8G8B8:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        default:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    }
}

GLenum S3tcFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_DXT1:
            return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
            return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        default:
            return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

// ---------------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------------
Surface::Surface(Device* d, Kind kind, D3DFORMAT f, u32 w, u32 h, D3DPOOL pool, DWORD usage, u32 samples,
                 D3DMULTISAMPLE_TYPE msType, DWORD msQuality)
    : Object(d, pool),
      m_kind(kind),
      m_format(f),
      m_width(w),
      m_height(h),
      m_usage(usage),
      m_samples(samples),
      m_msType(msType),
      m_msQuality(msQuality) {
    if (kind == SYSMEM) {
        m_cpu.assign(D3d9Format::LevelBytes(f, w, h), 0);
    } else if (kind == RENDER_TARGET && samples && d->Gl()) {
        glGenRenderbuffers(1, &m_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), RenderTargetGlFormat(f).internal,
                                         GLsizei(w), GLsizei(h));
    } else if (kind == RENDER_TARGET && d->Gl()) {
        const GlFormat g = RenderTargetGlFormat(f);
        glGenTextures(1, &m_tex);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(GL_TEXTURE_2D, m_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(g.internal), GLsizei(w), GLsizei(h), 0, g.format, g.type,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else if (kind == DEPTH && d->Gl()) {
        glGenRenderbuffers(1, &m_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples),
                                         f == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                                         GLsizei(w), GLsizei(h));
    }
}

Surface::~Surface() {
    if (m_tex || m_rb)
        m_device->Gl();
    m_device->ForgetSurface(this);
    if (m_tex)
        glDeleteTextures(1, &m_tex);
    if (m_rb)
        glDeleteRenderbuffers(1, &m_rb);
}

u32 Surface::AddRef() {
    if (m_container)
        return m_container->DoAddRef();
    return DoAddRef();
}

u32 Surface::Release() {
    if (m_container)
        return m_container->DoRelease();
    return DoRelease();
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, m_msType, m_msQuality, m_width, m_height};
    return D3D_OK;
}

GLuint Surface::GlTexture() const {
    return m_container ? m_container->m_gl : m_tex;
}
GLenum Surface::GlTarget() const {
    return m_container && m_container->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_face : GL_TEXTURE_2D;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (m_container)
        return m_container->Lock(m_face, m_level, locked, rect, flags);
    m_device->S()->Log("Surface::LockRect(0x%x)", flags);
    if (!locked || m_locked || m_kind != SYSMEM)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_device->S()->Fault("LockRect"))
        return hr;
    const u32 pitch = D3d9Format::Pitch(m_format, m_width);
    u32 offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_width) || rect->bottom > LONG(m_height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        offset = u32(rect->top) * pitch + u32(rect->left) * D3d9Format::Describe(m_format).bytes;
    }
    m_locked = true;
    locked->Pitch = INT(pitch);
    locked->pBits = m_cpu.data() + offset;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (m_container)
        return m_container->Unlock(m_face, m_level);
    m_device->S()->Log("Surface::UnlockRect()");
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------
TexObject::TexObject(Device* d, bool cube, u32 w, u32 h, u32 levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
    : Object(d, pool),
      m_cube(cube),
      m_faces(cube ? 6 : 1),
      m_levelCount(levels),
      m_usage(usage),
      m_format(f) {
    const bool rt = usage & D3DUSAGE_RENDERTARGET;
    const bool gl = d->Gl() && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
    m_gpuDxt = d->m_gpuDxt;
    m_srgb = d->m_srgbDecode;
    m_levels.resize(m_faces * levels);
    m_surfaces.assign(m_faces * levels, nullptr);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (gl) {
        glGenTextures(1, &m_gl);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(target, m_gl);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    }
    const D3d9Format::Info info = D3d9Format::Describe(f);
    for (u32 face = 0; face < m_faces; face++) {
        for (u32 l = 0; l < levels; l++) {
            Level& lv = At(face, l);
            lv.width = std::max(1u, w >> l);
            lv.height = std::max(1u, h >> l);
            if (!rt)
                lv.data.assign(D3d9Format::LevelBytes(f, lv.width, lv.height), 0);
            if (!gl)
                continue;
            const GLenum t = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            if (rt) {
                const GlFormat g = RenderTargetGlFormat(f);
                glTexImage2D(t, GLint(l), GLint(g.internal), GLsizei(lv.width), GLsizei(lv.height), 0,
                             g.format, g.type, nullptr);
            } else {
                lv.dirty = true;  // zeroed contents are uploaded on first use
                (void)info;
            }
        }
    }
    if (gl) {
        GlFormat g = RenderTargetGlFormat(rt ? f : D3DFMT_A8R8G8B8);
        if (!rt && f == D3DFMT_V8U8)
            g.swizzle[2] = g.swizzle[3] = GL_ONE;
        if (!rt && f == D3DFMT_R32F)
            g = RenderTargetGlFormat(D3DFMT_R32F);
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
        m_dirty = !rt;
    }
}

TexObject::~TexObject() {
    if (m_gl)
        m_device->Gl();
    m_device->ForgetTexture(this);
    for (Surface* s : m_surfaces)
        if (s) {
            s->m_container = nullptr;
            s->m_ref = 0;
            s->m_device->Unregister(s);
            delete s;
        }
    if (m_gl)
        glDeleteTextures(1, &m_gl);
}

void TexObject::Desc(u32 level, D3DSURFACE_DESC* desc) {
    const Level& lv = At(0, level);
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, lv.width, lv.height};
}

HRESULT TexObject::Lock(u32 face, u32 level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    m_device->S()->Log("Texture::LockRect(%u, %u, 0x%x)", face, level, flags);
    if (!locked || level >= m_levelCount || (m_usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (m_pool == D3DPOOL_DEFAULT && !(m_usage & D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_device->S()->Fault("LockRect"))
        return hr;
    Level& lv = At(face, level);
    const u32 pitch = D3d9Format::Pitch(m_format, lv.width);
    u32 offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(lv.width) ||
            rect->bottom > LONG(lv.height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        const D3d9Format::Info info = D3d9Format::Describe(m_format);
        if (info.compressed)
            offset = u32(rect->top / 4) * pitch + u32(rect->left / 4) * info.bytes;
        else
            offset = u32(rect->top) * pitch + u32(rect->left) * info.bytes;
    }
    if (!(flags & (D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY))) {
        lv.dirty = true;
        m_dirty = true;
    }
    m_lockedCount++;
    locked->Pitch = INT(pitch);
    locked->pBits = lv.data.data() + offset;
    return D3D_OK;
}

HRESULT TexObject::Unlock(u32 face, u32 level) {
    m_device->S()->Log("Texture::UnlockRect(%u, %u)", face, level);
    if (level >= m_levelCount || m_lockedCount == 0)
        return D3DERR_INVALIDCALL;
    m_lockedCount--;
    return D3D_OK;
}

void TexObject::DirtyAll(u32 face) {
    for (u32 l = 0; l < m_levelCount; l++)
        At(face, l).dirty = true;
    m_dirty = true;
}

HRESULT TexObject::Surf(u32 face, u32 level, IDirect3DSurface9** out) {
    if (!out || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    Surface*& s = m_surfaces[face * m_levelCount + level];
    if (!s) {
        const Level& lv = At(face, level);
        s = new Surface(m_device, Surface::LEVEL, m_format, lv.width, lv.height, m_pool, m_usage);
        // The surface lives as long as its texture and shares its count.
        s->m_container = this;
        s->m_face = face;
        s->m_level = level;
        m_device->Unregister(s);
        m_device->Release();
    }
    DoAddRef();
    *out = s;
    return D3D_OK;
}

void TexObject::Upload() {
    if (!m_dirty || !m_gl || !m_device->Gl())
        return;
    m_dirty = false;
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
    glBindTexture(target, m_gl);
    const D3d9Format::Info info = D3d9Format::Describe(m_format);
    std::vector<u8> rgba;
    for (u32 face = 0; face < m_faces; face++)
        for (u32 l = 0; l < m_levelCount; l++) {
            Level& lv = At(face, l);
            if (!lv.dirty)
                continue;
            lv.dirty = false;
            const GLenum t = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            const GLsizei w = GLsizei(lv.width), h = GLsizei(lv.height);
            const u32 pitch = D3d9Format::Pitch(m_format, lv.width);
            if (info.compressed && m_gpuDxt) {
                GLenum fmt = S3tcFormat(m_format);
                if (m_srgb)
                    fmt = fmt == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT   ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
                          : fmt == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT
                                                                    : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
                glCompressedTexImage2D(t, GLint(l), fmt, w, h, 0, GLsizei(lv.data.size()), lv.data.data());
            } else if (m_format == D3DFMT_V8U8) {
                std::vector<u8> rg(size_t(w) * h * 2);
                for (GLsizei y = 0; y < h; y++)
                    std::memcpy(rg.data() + size_t(y) * w * 2, lv.data.data() + size_t(y) * pitch,
                                size_t(w) * 2);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(t, GLint(l), GL_RG8_SNORM, w, h, 0, GL_RG, GL_BYTE, rg.data());
            } else if (m_format == D3DFMT_R32F) {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glTexImage2D(t, GLint(l), GL_R32F, w, h, 0, GL_RED, GL_FLOAT, lv.data.data());
            } else {
                rgba.resize(size_t(w) * h * 4);
                D3d9Format::DecodeToRgba(m_format, lv.data.data(), pitch, lv.width, lv.height, rgba.data());
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glTexImage2D(t, GLint(l), m_srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, w, h, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, rgba.data());
            }
        }
    glBindTexture(target, 0);
}

// ---------------------------------------------------------------------------------------------
// Device: creation, swap chain and lifetime
// ---------------------------------------------------------------------------------------------
Device::Device(Direct3D* d3d, Shared* shared, const D3DCAPS9& caps)
    : m_d3d(d3d), m_shared(shared), m_caps(caps) {
    m_d3d->AddRef();
    for (int i = 0; i < 256; i++) {
        const WORD v = WORD(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
    }
}

HRESULT Device::Init(HWND window, D3DPRESENT_PARAMETERS* pp) {
    m_pp = *pp;
    if (Gl()) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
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
        glBindVertexArray(m_vao);
        glGenSamplers(16, m_samplers);
        for (GLuint i = 0; i < 16; i++)
            glBindSampler(i, m_samplers[i]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        m_maxSamples = u32(std::max(0, maxSamples));
    }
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
    const HRESULT hr = CreateSwapChainSurfaces();
    if (FAILED(hr))
        return hr;
    ApplyDefaults();
    return D3D_OK;
}

Device::~Device() {
    if (m_ctx)
        SDL_GL_MakeCurrent(m_window, m_ctx);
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
        glDeleteSamplers(16, m_samplers);
    }
    m_programs.clear();
    if (m_ctx)
        SDL_GL_DeleteContext(m_ctx);
    if (m_ownWindow && m_window)
        SDL_DestroyWindow(m_window);
    m_d3d->Release();
}

u32 Device::Release() {
    const u32 r = --m_ref;
    if (!r)
        delete this;
    return r;
}

HRESULT Device::CreateSwapChainSurfaces() {
    auto implicit = [this](Surface* s) {
        s->m_ref = 0;  // owned by the swap chain until the caller takes a reference
        m_ref--;
        return s;
    };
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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    s->AttachColour(GL_READ_FRAMEBUFFER);
    if (!s->m_samples)
        return;
    if (!m_resolveTex || m_resolveW != s->m_width || m_resolveH != s->m_height) {
        if (!m_resolveTex)
            glGenTextures(1, &m_resolveTex);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(GL_TEXTURE_2D, m_resolveTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(s->m_width), GLsizei(s->m_height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_resolveW = s->m_width;
        m_resolveH = s->m_height;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_resolveTex, 0);
    glBlitFramebuffer(0, 0, GLint(s->m_width), GLint(s->m_height), 0, 0, GLint(s->m_width),
                      GLint(s->m_height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
}

u32 Device::Samples(D3DMULTISAMPLE_TYPE type, DWORD quality) const {
    u32 n = 0;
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
            if (m_lastProgram == it->second.get())
                m_lastProgram = nullptr;
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

Shader::~Shader() {
    m_device->ForgetShader(this);
}

void Device::ApplyDefaults() {
    std::memset(m_rs, 0, sizeof m_rs);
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
        std::memset(t, 0, sizeof m_tss[s]);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
    }
    for (u32 s = 0; s < 16; s++) {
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
    m_pixelKeyDirty = true;
    m_stateSerial++;
    m_uniformSerial++;
    if (!Gl())
        return;
    for (u32 rs = 0; rs < D3D9_RENDER_STATE_COUNT; rs++)
        ApplyRenderState(rs);
    for (u32 s = 0; s < 16; s++)
        ApplySampler(s);
    glViewport(0, 0, GLsizei(m_vp.Width), GLsizei(m_vp.Height));
    glDepthRange(0.0, 1.0);
}

HRESULT Device::TestCooperativeLevel() {
    m_shared->Log("TestCooperativeLevel()");
    if (const HRESULT hr = m_shared->Fault("TestCooperativeLevel"))
        return hr;
    if (!m_lost)
        return D3D_OK;
    if (m_lostTests) {
        m_lostTests--;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
    m_shared->Log("Reset(%ux%u, fmt %u, depth %u)", pp ? pp->BackBufferWidth : 0,
                  pp ? pp->BackBufferHeight : 0, pp ? u32(pp->BackBufferFormat) : 0u,
                  pp ? u32(pp->AutoDepthStencilFormat) : 0u);
    if (!pp)
        return D3DERR_INVALIDCALL;
    // Every DEFAULT-pool object the caller still holds must be gone first.
    for (Object* o : m_objects)
        if (o->m_pool == D3DPOOL_DEFAULT && o->m_ref > 0)
            return D3DERR_INVALIDCALL;
    if (m_lost && m_lostTests)
        return D3DERR_DEVICELOST;
    const HRESULT fault =
        m_shared->Fault("Reset", pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : D3DFMT_UNKNOWN);
    if (fault) {
        m_lost = true;
        return fault;
    }
    if (m_inScene)
        m_inScene = false;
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

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
    m_shared->Log("Present()");
    if (m_lost)
        return D3DERR_DEVICELOST;
    if (const HRESULT hr = m_shared->Fault("Present")) {
        if (hr == D3DERR_DEVICELOST) {
            m_lost = true;
            m_lostTests = m_shared->lostDuration;
        }
        return hr;
    }
    if (Gl() && m_backBuffer) {
        // The back buffer keeps Direct3D's row order; the window shows it the right way up.
        const GLint w = GLint(m_pp.BackBufferWidth), h = GLint(m_pp.BackBufferHeight);
        glDisable(GL_SCISSOR_TEST);
        ResolvedForRead(m_backBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The picture fills the window's client area, as a windowed swap chain's did.
        int dw = w, dh = h;
        SDL_GL_GetDrawableSize(m_window, &dw, &dh);
        glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        m_fbDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    m_shared->Log("BeginScene()");
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("BeginScene"))
        return hr;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    m_shared->Log("EndScene()");
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Render targets
// ---------------------------------------------------------------------------------------------
void Device::ApplyFramebuffer() {
    if (!m_fbDirty)
        return;
    m_fbDirty = false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (m_rt)
        m_rt->AttachColour(GL_FRAMEBUFFER);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    const bool stencil = m_ds && m_ds->m_format == D3DFMT_D24S8;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (m_ds)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, m_ds->m_rb);
    ApplyRenderState(D3DRS_DEPTHBIAS);
}

HRESULT Device::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    m_shared->Log("GetBackBuffer(%u)", index);
    if (!surface || index != 0 || !m_backBuffer)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    m_shared->Log("GetDepthStencilSurface()");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!m_ds)
        return D3DERR_NOTFOUND;
    m_ds->AddRef();
    *surface = m_ds;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    m_shared->Log("GetRenderTarget(%u)", index);
    if (!surface || index != 0 || !m_rt)
        return D3DERR_INVALIDCALL;
    m_rt->AddRef();
    *surface = m_rt;
    return D3D_OK;
}

static bool Attachable(Surface* s) {
    return s && (s->m_kind == Surface::RENDER_TARGET ||
                 (s->m_kind == Surface::LEVEL && (s->m_usage & D3DUSAGE_RENDERTARGET)));
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    m_shared->Log("SetRenderTarget(%u, %p)", index, static_cast<void*>(surface));
    Surface* s = static_cast<Surface*>(surface);
    if (index != 0 || !Attachable(s))
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("SetRenderTarget"))
        return hr;
    BindRenderTarget(s);
    m_vp = {0, 0, s->m_width, s->m_height, 0.0f, 1.0f};
    m_fbDirty = true;
    m_uniformSerial++;
    if (Gl()) {
        glViewport(0, 0, GLsizei(s->m_width), GLsizei(s->m_height));
        glDepthRange(0.0, 1.0);
    }
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    m_shared->Log("SetDepthStencilSurface(%p)", static_cast<void*>(surface));
    Surface* s = static_cast<Surface*>(surface);
    if (s && s->m_kind != Surface::DEPTH)
        return D3DERR_INVALIDCALL;
    Bind(m_ds, s);
    m_fbDirty = true;
    return D3D_OK;
}

HRESULT Device::CreateDefaultSurface(const char* call, Surface::Kind kind, UINT w, UINT h, D3DFORMAT f,
                                     D3DMULTISAMPLE_TYPE ms, DWORD q, IDirect3DSurface9** surface) {
    m_shared->Log("%s(%u, %u, %u, %u)", call, w, h, f, ms);
    const bool depth = kind == Surface::DEPTH;
    const bool formatOk = depth ? D3d9Format::IsDepthFormat(f) : D3d9Format::IsRenderTargetFormat(f);
    if (!surface || !w || !h || !formatOk || w > 16384 || h > 16384)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault(call))
        return hr;
    *surface = new Surface(this, kind, f, w, h, D3DPOOL_DEFAULT,
                           depth ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET, Samples(ms, q), ms, q);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL,
                                          IDirect3DSurface9** surface, void*) {
    return CreateDefaultSurface("CreateDepthStencilSurface", Surface::DEPTH, w, h, f, ms, q, surface);
}

HRESULT Device::CreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL,
                                   IDirect3DSurface9** surface, void*) {
    return CreateDefaultSurface("CreateRenderTarget", Surface::RENDER_TARGET, w, h, f, ms, q, surface);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void*) {
    m_shared->Log("CreateOffscreenPlainSurface(%u, %u, %u, %u)", w, h, f, pool);
    if (!surface || !w || !h || pool != D3DPOOL_SYSTEMMEM || !D3d9Format::Describe(f).known ||
        D3d9Format::IsDepthFormat(f) || w > 16384 || h > 16384)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("CreateOffscreenPlainSurface"))
        return hr;
    *surface = new Surface(this, Surface::SYSMEM, f, w, h, pool, 0);
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                            const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
    m_shared->Log("StretchRect(%p, %p, %u)", static_cast<void*>(src), static_cast<void*>(dst), filter);
    Surface* s = static_cast<Surface*>(src);
    Surface* d = static_cast<Surface*>(dst);
    if (!Attachable(s) || !Attachable(d) || s == d || d->m_samples)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("StretchRect"))
        return hr;
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, LONG(s->m_width), LONG(s->m_height)};
    const RECT dr = dstRect ? *dstRect : RECT{0, 0, LONG(d->m_width), LONG(d->m_height)};
    auto inside = [](const RECT& r, const Surface* x) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= LONG(x->m_width) && r.bottom <= LONG(x->m_height);
    };
    if (!inside(sr, s) || !inside(dr, d))
        return D3DERR_INVALIDCALL;
    if (!Gl() || m_lost)
        return D3D_OK;
    if (s->m_container)
        s->m_container->Upload();
    glDisable(GL_SCISSOR_TEST);
    ResolvedForRead(s);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    d->AttachColour(GL_DRAW_FRAMEBUFFER);
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_fbDirty = true;
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
    m_shared->Log("GetRenderTargetData(%p, %p)", static_cast<void*>(rt), static_cast<void*>(dst));
    Surface* s = static_cast<Surface*>(rt);
    Surface* d = static_cast<Surface*>(dst);
    if (!Attachable(s) || s->m_samples || !d || d->m_kind != Surface::SYSMEM || s->m_width != d->m_width ||
        s->m_height != d->m_height)
        return D3DERR_INVALIDCALL;
    if (m_lost)
        return D3DERR_DEVICELOST;
    if (const HRESULT hr = m_shared->Fault("GetRenderTargetData"))
        return hr;
    if (!Gl())
        return D3D_OK;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    s->AttachColour(GL_READ_FRAMEBUFFER);
    const u32 pitch = D3d9Format::Pitch(d->m_format, d->m_width);
    HRESULT hr = D3D_OK;
    if (d->m_format == D3DFMT_R32F) {
        std::vector<float> px(size_t(s->m_width) * s->m_height);
        glReadPixels(0, 0, GLsizei(s->m_width), GLsizei(s->m_height), GL_RED, GL_FLOAT, px.data());
        for (u32 y = 0; y < s->m_height; y++)
            std::memcpy(d->m_cpu.data() + size_t(y) * pitch, px.data() + size_t(y) * s->m_width,
                        s->m_width * 4);
    } else {
        std::vector<u8> px(size_t(s->m_width) * s->m_height * 4);
        glReadPixels(0, 0, GLsizei(s->m_width), GLsizei(s->m_height), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // Formats without alpha read back opaque.
        if (s->m_format == D3DFMT_X8R8G8B8 || s->m_format == D3DFMT_R5G6B5 || s->m_format == D3DFMT_X1R5G5B5)
            for (size_t k = 3; k < px.size(); k += 4)
                px[k] = 255;
        if (!D3d9Format::EncodeFromRgba(d->m_format, px.data(), s->m_width, s->m_height, d->m_cpu.data(),
                                        pitch))
            hr = D3DERR_INVALIDCALL;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_fbDirty = true;
    return hr;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst) {
    m_shared->Log("UpdateTexture(%p, %p)", static_cast<void*>(src), static_cast<void*>(dst));
    TexObject* s = AsTex(src);
    TexObject* d = AsTex(dst);
    if (!s || !d || s->m_pool != D3DPOOL_SYSTEMMEM || d->m_pool != D3DPOOL_DEFAULT ||
        s->m_format != d->m_format || s->m_cube != d->m_cube || s->m_levelCount < d->m_levelCount ||
        (d->m_usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    const u32 skip = s->m_levelCount - d->m_levelCount;
    for (u32 face = 0; face < d->m_faces; face++)
        for (u32 l = 0; l < d->m_levelCount; l++) {
            TexObject::Level& from = s->At(face, l + skip);
            TexObject::Level& to = d->At(face, l);
            if (from.width != to.width || from.height != to.height)
                return D3DERR_INVALIDCALL;
        }
    for (u32 face = 0; face < d->m_faces; face++)
        for (u32 l = 0; l < d->m_levelCount; l++) {
            d->At(face, l).data = s->At(face, l + skip).data;
            d->At(face, l).dirty = true;
        }
    d->m_dirty = true;
    return D3D_OK;
}

HRESULT Device::EvictManagedResources() {
    m_shared->Log("EvictManagedResources()");
    return D3D_OK;
}

HRESULT Device::SetDialogBoxMode(BOOL enable) {
    m_shared->Log("SetDialogBoxMode(%d)", enable);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    m_shared->Log("GetDisplayMode()");
    if (!mode)
        return D3DERR_INVALIDCALL;
    *mode = {m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.FullScreen_RefreshRateInHz,
             m_pp.BackBufferFormat};
    if (m_pp.Windowed)
        return m_d3d->GetAdapterDisplayMode(0, mode);
    return D3D_OK;
}

void Device::SetGammaRamp(UINT, DWORD flags, const D3DGAMMARAMP* ramp) {
    m_shared->Log("SetGammaRamp(0x%x)", flags);
    if (!ramp)
        return;
    m_gamma = *ramp;
    if (Gl() && m_window && !m_pp.Windowed)
        SDL_SetWindowGammaRamp(m_window, m_gamma.red, m_gamma.green, m_gamma.blue);
}

void Device::GetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
    m_shared->Log("GetGammaRamp()");
    if (ramp)
        *ramp = m_gamma;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    m_shared->Log("SetMaterial()");
    if (!material)
        return D3DERR_INVALIDCALL;
    m_material = *material;  // lighting is not emulated: only pre-transformed and shader vertices draw
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
    m_shared->Log("SetClipPlane(%u)", index);
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    return D3D_OK;  // accepted; user clip planes are not applied
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    m_shared->Log("SetViewport(%u, %u, %u, %u, %g, %g)", vp->X, vp->Y, vp->Width, vp->Height,
                  double(vp->MinZ), double(vp->MaxZ));
    const u32 w = m_rt ? m_rt->m_width : 0, h = m_rt ? m_rt->m_height : 0;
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

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = m_vp;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    m_shared->Log("Clear(%u, 0x%x, 0x%08x, %g, %u)", count, flags, color, double(z), stencil);
    if ((count && !rects) || !(flags & 7))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_ds)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && m_ds->m_format != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (!Gl() || m_lost)
        return D3D_OK;
    ApplyFramebuffer();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        glColorMask(1, 1, 1, 1);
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
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max<LONG>(l, LONG(m_vp.X));
        t = std::max<LONG>(t, LONG(m_vp.Y));
        r = std::min<LONG>(r, LONG(m_vp.X + m_vp.Width));
        b = std::min<LONG>(b, LONG(m_vp.Y + m_vp.Height));
        if (l >= r || t >= b)
            return;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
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

// ---------------------------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------------------------
static GLenum GlCmp(DWORD f) {
    return f >= 1 && f <= 8 ? GL_NEVER + (f - 1) : GL_ALWAYS;
}

static GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

static GLenum GlStencilOp(DWORD op) {
    static const GLenum ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? ops[op] : GL_KEEP;
}

static float AsFloat(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void Device::ApplyRenderState(u32 s) {
    const DWORD v = m_rs[s];
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    switch (s) {
        case D3DRS_ZENABLE:
            enable(GL_DEPTH_TEST, v != D3DZB_FALSE);
            break;
        case D3DRS_FILLMODE:
            glPolygonMode(GL_FRONT_AND_BACK, v == D3DFILL_POINT       ? GL_POINT
                                             : v == D3DFILL_WIREFRAME ? GL_LINE
                                                                      : GL_FILL);
            break;
        case D3DRS_ZWRITEENABLE:
            glDepthMask(v ? GL_TRUE : GL_FALSE);
            break;
        case D3DRS_SHADEMODE:
            // Flat shading applies to the colour varyings; the first vertex provides the colour.
            glShadeModel(v == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
            break;
        case D3DRS_ZFUNC:
            glDepthFunc(GlCmp(v));
            break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: {
            GLenum src = GlBlend(m_rs[D3DRS_SRCBLEND]), dst = GlBlend(m_rs[D3DRS_DESTBLEND]);
            if (m_rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
                src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            else if (m_rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
                src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
            glBlendFunc(src, dst);
            break;
        }
        case D3DRS_ALPHABLENDENABLE:
            enable(GL_BLEND, v != 0);
            break;
        case D3DRS_BLENDOP: {
            static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                         GL_MIN,      GL_MAX};
            glBlendEquation(v < 6 ? ops[v] : GL_FUNC_ADD);
            break;
        }
        case D3DRS_BLENDFACTOR:
            glBlendColor(float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f,
                         float(v & 255) / 255.0f, float(v >> 24) / 255.0f);
            break;
        case D3DRS_CULLMODE:
            // Render targets keep Direct3D's row order, which mirrors y: Direct3D's clockwise
            // front faces are GL's counter-clockwise ones.
            enable(GL_CULL_FACE, v == D3DCULL_CW || v == D3DCULL_CCW);
            glCullFace(v == D3DCULL_CW ? GL_FRONT : GL_BACK);
            break;
        case D3DRS_DITHERENABLE:
            enable(GL_DITHER, v != 0);
            break;
        case D3DRS_MULTISAMPLEANTIALIAS:
            enable(GL_MULTISAMPLE, v != 0);
            break;
        case D3DRS_STENCILENABLE:
            enable(GL_STENCIL_TEST, v != 0);
            break;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
            glStencilOp(GlStencilOp(m_rs[D3DRS_STENCILFAIL]), GlStencilOp(m_rs[D3DRS_STENCILZFAIL]),
                        GlStencilOp(m_rs[D3DRS_STENCILPASS]));
            break;
        case D3DRS_STENCILFUNC:
        case D3DRS_STENCILREF:
        case D3DRS_STENCILMASK:
            glStencilFunc(GlCmp(m_rs[D3DRS_STENCILFUNC]), GLint(m_rs[D3DRS_STENCILREF] & 0xFF),
                          m_rs[D3DRS_STENCILMASK]);
            break;
        case D3DRS_STENCILWRITEMASK:
            glStencilMask(v);
            break;
        case D3DRS_COLORWRITEENABLE:
            glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1);
            break;
        case D3DRS_DEPTHBIAS:
        case D3DRS_SLOPESCALEDEPTHBIAS: {
            const float bias = AsFloat(m_rs[D3DRS_DEPTHBIAS]),
                        slope = AsFloat(m_rs[D3DRS_SLOPESCALEDEPTHBIAS]);
            const float units = (m_ds && m_ds->m_format == D3DFMT_D16) ? 65535.0f : 16777215.0f;
            enable(GL_POLYGON_OFFSET_FILL, bias != 0.0f || slope != 0.0f);
            enable(GL_POLYGON_OFFSET_LINE, bias != 0.0f || slope != 0.0f);
            glPolygonOffset(slope, bias * units);
            break;
        }
        default:
            break;
    }
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    m_shared->Log("SetRenderState(%u, 0x%x)", state, value);
    if (state >= D3D9_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_rs[state] == value)
        return D3D_OK;
    m_rs[state] = value;
    switch (state) {
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAFUNC:
        case D3DRS_FOGENABLE:
        case D3DRS_FOGTABLEMODE:
        case D3DRS_SPECULARENABLE:
            m_stateSerial++;
            m_pixelKeyDirty = true;
            break;
        case D3DRS_ALPHAREF:
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_TEXTUREFACTOR:
            m_uniformSerial++;
            break;
        default:
            break;
    }
    if (Gl())
        ApplyRenderState(state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= D3D9_RENDER_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

void Device::ApplySampler(u32 i) {
    const DWORD* v = m_ss[i];
    const GLuint s = m_samplers[i];
    auto wrap = [](DWORD a) -> GLint {
        switch (a) {
            case D3DTADDRESS_MIRROR:
                return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP:
                return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER:
                return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE:
                return GL_MIRROR_CLAMP_TO_EDGE;
            default:
                return GL_REPEAT;
        }
    };
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap(v[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap(v[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap(v[D3DSAMP_ADDRESSW]));
    const DWORD b = v[D3DSAMP_BORDERCOLOR];
    const float border[4] = {float((b >> 16) & 255) / 255.0f, float((b >> 8) & 255) / 255.0f,
                             float(b & 255) / 255.0f, float(b >> 24) / 255.0f};
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    const bool magLinear = v[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool minLinear = v[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minf;
    switch (v[D3DSAMP_MIPFILTER]) {
        case D3DTEXF_NONE:
            minf = minLinear ? GL_LINEAR : GL_NEAREST;
            break;
        case D3DTEXF_POINT:
            minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        default:
            minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
    }
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minf);
    const bool aniso =
        v[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || v[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    const float maxAniso =
        aniso ? float(std::clamp<DWORD>(v[D3DSAMP_MAXANISOTROPY], 1, m_caps.MaxAnisotropy)) : 1.0f;
    glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAniso);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(v[D3DSAMP_MIPMAPLODBIAS]));
    if (m_srgbDecode)
        glSamplerParameteri(s, GL_TEXTURE_SRGB_DECODE_EXT,
                            v[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
    const u32 texLod = m_samplerLod[i];
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(std::max<DWORD>(v[D3DSAMP_MAXMIPLEVEL], texLod)));
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    m_shared->Log("SetSamplerState(%u, %u, 0x%x)", sampler, type, value);
    if (sampler >= 16 || type >= D3D9_SAMPLER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_ss[sampler][type] == value)
        return D3D_OK;
    m_ss[sampler][type] = value;
    if (Gl())
        ApplySampler(sampler);
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    m_shared->Log("SetTextureStageState(%u, %u, 0x%x)", stage, type, value);
    if (stage >= D3D9_MAX_STAGES || type >= D3D9_TEXTURE_STAGE_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_tss[stage][type] == value)
        return D3D_OK;
    m_tss[stage][type] = value;
    if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
        m_uniformSerial++;
    } else {
        m_pixelKeyDirty = true;
        m_stateSerial++;
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    m_shared->Log("SetTexture(%u, %p)", stage, static_cast<void*>(texture));
    if (stage >= 16)
        return D3DERR_INVALIDCALL;
    TexObject* t = AsTex(texture);
    if (texture && (!t || t->m_pool == D3DPOOL_SYSTEMMEM || t->m_pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    const int oldType = m_tex[stage] ? (m_tex[stage]->m_cube ? 2 : 1) : 0;
    const int newType = t ? (t->m_cube ? 2 : 1) : 0;
    if (oldType != newType) {
        m_pixelKeyDirty = true;
        m_stateSerial++;
    }
    Bind(m_tex[stage], t);
    if (Gl()) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, t && !t->m_cube ? t->m_gl : 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->m_cube ? t->m_gl : 0);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------------
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, void*) {
    m_shared->Log("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, pool);
    if (!buffer || !length || length > (256u << 20) || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("CreateVertexBuffer"))
        return hr;
    *buffer = new Buffer(this, true, length, usage, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, void*) {
    m_shared->Log("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
    if (!buffer || !length || length > (256u << 20) || format != D3DFMT_INDEX16 || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("CreateIndexBuffer"))
        return hr;
    *buffer = new Buffer(this, false, length, usage, pool);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    m_shared->Log("SetStreamSource(%u, %p, %u, %u)", stream, static_cast<void*>(buffer), offset, stride);
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    Buffer* b = static_cast<Buffer*>(buffer);
    if (b && b->m_pool == D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    Bind(m_streams[stream], b);
    m_streamOffset[stream] = offset;
    m_streamStride[stream] = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    m_shared->Log("SetIndices(%p)", static_cast<void*>(buffer));
    Buffer* b = buffer ? static_cast<Buffer*>(buffer) : nullptr;
    Bind(m_indices, b);
    return D3D_OK;
}

static u32 MaxLevels(u32 w, u32 h) {
    u32 n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        n++;
    }
    return n;
}

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, void*) {
    m_shared->Log("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", w, h, levels, usage, format, pool);
    if (!texture || !w || !h || w > m_caps.MaxTextureWidth || h > m_caps.MaxTextureHeight ||
        !D3d9Format::IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    const u32 maxLevels = MaxLevels(w, h);
    if (levels == 0)
        levels = (usage & D3DUSAGE_RENDERTARGET) ? 1 : maxLevels;
    if (levels > maxLevels)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) &&
        (pool != D3DPOOL_DEFAULT || !D3d9Format::IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("CreateTexture"))
        return hr;
    *texture = new Texture2D(this, false, w, h, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, void*) {
    m_shared->Log("CreateCubeTexture(%u, %u, 0x%x, %u, %u)", edge, levels, usage, format, pool);
    if (!texture || !edge || edge > m_caps.MaxTextureWidth || !D3d9Format::IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    const u32 maxLevels = MaxLevels(edge, edge);
    if (levels == 0)
        levels = (usage & D3DUSAGE_RENDERTARGET) ? 1 : maxLevels;
    if (levels > maxLevels)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) &&
        (pool != D3DPOOL_DEFAULT || !D3d9Format::IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault("CreateCubeTexture"))
        return hr;
    *texture = new TextureCube(this, true, edge, edge, levels, usage, format, pool);
    return D3D_OK;
}

void Device::FvfElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* out) {
    out->clear();
    WORD off = 0;
    auto add = [&](u8 type, u8 usage, u8 index, WORD size) {
        out->push_back({0, off, type, 0, usage, index});
        off = WORD(off + size);
    };
    const DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
    } else if (pos >= D3DFVF_XYZ && pos <= D3DFVF_XYZB5) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        const u32 betas = pos == D3DFVF_XYZ ? 0 : (pos - D3DFVF_XYZRHW) / 2;  // XYZB1 is 6, XYZB2 8, ...
        const bool lastIndex = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        u32 weights = lastIndex && betas ? betas - 1 : betas;
        if (weights)
            add(u8(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0, WORD(4 * weights));
        if (lastIndex && betas)
            add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
                D3DDECLUSAGE_BLENDINDICES, 0, 4);
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    const u32 tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (u32 i = 0; i < tex && i < 8; i++) {
        static const u8 sizes[4] = {2, 3, 4, 1};
        const u8 n = sizes[(fvf >> (16 + 2 * i)) & 3];
        add(u8(D3DDECLTYPE_FLOAT1 + n - 1), D3DDECLUSAGE_TEXCOORD, u8(i), WORD(4 * n));
    }
}

HRESULT Device::SetFVF(DWORD fvf) {
    m_shared->Log("SetFVF(0x%x)", fvf);
    Bind(m_decl, static_cast<VertexDecl*>(nullptr));
    if (m_fvf != fvf)
        m_stateSerial++;
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** decl) {
    m_shared->Log("CreateVertexDeclaration()");
    if (!elements || !decl)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> e;
    for (u32 i = 0; elements[i].Stream != 0xFF; i++) {
        const D3DVERTEXELEMENT9& el = elements[i];
        if (i >= 64 || el.Stream >= 16 || el.Type > D3DDECLTYPE_UBYTE4N || el.Usage > D3DDECLUSAGE_SAMPLE ||
            el.UsageIndex >= 16)
            return D3DERR_INVALIDCALL;
        e.push_back(el);
    }
    if (const HRESULT hr = m_shared->Fault("CreateVertexDeclaration"))
        return hr;
    *decl = new VertexDecl(this, std::move(e));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    m_shared->Log("SetVertexDeclaration(%p)", static_cast<void*>(decl));
    VertexDecl* d = decl ? static_cast<VertexDecl*>(decl) : nullptr;
    if (d != m_decl)
        m_stateSerial++;
    Bind(m_decl, d);
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
GLuint Device::Compile(GLenum type, const std::string& src) {
    const GLuint sh = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

HRESULT Device::ShaderCreate(bool vertex, const void* tokens, u32 bytes, Shader** out) {
    *out = nullptr;
    if (const HRESULT hr = m_shared->Fault(vertex ? "CreateVertexShader" : "CreatePixelShader"))
        return hr;
    D3d9Shader::Prepared prepared;
    m_lastError.clear();
    if (!D3d9Shader::Prepare(tokens, bytes, m_caps.MaxVertexShaderConst, &prepared, &m_lastError))
        return D3DERR_INVALIDCALL;
    if (prepared.vertex != vertex) {
        m_lastError = vertex ? "not a vertex shader" : "not a pixel shader";
        return D3DERR_INVALIDCALL;
    }
    const u32 model = prepared.major * 10 + prepared.minor;
    const u32 allowed =
        vertex ? ((m_caps.VertexShaderVersion >> 8) & 0xFF) * 10 + (m_caps.VertexShaderVersion & 0xFF)
               : ((m_caps.PixelShaderVersion >> 8) & 0xFF) * 10 + (m_caps.PixelShaderVersion & 0xFF);
    if (model > allowed) {
        m_lastError = "shader model above the device's";
        return D3DERR_INVALIDCALL;
    }
    std::unique_ptr<Shader> sh(new Shader(this, vertex));
    if (!D3d9Shader::Translate(prepared, &sh->m_tr, &m_lastError)) {
        sh.release()->Release();
        return D3DERR_INVALIDCALL;
    }
    if (Gl()) {
        // The GLSL must compile on its own; pairs are linked when first drawn.
        const std::string src = vertex ? D3d9Pipeline::WrapVertexShader(sh->m_tr.glsl, sh->m_tr.writesFog)
                                       : D3d9Pipeline::WrapPixelShader(sh->m_tr.glsl, {});
        const GLuint g = Compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, src);
        if (!g) {
            m_lastError = "the translated shader does not compile";
            sh.release()->Release();
            return D3DERR_INVALIDCALL;
        }
        glDeleteShader(g);
    }
    sh->m_id = m_nextShaderId++;
    *out = sh.release();
    return D3D_OK;
}

HRESULT Device::CreateVertexShaderFromBlob(const void* tokens, u32 bytes, IDirect3DVertexShader9** shader) {
    m_shared->Log("CreateVertexShader(%u bytes)", bytes);
    if (!shader)
        return D3DERR_INVALIDCALL;
    Shader* s;
    const HRESULT hr = ShaderCreate(true, tokens, bytes, &s);
    *shader = s;
    return hr;
}

HRESULT Device::CreatePixelShaderFromBlob(const void* tokens, u32 bytes, IDirect3DPixelShader9** shader) {
    m_shared->Log("CreatePixelShader(%u bytes)", bytes);
    if (!shader)
        return D3DERR_INVALIDCALL;
    Shader* s;
    const HRESULT hr = ShaderCreate(false, tokens, bytes, &s);
    *shader = s;
    return hr;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    // Tokens of unknown length come from the program itself; data from files goes through
    // CreateVertexShaderFromBlob with its size.
    return CreateVertexShaderFromBlob(function, D3d9Shader::MeasureTokens(function, 1u << 22), shader);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return CreatePixelShaderFromBlob(function, D3d9Shader::MeasureTokens(function, 1u << 22), shader);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    m_shared->Log("SetVertexShader(%p)", static_cast<void*>(shader));
    Shader* s = shader ? static_cast<Shader*>(shader) : nullptr;
    if (s != m_vs)
        m_stateSerial++;
    Bind(m_vs, s);
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    m_shared->Log("SetPixelShader(%p)", static_cast<void*>(shader));
    Shader* s = shader ? static_cast<Shader*>(shader) : nullptr;
    if (s != m_ps)
        m_stateSerial++;
    Bind(m_ps, s);
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    m_shared->Log("SetVertexShaderConstantF(%u, %u)", start, count);
    if (!data || start > 256 || count > 256 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_vsConst + start * 4, data, size_t(count) * 16);
    m_vsSerial++;
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    m_shared->Log("SetPixelShaderConstantF(%u, %u)", start, count);
    if (!data || start > 32 || count > 32 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_psConst + start * 4, data, size_t(count) * 16);
    m_psSerial++;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------
Program* Device::CurrentProgram(bool rhw, const std::vector<D3DVERTEXELEMENT9>& elements) {
    if (m_lastProgram && m_lastProgramSerial == m_stateSerial && m_lastElements == &elements)
        return m_lastProgram;
    D3d9Pipeline::EpilogueKey ep;
    if (m_rs[D3DRS_ALPHATESTENABLE])
        ep.alphaFunc = u8(std::clamp<DWORD>(m_rs[D3DRS_ALPHAFUNC], 1, 8));
    if (m_rs[D3DRS_FOGENABLE]) {
        const DWORD table = m_rs[D3DRS_FOGTABLEMODE];
        ep.fog = table == D3DFOG_LINEAR ? 2 : table == D3DFOG_EXP ? 3 : table == D3DFOG_EXP2 ? 4 : 1;
    }
    D3d9Pipeline::VertexKey vk;
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT)
            vk.rhw = 1;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0)
            vk.color0 = 1;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1)
            vk.color1 = 1;
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8)
            vk.texCount = std::max<u8>(vk.texCount, u8(e.UsageIndex + 1));
    }
    (void)rhw;
    if (!m_ps && m_pixelKeyDirty) {
        m_pixelKeyDirty = false;
        m_pixelKey = {};
        for (u32 i = 0; i < 8; i++) {
            const DWORD* t = m_tss[i];
            D3d9Pipeline::StageKey& st = m_pixelKey.stages[i];
            st.colorOp = u8(t[D3DTSS_COLOROP]);
            st.colorArg[0] = u8(t[D3DTSS_COLORARG0]);
            st.colorArg[1] = u8(t[D3DTSS_COLORARG1]);
            st.colorArg[2] = u8(t[D3DTSS_COLORARG2]);
            st.alphaOp = u8(t[D3DTSS_ALPHAOP]);
            st.alphaArg[0] = u8(t[D3DTSS_ALPHAARG0]);
            st.alphaArg[1] = u8(t[D3DTSS_ALPHAARG1]);
            st.alphaArg[2] = u8(t[D3DTSS_ALPHAARG2]);
            st.texCoordIndex = u8(t[D3DTSS_TEXCOORDINDEX] & 7);
            if (t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) {
                const u32 n = t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
                st.projectCount = u8(n >= 2 && n <= 4 ? n : 4);
            }
            st.texType = m_tex[i] ? (m_tex[i]->m_cube ? 2 : 1) : 0;
            st.resultTemp = t[D3DTSS_RESULTARG] == D3DTA_TEMP;
            if (st.colorOp == D3DTOP_DISABLE)
                break;
        }
        m_pixelKey.specular = u8(m_rs[D3DRS_SPECULARENABLE] != 0);
    }
    std::string& key = m_key;
    key.clear();
    if (m_vs)
        key.append("V").append(std::to_string(m_vs->m_id));
    else
        key.append(reinterpret_cast<const char*>(&vk), sizeof vk);
    if (m_ps)
        key.append("P").append(std::to_string(m_ps->m_id));
    else
        key.append(reinterpret_cast<const char*>(&m_pixelKey), sizeof m_pixelKey);
    key.append(reinterpret_cast<const char*>(&ep), sizeof ep);
    auto found = m_programs.find(key);
    Program* p;
    if (found != m_programs.end()) {
        p = found->second.get();
    } else {
        auto prog = std::make_unique<Program>();
        p = prog.get();
        std::memset(p->attrib, -1, sizeof p->attrib);
        const std::string vsrc = m_vs ? D3d9Pipeline::WrapVertexShader(m_vs->m_tr.glsl, m_vs->m_tr.writesFog)
                                      : D3d9Pipeline::FixedVertexShader(vk);
        const std::string psrc = m_ps ? D3d9Pipeline::WrapPixelShader(m_ps->m_tr.glsl, ep)
                                      : D3d9Pipeline::FixedPixelShader(m_pixelKey, ep);
        const GLuint v = Compile(GL_VERTEX_SHADER, vsrc), f = Compile(GL_FRAGMENT_SHADER, psrc);
        GLint ok = 0;
        if (v && f) {
            p->prog = glCreateProgram();
            glAttachShader(p->prog, v);
            glAttachShader(p->prog, f);
            glLinkProgram(p->prog);
            glGetProgramiv(p->prog, GL_LINK_STATUS, &ok);
        }
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        if (!ok) {
            if (p->prog)
                glDeleteProgram(p->prog);
            p->prog = 0;
        } else {
            const GLuint g = p->prog;
            glUseProgram(g);
            p->vp = glGetUniformLocation(g, "thv_vp");
            p->posfix = glGetUniformLocation(g, "thv_posfix");
            p->tfactor = glGetUniformLocation(g, "thv_tfactor");
            p->fogcolor = glGetUniformLocation(g, "thv_fogcolor");
            p->fog = glGetUniformLocation(g, "thv_fog");
            p->alpharef = glGetUniformLocation(g, "thv_alpharef");
            p->bump = glGetUniformLocation(g, "thv_bump");
            p->vsConsts = glGetUniformLocation(g, "vs_uniforms_vec4");
            p->psConsts = glGetUniformLocation(g, "ps_uniforms_vec4");
            for (int i = 0; i < 16; i++) {
                char name[32];
                std::snprintf(name, sizeof name, "thv_s%d", i);
                GLint loc = glGetUniformLocation(g, name);
                if (loc >= 0)
                    glUniform1i(loc, i);
                std::snprintf(name, sizeof name, "ps_s%d", i);
                loc = glGetUniformLocation(g, name);
                if (loc >= 0)
                    glUniform1i(loc, i);
            }
            if (m_vs) {
                for (const auto& a : m_vs->m_tr.attributes)
                    if (a.usage < 16 && a.index < 16)
                        p->attrib[a.usage][a.index] = glGetAttribLocation(g, a.name.c_str());
            } else {
                const GLint pos = glGetAttribLocation(g, "a_pos");
                p->attrib[D3DDECLUSAGE_POSITION][0] = p->attrib[D3DDECLUSAGE_POSITIONT][0] = pos;
                p->attrib[D3DDECLUSAGE_COLOR][0] = glGetAttribLocation(g, "a_col0");
                p->attrib[D3DDECLUSAGE_COLOR][1] = glGetAttribLocation(g, "a_col1");
                for (int i = 0; i < 8; i++) {
                    char name[32];
                    std::snprintf(name, sizeof name, "a_tex%d", i);
                    p->attrib[D3DDECLUSAGE_TEXCOORD][i] = glGetAttribLocation(g, name);
                }
            }
        }
        p->vs = m_vs;
        p->ps = m_ps;
        m_programs.emplace(key, std::move(prog));
    }
    m_lastProgram = p;
    m_lastProgramSerial = m_stateSerial;
    m_lastElements = &elements;
    return p;
}

static u32 VertexCount(D3DPRIMITIVETYPE type, u32 prims, GLenum* mode) {
    switch (type) {
        case D3DPT_POINTLIST:
            *mode = GL_POINTS;
            return prims;
        case D3DPT_LINELIST:
            *mode = GL_LINES;
            return prims * 2;
        case D3DPT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            return prims + 1;
        case D3DPT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            return prims * 3;
        case D3DPT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            return prims + 2;
        case D3DPT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            return prims + 2;
        default:
            return 0;
    }
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT count, const char* call,
                     const std::function<void(GLenum, GLsizei)>& issue, const u8* upData, UINT upStride,
                     i64 firstVertex, i64 lastVertex) {
    GLenum mode;
    const u32 vertices = VertexCount(type, count, &mode);
    if (!vertices || count > (1u << 24))
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared->Fault(call))
        return hr;
    const std::vector<D3DVERTEXELEMENT9>* elements;
    if (m_decl) {
        elements = &m_decl->m_elements;
    } else {
        if (m_fvfCached != m_fvf) {
            FvfElements(m_fvf, &m_fvfElements);
            m_fvfCached = m_fvf;
            m_stateSerial++;
        }
        elements = &m_fvfElements;
    }
    // Every vertex the draw fetches must lie inside its buffers: vertex and index data come
    // from files, and GL does not check the fetches.
    if (!upData) {
        if (firstVertex < 0)
            return D3DERR_INVALIDCALL;
        for (const D3DVERTEXELEMENT9& e : *elements) {
            const Buffer* b = m_streams[e.Stream];
            if (!b)
                continue;
            static const u8 sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4};
            const u64 end = u64(m_streamOffset[e.Stream]) + u64(lastVertex) * m_streamStride[e.Stream] +
                            e.Offset + (e.Type < sizeof sizes ? sizes[e.Type] : 16);
            if (end > b->m_data.size())
                return D3DERR_INVALIDCALL;
        }
    }
    if (!Gl() || m_lost)
        return D3D_OK;
    ApplyFramebuffer();
    Program* p = CurrentProgram(false, *elements);
    if (!p->prog)
        return D3DERR_INVALIDCALL;
    for (u32 i = 0; i < 16; i++) {
        const u32 lod = m_tex[i] ? m_tex[i]->m_lod : 0;
        if (lod != m_samplerLod[i]) {
            m_samplerLod[i] = lod;
            ApplySampler(i);
        }
    }
    for (u32 i = 0; i < 16; i++)
        if (m_tex[i] && m_tex[i]->m_dirty) {
            m_tex[i]->Upload();
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(m_tex[i]->m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, m_tex[i]->m_gl);
        }
    glUseProgram(p->prog);
    if (p->serial != m_uniformSerial) {
        p->serial = m_uniformSerial;
        auto colour = [](DWORD c, GLint loc) {
            if (loc >= 0)
                glUniform4f(loc, float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f,
                            float(c & 255) / 255.0f, float(c >> 24) / 255.0f);
        };
        if (p->vp >= 0)
            glUniform4f(p->vp, float(m_vp.X), float(m_vp.Y), float(m_vp.Width), float(m_vp.Height));
        if (p->posfix >= 0)
            glUniform4f(p->posfix, 1.0f / float(m_vp.Width), 1.0f / float(m_vp.Height), 0.0f, 0.0f);
        colour(m_rs[D3DRS_TEXTUREFACTOR], p->tfactor);
        colour(m_rs[D3DRS_FOGCOLOR], p->fogcolor);
        if (p->fog >= 0)
            glUniform4f(p->fog, AsFloat(m_rs[D3DRS_FOGSTART]), AsFloat(m_rs[D3DRS_FOGEND]),
                        AsFloat(m_rs[D3DRS_FOGDENSITY]), 0.0f);
        if (p->alpharef >= 0)
            glUniform1f(p->alpharef, float(m_rs[D3DRS_ALPHAREF] & 0xFF));
        if (p->bump >= 0) {
            float m[32];
            for (u32 i = 0; i < 8; i++)
                for (u32 k = 0; k < 4; k++)
                    m[i * 4 + k] = AsFloat(m_tss[i][D3DTSS_BUMPENVMAT00 + k]);
            glUniform4fv(p->bump, 8, m);
        }
    }
    auto upload = [](const std::vector<D3d9Shader::Translated::Run>& runs, u32 total, const float* regs,
                     u32 regCount, GLint loc) {
        if (loc < 0 || !total)
            return;
        float packed[256 * 4];
        u32 at = 0;
        for (const auto& r : runs)
            for (u32 k = 0; k < r.count && at < 256; k++, at++) {
                const u32 reg = r.reg + k;
                if (reg < regCount)
                    std::memcpy(packed + at * 4, regs + reg * 4, 16);
                else
                    std::memset(packed + at * 4, 0, 16);
            }
        glUniform4fv(loc, GLsizei(at), packed);
    };
    if (p->vs && p->vsSerial != m_vsSerial) {
        p->vsSerial = m_vsSerial;
        upload(p->vs->m_tr.floatRuns, p->vs->m_tr.floatConstants, m_vsConst, 256, p->vsConsts);
    }
    if (p->ps && p->psSerial != m_psSerial) {
        p->psSerial = m_psSerial;
        upload(p->ps->m_tr.floatRuns, p->ps->m_tr.floatConstants, m_psConst, 32, p->psConsts);
    }
    // Vertex attributes: specified again only when the program, the layout or a stream changed
    // (drawing from user memory always uploads and specifies).
    AttribKey ak{p, elements, {}, {}, {}};
    for (const D3DVERTEXELEMENT9& e : *elements) {
        ak.buffers[e.Stream & 15] = m_streams[e.Stream & 15];
        ak.offsets[e.Stream & 15] = m_streamOffset[e.Stream & 15];
        ak.strides[e.Stream & 15] = m_streamStride[e.Stream & 15];
    }
    if (upData || !(ak == m_lastAttribs)) {
        m_lastAttribs = upData ? AttribKey{} : ak;
        u32 enabled = 0;
        if (upData) {
            glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * upStride, nullptr, GL_STREAM_DRAW);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * upStride, upData, GL_STREAM_DRAW);
        }
        GLuint bound = upData ? m_upBuffer : 0;
        for (const D3DVERTEXELEMENT9& e : *elements) {
            const GLint loc = p->attrib[e.Usage & 15][e.UsageIndex & 15];
            if (loc < 0 || loc >= 32)
                continue;
            const Buffer* b = upData ? nullptr : m_streams[e.Stream];
            if (!upData && (!b || !b->m_gl))
                continue;
            const GLuint name = upData ? m_upBuffer : b->m_gl;
            if (name != bound) {
                glBindBuffer(GL_ARRAY_BUFFER, name);
                bound = name;
            }
            const GLsizei stride = GLsizei(upData ? upStride : m_streamStride[e.Stream]);
            const uintptr_t offset = (upData ? 0 : m_streamOffset[e.Stream]) + e.Offset;
            GLint size;
            GLenum gtype;
            GLboolean norm = GL_FALSE;
            switch (e.Type) {
                case D3DDECLTYPE_FLOAT1:
                case D3DDECLTYPE_FLOAT2:
                case D3DDECLTYPE_FLOAT3:
                case D3DDECLTYPE_FLOAT4:
                    size = e.Type - D3DDECLTYPE_FLOAT1 + 1, gtype = GL_FLOAT;
                    break;
                case D3DDECLTYPE_D3DCOLOR:
                    size = GL_BGRA, gtype = GL_UNSIGNED_BYTE, norm = GL_TRUE;
                    break;
                case D3DDECLTYPE_UBYTE4:
                    size = 4, gtype = GL_UNSIGNED_BYTE;
                    break;
                case D3DDECLTYPE_UBYTE4N:
                    size = 4, gtype = GL_UNSIGNED_BYTE, norm = GL_TRUE;
                    break;
                case D3DDECLTYPE_SHORT2:
                    size = 2, gtype = GL_SHORT;
                    break;
                default:
                    size = 4, gtype = GL_SHORT;
                    break;
            }
            glVertexAttribPointer(GLuint(loc), size, gtype, norm, stride,
                                  reinterpret_cast<const void*>(offset));
            enabled |= 1u << loc;
        }
        for (u32 i = 0; i < 32; i++) {
            const u32 bit = 1u << i;
            if ((enabled & bit) && !(m_enabledAttribs & bit))
                glEnableVertexAttribArray(i);
            else if (!(enabled & bit) && (m_enabledAttribs & bit))
                glDisableVertexAttribArray(i);
        }
        m_enabledAttribs = enabled;
    }
    issue(mode, GLsizei(vertices));
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
    m_shared->Log("DrawPrimitive(%u, %u, %u)", type, startVertex, count);
    GLenum unused;
    const i64 last = i64(startVertex) + i64(VertexCount(type, count, &unused)) - 1;
    return Draw(
        type, count, "DrawPrimitive",
        [&](GLenum mode, GLsizei n) { glDrawArrays(mode, GLint(startVertex), n); }, nullptr, 0, startVertex,
        last);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT count) {
    m_shared->Log("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex, numVertices,
                  startIndex, count);
    if (!m_indices)
        return D3DERR_INVALIDCALL;
    GLenum mode;
    const u32 n = VertexCount(type, count, &mode);
    const u64 needed = (u64(startIndex) + n) * 2;
    if (!n || needed > m_indices->m_data.size())
        return D3DERR_INVALIDCALL;
    u32 lo = 0xFFFF, hi = 0;
    const u8* idx = m_indices->m_data.data() + size_t(startIndex) * 2;
    for (u32 k = 0; k < n; k++) {
        const u32 v = u32(idx[k * 2] | idx[k * 2 + 1] << 8);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return Draw(
        type, count, "DrawIndexedPrimitive",
        [&](GLenum m, GLsizei n) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_gl);
            glDrawElementsBaseVertex(m, n, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
        },
        nullptr, 0, i64(baseVertex) + lo, i64(baseVertex) + hi);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    m_shared->Log("DrawPrimitiveUP(%u, %u, %u)", type, count, stride);
    if (!data || !stride)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = Draw(
        type, count, "DrawPrimitiveUP", [&](GLenum mode, GLsizei n) { glDrawArrays(mode, 0, n); },
        static_cast<const u8*>(data), stride, 0, 0);
    // As in Direct3D 9, drawing from user memory leaves stream 0 unset.
    Bind(m_streams[0], static_cast<Buffer*>(nullptr));
    m_streamOffset[0] = m_streamStride[0] = 0;
    return hr;
}

// ---------------------------------------------------------------------------------------------
// IDirect3D9
// ---------------------------------------------------------------------------------------------
Direct3D::Direct3D(const D3d9Config& config) {
    m_shared.config = config;
    // SDL's video subsystem is started once and kept for the life of the process: quitting it
    // would unload the GL driver under the contexts of later devices. The GL library is loaded
    // once for the same reason (SDL unloads it with the last window). Recording needs neither.
    if (!config.recording) {
        static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        m_sdl = video;
    }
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

void Direct3D::Probe() {
    if (m_probed)
        return;
    m_probed = true;
    std::string renderer = "Recording adapter";
    GLint maxTex = 4096;
    GLfloat maxAniso = 16;
    if (!m_shared.config.recording && m_sdl) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
        if (c) {
            const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            renderer = r ? r : "OpenGL";
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
            SDL_GL_DeleteContext(c);
        }
        if (w)
            SDL_DestroyWindow(w);
    }
    for (Adapter& a : m_adapters) {
        a.description = a.cfg.description.empty() ? renderer : a.cfg.description;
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
        c.MaxAnisotropy = DWORD(std::max(1.0f, maxAniso));
        c.MaxUserClipPlanes = 6;
        c.MaxTextureBlendStages = 8;
        c.MaxSimultaneousTextures = 8;
        c.VertexShaderVersion = D3DVS_VERSION(2, 0);
        c.PixelShaderVersion = D3DPS_VERSION(2, 0);
        c.MaxVertexShaderConst = 256;
    }
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    m_shared.Log("GetAdapterIdentifier(%u)", adapter);
    if (adapter >= m_adapters.size() || !id)
        return D3DERR_INVALIDCALL;
    Probe();
    const Adapter& a = m_adapters[adapter];
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", "thvgl");
    std::snprintf(id->Description, sizeof id->Description, "%s", a.description.c_str());
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    id->DriverVersion = a.cfg.driverVersion;
    id->VendorId = a.cfg.vendorId;
    id->DeviceId = a.cfg.deviceId;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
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

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (!out || mode >= GetAdapterModeCount(adapter, format))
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

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || adapter >= m_adapters.size())
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared.Fault("GetAdapterDisplayMode"))
        return hr;
    const Adapter& a = m_adapters[adapter];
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

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                    D3DRESOURCETYPE rtype, D3DFORMAT format) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    bool ok;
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

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE ms, DWORD* quality) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    const D3d9AdapterConfig& c = m_adapters[adapter].cfg;
    u32 levels = 0;
    if (ms == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if (ms == D3DMULTISAMPLE_NONMASKABLE)
        levels = c.maxMultiSampleQuality;
    else if ((ms == 2 || ms == 3 || ms == 4 || ms == 8) && c.multiSample)
        levels = 1;
    if (quality)
        *quality = levels;
    return levels ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT rtFormat,
                                         D3DFORMAT depthFormat) {
    if (adapter >= m_adapters.size() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    return D3d9Format::IsRenderTargetFormat(rtFormat) && D3d9Format::IsDepthFormat(depthFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    m_shared.Log("GetDeviceCaps(%u, %u)", adapter, type);
    if (adapter >= m_adapters.size() || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (const HRESULT hr = m_shared.Fault("GetDeviceCaps"))
        return hr;
    Probe();
    *caps = m_adapters[adapter].caps;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) {
    m_shared.Log("CreateDevice(%u, %u, 0x%x, %ux%u, depth %u)", adapter, type, behaviour,
                 pp ? pp->BackBufferWidth : 0, pp ? pp->BackBufferHeight : 0,
                 pp && pp->EnableAutoDepthStencil ? u32(pp->AutoDepthStencilFormat) : 0u);
    if (!device || !pp || adapter >= m_adapters.size())
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const DWORD vp = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                  D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (pp->EnableAutoDepthStencil && !D3d9Format::IsDepthFormat(pp->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !D3d9Format::IsRenderTargetFormat(pp->BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (pp->BackBufferWidth > 16384 || pp->BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = m_shared.Fault(
            "CreateDevice", pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : D3DFMT_UNKNOWN))
        return hr;
    Probe();
    Device* d = new Device(this, &m_shared, m_adapters[adapter].caps);
    const HRESULT hr = d->Init(pp->hDeviceWindow ? pp->hDeviceWindow : focus, pp);
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    *device = d;
    return D3D_OK;
}

}  // namespace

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

void D3d9InjectFault(IDirect3D9* d3d, const D3d9Fault& fault) {
    static_cast<Direct3D*>(d3d)->m_shared.faults.push_back(fault);
}
void D3d9ClearFaults(IDirect3D9* d3d) {
    static_cast<Direct3D*>(d3d)->m_shared.faults.clear();
}
void D3d9SetLostDuration(IDirect3D9* d3d, u32 testCalls) {
    static_cast<Direct3D*>(d3d)->m_shared.lostDuration = testCalls;
}
const std::vector<std::string>& D3d9RecordedCalls(IDirect3D9* d3d) {
    return static_cast<Direct3D*>(d3d)->m_shared.log;
}
void D3d9ClearRecordedCalls(IDirect3D9* d3d) {
    static_cast<Direct3D*>(d3d)->m_shared.log.clear();
}
bool D3d9DeviceHasGpuDxt(IDirect3DDevice9* device) {
    return static_cast<Device*>(device)->m_gpuDxt;
}
const char* D3d9LastShaderError(IDirect3DDevice9* device) {
    return static_cast<Device*>(device)->m_lastError.c_str();
}
