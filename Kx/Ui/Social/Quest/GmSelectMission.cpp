// The mission selection dialog: the accept and cancel buttons, the list of missions (the random
// entry first, then one entry per mission with its picture, name and description) and the
// opponent panel (a drop list of the options behind a random first item, the chosen option's
// description and the selected mission's name). Random choices take the program's generator's
// next value modulo the number of entries.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Common/UiMapImage.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Social/Quest/GmSelectMission.h"

namespace {

constexpr u32 BUTTON_STYLE = 0x20100, LIST_VIEW_STYLE = 0x20000, LIST_PAGE_STYLE = 0x18000, FOE_STYLE = 0x100;
constexpr u32 DESCRIPTION_STYLE = 0x20100, STATIC_STYLE = 0x80100, PICTURE_STYLE = 0x100, DROP_STYLE = 0x100;
constexpr u32 NAME_TEXT_STYLE = 8, MOUSE_FLAGS_ALL = 0x3F;
constexpr u32 TEXT_ACCEPT = 31436, TEXT_CANCEL = 24, TEXT_FOE_LABEL = 837, TEXT_FOE_RANDOM = 838,
              TEXT_FOE_RANDOM_DESCRIPTION = 839, TEXT_RANDOM_DESCRIPTION = 840, TEXT_RANDOM_NAME = 841;
constexpr u32 MISSION_WORD_NAME = 29, MISSION_WORD_DESCRIPTION = 30;
constexpr float BUTTON_MIN_WIDTH = 100, ENTRY_HEIGHT = 100, FOE_HEIGHT = 160;
// Stands in the answer variable before the panel is asked, so it remains there if the message goes
// unanswered.
constexpr u32 NO_ANSWER = 0xFFFFFFFF;
constexpr i32 SELECTION_Z = -1;

// The panel's and the entries' messages (the Part's numbers).
enum : u32 {
    FOE_MSG_SELECTED_VALUE = 70,  // wparam: u32* the chosen option's value
    FOE_MSG_SHOW_MISSION = 71,    // wparam: map id
};
// An entry raises these to the list that holds it. The dialog sees the accept one only wrapped in
// the list's own item notification.
constexpr u32 ENTRY_NOTIFY_SELECT = 7, ENTRY_NOTIFY_ACCEPT = 8;

// Placements (FrameMargin bits).
constexpr u32 PLACE_BUTTON = 0x89, PLACE_FOE = 0x121, PLACE_FILL = 0x60, PLACE_PICTURE = 0xC4,
              PLACE_NAME = 0x114, PLACE_BELOW = 0x130, PLACE_LABEL = 0x86;
constexpr u32 EDGE_BOTTOM = 0x01, EDGE_LEFT = 0x04, EDGE_RIGHT = 0x08, EDGE_TOP = 0x10;

// A mission's name and description texts (the random entry's for 0).
const char16_t* MissionName(u32 map) {
    // The random code is tested first, so it is never looked up as a map. Other ids are not
    // checked here: Usable has already refused those past the table's end.
    return TextEncodeId(map == GM_SELECT_MISSION_RANDOM ? TEXT_RANDOM_NAME : ConstMissionGet(map)[MISSION_WORD_NAME]);
}
const char16_t* MissionDescription(u32 map) {
    return TextEncodeId(map == GM_SELECT_MISSION_RANDOM ? TEXT_RANDOM_DESCRIPTION
                                                        : ConstMissionGet(map)[MISSION_WORD_DESCRIPTION]);
}

// A scroll view of one marked-up text, taking no mouse.
FrameId CreateDescription(FrameId parent, u32 child, const char16_t* coded) {
    // The page record is a local handed over by address, so the view has to read it while it is
    // being created.
    const CtlViewPage page{0, CtlTextMlProc, (uintptr_t)coded};
    const FrameId view = FrameCreate(parent, DESCRIPTION_STYLE, child, UiCtlViewProc, (uintptr_t)&page, nullptr);
    FrameSetMouseFlags(view, 0, MOUSE_FLAGS_ALL);
    // The page is a frame of its own inside the view, so its mouse flags are cleared separately.
    if (const FrameId text = CtlViewGetPage(view))
        FrameSetMouseFlags(text, 0, MOUSE_FLAGS_ALL);
    return view;
}

FrameId CreateStatic(FrameId parent, u32 child, const char16_t* coded, bool name) {
    const FrameId text = FrameCreate(parent, STATIC_STYLE, child, CtlTextProc, 0, nullptr);
    if (name)
        FrameSetTextStyle(text, NAME_TEXT_STYLE);
    CtlTextSetText(text, coded);
    return text;
}

// Half a line's height cut down to a whole number, used as the spacing unit of the layouts: a font
// height of 15 gives 8, and 14 gives 7.5, cut to 7.
float HalfLine(FrameId frame) {
    const float h = FrameGetFontHeight(frame);
    return (float)(i32)((h + 1) / 2);
}

// ---- A mission entry -----------------------------------------------------------------------------

class CEntry final : public UiCtlInstanceBase {
public:
    // The create parameter is the map id itself, not a pointer as for the dialog and the panel.
    // The children take no mouse, which leaves presses anywhere on the entry to OnMouseDown.
    void OnCreate(uintptr_t createParam) override {
        const u32 map = (u32)createParam;
        const FrameId selection = FrameCreate(m_frameId, 0, GM_SELECT_MISSION_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        FrameSetZOrder(selection, SELECTION_Z);
        FrameSetMouseFlags(selection, 0, MOUSE_FLAGS_ALL);
        CreateDescription(m_frameId, GM_SELECT_MISSION_ENTRY_CHILD_DESCRIPTION, MissionDescription(map));
        const FrameId name = CreateStatic(m_frameId, GM_SELECT_MISSION_ENTRY_CHILD_NAME, MissionName(map), true);
        FrameSetMouseFlags(name, 0, MOUSE_FLAGS_ALL);
        // The picture gets the address of the local id, which is good only until this method
        // returns.
        const FrameId picture = FrameCreate(m_frameId, PICTURE_STYLE, GM_SELECT_MISSION_ENTRY_CHILD_PICTURE, UiMapImageProc, (uintptr_t)&map, nullptr);
        FrameSetMouseFlags(picture, 0, MOUSE_FLAGS_ALL);
    }
    // A press asks for the selection; a double press, while the entry still stands, accepts.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0)
            return;
        // The parent's handling of the first notification may destroy this entry and the object
        // with it. The frame id is therefore kept in a local and tested before the second one is
        // sent. Selecting comes first because accepting reads the list's current selection.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, ENTRY_NOTIFY_SELECT, 0, 0);
        if (FrameIsValid(self) && !FrameIsDestroying(self) && (mouse.doubleClick & 1))
            FrameNotifyParent(self, ENTRY_NOTIFY_ACCEPT, 0, 0);
    }
    // Hover comes from the mouse focus and selection from the list's messages. Both are only
    // passed on to the selection child, so the entry keeps no state of its own.
    void OnMouseFocus(bool gained) override { FrameSendMessage(Child(GM_SELECT_MISSION_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, gained, 0); }
    void SetSelected(bool selected) { FrameSendMessage(Child(GM_SELECT_MISSION_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED, selected, 0); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = ENTRY_HEIGHT;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins = layout.frame;
        FrameMarginsParams none{};
        // The selection frame covers the whole entry and is placed in a copy, so the margins used
        // for the other children stay untouched by it.
        FrameRect all = margins;
        FramePlaceInMargins(Child(GM_SELECT_MISSION_ENTRY_CHILD_SELECTION), PLACE_FILL, &all, &none);
        FramePlaceInMargins(Child(GM_SELECT_MISSION_ENTRY_CHILD_PICTURE), PLACE_PICTURE, &margins, &none);
        const float line = FrameGetFontHeight(m_frameId), half = HalfLine(m_frameId);
        FrameMarginsShrink(half, EDGE_LEFT, &margins);
        FrameMarginsShrink(half, EDGE_TOP, &margins);
        FrameMarginsShrink(line, EDGE_BOTTOM, &margins);
        FramePlaceInMargins(Child(GM_SELECT_MISSION_ENTRY_CHILD_NAME), PLACE_NAME, &margins, &none);
        // Takes the name's line off the top so that the description starts below it.
        FrameMarginsShrink(line, EDGE_TOP, &margins);
        FramePlaceInMargins(Child(GM_SELECT_MISSION_ENTRY_CHILD_DESCRIPTION), PLACE_BELOW, &margins, &none);
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
};

// The list reports selection changes as messages to the item, which are caught here. Everything
// else goes to the shared instance procedure, which leads to the handlers of CEntry.
i32 GmSelectMissionEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: UiCtlInstanceGet<CEntry>(hdr)->SetSelected(false); return 0;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: UiCtlInstanceGet<CEntry>(hdr)->SetSelected(true); return 0;
        default: return UiCtlInstanceProc<CEntry>(hdr, wparam, lparam);
    }
}

// ---- The opponent panel -------------------------------------------------------------------------

class CFoe final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto& list = *reinterpret_cast<const SelectMissionList*>(createParam);
        // The options are copied because the selection handlers need them long after the creating
        // call, when the caller's list may be gone.
        m_foes.assign(list.foes, list.foes + list.foeCount);
        const FrameId drop = FrameCreate(m_frameId, DROP_STYLE, GM_SELECT_MISSION_FOE_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        const CtlDropListNewItem random{TextEncodeId(TEXT_FOE_RANDOM), 0};
        FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&random, 0);
        for (u32 i = 0; i < m_foes.size(); ++i) {
            // Code 0 belongs to the random item, so option i carries i + 1. The readers below
            // subtract the 1 again: code 1 is m_foes[0].
            const CtlDropListNewItem item{TextEncodeId(m_foes[i].nameText), i + 1};
            FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&item, 0);
        }
        FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, 0, 0);
        // The starting texts agree with the random item just selected. The mission line shows the
        // random entry's name until the list reports a selection.
        CreateDescription(m_frameId, GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION, TextEncodeId(TEXT_FOE_RANDOM_DESCRIPTION));
        CreateStatic(m_frameId, GM_SELECT_MISSION_FOE_CHILD_LABEL, TextEncodeId(TEXT_FOE_LABEL), false);
        CreateStatic(m_frameId, GM_SELECT_MISSION_FOE_CHILD_MISSION, TextEncodeId(TEXT_RANDOM_NAME), true);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GM_SELECT_MISSION_FOE_CHILD_LIST || n.notifyId != CTL_DROPLIST_NOTIFY_SELECTION)
            return;
        // With three options, 3 shows the text of m_foes[2], while 0 and anything above 3 show the
        // random item's text.
        const u32 index = (u32)n.data;
        const char16_t* text = index == 0 || index > m_foes.size() ? TextEncodeId(TEXT_FOE_RANDOM_DESCRIPTION)
                                                                   : TextEncodeId(m_foes[index - 1].descriptionText);
        CtlTextMlSetText(CtlViewGetPage(Child(GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION)), text);
    }
    // The chosen option's value; the random item picks one of the options.
    u32 SelectedValue() const {
        // The index starts at 0, so a drop list that does not answer counts as random. Each call
        // draws afresh: with three options a draw of 7 gives 7 % 3 = 1, the second option. Two
        // calls may differ, so the value should be asked for once per choice. The modulo relies on
        // at least one option, which Usable ensures before the panel is created.
        u32 index = 0;
        FrameSendMessage(Child(GM_SELECT_MISSION_FOE_CHILD_LIST), CTL_DROPLIST_MSG_GET_SELECTION, 0, (uintptr_t)&index);
        if (index == 0 || index > m_foes.size())
            return m_foes[RandomU32() % m_foes.size()].value;
        return m_foes[index - 1].value;
    }
    void ShowMission(u32 map) { CtlTextSetText(Child(GM_SELECT_MISSION_FOE_CHILD_MISSION), MissionName(map)); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = FOE_HEIGHT;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins = layout.frame;
        FrameMarginsParams none{};
        const float line = FrameGetFontHeight(m_frameId), half = HalfLine(m_frameId);
        FrameMarginsShrink(half, EDGE_LEFT, &margins);
        FrameMarginsShrink(line, EDGE_TOP, &margins);
        FrameMarginsShrink(half, EDGE_BOTTOM, &margins);
        FramePlaceInMargins(Child(GM_SELECT_MISSION_FOE_CHILD_MISSION), PLACE_NAME, &margins, &none);
        FrameMarginsShrink(half, EDGE_LEFT | EDGE_TOP, &margins);
        // A row as tall as the drop list: the label at the left, then the list.
        const FrameId drop = Child(GM_SELECT_MISSION_FOE_CHILD_LIST);
        // The row's height is the drop list's own measure at the width on offer, so it follows the
        // control rather than a constant.
        const float rowH = FrameMeasure(drop, {margins.x1 - margins.x0, 0}).y;
        FrameRect row{margins.x0, margins.y1 - rowH, margins.x1, margins.y1};
        FramePlaceInMargins(Child(GM_SELECT_MISSION_FOE_CHILD_LABEL), PLACE_LABEL, &row, &none);
        FrameMarginsShrink(half, EDGE_LEFT, &row);
        FramePlaceInMargins(drop, PLACE_BELOW, &row, &none);
        // The row was cut from the y1 side, so the same height is taken off here to keep the
        // description clear of it. With y1 at 100 and a row of 20, the row spans 80 to 100 and the
        // description's area ends at 80.
        margins.y1 -= rowH;
        FrameMarginsShrink(half, EDGE_LEFT | EDGE_RIGHT | EDGE_TOP, &margins);
        FramePlaceInMargins(Child(GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION), PLACE_BELOW, &margins, &none);
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    std::vector<SelectMissionFoeOption> m_foes;
};

