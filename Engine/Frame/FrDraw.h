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

// The create record of a material image frame (the image control's, which the gamepad
// indicator uses): the material, the texture rectangle shown and the picture's natural size.
struct FrameImageRecord {
    HGrMaterial material;
    FrameVec2 texPos;
    FrameVec2 texSize;
    FrameVec2 imageSize;
};

// ---- Content layers --------------------------------------------------------------------------
// Ten layers per frame, drawn in order: 0 to 3 and 9 in the frame viewport (0 the background,
// the shade quad before it), 4 to 8 in the client viewport (6 the text, 7 the caret). Models
// may be added only to a layer being rebuilt (inside FRAME_MSG_PAINT or FRAME_MSG_PAINTED).
// An out model given receives a handle of its own; null leaves the only one to the layer.

enum : u32 {
    FRAME_LAYER_BACKGROUND = 0,
    FRAME_LAYER_TEXT = 6,
    FRAME_LAYER_CARET = 7,
    FRAME_LAYER_TOP = 9,
};

// wparam of FRAME_MSG_PAINT.
struct FramePaintMsg {
    u32 kind;
    u32 flags;
    FrameRect rect;
    u32 value;  // FramePaintProc: the layer
    HGrModel* data;  // FramePaintProc: receives the model when not null
};

// wparam of FRAME_MSG_PAINTED.
struct FramePaintedMsg {
    u32 layerMask;  // the layers that may be filled now
    float width, height;
    FrameRect rect;    // 0, 0, width, height
    FrameRect client;  // frame-local
    u32 clickedElement;
    u32 trackedElement;
};

// Fade flags.
enum : u32 {
    FRAME_FADE_DESTROY = 0x1,  // destroy the frame one pass after the fade ends
    FRAME_FADE_FOCUS = 0x2,    // give it the keyboard focus when the fade ends
    FRAME_FADE_FROM_SOURCE = 0x4,
};

struct FrameOutlineParams {
    FrameId frameId;
    FrameRect rect;
    u32 color;
    u32 dashMask;
    u32 layer;
    HGrModel* model;
};

struct TextLayoutResult;

void FrameAddImage(FrameId frameId, const FrameRect& rect, HFrameImageList imageList, u32 imageIndex, u32 layer,
                   HGrModel* model);
void FrameAddMaterial(FrameId frameId, const FrameRect& rect, HGrMaterial material, FrameVec2 texPos,
                      FrameVec2 texSize, u32 layer, HGrModel* model);
void FrameAddArt(FrameId frameId, const FrameRect& rect, const char16_t* artFilename, Coord2u artDims,
                 Coord2u artPos, Coord2u artSize, u32 textureOp, u32 opArg, u32 layer, HGrModel* model);
// borders: x0, y0, x1, y1 edges in UI units.
void FrameAddArtSliced(FrameId frameId, const FrameRect& rect, const float borders[4], const char16_t* artFilename,
                       Coord2u artDims, u32 textureOp, u32 opArg, u32 layer, HGrModel* model);
void FrameAddArtSlicedThirds(FrameId frameId, const FrameRect& rect, const char16_t* artFilename, Coord2u artDims,
                             u32 textureOp, u32 opArg, u32 layer, HGrModel* model);
void FrameAddOutline(const FrameOutlineParams& params);
void FrameAddModels(FrameId frameId, u32 modelCount, const HGrModel* models, u32 layer);
void FrameAddText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                  u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models,
                  u32 layer);
void FramePaintRect(FrameId frameId, u32 kind, u32 flags, const FrameRect& rect, u32 value, HGrModel* data);
void FrameInvalidateContent(FrameId frameId);
void FrameInvalidateLayers(FrameId frameId, u32 layerFlags);
void FrameSetOpacity(FrameId frameId, float opacity);
float FrameGetOpacity(FrameId frameId);
void FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, u32 flags);
// The default paint class: FRAME_MSG_PAINT fills the rectangle with the colour of the layer
// given as the record's value.
i32 FramePaintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The colours FramePaintProc fills each layer with.
void FramePaintSetLayerColor(u32 layer, u32 color);

// The models of a frame's layer (tests and diagnostics).
u32 FrameGetLayerModels(FrameId frameId, u32 layer, const HGrModel** models);

// ---- Viewports ------------------------------------------------------------------------------
// Each pushes the projection and view stacks (restore them with FrameViewportPop): the frame
// viewport shows the parent's visible area, the client viewport the frame's own; both place the
// frame's pixel-snapped origin at 0, 0.
void FrameSetFrameViewport(FrameId frameId);
void FrameSetClientViewport(FrameId frameId);
void FrameViewportPop();
void FrameSetPerspective(FrameId frameId, float fov, float zFar, u32 flags);

// ---- Render cache ------------------------------------------------------------------------------
// Frames in drawing order (the frame order is rebuilt first when it is invalid).
FrameId FrameCacheFrameAt(u32 index, u32* count);
u32 FrameGetDrawOrder(FrameId frameId);
// Draw-list rebuilds so far (tests and diagnostics).
u32 FrameCacheDrawListBuilds();
// The draw list as it stands (built first when invalid), command by command: type 0 a batch
// of count models, 1 a model-render call, 2 and 3 the client and frame viewport of the frame.
using FrameDrawListVisitor = void (*)(void* context, u32 type, FrameId frameId, u32 count, const HGrModel* models);
void FrameCacheVisitDrawList(FrameDrawListVisitor visit, void* context);
