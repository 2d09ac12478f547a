// What frames draw with: flat frame models (quads, art, nine-part art panels, dashed outlines)
// and the art cache behind them, and image lists (equally sized images packed into page
// textures). Every frame model has the vertex format position plus one texture-coordinate set,
// the tag 'frme' and sort group 6. Rectangles are frame-local UI units, y up.
//
// Event thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

constexpr u32 FRAME_MODEL_TAG = HandleKey("frme");
constexpr u32 FRAME_MODEL_SORT_GROUP = 6;
constexpr u32 FRAME_MODEL_FVF = 0x101;  // position, one texture-coordinate set

// ---- Frame models and the art cache ------------------------------------------------------

// A material of the cached art texture (loaded once per name, case ignored) with the caller's
// texture operation; the caller owns it.
HGrMaterial FrameArtGetMaterial(const char16_t* artFilename, u32 textureOp, u32 opArg);
// A quad over rect with the texture rectangle texPos .. texEnd; the first image row at y1.
HGrModel FrameBuildQuad(const FrameRect& rect, FrameVec2 texPos, FrameVec2 texEnd, HGrMaterial material);
// A quad of the part {artPos, artSize} (texels) of an art file of artDims texels.
HGrModel FrameBuildArtQuad(const FrameRect& rect, const char16_t* artFilename, Coord2u artDims, Coord2u artPos,
                           Coord2u artSize, u32 textureOp, u32 opArg);
// Nine parts: borders in UI units for the x0, y0, x1 and y1 edges; the middle stretches.
HGrModel FrameBuildSliced(const FrameRect& rect, const float borders[4], const char16_t* artFilename,
                          Coord2u artDims, u32 textureOp, u32 opArg);
// The rectangle's four edges as lines; bit i of dashMask lights texel i of each 32-unit dash.
HGrModel FrameBuildOutline(const FrameRect& rect, u32 color, u32 dashMask);
// Forgets every cached art texture (materials and models keep their own references).
void FrameFlushArtCache();
u32 FrameArtCacheCount();

// ---- Image lists ----------------------------------------------------------------------------

DECLARE_HANDLE(HFrameImageList);
constexpr u32 FRAME_IMAGE_LIST_LAYERS = 2;
// The largest side of an image in a blank list.
constexpr u32 FRAME_IMAGE_LIST_MAX_DIM = 512;

HFrameImageList FrameImageListCreate(u32 format, u32 textureOp, u32 opArg, Coord2u imgDims, Coord2u artDims,
                                     const char16_t* artFilename, u32 imageCount);
HFrameImageList FrameImageListCreateBlank(u32 format, u32 textureOp, u32 opArg, Coord2u imgDims);
void FrameImageListAddLayer(HFrameImageList list, u32 format, u32 textureOp, u32 opArg);
void FrameImageListSetMaterialParams(HFrameImageList list, u32 materialFlags, u32 sortOrder);
u32 FrameImageListAllocImage(HFrameImageList list);
void FrameImageListFreeImage(HFrameImageList list, u32 index);
// The page material (a new handle the caller closes) and the image's texture rectangle.
HGrMaterial FrameImageListGetImage(HFrameImageList list, u32 index, FrameVec2* texDims, FrameVec2* texPos);
HGrTexture FrameImageListCreateTexture(HFrameImageList list, u32 index, FrameVec2* texDims, FrameVec2* texPos);
void FrameImageListGetImageDims(HFrameImageList list, FrameVec2* dims);
// flags: bit 0 blends, bit 1 writes layer 1.
void FrameImageListCopyImage(HFrameImageList dstList, u32 dstIndex, HFrameImageList srcList, u32 srcIndex,
                             u32 flags);
void FrameImageListBltImage(HFrameImageList list, u32 index, Coord2u offset, HGrTexture source,
                            const Rect2u& sourceRect, u32 mode, u32 flags);
void FrameImageListSetImage(HFrameImageList list, u32 index, HGrTexture source, Coord2u sourcePos, u32 mode,
                            u32 flags);
// Where an image lies: its page and its texel position there.
void FrameImageListPlace(HFrameImageList list, u32 index, u32* page, Coord2u* pos);
Coord2u FrameImageListGetPageDims(HFrameImageList list);
