// The Direct3D 9 back end's own records: the per-device context, the adapter record, and the
// procedures its files share. Everything here runs on the render thread.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/GrDevice.h"
#include "Platform/D3d9/D3d9.h"

constexpr u32 DX9_INVALID_ID = 0xFFFFFFFF;
constexpr u32 DX9_LIGHTS = 32;

// Light types of the graphics core.
enum : u32 {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
};

// Adapter capability flags.
enum : u32 {
    DX9_CAP_CUBE_MIP_POINT = 0x1,
    DX9_CAP_ANISO_4 = 0x2,
    DX9_CAP_ANISO_8 = 0x4,
    DX9_CAP_ANISO_16 = 0x8,
    DX9_CAP_MIP_LINEAR = 0x10,
    DX9_CAP_FULLSCREEN_GAMMA = 0x20,
    DX9_CAP_HARDWARE_DEVICE = 0x40,
    DX9_CAP_HW_RASTERIZATION = 0x80,
    DX9_CAP_HW_TRANSFORM = 0x100,
    DX9_CAP_AA_2 = 0x400,
    DX9_CAP_AA_3 = 0x800,
    DX9_CAP_AA_4 = 0x1000,
    DX9_CAP_AA_8 = 0x2000,
    DX9_CAP_NONPOW2 = 0x4000,
    DX9_CAP_PS_1_1 = 0x8000,
    DX9_CAP_PS_1_4 = 0x10000,
    DX9_CAP_PS_2_0 = 0x20000,
    DX9_CAP_REFERENCE_DEVICE = 0x40000,
    DX9_CAP_STENCIL = 0x200000,  // only in metric 19: the depth buffer has stencil
    DX9_CAP_VS_COMPANION = 0x400000,
    DX9_CAP_VERTEX_SHADERS = 0x800000,
    DX9_CAP_ALWAYS = 0x2000000,
};

// Driver-compatibility flags.
enum : u32 {
    COMPAT_NO_CLIP_PLANES = 0x1,
    COMPAT_KEEP_SETCURSOR = 0x2,
    COMPAT_NO_HEIGHT_HAZE = 0x8,
    COMPAT_NO_ANISOTROPY = 0x10,
    COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
    COMPAT_NO_LOCK_HINTS = 0x100,
    COMPAT_NO_ANTIALIASING = 0x200,
    COMPAT_NO_BUMP = 0x400,
    COMPAT_NO_PIXEL_SHADERS_1 = 0x800,
    COMPAT_NO_RENDER_TEXTURES = 0x1000,
    COMPAT_NO_RESET_COMMAND = 0x2000,
    COMPAT_D16_FIRST = 0x4000,
    COMPAT_16BIT_TEXTURES = 0x8000,
    COMPAT_NO_VERTEX_SHADERS = 0x10000,
    COMPAT_NO_HARDWARE_SKINNING = 0x20000,
    COMPAT_NO_DXT1 = 0x200000,
    COMPAT_DRIVER_OUT_OF_DATE = 0x400000,
    COMPAT_RT_DEPTH_ALWAYS = 0x800000,
    COMPAT_FORCE_VERTEX_SHADERS = 0x4000000,
    COMPAT_VIDMEM_16MB = 0x8000000,
    COMPAT_VIDMEM_64MB = 0x10000000,
};

// Back-end vertex flags beyond the fixed FVF bits: tangent data.
constexpr u32 D3DFVF_TANGENT = 0x10000;
constexpr u32 D3DFVF_BITANGENT = 0x20000;
constexpr u32 D3DFVF_TANGENT_FRAME = 0x40000;
constexpr u32 DX9_FVF_NEEDS_DECL = 0x70000;

struct Dx9AdapterInfo {
    u32 adapter;
    u32 compatFlags;
    u32 devType;
    u32 devCaps;
    u32 pciDeviceId;
    u32 pciVendorId;
    u32 maxClipPlanes;
    u32 maxVsConstants;
    u32 vsLimit;
    u32 nonMaskableAa;
    const u32* aaQualityTable;  // quality per antialiasing level 1 to 4 (non-maskable path)
    u32 qualityA;
    u32 qualityB;
    u32 psVersion;
    u32 maxStages;
    u32 vsVersion;
    u32 vidMem;
    char16_t vendorName[32];
    char16_t description[128];
    char16_t driverVersion[20];
};

