// The start menu's art, cursors and drags.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmStartMenuInt.h"

namespace {

constexpr u32 ART_OP = 7, ART_OP_ARG = 18;

const GmStartMenuArtFile& ArtFile(u32 fileId) {
    for (const GmStartMenuArtFile& f : START_MENU_ART_FILES)
        if (f.fileId == fileId)
            return f;
    ASSERTMSG(false, "a file of the start menu's art");
    return START_MENU_ART_FILES[0];
}

}  // namespace

HFrameImageList GmStartMenuArtImageList(u32 fileId, Coord2u cell, u32 count) {
    const GmStartMenuArtFile& f = ArtFile(fileId);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return FrameImageListCreate(0, ART_OP, ART_OP_ARG, cell, {f.width, f.height}, path, count);
}

void GmStartMenuSetCursor(FrameId frame, u32 fileId, u32 hotX, u32 hotY) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    FrameSetCursorImage(frame, path, hotX, hotY);
}

void GmStartMenuDragCursor(FrameId source, uintptr_t answer) {
    if (answer == START_MENU_DRAG_ENTRY || answer == START_MENU_DRAG_ICON) {
        GmStartMenuSetCursor(source, START_MENU_ART_CURSOR_DROP, 0, 0);
        return;
    }
    GmStartMenuSetCursor(source, START_MENU_ART_CURSOR_NORMAL, 0, 0);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(START_MENU_ART_CURSOR_REFUSE, path);
    FrameSetCursorFile(source, path);
}

void GmStartMenuBeginDrag(FrameId source, HGrModel model, u32 kind, u32 item) {
    if (model) {
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&model, GM_START_MENU_DRAG_SIZE,
                             GM_START_MENU_DRAG_HOT_SPOT);
        HandleClose(model);
    }
    FrameBeginDrag(source, 0, 0, kind, &item, sizeof item);
}

void GmStartMenuEndDrag(FrameId source) {
    FrameDestroyDragFrame();
    FrameClearCursor(source);
}

FrameVec2 GmStartMenuDropPoint(FrameId source, const FrameDragMsg& drag, FrameId to) {
    return FrameMapPoint(source, {drag.x - GM_START_MENU_DRAG_HOT_SPOT.x, drag.y - GM_START_MENU_DRAG_HOT_SPOT.y}, to);
}
