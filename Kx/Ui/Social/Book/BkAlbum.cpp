// The album: a small dialog of 256 x 256 with a grid of page slots, three to a row. Page items
// dropped on it are placed; a placed page that may be taken out is dragged out of its slot.

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

// Runs the album dialog as nested frames: CAlbum is the window, CAlbumGrid wraps a frame list, and
// each CAlbumSlot in that list shows one page. The open book's context is the shared state; of its
// page a slot keeps only the number and asks the book helpers for the rest when needed. Opening,
// change and refresh messages all end in CAlbum::Refresh, which has the grid destroy its slots and
// build them anew. A drop or a drag changes no page here: the page goes to the parent or into the
// drag data, and the grid follows on the next refresh.
constexpr u32 ART_BACKGROUND = 332773, ART_SLOT = 332775;
constexpr u32 CHILD_STYLE = 0x300, DIALOG_STYLE = 65, CLASS_POPUP = 0x20;
constexpr u32 DRAG_TYPE_PAGE = 1;
constexpr u32 COLUMNS = 3;
constexpr FrameVec2 ALBUM_SIZE{256, 256}, SLOT{64, 64};

enum : u32 { CHILD_BACKGROUND = 0, CHILD_GRID = 1 };
enum : u32 { SLOT_BACKGROUND = 0, SLOT_PICTURE = 3 };
// The two messages can share one number because different procs handle them, the grid's and the
// slot's.
constexpr u32 GRID_MSG_FILL = FRAME_MSG_EX, ALBUM_SLOT_MSG_PAGE = FRAME_MSG_EX;

// A one-layer material of a texture file (op 7, argument 18).
HGrMaterial Material(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 48);
    // On failure the caller gets null; otherwise it owns the returned material and has to close
    // it.
    if (!texture)
        return nullptr;
    const u32 op = 7, arg = 18;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 0);
    HandleClose(texture);
    return m;
}

void SetImage(FrameId image, u32 fileId, FrameVec2 scale, FrameVec2 size) {
    // Without a material the image is left as it was. With one, the local handle is closed once
    // the control has been given the material.
    if (HGrMaterial m = Material(fileId)) {
        CtlImgSetImage(image, m, {0, 0}, scale, size);
        HandleClose(m);
    }
}

// The grid's slots: each the first one's size, three to a row from the top down.
void BkAlbumGridPlace(const TArray<FrameId>& items, const FrameMsgLayout& layout) {
    if (items.Count() == 0)
        return;
    const FrameVec2 size = FrameMeasure(items[0], {0, 0});
    // y starts at the top edge and drops by one slot before each row. Seven slots of 64 x 64 in a
    // client height of 192 put slot 0 at (0, 128), slot 3 at (0, 64) and slot 6 at (0, 0).
    float x = 0, y = layout.clientHeight;
    for (u32 i = 0; i < items.Count(); ++i) {
        if (i % COLUMNS == 0) {
            x = 0;
            y -= size.y;
        }
        FrameSetRect(items[i], {x, y}, size);
        x += size.x;
    }
}

void BkAlbumGridMeasure(const TArray<FrameId>& items, FrameMsgMeasure& measure) {
    if (items.Count() == 0)
        return;
    const FrameVec2 size = FrameMeasure(items[0], {0, 0});
    // Rounds up so that a part-filled row still gets its height: 7 slots give (7 + 2) / 3 = 3
    // rows. The width is that of three columns even when there are fewer slots.
    const u32 rows = (items.Count() + COLUMNS - 1) / COLUMNS;
    measure.answer[0] = COLUMNS * size.x;
    measure.answer[1] = (float)rows * size.y;
}

