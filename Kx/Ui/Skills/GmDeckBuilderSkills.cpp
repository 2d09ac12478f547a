// The deck builder's skills panel: the agent's skill bar over the list of the skills the agent
// may place, from which the player drags skills onto the bar. The list offers the controlled
// character's owned skills (a copy each), or the sealed deck in force, or a hero's skills among
// the account's unlocks; on a map of kind 5 the skills of the bar. The skill last selected for
// each agent is kept in the game UI context and selected again.
#include <algorithm>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlFade.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BAR_STYLE = 0x11100, LIST_STYLE = 0x1100, OVERLAY_STYLE = 0x24100;
constexpr TextId TEXT_EMPTY_LIST = 43670, TEXT_NOT_OUTPOST = 43669, TEXT_NOT_OUTPOST_KIND5 = 78941,
                 TEXT_LIST_TITLE = 44160, TEXT_NONE = 3, TEXT_SEALED = 82871;
constexpr u32 CHAT_CHANNEL = 10;
constexpr u32 PREF_VALUE_SEALED_SEED = 34, PREF_VALUE_SEALED_COUNT = 35, PREF_FLAG_SEALED_POOL_FIRST = 73;
constexpr u32 SEALED_SERVER_COUNT = 20, SEALED_DECK_RESERVE = 64, SEALED_FILTER_LIMIT = 1000,
              PROFESSION_ANY = 11;
// The map type bit and region of the maps that use the skills' PvP versions.
constexpr u32 PVP_MAP_TYPE = 0x40000, PVP_REGION = 4;
constexpr u32 SKILL_FLAG_PVP_VERSION = 0x400000;
constexpr u32 TOGGLE_STYLE = 0x100, DETAILS_STYLE = 0x20000;
constexpr float BAR_GAP = 2, DETAILS_RAISE = 2, DETAILS_GAP = 4;
constexpr u32 PLACE_BAR = 0x103, PLACE_FILL = 0x60, PLACE_TOGGLE_TOP = 0x112;

// The sealed deck in force: seed (0 none), skill count, the five pool flags, all professions.
struct SealedFilter {
    u32 seed, count;
    u32 pool[5];
    u32 allProfessions;
};

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}

