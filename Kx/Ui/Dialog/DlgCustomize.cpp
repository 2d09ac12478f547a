// The options window's customise page: while it is shown, each customisable element of the game
// view has a placement frame over it that the player drags and sizes; the page lists the elements
// with a box each that shows or hides it, and offers to restore the elements' default placements
// or to undo what changed since the page opened. The game view names the elements (its answer to
// the customisation query).
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlPlace.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TEXT_DEFAULTS = 41930, TEXT_UNDO = 41982, TEXT_MOVE = 758, TEXT_SIZE = 760, TEXT_TITLE = 38704;
constexpr u32 TITLE_TEXT_STYLE = 8;
constexpr u32 BUTTON_STYLE = (u32)UI_CTL_BTN_STYLE_FACE | (u32)FRAME_STYLE_PARENT_LAYOUT;
constexpr u32 BOX_STYLE = (u32)CTL_BTN_STYLE_CHECKBOX | (u32)FRAME_STYLE_PARENT_LAYOUT | (u32)FRAME_STYLE_PARENT_SIZE;
constexpr u32 VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr u32 PLACE_STYLE = FRAME_STYLE_HIDDEN;
constexpr float COLUMN_MAX = 210, BUTTON_WIDTH = 140;

// Its message words: the preference, then its record.
const PrefWindow* ChangedRecord(uintptr_t wparam, u32* pref) {
    // On null, *pref is left as it was, so callers must test the returned record before relying on
    // it.
    if (!wparam)
        return nullptr;
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    *pref = (u32)words[0];
    return reinterpret_cast<const PrefWindow*>(words[1]);
}

