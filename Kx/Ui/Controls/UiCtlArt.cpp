/*
 * Turns the controls' art numbers into draw calls. The helpers that draw a file look up its path
 * and its size in the header's table and hand both to the frame's drawing functions, so a file
 * without a table row would be drawn with size 0 x 0. Nothing is kept between calls.
 */
#include "Kx/Ui/Controls/UiCtlArt.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// Inverted rectangles count as empty too, as when margins exceed the frame's size.
bool Empty(const FrameRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

}  // namespace

void UiCtlArtAdd(FrameId frame, const FrameRect& rect, u32 fileId, u32 layer, HGrModel* model, u32 op, u32 opArg) {
    if (Empty(rect))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    const UiCtlArtFile art = UiCtlArtOf(fileId);
    FrameAddArtSlicedThirds(frame, rect, path, {art.width, art.height}, op, opArg, layer, model);
}

// A frame at (100, 50) to (300, 90) gives {0, 0, 200, 40}.
FrameRect UiCtlArtFrameRect(FrameId frame) {
    const FrameRect r = FrameGetRect(frame);
    return {0, 0, r.x1 - r.x0, r.y1 - r.y0};
}

void UiCtlArtAddImage(FrameId frame, const FrameRect& rect, u32 fileId, u32 layer, u32 op, HGrModel* model) {
    if (Empty(rect))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    const UiCtlArtFile art = UiCtlArtOf(fileId);
    // The source runs from {0, 0} to the full size, so the whole picture is stretched over the
    // rectangle.
    FrameAddArt(frame, rect, path, {art.width, art.height}, {0, 0}, {art.width, art.height}, op, UI_CTL_ART_OP_ARG,
                layer, model);
}

void UiCtlArtAddText(FrameId frame, const FrameTextMessage& text, bool dim) {
    FrameAddText(frame, text.text, text.length, text.rect, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT, text.fontFlags,
                 dim ? UI_CTL_ART_TEXT_DIM : UI_CTL_ART_TEXT, text.result, text.models, UI_CTL_ART_TEXT_LAYER);
}

void UiCtlArtAddSolid(FrameId frame, const FrameRect& rect, u32 color, u32 layer) {
    if (Empty(rect))
        return;
    // If no material can be made, nothing is drawn; otherwise the local handle is closed once the
    // frame has been given it.
    if (HGrMaterial material = GrMaterialCreateSolidColor(color)) {
        FrameAddMaterial(frame, rect, material, {0, 0}, {1, 1}, layer, nullptr);
        HandleClose(material);
    }
}

void UiCtlArtSetBorder(uintptr_t lparam, const float* values) {
    float* border = reinterpret_cast<float*>(lparam);
    for (u32 i = 0; i < 4; ++i)
        border[i] = values ? values[i] : 0;
}

// The caller owns the list: the control classes make it when they register and close it when they
// unregister.
HFrameImageList UiCtlArtImageList(u32 fileId, Coord2u cell, u32 count, u32 opArg) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    const UiCtlArtFile art = UiCtlArtOf(fileId);
    return FrameImageListCreate(0, UI_CTL_ART_OP, opArg, cell, {art.width, art.height}, path, count);
}
