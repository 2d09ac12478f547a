// Skill bars of the agents whose bars the server reports: the eight hot keys with their skill
// copies, adrenaline, recharge, disabled, pending and active marks; the player's skill use and
// bar requests; the server's skill messages.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Stored in rechargeEnd for a recharge without a time limit. RechargeEnd steps over this value, so
// a timed recharge can't be taken for an endless one.
constexpr u32 RECHARGE_FOREVER = 0xFFFFFFFF;
// The largest positive i32. CharCliSkillBarGetRecharge takes a signed difference from the clock,
// so a longer recharge would come out negative and read as already over.
constexpr u32 RECHARGE_MAX_MS = 0x7FFFFFFF;
constexpr u32 ADRENALINE_SPEND_OTHERS = 25;
constexpr u32 SKILL_TYPE_NONE = 0;
constexpr u32 SKILL_TYPE_OWN_REQUEST = 14;
constexpr u32 SKILL_TYPE_UNUSABLE = 17;
constexpr f32 ADRENALINE_GAIN_SHOWN = 25.0f;

// Without the mission hook the map counts as an outpost: bar edits are allowed, while skill use
// and orders return early.
u32 MapKind() {
    return Procs().missionGetMap ? Procs().missionGetMap() : MISSION_MAP_OUTPOST;
}

// Used by the queries and player requests, which may pass agent 0 only under the synth flag. The
// message handlers search the list directly, so an agent 0 from the server doesn't assert. The
// result can be null.
HotKeyState* State(u32 agent) {
    Context* c = Ctx();
    ASSERTMSG(agent || (c->clientFlags & CHAR_CLIENT_FLAG_SYNTH), "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
    return FindSorted(c->hotKeyStates, agent);
}

// The first hot key holding (skill, copy), or null.
SkillBarEntry* Entry(HotKeyState* s, u32 skill, u32 copy) {
    for (SkillBarEntry& e : s->hotKey)
        if (e.skill == skill && e.copy == copy)
            return &e;
    return nullptr;
}

// Skill in the high half, copy in the low: skill 5, copy 2 gives 0x00050002. Copies that differ
// only above bit 15 would share a key.
u32 PendingKey(u32 skill, u32 copy) {
    return skill << 16 | (copy & 0xFFFF);
}

// A recharge end on the clock: never 0 or 0xFFFFFFFF, which mean none and without end.
u32 RechargeEnd(u32 ms) {
    u32 end = TimeGetMs() + ms;
    // The sum may wrap past 2^32, so both reserved values can come up in a row: an end of
    // 0xFFFFFFFF steps to 0 and then to 1, which a single increment would not manage.
    while (end == 0 || end == RECHARGE_FOREVER)
        ++end;
    return end;
}

// Milliseconds of a number of seconds, held below 2^31.
u32 SecondsToMs(f32 seconds) {
    // Written as a negated test so that NaN gives 0 too, like zero and negative seconds.
    if (!(seconds > 0))
        return 0;
    const f64 ms = std::nearbyint((f64)seconds * 1000.0);
    // The limit is tested before the cast because converting a double that doesn't fit in u32 is
    // undefined.
    return ms >= RECHARGE_MAX_MS ? RECHARGE_MAX_MS : (u32)ms;
}

// Skill 0 and ids past the table are ignored here, so callers need not filter empty keys.
void PreloadEffects(u32 skill) {
    if (!Procs().modelPreload || !skill || skill >= SKILLS)
        return;
    for (u32 effect : ConstSkillGet(skill)->effects) {
        if (effect >= CONST_EFFECT_NONE)
            continue;
        if (const u32 file = ConstEffectGet(effect)->file)
            Procs().modelPreload(file);
    }
}

// Counts the uses of one skill copy that await an answer. Two quick uses give a count of 2 but one
// broadcast, and the mark then needs two calls of PendingDone to go away.
void PendingAdd(HotKeyState* s, u32 skill, u32 copy) {
    bool inserted = false;
    SkillPending* p = FindOrInsertSorted(s->pending, PendingKey(skill, copy), &inserted);
    if (!inserted) {
        ++p->refCount;
        return;
    }
    p->refCount = 1;
    Broadcast(UI_MSG_SKILL_PENDING, {s->agent, skill, copy, 1});
}

// Takes back one PendingAdd. The entry is erased and the mark announced as off when the count
// reaches 0; an answer that matches no entry is only logged.
void PendingDone(HotKeyState* s, u32 skill, u32 copy) {
    SkillPending* p = FindSorted(s->pending, PendingKey(skill, copy));
    if (!p) {
        LogMsg(2, "Pending skill %u copy %d not found", skill, (i32)copy);
        return;
    }
    // A count of 0 is never left in the list, since the entry is erased at that point.
    // Decrementing 0 would wrap and keep the mark on.
    ASSERTMSG(p->refCount, "pending->refCount");
    if (--p->refCount)
        return;
    EraseSorted(s->pending, PendingKey(skill, copy));
    Broadcast(UI_MSG_SKILL_PENDING, {s->agent, skill, copy, 0});
}

bool IsAlive(const CCharClient* ch) {
    return ch && !ch->IsDead();
}

// ---- Server messages ----

u32 Recv63(const void* msg, void*) {
    CMsgReader r(msg);
    // Declarators are initialised from left to right, so this order is the order of the fields in
    // the message. The other handlers read theirs the same way; reordering the names changes what
    // is read.
    const u32 agent = r.U32(), hotKey = r.U32(), value = r.U32();
    // The shifts below need an index inside the bar; a shift by 32 or more is undefined.
    if (hotKey >= HOTKEYS)
        return Drop(0x63, "hot key past the bar");
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s)
        return 1;
    if (value)
        s->disabledMask |= 1u << hotKey;
    else
        s->disabledMask &= ~(1u << hotKey);
    Broadcast(UI_MSG_SKILL_DISABLED, {agent, hotKey, value ? 1u : 0u});
    return 1;
}

