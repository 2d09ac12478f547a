// Attributes of the agents the server reports, with the client's predicted raises and lowers:
// each change is applied at once, numbered, sent, and applied again over the server's values
// until the server acknowledges its number. The agents' professions stand beside them.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Stands in pointsNext for a rank that cannot be bought, either because the base is at
// ATTRIB_BASE_MAX or because the agent's professions do not allow the attribute.
constexpr u32 POINTS_NONE = 0xFFFFFFFF;

AttribState* FindState(u32 agent) {
    return FindSorted(Ctx()->attribStates, agent);
}

// For the public calls, which take the state for granted: a caller that is unsure asks
// CharCliAttribHasState first. The message handlers use FindState instead and drop or ignore a
// message for an unknown agent.
AttribState* NeedState(u32 agent) {
    AttribState* s = FindState(agent);
    ASSERTMSG(s, "attribState");
    return s;
}

const Profession* FindProfession(u32 agent) {
    return FindSorted(Ctx()->professions, agent);
}

void Professions(u32 agent, u32* primary, u32* secondary) {
    const Profession* p = FindProfession(agent);
    *primary = p ? p->primary : PROFESSION_NONE;
    *secondary = p ? p->secondary : PROFESSION_NONE;
}

// Whether the agent's professions let it hold the attribute.
bool Allowed(u32 agent, u32 attrib) {
    // An attribute that belongs to no profession is refused for everyone. With primary 1 and
    // secondary 3, the ordinary attributes of 3 pass, but its primary attribute fails the last
    // test, since only a primary profession grants that one.
    const u32 prof = ConstAttribGetProfession(attrib);
    if (!prof)
        return false;
    u32 primary, secondary;
    Professions(agent, &primary, &secondary);
    if (prof != primary && prof != secondary)
        return false;
    return !(ConstAttribIsPrimary(attrib) && prof != primary);
}

// Must run after each change of baseValue, because Raise and Lower take their prices from the
// entry and do not work them out again. The base is capped before the lookups, since a pending
// raise laid over a server value at the cap would step past the last rank.
void RefreshCosts(AttribState* s, u32 attrib) {
    CharCliAttribEntry& e = s->attrib[attrib];
    const u32 base = std::min(e.baseValue, ATTRIB_BASE_MAX);
    e.pointsLast = CharDataAttribPointsGet(base);
    e.pointsNext = base < ATTRIB_BASE_MAX ? CharDataAttribPointsNext(base) : POINTS_NONE;
    if (!Allowed(s->agent, attrib))
        e.pointsNext = POINTS_NONE;
}

void AnnouncePoints(const AttribState* s, i32 points) {
    Broadcast(UI_MSG_ATTRIB_POINTS, {s->agent, (uintptr_t)(u32)points});
}

void AnnounceEntry(AttribState* s, u32 attrib) {
    Broadcast(UI_MSG_ATTRIB_CHANGED, {s->agent, (uintptr_t)&s->attrib[attrib]});
}

// Takes the change by pointer because it may cut it: a lowering or a cost that would go below zero
// is reduced to what is there, and the reduced amounts stay in the change. With 3 points left, a
// cost of 5 becomes 3, so Undo later returns 3 and not 5.
void Apply(AttribState* s, AttribMod* m) {
    CharCliAttribEntry& e = s->attrib[m->attribId];
    if (m->deltaBase < 0 && (i32)e.baseValue + m->deltaBase < 0)
        m->deltaBase = -(i32)e.baseValue;
    if (m->deltaPoints < 0 && s->attribPointsAvail + m->deltaPoints < 0)
        m->deltaPoints = -s->attribPointsAvail;
    e.baseValue += m->deltaBase;
    // The effective value moves by the same step as the base, so any difference between them is
    // kept: base 5 and value 7 become 6 and 8.
    e.value += m->deltaBase;
    s->attribPointsAvail += m->deltaPoints;
    ASSERTMSG((int)e.baseValue >= 0, "(int)attribState->attrib[attrib].baseValue >= 0");
    ASSERTMSG(s->attribPointsAvail >= 0, "(int)attribState->attribPointsAvail >= 0");
    AnnouncePoints(s, s->attribPointsAvail);
}

