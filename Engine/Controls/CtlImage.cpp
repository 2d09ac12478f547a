/*
 * Draws pictures in two kinds of control: one shows an entry of a frame image list, the other a
 * material fitted to its frame. Messages reach a CtlInstance subclass, which hands them to a plain
 * function working on the control's state struct. Setting a picture stores a new reference and
 * invalidates the frame; the drawing itself waits for a painted message. While painting, the
 * material control also records where the whole picture lies, and its two point-mapping messages
 * read that record, so their answers belong to the last paint that set it.
 */
#include "Engine/Controls/CtlImage.h"

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 IMAGE_LAYER_BIT = 1u << CTL_IMAGE_LAYER;
constexpr u32 ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
// The transform that a model's texture transforms are taken from.
constexpr u32 TEXTURE_BUILD_TRANSFORM = GR_TRANSFORM_TEXTURE0;

// Gives the holder a reference of its own, to be closed apart from the caller's; a null handle
// stays null.
template <class H>
H Duplicate(H handle) {
    return handle ? reinterpret_cast<H>(HandleDuplicate(handle)) : nullptr;
}

// The notifications both controls raise as the mouse messages arrive.
void NotifyMouse(const FrameMsgHeader& hdr, uintptr_t wparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_FOCUS:
        FrameNotifyParent(hdr.frameId, CTL_IMAGE_NOTIFY_MOUSE_FOCUS, wparam, 0);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotifyParent(hdr.frameId, CTL_IMAGE_NOTIFY_MOUSE_DOWN, wparam, 0);
        break;
    case FRAME_MSG_DRAG_END:
        FrameNotifyParent(hdr.frameId, CTL_IMAGE_NOTIFY_DRAG_END, wparam, 0);
        break;
    default:
        break;
    }
}

// ---- Image-list control ----------------------------------------------------------------------

struct ImageList {
    FrameId frameId;
    // An owned reference, or null; ReplaceList and OnDestroy close it.
    HFrameImageList list;
    u32 index;
};

// An index of 0xFFFFFFFF means no image even while a list is held, so both are tested before
// drawing or measuring.
bool HasImage(const ImageList* obj) {
    return obj->list && obj->index != 0xFFFFFFFFu;
}

void ReplaceList(ImageList* obj, const CtlImageListImage& image) {
    ASSERTMSG(image.imageList, "image.imageList");
    HFrameImageList old = obj->list;
    // The new reference is taken before the old one is closed. If the same list is set again and
    // this control holds its last reference, closing first would destroy it.
    obj->list = Duplicate(image.imageList);
    obj->index = image.imageIndex;
    HandleCloseSafe(old);
    FrameInvalidateLayers(obj->frameId, IMAGE_LAYER_BIT);
}

void ImageListMessage(const FrameMsgHeader& hdr, ImageList* obj, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED: {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (HasImage(obj) && (paint->layerMask & IMAGE_LAYER_BIT))
            FrameAddImage(hdr.frameId, FrameRect{0, 0, paint->width, paint->height}, obj->list, obj->index,
                          CTL_IMAGE_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        auto* measure = reinterpret_cast<FrameMsgMeasure*>(wparam);
        FrameVec2 dims{0, 0};
        // Without an image the dimensions stay 0 by 0, and that is the answer.
        if (HasImage(obj))
            FrameImageListGetImageDims(obj->list, &dims);
        measure->answer[0] = dims.x;
        measure->answer[1] = dims.y;
        break;
    }
    case FRAME_MSG_MOUSE_FOCUS:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_DRAG_END:
        NotifyMouse(hdr, wparam);
        break;
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        auto* out = reinterpret_cast<CtlImageListImage*>(lparam);
        ASSERTMSG(out, "image");
        // The receiver gets its own reference and must close it. Whatever the record held before
        // is overwritten, not closed.
        out->imageList = Duplicate(obj->list);
        out->imageIndex = obj->index;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_INDEX: {
        auto* out = reinterpret_cast<u32*>(lparam);
        ASSERTMSG(out, "imageIndex");
        *out = obj->index;
        break;
    }
    case CTL_IMAGELIST_MSG_SET_INDEX:
        // An index means nothing without a list, so a list must be set first. Passing 0xFFFFFFFF
        // here hides the image but keeps the list.
        ASSERTMSG(obj->list, "m_imageList");
        obj->index = (u32)wparam;
        FrameInvalidateLayers(hdr.frameId, IMAGE_LAYER_BIT);
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        ASSERTMSG(wparam, "image");
        ReplaceList(obj, *reinterpret_cast<const CtlImageListImage*>(wparam));
        break;
    default:
        break;
    }
}