u32 Recv64(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), mask = r.U32() & 0xFF;
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s)
        return 1;
    // Only keys whose bit differs are announced. Going from 0b0101 to 0b0110 gives 0b0011: key 0
    // is reported enabled and key 1 disabled.
    const u32 changed = (s->disabledMask ^ mask) & 0xFF;
    // Stored before the broadcasts, so a listener that queries another key already finds the new
    // mask.
    s->disabledMask = mask;
    for (u32 k = 0; k < HOTKEYS; ++k)
        if (changed >> k & 1)
            Broadcast(UI_MSG_SKILL_DISABLED, {agent, k, mask >> k & 1});
    return 1;
}

u32 Recv67(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr;
    if (!e)
        return 1;
    const u32 k = (u32)(e - s->hotKey);
    // A repeated message for the key that is already active changes and announces nothing.
    if (s->activeHotKey == k)
        return 1;
    // The former active skill is announced as off before the new one as on. The range test also
    // covers HOTKEY_NONE.
    if (s->activeHotKey < HOTKEYS) {
        const SkillBarEntry& old = s->hotKey[s->activeHotKey];
        Broadcast(UI_MSG_SKILL_ACTIVE, {agent, old.skill, old.copy, 0});
    }
    s->activeHotKey = k;
    Broadcast(UI_MSG_SKILL_ACTIVE, {agent, skill, copy, 1});
    return 1;
}

u32 Recv68(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s || s->activeHotKey >= HOTKEYS)
        return 1;
    // Refers to the bar entry, not to the index, so it still names the right skill after the index
    // is cleared on the next line.
    const SkillBarEntry& old = s->hotKey[s->activeHotKey];
    s->activeHotKey = HOTKEY_NONE;
    Broadcast(UI_MSG_SKILL_ACTIVE, {agent, old.skill, old.copy, 0});
    return 1;
}

