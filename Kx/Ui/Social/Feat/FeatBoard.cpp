// The feat board's dialog and its category pages. The dialog keeps the feat, shows its
// description and asks for the shown category's lines; a page rebuilds its list from scratch on
// every answer for its feat and category.
#include "Kx/Ui/Social/Feat/Feat.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Runs a request and answer loop. Refresh asks the mission client for the tab on show, and the
// answer returns as a broadcast that Fill turns into one clear message and then one add message
// per record for that category's page. Dialog and page share no state and meet in those two
// messages, which FeatBoardPageProc hands to the page's methods. The loop hangs on m_feat: it
// holds FEATS until Open accepts a feat, and until then tab changes and timer ticks ask for
// nothing.
constexpr u32 CHILD_STYLE = 0x300, TAB_STYLE = 0x20000, HEADING_STYLE = 0x24300, LIST_STYLE = 0x4300;
constexpr u32 CATEGORY_TEXT[FEAT_CATEGORIES] = {31715, 31843, 58890};
constexpr u32 HEADING_TEXT[FEAT_CATEGORIES] = {32232, 32233, 58891};
constexpr u32 PLACE_TOP_FULL = FrameMargin::TOP | FrameMargin::FILL_H | FrameMargin::CONSUME_V;    // 304
constexpr u32 PLACE_TOP_CENTER = FrameMargin::TOP | FrameMargin::CENTER | FrameMargin::CONSUME_V;  // 274
constexpr u32 PLACE_FILL = FrameMargin::FILL_H | FrameMargin::FILL_V;                              // 96

// The words of a UI message's payload, or null (logged) when it has fewer than needed.
const uintptr_t* Words(uintptr_t wparam, uintptr_t lparam, u32 needed, const char* what) {
    // lparam counts the words of the payload, not its bytes. One word where two are needed gives
    // null, and the callers then skip the message.
    if (!wparam || lparam < needed) {
        LogMsg(2, "Feat board: %s came with %u of its %u words; ignored", what, (u32)lparam, needed);
        return nullptr;
    }
    return reinterpret_cast<const uintptr_t*>(wparam);
}

