// The entry points of the layer's interfaces, each listed once with how it is recorded. Every
// interface class expands its lists into its overrides, so that each call passes through one
// gate (Shared::Enter or Shared::Note) before its implementation Do<Name> runs: a call cannot
// reach the implementation without being recorded and offered to the armed faults. A method
// of an interface that no list names leaves its class abstract, which does not compile.
//
// A list takes three macros:
//   CALL(Name, Params, Args, Format, ...)  answers an HRESULT; recorded as "Name(...)" and
//                                         answered by an armed fault named Name.
//   CALL_AS(Name, Call, Depth, Params, Args, Format, ...)
//                                         the same under another fault and record name (the
//                                         blob forms answer to the plain form's name), with
//                                         the depth format a fault may be limited to.
//   NOTE(Ret, Name, Params, Args, Format, ...)
//                                         answers no HRESULT: recorded only.
// Format and its arguments describe the call's arguments in the record ("(%u, 0x%x)").
// Reference counts (AddRef, Release) are neither recorded nor faulted.
#pragma once

#include <type_traits>

// A pointer argument in a record.
#define D3D9_PTR(p) static_cast<const void*>(p)
// The auto depth-stencil format of presentation parameters, which Reset and CreateDevice
// faults may be limited to.
#define D3D9_AUTO_DEPTH(pp) \
    ((pp) && (pp)->EnableAutoDepthStencil ? (pp)->AutoDepthStencilFormat : D3DFMT_UNKNOWN)

