// The gold control and its coin icons, and the headroom between carried and stored gold.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows an amount of gold as platinum and gold, each a text with a coin icon, and lets the player
// drag the coins. The style, read once at creation, decides whether the amount follows carried
// gold, storage gold or what GOLD_MSG_SET_AMOUNT gives. Each new amount passes through SetAmount,
// which sets the texts, their visibility and colour and then asks for a new size and layout. The
// icons read the live gold themselves, start the drag and report its end to the control, which
// passes it to its own parent. The two functions at the end work out how much gold can still move
// between the character and storage.
enum : u32 {
    GOLD_CHILD_GOLD_ICON = 0,
    GOLD_CHILD_PLAT_ICON = 1,
    GOLD_CHILD_GOLD_TEXT = 2,
    GOLD_CHILD_PLAT_TEXT = 3,
    GOLD_CHILD_LABEL = 4,
};
constexpr u32 GOLD_TEXT_STYLE = 0xA8300, GOLD_TEXT_FLAGS = 16;
constexpr u32 GOLD_TEXT_LABEL = 31685;
constexpr u32 GOLD_COLOR_RED = 0xFFFC423B;
// The icon side is the control's height, capped at GOLD_ICON_MAX. The gap separates the platinum
// icon from the gold text, and OnLayout and OnMeasure must both count it.
constexpr float GOLD_ICON_MAX = 32, GOLD_PLAT_GAP = 4;

// Coin icon styles.
constexpr u32 GOLD_ICON_DRAG_CARRIED = 0x1000, GOLD_ICON_DRAG_ACCOUNT = 0x2000;
// Used both as the layer drawn on and as the bit tested in layerMask, so the two uses must change
// together.
constexpr u32 GOLD_ICON_LAYER = 5;

// Read only while the icon is being created: CGold builds it on its stack, and the icon keeps no
// pointer to it.
struct GoldIconParam {
    u32 imageIndex;
    HFrameImageList imageList;
};

