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
#include "Platform/D3d9/D3d9Entries.h"
#include "Platform/D3d9/D3d9Format.h"
#include "Platform/D3d9/D3d9Pipeline.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace D3d9Impl {

// The longest shader whose tokens are measured from their end marker (CreateVertexShader and
// CreatePixelShader, whose callers give no size).
constexpr u32 D3D9_SHADER_MAX_BYTES = 1u << 22;

// Declarations of the implementations Do<Name> of a class's entry points.
#define D3D9_DECLARE_DO(Name, Params, Args, ...) HRESULT Do##Name Params;
#define D3D9_DECLARE_DO_AS(Name, Call, Depth, Params, Args, ...) HRESULT Do##Name Params;
#define D3D9_DECLARE_DO_NOTE(Ret, Name, Params, Args, ...) Ret Do##Name Params;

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

    // The gate every call with a result passes first (see D3d9Entries.h): in recording mode
    // the call is logged as "object::call(arguments)" (or "call(arguments)" without an
    // object); then an armed fault for the call answers its result, else D3D_OK lets the call
    // proceed. `depth` is the depth format the call concerns, for faults limited to one.
    HRESULT Enter(const char* object, const char* call, D3DFORMAT depth, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same for calls without a result: recorded only.
    void Note(const char* object, const char* call, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    void Record(const char* object, const char* call, const char* format, va_list args);
    HRESULT Fault(const char* call, D3DFORMAT depth);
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

    // For the entry points of resources (D3d9Entries.h).
    Shared* Recorder();
    HRESULT Faulted(const char*, HRESULT hr) { return hr; }
    HRESULT DoGetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }
    DWORD DoSetPriority(DWORD p) { return std::exchange(m_priority, p); }
    DWORD DoGetPriority() { return m_priority; }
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
    D3D9_ENTRIES(D3D9_RESOURCE_ENTRIES)
    D3D9_ENTRIES(D3D9_BUFFER_ENTRIES)
    const char* RecordObject() const { return m_vertex ? "VertexBuffer" : "IndexBuffer"; }
    void DoPreLoad() {}
    D3DRESOURCETYPE DoGetType() { return m_vertex ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER; }
    HRESULT DoLock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT DoUnlock();
    // Moves the GL buffer to fresh storage with the bytes written so far outside the range.
    void Renew(u32 offset, u32 size);
    bool m_vertex;
    DWORD m_usage;
    std::vector<u8> m_data;
    GLuint m_gl = 0;
    GLuint m_spare = 0;  // the GL object the last DISCARD moved from, the next one's storage
    bool m_locked = false;
    bool m_mapped = false;  // the lock is a mapping of the GL buffer's range
    u32 m_writtenEnd = 0;   // the end of the bytes any lock has written (mapped vertex data)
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
    D3D9_ENTRIES(D3D9_RESOURCE_ENTRIES)
    D3D9_ENTRIES(D3D9_SURFACE_ENTRIES)
    const char* RecordObject() const { return "Surface"; }
    void DoPreLoad() {}
    D3DRESOURCETYPE DoGetType() { return D3DRTYPE_SURFACE; }
    HRESULT DoGetDesc(D3DSURFACE_DESC* desc);
    HRESULT DoLockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT DoUnlockRect();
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
    // Writes a level of a render-target texture's GL storage from bytes in its format.
    void WriteTargetLevel(u32 face, u32 level, const u8* bytes);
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
    D3D9_ENTRIES(D3D9_RESOURCE_ENTRIES)
    D3D9_ENTRIES(D3D9_BASE_TEXTURE_ENTRIES)
    const char* RecordObject() const { return Type == D3DRTYPE_TEXTURE ? "Texture" : "CubeTexture"; }
    void DoPreLoad() { Upload(); }
    D3DRESOURCETYPE DoGetType() { return Type; }
    DWORD DoSetLOD(DWORD lod) {
        if (m_pool != D3DPOOL_MANAGED)
            return 0;
        return std::exchange(m_lod, std::min<DWORD>(lod, m_levelCount - 1));
    }
    DWORD DoGetLOD() { return m_lod; }
    DWORD DoGetLevelCount() { return m_levelCount; }
    HRESULT DoGetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
        if (level >= m_levelCount || !desc)
            return D3DERR_INVALIDCALL;
        Desc(level, desc);
        return D3D_OK;
    }
};

