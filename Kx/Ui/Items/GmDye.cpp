// The dye window (floating dialog DLG_DYE): up to four dyes mixed for one item, the mix checked
// and what is wrong named before the dye request may go, and its dye slots.
#include <array>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmDye.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Items/Marketplace/Marp.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Runs the dye window, which holds one item id and four dye ids and shows the mix of the dyes'
// colours. Each slot is a child with its own copy of its dye id: a drag, a drop or the loss of the
// item changes that copy and notifies the window, which records the change in SlotChanged. Check
// then derives the mix and the warning from the window's ids and passes them to the preview, the
// warning text and the Apply button. The ids in the window and in the slots must stay in step, so
// a slot the window empties itself is told by message.
enum : u32 {
    DYE_CHILD_APPLY = 0,
    DYE_CHILD_CANCEL = 1,
    // The slots take ids 2 to 5, one per index, and OnNotify turns an id back into an index by
    // subtracting this one. Another child must stay outside that range.
    DYE_CHILD_SLOT0 = 2,
    DYE_CHILD_PREVIEW = 6,
    DYE_CHILD_WARNING = 8,
};
constexpr u32 DYE_SLOTS = 4;
const char16_t* const DYE_SLOT_NAMES[DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
constexpr u32 DYE_TEXT_APPLY = 56283;
// The warnings are text ids shown as they are. DYE_TEXT_NONE goes through the same path and is
// also the one value that enables Apply.
constexpr u32 DYE_WARNING_NO_ITEM = 56451, DYE_WARNING_NO_DYE = 56450, DYE_WARNING_MIXED_KINDS = 56400,
              DYE_WARNING_ONE_COLOUR = 56453, DYE_WARNING_SAME_COLOURS = 56452, DYE_TEXT_NONE = 1;
constexpr u32 DYE_WARNING_COLOR = 0xFFFC423B;
constexpr u32 DYE_SOUND_APPLY = 91632;
constexpr u32 DYE_ITEM_FLAG_COLOURED = 0x20000000;  // the item's colour word holds its colours
constexpr u32 DYE_SLOT_LOOK = 1024, DYE_SLOT_LOOK_HOVER = 0x800;
constexpr u32 DYE_ACCEPT = 3;
constexpr u32 DYE_PREVIEW_STYLE = 0x1040;
constexpr u32 ITEM_TYPE_DYE = 10;

u32 DyeColors(u32 dye) {
    u32 colors = 0;
    // The zero set above stands if the call writes nothing, and zero reads as no colours
    // everywhere below.
    ItemCliGetCode590(dye, &colors);
    return colors;
}

// The colours of a code, lowest nibble first.
template <class F>
void ForEachColor(u32 code, F f) {
    // Zero nibbles are skipped, not taken as the end: 0x302 calls f with 2, then with 3.
    for (; code; code >>= 4) {
        if (code & 0xF)
            f(code & 0xF);
    }
}

// Counts nibbles, not distinct colours, so 0x22 gives 2.
u32 ColorCount(u32 code) {
    u32 n = 0;
    ForEachColor(code, [&](u32) { ++n; });
    return n;
}

// An item of the dye type without any colours is turned down too, since it would add nothing to
// the mix.
bool IsDye(u32 item) {
    const ItemData* d = ItemCliGetData(item);
    return d && d->type == ITEM_TYPE_DYE && DyeColors(item);
}

// ---- A dye slot ----

class CGmDyeSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        // The image class goes on before Show, because Show sends its item and look messages to
        // this same frame.
        if (const FrameProc image = GmProcs().itemImageProc)
            FrameAddClass(m_frameId, image, 0);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_REMOVED);
        Show((u32)createParam);
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (m.button != 0 || !m_dyeId)
            return;
        // Copied because Show(0) clears m_dyeId once the drag has begun. The slot gives its dye up
        // at the start of the drag and nothing here puts it back, so a drag that ends nowhere
        // leaves the slot empty.
        const u32 dye = m_dyeId;
        FrameBeginDrag(m_frameId, 0, 0, DRAG_TYPE_DYE_SLOT, &dye, sizeof dye);
        Show(0);
        FrameNotifyParent(m_frameId, GM_DYE_SLOT_NOTIFY_CHANGED, 0, 0);
    }
    // Does not notify the window. Callers that act on the player's drag or on a removed item do so
    // themselves; GM_DYE_SLOT_MSG_EMPTY does not, as the window has already cleared its own entry.
    void Show(u32 dye) {
        m_dyeId = dye;
        const uintptr_t words[3] = {0, dye, 0};
        FrameSendMessage(m_frameId, ITEM_IMAGE_MSG_ITEM, (uintptr_t)words, 0);
        FrameSendMessage(m_frameId, ITEM_IMAGE_MSG_LOOK, m_look, 0);
    }
    void SetHover(bool on) {
        m_look = on ? (m_look | DYE_SLOT_LOOK_HOVER) : (m_look & ~DYE_SLOT_LOOK_HOVER);
        FrameSendMessage(m_frameId, ITEM_IMAGE_MSG_LOOK, m_look, 0);
    }

    u32 m_look = DYE_SLOT_LOOK;
    u32 m_dyeId = 0;
};

