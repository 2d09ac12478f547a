// The item split dialog: how many of a stack to take. It follows the stack's quantity while it
// is open and closes when the stack leaves its bag slot.
#include <cstdio>
#include <cstdlib>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Holds the chosen number in m_count and passes every change of it through SetCount, which
// rewrites the box and switches OK. Typing, the spinner and the Max button feed it, and RefreshMax
// lowers it when the stack shrinks. Item broadcasts reach the window procedure, which picks out
// those about this item and either refreshes the maximum or destroys the dialog. OK hands the item
// and count to the parent and closes.
enum : u32 {
    SPLIT_CHILD_PROMPT = 0,
    SPLIT_CHILD_EDIT = 1,
    SPLIT_CHILD_SPINNER = 2,
    SPLIT_CHILD_OK = 3,
    SPLIT_CHILD_MAX = 4,
    SPLIT_CHILD_CANCEL = 5,
};
constexpr u32 SPLIT_EDIT_MAX_CHARS = 7;
constexpr u32 SPLIT_SPINNER_UP = 7, SPLIT_SPINNER_DOWN = 6;
constexpr u32 SPLIT_TEXT_MAX = 962;  // "Max (%num1%)"

// m_count may be 0, which stands for an empty box with OK off. m_maxCount starts at -1 so that the
// first RefreshMax sees a difference and writes the Max caption. m_slot is only kept for the
// caller, through the two slot messages; the dialog itself never acts on it.
class CGmItemSplit final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnNotify(const NotifyParams& notify) override;

    void RefreshMax();
    void SetCount(u32 count);
    void OnEditChanged();

    u32 m_itemId = 0;
    u32 m_count = 1;
    i32 m_maxCount = -1;
    GmItemSplitSlot m_slot{};
};

FrameId Child(FrameId frame, u32 child) {
    return FrameGetChild(frame, child);
}

void CGmItemSplit::OnCreate(uintptr_t createParam) {
    const auto* param = (const GmItemSplitParam*)createParam;
    ASSERTMSG(param, "param");
    ASSERTMSG(param->itemId, "param->itemId");
    m_itemId = param->itemId;
    const FrameId f = m_frameId;
    const FrameId prompt = FrameCreate(f, 0, SPLIT_CHILD_PROMPT, CtlTextProc, 0, u"TxtPrompt");
    CtlTextSetText(prompt, param->promptText);
    const FrameId edit =
        FrameCreate(f, CTL_EDIT_STYLE_NUMERIC, SPLIT_CHILD_EDIT, CtlEditProc, 0, u"EditValue");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, SPLIT_EDIT_MAX_CHARS, 0);
    const FrameId spinner =
        FrameCreate(f, CTL_SCROLL_STYLE_ARROWS_ONLY, SPLIT_CHILD_SPINNER, UiCtlScrollProc, 0, u"Spinner");
    const CtlScrollRange range{0, 1};
    // The spinner's position is never read; its arrows count only through their notifications.
    FrameSendMessage(spinner, CTL_SCROLL_MSG_SET_RANGE, (uintptr_t)&range, 0);
    const FrameId ok =
        FrameCreate(f, (u32)UI_CTL_BTN_STYLE_FACE | CTL_BTN_STYLE_DEFAULT_PRIORITY | CTL_BTN_STYLE_WIDTH_4_5,
                    SPLIT_CHILD_OK, UiCtlBtnProc, (uintptr_t)param->okText, u"BtnOk");
    FrameCreate(f, (u32)UI_CTL_BTN_STYLE_FACE | CTL_BTN_STYLE_WIDTH_4_5, SPLIT_CHILD_MAX, UiCtlBtnProc, 0,
                u"BtnMax");
    FrameCreate(f, (u32)UI_CTL_BTN_STYLE_FACE | CTL_BTN_STYLE_CANCEL | CTL_BTN_STYLE_WIDTH_4_5,
                SPLIT_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(ITEM_TEXT_CANCEL), u"BtnCancel");
    FrameSetForm(f, u"GmItemSplit");
    FrameRegisterBroadcast(f, UI_MSG_ITEM_CHANGED);
    FrameRegisterBroadcast(f, UI_MSG_ITEM_REMOVED);
    // Comes after the children are made, since it writes the caption of the Max button and
    // SetCount needs the box and OK.
    RefreshMax();
    ASSERTMSG(m_maxCount > 1, "m_maxCount > 1");
    SetCount(1);
    FrameEnable(ok, true);
    FrameSetFocus(edit);
}

// Reads the stack's quantity anew and does nothing if it is unchanged. A larger stack leaves the
// count alone; a smaller one pulls it down: count 8 with the stack falling to 5 becomes 5.
void CGmItemSplit::RefreshMax() {
    const i32 quantity = (i32)ItemCliGetQuantity(m_itemId);
    if (quantity == m_maxCount)
        return;
    m_maxCount = quantity;
    CtlBtnSetText(Child(m_frameId, SPLIT_CHILD_MAX),
                  TextEncode(SPLIT_TEXT_MAX, TEXT_PARAM_NUM1, (u32)quantity, 0u));
    if ((i32)m_count > m_maxCount)
        SetCount((u32)m_maxCount);
}

