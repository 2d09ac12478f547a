// A skill list group: a header with the group's name and entry count over the list of its
// entries, which shows only while the group is open; the copies of one skill are coded
// skill + (copy << 16). The grid layout of the icon views lives here too.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"

namespace {

// Holds the skill entries of one group in a frame list, under a header if the group has a name.
// Entries are added and removed by message, and the group's agent and view are kept so that later
// entries receive them too. What the entries report comes up through the frame list, is turned
// into the group's own notifications and goes on to the parent. A click on the header changes
// nothing here: it is passed up, and the group opens or closes only when it is told to by message.
// The grid functions at the end arrange and measure the entries in the two icon views and must
// agree with each other.
constexpr u32 HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 ENTRIES_STYLE = (u32)CTL_FRAMELIST_STYLE_KEEP_SELECTION | HEADER_STYLE;
constexpr TextId TEXT_HEADER = 59833;
// The limit for both halves of an entry code, the skill in the low 16 bits and the copy above it.
// A larger skill id would run into the copy number.
constexpr u32 MAX_CODE_PART = 1u << GM_CTL_SK_LIST_COPY_SHIFT;

class GmCtlSkListGroup final : public UiCtlInstanceBase {
public:
    // The name is copied, since the header text is encoded from it again at each change of the
    // count. The group starts closed, so its entries stay hidden until SET_EXPANDED arrives.
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const auto& create = *reinterpret_cast<const GmCtlSkListGroupCreate*>(createParam);
        m_sortCode = create.sortCode;
        for (const char16_t* c = create.name; c && *c; ++c)
            m_name.push_back(*c);
        m_name.push_back(0);
        m_decoded.assign(1, 0);
        // A group without a name gets no header, and then its entries are not indented either.
        if (m_name[0]) {
            const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, GM_CTL_SK_GROUP_CHILD_HEADER,
                                               UiCtlGroupHeaderProc, 0, nullptr);
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, 0);
            FrameDecodeText(m_frameId, m_name.data(), 0);
        }
        const FrameId entries =
            FrameCreate(m_frameId, ENTRIES_STYLE, GM_CTL_SK_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
        // Set while the list is still empty, so that the first entries added are already ordered
        // by it.
        CtlFrameListSetSortHandler(entries, create.entryComparator);
        FrameShow(entries, m_expanded != 0);
        RefreshHeader();
    }
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        m_decoded.clear();
        for (const char16_t* c = decoded.text; c && *c; ++c)
            m_decoded.push_back(*c);
        m_decoded.push_back(0);
        // The parent can fetch the new text with GET_NAME; until then m_decoded is only a
        // terminator.
        FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_NAME_CHANGED, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override;
    // The header takes its height off the top of m and the entries fill what is left. In a closed
    // group the entries are hidden and need no place.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams p{};
        if (const FrameId header = Header())
            FramePlaceInMargins(header, GM_CTL_SK_LIST_PLACE_TOP_FULL, &m, &p);
        if (!m_expanded)
            return;
        if (Header())
            GmCtlSkListInset(m, GM_CTL_SK_GROUP_INDENT, 0, 0, 0);
        p = {};
        FramePlaceInMargins(Entries(), GM_CTL_SK_LIST_PLACE_FILL, &m, &p);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        float height = 0;
        if (const FrameId header = Header())
            height += FrameMeasure(header, {m.maxWidth, m.maxHeight}).y;
        // The entries are measured at the width OnLayout() will give them, less the indent under a
        // header. In the grid views the width decides the number of columns, so a different width
        // here could give a wrong height.
        if (m_expanded)
            height += FrameMeasure(Entries(), {m.maxWidth - (Header() ? GM_CTL_SK_GROUP_INDENT : 0), m.maxHeight}).y;
        m.answer[0] = m.maxWidth;
        m.answer[1] = height;
    }

    FrameId Header() const { return FrameGetChild(m_frameId, GM_CTL_SK_GROUP_CHILD_HEADER); }
    FrameId Entries() const { return FrameGetChild(m_frameId, GM_CTL_SK_GROUP_CHILD_ENTRIES); }
    // Probes copy 0, 1, 2 and so on until a code is not in the list. With two copies of skill 5
    // the codes 5 and 65541 are found and 131077 is not, so the answer is 2. This works only while
    // the copies are numbered without gaps, which Add() and Remove() see to.
    u32 CopyCount(u32 skill) const {
        u32 c = 0;
        while (c < MAX_CODE_PART && CtlFrameListGetItemFrameId(Entries(), GmCtlSkListEntryCode(skill, c)))
            ++c;
        return c;
    }
    // The number of copies already present is the new copy's number, which keeps the numbering
    // free of gaps. The entry copies what it needs from e while it is created.
    void Add(const SkillListEntry& e) {
        ASSERTMSG(e.skillId < MAX_CODE_PART, "skillId < (1 << 16)");
        const u32 copy = CopyCount(e.skillId);
        ASSERTMSG(copy < MAX_CODE_PART, "copyIndex < (1 << 16)");
        // Only this one style is handed down; the entry tests it on its own frame before it shows
        // itself selected.
        const u32 style = FrameTestStyles(m_frameId, SKILL_LIST_STYLE_NO_CARD) ? SKILL_LIST_STYLE_NO_CARD : 0;
        const FrameId entry = CtlFrameListAddItem(Entries(), style, GmCtlSkListEntryCode(e.skillId, copy),
                                                  GmCtlSkListEntryProc, (uintptr_t)&e);
        // A new entry starts with no agent and no view, so it is brought up to the group's present
        // state. If the group has no view yet, SetView() reaches the entry later.
        FrameSendMessage(entry, GM_CTL_SK_ENTRY_MSG_SET_AGENT, m_agent, 0);
        FrameSendMessage(entry, GM_CTL_SK_ENTRY_MSG_SET_VIEW, m_view, 0);
        ++m_entryCount;
        RefreshHeader();
    }
    // Takes away the copy with the highest number, whichever copy is selected or marked. Removing
    // copy 0 of three would make CopyCount() stop at once and answer 0. The skill must have at
    // least one copy here.
    void Remove(u32 skill) {
        const u32 copies = CopyCount(skill);
        ASSERTMSG(copies, "skillCopyCount");
        ASSERTMSG(m_entryCount, "m_entryCount");
        FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_DESTROY_ITEM, GmCtlSkListEntryCode(skill, copies - 1), 0);
        --m_entryCount;
        RefreshHeader();
    }
    // With nothing selected the record stays zeroed. Skill id 0 then means no selection, as no
    // entry can be created with it.
    SkillListEntry Selection() const {
        SkillListEntry e{};
        u32 code = 0;
        if (CtlFrameListGetSelection(Entries(), &code))
            FrameSendMessage(CtlFrameListGetItemFrameId(Entries(), code), GM_CTL_SK_ENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&e);
        return e;
    }
    // Adds to out without clearing it, so one array can collect the entries of several groups.
    void AppendEntries(TArray<SkillListEntry>& out) const {
        ForEach([&out](FrameId item) {
            SkillListEntry e{};
            FrameSendMessage(item, GM_CTL_SK_ENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&e);
            out.Add(e);
        });
    }
    // Leaves an existing selection alone, and does nothing in an empty group.
    void SelectFirst() {
        u32 code = 0;
        if (CtlFrameListGetSelection(Entries(), &code))
            return;
        FrameId first = 0;
        CtlFrameListGetItem(Entries(), CTL_FRAMELIST_FIRST, 0, &first, &code);
        if (first)
            CtlFrameListSelectItem(Entries(), code);
    }
    // Picks copy 0, which is there whenever the group has any copy of the skill. A skill that is
    // not in this group is ignored without a notification.
    void Select(u32 skill) {
        const u32 code = GmCtlSkListEntryCode(skill, 0);
        if (!CtlFrameListGetItemFrameId(Entries(), code))
            return;
        CtlFrameListSelectItem(Entries(), code);
        // Selecting runs handlers that may destroy the group, so the frame is tested before its
        // parent is told.
        if (FrameIsValid(m_frameId))
            FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_SELECT_ME, 0, 0);
    }
    // The entries first to last.
    template <class F>
    void ForEach(F f) const {
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(Entries(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            f(item);
            // Cleared before each request, so that the loop ends when the list has no further item
            // to fill in. The walk goes on from the code of the item just visited, so f should
            // leave that item in the list.
            item = 0;
            CtlFrameListGetItem(Entries(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
    }
    void ForEachEntry(u32 msg, u32 value) const {
        ForEach([msg, value](FrameId item) { FrameSendMessage(item, msg, value, 0); });
    }
    // The value is kept as well as sent, because Add() gives it to entries created later.
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        ForEachEntry(GM_CTL_SK_ENTRY_MSG_SET_AGENT, agent);
    }
    void SetView(u32 view) {
        if (view == m_view)
            return;
        m_view = view;
        ForEachEntry(GM_CTL_SK_ENTRY_MSG_SET_VIEW, view);
        const bool grid = view == SKILL_LIST_VIEW_LARGE || view == SKILL_LIST_VIEW_SMALL;
        // The icon views use the grid functions, and the other views take both handlers off again.
        // The two are switched together because the measured height has to fit the layout.
        CtlFrameListSetLayoutHandler(Entries(), grid ? GmCtlSkListGridLayout : nullptr);
        CtlFrameListSetMeasureHandler(Entries(), grid ? GmCtlSkListGridMeasure : nullptr);
    }
    void SetExpanded(u32 expanded) {
        // Brought to 0 or 1 first, so that two different nonzero values do not count as a change.
        expanded = expanded ? 1 : 0;
        if (expanded == m_expanded)
            return;
        m_expanded = expanded;
        if (const FrameId header = Header())
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, expanded, 0);
        FrameShow(Entries(), expanded != 0);
        // Opening or closing changes both the group's height and what has to be placed inside it.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }

    u32 m_agent = 0;
    std::vector<char16_t> m_name;     // coded
    std::vector<char16_t> m_decoded;  // the name as shown, which orders groups of one sort code
    // Counts copies, not skills: two copies of one skill make 2. It is the number in the header
    // and the basis of IS_EMPTY.
    u32 m_entryCount = 0;
    // Changed only by SetExpanded(), never directly by a click on the header.
    u32 m_expanded = 0;
    u32 m_sortCode = 0;
    u32 m_view = GM_CTL_SK_LIST_VIEW_NONE;

private:
    // Has to follow each change of m_entryCount, as the count is part of the header's text.
    void RefreshHeader() {
        if (const FrameId header = Header())
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                             (uintptr_t)TextEncode(TEXT_HEADER, TEXT_PARAM_SEGMENT1, m_name.data(), TEXT_PARAM_NUM1,
                                                   m_entryCount, 0),
                             0);
    }
    // An entry reported selected by the entries list (a press, or the first one taken).
    void OnEntrySelected(u32 code) {
        // Kept in a local because the notification below may destroy the group, after which no
        // member may be read.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, GM_CTL_SK_GROUP_NOTIFY_SELECT_ME, 0, 0);
        if (!FrameIsValid(self))
            return;
        const FrameId item = CtlFrameListGetItemFrameId(Entries(), code);
        ASSERTMSG(item, "itemFrameId");
        // The parent receives a pointer to this local record, so it must copy whatever it wants to
        // keep beyond the call.
        SkillListEntry e{};
        FrameSendMessage(item, GM_CTL_SK_ENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&e);
        FrameNotifyParent(self, GM_CTL_SK_GROUP_NOTIFY_SELECTED, (uintptr_t)&e, 0);
    }
};

void GmCtlSkListGroup::OnNotify(const NotifyParams& n) {
    if (n.childId == GM_CTL_SK_GROUP_CHILD_HEADER) {
        if (n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
            // The context decides and tells every list; the box shows its answer.
            if (const FrameId header = Header())
                FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, 0);
            FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_HEADER_CLICKED, 0, 0);
        }
        return;
    }
    if (n.childId != GM_CTL_SK_GROUP_CHILD_ENTRIES)
        return;
    switch (n.notifyId) {
        // The list wraps an entry's own notification in its data, and the inner child id is the
        // entry's code. The pointers for the drag questions are passed on unchanged, so the parent
        // writes its answer straight into the locals of the entry's OnMouseDown(). A rename stays
        // inside the group and moves only that entry.
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            if (!n.data)
                return;
            const NotifyParams& inner = *reinterpret_cast<const NotifyParams*>(n.data);
            if (inner.notifyId == GM_CTL_SK_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_DRAG_SIZE, inner.data, inner.result);
            else if (inner.notifyId == GM_CTL_SK_ENTRY_NOTIFY_CAN_DRAG)
                FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_CAN_DRAG, inner.data, inner.result);
            else if (inner.notifyId == GM_CTL_SK_ENTRY_NOTIFY_RENAMED)
                FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_REPOSITION, inner.childId, 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_DESELECTED: FrameNotifyParent(m_frameId, GM_CTL_SK_GROUP_NOTIFY_DESELECTED, 0, 0); return;
        case CTL_FRAMELIST_NOTIFY_SELECTED: OnEntrySelected((u32)n.data); return;
        default: return;
    }
}