// Hover and drop share this test, so a slot lights up for just what it would take. Zero means the
// drag is of another kind or carries no usable dye.
u32 DraggedDye(const FrameDragMsg& drag) {
    const u32 x = drag.data ? *(const u32*)drag.data : 0;
    return (drag.dragType == DRAG_TYPE_ITEM || drag.dragType == DRAG_TYPE_DYE_SLOT) && IsDye(x) ? x : 0;
}

}  // namespace

i32 GmDyeSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_DYE_SLOT_MSG_EMPTY:
            UiCtlInstanceGet<CGmDyeSlot>(hdr)->Show(0);
            return 0;
        case FRAME_MSG_DRAG:
            if (!wparam)
                UiCtlInstanceGet<CGmDyeSlot>(hdr)->SetHover(false);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *(const FrameDragMsg*)wparam;
            const bool takes = DraggedDye(drag) != 0;
            *(uintptr_t*)drag.accepted = takes ? DYE_ACCEPT : 0;
            UiCtlInstanceGet<CGmDyeSlot>(hdr)->SetHover(takes);
            return FrameDefProc(hdr, wparam, lparam);
        }
        case FRAME_MSG_DROP: {
            CGmDyeSlot* slot = UiCtlInstanceGet<CGmDyeSlot>(hdr);
            slot->SetHover(false);
            // A drop that is no dye leaves the present one in place; a dye replaces it.
            if (const u32 dye = DraggedDye(*(const FrameDragMsg*)wparam)) {
                slot->Show(dye);
                FrameNotifyParent(hdr.frameId, GM_DYE_SLOT_NOTIFY_CHANGED, dye, 0);
            }
            return FrameDefProc(hdr, wparam, lparam);
        }
        case UI_MSG_ITEM_REMOVED: {
            CGmDyeSlot* slot = UiCtlInstanceGet<CGmDyeSlot>(hdr);
            // Word 1 of the broadcast is compared with the dye, and the count in lparam is checked
            // before it is read. Each slot hears the broadcast itself, so a dye held by two slots
            // leaves both.
            if (lparam >= 2 && slot->m_dyeId && ((const uintptr_t*)wparam)[1] == slot->m_dyeId) {
                slot->Show(0);
                FrameNotifyParent(hdr.frameId, GM_DYE_SLOT_NOTIFY_CHANGED, 0, 0);
            }
            return 0;
        }
        default:
            return UiCtlInstanceProc<CGmDyeSlot>(hdr, wparam, lparam);
    }
}

