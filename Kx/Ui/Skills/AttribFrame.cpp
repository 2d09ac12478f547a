// The attributes window, the player's character sheet: the controlled character's doll, name
// and professions, the strip with the level, the experience bar and the skill points, and the
// pages of factions, titles and the account. The page chosen last is kept for the next opening.
// Everything follows the character client's UI messages; only the titles page sends a request.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 DOLL_STYLE = 0x2100, PAGES_STYLE = 0x100, NAME_STYLE = 0x80100, STRIP_STYLE = 0x100;
constexpr u32 NAME_TEXT_STYLE = 8, PROFESSIONS_TEXT_STYLE = 7;
constexpr TextId TEXT_PROFESSIONS = 767, TEXT_FACTIONS = 27539, TEXT_TITLES = 27540, TEXT_ACCOUNT = 61659, TEXT_EXPERIENCE = 776,
                 TEXT_LEVEL = 768, TEXT_SKILL_POINTS = 772, TEXT_NONE = 3, TEXT_EMPTY = 1;
constexpr u32 ACCOUNT_PAGE_STYLE = 0x20000;
constexpr float DOLL_SIDE = 52, TEXT_INDENT = 10, TEXT_DROP = 8, LINE_GAP = 6, STRIP_GAP = 2, PAGES_GAP = 4;
constexpr GmAgentDollCamera DOLL_CAMERA{0, 1};
constexpr GmAgentDollView DOLL_VIEW{0, 0, 14};
// Placements (FrameMargin bits).
constexpr u32 PLACE_LEFT_TOP_FIXED = 0x94, PLACE_TOP_LEFT = 0x114, PLACE_TOP_ACROSS = 0x130,
              PLACE_FILL = 0x60, PLACE_BOTTOM_ACROSS = 0x121, PLACE_BOTTOM_LEFT = 0x85,
              PLACE_BOTTOM_RIGHT = 0x89;
// The strip's experience bar: the stat bar's skin 4, mouse flags for its tooltip.
constexpr u32 BAR_STYLE = 0x300, BAR_SKIN = 4, BAR_MOUSE_FLAGS = 0x11, BAR_TIP_PLACE = 8, BAR_TIP_ANCHOR = 1;
constexpr u32 STAT_STYLE = 0x300, STAT_LINE_STYLE = 0x280;

// The page shown last, for the next opening.
u32 s_lastPage = ATTRIB_PAGE_ACCOUNT;

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}

