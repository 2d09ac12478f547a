// The quest log's list entries: a selection highlight behind the entry's name. A press of the
// left button asks the group's list for the selection; the name, decoded, is what the group
// sorts by. The quest entry names its quest (through text 1121 once a new marker arrived) and is
// a guide when the quest is; the mission entry reads text 1122.
#include <string>
#include <type_traits>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Each list entry is a small frame with a highlight and a name. A shared base does the drawing,
// sizing and input, while the two derived classes supply the tag, the coded name and the guide
// flag. A refresh shows the coded name and asks for its decoding; the decoded text arrives later,
// is stored and makes the parent sort again. Selection also takes a round trip: a press only
// notifies the parent, and the look changes when the list sends its selected or deselected
// message.
constexpr u32 NAME_STYLE = CTLTEXTML_STYLE_SINGLE_LINE, NAME_TEXT_FLAGS_CREATE = 0x40;
constexpr u32 MOUSE_FLAGS_ALL = 0x3F;
constexpr u32 COLOR_DESELECTED = QUEST_COLOR_TEXT, COLOR_SELECTED = QUEST_COLOR_HEADING;
constexpr u32 TEXT_MARKED = 1121, TEXT_MISSION = 1122;
constexpr i32 SELECTION_Z = -1;

// A derived class must run this OnCreate before its first Refresh, because Refresh writes to the
// name child made here.
class CEntry : public UiCtlInstanceBase {
public:
    virtual QuestTag Tag() const = 0;
    virtual const char16_t* CodedName() const = 0;
    virtual bool IsGuide() const = 0;