u32 GmDyeMix(const u32 dyes[4]) {
    u32 mix = 0;
    // Dyes 0x21 and 0x3 give 0x123: colours 1 and 2 are shifted in, then 3. With more than four
    // colours the earliest fall off the top: 0x21, 0x43 and 0x5 make 0x12345, cut to 0x2345.
    for (u32 k = 0; k < DYE_SLOTS; ++k) {
        if (dyes[k])
            ForEachColor(DyeColors(dyes[k]), [&](u32 c) { mix = mix << 4 | c; });
    }
    return mix & 0xFFFF;
}

// The first problem found wins. The order matters: the later tests rely on an item and on a mix
// that is not empty.
u32 GmDyeWarning(u32 item, const u32 dyes[4]) {
    if (!item)
        return DYE_WARNING_NO_ITEM;
    const u32 mix = GmDyeMix(dyes);
    if (!mix)
        return DYE_WARNING_NO_DYE;
    // A dye of one colour may not be combined with a dye of several. This looks at each dye alone,
    // because the mix no longer tells which dye a colour came from.
    bool single = false, multi = false;
    for (u32 k = 0; k < DYE_SLOTS; ++k) {
        if (dyes[k]) {
            const u32 n = ColorCount(DyeColors(dyes[k]));
            single = single || n == 1;
            multi = multi || n > 1;
        }
    }
    if (single && multi)
        return DYE_WARNING_MIXED_KINDS;
    // Each colour counted in full: four nibbles of one colour are four, not a carry into the next.
    std::array<u32, 16> ofMix{};
    ForEachColor(mix, [&](u32 c) { ++ofMix[c]; });
    const u32 colors = ColorCount(mix);
    for (u32 c = 1; c < 16; ++c) {
        // Fires when two or more colours are all the same, as in 0x333. A single colour, 0x3,
        // passes.
        if (colors >= 2 && ofMix[c] == colors)
            return DYE_WARNING_ONE_COLOUR;
    }
    const ItemData* data = ItemCliGetData(item);
    if (data && (data->flags & DYE_ITEM_FLAG_COLOURED)) {
        std::array<u32, 16> ofItem{};
        ForEachColor(data->dyeColour, [&](u32 c) { ++ofItem[c]; });
        // Comparing counts ignores the order: an item coloured 0x21 matches the mix 0x12, while
        // 0x112 does not, having colour 1 twice.
        if (ofItem == ofMix)
            return DYE_WARNING_SAME_COLOURS;
    }
    return DYE_TEXT_NONE;
}

