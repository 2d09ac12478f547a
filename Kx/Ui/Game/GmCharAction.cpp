/*
 * Runs a button that opens a list of permitted actions as its child, and also the rows of that
 * list. A press creates or destroys the list, a move with the button held highlights the row under
 * the pointer, and either the release or a row's own click notification, passed up through the
 * list, ends in Choose. Choose closes the list and reports the action to the parent. The action
 * number travels as the row's child id, so no table from rows to actions is kept. A row's only
 * state of its own is a highlight bit in its frame word.
 */
#include "Kx/Ui/Game/GmCharAction.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlTip.h"

namespace {

constexpr u32 BUTTON_STYLES_ADDED = 0x38000;
constexpr u32 LIST_STYLE = 0x4028;
// Has the same value as GM_CHAR_ACTION_ENTRY_MSG_HIGHLIGHT; the two don't meet, because this one
// is handled by the menu button and the other by an entry.
constexpr u32 GM_CHAR_ACTION_MSG_GET_NAME = 70;  // lparam: std::u16string*
constexpr float DRAG_START_SQUARED = 16;  // 4 units
constexpr u32 ENTRY_TEXT_STYLE = 0x20280, ENTRY_TEXT_CHILD = 0;
constexpr u32 ENTRY_COLOR = 0xFFF0F0F0, ENTRY_COLOR_HIGHLIGHTED = 0xFFFFEAB8;
constexpr u32 ENTRY_HIGHLIGHT_LAYER = 5;
constexpr float ENTRY_BORDER[4] = {1, 0, 1, 2};

// Visits the list's items in order until the visitor answers true; the item it stopped at.
template <class F>
FrameId FindItem(FrameId list, F&& stop) {
    FrameId item = 0;
    u32 code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item && !stop(item)) {
        // The code of the item just visited is the cursor for the next query. The item is cleared
        // first, so a query that finds nothing ends the loop with 0.
        const u32 at = code;
        item = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
    }
    return item;
}

