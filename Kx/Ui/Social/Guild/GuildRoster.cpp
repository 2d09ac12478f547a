// The guild roster: the members in collapsible categories by rank, each heading with its counts,
// and for players who may invite, the categories of invited players and guests with their hints.
// The roster follows the guild client's member messages; a minute tick refreshes the offline
// times.
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// A rank number also serves as the item code of its category in the list, as the category's create
// parameter and as its bit position in the context's m_memberCollapsed.
constexpr u32 RANK_INVITED = 1, RANK_GUEST = 2, RANK_LEADER = 5;
constexpr u32 TEXT_NONE = 100298, TEXT_COUNT = 33692, TEXT_COUNTS = 35880;
constexpr u32 VIEW_STYLE = 0x20000, HEADER_STYLE = 768, HINT_STYLE = 768, EDITOR_STYLE = 768;

// Category messages among the roster's own frames.
enum : u32 {
    CATEGORY_MSG_ADD = 101,        // wparam: member index; lparam: 1 to retitle
    CATEGORY_MSG_REMOVE = 102,     // wparam: member index; lparam: u32* removed
    CATEGORY_MSG_UPDATE = 103,     // wparam: member index; lparam: u32* held
    CATEGORY_MSG_IS_EMPTY = 104,   // lparam: u32*
    CATEGORY_MSG_TICK = 105,       // wparam: clock
    CATEGORY_MSG_REFRESH = 106,    // the own rank or guild level changed: hint
};
// These numbers overlap the CATEGORY_MSG_ values, so the receiving frame decides the meaning: 104
// asks a category whether it is empty but tells the member list to show or hide the invite
// categories.
enum : u32 {
    LIST_MSG_ADD = 101,            // wparam: member index
    LIST_MSG_REMOVE = 102,         // wparam: member index
    LIST_MSG_UPDATE = 103,         // wparam: member index
    LIST_MSG_SHOW_INVITES = 104,   // wparam: 0 or 1
    LIST_MSG_TICK = 105,           // wparam: clock
};

u32 TitleText(u32 rank) {
    switch (rank) {
        case 1: return 35881;
        case 2: return 36692;
        case 3: return 36696;
        case 4: return 36699;
        case 5: return 36697;
        default: return TEXT_NONE;
    }
}

// Categories in the list: 5, 4, 3, then invited players and guests, then any other rank.
u32 OrderKey(u32 rank) {
    switch (rank) {
        case 5: return 0;
        case 4: return 1;
        case 3: return 2;
        case 1: return 3;
        case 2: return 4;
        default: return 5;
    }
}

// Decides only whether the two invite categories stay in the list while empty. Whether a category
// offers its editor is settled separately in CCategory::Editor, which also looks at the guild
// level for guests.
bool MayInvite() {
    return !GmProcs().missionIsObserver() && GuildCliGetOwnRank() >= 4;
}

// Returns 0 for a category without a hint. For guests the own rank is tested before the guild
// level: own rank 3 gives 36694 at any level, own rank 4 gives 36695 below GUILD_HALL_LEVEL and
// 515 from that level on.
u32 HintText(u32 rank) {
    const u32 own = GuildCliGetOwnRank();
    if (rank == RANK_INVITED)
        return own < 4 ? 36693 : 516;
    if (rank == RANK_GUEST)
        return own <= 3 ? 36694 : GuildCliGetLevel(0) < GUILD_HALL_LEVEL ? 36695 : 515;
    return 0;
}