// clang-format off
#define D3D9_DEVICE_ENTRIES(CALL, CALL_AS, NOTE)                                                             \
    CALL(TestCooperativeLevel, (), (), "()")                                                                 \
    CALL_AS(Reset, "Reset", D3D9_AUTO_DEPTH(pp), (D3DPRESENT_PARAMETERS* pp), (pp),                          \
            "(%ux%u, fmt %u, depth %u)", pp ? pp->BackBufferWidth : 0, pp ? pp->BackBufferHeight : 0,        \
            pp ? u32(pp->BackBufferFormat) : 0u, pp ? u32(pp->AutoDepthStencilFormat) : 0u)                  \
    CALL(Present, (const RECT* src, const RECT* dst, HWND window, const void* dirty),                        \
         (src, dst, window, dirty), "()")                                                                    \
    CALL(BeginScene, (), (), "()")                                                                           \
    CALL(EndScene, (), (), "()")                                                                             \
    CALL(Clear, (DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil),       \
         (count, rects, flags, color, z, stencil), "(%u, 0x%x, 0x%08x, %g, %u)", count, flags, color,        \
         double(z), stencil)                                                                                 \
    CALL(GetBackBuffer, (UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface),  \
         (swapChain, index, type, surface), "(%u, %u)", swapChain, index)                                    \
    CALL(GetDepthStencilSurface, (IDirect3DSurface9** surface), (surface), "()")                             \
    CALL(GetRenderTarget, (DWORD index, IDirect3DSurface9** surface), (index, surface), "(%u)", index)       \
    CALL(SetRenderTarget, (DWORD index, IDirect3DSurface9* surface), (index, surface), "(%u, %p)", index,    \
         D3D9_PTR(surface))                                                                                  \
    CALL(SetDepthStencilSurface, (IDirect3DSurface9* surface), (surface), "(%p)", D3D9_PTR(surface))         \
    CALL(CreateDepthStencilSurface,                                                                          \
         (UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL discard,                        \
          IDirect3DSurface9** surface, void* shared),                                                        \
         (w, h, f, ms, q, discard, surface, shared), "(%u, %u, %u, %u)", w, h, u32(f), u32(ms))              \
    CALL(CreateRenderTarget,                                                                                 \
         (UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL lockable,                       \
          IDirect3DSurface9** surface, void* shared),                                                        \
         (w, h, f, ms, q, lockable, surface, shared), "(%u, %u, %u, %u)", w, h, u32(f), u32(ms))             \
    CALL(CreateOffscreenPlainSurface,                                                                        \
         (UINT w, UINT h, D3DFORMAT f, D3DPOOL pool, IDirect3DSurface9** surface, void* shared),             \
         (w, h, f, pool, surface, shared), "(%u, %u, %u, %u)", w, h, u32(f), u32(pool))                      \
    CALL(StretchRect,                                                                                        \
         (IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,          \
          D3DTEXTUREFILTERTYPE filter),                                                                      \
         (src, srcRect, dst, dstRect, filter), "(%p, %p, %u)", D3D9_PTR(src), D3D9_PTR(dst), u32(filter))    \
    CALL(GetRenderTargetData, (IDirect3DSurface9* rt, IDirect3DSurface9* dst), (rt, dst), "(%p, %p)",        \
         D3D9_PTR(rt), D3D9_PTR(dst))                                                                        \
    CALL(UpdateTexture, (IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst), (src, dst), "(%p, %p)",    \
         D3D9_PTR(src), D3D9_PTR(dst))                                                                       \
    CALL(EvictManagedResources, (), (), "()")                                                                \
    CALL(SetDialogBoxMode, (BOOL enable), (enable), "(%d)", enable)                                          \
    CALL(GetDisplayMode, (UINT swapChain, D3DDISPLAYMODE* mode), (swapChain, mode), "(%u)", swapChain)       \
    NOTE(void, SetGammaRamp, (UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp),                        \
         (swapChain, flags, ramp), "(0x%x)", flags)                                                          \
    NOTE(void, GetGammaRamp, (UINT swapChain, D3DGAMMARAMP* ramp), (swapChain, ramp), "()")                  \
    CALL(SetMaterial, (const D3DMATERIAL9* material), (material), "()")                                      \
    CALL(SetRenderState, (D3DRENDERSTATETYPE state, DWORD value), (state, value), "(%u, 0x%x)", u32(state),  \
         value)                                                                                              \
    CALL(GetRenderState, (D3DRENDERSTATETYPE state, DWORD* value), (state, value), "(%u)", u32(state))       \
    CALL(SetSamplerState, (DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value), (sampler, type, value),    \
         "(%u, %u, 0x%x)", sampler, u32(type), value)                                                        \
    CALL(SetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value),                    \
         (stage, type, value), "(%u, %u, 0x%x)", stage, u32(type), value)                                    \
    CALL(SetClipPlane, (DWORD index, const float* plane), (index, plane), "(%u, %g, %g, %g, %g)", index,      \
         plane ? double(plane[0]) : 0.0, plane ? double(plane[1]) : 0.0, plane ? double(plane[2]) : 0.0,     \
         plane ? double(plane[3]) : 0.0)                                                                     \
    CALL(SetViewport, (const D3DVIEWPORT9* vp), (vp), "(%u, %u, %u, %u, %g, %g)", vp ? vp->X : 0,            \
         vp ? vp->Y : 0, vp ? vp->Width : 0, vp ? vp->Height : 0, vp ? double(vp->MinZ) : 0.0,               \
         vp ? double(vp->MaxZ) : 0.0)                                                                        \
    CALL(GetViewport, (D3DVIEWPORT9* vp), (vp), "()")                                                        \
    CALL(SetFVF, (DWORD fvf), (fvf), "(0x%x)", fvf)                                                          \
    CALL(CreateVertexDeclaration, (const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl),   \
         (elements, decl), "()")                                                                             \
    CALL(SetVertexDeclaration, (IDirect3DVertexDeclaration9* decl), (decl), "(%p)", D3D9_PTR(decl))          \
    CALL(                                                                                                    \
        CreateVertexBuffer,                                                                                  \
        (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, void* shared),  \
        (length, usage, fvf, pool, buffer, shared), "(%u, 0x%x, 0x%x, %u)", length, usage, fvf, u32(pool))   \
    CALL(CreateIndexBuffer,                                                                                  \
         (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,          \
          void* shared),                                                                                     \
         (length, usage, format, pool, buffer, shared), "(%u, 0x%x, %u, %u)", length, usage, u32(format),    \
         u32(pool))                                                                                          \
    CALL(SetStreamSource, (UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride),           \
         (stream, buffer, offset, stride), "(%u, %p, %u, %u)", stream, D3D9_PTR(buffer), offset, stride)     \
    CALL(SetIndices, (IDirect3DIndexBuffer9* buffer), (buffer), "(%p)", D3D9_PTR(buffer))                    \
    CALL(DrawPrimitive, (D3DPRIMITIVETYPE type, UINT startVertex, UINT count), (type, startVertex, count),   \
         "(%u, %u, %u)", u32(type), startVertex, count)                                                      \
    CALL(DrawIndexedPrimitive,                                                                               \
         (D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex,           \
          UINT count),                                                                                       \
         (type, baseVertex, minIndex, numVertices, startIndex, count), "(%u, %d, %u, %u, %u, %u)",           \
         u32(type), baseVertex, minIndex, numVertices, startIndex, count)                                    \
    CALL(DrawPrimitiveUP, (D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride),                \
         (type, count, data, stride), "(%u, %u, %u)", u32(type), count, stride)                              \
    CALL(CreateTexture,                                                                                      \
         (UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,                          \
          IDirect3DTexture9** texture, void* shared),                                                        \
         (w, h, levels, usage, format, pool, texture, shared), "(%u, %u, %u, 0x%x, %u, %u)", w, h, levels,   \
         usage, u32(format), u32(pool))                                                                      \
    CALL(CreateCubeTexture,                                                                                  \
         (UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,                               \
          IDirect3DCubeTexture9** texture, void* shared),                                                    \
         (edge, levels, usage, format, pool, texture, shared), "(%u, %u, 0x%x, %u, %u)", edge, levels,       \
         usage, u32(format), u32(pool))                                                                      \
    CALL(SetTexture, (DWORD stage, IDirect3DBaseTexture9* texture), (stage, texture), "(%u, %p)", stage,     \
         D3D9_PTR(texture))                                                                                  \
    CALL(CreateVertexShader, (const DWORD* function, IDirect3DVertexShader9** shader), (function, shader),   \
         "(%u bytes)", D3d9Shader::MeasureTokens(function, D3D9_SHADER_MAX_BYTES))                           \
    CALL(CreatePixelShader, (const DWORD* function, IDirect3DPixelShader9** shader), (function, shader),     \
         "(%u bytes)", D3d9Shader::MeasureTokens(function, D3D9_SHADER_MAX_BYTES))                           \
    CALL(SetVertexShader, (IDirect3DVertexShader9* shader), (shader), "(%p)", D3D9_PTR(shader))              \
    CALL(SetPixelShader, (IDirect3DPixelShader9* shader), (shader), "(%p)", D3D9_PTR(shader))                \
    CALL(SetVertexShaderConstantF, (UINT start, const float* data, UINT count), (start, data, count),        \
         "(%u, %u)", start, count)                                                                           \
    CALL(SetPixelShaderConstantF, (UINT start, const float* data, UINT count), (start, data, count),         \
         "(%u, %u)", start, count)                                                                           \
    CALL_AS(CreateVertexShaderFromBlob, "CreateVertexShader", D3DFMT_UNKNOWN,                                \
            (const void* tokens, u32 bytes, IDirect3DVertexShader9** shader), (tokens, bytes, shader),       \
            "(%u bytes)", bytes)                                                                             \
    CALL_AS(CreatePixelShaderFromBlob, "CreatePixelShader", D3DFMT_UNKNOWN,                                  \
            (const void* tokens, u32 bytes, IDirect3DPixelShader9** shader), (tokens, bytes, shader),        \
            "(%u bytes)", bytes)

