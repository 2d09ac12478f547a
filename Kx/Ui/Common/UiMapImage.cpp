/*
 * Shows a map's picture in a square control and changes it on request. On creation the window
 * procedure builds an image child and, unless the style forbids it, a caption, then shows the map
 * whose index the creator pointed to; a later set-map message takes the same path through ShowMap.
 * UiMapImagePicture alone decides between no picture, a file and a plain colour, and ShowMap turns
 * that answer into a material for the image child.
 */
#include "Kx/Ui/Common/UiMapImage.h"

#include <algorithm>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_IMAGE = 128, STYLE_CAPTION = 0xA4080;
constexpr u32 TEXT_CAPTION = 691, CAPTION_TEXT_STYLE = 8, CAPTION_COLOR = 0xFFE6E6E6;
constexpr u32 MAP_WORD_IMAGE = 5;
constexpr u32 DEFAULT_MAP_FILE = 164483;  // map 0's picture
constexpr u32 DOWNLOAD_FLAGS = 1 | 16;
constexpr u32 PICTURE_OP = 7, PICTURE_ARG = 0;
constexpr FrameVec2 PICTURE_SIZE = {256, 256};
constexpr u32 ALL_MOUSE_FLAGS = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

// FRAME_MSG_CREATE carries the address of the create parameter.
uintptr_t CreateParam(uintptr_t wparam) {
    // The result is itself a pointer, to the u32 map index, so Create dereferences once more; a
    // null at either level ends as UI_MAP_IMAGE_NONE.
    return wparam ? *reinterpret_cast<const uintptr_t*>(wparam) : 0;
}

// NONE returns before anything is sent, so the image child keeps what it had. The other two cases
// each yield a material handle that this function owns and closes after the message.
void ShowMap(FrameId control, u32 mapIndex) {
    const FrameId image = FrameGetChild(control, UI_MAP_IMAGE_CHILD_IMAGE);
    if (!image)
        return;
    u32 fileId = 0;
    HGrMaterial material = nullptr;
    switch (UiMapImagePicture(mapIndex, &fileId)) {
        case UiMapPicture::NONE: return;
        case UiMapPicture::MISSING: material = GrMaterialCreateSolidColor(UI_MAP_IMAGE_MISSING_COLOR); break;
        case UiMapPicture::FILE: {
            // The download is requested before the path is built and its material is asked for.
            UiModules().downloadRequestFiles(1, &fileId, DOWNLOAD_FLAGS);
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(fileId, path);
            material = FrameArtGetMaterial(path, PICTURE_OP, PICTURE_ARG);
            break;
        }
    }
    if (!material)
        return;
    const FrameImageRecord record{material, {0, 0}, {1, 1}, PICTURE_SIZE};
    FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&record, 0);
    HandleClose(material);
}

void Create(const FrameMsgHeader& hdr, uintptr_t createParam) {
    const FrameId control = hdr.frameId;
    FrameSetMouseFlags(control, 0, ALL_MOUSE_FLAGS);
    const FrameId image = FrameCreate(control, STYLE_IMAGE, UI_MAP_IMAGE_CHILD_IMAGE, CtlImgProc, 0, nullptr);
    FrameSetZOrder(image, 1);
    if (!(hdr.style & UI_MAP_IMAGE_NO_CAPTION)) {
        const FrameId caption = FrameCreate(control, STYLE_CAPTION, UI_MAP_IMAGE_CHILD_CAPTION, CtlTextProc, 0, nullptr);
        CtlTextSetText(caption, TextEncodeId(TEXT_CAPTION));
        FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
        CtlTextSetColor(caption, CAPTION_COLOR);
    }
    const u32 mapIndex = createParam ? *reinterpret_cast<const u32*>(createParam) : UI_MAP_IMAGE_NONE;
    ShowMap(control, mapIndex);
}

}  // namespace

UiMapPicture UiMapImagePicture(u32 mapIndex, u32* fileId) {
    *fileId = 0;
    // UI_MAP_IMAGE_NONE is recognised only inside this branch, so it must stay at or above
    // MISSION_MAPS; below that it would be looked up as a real map.
    if (mapIndex >= MISSION_MAPS) {
        if (mapIndex != UI_MAP_IMAGE_NONE)
            LogMsg(2, "Map image: map %u is past the map tables; shown as no map", mapIndex);
        return UiMapPicture::NONE;
    }
    *fileId = mapIndex ? ConstMissionGet(mapIndex)[MAP_WORD_IMAGE] : DEFAULT_MAP_FILE;
    return *fileId ? UiMapPicture::FILE : UiMapPicture::MISSING;
}

i32 UiMapImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: Create(hdr, CreateParam(wparam)); break;
        case FRAME_MSG_MEASURE: {
            const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
            // Takes the smaller side for both answers to stay square: an offer of 300 by 200 gives
            // 200 by 200.
            m->answer[0] = m->answer[1] = std::min(m->maxWidth, m->maxHeight);
            return 0;
        }
        case UI_MAP_IMAGE_MSG_SET_MAP: ShowMap(hdr.frameId, (u32)wparam); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