// Works in 64 bits so that neither a negative d nor a result below zero wraps: 3 less -1 gives 4,
// and 0 less 1 gives 0.
u32 ClampedSub(u32 v, i32 d) {
    const i64 r = (i64)v - d;
    return r < 0 ? 0 : (u32)r;
}

// Takes a change back by subtracting its deltas, so a raise of +1 that cost 4 lowers the base by 1
// and returns 4 points. The results are clamped because the server may have replaced the numbers
// since the change was applied. The costs of the entry are not touched here.
void Undo(AttribState* s, const AttribMod& m) {
    CharCliAttribEntry& e = s->attrib[m.attribId];
    e.baseValue = ClampedSub(e.baseValue, m.deltaBase);
    e.value = ClampedSub(e.value, m.deltaBase);
    const i64 points = (i64)s->attribPointsAvail - m.deltaPoints;
    s->attribPointsAvail = points < 0 ? 0 : (i32)std::min<i64>(points, INT32_MAX);
    AnnouncePoints(s, s->attribPointsAvail);
}

// The server's values for an entry, with the predictions not yet acknowledged on top.
void SetEntry(AttribState* s, u32 attrib, u32 base, u32 value) {
    CharCliAttribEntry& e = s->attrib[attrib];
    e.attribId = attrib;
    e.baseValue = base;
    e.value = value;
    // Replays the pending changes in the order they were made, by reference, so that a cut made
    // here is what Undo sees. If the server reports base 0 while a lowering of 1 is pending, that
    // lowering becomes 0 and its acknowledgement takes nothing back. Only base and value are
    // replayed; points are replayed in Recv38.
    for (AttribMod& m : s->mods) {
        if (m.attribId != attrib)
            continue;
        if (m.deltaBase < 0 && (i32)e.baseValue + m.deltaBase < 0)
            m.deltaBase = -(i32)e.baseValue;
        e.baseValue += m.deltaBase;
        e.value += m.deltaBase;
    }
    RefreshCosts(s, attrib);
}

// Keeps the list ascending and free of duplicates, which the binary search in IsAvailable relies
// on and which gives CharCliAttribEnum its order.
void InsertAvailable(AttribState* s, u32 attrib) {
    auto it = std::lower_bound(s->available.begin(), s->available.end(), attrib);
    if (it == s->available.end() || *it != attrib)
        s->available.insert(it, attrib);
}

bool IsAvailable(const AttribState* s, u32 attrib) {
    return std::binary_search(s->available.begin(), s->available.end(), attrib);
}

void AddProfessionAttribs(AttribState* s, u32 profession, bool skipPrimary) {
    u32 cursor = 0;
    // The cursor carries the enumeration from call to call; an id at or past CHAR_ATTRIBS ends it.
    for (u32 a = ConstAttribEnumProfession(profession, &cursor); a < CHAR_ATTRIBS;
         a = ConstAttribEnumProfession(profession, &cursor)) {
        // An attribute already listed is passed over, as SetEntry below would reset its values to
        // zero. The primary attributes of a secondary profession are left out, in line with
        // Allowed.
        if (IsAvailable(s, a) || (skipPrimary && ConstAttribIsPrimary(a)))
            continue;
        InsertAvailable(s, a);
        SetEntry(s, a, 0, 0);
        AnnounceEntry(s, a);
    }
}