// The page takes its element list from the game view once, in OnCreate, and remembers each
// element's window record as it was then. Those snapshots are what Undo writes back and compares
// against. Placement frames, the list's boxes and the two buttons do not call one another; they
// meet in the window preferences, whose change message refreshes the buttons here and the boxes in
// the list.
class DlgCustomize final : public DlgOptPage {
public:
    void OnCreate(uintptr_t) {
        // The query has to be answered first: the list, the entries and the placement frames below
        // are all built from m_query.
        FrameBroadcast(UI_MSG_QUERY_CUSTOMIZE, (uintptr_t)&m_query, 0);
        Button(DLG_CUSTOMIZE_DEFAULTS, TEXT_DEFAULTS);
        // Nothing can have changed yet, so Undo starts disabled.
        FrameEnable(Button(DLG_CUSTOMIZE_UNDO, TEXT_UNDO), false);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, DLG_CUSTOMIZE_MOVE_TEXT, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_MOVE), nullptr);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, DLG_CUSTOMIZE_SIZE_TEXT, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_SIZE), nullptr);
        const FrameId title = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, DLG_CUSTOMIZE_TITLE, CtlTextProc,
                                          (uintptr_t)TextEncodeId(TEXT_TITLE), nullptr);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, DLG_CUSTOMIZE_LIST, UiCtlViewProc, 0, nullptr);
        // The list gets a pointer to the member, not to a local, and reads the elements from it in
        // its own OnCreate.
        const CtlViewPage page{0, DlgCustomizeListProc, (uintptr_t)&m_query};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);

        // The answer's count is held to the size of its arrays; the list applies the same limit,
        // so both walk the same elements.
        const u32 count = m_query.count <= GM_VIEW_CUSTOMIZE_MAX ? m_query.count : GM_VIEW_CUSTOMIZE_MAX;
        for (u32 i = 0; i < count; ++i) {
            Entry e{m_query.codes[i], m_query.prefs[i], {}};
            // Taken before the placement frames exist, so the snapshot holds the record from
            // before the player could drag anything.
            PrefGetWindow(e.pref, &e.opened);
            m_entries.push_back(e);
        }
        // With no game view there is nothing to place frames over, but the entries and buttons
        // still work.
        if (m_query.view)
            for (u32 i = 0; i < m_entries.size(); ++i) {
                const UiCtlPlaceCreate place{m_entries[i].code, m_entries[i].pref};
                // Child ids run on from the first one the view gave: with firstChild 100, the
                // third entry's frame is 102.
                FrameCreate(m_query.view, PLACE_STYLE, m_query.firstChild + i, UiCtlPlaceProc, (uintptr_t)&place,
                            nullptr);
            }
        // Has to follow the loop that fills m_entries, because AllDefault is true for an empty
        // list and would leave the button disabled.
        FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), !AllDefault());
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
        BuildLayout();
    }
    // Tells listeners that customising is over, as the counterpart of the query broadcast in
    // OnCreate.
    void OnDestroy() { FrameBroadcast(UI_MSG_CUSTOMIZE_END, 0, 0); }

    // Both kinds of message lead to one handler, so a case there works by whichever route its
    // message arrives.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    struct Entry {
        u32 code, pref;
        PrefWindow opened;
    };

    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            case UI_MSG_PREF_WINDOW_CHANGED: {
                u32 pref = 0;
                // Changes to windows that are not on this page are ignored, as they cannot affect
                // either button.
                if (ChangedRecord(wparam, &pref) && IsEntry(pref))
                    UpdateButtons();
                return CTL_PASS;
            }
            default: return CTL_PASS;
        }
    }

    FrameId Button(u32 child, u32 text) {
        return FrameCreate(m_frameId, BUTTON_STYLE, child, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    bool IsEntry(u32 pref) const {
        for (const Entry& e : m_entries)
            if (e.pref == pref)
                return true;
        return false;
    }
    // One element away from its default is enough to make this false; an empty list counts as all
    // default.
    bool AllDefault() const {
        for (const Entry& e : m_entries)
            if (!PrefIsWindowDefault(e.pref))
                return false;
        return true;
    }
    // Reads the current records again on each call, so an element moved away and then put back
    // exactly counts as unchanged.
    bool AllAsOpened() const {
        for (const Entry& e : m_entries) {
            PrefWindow now{};
            PrefGetWindow(e.pref, &now);
            if (!PrefWindowEqual(now, e.opened))
                return false;
        }
        return true;
    }
    // Each button is enabled only while pressing it would change something. After one element is
    // moved from its default, both are enabled; if the page opened with that element already
    // moved, only Defaults is.
    void UpdateButtons() {
        FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), !AllDefault());
        FrameEnable(Child(DLG_CUSTOMIZE_UNDO), !AllAsOpened());
    }

    void OnNotify(const NotifyParams& n) {
        // Covers the children with ids up to the title's. The new layout is put off instead of
        // being done inside the child's notification.
        if (n.notifyId == FRAME_NOTIFY_SIZE && n.childId <= DLG_CUSTOMIZE_TITLE) {
            RelayoutLater();
            return;
        }
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n.childId == DLG_CUSTOMIZE_DEFAULTS) {
            // Goes from the last entry to the first. The test comes before the decrement takes
            // effect in the body, so three entries give 2, 1, 0 and the unsigned index never wraps
            // within the loop.
            for (size_t i = m_entries.size(); i-- > 0;)
                PrefResetWindow(m_entries[i].pref);
            // Only the pressed button is set here; the preference change message brings both up to
            // date through UpdateButtons.
            FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), false);
        } else if (n.childId == DLG_CUSTOMIZE_UNDO) {
            // Writes back the whole record, so visibility is restored along with placement.
            for (const Entry& e : m_entries)
                PrefSetWindow(e.pref, &e.opened);
            FrameEnable(Child(DLG_CUSTOMIZE_UNDO), false);
        }
    }

    // The title on top; a column at the right, at most 210 wide, with the two hints and the
    // buttons; the element list fills the rest, half a line from the column.
    void BuildLayout() override {
        using L = Ui::CLayout;
        const float f = FrameGetFontHeight(m_frameId);
        // The layout is built from nothing each time, so the old one must be cleared or its frames
        // would be added twice.
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(L::H_FILL, L::V_FILL, false);
        m_layout.AddFrame(DLG_CUSTOMIZE_TITLE, L::H_FILL, L::V_TOP, true);
        m_layout.BeginRow(L::H_FILL, L::V_FILL, true);
        m_layout.AddFrame(DLG_CUSTOMIZE_LIST, L::H_FILL, L::V_FILL, true);
        // With a font height of 16 the gap is 8.
        m_layout.AddSpacer(f / 2, L::H_LEFT, L::V_TOP);
        // The width is a maximum, with the hints filling the column, whereas the buttons below
        // have an exact width of 140 and are centred in it.
        m_layout.BeginColumn(L::H_RIGHT, L::V_TOP, true)->SetSize({COLUMN_MAX, 0}, L::DIMS_MAXIMUM);
        m_layout.AddFrame(DLG_CUSTOMIZE_MOVE_TEXT, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_CUSTOMIZE_SIZE_TEXT, L::H_FILL, L::V_TOP, true);
        for (u32 button : {DLG_CUSTOMIZE_DEFAULTS, DLG_CUSTOMIZE_UNDO})
            m_layout.AddFrame(button, L::H_CENTER, L::V_TOP, true)->SetSize({BUTTON_WIDTH, 0}, L::DIMS_EXACT);
        // The three calls close the right column, the row and the outer column, in that order.
        m_layout.End();
        m_layout.End();
        m_layout.End();
        FrameInvalidateSize(m_frameId);
    }

    // Must live as long as the page's children may read it, since the list was created with its
    // address.
    GmViewCustomizeQuery m_query{};
    std::vector<Entry> m_entries;
};

