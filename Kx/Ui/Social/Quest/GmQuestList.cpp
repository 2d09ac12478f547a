// The quest log's list: a selectable frame list of groups, each a collapsible header over a
// selectable frame list of its entries. Groups sort by their sort code, then by their decoded
// headers; entries put guides first, then sort by their decoded names. A group appears with its
// first entry and goes with its last; whether its header is open is kept per coded header text
// for the life of the program.
#include <string>
#include <unordered_map>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"

namespace {

// Turns quest tags into two nested selectable lists and keeps a single selection across both
// levels. A tag sent to the outer list is mapped to a group definition, the group frame is found
// or made, and the tag goes on to that group's own entry list. Notifications travel the other way:
// an entry list tells its group, the group tells the outer list, and the outer list passes the tag
// pointer to its parent. Rows are placed before their texts are decoded and moved once the text
// arrives. The open state of headers lives in one shared map, outside any frame.
constexpr u32 LIST_STYLE = 0x380, GROUP_CHILD_STYLE = 0x300;

// What a group's header keeps beyond its frames: whether it is open. One record per coded header
// text, made open on the first lookup of that text and kept for the program's life.
struct QuestEntryGroupStaticData {
    bool expanded = true;
};
// The map is a function-local static, so it is built on the first call and each caller gets the
// same object by reference. Lookups here use operator[], which inserts a missing record with
// expanded = true, so reading the state of an unknown header also creates it.
std::unordered_map<std::u16string, QuestEntryGroupStaticData>& GroupStates() {
    static std::unordered_map<std::u16string, QuestEntryGroupStaticData> s_states;
    return s_states;
}

// Must undo GmQuestItemCode, because the entry lists store only the item code and the tag is
// rebuilt from it. A code of GM_QUEST_ITEM_CHALLENGE_FIRST + 5 gives challenge 5. The mission code
// is tested first, since the subtraction is meant only for challenge codes.
QuestTag TagOfItem(u32 code) {
    if (code == GM_QUEST_ITEM_MISSION)
        return {GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE};
    return {GM_QUEST_TYPE_CHALLENGE, code - GM_QUEST_ITEM_CHALLENGE_FIRST};
}

// Sends a query whose answer is written through lparam. T must be exactly the type the receiving
// proc writes for that message, as nothing checks it and a larger write would run over the local.
// The answer starts as zero or empty, which is what the caller gets if the proc writes nothing.
template <class T>
T Ask(FrameId frame, u32 msg) {
    T answer{};
    FrameSendMessage(frame, msg, 0, (uintptr_t)&answer);
    return answer;
}

// Non-zero when group a belongs after group b.
u32 GroupAfter(FrameId a, FrameId b) {
    // The sort code decides first: with codes 2 and 1 the result is 1, so a goes below b. Only
    // equal codes fall through to the headers, which compare by UTF-16 code unit and not by the
    // rules of a language, so "Z" sorts before "a".
    const u32 sa = Ask<u32>(a, QUEST_GROUP_MSG_GET_SORT_CODE), sb = Ask<u32>(b, QUEST_GROUP_MSG_GET_SORT_CODE);
    if (sa != sb)
        return sa > sb;
    return Ask<std::u16string>(a, QUEST_GROUP_MSG_GET_HEADER) > Ask<std::u16string>(b, QUEST_GROUP_MSG_GET_HEADER);
}

// Non-zero when entry a belongs after entry b.
u32 EntryAfter(FrameId a, FrameId b) {
    // When just one of the two is a guide, gb is the answer: a belongs after b exactly when b is
    // the guide. Names are compared only between two guides or two other entries.
    const u32 ga = Ask<u32>(a, QUEST_ENTRY_MSG_IS_GUIDE), gb = Ask<u32>(b, QUEST_ENTRY_MSG_IS_GUIDE);
    if (ga != gb)
        return gb;
    return Ask<std::u16string>(a, QUEST_ENTRY_MSG_GET_NAME) > Ask<std::u16string>(b, QUEST_ENTRY_MSG_GET_NAME);
}

// ---- A group -----------------------------------------------------------------------------------

class CGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The definition is a local of CList::Add and is gone once that call returns, so what the
        // group needs later is copied into members here. The header child and the decode request
        // are then given the member's text, not the definition's.
        const auto& def = *reinterpret_cast<const GmQuestGroupDef*>(createParam);
        m_header = def.header;
        m_sortCode = def.sortCode;
        const FrameId header = FrameCreate(m_frameId, GROUP_CHILD_STYLE, GM_QUEST_GROUP_CHILD_HEADER,
                                           UiCtlGroupHeaderProc, (uintptr_t)m_header.c_str(), nullptr);
        const FrameId entries = FrameCreate(m_frameId, GROUP_CHILD_STYLE, GM_QUEST_GROUP_CHILD_ENTRIES,
                                            CtlFrameListSelectProc, 0, nullptr);
        // Set while the list is still empty, so that the first entry added is already placed by
        // EntryAfter.
        CtlFrameListSetSortHandler(entries, EntryAfter);
        // A group that was destroyed with its last entry and is made again picks up its former
        // state here, because the record is keyed by header text and not by frame. The header
        // control and the visibility of the entries must be set from the same value, or the two
        // would disagree until the next toggle.
        const bool open = GroupStates()[m_header].expanded;
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open, 0);
        FrameShow(entries, open);
        FrameDecodeText(m_frameId, m_header.c_str(), 0);
    }
    // Until this runs m_decoded is empty, so the group was sorted as if its header were blank. The
    // notification makes CList reposition it among groups with the same sort code. A null text is
    // stored as an empty string.
    void OnTextDecoded(const FrameTextDecoded& text) override {
        m_decoded = text.text ? text.text : u"";
        FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_HEADER, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_QUEST_GROUP_CHILD_HEADER && n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
            const bool open = n.data != 0;
            // OnMeasure counts the entries only while they are shown, so a toggle changes the
            // group's height. Both the layout and the size are therefore invalidated; otherwise
            // the group would keep the space it had before the toggle.
            FrameShow(Entries(), open);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
            GroupStates()[m_header].expanded = open;
            return;
        }
        if (n.childId != GM_QUEST_GROUP_CHILD_ENTRIES)
            return;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // An item notification wraps the one the entry sent: n.data points to the inner
            // NotifyParams, whose childId is the entry's item code. That code is what the
            // reposition message takes.
            const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
            if (item.notifyId == QUEST_ENTRY_NOTIFY_RESORT)
                FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_REPOSITION, item.childId, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The tag is a local passed by address, so it is valid only while the notification is
            // being handled. Receivers that need it longer must copy it.
            const QuestTag tag = TagOfItem((u32)n.data);
            FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_DESELECTED, (uintptr_t)&tag, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const QuestTag tag = TagOfItem((u32)n.data);
            // Kept in a local because the first notification runs other handlers, which may
            // destroy this frame and the object with it. After that call m_frameId must not be
            // read until FrameIsValid has confirmed the frame.
            const FrameId self = m_frameId;
            // The list selects this group (and deselects the other one) before the entry is told.
            FrameNotifyParent(self, QUEST_ENTRY_NOTIFY_SELECT, 0, 0);
            if (FrameIsValid(self))
                FrameNotifyParent(self, QUEST_GROUP_NOTIFY_SELECTED, (uintptr_t)&tag, 0);
        }
    }
    // The height is the sum of the header and the shown entries, the width the larger of the two.
    // A header of 200 by 20 over entries of 180 by 60 answers 200 by 80; collapsed, the same group
    // answers 200 by 20.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 header = FrameMeasure(Header(), {measure.maxWidth, 0});
        measure.answer[0] = header.x;
        measure.answer[1] = header.y;
        if (FrameIsShown(Entries())) {
            const FrameVec2 entries = FrameMeasure(Entries(), {measure.maxWidth, 0});
            measure.answer[0] = entries.x > header.x ? entries.x : header.x;
            measure.answer[1] += entries.y;
        }
    }
    // The y axis runs upwards, so the header is set against y1. In a client area 100 high with a
    // header of 20, the header sits at y 80 and the entries fill 0 to 80. If the header is taller
    // than the area, the entries get height 0 and not a negative one.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float width = f.x1 - f.x0;
        const float header = FrameMeasure(Header(), {width, 0}).y;
        FrameSetRect(Header(), {f.x0, f.y1 - header}, {width, header});
        const float rest = f.y1 - header - f.y0;
        FrameSetRect(Entries(), {f.x0, f.y0}, {width, rest > 0 ? rest : 0});
    }

    // Each group has its own entry list with its own selection, so a group that loses the outer
    // selection must clear it. Otherwise two groups could each show a selected entry.
    void Deselected() { CtlFrameListClearSelection(Entries()); }
    void Selected() {
        u32 code;
        // When the group was selected because of a click on an entry, that entry is already
        // selected and must stay so. Only a group with no selected entry falls back to its first
        // one, and an empty group selects nothing.
        if (CtlFrameListGetSelection(Entries(), &code))
            return;
        FrameId first = 0;
        CtlFrameListGetItem(Entries(), CTL_FRAMELIST_FIRST, 0, &first, &code);
        if (first)
            CtlFrameListSelectItem(Entries(), code);
    }
    void Add(const QuestTag& tag) {
        const u32 code = GmQuestItemCode(tag);
        // A tag already listed is ignored, so adding the same quest twice leaves one entry.
        if (CtlFrameListGetItemFrameId(Entries(), code))
            return;
        CtlFrameListAddItem(Entries(), 0, code,
                            tag.type == GM_QUEST_TYPE_MISSION ? GmQuestMissionEntryProc : GmQuestChallengeEntryProc,
                            (uintptr_t)&tag);
        FrameInvalidateSize(m_frameId);
    }
    // CList::Remove sends the tag to each group in turn, so a tag this group does not hold is an
    // ordinary case and changes nothing.
    void Remove(const QuestTag& tag) {
        const u32 code = GmQuestItemCode(tag);
        if (!CtlFrameListGetItemFrameId(Entries(), code))
            return;
        FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_DESTROY_ITEM, code, 0);
        FrameInvalidateSize(m_frameId);
    }
    // Selects the entry first and the group second, so that Selected() finds a selection and does
    // not replace it with the first entry. Selecting the entry can run handlers that destroy this
    // frame, hence the saved id and the check before notifying.
    void Select(const QuestTag& tag) {
        const u32 code = GmQuestItemCode(tag);
        const FrameId self = m_frameId;
        if (CtlFrameListGetItemFrameId(Entries(), code))
            CtlFrameListSelectItem(Entries(), code);
        if (FrameIsValid(self))
            FrameNotifyParent(self, QUEST_ENTRY_NOTIFY_SELECT, 0, 0);
    }
    QuestTag SelectedTag() {
        u32 code;
        if (!CtlFrameListGetSelection(Entries(), &code))
            return {GM_QUEST_TYPE_NONE, GM_QUEST_CODE_NONE};
        return TagOfItem(code);
    }
    bool IsEmpty() { return CtlFrameListIsEmpty(Entries()); }

    // The coded header text, set once in OnCreate. It is also the key into GroupStates(), so
    // changing it later would detach the group from its remembered state.
    std::u16string m_header;
    std::u16string m_decoded;
    u32 m_sortCode = 0;

