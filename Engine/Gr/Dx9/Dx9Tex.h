// Device textures: one object per texture id that the device needs, made lazily from the
// graphics core's texture data, bound to samplers for draws, updated by rectangles, copied
// back through staging textures when they are render targets, rebuilt after a reset, and
// kept within the video-memory budget by their detail offsets. Render thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"
#include "Platform/D3d9/D3d9.h"

struct Dx9Context;
struct CGrCommand;

// Samplers of one pass that the bindings track.
constexpr u32 DX9_TEX_SAMPLERS = 7;
constexpr u32 DX9_TEX_NO_FORMAT = 23;

// Texture flags of the graphics core's texture data as the back end reads them (with
// DDI_TEXTURE_RENDER_TARGET and DDI_TEXTURE_TRANSFER_DEVICE, after which the graphics core may
// drop its pixels once the device has them).
enum : u32 {
    DX9_TEXFLAG_DETAIL_LESS = 0x8,     // one level less detail than the detail level
    DX9_TEXFLAG_FIXED_DETAIL = 0x10,   // the detail offset never changes
    DX9_TEXFLAG_NO_BUDGET = 0x20,      // left out of the budget passes
    DX9_TEXFLAG_NO_DXT1 = 0x80,        // no DXT1 on devices that mishandle it
    DX9_TEXFLAG_PRIORITY = 0x200,      // kept resident, rebuilt early after a reset
};

class CDxTexture {
public:
    IDirect3DBaseTexture9* m_texture = nullptr;  // a plain or cube texture, or null
    IDirect3DTexture9* m_bufferStaging = nullptr;
    Dx9Context* m_context = nullptr;
    float m_priority;
    u32 m_pool = D3DPOOL_MANAGED;
    u32 m_width = 0, m_height = 0;
    u32 m_flags = 0;
    u32 m_format = DX9_TEX_NO_FORMAT;
    u32 m_bitsPerPixel = 0;
    u32 m_lastUse = 0;
    u32 m_levels = 0;
    u32 m_detailOffset = 0;
    u32 m_textureId = 0;
    u32 m_type = DDI_TEXTURE_2D;
    u32 m_bytes = 0;  // estimated at the current detail offset
    TLink m_link;

    IDirect3DTexture9* Plain() const { return static_cast<IDirect3DTexture9*>(m_texture); }
    IDirect3DCubeTexture9* Cube() const { return static_cast<IDirect3DCubeTexture9*>(m_texture); }
    // Estimated bytes at a detail offset.
    u32 BytesAt(u32 offset) const;
};

struct Dx9TexState {
    TArray<CDxTexture*> texArray;
    TList<CDxTexture> list{LINK_OFFSET(CDxTexture, m_link)};  // least recently used first
    i32 samplers[DX9_TEX_SAMPLERS];
    u32 samplerCount = 0;
    u32 supported = 0;                  // graphics formats the device takes as textures
    u32 texSupportedRenderTargets = 0;  // ... and as render-target textures
    u32 detailLevel = 0;
    u32 coarserCount = 0;  // textures coarser than the detail level
    u32 lastCoarsening = 0;

    Dx9TexState() {
        for (i32& s : samplers)
            s = -1;
    }
};

// The state of a context's textures, made on first use.
Dx9TexState* Dx9TexGetState(Dx9Context* context);

// The object of an id, made when it has none; null only for an id past the graphics core's.
CDxTexture* DxTextureGet(Dx9Context* context, u32 textureId);
CDxTexture* DxTextureCreate(Dx9Context* context, u32 textureId);
void DxTextureDestroy(CDxTexture* texture);
// 0 and no change for a texture that takes no part or is at the offset already; else applies
// it (capped at the last level) and answers 1.
u32 DxTextureSetDetail(CDxTexture* texture, u32 offset);
// Whether the texture can change its detail, and whether it also takes part in the budget.
bool DxTextureTakesDetail(const CDxTexture* texture);
bool DxTextureTakesBudget(const CDxTexture* texture, u32 frameCount);

// Binds the textures of one pass (-1: none) with the pass's texture priority.
void Dx9TexBindSamplers(Dx9Context* context, u32 samplerCount, const u32* textureIds, float priority);
void Dx9TexUnbindAll(Dx9Context* context);
// Fills the format masks and the render-target capability bits (after creation or reset).
void Dx9TexDetectFormats(Dx9Context* context);
// Direct3D format of a graphics format (D3DFMT_UNKNOWN: none).
D3DFORMAT Dx9TexD3dFormat(u32 grFormat);