// The panel remembers the agent and the sealed deck in force; the list frame holds the entries.
// SetAgent, SetFilter and the bulk messages end in GmDeckBuilderFillSkillList, while single
// additions and removals change the list in place. Both paths then go through
// GmDeckBuilderUpdateEmptyText to GmDeckBuilderSkillsPanelShowMode, which keeps the visible
// children in step with the list.
class CGmDeckBuilderSkills final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId toggle = FrameCreate(m_frameId, TOGGLE_STYLE, GM_DECK_SKILLS_CHILD_TOGGLE,
                                           GmDeckBuilderToggleProc, 0, nullptr);
        // In the list mode the toggle overlaps the lower edge of the list, so it has to lie above
        // its siblings.
        FrameSetZOrder(toggle, 1);
        // Checked stands for the details mode, hence the inverted value here and in
        // OnPrefListMode.
        FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, ListMode() ? 0 : 1, 0);
        const CtlViewPage details{0, GmDeckBuilderSkillDetailsProc, 0};
        FrameCreate(m_frameId, DETAILS_STYLE, GM_DECK_SKILLS_CHILD_DETAILS, UiCtlViewProc,
                    (uintptr_t)&details, nullptr);
        FrameCreate(m_frameId, BAR_STYLE, GM_DECK_SKILLS_CHILD_BAR, GmSkBarProc, 0, nullptr);
        const FrameId list =
            FrameCreate(m_frameId, LIST_STYLE, GM_DECK_SKILLS_CHILD_LIST, GmCtlSkListProc, 0, nullptr);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_DECK_BUILDER, 0);
        // Stored sealed deck settings count only on maps with PvP skills. Elsewhere m_filter stays
        // zeroed, and seed 0 makes GmDeckBuilderSkillsFor use the owned skills. allProfessions is
        // not read from a preference and starts at 0.
        if (ConstMapUsesPvpSkills(GmProcs().missionGetMapId())) {
            m_filter.seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
            m_filter.count = PrefGetValue(PREF_VALUE_SEALED_COUNT);
            for (u32 i = 0; i < 5; ++i)
                m_filter.pool[i] = PrefGetFlag(PREF_FLAG_SEALED_POOL_FIRST + i);
        }
        if (m_filter.seed)
            GmProcs().commPostText(CHAT_CHANNEL, TextEncodeId(TEXT_SEALED));
        // No agent is set yet, so this leaves the list empty with its text over it; the skills
        // come with GM_DECK_BUILDER_MSG_SET_AGENT.
        GmDeckBuilderFillSkillList();
        const FrameId hint = Child(m_frameId, GM_DECK_SKILLS_CHILD_HINT);
        if (!AttribInOutpost() && !hint) {
            const TextId text = GmProcs().missionIsMapKind5() ? TEXT_NOT_OUTPOST_KIND5 : TEXT_NOT_OUTPOST;
            const FrameId f = FrameCreate(m_frameId, OVERLAY_STYLE, GM_DECK_SKILLS_CHILD_HINT,
                                          UiCtlTextShyProc, (uintptr_t)TextEncodeId(text), nullptr);
            FrameAddClass(f, UiCtlTipProc, 0);
            FrameSetZOrder(f, 1);
            FrameSendMessage(f, UI_CTL_TEXT_SHY_MSG_SET_WATCHED, GM_DECK_SKILLS_CHILD_BAR, 0);
        } else if (AttribInOutpost() && hint) {
            FrameDestroy(hint);
        }
        // The fill already did this, but the hint was created after it and must be hidden too in
        // the details mode.
        GmDeckBuilderSkillsPanelShowMode();
        for (u32 msg :
             {UI_MSG_PROFESSIONS, UI_MSG_SKILL_INVENTORY_ADD, UI_MSG_SKILL_BAR, UI_MSG_SKILL_INVENTORY,
              UI_MSG_SKILL_INVENTORY_REMOVE, UI_MSG_UNLOCK_SKILL_ADDED, UI_MSG_UNLOCK_SKILLS,
              UI_MSG_SKILL_BAR_RESET, UI_MSG_SEALED_DECK_FILTER, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_DECK_SKILLS_CHILD_TOGGLE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Writes only the preference; the button's state and the mode follow in OnPrefListMode
            // once UI_MSG_PREF_FLAG_CHANGED arrives.
            PrefSetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST, ListMode() ? 0 : 1);
            return;
        }
        if (n.childId != GM_DECK_SKILLS_CHILD_LIST)
            return;
        if (n.notifyId == FRAME_NOTIFY_DESTROYED) {
            GmDeckBuilderSaveSelection();
        } else if (n.notifyId == SKILL_LIST_NOTIFY_DRAG_SIZE && n.data) {
            // The bar gets the list's own pointer to answer into, so a dragged skill can take the
            // size of the bar's icons.
            FrameSendMessage(Child(m_frameId, GM_DECK_SKILLS_CHILD_BAR), GM_SK_BAR_MSG_GET_ICON_DIMS, n.data,
                             0);
        } else if (n.notifyId == SKILL_LIST_NOTIFY_CAN_DRAG && n.data) {
            *reinterpret_cast<u32*>(n.data) = AttribInOutpost() ? 1 : 0;
        }
    }
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        // Must run before m_agent changes: SavedWord picks the word by m_agent, so a later call
        // would file the old agent's selection under the new one.
        GmDeckBuilderSaveSelection();
        m_agent = agent;
        FrameSendMessage(DetailsPage(), GM_DECK_BUILDER_MSG_SET_AGENT, agent, 0);
        FrameSendMessage(Child(m_frameId, GM_DECK_SKILLS_CHILD_BAR), GM_SK_BAR_MSG_SET_AGENT, agent, 0);
        const FrameId list = Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, agent, 0);
        const char16_t* name = agent ? GmProcs().charAgentGetName(agent) : nullptr;
        const std::u16string coded = name ? name : TextEncodeId(TEXT_NONE);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_NOTE,
                         (uintptr_t)TextEncode(TEXT_LIST_TITLE, TEXT_PARAM_SEGMENT1, coded.c_str(), 0u), 0);
        // Comes last, because it clears the list, fills it for the new m_agent and selects that
        // agent's saved skill.
        GmDeckBuilderFillSkillList();
    }
    u32 Agent() const { return m_agent; }
    bool AgentIsControlled() const { return m_agent && m_agent == GmProcs().charGetControlledAgent(); }
    bool AgentIsHero() const { return m_agent && GmProcs().charIsHero(m_agent); }
    void SetFilter(const SealedFilter& f) {
        m_filter = f;
        GmDeckBuilderFillSkillList();
    }
    const SealedFilter& Filter() const { return m_filter; }

    // The list's entries for the agent.
    void GmDeckBuilderFillSkillList() {
        const FrameId list = Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST);
        FrameSendMessage(list, SKILL_LIST_MSG_CLEAR, 0, 0);
        if (m_agent) {
            for (u32 skill :
                 GmDeckBuilderSkillsFor(m_agent, m_filter.seed, m_filter.count, m_filter.allProfessions != 0))
                Add(skill);
        }
        GmDeckBuilderUpdateEmptyText();
        // Selected only after the entries are in. The saved word holds the id as it was listed,
        // already mapped by GmDeckBuilderListSkill, so it goes out unmapped; 0 means none was
        // selected.
        if (const u32* saved = SavedWord(); saved && *saved)
            FrameSendMessage(list, SKILL_LIST_MSG_SELECT, *saved, 0);
    }
    void Add(u32 skill) {
        // Add and Remove map the id in the same way, so that a removal names the entry its
        // addition made.
        const SkillListEntry entry{GmDeckBuilderListSkill(skill), 0};
        FrameSendMessage(Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST), SKILL_LIST_MSG_ADD, (uintptr_t)&entry,
                         0);
    }
    void Remove(u32 skill) {
        FrameSendMessage(Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST), SKILL_LIST_MSG_REMOVE,
                         GmDeckBuilderListSkill(skill), 0);
    }
    // Text 43670 over the list while it is empty.
    void GmDeckBuilderUpdateEmptyText() {
        const FrameId list = Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST);
        // Starts at 1, so a list that gives no answer counts as empty.
        u32 empty = 1;
        FrameSendMessage(list, SKILL_LIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        const FrameId text = Child(m_frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        if (empty && !text) {
            const FrameId f =
                FrameCreate(m_frameId, OVERLAY_STYLE, GM_DECK_SKILLS_CHILD_EMPTY, CtlTextProc, 0, nullptr);
            CtlTextSetText(f, TextEncodeId(TEXT_EMPTY_LIST));
            FrameAddClass(f, UiCtlTipProc, 0);
            FrameSetZOrder(f, 1);
        } else if (!empty && text) {
            FrameDestroy(text);
        }
        // The text's existence decides whether the list shows, so the mode is applied again after
        // the text is created or destroyed.
        GmDeckBuilderSkillsPanelShowMode();
    }
    static bool ListMode() { return PrefGetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST) != 0; }
    // The list mode shows the bar, the list (or the text over it while it is empty) and the hint;
    // the details mode the details alone. The toggle always shows.
    void GmDeckBuilderSkillsPanelShowMode() {
        const bool list = ListMode();
        const FrameId empty = Child(m_frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        FrameShow(Child(m_frameId, GM_DECK_SKILLS_CHILD_DETAILS), !list);
        for (u32 code : {GM_DECK_SKILLS_CHILD_HINT, GM_DECK_SKILLS_CHILD_BAR, GM_DECK_SKILLS_CHILD_EMPTY}) {
            if (const FrameId f = Child(m_frameId, code))
                FrameShow(f, list);
        }
        FrameShow(Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST), list && !empty);
        FrameShow(Child(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE), true);
        FrameInvalidateLayout(m_frameId);
    }
    void OnPrefListMode(bool list) {
        // The toggle takes the value from the message, while GmDeckBuilderSkillsPanelShowMode
        // reads the preference, which must therefore hold the new value already.
        FrameSendMessage(Child(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE), CTL_BTN_MSG_SET_CHECKED, list ? 0 : 1,
                         0);
        GmDeckBuilderSkillsPanelShowMode();
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // m is the space still free, with y growing upwards. A shown bar takes its share from the
        // bottom; with the details shown, the toggle takes some at the top.
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const FrameId toggle = Child(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE);
        const FrameVec2 toggleSize = FrameMeasure(toggle, {0, 0});
        const FrameId bar = Child(m_frameId, GM_DECK_SKILLS_CHILD_BAR);
        if (bar && FrameIsShown(bar)) {
            // The bar centred at the bottom of the lower half, the hint over it, the toggle just
            // above its centre.
            FrameRect lower = m;
            lower.y1 = (m.y0 + m.y1) / 2;
            FrameMarginsParams p{};
            FramePlaceInMargins(bar, PLACE_BAR, &lower, &p);
            if (const FrameId hint = Child(m_frameId, GM_DECK_SKILLS_CHILD_HINT))
                FrameSetRect(hint, {p.x, p.y}, {p.resultWidth, p.resultHeight});
            // Centred on the bar: with the bar at x = 50, 300 wide, and a toggle 64 wide, x is 50
            // + 150 - 32 = 168. A bar 60 high at the bottom leaves the list the space from y = 60
            // + 2 = 62 up, so the toggle, standing on y = 60, covers the list's edge.
            FrameSetRect(toggle, {p.x + p.resultWidth / 2 - toggleSize.x / 2, p.y + p.resultHeight},
                         toggleSize);
            // What the bar leaves, for the list; none when the panel is smaller than the bar.
            m.y0 = std::min(m.y1, m.y0 + std::max(0.0f, p.resultHeight) + BAR_GAP);
        }
        const FrameId list = Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST);
        const FrameId empty = Child(m_frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        if ((list && FrameIsShown(list)) || (empty && FrameIsShown(empty))) {
            if (list && FrameIsShown(list)) {
                // A copy goes to the placement, so m is still whole for the empty text below.
                FrameRect rest = m;
                FrameMarginsParams q{};
                FramePlaceInMargins(list, PLACE_FILL, &rest, &q);
            }
            if (empty)
                FrameSetRect(empty, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        }
        const FrameId details = Child(m_frameId, GM_DECK_SKILLS_CHILD_DETAILS);
        if (details && FrameIsShown(details)) {
            // The negative shrink raises the top edge by 2, so the toggle sits that much higher.
            // This mode hides the bar, so m is still the whole panel here.
            FrameMarginsShrink(-DETAILS_RAISE, FrameMargin::TOP, &m);
            FrameMarginsParams t{};
            FramePlaceInMargins(toggle, PLACE_TOGGLE_TOP, &m, &t);
            // The gap is at most what is left: with 3 remaining it takes 3, and the details get
            // height 0 rather than a negative one.
            FrameMarginsShrink(std::min(DETAILS_GAP, m.y1 - m.y0), FrameMargin::TOP, &m);
            FrameMarginsParams d{};
            FramePlaceInMargins(details, PLACE_FILL, &m, &d);
        }
    }

private:
    FrameId DetailsPage() const {
        // The page sits inside a view and is not a direct child of the panel, so the view is asked
        // for it; 0 means there is none.
        FrameId page = 0;
        if (const FrameId view = Child(m_frameId, GM_DECK_SKILLS_CHILD_DETAILS))
            FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    // The game UI context's word of the agent's last selection: the controlled character's, then
    // each hero's in the character client's order; none for another agent.
    u32* SavedWord() const {
        GmContext* context = GmContextGet();
        ASSERTMSG(context, "gameContext");
        if (!m_agent)
            return nullptr;
        if (m_agent == GmProcs().charGetControlledAgent())
            return &context->deckBuilderState[0];
        // Word 0 is the controlled character's, so the hero with index 2 uses word 3. The bound
        // stops at GM_DECK_BUILDER_STATES words, and index -1 gives no word.
        const i32 hero = GmDeckBuilderHeroIndex(m_agent);
        return hero >= 0 && (u32)hero + 1 < GM_DECK_BUILDER_STATES ? &context->deckBuilderState[hero + 1]
                                                                   : nullptr;
    }
    void GmDeckBuilderSaveSelection() {
        u32* word = SavedWord();
        const FrameId list = Child(m_frameId, GM_DECK_SKILLS_CHILD_LIST);
        if (!word || !list)
            return;
        // Zeroed first, so that a list which leaves it untouched saves 0, which the fill takes as
        // no selection.
        SkillListEntry selected{};
        FrameSendMessage(list, SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&selected);
        *word = selected.skillId;
    }

    u32 m_agent = 0;
    SealedFilter m_filter{};
};

}  // namespace