// Brings the available list in line with the agent's professions. Handlers call it last, after the
// professions or the entries are stored, since it decides from both.
void Rebuild(AttribState* s) {
    u32 primary, secondary;
    Professions(s->agent, &primary, &secondary);
    // Runs from the end so that an erase shifts only positions already visited.
    for (size_t i = s->available.size(); i-- > 0;) {
        const u32 a = s->available[i];
        const CharCliAttribEntry& e = s->attrib[a];
        // An attribute that still has a base or a value stays listed even when the professions no
        // longer allow it; it goes once both are zero.
        if (e.baseValue || e.value || Allowed(s->agent, a))
            continue;
        s->available.erase(s->available.begin() + (ptrdiff_t)i);
        Broadcast(UI_MSG_ATTRIB_REMOVED, {s->agent, a});
    }
    if (primary && primary < CHAR_PROFESSIONS)
        AddProfessionAttribs(s, primary, false);
    if (secondary && secondary < CHAR_PROFESSIONS)
        AddProfessionAttribs(s, secondary, true);
}

// Reuses the number released last before counting up, so nextSequence grows only when no released
// number is waiting. Numbers are released only when their change leaves mods, so no two pending
// changes share one, and Recv36 can find a change by number alone.
u32 TakeSequence(AttribState* s) {
    if (!s->freeSequences.empty()) {
        const u32 seq = s->freeSequences.back();
        s->freeSequences.pop_back();
        return seq;
    }
    return s->nextSequence++;
}

void Predict(AttribState* s, u32 attrib, i32 deltaBase, i32 deltaPoints, u32 request) {
    AttribMod m{TakeSequence(s), attrib, deltaBase, deltaPoints};
    // Apply comes before the push because it may cut the deltas, and mods must hold the amounts
    // really applied. The costs and the announcement follow, so that listeners see the new base
    // with its new prices.
    Apply(s, &m);
    s->mods.push_back(m);
    RefreshCosts(s, attrib);
    AnnounceEntry(s, attrib);
    Send({request, s->agent, m.sequence, attrib});
}

// ---- Server messages ----

u32 Recv36(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), sequence = r.U32();
    AttribState* s = FindState(agent);
    if (!s)
        return 1;
    // The acknowledged prediction is removed, not made permanent: the server's own values already
    // carry the change or will bring it. If the server reported base 6 while a raise was pending,
    // the entry showed 7, and undoing the raise brings it back to 6.
    auto it = std::find_if(s->mods.begin(), s->mods.end(), [&](const AttribMod& m) { return m.sequence == sequence; });
    if (it == s->mods.end())
        return Drop(0x36, "no prediction carries the sequence");
    if (it != s->mods.begin())
        LogMsg(2, "CharCli: attribute change %u of agent %u acknowledged out of order", sequence, agent);
    // Copied out because the erase invalidates the iterator, while Undo and the release of the
    // number still need the change.
    const AttribMod m = *it;
    s->mods.erase(it);
    Undo(s, m);
    s->freeSequences.push_back(m.sequence);
    return 1;
}

// The only handler here that creates an attribute state; the others need it to exist. A second
// message for the same agent leaves the present state as it is.
u32 Recv37(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), points = r.U32(), total = r.U32();
    if (!AgentOk(agent))
        return Drop(0x37, "agent past the limit");
    bool inserted = false;
    AttribState* s = FindOrInsertSorted(Ctx()->attribStates, agent, &inserted);
    if (!inserted)
        return Drop(0x37, "the agent has attributes already");
    s->attribPointsAvail = (i32)points;
    s->attribPointsTotal = total;
    return 1;
}

u32 Recv38(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), points = r.U32();
    AttribState* s = FindState(agent);
    if (!s)
        return Drop(0x38, "the agent has no attributes");
    s->attribPointsAvail = (i32)points;
    // Lays the pending costs over the server's count, cutting them as Apply does: 10 points with a
    // raise of cost 4 pending leave 6.
    for (AttribMod& m : s->mods) {
        if (m.deltaPoints < 0 && s->attribPointsAvail + m.deltaPoints < 0)
            m.deltaPoints = -s->attribPointsAvail;
        s->attribPointsAvail += m.deltaPoints;
    }
    AnnouncePoints(s, (i32)points);
    return 1;
}

