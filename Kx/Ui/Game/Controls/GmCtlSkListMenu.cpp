// The skill list's option menus: a drop menu whose button shows the icon of the current sort
// method, view or sealed-deck choice and whose tooltip tells what it does, offering the values
// of its mode (each with its icon and name) when it opens and telling the list the value picked.
// The button and the entries' icons are drawn by GmCtlSkListMenuEntryClass.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"

// The position is the place in the menu and the element is the sort method, which also indexes
// SORT_ITEMS. The second entry offered is therefore method 4, with icon 8. Each method must stand
// here exactly once, or it could not be picked.
const u32 GM_CTL_SK_MENU_SORT_ORDER[SKILL_LIST_SORT_METHODS] = {0, 4, 6, 2, 7, 5, 3, 1};
const u32 GM_CTL_SK_MENU_VIEW_ORDER[SKILL_LIST_VIEW_MODES] = {2, 1, 0};

namespace {

constexpr u32 MENU_STYLE = 640;
constexpr TextId TEXT_DISABLED_TIP = 3;

struct Item {
    u32 icon;
    TextId text;
    TextId tip;
};
// Icon 17 is used by none of the item tables below, so this state cannot be mistaken for a real
// choice.
constexpr Item NO_ITEM = {17, 100298, 100298};
constexpr Item SORT_ITEMS[SKILL_LIST_SORT_METHODS] = {
    {5, 901, 57811},     {6, 57812, 57813},   {7, 57814, 57815},   {2, 59867, 59868},
    {8, 57816, 57817},   {9, 57823, 57824},   {10, 57825, 57826},  {11, 57827, 57828},
};
constexpr Item VIEW_ITEMS[SKILL_LIST_VIEW_MODES] = {{12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}};
// Value 0 has icon 16 and value 1 has icon 15. SEALED_ORDER offers value 1 first.
constexpr Item SEALED_ITEMS[2] = {{16, 89072, 89073}, {15, 89070, 89071}};  // by value
constexpr u32 SEALED_ORDER[2] = {1, 0};

// Holds one drop menu as child 0 and stays in mode NONE until Enter gives it a mode. m_item is a
// copy of the table row that the button shows, and Refresh must follow each change to it.
class CGmCtlSkListMenu final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const UiCtlDropMenuCreate create{GmCtlSkListMenuEntryClass, 0};
        FrameCreate(m_frameId, MENU_STYLE, 0, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
        // Must come after the menu is created, because Refresh asks child 0 for its button and
        // asserts that there is one.
        Refresh();
    }
    // The child is switched first, since Refresh reads the child's enabled state to choose the
    // tooltip.
    void OnEnable(bool enabled) override {
        FrameEnable(Menu(), enabled);
        Refresh();
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 size = FrameMeasure(Menu(), {m.maxWidth, m.maxHeight});
        m.answer[0] = size.x;
        m.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(Menu(), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != 0 || m_mode == GM_CTL_SK_MENU_NONE)
            return;
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            Fill();
        else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            const u32 value = (u32)n.data;
            const Item* chosen = ItemOf(m_mode, value);
            // A value outside the mode's table is dropped before the shown item changes or the
            // parent hears of it.
            if (!chosen)
                return;
            // The button is brought up to date before the parent is told, so the parent's handler
            // already finds the new choice shown.
            m_item = *chosen;
            Refresh();
            // View and sealed-deck picks share one notification, so the receiver has to know which
            // mode it put the menu in.
            FrameNotifyParent(m_frameId, m_mode == GM_CTL_SK_MENU_SORT ? GM_CTL_SK_MENU_NOTIFY_SORT : GM_CTL_SK_MENU_NOTIFY_PICK,
                              value, 0);
        }
    }

    void Enter(u32 mode, u32 value) {
        const Item* item = ItemOf(mode, value);
        ASSERTMSG(item, mode == GM_CTL_SK_MENU_VIEW ? "No valid case for switch variable 'viewMode'"
                                                    : "No valid case for switch variable 'sortMethod'");
        // Entries belong to a mode, so the menu is refreshed just when the mode changes. m_mode is
        // set first, so that a Fill from then on uses the new mode.
        if (mode != m_mode) {
            m_mode = mode;
            FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_REFRESH, 0, 0);
        }
        m_item = *item;
        Refresh();
    }
    u32 Mode() const { return m_mode; }

