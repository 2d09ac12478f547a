// Device textures: made lazily per texture id in the first acceptable format the device takes
// (a blank 4 x 4 placeholder when it takes none), filled level by level from the graphics
// core's pixels, bound to samplers, touched, updated by rectangles, copied back through
// staging textures, and released and rebuilt around a device reset.
#include "Engine/Gr/Dx9/Dx9Tex.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Img/ImgFmt.h"

namespace {

// Callback slots of the graphics core.
enum : u32 {
    CB_MARK_OBJECT = 18,
    CB_TEXTURE_TRANSFERRED = 30,
    CB_TEXTURE_BLT = 31,
    CB_TEXTURE_BLT_RECT = 32,
    CB_TEXTURE_CUBE_BLT = 33,
    CB_TEXTURE_INFO = 34,
    CB_TEXTURE_FORMAT = 35,
    CB_TEXTURE_TYPE = 36,
};

constexpr u32 OBJECT_TEXTURE = 10;
constexpr u32 DX9_CAP_RT_TEXTURES = 0x80000;
constexpr u32 DX9_CAP_RT_TEXTURES_ALPHA = 0x100000;
// Also the size up to which DxTextureCreate drops no detail levels.
constexpr u32 PLACEHOLDER_SIDE = 4;
constexpr u32 CUBE_FACES = 6;

using TextureIdProc = u32 (*)(u32 textureId);
using TextureInfoProc = void (*)(u32 textureId, Coord2u* dims, u32* levels, u32* flags);
using TextureFormatProc = bool (*)(u32 textureId, u32 attempt, u32* format, u32* bitsPerPixel);
using TextureBltProc = void (*)(u32 textureId, u8* destBits, u32 destFormat, u32 destPitch, u32 level);
using TextureCubeBltProc = void (*)(u32 textureId, u32 face, u8* destBits, u32 destFormat, u32 destPitch,
                                    u32 level);
using TextureBltRectProc = void (*)(u32 textureId, u8* const* destBits, u32 destFormat, const Coord2u* destPos,
                                    const Coord2u* destDims, const size_t* destPitches, const Rect2u* sourceRect,
                                    u32 levels);

// The cast is unchecked: the function type given must be the one that belongs to the slot, or the
// call passes wrong arguments.
template <class Proc>
Proc Callback(u32 slot) {
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), slot);
}

struct FormatRow {
    D3DFORMAT d3d;
    bool alpha;
};
// Indexed by the graphics core's format number, which is also the bit number in the supported
// masks. Rows with D3DFMT_UNKNOWN are never marked as supported. The alpha column serves only the
// render-target alpha capability.
constexpr FormatRow FORMATS[GR_FORMATS] = {
    {D3DFMT_A8R8G8B8, true},  {D3DFMT_X8R8G8B8, false}, {D3DFMT_A4R4G4B4, true}, {D3DFMT_A1R5G5B5, true},
    {D3DFMT_R8G8B8, false},   {D3DFMT_R5G6B5, false},   {D3DFMT_X1R5G5B5, false}, {D3DFMT_R32F, false},
    {D3DFMT_A8L8, true},      {D3DFMT_A4L4, true},      {D3DFMT_UNKNOWN, false},  {D3DFMT_L8, false},
    {D3DFMT_A8, true},        {D3DFMT_UNKNOWN, false},  {D3DFMT_V8U8, false},     {D3DFMT_DXT1, true},
    {D3DFMT_DXT2, true},      {D3DFMT_DXT3, true},      {D3DFMT_DXT4, true},      {D3DFMT_DXT5, true},
    {D3DFMT_UNKNOWN, true},   {D3DFMT_DXT5, false},     {D3DFMT_DXT5, false},
};

// Gives up the Direct3D objects but keeps the record, its slot and its place in the list. The null
// pointers make a second call harmless and are what Dx9TexRecreateLost looks for.
void ReleaseTextures(CDxTexture* texture) {
    if (texture->m_texture) {
        texture->m_texture->Release();
        texture->m_texture = nullptr;
    }
    if (texture->m_bufferStaging) {
        texture->m_bufferStaging->Release();
        texture->m_bufferStaging = nullptr;
    }
}