u32 RecvCE(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), amount = r.U32();
    Context* c = Ctx();
    HotKeyState* s = FindSorted(c->hotKeyStates, agent);
    if (!s)
        return 1;
    bool gained = false;
    for (SkillBarEntry& e : s->hotKey) {
        // Empty and recharging keys gain nothing. A nonzero rechargeEnd counts as recharging even
        // when its time has passed; it takes a message or a bar change to set it back to 0.
        if (e.rechargeEnd || !e.skill)
            continue;
        const u32 cost = ConstSkillGet(e.skill)->adrenaline;
        if (!cost)
            continue;
        // Added in 64 bits so that a large amount can't wrap before the cap. With a cost of 100,
        // 80 plus 25 is held at 100.
        const u64 sum = (u64)e.adrenaline + amount;
        e.adrenaline = sum < cost ? (u32)sum : cost;
        gained = true;
    }
    if (!gained)
        return 1;
    Broadcast(UI_MSG_SKILL_ADRENALINE_GAIN, {agent, FloatWord(ADRENALINE_GAIN_SHOWN)});
    // Queued before the show call is made or deferred, because CharCliSkillAdrenalineShow takes
    // one agent off the queue and asserts that there is one. Until it runs, adrenalineShown keeps
    // the value from before the gain.
    c->skillAdrenalineUpdate.push_back(agent);
    if (Procs().runDeferred)
        Procs().runDeferred(CharCliSkillAdrenalineShow);
    else
        CharCliSkillAdrenalineShow();
    return 1;
}

u32 RecvCF(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s)
        return 1;
    // Both fields are cleared together, so a show call still in the queue copies 0 and can't bring
    // the old value back.
    for (SkillBarEntry& e : s->hotKey)
        e.adrenaline = e.adrenalineShown = 0;
    Broadcast(UI_MSG_SKILL_ADRENALINE, {agent});
    return 1;
}

u32 RecvD0(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32(), value = r.U32();
    if (!skill)
        return Drop(0xd0, "no skill");
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr;
    if (!e)
        return 1;
    // An absolute value, written to both fields, so it shows at once without passing through the
    // queue.
    e->adrenaline = e->adrenalineShown = value;
    Broadcast(UI_MSG_SKILL_ADRENALINE, {agent});
    return 1;
}

u32 RecvD1(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    if (!skill)
        return Drop(0xd1, "no skill");
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    // When the spent skill copy is not on the bar, the other keys keep their adrenaline.
    if (!s || !Entry(s, skill, copy))
        return 1;
    for (SkillBarEntry& e : s->hotKey) {
        if (!e.skill)
            continue;
        if (e.skill == skill && e.copy == copy) {
            e.adrenaline = e.adrenalineShown = 0;
        } else {
            // The two fields are lowered separately, as the shown one may lag behind a gain: 75
            // with 50 shown becomes 50 with 25 shown. The comparison stops small values at 0,
            // since an unsigned 20 - 25 would wrap.
            e.adrenaline = e.adrenaline > ADRENALINE_SPEND_OTHERS ? e.adrenaline - ADRENALINE_SPEND_OTHERS : 0;
            e.adrenalineShown =
                e.adrenalineShown > ADRENALINE_SPEND_OTHERS ? e.adrenalineShown - ADRENALINE_SPEND_OTHERS : 0;
        }
    }
    Broadcast(UI_MSG_SKILL_ADRENALINE, {agent});
    return 1;
}

u32 RecvD2(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    const u8* words = r.Var(128 * 4, &count);
    Ctx()->skillWords.clear();
    for (u32 i = 0; i < count && i < 128; ++i)
        Ctx()->skillWords.push_back(Word(words + 4 * i));
    return 1;
}

u32 RecvD8(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), hotKey = r.U32(), skill = r.U32(), copy = r.U32();
    if (hotKey >= HOTKEYS)
        return Drop(0xd8, "hot key past the bar");
    // Bar entries are later used to index the skill table, as in RecvCE, so an id past its end
    // must not get onto the bar.
    if (skill >= SKILLS)
        return Drop(0xd8, "skill past the skill table");
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s)
        return 1;
    // The key starts afresh: adrenaline and recharge are lost even if the same skill copy is sent
    // again.
    s->hotKey[hotKey] = SkillBarEntry{};
    s->hotKey[hotKey].skill = skill;
    s->hotKey[hotKey].copy = copy;
    if (MapKind() == MISSION_MAP_GAME)
        PreloadEffects(skill);
    Broadcast(UI_MSG_SKILL_BAR, {agent});
    return 1;
}

// Orders by skill, then copy. RecvD9 sorts and searches with it, and both must use the same order
// for the search to work.
bool EntryLess(const SkillBarEntry& a, const SkillBarEntry& b) {
    return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
}