// Compares the OrderKey values that CMemberList::Category stores as user data, so a category needs
// its user data before the list is sorted.
u32 CategoryAfter(FrameId a, FrameId b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

// The child id of a row is its member index, because CCategory::Add uses the index as the item
// code.
u32 RowAfter(FrameId a, FrameId b) {
    return GuildMemberSortsAfter(FrameGetChildId(a), FrameGetChildId(b), TimeGetMs());
}

// ---- A category ----------------------------------------------------------------------------

class CCategory final : public UiCtlInstanceBase {
public:
    // Builds an inner list that holds the header and a nested list of member rows, with a hint and
    // an editor added between them when they apply. The rank must be stored first, since the
    // title, the open state and the hint are all derived from it.
    void OnCreate(uintptr_t createParam) override {
        m_rank = (u32)createParam;
        const FrameId items = FrameCreate(m_frameId, 0, GUILD_CATEGORY_CHILD_ITEMS, CtlFrameListProc, 0, u"Items");
        const FrameId header = CtlFrameListAddItem(items, HEADER_STYLE, GUILD_CATEGORY_ITEM_HEADER, UiCtlGroupHeaderProc,
                                                   (uintptr_t)TextEncodeId(TitleText(m_rank)));
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, IsOpen(), 0);
        const FrameId rows = CtlFrameListAddItem(items, 0, GUILD_CATEGORY_ITEM_ROWS, CtlFrameListProc, 0);
        CtlFrameListSetSortHandler(rows, RowAfter);
        // Only these two categories have a hint and an editor that depend on the own rank and the
        // guild level. CategoryProc answers both broadcasts by calling Hint.
        if (m_rank == RANK_INVITED || m_rank == RANK_GUEST) {
            FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_RANK);
            FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_LEVEL);
        }
        // Hint and Editor place their items relative to the header and the rows, so both must
        // exist by now. Visibility is called again at the end because Hint returns before reaching
        // it when there is no text, as for ranks 3 to 5.
        Hint();
        Retitle();
        Visibility();
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(Items(), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(Items(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }
    // Notifications arrive wrapped: n.data holds the notification of an item in the inner list,
    // and for the rows item that one's data holds the notification of a single member row. Each
    // level is unpacked only after its ids have been checked.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GUILD_CATEGORY_CHILD_ITEMS || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
        if (item.childId == GUILD_CATEGORY_ITEM_HEADER && item.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
            // A set bit means collapsed. Closing rank 3 sets bit 3, which is the value 8, and
            // opening it clears that bit again. The mask lives in the guild context rather than
            // here, so a category that is dropped and created again reads the same state.
            u32& collapsed = GuildContextGet()->m_memberCollapsed;
            if (item.data)
                collapsed &= ~(1u << m_rank);
            else
                collapsed |= 1u << m_rank;
            Visibility();
        } else if (item.childId == GUILD_CATEGORY_ITEM_ROWS && item.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto& row = *reinterpret_cast<const NotifyParams*>(item.data);
            if (row.notifyId == GUILD_MEMBER_NOTIFY_GONE)
                Remove(row.childId);
        }
    }

    void Add(u32 index, bool retitle) {
        // A member already held is ignored, so a repeated add neither doubles the row nor counts
        // it twice.
        if (CtlFrameListGetItemFrameId(Rows(), index))
            return;
        const GuildClient::Member* m = GuildCliGetMember(index);
        if (!m)
            return;
        CtlFrameListAddItem(Rows(), 0, index, GuildMemberProc, index);
        CtlFrameListSort(Rows());
        ++m_total;
        m_online += m->valueC != 0;
        if (retitle)
            Retitle();
    }
    // Only a row the category holds changes its counts.
    bool Remove(u32 index) {
        const FrameId row = CtlFrameListGetItemFrameId(Rows(), index);
        if (!row)
            return false;
        // The row is asked for its online state before it is destroyed. The guild client is not
        // used for this, since the member may already be gone there when the row is removed.
        u32 online = 0;
        FrameSendMessage(row, GUILD_MEMBER_MSG_GET_ONLINE, 0, (uintptr_t)&online);
        FrameSendMessage(Rows(), CTL_FRAMELIST_MSG_DESTROY_ITEM, index, 0);
        if (online) {
            // Both counts are unsigned, so a decrement at zero would wrap to a huge number; the
            // asserts catch a count that no longer matches the rows.
            ASSERTMSG(m_online, "m_countOnline");
            --m_online;
        }
        ASSERTMSG(m_total, "m_countTotal");
        --m_total;
        Retitle();
        return true;
    }
    // Returns false when the row is not here, the member is gone or its rank is no longer this
    // category's. CMemberList::Update takes that as the sign to remove the row and add it anew.
    bool Update(u32 index) {
        const FrameId row = CtlFrameListGetItemFrameId(Rows(), index);
        const GuildClient::Member* m = GuildCliGetMember(index);
        if (!row || !m || m->rank != m_rank)
            return false;
        // The old state must be read before the rebind points the row at the current data. If the
        // row was online and valueC is now 0, m_online drops by one, say from 4 to 3, while
        // m_total stays as it is.
        u32 was = 0;
        FrameSendMessage(row, GUILD_MEMBER_MSG_GET_ONLINE, 0, (uintptr_t)&was);
        FrameSendMessage(row, GUILD_MEMBER_MSG_REBIND, index, 0);
        // The changed data may alter the online state, offline time or name that RowAfter sorts
        // by, so the row is put back in its place.
        FrameSendMessage(Rows(), CTL_FRAMELIST_MSG_REPOSITION, index, 0);
        const bool now = m->valueC != 0;
        if (now && !was)
            ++m_online;
        else if (!now && was)
            --m_online;
        ASSERTMSG(m_online <= m_total, "m_countOnline <= m_countTotal");
        Retitle();
        return true;
    }
    bool IsEmpty() const { return m_total == 0; }
    void Counts(u32* out) const {
        out[0] = m_online;
        out[1] = m_total;
    }
    // A row may leave while it is told (its member gone): the codes are taken first.
    void Tick(u32 nowMs) {
        std::vector<u32> codes;
        FrameId row = 0;
        u32 code = 0;
        CtlFrameListGetItem(Rows(), CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            codes.push_back(code);
            // Cleared before each lookup so that the loop ends when no further row is found. The
            // previous code is passed from the vector because code itself receives the next one.
            row = 0;
            CtlFrameListGetItem(Rows(), CTL_FRAMELIST_AFTER, codes.back(), &row, &code);
        }
        for (u32 c : codes) {
            // Each row is looked up again, since an earlier tick may have led to its removal
            // through OnNotify.
            if (const FrameId r = CtlFrameListGetItemFrameId(Rows(), c))
                FrameSendMessage(r, GUILD_MEMBER_MSG_TICK, nowMs, 0);
        }
        // The order of offline members depends on the clock, so the rows are sorted once all of
        // them have been ticked.
        CtlFrameListSort(Rows());
    }
    // Brings the hint and the editor in line with the own rank and guild level. It can be called
    // repeatedly: an existing hint only gets its new text.
    void Hint() {
        const u32 text = GmProcs().missionIsObserver() ? 0 : HintText(m_rank);
        FrameId hint = CtlFrameListGetItemFrameId(Items(), GUILD_CATEGORY_ITEM_HINT);
        if (!text) {
            if (hint)
                FrameSendMessage(Items(), CTL_FRAMELIST_MSG_DESTROY_ITEM, GUILD_CATEGORY_ITEM_HINT, 0);
            // There is no text only for an observer or for a category other than invited players
            // and guests. Editor can then only take an editor away, so no new item needs hiding.
            Editor();
            return;
        }
        if (!hint) {
            hint = CtlFrameListAddItem(Items(), HINT_STYLE, GUILD_CATEGORY_ITEM_HINT, CtlTextProc, 0);
            // Together with the move in Editor this gives the order header, hint, editor, rows,
            // whichever of the two optional items is created first.
            CtlFrameListMoveItem(Items(), GUILD_CATEGORY_ITEM_HINT, CTL_FRAMELIST_AFTER, GUILD_CATEGORY_ITEM_HEADER);
        }
        CtlTextSetText(hint, TextEncodeId(text));
        Editor();
        // A hint or editor that was just added must be hidden if the category is collapsed.
        Visibility();
    }
    // The invite editor of the invited players (kind 2) and guests (kind 1), for those who may
    // invite them.
    void Editor() {
        const u32 own = GuildCliGetOwnRank();
        // These conditions match the cases where HintText gives 516 for invited players and 515
        // for guests, so a change to one needs the same change in the other.
        const bool present = !GmProcs().missionIsObserver() &&
                             ((m_rank == RANK_INVITED && own > 3) ||
                              (m_rank == RANK_GUEST && own >= 4 && GuildCliGetLevel(0) >= GUILD_HALL_LEVEL));
        const FrameId editor = CtlFrameListGetItemFrameId(Items(), GUILD_CATEGORY_ITEM_EDITOR);
        // The editor is touched only when its presence has to change, so a rank or level message
        // that leaves the permission as it was does not replace the one in use.
        if (present && !editor) {
            CtlFrameListAddItem(Items(), EDITOR_STYLE, GUILD_CATEGORY_ITEM_EDITOR, GuildInviteEditProc,
                                m_rank == RANK_INVITED ? 2 : 1);
            CtlFrameListMoveItem(Items(), GUILD_CATEGORY_ITEM_EDITOR, CTL_FRAMELIST_BEFORE, GUILD_CATEGORY_ITEM_ROWS);
        } else if (!present && editor) {
            FrameSendMessage(Items(), CTL_FRAMELIST_MSG_DESTROY_ITEM, GUILD_CATEGORY_ITEM_EDITOR, 0);
        }
    }

private:
    FrameId Items() const { return FrameGetChild(m_frameId, GUILD_CATEGORY_CHILD_ITEMS); }
    FrameId Rows() const { return CtlFrameListGetItemFrameId(Items(), GUILD_CATEGORY_ITEM_ROWS); }
    // With m_memberCollapsed at 10, bits 1 and 3 are set, so ranks 1 and 3 are collapsed and the
    // others open. A mask of 0 leaves every category open.
    bool IsOpen() const { return !((GuildContextGet()->m_memberCollapsed >> m_rank) & 1); }
    // An empty category and the leader's show the plain title, invited players add the total, and
    // the other ranks add online and total. For rank 3 with 2 of 7 members online, the first
    // number is 2 and the second 7.
    void Retitle() {
        const std::u16string title = TextEncodeId(TitleText(m_rank));
        const char16_t* text = title.c_str();
        if (m_rank == RANK_INVITED && m_total)
            text = TextEncode(TEXT_COUNT, TEXT_PARAM_SEGMENT1, title.c_str(), TEXT_PARAM_NUM1, m_total, 0u);
        else if (m_rank != RANK_LEADER && m_total)
            text = TextEncode(TEXT_COUNTS, TEXT_PARAM_SEGMENT1, title.c_str(), TEXT_PARAM_NUM1, m_online,
                              TEXT_PARAM_NUM1 + 1, m_total, 0u);
        // The text is copied into the member because it may point into the local title, which ends
        // with this call, while Title hands the pointer out later.
        m_title = text;
        const FrameId header = CtlFrameListGetItemFrameId(Items(), GUILD_CATEGORY_ITEM_HEADER);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)m_title.c_str(), 0);
    }
    void Visibility() {
        const bool open = IsOpen();
        // The header is left out on purpose: it must stay visible so that a collapsed category can
        // be opened again. The hint and the editor may be absent, hence the check for each item.
        for (u32 item : {GUILD_CATEGORY_ITEM_EDITOR, GUILD_CATEGORY_ITEM_ROWS, GUILD_CATEGORY_ITEM_HINT}) {
            if (CtlFrameListGetItemFrameId(Items(), item))
                CtlFrameListShowItem(Items(), item, open);
        }
        // Showing or hiding items changes the height that OnMeasure reports for the category.
        FrameInvalidateLayout(m_frameId);
    }

    u32 m_rank = GUILD_RANKS;
    // Changed only together with the rows in Add, Remove and Update. m_online counts the members
    // whose valueC is nonzero and may not exceed m_total.
    u32 m_total = 0, m_online = 0;
    // Title returns a pointer into this string, so a caller must not keep it past the next
    // Retitle.
    std::u16string m_title;

