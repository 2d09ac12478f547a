// The gold entry (platinum and gold boxes with spinners, held between a minimum and a maximum
// that may follow the player's gold) and the gold amount dialog around one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Keeps one amount of gold in m_value and shows it split over two number boxes. Typing, the
// spinners and a change of the player's gold go through SetValue, which rewrites the boxes and
// tells the parent when the amount differs; the SET messages write m_value directly and tell the
// parent nothing. The dialog wraps one such entry: it drives its OK and Max buttons from the
// entry's notifications, reads the amount back by message when OK is clicked, notifies its own
// parent and then destroys itself.
enum : u32 {
    EDIT_CHILD_GOLD = 0,
    EDIT_CHILD_PLAT = 1,
    EDIT_CHILD_GOLD_ICON = 2,
    EDIT_CHILD_PLAT_ICON = 3,
    EDIT_CHILD_GOLD_SPIN = 4,
    EDIT_CHILD_PLAT_SPIN = 5,
};
// Three digits of gold and four of platinum can be typed, so the gold box stays at 999 or below
// and can't spill into the platinum part.
constexpr u32 EDIT_GOLD_CHARS = 4, EDIT_PLAT_CHARS = 5;  // terminator included
constexpr u32 EDIT_STYLES = GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW | GOLD_EDIT_STYLE_CARRIED;
constexpr u32 EDIT_SPIN_DOWN = 6, EDIT_SPIN_UP = 7;