private:
    FrameId Header() const { return FrameGetChild(m_frameId, GM_QUEST_GROUP_CHILD_HEADER); }
    FrameId Entries() const { return FrameGetChild(m_frameId, GM_QUEST_GROUP_CHILD_ENTRIES); }
};

// ---- The list ----------------------------------------------------------------------------------

class CList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId groups = FrameCreate(m_frameId, LIST_STYLE, GM_QUEST_LIST_CHILD_GROUPS, CtlFrameListSelectProc, 0, nullptr);
        CtlFrameListSetSortHandler(groups, GroupAfter);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GM_QUEST_LIST_CHILD_GROUPS || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The pointer in item.data is forwarded untouched and still refers to the tag inside
        // CGroup::OnNotify, which is waiting for this call to return. A header notification is
        // handled here and goes no further up.
        const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
        if (item.notifyId == QUEST_GROUP_NOTIFY_DESELECTED)
            FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_DESELECTED, item.data, 0);
        else if (item.notifyId == QUEST_GROUP_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_SELECTED, item.data, 0);
        else if (item.notifyId == QUEST_GROUP_NOTIFY_HEADER)
            FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_REPOSITION, item.childId, 0);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(Groups(), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        FrameSetRect(Groups(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }

    void Add(const QuestTag& tag) {
        GmQuestGroupDef def;
        // A tag for which no group can be worked out is dropped without an entry. An existing
        // group is found by def.code alone and keeps the header and sort code from the definition
        // that created it.
        if (!GmQuestGroupOf(tag, &def))
            return;
        FrameId group = CtlFrameListGetItemFrameId(Groups(), def.code);
        if (!group)
            group = CtlFrameListAddItem(Groups(), 0, def.code, GmQuestGroupProc, (uintptr_t)&def);
        FrameSendMessage(group, QUEST_GROUP_MSG_ADD, (uintptr_t)&tag, 0);
        FrameInvalidateSize(m_frameId);
    }
    // Asks every group and not just the one GmQuestGroupOf would name, so removal does not depend
    // on the quest's group still being computable. The codes of groups left empty are collected
    // and destroyed after the walk, because the walk finds its next group from the code of the
    // current one.
    void Remove(const QuestTag& tag) {
        std::vector<u32> empty;
        FrameId group = 0;
        u32 code = 0;
        CtlFrameListGetItem(Groups(), CTL_FRAMELIST_FIRST, 0, &group, &code);
        while (group) {
            FrameSendMessage(group, QUEST_GROUP_MSG_REMOVE, (uintptr_t)&tag, 0);
            if (Ask<u32>(group, QUEST_GROUP_MSG_IS_EMPTY))
                empty.push_back(code);
            // The next call overwrites code, so the current value is saved as the starting point.
            // Clearing group first ends the loop when the call finds no further group and writes
            // nothing.
            const u32 at = code;
            group = 0;
            CtlFrameListGetItem(Groups(), CTL_FRAMELIST_AFTER, at, &group, &code);
        }
        for (u32 c : empty)
            FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_DESTROY_ITEM, c, 0);
        FrameInvalidateSize(m_frameId);
    }
    void Select(const QuestTag& tag) {
        if (tag.type == GM_QUEST_TYPE_NONE) {
            CtlFrameListClearSelection(Groups());
            return;
        }
        GmQuestGroupDef def;
        // Only groups already in the list are considered, so a quest must be added before it can
        // be selected. If there is no group, a line is logged and the current selection stays as
        // it was.
        const FrameId group = GmQuestGroupOf(tag, &def) ? CtlFrameListGetItemFrameId(Groups(), def.code) : 0;
        if (!group) {
            LogMsg(2, "Quest log: entry {%u, %u} has no group to select it in", tag.type, tag.code);
            return;
        }
        FrameSendMessage(group, QUEST_GROUP_MSG_SELECT, (uintptr_t)&tag, 0);
    }
    // Two steps: the outer list gives the selected group, and that group gives its selected entry.
    // With no group selected, the tag keeps its initial NONE value.
    QuestTag SelectedTag() {
        u32 code;
        QuestTag tag{GM_QUEST_TYPE_NONE, GM_QUEST_CODE_NONE};
        if (CtlFrameListGetSelection(Groups(), &code))
            FrameSendMessage(CtlFrameListGetItemFrameId(Groups(), code), QUEST_GROUP_MSG_GET_SELECTED, 0, (uintptr_t)&tag);
        return tag;
    }

private:
    FrameId Groups() const { return FrameGetChild(m_frameId, GM_QUEST_LIST_CHILD_GROUPS); }
};

}  // namespace