// Rows for the adapter queries and device creation. CreateDevice uses CALL_AS under its own name
// only to hand over the depth format, which CALL would leave as D3DFMT_UNKNOWN. The recorded depth
// is the same value that the fault is matched with: 0 when pp is null or automatic depth is off.
// For adapter 0, type 1, behaviour 0x40 and 1280x720 with D3DFMT_D24S8, the record reads "(0, 1,
// 0x40, 1280x720, depth 75)". Enumerations are cast to u32 to agree with %u. Arguments are
// recorded before the implementation runs, so what it writes through output pointers cannot appear
// here.
#define D3D9_DIRECT3D_ENTRIES(CALL, CALL_AS, NOTE)                                                           \
    NOTE(UINT, GetAdapterCount, (), (), "()")                                                                \
    CALL(GetAdapterIdentifier, (UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id),                      \
         (adapter, flags, id), "(%u)", adapter)                                                              \
    NOTE(UINT, GetAdapterModeCount, (UINT adapter, D3DFORMAT format), (adapter, format), "(%u, %u)",         \
         adapter, u32(format))                                                                               \
    CALL(EnumAdapterModes, (UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out),                 \
         (adapter, format, mode, out), "(%u, %u, %u)", adapter, u32(format), mode)                           \
    CALL(GetAdapterDisplayMode, (UINT adapter, D3DDISPLAYMODE* mode), (adapter, mode), "(%u)", adapter)      \
    CALL(CheckDeviceFormat,                                                                                  \
         (UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE rtype,        \
          D3DFORMAT format),                                                                                 \
         (adapter, type, adapterFormat, usage, rtype, format), "(%u, %u, %u, 0x%x, %u, %u)", adapter,        \
         u32(type), u32(adapterFormat), usage, u32(rtype), u32(format))                                      \
    CALL(CheckDeviceMultiSampleType,                                                                         \
         (UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE ms,            \
          DWORD* quality),                                                                                   \
         (adapter, type, format, windowed, ms, quality), "(%u, %u, %u, %d, %u)", adapter, u32(type),         \
         u32(format), windowed, u32(ms))                                                                     \
    CALL(                                                                                                    \
        CheckDepthStencilMatch,                                                                              \
        (UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT rtFormat, D3DFORMAT depthFormat), \
        (adapter, type, adapterFormat, rtFormat, depthFormat), "(%u, %u, %u, %u, %u)", adapter, u32(type),   \
        u32(adapterFormat), u32(rtFormat), u32(depthFormat))                                                 \
    CALL(GetDeviceCaps, (UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps), (adapter, type, caps), "(%u, %u)",  \
         adapter, u32(type))                                                                                 \
    NOTE(HMONITOR, GetAdapterMonitor, (UINT adapter), (adapter), "(%u)", adapter)                            \
    CALL_AS(CreateDevice, "CreateDevice", D3D9_AUTO_DEPTH(pp),                                               \
            (UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* pp,          \
             IDirect3DDevice9** device),                                                                     \
            (adapter, type, focus, behaviour, pp, device), "(%u, %u, 0x%x, %ux%u, depth %u)", adapter,       \
            u32(type), behaviour, pp ? pp->BackBufferWidth : 0, pp ? pp->BackBufferHeight : 0,               \
            u32(D3D9_AUTO_DEPTH(pp)))