// ---- Material image control ----------------------------------------------------------------

struct Img {
    FrameVec2 imageSize{0, 0};
    // Frame coordinates, written by Paint. For the cover styles it can reach beyond the frame;
    // before the first paint it is empty, so mapping a frame point gives 0, 0.
    FrameRect content{0, 0, 0, 0};  // where the whole picture lies after the fit
    HGrMaterial material = nullptr;
    FrameVec2 texPos{0, 0};
    FrameVec2 texSize{0, 0};
    // Applied by Paint to each model it creates, since a new paint makes a new model.
    TArray<CtlImgTransform> transforms{4};
};

// A picture with no area (or a side that is not a number) has no aspect: it draws nothing and
// measures 0 by 0.
bool HasArea(FrameVec2 size) {
    // The finite test is needed for infinity, which would pass the comparisons with 0 and spoil
    // the aspect divisions.
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0;
}

// Takes the new reference before dropping the old, as ReplaceList does. A null material clears the
// picture without the log line. Size is invalidated as well as content, because Measure answers
// from imageSize.
void StoreImage(FrameId frameId, Img* obj, const FrameImageRecord& record) {
    HGrMaterial old = obj->material;
    obj->material = Duplicate(record.material);
    HandleCloseSafe(old);
    obj->texPos = record.texPos;
    obj->texSize = record.texSize;
    obj->imageSize = record.imageSize;
    if (!HasArea(record.imageSize) && record.material)
        LOG_AT(2, "Image control: a picture of %g x %g is not drawn", (double)record.imageSize.x,
               (double)record.imageSize.y);
    FrameInvalidateContent(frameId);
    FrameInvalidateSize(frameId);
}

