// The vendor window's own art: the image lists cut from its sheets (made with the first button
// class that uses them and released with the last), and the bag buttons' and small buttons'
// painting.
#include "Kx/Ui/Items/Vendor/VnArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace {

constexpr u32 IMAGE_FORMAT = 17, IMAGE_OP = 7, IMAGE_OP_ARG = 18;
constexpr u32 HIGHLIGHT_LAYER = 2;
// BAG_STATES is the stride between kinds on the sheet: the equipment (kind 4) in state 3 gives 4 *
// 4 + 3 = 19, the last of its 20 cells.
constexpr u32 BAG_KIND_EQUIPPED = 4, BAG_STATES = 4;

// The small buttons' cells by class flag, in the order the flags are tested, and the plain face's.
constexpr struct {
    u32 flag, cell;
} SMALL_BUTTON_CELLS[] = {
    {VN_SMALL_BUTTON_LEFT_LARGE, 0},
    {VN_SMALL_BUTTON_RIGHT_LARGE, 4},
    {VN_SMALL_BUTTON_LEFT, 6},
    {VN_SMALL_BUTTON_RIGHT, 8},
};
constexpr u32 SMALL_BUTTON_PLAIN = 2;

// The entry at an index belongs to the VN_ART_FILES row at the same index. The list is held from
// the first acquire to the last release, and users counts the acquires not yet released.
struct Sheet {
    HFrameImageList list = nullptr;
    u32 users = 0;
};
Sheet s_sheets[sizeof VN_ART_FILES / sizeof VN_ART_FILES[0]];

u32 IndexOf(u32 fileId) {
    for (u32 i = 0; i < sizeof VN_ART_FILES / sizeof VN_ART_FILES[0]; ++i)
        if (VN_ART_FILES[i].fileId == fileId)
            return i;
    ASSERTMSG(false, "a file of the vendor window's art");
    return 0;
}

// The button writes its answer through the pointer in lparam. The value starts at 0, so a message
// that writes nothing reads as not checked or not pushed.
u32 Query(FrameId button, u32 msg) {
    u32 value = 0;
    FrameSendMessage(button, msg, 0, (uintptr_t)&value);
    return value;
}

}  // namespace

void VnArtAcquire(u32 fileId) {
    const u32 i = IndexOf(fileId);
    Sheet& s = s_sheets[i];
    // The test sees the count before the increment: 0 goes on to make the list, while 1 or more
    // only adds a user.
    if (s.users++)
        return;
    const VnArtFile& f = VN_ART_FILES[i];
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    s.list = FrameImageListCreate(IMAGE_FORMAT, IMAGE_OP, IMAGE_OP_ARG, {f.cellSide, f.cellSide}, {f.width, f.height},
                                  path, f.cells);
}

void VnArtRelease(u32 fileId) {
    Sheet& s = s_sheets[IndexOf(fileId)];
    ASSERTMSG(s.users, "a vendor art sheet in use");
    // Must pair one for one with VnArtAcquire. With two users the first release leaves 1 and
    // returns; the second reaches 0 and closes the list.
    if (--s.users)
        return;
    if (s.list)
        HandleClose(s.list);
    // A null list makes VnArtDraw skip the sheet until the next first acquire makes a new one.
    s.list = nullptr;
}

void VnArtDraw(FrameId frame, const FrameRect& rect, u32 fileId, u32 cell, u32 layer) {
    if (const HFrameImageList list = s_sheets[IndexOf(fileId)].list)
        FrameAddImage(frame, rect, list, cell, layer, nullptr);
}

u32 VnBagButtonCell(u32 bag, bool checked, bool pushed, bool enabled) {
    // The kind is not the bag number: bag 4 stays at kind 0 with bag 0, because kind 4 is the
    // equipment's.
    u32 kind = 0;
    if (bag == VN_GROUP_EQUIPPED)
        kind = BAG_KIND_EQUIPPED;
    else if (bag >= 1 && bag <= 3)
        kind = bag;
    // Disabled wins over checked and pushed, and shares state 1 with an unchecked button held
    // down. Bag 2, checked and held down, gives state 3 and cell 4 * 2 + 3 = 11.
    const u32 state = !enabled ? 1 : (checked ? 2 : 0) + (pushed ? 1 : 0);
    return BAG_STATES * kind + state;
}

i32 VnBagButtonArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // Sheets are held per class registration, not per button. Both cases must name the same
        // sheets, or a count would never return to 0.
        case FRAME_MSG_CLASS_REGISTER:
            VnArtAcquire(VN_ART_BAG_BUTTONS);
            VnArtAcquire(VN_ART_HIGHLIGHT);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            VnArtRelease(VN_ART_BAG_BUTTONS);
            VnArtRelease(VN_ART_HIGHLIGHT);
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Other paint kinds go on to FrameDefProc; this class draws in kind 0 alone.
            if (paint.kind != 0)
                break;
            const FrameId b = hdr.frameId;
            const u32 cell = VnBagButtonCell(FrameGetChildId(b), Query(b, CTL_BTN_MSG_GET_CHECKED) != 0,
                                             Query(b, CTL_BTN_MSG_GET_PUSHED) != 0, FrameIsEnabled(b));
            VnArtDraw(b, paint.rect, VN_ART_BAG_BUTTONS, cell, paint.value);
            // The highlight has one cell, hence cell 0, and goes on its own layer instead of the
            // one the paint message gives for the face.
            if (FrameHasMouseFocus(b))
                VnArtDraw(b, paint.rect, VN_ART_HIGHLIGHT, 0, HIGHLIGHT_LAYER);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

u32 VnSmallButtonCell(u32 classFlags, bool pushed) {
    // Stays in use when no flag matches, giving cell 2, or 3 while held down.
    u32 cell = SMALL_BUTTON_PLAIN;
    for (const auto& c : SMALL_BUTTON_CELLS)
        if (classFlags & c.flag) {
            cell = c.cell;
            // The first match in table order decides when several flags are set: RIGHT_LARGE with
            // LEFT gives cell 4, or 5 while held down.
            break;
        }
    return cell + (pushed ? 1 : 0);
}

i32 VnSmallButtonArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: VnArtAcquire(VN_ART_SMALL_BUTTONS); return 0;
        case FRAME_MSG_CLASS_UNREGISTER: VnArtRelease(VN_ART_SMALL_BUTTONS); return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            if (paint.kind != 0)
                break;
            const bool pushed = Query(hdr.frameId, CTL_BTN_MSG_GET_PUSHED) != 0;
            // The picture comes from the flags the class was added with, so one procedure serves
            // every arrow; only the pushed state is asked of the button.
            const u32 cell = VnSmallButtonCell(hdr.classFlags, pushed);
            VnArtDraw(hdr.frameId, paint.rect, VN_ART_SMALL_BUTTONS, cell, paint.value);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
