// Image controls: one image of a frame image list, or a material with aspect-keeping fits and
// texture transforms. Both draw into content layer 5, take no mouse input of their own (their
// mouse flags are cleared) and report hover, presses and drag ends to their parent.
// Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_IMAGE_NOTIFY_MOUSE_FOCUS = FRAME_NOTIFY_EX,  // data: the hover word
    CTL_IMAGE_NOTIFY_MOUSE_DOWN = 7,                 // data: the FrameMouseMsg
    CTL_IMAGE_NOTIFY_DRAG_END = 8,                   // data: the FrameDragMsg
};

constexpr u32 CTL_IMAGE_LAYER = 5;

// ---- Image-list control ----------------------------------------------------------------------

enum : u32 {
    CTL_IMAGELIST_MSG_GET_IMAGE = FRAME_MSG_EX,  // lparam: CtlImageListImage* (a new reference)
    CTL_IMAGELIST_MSG_GET_INDEX = 71,            // lparam: u32* index
    CTL_IMAGELIST_MSG_SET_INDEX = 72,            // wparam: index
    CTL_IMAGELIST_MSG_SET_IMAGE = 73,            // wparam: const CtlImageListImage*
};

// Also the create record (or null: nothing shown).
struct CtlImageListImage {
    HFrameImageList imageList;
    u32 imageIndex;  // -1: none
};

i32 CtlImageListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The list comes as a new reference (null when none) the caller closes.
void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, u32* imageIndex);
void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, u32 imageIndex);

// ---- Material image control ----------------------------------------------------------------

enum : u32 {
    CTL_IMG_STYLE_COVER = 0x2000,         // fills the frame; the texture is cut, centred
    CTL_IMG_STYLE_COVER_ORIGIN = 0x4000,  // fills the frame; the texture is cut from its origin
    CTL_IMG_STYLE_CONTAIN = 0x8000,       // the whole picture, centred in the frame
};

enum : u32 {
    CTL_IMG_MSG_IMAGE_TO_FRAME = FRAME_MSG_EX,  // wparam: const FrameVec2* {u, v}; lparam: FrameVec2* out
    CTL_IMG_MSG_FRAME_TO_IMAGE = 71,            // wparam: const FrameVec2* {x, y}; lparam: FrameVec2* out
    CTL_IMG_MSG_SET_IMAGE = 72,                 // wparam: const FrameImageRecord*
    CTL_IMG_MSG_SET_TEXTURE_TRANSFORMS = 73,    // wparam: const CtlImgTransforms*
};

struct CtlImgTransform {
    u32 index;  // the model's texture transform
    float rows[3][4];
};

struct CtlImgTransforms {
    u32 count;
    const CtlImgTransform* entries;
};

// Create record: null or a FrameImageRecord. Answers travel in the message records; the
// procedure's result is 0, and it passes nothing on.
i32 CtlImgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlImgSetImage(FrameId frameId, HGrMaterial material, FrameVec2 texPos, FrameVec2 texSize, FrameVec2 imageSize);
