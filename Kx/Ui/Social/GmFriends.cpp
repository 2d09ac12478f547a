// The friends window: the list (a scroll view over a frame list of the status row and the five
// groups), each group a frame list of its header, its add boxes and its entries sorted by name.
// The window keeps nothing of its own: it places the friend client's records and follows the
// client's UI messages.
#include "Kx/Ui/Social/GmFriends.h"

#include <cstring>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiReauth.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmCharAction.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/GameLib/GmNames.h"

namespace {

constexpr u32 FRIEND_CATEGORY_NONE = 0, FRIEND_CATEGORY_FRIENDS = 1;
// Compared with the category counts in CList::Limits; the friends' limit covers online and offline
// friends together.
constexpr u32 LIMIT_FRIENDS = 100, LIMIT_IGNORED = 20;
constexpr u32 STATUS_OFFLINE = 0;

// One row per group, indexed by the group number that GmFriendGroupOf gives.
struct GroupDef {
    u32 caption;
    u32 flags;    // the entries' action flags (low six bits), and ENTRY_FLAG_DOUBLE_CLICK
    u32 addItem;  // the add box's item, or 0
    u32 hint;
};
// Bit 0 does double duty: it is one of the six action bits and also turns on the double click. For
// 0x6D the actions are 0x6D & 0x3F = 0x2D, with bit 0 set; for 0x2C bit 0 is clear and a double
// click does nothing.
constexpr u32 ENTRY_FLAG_DOUBLE_CLICK = 0x01, GROUP_FLAG_ACTIONS = 0x3F;
// Groups 0 and 1 split one category, friends online and offline, so a single add box in group 0
// serves both. Groups 2 to 4 have the same numbers as their categories, which OnName and
// GmFriendGroupOf rely on.
constexpr GroupDef GROUPS[GM_FRIEND_GROUPS] = {
    {486, 0x6D, GM_FRIEND_GROUP_ITEM_ADD, 497},
    {487, 0x2C, 0, 0},
    {488, 0xB2, GM_FRIEND_GROUP_ITEM_ADD_IGNORED, 498},
    {59771, 0x0B, 0, 0},
    {59772, 0x0B, 0, 0},
};
// One bit per group: five groups give 31.
constexpr u32 ALL_GROUPS_OPEN = (1u << GM_FRIEND_GROUPS) - 1;

constexpr u32 VIEW_STYLE = 0x20080, LIST_STYLE = 128;
constexpr u32 ADD_BOX_STYLE = 0x92e000, HEADER_STYLE = 0x300;
constexpr u32 NAME_STYLE = 0xA0000, NAME_STYLE_NO_DOUBLE_CLICK = 0xA0002;
constexpr u32 NAME_TEXT_FLAGS = 16, STATUS_TEXT_FLAGS = 16;
constexpr u32 COLOR_ONLINE = 0xFFFFEAB8, COLOR_OFFLINE = 0xFFA0A0A0, COLOR_OTHER = 0xFFF0F0F0;
constexpr u32 COLOR_HOVER = 0xFFFFF5DF, COLOR_STATUS = 0xFFF0F0F0;
constexpr u32 TEXT_LITERAL = 8;  // "%str1%"
constexpr u32 TEXT_NAME_AND_CHARACTER = 489, TEXT_NAME_AND_MAP = 2067;
constexpr u32 TEXT_STATUS_AWAY = 495, TEXT_STATUS_BUSY = 496;
constexpr u32 TEXT_STATUS_LABEL = 490;
constexpr u32 OWN_NAME_COLOR = 0xFFFFEAB8, OWN_NAME_TEXT_FLAGS = 16, OWN_NAME_TEXT_STYLE = 8;
// The status list's entries (captions) and the statuses they set; the entry of each status.
constexpr u32 STATUS_CAPTIONS[FRIEND_STATUSES] = {494, 491, 492, 493};
// The list's order is not the status numbers' order, so two tables translate, each the inverse of
// the other: status 3 is entry 1, and entry 1 sets status 3. A change to one needs the matching
// change in the other and in the captions.
constexpr u32 STATUS_OF_ENTRY[FRIEND_STATUSES] = {1, 3, 2, 0};
constexpr u32 ENTRY_OF_STATUS[FRIEND_STATUSES] = {3, 0, 2, 1};
constexpr float ENTRY_BORDER = 1, ENTRY_GAP = 4;

// Messages among the window's own frames (past the frame lists' own).
enum : u32 {
    // The numbers overlap with those of the entries and the list; that works because each set goes
    // to a different kind of frame.
    GROUP_MSG_ADD = 100,          // wparam: const FriendRecord*
    GROUP_MSG_ENABLE_ADD = 101,   // wparam: 0 or 1
    GROUP_MSG_REMOVE = 102,       // wparam: friend id
    GROUP_MSG_ADD_READY = 103,    // wparam: 1 to clear the boxes
    GROUP_MSG_REFRESH = 104,      // shows what has something to show
    ENTRY_MSG_SET_RECORD = 100,   // wparam: const FriendRecord*
};
enum : u32 {
    // The name is the sender's local buffer, good for the length of the call.
    LIST_MSG_NAME = 100,  // wparam: the group; lparam: the name typed into its add box
};
enum : u32 {
    ENTRY_NOTIFY_ACTION = 20,  // data: the chosen action
};

// The open groups of every friends window.
u32 s_openGroups = ALL_GROUPS_OPEN;
// The windows open (one at most), and the one window's list, to which its groups send the names
// typed into their boxes.
u32 s_instanceCount = 0;
// Set when the list is created and 0 again once it is destroyed.
FrameId s_list = 0;

// chars leaves out the terminator; the text comes back cut at its end, empty when nothing was
// typed.
std::u16string ReadBox(FrameId box, u32 chars) {
    std::u16string text(chars + 1, u'\0');
    CtlEditGetText(box, chars + 1, text.data());
    text.resize(StrLen(text.c_str()));
    return text;
}

// ---- An entry ----------------------------------------------------------------------------------

class CEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The create parameter carries the group alone. The friend's id is the entry's child id,
        // and its texts arrive with ENTRY_MSG_SET_RECORD.
        m_group = (u32)createParam;
        const FrameId name = FrameCreate(m_frameId, (GROUPS[m_group].flags & ENTRY_FLAG_DOUBLE_CLICK) ? NAME_STYLE
                                                                                                    : NAME_STYLE_NO_DOUBLE_CLICK,
                                         GM_FRIEND_ENTRY_CHILD_NAME, CtlTextProc, 0, u"Name");
        FrameSendMessage(name, CTLTEXT_MSG_SET_FLAGS, NAME_TEXT_FLAGS, 0);
        const FrameId status = FrameCreate(m_frameId, CTLTEXT_STYLE_RIGHT, GM_FRIEND_ENTRY_CHILD_STATUS, CtlTextProc,
                                           0, u"Status");
        FrameSendMessage(status, CTLTEXT_MSG_SET_FLAGS, STATUS_TEXT_FLAGS, 0);
        CtlTextSetColor(status, COLOR_STATUS);
    }
    // Serves new entries and updated ones alike, so whatever an earlier record left must be
    // replaced, including a status that is now empty.
    void SetRecord(const FriendRecord& r) {
        // The action button takes its flags and the character's name at creation, so a new record
        // means a new button.
        if (const FrameId old = Child(GM_FRIEND_ENTRY_CHILD_ACTION))
            FrameDestroy(old);
        // A local, so GmCharActionProc has to read it while it is being created.
        const GmCharActionCreate action{GROUPS[m_group].flags & GROUP_FLAG_ACTIONS, r.characterName};
        FrameCreate(m_frameId, 0, GM_FRIEND_ENTRY_CHILD_ACTION, GmCharActionProc, (uintptr_t)&action, u"Action");
        CtlTextSetText(Child(GM_FRIEND_ENTRY_CHILD_NAME), NameText(r));
        // Just statuses 2 and 3 get a word; for the others the group the entry sits in says
        // enough.
        const u32 statusText = r.status == 3 ? TEXT_STATUS_AWAY : r.status == 2 ? TEXT_STATUS_BUSY : 0;
        if (statusText)
            CtlTextSetText(Child(GM_FRIEND_ENTRY_CHILD_STATUS), TextEncodeId(statusText));
        else
            CtlTextSetLiteral(Child(GM_FRIEND_ENTRY_CHILD_STATUS), u"");
        m_hovered = false;
        Color();
        // The widths of the three parts depend on the texts just set.
        FrameInvalidateLayout(m_frameId);
    }
    // A disabled entry does not take the hover colour, so the colour is worked out again when that
    // changes.
    void OnEnable(bool) override { Color(); }
    void OnMouseFocus(bool gained) override {
        m_hovered = gained;
        Color();
    }
    void OnNotify(const NotifyParams& n) override {
        // Two ways lead to the same notification: a choice in the action menu passes its action
        // on, and a double click of button 0 on the name counts as a whisper.
        if (n.childId == GM_FRIEND_ENTRY_CHILD_ACTION && n.notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_ACTION, n.data, 0);
        else if (n.childId == GM_FRIEND_ENTRY_CHILD_NAME && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN &&
                 (GROUPS[m_group].flags & ENTRY_FLAG_DOUBLE_CLICK)) {
            const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(n.data);
            // The mouse data may be missing and is tested before use.
            if (mouse && mouse->button == 0 && mouse->doubleClick)
                FrameNotifyParent(m_frameId, ENTRY_NOTIFY_ACTION, GM_FRIEND_ACTION_WHISPER, 0);
        }
    }
    void OnClientBorder(float border[4]) override {
        border[1] = ENTRY_BORDER;
        border[3] = ENTRY_BORDER;
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 action = Measure(GM_FRIEND_ENTRY_CHILD_ACTION, measure);
        const FrameVec2 status = Measure(GM_FRIEND_ENTRY_CHILD_STATUS, measure);
        // The name gets what the other two parts and the gaps leave: of 300, with an action of 20
        // and a status of 60, 300 - 20 - 60 - 8 = 212. Too narrow a frame gives 0 rather than a
        // negative width.
        const float nameWidth = measure.maxWidth - action.x - status.x - 2 * ENTRY_GAP;
        const FrameVec2 name = FrameMeasure(Child(GM_FRIEND_ENTRY_CHILD_NAME), {nameWidth > 0 ? nameWidth : 0, measure.maxHeight});
        measure.answer[0] = action.x + name.x + status.x + 2 * ENTRY_GAP;
        // The tallest of the three parts sets the height.
        float height = action.y > name.y ? action.y : name.y;
        measure.answer[1] = height > status.y ? height : status.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float h = f.y1 - f.y0;
        // Wraps the frame's size for the Measure helper, which reads the two limits and leaves the
        // answer pointer alone, so null will do.
        FrameMsgMeasure all{f.x1 - f.x0, h, nullptr};
        const FrameVec2 action = Measure(GM_FRIEND_ENTRY_CHILD_ACTION, all);
        const FrameVec2 status = Measure(GM_FRIEND_ENTRY_CHILD_STATUS, all);
        // There is no action button until the first record is set.
        if (const FrameId a = Child(GM_FRIEND_ENTRY_CHILD_ACTION))
            FrameSetRect(a, {f.x0, f.y0}, {action.x, h});
        FrameSetRect(Child(GM_FRIEND_ENTRY_CHILD_STATUS), {f.x1 - status.x, f.y0}, {status.x, h});
        // Action at the left, status at the right, the name between them: in a frame from 0 to 300
        // with an action of 20 and a status of 60 it runs from 24 to 236, the 212 that OnMeasure
        // offered.
        const float left = f.x0 + action.x + ENTRY_GAP, right = f.x1 - status.x - ENTRY_GAP;
        FrameSetRect(Child(GM_FRIEND_ENTRY_CHILD_NAME), {left, f.y0}, {right > left ? right - left : 0, h});
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // A child that does not exist takes no room.
    FrameVec2 Measure(u32 child, const FrameMsgMeasure& within) const {
        const FrameId id = Child(child);
        return id ? FrameMeasure(id, {within.maxWidth, within.maxHeight}) : FrameVec2{0, 0};
    }
    // The friend's name; beside it the character's when that differs, and the map the friend
    // is in, both only outside the offline and ignored groups. A map id past the table comes
    // from the server: no map name.
    const char16_t* NameText(const FriendRecord& r) const {
        const bool details = m_group != 1 && m_group != 2;
        // The name goes in as a literal parameter, so what a player typed is shown as it stands
        // and not read as coded text.
        const char16_t* text = TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, r.friendName, 0u);
        if (details && r.characterName[0] && StrCmp(r.characterName, r.friendName) != 0)
            text = TextEncode(TEXT_NAME_AND_CHARACTER, TEXT_PARAM_LITERAL1, r.friendName, TEXT_PARAM_LITERAL1 + 1,
                              r.characterName, 0u);
        if (details && r.value) {
            // The bound is checked before the id reaches the mission table.
            if (r.value < MISSION_MAPS) {
                // The text so far is copied first, so it does not depend on how long the earlier
                // TextEncode result lasts; it then goes in as a coded segment, since it already is
                // coded text.
                const std::u16string name(text);
                text = TextEncode(TEXT_NAME_AND_MAP, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                  TextEncodeId(ConstMissionGet(r.value)[MISSION_WORD_TEXT_A]), 0u);
            } else {
                LogMsg(2, "Friends: map %u of a friend is past the table; no map shown", r.value);
            }
        }
        return text;
    }
    // Needs the group and the hover state, so it runs after a record is set, on mouse focus and on
    // enabling. Hover wins over the group's colour, but just while the entry is enabled.
    void Color() {
        const FrameId name = Child(GM_FRIEND_ENTRY_CHILD_NAME);
        u32 color = m_group == 0 ? COLOR_ONLINE : m_group == 1 ? COLOR_OFFLINE : COLOR_OTHER;
        if (m_hovered && FrameIsEnabled(m_frameId))
            color = COLOR_HOVER;
        CtlTextSetColor(name, color);
    }

    u32 m_group = 0;
    bool m_hovered = false;
};