struct Dx9Light {
    u32 type;
    float position[3];  // direction of a directional light
    float diffuse[4];   // red, green, blue, 0
    float ambient[4];
    float invRange;  // 32 / range
    float range;     // at most 1e19
};

struct Dx9Plane {
    float v[4];
};

constexpr u32 DX9_DRAW_LIGHTS = 8;     // directional and omni lights a draw hands its program
constexpr u32 DX9_DRAW_CONSTANTS = 54;  // built-in constants with a register in the table

// What the draw code has bound on the device; Dx9DrawResetSelection gives its first contents.
struct Dx9DrawSelection {
    float camera[4];
    const CGrCommand* material;  // the collage record bound
    u32 colorWrite;
    u32 textureFactor;
    u32 depthBias;  // float bits
    u32 zFunc;
    u32 zWrite;
    u32 zEnable;
    u32 viewId;        // of the loaded transforms
    u32 vertexFormat;  // 0: unknown, the next draw sets it
    IDirect3DIndexBuffer9* indexBuffer;
    const CGrCommand* item;  // the draw record being drawn
    u32 ambientColor;        // D3DRS_AMBIENT last sent
    float ambient[4];        // summed ambient colour of the draw's lights
    u32 dirCount;
    u32 dirLights[DX9_DRAW_LIGHTS];
    u32 omniCount;
    u32 omniLights[DX9_DRAW_LIGHTS];
    u32 drawFlags;  // the fog and antialiasing bits last applied
    float projection[16];
    float view[16];
    float viewProj[16];
    u32 texturePass;             // pass of the last texture binding
    const CGrCommand* shader;    // the shader record in force
    u32 samplerCount;
    u32 texCoordCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    u32 stride;
    u32 registers[DX9_DRAW_CONSTANTS];  // register | count << 16 per built-in constant; -1 none
};

struct Dx9DeclCache;
struct Dx9TexState;
struct Dx9PerfHud;
namespace IDx9 {
struct DxBufferAllocator;
}

struct Dx9Context {
    u32 clipPlanes = 0;
    u32 grDevice = 0;
    u32 depthDisabled = 0;
    Dx9AdapterInfo info{};
    IDirect3DDevice9* device = nullptr;
    u32 devLost = 0;
    u32 drawInBatch = 0;
    u32 needRefresh = 0;
    u32 frameCount = 0;
    u32 vidMem = 0;
    u32 vidMemFrame = 0;
    // Haze.
    float hazeColor[4] = {};
    u32 hazeColorWord = 0;
    u32 hazeOn = 0;
    float hazeHeight[4] = {};
    u32 hazeHeightOn = 0;
    float hazeParams[4] = {};
    u32 inScene = 0;
    Dx9Light lights[DX9_LIGHTS] = {};
    u32 maxBones = 0;
    u32 msQuality = 0;
    u32 msType = 0;
    u32 shaderLevel = 0;
    u32 softwareVp = 0;
    u32 hasStencil = 0;
    u32 trilinear = 0;
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC backBufferDesc{};
    TArray<Dx9Plane> clipPlaneList{16};
    u32 clipFrustumId = 0;
    u32 cursorTexture = 0;  // texture id of the cursor, DX9_INVALID_ID for none
    u32 cursorHotX = 0;
    u32 cursorHotY = 0;
    void* cursor = nullptr;  // the window layer's colour cursor built from it
    IDirect3DSurface9* backDepth = nullptr;
    IDirect3DSurface9* rtDepth = nullptr;
    u32 rtDepthWidth = 0;
    u32 rtDepthHeight = 0;
    u32 depthFormat = 0;
    D3DDISPLAYMODE adapterMode{};
    RECT workArea{};  // the usable bounds of the first display
    u32 monitor = 0;  // the display that holds the window, as its index + 1; 0 none
    D3DDISPLAYMODE deviceMode{};
    u64 lastPresent = 0;
    u32 minFrameMs = 0;
    u32 devMode = 0;
    RECT clientRect{};
    i32 frameMargins[4] = {};
    IDirect3DSurface9* readBack = nullptr;
    u32 readBackWidth = 0;
    u32 readBackHeight = 0;
    u32 readBackFormat = 0;
    u32 devRenderTarget = 0;
    float viewport[4] = {};
    void* devWindow = nullptr;
    u32 deferredUpdate = 0;
    Dx9DrawSelection selected{};
    Dx9DeclCache* declCache = nullptr;
    IDx9::DxBufferAllocator* bufferAllocator = nullptr;  // made by the first draw
    Dx9TexState* textures = nullptr;                     // made by the first texture use
    Dx9ShaderState shader;
    Dx9PerfHud* perfHud = nullptr;
};