// Writes every level (and face) from the graphics core's pixels; a level that cannot be
// locked stays as it is.
void Fill(CDxTexture* texture) {
    const u32 id = texture->m_textureId;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = texture->Cube();
        for (u32 face = 0; face < CUBE_FACES; ++face)
            for (u32 level = 0; level < texture->m_levels; ++level) {
                D3DLOCKED_RECT locked{};
                if (FAILED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &locked, nullptr, 0)))
                    continue;
                // The pitch is the one Direct3D returned for the lock, since rows may be padded
                // beyond width times pixel size.
                Callback<TextureCubeBltProc>(CB_TEXTURE_CUBE_BLT)(id, face, static_cast<u8*>(locked.pBits),
                                                                  texture->m_format, (u32)locked.Pitch, level);
                cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
            }
    } else {
        IDirect3DTexture9* plain = texture->Plain();
        for (u32 level = 0; level < texture->m_levels; ++level) {
            D3DLOCKED_RECT locked{};
            if (FAILED(plain->LockRect(level, &locked, nullptr, 0)))
                continue;
            Callback<TextureBltProc>(CB_TEXTURE_BLT)(id, static_cast<u8*>(locked.pBits), texture->m_format,
                                                     (u32)locked.Pitch, level);
            plain->UnlockRect(level);
        }
    }
    // Sent once after all levels have been visited, including when some could not be locked.
    if (texture->m_flags & DDI_TEXTURE_TRANSFER_DEVICE)
        Callback<TextureIdProc>(CB_TEXTURE_TRANSFERRED)(id);
}

// The pool and, for a plain texture, the height come from the record, so both must be set before
// the call. A cube uses the width for its edges. On failure m_texture is null.
HRESULT CreateD3dTexture(Dx9Context* context, CDxTexture* texture, u32 width, u32 levels, D3DFORMAT format,
                         DWORD usage) {
    IDirect3DDevice9* device = context->device;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = nullptr;
        const HRESULT hr = device->CreateCubeTexture(width, levels, usage, format, (D3DPOOL)texture->m_pool, &cube,
                                                     nullptr);
        texture->m_texture = SUCCEEDED(hr) ? cube : nullptr;
        return hr;
    }
    IDirect3DTexture9* plain = nullptr;
    const HRESULT hr =
        device->CreateTexture(width, texture->m_height, levels, usage, format, (D3DPOOL)texture->m_pool, &plain, nullptr);
    texture->m_texture = SUCCEEDED(hr) ? plain : nullptr;
    return hr;
}

// Marks a texture used in this frame with a priority (+infinity for a touch).
void Use(Dx9Context* context, CDxTexture* texture, float priority) {
    // A stored NaN would stick: std::min compares false against it and would keep returning it for
    // the rest of the frame.
    if (std::isnan(priority))
        priority = INFINITY;
    // Several uses in one frame keep the lowest priority, and the bytes are added to the frame's
    // total only at the first use.
    if (texture->m_lastUse == context->frameCount) {
        texture->m_priority = std::min(texture->m_priority, priority);
    } else {
        texture->m_lastUse = context->frameCount;
        context->vidMemFrame += texture->m_bytes;
        texture->m_priority = priority;
    }
    // Moves the texture to the tail, so the list runs from least to most recently used.
    Dx9TexGetState(context)->list.LinkTail(texture);
}

}  // namespace

D3DFORMAT Dx9TexD3dFormat(u32 grFormat) {
    return grFormat < GR_FORMATS ? FORMATS[grFormat].d3d : D3DFMT_UNKNOWN;
}

// Estimates the memory left when the first levels are dropped. 256 x 256 at 32 bits with offset 1
// is 128 * 128 * 4 = 65536 bytes, and the chain of quarter-sized levels below brings it to 4/3 of
// that, 87381. A texture of one level ignores the offset.
u32 CDxTexture::BytesAt(u32 offset) const {
    const u32 d = m_levels <= 1 ? 0 : offset;
    // Sides stop at 1 texel, and 64-bit products avoid a wrap before the final clamp to 32 bits.
    const u64 w = std::max(m_width >> d, 1u), h = std::max(m_height >> d, 1u);
    u64 bytes = w * h * m_bitsPerPixel / 8;
    if (m_levels >= 2)
        bytes = bytes * 4 / 3;
    return (u32)std::min<u64>(bytes, 0xFFFFFFFF);
}

