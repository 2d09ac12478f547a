// The item tooltips: an item's name over its description in the game's tip box, the variants for
// an item with a value of its own, two items compared and an item sold in lots. Each rewrites
// its texts when the item client says one of its items changed.
#include <algorithm>

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Child ids inside a tip. The plain and typed tips create TEXT and NAME, the lot tip adds TEXT2,
// and the compare tip uses all four, one NAME/TEXT pair per item.
enum : u32 {
    TIP_CHILD_TEXT = 0,
    TIP_CHILD_NAME = 1,
    TIP_CHILD_TEXT2 = 2,  // the compared item's description, or the lot line
    TIP_CHILD_NAME2 = 3,
};
constexpr u32 TIP_NAME_STYLE = 7;
constexpr float TIP_MAX_WIDTH = 400, TIP_GAP = 5;
constexpr u32 TIP_TEXT_NO_DESCRIPTION = 1, TIP_TEXT_LOTS = 1060, TIP_TEXT_NO_LOT = 1061;

// The name children differ from the description children just by the style flags sent here, so a
// new kind of name child has to be added to this test too.
FrameId TipText(FrameId tip, u32 child) {
    const FrameId f = FrameCreate(tip, 0x300, child, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(f, 0, ~0u);
    if (child == TIP_CHILD_NAME || child == TIP_CHILD_NAME2)
        FrameSendMessage(f, CTLTEXTML_MSG_SET_FLAGS, TIP_NAME_STYLE, 0);
    return f;
}

// The value an item's requirements are judged against: its carrier's, for the owner style.
u32 OwnerValue(u32 itemId) {
    // Gives 0 when the item has no owner inventory, the inventory has no agent, or the agent does
    // not validate. The && order matters: the value is asked for only after avValidate has
    // accepted the agent.
    const u32 inventoryId = ItemCliGetOwnerInventory(itemId);
    const u32 agent = inventoryId ? GmItemGetInventoryAgent(inventoryId) : 0;
    return agent && GmProcs().avValidate(agent) ? GmProcs().avCharGetItemValue(agent) : 0;
}

// The name into one child, the description (or text 1) into the other.
void SetItemTexts(FrameId tip, u32 nameChild, u32 textChild, u32 itemId, u32 flags, u32 value) {
    // Both pointers start null and are tested for null as well as for an empty string, so an item
    // without a name or description still gets a fallback text and no child keeps the text of an
    // earlier refresh.
    const char16_t* name = nullptr;
    const char16_t* text = nullptr;
    ItemCliGetName(itemId, flags, 0, value, &name, &text);
    CtlTextMlSetText(FrameGetChild(tip, nameChild), name && *name ? name : TextEncodeId(ITEM_TEXT_EMPTY));
    CtlTextMlSetText(FrameGetChild(tip, textChild),
                     text && *text ? text : TextEncodeId(TIP_TEXT_NO_DESCRIPTION));
}

// Name, then (when the description has any height) the gap and the description.
FrameVec2 MeasureBlock(FrameId tip, u32 nameChild, u32 textChild, FrameVec2 room) {
    // With a room of 400 x 100, a name of 120 x 20 and a description of 300 x 60, the block is 300
    // wide and 20 + 5 + 60 = 85 high. The gap is not taken off the description's room, so the sum
    // can pass the limit, which is why the result is clamped to the room at the end.
    const FrameVec2 name = FrameMeasure(FrameGetChild(tip, nameChild), room);
    FrameVec2 size = name;
    // A name taller than the room would leave a negative height for the description; the lower
    // bound of 0 prevents that.
    const FrameVec2 text =
        FrameMeasure(FrameGetChild(tip, textChild), {room.x, std::max(0.f, room.y - name.y)});
    if (text.y > 0) {
        size.x = std::max(size.x, text.x);
        size.y += TIP_GAP + text.y;
    }
    return {std::min(size.x, room.x), std::min(size.y, room.y)};
}

// The margins are shared by the successive calls of one layout, so the order of the calls decides
// the order of the children from the top down.
void PlaceTop(FrameId tip, u32 child, FrameRect* margins) {
    FrameMarginsParams params{};
    FramePlaceInMargins(FrameGetChild(tip, child), 0x114, margins, &params);
}

// The plain tip and the base of the other three. A variant reads its own creation record in
// OnCreate, fills the members and then calls Create; it overrides Refresh for its texts, and
// Shows, OnMeasure and OnLayout when it has more than one block.
class CGmTipItem : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The record is read during creation and its values are copied, so the tip holds no
        // pointer to it afterwards.
        const auto* p = (const GmTipItemParam*)createParam;
        m_item = p->itemId;
        m_flags = p->nameFlags;
        Create();
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 size = MeasureBlock(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, Room(m));
        m.answer[0] = size.x;
        m.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        LayoutBlock(TIP_CHILD_NAME, TIP_CHILD_TEXT, &margins);
    }
    // With the GM_TIP_OWNER style the value is looked up again at each refresh and so follows the
    // item's present carrier. Without it m_value is used, which this class leaves at 0.
    virtual void Refresh() {
        SetItemTexts(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, m_item, m_flags,
                     (FrameTestStyles(m_frameId, GM_TIP_OWNER) ? OwnerValue(m_item) : m_value));
    }
    // TipProc asks this before refreshing, so a variant that shows more items must widen it or it
    // will miss their changes.
    virtual bool Shows(u32 itemId) const { return itemId == m_item; }
    virtual ~CGmTipItem() = default;

    u32 m_item = 0, m_flags = 0, m_value = 0;