// Takes the record message itself and leaves the rest to the instance.
i32 EntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == ENTRY_MSG_SET_RECORD) {
        UiCtlInstanceGet<CEntry>(hdr)->SetRecord(*reinterpret_cast<const FriendRecord*>(wparam));
        return 1;
    }
    return UiCtlInstanceProc<CEntry>(hdr, wparam, lparam);
}

// Entries by the friend's name, ignoring case.
u32 EntryAfter(FrameId a, FrameId b) {
    // An entry's child id is its friend id, so the names come from the friend client and not from
    // the texts shown.
    const FriendRecord* ra = FriendGet(FrameGetChildId(a));
    const FriendRecord* rb = FriendGet(FrameGetChildId(b));
    // Without both records, neither entry counts as after the other.
    if (!ra || !rb)
        return 0;
    return StrCmpI(ra->friendName, rb->friendName) > 0;
}

// ---- A group -----------------------------------------------------------------------------------

class CGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_group = (u32)createParam;
        const GroupDef& def = GROUPS[m_group];
        // The group's one lasting child is a frame list holding the header, the add box if there
        // is one, and a second frame list with the entries. Items, AddBox and Entries find them
        // again by id.
        const FrameId items = FrameCreate(m_frameId, 0, GM_FRIEND_GROUP_CHILD_ITEMS, CtlFrameListProc, 0, u"Items");
        const FrameId header = CtlFrameListAddItem(items, HEADER_STYLE, GM_FRIEND_GROUP_ITEM_HEADER,
                                                   UiCtlGroupHeaderProc, (uintptr_t)TextEncodeId(def.caption));
        // The open state is kept outside the window, so a group made anew comes up as it was left.
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, IsOpen(), 0);
        if (def.addItem) {
            const FrameId box = CtlFrameListAddItem(items, ADD_BOX_STYLE, def.addItem, UiCtlEditProc, 0);
            FrameSendMessage(box, CTL_EDIT_MSG_SET_MAX_CHARS, FRIEND_NAME_UNITS, 0);
            FrameSendMessage(box, CTL_EDIT_MSG_SET_HINT, (uintptr_t)TextEncodeId(def.hint), 0);
        }
        const FrameId entries = CtlFrameListAddItem(items, 0, GM_FRIEND_GROUP_ITEM_ENTRIES, CtlFrameListProc, 0);
        // The sort order is set before any entry is added; Add calls the sort.
        CtlFrameListSetSortHandler(entries, EntryAfter);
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
    // The items' notifications, passed on by the item list.
    void OnNotify(const NotifyParams& n) override {
        // Notifications arrive wrapped: n.data points to the item's own, and for the entries list
        // that one's data points to the entry's in turn.
        if (n.childId != GM_FRIEND_GROUP_CHILD_ITEMS || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
        const GroupDef& def = GROUPS[m_group];
        if (item.childId == GM_FRIEND_GROUP_ITEM_HEADER && item.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
            // With all five open the mask is 31; closing group 2 clears bit 2 and leaves 27.
            if (item.data)
                s_openGroups |= 1u << m_group;
            else
                s_openGroups &= ~(1u << m_group);
            Visibility();
        } else if (def.addItem && item.childId == def.addItem) {
            OnAddBox(item);
        } else if (item.childId == GM_FRIEND_GROUP_ITEM_ENTRIES && item.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The entry's child id is the friend id OnAction needs.
            const auto& entry = *reinterpret_cast<const NotifyParams*>(item.data);
            if (entry.notifyId == ENTRY_NOTIFY_ACTION)
                OnAction(entry.childId, (u32)entry.data);
        }
    }

    // The entry is looked up by friend id first, so adding a friend already in the group updates
    // its entry instead of making a second.
    void Add(const FriendRecord& r) {
        const FrameId entries = Entries();
        FrameId entry = CtlFrameListGetItemFrameId(entries, r.id);
        if (!entry)
            entry = CtlFrameListAddItem(entries, 0, r.id, EntryProc, m_group);
        FrameSendMessage(entry, ENTRY_MSG_SET_RECORD, (uintptr_t)&r, 0);
        // Sorted on updates too, because a changed record may bring another name.
        CtlFrameListSort(entries);
        Visibility();
    }
    // CList sends this to all groups, so a friend that is not here is normal and is passed over.
    void Remove(u32 friendId) {
        if (CtlFrameListGetItemFrameId(Entries(), friendId))
            FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_DESTROY_ITEM, friendId, 0);
        // The rename dialog goes with the entry it was opened for; one open for another friend
        // stays. A changed record also comes this way before it is placed again, so the dialog
        // closes then as well.
        if (const FrameId rename = FrameGetChild(m_frameId, GM_FRIEND_GROUP_CHILD_RENAME);
            rename && m_renaming == friendId)
            FrameDestroy(rename);
        Visibility();
    }
    // Whether the group's category has room for another name.
    void EnableAdd(bool room) {
        // Remembered for AddReady, which has to know about the room when an answer releases the
        // box.
        m_room = room;
        if (const FrameId box = AddBox())
            FrameEnable(box, room);
        Visibility();
    }
    // Needed once after the list is filled: a group's first Visibility runs before the list counts
    // it as an item and so cannot show or hide the group itself.
    void Refresh() { Visibility(); }
    // The answer to a name came: the box takes names again while its category has room.
    void AddReady(bool clear) {
        if (const FrameId box = AddBox()) {
            // Uses the room last set by EnableAdd, so the list must send the limits before it
            // sends this.
            FrameEnable(box, m_room);
            // After a success the box is emptied and gives up the focus; after a failure the name
            // stays for another try.
            if (clear) {
                CtlEditSetText(box, u"");
                if (FrameHasFocus(box))
                    FrameSetFocus(0);
            }
        }
        Visibility();
    }