// What every resource answers (buffers, surfaces, textures).
#define D3D9_RESOURCE_ENTRIES(CALL, CALL_AS, NOTE)                                                           \
    CALL(GetDevice, (IDirect3DDevice9** device), (device), "()")                                             \
    NOTE(DWORD, SetPriority, (DWORD priority), (priority), "(%u)", priority)                                 \
    NOTE(DWORD, GetPriority, (), (), "()")                                                                   \
    NOTE(void, PreLoad, (), (), "()")                                                                        \
    NOTE(D3DRESOURCETYPE, GetType, (), (), "()")

// Rows for locking and unlocking buffer memory. Lock(0, 256, &p, 0) is offered to the gate as
// "Lock" with the text "(0, 256, 0x0)", and only if no fault answers does DoLock(0, 256, &p, 0)
// run. When one does answer, DoLock has not run and has not set *data, so a caller must look at
// the result before using the pointer. Unlock takes nothing, yet its row still needs both empty
// pairs of parentheses: the first becomes the parameter list of the override, the second the
// argument list of DoUnlock.
#define D3D9_BUFFER_ENTRIES(CALL, CALL_AS, NOTE)                                                             \
    CALL(Lock, (UINT offset, UINT size, void** data, DWORD flags), (offset, size, data, flags),              \
         "(%u, %u, 0x%x)", offset, size, flags)                                                              \
    CALL(Unlock, (), (), "()")

// Rows for describing a surface and locking its pixels. LockRect and UnlockRect also stand in the
// plain and cube texture lists with other parameters. Since the call name is made from the method
// name, the gate receives the same "LockRect" from all three, and what tells the records apart is
// the prefix from RecordObject() and the shape of the arguments. A surface is a single image, so
// its record holds the flags alone, such as "(0x10)", where a plain texture adds the level and a
// cube texture the face and level. The rectangle is passed on but not recorded.
#define D3D9_SURFACE_ENTRIES(CALL, CALL_AS, NOTE)                                                            \
    CALL(GetDesc, (D3DSURFACE_DESC* desc), (desc), "()")                                                     \
    CALL(LockRect, (D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags), (locked, rect, flags),           \
         "(0x%x)", flags)                                                                                    \
    CALL(UnlockRect, (), (), "()")

// What plain and cube textures share.
#define D3D9_BASE_TEXTURE_ENTRIES(CALL, CALL_AS, NOTE)                                                       \
    NOTE(DWORD, SetLOD, (DWORD lod), (lod), "(%u)", lod)                                                     \
    NOTE(DWORD, GetLOD, (), (), "()")                                                                        \
    NOTE(DWORD, GetLevelCount, (), (), "()")                                                                 \
    CALL(GetLevelDesc, (UINT level, D3DSURFACE_DESC* desc), (level, desc), "(%u)", level)

