// The deck builder window: its roster of the party's dolls, the secondary-profession selector,
// the attributes panel and the skills panel, switched together to the agent the roster picks.
#include <algorithm>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Keeps one agent at the centre of the window and passes it to the panels that depend on it. A
// selection in the roster leads to GmDeckBuilderSetAgent, which stores the agent, sends it to the
// children, refills the profession selector, sets the title and broadcasts the agent. A choice in
// the selector only sends a request; the selector is filled again when a professions broadcast
// names the agent. The attributes panel keeps its own copy of the agent, while its open state
// lives in a preference whose broadcast opens or closes the list.
constexpr u32 CHILD_STYLE = 0x100, BAR_STYLE = 0x300, LIST_STYLE = 0x1300, HEADER_STYLE = 0x300;
constexpr u32 LABEL_COLOR = 0xffffeab8, LABEL_TEXT_FLAGS = 16, LABEL_TEXT_STYLE = 8;
constexpr u32 MOUSE_FLAG_DROP = 8;
constexpr TextId TEXT_LABEL = 44161, TEXT_PAIR = 44162, TEXT_NONE = 3, TEXT_HERO_OWN = 10, TEXT_HERO_NEW = 11,
                 TEXT_POINTS = 57737;
// Bits 0 to 10 set, so the test of a single profession's bit passes for each number up to 10.
constexpr u32 ALL_PROFESSIONS = 2047;
// MIN_WIDTH keeps the selector's width above zero when the row leaves it no room.
constexpr float ROSTER_GAP = 3, STORAGE_X = 1, LABEL_GAP = 10, LIST_GAP = 5, ATTRIBS_GAP = 6,
                MIN_WIDTH = 0.000001f;
// The most of the height below the selector row that the attributes panel takes.
constexpr float ATTRIBS_SHARE = 0.5f;
constexpr u32 PLACE_TOP_ACROSS = 0x130, PLACE_FILL = 0x60, PLACE_TOP_LEFT = 0x114;

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}
// A child that does not exist counts as not shown, so the layout code can ask about any child
// without testing for it first.
bool Shown(FrameId f) {
    return f && FrameIsShown(f);
}

// The attributes panel: a header with the agent's points and, below it, an attribute list that can
// be folded away.
class CGmDeckBuilderAttribPanel final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const bool open = PrefGetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN) != 0;
        // The list is created even when the panel starts closed and is merely hidden, so it still
        // receives each new agent and is up to date when it opens.
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST,
                                         AttribListProc, 0, nullptr);
        FrameShow(list, open);
        const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER,
                                           UiCtlGroupHeaderProc, 0, nullptr);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open ? 1 : 0, 0);
        GmDeckBuilderAttribPanelRefresh();
        for (u32 msg : {UI_MSG_ATTRIB_POINTS, UI_MSG_ATTRIB_POINTS_TOTAL, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnNotify(const NotifyParams& n) override {
        // The toggle only stores the preference. The list is shown or hidden in OnPrefOpen when
        // the change is broadcast, so a change made elsewhere has the same effect.
        if (n.childId == GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER &&
            n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED)
            PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, n.data ? 1 : 0);
    }
    // Stores the agent before the refresh, which reads m_agent for the header's points. Setting
    // the same agent again does nothing.
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        GmDeckBuilderAttribPanelRefresh();
        FrameSendMessage(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST), ATTRIB_LIST_MSG_SET_AGENT,
                         agent, 0);
    }
    // Writes the available and total points into the header, or the encoded TEXT_NONE when there
    // is no agent. The available points are signed and a negative count shows as 0, so -3 of 200
    // reads as 0 and 200.
    void GmDeckBuilderAttribPanelRefresh() {
        const char16_t* text = TextEncodeId(TEXT_NONE);
        if (m_agent)
            text = TextEncode(TEXT_POINTS, TEXT_PARAM_NUM1,
                              (u32)std::max(0, GmProcs().charAttribPointsAvail(m_agent)), TEXT_PARAM_NUM1 + 1,
                              GmProcs().charAttribPointsTotal(m_agent), 0u);
        FrameSendMessage(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER),
                         UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)text, 0);
    }
    void OnPrefOpen(bool open) {
        FrameShow(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST), open);
        FrameSendMessage(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER),
                         UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open ? 1 : 0, 0);
        // Showing or hiding the list changes both the arrangement inside the panel and the height
        // it asks for, so layout and size are both invalidated.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    // Agent 0 never matches, so a message that names no agent is ignored even while the panel has
    // none.
    bool Follows(u32 agent) const { return agent && agent == m_agent; }

    void OnLayout(const FrameMsgLayout& layout) override {
        // The header takes its strip from the top of the area, and the list is placed in what is
        // left of it.
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams header{};
        FramePlaceInMargins(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER), PLACE_TOP_ACROSS, &m,
                            &header);
        const FrameId list = Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST);
        if (Shown(list)) {
            FrameMarginsParams p{};
            FramePlaceInMargins(list, PLACE_TOP_LEFT, &m, &p);
        }
    }
    // Counts the same children as OnLayout, so the two must change together. Heights add up and
    // the wider child sets the width: a header of 180 by 20 over a list of 200 by 150 asks for 200
    // by 170.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 header =
            FrameMeasure(Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER), {measure.maxWidth, 0});
        float height = header.y, width = header.x;
        const FrameId list = Child(m_frameId, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST);
        if (Shown(list)) {
            const FrameVec2 size = FrameMeasure(list, {measure.maxWidth, 0});
            height += size.y;
            width = std::max(width, size.x);
        }
        measure.answer[0] = width;
        measure.answer[1] = height;
    }