// Makes the state at the first call, and again after Dx9TexReleaseAll has destroyed it. Functions
// that must not bring it into being read context->textures directly.
Dx9TexState* Dx9TexGetState(Dx9Context* context) {
    if (!context->textures)
        context->textures = new Dx9TexState;
    return context->textures;
}

// Always returns a record in its slot and list, but m_texture stays null when the values are
// invalid, the device is absent or creation fails. Users must test m_texture, not the record.
CDxTexture* DxTextureCreate(Dx9Context* context, u32 textureId) {
    Dx9TexState* s = Dx9TexGetState(context);
    // Grows the array to hold this id; the new slots are set to null explicitly because an empty
    // slot is recognised by null.
    if (s->texArray.Count() <= textureId) {
        const u32 old = s->texArray.Count();
        s->texArray.SetCount(textureId + 1);
        for (u32 i = old; i <= textureId; ++i)
            s->texArray[i] = nullptr;
    }
    ASSERTMSG(!s->texArray[textureId], "!context->texArray[textureId]");
    CDxTexture* texture = new CDxTexture;
    texture->m_context = context;
    texture->m_priority = INFINITY;
    // Not used yet: its first use in this frame counts its bytes (frame numbers skip 0).
    texture->m_lastUse = context->frameCount - 1;
    texture->m_textureId = textureId;
    texture->m_type = Callback<TextureIdProc>(CB_TEXTURE_TYPE)(textureId);
    Coord2u dims{};
    Callback<TextureInfoProc>(CB_TEXTURE_INFO)(textureId, &dims, &texture->m_levels, &texture->m_flags);
    texture->m_width = dims.x;
    texture->m_height = dims.y;
    // Without this capability a cube gets just its top level.
    if (texture->m_type == DDI_TEXTURE_CUBE && !(context->info.devCaps & DX9_CAP_CUBE_MIP_POINT))
        texture->m_levels = 1;
    const bool renderTarget = texture->m_flags & DDI_TEXTURE_RENDER_TARGET;
    const u32 mask = renderTarget ? s->texSupportedRenderTargets : s->supported;
    const bool noDxt1 = (texture->m_flags & DX9_TEXFLAG_NO_DXT1) && (context->info.compatFlags & COMPAT_NO_DXT1);
    u32 format = DX9_TEX_NO_FORMAT, bits = 0;
    // The core offers formats by attempt number until one is in the device's mask or it has no
    // more. If none matches, the last one offered remains: a plain texture is still tried in it,
    // while a render target is refused below.
    for (u32 k = 0;; ++k) {
        u32 candidate = DX9_TEX_NO_FORMAT, candidateBits = 0;
        if (!Callback<TextureFormatProc>(CB_TEXTURE_FORMAT)(textureId, k, &candidate, &candidateBits))
            break;
        if (noDxt1 && candidate == GR_FORMAT_DXT1)
            continue;
        format = candidate;
        bits = candidateBits;
        if (candidate < GR_FORMATS && (mask >> candidate) & 1)
            break;
    }
    texture->m_format = format;
    texture->m_bitsPerPixel = bits;
    D3DFORMAT d3d = Dx9TexD3dFormat(format);
    // The limit of 16 levels matches the fixed level arrays in Dx9TexUpdate.
    const bool valid = texture->m_width && texture->m_height && texture->m_levels && texture->m_levels <= 16 &&
                       (texture->m_type == DDI_TEXTURE_2D || texture->m_type == DDI_TEXTURE_CUBE);
    if (!valid) {
        LogMsg(2, "Texture %u: type %u, %u x %u with %u levels cannot be made.\n", textureId, texture->m_type,
               texture->m_width, texture->m_height, texture->m_levels);
    } else if (renderTarget && (format >= GR_FORMATS || !((s->texSupportedRenderTargets >> format) & 1))) {
        // The graphics core asks for render targets only in formats the device reported.
        LogMsg(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", format,
               (u32)context->backBufferDesc.Format, s->supported, s->texSupportedRenderTargets,
               context->info.devCaps);
        texture->m_format = DX9_TEX_NO_FORMAT;
    } else if (d3d != D3DFMT_UNKNOWN && context->device) {
        DWORD usage = 0;
        if (renderTarget) {
            // Direct3D 9 allows render targets only in the default pool, which is why they are
            // lost at a device reset and have to be rebuilt.
            texture->m_pool = D3DPOOL_DEFAULT;
            usage = D3DUSAGE_RENDERTARGET;
        }
        HRESULT hr = CreateD3dTexture(context, texture, texture->m_width, texture->m_levels, d3d, usage);
        // A render target gets a second try after video memory has been freed by evicting managed
        // resources; the buffers are destroyed too unless a batch is being drawn.
        if (FAILED(hr) && renderTarget) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                Dx9BufferDestroyAll(context);
            hr = CreateD3dTexture(context, texture, texture->m_width, texture->m_levels, d3d, usage);
        }
        if (texture->m_texture) {
            if (texture->m_flags & DX9_TEXFLAG_PRIORITY) {
                texture->m_texture->SetPriority(1);
                texture->m_texture->PreLoad();
            }
            // SetLOD works on managed textures only. Render targets, fixed-detail textures and
            // those no larger than 4 x 4 keep all their levels.
            if (s->detailLevel && texture->m_pool == D3DPOOL_MANAGED && !(texture->m_flags & DX9_TEXFLAG_FIXED_DETAIL) &&
                (texture->m_width > PLACEHOLDER_SIDE || texture->m_height > PLACEHOLDER_SIDE)) {
                // detailLevel is not 0 here, so taking 1 off cannot wrap. Level 2 with the flag
                // gives offset 1.
                u32 offset = s->detailLevel - ((texture->m_flags & DX9_TEXFLAG_DETAIL_LESS) ? 1 : 0);
                // Keeps at least the smallest level: a texture of one level always ends at offset
                // 0.
                offset = std::min(offset, texture->m_levels - 1);
                texture->m_detailOffset = offset;
                texture->m_texture->SetLOD(offset);
                if (offset > s->detailLevel)
                    ++s->coarserCount;
            }
            // A render target's contents come from drawing, so only other textures are filled from
            // the core.
            if (!renderTarget)
                Fill(texture);
        }
    } else if (context->device) {
        // No Direct3D format: a blank placeholder in place of the texture.
        texture->m_flags &= ~DDI_TEXTURE_RENDER_TARGET;
        texture->m_format = DX9_TEX_NO_FORMAT;
        // Set before the call below, which reads m_height from the record. Dx9TexGetDims reports
        // this size from now on.
        texture->m_width = texture->m_height = PLACEHOLDER_SIDE;
        texture->m_levels = 1;
        texture->m_bitsPerPixel = 16;
        CreateD3dTexture(context, texture, PLACEHOLDER_SIDE, 1, D3DFMT_A4R4G4B4, 0);
    }
    // Computed last, when size, levels, pixel size and detail offset are final. The placeholder
    // counts 4 * 4 * 16 / 8 = 32 bytes.
    texture->m_bytes = texture->BytesAt(texture->m_detailOffset);
    s->texArray[textureId] = texture;
    s->list.LinkTail(texture);
    GrDdiCallbackAs<void (*)(u32, u32, u32)>(Dx9Callbacks(), CB_MARK_OBJECT)(context->grDevice, OBJECT_TEXTURE,
                                                                          textureId);
    return texture;
}