// Creates the children, hands the pages their procedures and places everything in three bands:
// doll and texts on top, then the strip, then the pages. After creation it updates only the
// professions line itself, as the strip and the pages follow their own messages.
class CAttribFrame final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, STRIP_STYLE, ATTRIB_FRAME_CHILD_STRIP, AttribStatsProc, 0, nullptr);
        // The doll is optional. Without a procedure for it no child is made, and OnLayout then
        // gives the texts the whole width.
        if (const FrameProc doll = GmProcs().dollProc) {
            const FrameId d = FrameCreate(m_frameId, DOLL_STYLE, ATTRIB_FRAME_CHILD_DOLL, doll, 0, nullptr);
            FrameSendMessage(d, GM_AGENT_DOLL_MSG_SET_AGENT, GmProcs().charGetControlledAgent(), 0);
            FrameSendMessage(d, GM_AGENT_DOLL_MSG_CAMERA, (uintptr_t)&DOLL_CAMERA, 0);
            FrameSendMessage(d, GM_AGENT_DOLL_MSG_SET_VIEW, (uintptr_t)&DOLL_VIEW, 0);
        }
        const FrameId pages =
            FrameCreate(m_frameId, PAGES_STYLE, ATTRIB_FRAME_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        const FrameId professions =
            FrameCreate(m_frameId, NAME_STYLE, ATTRIB_FRAME_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(professions, PROFESSIONS_TEXT_STYLE);
        const FrameId name =
            FrameCreate(m_frameId, NAME_STYLE, ATTRIB_FRAME_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        // With no name for the player the line simply stays without text.
        if (const char16_t* player = GmProcs().charPlayerGetName(GmProcs().missionGetPlayerId()))
            CtlTextSetText(name, player);

        // The page's number is its code in the page control, and it is what s_lastPage stores and
        // what the control reports as shown.
        const CtlPageNewPage factions{TextEncodeId(TEXT_FACTIONS), 0, ATTRIB_PAGE_FACTIONS,
                                      AttribFactionsProc, 0};
        FrameSendMessage(pages, CTLPAGE_MSG_ADD_PAGE, (uintptr_t)&factions, 0);
        const CtlPageNewPage titles{TextEncodeId(TEXT_TITLES), 0, ATTRIB_PAGE_TITLES, AttribTitlesProc, 0};
        FrameSendMessage(pages, CTLPAGE_MSG_ADD_PAGE, (uintptr_t)&titles, 0);
        // This page is wrapped in a view: the page control creates the view's procedure, and the
        // view receives the actual page through this record as its parameter.
        const CtlViewPage account{0, AttribAccountPageProc, 0};
        const CtlPageNewPage accountPage{TextEncodeId(TEXT_ACCOUNT), ACCOUNT_PAGE_STYLE, ATTRIB_PAGE_ACCOUNT,
                                         UiCtlViewProc, (uintptr_t)&account};
        FrameSendMessage(pages, CTLPAGE_MSG_ADD_PAGE, (uintptr_t)&accountPage, 0);
        // Has to follow the three additions, because any one of them may be the remembered page.
        FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, s_lastPage, 0);
        AttribFrameRefreshProfessions();
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_PROFESSIONS_CHANGED);
    }
    // The page shown is asked for when the page control reports its destruction, so switching
    // pages in between needs no tracking.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != ATTRIB_FRAME_CHILD_PAGES || n.notifyId != FRAME_NOTIFY_DESTROYED)
            return;
        u32 shown = ~0u;
        FrameSendMessage(n.childFrameId, CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&shown);
        // The value ~0u survives when the control gives no answer; the earlier choice is then
        // kept.
        if (shown != ~0u)
            s_lastPage = shown;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect whole{0, 0, layout.clientWidth, layout.clientHeight};
        FrameRect m = whole;
        // Stays 0 without a doll, so that the texts alone decide where the strip starts.
        float dollHeight = 0;
        if (const FrameId doll = Child(m_frameId, ATTRIB_FRAME_CHILD_DOLL)) {
            FrameMarginsParams p = AttribSized(
                FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, DOLL_SIDE, DOLL_SIDE);
            FramePlaceInMargins(doll, PLACE_LEFT_TOP_FIXED, &m, &p);
            dollHeight = DOLL_SIDE;
        }
        // Measured from what the doll left over: the texts begin 10 to its right and 8 below the
        // window's top.
        FrameMarginsShrink(TEXT_INDENT, FrameMargin::LEFT, &m);
        FrameMarginsShrink(TEXT_DROP, FrameMargin::TOP, &m);
        const float textsTop = m.y1;
        FrameMarginsParams name{};
        FramePlaceInMargins(Child(m_frameId, ATTRIB_FRAME_CHILD_NAME), PLACE_TOP_LEFT, &m, &name);
        FrameMarginsShrink(LINE_GAP, FrameMargin::TOP, &m);
        FrameMarginsParams professions{};
        FramePlaceInMargins(Child(m_frameId, ATTRIB_FRAME_CHILD_PROFESSIONS), PLACE_TOP_LEFT, &m,
                            &professions);
        // The top edge y1 sinks as lines are placed. The drop was taken before textsTop was noted,
        // so it is added back here. A name of 20, the gap of 6 and professions of 14 make 8 + 40 =
        // 48.
        const float textsHeight = TEXT_DROP + (textsTop - m.y1);
        // Starts again from the full rectangle, since the strip and the pages run the whole width,
        // also under the doll.
        m = whole;
        // The taller of the two columns sets the strip's top. Against the doll's 52, texts of 48
        // put it at 52 + 2 = 54 below the top; texts of 60 would put it at 62.
        FrameMarginsShrink(std::max(dollHeight, textsHeight) + STRIP_GAP, FrameMargin::TOP, &m);
        FrameMarginsParams strip{};
        FramePlaceInMargins(Child(m_frameId, ATTRIB_FRAME_CHILD_STRIP), PLACE_TOP_ACROSS, &m, &strip);
        FrameMarginsShrink(PAGES_GAP, FrameMargin::TOP, &m);
        FrameMarginsParams pages{};
        // Comes last, because it takes whatever the earlier placements have left.
        FramePlaceInMargins(Child(m_frameId, ATTRIB_FRAME_CHILD_PAGES), PLACE_FILL, &m, &pages);
    }

    // The professions line: both professions, the primary alone, or nothing.
    void AttribFrameRefreshProfessions() {
        u32 primary = 0, secondary = 0;
        // Both values start at 0, which stands for no profession, in case the call leaves them
        // alone.
        GmProcs().avGetAgentProfessions(GmProcs().charGetControlledAgent(), &primary, &secondary);
        const FrameId line = Child(m_frameId, ATTRIB_FRAME_CHILD_PROFESSIONS);
        // A number outside the known professions is treated as none, so AttribProfessionName is
        // never asked for it.
        primary = primary < ATTRIB_PROFESSIONS ? primary : 0;
        secondary = secondary < ATTRIB_PROFESSIONS ? secondary : 0;
        if (primary && secondary) {
            const std::u16string first = AttribProfessionName(primary),
                                 second = AttribProfessionName(secondary);
            CtlTextSetText(line, TextEncode(TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT1, first.c_str(),
                                            TEXT_PARAM_SEGMENT1 + 1, second.c_str(), 0u));
        } else if (primary) {
            CtlTextSetText(line, AttribProfessionName(primary));
        } else {
            // Also reached with a secondary profession but no primary: the secondary is never
            // shown by itself.
            CtlTextSetText(line, TextEncodeId(TEXT_EMPTY));
        }
    }
};