// Replaces the previous contents of the array and copies the terminator along with the text.
void CopyOut(const std::vector<char16_t>& text, uintptr_t lparam) {
    auto* out = reinterpret_cast<TArray<char16_t>*>(lparam);
    ASSERTMSG(out, "decodedText");
    out->SetCount(0);
    for (char16_t c : text)
        out->Add(c);
}

}  // namespace

i32 GmCtlSkListGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // SET_EXPANDED serves as the upper end of the group's messages. A new message numbered above
    // it would go to the instance handler and never reach the switch below.
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId > GM_CTL_SK_GROUP_MSG_SET_EXPANDED)
        return UiCtlInstanceProc<GmCtlSkListGroup>(hdr, wparam, lparam);
    if (!hdr.param || !*hdr.param)
        return 0;
    GmCtlSkListGroup* g = UiCtlInstanceGet<GmCtlSkListGroup>(hdr);
    switch (hdr.msgId) {
        case GM_CTL_SK_GROUP_MSG_CLEAR_SELECTION: CtlFrameListClearSelection(g->Entries()); return 0;
        case GM_CTL_SK_GROUP_MSG_SELECT_FIRST: g->SelectFirst(); return 0;
        case GM_CTL_SK_GROUP_MSG_ADD: g->Add(*reinterpret_cast<const SkillListEntry*>(wparam)); return 0;
        case GM_CTL_SK_GROUP_MSG_REMOVE: g->Remove((u32)wparam); return 0;
        case GM_CTL_SK_GROUP_MSG_IS_EMPTY:
            ASSERTMSG(lparam, "isEmpty");
            *reinterpret_cast<u32*>(lparam) = g->m_entryCount == 0;
            return 0;
        case GM_CTL_SK_GROUP_MSG_GET_NAME: CopyOut(g->m_decoded, lparam); return 0;
        case GM_CTL_SK_GROUP_MSG_GET_SELECTION:
            ASSERTMSG(lparam, "selection");
            *reinterpret_cast<SkillListEntry*>(lparam) = g->Selection();
            return 0;
        case GM_CTL_SK_GROUP_MSG_GET_COPY_COUNT:
            // A skill id of 65536 or more answers 0 without a search, because its code would be
            // taken for another entry's: 65541 is also copy 1 of skill 5.
            ASSERTMSG(lparam, "copyCount");
            *reinterpret_cast<u32*>(lparam) = (u32)wparam < MAX_CODE_PART ? g->CopyCount((u32)wparam) : 0;
            return 0;
        case GM_CTL_SK_GROUP_MSG_GET_ENTRIES:
            ASSERTMSG(lparam, "skillEntries");
            g->AppendEntries(*reinterpret_cast<TArray<SkillListEntry>*>(lparam));
            return 0;
        case GM_CTL_SK_GROUP_MSG_GET_SORT_CODE:
            ASSERTMSG(lparam, "sortCode");
            *reinterpret_cast<u32*>(lparam) = g->m_sortCode;
            return 0;
        case GM_CTL_SK_GROUP_MSG_SELECT: g->Select((u32)wparam); return 0;
        case GM_CTL_SK_GROUP_MSG_SET_AGENT: g->SetAgent((u32)wparam); return 0;
        case GM_CTL_SK_GROUP_MSG_SET_VIEW: g->SetView((u32)wparam); return 0;
        case GM_CTL_SK_GROUP_MSG_SET_EXPANDED: g->SetExpanded((u32)wparam); return 0;
        default: return 0;
    }
}