// Rows that take a mip level but no face, which is why they are kept out of the list shared with
// cube textures. Locking level 2 with flags 0x10 is recorded as "(2, 0x10)". GetSurfaceLevel gives
// its surface through a pointer argument and answers an HRESULT, so it is listed with CALL and can
// be made to fail; the caller must then not count on the pointer having been set by
// DoGetSurfaceLevel. AddDirtyRect records no arguments, only that it was called, so the text stays
// "()" whether or not a rectangle was given.
#define D3D9_TEXTURE_ENTRIES(CALL, CALL_AS, NOTE)                                                            \
    CALL(GetSurfaceLevel, (UINT level, IDirect3DSurface9** surface), (level, surface), "(%u)", level)        \
    CALL(LockRect, (UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags),                      \
         (level, locked, rect, flags), "(%u, 0x%x)", level, flags)                                           \
    CALL(UnlockRect, (UINT level), (level), "(%u)", level)                                                   \
    CALL(AddDirtyRect, (const RECT* rect), (rect), "()")

// The counterparts of the plain texture rows, with the face as the first argument of each method
// and of each record. Locking face 3, level 0, without flags is recorded as "(3, 0, 0x0)". The
// order matters when reading a record: the first number is the face here but the level for a plain
// texture. The face is an enumeration and is cast to u32 for %u, while the implementation still
// receives it with its own type. A new row must keep its Args in the order of its Params, because
// they are passed to the Do method by position.
#define D3D9_CUBE_TEXTURE_ENTRIES(CALL, CALL_AS, NOTE)                                                       \
    CALL(GetCubeMapSurface, (D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface),                \
         (face, level, surface), "(%u, %u)", u32(face), level)                                               \
    CALL(LockRect,                                                                                           \
         (D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags),         \
         (face, level, locked, rect, flags), "(%u, %u, 0x%x)", u32(face), level, flags)                      \
    CALL(UnlockRect, (D3DCUBEMAP_FACES face, UINT level), (face, level), "(%u, %u)", u32(face), level)       \
    CALL(AddDirtyRect, (D3DCUBEMAP_FACES face, const RECT* rect), (face, rect), "(%u)", u32(face))
// clang-format on

// Expansions inside an interface class, which provides Recorder() (its Shared), RecordObject()
// (the prefix of its records, or null) and Faulted(call, result) (what a fault does besides
// answering).
#define D3D9_GATED_AS(Name, Call, Depth, Params, Args, ...)                                        \
    HRESULT Name Params override {                                                                 \
        if (const HRESULT gateFault = Recorder()->Enter(RecordObject(), Call, Depth, __VA_ARGS__)) \
            return Faulted(Call, gateFault);                                                       \
        return Do##Name Args;                                                                      \
    }
// The plain form of the gate. One word, Name, yields the override, the Do method it calls and the
// text used for both records and faults, so these cannot drift apart. The depth is fixed at
// D3DFMT_UNKNOWN because such a call has no depth format to match; a row that has one must use
// CALL_AS. The variable arguments start with the format string, so a row must give at least "()":
// with nothing there, the call to Enter would end in a stray comma and not compile.
#define D3D9_GATED(Name, Params, Args, ...) \
    D3D9_GATED_AS(Name, #Name, D3DFMT_UNKNOWN, Params, Args, __VA_ARGS__)
// The form for methods that have no HRESULT through which a fault could be answered: it records
// the call and then always runs the implementation. The assertion stops a method that does answer
// an HRESULT from being listed here, where it would compile but pass the faults by. It compares
// types and not spellings, so another alias of the same type is refused too. Returning the Do call
// works for void methods as well, since C++ lets a void function return a void expression, so one
// macro serves all return types.
#define D3D9_NOTED(Ret, Name, Params, Args, ...)                                                \
    static_assert(!std::is_same_v<Ret, HRESULT>, #Name " answers a result: list it with CALL"); \
    Ret Name Params override {                                                                  \
        Recorder()->Note(RecordObject(), #Name, __VA_ARGS__);                                   \
        return Do##Name Args;                                                                   \
    }
// Expands one list inside a class body, as in D3D9_ENTRIES(D3D9_BUFFER_ENTRIES). The three macros
// are passed by position, so their order must match the CALL, CALL_AS, NOTE parameters of every
// list. The results are complete member definitions that need no semicolon and take the access
// level of the place where they stand. To add a method, add its row and write a Do method taking
// the same arguments. If the Do method is absent the override does not compile, and because of the
// override keyword neither does a row whose signature differs from the interface.
#define D3D9_ENTRIES(list) list(D3D9_GATED, D3D9_GATED_AS, D3D9_NOTED)