private:
    FrameId Menu() const { return FrameGetChild(m_frameId, 0); }
    // Returns a row of the constant tables, or null for a value out of range or for mode NONE.
    // Sort value 3 gives the row with icon 2, while sort value 8 gives null.
    static const Item* ItemOf(u32 mode, u32 value) {
        switch (mode) {
            case GM_CTL_SK_MENU_SORT: return value < SKILL_LIST_SORT_METHODS ? &SORT_ITEMS[value] : nullptr;
            case GM_CTL_SK_MENU_VIEW: return value < SKILL_LIST_VIEW_MODES ? &VIEW_ITEMS[value] : nullptr;
            case GM_CTL_SK_MENU_SEALED: return value < 2 ? &SEALED_ITEMS[value] : nullptr;
            default: return nullptr;
        }
    }
    // The value must have an item in the current mode, as those in the order arrays do. The icon
    // is passed by address, which stays valid because the tables are constants.
    void Add(u32 value) {
        const Item* item = ItemOf(m_mode, value);
        const UiCtlDropMenuAdd add{value, {nullptr, GmCtlSkListMenuEntryClass, (uintptr_t)&item->icon, TextEncodeId(item->text)}};
        FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&add, 0);
    }
    void Fill() {
        if (m_mode == GM_CTL_SK_MENU_SORT)
            for (u32 v : GM_CTL_SK_MENU_SORT_ORDER)
                Add(v);
        else if (m_mode == GM_CTL_SK_MENU_VIEW)
            for (u32 v : GM_CTL_SK_MENU_VIEW_ORDER)
                Add(v);
        else if (m_mode == GM_CTL_SK_MENU_SEALED)
            for (u32 v : SEALED_ORDER)
                Add(v);
    }
    void Refresh() {
        FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_SET_CHECKED, m_item.icon, 0);
        FrameId button = 0;
        FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
        ASSERTMSG(button, "buttonFrameId");
        const bool enabled = FrameIsEnabled(Menu());
        const char16_t* tip = TextEncodeId(enabled ? m_item.tip : TEXT_DISABLED_TIP);
        // The size is in bytes and includes the terminator: a coded text of 5 characters is passed
        // as 12 bytes.
        FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (u32)sizeof(char16_t));
    }

    u32 m_mode = GM_CTL_SK_MENU_NONE;
    Item m_item = NO_ITEM;
};

}  // namespace

i32 GmCtlSkListMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_CTL_SK_MENU_MSG_SORT_MODE:
        case GM_CTL_SK_MENU_MSG_VIEW_MODE:
        case GM_CTL_SK_MENU_MSG_SEALED_MODE: {
            // Without an instance in the slot there is no menu to set, so the message is ignored.
            if (!hdr.param || !*hdr.param)
                return 0;
            const u32 mode = hdr.msgId == GM_CTL_SK_MENU_MSG_SORT_MODE   ? GM_CTL_SK_MENU_SORT
                             : hdr.msgId == GM_CTL_SK_MENU_MSG_VIEW_MODE ? GM_CTL_SK_MENU_VIEW
                                                                         : GM_CTL_SK_MENU_SEALED;
            // The sealed-deck mode takes no value from wparam: entering it, even again, puts the
            // shown item back to value 0.
            UiCtlInstanceGet<CGmCtlSkListMenu>(hdr)->Enter(mode, mode == GM_CTL_SK_MENU_SEALED ? 0 : (u32)wparam);
            return 0;
        }
        default: return UiCtlInstanceProc<CGmCtlSkListMenu>(hdr, wparam, lparam);
    }
}