u32 RecvD9(const void* msg, void*) {
    // Replaces the whole bar. With reset 0, skill copies that stay on the bar keep their
    // adrenaline and recharge, even on another key; with reset nonzero, all keys start empty of
    // both.
    CMsgReader r(msg);
    const u32 agent = r.U32();
    u32 skillCount, copyCount;
    const u8* skills = r.Var(HOTKEYS * 4, &skillCount);
    const u8* copies = r.Var(HOTKEYS * 4, &copyCount);
    const u32 reset = r.U32();
    // If the two lists differ in length the shorter one counts, and the keys beyond it are left
    // empty.
    const u32 count = std::min({skillCount, copyCount, HOTKEYS});
    // The whole list is checked before anything is changed, so a dropped message leaves the bar as
    // it was.
    for (u32 i = 0; i < count; ++i)
        if (Word(skills + 4 * i) >= SKILLS)
            return Drop(0xd9, "skill past the skill table");
    Context* c = Ctx();
    HotKeyState* s = FindSorted(c->hotKeyStates, agent);
    SkillBarEntry old[HOTKEYS];
    const bool keep = s && !reset;
    if (!s) {
        // An agent without a state gets one only from a reset message. The handlers that find no
        // state ignore their message, so this has to come first for a new agent.
        if (!reset)
            return 1;
        s = FindOrInsertSorted(c->hotKeyStates, agent);
        ASSERTMSG(s, "hotKeyState");
    }
    // The old entries must be copied out before the bar is cleared below.
    if (keep) {
        std::copy(std::begin(s->hotKey), std::end(s->hotKey), old);
        std::sort(std::begin(old), std::end(old), EntryLess);
    }
    // The active key and the disabled bits belong to positions, so they are not carried over to
    // the new layout. Pending marks are kept by skill and copy and stay.
    s->activeHotKey = HOTKEY_NONE;
    s->disabledMask = 0;
    for (SkillBarEntry& e : s->hotKey)
        e = SkillBarEntry{};
    const bool game = MapKind() == MISSION_MAP_GAME;
    for (u32 i = 0; i < count; ++i) {
        SkillBarEntry want{};
        want.skill = Word(skills + 4 * i);
        want.copy = Word(copies + 4 * i);
        s->hotKey[i] = want;
        if (keep) {
            const SkillBarEntry* at = std::lower_bound(std::begin(old), std::end(old), want, EntryLess);
            // lower_bound gives the first entry not less than the wanted one, which may be a
            // different skill, hence the test for equality.
            if (at != std::end(old) && at->skill == want.skill && at->copy == want.copy)
                s->hotKey[i] = *at;
        }
        if (game)
            PreloadEffects(want.skill);
    }
    Broadcast(UI_MSG_SKILL_BAR, {agent});
    return 1;
}

// 0xe1 and 0xe2: a pending use answered.
u32 RecvPendingDone(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    if (HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent))
        PendingDone(s, skill, copy);
    return 1;
}

u32 RecvE3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    // CharCliSkillUse has already added the mark when it sent the request. Adding it again here
    // would leave a count of 1 after the answer.
    if (agent == CharCliGetControlledAgent())
        return 1;
    if (HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent))
        PendingAdd(s, skill, copy);
    return 1;
}

// Both adrenaline fields of a recharging entry drop to 0.
void SpendOnRecharge(SkillBarEntry* e, u32 announced) {
    // Tested before the fields are cleared. Adrenaline that was gained but not yet shown is
    // dropped without a broadcast, as nothing visible changes.
    const bool shown = e->adrenalineShown != 0;
    e->adrenaline = e->adrenalineShown = 0;
    if (shown)
        Broadcast(UI_MSG_SKILL_ADRENALINE, {announced});
}

u32 RecvE4(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32(), seconds = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr;
    if (!e)
        return 1;
    SpendOnRecharge(e, CharCliGetControlledAgent());
    // 64 bits, because 5,000,000 seconds are already more milliseconds than a u32 holds. The end
    // time is capped, while the broadcast carries the seconds as sent.
    const u64 ms = (u64)seconds * 1000;
    // Zero seconds must store 0 itself: RechargeEnd(0) gives the current time, which would read as
    // still recharging.
    e->rechargeEnd = seconds ? RechargeEnd(ms < RECHARGE_MAX_MS ? (u32)ms : RECHARGE_MAX_MS) : 0;
    const uintptr_t shown = FloatWord((f32)seconds);
    Broadcast(UI_MSG_SKILL_RECHARGE, {agent, skill, copy, shown, shown});
    return 1;
}