// A page's picture over a slot background, with the state of a drag that may be about to start.
// Until SetPage has run, m_page is -1, and the slot neither fills its picture nor lets itself be
// dragged.
class CAlbumSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId back = FrameCreate(m_frameId, 0, SLOT_BACKGROUND, CtlImgProc, 0, nullptr);
        SetImage(back, ART_SLOT, {1, 1}, SLOT);
        FrameSetZOrder(back, 0);
        const FrameId picture = FrameCreate(m_frameId, 0, SLOT_PICTURE, BkPageIconProc, 0, nullptr);
        FrameSetZOrder(picture, 1);
        // Both children give up the mouse so that presses and moves over them reach the slot,
        // which does the dragging.
        FrameSetMouseFlags(back, 0, ~0u);
        FrameSetMouseFlags(picture, 0, ~0u);
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        // A press only arms the drag. OnMouseMove starts it once the pointer has gone far enough,
        // so a plain click takes nothing out.
        if (m.button != 0 || !Removable())
            return;
        m_grab = {m.x, m.y};
        m_armed = true;
    }
    void OnMouseMove(const FrameMouseMsg& m) override {
        // Asked again here because the page may have changed since the press.
        if (!m_armed || !Removable())
            return;
        const float dx = m.x - m_grab.x, dy = m.y - m_grab.y;
        // Compares squared distances and so needs no root: a move of 3 across and 4 down counts as
        // 25.
        if (dx * dx + dy * dy < BK_DRAG_START_SQ)
            return;
        // Disarmed before the drag begins, so that later moves of the same press can't start a
        // second one.
        m_armed = false;
        // The drag frame runs the same proc as the slot's picture, so the same refresh fills it.
        // If it can't be created, the drag still begins, without a picture.
        if (const FrameId drag = FrameCreateDragFrame(0, BkPageIconProc, 0, SLOT, {32, 32}))
            BkAlbumSlotRefresh(drag);
        // The drag carries the page number less one: page 3 is sent as 2. Removable has ruled out
        // 0 and below, so the subtraction can't wrap.
        const u32 data[2] = {BkContextGet()->itemId, (u32)m_page - 1};
        FrameBeginDrag(m_frameId, 0, 0, DRAG_TYPE_PAGE, data, sizeof(data));
    }
    void OnMouseUp(const FrameMouseMsg&) override { m_armed = false; }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(FrameGetChild(m_frameId, SLOT_BACKGROUND),
                            FrameMargin::FILL_H | FrameMargin::FILL_V, &m, nullptr);
        FrameRect p{0, 0, layout.clientWidth, layout.clientHeight};
        const FrameId picture = FrameGetChild(m_frameId, SLOT_PICTURE);
        if (FrameIsShown(picture))
            FramePlaceInMargins(picture, FrameMargin::CENTER, &p, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = SLOT.x;
        m.answer[1] = SLOT.y;
    }
    void DragEnded() { FrameDestroyDragFrame(); }
    void DragFeedback(const FrameDragMsg& drag) {
        if (drag.dragType == DRAG_TYPE_PAGE)
            BkSetCursorImage(m_frameId, drag.accepted ? BK_CURSOR_ACCEPT : BK_CURSOR_REFUSE);
    }
    void SetPage(u32 page) {
        // Stored before the refresh, which reads m_page and takes no page number.
        m_page = (i32)page;
        BkAlbumSlotRefresh(FrameGetChild(m_frameId, SLOT_PICTURE));
        BookPageInfo info;
        if (!BkGetPageInfo(page, &info))
            return;
        const char16_t* title = BkGetPageTitle(info);
        const FrameProc itemTip = GmProcs().itemTipProc;
        // A titled page in the book shows its title. Otherwise the page's item supplies the tip,
        // if there is both an item and a tip proc, and failing that the tooltip is removed.
        if (info.inBook && title) {
            // Counts in bytes, two for each char16_t. A title of 3 units gives 6, and 8 are passed
            // on so that the terminator is included.
            u32 bytes = 0;
            while (title[bytes / 2])
                bytes += 2;
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)title, bytes + 2);
        } else if (info.pageItem && itemTip) {
            const u32 param[2] = {info.pageItem, 255};
            FrameSetTooltip(m_frameId, 0, itemTip, (uintptr_t)param, sizeof(param));
        } else {
            FrameClearTooltip(m_frameId);
        }
    }

private:
    bool Removable() const {
        BookPageInfo info;
        return m_page > 0 && BkGetPageInfo((u32)m_page, &info) && info.inBook && info.def &&
               (info.def->flags & BK_PAGE_FLAG_REMOVABLE);
    }
    void BkAlbumSlotRefresh(FrameId picture) {
        BookPageInfo info;
        if (m_page <= 0 || !BkGetPageInfo((u32)m_page, &info) || !info.def)
            return;
        // Pages not yet in the book ask for their picture with the last argument true and are
        // shown at half opacity.
        const BkPictureRequest r = BkPicture(*info.def, 0, !info.inBook);
        if (info.def->fileId)
            FrameSendMessage(picture, BK_ICON_MSG_PICTURE, (uintptr_t)&r, 0);
        FrameSetOpacity(picture, info.inBook ? 1 : 0.5f);
    }

    FrameVec2 m_grab{0, 0};
    bool m_armed = false;
    i32 m_page = -1;
};

i32 BkAlbumSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case ALBUM_SLOT_MSG_PAGE:
            UiCtlInstanceGet<CAlbumSlot>(hdr)->SetPage((u32)wparam);
            return 0;
        // The two drag messages break instead of returning, so the base proc still sees them.
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CAlbumSlot>(hdr)->DragEnded();
            break;
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CAlbumSlot>(hdr)->DragFeedback(*reinterpret_cast<const FrameDragMsg*>(wparam));
            break;
        default:
            break;
    }
    return UiCtlInstanceProc<CAlbumSlot>(hdr, wparam, lparam);
}