namespace {

// ---- The window ----

class CGmDye final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* open = (const ItemUiDyeOpen*)createParam;
        const FrameId f = m_frameId;
        // Only the first slot can start filled. Without a record the window opens with no dye and
        // no item, and Check shows the warning for that.
        m_dyeId[0] = open ? (u32)open->dye : 0;
        m_itemId = open ? (u32)open->target : 0;
        FrameCreate(f, UI_CTL_BTN_STYLE_FACE, DYE_CHILD_APPLY, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(DYE_TEXT_APPLY), u"Apply");
        FrameCreate(f, UI_CTL_BTN_STYLE_FACE, DYE_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(ITEM_TEXT_CANCEL), u"Cancel");
        for (u32 k = 0; k < DYE_SLOTS; ++k)
            FrameCreate(f, 0, DYE_CHILD_SLOT0 + k, GmDyeSlotProc, m_dyeId[k], DYE_SLOT_NAMES[k]);
        if (const FrameProc preview = GmProcs().dyePreviewProc)
            FrameCreate(f, DYE_PREVIEW_STYLE, DYE_CHILD_PREVIEW, preview, m_itemId, u"Preview");
        const FrameId warning = FrameCreate(f, 0, DYE_CHILD_WARNING, CtlTextProc, 0, u"MixWarning");
        CtlTextSetColor(warning, DYE_WARNING_COLOR);
        FrameSetForm(f, u"GmView-Dye");
        FrameSetMaxSize(f, 400, 600);
        // Comes last because it looks up the preview, the warning text and the Apply button among
        // the children made above.
        Check();
    }
    void OnNotify(const NotifyParams& n) override;

    // Must run after every change to m_dyeId or m_itemId, since the preview, the warning and the
    // Apply button are set nowhere else.
    void Check() {
        const FrameId f = m_frameId;
        if (const FrameId preview = FrameGetChild(f, DYE_CHILD_PREVIEW))
            FrameSendMessage(preview, GM_DYE_PREVIEW_MSG_MIX, GmDyeMix(m_dyeId), 0);
        const u32 warning = GmDyeWarning(m_itemId, m_dyeId);
        CtlTextSetText(FrameGetChild(f, DYE_CHILD_WARNING), TextEncodeId(warning));
        FrameEnable(FrameGetChild(f, DYE_CHILD_APPLY), warning == DYE_TEXT_NONE);
    }
    void SlotChanged(u32 k, u32 dye) {
        if (dye == m_dyeId[k])
            return;
        if (dye) {
            // A dye goes in no more slots than it has pieces: the one that would be too many
            // leaves the earliest slot holding it.
            const u32 quantity = ItemCliGetQuantity(dye);
            // Slot k cannot be among those counted, as it held something else. With one piece, the
            // other slot holding the dye is emptied, so the dye moves. With two pieces and slots 0
            // and 1 holding it, slot 0 keeps its dye and slot 1 is emptied, which leaves room for
            // slot k.
            u32 found = 0;
            for (u32 i = 0; i < DYE_SLOTS; ++i) {
                if (m_dyeId[i] != dye)
                    continue;
                if (++found >= quantity) {
                    m_dyeId[i] = 0;
                    FrameSendMessage(FrameGetChild(m_frameId, DYE_CHILD_SLOT0 + i), GM_DYE_SLOT_MSG_EMPTY, 0,
                                     0);
                }
            }
        }
        // Set after the loop, or the new entry would be counted against the quantity and could be
        // cleared again.
        m_dyeId[k] = dye;
        Check();
    }
    // Packs the filled slots to the front, so dyes in slots 0 and 2 go out as two entries in a
    // row. A listed dye ends it before anything is sent and the window stays open; otherwise the
    // window closes at once, without waiting for an answer.
    void Apply() {
        u32 dyes[DYE_SLOTS] = {}, count = 0;
        for (u32 k = 0; k < DYE_SLOTS; ++k) {
            // A dye a marketplace listing holds leaves it only once the player confirms, which
            // this client never asks: nothing is dyed.
            if (m_dyeId[k] && MarpItemIsListed(m_dyeId[k]))
                return;
            if (m_dyeId[k])
                dyes[count++] = m_dyeId[k];
        }
        ASSERTMSG(m_itemId, "m_itemId");
        ItemCliSendDye(m_itemId, count, dyes);
        GmProcs().uiSoundPlay(DYE_SOUND_APPLY);
        FrameDestroy(m_frameId);
    }

    u32 m_dyeId[DYE_SLOTS] = {};
    u32 m_itemId = 0;
};

void CGmDye::OnNotify(const NotifyParams& n) {
    // Slot notifications are settled here whatever their id, so they never reach the button and
    // preview tests below.
    if (n.childId >= DYE_CHILD_SLOT0 && n.childId < DYE_CHILD_SLOT0 + DYE_SLOTS) {
        if (n.notifyId == GM_DYE_SLOT_NOTIFY_CHANGED)
            SlotChanged(n.childId - DYE_CHILD_SLOT0, (u32)n.data);
        return;
    }
    if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        if (n.childId == DYE_CHILD_APPLY)
            Apply();
        else if (n.childId == DYE_CHILD_CANCEL)
            FrameDestroy(m_frameId);
        return;
    }
    if (n.childId == DYE_CHILD_PREVIEW && n.notifyId == GM_DYE_PREVIEW_NOTIFY_ITEM) {
        // A report of 0 clears the item, and Check then disables Apply.
        m_itemId = (u32)n.data;
        Check();
    }
}

}  // namespace

i32 GmDyeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGmDye>(hdr, wparam, lparam);
}
