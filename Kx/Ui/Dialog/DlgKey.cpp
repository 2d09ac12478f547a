// The options window's keys page: the game's actions in a sorted list, the keys that deliver the
// selected one, and a capture box in which the player presses a key to bind it. The page edits a
// copy of the key table (for each key, the key itself while it is unbound, else the action it
// delivers) and stores it after every bind, unbind, defaults and undo, so a change takes effect at
// once. Undo returns to the table the page opened with.
#include <algorithm>
#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlSelectable.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"

namespace {

// Runs the page as a small state machine over the working table m_keys, the selected action and
// the captured key. OnCreate loads the table, builds the children and selects the first action;
// OnNotify then turns notifications from the children into changes of that state. Each change to
// the table ends in Finish, which refreshes the buttons and stores the table. The capture box is a
// separate frame procedure that keeps its key in the frame's user data and tells the page about it
// by notification. DlgKeyCaptureClear empties the box without such a notification, so its caller
// must update its own state.
constexpr u32 TEXT_HEADER = 38703, TEXT_ACTIONS = 167, TEXT_CAPTURE = 168, TEXT_KEYS = 169;
constexpr u32 TEXT_BIND = 20, TEXT_UNBIND = 21, TEXT_DEFAULTS = 41930, TEXT_UNDO = 41982;
constexpr u32 TEXT_NO_KEY = 1, TEXT_DELIVERS = 164, TEXT_UNBOUND = 165;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 HEADER_TEXT_STYLE = 8;
constexpr u32 STATIC_STYLE = FRAME_STYLE_PARENT_LAYOUT;
// Buttons start disabled and are enabled once their action has something to work on: a captured
// key for Bind, a selected row for Unbind, a changed table for Undo.
constexpr u32 BUTTON_STYLE =
    (u32)CTL_BTN_STYLE_WIDTH_4_5 | (u32)UI_CTL_BTN_STYLE_FACE | (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_DISABLED;
constexpr u32 BIND_STYLE = BUTTON_STYLE | CTL_BTN_STYLE_DEFAULT_PRIORITY;
// Takes the disabled bit out again for the defaults button; OnCreate sets its real state at the
// end by comparing the tables.
constexpr u32 TABLE_BUTTON_STYLE = BUTTON_STYLE & ~(u32)FRAME_STYLE_DISABLED;
constexpr u32 ACTION_STYLE = CTLTEXTSELECTABLE_STYLE_ONE_LINE;
constexpr float RIGHT_COLUMN_MIN = 162, BUTTON_WIDTH = 130;

// The one keys page open, if any.
u32 s_instance = 0;

// The range is half open: CONST_KEY_TERM is the end marker and not an action.
bool IsAction(u32 code) {
    return code >= CONST_KEY_FIRST && code < CONST_KEY_TERM;
}

class DlgKey final : public DlgOptPage {
public:
    void OnCreate(uintptr_t) {
        ASSERTMSG(!s_instance++, "!s_instance++");
        LoadStored();
        FrameSetTextStyle(Static(DLG_KEY_HEADER, TextEncodeId(TEXT_HEADER), 0), HEADER_TEXT_STYLE);
        Static(DLG_KEY_ACTIONS_LABEL, TextEncodeId(TEXT_ACTIONS), LABEL_COLOR);
        const FrameId view = FrameCreate(m_frameId, STATIC_STYLE, DLG_KEY_ACTIONS, UiCtlViewProc, 0, u"Actions");
        FrameAddClass(view, UiCtlPanelProc, 0);
        const CtlViewPage page{CTL_FRAMELIST_STYLE_FIT_WIDTH, CtlFrameListSelectProc, 0};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
        Static(DLG_KEY_DESCRIPTION, nullptr, 0);
        Static(DLG_KEY_KEYS_LABEL, TextEncodeId(TEXT_KEYS), LABEL_COLOR);
        FrameCreate(m_frameId, STATIC_STYLE, DLG_KEY_KEYS, UiCtlListProc, 0, u"Keys");
        Static(DLG_KEY_CAPTURE_LABEL, TextEncodeId(TEXT_CAPTURE), LABEL_COLOR);
        Static(DLG_KEY_CAPTURED_ACTION, nullptr, LABEL_COLOR);
        FrameCreate(m_frameId, STATIC_STYLE, DLG_KEY_CAPTURE, DlgKeyCaptureProc, 0, u"Capture");
        Button(DLG_KEY_BIND, BIND_STYLE, TEXT_BIND);
        Button(DLG_KEY_UNBIND, BUTTON_STYLE, TEXT_UNBIND);
        Button(DLG_KEY_DEFAULTS, TABLE_BUTTON_STYLE, TEXT_DEFAULTS);
        Button(DLG_KEY_UNDO, BUTTON_STYLE, TEXT_UNDO);

        // The action code is also the item's code, so selecting an item and reading a selection
        // notification both work with actions. The rows are sorted, so the first action need not
        // be the top row.
        const FrameId list = Actions();
        CtlFrameListSetSortHandler(list, [](FrameId a, FrameId b) -> u32 { return CtlTextSelectableCompare(a, b); });
        for (u32 action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
            CtlFrameListAddItem(list, ACTION_STYLE, action, UiCtlSelectableProc, (uintptr_t)ConstKeyGetName(action));
        // Set before the selection is made: a notification for this same action is then ignored by
        // OnNotify, and ShowAction below fills the description and the keys once.
        m_action = CONST_KEY_FIRST;
        CtlFrameListSelectItem(list, m_action);
        ShowAction();
        UpdateState(m_captured, false);
        // Undo needs no such call: the working table still equals the opening one, and that button
        // was created disabled.
        FrameEnable(Child(DLG_KEY_DEFAULTS), !SameAs(ConstKeyGetDefaults()));
        BuildLayout();
    }

    void OnDestroy() { ASSERTMSG(!--s_instance, "!--s_instance"); }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            default: return CTL_PASS;
        }
    }

    FrameId Static(u32 child, const char16_t* text, u32 color) {
        const FrameId id = FrameCreate(m_frameId, STATIC_STYLE, child, CtlTextProc, (uintptr_t)text, nullptr);
        if (color)
            CtlTextSetColor(id, color);
        return id;
    }
    void Button(u32 child, u32 style, u32 text) {
        FrameCreate(m_frameId, style, child, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    // DLG_KEY_ACTIONS is the scrolling view; the items live in the list that is its page. Calls on
    // items need the id returned here, while notifications are matched in OnNotify by the view's
    // id.
    FrameId Actions() const {
        FrameId page = 0;
        FrameSendMessage(Child(DLG_KEY_ACTIONS), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }

    // The stored table, with entries that are neither the key itself nor an action read as
    // unbound. Such a table comes from the account's stored preferences; it is written back
    // corrected only with the player's next change.
    void LoadStored() {
        // Copies CONST_KEYS entries, so the stored table must be at least that long.
        memcpy(m_keys, PrefGetKeys(), sizeof(m_keys));
        for (u32 key = 0; key < CONST_KEYS; ++key)
            if (m_keys[key] != key && !IsAction(m_keys[key])) {
                LogMsg(2, "Keys: the stored binding %u of key %u is no action; the key is shown unbound", m_keys[key],
                       key);
                // Done after the log call, which still needs the bad value. An entry equal to its
                // own index means unbound.
                m_keys[key] = key;
            }
        // Taken after the correction, so the page opens with nothing to undo and Undo cannot bring
        // a rejected entry back.
        memcpy(m_opened, m_keys, sizeof(m_keys));
    }
    bool SameAs(const u32* table) const { return !memcmp(m_keys, table, sizeof(m_keys)); }

    void ShowAction() {
        CtlTextSetText(Child(DLG_KEY_DESCRIPTION), ConstKeyGetDescription(m_action));
        RefillKeys();
    }
    void AppendKey(u32 key) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_PARAM | CtlListItem::FIELD_TEXT;
        item.param = key;
        item.text = ConstKeyGetName(key);
        CtlListAddRow(Child(DLG_KEY_KEYS), &item);
    }
    // Rebuilds the key list from m_keys, so the table must be changed before this is called.
    // Clearing the list drops the selected row, which is why Unbind is disabled first.
    void RefillKeys() {
        FrameEnable(Child(DLG_KEY_UNBIND), false);
        FrameSendMessage(Child(DLG_KEY_KEYS), CTL_LIST_MSG_CLEAR, 0, 0);
        for (u32 key = 0; key < CONST_KEYS; ++key)
            if (m_keys[key] == m_action)
                AppendKey(key);
    }

    // The captured key and what the buttons offer; with compare, also the defaults and undo
    // buttons, by the table's equality with the defaults and with the opening table.
    void UpdateState(u32 captured, bool compare) {
        // Anything outside the table becomes DLG_KEY_NONE, so m_captured is either that or a valid
        // index into m_keys.
        m_captured = captured < CONST_KEYS ? captured : DLG_KEY_NONE;
        if (compare) {
            FrameEnable(Child(DLG_KEY_DEFAULTS), !SameAs(ConstKeyGetDefaults()));
            FrameEnable(Child(DLG_KEY_UNDO), !SameAs(m_opened));
        }
        const bool none = m_captured == DLG_KEY_NONE;
        // The test for none comes first because m_keys may not be indexed with DLG_KEY_NONE. A key
        // that already delivers the selected action has nothing to bind; one bound to another
        // action can still be taken over.
        FrameEnable(Child(DLG_KEY_BIND), !none && m_captured != KEY_UNKNOWN && m_keys[m_captured] != m_action);
        const FrameId delivers = Child(DLG_KEY_CAPTURED_ACTION);
        if (none) {
            CtlTextSetText(delivers, TextEncodeId(TEXT_NO_KEY));
            return;
        }
        const u32 code = m_keys[m_captured];
        // An entry holding its own key number means unbound; any other is an action code, whose
        // name goes into the message.
        const char16_t* what = code == m_captured ? TextEncodeId(TEXT_UNBOUND) : ConstKeyGetName(code);
        CtlTextSetText(delivers, TextEncode(TEXT_DELIVERS, TEXT_PARAM_SEGMENT1, what, 0u));
    }
    // The common end of each table change. The table must already be final here, since it is
    // compared with the defaults and the opening table and then stored.
    void Finish(u32 captured) {
        UpdateState(captured, true);
        PrefSetKeys(CONST_KEYS, m_keys);
    }

    void Bind() {
        if (m_captured == DLG_KEY_NONE || m_captured == KEY_UNKNOWN)
            return;
        // A key has one entry, so this also takes it away from an action it delivered before. An
        // action may have several keys, so its other keys stay bound.
        m_keys[m_captured] = m_action;
        // Adding one row is enough because the list shows only the selected action's keys. The new
        // key goes last until the next refill puts the rows in key order.
        AppendKey(m_captured);
        DlgKeyCaptureClear(Child(DLG_KEY_CAPTURE));
        // Clearing the box sent no notification, so the page's captured key is reset here.
        Finish(DLG_KEY_NONE);
    }
    void Unbind() {
        const FrameId list = Child(DLG_KEY_KEYS);
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_PARAM;
        item.index = CtlListGetSelection(list);
        if (item.index == CTL_LIST_INDEX_NULL)
            return;
        // The row number is kept apart because the item is handed to the list, which may change
        // its index; a null index afterwards means there was no such row.
        const u32 row = item.index;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, (uintptr_t)&item, 0);
        if (item.index == CTL_LIST_INDEX_NULL || item.param >= CONST_KEYS)
            return;
        // Writing the key's own number back is what makes it unbound.
        m_keys[item.param] = item.param;
        CtlListRemoveRow(list, row);
        // The captured key is kept but evaluated again: if it is the key just unbound, it now
        // delivers nothing and Bind becomes available.
        Finish(m_captured);
    }
    // Serves both Defaults and Undo. The list is refilled for the selected action, and the
    // captured key stays in its box while the text about it is brought up to date.
    void Replace(const u32* table) {
        memcpy(m_keys, table, sizeof(m_keys));
        RefillKeys();
        Finish(m_captured);
    }

    void OnNotify(const NotifyParams& n) {
        // Tested before the child ids, so that a size change of a child is not swallowed by the
        // cases below. The layout is not rebuilt here but requested through RelayoutLater; the
        // timer message goes to OnRelayoutTimer.
        if (n.notifyId == FRAME_NOTIFY_SIZE && n.childId <= DLG_KEY_UNDO) {
            RelayoutLater();
            return;
        }
        switch (n.childId) {
            case DLG_KEY_ACTIONS:
                // Choosing the action already shown is ignored, which spares a refill that would
                // drop the selected key row.
                if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED && IsAction((u32)n.data) && (u32)n.data != m_action) {
                    m_action = (u32)n.data;
                    ShowAction();
                    // Whether Bind is available depends on the selected action too. The table has
                    // not changed, so it is not compared.
                    UpdateState(m_captured, false);
                }
                return;
            case DLG_KEY_KEYS:
                if (n.notifyId == CTL_LIST_NOTIFY_SELECTION)
                    FrameEnable(Child(DLG_KEY_UNBIND), (u32)n.data != CTL_LIST_INDEX_NULL);
                return;
            case DLG_KEY_CAPTURE:
                if (n.notifyId == DLG_KEY_NOTIFY_CAPTURED)
                    UpdateState((u32)n.data, false);
                return;
            default: break;
        }
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (n.childId) {
            case DLG_KEY_BIND: Bind(); return;
            case DLG_KEY_UNBIND: Unbind(); return;
            case DLG_KEY_DEFAULTS: Replace(ConstKeyGetDefaults()); return;
            case DLG_KEY_UNDO: Replace(m_opened); return;
            default: return;
        }
    }

    // The header over two columns: the actions with their description on the left; on the right,
    // at least 162 wide, the bound keys, the capture box and what the captured key delivers, and
    // the four buttons in pairs.
    void BuildLayout() override {
        // Spacers and text blocks scale with the font: at a height of 16 the description gets 72,
        // the text about the captured key 40, and the gaps are 16 or 8.
        const float f = FrameGetFontHeight(m_frameId);
        float right = RIGHT_COLUMN_MIN;
        // The column widens to its longest text. One of the three changes with the captured key,
        // so a later rebuild can give another width.
        for (u32 child : {DLG_KEY_KEYS_LABEL, DLG_KEY_CAPTURED_ACTION, DLG_KEY_CAPTURE_LABEL})
            right = std::max(right, FrameMeasure(Child(child), {0, 0}).x);
        using L = Ui::CLayout;
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(L::H_FILL, L::V_FILL, false);
        m_layout.AddFrame(DLG_KEY_HEADER, L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(f, L::H_LEFT, L::V_TOP);
        m_layout.BeginRow(L::H_FILL, L::V_FILL, true);

        m_layout.BeginColumn(L::H_FILL, L::V_FILL, true);
        m_layout.AddFrame(DLG_KEY_ACTIONS_LABEL, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_KEY_ACTIONS, L::H_FILL, L::V_FILL, true);
        m_layout.AddSpacer(f, L::H_LEFT, L::V_BOTTOM);
        // The height is fixed at four and a half lines, so the list above keeps its size whichever
        // action's description is shown.
        m_layout.AddFrame(DLG_KEY_DESCRIPTION, L::H_FILL, L::V_BOTTOM, true)->SetSize({0, 4.5f * f}, L::DIMS_EXACT);
        m_layout.End();
        m_layout.AddSpacer(f, L::H_LEFT, L::V_TOP);

        m_layout.BeginColumn(L::H_RIGHT, L::V_FILL, true)->SetSize({right, 0}, L::DIMS_EXACT);
        m_layout.AddFrame(DLG_KEY_KEYS_LABEL, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_KEY_KEYS, L::H_FILL, L::V_FILL, true);
        m_layout.AddSpacer(f / 2, L::H_LEFT, L::V_BOTTOM);
        m_layout.AddFrame(DLG_KEY_CAPTURE_LABEL, L::H_FILL, L::V_BOTTOM, true);
        m_layout.AddFrame(DLG_KEY_CAPTURE, L::H_FILL, L::V_BOTTOM, true);
        m_layout.AddSpacer(f / 2, L::H_LEFT, L::V_BOTTOM);
        m_layout.AddFrame(DLG_KEY_CAPTURED_ACTION, L::H_FILL, L::V_BOTTOM, true)->SetSize({0, 2.5f * f}, L::DIMS_EXACT);
        for (const u32* pair : {BIND_ROW, TABLE_ROW}) {
            m_layout.AddSpacer(f / 2, L::H_LEFT, L::V_BOTTOM);
            m_layout.BeginRow(L::H_FILL, L::V_BOTTOM, true);
            for (u32 i = 0; i < 2; ++i)
                m_layout.AddFrame(pair[i], L::H_LEFT, L::V_CENTER, true)->SetSize({BUTTON_WIDTH, 0}, L::DIMS_EXACT);
            m_layout.End();
        }
        m_layout.End();

        m_layout.End();
        m_layout.End();
        FrameInvalidateSize(m_frameId);
    }
    static constexpr u32 BIND_ROW[2] = {DLG_KEY_BIND, DLG_KEY_UNBIND};
    static constexpr u32 TABLE_ROW[2] = {DLG_KEY_DEFAULTS, DLG_KEY_UNDO};

    // Indexed by key. Each entry is either its own index, for an unbound key, or an action code,
    // which works only as long as the two number ranges do not overlap.
    u32 m_keys[CONST_KEYS] = {};
    // The corrected table from the opening. Only LoadStored writes it, so Undo always goes back to
    // the same state, however many changes were stored since.
    u32 m_opened[CONST_KEYS] = {};
    u32 m_captured = DLG_KEY_NONE;
    u32 m_action = CONST_KEY_FIRST;
};

// ---- The capture box ----------------------------------------------------------------------------

// The box's word of user data: the captured key plus one, 0 while it is empty. Its text, the
// key's name, arrives later from the decoder.
bool ShowsKey(FrameId box) {
    return FrameGetUserData(box) != 0;
}

// The word is set before the name is requested, because the decoded text is shown only while the
// word is not 0. Adding one keeps key 0 apart from an empty box: key 0 is stored as 1, key 30 as
// 31.
void Capture(FrameId box, u32 key) {
    FrameSetUserData(box, key + 1);
    FrameDecodeText(box, ConstKeyGetName(key), 0);
    FrameNotifyParent(box, DLG_KEY_NOTIFY_CAPTURED, key, 0);
}

// The word goes to 0 first and the pending name request is dropped, so a late answer cannot write
// a name into the emptied box.
void Clear(FrameId box) {
    FrameSetUserData(box, 0);
    FrameTextCancelRequests(box);
    CtlEditSetText(box, u"");
}

// The keys that would otherwise not reach a focused box: Escape before everything, the function
// keys with any modifiers.
void RegisterKeys(FrameId box, bool add) {
    (add ? FrameAddHotkey : FrameRemoveHotkey)(box, KEY_ESCAPE, HOTKEY_FLAG_PRIORITY);
    for (u32 key = KEY_F1; key <= KEY_F12; ++key)
        (add ? FrameAddHotkey : FrameRemoveHotkey)(box, key, HOTKEY_FLAG_ANY_MODIFIERS);
}

}  // namespace

i32 DlgKeyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgKey>(hdr, wparam, lparam);
}

