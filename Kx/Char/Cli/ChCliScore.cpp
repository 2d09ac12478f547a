// The score history of a match: for each channel (a bit of the messages' mask) one sample of
// three words per time slice, loaded whole or appended a slice at a time from the words that
// message 0xbe gathered first. A message whose gathered words do not make exactly its samples,
// or whose slice is not the next one, is dropped before anything grows.
#include <bit>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// The words a message of the mask takes for the slices: in 64 bits, so no count wraps.
u64 WordsFor(u64 slices, u32 mask) {
    return slices * (u64)std::popcount(mask) * SCORE_SAMPLE_WORDS;
}

u32 RecvC0(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 slices = r.U32(), mask = r.U32();
    Context* c = Ctx();
    std::vector<u32>& pending = c->accumScoreList;
    if (WordsFor(slices, mask) != pending.size()) {
        pending.clear();
        pending.shrink_to_fit();
        return Drop(0xc0, "score words do not make the slices");
    }
    ScoreState& score = c->score;
    const u32* next = pending.data();
    for (u32 ch = 0; ch < SCORE_CHANNELS; ++ch) {
        score.channels[ch].clear();
        if (!(mask >> ch & 1))
            continue;
        score.channels[ch].assign(next, next + (size_t)slices * SCORE_SAMPLE_WORDS);
        next += (size_t)slices * SCORE_SAMPLE_WORDS;
    }
    score.timeSliceCount = slices;
    pending.clear();
    pending.shrink_to_fit();
    BroadcastValue(UI_MSG_SCORE_LOADED, 0);
    return 1;
}

u32 RecvC1(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 slice = r.U32(), mask = r.U32();
    Context* c = Ctx();
    std::vector<u32>& pending = c->accumScoreList;
    ScoreState& score = c->score;
    const char* fault = WordsFor(1, mask) != pending.size() ? "score words do not make one slice"
                        : slice != score.timeSliceCount     ? "score slice is not the next"
                        : slice >= MaxAccumWords()           ? "score slice past the limit"
                                                             : nullptr;
    if (fault) {
        pending.clear();
        return Drop(0xc1, fault);
    }
    const u32* next = pending.data();
    for (u32 ch = 0; ch < SCORE_CHANNELS; ++ch) {
        if (!(mask >> ch & 1))
            continue;
        std::vector<u32>& samples = score.channels[ch];
        samples.resize(((size_t)slice + 1) * SCORE_SAMPLE_WORDS, 0);
        std::copy(next, next + SCORE_SAMPLE_WORDS, samples.end() - SCORE_SAMPLE_WORDS);
        next += SCORE_SAMPLE_WORDS;
    }
    ++score.timeSliceCount;
    pending.clear();
    BroadcastValue(UI_MSG_SCORE_SLICE, score.timeSliceCount);
    return 1;
}

}  // namespace

void AddScoreHandlers(HandlerList* list) {
    list->Add(0xc0, RecvC0);
    list->Add(0xc1, RecvC1);
}

}  // namespace CharClient

using namespace CharClient;

u32 CharCliScoreEnumChannel(u32* index) {
    const ScoreState& score = Ctx()->score;
    // 0 answers the end, so channel 0 is passed over rather than ending the walk early.
    for (u32 ch = *index ? *index : 1; ch < SCORE_CHANNELS; ++ch) {
        if (!score.channels[ch].empty()) {
            *index = ch + 1;
            return ch;
        }
    }
    *index = SCORE_CHANNELS;
    return 0;
}

u32 CharCliScoreGetColumn(u32 channel, u32 column, u32* out, u32 capacity) {
    if (channel >= SCORE_CHANNELS || column >= SCORE_SAMPLE_WORDS)
        return 0;
    const std::vector<u32>& samples = Ctx()->score.channels[channel];
    const u32 count = (u32)(samples.size() / SCORE_SAMPLE_WORDS);
    for (u32 i = 0; i < count && i < capacity; ++i)
        out[i] = samples[(size_t)i * SCORE_SAMPLE_WORDS + column];
    return count;
}

u32 CharCliScoreGetSliceCount() {
    return Ctx()->score.timeSliceCount;
}