// The list child is itself the open state: while List() answers a frame the menu is open, and no
// separate flag has to be kept in step with it.
class GmCharAction final : public CtlInstance {
public:
    static FrameProc BaseProc() { return UiCtlBtnProc; }

    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "createParam");
        const auto& create = *reinterpret_cast<const GmCharActionCreate*>(createParam);
        m_mask = create.actionMask;
        // A null name is kept as an empty string. The entries later read their label's name from
        // this copy.
        m_name = create.name ? create.name : u"";
        // Lengths count UTF-16 units: a name of 25 is logged and cut to its first 19, one of
        // exactly 19 stays whole.
        if (m_name.size() > CHAR_ACTION_NAME_CHARS) {
            LOG_AT(1, "Character action menu: a name of %zu characters is cut to %u", m_name.size(),
                   CHAR_ACTION_NAME_CHARS);
            m_name.resize(CHAR_ACTION_NAME_CHARS);
        }
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
            case FRAME_MSG_MOUSE_DOWN: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                if (mouse.button == 0)
                    Press(mouse);
                return CTL_PASS;
            }
            case FRAME_MSG_MOUSE_MOVE: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                // A move carries a mask of the held buttons, so button 0 is bit 0 here, while down
                // and up messages carry a single button number.
                if ((mouse.buttonState & 1) && List())
                    Drag(mouse);
                return CTL_PASS;
            }
            case FRAME_MSG_MOUSE_UP: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                // Only a release that ends a drag chooses. A plain press and release therefore
                // leaves the list open for a later click, and so does a drag let go outside the
                // entries.
                if (mouse.button == 0 && m_dragging) {
                    m_dragging = false;
                    const FrameId entry = EntryAt(mouse);
                    if (entry)
                        Choose(entry);
                }
                return CTL_PASS;
            }
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.childId != GM_CHAR_ACTION_CHILD_LIST)
                    return CTL_PASS;
                // Press and Choose both destroy the list; taking the button's checked state back
                // on this notification serves both.
                if (n.notifyId == FRAME_NOTIFY_DESTROYED)
                    FrameSendMessage(m_frameId, CTL_BTN_MSG_SET_CHECKED, 0, 0);
                else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
                    // Two notifications are nested here: the outer one comes from the list, and
                    // its data points to the entry's own, whose childFrameId is the entry that was
                    // clicked.
                    const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
                    if (item.notifyId == GM_CHAR_ACTION_ENTRY_NOTIFY_CHOSEN)
                        Choose(item.childFrameId);
                }
                return 0;
            }
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)wparam;
        if (hdr.msgId != GM_CHAR_ACTION_MSG_GET_NAME)
            return CTL_PASS;
        *reinterpret_cast<std::u16string*>(lparam) = m_name;
        return 0;
    }

    // The list hangs from the button's top.
    CtlAnswer OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout) {
        (void)hdr;
        (void)layout;
        if (const FrameId list = List()) {
            // Measured against the root's size, not the button's, so the list may be larger than
            // its owner. A button from y 100 to 124 puts the list's origin at 24, its own height.
            const FrameVec2 size = FrameMeasure(list, FrameGetRootSize());
            const FrameRect me = FrameGetRect(m_frameId);
            FrameSetRect(list, {0, me.y1 - me.y0}, size);
        }
        return CTL_PASS;
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, GM_CHAR_ACTION_CHILD_LIST); }

    // A press toggles the list. The mask is cut to its low six bits (63), so a mask with only
    // higher bits set opens nothing. The press point is stored in either case, which lets the
    // press that opened the list go on as a drag.
    void Press(const FrameMouseMsg& mouse) {
        if (const FrameId list = List()) {
            FrameDestroy(list);
        } else if (m_mask & ((1u << CHAR_ACTIONS) - 1)) {
            const FrameId created = FrameCreate(m_frameId, LIST_STYLE, GM_CHAR_ACTION_CHILD_LIST, CtlFrameListProc, 0, nullptr);
            if (created) {
                FrameAddClass(created, UiCtlTipProc, 0);
                for (u32 action = 0; action < CHAR_ACTIONS; ++action)
                    if (m_mask & (1u << action)) {
                        // The record lives only for this call and borrows m_name; the entry reads
                        // it while it handles its create message. A mask of 0x25 adds the actions
                        // 0, 2 and 5, in that order.
                        const GmCharActionEntryCreate entry{action, m_name.c_str()};
                        CtlFrameListAddItem(created, 0, action, GmCharActionEntryProc, reinterpret_cast<uintptr_t>(&entry));
                    }
                // An entry remembered from an earlier list went away with that list, so the new
                // one starts with nothing highlighted.
                m_selected = 0;
                FrameInvalidateSize(m_frameId);
            }
        }
        m_press = {mouse.x, mouse.y};
        m_dragging = false;
    }

    void Drag(const FrameMouseMsg& mouse) {
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // Squared lengths spare a square root: a move of (3, 2) gives 13 and is ignored, (4, 0)
        // gives 16 and starts the drag. Once started, coming back near the press point does not
        // end it.
        if (!m_dragging && dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        const FrameId entry = EntryAt(mouse);
        if (entry != m_selected) {
            // The old entry may have been destroyed since it was highlighted, so it is checked
            // before the message. When the pointer leaves the entries, entry is 0 and only this
            // half runs.
            if (m_selected && FrameIsValid(m_selected))
                FrameSendMessage(m_selected, GM_CHAR_ACTION_ENTRY_MSG_HIGHLIGHT, 0, 0);
            if (entry)
                FrameSendMessage(entry, GM_CHAR_ACTION_ENTRY_MSG_HIGHLIGHT, 1, 0);
            m_selected = entry;
        }
        m_dragging = true;
    }

    // The entry under the mouse (the menu's coordinates), or none.
    FrameId EntryAt(const FrameMouseMsg& mouse) const {
        const FrameId list = List();
        if (!list)
            return 0;
        const FrameVec2 at = FrameMapPoint(m_frameId, {mouse.x, mouse.y}, 0);
        return FindItem(list, [&](FrameId item) {
            const FrameRect r = FrameGetRect(item);
            // The upper edges are excluded, so a point on the border of two touching entries
            // belongs to just one of them.
            return at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1;
        });
    }

    void Choose(FrameId entry) {
        // Read before the list is destroyed, because the entry is destroyed along with it.
        const u32 action = FrameGetChildId(entry);
        if (const FrameId list = List())
            FrameDestroy(list);
        if (FrameIsValid(m_frameId))
            FrameNotifyParent(m_frameId, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }

    u32 m_mask = 0;
    std::u16string m_name;
    FrameId m_selected = 0;  // the highlighted entry, none: 0
    FrameVec2 m_press{0, 0};
    bool m_dragging = false;
};

// The entry's highlighted bit lives in the class slot's own word.
void EntryColor(FrameId entry, bool highlighted) {
    if (const FrameId text = FrameGetChild(entry, ENTRY_TEXT_CHILD))
        CtlTextSetColor(text, highlighted ? ENTRY_COLOR_HIGHLIGHTED : ENTRY_COLOR);
}

// Mouse focus and the menu's drag message both come through here, so either way the stored bit,
// the text colour and the repainted layer agree.
void EntryHighlight(const FrameMsgHeader& hdr, bool on) {
    if (hdr.param)
        *hdr.param = on;
    EntryColor(hdr.frameId, on);
    FrameInvalidateLayers(hdr.frameId, 1u << ENTRY_HIGHLIGHT_LAYER);
}

}  // namespace