class CGoldEdit final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId f = m_frameId;
        FrameCreate(f, CTL_EDIT_STYLE_NUMERIC, EDIT_CHILD_GOLD, CtlEditProc, 0, u"EditGold");
        FrameCreate(f, CTL_EDIT_STYLE_NUMERIC, EDIT_CHILD_PLAT, CtlEditProc, 0, u"EditPlat");
        FrameSendMessage(Child(EDIT_CHILD_GOLD), CTL_EDIT_MSG_SET_MAX_CHARS, EDIT_GOLD_CHARS, 0);
        FrameSendMessage(Child(EDIT_CHILD_PLAT), CTL_EDIT_MSG_SET_MAX_CHARS, EDIT_PLAT_CHARS, 0);
        const HFrameImageList coins = ItemUiCoinImages();
        const FrameId goldIcon = FrameCreate(f, 0, EDIT_CHILD_GOLD_ICON, CtlImageListProc, 0, u"IconGold");
        const FrameId platIcon = FrameCreate(f, 0, EDIT_CHILD_PLAT_ICON, CtlImageListProc, 0, u"IconPlat");
        CtlImageListSetImage(goldIcon, coins, ITEM_COIN_GOLD);
        CtlImageListSetImage(platIcon, coins, ITEM_COIN_PLATINUM);
        // The handle is this method's to close, and is closed only after both icons have been
        // given their image.
        HandleClose(coins);
        for (FrameId icon : {goldIcon, platIcon})
            FrameSetMouseFlags(icon, 0, ~0u);
        ItemUiSetTip(goldIcon, ITEM_TEXT_GOLD);
        ItemUiSetTip(platIcon, ITEM_TEXT_PLATINUM);
        FrameCreate(f, CTL_SCROLL_STYLE_ARROWS_ONLY, EDIT_CHILD_GOLD_SPIN, UiCtlScrollProc, 0, u"SpinGold");
        FrameCreate(f, CTL_SCROLL_STYLE_ARROWS_ONLY, EDIT_CHILD_PLAT_SPIN, UiCtlScrollProc, 0, u"SpinPlat");
        FrameSetForm(f, u"GmGoldEdit");
        // Without one of the three styles the maximum stays 0, and the entry accepts nothing but 0
        // until GOLD_EDIT_MSG_SET_MAX arrives.
        if (Style()) {
            Track(true);
            MaxFromGold();
        }
        // Forced, so both boxes get their text even when the amount is still 0 and nothing has
        // changed.
        Refresh(true);
    }
    // Gives up the keyboard focus when the entry is disabled while one of its boxes holds it;
    // focus anywhere else is left alone.
    void OnEnable(bool enabled) override {
        const FrameId focus = FrameGetFocus();
        if (!enabled && focus && (focus == Child(EDIT_CHILD_GOLD) || focus == Child(EDIT_CHILD_PLAT)))
            FrameSetFocus(0);
    }
    void OnNotify(const NotifyParams& n) override;

    u32 Style() const { return FrameTestStyles(m_frameId, EDIT_STYLES); }
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The minimum is applied last and so wins when it lies above the maximum: with max 50 and min
    // 100 the result is 100. The value comes in as 64 bits so that a large one is cut to the
    // maximum before it is narrowed.
    u32 Clamp(u64 value) const { return std::max((u32)std::min<u64>(value, m_max), m_min); }

    // Switching on only registers for the broadcasts; the maximum is recomputed when the next one
    // arrives, which is why OnCreate calls MaxFromGold itself. Switching off drops both
    // registrations whatever the style.
    void Track(bool on) {
        if (!Style())
            return;
        const bool stored = Style() & (GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW);
        if (on) {
            FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_GOLD);
            if (stored)
                FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
        } else {
            FrameUnregisterBroadcast(m_frameId, UI_MSG_ITEM_GOLD);
            FrameUnregisterBroadcast(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
        }
    }
    // A box shows its number, written anew when forced or when it differs from the one last
    // written (kept, plus one, in the box's user data).
    void WriteBox(u32 child, u32 number, bool force) {
        const FrameId box = Child(child);
        // The stored number is offset by one so that a box showing 0 holds 1 and can be told from
        // user data of 0.
        if (!force && FrameGetUserData(box) == (uintptr_t)number + 1)
            return;
        FrameSetUserData(box, (uintptr_t)number + 1);
        char narrow[16];
        const int n = snprintf(narrow, sizeof(narrow), "%u", number);
        ASSERTMSG(n > 0, "charsWritten != (unsigned)-1");
        char16_t text[16] = {};
        for (int i = 0; i < n; ++i)
            text[i] = (char16_t)narrow[i];
        FrameSendMessage(box, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
    }
    void Refresh(bool force) {
        WriteBox(EDIT_CHILD_PLAT, m_value / 1000, force);
        WriteBox(EDIT_CHILD_GOLD, m_value % 1000, force);
    }
    // m_value is stored before the parent is told, so a parent that asks for the value while
    // handling the notification gets the new one. A forced rewrite of an unchanged value notifies
    // nobody.
    void SetValue(u32 value, bool force) {
        const u32 old = m_value;
        m_value = value;
        Refresh(force);
        if (m_value != old)
            FrameNotifyParent(m_frameId, GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
    }
    // Recomputes the maximum from the player's gold. If it moved, the parent hears of a changed
    // value first, then of the new maximum, then of a maximum below the minimum. Example: value
    // 800 and a maximum falling from 1000 to 500 give VALUE 500, then MAX 500.
    void MaxFromGold() {
        const u32 style = Style();
        const u32 max = (style & GOLD_EDIT_STYLE_DEPOSIT)    ? GmGoldDepositHeadroom()
                        : (style & GOLD_EDIT_STYLE_WITHDRAW) ? GmGoldWithdrawHeadroom()
                                                             : ItemCliGetGold();
        if (max == m_max)
            return;
        m_max = max;
        SetValue(Clamp(m_value), false);
        FrameNotifyParent(m_frameId, GOLD_EDIT_NOTIFY_MAX, m_max, 0);
        // Must stay the last step: the gold amount dialog answers this notification by destroying
        // itself, and this entry goes with it.
        if (m_max < m_min)
            FrameNotifyParent(m_frameId, GOLD_EDIT_NOTIFY_BELOW_MIN, 0, 0);
    }
    // Reads the digits of the box that changed and combines them with the other part of m_value.
    // An emptied box reads as 0.
    void OnTyped(u32 child) {
        char16_t text[8] = {};
        FrameSendMessage(Child(child), CTL_EDIT_MSG_GET_TEXT, 8, (uintptr_t)text);
        u32 number = 0;
        for (const char16_t* p = text; *p >= u'0' && *p <= u'9'; ++p)
            number = number * 10 + (u32)(*p - u'0');
        // With m_value 3456, typing 12 as platinum gives 12 * 1000 + 456 = 12456, and typing 7 as
        // gold gives 3 * 1000 + 7 = 3007.
        const u64 candidate = child == EDIT_CHILD_PLAT ? (u64)number * 1000 + m_value % 1000
                                                       : (u64)(m_value / 1000) * 1000 + number;
        // An amount out of range is refused, not clamped. With m_value 3456 and a maximum of 5000,
        // platinum 6 would make 6456, so 3456 stays. The rewrite has to be forced, because
        // WriteBox still remembers 3 as the number last written and would leave the typed 6
        // standing.
        const bool outside = candidate < m_min || candidate > m_max;
        SetValue(outside ? m_value : (u32)candidate, outside);
    }
    // Steps the whole amount, so a gold step carries into platinum: 999 + 1 shows as 1 and 0. A
    // step past the maximum stops there: 4500 + 1000 with a maximum of 5000 gives 5000.
    void Step(i64 step) {
        const i64 next = (i64)m_value + step;
        // A step below zero is dropped whole: 456 - 1000 leaves 456 instead of falling to the
        // minimum. The signed 64-bit sum makes this test possible.
        if (next < 0)
            return;
        SetValue(next > (i64)0xFFFFFFFFu ? m_max : Clamp((u64)next), false);
    }

    // After every change m_value lies within [m_min, m_max], or equals m_min while the maximum is
    // below the minimum.
    u32 m_value = 0, m_max = 0, m_min = 0;
};

void CGoldEdit::OnNotify(const NotifyParams& n) {
    switch (n.childId) {
        case EDIT_CHILD_GOLD:
        case EDIT_CHILD_PLAT:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                OnTyped(n.childId);
            else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER || n.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetFocus(0);
            return;
        case EDIT_CHILD_GOLD_SPIN:
        case EDIT_CHILD_PLAT_SPIN: {
            if (n.notifyId != EDIT_SPIN_DOWN && n.notifyId != EDIT_SPIN_UP)
                return;
            const i64 size = n.childId == EDIT_CHILD_PLAT_SPIN ? 1000 : 1;
            Step(n.notifyId == EDIT_SPIN_UP ? size : -size);
            return;
        }
        default:
            return;
    }
}

// ---- The gold amount dialog ----

enum : u32 {
    SPLIT_CHILD_PROMPT = 0,
    SPLIT_CHILD_EDIT = 1,
    SPLIT_CHILD_MAX = 2,
    SPLIT_CHILD_OK = 3,
    SPLIT_CHILD_CANCEL = 4,
};
constexpr u32 GOLD_TEXT_MAX = 963;  // "Max (%str1%)"

// The amount is held by the entry alone; the dialog keeps no copy and asks for it when OK is
// clicked.
class CGoldSplit final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = (const GmGoldSplitParam*)createParam;
        ASSERTMSG(p, "msg.createParam");
        const FrameId f = m_frameId;
        // If the dialog carries both styles, deposit wins.
        const u32 style = FrameTestStyles(f, GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW);
        const u32 editStyle = (style & GOLD_EDIT_STYLE_DEPOSIT)    ? GOLD_EDIT_STYLE_DEPOSIT
                              : (style & GOLD_EDIT_STYLE_WITHDRAW) ? GOLD_EDIT_STYLE_WITHDRAW
                                                                   : GOLD_EDIT_STYLE_CARRIED;
        CtlTextSetText(FrameCreate(f, 0, SPLIT_CHILD_PROMPT, CtlTextProc, 0, u"TxtPrompt"), p->promptText);
        // The button is there before the entry, which reports its first maximum while it is made.
        FrameCreate(f, UI_CTL_BTN_STYLE_FACE, SPLIT_CHILD_MAX, UiCtlBtnProc, 0, u"BtnMax");
        const FrameId ok = FrameCreate(f, (u32)UI_CTL_BTN_STYLE_FACE | CTL_BTN_STYLE_DEFAULT_PRIORITY,
                                       SPLIT_CHILD_OK, UiCtlBtnProc, (uintptr_t)p->okText, u"BtnOk");
        // The entry starts at 0, so OK stays off until a value other than 0 is reported.
        FrameEnable(ok, false);
        FrameCreate(f, (u32)UI_CTL_BTN_STYLE_FACE | CTL_BTN_STYLE_CANCEL, SPLIT_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(ITEM_TEXT_CANCEL), u"BtnCancel");
        const FrameId edit = FrameCreate(f, editStyle, SPLIT_CHILD_EDIT, GmGoldEditProc, 0, u"GoldEdit");
        FrameSetFocus(edit);
        FrameSetForm(f, u"GmGoldSplit");
    }
    void OnNotify(const NotifyParams& n) override {
        const FrameId f = m_frameId;
        switch (n.childId) {
            // The entry's minimum starts at 0, so BELOW_MIN can close the dialog only after a
            // GOLD_EDIT_MSG_SET_MIN has raised it.
            case SPLIT_CHILD_EDIT:
                if (n.notifyId == GOLD_EDIT_NOTIFY_VALUE)
                    FrameEnable(FrameGetChild(f, SPLIT_CHILD_OK), n.data != 0);
                else if (n.notifyId == GOLD_EDIT_NOTIFY_MAX)
                    CtlBtnSetText(FrameGetChild(f, SPLIT_CHILD_MAX),
                                  TextEncode(GOLD_TEXT_MAX, TEXT_PARAM_SEGMENT1,
                                             ItemCliFormatAmount((u32)n.data, 1), 0u));
                else if (n.notifyId == GOLD_EDIT_NOTIFY_BELOW_MIN)
                    FrameDestroy(f);
                return;
            case SPLIT_CHILD_MAX:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    // SET_TO_MAX sends no value notification, so the handler that normally
                    // switches OK does not run and OK is enabled here.
                    FrameSendMessage(FrameGetChild(f, SPLIT_CHILD_EDIT), GOLD_EDIT_MSG_SET_TO_MAX, 0, 0);
                    FrameEnable(FrameGetChild(f, SPLIT_CHILD_OK), true);
                }
                return;
            case SPLIT_CHILD_OK:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    u32 value = 0;
                    FrameSendMessage(FrameGetChild(f, SPLIT_CHILD_EDIT), GOLD_EDIT_MSG_GET_VALUE, 0,
                                     (uintptr_t)&value);
                    // The parent is told while the dialog still exists; the destruction comes
                    // after.
                    FrameNotifyParent(f, GOLD_SPLIT_NOTIFY_CHOSEN, value, 0);
                    FrameDestroy(f);
                }
                return;
            case SPLIT_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameDestroy(f);
                return;
            default:
                return;
        }
    }
};

}  // namespace