// Empties the slot, takes the texture off the samplers, releases the Direct3D objects and deletes
// the record. The pointer is dead afterwards.
void DxTextureDestroy(CDxTexture* texture) {
    Dx9Context* context = texture->m_context;
    Dx9TexState* s = Dx9TexGetState(context);
    ASSERTMSG(texture->m_textureId < s->texArray.Count() && texture == s->texArray[texture->m_textureId],
              "this == m_context->texArray[m_textureId]");
    s->texArray[texture->m_textureId] = nullptr;
    if (texture->m_detailOffset > s->detailLevel && s->coarserCount)
        --s->coarserCount;
    for (u32 i = 0; i < s->samplerCount; ++i)
        if (s->samplers[i] == (i32)texture->m_textureId && texture->m_texture) {
            // The device holds a reference to a bound texture, which would keep its memory alive.
            // The stored id goes as well, or Dx9TexBindSamplers would take a new texture under the
            // same id for one already bound.
            context->device->SetTexture(i, nullptr);
            s->samplers[i] = -1;
        }
    ReleaseTextures(texture);
    delete texture;  // leaves the list
}

// May create the texture on the spot, which calls back into the graphics core and allocates on the
// device; look the slot up directly where that is unwanted.
CDxTexture* DxTextureGet(Dx9Context* context, u32 textureId) {
    Dx9TexState* s = Dx9TexGetState(context);
    if (textureId < s->texArray.Count() && s->texArray[textureId])
        return s->texArray[textureId];
    return DxTextureCreate(context, textureId);
}