void DlgKeyCaptureClear(FrameId box) {
    Clear(box);
}

i32 DlgKeyCaptureProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = UiCtlEditProc; return 0;
        // Typed characters are dropped, since the base is an edit control and would otherwise
        // insert them beside the key's name.
        case FRAME_MSG_CHAR: return 0;
        // A nonzero wparam means the box gains the focus and registers the keys; zero means it
        // loses it and gives them back.
        case FRAME_MSG_FOCUS: RegisterKeys(hdr.frameId, wparam != 0); break;
        case FRAME_MSG_KEY_DOWN: {
            const u32 key = reinterpret_cast<const FrameKeyMsg*>(wparam)->key;
            if (key == KEY_UNKNOWN)
                return 0;
            // Backspace empties a filled box and tells the page that no key is captured. In an
            // empty box it falls through and is captured like another key.
            if (key == KEY_BACKSPACE && ShowsKey(hdr.frameId)) {
                Clear(hdr.frameId);
                FrameNotifyParent(hdr.frameId, DLG_KEY_NOTIFY_CAPTURED, DLG_KEY_NONE, 0);
                return 0;
            }
            // In an empty box these three are captured too. Once a key is shown they go on to the
            // default handling, so pressing Escape twice first captures it and then passes it on.
            if ((key == KEY_ESCAPE || key == KEY_ENTER || key == KEY_TAB) && ShowsKey(hdr.frameId))
                break;
            // Codes beyond the table cannot be bound and are left to the default handling.
            if (key < CONST_KEYS) {
                Capture(hdr.frameId, key);
                return 0;
            }
            break;
        }
        case FRAME_MSG_TEXT_DECODED: {
            const auto& decoded = *reinterpret_cast<const FrameTextDecoded*>(wparam);
            // The answer may come after the box was emptied or without a text; in both cases the
            // box stays blank.
            CtlEditSetText(hdr.frameId, ShowsKey(hdr.frameId) && decoded.text ? decoded.text : u"");
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Reverses the encoding of Capture: a word of 31 gives key 30, and 0 gives DLG_KEY_NONE.
u32 DlgKeyCaptureGetKey(FrameId box) {
    const uintptr_t word = FrameGetUserData(box);
    return word ? (u32)word - 1 : DLG_KEY_NONE;
}