    void OnCreate(uintptr_t) override {
        const FrameId selection = FrameCreate(m_frameId, 0, GM_QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        FrameSetZOrder(selection, SELECTION_Z);
        const FrameId name = FrameCreate(m_frameId, NAME_STYLE, GM_QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
        FrameSendMessage(name, CTLTEXTML_MSG_SET_FLAGS, NAME_TEXT_FLAGS_CREATE, 0);
        FrameSetMouseFlags(name, 0, MOUSE_FLAGS_ALL);
        SetColor(COLOR_DESELECTED);
    }
    // The name from the quest record, shown and decoded for the sort.
    void Refresh() {
        const char16_t* coded = CodedName();
        CtlTextMlSetText(Name(), coded);
        // Replaces the flags given at creation; both derived classes refresh right after creating,
        // so those do not last beyond that.
        FrameSendMessage(Name(), CTLTEXTML_MSG_SET_FLAGS, 0, 0);
        // The result comes through OnTextDecoded; until then m_decoded keeps the former name.
        FrameDecodeText(m_frameId, coded, 0);
    }
    void OnTextDecoded(const FrameTextDecoded& text) override {
        // Stored before the parent is told, since sorting asks for this string. A null result
        // becomes an empty name.
        m_decoded = text.text ? text.text : u"";
        FrameNotifyParent(m_frameId, QUEST_ENTRY_NOTIFY_RESORT, 0, 0);
    }
    void SetSelected(bool selected) {
        FrameSendMessage(Selection(), GM_CTL_SELECTION_MSG_SET_SELECTED, selected, 0);
        SetColor(selected ? COLOR_SELECTED : COLOR_DESELECTED);
    }
    void OnMouseFocus(bool gained) override { FrameSendMessage(Selection(), GM_CTL_SELECTION_MSG_SET_HOVER, gained, 0); }
    // Counts only for the left button with the pointer over the entry. It changes nothing here;
    // the list decides and answers through SetSelected.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0 && mouse.over)
            FrameNotifyParent(m_frameId, QUEST_ENTRY_NOTIFY_SELECT, 0, 0);
    }
    // The entry is as large as its name within the offered width; the highlight has no say and is
    // stretched to fit in OnLayout.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 name = FrameMeasure(Name(), {measure.maxWidth, 0});
        measure.answer[0] = name.x;
        measure.answer[1] = name.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        FrameSetRect(Selection(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
        FrameSetRect(Name(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }

    std::u16string m_decoded;

protected:
    // Not virtual, and protected so that no entry can be deleted through a CEntry pointer.
    ~CEntry() = default;

private:
    FrameId Selection() const { return FrameGetChild(m_frameId, GM_QUEST_ENTRY_CHILD_SELECTION); }
    FrameId Name() const { return FrameGetChild(m_frameId, GM_QUEST_ENTRY_CHILD_NAME); }
    // The message carries the address of a local, which is valid only during the call.
    void SetColor(u32 color) { FrameSendMessage(Name(), CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0); }
};

class CChallengeEntry final : public CEntry {
public:
    void OnCreate(uintptr_t createParam) override {
        // The code is copied because the tag is only read during creation, and it must be set
        // before Refresh, which looks the quest up by it.
        m_quest = reinterpret_cast<const QuestTag*>(createParam)->code;
        CEntry::OnCreate(createParam);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_MARKED);
        Refresh();
    }
    QuestTag Tag() const override { return {GM_QUEST_TYPE_CHALLENGE, m_quest}; }
    const char16_t* CodedName() const override {
        // The record is looked up anew on each call, so a refresh picks up a changed marker. Once
        // marked, the name is wrapped in text 1121, and the decoded string used for sorting
        // includes that wording.
        CharCliQuestInfo info;
        CharCliQuestGetInfo(m_quest, &info);
        const char16_t* name = GmQuestCoded(info.second);
        return (info.flags & GM_QUEST_FLAG_MARKED) ? TextEncode(TEXT_MARKED, TEXT_PARAM_SEGMENT1, name, 0u) : name;
    }
    bool IsGuide() const override {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(m_quest, &info);
        return (info.flags & GM_QUEST_FLAG_GUIDE) != 0;
    }

    u32 m_quest = 0;
};

// Its text is fixed and it has no quest code, so it subscribes to nothing and ignores the create
// parameter.
class CMissionEntry final : public CEntry {
public:
    void OnCreate(uintptr_t createParam) override {
        CEntry::OnCreate(createParam);
        Refresh();
    }
    QuestTag Tag() const override { return {GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE}; }
    const char16_t* CodedName() const override { return TextEncodeId(TEXT_MISSION); }
    bool IsGuide() const override { return false; }
};

// Handles the list's and group's messages for both classes. The queries write through lparam, so
// the sender must pass a pointer of the type each message names.
template <class T>
i32 QuestEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: UiCtlInstanceGet<T>(hdr)->SetSelected(false); return 0;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: UiCtlInstanceGet<T>(hdr)->SetSelected(true); return 0;
        case QUEST_ENTRY_MSG_IS_GUIDE: *(u32*)lparam = UiCtlInstanceGet<T>(hdr)->IsGuide(); return 0;
        case QUEST_ENTRY_MSG_GET_NAME: *(std::u16string*)lparam = UiCtlInstanceGet<T>(hdr)->m_decoded; return 0;
        case QUEST_ENTRY_MSG_GET_TAG: *(QuestTag*)lparam = UiCtlInstanceGet<T>(hdr)->Tag(); return 0;
        case QUEST_ENTRY_MSG_REFRESH: UiCtlInstanceGet<T>(hdr)->Refresh(); return 0;
        default: break;
    }
    // Must be resolved at compile time: only the quest entry has m_quest, so a plain if would not
    // compile for the mission entry.
    if constexpr (std::is_same_v<T, CChallengeEntry>) {
        if (hdr.msgId == UI_MSG_CHALLENGE_MARKED) {
            const auto* words = (const uintptr_t*)wparam;
            // The first word is the quest that was marked; entries of other quests leave their
            // names alone.
            if (lparam >= 1 && (u32)words[0] == UiCtlInstanceGet<T>(hdr)->m_quest)
                UiCtlInstanceGet<T>(hdr)->Refresh();
            return 0;
        }
    }
    return UiCtlInstanceProc<T>(hdr, wparam, lparam);
}

}  // namespace

i32 GmQuestChallengeEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return QuestEntryProc<CChallengeEntry>(hdr, wparam, lparam);
}

i32 GmQuestMissionEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return QuestEntryProc<CMissionEntry>(hdr, wparam, lparam);
}