u32 Recv39(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), total = r.U32();
    AttribState* s = FindState(agent);
    if (!s)
        return Drop(0x39, "the agent has no attributes");
    s->attribPointsTotal = total;
    Broadcast(UI_MSG_ATTRIB_POINTS_TOTAL, {agent, total});
    return 1;
}

u32 Recv3A(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    u32 count;
    const u8* words = r.Var(48 * 4, &count);
    // The words come as three runs of n: ids, then bases, then values. Six words give n = 2, with
    // ids at 0 and 1, bases at 2 and 3, values at 4 and 5. Words beyond a multiple of three are
    // ignored.
    const u32 n = std::min(count, 48u) / 3;
    AttribState* s = FindState(agent);
    if (!s)
        return Drop(0x3a, "the agent has no attributes");
    // Every id and base is checked before anything changes, so a dropped message leaves the state
    // whole.
    for (u32 i = 0; i < n; ++i) {
        if (Word(words + 4 * i) >= CHAR_ATTRIBS)
            return Drop(0x3a, "attribute past the table");
        if (Word(words + 4 * (n + i)) > ATTRIB_BASE_MAX)
            return Drop(0x3a, "base past the last rank");
    }
    // A full list ends all predictions. Undoing them matters for the points, which this message
    // does not carry; the entries are wiped just below.
    for (const AttribMod& m : s->mods) {
        s->freeSequences.push_back(m.sequence);
        Undo(s, m);
    }
    s->mods.clear();
    s->mods.shrink_to_fit();
    for (CharCliAttribEntry& e : s->attrib)
        e = {};
    s->available.clear();
    for (u32 i = 0; i < n; ++i) {
        const u32 a = Word(words + 4 * i);
        InsertAvailable(s, a);
        SetEntry(s, a, Word(words + 4 * (n + i)), Word(words + 4 * (2 * n + i)));
        AnnounceEntry(s, a);
    }
    // Adds, at zero, the attributes the professions grant but the list left out.
    Rebuild(s);
    return 1;
}

u32 Recv3B(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), attrib = r.U32(), base = r.U32(), value = r.U32();
    if (attrib >= CHAR_ATTRIBS)
        return Drop(0x3b, "attribute past the table");
    if (base > ATTRIB_BASE_MAX)
        return Drop(0x3b, "base past the last rank");
    AttribState* s = FindState(agent);
    if (!s)
        return Drop(0x3b, "the agent has no attributes");
    InsertAvailable(s, attrib);
    SetEntry(s, attrib, base, value);
    AnnounceEntry(s, attrib);
    // If the server set a disallowed attribute to zero, this takes it off the list again.
    Rebuild(s);
    return 1;
}

u32 RecvB5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), bits = r.U32();
    Profession* p = FindSorted(Ctx()->professions, agent);
    if (!p) {
        LogMsg(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array", agent, bits);
        return 1;
    }
    p->secondaryBits = bits;
    Broadcast(UI_MSG_PROFESSION_BITS, {agent, bits});
    return 1;
}

u32 RecvB6(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), primary = r.U32(), secondary = r.U32();
    if (!AgentOk(agent))
        return Drop(0xb6, "agent past the limit");
    if (primary >= CHAR_PROFESSIONS || secondary >= CHAR_PROFESSIONS)
        return Drop(0xb6, "profession past the table");
    // Looked up before the profession record is made, so that a dropped message leaves no record
    // behind.
    AttribState* s = FindState(agent);
    if (!s)
        return Drop(0xb6, "the agent has no attributes");
    Profession* p = FindOrInsertSorted(Ctx()->professions, agent);
    p->primary = primary;
    p->secondary = secondary;
    Broadcast(UI_MSG_PROFESSIONS, {agent, primary, secondary});
    Rebuild(s);
    return 1;
}

}  // namespace