// Gives the id under which a skill is listed: its PvP counterpart when the map has the type bit or
// is in region 4, otherwise itself. It also stays itself when it has no record, when it is the PvP
// version already, or when its counterpart is SKILL_NONE or above, which means none.
u32 GmDeckBuilderListSkill(u32 skill) {
    const GmSkMapState map = GmSkCurrentMapState();
    if (!(map.mapType & PVP_MAP_TYPE) && map.region != PVP_REGION)
        return skill;
    const ConstSkill* s = GmSkRecord(skill);
    if (!s || (s->flags & SKILL_FLAG_PVP_VERSION) || s->counterpart >= SKILL_NONE)
        return skill;
    return s->counterpart;
}

i32 GmDeckBuilderHeroIndex(u32 agent) {
    // Heroes are numbered from 1, and the first number without an agent ends the search. An agent
    // found at n = 3 gives 2. flag only receives the call's other result.
    for (u32 n = 1; n < GM_DECK_BUILDER_STATES; ++n) {
        f32 flag[2] = {};
        const u32 hero = GmProcs().charHeroActiveAgent(n, flag);
        if (!hero)
            return -1;
        if (hero == agent)
            return (i32)n - 1;
    }
    return -1;
}

// The order of the tests matters: no agent, then a map of kind 5 for whatever agent, then the
// controlled character with a sealed deck before the owned skills, then a hero. Ids come back
// unmapped; the panel's Add maps them for the list.
std::vector<u32> GmDeckBuilderSkillsFor(u32 agent, u32 seed, u32 count, bool allProfessions) {
    const GmUiProcs& p = GmProcs();
    std::vector<u32> out;
    if (!agent)
        return out;
    if (p.missionIsMapKind5()) {
        for (u32 slot = GM_SK_BAR_SLOTS; slot-- > 0;) {
            u32 skill = 0, copy = 0;
            p.charSkillBarGet(agent, slot, &skill, &copy);
            if (skill)
                out.push_back(skill);
        }
        return out;
    }
    const u32 primary = p.charProfessionPrimary(agent), secondary = p.charProfessionSecondary(agent);
    if (agent == p.charGetControlledAgent()) {
        if (seed) {
            TArray<u32> deck;
            deck.Reserve(SEALED_DECK_RESERVE);
            ConstSealedDeckGenerate(&deck, seed, count, PROFESSION_ANY, false);
            // allProfessions lifts the profession filter only up to 1000 skills: a deck of 1000
            // passes whole, one of 1001 is filtered all the same.
            const bool filter = !allProfessions || deck.Count() > SEALED_FILTER_LIMIT;
            for (u32 i = 0; i < deck.Count(); ++i) {
                const u32 skill = deck[i];
                const ConstSkill* s = skill ? GmSkRecord(skill) : nullptr;
                if (!s)
                    continue;
                // Kept are skills without a profession, those of the primary one, and those of the
                // secondary one except elites.
                const bool kept = !s->profession || s->profession == primary ||
                                  (s->profession == secondary && !(s->flags & GM_SK_FLAG_ELITE));
                if (!filter || kept)
                    out.push_back(skill);
            }
            return out;
        }
        // cursor starts at 0 and carries the enumeration from call to call. A skill owned three
        // times gives three entries.
        u32 cursor = 0, skill = 0, copies = 0;
        while (p.charSkillOwnedEnum(&cursor, &skill, &copies)) {
            for (u32 c = 0; c < copies; ++c)
                out.push_back(skill);
        }
        return out;
    }
    if (p.charIsHero(agent)) {
        for (u32 skill = 1; skill < SKILLS; ++skill) {
            if (!p.accountSkillUnlocked(skill))
                continue;
            const ConstSkill* s = GmSkRecord(skill);
            if (!s)
                continue;
            // Elites of the secondary profession pass here, unlike in the filtered sealed deck.
            const bool profession = !s->profession || s->profession == primary || s->profession == secondary;
            const bool restricted = s->flags & (GM_SK_FLAG_MAP_RESTRICTED_A | GM_SK_FLAG_MAP_RESTRICTED_B);
            // A title below SKILL_TITLE_NONE ties the skill to a title and keeps it out of the
            // list.
            if (profession && s->title >= SKILL_TITLE_NONE && !restricted)
                out.push_back(skill);
        }
        return out;
    }
    // An agent neither the controlled character nor one of its heroes (a server's or a stale
    // one) gets an empty list.
    static bool s_logged = false;
    // Logged once per run, with the first such agent, as each refill would otherwise repeat the
    // line.
    if (!s_logged)
        LOG_AT(2, "Deck builder: agent %u is neither the controlled character nor a hero; its list is empty",
               agent);
    s_logged = true;
    return out;
}

i32 GmDeckBuilderSkillsPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Read as an array only for the broadcasts with a payload; in GM_DECK_BUILDER_MSG_SET_AGENT
    // and UI_MSG_SKILL_BAR_RESET wparam is the value itself.
    const uintptr_t* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case GM_DECK_BUILDER_MSG_SET_AGENT:
            UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr)->SetAgent((u32)wparam);
            return 0;
        case UI_MSG_PROFESSIONS: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            // A hero's list is picked by its professions, so a change of them calls for a full
            // refill.
            if (words && lparam >= 1 && words[0] == panel->Agent() && panel->AgentIsHero())
                panel->GmDeckBuilderFillSkillList();
            return 0;
        }
        case UI_MSG_SKILL_INVENTORY_ADD:
        case UI_MSG_UNLOCK_SKILL_ADDED: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            // The inventory feeds the controlled character's list and the unlocks feed a hero's,
            // so each message counts for one kind of agent.
            const bool forAgent =
                hdr.msgId == UI_MSG_SKILL_INVENTORY_ADD ? panel->AgentIsControlled() : panel->AgentIsHero();
            // On a map of kind 5 the list mirrors the bar, so additions must not enter it.
            if (words && lparam >= 1 && forAgent && !GmProcs().missionIsMapKind5()) {
                panel->Add((u32)words[0]);
                panel->GmDeckBuilderUpdateEmptyText();
            }
            return 0;
        }
        case UI_MSG_SKILL_INVENTORY_REMOVE: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            if (words && lparam >= 1 && panel->AgentIsControlled()) {
                panel->Remove((u32)words[0]);
                panel->GmDeckBuilderUpdateEmptyText();
            }
            return 0;
        }
        case UI_MSG_SKILL_BAR: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            // Only on a map of kind 5 does the list come from the bar; elsewhere a changed bar
            // leaves it alone.
            if (words && lparam >= 1 && words[0] == panel->Agent() && GmProcs().missionIsMapKind5())
                panel->GmDeckBuilderFillSkillList();
            return 0;
        }
        case UI_MSG_SKILL_INVENTORY:
        case UI_MSG_UNLOCK_SKILLS: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            // No single skill is read from these messages, so the whole list is rebuilt.
            if (hdr.msgId == UI_MSG_SKILL_INVENTORY ? panel->AgentIsControlled() : panel->AgentIsHero())
                panel->GmDeckBuilderFillSkillList();
            return 0;
        }
        case UI_MSG_SKILL_BAR_RESET: {
            CGmDeckBuilderSkills* panel = UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr);
            // wparam is the new seed; 0 brings back the owned skills. The count is fixed at 20 and
            // all five pools are on, while allProfessions is kept from the filter in force.
            SealedFilter f{(u32)wparam, SEALED_SERVER_COUNT, {1, 1, 1, 1, 1}, panel->Filter().allProfessions};
            panel->SetFilter(f);
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED:
            // The preferences' payload {preference, value} comes without a count.
            if (words && words[0] == GM_DECK_BUILDER_PREF_SKILL_LIST)
                UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr)->OnPrefListMode(words[1] != 0);
            return 0;
        case UI_MSG_SEALED_DECK_FILTER:
            // Eight words are needed: seed, count, five pool flags and allProfessions, 1 + 1 + 5 +
            // 1. A shorter payload is ignored, so nothing past its end is read.
            if (words && lparam >= 8) {
                const SealedFilter f{
                    (u32)words[0],
                    (u32)words[1],
                    {(u32)words[2], (u32)words[3], (u32)words[4], (u32)words[5], (u32)words[6]},
                    (u32)words[7]};
                UiCtlInstanceGet<CGmDeckBuilderSkills>(hdr)->SetFilter(f);
            }
            return 0;
        default:
            return UiCtlInstanceProc<CGmDeckBuilderSkills>(hdr, wparam, lparam);
    }
}