// Writes the count without a range check, so callers must pass one that fits the stack. Zero gives
// an empty text instead of "0", which lets the user clear the box and type a new number, with OK
// disabled meanwhile.
void CGmItemSplit::SetCount(u32 count) {
    m_count = count;
    char16_t text[16] = {};
    if (count) {
        char narrow[16];
        snprintf(narrow, sizeof(narrow), "%u", count);
        for (u32 i = 0; narrow[i]; ++i)
            text[i] = (char16_t)narrow[i];
    }
    FrameSendMessage(Child(m_frameId, SPLIT_CHILD_EDIT), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
    FrameEnable(Child(m_frameId, SPLIT_CHILD_OK), count != 0);
}

void CGmItemSplit::OnEditChanged() {
    // Both buffers are one longer than the limit and zeroed, so the narrow copy always ends in a
    // terminator.
    char16_t text[SPLIT_EDIT_MAX_CHARS + 1] = {};
    FrameSendMessage(Child(m_frameId, SPLIT_CHILD_EDIT), CTL_EDIT_MSG_GET_TEXT, SPLIT_EDIT_MAX_CHARS + 1,
                     (uintptr_t)text);
    char narrow[SPLIT_EDIT_MAX_CHARS + 1] = {};
    // A character outside ASCII becomes '?', where the number parsing stops, so digits before it
    // still count.
    for (u32 i = 0; text[i] && i < SPLIT_EDIT_MAX_CHARS; ++i)
        narrow[i] = text[i] < 0x80 ? (char)text[i] : '?';
    // Decimal, "0x" hexadecimal or leading-zero octal, as far as the digits go.
    u64 value = strtoull(narrow, nullptr, 0);
    // A number above the stack is refused and the previous count is written back: with count 5 and
    // a stack of 20, typing 25 shows 5 again. Zero passes.
    if (value > (u64)m_maxCount)
        value = m_count;
    SetCount((u32)value);
}

void CGmItemSplit::OnNotify(const NotifyParams& notify) {
    switch (notify.childId) {
        case SPLIT_CHILD_EDIT:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                OnEditChanged();
            return;
        case SPLIT_CHILD_SPINNER: {
            if (notify.notifyId != SPLIT_SPINNER_UP && notify.notifyId != SPLIT_SPINNER_DOWN)
                return;
            const u32 next = notify.notifyId == SPLIT_SPINNER_UP ? m_count + 1 : m_count - 1;
            if (next && (i32)next <= m_maxCount)
                SetCount(next);
            return;
        }
        case SPLIT_CHILD_OK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The choice lives on this stack frame and is passed by address, so the parent has
                // to take what it needs during the notification.
                const GmItemSplitChoice choice{m_itemId, m_count};
                const FrameId f = m_frameId;
                FrameNotifyParent(f, ITEM_SPLIT_NOTIFY_CHOSEN, (uintptr_t)&choice, 0);
                FrameDestroy(f);
            }
            return;
        case SPLIT_CHILD_MAX:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The focus goes back to the box so that typing can continue after the click.
                SetCount((u32)m_maxCount);
                FrameSetFocus(Child(m_frameId, SPLIT_CHILD_EDIT));
            }
            return;
        case SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(m_frameId);
            return;
        default:
            return;
    }
}

}  // namespace

i32 GmItemSplitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = (GetBaseParams*)wparam;
            *base->baseProc = CtlDefDlgProc;
            *base->baseFlags = 0x30;
            return 0;
        }
        case ITEM_SPLIT_MSG_GET_SLOT:
            ASSERTMSG(lparam, "slot");
            *(GmItemSplitSlot*)lparam = UiCtlInstanceGet<CGmItemSplit>(hdr)->m_slot;
            return 0;
        case ITEM_SPLIT_MSG_SET_SLOT:
            // Copied by value, so the caller's record need not outlive the message.
            UiCtlInstanceGet<CGmItemSplit>(hdr)->m_slot = *(const GmItemSplitSlot*)wparam;
            return 0;
        case UI_MSG_ITEM_CHANGED: {
            auto* split = UiCtlInstanceGet<CGmItemSplit>(hdr);
            // The count in lparam is checked before the payload is read. The item id is word 0 in
            // this message but word 1 in UI_MSG_ITEM_REMOVED, which therefore needs at least two.
            if (lparam >= 1 && ((const uintptr_t*)wparam)[0] == split->m_itemId)
                split->RefreshMax();
            return 0;
        }
        case UI_MSG_ITEM_REMOVED: {
            const FrameId f = hdr.frameId;
            // Closes without notifying the parent, so a caller that waits for a choice gets none.
            if (lparam >= 2 && ((const uintptr_t*)wparam)[1] == UiCtlInstanceGet<CGmItemSplit>(hdr)->m_itemId)
                FrameDestroy(f);
            return 0;
        }
        default:
            return UiCtlInstanceProc<CGmItemSplit>(hdr, wparam, lparam);
    }
}