protected:
    // The common end of creation. The members must be set and a variant's extra children made
    // before this call, because it finishes with Refresh, which is virtual and writes into those
    // children.
    void Create() {
        TipText(m_frameId, TIP_CHILD_TEXT);
        TipText(m_frameId, TIP_CHILD_NAME);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_CHANGED);
        Refresh();
    }
    // Caps the width at 400 and passes the height on: an offer of 1000 x 600 becomes 400 x 600, an
    // offer of 250 x 600 stays as it is.
    static FrameVec2 Room(const FrameMsgMeasure& m) {
        return {std::min(m.maxWidth, TIP_MAX_WIDTH), m.maxHeight};
    }
    // What is left of the margins goes back through the pointer, and the compare and lot tips
    // continue from there with their second part.
    void LayoutBlock(u32 nameChild, u32 textChild, FrameRect* margins) {
        PlaceTop(m_frameId, nameChild, margins);
        FrameMarginsShrink(TIP_GAP, 0x10, margins);
        PlaceTop(m_frameId, textChild, margins);
    }
};

// Takes its value from the creation record and keeps it for the life of the tip; its Refresh does
// not look at the owner style.
class CGmTipItemTyped final : public CGmTipItem {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = (const GmTipItemTypedParam*)createParam;
        m_item = p->itemId;
        m_value = p->value;
        m_flags = p->nameFlags;
        Create();
    }
    void Refresh() override {
        SetItemTexts(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, m_item, m_flags, m_value);
    }
};

class CGmTipItemCompare final : public CGmTipItem {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = (const GmTipItemCompareParam*)createParam;
        m_item = p->firstItemId;
        m_second = p->secondItemId;
        m_flags = p->nameFlags;
        // The second pair must exist before Create, whose Refresh call fills both pairs.
        TipText(m_frameId, TIP_CHILD_TEXT2);
        TipText(m_frameId, TIP_CHILD_NAME2);
        Create();
    }
    void Refresh() override {
        SetItemTexts(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, m_item, m_flags, 0);
        SetItemTexts(m_frameId, TIP_CHILD_NAME2, TIP_CHILD_TEXT2, m_second, m_flags, 0);
    }
    // A change to either item rewrites both blocks, since Refresh does not tell them apart.
    bool Shows(u32 itemId) const override { return itemId == m_item || itemId == m_second; }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 room = Room(m);
        const FrameVec2 first = MeasureBlock(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, room);
        // Half a line of text separates the blocks. In a room 300 high, with a first block of 100
        // and a font height of 16, the second block is measured in 300 - 100 - 8 = 192.
        const float between = FrameGetFontHeight(m_frameId) / 2;
        const FrameVec2 second = MeasureBlock(m_frameId, TIP_CHILD_NAME2, TIP_CHILD_TEXT2,
                                              {room.x, std::max(0.f, room.y - first.y - between)});
        m.answer[0] = std::max(first.x, second.x);
        m.answer[1] = std::min(room.y, first.y + between + second.y);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        LayoutBlock(TIP_CHILD_NAME, TIP_CHILD_TEXT, &margins);
        // The same half line as in OnMeasure; if the two differ, the measured height no longer
        // fits the layout.
        FrameMarginsShrink(FrameGetFontHeight(m_frameId) / 2, 0x10, &margins);
        LayoutBlock(TIP_CHILD_NAME2, TIP_CHILD_TEXT2, &margins);
    }

    u32 m_second = 0;
};