// ---- Dispatch (Dx9Ddi) -------------------------------------------------------------------
// The context of a device id, or null.
Dx9Context* Dx9DdiGetContext(u32 deviceId);
// The callback table of the graphics core, as the last create-context command handed it over.
const GrDdiCallbacks* Dx9Callbacks();
// Stores a metric of a mode in the graphics core (never marking updates pending).
void Dx9SetModeMetric(const Dx9Context* context, u32 mode, u32 metric, u32 value);
// Contexts whose display mode is not hidden.
extern i32 g_dx9ShownWindows;

// Payload word n of a record: n counts 32-bit words after the type, and each 8-byte pointer
// field takes the place of two. Records come from our own queues.
inline u32 Dx9Word(const CGrCommand* cmd, u32 offset) {
    u32 v;
    std::memcpy(&v, reinterpret_cast<const u8*>(cmd) + offset, sizeof v);
    return v;
}
inline float Dx9Float(const CGrCommand* cmd, u32 offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const u8*>(cmd) + offset, sizeof v);
    return v;
}
template <class T>
T* Dx9Ptr(const CGrCommand* cmd, u32 offset) {
    u64 v;
    std::memcpy(&v, reinterpret_cast<const u8*>(cmd) + offset, sizeof v);
    return reinterpret_cast<T*>((uintptr_t)v);
}

// ---- Loading and adapters (Dx9Bind, Dx9Enum, Dx9Compat) -----------------------------------
IDirect3D9* Dx9GetDirect3D();
u32 Dx9BindAddRef();
void Dx9BindRelease();
u32 Dx9GetAdapterInfo(u32 adapter, Dx9AdapterInfo* out);
u32 Dx9AdapterCount();
// Builds the adapter list from the loaded Direct3D.
void Dx9EnumAdapters(IDirect3D9* d3d, TArray<Dx9AdapterInfo>* list);
// Fills the identity and the compatibility flags of a hardware adapter from its identifier;
// false when the identifier cannot be read.
bool Dx9CompatDetect(IDirect3D9* d3d, Dx9AdapterInfo* info);
// The table lookups behind it: vendor class and family of a PCI id, the flags of every rule
// that matches, and the family's quality levels.
void Dx9CompatFindFamily(u32 vendorId, u32 deviceId, u32* vendorClass, u32* family);
u32 Dx9CompatRuleFlags(u32 vendorClass, u32 family, u32 windowsCode, u64 driverVersion);
void Dx9CompatQuality(u32 family, u32* qualityA, u32* qualityB);
const char16_t* Dx9CompatVendorName(u32 vendorClass);
// The Windows version code of the system the rules are matched for.
u32 Dx9CompatWindowsCode();
extern const u32 g_dx9AaQualityNvidia[4];
extern const u32 g_dx9AaQualityOther[4];