class CFeatBoard final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, CHILD_STYLE, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const FrameId tabs =
            FrameCreate(m_frameId, CHILD_STYLE, FEAT_BOARD_CHILD_TABS, UiCtlPageProc, 0, nullptr);
        for (u32 category = 0; category < FEAT_CATEGORIES; ++category) {
            // The category goes in twice: as the page's create parameter, which picks its heading,
            // and below as the tab's code. Fill and Refresh rely on that code being the category
            // itself, so the tabs can't be renumbered alone.
            const CtlViewPage page{0, FeatBoardPageProc, category};
            CtlPageAddPage(tabs, TextEncodeId(CATEGORY_TEXT[category]), TAB_STYLE, category, UiCtlViewProc,
                           (uintptr_t)&page);
        }
        FrameRegisterBroadcast(m_frameId, UI_MSG_FEATS_CHANGED);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == FEAT_BOARD_CHILD_TABS && n.notifyId == CTLPAGE_NOTIFY_SELECT)
            Refresh();
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId == FEAT_REFRESH_TIMER)
            Refresh();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // Vertical coordinates grow upwards, so the top edge is y1. The description has to be
        // placed first: it consumes its height from the margins, and the tabs fill whatever is
        // left.
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Child(FEAT_BOARD_CHILD_DESCRIPTION), PLACE_TOP_FULL, &margins, nullptr);
        FrameMarginsShrink(FrameGetFontHeight(m_frameId), FrameMargin::TOP, &margins);
        FramePlaceInMargins(Child(FEAT_BOARD_CHILD_TABS), PLACE_FILL, &margins, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 text = FrameMeasure(Child(FEAT_BOARD_CHILD_DESCRIPTION), {measure.maxWidth, 0});
        const FrameVec2 tabs = FrameMeasure(Child(FEAT_BOARD_CHILD_TABS), {measure.maxWidth, 0});
        measure.answer[0] = text.x > tabs.x ? text.x : tabs.x;
        // Mirrors OnLayout: description, a gap of one font height, tabs. With heights of 40, 14
        // and 300 the dialog answers 354.
        measure.answer[1] = text.y + FrameGetFontHeight(m_frameId) + tabs.y;
    }

    // UI_MSG_FEAT_BOARD {agent, feat}.
    void Open(u32 agent, u32 feat) {
        // The feat indexes the feat table below, and FEATS itself stands for no feat, so neither
        // may get past this point.
        if (feat >= FEATS) {
            LogMsg(2, "Feat board: feat %u is past the %u of the feat table; ignored", feat, FEATS);
            return;
        }
        // Has to be set before Refresh, which asks for m_feat, and before the answer arrives,
        // since Fill drops lines of other feats.
        m_feat = feat;
        // The title changes only for a valid agent with a name; otherwise it stays as it was, and
        // the feat still opens.
        if (AgentValidate(agent))
            if (const char16_t* name = GmProcs().charAgentGetName(agent))
                FrameSetTitle(m_frameId, name);
        const u32 description = ConstFeatGet(feat)->text;
        CtlTextMlSetText(Child(FEAT_BOARD_CHILD_DESCRIPTION),
                         TextEncodeId(description == CONST_TEXT_NONE ? CONST_TEXT_NONE : description));
        Refresh();
    }
    // UI_MSG_FEATS_CHANGED {feat, category}: the category's lines anew.
    void Fill(u32 feat, u32 category) {
        if (feat >= FEATS || category >= FEAT_CATEGORIES) {
            LogMsg(2, "Feat board: lines of feat %u, category %u, are past the tables; ignored", feat,
                   category);
            return;
        }
        // An answer for a feat shown earlier may still arrive after Open has switched to another.
        // The category isn't compared with the shown tab, so an answer for a hidden tab fills its
        // page too.
        if (feat != m_feat)
            return;
        // Two steps lead to the page: the tab's frame is a view, and the view's content is the
        // FeatBoardPageProc frame that understands the messages below.
        const FrameId view = CtlPageGetPageFrame(Child(FEAT_BOARD_CHILD_TABS), category);
        const FrameId page = view ? CtlViewGetPage(view) : 0;
        ASSERTMSG(page, "cycleListFrame");
        // The clear must come first, because Add refuses a rank the list already holds; without it
        // a refresh would keep the old lines and log each repeated rank.
        FrameSendMessage(page, FEAT_PAGE_MSG_CLEAR, 0, 0);
        // There is no count to read: the first null ends the list. With records at 0, 1 and 2, the
        // call for 3 stops the loop.
        for (u32 i = 0;; ++i) {
            const MissionFeatEntry* record = GmProcs().missionFeatGet(feat, category, i);
            if (!record)
                break;
            FrameSendMessage(page, FEAT_PAGE_MSG_ADD, (uintptr_t)record, 0);
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Asks for the shown category (at once from the mission client's cache when it is fresh) and
    // asks again in 30 seconds.
    void Refresh() {
        // Killing the timer first restarts the wait on every refresh: a tab change 20 seconds
        // after the last request puts the next timed one at 50 seconds, not 30.
        FrameKillTimer(m_frameId, FEAT_REFRESH_TIMER);
        if (m_feat >= FEATS)
            return;
        u32 shown = 0;
        FrameSendMessage(Child(FEAT_BOARD_CHILD_TABS), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&shown);
        // An answer outside the categories skips this request, but the timer below is still set,
        // so the board tries again.
        if (shown < FEAT_CATEGORIES)
            GmProcs().missionFeatRequest(m_feat, shown);
        FrameSetTimer(m_frameId, FEAT_REFRESH_TIMER, FEAT_REFRESH_SECONDS);
    }

    // One past the last valid feat, meaning none has been opened yet.
    u32 m_feat = FEATS;
};

class CFeatBoardPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The category indexes HEADING_TEXT, so a value past the end falls back to 0.
        const u32 category = createParam < FEAT_CATEGORIES ? (u32)createParam : 0;
        // The heading's procedure may be absent; the page then has no heading child, which is why
        // OnLayout and OnMeasure look for it before using it.
        if (const FrameProc heading = GmProcs().headingProc)
            FrameCreate(m_frameId, HEADING_STYLE, FEAT_PAGE_CHILD_HEADING, heading,
                        (uintptr_t)TextEncodeId(HEADING_TEXT[category]), nullptr);
        FrameCreate(m_frameId, LIST_STYLE, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        if (const FrameId heading = FrameGetChild(m_frameId, FEAT_PAGE_CHILD_HEADING))
            FramePlaceInMargins(heading, PLACE_TOP_FULL, &margins, nullptr);
        FramePlaceInMargins(List(), PLACE_TOP_CENTER, &margins, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameVec2 heading{0, 0};
        if (const FrameId h = FrameGetChild(m_frameId, FEAT_PAGE_CHILD_HEADING))
            heading = FrameMeasure(h, {measure.maxWidth, 0});
        const FrameVec2 list = FrameMeasure(List(), {measure.maxWidth, 0});
        measure.answer[0] = heading.x > list.x ? heading.x : list.x;
        measure.answer[1] = heading.y + list.y;
    }
    void Add(const MissionFeatEntry* record) {
        if (!record)
            return;
        // The rank doubles as the item's code in the list, which is what makes a repeated rank
        // detectable here.
        if (CtlFrameListGetItemFrameId(List(), record->index)) {
            LogMsg(2, "Feat board: rank %u came twice; the first line kept", record->index);
            return;
        }
        CtlFrameListAddItem(List(), 0, record->index, FeatEntryProc, (uintptr_t)record);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void Clear() { FrameSendMessage(List(), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0); }

private:
    FrameId List() const { return FrameGetChild(m_frameId, FEAT_PAGE_CHILD_LIST); }
};

}  // namespace

// The board's own two messages are answered here and go no further; everything else reaches the On
// methods through UiCtlInstanceProc.
i32 FeatBoardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_FEAT_BOARD:
            if (const uintptr_t* w = Words(wparam, lparam, 2, "the board's opening"))
                UiCtlInstanceGet<CFeatBoard>(hdr)->Open((u32)w[0], (u32)w[1]);
            return 0;
        case UI_MSG_FEATS_CHANGED:
            if (const uintptr_t* w = Words(wparam, lparam, 2, "a feat list"))
                UiCtlInstanceGet<CFeatBoard>(hdr)->Fill((u32)w[0], (u32)w[1]);
            return 0;
        default:
            return UiCtlInstanceProc<CFeatBoard>(hdr, wparam, lparam);
    }
}

i32 FeatBoardPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FEAT_PAGE_MSG_ADD:
            UiCtlInstanceGet<CFeatBoardPage>(hdr)->Add(reinterpret_cast<const MissionFeatEntry*>(wparam));
            return 0;
        case FEAT_PAGE_MSG_CLEAR:
            UiCtlInstanceGet<CFeatBoardPage>(hdr)->Clear();
            return 0;
        default:
            return UiCtlInstanceProc<CFeatBoardPage>(hdr, wparam, lparam);
    }
}