private:
    u32 m_agent = 0;
};

// The window itself. m_agent is the agent that the whole window shows, with 0 for none, and it
// changes only in GmDeckBuilderSetAgent and on destruction.
class CGmDeckBuilder final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        const bool kind5 = GmProcs().missionIsMapKind5();
        // A null procedure yields no child, which can happen to the roster as its procedure comes
        // from GmProcs. On maps of kind 5 the children other than the skills panel are created but
        // hidden, so the code that looks them up still works and the layout gives them no room.
        const auto make = [&](u32 code, u32 style, FrameProc proc, uintptr_t param) -> FrameId {
            if (!proc)
                return 0;
            const FrameId f = FrameCreate(m_frameId, style, code, proc, param, nullptr);
            if (kind5 && code != GM_DECK_BUILDER_CHILD_SKILLS)
                FrameShow(f, false);
            return f;
        };
        const FrameId attribs =
            make(GM_DECK_BUILDER_CHILD_ATTRIBS, CHILD_STYLE, GmDeckBuilderAttribPanelProc, 0);
        FrameAddClass(attribs, UiCtlPanelProc, 0);
        make(GM_DECK_BUILDER_CHILD_PROFESSION, CHILD_STYLE, UiCtlDropListProc, 0);
        make(GM_DECK_BUILDER_CHILD_BAR, BAR_STYLE, UiCtlDividerProc, 0);
        const FrameId label = make(GM_DECK_BUILDER_CHILD_LABEL, CHILD_STYLE, CtlTextProc, 0);
        CtlTextSetText(label, TextEncodeId(TEXT_LABEL));
        CtlTextSetColor(label, LABEL_COLOR);
        FrameSendMessage(label, CTLTEXT_MSG_SET_FLAGS, LABEL_TEXT_FLAGS, 0);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        const FrameId roster = make(GM_DECK_BUILDER_CHILD_ROSTER, CHILD_STYLE, GmProcs().posseRosterProc, 0);
        make(GM_DECK_BUILDER_CHILD_SKILLS, CHILD_STYLE, GmDeckBuilderSkillsPanelProc, 0);
        const FrameId storage = make(GM_DECK_BUILDER_CHILD_STORAGE, CHILD_STYLE, TemplatesStorageMenuProc, 0);
        FrameSendMessage(storage, TEMPLATES_STORAGE_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, 0);

        // The creation parameter is an optional pointer to an agent id, read during this call. A
        // null pointer or an id of 0 falls back to the controlled agent.
        const u32 first = createParam ? *reinterpret_cast<const u32*>(createParam) : 0;
        u32 agent = first ? first : GmProcs().charGetControlledAgent();
        if (roster) {
            // The requested agent is selected first and the selection is then read back, so that
            // the window follows what the roster reports and not what was asked for.
            if (first)
                FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_SELECT, first, 0);
            FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_GET_SELECTION, (uintptr_t)&agent, 0);
        }
        // Must follow the creation of the children, since the agent is sent to them by their
        // codes.
        GmDeckBuilderSetAgent(agent);
        // The points notice is cleared only when the points can be seen, that is, with the panel
        // shown and its list open.
        if (Shown(attribs) && PrefGetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN))
            PrefSetFlag(GM_DECK_BUILDER_PREF_POINTS_NOTICE, 0);
        for (u32 msg : {UI_MSG_PROFESSION_BITS, UI_MSG_PROFESSIONS, UI_MSG_DECK_BUILDER_QUERY_DARKEN})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        // Cleared before the broadcast, so the window no longer holds an agent while others handle
        // the 0.
        m_agent = 0;
        FrameBroadcast(UI_MSG_DECK_BUILDER_DARKEN, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        // The notification carries the index of the chosen entry, which has to be turned into the
        // entry's value, the profession number. Nothing is changed locally.
        if (n.childId == GM_DECK_BUILDER_CHILD_PROFESSION && n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
            if (m_agent)
                GmProcs().charSetProfessionSecondary(m_agent,
                                                     CtlDropListGetItemValue(n.childFrameId, (u32)n.data));
        } else if (n.childId == GM_DECK_BUILDER_CHILD_ROSTER &&
                   n.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTION) {
            GmDeckBuilderSetAgent((u32)n.data);
        }
    }
    // The answer is written only when there is one, so for other drags the value behind the
    // pointer stays as it was.
    void OnDragOver(const FrameDragMsg& drag) {
        if (const u32 answer = GmDeckBuilderDropAnswer(drag.dragType, drag.data); answer && drag.accepted)
            *reinterpret_cast<u32*>(drag.accepted) = answer;
    }
    // The broadcast may concern any agent, so changes to agents other than the shown one are
    // passed over.
    void OnProfessionsChanged(u32 agent) {
        if (agent && agent == m_agent)
            GmDeckBuilderFillProfessions();
    }
    u32 Agent() const { return m_agent; }

    // Switches the window to another agent. The new agent is stored first because
    // GmDeckBuilderFillProfessions reads m_agent; the early return keeps a repeated selection from
    // refilling the selector and broadcasting again.
    void GmDeckBuilderSetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        for (u32 code :
             {GM_DECK_BUILDER_CHILD_ATTRIBS, GM_DECK_BUILDER_CHILD_SKILLS, GM_DECK_BUILDER_CHILD_STORAGE}) {
            if (const FrameId f = Child(m_frameId, code))
                FrameSendMessage(f, GM_DECK_BUILDER_MSG_SET_AGENT, agent, 0);
        }
        GmDeckBuilderFillProfessions();
        const char16_t* title = TextEncodeId(GmProcs().missionIsMapKind5() ? GM_DECK_BUILDER_TEXT_TITLE_KIND5
                                                                           : GM_DECK_BUILDER_TEXT_TITLE);
        // The title is copied before further texts are fetched and encoded, so the pattern below
        // does not depend on the first result outliving those calls. The agent's name is copied
        // for the same reason.
        const std::u16string base = title;
        // The name is added only while the roster is shown, so on maps of kind 5, where the roster
        // is hidden, the title stays plain.
        if (agent && Shown(Child(m_frameId, GM_DECK_BUILDER_CHILD_ROSTER))) {
            const char16_t* name = GmProcs().charAgentGetName(agent);
            const std::u16string coded = name ? name : TextEncodeId(TEXT_NONE);
            title = TextEncode(GM_DECK_BUILDER_TEXT_AGENT, TEXT_PARAM_SEGMENT1, base.c_str(),
                               TEXT_PARAM_SEGMENT1 + 1, coded.c_str(), 0u);
        }
        FrameSetTitle(m_frameId, title);
        FrameBroadcast(UI_MSG_DECK_BUILDER_DARKEN, agent, 0);
    }

    // Rebuilds the selector from GmDeckBuilderProfessionsOf. Entries are added in the order of
    // p.values, so p.selected serves directly as the list's index; skipping or reordering an entry
    // here would select the wrong one. Without an agent the list ends up empty and disabled.
    void GmDeckBuilderFillProfessions() {
        const FrameId list = Child(m_frameId, GM_DECK_BUILDER_CHILD_PROFESSION);
        if (!list)
            return;
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const GmDeckBuilderProfessions p = GmDeckBuilderProfessionsOf(m_agent);
        if (m_agent) {
            const u32 primary = GmProcs().charProfessionPrimary(m_agent);
            const std::u16string primaryName = AttribProfessionName(primary);
            u32 heroWord = 0;
            const bool hero = GmProcs().charHeroGetRecordWord7(m_agent, &heroWord);
            for (u32 i = 0; i < p.count; ++i) {
                const u32 value = p.values[i];
                std::u16string text;
                // A value of 0 stands for no secondary profession and shows the primary's name
                // alone. Other values show the pair of names.
                if (value) {
                    const std::u16string name = AttribProfessionName(value);
                    text = TextEncode(TEXT_PAIR, TEXT_PARAM_SEGMENT1, primaryName.c_str(),
                                      TEXT_PARAM_SEGMENT1 + 1, name.c_str(), 0u);
                } else {
                    text = primary ? primaryName : std::u16string(TextEncodeId(TEXT_NONE));
                }
                // Entries of a hero get one of two suffixes, chosen by whether the word from its
                // record is nonzero. The choice is the same for all of its entries.
                if (hero)
                    text = TextAppendId(text.c_str(), heroWord ? TEXT_HERO_OWN : TEXT_HERO_NEW);
                CtlDropListAddItem(list, text.c_str(), value);
            }
        }
        if (p.selected >= 0)
            CtlDropListSetSelection(list, (u32)p.selected);
        // The selector can be used only in an outpost, with a valid selection and with at least
        // one other entry to change to.
        FrameEnable(list, p.selected >= 0 && AttribInOutpost() && p.count > 1);
    }

    // Places the children from top to bottom, each step shrinking the area m that the next one
    // works in: roster, divider, selector row, attributes and, in what remains, the skills.
    // Changing the order of the steps moves the children.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const FrameId roster = Child(m_frameId, GM_DECK_BUILDER_CHILD_ROSTER),
                      bar = Child(m_frameId, GM_DECK_BUILDER_CHILD_BAR);
        if (Shown(roster) || Shown(bar)) {
            FrameMarginsParams p{};
            if (Shown(roster))
                FramePlaceInMargins(roster, PLACE_TOP_ACROSS, &m, &p);
            FrameMarginsShrink(ROSTER_GAP, FrameMargin::TOP, &m);
            FrameMarginsParams q{};
            if (Shown(bar))
                FramePlaceInMargins(bar, PLACE_TOP_ACROSS, &m, &q);
        }
        const FrameId storage = Child(m_frameId, GM_DECK_BUILDER_CHILD_STORAGE),
                      label = Child(m_frameId, GM_DECK_BUILDER_CHILD_LABEL),
                      list = Child(m_frameId, GM_DECK_BUILDER_CHILD_PROFESSION);
        if (Shown(storage) || Shown(label) || Shown(list)) {
            const FrameVec2 s = Shown(storage) ? FrameMeasure(storage, {0, 0}) : FrameVec2{0, 0};
            const FrameVec2 l = Shown(label) ? FrameMeasure(label, {0, 0}) : FrameVec2{0, 0};
            const FrameVec2 d = Shown(list) ? FrameMeasure(list, {0, 0}) : FrameVec2{0, 0};
            // The tallest of the three sets the row's height and the others are centred in it.
            // With the top at 300, a row of 24 and a child of 16, the child's lower edge is at 300
            // - 12 - 8 = 280, which leaves 4 above and 4 below.
            const float row = std::max({s.y, l.y, d.y});
            const auto centred = [&](float h) { return m.y1 - row / 2 - h / 2; };
            // A hidden child has zero width, but the gaps stay: without the storage menu the label
            // still starts 11 to the right of the edge.
            const float sx = m.x0 + STORAGE_X, lx = sx + s.x + LABEL_GAP, dx = lx + l.x + LIST_GAP;
            if (Shown(storage))
                FrameSetRect(storage, {sx, centred(s.y)}, s);
            if (Shown(label))
                FrameSetRect(label, {lx, centred(l.y)}, l);
            if (Shown(list))
                FrameSetRect(list, {dx, centred(d.y)}, {std::max(MIN_WIDTH, m.x1 - dx), d.y});
            FrameMarginsShrink(row, FrameMargin::TOP, &m);
        }
        const FrameId attribs = Child(m_frameId, GM_DECK_BUILDER_CHILD_ATTRIBS);
        const FrameId skills = Child(m_frameId, GM_DECK_BUILDER_CHILD_SKILLS);
        if (Shown(attribs)) {
            // A long attribute list scrolls within at most half of what the two panels share, so
            // that it never takes the skill bar's and the skill list's place in a short window.
            FrameMarginsParams p{};
            if (Shown(skills)) {
                p.inputMask = FrameMarginsParams::HEIGHT_AT_MOST;
                // With 406 left, the cap is (406 - 6) * 0.5 = 200. The lower bound of 0 covers a
                // window too short even for the gap. When the skills panel is hidden, no cap is
                // set.
                p.height = std::max(0.0f, (m.y1 - m.y0 - ATTRIBS_GAP) * ATTRIBS_SHARE);
            }
            FramePlaceInMargins(attribs, PLACE_TOP_ACROSS, &m, &p);
            FrameMarginsShrink(ATTRIBS_GAP, FrameMargin::TOP, &m);
        }
        if (Shown(skills)) {
            FrameMarginsParams p{};
            FramePlaceInMargins(skills, PLACE_FILL, &m, &p);
        }
    }

