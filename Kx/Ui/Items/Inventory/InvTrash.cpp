// The trash: an item or an empty bag dropped on it is destroyed once the player confirms.
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"

namespace {

// Turns a drop on the trash into a confirmed destroy request. InvTrashProc answers a drag with
// Takes, and a drop that passes goes to Ask, which opens a message box as a child frame and stores
// the item id in that box's user data. The box's button press comes back through OnNotify, which
// reads the id from the box and sends the request. The class adds no fields of its own, so the
// pending item is kept on the box.
constexpr u32 TRASH_LAYER = 5;
constexpr u32 TRASH_ACCEPT = 4;
constexpr u32 TRASH_BOX_STYLE = 0x289010, TRASH_BOX_CHILD = 0;
constexpr u32 TRASH_TEXT_ASK = 793, TRASH_TEXT_YES = 23, TRASH_TEXT_NO = 24;
constexpr u32 TRASH_NAME_FLAGS = 255;

class CInvTrash final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0); }
    void OnPainted(const FramePaintedMsg& p) override {
        if (p.layerMask & (1u << TRASH_LAYER))
            UiCtlArtAddImage(m_frameId, p.rect, UI_CTL_ART_TRASH, TRASH_LAYER);
    }
    void OnNotify(const NotifyParams& n) override {
        // Only button 5, which Ask labels with the yes text, leads to a destroy request.
        if (n.childId == TRASH_BOX_CHILD && n.notifyId == DLGMSG_NOTIFY_BTN5) {
            const u32 item = (u32)FrameGetUserData(n.childFrameId);
            // The box can stay open while the inventory changes, so the id is checked again before
            // the request goes out.
            if (ItemCliValidate(item))
                ItemCliSendDestroy(item);
        }
    }

    // The id is the first u32 of the drag data. Missing data counts as id 0, which an item drag
    // refuses.
    static bool Takes(const FrameDragMsg& drag) {
        const u32 x = drag.data ? *(const u32*)drag.data : 0;
        if (drag.dragType == DRAG_TYPE_ITEM)
            return x != 0;
        if (drag.dragType != DRAG_TYPE_BAG)
            return false;
        u32 placedAt = ITEM_BAG_SLOT_NONE, held = 0;
        ItemCliGetProvidedBag(x, &placedAt, &held);
        // A bag passes only if held is 0 and it does not sit in the first basic slot.
        return !held && placedAt != ITEM_BAG_SLOT_BASIC_FIRST;
    }
    void Ask(u32 item) {
        // A second drop replaces the open question, because both boxes use the same child id.
        if (const FrameId old = FrameGetChild(m_frameId, TRASH_BOX_CHILD))
            FrameDestroy(old);
        const char16_t* name = ItemCliGetNameText(item, TRASH_NAME_FLAGS, 0);
        const DlgMsgCreate create{TextEncode(TRASH_TEXT_ASK, TEXT_PARAM_SEGMENT1,
                                             name && *name ? name : TextEncodeId(ITEM_TEXT_EMPTY), 0u)};
        const FrameId box = FrameCreate(m_frameId, TRASH_BOX_STYLE, TRASH_BOX_CHILD, UiCtlDlgMsgProc,
                                        (uintptr_t)&create, nullptr);
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN5_TEXT, (uintptr_t)TextEncodeId(TRASH_TEXT_YES), 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TRASH_TEXT_NO), 0);
        FrameSetUserData(box, item);
    }
};

}  // namespace

i32 InvTrashProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *(const FrameDragMsg*)wparam;
            *(uintptr_t*)drag.accepted = CInvTrash::Takes(drag) ? TRASH_ACCEPT : 0;
            return FrameDefProc(hdr, wparam, lparam);
        }
        case FRAME_MSG_DROP: {
            const auto& drag = *(const FrameDragMsg*)wparam;
            // The test runs again here, so a drop is judged by the bag's state now and not by the
            // last drag-over answer.
            if (CInvTrash::Takes(drag))
                UiCtlInstanceGet<CInvTrash>(hdr)->Ask(*(const u32*)drag.data);
            return FrameDefProc(hdr, wparam, lparam);
        }
        default:
            return UiCtlInstanceProc<CInvTrash>(hdr, wparam, lparam);
    }
}