// An id without a texture is a success, and no state is created for it. The current render target
// must not be destroyed.
u32 Dx9TexDestroy(Dx9Context* context, u32 textureId) {
    ASSERT(context);
    Dx9TexState* s = context->textures;
    if (!s || textureId >= s->texArray.Count() || !s->texArray[textureId])
        return DDI_OK;
    if (s->texArray[textureId]->m_flags & DDI_TEXTURE_RENDER_TARGET)
        ASSERTMSG(textureId != IDxDeviceGetRenderTarget(context), "textureId != IDxDeviceGetRenderTarget(context)");
    DxTextureDestroy(s->texArray[textureId]);
    return DDI_OK;
}

// Reads a bit set of texture ids: the word count is at byte 8 and the words start at byte 12. Bit
// 3 of word 1 is texture 32 * 1 + 3 = 35. Textures not made yet are created here, ahead of their
// first draw.
u32 Dx9TexTouch(Dx9Context* context, const CGrCommand* cmd) {
    const u32 words = Dx9Word(cmd, 8);
    // The record carries its words; a count past its end is refused.
    if ((u64)words * 4 + 12 > cmd->size) {
        LogMsg(2, "Texture use record of %u words in %u bytes refused.\n", words, cmd->size);
        return DDI_ERROR;
    }
    Dx9TexState* s = Dx9TexGetState(context);
    // Sized once for the highest id the record can name, so that creating textures in the loop
    // does not grow the array step by step.
    if (s->texArray.Count() < 32 * words + 1) {
        const u32 old = s->texArray.Count();
        s->texArray.SetCount(32 * words + 1);
        for (u32 i = old; i < s->texArray.Count(); ++i)
            s->texArray[i] = nullptr;
    }
    for (u32 w = 0; w < words; ++w) {
        const u32 bits = Dx9Word(cmd, 12 + 4 * w);
        for (u32 b = 32; b-- > 0;) {
            if (!((bits >> b) & 1))
                continue;
            CDxTexture* texture = DxTextureGet(context, 32 * w + b);
            ASSERTMSG(texture, "texture");
            // The same once-a-frame test as in Use, so a texture touched and then bound in one
            // frame adds its bytes once.
            if (texture->m_lastUse != context->frameCount) {
                texture->m_lastUse = context->frameCount;
                context->vidMemFrame += texture->m_bytes;
            }
            s->list.LinkTail(texture);
        }
    }
    return DDI_OK;
}

// Brings the device's samplers to the given ids in two sweeps: first it clears those that this
// pass leaves empty, then it binds the ones that changed. The array must hold samplerCount ids.
void Dx9TexBindSamplers(Dx9Context* context, u32 samplerCount, const u32* textureIds, float priority) {
    if (samplerCount > DX9_TEX_SAMPLERS) {
        LogMsg(2, "A pass of %u samplers binds its first %u.\n", samplerCount, DX9_TEX_SAMPLERS);
        samplerCount = DX9_TEX_SAMPLERS;
    }
    Dx9TexState* s = Dx9TexGetState(context);
    // Entries past the tracked count are stale, so they are marked empty before the count covers
    // them.
    for (u32 i = s->samplerCount; i < samplerCount; ++i)
        s->samplers[i] = -1;
    // The count never shrinks here, so samplers left over from a larger earlier pass are still
    // visited and cleared below.
    s->samplerCount = std::max(s->samplerCount, samplerCount);
    for (u32 i = s->samplerCount; i-- > 0;) {
        if (s->samplers[i] == -1)
            continue;
        if (i >= samplerCount || textureIds[i] == DX9_INVALID_ID) {
            context->device->SetTexture(i, nullptr);
            s->samplers[i] = -1;
        }
    }
    for (u32 i = samplerCount; i-- > 0;) {
        // A sampler that already holds this id is skipped, which saves the device call.
        const u32 id = textureIds[i];
        if (id == DX9_INVALID_ID || s->samplers[i] == (i32)id)
            continue;
        CDxTexture* texture = DxTextureGet(context, id);
        ASSERTMSG(texture, "texture");
        Use(context, texture, priority);
        if (texture->m_texture)
            context->device->SetTexture(i, texture->m_texture);
        s->samplers[i] = (i32)id;
    }
}