// The dialog reaches the panel only through these two messages. For the value, wparam is the
// address of the sender's u32, which is filled before the send returns.
i32 GmSelectMissionFoeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FOE_MSG_SELECTED_VALUE:
            *reinterpret_cast<u32*>(wparam) = UiCtlInstanceGet<CFoe>(hdr)->SelectedValue();
            return 0;
        case FOE_MSG_SHOW_MISSION: UiCtlInstanceGet<CFoe>(hdr)->ShowMission((u32)wparam); return 0;
        default: return UiCtlInstanceProc<CFoe>(hdr, wparam, lparam);
    }
}

// ---- The dialog ----------------------------------------------------------------------------------

bool Usable(const SelectMissionList* list) {
    // The dialog's later steps lean on these checks. Non-zero counts keep the random choices from
    // dividing by zero, and ids below MISSION_MAPS can index the mission table. The code 0 is
    // refused as a mission because it would be taken for the random entry. A single bad id refuses
    // the whole list: {12, 0, 30} opens nothing.
    if (!list || !list->missionCount || !list->missions || !list->foeCount || !list->foes)
        return false;
    for (u32 i = 0; i < list->missionCount; ++i)
        if (list->missions[i] == GM_SELECT_MISSION_RANDOM || list->missions[i] >= MISSION_MAPS)
            return false;
    return true;
}

