// The skill list context: per user (the controlled character, then its heroes by hero id) the
// open or closed state of every skill list group the player touched, keyed by window kind, sort
// method and group code, and the attributes the user had a value in at the last update, which
// open and close the deck builder's attribute groups.
#include <map>
#include <tuple>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// One past the last slot, so it must be ruled out before users is indexed.
constexpr u32 NO_USER = SKILL_LIST_USERS;
// In the attribute sort the group code is the attribute number, so codes 0 to 50 are attribute
// groups and higher codes are other groups.
constexpr u32 ATTRIBUTES = 51, ATTRIBUTE_GROUP_LAST = 50;

using Key = std::tuple<u32, u32, u32>;  // pref type, sort method, group code

// A group's remembered state.
struct SkillListGroupState {
    u32 expanded;
};

// Groups get an entry only when toggled or when an attribute gains a value. One without an entry
// has its default state.
struct User {
    std::map<Key, SkillListGroupState> groups;
    std::vector<u32> attributeBits;  // no trailing zero word
};

struct SkillListContext {
    User users[SKILL_LIST_USERS];
};

SkillListContext& Ctx() {
    static SkillListContext context;
    return context;
}

// Attribute groups of the deck builder start closed, and all others start open.
u32 DefaultExpanded(const Key& key) {
    const auto [prefType, sortMethod, code] = key;
    return prefType == SKILL_LIST_PREF_DECK_BUILDER && sortMethod == SKILL_LIST_SORT_ATTRIBUTE &&
                   code <= ATTRIBUTE_GROUP_LAST
               ? 0
               : 1;
}

Key MakeKey(u32 prefType, u32 sortMethod, u32 code) {
    ASSERTMSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERTMSG(sortMethod < SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
    return {prefType, sortMethod, code};
}

u32 UserOf(u32 agent) {
    // Agent 0 must be refused before the search, because a hero slot without a hero can answer 0
    // and would match.
    if (!agent)
        return NO_USER;
    const GmUiProcs& procs = GmProcs();
    if (agent == procs.charGetControlledAgent())
        return 0;
    for (u32 hero = 0; hero + 1 < SKILL_LIST_USERS; ++hero)
        if (procs.charHeroGetAgent(hero) == agent)
            return hero + 1;
    return NO_USER;
}

void SetExpanded(u32 agent, const Key& key, u32& state, u32 expanded) {
    if (state == expanded)
        return;
    // Stored before the broadcast, so a listener that asks the context already gets the new state.
    state = expanded;
    const auto [prefType, sortMethod, code] = key;
    const uintptr_t words[5] = {agent, prefType, sortMethod, code, expanded};
    FrameBroadcast(UI_MSG_SKILL_LIST_GROUP_STATE, (uintptr_t)words, 5);
}

bool HasValue(u32 agent, u32 attribute) {
    return GmProcs().charGetAttribLevel(agent, attribute) != 0;
}

void UpdateAttribute(u32 user, u32 agent, u32 attribute) {
    ASSERTMSG(agent, "currentAgentId");
    User& u = Ctx().users[user];
    const bool has = HasValue(agent, attribute);
    // Attribute 37 is bit 5 of word 1.
    const u32 word = attribute >> 5, bit = 1u << (attribute & 31);
    const bool had = word < u.attributeBits.size() && (u.attributeBits[word] & bit);
    // Only a change between zero and non-zero counts. Raising a level from 3 to 5 leaves a group
    // closed if the player closed it.
    if (has == had)
        return;
    if (has) {
        if (u.attributeBits.size() <= word)
            u.attributeBits.resize(word + 1, 0);
        u.attributeBits[word] |= bit;
    } else {
        u.attributeBits[word] &= ~bit;
        // Keeps the last word non-zero: when 37 was the only attribute set, clearing it removes
        // both words.
        while (!u.attributeBits.empty() && !u.attributeBits.back())
            u.attributeBits.pop_back();
    }
    const Key key = MakeKey(SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, attribute);
    auto found = u.groups.find(key);
    if (found == u.groups.end()) {
        // Without an entry the group is already closed by default, so losing the value changes
        // nothing.
        if (!has)
            return;
        // Inserted with the closed default, so that SetExpanded sees a change and broadcasts the
        // opening.
        found = u.groups.emplace(key, SkillListGroupState{DefaultExpanded(key)}).first;
    }
    SetExpanded(agent, key, found->second.expanded, has ? 1 : 0);
}

}  // namespace