u32 RecvE5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    // Ends the recharge without a broadcast; listeners find it by asking
    // CharCliSkillBarGetRecharge.
    if (SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr)
        e->rechargeEnd = 0;
    return 1;
}

u32 RecvE6(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32();
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr;
    if (!e)
        return 1;
    SpendOnRecharge(e, agent);
    e->rechargeEnd = RECHARGE_FOREVER;
    const uintptr_t forever = FloatWord(INFINITY);
    Broadcast(UI_MSG_SKILL_RECHARGE, {agent, skill, copy, forever, forever});
    return 1;
}

u32 RecvE7(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), copy = r.U32(), total = r.U32();
    const f32 remaining = Float(r.U32());
    // NaN and infinity are refused here; an endless recharge is set by RecvE6.
    if (!Finite(remaining))
        return Drop(0xe7, "remaining recharge is no number");
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    SkillBarEntry* e = s ? Entry(s, skill, copy) : nullptr;
    if (!e)
        return 1;
    e->rechargeEnd = remaining == 0 ? 0 : RechargeEnd(SecondsToMs(remaining));
    Broadcast(UI_MSG_SKILL_RECHARGE, {agent, skill, copy, FloatWord(remaining), FloatWord((f32)total)});
    return 1;
}

// ---- The skill inventory ----

u32 CountOf(u32 skill) {
    // A skill without a record counts as one copy, whether it is learned or not, so callers that
    // care must test the learned bit first.
    const SkillCount* n = FindSorted(Ctx()->skillCounts, skill);
    return n ? n->copies : 1;
}

u32 RecvDA(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    const u8* words = r.Var(128 * 4, &count);
    // A bit set with 32 skills to a word: skill 37 is bit 5 of word 1.
    std::vector<u32>& learned = Ctx()->learned;
    learned.clear();
    for (u32 i = 0; i < count && i < 128; ++i)
        learned.push_back(Word(words + 4 * i));
    if (!learned.empty())
        learned[0] &= ~1u;  // skill 0 is no skill
    // Trailing zero words hold no skills; dropping them shortens the walk in
    // CharCliSkillInventoryEnum.
    while (!learned.empty() && !learned.back())
        learned.pop_back();
    BroadcastValue(UI_MSG_SKILL_INVENTORY, 0);
    return 1;
}

u32 RecvDB(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 skill = r.U32(), copies = r.U32();
    if (!copies)
        return Drop(0xdb, "no copies");
    if (!skill)
        return Drop(0xdb, "no skill");
    Context* c = Ctx();
    BitSet(&c->learned, skill);
    FindOrInsertSorted(c->skillCounts, skill)->copies = copies;
    // Copies are numbered from 0, so with three copies the one announced is number 2.
    Broadcast(UI_MSG_SKILL_INVENTORY_ADD, {skill, copies - 1, 0xFFFFFFFF});
    return 1;
}

u32 RecvDC(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 skill = r.U32(), copies = r.U32();
    if (!skill)
        return Drop(0xdc, "no skill");
    Context* c = Ctx();
    // Sets the count outright, without a broadcast. One copy needs no record because CountOf
    // answers 1 without it.
    if (!copies) {
        BitClear(&c->learned, skill);
        EraseSorted(c->skillCounts, skill);
    } else if (copies == 1) {
        BitSet(&c->learned, skill);
        EraseSorted(c->skillCounts, skill);
    } else {
        BitSet(&c->learned, skill);
        FindOrInsertSorted(c->skillCounts, skill)->copies = copies;
    }
    return 1;
}

u32 RecvDD(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 skill = r.U32();
    Context* c = Ctx();
    BitClear(&c->learned, skill);
    // Read before the record is erased; afterwards CountOf would answer 1 and the higher copies
    // would not be announced as removed.
    const u32 n = CountOf(skill);
    EraseSorted(c->skillCounts, skill);
    // Removes from the highest copy down, for three copies 2, 1, 0, so the numbers of those still
    // to come stay valid. The test before the decrement lets the unsigned counter end after 0.
    for (u32 copy = n; copy-- > 0;)
        Broadcast(UI_MSG_SKILL_INVENTORY_REMOVE, {skill, copy});
    return 1;
}