class CGmTipItemLot final : public CGmTipItem {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = (const GmTipItemLotParam*)createParam;
        // Refresh divides by the lot size, so a record with 0 is caught before it is stored.
        ASSERTMSG(p->lotSize, "m_stackSize");
        m_item = p->itemId;
        m_lotSize = p->lotSize;
        m_flags = p->nameFlags;
        TipText(m_frameId, TIP_CHILD_TEXT2);
        Create();
    }
    void Refresh() override {
        // The base writes name and description, including the owner value when the style asks for
        // it; this override then adds the lot line.
        CGmTipItem::Refresh();
        // Whole lots only: a quantity of 250 in lots of 100 gives 2 and the other 50 are not
        // mentioned, while 99 gives 0 and selects the text for no lot.
        const u32 lots = ItemCliGetQuantity(m_item) / m_lotSize;
        const char16_t* name = ItemCliGetNameText(m_item, m_flags, 0);
        if (!name || !*name)
            name = TextEncodeId(ITEM_TEXT_EMPTY);
        // The numbers are placed differently in the two texts: with lots, NUM1 is the lot count
        // and the next one the lot size; without, NUM1 is the lot size. The final 0u ends the
        // parameter list.
        const char16_t* line =
            lots ? TextEncode(TIP_TEXT_LOTS, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, lots,
                              TEXT_PARAM_NUM1 + 1u, m_lotSize, 0u)
                 : TextEncode(TIP_TEXT_NO_LOT, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, m_lotSize, 0u);
        CtlTextMlSetText(FrameGetChild(m_frameId, TIP_CHILD_TEXT2), line);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 room = Room(m);
        const FrameVec2 block = MeasureBlock(m_frameId, TIP_CHILD_NAME, TIP_CHILD_TEXT, room);
        const float font = FrameGetFontHeight(m_frameId);
        // The lot line stands one full font height below the block, and OnLayout must take off the
        // same distance.
        const FrameVec2 line = FrameMeasure(FrameGetChild(m_frameId, TIP_CHILD_TEXT2),
                                            {room.x, std::max(0.f, room.y - block.y - font)});
        m.answer[0] = std::max(block.x, line.x);
        m.answer[1] = std::min(room.y, block.y + font + line.y);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        LayoutBlock(TIP_CHILD_NAME, TIP_CHILD_TEXT, &margins);
        FrameMarginsShrink(FrameGetFontHeight(m_frameId), 0x10, &margins);
        PlaceTop(m_frameId, TIP_CHILD_TEXT2, &margins);
    }

    // Starts at 1 so that the divisor is not 0 before OnCreate has stored the real size.
    u32 m_lotSize = 1;
};

// The procedure shared by the four tips. T must be the class the frame was created with, since the
// instance is fetched as a T; messages not handled here go on to UiCtlInstanceProc, which is also
// given T.
template <class T>
i32 TipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        // The tip box stands on a static text, whose create parameter is a text: the tip's is
        // its record.
        auto* base = (GetBaseParams*)wparam;
        *base->baseProc = UiCtlTipProc;
        *base->baseCreateParam = 0;
        return 0;
    }
    if (hdr.msgId == UI_MSG_ITEM_CHANGED) {
        T* tip = UiCtlInstanceGet<T>(hdr);
        // lparam counts the words behind wparam and is tested first, so the item id in word 0 is
        // not read from an empty message.
        if (lparam >= 1 && tip->Shows((u32)((const uintptr_t*)wparam)[0])) {
            tip->Refresh();
            // The new texts may wrap to another height, so the tip has to be measured again, not
            // just repainted.
            FrameInvalidateSize(hdr.frameId);
        }
        return 0;
    }
    return UiCtlInstanceProc<T>(hdr, wparam, lparam);
}

}  // namespace

// Each of these procedures casts the creation parameter to its own record without a check, here
// GmTipItemParam, so the creator must pair procedure and record correctly.
i32 GmTipItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TipProc<CGmTipItem>(hdr, wparam, lparam);
}

i32 GmTipItemTypedProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TipProc<CGmTipItemTyped>(hdr, wparam, lparam);
}

i32 GmTipItemCompareProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TipProc<CGmTipItemCompare>(hdr, wparam, lparam);
}

i32 GmTipItemLotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TipProc<CGmTipItemLot>(hdr, wparam, lparam);
}
