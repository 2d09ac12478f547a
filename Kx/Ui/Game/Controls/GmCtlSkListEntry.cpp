// A skill list entry: one copy of one skill, as a large or small icon or as a detail row (a
// selection highlight, the icon, the name and the skill's figures or its label), with the skill
// tooltip, and dragged out as a skill. Its decoded name orders it inside its group.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows one skill of a list as an icon or a row and passes presses and drags on to its parent. The
// creation record is copied once, but no child frame exists until a view is set; each change of
// view then destroys the children and builds new ones. The skill's name is decoded on request and
// comes back later as a message, which stores it, updates the row's text and tells the parent that
// the order may have changed. Messages from the frame's own range are answered in the procedure at
// the end, and the rest go to the shared instance handler. The comparison function works through
// those messages too, so it needs only the two frames.
constexpr u32 NAME_STYLE = 0x80100, LABEL_STYLE = 0x88100, FIGURE_STYLE = 0x100;
constexpr u32 NAME_TEXT_STYLE = 0, LABEL_TEXT_STYLE = 2;
constexpr TextId TEXT_LABEL_A = 903, TEXT_LABEL_B = 904, TEXT_NAME_WITH_LABEL = 31485;
constexpr u32 FLAG_SPECIAL_NAME = 0x2000000;
constexpr float FIGURE_WIDTH = 35;


bool Label(u32 flags) {
    return flags & (SKILL_LIST_ENTRY_LABEL_A | SKILL_LIST_ENTRY_LABEL_B);
}
// Label A wins when both flags are set. Without either flag this still answers label B, so callers
// test Label() first.
TextId LabelText(u32 flags) {
    return (flags & SKILL_LIST_ENTRY_LABEL_A) ? TEXT_LABEL_A : TEXT_LABEL_B;
}