// Puts the target on the key that held the source copy, without its adrenaline or recharge, and
// renumbers the higher copies. If copy 1 of three is replaced, copy 2 becomes copy 1 and copy 0
// stays.
void BarReplace(u32 agent, u32 target, u32 source, u32 sourceCopy) {
    HotKeyState* s = FindSorted(Ctx()->hotKeyStates, agent);
    if (!s)
        return;
    for (SkillBarEntry& e : s->hotKey) {
        if (e.skill != source)
            continue;
        if (e.copy == sourceCopy) {
            e = SkillBarEntry{};
            e.skill = target;
            e.copy = 0;
        } else if (e.copy > sourceCopy) {
            --e.copy;
        }
    }
    PreloadEffects(target);
    Broadcast(UI_MSG_SKILL_BAR, {agent});
}

u32 RecvD5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 target = r.U32(), source = r.U32(), sourceCopy = r.U32();
    Context* c = Ctx();
    // All refusals come before the first change, so a dropped message leaves the inventory and the
    // bar alone.
    if (target >= SKILLS || source >= SKILLS)
        return Drop(0xd5, "skill past the skill table");
    if (!target || !source || target == source)
        return Drop(0xd5, "target and source are not two skills");
    if (FindSorted(c->skillCounts, target))
        return Drop(0xd5, "the target skill has a count");
    const u32 copies = CountOf(source);
    if (sourceCopy >= copies)
        return Drop(0xd5, "source copy out of range");
    BitSet(&c->learned, target);
    Broadcast(UI_MSG_SKILL_INVENTORY_ADD, {target, 0, 0xFFFFFFFF});
    // With two or more copies the count goes down by one. Otherwise this was the last copy, and
    // both the record and the learned bit go.
    if (SkillCount* n = FindSorted(c->skillCounts, source); n && n->copies >= 2) {
        --n->copies;
    } else {
        EraseSorted(c->skillCounts, source);
        BitClear(&c->learned, source);
    }
    Broadcast(UI_MSG_SKILL_INVENTORY_REMOVE, {source, sourceCopy});
    if (const u32 controlled = CharCliGetControlledAgent())
        BarReplace(controlled, target, source, sourceCopy);
    BroadcastValue(UI_MSG_SKILL_REPLACED, target);
    return 1;
}

}  // namespace

// The pending marks go with the state. An adrenaline update still queued for the agent is
// harmless, because CharCliSkillAdrenalineShow looks the state up again.
void RemoveAgentSkills(u32 agent) {
    EraseSorted(Ctx()->hotKeyStates, agent);
}

void AddSkillHandlers(HandlerList* list) {
    list->Add(0x63, Recv63);
    list->Add(0x64, Recv64);
    list->Add(0x67, Recv67);
    list->Add(0x68, Recv68);
    list->Add(0xce, RecvCE);
    list->Add(0xcf, RecvCF);
    list->Add(0xd0, RecvD0);
    list->Add(0xd1, RecvD1);
    list->Add(0xd2, RecvD2);
    list->Add(0xd5, RecvD5);
    list->Add(0xd8, RecvD8);
    list->Add(0xd9, RecvD9);
    list->Add(0xda, RecvDA);
    list->Add(0xdb, RecvDB);
    list->Add(0xdc, RecvDC);
    list->Add(0xdd, RecvDD);
    list->Add(0xe1, RecvPendingDone);
    list->Add(0xe2, RecvPendingDone);
    list->Add(0xe3, RecvE3);
    list->Add(0xe4, RecvE4);
    list->Add(0xe5, RecvE5);
    list->Add(0xe6, RecvE6);
    list->Add(0xe7, RecvE7);
}

}  // namespace CharClient

using namespace CharClient;

// ---- Queries ----

void CharCliSkillBarGet(u32 agent, u32 hotKey, u32* skill, u32* copy) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const HotKeyState* s = State(agent);
    *skill = s ? s->hotKey[hotKey].skill : 0;
    *copy = s ? s->hotKey[hotKey].copy : 0;
}

u32 CharCliSkillBarGetAdrenaline(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const HotKeyState* s = State(agent);
    // The shown value, which trails the gained one until CharCliSkillAdrenalineShow has run.
    return s ? s->hotKey[hotKey].adrenalineShown : 0;
}