// With the count back at 0, the next Dx9TexBindSamplers marks its entries as empty again before
// using them.
void Dx9TexUnbindAll(Dx9Context* context) {
    Dx9TexState* s = Dx9TexGetState(context);
    for (u32 i = s->samplerCount; i-- > 0;)
        if (s->samplers[i] != -1) {
            context->device->SetTexture(i, nullptr);
            s->samplers[i] = -1;
        }
    s->samplerCount = 0;
}

// Copies a rectangle of the core's pixels into all levels of an existing texture. The command
// holds the id at byte 8, then left, top, right and bottom from byte 12. A texture not made yet is
// left alone.
u32 Dx9TexUpdate(Dx9Context* context, const CGrCommand* cmd) {
    Dx9TexState* s = context->textures;
    const u32 id = Dx9Word(cmd, 8);
    if (!s || id >= s->texArray.Count() || !s->texArray[id] || !s->texArray[id]->m_texture)
        return DDI_OK;
    CDxTexture* texture = s->texArray[id];
    if (texture->m_type != DDI_TEXTURE_2D) {
        LogMsg(2, "Texture %u: only plain textures take rectangle updates.\n", id);
        return DDI_OK;
    }
    IDirect3DDevice9* device = context->device;
    // Default-pool textures made here cannot be locked, so the pixels go into a system-memory copy
    // first. That copy is kept for later updates.
    if (texture->m_pool == D3DPOOL_DEFAULT && !texture->m_bufferStaging) {
        if (FAILED(device->CreateTexture(texture->m_width, texture->m_height, texture->m_levels, 0,
                                         Dx9TexD3dFormat(texture->m_format), D3DPOOL_SYSTEMMEM,
                                         &texture->m_bufferStaging, nullptr))) {
            texture->m_bufferStaging = nullptr;
            return DDI_OK;
        }
    }
    // Only the far edges are clamped. With a width of 256 a right edge of 300 becomes 256, and a
    // left edge of 256 or more then leaves an empty rectangle and ends the update.
    const u32 right = std::min(Dx9Word(cmd, 20), texture->m_width);
    const u32 bottom = std::min(Dx9Word(cmd, 24), texture->m_height);
    const u32 left = Dx9Word(cmd, 12), top = Dx9Word(cmd, 16);
    if (left >= right || top >= bottom)
        return DDI_OK;
    IDirect3DTexture9* target = texture->m_bufferStaging ? texture->m_bufferStaging : texture->Plain();
    const u32 levels = std::min(texture->m_levels, 16u);
    u8* bits[16] = {};
    size_t pitches[16] = {};
    u32 locked = 0;
    // Every level is locked at once because a single callback writes them all.
    for (; locked < levels; ++locked) {
        D3DLOCKED_RECT lock{};
        // Whole levels are locked, but this flag keeps them from being marked dirty as a whole;
        // the rectangle that really changed is marked after the write.
        if (FAILED(target->LockRect(locked, &lock, nullptr, D3DLOCK_NO_DIRTY_UPDATE)) || !lock.pBits)
            break;
        bits[locked] = static_cast<u8*>(lock.pBits);
        pitches[locked] = (size_t)lock.Pitch;
    }
    if (locked < levels) {
        // A level that cannot be locked leaves the texture as it was; the next update tries again.
        for (u32 l = 0; l < locked; ++l)
            target->UnlockRect(l);
        LogMsg(2, "Texture %u: level %u could not be locked; update skipped.\n", id, locked);
        return DDI_OK;
    }
    const Coord2u pos{left, top};
    const Coord2u dims{texture->m_width, texture->m_height};
    const Rect2u rect{left, top, right, bottom};
    Callback<TextureBltRectProc>(CB_TEXTURE_BLT_RECT)(id, bits, texture->m_format, &pos, &dims, pitches, &rect, levels);
    for (u32 l = 0; l < levels; ++l)
        target->UnlockRect(l);
    const RECT dirty{(LONG)left, (LONG)top, (LONG)right, (LONG)bottom};
    // Must come before UpdateTexture, which copies only the dirty regions of the staging texture.
    // For a managed texture it tells the runtime what to upload.
    target->AddDirtyRect(&dirty);
    if (texture->m_bufferStaging)
        device->UpdateTexture(texture->m_bufferStaging, texture->m_texture);
    return DDI_OK;
}