// Ties the list, the opponent panel and the buttons together. The children do not know one
// another: the list's notifications come up here and go on to the panel or the accept button. The
// current selections stay in the controls and are read only on accepting.
class CDialog final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const SelectMissionCreate*>(createParam);
        const SelectMissionList* list = create ? create->list : nullptr;
        // The game view hands over only lists it checked; any other leaves the dialog empty.
        if (!Usable(list)) {
            // Returning here leaves the dialog without children, which is why OnLayout tests each
            // child before placing it.
            LogMsg(2, "Mission selection: no missions or no opponent options to choose from; the dialog stays empty");
            return;
        }
        // Copied for Accept, which draws from it when the random entry is selected.
        m_missions.assign(list->missions, list->missions + list->missionCount);
        Button(GM_SELECT_MISSION_CHILD_ACCEPT, TEXT_ACCEPT);
        Button(GM_SELECT_MISSION_CHILD_CANCEL, TEXT_CANCEL);
        const CtlViewPage page{LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(m_frameId, LIST_VIEW_STYLE, GM_SELECT_MISSION_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        FrameCreate(m_frameId, FOE_STYLE, GM_SELECT_MISSION_CHILD_FOE, GmSelectMissionFoeProc, (uintptr_t)list, nullptr);
        const FrameId entries = CtlViewGetPage(view);
        // The map id is passed twice: as the item's code, which comes back in the selection
        // notification and from CtlFrameListGetSelection, and as the entry's create parameter.
        CtlFrameListAddItem(entries, 0, GM_SELECT_MISSION_RANDOM, GmSelectMissionEntryProc, GM_SELECT_MISSION_RANDOM);
        for (u32 map : m_missions)
            CtlFrameListAddItem(entries, 0, map, GmSelectMissionEntryProc, map);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_SELECT_MISSION_CHILD_LIST) {
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The data is the selected item's code, that is the map id, with 0 making the
                // panel show the random name.
                FrameSendMessage(Child(GM_SELECT_MISSION_CHILD_FOE), FOE_MSG_SHOW_MISSION, n.data, 0);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data &&
                       reinterpret_cast<const NotifyParams*>(n.data)->notifyId == ENTRY_NOTIFY_ACCEPT) {
                // A double press on an entry is turned into a click on the accept button, so both
                // ways of accepting run through the same branch below.
                FrameSendMessage(Child(GM_SELECT_MISSION_CHILD_ACCEPT), CTL_BTN_MSG_CLICK, 0, 0);
            }
        } else if (n.childId == GM_SELECT_MISSION_CHILD_ACCEPT && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Accept may destroy this dialog, so no member may be used after it returns.
            Accept();
        } else if (n.childId == GM_SELECT_MISSION_CHILD_CANCEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameDestroy(m_frameId);
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins = layout.frame;
        FrameMarginsParams button{FrameMarginsParams::WIDTH_AT_LEAST, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
        float tallest = 0;
        // Both buttons are placed in the same margins, cancel first, and the taller result decides
        // how much height is set aside for them.
        for (u32 child : {GM_SELECT_MISSION_CHILD_CANCEL, GM_SELECT_MISSION_CHILD_ACCEPT}) {
            if (const FrameId b = Child(child)) {
                FramePlaceInMargins(b, PLACE_BUTTON, &margins, &button);
                tallest = std::max(tallest, button.resultHeight);
            }
        }
        // Placing the buttons may have narrowed the margins, so the sides are put back. The panel
        // and the list then get the full width and give up only the buttons' height.
        margins.x0 = layout.frame.x0;
        margins.x1 = layout.frame.x1;
        FrameMarginsShrink(tallest, EDGE_BOTTOM, &margins);
        // A dialog lower than its buttons would leave an inverted rectangle; it becomes one of
        // zero height instead.
        if (margins.y0 > margins.y1)
            margins.y0 = margins.y1;
        FrameMarginsParams none{};
        // The panel goes before the list, because the list fills whatever is left.
        if (const FrameId foe = Child(GM_SELECT_MISSION_CHILD_FOE))
            FramePlaceInMargins(foe, PLACE_FOE, &margins, &none);
        if (const FrameId list = Child(GM_SELECT_MISSION_CHILD_LIST))
            FramePlaceInMargins(list, PLACE_FILL, &margins, &none);
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    void Button(u32 child, u32 text) {
        const FrameId b = FrameCreate(m_frameId, BUTTON_STYLE, child, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(b, TextEncodeId(text));
    }
    // The selected mission (one of the list for the random entry) and the opponent option.
    void Accept() {
        u32 mission = GM_SELECT_MISSION_RANDOM;
        // The return value is what tells "nothing selected" from the random entry, since that
        // entry's code is also 0. Without a selection the dialog stays open.
        if (!CtlFrameListGetSelection(CtlViewGetPage(Child(GM_SELECT_MISSION_CHILD_LIST)), &mission)) {
            LogMsg(2, "Mission selection: accept without a selected mission; ignored");
            return;
        }
        // The parent is told a real map id, never the random code. With four missions a draw of 10
        // gives 10 % 4 = 2, the third one. The list cannot be empty here, as the accept button is
        // only created after Usable has passed.
        if (mission == GM_SELECT_MISSION_RANDOM)
            mission = m_missions[RandomU32() % m_missions.size()];
        u32 foe = NO_ANSWER;
        FrameSendMessage(Child(GM_SELECT_MISSION_CHILD_FOE), FOE_MSG_SELECTED_VALUE, (uintptr_t)&foe, 0);
        // The choice lives on the stack, so the parent has to copy what it needs while handling
        // the notification.
        const GmSelectMissionChoice choice{mission, foe};
        const FrameId self = m_frameId;
        FrameNotifyParent(self, GM_SELECT_MISSION_NOTIFY_CHOSEN, (uintptr_t)&choice, 0);
        // The parent may already have closed the dialog in its handler, taking this object along.
        // Only the local id is used from here on, and the frame is destroyed only if it still
        // stands.
        if (FrameIsValid(self) && !FrameIsDestroying(self))
            FrameDestroy(self);
    }

    // Map ids in the order given. It stays empty when the list was refused, and then there is no
    // accept button to use it.
    std::vector<u32> m_missions;
};

}  // namespace

i32 GmSelectMissionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CDialog>(hdr, wparam, lparam);
}