public:
    const char16_t* Title() const { return m_title.c_str(); }
};

i32 CategoryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The instance is fetched only for ids from FRAME_MSG_EX up; for lower ones c stays null and
    // the call goes on to UiCtlInstanceProc. The cases that answer through lparam write to it
    // unchecked, so the sender must pass a valid pointer.
    CCategory* c = hdr.msgId >= FRAME_MSG_EX ? UiCtlInstanceGet<CCategory>(hdr) : nullptr;
    switch (hdr.msgId) {
        case CATEGORY_MSG_ADD:
            if (c)
                c->Add((u32)wparam, lparam != 0);
            return 1;
        case CATEGORY_MSG_REMOVE:
            *(u32*)lparam = c && c->Remove((u32)wparam);
            return 1;
        case CATEGORY_MSG_UPDATE:
            *(u32*)lparam = c && c->Update((u32)wparam);
            return 1;
        // A category without an instance reports itself empty, so DropIfEmpty may destroy its
        // frame.
        case CATEGORY_MSG_IS_EMPTY:
            *(u32*)lparam = !c || c->IsEmpty();
            return 1;
        case GUILD_CATEGORY_MSG_GET_TITLE:
            *(const char16_t**)lparam = c ? c->Title() : nullptr;
            return 1;
        // lparam must point to two u32 values, filled with online first and total second. Without
        // an instance they are left untouched, so the caller should set them beforehand.
        case GUILD_CATEGORY_MSG_GET_COUNTS:
            if (c)
                c->Counts((u32*)lparam);
            return 1;
        case CATEGORY_MSG_TICK:
            if (c)
                c->Tick((u32)wparam);
            return 1;
        case UI_MSG_GUILD_RANK:
        case UI_MSG_GUILD_LEVEL:
        case CATEGORY_MSG_REFRESH:
            if (c)
                c->Hint();
            return 1;
        default: break;
    }
    return UiCtlInstanceProc<CCategory>(hdr, wparam, lparam);
}