// Hands out level 0 of a render target, or a system-memory copy of it for reading. On success the
// caller owns one reference and must release it; on failure the pointer is null.
u32 Dx9TexGetSurface(Dx9Context* context, u32 textureId, bool readBack, IDirect3DSurface9** surface) {
    *surface = nullptr;
    CDxTexture* texture = DxTextureGet(context, textureId);
    if (!texture || !(texture->m_flags & DDI_TEXTURE_RENDER_TARGET))
        return DDI_UNSUPPORTED;
    if (texture->m_type != DDI_TEXTURE_2D || !texture->m_texture)
        return DDI_OUT_OF_VIDEO_MEMORY;
    IDirect3DSurface9* level = nullptr;
    if (FAILED(texture->Plain()->GetSurfaceLevel(0, &level)) || !level)
        return DDI_OUT_OF_VIDEO_MEMORY;
    if (!readBack) {
        *surface = level;
        return DDI_OK;
    }
    IDirect3DDevice9* device = context->device;
    // GetRenderTargetData needs a system-memory surface of the same size and format. The staging
    // texture is made once and reused.
    if (!texture->m_bufferStaging &&
        FAILED(device->CreateTexture(texture->m_width, texture->m_height, 1, 0, Dx9TexD3dFormat(texture->m_format),
                                     D3DPOOL_SYSTEMMEM, &texture->m_bufferStaging, nullptr))) {
        texture->m_bufferStaging = nullptr;
        level->Release();
        return DDI_OUT_OF_VIDEO_MEMORY;
    }
    IDirect3DSurface9* staging = nullptr;
    if (FAILED(texture->m_bufferStaging->GetSurfaceLevel(0, &staging)) || !staging) {
        level->Release();
        return DDI_OUT_OF_VIDEO_MEMORY;
    }
    const HRESULT hr = device->GetRenderTargetData(level, staging);
    // The render target's own surface is no longer needed whatever the result, so it is released
    // before the result is examined.
    level->Release();
    u32 result = DDI_OK;
    if (hr == D3DERR_DRIVERINTERNALERROR)
        result = DDI_DRIVER_ERROR;
    else if (hr == D3DERR_DEVICELOST)
        result = DDI_DEVICE_LOST;
    else if (hr == D3DERR_NOTAVAILABLE)
        result = DDI_UNSUPPORTED;
    else
        DX9_CHECK(hr);
    if (result != DDI_OK) {
        staging->Release();
        // A driver error also asks for the device to be refreshed; a lost device is only reported
        // to the caller.
        if (result == DDI_DRIVER_ERROR)
            Dx9DeviceSetNeedRefresh(context);
        return result;
    }
    *surface = staging;
    return DDI_OK;
}

// Reports the size held in the record, without creating a texture. An unknown id gives 0 x 0 and
// false.
bool Dx9TexGetDims(Dx9Context* context, u32 textureId, u32* width, u32* height) {
    Dx9TexState* s = context->textures;
    if (!s || textureId >= s->texArray.Count() || !s->texArray[textureId]) {
        *width = *height = 0;
        return false;
    }
    *width = s->texArray[textureId]->m_width;
    *height = s->texArray[textureId]->m_height;
    return true;
}