// Sets all items to the size of the first, in rows centred in the width. With a width of 200 and
// items 60 wide there are 3 columns and a left margin of 10, so item 4 goes to row 1, column 1, at
// x 70.
void GmCtlSkListGridLayout(const TArray<FrameId>& items, const FrameMsgLayout& layout) {
    if (!items.Count())
        return;
    const FrameVec2 item = FrameMeasure(items[0], {0, 0});
    if (item.x <= 0 || item.y <= 0)
        return;
    // At least one column, even if the width is smaller than an item; this also keeps the division
    // by columns below valid.
    const u32 columns = std::max(1u, (u32)std::floor(layout.clientWidth / item.x));
    const float left = (layout.clientWidth - (float)columns * item.x) * 0.5f;
    for (u32 i = 0; i < items.Count(); ++i) {
        const float row = (float)(i / columns), column = (float)(i % columns);
        // Rows are counted down from the client height: with items 60 high in a height of 120, row
        // 0 is set at 60 and row 1 at 0.
        FrameSetRect(items[i], {left + column * item.x, layout.clientHeight - item.y * (row + 1)}, item);
    }
}

// Uses the same column formula as GmCtlSkListGridLayout(), and a change to one has to be made in
// the other. An empty list leaves the answer untouched.
void GmCtlSkListGridMeasure(const TArray<FrameId>& items, FrameMsgMeasure& measure) {
    if (!items.Count())
        return;
    const FrameVec2 item = FrameMeasure(items[0], {0, 0});
    if (item.x <= 0 || item.y <= 0)
        return;
    const u32 columns = std::max(1u, (u32)std::floor(measure.maxWidth / item.x));
    measure.answer[0] = (float)columns * item.x;
    // The division rounds up so that a part-filled last row counts in full: 7 items in 3 columns
    // give (7 + 2) / 3 = 3 rows.
    measure.answer[1] = item.y * (float)((items.Count() + columns - 1) / columns);
}