class GmCtlSkListEntry final : public UiCtlInstanceBase {
public:
    // Copies the skill and flags out of the caller's record, so nothing here points to it
    // afterwards. The skill id is checked first because it is used below to look up the skill's
    // constants.
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const SkillListEntry& e = *reinterpret_cast<const SkillListEntry*>(createParam);
        ASSERTMSG(e.skillId && e.skillId < SKILLS, "m_skillId");
        m_skill = e.skillId;
        m_flags = e.flags;
        // A lone terminator, so that m_name.data() is a valid empty string for RefreshName() and
        // the comparison until the decoded text arrives.
        m_name.assign(1, 0);
        FrameDecodeText(m_frameId, TextEncodeId(ConstSkillGet(m_skill)->name), 0);
        SetTooltip();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    // Asks for the name again under the key of the record, or key 0 without one. OnTextDecoded()
    // uses the key to decide whether the parent hears of the result.
    void OnTextScale(const u32 record[2]) override {
        FrameDecodeText(m_frameId, TextEncodeId(ConstSkillGet(m_skill)->name), record ? record[1] : 0);
    }
    // Replaces the stored name and keeps it terminated; a null text gives an empty name.
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        m_name.clear();
        for (const char16_t* c = decoded.text; c && *c; ++c)
            m_name.push_back(*c);
        m_name.push_back(0);
        RefreshName();
        // Only a decode with key 0 reports a rename. The group answers by repositioning this one
        // entry, because the name is what entries are ordered by.
        if (decoded.key == 0)
            FrameNotifyParent(m_frameId, GM_CTL_SK_ENTRY_NOTIFY_RENAMED, 0, 0);
    }
    // The icon views answer a fixed square and the detail row takes the full width offered. Before
    // a view is set the answer is left untouched.
    void OnMeasure(FrameMsgMeasure& m) override {
        switch (m_view) {
            case SKILL_LIST_VIEW_LARGE: m.answer[0] = m.answer[1] = GM_CTL_SK_ENTRY_LARGE; return;
            case SKILL_LIST_VIEW_SMALL: m.answer[0] = m.answer[1] = GM_CTL_SK_ENTRY_SMALL; return;
            case SKILL_LIST_VIEW_DETAILS:
                m.answer[0] = m.maxWidth;
                m.answer[1] = GM_CTL_SK_ENTRY_ROW;
                return;
            default: return;
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override;
    // A row's tooltip side depends on where the row stands on the screen, so it is worked out
    // again whenever the frame's rectangle changes.
    void OnPlacement(const FrameMsgRectChanged&) override { RefreshTooltipPlacement(); }
    // The hover goes to the image in the icon views and to the highlight behind the row in the
    // detail view. With no view there is no child to tell.
    void OnMouseFocus(bool gained) override {
        if (m_view == SKILL_LIST_VIEW_LARGE || m_view == SKILL_LIST_VIEW_SMALL)
            FrameSendMessage(Child(GM_CTL_SK_ENTRY_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, gained, 0);
        else if (m_view == SKILL_LIST_VIEW_DETAILS)
            FrameSendMessage(Child(GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HOVER, gained, 0);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override;

    // Lists with the NO_CARD style never show an entry as selected, but a request to clear still
    // goes through. The icon views have no highlight child, so they borrow the image's drop target
    // look.
    void ShowSelected(bool selected) {
        if (selected && FrameTestStyles(m_frameId, SKILL_LIST_STYLE_NO_CARD))
            return;
        if (m_view == SKILL_LIST_VIEW_LARGE || m_view == SKILL_LIST_VIEW_SMALL)
            FrameSendMessage(Child(GM_CTL_SK_ENTRY_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, selected, 0);
        else if (m_view == SKILL_LIST_VIEW_DETAILS)
            FrameSendMessage(Child(GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_SELECTED, selected, 0);
    }
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        // The agent is part of the tooltip's creation record, so the tooltip has to be set again
        // to follow it.
        SetTooltip();
    }
    void SetView(u32 view);
    SkillListEntry Entry() const { return {m_skill, m_flags}; }
    const std::vector<char16_t>& Name() const { return m_name; }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Agent 0 asks for the range form of the tooltip, any other agent for the form tied to that
    // agent. Without a tooltip procedure the entry gets none.
    void SetTooltip() {
        if (const FrameProc tip = GmProcs().skTipProc) {
            const TipSkillMsgCreate create{
                m_skill, 0, m_agent ? GM_TIP_SKILL_POWER_AGENT : GM_TIP_SKILL_POWER_RANGE, m_agent, 0};
            FrameSetTooltip(m_frameId, 0, tip, (uintptr_t)&create, sizeof(create));
        }
    }
    void RefreshTooltipPlacement() {
        if (m_view == SKILL_LIST_VIEW_LARGE || m_view == SKILL_LIST_VIEW_SMALL) {
            FrameSetTooltipPlacement(m_frameId, 12, 3, {0, 0});
        } else if (m_view == SKILL_LIST_VIEW_DETAILS) {
            const FrameRect r = FrameGetClientRect(m_frameId);
            // Half the width and height is the row's centre in its own coordinates, which is then
            // mapped to be compared with the middle of the root. With a root 1920 wide, a centre
            // at 1000 takes the right-hand pair of placements and one at exactly 960 the left-hand
            // pair.
            const FrameVec2 centre = FrameMapPoint(m_frameId, {(r.x1 - r.x0) * 0.5f, (r.y1 - r.y0) * 0.5f}, 0);
            const bool right = centre.x > FrameGetRootSize().x * 0.5f;
            FrameSetTooltipPlacement(m_frameId, right ? 3 : 5, right ? 12 : 10, {0, 0});
        }
    }
    // Shared by the entry's own image and the drag frame, so that a dragged skill looks like the
    // entry it came from.
    void SetUpImage(FrameId image) const {
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, !GmProcs().skIsSkillAvailable(m_skill), 0);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, m_flags & SKILL_LIST_ENTRY_MARKED, 0);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
    }
    void MakeImage() {
        const FrameId image = FrameCreate(m_frameId, 0, GM_CTL_SK_ENTRY_CHILD_IMAGE, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        SetUpImage(image);
    }
    void MakeDetails();
    // Does nothing in the icon views, which have no name child. A labelled entry gets its label
    // joined to the name, unless it is marked: MakeDetails() then gives the label a child of its
    // own, and joining it here would show it twice.
    void RefreshName() {
        const FrameId name = Child(GM_CTL_SK_ENTRY_CHILD_NAME);
        if (!name)
            return;
        if (!Label(m_flags) || (m_flags & SKILL_LIST_ENTRY_MARKED))
            CtlTextSetLiteral(name, m_name.data());
        else
            CtlTextSetText(name, TextEncode(TEXT_NAME_WITH_LABEL, TEXT_PARAM_LITERAL1, m_name.data(),
                                            TEXT_PARAM_SEGMENT1, TextEncodeId(LabelText(m_flags)), 0));
    }

    u32 m_skill = 0;
    u32 m_flags = 0;
    u32 m_agent = 0;
    // Starting at NONE makes the first real SetView() count as a change and build the children.
    u32 m_view = GM_CTL_SK_LIST_VIEW_NONE;
    // Includes the terminator, which GET_NAME hands on with the text.
    std::vector<char16_t> m_name;
};

// NONE is accepted and leaves the entry without children. The range check relies on NONE being the
// highest view value.
void GmCtlSkListEntry::SetView(u32 view) {
    ASSERTMSG(view <= GM_CTL_SK_LIST_VIEW_NONE, "No valid case for switch variable 'm_viewMode'");
    if (view == m_view)
        return;
    m_view = view;
    // The old children must go first, because the views reuse the same child codes, such as the
    // image's.
    FrameDestroyChildren(m_frameId);
    if (view == SKILL_LIST_VIEW_LARGE || view == SKILL_LIST_VIEW_SMALL)
        MakeImage();
    else if (view == SKILL_LIST_VIEW_DETAILS)
        MakeDetails();
    RefreshTooltipPlacement();
    // The views differ in size as well as in arrangement, so the parent has to measure again and
    // the new children have to be placed.
    FrameInvalidateSize(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

void GmCtlSkListEntry::MakeDetails() {
    MakeImage();
    const FrameId highlight = FrameCreate(m_frameId, 0, GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
    // The highlight is created after the image, so it needs this order to lie behind the row's
    // contents.
    FrameSetZOrder(highlight, -1);
    const ConstSkill& s = *ConstSkillGet(m_skill);
    const FrameId name = FrameCreate(m_frameId, NAME_STYLE, GM_CTL_SK_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    // The special colour takes precedence over the elite one when a skill has both flags.
    if (s.flags & FLAG_SPECIAL_NAME)
        CtlTextSetColor(name, GM_CTL_SK_ENTRY_NAME_COLOR_SPECIAL);
    else if (s.flags & GM_SK_FLAG_ELITE)
        CtlTextSetColor(name, GM_CTL_SK_ENTRY_NAME_COLOR_ELITE);
    // The name may have been decoded before this child existed, and no further decode would follow
    // to fill it in.
    RefreshName();
    // A marked entry with a label shows the label in place of the figures. OnLayout() recognises
    // this case by the label child, so the two must not be created together.
    if (Label(m_flags) && (m_flags & SKILL_LIST_ENTRY_MARKED)) {
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, GM_CTL_SK_ENTRY_CHILD_LABEL, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        CtlTextSetText(label, TextEncodeId(LabelText(m_flags)));
        return;
    }
    // The same figures as the card (content faults logged there once a skill).
    u32 kinds[4];
    GmCtlSkCardFigures(&s, kinds);
    for (u32 i = 0; i < 4; ++i) {
        // A kind of 0 means that the skill has no such figure; its child is left out and
        // OnLayout() copes with the gap. The child codes from COST upward must stay consecutive
        // and in the order of kinds.
        if (!kinds[i])
            continue;
        const GmCtlSkStatCreate create{m_skill, kinds[i]};
        const FrameId figure =
            FrameCreate(m_frameId, FIGURE_STYLE, GM_CTL_SK_ENTRY_CHILD_COST + i, GmCtlSkStatProc, (uintptr_t)&create, nullptr);
        FrameSetMouseFlags(figure, 0, 0xFFFFFFFF);
    }
}

// In the detail view m is the space still free: each placed child takes its part of it, the image
// from the left and the figures from the right, and the name gets the rest. Changing the order of
// the steps therefore moves the children.
void GmCtlSkListEntry::OnLayout(const FrameMsgLayout& layout) {
    FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
    if (m_view == SKILL_LIST_VIEW_LARGE || m_view == SKILL_LIST_VIEW_SMALL) {
        GmCtlSkListInset(m, 2, 2, 2, 2);
        if (const FrameId image = Child(GM_CTL_SK_ENTRY_CHILD_IMAGE)) {
            FrameMarginsParams p{};
            FramePlaceInMargins(image, GM_CTL_SK_LIST_PLACE_FILL, &m, &p);
        }
        return;
    }
    if (m_view != SKILL_LIST_VIEW_DETAILS)
        return;
    FrameMarginsParams p{};
    GmCtlSkListInset(m, 0, 1, 0, 0);
    // A copy, so that the highlight filling the row does not use up the space meant for the
    // others.
    FrameRect fill = m;
    FramePlaceInMargins(Child(GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SK_LIST_PLACE_FILL, &fill, &p);
    GmCtlSkListInset(m, 1, 0, 0, 0);
    // A square image with a little room around it: a row 24 high has 23 left after the inset
    // above, which gives a side of 21. The lower bound keeps a very flat row from asking for a
    // negative size.
    const float side = std::max(0.0f, m.y1 - m.y0 - 2);
    p = GmCtlSkListSize(FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, side, side);
    FramePlaceInMargins(Child(GM_CTL_SK_ENTRY_CHILD_IMAGE), GM_CTL_SK_LIST_PLACE_LEFT_CENTRED, &m, &p);
    GmCtlSkListInset(m, 0, 0, 2, 0);
    if (const FrameId label = Child(GM_CTL_SK_ENTRY_CHILD_LABEL)) {
        // The label is placed in a copy with its own vertical inset. Only the new right edge is
        // taken over, so the name keeps its height and just ends before the label.
        FrameRect top = m;
        GmCtlSkListInset(top, 0, 0, 0, 8);
        p = {};
        FramePlaceInMargins(label, GM_CTL_SK_LIST_PLACE_TOP_RIGHT, &top, &p);
        m.x1 = top.x1;
    } else {
        // Placed from the right edge inwards, so on screen the cost comes first and the recharge
        // last. A missing figure still uses up its 35 units, which keeps the columns of different
        // rows in line: a lone cost stands 70 units in from the edge.
        for (u32 code : {GM_CTL_SK_ENTRY_CHILD_RECHARGE, GM_CTL_SK_ENTRY_CHILD_ACTIVATION, GM_CTL_SK_ENTRY_CHILD_COST}) {
            if (const FrameId figure = Child(code)) {
                p = GmCtlSkListSize(FrameMarginsParams::WIDTH_EXACT, FIGURE_WIDTH, 0);
                FramePlaceInMargins(figure, GM_CTL_SK_LIST_PLACE_RIGHT_CENTRED, &m, &p);
            } else {
                GmCtlSkListInset(m, 0, 0, FIGURE_WIDTH, 0);
            }
        }
        // Unlike the three columns above, an absent upkeep reserves no room, and the name gets the
        // width instead.
        if (const FrameId upkeep = Child(GM_CTL_SK_ENTRY_CHILD_UPKEEP)) {
            p = GmCtlSkListSize(FrameMarginsParams::WIDTH_EXACT, FIGURE_WIDTH, 0);
            FramePlaceInMargins(upkeep, GM_CTL_SK_LIST_PLACE_RIGHT_CENTRED, &m, &p);
        }
    }
    GmCtlSkListInset(m, 5, 3, 0, 8);
    p = {};
    FramePlaceInMargins(Child(GM_CTL_SK_ENTRY_CHILD_NAME), GM_CTL_SK_LIST_PLACE_TOP_LEFT, &m, &p);
}

void GmCtlSkListEntry::OnMouseDown(const FrameMouseMsg& mouse) {
    if (mouse.button != 0)
        return;
    // Each notification below may lead the parent to destroy this entry. The frame id is kept in a
    // local and tested after each one, before any member is touched again.
    const FrameId self = m_frameId;
    FrameNotifyParent(self, GM_CTL_SK_ENTRY_NOTIFY_SELECT_ME, 0, 0);
    if (!FrameIsValid(self))
        return;
    // The parent answers by writing through the pointer. With no answer it stays 0 and the press
    // only selects.
    u32 allowed = 0;
    FrameNotifyParent(self, GM_CTL_SK_ENTRY_NOTIFY_CAN_DRAG, (uintptr_t)&allowed, 0);
    if (!FrameIsValid(self) || !allowed)
        return;
    // The default size, which the parent may overwrite before the drag frame is made.
    FrameVec2 size{GM_CTL_SK_LIST_DRAG_SIZE, GM_CTL_SK_LIST_DRAG_SIZE};
    FrameNotifyParent(self, GM_CTL_SK_ENTRY_NOTIFY_DRAG_SIZE, (uintptr_t)&size, 0);
    if (!FrameIsValid(self))
        return;
    // The second pair is the centre of the image, so a size of 64 gives 32 and 32. If no frame is
    // created the drag still starts, only without a picture.
    if (const FrameId drag = FrameCreateDragFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2}))
        SetUpImage(drag);
    const SkillDragData data{m_skill, m_agent, GM_DRAG_SKILL_NO_SLOT};
    FrameBeginDrag(self, mouse.button, 0, GM_DRAG_SKILL, &data, sizeof(data));
}

}  // namespace

i32 GmCtlSkListEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < UI_MSG_BASE) {
        // Without an instance behind the frame there is nothing to ask, so the message is answered
        // with 0 and the caller's output stays as it was.
        if (!hdr.param || !*hdr.param)
            return 0;
        GmCtlSkListEntry* e = UiCtlInstanceGet<GmCtlSkListEntry>(hdr);
        switch (hdr.msgId) {
            case GM_CTL_SK_ENTRY_MSG_DESELECTED: e->ShowSelected(false); return 0;
            case GM_CTL_SK_ENTRY_MSG_SELECTED: e->ShowSelected(true); return 0;
            case GM_CTL_SK_ENTRY_MSG_GET_NAME: {
                auto* out = reinterpret_cast<TArray<char16_t>*>(lparam);
                ASSERTMSG(out, "decodedText");
                out->SetCount(0);
                for (char16_t c : e->Name())
                    out->Add(c);
                return 0;
            }
            case GM_CTL_SK_ENTRY_MSG_GET_ENTRY:
                ASSERTMSG(lparam, "entry");
                *reinterpret_cast<SkillListEntry*>(lparam) = e->Entry();
                return 0;
            case GM_CTL_SK_ENTRY_MSG_SET_AGENT: e->SetAgent((u32)wparam); return 0;
            case GM_CTL_SK_ENTRY_MSG_SET_VIEW: e->SetView((u32)wparam); return 0;
            default: return 0;
        }
    }
    // Removes the picture created in OnMouseDown(). The message then still goes on to the instance
    // handler.
    if (hdr.msgId == FRAME_MSG_DRAG_END)
        FrameDestroyDragFrame();
    return UiCtlInstanceProc<GmCtlSkListEntry>(hdr, wparam, lparam);
}

// Answers 1 only if a's name sorts strictly after b's. Equal names, such as those of two copies of
// one skill, give 0 in both directions.
u32 GmCtlSkListEntryCompare(FrameId a, FrameId b) {
    TArray<char16_t> na, nb;
    FrameSendMessage(a, GM_CTL_SK_ENTRY_MSG_GET_NAME, 0, (uintptr_t)&na);
    FrameSendMessage(b, GM_CTL_SK_ENTRY_MSG_GET_NAME, 0, (uintptr_t)&nb);
    return StrCmp(na.Count() ? na.Ptr() : u"", nb.Count() ? nb.Ptr() : u"") > 0;
}