private:
    FrameId Items() const { return FrameGetChild(m_frameId, GM_FRIEND_GROUP_CHILD_ITEMS); }
    FrameId Entries() const { return CtlFrameListGetItemFrameId(Items(), GM_FRIEND_GROUP_ITEM_ENTRIES); }
    // Gives 0 for the groups without an add box, which the callers test.
    FrameId AddBox() const {
        return GROUPS[m_group].addItem ? CtlFrameListGetItemFrameId(Items(), GROUPS[m_group].addItem) : 0;
    }
    // Each group owns the bit of its own number: in mask 27, group 2 is closed and group 3 open.
    bool IsOpen() const { return (s_openGroups >> m_group) & 1; }

    // Every item but the header shows while it is enabled and the group open; the group shows
    // while it has entries or an enabled add box.
    void Visibility() {
        const bool open = IsOpen();
        const FrameId box = AddBox();
        // Taken from the box's enabled state and not from whether it is visible, so closing a
        // group does not make it look as if it had no room.
        const bool boxEnabled = box && FrameIsEnabled(box);
        if (box)
            CtlFrameListShowItem(Items(), GROUPS[m_group].addItem, boxEnabled && open);
        const bool hasEntries = !CtlFrameListIsEmpty(Entries());
        CtlFrameListShowItem(Items(), GM_FRIEND_GROUP_ITEM_ENTRIES, hasEntries && open);
        // The group among the list's items (not yet one while it is being made: the list shows
        // it once it asks for the limits).
        const FrameId list = FrameGetParent(m_frameId);
        const u32 code = FrameGetChildId(m_frameId);
        // The open state is left out for the group itself: a closed group with entries must keep
        // its header in the list, or it could not be opened again.
        if (list && FrameGetChild(list, code) == m_frameId && FrameIsValid(m_frameId))
            CtlFrameListShowItem(list, code, hasEntries || boxEnabled);
    }

    void OnAddBox(const NotifyParams& n) {
        const FrameId box = AddBox();
        switch (n.notifyId) {
            case CTL_EDIT_NOTIFY_ENTER: {
                std::u16string name = ReadBox(box, FRIEND_NAME_UNITS);
                // Tested before and after formatting, since the formatting may leave nothing of
                // the name.
                if (name.empty())
                    return;
                // GmNameFormat works in place, so it gets a buffer of the full name size, padded
                // with zeros, and the result is cut at its terminator afterwards.
                name.resize(FRIEND_NAME_UNITS);
                GmNameFormat(name.data());
                name.resize(StrLen(name.c_str()));
                if (name.empty())
                    return;
                // Keeps a second name from being sent while the first is pending; AddReady gives
                // the box back. It comes before the send, so that an answer during the call is not
                // undone by a late disable.
                FrameEnable(box, false);
                // Goes to the list and not to the friend client, because the list decides between
                // moving a known friend and adding a new one.
                FrameSendMessage(s_list, LIST_MSG_NAME, m_group, (uintptr_t)name.c_str());
                break;
            }
            case CTL_EDIT_NOTIFY_ESCAPE:
                // Escape drops the typed name as well as the focus; Tab drops just the focus.
                CtlEditSetText(box, u"");
                FrameSetFocus(0);
                break;
            case CTL_EDIT_NOTIFY_TAB: FrameSetFocus(0); break;
            default: break;
        }
    }

    // Asks the friend client and leaves the entries as they are; they change when its messages
    // reach the list. The record is looked up again because the friend may be gone since the menu
    // was opened.
    void OnAction(u32 friendId, u32 action) {
        const FriendRecord* r = FriendGet(friendId);
        if (!r)
            return;
        switch (action) {
            case GM_FRIEND_ACTION_WHISPER: FrameBroadcastWords(UI_MSG_WHISPER_TO, {(uintptr_t)r->characterName}); break;
            case GM_FRIEND_ACTION_BEFRIEND: FriendSetCategory(friendId, FRIEND_CATEGORY_FRIENDS); break;
            case GM_FRIEND_ACTION_IGNORE: FriendSetCategory(friendId, FRIEND_CATEGORY_IGNORED); break;
            case GM_FRIEND_ACTION_REMOVE:
            // Taking a friend off and ending an ignore are the same request: the record is
            // removed.
            case GM_FRIEND_ACTION_UNIGNORE: FriendRemove(friendId); break;
            case GM_FRIEND_ACTION_RENAME:
                // A group has at most one rename dialog, so an earlier one is closed whichever
                // friend it was for.
                if (const FrameId old = FrameGetChild(m_frameId, GM_FRIEND_GROUP_CHILD_RENAME))
                    FrameDestroy(old);
                // Lets Remove tell whether the open dialog belongs to the friend being removed.
                m_renaming = friendId;
                FrameCreate(m_frameId, 0x30, GM_FRIEND_GROUP_CHILD_RENAME, GmFriendRenameProc, (uintptr_t)r,
                            u"FriendRename");
                break;
            default: LogMsg(2, "Friends: action %u of the entry menu has no meaning here", action); break;
        }
    }

    u32 m_group = 0;
    // Has a meaning just while the rename dialog exists; it is not reset when the dialog closes.
    u32 m_renaming = 0;
    bool m_room = true;
};

