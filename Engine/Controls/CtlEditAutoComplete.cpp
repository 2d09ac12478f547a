// The auto-complete edit: an edit that offers the known strings beginning with the typed text
// in a pop-up list under the field, completes the typed text in place to the first of them (the
// completed part selected) and walks the list with the arrow keys.
#include <algorithm>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"

namespace {

// The view: its bar on the right, placed by the edit, a pop-up that closes on a click outside.
constexpr u32 LIST_STYLE = u32{CTL_VIEW_STYLE_SCROLL_ON_RIGHT} | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_POPUP |
                           FRAME_STYLE_EPHEMERAL;
// Items: one-line rows chosen on release, selected by hovering, hidden until they match.
constexpr u32 ITEM_STYLE = u32{CTLTEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE} | CTLTEXTSELECTABLE_STYLE_ONE_LINE |
                           CTLTEXTSELECTABLE_STYLE_HOVER_SELECTS | u32{FRAME_STYLE_HIDDEN};

// One known string; its id is the code of its item in the list.
struct Candidate {
    TArray<char16_t> text{128};  // with its terminator
    // Holds the value m_generation had at the last SetCandidates call that named this string. An
    // entry still holding the other value once the record has been read is dropped.
    u32 generation = 0;
    u32 id = 0;
    CHashLink hashLink;
};

u32 SortItems(FrameId a, FrameId b) {
    return CtlTextSelectableCompare(a, b) ? 1u : 0u;
}

// An item without text yields a lone terminator, so callers can hand Ptr() on as a string and
// TextLength gives 0 for it.
TArray<char16_t> ItemText(FrameId item) {
    TArray<char16_t> text{128};
    CtlTextSelectableGetText(item, &text);
    if (!text.Count())
        text.Add(u'\0');
    return text;
}

// Count includes the terminator: "abc" is stored as 4 elements and gives 3. An empty array gives 0
// instead of wrapping below zero.
u32 TextLength(const TArray<char16_t>& text) {
    return text.Count() ? text.Count() - 1 : 0;
}

class CtlEditAutoComplete final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlEditProc; }

    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        // The prefix is a valid empty string from the start, because Walk may put it back into the
        // field before a change has been seen.
        m_prefix.Add(u'\0');
    }
    // The table links entries that SetCandidates allocates with new, so they are freed here.
    void OnDestroy() { m_candidates.DeleteAll(); }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const u32 key = reinterpret_cast<const FrameKeyMsg*>(wparam)->key;
            if (key != KEY_DOWN && key != KEY_UP)
                return CTL_PASS;
            Walk(key == KEY_DOWN);
            return 0;
        }
        case FRAME_MSG_NOTIFY_HOOK: {
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            if (n->childFrameId == m_frameId && n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Update();
            return CTL_PASS;
        }
        case FRAME_MSG_NOTIFY: {
            // The list's notifications end here (a multi-line edit's bar is its child 0 too).
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            // While no list is open List() is 0, and without the first test a notification with no
            // child frame would count as the list's.
            if (!n->childFrameId || n->childFrameId != List())
                return CTL_PASS;
            // The list wraps the item's own notification in its data; OnItem receives the inner
            // record.
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data)
                OnItem(*reinterpret_cast<const NotifyParams*>(n->data));
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            Place(*reinterpret_cast<const FrameMsgLayout*>(wparam));
            return CTL_PASS;
        default:
            return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
        case FRAME_MSG_FOCUS:
            // Losing the focus closes the list. Gaining it opens one only for edits that offer
            // strings on an empty field, and only when none is open, as Open requires.
            if (!wparam)
                Close();
            else if (FrameTestStyles(m_frameId, CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY) && !List())
                Open();
            return CTL_PASS;
        case CTL_EDIT_MSG_SET_CANDIDATES:
            // A null record is ignored. To remove the known strings, send a record with null
            // strings or length 0.
            if (wparam)
                SetCandidates(*reinterpret_cast<const CtlEditCandidates*>(wparam));
            return 0;
        default:
            return CTL_PASS;
        }
    }