// Pending predictions go with the state; an acknowledgement that arrives later finds no state and
// is ignored.
void RemoveAgentAttribs(u32 agent) {
    EraseSorted(Ctx()->attribStates, agent);
    EraseSorted(Ctx()->professions, agent);
}

void AddAttribHandlers(HandlerList* list) {
    list->Add(0x36, Recv36);
    list->Add(0x37, Recv37);
    list->Add(0x38, Recv38);
    list->Add(0x39, Recv39);
    list->Add(0x3a, Recv3A);
    list->Add(0x3b, Recv3B);
    list->Add(0xb5, RecvB5);
    list->Add(0xb6, RecvB6);
}

}  // namespace CharClient

using namespace CharClient;

bool CharCliAttribHasState(u32 agent) {
    return FindState(agent) != nullptr;
}

// The pointer leads into the live state, where later messages change the entry in place, so use it
// at once and do not keep it.
const CharCliAttribEntry* CharCliGetAttrib(u32 agent, u32 attrib) {
    ASSERTMSG(attrib < CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    return &NeedState(agent)->attrib[attrib];
}

// Start with *index at 0; each call moves it on, and null marks the end. A message that changes
// the list between calls shifts the positions.
const CharCliAttribEntry* CharCliAttribEnum(u32 agent, u32* index) {
    AttribState* s = NeedState(agent);
    if (*index >= s->available.size())
        return nullptr;
    return &s->attrib[s->available[(*index)++]];
}

i32 CharCliAttribGetPointsAvail(u32 agent) {
    return NeedState(agent)->attribPointsAvail;
}

u32 CharCliAttribGetPointsTotal(u32 agent) {
    return NeedState(agent)->attribPointsTotal;
}

void CharCliAttribRaise(u32 agent, u32 attrib) {
    ASSERTMSG(attrib < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    AttribState* s = NeedState(agent);
    const u32 next = s->attrib[attrib].pointsNext;
    // An unaffordable or impossible raise is silently ignored. With cost 4 and 10 points, the
    // raise is predicted at once and leaves 6.
    if (!next || next == POINTS_NONE || next > (u32)s->attribPointsAvail)
        return;
    Predict(s, attrib, 1, -(i32)next, 0x0e);
}

void CharCliAttribLower(u32 agent, u32 attrib) {
    ASSERTMSG(attrib < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    AttribState* s = NeedState(agent);
    if (!s->attrib[attrib].baseValue)
        return;
    // The refund is the price of the current predicted rank, so repeated lowerings each return the
    // cost of their own step.
    Predict(s, attrib, -1, (i32)s->attrib[attrib].pointsLast, 0x0d);
}

// Unlike Raise and Lower, nothing is predicted and no number is sent: the local values change only
// when the server reports them. Both arrays must hold at least the cut count of elements.
void CharCliAttribSetAll(u32 agent, u32 count, const u32* attribs, const u32* values) {
    NeedState(agent);
    count = std::min(count, 16u);  // the request carries at most 16 of each: a longer one is cut
    Send({0x0f, agent, count, (uintptr_t)attribs, count, (uintptr_t)values});
}

u32 CharCliGetProfessionPrimary(u32 agent) {
    const Profession* p = FindProfession(agent);
    return p ? p->primary : PROFESSION_NONE;
}

u32 CharCliGetProfessionSecondary(u32 agent) {
    const Profession* p = FindProfession(agent);
    return p ? p->secondary : PROFESSION_NONE;
}

u32 CharCliGetProfessionBits(u32 agent) {
    const Profession* p = FindProfession(agent);
    return p ? p->secondaryBits : 0;
}

// An agent without a record answers 0 for every profession, even PROFESSION_NONE, which the two
// getters above return for it.
u32 CharCliHasProfession(u32 agent, u32 profession) {
    const Profession* p = FindProfession(agent);
    return p && (p->primary == profession || p->secondary == profession) ? 1 : 0;
}