u32 SkillListGetGroupExpanded(u32 agent, u32 prefType, u32 sortMethod, u32 groupCode) {
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return 1;
    const Key key = MakeKey(prefType, sortMethod, groupCode);
    const u32 user = UserOf(agent);
    if (user == NO_USER) {
        // A list shown for an agent the client no longer knows as ours (a hero dismissed while
        // its window closes) keeps the default look.
        LOG_AT(2, "Skill list: agent %u is neither the controlled character nor a hero", agent);
        return DefaultExpanded(key);
    }
    const User& u = Ctx().users[user];
    // Looked up with find, so reading a state does not create an entry.
    const auto found = u.groups.find(key);
    return found == u.groups.end() ? DefaultExpanded(key) : found->second.expanded;
}

void SkillListToggleGroup(u32 agent, u32 prefType, u32 sortMethod, u32 groupCode) {
    const Key key = MakeKey(prefType, sortMethod, groupCode);
    const u32 user = UserOf(agent);
    if (user == NO_USER) {
        LOG_AT(2, "Skill list: agent %u is neither the controlled character nor a hero; no group toggled", agent);
        return;
    }
    User& u = Ctx().users[user];
    auto found = u.groups.find(key);
    // The first toggle starts from the default: a trainer group goes from 1 to 0, a deck builder
    // attribute group from 0 to 1.
    if (found == u.groups.end())
        found = u.groups.emplace(key, SkillListGroupState{DefaultExpanded(key)}).first;
    SetExpanded(agent, key, found->second.expanded, found->second.expanded ? 0 : 1);
}

void SkillListOnAttributeChanged(u32 agent, u32 attribute) {
    const u32 user = UserOf(agent);
    if (user == NO_USER || attribute >= ATTRIBUTES)
        return;
    UpdateAttribute(user, agent, attribute);
}

void SkillListOnAttributesReset(u32 agent) {
    const u32 user = UserOf(agent);
    if (user == NO_USER) {
        LOG_AT(2, "Skill list: agent %u is neither the controlled character nor a hero; no attributes read", agent);
        return;
    }
    // Runs from 50 down to 0; testing before the decrement ends the loop without the unsigned
    // counter wrapping inside it.
    for (u32 a = ATTRIBUTES; a-- > 0;)
        UpdateAttribute(user, agent, a);
}

void SkillListOnHeroAdded(u32 heroAgent, u32 ownerPlayerId) {
    // Heroes of other players are ignored, as only the player's own have a slot.
    if (ownerPlayerId == GmProcs().missionGetPlayerId())
        SkillListOnAttributesReset(heroAgent);
}

void SkillListRefreshAll() {
    const GmUiProcs& procs = GmProcs();
    if (const u32 controlled = procs.charGetControlledAgent())
        SkillListOnAttributesReset(controlled);
    for (u32 hero = 0; hero < HEROES; ++hero)
        if (const u32 agent = procs.charHeroGetAgent(hero))
            SkillListOnAttributesReset(agent);
}

void SkillListContextReset() {
    // Nothing is broadcast, so lists already on screen keep their look until they ask for the
    // states again.
    for (User& u : Ctx().users) {
        u.groups.clear();
        u.attributeBits.clear();
        u.attributeBits.shrink_to_fit();
    }
}

// The count follows the highest attribute with a value: 20 gives 1 word, 37 gives 2, and none
// gives 0.
u32 SkillListAttributeWordCount(u32 agent) {
    const u32 user = UserOf(agent);
    return user == NO_USER ? 0 : (u32)Ctx().users[user].attributeBits.size();
}