// ---- The member list -----------------------------------------------------------------------

class CMemberList final : public UiCtlInstanceBase {
public:
    // The categories live in the list that forms the view's page, each under its rank as item
    // code. The sort handler is set here, before Category adds and sorts the first of them.
    void OnCreate(uintptr_t) override {
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, VIEW_STYLE, GUILD_MEMBER_LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, u"View");
        CtlFrameListSetSortHandler(CtlViewGetPage(view), CategoryAfter);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_MEMBER_LIST_CHILD_VIEW), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }

    void Add(u32 index) {
        const GuildClient::Member* m = GuildCliGetMember(index);
        if (!m)
            return;
        // The category is created on demand, so a rank gets a heading once it has its first
        // member.
        FrameSendMessage(Category(m->rank, true), CATEGORY_MSG_ADD, index, 1);
    }
    // Asks each category in turn instead of going by the member's rank, because the guild client
    // may no longer have the member or may already give it a new rank.
    void Remove(u32 index) {
        FrameId item = 0;
        u32 rank = 0;
        CtlFrameListGetItem(Items(), CTL_FRAMELIST_FIRST, 0, &item, &rank);
        while (item) {
            u32 removed = 0;
            FrameSendMessage(item, CATEGORY_MSG_REMOVE, index, (uintptr_t)&removed);
            if (removed) {
                // Dropping the category can destroy the item the walk stands on, so the method
                // returns at once.
                DropIfEmpty(rank);
                return;
            }
            const u32 at = rank;
            item = 0;
            CtlFrameListGetItem(Items(), CTL_FRAMELIST_AFTER, at, &item, &rank);
        }
    }
    // A rank that changed moves the row to its new category.
    void Update(u32 index) {
        const GuildClient::Member* m = GuildCliGetMember(index);
        if (!m)
            return;
        u32 held = 0;
        // Looks the category up without creating it, so a mere question leaves no empty heading
        // behind. For a change from rank 3 to 4, held stays 0, Remove takes the row out of
        // category 3 and drops that if it is now empty, and Add creates category 4 if needed. A
        // member not listed yet is simply added.
        if (const FrameId c = Category(m->rank, false))
            FrameSendMessage(c, CATEGORY_MSG_UPDATE, index, (uintptr_t)&held);
        if (held)
            return;
        Remove(index);
        Add(index);
    }
    void ShowInvites(bool show) {
        // Must be set before the calls below, since DropIfEmpty keeps both invite categories while
        // it is true. When they are hidden, a category that still has members stays.
        m_invitesShown = show;
        if (show) {
            Category(RANK_INVITED, true);
            Category(RANK_GUEST, true);
        } else {
            DropIfEmpty(RANK_INVITED);
            DropIfEmpty(RANK_GUEST);
        }
    }
    void Tick(u32 nowMs) {
        FrameId item = 0;
        u32 rank = 0;
        CtlFrameListGetItem(Items(), CTL_FRAMELIST_FIRST, 0, &item, &rank);
        while (item) {
            const u32 at = rank;
            FrameSendMessage(item, CATEGORY_MSG_TICK, nowMs, 0);
            item = 0;
            CtlFrameListGetItem(Items(), CTL_FRAMELIST_AFTER, at, &item, &rank);
        }
    }

