// Textures: two-dimensional and cube images in system memory that the back end mirrors by id.
// They come from bits, from image files (loaded in the background of the frame loop and shared
// by name) or are render targets without bits. Modifiable textures take blits, colour
// adjustments, level removal and unpacking, run at once or queued under a per-frame budget.
// Also here: the back end's texture callbacks, textures and materials of one solid colour, and
// the debug overlays that replace every drawn material by a flat one. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/ImgFmt.h"

DECLARE_HANDLE(HGrTextureCube);

class CIGrTexture;
class GrDebug;

// Texture flags.
enum : u32 {
    GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1,
    GR_TEXTURE_BLIT_SOURCE = 0x2,
    GR_TEXTURE_CURSOR = 0x4,
    GR_TEXTURE_EXTRA_DETAIL = 0x8,
    GR_TEXTURE_FULL_DETAIL = 0x10,
    GR_TEXTURE_NO_MIP_LEVELS = 0x20,
    GR_TEXTURE_ENABLE_MODIFICATION = 0x40,
    GR_TEXTURE_AVOID_DXT1 = 0x80,
    GR_TEXTURE_FORCE_MIP_LEVELS = 0x100,
    GR_TEXTURE_HIGH_PRIORITY = 0x200,
    DDI_TEXTURE_RENDER_TARGET = 0x10000,
    DDI_TEXTURE_TRANSFER_DEVICE = 0x20000,
};

constexpr u32 DDI_TEXTURE_2D = 0;

// The whole-source rectangle of a blit.
constexpr u32 GR_TEXTURE_WHOLE = 0xFFFFFFFF;

// Creation.
HGrTexture GrTextureCreate(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 flags);
CIGrTexture* IGrTextureCreate(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 flags);
HGrTexture GrTextureCreateEmpty(u32 format, const Coord2u& dims, u32 levels, u32 flags);
HGrTexture GrTextureCreateRenderTarget(const Coord2u& dims, u32 alpha);
HGrTexture GrTextureCreateRenderTargetEx(const Coord2u& dims, u32 format, bool highPriority);
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, u32 flags);
HGrTexture GrTextureDuplicate(HGrTexture texture);
HGrTexture GrTextureCreateSolidColor(u32 color);
HGrTexture GrTextureCreateSolidColorEx(u32 color, u32 flags);

void GrTextureResizeRenderTarget(HGrTexture texture, const Coord2u& dims, u32 format);
u32 GrTextureSampleAlpha(HGrTexture texture, const float uv[2], u32 level);
bool GrTextureSave(HGrTexture texture, const char16_t* fileName);

// Modification (textures made with GR_TEXTURE_ENABLE_MODIFICATION).
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float luminanceScale);
void GrTextureBltRect(HGrTexture dest, const Coord2u& destPos, HGrTexture source, const Rect2u& sourceRect,
                      u32 sourceLevel, u32 bltFlags);
void GrTextureBlt(HGrTexture dest, const Coord2u& destPos, HGrTexture source, u32 bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, bool report);
void GrTextureUnpack(HGrTexture texture, bool lowHalf);
// Limited: 60 units of work per frame; otherwise no limit.
void GrTextureSetModificationBudget(bool limited);

// Cube textures: faces is a cube image block (six level tables).
HGrTextureCube GrTextureCubeCreate(u8* const* const* faces, u32 format, const Coord2u& dims, u32 levels, u32 flags);
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, u32 flags);
HGrTextureCube GrTextureCubeCreateSolidColor(u32 color, u32 flags);

// Materials of one solid colour.
HGrMaterial GrMaterialCreateSolidColor(u32 color);
HGrMaterial GrMaterialCreateSolidColorEx(u32 color, u32 materialFlags, u32 textureFlags);

// The solid-colour block: GR_FORMAT_DXT1 or GR_FORMAT_DXT5, 8 or 16 bytes of block.
u32 GrTextureEncodeSolidColor(u32 color, u8 block[16]);

