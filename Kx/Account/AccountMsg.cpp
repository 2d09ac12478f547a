// The account client's server messages: feature values, account timers with their warnings,
// the account text; the unlock messages are in AccountUnlocks.cpp. Every handler answers 1.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Time.h"
#include "Kx/Account/AccountInt.h"
#include "Kx/Account/AccountMsgTables.h"
#include "Net/Msg/MsgReader.h"

using namespace AccountClient;

namespace {

constexpr u32 THRESHOLDS = (u32)std::size(ACCOUNT_TIMER_THRESHOLDS);

Timer* FindTimer(u32 id) {
    for (Timer& t : Ctx()->timers) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

// Tells the head by its address, so t must point into the timer list, which must not be empty.
bool IsHead(const Timer* t) {
    return t == &Ctx()->timers.front();
}

// An end already past gives 0 instead of wrapping: at now 100, end 90 gives 0 and end 130 gives
// 30.
u32 Until(u32 end, u32 now) {
    return end > now ? end - now : 0;
}

// The seconds a timer has left: the head runs to the earlier of its ends; another counts only
// its second duration, capped at its own.
u32 Remaining(const Timer& t, u32 now, u32 second) {
    if (IsHead(&t))
        return Until(std::min(t.endA, t.endB), now);
    return std::min(t.duration, second);
}

u32 OnFeature(const void* msg, void*) {  // 0x0f
    CMsgReader r(msg);
    Feature f;
    f.id = r.U32();
    f.total = r.U32();
    f.used = r.U32();
    auto& features = Ctx()->features;
    // Finds the first entry whose id is not below the new one, then replaces it or inserts before
    // it, so the list stays sorted for FindFeature's binary search.
    auto at = std::lower_bound(features.begin(), features.end(), f.id,
                               [](const Feature& e, u32 id) { return e.id < id; });
    if (at != features.end() && at->id == f.id)
        *at = f;
    else
        features.insert(at, f);
    BroadcastWords(UI_MSG_ACCOUNT_FEATURE, {f.id, f.total, f.used});
    return 1;
}

u32 OnTimerRemoved(const void* msg, void*) {  // 0x13
    CMsgReader r(msg);
    const u32 id = r.U32();
    auto& timers = Ctx()->timers;
    Timer* t = FindTimer(id);
    if (!t)
        return 1;
    // The pointer becomes an index for the erase; afterwards t no longer stands for the removed
    // timer, so the broadcast takes the id.
    timers.erase(timers.begin() + (t - timers.data()));
    Broadcast(UI_MSG_ACCOUNT_TIMER_REMOVED, id);
    if (timers.empty())
        return 1;
    // The next timer's countdown starts from its whole duration.
    const u32 now = TimeGetSeconds();
    Timer& head = timers.front();
    // Only endA restarts; endB still counts from the timer's arrival and can be the earlier of the
    // two.
    head.endA = now + head.duration;
    BroadcastWords(UI_MSG_ACCOUNT_TIMER_HEAD, {head.id, head.duration, Until(head.endB, now), head.endB});
    return 1;
}

u32 OnTimerSet(const void* msg, void*) {  // 0x14
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 duration = r.U32();
    const u32 second = r.U32();
    auto& timers = Ctx()->timers;
    Timer* t = FindTimer(id);
    // A known timer is rewritten where it stands and keeps its place; a new one goes to the end
    // and is the head only when the list was empty.
    if (!t) {
        timers.emplace_back();
        t = &timers.back();
    }
    const u32 now = TimeGetSeconds();
    *t = {id, duration, now + duration, now + second, 0};
    // Thresholds already passed are not announced.
    const u32 remaining = Remaining(*t, now, second);
    // The thresholds fall from bit 0 on, so the walk stops at the first one not above the time
    // left: with 700 seconds, 2700 and 1800 set bits 0 and 1, and 600 ends it.
    for (u32 i = 0; i < THRESHOLDS && ACCOUNT_TIMER_THRESHOLDS[i] > remaining; ++i)
        t->warned |= 1u << i;
    if (IsHead(t))
        BroadcastWords(UI_MSG_ACCOUNT_TIMER_HEAD, {id, remaining, second, t->endB});
    return 1;
}

u32 OnTimerShortened(const void* msg, void*) {  // 0x15
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 duration = r.U32();
    Timer* t = FindTimer(id);
    if (!t)
        return 1;
    const u32 now = TimeGetSeconds();
    // Only an earlier end is taken; a later one leaves the timer alone, yet the thresholds below
    // are still checked.
    if (now + duration < t->endA) {
        t->duration = duration;
        t->endA = now + duration;
    }
    const u32 remaining = IsHead(t) ? Until(std::min(t->endA, t->endB), now) : std::min(Until(t->endB, now), t->duration);
    for (u32 i = 0; i < THRESHOLDS; ++i) {
        if (t->warned & (1u << i))
            continue;
        // A threshold is announced once the time left is strictly below it. With bits 0 and 1 set
        // and 250 seconds left, 600 and 300 each send a warning and 60 stops the walk; at exactly
        // 300 only 600 would.
        if (ACCOUNT_TIMER_THRESHOLDS[i] <= remaining)
            break;
        t->warned |= 1u << i;
        BroadcastWords(UI_MSG_ACCOUNT_TIMER_WARNING, {id, remaining, 0});
    }
    return 1;
}

u32 OnText(const void* msg, void*) {  // 0x16
    CMsgReader r(msg);
    // The message carries a pointer to this stack buffer, so a receiver that keeps the text must
    // copy it.
    char16_t text[ACCOUNT_TEXT_UNITS];
    r.Text(ACCOUNT_TEXT_UNITS, text, ACCOUNT_TEXT_UNITS);
    Broadcast(UI_MSG_ACCOUNT_TEXT, (uintptr_t)text);
    return 1;
}

const ProtoHandler s_handlers[] = {
    {0x0f, OnFeature},           {0x10, OnFlagCleared},    {0x11, OnItemUnlockRemoved}, {0x12, OnSkillUnlockCleared},
    {0x13, OnTimerRemoved},      {0x14, OnTimerSet},       {0x15, OnTimerShortened},    {0x16, OnText},
    {0x17, OnFlagSet},           {0x18, OnFlagWords},      {0x19, OnItemUnlockSet},     {0x1a, OnItemUnlockPending},
    {0x1b, OnUnlocksCommit},     {0x1c, OnSkillUnlockSet}, {0x1d, OnSkillWords},
};

// Returns a pointer into the vector, good only until the next insertion or clear.
const Feature* FindFeature(u32 id) {
    const auto& features = Ctx()->features;
    auto at = std::lower_bound(features.begin(), features.end(), id, [](const Feature& e, u32 k) { return e.id < k; });
    return at != features.end() && at->id == id ? &*at : nullptr;
}

}  // namespace

u32 AccountCliFeatureGetRemaining(u32 featureId) {
    const Feature* f = FindFeature(featureId);
    return f && f->used < f->total ? f->total - f->used : 0;
}

u32 AccountCliFeatureGetTotal(u32 featureId) {
    const Feature* f = FindFeature(featureId);
    return f ? f->total : 0;
}

u32 AccountCliTimerGetHeadId() {
    const auto& timers = Ctx()->timers;
    return timers.empty() ? ACCOUNT_NO_TIMER : timers.front().id;
}

void AccountCliOnConnect() {}

void AccountCliReset() {
    Context* c = Ctx();
    c->features.clear();
    c->timers.clear();
    UnlocksResetPending();
}

const ProtoHandler* AccountCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    return s_handlers;
}