u32 CharCliSkillBarIsDisabled(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const HotKeyState* s = State(agent);
    return s ? s->disabledMask >> hotKey & 1 : 0;
}

u32 CharCliSkillBarIsPending(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    HotKeyState* s = State(agent);
    if (!s)
        return 0;
    const SkillBarEntry& e = s->hotKey[hotKey];
    // Looked up by skill and copy, so the mark follows the skill when it is moved to another key.
    return FindSorted(s->pending, PendingKey(e.skill, e.copy)) ? 1 : 0;
}

u32 CharCliSkillBarIsActive(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const HotKeyState* s = State(agent);
    return s && s->activeHotKey == hotKey ? 1 : 0;
}

u32 CharCliSkillBarGetRecharge(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const HotKeyState* s = State(agent);
    if (!s)
        return 0;
    const u32 end = s->hotKey[hotKey].rechargeEnd;
    if (!end)
        return 0;
    if (end == RECHARGE_FOREVER)
        return RECHARGE_MAX_MS;
    // By signed difference, so that the clock's wrap does not end a recharge early or late.
    const i32 left = (i32)(end - TimeGetMs());
    // With an end of 0x10 and the clock at 0xFFFFFFF0, 32 ms are left. Once the time has passed
    // the result stays 1, not 0, so the skill is not ready until rechargeEnd is cleared.
    return left > 0 ? (u32)left : 1;
}

// ---- The player's requests ----

void CharCliSkillUse(u32 agent, u32 hotKey, u32 target, u32 flag) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    if (MapKind() != MISSION_MAP_GAME)
        return;
    Context* c = Ctx();
    if (!IsAlive(c->playerControlledChar))
        return;
    HotKeyState* s = State(agent);
    if (!s || !s->hotKey[hotKey].skill)
        return;
    // Also refuses a skill whose time has run out but whose recharge has not been cleared yet.
    if (CharCliSkillBarGetRecharge(agent, hotKey))
        return;
    const u32 skill = s->hotKey[hotKey].skill, copy = s->hotKey[hotKey].copy;
    const ConstSkill* record = ConstSkillGet(skill);
    if (record->type == SKILL_TYPE_NONE || record->type == SKILL_TYPE_UNUSABLE)
        return;
    // The character is halted before the request goes out, unless the skill's type or flag exempts
    // it.
    if (!ConstSkillTypeIsRestricted(record->type) && !(record->flags & SKILL_FLAG_NO_STOP))
        c->playerControlledChar->Stop();
    // Marked at once, without waiting for the server; RecvPendingDone takes the mark away when the
    // answer comes.
    PendingAdd(s, skill, copy);
    Send({record->type == SKILL_TYPE_OWN_REQUEST ? 0x26u : 0x45u, skill, copy, target, flag & 0xFF});
}