// Affects groups created afterwards, which find no record and start open. Groups already on screen
// read the map only in OnCreate, so they stay as they are, and the next toggle of one writes a
// fresh record.
void GmQuestGroupStatesReset() {
    GroupStates().clear();
}

i32 GmQuestGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // For most messages wparam is not a tag. The cast itself reads nothing, and the pointer is
    // followed only in the cases whose senders pass a tag.
    const auto* tag = reinterpret_cast<const QuestTag*>(wparam);
    switch (hdr.msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: UiCtlInstanceGet<CGroup>(hdr)->Deselected(); return 0;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: UiCtlInstanceGet<CGroup>(hdr)->Selected(); return 0;
        case QUEST_GROUP_MSG_ADD: UiCtlInstanceGet<CGroup>(hdr)->Add(*tag); return 0;
        // The type written through lparam in each query case must match the type the sender
        // supplied, such as the T of Ask. Change both sides together.
        case QUEST_GROUP_MSG_IS_EMPTY: *(u32*)lparam = UiCtlInstanceGet<CGroup>(hdr)->IsEmpty(); return 0;
        case QUEST_GROUP_MSG_GET_HEADER: *(std::u16string*)lparam = UiCtlInstanceGet<CGroup>(hdr)->m_decoded; return 0;
        case QUEST_GROUP_MSG_GET_SELECTED: *(QuestTag*)lparam = UiCtlInstanceGet<CGroup>(hdr)->SelectedTag(); return 0;
        case QUEST_GROUP_MSG_GET_SORT_CODE: *(u32*)lparam = UiCtlInstanceGet<CGroup>(hdr)->m_sortCode; return 0;
        case QUEST_GROUP_MSG_REMOVE: UiCtlInstanceGet<CGroup>(hdr)->Remove(*tag); return 0;
        case QUEST_GROUP_MSG_SELECT: UiCtlInstanceGet<CGroup>(hdr)->Select(*tag); return 0;
        default: return UiCtlInstanceProc<CGroup>(hdr, wparam, lparam);
    }
}

i32 GmQuestListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* tag = reinterpret_cast<const QuestTag*>(wparam);
    switch (hdr.msgId) {
        case QUEST_LIST_MSG_ADD: UiCtlInstanceGet<CList>(hdr)->Add(*tag); return 0;
        case QUEST_LIST_MSG_GET_SELECTED: *(QuestTag*)lparam = UiCtlInstanceGet<CList>(hdr)->SelectedTag(); return 0;
        case QUEST_LIST_MSG_REMOVE: UiCtlInstanceGet<CList>(hdr)->Remove(*tag); return 0;
        case QUEST_LIST_MSG_SELECT: UiCtlInstanceGet<CList>(hdr)->Select(*tag); return 0;
        // Whatever is not a list message, including creation, measuring and notifications, is left
        // to UiCtlInstanceProc, which reaches the On... methods of CList.
        default: return UiCtlInstanceProc<CList>(hdr, wparam, lparam);
    }
}
