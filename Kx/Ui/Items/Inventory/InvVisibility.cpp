// The visibility toggles: a small drop menu each for when the cape, the headgear and the two
// costume pieces are drawn on the character, a setting the server keeps. A choice sends the
// toggle's bits; the toggle changes only when the server's answer arrives.
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Maps two-bit fields of one shared visibility mask to menu values and back. Each control owns one
// field, picked by the index in its create parameter. InvVisibilityState turns the mask into the
// control's current value, both at creation and when a change broadcast arrives through
// InvVisibilityStatusProc. A menu choice goes the other way: OnNotify looks up the option's bits
// and sends them, leaving m_state alone until OnChanged runs.
constexpr u32 VIS_TOGGLES = 4, VIS_OPTIONS = 4;
// Two neighbouring bits per toggle, with no overlap, so a toggle can be sent or compared without
// touching the others.
constexpr u32 VIS_MASK[VIS_TOGGLES] = {0x3, 0xC, 0x30, 0xC0};
constexpr u32 VIS_ALL = 0xFFFFFFFF;  // every bit of the toggle
struct VisOption {
    u32 value, bits;
};
// Each row covers all four combinations of its toggle's two bits. VIS_ALL is cut down by the mask
// where it is used: in row 1 it becomes 0xC.
constexpr VisOption VIS_OPTIONS_OF[VIS_TOGGLES][VIS_OPTIONS] = {
    {{0, VIS_ALL}, {2, 0x1}, {5, 0x2}, {6, 0x0}},
    {{0, VIS_ALL}, {2, 0x4}, {4, 0x8}, {3, 0x0}},
    {{1, VIS_ALL}, {2, 0x10}, {4, 0x20}, {3, 0x0}},
    {{1, VIS_ALL}, {2, 0x40}, {4, 0x80}, {3, 0x0}},
};
constexpr u32 VIS_STATE_NONE = 7;
constexpr u32 VIS_TEXT_OF_VALUE[] = {812, 89054, 813, 816, 814, 815, 817};
constexpr u32 VIS_TIP[VIS_TOGGLES] = {810, 811, 89052, 89053};
constexpr u32 VIS_MENU_STYLE = 0x280, VIS_MENU_CHILD = 0;

// The value indexes the text table directly. VIS_STATE_NONE (7) lies just past its seven entries
// and so gets the empty text.
u32 OptionText(u32 value) {
    return value < sizeof VIS_TEXT_OF_VALUE / sizeof VIS_TEXT_OF_VALUE[0] ? VIS_TEXT_OF_VALUE[value]
                                                                          : ITEM_TEXT_EMPTY;
}

class CInvVisibility final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // An index out of range falls back to toggle 0, which keeps the later table lookups in
        // bounds.
        m_index = (u32)createParam < VIS_TOGGLES ? (u32)createParam : 0;
        m_state = InvVisibilityState(m_index, CharCliGetStatVisMask());
        FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_VIS_CHANGED);
        // The menu's button is a toggle that shows the state as its icon.
        const FrameProc menuProc = GmProcs().dropMenuProc;
        const UiCtlDropMenuCreate create{UiCtlPaintToggleProc, (uintptr_t)&m_state};
        const FrameId menu =
            menuProc ? FrameCreate(m_frameId, VIS_MENU_STYLE, VIS_MENU_CHILD, menuProc, (uintptr_t)&create, nullptr)
                     : 0;
        if (menu) {
            ItemUiSetCodedTip(menu, TextEncode(VIS_TIP[m_index], TEXT_PARAM_SEGMENT1,
                                               TextEncodeId(OptionText(m_state)), 0u));
        }
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != VIS_MENU_CHILD)
            return;
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            // The menu is created without entries; they are added on the opened notification. The
            // value given here is what a choice is matched against below.
            for (const VisOption& o : VIS_OPTIONS_OF[m_index]) {
                const UiCtlDropMenuAdd entry{o.value, {nullptr, nullptr, 0, TextEncodeId(OptionText(o.value))}};
                FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&entry, 0);
            }
        } else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN && (u32)n.data != m_state) {
            for (const VisOption& o : VIS_OPTIONS_OF[m_index]) {
                if (o.value == (u32)n.data) {
                    // The second argument names the bits that may change. Choosing value 4 on
                    // toggle 1 sends bits 0x8 with mask 0xC.
                    CharCliSend56(o.bits & VIS_MASK[m_index], VIS_MASK[m_index]);
                    return;
                }
            }
        }
    }
    void OnChanged(u32 changedMask, u32 bits) {
        // The broadcast reaches every toggle, so one whose bits did not change ignores it.
        if (!(changedMask & VIS_MASK[m_index]))
            return;
        m_state = InvVisibilityState(m_index, bits);
        if (const FrameId menu = FrameGetChild(m_frameId, VIS_MENU_CHILD))
            FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_SET_CHECKED, m_state, 0);
    }

    // Not a valid index until OnCreate has replaced it.
    u32 m_index = VIS_TOGGLES;
    u32 m_state = VIS_STATE_NONE;
};

}  // namespace

// Finds the option whose masked bits equal the toggle's part of the mask. For toggle 2 and bits
// 0x94, the mask 0x30 leaves 0x10, which gives value 2. The toggle must be below VIS_TOGGLES, as
// it is not checked here.
u32 InvVisibilityState(u32 toggle, u32 bits) {
    const u32 mask = VIS_MASK[toggle];
    for (const VisOption& o : VIS_OPTIONS_OF[toggle]) {
        if ((o.bits & mask) == (bits & mask))
            return o.value;
    }
    return VIS_STATE_NONE;
}

i32 InvVisibilityStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_STAT_VIS_CHANGED) {
        // lparam is the word count: the changed mask and the new bits are both needed, so a
        // shorter payload is dropped.
        if (lparam >= 2) {
            const auto* w = (const uintptr_t*)wparam;
            UiCtlInstanceGet<CInvVisibility>(hdr)->OnChanged((u32)w[0], (u32)w[1]);
        }
        return 0;
    }
    return UiCtlInstanceProc<CInvVisibility>(hdr, wparam, lparam);
}