private:
    FrameId Items() const { return CtlViewGetPage(FrameGetChild(m_frameId, GUILD_MEMBER_LIST_CHILD_VIEW)); }
    // Finds the category of a rank and, if asked, creates it. The order key has to be stored
    // before the sort, which compares it. Returns 0 when the category is absent and create is
    // false.
    FrameId Category(u32 rank, bool create) {
        FrameId c = CtlFrameListGetItemFrameId(Items(), rank);
        if (!c && create) {
            c = CtlFrameListAddItem(Items(), 0, rank, CategoryProc, rank);
            FrameSetUserData(c, OrderKey(rank));
            CtlFrameListSort(Items());
        }
        return c;
    }
    void DropIfEmpty(u32 rank) {
        if (m_invitesShown && (rank == RANK_INVITED || rank == RANK_GUEST))
            return;
        const FrameId c = Category(rank, false);
        // Stays 0 when the category does not exist, so nothing is destroyed then.
        u32 empty = 0;
        if (c)
            FrameSendMessage(c, CATEGORY_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        if (empty)
            FrameSendMessage(Items(), CTL_FRAMELIST_MSG_DESTROY_ITEM, rank, 0);
    }

    bool m_invitesShown = false;
};

i32 MemberListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CMemberList* list = hdr.msgId >= FRAME_MSG_EX ? UiCtlInstanceGet<CMemberList>(hdr) : nullptr;
    if (list) {
        switch (hdr.msgId) {
            case LIST_MSG_ADD: list->Add((u32)wparam); return 1;
            case LIST_MSG_REMOVE: list->Remove((u32)wparam); return 1;
            case LIST_MSG_UPDATE: list->Update((u32)wparam); return 1;
            case LIST_MSG_SHOW_INVITES: list->ShowInvites(wparam != 0); return 1;
            case LIST_MSG_TICK: list->Tick((u32)wparam); return 1;
            default: break;
        }
    }
    return UiCtlInstanceProc<CMemberList>(hdr, wparam, lparam);
}