// The record pointer is used during the call and not kept; the group's own messages answer 1.
i32 GroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GROUP_MSG_ADD: UiCtlInstanceGet<CGroup>(hdr)->Add(*reinterpret_cast<const FriendRecord*>(wparam)); return 1;
        case GROUP_MSG_ENABLE_ADD: UiCtlInstanceGet<CGroup>(hdr)->EnableAdd(wparam != 0); return 1;
        case GROUP_MSG_REMOVE: UiCtlInstanceGet<CGroup>(hdr)->Remove((u32)wparam); return 1;
        case GROUP_MSG_ADD_READY: UiCtlInstanceGet<CGroup>(hdr)->AddReady(wparam != 0); return 1;
        case GROUP_MSG_REFRESH: UiCtlInstanceGet<CGroup>(hdr)->Refresh(); return 1;
        default: return UiCtlInstanceProc<CGroup>(hdr, wparam, lparam);
    }
}

// ---- The status row ----------------------------------------------------------------------------

class CStatusRow final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The character client's name of the player: a coded name, or the characters as they
        // came.
        const GmUiProcs& p = GmProcs();
        const char16_t* own = p.charPlayerGetName(p.missionGetPlayerId());
        const FrameId name = FrameCreate(m_frameId, 0, GM_FRIENDS_STATUS_CHILD_NAME, CtlTextProc, 0, u"CharName");
        // A name that does not pass as coded text is shown literally, and a missing one as
        // nothing.
        if (own && *own && TextValidateCoded(own))
            CtlTextSetText(name, own);
        else
            CtlTextSetLiteral(name, own ? own : u"");
        CtlTextSetColor(name, OWN_NAME_COLOR);
        FrameSendMessage(name, CTLTEXT_MSG_SET_FLAGS, OWN_NAME_TEXT_FLAGS, 0);
        FrameSetTextStyle(name, OWN_NAME_TEXT_STYLE);
        FrameCreate(m_frameId, 0, GM_FRIENDS_STATUS_CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_STATUS_LABEL),
                    u"StatusLabel");
        const FrameId list = FrameCreate(m_frameId, 0, GM_FRIENDS_STATUS_CHILD_LIST, UiCtlDropListProc, 0, u"StatusList");
        for (u32 i = 0; i < FRIEND_STATUSES; ++i) {
            // Items are added in table order, so an item's position is its index in both entry
            // tables.
            const CtlDropListNewItem item{TextEncodeId(STATUS_CAPTIONS[i]), STATUS_OF_ENTRY[i]};
            FrameSendMessage(list, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&item, 0);
        }
        const u32 status = FriendGetOwnStatus();
        // A status outside the table selects nothing.
        if (status < FRIEND_STATUSES)
            FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, ENTRY_OF_STATUS[status], 0);
        FrameSetForm(m_frameId, u"FriendsListStatus");
    }
    void OnNotify(const NotifyParams& n) override {
        // The data is the chosen entry and not a status, hence the bound and then the translation.
        if (n.childId == GM_FRIENDS_STATUS_CHILD_LIST && n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION &&
            n.data < FRIEND_STATUSES)
            FriendSetStatus(STATUS_OF_ENTRY[n.data]);
    }
};