i32 GmGoldEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GOLD_EDIT_MSG_TRACK:
            UiCtlInstanceGet<CGoldEdit>(hdr)->Track(wparam != 0);
            return 0;
        case GOLD_EDIT_MSG_GET_VALUE:
            *(u32*)lparam = UiCtlInstanceGet<CGoldEdit>(hdr)->m_value;
            return 0;
        case GOLD_EDIT_MSG_GET_MAX:
            *(u32*)lparam = UiCtlInstanceGet<CGoldEdit>(hdr)->m_max;
            return 0;
        // Silent towards the parent: whoever sets the value, maximum or minimum by message gets no
        // GOLD_EDIT_NOTIFY_VALUE back.
        case GOLD_EDIT_MSG_SET_VALUE: {
            CGoldEdit* e = UiCtlInstanceGet<CGoldEdit>(hdr);
            e->m_value = e->Clamp(wparam);
            e->Refresh(false);
            return 0;
        }
        case GOLD_EDIT_MSG_SET_TO_MAX: {
            CGoldEdit* e = UiCtlInstanceGet<CGoldEdit>(hdr);
            e->m_value = std::max(e->m_max, e->m_min);
            e->Refresh(false);
            return 0;
        }
        case GOLD_EDIT_MSG_SET_MAX: {
            CGoldEdit* e = UiCtlInstanceGet<CGoldEdit>(hdr);
            // On an entry that follows the gold, this maximum lasts only until a gold broadcast
            // yields a different one.
            e->m_max = (u32)wparam;
            e->m_value = e->Clamp(e->m_value);
            e->Refresh(false);
            return 0;
        }
        case GOLD_EDIT_MSG_SET_MIN: {
            CGoldEdit* e = UiCtlInstanceGet<CGoldEdit>(hdr);
            // A minimum above the current value pulls the value up: value 20 and minimum 100 give
            // 100, even if the maximum is lower.
            e->m_min = (u32)wparam;
            e->m_value = std::max(std::min(e->m_max, e->m_value), e->m_min);
            e->Refresh(false);
            return 0;
        }
        // These arrive while Track has them registered. Their parameters are not used; the maximum
        // is read afresh.
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_STORAGE_GOLD:
            UiCtlInstanceGet<CGoldEdit>(hdr)->MaxFromGold();
            return 0;
        default:
            return UiCtlInstanceProc<CGoldEdit>(hdr, wparam, lparam);
    }
}

i32 GmGoldSplitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Names the dialog procedure as the base and returns before any instance is involved.
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        *((GetBaseParams*)wparam)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return UiCtlInstanceProc<CGoldSplit>(hdr, wparam, lparam);
}