// Fits the picture to the frame by style, records the fit in content, then adds the material and
// its texture transforms. COVER_ORIGIN wins over COVER, and both win over CONTAIN; with no style
// the picture is stretched over the frame.
void Paint(const FrameMsgHeader& hdr, Img* obj, const FramePaintedMsg& paint) {
    if (!obj->material || !(paint.layerMask & IMAGE_LAYER_BIT))
        return;
    const u32 styles = FrameTestStyles(hdr.frameId, CTL_IMG_STYLE_COVER | CTL_IMG_STYLE_COVER_ORIGIN |
                                                         CTL_IMG_STYLE_CONTAIN);
    FrameInvalidateSize(hdr.frameId);
    const float w = paint.width, h = paint.height;
    FrameRect drawn{0, 0, w, h};
    FrameVec2 texPos = obj->texPos, texSize = obj->texSize;
    if (styles) {
        // Keeps zero and non-finite sides out of the divisions below.
        if (!HasArea(obj->imageSize) || !HasArea(FrameVec2{w, h}))
            return;
        const float r = w / h, a = obj->imageSize.x / obj->imageSize.y;
        if (!(styles & (CTL_IMG_STYLE_COVER | CTL_IMG_STYLE_COVER_ORIGIN))) {
            // Contain shrinks the drawn rectangle on one axis. A 100 by 100 picture in a 200 by
            // 100 frame has r = 2 and a = 1, so sx = 0.5, sy = 1 and the picture covers x from 50
            // to 150.
            const float sx = r <= a ? 1 : a / r, sy = r <= a ? r / a : 1;
            const float x0 = (1 - sx) * w / 2, y0 = (1 - sy) * h / 2;
            drawn = FrameRect{x0, y0, x0 + w * sx, y0 + h * sy};
            obj->content = drawn;
        } else {
            // Cover keeps the full frame and cuts the texture instead. With the same 100 by 100
            // picture and 200 by 100 frame, ty = 0.5: half the texture height is used, and the
            // whole picture would be 200 by 200.
            const float tx = r <= a ? r / a : 1, ty = r <= a ? 1 : a / r;
            const float cw = w / tx, ch = h / ty;
            if (styles & CTL_IMG_STYLE_COVER_ORIGIN) {
                obj->content = FrameRect{0, 0, cw, ch};
            } else {
                // The shift uses the uncut texSize, so it must come before the scaling below. In
                // the example it skips a quarter of the texture height, and content runs from y =
                // -50 to 150.
                texPos.x += texSize.x * (1 - tx) / 2;
                texPos.y += texSize.y * (1 - ty) / 2;
                const float x0 = -(cw - w) / 2, y0 = -(ch - h) / 2;
                obj->content = FrameRect{x0, y0, x0 + cw, y0 + ch};
            }
            texSize.x *= tx;
            texSize.y *= ty;
        }
    } else {
        // Recorded before the area test, so points can still be mapped when nothing is drawn.
        obj->content = drawn;
        if (!HasArea(obj->imageSize))
            return;
    }
    HGrModel model = nullptr;
    FrameAddMaterial(hdr.frameId, drawn, obj->material, texPos, texSize, CTL_IMAGE_LAYER, &model);
    if (!model)
        return;
    for (const CtlImgTransform& t : obj->transforms) {
        // Reloading the identity keeps one entry's matrix from being multiplied into the next.
        GrTransformLoadIdentity(TEXTURE_BUILD_TRANSFORM);
        GrTransformMultiply(TEXTURE_BUILD_TRANSFORM, t.rows);
        GrModelSetTextureTransform(model, t.index);
    }
    HandleClose(model);
}

// Shrinks the picture to the limits with its aspect kept, and never enlarges it. For 400 by 200
// within 100 by 40, the width step gives 100 by 50 and the height step 80 by 40. The second step
// only reduces the width, so the first limit still holds.
void Measure(const Img* obj, FrameMsgMeasure* measure) {
    FrameVec2 size = HasArea(obj->imageSize) ? obj->imageSize : FrameVec2{0, 0};
    if (size.x > 0 && measure->maxWidth < size.x) {
        size.y *= measure->maxWidth / size.x;
        size.x = measure->maxWidth;
    }
    if (size.y > 0 && measure->maxHeight < size.y) {
        size.x *= measure->maxHeight / size.y;
        size.y = measure->maxHeight;
    }
    measure->answer[0] = size.x;
    measure->answer[1] = size.y;
}