class Texture2D final : public TexCommon<IDirect3DTexture9, D3DRTYPE_TEXTURE> {
public:
    using TexCommon::TexCommon;
    D3D9_ENTRIES(D3D9_TEXTURE_ENTRIES)
    HRESULT DoGetSurfaceLevel(UINT level, IDirect3DSurface9** s) { return Surf(0, level, s); }
    HRESULT DoLockRect(UINT level, D3DLOCKED_RECT* l, const RECT* r, DWORD flags) {
        return Lock(0, level, l, r, flags);
    }
    HRESULT DoUnlockRect(UINT level) { return Unlock(0, level); }
    HRESULT DoAddDirtyRect(const RECT*) {
        DirtyAll(0);
        return D3D_OK;
    }
};

class TextureCube final : public TexCommon<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE> {
public:
    using TexCommon::TexCommon;
    D3D9_ENTRIES(D3D9_CUBE_TEXTURE_ENTRIES)
    HRESULT DoGetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** s) {
        return face > 5 ? D3DERR_INVALIDCALL : Surf(face, level, s);
    }
    HRESULT DoLockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* l, const RECT* r, DWORD flags) {
        return face > 5 ? D3DERR_INVALIDCALL : Lock(face, level, l, r, flags);
    }
    HRESULT DoUnlockRect(D3DCUBEMAP_FACES face, UINT level) {
        return face > 5 ? D3DERR_INVALIDCALL : Unlock(face, level);
    }
    HRESULT DoAddDirtyRect(D3DCUBEMAP_FACES face, const RECT*) {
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

    // The entry points (D3d9Entries.h) and their implementations.
    D3D9_ENTRIES(D3D9_DEVICE_ENTRIES)
    D3D9_DEVICE_ENTRIES(D3D9_DECLARE_DO, D3D9_DECLARE_DO_AS, D3D9_DECLARE_DO_NOTE)
    Shared* Recorder() { return m_shared; }
    const char* RecordObject() const { return nullptr; }
    // A Present fault of DEVICELOST loses the device; a failed Reset leaves it lost.
    HRESULT Faulted(const char* call, HRESULT hr);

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
    HRESULT CreateDefaultSurface(Surface::Kind kind, UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms,
                                 DWORD q, IDirect3DSurface9** surface);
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
    Program* CurrentProgram(const std::vector<D3DVERTEXELEMENT9>& elements);
    void UpdatePixelKey();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, const std::function<void(GLenum, GLsizei)>& issue,
                 const u8* upData, UINT upStride, i64 firstVertex, i64 lastVertex);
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
    DWORD m_ss[D3D9_MAX_SAMPLERS][D3D9_SAMPLER_STATE_COUNT] = {};
    GLuint m_samplers[D3D9_MAX_SAMPLERS] = {};
    u32 m_samplerLod[D3D9_MAX_SAMPLERS] = {};  // the texture level of detail the sampler was set up with
    TexObject* m_tex[D3D9_MAX_SAMPLERS] = {};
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
    // The entry points (D3d9Entries.h) and their implementations.
    D3D9_ENTRIES(D3D9_DIRECT3D_ENTRIES)
    D3D9_DIRECT3D_ENTRIES(D3D9_DECLARE_DO, D3D9_DECLARE_DO_AS, D3D9_DECLARE_DO_NOTE)
    Shared* Recorder() { return &m_shared; }
    const char* RecordObject() const { return nullptr; }
    HRESULT Faulted(const char*, HRESULT hr) { return hr; }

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
    u32 m_glVideoMemoryMb = 0;  // what the GL driver reports; 0 when it does not
    void Probe();
};

inline Shared* Object::Recorder() {
    return m_device->S();
}

// A render state or texture stage state holding a float.
inline float AsFloat(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace D3d9Impl