// The list of the elements' boxes: one for each element the view shows that may be hidden, its
// child id the element's window preference.
class DlgCustomizeList final : public CtlInstance {
public:
    // The query is read here and no pointer to it is kept; later messages work from the child ids
    // alone.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "data.createParam");
        const auto& query = *reinterpret_cast<const GmViewCustomizeQuery*>(createParam);
        const u32 count = query.count <= GM_VIEW_CUSTOMIZE_MAX ? query.count : GM_VIEW_CUSTOMIZE_MAX;
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        for (u32 i = 0; i < count; ++i) {
            // Gives 0 when there is no view or the view has no such child at the moment, and the
            // element then gets no box.
            const FrameId element = query.view ? FrameGetChild(query.view, query.codes[i]) : 0;
            if (!element || query.always[i])
                continue;
            const u32 pref = query.prefs[i];
            // The preference doubles as the child id, which lets OnMessage go from box to
            // preference and back without a table. Two elements sharing a preference would break
            // that.
            ASSERTMSG(!FrameGetChild(m_frameId, pref), "!FrameGetChild(frameId, childCode)");
            const char16_t* title = FrameGetTitle(element);
            // The title goes in as a literal parameter of a coded text, and a missing title
            // becomes an empty string.
            const char16_t* label = TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, title ? title : u"", 0u);
            const FrameId box = FrameCreate(m_frameId, BOX_STYLE, pref, UiCtlBtnProc, (uintptr_t)label, nullptr);
            // The box is set from the stored preference, so it is right before the first change
            // message arrives.
            FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, PrefIsWindowVisible(pref), 0);
            m_layout.AddFrame(pref, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        }
        m_layout.End();
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    // Works in both directions: a box the player clicks writes the preference, and a preference
    // changed elsewhere, for instance by Undo on the page, sets the box.
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetWindowVisible(n.childId, n.notifyId == CTL_BTN_NOTIFY_CHECKED);
            return CTL_PASS;
        }
        if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
            u32 pref = 0;
            // A preference without a box, such as that of an element that may not be hidden, finds
            // no child and is ignored.
            if (const PrefWindow* record = ChangedRecord(wparam, &pref))
                if (const FrameId box = FrameGetChild(m_frameId, pref))
                    FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, (record->flags & PREF_WINDOW_VISIBLE) != 0, 0);
            return CTL_PASS;
        }
        return CTL_PASS;
    }
};

}  // namespace

i32 DlgCustomizeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgCustomize>(hdr, wparam, lparam);
}

// The page hands this procedure to its scroll view in CTL_VIEW_MSG_SET_PAGE; the create parameter
// must point to a GmViewCustomizeQuery.
i32 DlgCustomizeListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgCustomizeList>(hdr, wparam, lparam);
}