class CAlbumGrid final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, CHILD_STYLE, 0, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetLayoutHandler(list, BkAlbumGridPlace);
        CtlFrameListSetMeasureHandler(list, BkAlbumGridMeasure);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(List(), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 size = FrameMeasure(List(), {m.maxWidth, m.maxHeight});
        m.answer[0] = size.x;
        m.answer[1] = size.y;
    }
    void Fill() {
        const FrameId list = List();
        // The old slots have to go first, because the new ones are added under the same ids, their
        // page numbers.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        const u32 count = BkContextGet()->pageCount;
        // Page 0 gets no slot: a pageCount of 8 gives pages 1 to 7, and a count of 0 or 1 leaves
        // the grid empty.
        for (u32 page = 1; page < count; ++page)
            if (const FrameId slot = CtlFrameListAddItem(list, CHILD_STYLE, page, BkAlbumSlotProc, 0))
                FrameSendMessage(slot, ALBUM_SLOT_MSG_PAGE, page, 0);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, 0); }
};

i32 BkAlbumGridProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GRID_MSG_FILL) {
        UiCtlInstanceGet<CAlbumGrid>(hdr)->Fill();
        return 0;
    }
    return UiCtlInstanceProc<CAlbumGrid>(hdr, wparam, lparam);
}

class CAlbum final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // There is one art manager for all books, so this releases the art loaded before it.
        BkArtInit(BK_TYPE_ALBUM);
        FrameCreate(m_frameId, CHILD_STYLE, CHILD_GRID, BkAlbumGridProc, 0, nullptr);
        const FrameId back = FrameCreate(m_frameId, CHILD_STYLE, CHILD_BACKGROUND, CtlImgProc, 0, nullptr);
        // The scale takes 1 x 256 by 0.5 x 512 of the texture, which is the 256 x 256 of
        // ALBUM_SIZE.
        SetImage(back, ART_BACKGROUND, {1, 0.5f}, {256, 512});
        FrameAddClass(m_frameId, UiCtlDlgProc, DIALOG_STYLE);
        FrameSetMouseFlags(m_frameId, BK_MOUSE_FLAG_DROPS, 0);
    }
    // The window refuses to close by itself and passes the wish to the parent, which decides what
    // happens next.
    void OnCloseQuery(u32* veto) override {
        *veto = 1;
        FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(FrameGetChild(m_frameId, CHILD_BACKGROUND),
                            FrameMargin::FILL_H | FrameMargin::FILL_V, &m, nullptr);
        FrameRect g{0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(FrameGetChild(m_frameId, CHILD_GRID), FrameMargin::CENTER, &g, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = ALBUM_SIZE.x;
        m.answer[1] = ALBUM_SIZE.y;
    }
    u32 DropQuery(const FrameDragMsg& drag) const {
        const i32 page = BkFindPageForItem(BkDroppedItem(drag));
        // Only a page above 0 that is not in the book yet is accepted, so a second copy of a
        // placed page is refused.
        return page > 0 && !BkPageInBook((u32)page) ? BK_DROP_ACCEPT : 0;
    }
    void Drop(const FrameDragMsg& drag) {
        const i32 page = BkFindPageForItem(BkDroppedItem(drag));
        if (page > 0)
            FrameNotifyParent(m_frameId, BK_NOTIFY_PLACE, (uintptr_t)page, 0);
    }
    void Opened() {
        FrameSetTitle(m_frameId, BkGetBookName());
        Refresh();
    }
    void Refresh() {
        const FrameId grid = FrameGetChild(m_frameId, CHILD_GRID);
        FrameEnable(grid, true);
        FrameSendMessage(grid, GRID_MSG_FILL, 0, 0);
    }
};

}  // namespace

i32 BkAlbumProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The base proc answers first, and the popup bit is then added to the styles it
            // leaves.
            const i32 answer = UiCtlInstanceProc<CAlbum>(hdr, wparam, lparam);
            *reinterpret_cast<const GetBaseParams*>(wparam)->styles |= CLASS_POPUP;
            return answer;
        }
        case BK_MSG_OPEN:
            UiCtlInstanceGet<CAlbum>(hdr)->Opened();
            return 0;
        case BK_MSG_CHANGED:
        case BK_MSG_REFRESH:
            UiCtlInstanceGet<CAlbum>(hdr)->Refresh();
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            // For this message the field holds the address of the answer; when it is zero there is
            // nowhere to write one.
            if (drag.accepted)
                *reinterpret_cast<u32*>(drag.accepted) = UiCtlInstanceGet<CAlbum>(hdr)->DropQuery(drag);
            return 0;
        }
        case FRAME_MSG_DROP:
            UiCtlInstanceGet<CAlbum>(hdr)->Drop(*reinterpret_cast<const FrameDragMsg*>(wparam));
            return 0;
        default:
            return UiCtlInstanceProc<CAlbum>(hdr, wparam, lparam);
    }
}