// The strip between the texts and the pages. It feeds the experience bar itself, while the level
// and the skill points are separate GmCharStatProc children that refresh on their own.
class CAttribStats final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameProc barProc =
            GmProcs().progressStatProc ? GmProcs().progressStatProc : UiCtlProgressStatProc;
        const FrameId bar = FrameCreate(m_frameId, BAR_STYLE, ATTRIB_STRIP_CHILD_BAR, barProc, 0, nullptr);
        // Unlike the bars on the factions page, this one carries its own tooltip and so needs
        // mouse flags.
        FrameSetMouseFlags(bar, BAR_MOUSE_FLAGS, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, BAR_SKIN, 0);
        AttribSetTip(bar, ATTRIB_TIP_EXPERIENCE, 0, BAR_TIP_PLACE, BAR_TIP_ANCHOR);
        // The create parameter is the number of the stat to show; it is all that distinguishes the
        // two children.
        FrameCreate(m_frameId, STAT_STYLE, ATTRIB_STRIP_CHILD_LEVEL, GmCharStatProc, ATTRIB_STAT_LEVEL,
                    nullptr);
        FrameCreate(m_frameId, STAT_STYLE, ATTRIB_STRIP_CHILD_SKILL_POINTS, GmCharStatProc,
                    ATTRIB_STAT_SKILL_POINTS, nullptr);
        // Sends to the bar child, so it must come after the bar's creation.
        AttribStatsRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_CHANGED);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams p{};
        // The bar is placed first and takes the bottom edge over the full width; the two numbers
        // then sit on what remains above it, one at each side.
        FramePlaceInMargins(Child(m_frameId, ATTRIB_STRIP_CHILD_BAR), PLACE_BOTTOM_ACROSS, &m, &p);
        FrameMarginsParams level{}, points{};
        FramePlaceInMargins(Child(m_frameId, ATTRIB_STRIP_CHILD_LEVEL), PLACE_BOTTOM_LEFT, &m, &level);
        FramePlaceInMargins(Child(m_frameId, ATTRIB_STRIP_CHILD_SKILL_POINTS), PLACE_BOTTOM_RIGHT, &m,
                            &points);
    }
    // Mirrors OnLayout and has to change with it: the two numbers share a line, so only the taller
    // counts. A bar of 16 with numbers of 20 and 18 gives 36.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 bar = FrameMeasure(Child(m_frameId, ATTRIB_STRIP_CHILD_BAR), {measure.maxWidth, 0});
        const FrameVec2 level =
            FrameMeasure(Child(m_frameId, ATTRIB_STRIP_CHILD_LEVEL), {measure.maxWidth, 0});
        const FrameVec2 points =
            FrameMeasure(Child(m_frameId, ATTRIB_STRIP_CHILD_SKILL_POINTS), {measure.maxWidth, 0});
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = bar.y + std::max(level.y, points.y);
    }

    // The bar: the experience gained in the level against the level's span; full (1 of 1) at
    // the highest level. Experience outside its level's range (a server's) leaves the bar.
    void AttribStatsRefresh() {
        const u32 experience = GmProcs().charGetStat(ATTRIB_STAT_EXPERIENCE);
        u32 start = 0, next = 0;
        GmProcs().charGetLevelRange(experience, &start, &next);
        // At the highest level next is a marker and not an amount of experience, so it must not
        // enter the comparison or the subtraction below.
        const bool top = next == GM_CHAR_LEVEL_TOP;
        // The values are unsigned, so the subtractions below would wrap around to huge numbers
        // without this test. Experience equal to next is let through and fills the bar. On return
        // the caption keeps its old text too.
        if (experience < start || (!top && experience > next))
            return;
        const FrameId bar = Child(m_frameId, ATTRIB_STRIP_CHILD_BAR);
        // With a level running from 2000 to 4600 and 3000 experience, the maximum is 2600 and the
        // current value 1000.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, top ? 1 : next - start, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, top ? 1 : experience - start, 0);
        // The caption gives the total experience, 3000 in that example, and not the part gained
        // within the level.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION,
                         (uintptr_t)TextEncode(TEXT_EXPERIENCE, TEXT_PARAM_NUM1, experience, 0u), 0);
    }
};