// The index of a member by its name, 0 when the guild client has none.
u32 MemberIndexOf(const char16_t* name) {
    if (!name)
        return 0;
    u32 at = 0;
    while (const char16_t* n = GuildCliEnumMembers(&at)) {
        // The enumeration has already moved past the member it returned: for a match at index 7,
        // at is 8 and the result is 7.
        if (!StrCmp(n, name, GUILD_MEMBER_NAME_UNITS))
            return at - 1;
    }
    return 0;
}

// ---- The roster page -----------------------------------------------------------------------

constexpr u32 ROSTER_MESSAGES[] = {UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_MEMBER_REMOVED, UI_MSG_GUILD_MEMBER_CHANGED,
                                   UI_MSG_GUILD_RANK};
constexpr u32 TICK_TIMER = 0;

class CRoster final : public UiCtlInstanceBase {
public:
    // Fills the list from the members the guild client already has, then registers for the
    // messages that keep it current. The list must exist before ShowInvites, which sends to it.
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, 0, GUILD_ROSTER_CHILD_MEMBERS, MemberListProc, 0, u"Members");
        u32 at = 0;
        while (GuildCliEnumMembers(&at))
            FrameSendMessage(list, LIST_MSG_ADD, at - 1, 0);
        ShowInvites();
        for (u32 msg : ROSTER_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetTimer(m_frameId, TICK_TIMER, GUILD_ROSTER_TICK_SECONDS);
    }
    void OnTimer(const FrameTimerMsg&) override {
        // The clock is read once and passed down, so all rows are ticked with the same time.
        FrameSendMessage(List(), LIST_MSG_TICK, TimeGetMs(), 0);
        // Sets the timer again for the next tick.
        FrameSetTimer(m_frameId, TICK_TIMER, GUILD_ROSTER_TICK_SECONDS);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(List(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }
    void OnUiMessage(u32 msg, const uintptr_t* words, u32 count) {
        // Handled before the check of the words, because a rank message needs none of them.
        if (msg == UI_MSG_GUILD_RANK) {
            ShowInvites();
            return;
        }
        if (!words || !count)
            return;
        if (msg == UI_MSG_GUILD_MEMBER_ADDED) {
            // Added and changed messages carry the member's name, which is resolved to an index
            // here. A name the guild client does not know is ignored.
            if (const u32 index = MemberIndexOf((const char16_t*)words[0]))
                FrameSendMessage(List(), LIST_MSG_ADD, index, 0);
        } else if (msg == UI_MSG_GUILD_MEMBER_REMOVED) {
            // This message carries the index itself, so no lookup by name is needed for a member
            // that may already be gone.
            FrameSendMessage(List(), LIST_MSG_REMOVE, words[0], 0);
        } else if (msg == UI_MSG_GUILD_MEMBER_CHANGED) {
            if (const u32 index = MemberIndexOf((const char16_t*)words[0]))
                FrameSendMessage(List(), LIST_MSG_UPDATE, index, 0);
        }
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_MEMBERS); }
    void ShowInvites() { FrameSendMessage(List(), LIST_MSG_SHOW_INVITES, MayInvite(), 0); }
};

}  // namespace