private:
    u32 m_agent = 0;
};

}  // namespace

// Gives the remove answer for a skill dragged out of a slot while in an outpost, and 0 for all
// else. The drag type is tested before the data is read as a skill, because other types may carry
// other data.
u32 GmDeckBuilderDropAnswer(u32 dragType, const void* data) {
    if (dragType != GM_DRAG_SKILL || !data)
        return 0;
    const auto& skill = *reinterpret_cast<const SkillDragData*>(data);
    return skill.slot != GM_DRAG_SKILL_NO_SLOT && AttribInOutpost() ? GM_SK_DRAG_ANSWER_REMOVE : 0;
}

// Lists the secondary professions that the selector offers an agent and finds the current one
// among them. Without an agent it returns no entries and a selection of -1.
GmDeckBuilderProfessions GmDeckBuilderProfessionsOf(u32 agent) {
    GmDeckBuilderProfessions out{{}, 0, -1};
    if (!agent)
        return out;
    const GmUiProcs& p = GmProcs();
    const u32 primary = p.charProfessionPrimary(agent), secondary = p.charProfessionSecondary(agent);
    u32 word = 0;
    // For a hero only the success of the lookup counts, not the word it returns: all professions
    // are then allowed. Other agents get the bits kept for them.
    const u32 allowed =
        p.charHeroGetRecordWord7(agent, &word) ? ALL_PROFESSIONS : p.charProfessionSecondaryBits(agent);
    for (u32 prof = 0; prof < ATTRIB_PROFESSIONS; ++prof) {
        // The current secondary is listed even if its bit is not set. Profession 0 appears only
        // when it is the current secondary, and the primary only when the two are equal. With
        // primary 3, secondary 5 and bits 1, 3 and 5 allowed, the values are 1 and 5 and the
        // selected index is 1.
        if (prof == secondary || (prof != 0 && prof != primary && (allowed >> prof & 1)))
            out.values[out.count++] = prof;
    }
    // The server's professions: a secondary equal to the primary or offered by no entry leaves
    // the selector unselected.
    for (u32 i = out.count; i-- > 0;) {
        // Each profession is listed at most once, so the direction of the search does not affect
        // the result. An agent with both professions 0 also stays unselected, as they are equal.
        if (out.values[i] == secondary && secondary != primary) {
            out.selected = (i32)i;
            break;
        }
    }
    if (out.selected < 0) {
        static bool s_logged = false;
        if (!s_logged)
            LOG_AT(2, "Deck builder: agent %u has professions %u/%u; the selector shows none", agent, primary,
                   secondary);
        s_logged = true;
    }
    return out;
}

i32 GmDeckBuilderAttribPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_DECK_BUILDER_MSG_SET_AGENT:
            UiCtlInstanceGet<CGmDeckBuilderAttribPanel>(hdr)->SetAgent((u32)wparam);
            return 0;
        case UI_MSG_ATTRIB_POINTS:
        case UI_MSG_ATTRIB_POINTS_TOTAL:
            // The first word of the payload is the agent whose points changed. The panel reads the
            // new points itself, so the remaining words are not needed.
            if (const uintptr_t* words = AttribWords(wparam, lparam, 1)) {
                CGmDeckBuilderAttribPanel* panel = UiCtlInstanceGet<CGmDeckBuilderAttribPanel>(hdr);
                if (panel->Follows((u32)words[0]))
                    panel->GmDeckBuilderAttribPanelRefresh();
            }
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The preferences' payload {preference, value} comes without a count.
            if (const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
                words && words[0] == GM_DECK_BUILDER_PREF_ATTRIBS_OPEN)
                UiCtlInstanceGet<CGmDeckBuilderAttribPanel>(hdr)->OnPrefOpen(words[1] != 0);
            return 0;
        default:
            return UiCtlInstanceProc<CGmDeckBuilderAttribPanel>(hdr, wparam, lparam);
    }
}

// Handles the drag, the profession broadcasts and the query for the shown agent, and leaves
// everything else, creation and destruction included, to the instance handler.
i32 GmDeckBuilderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_DRAG_OVER:
            UiCtlInstanceGet<CGmDeckBuilder>(hdr)->OnDragOver(*reinterpret_cast<const FrameDragMsg*>(wparam));
            return 0;
        case UI_MSG_PROFESSION_BITS:
        case UI_MSG_PROFESSIONS:
            if (const uintptr_t* words = AttribWords(wparam, lparam, 1))
                UiCtlInstanceGet<CGmDeckBuilder>(hdr)->OnProfessionsChanged((u32)words[0]);
            return 0;
        case UI_MSG_DECK_BUILDER_QUERY_DARKEN:
            // The answer goes through the pointer in wparam. A window that is being destroyed
            // leaves it untouched, and this is checked before the instance is fetched.
            if (wparam && !FrameIsDestroying(hdr.frameId))
                *reinterpret_cast<u32*>(wparam) = UiCtlInstanceGet<CGmDeckBuilder>(hdr)->Agent();
            return 0;
        default:
            return UiCtlInstanceProc<CGmDeckBuilder>(hdr, wparam, lparam);
    }
}
