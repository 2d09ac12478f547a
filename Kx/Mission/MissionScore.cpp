// The score entries of a match: texts, numbers and an optional timer per index, set and removed
// by the server, their timers paused and resumed; a message for an index without an entry does
// nothing.
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 TEXT_UNITS = 122;
constexpr u32 SCORE_TIMER = 0x2;
constexpr u32 SCORE_RUNNING = 0x8;

// Null covers both an index past the end and a slot that was skipped or removed.
ScoreEntry* Entry(u32 index) {
    auto& scores = Ctx()->scores;
    return index < scores.size() ? scores[index].get() : nullptr;
}

std::u16string Coded(const char16_t* text) {
    return text[0] ? std::u16string(TextAcceptServerCoded(text, TEXT_UNITS)) : std::u16string();
}

u32 OnScoreSet(const void* msg, void*) {  // 0x1a5
    CMsgReader r(msg);
    const u32 index = r.U32();
    auto e = std::make_unique<ScoreEntry>();
    e->flags = r.U32();
    e->limit = r.U32();
    char16_t text1[TEXT_UNITS], text2[TEXT_UNITS];
    r.Text(TEXT_UNITS, text1, TEXT_UNITS);
    e->b = r.U32();
    r.Text(TEXT_UNITS, text2, TEXT_UNITS);
    e->c = r.U32();
    e->d = r.U32();
    // The fields are read in the order of the message; moving one read shifts all that follow.
    e->e = r.U32();
    e->text1 = Coded(text1);
    e->text2 = Coded(text2);
    if (e->flags & SCORE_TIMER) {
        // The timer field has two meanings: while running it is the clock value at which the
        // elapsed time was 0, while paused it is the elapsed time itself. A new timer starts
        // running from 0.
        e->flags |= SCORE_RUNNING;
        e->timer = TimeGetMs();
    }
    auto& scores = Ctx()->scores;
    if (scores.size() <= index)
        scores.resize(index + 1);
    // Moving the pointer into the list leaves the entry where it is, so this reference stays good
    // for the broadcast.
    const ScoreEntry& s = *e;
    scores[index] = std::move(e);
    // An empty text is sent as null. The others point into the entry and end with it when the
    // index is set again or removed.
    Broadcast(UI_MSG_SCORE_SET, {index, s.flags, s.limit, (uintptr_t)(s.text1.empty() ? nullptr : s.text1.c_str()),
                                 s.b, (uintptr_t)(s.text2.empty() ? nullptr : s.text2.c_str()), s.c, s.d, s.e});
    return 1;
}

u32 OnScoreRemoved(const void* msg, void*) {  // 0x1a6
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (!Entry(index))
        return 1;
    // The slot is emptied, not erased, so the other entries keep their indices.
    Ctx()->scores[index].reset();
    Broadcast(UI_MSG_SCORE_REMOVED, {index});
    return 1;
}

u32 OnScoreResumed(const void* msg, void*) {  // 0x1a7
    CMsgReader r(msg);
    ScoreEntry* e = Entry(r.U32());
    if (e && (e->flags & SCORE_TIMER) && !(e->flags & SCORE_RUNNING)) {
        e->flags |= SCORE_RUNNING;
        // The elapsed time becomes a start: 5000 ms at clock 90000 gives 85000. A second resume
        // must not reach this line, as it would turn the start back into a duration.
        e->timer = TimeGetMs() - e->timer;
    }
    return 1;
}

u32 OnScorePaused(const void* msg, void*) {  // 0x1a8
    CMsgReader r(msg);
    ScoreEntry* e = Entry(r.U32());
    const u32 time = r.U32();
    if (e && (e->flags & SCORE_RUNNING)) {
        e->flags &= ~SCORE_RUNNING;
        // The server's elapsed time replaces the local count, which removes any drift.
        e->timer = time;
    }
    return 1;
}

}  // namespace

namespace MissionClient {

const ProtoHandler SCORE_HANDLERS[] = {
    {0x1a5, OnScoreSet}, {0x1a6, OnScoreRemoved}, {0x1a7, OnScoreResumed}, {0x1a8, OnScorePaused},
};
const u32 SCORE_HANDLER_COUNT = (u32)std::size(SCORE_HANDLERS);

}  // namespace MissionClient

u32 MissionCliGetScoreTime(u32 index) {
    const ScoreEntry* e = Entry(index);
    if (!e || !(e->flags & SCORE_TIMER))
        return 0;
    // The unsigned difference holds when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    const u32 elapsed = e->flags & SCORE_RUNNING ? TimeGetMs() - e->timer : e->timer;
    // Without a limit the time counts up. With one it counts down to 0: limit 60000 and elapsed
    // 12500 give 47500.
    if (!e->limit)
        return elapsed;
    return elapsed < e->limit ? e->limit - elapsed : 0;
}