// Rebuilds both format masks and the render-texture capabilities from scratch, because it runs
// again after a reset, when display mode and depth format may differ.
void Dx9TexDetectFormats(Dx9Context* context) {
    Dx9TexState* s = Dx9TexGetState(context);
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* depthBuffer = nullptr;
    D3DSURFACE_DESC depth{};
    // Only the depth format is wanted, for the match test below. Without a depth buffer the
    // description stays zeroed.
    device->GetDepthStencilSurface(&depthBuffer);
    if (depthBuffer) {
        depthBuffer->GetDesc(&depth);
        depthBuffer->Release();
    }
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    s->supported = 0;
    s->texSupportedRenderTargets = 0;
    context->info.devCaps &= ~(DX9_CAP_RT_TEXTURES | DX9_CAP_RT_TEXTURES_ALPHA);
    IDirect3D9* d3d = Dx9GetDirect3D();
    const u32 adapter = context->info.adapter;
    const D3DDEVTYPE type = (D3DDEVTYPE)context->info.devType;
    const u32 compat = context->info.compatFlags;
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        const D3DFORMAT d3dFormat = FORMATS[format].d3d;
        if (d3dFormat == D3DFMT_UNKNOWN)
            continue;
        // Skips the 24 and 32-bit formats for plain textures and render targets alike, so texture
        // creation moves on to the next format offered.
        if ((compat & COMPAT_16BIT_TEXTURES) &&
            (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        HRESULT hr = d3d->CheckDeviceFormat(adapter, type, mode.Format, 0, D3DRTYPE_TEXTURE, d3dFormat);
        // D3DERR_NOTAVAILABLE is the ordinary answer for a missing format; other failures are
        // worth a log line.
        if (hr == D3D_OK)
            s->supported |= 1u << format;
        else if (hr != D3DERR_NOTAVAILABLE)
            LogMsg(2, "Format check of %u answered 0x%08x.\n", (u32)d3dFormat, (u32)hr);
        if (compat & COMPAT_NO_RENDER_TEXTURES)
            continue;
        hr = d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, d3dFormat);
        // A format counts as a render target only if it can also be used with the current depth
        // buffer.
        if (hr == D3D_OK)
            hr = d3d->CheckDepthStencilMatch(adapter, type, mode.Format, d3dFormat, depth.Format);
        if (hr == D3D_OK) {
            s->texSupportedRenderTargets |= 1u << format;
            context->info.devCaps |= DX9_CAP_RT_TEXTURES;
            if (FORMATS[format].alpha)
                context->info.devCaps |= DX9_CAP_RT_TEXTURES_ALPHA;
        }
    }
}

// With destroy set, everything goes, the state included. Otherwise just the default-pool objects
// are released, which Direct3D 9 requires before a reset; managed textures survive it.
void Dx9TexReleaseAll(Dx9Context* context, bool destroy) {
    Dx9TexState* s = context->textures;
    if (!s)
        return;
    // Only the bookkeeping is cleared, without device calls. DxTextureDestroy then finds no
    // samplers to unbind.
    for (u32 i = s->samplerCount; i-- > 0;)
        s->samplers[i] = -1;
    s->samplerCount = 0;
    if (destroy) {
        // Ends because each destroyed texture leaves the list.
        while (CDxTexture* texture = s->list.Head())
            DxTextureDestroy(texture);
        delete s;
        context->textures = nullptr;
        return;
    }
    for (CDxTexture* texture = s->list.Head(); texture; texture = s->list.Next(texture))
        if (texture->m_pool == D3DPOOL_DEFAULT)
            ReleaseTextures(texture);
}

// Runs after a reset. Formats are detected first, since creation chooses by those masks; that call
// also ensures the state exists. Each record without a Direct3D texture is then made anew,
// including ones whose creation failed earlier.
void Dx9TexRecreateLost(Dx9Context* context) {
    Dx9TexDetectFormats(context);
    Dx9TexState* s = context->textures;
    // Collected beforehand because destroying and creating textures changes the list being walked.
    TArray<CDxTexture*> lost;
    for (CDxTexture* texture = s->list.Head(); texture; texture = s->list.Next(texture))
        if (!texture->m_texture)
            lost.Add(texture);
    // Render targets come first, then priority textures, then the rest.
    auto rank = [](const CDxTexture* t) {
        return (t->m_flags & DDI_TEXTURE_RENDER_TARGET) ? 0 : (t->m_flags & DX9_TEXFLAG_PRIORITY) ? 1 : 2;
    };
    std::stable_sort(lost.Ptr(), lost.Ptr() + lost.Count(), [&](const CDxTexture* a, const CDxTexture* b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // Within a rank the largest come first; equal sizes keep their list order because the sort
        // is stable.
        return a->m_bytes > b->m_bytes;
    });
    for (u32 i = 0; i < lost.Count(); ++i) {
        // Copied out first, as the record is deleted on the next line. Destroying it also empties
        // the slot that DxTextureCreate expects to be free.
        const u32 id = lost[i]->m_textureId;
        DxTextureDestroy(lost[i]);
        DxTextureCreate(context, id);
    }
}