// Shows one stat as a label and a number in a single child line. The label is fixed at creation;
// only the number changes afterwards.
class CGmCharStat final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_stat = (u32)createParam;
        // Accepts any valid stat, although only two of them have a label below.
        ASSERTMSG(m_stat < ATTRIB_STATS, "m_charStat < CHAR_STATS");
        const FrameId line =
            FrameCreate(m_frameId, STAT_LINE_STYLE, GM_CHAR_STAT_CHILD_LINE, UiCtlStatProc, 0, nullptr);
        // A stat without a label is logged and gets the placeholder text, but its number is shown
        // and followed like the others.
        TextId label = TEXT_NONE;
        if (m_stat == ATTRIB_STAT_LEVEL)
            label = TEXT_LEVEL;
        else if (m_stat == ATTRIB_STAT_SKILL_POINTS)
            label = TEXT_SKILL_POINTS;
        else
            LogMsgW(2, u"GmCharStat has no name for stat %u.", m_stat);
        FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)TextEncodeId(label), 0);
        AttribSetTip(line, ATTRIB_TIP_CHAR_STAT, m_stat, BAR_TIP_PLACE, BAR_TIP_ANCHOR);
        // Sets the first number; later ones come through the broadcast registered next.
        Refresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_CHANGED);
    }
    // The frame adds nothing around its line, so the line's size is the answer, and OnLayout gives
    // the line the whole area.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size =
            FrameMeasure(Child(m_frameId, GM_CHAR_STAT_CHILD_LINE), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(Child(m_frameId, GM_CHAR_STAT_CHILD_LINE), {0, 0},
                     {layout.clientWidth, layout.clientHeight});
    }
    // The number itself goes in wparam, not an address, so nothing has to outlive the call.
    void Refresh() {
        FrameSendMessage(Child(m_frameId, GM_CHAR_STAT_CHILD_LINE), UI_CTL_STAT_MSG_SET_NUMBER,
                         (uintptr_t)GmProcs().charGetStat(m_stat), 0);
    }
    // Lets the message procedure tell whether a changed stat is this frame's own.
    u32 Stat() const { return m_stat; }

private:
    u32 m_stat = 0;
};

}  // namespace

i32 AttribFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CHAR_PROFESSIONS_CHANGED) {
        const uintptr_t* words = AttribWords(wparam, lparam, 1);
        // The first word is the agent whose professions changed. Other agents' changes are
        // ignored, as is a message for which AttribWords gives null.
        if (words && words[0] == GmProcs().charGetControlledAgent())
            UiCtlInstanceGet<CAttribFrame>(hdr)->AttribFrameRefreshProfessions();
        return 0;
    }
    return UiCtlInstanceProc<CAttribFrame>(hdr, wparam, lparam);
}

i32 AttribStatsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_STAT_CHANGED) {
        // Only experience moves the bar. Changes of the level or the skill points are picked up by
        // the two children, which are registered for the same broadcast.
        if (wparam == ATTRIB_STAT_EXPERIENCE)
            UiCtlInstanceGet<CAttribStats>(hdr)->AttribStatsRefresh();
        return 0;
    }
    return UiCtlInstanceProc<CAttribStats>(hdr, wparam, lparam);
}

i32 GmCharStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_STAT_CHANGED) {
        CGmCharStat* stat = UiCtlInstanceGet<CGmCharStat>(hdr);
        // Each stat frame hears of every changed stat and compares the number in wparam with its
        // own.
        if (wparam == stat->Stat())
            stat->Refresh();
        return 0;
    }
    return UiCtlInstanceProc<CGmCharStat>(hdr, wparam, lparam);
}

// Restores the initial choice and leaves a window that is open alone. When such a window is
// destroyed, OnNotify stores its page over this value, so the reset lasts only if it comes after
// that.
void AttribFrameResetLastPage() {
    s_lastPage = ATTRIB_PAGE_ACCOUNT;
}