u32 Dx9DisableCaps(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9GetDriverInfo(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9QueryInterface(const CGrCommand* cmd);
u32 Dx9QueryMode(const CGrCommand* cmd);

// ---- Vertex formats and result checks (Dx9Fvf) ---------------------------------------------
u32 Dx9FvfFromGrFvf(u32 grFvf);
// Binds a format; false (the selection's format then 0) when its declaration was refused.
bool Dx9SetVertexFormat(Dx9Context* context, u32 fvf);
IDirect3DVertexDeclaration9* Dx9BuildVertexDecl(Dx9Context* context, u32 fvf);
void Dx9DeclCacheFree(Dx9Context* context);
// Fatal unless the result succeeded.
void Dx9CheckResult(HRESULT result, const char* file, int line);
#define DX9_CHECK(expr) Dx9CheckResult((expr), __FILE__, __LINE__)

// ---- Scene state (Dx9DevScene) -------------------------------------------------------------
u32 Dx9DeviceSetClipPlanes(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceApplyClipPlanes(Dx9Context* context, const float* matrix);
void Dx9DeviceSetClipFrustum(Dx9Context* context, const float* matrix, u32 frustumId);
u32 Dx9DeviceGetClipFrustum(const Dx9Context* context);
u32 Dx9DeviceSetViewport(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceApplyViewport(Dx9Context* context);
u32 Dx9DeviceSetHaze(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceSetHazeHeight(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9SetLight(Dx9Context* context, const CGrCommand* cmd);

// ---- The device (Dx9Dev) -------------------------------------------------------------------
// An update runs (the window procedure defers its own then).
extern u32 g_dx9Updating;
u32 Dx9DeviceCreateContext(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceDestroy(Dx9Context* context);
u32 Dx9DeviceUpdate(Dx9Context* context, u32 flags);
u32 Dx9DeviceReset(Dx9Context* context);
u32 Dx9DeviceBeginScene(Dx9Context* context);
void Dx9DeviceEndScene(Dx9Context* context);
void Dx9DeviceReadAdapterMode(Dx9Context* context);
void Dx9DeviceSetNeedRefresh(Dx9Context* context);
u32 IDxDeviceGetRenderTarget(const Dx9Context* context);
// Metrics of the graphics core: the current mode's value (false when absent), and a write.
bool Dx9GetMetric(const Dx9Context* context, u32 metric, u32* value);
bool Dx9GetCoreMode(const Dx9Context* context, u32* mode);
void Dx9SetCoreMode(const Dx9Context* context, u32 mode);
// Video memory of a surface in bytes.
u32 Dx9SurfaceBytes(IDirect3DSurface9* surface);

// ---- The device window (Dx9Wnd) ------------------------------------------------------------
// The input-method layer in force: every member set.
const Dx9ImeProcs& Dx9Ime();
// The window's procedure: the messages of the device window, as the window layer hands them.
void Dx9WndProc(void* param, const OsInputRawMsg& msg);
u32 Dx9CreateWindow(Dx9Context* context);
void Dx9DevicePlaceWindow(Dx9Context* context, u32 flags);
void Dx9DeviceMoveWindow(Dx9Context* context);
// Frames the window for the display mode; shows or hides it.
void Dx9WindowRestyle(Dx9Context* context);
void Dx9WindowShow(Dx9Context* context, bool show);
// The display that holds the device window, as its index + 1 (0: none or unknown).
u32 Dx9MonitorFromWindow(const Dx9Context* context);
// workArea = the first display's usable bounds (the desktop without its panels).
void Dx9ReadWorkArea(Dx9Context* context);
bool Dx9WindowIsMinimized(const Dx9Context* context);
void Dx9WindowSetTitle(Dx9Context* context, const char* title);

// ---- Vertex and index buffers (Dx9Buffer, Dx9BufferGeo) ------------------------------------
// The end-of-frame sweep, after present.
void Dx9BufferEndFrame(Dx9Context* context);
// Every buffer and range goes (before a reset or the device's end, or when video memory runs
// out); geosets build theirs again on their next draw. Never during a draw batch.
void Dx9BufferDestroyAll(Dx9Context* context);
// Command 28 on a geoset: its cached ranges go at the end of the frame.
u32 Dx9BufferDestroyGeoset(Dx9Context* context, u32 geosetId);

// ---- Textures (Dx9Tex, Dx9TexBudget) ------------------------------------------------------
// Before a reset (destroy false: default-pool textures lose their Direct3D objects) or the
// device's end (destroy true: every object goes).
void Dx9TexReleaseAll(Dx9Context* context, bool destroy);
// After a reset: formats detected again, lost textures made again (render targets first).
void Dx9TexRecreateLost(Dx9Context* context);
void Dx9TexSetDetailLevel(Dx9Context* context, u32 level);
// The end-of-frame budget pass, after the buffers' sweep; fixed bytes of the frame's surfaces.
void Dx9TexManageBudget(Dx9Context* context, u32 fixedBytes);
// Level 0 of a texture render target, or with readBack its copy in a system-memory staging
// texture (a reference the caller releases); DDI_OK or why not.
u32 Dx9TexGetSurface(Dx9Context* context, u32 textureId, bool readBack, IDirect3DSurface9** surface);
// Command 28 on a texture, and command 34 while the device is lost.
u32 Dx9TexDestroy(Dx9Context* context, u32 textureId);
// Command 33: textures used this frame.
u32 Dx9TexTouch(Dx9Context* context, const CGrCommand* cmd);
// Command 34: a rectangle of a texture read again from the graphics core.
u32 Dx9TexUpdate(Dx9Context* context, const CGrCommand* cmd);
// The size of an id's texture; false when the id names none.
bool Dx9TexGetDims(Dx9Context* context, u32 textureId, u32* width, u32* height);
// ---- Shaders (Dx9Shader) ---------------------------------------------------------------------
// Command 32: DDI_OK when the material's shader can draw, DDI_UNSUPPORTED when not.
u32 Dx9ShaderValidate(Dx9Context* context, const CGrCommand* cmd);
// Command 28 for materials: destroys the shader of the id, if any.
u32 Dx9ShaderDestroy(Dx9Context* context, u32 shaderId);
// The plain state the present and read-back commands draw with.
void Dx9ShaderRestoreDefaults(Dx9Context* context);
// After the device was made or reset: the device's states at their defaults, shadows to match.
void Dx9ShaderResetStates(Dx9Context* context);
// Every shader object and the cache (context destruction; rebuilt shaders).
void Dx9ShaderDestroyAll(Dx9Context* context);

// ---- Draw batches (Dx9Draw) ----------------------------------------------------------------
// Command 21 with its inner records.
u32 Dx9DrawBatch(Dx9Context* context, const CGrCommand* cmd);
// The selection as a new or reset device has it.
void Dx9DrawResetSelection(Dx9Context* context);
void Dx9DrawForgetVertexFormat(Dx9Context* context);
// Vertex-shader constants: one float4 register, or a run given as register | count << 16.
// Registers below 53 are mirrored and sent only when their bits change; the rest always go.
void Dx9SetVsConstant(Dx9Context* context, u32 reg, const float* value);
void Dx9SetVsConstants(Dx9Context* context, u32 regAndCount, const float* values);
// One pixel-shader register (0 to 7), sent unless each float equals the mirror's.
void Dx9SetPsConstant(Dx9Context* context, u32 reg, const float* value);
// 4x4 row-major matrices for row vectors: out = a x b (out may not alias a or b).
void Dx9MatrixMultiply(float* out, const float* a, const float* b);
// In place; a matrix whose determinant is within 1e-8 of zero becomes all zeros.
void Dx9MatrixInverse(float* m);
void Dx9MatrixTranspose(float* m);

// ---- The performance display (Dx9PerfHud) -------------------------------------------------
struct Dx9PerfHud;
// Command 14: shows the display (made on first use) or hides it.
u32 Dx9DevicePerfHud(Dx9Context* context, const CGrCommand* cmd);
// Command 30: one row of samples of a graph; command 28 kind 6: the graph goes.
u32 Dx9PerfGraphCommand(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9PerfGraphDestroy(Dx9Context* context, u32 graphId);
bool Dx9PerfHudExists(const Dx9Context* context);
// At present and read-back, after the default pipeline states: the shown graph in a scene
// of its own.
void Dx9PerfHudDraw(Dx9Context* context);
void Dx9PerfHudDestroy(Dx9Context* context);
// Keys of the device window: Tab (backwards with Shift) and characters typed with Alt.
void Dx9PerfHudCycle(Dx9Context* context, bool backwards);
void Dx9PerfHudKey(Dx9Context* context, u32 character);

// ---- Command handlers of the device and its window ---------------------------------------------
u32 Dx9DeviceClear(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceCopyToTexture(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceResetCommand(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DevicePresent(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceReadBack(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceUpdateCommand(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DeviceSetRenderTarget(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9DestroyWindowCommand(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9GetWindowCommand(Dx9Context* context, const CGrCommand* cmd);
u32 Dx9InputMethodCommand(Dx9Context* context, const CGrCommand* cmd);

// ---- The window's cursor (Dx9Cursor.cpp) ------------------------------------------------------
// Command 4: answers DDI_UNSUPPORTED unless the adapter is a hardware device, or for a texture
// larger than 32 x 32 (the old cursor stays); else takes the texture id and hot spot and
// rebuilds the cursor.
u32 Dx9SetCursorCommand(Dx9Context* context, const CGrCommand* cmd);
// Rebuilds the colour cursor from cursorTexture: without one, the pointer is hidden over the
// window (the interface draws its own).
void Dx9DeviceBuildCursor(Dx9Context* context);
// Lets the window layer's cursor go.
void Dx9DeviceFreeCursor(Dx9Context* context);
// A mouse move over the window shows the cursor built.
void Dx9DeviceShowCursor(Dx9Context* context);
