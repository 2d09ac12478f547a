// The doll controller: in states 3 to 5 it keeps the pregame scene's character (the view frame)
// in the context's appearance and dresses it in the items the game server put on the player,
// each shown once its files are in the archive; the download indicator shows the slots that
// still wait for theirs.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// The view frame's messages.
constexpr u32 VIEW_MSG_APPEARANCE = 74, VIEW_MSG_EQUIP = 75, VIEW_MSG_SHOWN = 76;
constexpr u32 DOLL_CHILD_DOWNLOAD = 0;
constexpr u32 ITEM_SLOT_MAIN_HAND = 0, ITEM_SLOT_OFF_HAND = 1, ITEM_SLOT_HEAD = 4;
constexpr u32 DOLL_FOLLOWED[] = {CR_MSG_APPEARANCE, CR_MSG_SEX,   CR_MSG_EQUIPMENT,
                                 CR_MSG_FLAGS,      CR_MSG_STATE, FRAME_MSG_RENDER_SCENE};

u32 EquippedAt(u32 itemSlot) {
    u32 active = 0;
    return ItemCliHasInventory() ? ItemCliGetEquipped(ItemCliGetInventoryId(), itemSlot, &active) : 0;
}

class CrDoll final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        GrTextureSetModificationBudget(false);
        FrameCreate(m_frameId, 0, DOLL_CHILD_DOWNLOAD, CrDownloadProc, 0, u"Download");
        for (u32 msg : DOLL_FOLLOWED)
            FrameRegisterBroadcast(m_frameId, msg);
        SendWord();
        TakeShowHead();
        DressAll();
        FrameSetForm(m_frameId, u"CharCreate-Doll");
    }
    void OnDestroy() override { GrTextureSetModificationBudget(true); }
    void OnShow(bool shown) override { ToView(VIEW_MSG_SHOWN, shown ? 1 : 0, 0); }

    void OnRenderUi(float) override {
        if (CrCreationWaiting())
            return;
        for (u32 e = 0; e < ITEM_EQUIP_SLOTS; ++e) {
            if (!(m_downloading & (1u << e)))
                continue;
            const u32 item = EquippedAt(e);
            if (!item)
                Show(e, 0);
            else if (CrItemFilesReady(item))
                Show(e, item);
        }
        CompositeRefreshPending();
    }

    void OnLocal(u32 msg, uintptr_t wparam) {
        switch (msg) {
            case CR_MSG_APPEARANCE:
            case CR_MSG_SEX:
                if (m_sex != m_context->Sex() || m_profession != m_context->Profession() ||
                    m_race != m_context->Race()) {
                    for (u32 e = 0; e < ITEM_EQUIP_SLOTS; ++e)
                        ToView(VIEW_MSG_EQUIP, 0, e);
                    SendWord();
                    DressAll();
                } else {
                    SendWord();
                }
                return;
            case CR_MSG_EQUIPMENT:
                if (wparam < CR_SLOTS)
                    Dress((u32)wparam);
                return;
            case CR_MSG_FLAGS:
                if (TakeShowHead())
                    Dress(0);
                return;
            case CR_MSG_STATE: DressAll(); return;
            default: return;
        }
    }

private:
    void ToView(u32 msg, uintptr_t wparam, uintptr_t lparam) const {
        if (const FrameId view = m_context->ViewFrame())
            FrameSendMessage(view, msg, wparam, lparam);
    }
    void SendWord() {
        m_sex = m_context->Sex();
        m_profession = m_context->Profession();
        m_race = m_context->Race();
        ToView(VIEW_MSG_APPEARANCE, m_context->Appearance(), 0);
    }
    // Whether the show-head flag changed since it was last taken.
    bool TakeShowHead() {
        const bool now = (m_context->Flags() & CR_FLAG_SHOW_HEAD) != 0;
        const bool changed = now != m_showHead;
        m_showHead = now;
        return changed;
    }
    void DressAll() {
        for (u32 s = 0; s < CR_SLOTS; ++s)
            Dress(s);
    }
    // A creation slot, unless its colour is on the way: the item the server equipped there, or
    // none until its files arrived.
    void Dress(u32 slot) {
        if (m_context->IsSlotPending(slot) || m_context->IsSlotDeferred(slot))
            return;
        const u32 e = CrSlotItemSlot(slot);
        if (e >= ITEM_EQUIP_SLOTS)
            return;
        const u32 item = EquippedAt(e);
        if (item && !CrItemFilesReady(item)) {
            Show(e, 0);
            m_downloading |= 1u << e;
            FrameSendMessage(FrameGetChild(m_frameId, DOLL_CHILD_DOWNLOAD), CR_DOWNLOAD_MSG_START, e, 0);
            return;
        }
        Show(e, item);
    }
    void Show(u32 e, u32 item) {
        if (item) {
            m_downloading &= ~(1u << e);
            FrameSendMessage(FrameGetChild(m_frameId, DOLL_CHILD_DOWNLOAD), CR_DOWNLOAD_MSG_STOP, e, 0);
        }
        const bool body = m_context->State() == CR_STATE_BODY;
        if ((e == ITEM_SLOT_MAIN_HAND || e == ITEM_SLOT_OFF_HAND) && !body)
            item = 0;
        if (e == ITEM_SLOT_HEAD && !(body && m_showHead))
            item = 0;
        if (item && !ItemCliValidate(item)) {
            LogMsg(2, "Invalid item id %u set on slot %u", item, e);
            item = 0;
        }
        if (item && item != m_worn[e])
            LogMsg(2, "Character creation: the doll wears item %u in slot %u", item, e);
        m_worn[e] = item;
        ToView(VIEW_MSG_EQUIP, item, e);
    }

    CrContext* m_context = nullptr;
    // What the word last sent was made for; none at first, so that the first comparison differs.
    u32 m_sex = 2, m_profession = 0, m_race = 3;
    u32 m_downloading = 0;  // item equipment slots whose files are on the way
    u32 m_worn[ITEM_EQUIP_SLOTS] = {};  // the item each item slot was last shown in
    bool m_showHead = false;
};

}  // namespace

i32 CrDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CrDoll>(hdr)->OnLocal(hdr.msgId, wparam);
        return 0;
    }
    return UiCtlInstanceProc<CrDoll>(hdr, wparam, lparam);
}
