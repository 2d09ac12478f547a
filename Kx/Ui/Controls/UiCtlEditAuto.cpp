/*
 * Gives the engine's auto-complete edit the game's box class, and supplies the procedures for its
 * candidate rows and for the popup that holds them. The popup draws its own background and sets
 * its margins, and leaves the rest to the view it builds on. Both depend on whether the popup lies
 * above its field, which is worked out afresh from the two frames' positions each time.
 */
#include "Kx/Ui/Controls/UiCtlEditAuto.h"

#include <utility>

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlSelectable.h"
#include "Kx/Ui/Controls/UiCtlView.h"

namespace {

// Whether the popup's vertical centre lies above its field's (UI coordinates grow upward).
bool AboveField(FrameId popup) {
    // A popup without a parent counts as lying below, which is the unturned form.
    const FrameId field = FrameGetParent(popup);
    if (!field)
        return false;
    const FrameRect p = FrameGetRect(popup), f = FrameGetRect(field);
    // Half a frame's height is its middle in its own coordinates; mapping both points to the same
    // space makes them comparable. A popup centred at 80 under a field centred at 110 gives false.
    const float popupCentre = FrameMapPoint(popup, {0, (p.y1 - p.y0) / 2}, 0).y;
    const float fieldCentre = FrameMapPoint(field, {0, (f.y1 - f.y0) / 2}, 0).y;
    return popupCentre > fieldCentre;
}

void PaintPopup(FrameId id, const FramePaintMsg& paint) {
    FrameRect r = UiCtlArtFrameRect(id);
    // The check for an empty rectangle must come before the swap, which makes y0 greater than y1
    // on purpose to turn the art over.
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    // Turned over above the field: the art's top edge is drawn at the bottom.
    if (AboveField(id))
        std::swap(r.y0, r.y1);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(UI_CTL_ART_EDIT_POPUP, path);
    const UiCtlArtFile art = UiCtlArtOf(UI_CTL_ART_EDIT_POPUP);
    FrameAddArtSlicedThirds(id, r, path, {art.width, art.height}, UI_CTL_ART_OP, 0, paint.value, paint.data);
}

}  // namespace

i32 UiCtlEditAutoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlEditAutoCompleteProc;
            return 0;
        case FRAME_MSG_CREATED: FrameAddClass(hdr.frameId, UiCtlEditBoxProc, 0); break;
        case CTL_EDIT_MSG_GET_CANDIDATE_LAYOUT:
            *reinterpret_cast<CtlEditCandidateLayout*>(lparam) =
                CtlEditCandidateLayout{UiCtlSelectableProc, UiCtlEditPopupProc, 1.0f, -1.0f, 0.0f, 0.0f, 100.0f};
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlEditPopupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Only kind 0, the background, is drawn here; other kinds go on to UiCtlViewProc.
            if (paint.kind != 0)
                break;
            PaintPopup(hdr.frameId, paint);
            return 0;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            UiCtlArtSetBorder(lparam, UI_CTL_EDIT_POPUP_BORDER);
            float* border = reinterpret_cast<float*>(lparam);
            // The margins are written first and then swapped in place: bottom 4 and top 2 become
            // bottom 2 and top 4, to match the turned art.
            if (AboveField(hdr.frameId))
                std::swap(border[1], border[3]);
            return 0;
        }
        default: break;
    }
    return UiCtlViewProc(hdr, wparam, lparam);
}