i32 GmCharActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        // The create parameter is the menu's record, not the button's caption.
        auto* base = reinterpret_cast<GetBaseParams*>(wparam);
        *base->styles |= BUTTON_STYLES_ADDED;
        *base->baseCreateParam = 0;
    }
    return CtlInstanceProc<GmCharAction>(hdr, wparam, lparam);
}

i32 GmCharActionEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            // For this message wparam points to the create parameter instead of being it, hence
            // the double dereference to reach the record built in Press.
            const auto& create = **reinterpret_cast<const GmCharActionEntryCreate* const*>(wparam);
            // The action indexes CHAR_ACTION_TEXTS just below, so it has to be under 6.
            ASSERTMSG(create.action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
            const FrameId text = FrameCreate(
                hdr.frameId, ENTRY_TEXT_STYLE, ENTRY_TEXT_CHILD, CtlTextProc,
                reinterpret_cast<uintptr_t>(TextEncode(CHAR_ACTION_TEXTS[create.action], TEXT_PARAM_LITERAL1, create.name, 0u)),
                nullptr);
            ASSERTMSG(text, "descText");
            EntryColor(hdr.frameId, false);
            FrameInvalidateContent(hdr.frameId);
            return answer;
        }
        case FRAME_MSG_PAINTED: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            if (paint.layerMask & (1u << ENTRY_HIGHLIGHT_LAYER))
                UiArtDrawHighlight(hdr.frameId, paint.client, ENTRY_HIGHLIGHT_LAYER, false, hdr.param && *hdr.param, nullptr);
            break;
        }
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, ENTRY_BORDER); return 0;
        // Focus changes go on to the default procedure after the highlight; the menu's private
        // message ends here.
        case FRAME_MSG_MOUSE_FOCUS: EntryHighlight(hdr, wparam != 0); break;
        case GM_CHAR_ACTION_ENTRY_MSG_HIGHLIGHT: EntryHighlight(hdr, wparam != 0); return 0;
        case FRAME_MSG_MOUSE_UP:
            // The notification goes to the list, which hands it to the menu wrapped in its own.
            // Releases of other buttons are answered too, but tell nobody.
            if (reinterpret_cast<const FrameMouseMsg*>(wparam)->button == 0)
                FrameNotifyParent(hdr.frameId, GM_CHAR_ACTION_ENTRY_NOTIFY_CHOSEN, 0, 0);
            return 0;
        case FRAME_MSG_MEASURE:
            // An entry is as large as its text; without the text child the default procedure
            // answers.
            if (const FrameId text = FrameGetChild(hdr.frameId, ENTRY_TEXT_CHILD)) {
                auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
                const FrameVec2 size = FrameMeasure(text, {m.maxWidth, m.maxHeight});
                m.answer[0] = size.x;
                m.answer[1] = size.y;
                return 0;
            }
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::u16string GmCharActionGetName(FrameId frameId) {
    std::u16string name;
    // The handler writes straight into this local string, so it must be done before the send
    // returns. If no handler answers, the result stays empty.
    FrameSendMessage(frameId, GM_CHAR_ACTION_MSG_GET_NAME, 0, reinterpret_cast<uintptr_t>(&name));
    return name;
}