class CGoldIcon final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = (const GoldIconParam*)createParam;
        m_imageIndex = p->imageIndex;
        // The icon needs a handle of its own, because CGold closes its handle as soon as both
        // icons exist. OnDestroy closes this one.
        m_imageList = (HFrameImageList)HandleDuplicate(p->imageList);
        // Only a draggable icon follows the gold broadcasts, as its cursor depends on whether
        // there is anything to drag.
        if (Style() & (GOLD_ICON_DRAG_CARRIED | GOLD_ICON_DRAG_ACCOUNT)) {
            FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_GOLD);
            FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
            UpdateCursor();
        } else {
            FrameEnable(m_frameId, false);
        }
    }
    void OnDestroy() override {
        // The drag frame paints through a raw pointer to this icon, so it must go before the icon
        // and its image list do.
        if (m_dragging)
            FrameDestroyDragFrame();
        HandleCloseSafe(m_imageList);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        if (p.layerMask & (1u << GOLD_ICON_LAYER))
            FrameAddImage(m_frameId, p.rect, m_imageList, m_imageIndex, GOLD_ICON_LAYER, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override;

    // Returns just the two drag bits, so zero means the icon cannot be dragged.
    u32 Style() const { return FrameTestStyles(m_frameId, GOLD_ICON_DRAG_CARRIED | GOLD_ICON_DRAG_ACCOUNT); }
    // Any style without the carried bit reads storage gold, so the result has meaning only for a
    // draggable icon.
    u32 Amount() const {
        return (Style() & GOLD_ICON_DRAG_CARRIED) ? ItemCliGetGold() : ItemCliGetStorageGold();
    }
    // Offers the grab cursor only while there is gold, matching OnMouseDown, which starts no drag
    // at zero.
    void UpdateCursor() {
        if (Amount())
            ItemUiSetCursorImage(m_frameId, ITEM_CURSOR_GRAB);
        else
            FrameSetCursor(m_frameId, 0);
    }
    void OnDragMove(const FrameDragMsg& drag) {
        ItemUiSetCursorImage(m_frameId, drag.accepted ? ITEM_CURSOR_ACCEPT : ITEM_CURSOR_REFUSE);
        if (!drag.accepted)
            ItemUiSetCursorFile(m_frameId, ITEM_CURSOR_FILE_REFUSE);
    }
    void OnDragEnd(const FrameDragMsg& drag) {
        UpdateCursor();
        ASSERTMSG(m_dragging, "m_dragModel");
        m_dragging = false;
        FrameDestroyDragFrame();
        // Sends the address of the message's own record, not a copy, and CGold hands the same
        // address on to its parent.
        FrameNotifyParent(m_frameId, GOLD_NOTIFY_DRAG_END, (uintptr_t)&drag, 0);
    }

    u32 m_imageIndex = 0;
    HFrameImageList m_imageList = nullptr;
    bool m_dragging = false;
};

// The coin under the cursor while the gold is dragged.
i32 GoldDragProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& p = *(const FramePaintedMsg*)wparam;
        // The pointer is set only after the frame has been created, so a paint that comes earlier
        // finds null and draws nothing.
        const auto* icon = (const CGoldIcon*)FrameGetUserData(hdr.frameId);
        if (icon && (p.layerMask & (1u << GOLD_ICON_LAYER)))
            FrameAddImage(hdr.frameId, p.rect, icon->m_imageList, icon->m_imageIndex, GOLD_ICON_LAYER,
                          nullptr);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Only button 0 on a draggable icon with gold behind it starts a drag. If the drag frame cannot be
// made, nothing has changed yet and the press is dropped.
void CGoldIcon::OnMouseDown(const FrameMouseMsg& mouse) {
    const u32 style = Style();
    if (mouse.button != 0 || !style)
        return;
    if (!Amount())
        return;
    ASSERTMSG(!m_dragging, "!m_dragModel");
    const FrameId drag =
        FrameCreateDragFrame(0, GoldDragProc, 0, {GOLD_ICON_MAX, GOLD_ICON_MAX}, {mouse.x, mouse.y});
    if (!drag)
        return;
    FrameSetUserData(drag, (uintptr_t)this);
    // Set before FrameBeginDrag, so that OnDragEnd finds it set even if the drag were to end
    // inside that call.
    m_dragging = true;
    // The drag carries no data: its type alone tells carried gold from account gold, and the
    // amount is left to the receiver.
    const u32 type = (style & GOLD_ICON_DRAG_CARRIED) ? DRAG_TYPE_GOLD : DRAG_TYPE_ACCOUNT_GOLD;
    FrameBeginDrag(m_frameId, 0, 0, type, nullptr, 0);
}

i32 GoldIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_STORAGE_GOLD:
            UiCtlInstanceGet<CGoldIcon>(hdr)->UpdateCursor();
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CGoldIcon>(hdr)->OnDragMove(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CGoldIcon>(hdr)->OnDragEnd(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        default:
            return UiCtlInstanceProc<CGoldIcon>(hdr, wparam, lparam);
    }
}

// Keeps only the amount and the style; the children are looked up by id each time. The label
// exists in the single amount style alone, so code that uses it must allow for null.
class CGold final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override;
    void OnLayout(const FrameMsgLayout& layout) override;
    void OnMeasure(FrameMsgMeasure& m) override;
    void OnNotify(const NotifyParams& n) override {
        if ((n.childId == GOLD_CHILD_GOLD_ICON || n.childId == GOLD_CHILD_PLAT_ICON) &&
            n.notifyId == GOLD_NOTIFY_DRAG_END)
            FrameNotifyParent(m_frameId, GOLD_NOTIFY_DRAG_END, n.data, 0);
    }

    void SetAmount(u32 amount);
    void Recolor();
    // A gold broadcast {inventory, amount}: the amount shown when it is the kind of gold shown,
    // else the colour against it.
    void OnGold(u32 msgId, u32 amount) {
        // Carried takes precedence if both styles are set, as it does in OnCreate. A control with
        // neither style, such as one showing a price, gets 0 here and keeps its amount through the
        // broadcasts.
        const u32 shows = (m_style & GOLD_STYLE_CARRIED)   ? (u32)UI_MSG_ITEM_GOLD
                          : (m_style & GOLD_STYLE_ACCOUNT) ? (u32)UI_MSG_ITEM_STORAGE_GOLD
                                                           : 0;
        // SetAmount recolours by itself when an afford style is set, so the other branch is needed
        // only when the amount stays and the gold it is measured against changes.
        if (msgId == shows)
            SetAmount(amount);
        else if (m_style & (GOLD_STYLE_AFFORD | GOLD_STYLE_AFFORD_ACCOUNT))
            Recolor();
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    u32 m_amount = 0;
    u32 m_style = 0;
};

FrameId GoldText(FrameId parent, u32 child) {
    const FrameId t = FrameCreate(parent, GOLD_TEXT_STYLE, child, CtlTextProc, 0, nullptr);
    FrameSendMessage(t, CTLTEXT_MSG_SET_FLAGS, GOLD_TEXT_FLAGS, 0);
    CtlTextSetColor(t, ITEM_COLOR_LABEL);
    return t;
}

void CGold::OnCreate(uintptr_t) {
    const FrameId f = m_frameId;
    m_style = FrameTestStyles(f, ~0u);
    // Recolor compares against one total, either carried gold or carried plus storage, so the two
    // styles exclude each other.
    ASSERTMSG(!((m_style & GOLD_STYLE_AFFORD) && (m_style & GOLD_STYLE_AFFORD_ACCOUNT)),
              "!(showAffordability && showAffordabilityWithAccount)");
    FrameSetMouseFlags(f, 0, ~0u);
    GoldText(f, GOLD_CHILD_PLAT_TEXT);
    GoldText(f, GOLD_CHILD_GOLD_TEXT);
    if (m_style & GOLD_STYLE_SINGLE_AMOUNT)
        CtlTextSetText(GoldText(f, GOLD_CHILD_LABEL), TextEncodeId(GOLD_TEXT_LABEL));
    const HFrameImageList coins = ItemUiCoinImages();
    // No drag overrides the kind of gold shown, and an amount that is neither carried nor stored
    // cannot be dragged either.
    const u32 iconStyle = (m_style & GOLD_STYLE_NO_DRAG)   ? 0
                          : (m_style & GOLD_STYLE_CARRIED) ? GOLD_ICON_DRAG_CARRIED
                          : (m_style & GOLD_STYLE_ACCOUNT) ? GOLD_ICON_DRAG_ACCOUNT
                                                           : 0;
    const GoldIconParam plat{ITEM_COIN_PLATINUM, coins}, gold{ITEM_COIN_GOLD, coins};
    const FrameId platIcon =
        FrameCreate(f, iconStyle, GOLD_CHILD_PLAT_ICON, GoldIconProc, (uintptr_t)&plat, nullptr);
    const FrameId goldIcon =
        FrameCreate(f, iconStyle, GOLD_CHILD_GOLD_ICON, GoldIconProc, (uintptr_t)&gold, nullptr);
    ItemUiSetTip(platIcon, ITEM_TEXT_PLATINUM);
    ItemUiSetTip(goldIcon, ITEM_TEXT_GOLD);
    // Must come after both icons are created, since each duplicates the handle in its OnCreate.
    HandleClose(coins);
    // The present amount is read once here and the broadcasts keep it current. SetAmount needs the
    // texts and icons, so this follows their creation.
    if (m_style & GOLD_STYLE_CARRIED) {
        FrameRegisterBroadcast(f, UI_MSG_ITEM_GOLD);
        SetAmount(ItemCliGetGold());
    } else if (m_style & GOLD_STYLE_ACCOUNT) {
        FrameRegisterBroadcast(f, UI_MSG_ITEM_STORAGE_GOLD);
        SetAmount(ItemCliGetStorageGold());
    } else {
        SetAmount(0);
    }
    // Carried gold counts for both afford styles, storage gold only for the one that includes the
    // account.
    if (m_style & (GOLD_STYLE_AFFORD | GOLD_STYLE_AFFORD_ACCOUNT))
        FrameRegisterBroadcast(f, UI_MSG_ITEM_GOLD);
    if (m_style & GOLD_STYLE_AFFORD_ACCOUNT)
        FrameRegisterBroadcast(f, UI_MSG_ITEM_STORAGE_GOLD);
}

void CGold::SetAmount(u32 amount) {
    m_amount = amount;
    const FrameId goldText = Child(GOLD_CHILD_GOLD_TEXT), platText = Child(GOLD_CHILD_PLAT_TEXT);
    FrameShow(goldText, true);
    FrameShow(Child(GOLD_CHILD_GOLD_ICON), true);
    if (m_style & GOLD_STYLE_SINGLE_AMOUNT) {
        FrameShow(platText, false);
        FrameShow(Child(GOLD_CHILD_PLAT_ICON), false);
        CtlTextSetText(goldText, TextEncode(ITEM_TEXT_NUMBER, TEXT_PARAM_NUM1, amount, 0u));
    } else {
        // 12345 shows as 12 platinum and 345 gold. 345 alone hides the platinum pair, unless the
        // style asks for it, and then it reads 0. The single amount style above shows the whole
        // number undivided.
        const bool platinum = amount / 1000 || (m_style & GOLD_STYLE_SHOW_PLATINUM);
        FrameShow(platText, platinum);
        FrameShow(Child(GOLD_CHILD_PLAT_ICON), platinum);
        CtlTextSetText(goldText, TextEncode(ITEM_TEXT_NUMBER, TEXT_PARAM_NUM1, amount % 1000, 0u));
        if (platinum)
            CtlTextSetText(platText, TextEncode(ITEM_TEXT_NUMBER, TEXT_PARAM_NUM1, amount / 1000, 0u));
    }
    // The colour depends on the amount as well as on the gold owned, so a new amount may turn red
    // or back.
    if (m_style & (GOLD_STYLE_AFFORD | GOLD_STYLE_AFFORD_ACCOUNT))
        Recolor();
    // The new number may be wider or narrower and the platinum pair may have come or gone, so both
    // the size and the positions are out of date.
    FrameInvalidateSize(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

void CGold::Recolor() {
    ASSERTMSG(m_style & (GOLD_STYLE_AFFORD | GOLD_STYLE_AFFORD_ACCOUNT),
              "showAffordability || showAffordabilityWithAccount");
    // Summed in 64 bits so that carried plus storage gold cannot wrap. Having exactly enough
    // counts as affordable: with 500 available, 500 keeps the label colour and 501 turns red.
    u64 available = ItemCliGetGold();
    if (m_style & GOLD_STYLE_AFFORD_ACCOUNT)
        available += ItemCliGetStorageGold();
    const u32 color = m_amount > available ? GOLD_COLOR_RED : ITEM_COLOR_LABEL;
    for (u32 child : {GOLD_CHILD_PLAT_TEXT, GOLD_CHILD_GOLD_TEXT, GOLD_CHILD_LABEL}) {
        if (const FrameId t = Child(child))
            CtlTextSetColor(t, color);
    }
}

// A missing text, such as the label outside the single amount style, takes no width, and a
// negative measure is raised to zero.
float TextWidth(FrameId text, float w, float h) {
    return text ? std::max(0.f, FrameMeasure(text, {w, h}).x) : 0;
}

void CGold::OnLayout(const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    const float s = std::min(h, GOLD_ICON_MAX);
    const FrameId gold = Child(GOLD_CHILD_GOLD_TEXT), plat = Child(GOLD_CHILD_PLAT_TEXT),
                  label = Child(GOLD_CHILD_LABEL);
    const float goldW = TextWidth(gold, w, h), platW = TextWidth(plat, w, h), labelW = TextWidth(label, w, h);
    const bool platShown = FrameIsShown(plat);
    auto text = [&](FrameId t, float x, float width) { FrameSetRect(t, {x, -1}, {width, s}); };
    auto icon = [&](u32 child, float x) { FrameSetRect(Child(child), {x, 0}, {s, s}); };
    // Runs left to right. With icons of 32, a platinum text of 20 and a gold text of 30, the
    // platinum text is at 0, its icon at 20, the gold text at 56 and its icon at 86; a label would
    // follow the gold icon.
    if (m_style & GOLD_STYLE_ALIGN_LEFT) {
        float x = 0;
        if (platShown) {
            text(plat, x, platW);
            x += platW;
            icon(GOLD_CHILD_PLAT_ICON, x);
            x += s + GOLD_PLAT_GAP;
        }
        text(gold, x, goldW);
        x += goldW;
        icon(GOLD_CHILD_GOLD_ICON, x);
        if (label)
            text(label, x + s, labelW);
    } else {
        // Runs right to left from the far edge, moving x back by each width before placing. With
        // the same sizes in a width of 200 and no label, the gold icon is at 168, the gold text at
        // 138, the platinum icon at 102 and its text at 82.
        float x = w;
        if (label)
            text(label, x -= labelW, labelW);
        icon(GOLD_CHILD_GOLD_ICON, x -= s);
        text(gold, x -= goldW, goldW);
        if (platShown) {
            icon(GOLD_CHILD_PLAT_ICON, x -= s + GOLD_PLAT_GAP);
            text(plat, x -= platW, platW);
        }
    }
}

// Must add up the same pieces as OnLayout or the row will not fit. Texts of 30 and 20 with icons
// of 32 give 30 + 32 + 20 + 32 + 4 = 118, where the left-aligned row ends. The height is the icon
// side unless a text is taller.
void CGold::OnMeasure(FrameMsgMeasure& m) {
    const float s = std::min(m.maxHeight, GOLD_ICON_MAX);
    float width = 0, height = s;
    auto add = [&](FrameId t, float extra) {
        const FrameVec2 size = FrameMeasure(t, {m.maxWidth, m.maxHeight});
        width += std::max(0.f, size.x) + extra;
        height = std::max(height, size.y);
    };
    const FrameId gold = Child(GOLD_CHILD_GOLD_TEXT), plat = Child(GOLD_CHILD_PLAT_TEXT),
                  label = Child(GOLD_CHILD_LABEL);
    if (FrameIsShown(gold)) {
        add(gold, s);
        if (label)
            add(label, 0);
    }
    if (FrameIsShown(plat))
        add(plat, s + GOLD_PLAT_GAP);
    m.answer[0] = width;
    m.answer[1] = height;
}

}  // namespace

i32 GmGoldProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GOLD_MSG_SET_AMOUNT:
            UiCtlInstanceGet<CGold>(hdr)->SetAmount((u32)wparam);
            return 0;
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_STORAGE_GOLD:
            // The amount is word 1 of the record, so a broadcast with fewer than two words is
            // ignored.
            if (lparam >= 2)
                UiCtlInstanceGet<CGold>(hdr)->OnGold(hdr.msgId, (u32)((const uintptr_t*)wparam)[1]);
            return 0;
        default:
            return UiCtlInstanceProc<CGold>(hdr, wparam, lparam);
    }
}

u32 GmGoldDepositHeadroom() {
    const u32 account = ItemCliGetStorageGold();
    // The test for a full account comes first because the subtraction is unsigned and would wrap
    // to a huge number past the limit. With a limit of 1000, say, 990 stored and 50 carried, the
    // answer is 10; with only 4 carried it is 4.
    return account > GOLD_ACCOUNT_MAX - 1 ? 0 : std::min(ItemCliGetGold(), GOLD_ACCOUNT_MAX - account);
}

u32 GmGoldWithdrawHeadroom() {
    const u32 carried = ItemCliGetGold();
    // The mirror of the deposit: the room left under the carried limit, or all the stored gold if
    // that is less, and 0 once the limit is reached.
    return carried > GOLD_CARRIED_MAX - 1 ? 0 : std::min(ItemCliGetStorageGold(), GOLD_CARRIED_MAX - carried);
}