// Internal accessors on handle objects (a handle resolves with GrTextureObject).
CIGrTexture* GrTextureObject(const void* texture);
// The handle object behind an object that a 'grtx' handle resolved to.
CIGrTexture* IGrTextureFromObject(CHandleObject* object);
u32 IGrTextureGetId(const CIGrTexture* texture);
u32 IGrTextureGetType(const CIGrTexture* texture);
bool IGrTextureIsIdle(const CIGrTexture* texture);
void IGrTextureFinish(CIGrTexture* texture);
void IGrTextureSetReleaseCallback(CIGrTexture* texture, void (*callback)(CIGrTexture*, void*), void* data);
u32 IGrTextureGetCopyCount();
void IGrTextureMakeUnique(CIGrTexture* texture);
void IGrTextureAddRef(CIGrTexture* texture);
void IGrTextureRelease(CIGrTexture* texture);

// Frame housekeeping, called by the device.
void GrTextureResetFrameBudget();
void GrTextureFrameUpdate();
void GrTextureCubeFrameUpdate();
void GrTextureFlushUpdates();
u32 GrTextureGetDataId(const void* texture);

// Back-end callbacks (slots 30 to 37 of the callback table).
void DdiTextureReleaseBits(u32 textureId);
void DdiTextureBlt(u32 textureId, u8* destBits, u32 destFormat, u32 destPitch, u32 level);
void DdiTextureBltRect(u32 textureId, u8* const* destBits, u32 destFormat, const Coord2u* destPos,
                       const Coord2u* destDims, const size_t* destPitches, const Rect2u* sourceRect, u32 levels);
void DdiTextureCubeBlt(u32 textureId, u32 face, u8* destBits, u32 destFormat, u32 destPitch, u32 level);
void DdiTextureGetInfo(u32 textureId, Coord2u* dims, u32* levels, u32* flags);
bool DdiTextureGetFormat(u32 textureId, u32 attempt, u32* format, u32* bitsPerPixel);
u32 DdiTextureGetType(u32 textureId);
bool DdiTextureIsValid(u32 textureId);
// The substitute format of an attempt (attempt 0: the format itself); GR_FORMATS past the end.
u32 GrTextureSubstituteFormat(u32 format, u32 attempt);

// Image decoding, taken at start-up from the image front end (Kx/Main/MainWireEngine.cpp). A member
// left null decodes nothing: every file counts as of an unrecognised format.
struct GrTextureImageProcs {
    bool (*readData)(u32 bytes, const void* data, u8*** bits, u32** palette, u32* format, Coord2u* dims,
                     u32* levels);
    bool (*readCubeData)(u32 bytes, const void* data, u8**** cubeBits, u32* format, Coord2u* dims, u32* levels);
    bool (*writeFile)(const char16_t* fileName, const u8* const* bits, const u32* palette, u32 format,
                      const Coord2u& dims, u32 levels);
};
void GrTextureSetImageProcs(const GrTextureImageProcs* procs);

// Debug overlays.
enum : u32 {
    GR_DEBUG_NONE = 0,
    GR_DEBUG_PERFORMANCE = 1,
};
// The draw description that an overlay replaces: data id, two shader words, flags.
struct GrDebugDrawInfo {
    u32 word[4];
};
// The object of a mode (null for modes 0, 1 and above 5), with a reference; sends command 14
// to queue 1 of the device (the current one for null).
GrDebug* GrDebugCreate(u32 mode, HGrDevice device = nullptr);
void GrDebugRelease(GrDebug* debug);
void GrDebugGetOverride(GrDebug* debug, GrDebugDrawInfo* info);
// The material of a slot (tests and the draw).
CGrMaterial* GrDebugGetMaterial(GrDebug* debug, u32 slot);
u32 GrDebugSlotCount(const GrDebug* debug);
// On an active overlay: bit 0 of the clear flags set and 0x80 stored.
void GrDebugMarkClear(GrDebug* debug, u32* clearFlags, u32* out);

// Live counts (tests and leaks).
u32 GrTextureLiveCount();
u32 GrTextureCubeLiveCount();