private:
    // The list is looked up at each use and its id is not stored, since the pop-up can close
    // between two calls. The result is 0 while it is closed.
    FrameId List() const { return FrameGetChild(m_frameId, CTL_EDIT_CHILD_CANDIDATE_LIST); }

    // The record starts with default procedures and measures and goes by address to the frame's
    // own procedure, where a handler can change it. Handlers may also destroy frames, so Open and
    // Place test their frames after this call.
    CtlEditCandidateLayout Layout() {
        CtlEditCandidateLayout layout{CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100.0f};
        FrameSendMessage(m_frameId, CTL_EDIT_MSG_GET_CANDIDATE_LAYOUT, 0, reinterpret_cast<uintptr_t>(&layout));
        return layout;
    }

    TArray<char16_t> EditText() const {
        TArray<char16_t> text{128};
        const u32 length = CtlEditGetTextLength(m_frameId);
        text.SetCount(length + 1);
        CtlEditGetText(m_frameId, length + 1, text.Ptr());
        // The terminator is written whatever CtlEditGetText left there, so the result is a proper
        // string even for an empty field.
        text[length] = u'\0';
        return text;
    }

    // The lookup starts from StrHashI of the text, so entries must be added under that same hash,
    // as SetCandidates does.
    Candidate* Find(const char16_t* text) const {
        return m_candidates.Find(StrHashI(text), [text](const Candidate* c) { return StrCmpI(c->text.Ptr(), text) == 0; });
    }

    // The length test comes first: typed "abc" needs 3 characters, so the item "ab" fails at once.
    // With nothing typed, n is 0 and no character is compared.
    static bool Matches(const TArray<char16_t>& item, const TArray<char16_t>& typed) {
        const u32 n = TextLength(typed);
        return TextLength(item) >= n && StrCmpI(item.Ptr(), typed.Ptr(), n) == 0;
    }

    // The item starts hidden because of ITEM_STYLE, and OnItem shows it once its text is decoded.
    // The candidate's id becomes the item's code, by which SetCandidates later destroys it.
    void AddItem(FrameId list, const Candidate& c, FrameProc itemProc) {
        CtlFrameListAddItem(list, ITEM_STYLE, c.id, itemProc, reinterpret_cast<uintptr_t>(c.text.Ptr()));
    }

    // Replaces the known strings: those given again keep their entries (and items), new ones
    // join, the rest go.
    void SetCandidates(const CtlEditCandidates& record) {
        // The mark flips between 0 and 1. One bit is enough because each call deletes the entries
        // left with the old mark, so at the next call the survivors share a single value.
        const u32 old = m_generation;
        m_generation ^= 1;
        const FrameProc itemProc = Layout().itemProc;
        const char16_t* strings = record.strings;
        TArray<char16_t> text{128};
        // Strings are separated by zero characters and the last may lack one. For "ab", zero, "c"
        // with length 4, n is 2 at position 0, then 1 at position 3, and position 5 ends the loop.
        // Empty strings are skipped.
        for (u32 pos = 0; strings && pos < record.length;) {
            u32 n = 0;
            while (pos + n < record.length && strings[pos + n])
                ++n;
            if (n) {
                text.Set(strings + pos, n);
                text.Add(u'\0');
                // A string given twice in one record finds the entry its first occurrence added,
                // so it gets one entry and one item.
                if (Candidate* c = Find(text.Ptr())) {
                    c->generation = m_generation;
                } else {
                    auto* fresh = new Candidate;
                    fresh->text = text;
                    fresh->generation = m_generation;
                    fresh->id = m_nextId++;
                    m_candidates.Add(fresh, StrHashI(fresh->text.Ptr()));
                    // With no list open nothing more is needed: Open adds an item for each entry
                    // in the table.
                    if (const FrameId list = List())
                        AddItem(list, *fresh, itemProc);
                }
            }
            pos += n + 1;
        }
        for (Candidate* c = m_candidates.Head(); c;) {
            // The next entry is taken first, because the link to it lies inside the entry about to
            // be deleted.
            Candidate* next = m_candidates.Next(c);
            if (c->generation == old) {
                if (const FrameId list = List())
                    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, c->id, 0);
                m_candidates.Unlink(c);
                delete c;
            }
            c = next;
        }
        Relayout();
    }

    // Builds the list from the whole table without filtering. The items start hidden, and OnItem
    // decides on each when its text is decoded. No list may be open when this is called.
    void Open() {
        const FrameId id = m_frameId;
        ASSERTMSG(!FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATE_LIST), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
        const CtlEditCandidateLayout layout = Layout();
        // The layout handlers may have destroyed the edit or cleared the view procedure; either
        // way no list is made.
        if (!FrameIsValid(id) || !layout.viewProc)
            return;
        const CtlViewPage page{0, CtlFrameListSelectProc, 0};
        const FrameId list = FrameCreate(id, LIST_STYLE, CTL_EDIT_CHILD_CANDIDATE_LIST, layout.viewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        if (!list)
            return;
        FrameSetZOrder(list, -1);
        for (const Candidate* c = m_candidates.Head(); c && FrameIsValid(list); c = m_candidates.Next(c))
            AddItem(list, *c, layout.itemProc);
        if (FrameIsValid(list))
            CtlFrameListSetSortHandler(list, SortItems);
        // This request brings the FRAME_MSG_LAYOUT in which Place gives the list its position and
        // size.
        if (FrameIsValid(id))
            FrameInvalidateLayout(id);
    }

    // Rows shown, hidden, added or gone change the list's height: it is placed again.
    void Relayout() {
        if (FrameIsValid(m_frameId) && List())
            FrameInvalidateLayout(m_frameId);
    }

    void Close() {
        if (const FrameId list = List())
            FrameDestroy(list);
    }

    // Every item with a text shows when it begins with the typed text.
    void ShowMatches(FrameId list, const TArray<char16_t>& typed) {
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item && FrameIsValid(list)) {
            const TArray<char16_t> text = ItemText(item);
            // An item without text stays as it is; its DECODED notification has OnItem test it
            // later.
            if (TextLength(text))
                CtlFrameListShowItem(list, code, Matches(text, typed));
            const u32 at = code;
            // The walk goes on from the code, and item is cleared first so that a call that finds
            // nothing ends the loop.
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
    }

    // The text changed (typed, deleted, pasted): the list follows it, and what was typed onto
    // the end is completed to the first string shown.
    void Update() {
        // The calls below can run handlers that destroy the edit and this object with it. The
        // local copy of the id can still be tested before members are used again.
        const FrameId id = m_frameId;
        const TArray<char16_t> typed = EditText();
        const u32 length = TextLength(typed);
        if (!length && !FrameTestStyles(id, CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY)) {
            Close();
        } else if (FrameHasFocus(id)) {
            if (const FrameId list = List()) {
                ShowMatches(list, typed);
                Relayout();
            } else {
                Open();
            }
            const FrameId list = FrameIsValid(id) ? List() : 0;
            // Only a text that grew is completed. From "ab" to "abc" the length goes from 2 to 3
            // and completion runs; from "ab" to "a" it does not, or a deletion would be filled in
            // again at once.
            if (list && length > TextLength(m_prefix)) {
                FrameId first = 0;
                u32 code = 0;
                CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
                if (first) {
                    const TArray<char16_t> text = ItemText(first);
                    const u32 whole = TextLength(text);
                    if (whole >= length) {
                        // With "Lo" typed and "London" shown first, the whole string is set and
                        // characters 2 to 6 are selected, so the next typed character replaces the
                        // completed part.
                        CtlEditSetText(id, text.Ptr());
                        if (FrameIsValid(id))
                            CtlEditSetSelection(id, whole, length);
                    }
                }
            } else if (list) {
                CtlFrameListClearSelection(list);
            }
        }
        // The typed text is kept, not the completed one: the next change is measured against it,
        // and Walk restores it.
        if (FrameIsValid(id))
            m_prefix = typed;
    }

    // The arrow keys: the next (Down) or previous (Up) string shown; past either end the typed
    // text comes back.
    void Walk(bool forward) {
        const FrameId id = m_frameId;
        const FrameId list = List();
        if (!list)
            return;
        FrameId found = 0;
        u32 code = 0, foundCode = 0;
        if (CtlFrameListGetSelection(list, &code)) {
            CtlFrameListGetShownItem(list, forward ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, code, &found,
                                     &foundCode);
            // Clearing the selection makes the typed text one stop of the cycle: after Down on the
            // last string, another Down starts again at the first.
            if (!found) {
                CtlFrameListClearSelection(list);
                if (FrameIsValid(id))
                    CtlEditSetText(id, m_prefix.Ptr());
                return;
            }
        } else {
            CtlFrameListGetShownItem(list, forward ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &found, &foundCode);
            if (!found)
                return;
        }
        // The text is copied before the selection changes and the field is set, since handlers of
        // either may remove the item.
        const TArray<char16_t> text = ItemText(found);
        CtlFrameListSelectItem(list, foundCode);
        if (!FrameIsValid(id))
            return;
        CtlEditSetText(id, text.Ptr());
        // Setting the text may have closed the list or changed its selection, so the code is read
        // again before it is used for scrolling.
        if (!FrameIsValid(list) || !CtlFrameListGetSelection(list, &code))
            return;
        FrameRect rect;
        CtlFrameListGetItemRect(list, code, &rect);
        const FrameId page = CtlViewGetPage(list);
        if (!page)
            return;
        // Both corners are mapped from frame 0 into the page's coordinates, and min and max then
        // rebuild an ordered rectangle whichever way the axes run.
        const FrameVec2 a = FrameMapPoint(0, FrameVec2{rect.x0, rect.y0}, page);
        const FrameVec2 b = FrameMapPoint(0, FrameVec2{rect.x1, rect.y1}, page);
        CtlViewShowRect(list, FrameRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }

    void OnItem(const NotifyParams& item) {
        const FrameId id = m_frameId;
        const FrameId list = List();
        if (!list)
            return;
        if (item.notifyId == CTLTEXTSELECTABLE_NOTIFY_ACTIVATE) {
            const TArray<char16_t> text = ItemText(item.childFrameId);
            CtlEditSetText(id, text.Ptr());
            if (!FrameIsValid(id))
                return;
            CtlEditSetSelection(id, TextLength(text), 0);
            // The list is closed last, because that destroys the item whose notification is being
            // handled.
            Close();
        } else if (item.notifyId == CTLTEXTSELECTABLE_NOTIFY_DECODED && item.data == 0) {
            // Only now is the text known, so the item first takes its sorted place and is then
            // tested against the field.
            FrameSendMessage(list, CTL_FRAMELIST_MSG_REPOSITION, item.childId, 0);
            if (!FrameIsValid(list) || !FrameIsValid(item.childFrameId))
                return;
            CtlFrameListShowItem(list, item.childId, Matches(ItemText(item.childFrameId), EditText()));
            Relayout();
        }
    }

    // The list hangs under the field, or stands above it when it would leave the screen.
    void Place(const FrameMsgLayout& layout) {
        const FrameId list = List();
        if (!list)
            return;
        const CtlEditCandidateLayout look = Layout();
        if (!FrameIsValid(list))
            return;
        const float x = layout.frame.x0, y = layout.frame.y0;
        const float w = layout.frame.x1 - layout.frame.x0, h = layout.frame.y1 - layout.frame.y0;
        const float width = std::max(0.0f, w - look.xInset + look.extraWidth);
        const FrameVec2 size = FrameMeasure(list, FrameVec2{width, look.maxHeight});
        if (!FrameIsValid(list))
            return;
        // Y runs upward, so the list's height is subtracted to hang it below. With y 0, h 20, a
        // list 80 high and zero offsets, at.y is -80; if that maps below 0 in frame 0, at.y
        // becomes 20, on top of the field.
        FrameVec2 at{x + look.xInset, y + look.offsetBelow - size.y};
        if (FrameMapPoint(m_frameId, at, 0).y < 0)
            at.y = y + h + look.gapAbove;
        FrameSetRect(list, at, FrameVec2{width, size.y});
    }

    THashTable<Candidate> m_candidates{LINK_OFFSET(Candidate, hashLink)};
    TArray<char16_t> m_prefix{128};  // the text at the last change, before any completion
    // Ids only count up and are not handed out again when an entry goes, so a new item does not
    // take over a dropped one's code.
    u32 m_nextId = 0;
    u32 m_generation = 0;
};

}  // namespace

i32 CtlEditAutoCompleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlEditAutoComplete>(hdr, wparam, lparam);
}

// The strings are copied into the entries while the message is handled, so the caller's buffer
// need only last for this call.
void CtlEditSetCandidates(FrameId frameId, const char16_t* strings, u32 length) {
    const CtlEditCandidates record{strings, 0, length};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_CANDIDATES, reinterpret_cast<uintptr_t>(&record), 0);
}