// ---- The list ----------------------------------------------------------------------------------

constexpr u32 LIST_MESSAGES[] = {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_ADD_FAILED, UI_MSG_FRIEND_REMOVED,
                                 UI_MSG_FRIEND_CHANGED};

// The link between the friend client and the groups: its messages come in here, records are placed
// by GmFriendGroupOf, and the groups are told through their own messages. Names typed into a
// group's box come back through LIST_MSG_NAME.
class CList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Stored first, before the groups that send to it exist.
        s_list = m_frameId;
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, GM_FRIENDS_LIST_CHILD_VIEW, UiCtlViewProc,
                                         (uintptr_t)&page, u"View");
        const FrameId items = CtlViewGetPage(view);
        CtlFrameListAddItem(items, 0, GM_FRIENDS_ITEM_STATUS, UiCtlInstanceProc<CStatusRow>, 0);
        // The group number goes in twice, as the offset of the item's id and as the create
        // parameter.
        for (u32 g = 0; g < GM_FRIEND_GROUPS; ++g)
            CtlFrameListAddItem(items, 0, GM_FRIENDS_ITEM_GROUP + g, GroupProc, g);
        // The steps build on each other: the groups must exist before records are placed, and the
        // limits and the refresh then settle what is shown. Later changes come in by broadcast,
        // registered for at the end.
        u32 index = 0;
        while (const FriendRecord* r = FriendEnum(&index))
            Place(*r);
        Limits();
        SendGroups(GROUP_MSG_REFRESH, 0);
        for (u32 msg : LIST_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(FrameGetChild(m_frameId, GM_FRIENDS_LIST_CHILD_VIEW), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }
    void OnDestroy() override { s_list = 0; }

    // The boxes are released even when the record is already gone, or the one that sent the name
    // would stay disabled.
    void OnAdded(u32 friendId) {
        if (const FriendRecord* r = FriendGet(friendId))
            Place(*r);
        // Limits goes before GROUP_MSG_ADD_READY: when the hundredth friend arrives, 100 < 100
        // fails, the group notes there is no room, and the box stays disabled.
        Limits();
        SendGroups(GROUP_MSG_ADD_READY, 1);
    }
    // 0 keeps the typed name in the box.
    void OnAddFailed() { SendGroups(GROUP_MSG_ADD_READY, 0); }
    void OnRemoved(u32 friendId) {
        // Sent to all groups, as just the id is known here and the record can no longer be relied
        // on to tell its group.
        SendGroups(GROUP_MSG_REMOVE, friendId);
        Limits();
        SendGroups(GROUP_MSG_ADD_READY, 1);
    }
    void OnChanged(const FriendRecord* r) {
        if (!r)
            return;
        // Taken out everywhere before it is placed: a friend who goes offline moves from group 0
        // to group 1 and would otherwise be listed in both.
        SendGroups(GROUP_MSG_REMOVE, r->id);
        Place(*r);
        Limits();
        SendGroups(GROUP_MSG_ADD_READY, 1);
    }

    // A name typed into a group's box: a record of that name moves to the group's category,
    // else a new one is added under it.
    void OnName(u32 group, const char16_t* name) {
        if (group >= GM_FRIEND_GROUPS || !name || !*name)
            return;
        // The inverse of GmFriendGroupOf: groups 0 and 1 both mean the friends category, and from
        // 2 on the numbers agree.
        const u32 category = group <= 1 ? FRIEND_CATEGORY_FRIENDS : group;
        ASSERTMSG(category != FRIEND_CATEGORY_NONE, "category != FRIEND_CATEGORY_NONE");
        // Typing the name of someone ignored into the friends' box therefore moves that record
        // instead of adding a second.
        if (const FriendRecord* r = FriendFindByFriendName(name))
            FriendSetCategory(r->id, category);
        else
            FriendAdd(name, name, category);
    }

private:
    FrameId Items() const { return CtlViewGetPage(FrameGetChild(m_frameId, GM_FRIENDS_LIST_CHILD_VIEW)); }
    FrameId Group(u32 g) const { return CtlFrameListGetItemFrameId(Items(), GM_FRIENDS_ITEM_GROUP + g); }
    // GROUP_MSG_ADD_READY concerns the add boxes, so groups without one are skipped for it; other
    // messages go to all.
    void SendGroups(u32 msg, uintptr_t wparam) {
        for (u32 g = 0; g < GM_FRIEND_GROUPS; ++g)
            if (GROUPS[g].addItem || msg != GROUP_MSG_ADD_READY)
                FrameSendMessage(Group(g), msg, wparam, 0);
    }
    void Place(const FriendRecord& r) {
        // A record whose category has no group here is not shown.
        const u32 g = GmFriendGroupOf(r);
        if (g < GM_FRIEND_GROUPS)
            FrameSendMessage(Group(g), GROUP_MSG_ADD, (uintptr_t)&r, 0);
    }
    // The add boxes take names while their categories have room.
    void Limits() {
        // Groups 0 and 2 are the ones with add boxes. The comparison is strict: the twentieth
        // ignored name is still accepted, and after it the box closes.
        FrameSendMessage(Group(0), GROUP_MSG_ENABLE_ADD, FriendGetCategoryCount(FRIEND_CATEGORY_FRIENDS) < LIMIT_FRIENDS, 0);
        FrameSendMessage(Group(2), GROUP_MSG_ENABLE_ADD, FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < LIMIT_IGNORED, 0);
    }
};