// Orders online members first, then offline ones by time away with the shortest first, then those
// whose time is unknown; ties go by secondName. Equal members give false both ways, as a sort
// needs.
bool GuildMemberSortsAfter(u32 memberA, u32 memberB, u32 nowMs) {
    const GuildClient::Member* a = GuildCliGetMember(memberA);
    const GuildClient::Member* b = GuildCliGetMember(memberB);
    if (!a || !b)
        return false;  // a row whose member is gone leaves at its next refresh
    const bool onlineA = a->valueC != 0, onlineB = b->valueC != 0;
    // When just one of the two is online, a belongs after b exactly if b is that one.
    if (onlineA != onlineB)
        return onlineB;
    if (!onlineA) {
        // A valueA of 0 on an offline member counts as an unknown time.
        const bool knownA = a->valueA != 0, knownB = b->valueA != 0;
        if (knownA != knownB)
            return knownB;
        if (knownA) {
            u32 unitA, countA, unitB, countB;
            // valueA is in minutes as of valuesTime, so the time since then is added. With valueA
            // 90 and 30000 ms passed, that is 30 + 5400 = 5430 seconds. The unsigned subtraction
            // stays right across one wrap of the millisecond clock.
            TimeSplitDuration((nowMs - a->valuesTime) / 1000 + a->valueA * 60, &unitA, &countA);
            TimeSplitDuration((nowMs - b->valuesTime) / 1000 + b->valueA * 60, &unitB, &countB);
            // Compares the split values rather than the seconds, so two members with the same unit
            // and count fall through to the name. This relies on a larger unit value standing for
            // a longer unit.
            if (unitA != unitB)
                return unitA > unitB;
            if (countA != countB)
                return countA > countB;
        }
    }
    return StrCmp(a->secondName, b->secondName) > 0;
}

i32 GuildRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The same table drives the registration in CRoster::OnCreate, so a message added to it is
    // both received and passed on here, but it still needs its own branch in OnUiMessage. wparam
    // points to the message's words and lparam is their count.
    for (u32 msg : ROSTER_MESSAGES) {
        if (hdr.msgId == msg) {
            if (CRoster* roster = UiCtlInstanceGet<CRoster>(hdr))
                roster->OnUiMessage(msg, (const uintptr_t*)wparam, (u32)lparam);
            return 1;
        }
    }
    return UiCtlInstanceProc<CRoster>(hdr, wparam, lparam);
}
