// The look of the skill list's option menus: a paint toggle whose faces, icons and highlight come
// from the menus' art. It is both the drop menu's button (showing the current item's icon) and
// each entry's icon; the icon value names the item (its unlit and lit images), and values past
// the table (the "no item" icon) show no icon.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"

namespace {

constexpr float ENTRY_SIZE = 23;

// The image lists' formats and texture operations: the faces and icons drawn over the menu, the
// highlight added as light.
struct MenuList {
    const GmCtlSkArtFile& art;
    u32 format, op, opArg;
};
constexpr MenuList FACES{GM_CTL_SK_ART_MENU_FACES, 19, 7, 18};
constexpr MenuList ICONS{GM_CTL_SK_ART_MENU_ICONS, 19, 7, 18};
constexpr MenuList HIGHLIGHT{GM_CTL_SK_ART_MENU_HIGHLIGHT, 21, 14, 0x100000};

enum : u32 { FACE_DISABLED = 0, FACE_UP = 1, FACE_PRESSED = 2 };

HFrameImageList s_faces, s_icons, s_highlight;

HFrameImageList ListCreate(const MenuList& list) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(list.art.fileId, path);
    return FrameImageListCreate(list.format, list.op, list.opArg, list.art.image, list.art.art, path, list.art.count);
}

void ListRelease(HFrameImageList* list) {
    HandleClose(*list);
    *list = nullptr;
}

void Paint(FrameId frame, const FramePaintMsg& paint) {
    HFrameImageList list = nullptr;
    u32 image = 0;
    switch (paint.kind) {
        case UI_CTL_PAINT_TOGGLE_FACE_ACTIVE:
        case UI_CTL_PAINT_TOGGLE_FACE:
            list = s_faces;
            image = !FrameIsEnabled(frame)                          ? FACE_DISABLED
                    : paint.kind == UI_CTL_PAINT_TOGGLE_FACE_ACTIVE ? FACE_PRESSED
                                                                    : FACE_UP;
            break;
        case UI_CTL_PAINT_TOGGLE_HIGHLIGHT: list = s_highlight; break;
        case UI_CTL_PAINT_TOGGLE_ICON_ACTIVE:
        case UI_CTL_PAINT_TOGGLE_ICON:
            if (paint.flags >= GM_CTL_SK_MENU_ICON_VALUES)
                return;
            list = s_icons;
            image = GM_CTL_SK_MENU_ICON_IMAGES[paint.flags] + (paint.kind == UI_CTL_PAINT_TOGGLE_ICON_ACTIVE ? 1 : 0);
            break;
        default: return;
    }
    FrameAddImage(frame, paint.rect, list, image, paint.value, nullptr);
}

}  // namespace

i32 GmCtlSkListMenuEntryClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = UiCtlPaintToggleProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_faces, "!sm_backgroundImageList");
            ASSERTMSG(!s_icons, "!sm_iconImageList");
            ASSERTMSG(!s_highlight, "!sm_highlightImageList");
            s_faces = ListCreate(FACES);
            s_icons = ListCreate(ICONS);
            s_highlight = ListCreate(HIGHLIGHT);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_faces, "sm_backgroundImageList");
            ASSERTMSG(s_icons, "sm_iconImageList");
            ASSERTMSG(s_highlight, "sm_highlightImageList");
            ListRelease(&s_faces);
            ListRelease(&s_icons);
            ListRelease(&s_highlight);
            return 0;
        case FRAME_MSG_PAINT: Paint(hdr.frameId, *reinterpret_cast<const FramePaintMsg*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = ENTRY_SIZE;
            return 0;
        }
        case FRAME_MSG_ENABLE: FrameInvalidateContent(hdr.frameId); break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
