// The bag select strip of the player-inventory pane: a toggle button for the equipment and one
// for each basic bag, in one row; the pane shows the groups whose buttons are checked. The bags'
// choices last across sessions in the preferences. A button's tooltip names its bag.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Items/Vendor/VnArt.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BUTTON_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr float BUTTON_SIZE = 32;
// The buttons' child ids (their bags), in the order they stand.
constexpr u32 BUTTONS[] = {VN_GROUP_EQUIPPED, 0, 1, 2, 3, 4};
constexpr u32 TEXT_EQUIPPED = 1042, TEXT_NONE = 1;
constexpr u32 BAG_NAME_FLAGS = 2;
// The tooltip stands above the button, their left edges in line.
constexpr u32 TIP_PLACEMENT = FrameTipPoint::Y1 | FrameTipPoint::X0, TIP_ANCHOR = FrameTipPoint::Y0 | FrameTipPoint::X0;

// The tooltip of a bag's button: the equipment's text, or the name of the bag item in the slot.
void SetTip(FrameId button, u32 bag, u32 bagItem) {
    const char16_t* tip = nullptr;
    if (bag == VN_GROUP_EQUIPPED) {
        tip = TextEncodeId(TEXT_EQUIPPED);
    } else if (bagItem && ItemCliValidate(bagItem)) {
        tip = ItemCliGetNameText(bagItem, BAG_NAME_FLAGS, 0);
        if (!tip || !tip[0])
            tip = TextEncodeId(TEXT_NONE);
    }
    if (!tip) {
        FrameClearTooltip(button);
        return;
    }
    FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (u32)sizeof(char16_t));
    FrameSetTooltipPlacement(button, TIP_PLACEMENT, TIP_ANCHOR, {0, 0});
}

class CVnBagSelect final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId f = m_frameId;
        for (u32 bag : BUTTONS) {
            const FrameId b = FrameCreate(f, BUTTON_STYLE, bag, UiCtlBtnProc, 0, nullptr);
            FrameAddClass(b, VnBagButtonArtProc, 0);
            SetTip(b, bag, bag == VN_GROUP_EQUIPPED ? 0 : ItemCliGetBagItem(bag));
            if (bag == VN_GROUP_EQUIPPED) {
                FrameSendMessage(b, CTL_BTN_MSG_SET_CHECKED,
                                 FrameTestStyles(FrameGetParent(f), VN_PANE_STYLE_EQUIPPED) != 0, 0);
                continue;
            }
            const bool placed = ItemCliGetBagItem(bag) != 0;
            FrameEnable(b, placed);
            FrameSendMessage(b, CTL_BTN_MSG_SET_CHECKED, placed && PrefGetFlag(VnBagGetPrefFlag(bag)) != 0, 0);
        }
        FrameRegisterBroadcast(f, UI_MSG_ITEM_BAG_ADDED);
        FrameRegisterBroadcast(f, UI_MSG_ITEM_BAG_REMOVED);
    }
    void OnNotify(const NotifyParams& n) override {
        const u32 bag = n.childId;
        if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return;
        const bool shown = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
        if (bag <= ITEM_BAG_SLOT_BASIC_LAST)
            PrefSetFlag(VnBagGetPrefFlag(bag), shown);
        FrameNotifyParent(m_frameId, shown ? VN_BAG_SELECT_NOTIFY_SHOWN : VN_BAG_SELECT_NOTIFY_HIDDEN, bag, 0);
    }
    void OnLayout(const FrameMsgLayout&) override {
        float x = 0;
        for (u32 bag : BUTTONS) {
            FrameSetRect(FrameGetChild(m_frameId, bag), {x, 0}, {BUTTON_SIZE, BUTTON_SIZE});
            x += BUTTON_SIZE;
        }
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BUTTON_SIZE * (float)(sizeof BUTTONS / sizeof BUTTONS[0]);
        m.answer[1] = BUTTON_SIZE;
    }

    // A bag placed in or taken from a basic bag slot of the player's inventory.
    void OnBag(u32 msg, const uintptr_t* w, uintptr_t count) {
        if (!w || count < 2 || w[0] != ItemCliGetInventoryId() || w[1] > ITEM_BAG_SLOT_BASIC_LAST)
            return;
        const u32 bag = (u32)w[1];
        const FrameId b = FrameGetChild(m_frameId, bag);
        if (msg == UI_MSG_ITEM_BAG_ADDED) {
            SetTip(b, bag, count >= 3 ? (u32)w[2] : ItemCliGetBagItem(bag));
            FrameEnable(b, true);
            FrameSendMessage(b, CTL_BTN_MSG_SET_CHECKED, 1, 0);
            FrameNotifyParent(m_frameId, VN_BAG_SELECT_NOTIFY_SHOWN, bag, 0);
            return;
        }
        SetTip(b, bag, 0);
        FrameEnable(b, false);
        if (IsChecked(b)) {
            FrameSendMessage(b, CTL_BTN_MSG_SET_CHECKED, 0, 0);
            FrameNotifyParent(m_frameId, VN_BAG_SELECT_NOTIFY_HIDDEN, bag, 0);
        }
    }
    static bool IsChecked(FrameId button) {
        u32 checked = 0;
        FrameSendMessage(button, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
};

}  // namespace

u32 VnBagGetPrefFlag(u32 bag) {
    switch (bag) {
        case 0: return 61;
        case 1: return 62;
        case 2: return 63;
        case 3: return 64;
        case 4: return 79;
        default: return PREF_FLAGS;
    }
}

bool VnBagSelectIsShown(FrameId strip, u32 bag) {
    u32 shown = 0;
    FrameSendMessage(strip, VN_BAG_SELECT_MSG_IS_SHOWN, bag, (uintptr_t)&shown);
    return shown != 0;
}

i32 VnBagSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case VN_BAG_SELECT_MSG_IS_SHOWN: {
            ASSERTMSG(lparam, "isSelected");
            const FrameId b = FrameGetChild(hdr.frameId, (u32)wparam);
            *(u32*)lparam = b && CVnBagSelect::IsChecked(b);
            return 0;
        }
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAG_REMOVED:
            UiCtlInstanceGet<CVnBagSelect>(hdr)->OnBag(hdr.msgId, (const uintptr_t*)wparam, lparam);
            return 0;
        default: return UiCtlInstanceProc<CVnBagSelect>(hdr, wparam, lparam);
    }
}