void CharCliSkillBarSet(u32 agent, u32 hotKey, u32 skill, u32 copy) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (MapKind() != MISSION_MAP_OUTPOST && !(Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        return;
    HotKeyState* s = State(agent);
    if (!s)
        return;
    // The local bar changes right after the request, without waiting for an answer. A later 0xd8
    // or 0xd9 message overwrites it.
    Send({0x5b, agent, hotKey, skill, copy});
    s->hotKey[hotKey] = SkillBarEntry{};
    s->hotKey[hotKey].skill = skill;
    s->hotKey[hotKey].copy = copy;
    s->disabledMask &= ~(1u << hotKey);
    Broadcast(UI_MSG_SKILL_BAR, {agent});
}

void CharCliSkillBarSetAll(u32 agent, u32 count, const u32* skills) {
    ASSERTMSG(count <= HOTKEYS, "count <= CHAR_SKILL_HOTKEYS");
    if (MapKind() != MISSION_MAP_OUTPOST && !(Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        return;
    HotKeyState* s = State(agent);
    if (!s)
        return;
    Send({0x5c, agent, count, (uintptr_t)skills});
    // Clears the whole bar first, so the keys from count up end empty.
    for (SkillBarEntry& e : s->hotKey)
        e = SkillBarEntry{};
    for (u32 i = 0; i < count; ++i) {
        s->hotKey[i].skill = skills[i];
        // Counts the same skill among the earlier keys to number the copies: skills 7, 9, 7 get
        // copies 0, 0, 1.
        s->hotKey[i].copy = (u32)std::count(skills, skills + i, skills[i]);
    }
    s->disabledMask = 0;
    Broadcast(UI_MSG_SKILL_BAR, {agent});
}

void CharCliSkillBarSwap(u32 agent, u32 hotKey1, u32 hotKey2) {
    ASSERTMSG(hotKey1 < HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERTMSG(hotKey2 < HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    HotKeyState* s = State(agent);
    if (!s)
        return;
    SkillBarEntry& a = s->hotKey[hotKey1];
    SkillBarEntry& b = s->hotKey[hotKey2];
    // Two filled keys are sent as an exchange, one filled key as a move to the other position, and
    // two empty ones send nothing. This must come before std::swap, since a and b name the
    // positions and not the skills.
    if (a.skill && b.skill)
        Send({0x5d, agent, a.skill, a.copy, b.skill, b.copy});
    else if (a.skill)
        Send({0x5e, agent, a.skill, a.copy, hotKey2});
    else if (b.skill)
        Send({0x5e, agent, b.skill, b.copy, hotKey1});
    std::swap(a, b);
    const u32 bit1 = s->disabledMask >> hotKey1 & 1, bit2 = s->disabledMask >> hotKey2 & 1;
    // Each disabled bit moves with its entry. Swapping keys 1 and 4 with only key 1 disabled turns
    // 0x02 into 0x10; equal keys leave the mask unchanged.
    s->disabledMask = (s->disabledMask & ~(1u << hotKey1) & ~(1u << hotKey2)) | bit2 << hotKey1 | bit1 << hotKey2;
    Broadcast(UI_MSG_SKILL_BAR, {agent});
}

void CharCliSkillOrder(u32 agent, u32 hotKey, u32 target) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (MapKind() != MISSION_MAP_GAME)
        return;
    // Orders are only sent: no pending mark is set and the bar is left alone.
    if (const HotKeyState* s = State(agent))
        Send({0x1b, agent, s->hotKey[hotKey].skill, s->hotKey[hotKey].copy, target});
}

void CharCliSkillOrderCancel(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (MapKind() != MISSION_MAP_GAME)
        return;
    if (const HotKeyState* s = State(agent))
        Send({0x1c, agent, s->hotKey[hotKey].skill, s->hotKey[hotKey].copy});
}

void CharCliSkillAdrenalineShow() {
    Context* c = Ctx();
    ASSERTMSG(!c->skillAdrenalineUpdate.empty(), "context->skillAdrenalineUpdateArray.Count()");
    // One agent per call, oldest first, so each queued entry needs its own call.
    const u32 agent = c->skillAdrenalineUpdate.front();
    c->skillAdrenalineUpdate.erase(c->skillAdrenalineUpdate.begin());
    HotKeyState* s = FindSorted(c->hotKeyStates, agent);
    // The agent may have been removed between the gain and this call.
    if (!s)
        return;
    // Copies the current totals, so when two gains are queued for an agent the first call already
    // shows both.
    for (SkillBarEntry& e : s->hotKey)
        e.adrenalineShown = e.adrenaline;
    Broadcast(UI_MSG_SKILL_ADRENALINE, {agent});
}

// ---- The skill inventory ----

u32 CharCliSkillGetLearned(u32 skill) {
    // The bit is tested first because CountOf answers 1 for a skill that was never learned.
    return BitGet(Ctx()->learned, skill) ? CountOf(skill) : 0;
}

u32 CharCliSkillInventoryEnum(u32* cursor, u32* skill, u32* copies) {
    const std::vector<u32>& learned = Ctx()->learned;
    // The caller starts with *cursor at 0 and calls until the result is 0, getting the skills in
    // ascending order. The 64-bit counter keeps the comparison from wrapping for a large cursor.
    for (u64 n = *cursor; n < (u64)learned.size() * 32; ++n) {
        if (!BitGet(learned, (u32)n))
            continue;
        *skill = (u32)n;
        *copies = CountOf((u32)n);
        *cursor = (u32)n + 1;
        return 1;
    }
    *skill = *copies = 0;
    return 0;
}
