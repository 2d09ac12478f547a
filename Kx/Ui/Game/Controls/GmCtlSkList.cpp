/*
 * Shows skills in groups that open and close, under option menus and a note, with an optional card
 * of the selected skill. The frame procedure passes messages to the instance behind the frame.
 * Entries are held by the group frames alone, so finding a skill means working out its group code
 * again from the current sort method and agent. Menu picks do not change the list directly: they
 * write a preference or send a broadcast, and the preference broadcast then sets the sort method
 * or view. Open and closed states live in the skill list context and return the same way, as a
 * broadcast.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 VIEW_STYLE = 0x20000, GROUPS_STYLE = CTL_FRAMELIST_STYLE_KEEP_SELECTION;
constexpr u32 MENU_STYLE = FRAME_STYLE_PARENT_LAYOUT, NOTE_STYLE = 0x80100;
constexpr i32 SCROLL_STEP = 64;
constexpr float CARD_HEIGHT = 145, CARD_GAP = 3, LIST_MIN_HEIGHT = 60, NOTE_DROP = 4, MENU_GAP = 2;
constexpr u32 PLACE_TOP_LEFT = FrameMargin::TOP | FrameMargin::LEFT;
// The sealed-deck preferences the filter message carries: seed, count, the five classes.
constexpr u32 PREF_SEALED_SEED = 34, PREF_SEALED_COUNT = 35, PREF_SEALED_CLASS_FIRST = 73, SEALED_CLASSES = 5;

// The group order: ascending sort codes, then names by code unit.
u32 CompareGroups(FrameId a, FrameId b) {
    u32 sa = 0, sb = 0;
    FrameSendMessage(a, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sa);
    FrameSendMessage(b, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sb);
    if (sa != sb)
        return sb < sa;
    TArray<char16_t> na, nb;
    FrameSendMessage(a, GM_CTL_SK_GROUP_MSG_GET_NAME, 0, (uintptr_t)&na);
    FrameSendMessage(b, GM_CTL_SK_GROUP_MSG_GET_NAME, 0, (uintptr_t)&nb);
    return StrCmp(na.Count() ? na.Ptr() : u"", nb.Count() ? nb.Ptr() : u"") > 0;
}

// The groups must match m_sortMethod and, for the profession sort, m_agent. Lookups recompute the
// group code from these two, so a change that moves skills between groups has to be followed by
// Regroup, or Remove, Select and CopyCount look in the wrong group.
class CGmCtlSkList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override;
    void OnNotify(const NotifyParams& n) override;
    void OnLayout(const FrameMsgLayout& layout) override;
    // Takes all the space offered, so the size comes from the owner and not from the number of
    // skills.
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = m.maxWidth;
        m.answer[1] = m.maxHeight;
    }
    void OnUiMessage(u32 msgId, const uintptr_t* words);

    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // The view child only wraps the frame list. Item messages must go to the view's page, which is
    // what this returns.
    FrameId Groups() const { return CtlViewGetPage(Child(SKILL_LIST_CHILD_GROUPS)); }
    // Callers read a zero frame as "no group has this code".
    FrameId Group(u32 code) const { return CtlFrameListGetItemFrameId(Groups(), code); }
    bool HasCard() const { return !FrameTestStyles(m_frameId, SKILL_LIST_STYLE_NO_CARD); }

    // Skill ids come from servers too (trainers, unlock lists): one that is no skill adds nothing.
    static bool Valid(u32 skill, const char* what) {
        // Id 0 is refused too, because an entry with skill id 0 stands for "no selection".
        if (skill && skill < SKILLS)
            return true;
        LOG_AT(1, "Skill list: skill %u is not in the skill table; not %s", skill, what);
        return false;
    }
    // The last argument is false where only the code is needed; Add passes true when it needs the
    // name and sort code for a new group.
    u32 GroupCode(u32 skill) const {
        return SkillListGroupingStrategy(m_sortMethod, skill, m_agent, false).code;
    }

    void Add(const SkillListEntry& e);
    void Remove(u32 skill) {
        if (!Valid(skill, "removed"))
            return;
        const u32 code = GroupCode(skill);
        const FrameId group = Group(code);
        // Stays 0 both when the group is missing and when the group lacks the skill, so one test
        // covers both cases and the group is known to exist after it.
        u32 copies = 0;
        if (group)
            FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_GET_COPY_COUNT, skill, (uintptr_t)&copies);
        if (!copies) {
            LOG_AT(1, "Skill list: skill %u is not in the list; nothing removed", skill);
            return;
        }
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_REMOVE, skill, 0);
        // An emptied group is destroyed at once. An empty frame list therefore means a list
        // without skills, which Add and the is-empty message rely on.
        u32 empty = 0;
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        if (empty)
            FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_DESTROY_ITEM, code, 0);
    }
    SkillListEntry Selection() const {
        // The selection is found in two steps: the frame list knows the selected group, and that
        // group knows its selected entry. The zeroed entry is the answer when no group is
        // selected.
        SkillListEntry e{};
        u32 code = 0;
        if (CtlFrameListGetSelection(Groups(), &code))
            FrameSendMessage(Group(code), GM_CTL_SK_GROUP_MSG_GET_SELECTION, 0, (uintptr_t)&e);
        return e;
    }
    u32 CopyCount(u32 skill) const {
        // Checked without Valid, so asking about an id outside the table answers 0 and logs
        // nothing.
        if (!skill || skill >= SKILLS)
            return 0;
        u32 copies = 0;
        if (const FrameId group = Group(GroupCode(skill)))
            FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_GET_COPY_COUNT, skill, (uintptr_t)&copies);
        return copies;
    }
    // True means that the skill's group exists, not that the skill was found in it. The card is
    // filled from the selection read back afterwards, since the caller gives only an id and the
    // flags belong to the entry.
    bool Select(u32 skill) {
        if (!skill || skill >= SKILLS)
            return false;
        const FrameId group = Group(GroupCode(skill));
        if (!group)
            return false;
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_SELECT, skill, 0);
        ShowInCard(Selection());
        return true;
    }
    void SetAgent(u32 agent);
    // The starting value, one past the last kind, is refused as input as well. A list can move
    // from one kind to another but cannot return to having none.
    void SetPrefType(u32 prefType) {
        if (prefType >= GM_CTL_SKILL_LIST_PREF_TYPES) {
            LOG_AT(1, "Skill list: window kind %u is past the last; kept %u", prefType, m_prefType);
            return;
        }
        if (prefType == m_prefType)
            return;
        m_prefType = prefType;
        RefreshExpanded();
    }
    void SetSortMethod(u32 sortMethod);
    void SetViewMode(u32 viewMode);

    u32 m_agent = 0;
    u32 m_options = 0xFFFFFFFF;
    u32 m_prefType = GM_CTL_SKILL_LIST_PREF_TYPES;
    // Starts one past the last method, as the view mode does, so the first valid value counts as a
    // change and is applied. It also tells SetSortMethod that there is no earlier method to keep.
    u32 m_sortMethod = SKILL_LIST_SORT_METHODS;
    u32 m_viewMode = SKILL_LIST_VIEW_MODES;

private:
    // Walks the groups by asking for the one after the current code. The callback must leave the
    // current group in the list, because the next lookup starts from its code.
    template <class F>
    void ForEachGroup(F f) const {
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(Groups(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            f(item, code);
            // Cleared before the lookup so that an answer left unwritten at the end of the list
            // stops the loop.
            item = 0;
            CtlFrameListGetItem(Groups(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
    }
    // The context asserts that the sort method is in range. OnCreate sets one before entries can
    // be added.
    u32 Expanded(u32 code) const { return SkillListGetGroupExpanded(m_agent, m_prefType, m_sortMethod, code); }
    void RefreshExpanded() {
        ForEachGroup([this](FrameId g, u32 code) { FrameSendMessage(g, GM_CTL_SK_GROUP_MSG_SET_EXPANDED, Expanded(code), 0); });
    }
    void Regroup();
    void ShowInCard(const SkillListEntry& e) {
        if (!HasCard())
            return;
        const FrameId card = Child(SKILL_LIST_CHILD_CARD);
        FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, e.skillId, 0);
        // Passes on only the three defined flag bits: flags of 13 reach the card as 5.
        FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, e.flags & 7, 0);
    }
    // The owner gets a pointer to the caller's entry, which is a temporary when a deselection is
    // reported, so it must copy what it wants to keep.
    void Report(const SkillListEntry& e) {
        ShowInCard(e);
        FrameNotifyParent(m_frameId, SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&e, 0);
    }
    void BroadcastSealedFilter(u32 value) {
        // Eight words: seed, count, the five class flags in words 2 to 6, and the picked value in
        // word 7.
        uintptr_t words[3 + SEALED_CLASSES] = {PrefGetValue(PREF_SEALED_SEED), PrefGetValue(PREF_SEALED_COUNT)};
        for (u32 i = 0; i < SEALED_CLASSES; ++i)
            words[2 + i] = PrefGetFlag(PREF_SEALED_CLASS_FIRST + i);
        words[2 + SEALED_CLASSES] = value;
        FrameBroadcast(UI_MSG_SEALED_DECK_FILTER, (uintptr_t)words, 3 + SEALED_CLASSES);
    }
};

void CGmCtlSkList::OnCreate(uintptr_t) {
    const CtlViewPage page{GROUPS_STYLE, CtlFrameListSelectProc, 0};
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, SKILL_LIST_CHILD_GROUPS, UiCtlViewProc, (uintptr_t)&page, nullptr);
    CtlViewSetStep(view, SCROLL_STEP);
    // Set before the first group is added, so groups are ordered from the start.
    CtlFrameListSetSortHandler(CtlViewGetPage(view), CompareGroups);
    FrameAddClass(view, UiCtlPanelProc, 0);
    // The sealed menu exists only on maps that use PvP skills, so code that looks up this child
    // must accept a zero frame, as OnLayout does.
    if (ConstMapUsesPvpSkills(GmProcs().missionGetMapId())) {
        const FrameId sealed = FrameCreate(m_frameId, MENU_STYLE, SKILL_LIST_CHILD_SEALED_MENU, GmCtlSkListMenuProc, 0, nullptr);
        FrameSendMessage(sealed, GM_CTL_SK_MENU_MSG_SEALED_MODE, 0, 0);
    }
    FrameCreate(m_frameId, MENU_STYLE, SKILL_LIST_CHILD_SORT_MENU, GmCtlSkListMenuProc, 0, nullptr);
    FrameCreate(m_frameId, MENU_STYLE, SKILL_LIST_CHILD_VIEW_MENU, GmCtlSkListMenuProc, 0, nullptr);
    if (HasCard())
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, SKILL_LIST_CHILD_CARD, GmCtlSkCardProc, 0, nullptr);
    FrameCreate(m_frameId, NOTE_STYLE, SKILL_LIST_CHILD_NOTE, CtlTextProc, 0, nullptr);
    // Comes after the children are created: both setters send the new value to their menu, and the
    // sort method also rebuilds the groups through the view's page.
    SetSortMethod(PrefGetClientValue(SKILL_LIST_PREF_SORT_METHOD));
    SetViewMode(PrefGetClientValue(SKILL_LIST_PREF_VIEW_MODE));
    for (u32 msg : {UI_MSG_PROFESSIONS, UI_MSG_PREF_VALUE_CHANGED, UI_MSG_SKILL_LIST_GROUP_STATE})
        FrameRegisterBroadcast(m_frameId, msg);
}

void CGmCtlSkList::Add(const SkillListEntry& e) {
    if (!Valid(e.skillId, "added"))
        return;
    const GmCtlSkListGroupOf of = SkillListGroupingStrategy(m_sortMethod, e.skillId, m_agent, false);
    const FrameId list = Groups();
    FrameId group = Group(of.code);
    // Read before a group is created, since the list is no longer empty after that.
    const bool wasEmpty = CtlFrameListIsEmpty(list);
    if (!group) {
        const GmCtlSkListGroupOf named = SkillListGroupingStrategy(m_sortMethod, e.skillId, m_agent, true);
        const GmCtlSkListGroupCreate create{named.sortCode, named.name, GmCtlSkListEntryCompare};
        const u32 expanded = Expanded(of.code);
        group = CtlFrameListAddItem(list, HasCard() ? 0 : SKILL_LIST_STYLE_NO_CARD, of.code, GmCtlSkListGroupProc,
                                    (uintptr_t)&create);
        // A new group starts without the list's state, so agent, view and open state are sent
        // before its first entry goes in.
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_SET_AGENT, m_agent, 0);
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_SET_VIEW, m_viewMode, 0);
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_SET_EXPANDED, expanded, 0);
    }
    FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_ADD, (uintptr_t)&e, 0);
    // Only the first group of an empty list is selected here, once its entry is in. Later
    // additions leave the selection alone.
    if (wasEmpty)
        CtlFrameListSelectItem(list, of.code);
}

// Rebuilds the groups after the sort method, or a profession that decides the grouping, has
// changed. Selection and entries are copied out first because destroying the groups destroys them;
// the collection relies on each group appending to the same array.
void CGmCtlSkList::Regroup() {
    const SkillListEntry selected = Selection();
    TArray<SkillListEntry> entries;
    ForEachGroup([&entries](FrameId g, u32) { FrameSendMessage(g, GM_CTL_SK_GROUP_MSG_GET_ENTRIES, 0, (uintptr_t)&entries); });
    FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
    for (u32 i = 0; i < entries.Count(); ++i)
        Add(entries[i]);
    // Adding the first entry has already selected a group, so the old selection is put back.
    // Select goes by skill id and fills the card from the copy it lands on; the second call gives
    // the card the saved flags again.
    if (selected.skillId) {
        Select(selected.skillId);
        ShowInCard(selected);
    }
}

void CGmCtlSkList::SetAgent(u32 agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    if (HasCard())
        FrameSendMessage(Child(SKILL_LIST_CHILD_CARD), GM_CTL_SK_CARD_MSG_SET_AGENT, agent, 0);
    ForEachGroup([agent](FrameId g, u32) { FrameSendMessage(g, GM_CTL_SK_GROUP_MSG_SET_AGENT, agent, 0); });
    // The profession sort depends on the agent, so its skills may now belong to other groups. The
    // other methods keep their groups.
    if (m_sortMethod == SKILL_LIST_SORT_PROFESSION)
        Regroup();
    // Open states are remembered per agent, so groups that were kept need the new agent's states.
    RefreshExpanded();
}

// Preference values come from stored files and the account: one past the last is refused.
void CGmCtlSkList::SetSortMethod(u32 sortMethod) {
    if (sortMethod >= SKILL_LIST_SORT_METHODS) {
        LOG_AT(1, "Skill list: sort method %u is past the last; kept %u", sortMethod, m_sortMethod);
        // With method 4 in use, a stored 9 is refused and 4 stays. On the first call the current
        // value is still 8, so the list falls back to sorting by attribute instead of being left
        // without a method.
        if (m_sortMethod < SKILL_LIST_SORT_METHODS)
            return;
        sortMethod = SKILL_LIST_SORT_ATTRIBUTE;
    }
    if (sortMethod == m_sortMethod)
        return;
    // Must be stored before Regroup, because Add reads it for the new group codes. The old groups
    // are still collected correctly, as they are walked by frame and not by recomputed code.
    m_sortMethod = sortMethod;
    FrameSendMessage(Child(SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SK_MENU_MSG_SORT_MODE, sortMethod, 0);
    Regroup();
}

void CGmCtlSkList::SetViewMode(u32 viewMode) {
    if (viewMode >= SKILL_LIST_VIEW_MODES) {
        LOG_AT(1, "Skill list: view %u is past the last; kept %u", viewMode, m_viewMode);
        if (m_viewMode < SKILL_LIST_VIEW_MODES)
            return;
        viewMode = SKILL_LIST_VIEW_LARGE;
    }
    if (viewMode == m_viewMode)
        return;
    m_viewMode = viewMode;
    FrameSendMessage(Child(SKILL_LIST_CHILD_VIEW_MENU), GM_CTL_SK_MENU_MSG_VIEW_MODE, viewMode, 0);
    // The view does not affect grouping, so the groups are updated in place. Groups created later
    // take m_viewMode in Add.
    ForEachGroup([viewMode](FrameId g, u32) { FrameSendMessage(g, GM_CTL_SK_GROUP_MSG_SET_VIEW, viewMode, 0); });
}

void CGmCtlSkList::OnNotify(const NotifyParams& n) {
    switch (n.childId) {
        case SKILL_LIST_CHILD_GROUPS: {
            // Messages from a group arrive wrapped: the frame list's item notification carries the
            // group's own notification as its data.
            if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
                return;
            const NotifyParams& inner = *reinterpret_cast<const NotifyParams*>(n.data);
            switch (inner.notifyId) {
                case GM_CTL_SK_GROUP_NOTIFY_DESELECTED: Report({}); return;
                case GM_CTL_SK_GROUP_NOTIFY_DRAG_SIZE:
                    // The owner receives the group's own data and result pointers, so its answer
                    // goes straight back to the group that asked.
                    FrameNotifyParent(m_frameId, SKILL_LIST_NOTIFY_DRAG_SIZE, inner.data, inner.result);
                    return;
                case GM_CTL_SK_GROUP_NOTIFY_CAN_DRAG:
                    FrameNotifyParent(m_frameId, SKILL_LIST_NOTIFY_CAN_DRAG, inner.data, inner.result);
                    return;
                // The group frame is not changed here. The toggle broadcasts the new state, and
                // OnUiMessage applies it in every list showing the same agent, window kind and
                // sort method.
                case GM_CTL_SK_GROUP_NOTIFY_HEADER_CLICKED:
                    // Without a window kind or an agent every group stays open (nothing is remembered).
                    if (m_agent && m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES)
                        SkillListToggleGroup(m_agent, m_prefType, m_sortMethod, inner.childId);
                    return;
                case GM_CTL_SK_GROUP_NOTIFY_NAME_CHANGED:
                    // Groups with equal sort codes are ordered by name, so a new name can change
                    // the group's place.
                    FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_REPOSITION, inner.childId, 0);
                    return;
                case GM_CTL_SK_GROUP_NOTIFY_SELECTED: {
                    ASSERTMSG(inner.data, "selection");
                    // Copied, so the entry does not depend on the sender's memory while the card
                    // and the owner are being told.
                    const SkillListEntry e = *reinterpret_cast<const SkillListEntry*>(inner.data);
                    ASSERTMSG(e.skillId, "selection.skillId");
                    Report(e);
                    return;
                }
                default: return;
            }
        }
        case SKILL_LIST_CHILD_SEALED_MENU:
            if (n.notifyId == GM_CTL_SK_MENU_NOTIFY_PICK)
                BroadcastSealedFilter((u32)n.data);
            return;
        case SKILL_LIST_CHILD_SORT_MENU:
            // Only the preference is written. The list changes when the preference broadcast
            // arrives, as do the other lists.
            if (n.notifyId == GM_CTL_SK_MENU_NOTIFY_SORT)
                PrefSetValue(SKILL_LIST_PREF_SORT_METHOD, (u32)n.data);
            return;
        case SKILL_LIST_CHILD_VIEW_MENU:
            if (n.notifyId == GM_CTL_SK_MENU_NOTIFY_PICK)
                PrefSetValue(SKILL_LIST_PREF_VIEW_MODE, (u32)n.data);
            return;
        case SKILL_LIST_CHILD_CARD:
            // The card has its own notification ids. They are translated to the ones used for
            // groups, so the owner answers drag questions in one way.
            if (n.notifyId == GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE)
                FrameNotifyParent(m_frameId, SKILL_LIST_NOTIFY_DRAG_SIZE, n.data, n.result);
            else if (n.notifyId == GM_CTL_SK_CARD_NOTIFY_MAY_DRAG)
                FrameNotifyParent(m_frameId, SKILL_LIST_NOTIFY_CAN_DRAG, n.data, n.result);
            return;
        default: return;
    }
}

void CGmCtlSkList::OnLayout(const FrameMsgLayout& layout) {
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        return;
    const FrameRect whole{0, 0, layout.clientWidth, layout.clientHeight};
    FrameRect m = whole;
    float menuHeight = 0;
    // All three menus are placed in the same shrinking rectangle, each in what the earlier ones
    // left, and the note then takes what remains of that row.
    for (u32 code : {SKILL_LIST_CHILD_VIEW_MENU, SKILL_LIST_CHILD_SORT_MENU, SKILL_LIST_CHILD_SEALED_MENU}) {
        const FrameId menu = Child(code);
        if (!menu)
            continue;
        FrameMarginsParams p{};
        FramePlaceInMargins(menu, GM_CTL_SK_LIST_PLACE_TOP_RIGHT, &m, &p);
        menuHeight = std::max(menuHeight, p.resultHeight);
    }
    GmCtlSkListInset(m, 0, 0, 0, NOTE_DROP);
    FrameMarginsParams p{};
    FramePlaceInMargins(Child(SKILL_LIST_CHILD_NOTE), PLACE_TOP_LEFT, &m, &p);
    // The list starts again from the full width, below the tallest menu and a gap: a menu height
    // of 20 leaves the first 22 units free.
    m = whole;
    GmCtlSkListInset(m, 0, 0, 0, menuHeight + MENU_GAP);
    if (HasCard()) {
        const FrameId card = Child(SKILL_LIST_CHILD_CARD);
        const FrameRect before = m;
        // Shown before it is placed, because an earlier layout with too little room may have
        // hidden it.
        FrameShow(card, true);
        p = GmCtlSkListSize(FrameMarginsParams::HEIGHT_EXACT, 0, CARD_HEIGHT);
        FramePlaceInMargins(card, GM_CTL_SK_LIST_PLACE_BOTTOM_FULL, &m, &p);
        GmCtlSkListInset(m, 0, CARD_GAP, 0, 0);
        // The card and its gap take 148 units. With 208 below the menus the list keeps exactly 60
        // and the card stays; with 207 it would get 59, so the card is hidden and the list takes
        // the whole space back.
        if (m.y1 - m.y0 < LIST_MIN_HEIGHT) {
            FrameShow(card, false);
            m = before;
        }
    }
    // Cleared because it still holds the card's fixed height, which would otherwise apply to the
    // list.
    p = {};
    FramePlaceInMargins(Child(SKILL_LIST_CHILD_GROUPS), GM_CTL_SK_LIST_PLACE_FILL, &m, &p);
}

void CGmCtlSkList::OnUiMessage(u32 msgId, const uintptr_t* words) {
    if (!words)
        return;
    switch (msgId) {
        case UI_MSG_PROFESSIONS:
            if ((u32)words[0] == m_agent && m_sortMethod == SKILL_LIST_SORT_PROFESSION)
                Regroup();
            return;
        // The two preferences are mapped: the broadcast carries the stored value, the list the
        // interface's (the menus' values), which the preferences keep beside it.
        case UI_MSG_PREF_VALUE_CHANGED:
            if (words[0] == SKILL_LIST_PREF_SORT_METHOD)
                SetSortMethod(PrefGetClientValue(SKILL_LIST_PREF_SORT_METHOD));
            else if (words[0] == SKILL_LIST_PREF_VIEW_MODE)
                SetViewMode(PrefGetClientValue(SKILL_LIST_PREF_VIEW_MODE));
            return;
        case UI_MSG_SKILL_LIST_GROUP_STATE:
            // The broadcast reaches every list, so all three keys must match this one. A missing
            // group can be skipped, as Add reads the remembered state when it creates one.
            if ((u32)words[0] == m_agent && (u32)words[1] == m_prefType && (u32)words[2] == m_sortMethod)
                if (const FrameId group = Group((u32)words[3]))
                    FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_SET_EXPANDED, words[4], 0);
            return;
        default: return;
    }
}

}  // namespace

i32 GmCtlSkListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_BASE) {
        // Without an instance behind the frame there is nothing to receive the broadcast, so it is
        // dropped.
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CGmCtlSkList>(hdr)->OnUiMessage(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam));
        return 0;
    }
    // Messages outside the list's own range go to the shared instance procedure. This comes before
    // the instance check, so frame messages still get there when no instance exists.
    if (hdr.msgId < SKILL_LIST_MSG_CLEAR || hdr.msgId > SKILL_LIST_MSG_SET_NOTE)
        return UiCtlInstanceProc<CGmCtlSkList>(hdr, wparam, lparam);
    if (!hdr.param || !*hdr.param)
        return 0;
    CGmCtlSkList* l = UiCtlInstanceGet<CGmCtlSkList>(hdr);
    switch (hdr.msgId) {
        case SKILL_LIST_MSG_CLEAR: FrameSendMessage(l->Groups(), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0); return 0;
        case SKILL_LIST_MSG_ADD:
            ASSERTMSG(wparam, "entry");
            l->Add(*reinterpret_cast<const SkillListEntry*>(wparam));
            return 0;
        case SKILL_LIST_MSG_REMOVE: l->Remove((u32)wparam); return 0;
        case SKILL_LIST_MSG_IS_EMPTY: {
            ASSERTMSG(lparam, "isEmpty");
            // The answer is given twice, through the pointer and as the return value.
            const u32 empty = CtlFrameListIsEmpty(l->Groups()) ? 1 : 0;
            *reinterpret_cast<u32*>(lparam) = empty;
            return (i32)empty;
        }
        case SKILL_LIST_MSG_GET_SELECTION:
            ASSERTMSG(lparam, "selection");
            *reinterpret_cast<SkillListEntry*>(lparam) = l->Selection();
            return 0;
        case SKILL_LIST_MSG_GET_COPY_COUNT:
            ASSERTMSG(lparam, "copyCount");
            *reinterpret_cast<u32*>(lparam) = l->CopyCount((u32)wparam);
            return 0;
        case SKILL_LIST_MSG_SELECT: return l->Select((u32)wparam) ? 1 : 0;
        case SKILL_LIST_MSG_SET_AGENT: l->SetAgent((u32)wparam); return 0;
        case SKILL_LIST_MSG_SET_OPTIONS: l->m_options = (u32)wparam; return 0;
        case SKILL_LIST_MSG_SET_PREF_TYPE: l->SetPrefType((u32)wparam); return 0;
        case SKILL_LIST_MSG_SET_NOTE:
            CtlTextSetText(l->Child(SKILL_LIST_CHILD_NOTE), reinterpret_cast<const char16_t*>(wparam));
            return 0;
        default: return 0;
    }
}