i32 ListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // wparam is an array just for the broadcasts; for LIST_MSG_NAME it is the group number itself,
    // so the words are read inside the cases and not here.
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case UI_MSG_FRIEND_ADDED: UiCtlInstanceGet<CList>(hdr)->OnAdded((u32)words[0]); return 0;
        case UI_MSG_FRIEND_ADD_FAILED: UiCtlInstanceGet<CList>(hdr)->OnAddFailed(); return 0;
        case UI_MSG_FRIEND_REMOVED: UiCtlInstanceGet<CList>(hdr)->OnRemoved((u32)words[0]); return 0;
        case UI_MSG_FRIEND_CHANGED:
            UiCtlInstanceGet<CList>(hdr)->OnChanged(reinterpret_cast<const FriendRecord*>(words[0]));
            return 0;
        case LIST_MSG_NAME:
            UiCtlInstanceGet<CList>(hdr)->OnName((u32)wparam, reinterpret_cast<const char16_t*>(lparam));
            return 1;
        default: return UiCtlInstanceProc<CList>(hdr, wparam, lparam);
    }
}

// ---- The window --------------------------------------------------------------------------------

class CFriends final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        ASSERTMSG(!s_instanceCount++, "!s_instanceCount++");
        // The login state decides which of the two children the window starts with; OnAppMessage
        // swaps them later.
        Build(GcAuthIsLoggedIn());
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
    }
    void OnDestroy() override { ASSERTMSG(!--s_instanceCount, "!--s_instanceCount"); }
    void OnAppMessage(const void* record) override {
        const auto& msg = *reinterpret_cast<const ActAppMessage*>(record);
        if (msg.kind != GC_APP_SESSION_STATE)
            return;
        u32 connected = 0;
        // The payload must hold a whole u32 before it is copied out; a shorter one leaves the
        // window as it is.
        if (msg.bytes < sizeof connected || !msg.data) {
            LogMsg(2, "Friends: session state (43) of %u bytes ignored", msg.bytes);
            return;
        }
        std::memcpy(&connected, msg.data, sizeof connected);
        // The old child goes before Build runs: CList::OnDestroy sets s_list to 0 and would
        // otherwise wipe the handle a new list had just stored.
        for (u32 child : {(u32)GM_FRIENDS_CHILD_LIST, (u32)GM_FRIENDS_CHILD_REAUTH})
            if (const FrameId c = FrameGetChild(m_frameId, child))
                FrameDestroy(c);
        Build(connected != 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // Build makes one of the two, so the other is not found; the one present fills the window.
        for (u32 child : {(u32)GM_FRIENDS_CHILD_LIST, (u32)GM_FRIENDS_CHILD_REAUTH})
            if (const FrameId c = FrameGetChild(m_frameId, child))
                FrameSetRect(c, {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }

private:
    void Build(bool connected) {
        if (connected)
            FrameCreate(m_frameId, LIST_STYLE, GM_FRIENDS_CHILD_LIST, ListProc, 0, u"List");
        else
            FrameCreate(m_frameId, UI_REAUTH_PANEL_STYLE, GM_FRIENDS_CHILD_REAUTH, UiReauthProc, 0, u"Reauth");
    }
};

}  // namespace

// A friend with status 0 or an unknown one goes to group 1, with another status to group 0.
// Categories 2 to 4 are their own group, and the rest, the empty category included, get
// GM_FRIEND_GROUP_NONE.
u32 GmFriendGroupOf(const FriendRecord& record) {
    switch (record.category) {
        case FRIEND_CATEGORY_FRIENDS:
            return record.status == STATUS_OFFLINE || record.status == FRIEND_STATUS_UNKNOWN ? 1 : 0;
        case 2:
        case 3:
        case 4: return record.category;
        default: return GM_FRIEND_GROUP_NONE;
    }
}

// The mask belongs to no window, so it can be read while none is open.
u32 GmFriendsOpenGroups() {
    return s_openGroups;
}

void GmFriendsSetOpenGroups(u32 mask) {
    // Bits past the last group are dropped: 0xFF becomes 0x1F. No window is told, so a group takes
    // the mask up when it is created or next works out its visibility.
    s_openGroups = mask & ALL_GROUPS_OPEN;
}

i32 GmFriendsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CFriends>(hdr, wparam, lparam);
}