void ImgMessage(const FrameMsgHeader& hdr, Img* obj, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED:
        Paint(hdr, obj, *reinterpret_cast<const FramePaintedMsg*>(wparam));
        break;
    case FRAME_MSG_MEASURE:
        Measure(obj, reinterpret_cast<FrameMsgMeasure*>(wparam));
        break;
    case FRAME_MSG_MOUSE_FOCUS:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_DRAG_END:
        NotifyMouse(hdr, wparam);
        break;
    case CTL_IMG_MSG_IMAGE_TO_FRAME: {
        const FrameRect& c = obj->content;
        ASSERTMSG(FrameRectIsValid(c), "MathRectIsValid(rect)");
        const auto* uv = reinterpret_cast<const FrameVec2*>(wparam);
        auto* out = reinterpret_cast<FrameVec2*>(lparam);
        out->x = c.x0 + uv->x * (c.x1 - c.x0);
        // v runs against y: v = 1 lands on y0. With content from 50, 0 to 150, 100, the point 0.5,
        // 0.25 maps to 100, 75.
        out->y = c.y0 + (1 - uv->y) * (c.y1 - c.y0);
        break;
    }
    case CTL_IMG_MSG_FRAME_TO_IMAGE: {
        const FrameRect& c = obj->content;
        const auto* p = reinterpret_cast<const FrameVec2*>(wparam);
        auto* out = reinterpret_cast<FrameVec2*>(lparam);
        const float w = c.x1 - c.x0, h = c.y1 - c.y0;
        // An empty content rectangle would divide by zero, so the answer is 0, 0.
        if (w == 0 || h == 0) {
            *out = FrameVec2{0, 0};
            break;
        }
        // The inverse of the mapping above. Results are not clamped: a point outside the picture
        // gives values below 0 or above 1.
        out->x = (p->x - c.x0) / w;
        out->y = 1 - (p->y - c.y0) / h;
        break;
    }
    case CTL_IMG_MSG_SET_IMAGE:
        ASSERTMSG(wparam, "prop");
        StoreImage(hdr.frameId, obj, *reinterpret_cast<const FrameImageRecord*>(wparam));
        break;
    case CTL_IMG_MSG_SET_TEXTURE_TRANSFORMS: {
        const auto* set = reinterpret_cast<const CtlImgTransforms*>(wparam);
        ASSERTMSG(set && (set->entries || !set->count), "transforms");
        // A count of 0, with or without entries, removes the transforms. They don't affect the
        // measured size, so only content is invalidated.
        obj->transforms.Set(set->entries, set->count);
        FrameInvalidateContent(hdr.frameId);
        break;
    }
    default:
        break;
    }
}

// The image-list control's object, bound to its frame by the template; every message goes on.
class CtlImageList final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameSetMouseFlags(m_frameId, 0, ALL_MOUSE_FLAGS);
        // The frame id must be in place before ReplaceList, which invalidates through it.
        m_obj = ImageList{m_frameId, nullptr, 0xFFFFFFFFu};
        if (createParam)
            ReplaceList(&m_obj, *reinterpret_cast<const CtlImageListImage*>(createParam));
    }
    void OnDestroy() { HandleCloseSafe(m_obj.list); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        ImageListMessage(hdr, &m_obj, wparam, lparam);
        // Passing on loses no answer, since answers are written into the message's own record.
        return CTL_PASS;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        ImageListMessage(hdr, &m_obj, wparam, lparam);
        return CTL_PASS;
    }

private:
    ImageList m_obj{0, nullptr, 0xFFFFFFFFu};
};

// The material image control's object; it passes no message on.
class CtlImg final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameSetMouseFlags(m_frameId, 0, ALL_MOUSE_FLAGS);
        if (createParam)
            StoreImage(m_frameId, &m_obj, *reinterpret_cast<const FrameImageRecord*>(createParam));
    }
    void OnDestroy() { HandleCloseSafe(m_obj.material); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        ImgMessage(hdr, &m_obj, wparam, lparam);
        return 0;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        ImgMessage(hdr, &m_obj, wparam, lparam);
        return 0;
    }

private:
    Img m_obj;
};

}  // namespace

i32 CtlImageListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlImageList>(hdr, wparam, lparam);
}

void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, u32* imageIndex) {
    // These values are what the caller gets if no handler fills the record.
    CtlImageListImage image{nullptr, 0xFFFFFFFFu};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, 0, reinterpret_cast<uintptr_t>(&image));
    *imageList = image.imageList;
    *imageIndex = image.imageIndex;
}

// The record lives on the stack for the length of the send. The control takes its own reference,
// so the caller still owns imageList, which must not be null.
void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, u32 imageIndex) {
    CtlImageListImage image{imageList, imageIndex};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, reinterpret_cast<uintptr_t>(&image), 0);
}

i32 CtlImgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlImg>(hdr, wparam, lparam);
}

// The control keeps its own reference to the material; the caller's stays with the caller. A null
// material clears the picture.
void CtlImgSetImage(FrameId frameId, HGrMaterial material, FrameVec2 texPos, FrameVec2 texSize, FrameVec2 imageSize) {
    FrameImageRecord record{material, texPos, texSize, imageSize};
    FrameSendMessage(frameId, CTL_IMG_MSG_SET_IMAGE, reinterpret_cast<uintptr_t>(&record), 0);
}
