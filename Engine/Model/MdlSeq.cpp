// Animation sequences: lookups in the skeleton's sequence table, playing with automatic
// crossfades, explicit blends with ramps, the advance of every sequence state (looping,
// holding, freezing, firing the sequence's events), the fade across a loop's seam, overlays,
// and children that follow their parent's sequence.
#include "Engine/Model/MdlSeq.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEvents.h"
#include "Engine/Model/MdlInt.h"

namespace {

// Null until ModelSeqSetFallbacks runs. The pointer itself records that fallbacks were installed,
// so even an empty table counts as set until ModelSeqClearFallbacks.
std::unique_ptr<std::unordered_map<u32, u32>> s_fallback;

CModel* Lookup(HModel model) {
    return ModelFromHandle(model);
}

// Binary search, so m_sequences must be ascending by id. Gives the first of several records with
// the same id, and null when the id is absent; fallbacks are ModelSeqFind's work.
const ModelSequence* LowerBound(const CModelSkeleton* skel, u32 id) {
    const auto& t = skel->m_sequences;
    auto it = std::lower_bound(t.begin(), t.end(), id, [](const ModelSequence& s, u32 v) { return s.id < v; });
    return it != t.end() && it->id == id ? &*it : nullptr;
}

// The skeleton whose bones and deformers a sequence uses: the model's own or one of its lineage.
const CModelSkeleton* SequenceSkeleton(const CModelSkeleton* skel, const ModelSequence* seq) {
    // The index counts from 1 because 0 means the model's own skeleton: 2 reads m_lineage[1]. An
    // index past the lineage gives null, which AddOverlay treats as having no deformer records.
    if (!seq->lineageIndex)
        return skel;
    if (seq->lineageIndex <= skel->m_lineage.size())
        return skel->m_lineage[seq->lineageIndex - 1];
    return nullptr;
}

void PrintableSkeleton(const CModelSkeleton* skel, char16_t* out, u32 chars) {
    MdlPrintableName(skel->m_name.c_str(), out, chars);
}

// Plays the id on the linked children that carry MODEL_INST_FOLLOW_PARENT. ModelSeqPlayById leads
// back here through ModelSeqPlayRecord, so the change runs down the whole tree of followers. Each
// child looks the id up in its own skeleton and may end on a fallback or on record 0.
void ChildrenFollow(CModel* m, u32 id) {
    for (ModelActionPoint& point : m->m_actionPoints) {
        if (!point.children)
            continue;
        for (CModel* child : *point.children) {
            if (!(child->m_flags & MODEL_INST_FOLLOW_PARENT) || !child->m_skel->m_seqCount)
                continue;
            // The child keeps its own play flags; the parent's are not passed down.
            u32 flags = child->m_seq.flags;
            if (point.key == MODEL_LINK_KEY_KEEP_SEQUENCE || (child->m_flags & MODEL_INST_TRANSIENT))
                flags |= MODEL_SEQ_KEEP;
            ModelSeqPlayById(child, id, flags);
        }
    }
}

// Tick sums are made in 64 bits and saturate here, so a large dt cannot wrap to the other end of
// the i32 range.
i32 ClampTick(i64 t) {
    return (i32)std::clamp<i64>(t, INT32_MIN, INT32_MAX);
}

// Advances one state by dt; whether the pose changed.
bool Advance(CModel* m, ModelSeqState& s, i32 dt) {
    const ModelSequence* q = s.seq;
    if (!q)
        return false;
    // The tick stands still, yet a sequence with a length still reports a change.
    // ModelAdvanceSequences drops an overlay whose advance returns false, so this keeps frozen
    // overlays alive.
    if (s.flags & MODEL_SEQ_FROZEN)
        return q->start != q->end;
    const i64 start = q->start, end = q->end;
    const i64 old = s.tick;
    const i64 now = old + dt;
    s.tick = ClampTick(now);
    // The end is exclusive here; a tick exactly at the end takes the paths below. Sound events get
    // times relative to the sequence's start, model events get absolute ticks.
    if (start <= now && now < end) {
        ModelFireSoundEvents(m, old - start, now - start, s);
        ModelFireModelEvents(m, old, now, s);
        return true;
    }
    if (start == end)
        return false;
    // A sequence whose loop has no length (checked when the file was read) plays once.
    if ((s.flags & MODEL_SEQ_ONCE) || !q->loopLength) {
        // The tick is pinned to the end and the remaining events fire once. On the next forward
        // step old is already at the end, so the result is false, and a finished overlay is
        // removed on that result.
        s.tick = q->end;
        if (old >= end)
            return false;
        ModelFireSoundEvents(m, old - start, end - start, s);
        ModelFireModelEvents(m, old, end, s);
        return true;
    }
    const i64 loopStart = start + q->loopOffset;
    const i64 n = q->loopLength;
    // Wraps into the loop. With start 0, loop start 200, end 1000 and loop length 800, now = 1900
    // gives 200 + 1700 % 800 = 300, and now = -100 gives 1000 - 1100 % 800 = 700. The second
    // branch needs now below start, since the range from start to end has already returned.
    i64 tick = now;
    if (now > end)
        tick = loopStart + (now - loopStart) % n;
    else if (now < loopStart)
        tick = end - (end - now) % n;
    s.tick = ClampTick(tick);
    // Events fire in two stretches, from the old tick to the end and from the loop's start to the
    // new tick. Going from 950 to 1900 in the example above fires 950 to 1000 and 200 to 300; the
    // full pass between them fires nothing.
    ModelFireSoundEvents(m, old - start, end - start, s);
    // A tick exactly at the end has not wrapped: nothing of the loop's start fires yet.
    if (now != end)
        ModelFireSoundEvents(m, q->loopOffset, tick - start, s);
    ModelFireModelEvents(m, old, end, s);
    if (now != end)
        ModelFireModelEvents(m, loopStart, tick, s);
    return true;
}

// Refreshes the entries a sequence already has, or else adds one entry for each bone that its
// deformer record names. Each entry has its own state and advances separately.
void AddOverlay(CModel* m, const ModelSequence* seq, float weight, u32 flags, u32 key) {
    if (!m->m_skel->m_seqCount)
        return;
    weight = std::clamp(weight, 0.0f, 1.0f);
    // Entries already present take the new flags and restart unless MODEL_SEQ_KEEP is set. Their
    // weight stays as it is; ModelSeqSetOverlayWeight changes it.
    bool found = false;
    for (ModelSeqOverlay& o : m->m_overlays) {
        if (o.state.seq != seq)
            continue;
        found = true;
        o.state.flags = flags;
        if (!(flags & MODEL_SEQ_KEEP))
            o.state.tick = seq->start;
    }
    if (found) {
        m->m_flags |= MODEL_INST_DIRTY;
        return;
    }
    // The deformer records: {u32, sequence id, key, bone count}, then the bones counted from 1,
    // ordered by id and key.
    const CModelSkeleton* skel = SequenceSkeleton(m->m_skel, seq);
    const MdlSection* records = skel ? &skel->m_records : nullptr;
    // Lower bound over (id, key): lo ends at the first record not below the pair. With key 0 that
    // is the id's first record, and the check after the loop only has to compare the id.
    u32 lo = 0, hi = records ? records->count : 0;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        const u8* r = records->Rec(mid);
        const u32 id = LoadLe32(r + 4), k = LoadLe32(r + 8);
        if (id < seq->id || (id == seq->id && k < key))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (!records || lo == records->count || LoadLe32(records->Rec(lo) + 4) != seq->id) {
        char16_t name[300];
        PrintableSkeleton(m->m_skel, name, 300);
        LogMsg(0, "model %S has no deformers for sequence 0x%x:%d", name, seq->id, key);
        return;
    }
    const u8* r = records->Rec(lo);
    const u32 bones = LoadLe32(r + 12);
    for (u32 i = 0; i < bones; ++i) {
        const u32 bone = LoadLe32(r + 16 + 4 * (size_t)i);
        if (!bone || bone > skel->m_boneCount)
            continue;  // names no bone of the skeleton: nothing to drive
        m->m_overlays.push_back({{flags, seq->start, seq}, bone - 1, weight});
    }
    // Entries stay ascending by bone; the erasures elsewhere keep that order. Entries of different
    // sequences on the same bone have no defined order among themselves, since std::sort is not
    // stable.
    std::sort(m->m_overlays.begin(), m->m_overlays.end(),
              [](const ModelSeqOverlay& a, const ModelSeqOverlay& b) { return a.bone < b.bone; });
    m->m_flags |= MODEL_INST_DIRTY;
}

}  // namespace

// Gives a factor that the callers multiply by m_blendRatio. With blendTime 100, rampIn 20 and
// rampOut 40, elapsed 10 gives 0.5, 50 gives 1 and 80 gives 0.5. Elapsed must lie within 0 to
// blendTime: then a ramp of length 0 is never entered and nothing divides by zero.
float ModelSeqRamp(i32 elapsed, i32 blendTime, i32 rampIn, i32 rampOut) {
    if (elapsed < rampIn)
        return 1.0f - (float)(rampIn - elapsed) / (float)rampIn;
    if (elapsed > blendTime - rampOut)
        return 1.0f - (float)(elapsed + rampOut - blendTime) / (float)rampOut;
    return 1.0f;
}

// Sets the state directly instead of playing the sequence, so no crossfade starts and no children
// are told. Without sequences m_seq is left untouched.
void ModelSeqInit(CModel* m) {
    if (m->m_skel->m_seqCount) {
        m->m_seq.seq = &m->m_skel->m_sequences[0];
        m->m_seq.tick = m->m_seq.seq->start;
    }
}

const ModelSequence* ModelSeqFind(const CModel* m, u32 id) {
    const CModelSkeleton* skel = m->m_skel;
    if (!skel->m_seqCount)
        return nullptr;
    if (const ModelSequence* s = LowerBound(skel, id))
        return s;
    // One hop only: with the pairs {7, 9} and {9, 4}, a skeleton lacking both 7 and 9 plays record
    // 0 and does not try 4.
    if (s_fallback) {
        auto it = s_fallback->find(id);
        if (it != s_fallback->end() && it->second != ~0u)
            if (const ModelSequence* s = LowerBound(skel, it->second))
                return s;
    }
    return &skel->m_sequences[0];
}

// Makes seq the primary and decides what it fades from. The weight w belongs to the blend source
// and 1 - w to the primary; whichever dominates the current pose becomes, or stays, the source,
// which keeps the visible jump small.
void ModelSeqPlayRecord(CModel* m, const ModelSequence* seq, u32 flags) {
    // The same record goes on from its tick with any running blend intact. Only the flags change,
    // and the children are not told.
    if ((flags & MODEL_SEQ_KEEP) && seq == m->m_seq.seq) {
        m->m_flags |= MODEL_INST_DIRTY;
        m->m_seq.flags = flags;
        return;
    }
    // Clearing the blend time leaves no source to fade from. The flag also stays in m_seq.flags,
    // where it turns off the fade across the loop's seam.
    if (flags & MODEL_SEQ_CUT) {
        m->m_blendTime = 0;
        m->m_flags &= ~MODEL_INST_EXPLICIT_BLEND;
        m->m_blendRatio = 0.0f;
        m->m_blendElapsed = 0;
    } else if (m->m_flags & MODEL_INST_EXPLICIT_BLEND) {
        const float w = ModelSeqRamp(m->m_blendElapsed, m->m_blendTime, m->m_rampIn, m->m_rampOut) * m->m_blendRatio;
        // Below one half the primary dominates and becomes the source at its own weight: w = 0.25
        // gives a ratio of 0.75. Otherwise the explicit source stays.
        if (w < 0.5f) {
            m->m_seqBlend = m->m_seq;
            m->m_blendRatio = 1.0f - w;
            m->m_blendTime = m->m_rampOut = (i32)(w * 0.2f * 100000.0f);
            m->m_rampIn = 0;
        }
    } else {
        // A blend time of 0 means no crossfade is running, so w is 0 and the primary becomes the
        // source. During a crossfade, 5000 of 20000 ticks give w = 0.75 and the old source goes on
        // fading; 15000 give 0.25 and a new fade starts from the primary.
        const float w = m->m_blendElapsed < m->m_blendTime
                            ? ModelSeqRamp(m->m_blendElapsed, m->m_blendTime, m->m_rampIn, m->m_rampOut) *
                                  m->m_blendRatio
                            : 0.0f;
        if (w < 0.5f) {
            m->m_seqBlend = m->m_seq;
            m->m_blendTime = MODEL_SEQ_CROSSFADE_TICKS;
            // With no ramp in and a ramp out over the whole time, the source's weight falls in a
            // straight line from 1 to 0.
            m->m_rampIn = 0;
            m->m_rampOut = MODEL_SEQ_CROSSFADE_TICKS;
            m->m_blendRatio = 1.0f;
            m->m_blendElapsed = 0;
        }
    }
    // Must follow the copies into m_seqBlend above, which need the outgoing state. The children
    // come last, once this model's own state is complete.
    m->m_seq = {flags, (flags & MODEL_SEQ_AT_END) ? seq->end : seq->start, seq};
    m->m_flags |= MODEL_INST_DIRTY;
    ChildrenFollow(m, seq->id);
}

void ModelSeqPlayById(CModel* m, u32 id, u32 flags) {
    if (const ModelSequence* s = ModelSeqFind(m, id))
        ModelSeqPlayRecord(m, s, flags);
}

void ModelSeqPlay(HModel model, u32 id, u32 flags) {
    ModelSeqPlayById(Lookup(model), id, flags);
}

// Takes a record directly, with no fallback. A skeleton without sequences is ignored, while an
// index past the table of any other skeleton asserts.
void ModelSeqPlayIndex(HModel model, u32 index, u32 flags) {
    CModel* m = Lookup(model);
    if (!m->m_skel->m_seqCount)
        return;
    ASSERTMSG(index < m->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    ModelSeqPlayRecord(m, &m->m_skel->m_sequences[index], flags);
}

void ModelSeqBlend(HModel model, u32 index, float startOffset, float blendTime, float rampIn, float rampOut,
                   float blendRatio) {
    CModel* m = Lookup(model);
    ASSERTMSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    // Seconds become ticks: 0.2 s is 20000.
    const i32 offset = (i32)(startOffset * 100000.0f);
    const i32 time = (i32)(blendTime * 100000.0f);
    const i32 in = (i32)(rampIn * 100000.0f);
    const i32 out = (i32)(rampOut * 100000.0f);
    if (!m->m_skel->m_seqCount)
        return;
    // Ramps that overlapped would have no tick at full weight, and ModelSeqRamp applies just one
    // ramp at a time.
    ASSERTMSG(in + out <= time, "rampInTime+rampOutTime<=blendTime");
    if (m->m_flags & MODEL_INST_EXPLICIT_BLEND)
        return;
    ASSERTMSG(index < m->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    const ModelSequence* s = &m->m_skel->m_sequences[index];
    // An offset past the end starts the source on its end tick. Flags of 0 let the source loop for
    // as long as the blend lasts.
    m->m_seqBlend = {0, ClampTick(std::min<i64>((i64)s->start + offset, s->end)), s};
    m->m_blendTime = time;
    m->m_rampIn = in;
    m->m_rampOut = out;
    m->m_blendRatio = blendRatio;
    m->m_blendElapsed = 0;
    m->m_flags |= MODEL_INST_EXPLICIT_BLEND | MODEL_INST_DIRTY;
    // The primary stays as it is here, but the following children switch their own primary to the
    // blended id.
    ChildrenFollow(m, s->id);
}

// The primary goes first, because the seam fade reads its new tick. Explicit blend, crossfade and
// seam fade share m_seqBlend, so at most one of them supplies the weight in a step.
float ModelAdvanceSequences(CModel* m, i32 dt) {
    if (Advance(m, m->m_seq, dt))
        m->m_flags |= MODEL_INST_DIRTY;
    float w = 0.0f;
    bool seam = true;
    if (m->m_flags & MODEL_INST_EXPLICIT_BLEND) {
        m->m_blendElapsed = ClampTick((i64)m->m_blendElapsed + dt);
        // A blend is over once its elapsed time reaches blendTime, or falls to 0 or below when dt
        // runs backwards.
        if (m->m_blendElapsed >= m->m_blendTime || m->m_blendElapsed <= 0) {
            m->m_flags &= ~MODEL_INST_EXPLICIT_BLEND;
            m->m_blendElapsed = m->m_blendTime = 0;
        } else {
            w = ModelSeqRamp(m->m_blendElapsed, m->m_blendTime, m->m_rampIn, m->m_rampOut) * m->m_blendRatio;
            if (Advance(m, m->m_seqBlend, dt))
                m->m_flags |= MODEL_INST_DIRTY;
            seam = false;
        }
    } else if (m->m_blendTime != 0) {
        m->m_blendElapsed = ClampTick((i64)m->m_blendElapsed + dt);
        if (m->m_blendElapsed >= m->m_blendTime || m->m_blendElapsed <= 0) {
            m->m_blendElapsed = m->m_blendTime = 0;
        } else {
            w = ModelSeqRamp(m->m_blendElapsed, m->m_blendTime, m->m_rampIn, m->m_rampOut) * m->m_blendRatio;
            if (Advance(m, m->m_seqBlend, dt))
                m->m_flags |= MODEL_INST_DIRTY;
        }
        seam = false;
    }
    const ModelSequence* q = m->m_seq.seq;
    // The fade joins the end to the start, so it applies only to loops that return to the very
    // start and to sequences that were neither cut in nor played once.
    if (seam && q && !(m->m_seq.flags & (MODEL_SEQ_CUT | MODEL_SEQ_ONCE)) && !q->loopOffset) {
        const i64 length = (i64)q->end - q->start;
        const i64 from = (i64)m->m_seq.tick - q->start, to = (i64)q->end - m->m_seq.tick;
        // Near one end, the other end blends in.
        const auto seamAt = [m, &w](i32 otherEnd, i64 distance) {
            m->m_seqBlend = m->m_seq;
            m->m_seqBlend.tick = otherEnd;
            m->m_blendRatio = 0.0f;
            // The weight is 0.5 at the seam and 0 at 10000 ticks from it; 4000 ticks away it is
            // 0.3. Start and end poses are mixed half and half on both sides, so the wrap does not
            // show.
            w = 0.5f - (float)distance / (float)MODEL_SEQ_CROSSFADE_TICKS;
        };
        // The length must exceed both 10000-tick windows together, so they cannot overlap.
        if (length > MODEL_SEQ_CROSSFADE_TICKS) {
            if (from < MODEL_SEQ_CROSSFADE_TICKS / 2)
                seamAt(q->end, from);
            else if (to < MODEL_SEQ_CROSSFADE_TICKS / 2)
                seamAt(q->start, to);
        }
    }
    for (size_t i = 0; i < m->m_overlays.size();) {
        if (Advance(m, m->m_overlays[i].state, dt)) {
            m->m_flags |= MODEL_INST_DIRTY;
            ++i;
        } else {
            // The next entry moves into slot i, so i does not advance.
            m->m_overlays.erase(m->m_overlays.begin() + (std::ptrdiff_t)i);
        }
    }
    return w;
}

void ModelSeqAddOverlay(HModel model, u32 id, float weight, u32 flags) {
    CModel* m = Lookup(model);
    // Exact lookup: an overlay uses neither the fallbacks nor record 0, and an unknown id is
    // logged.
    const ModelSequence* s = LowerBound(m->m_skel, id);
    if (!s) {
        char16_t name[300];
        PrintableSkeleton(m->m_skel, name, 300);
        LogMsg(0, "model %S has no deformers for sequence 0x%x", name, id);
        return;
    }
    AddOverlay(m, s, weight, flags, 0);
}

void ModelSeqSetOverlayPosition(HModel model, u32 id, float fraction) {
    CModel* m = Lookup(model);
    const ModelSequence* s = LowerBound(m->m_skel, id);
    if (!s)
        return;
    // With start 1000 and end 3000, a fraction of 0.25 gives tick 1500. The tick is set directly,
    // so events in between do not fire.
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    for (ModelSeqOverlay& o : m->m_overlays)
        if (o.state.seq == s)
            o.state.tick = ClampTick((i64)s->start + (i64)(fraction * (float)((i64)s->end - s->start)));
}

void ModelSeqSetOverlayWeight(HModel model, u32 id, float weight) {
    CModel* m = Lookup(model);
    const ModelSequence* s = LowerBound(m->m_skel, id);
    if (!s)
        return;
    // Written as a comparison so that NaN becomes 0; std::clamp would let it through.
    weight = weight > 0.0f ? std::min(weight, 1.0f) : 0.0f;
    for (ModelSeqOverlay& o : m->m_overlays)
        if (o.state.seq == s && o.weight != weight) {
            o.weight = weight;
            m->m_flags |= MODEL_INST_DIRTY;
        }
}

void ModelSeqRemoveOverlay(HModel model, u32 id) {
    CModel* m = Lookup(model);
    const ModelSequence* s = LowerBound(m->m_skel, id);
    if (!s)
        return;
    std::erase_if(m->m_overlays, [s](const ModelSeqOverlay& o) { return o.state.seq == s; });
}

// Records with the same id are adjacent. For ids 3, 5, 5, 9, id 5 gives count 2 at index 1; the
// absent id 6 gives count 0 at index 3, where it would be inserted.
void ModelSeqGetRange(HModel model, u32 id, u32* seqCount, u32* seqStartIndex) {
    ASSERTMSG(seqCount, "seqCount");
    ASSERTMSG(seqStartIndex, "seqStartIndex");
    const CModelSkeleton* skel = Lookup(model)->m_skel;
    const auto& t = skel->m_sequences;
    auto range = std::equal_range(t.begin(), t.end(), ModelSequence{.id = id},
                                  [](const ModelSequence& a, const ModelSequence& b) { return a.id < b.id; });
    *seqCount = (u32)(range.second - range.first);
    *seqStartIndex = (u32)(range.first - t.begin());
}

i32 ModelSeqGetInfo(HModel model, u32 index, ModelSeqInfo* info) {
    ASSERTMSG(info, "data");
    const CModelSkeleton* skel = Lookup(model)->m_skel;
    if (!skel->m_seqCount) {
        *info = {0, 0.0f, 0.0f};
        return 0;
    }
    if (index >= skel->m_seqCount) {
        char16_t name[300];
        PrintableSkeleton(skel, name, 300);
        LogMsg(2, "Attempt to query invalid sequence %d on model %S", index, name);
        index = 0;
    }
    const ModelSequence& s = skel->m_sequences[index];
    // The same length goes out twice: 150000 ticks are returned and stored as 1.5 seconds.
    const i32 length = (i32)((i64)s.end - s.start);
    *info = {s.id, (float)length * 0.00001f, s.value};
    return length;
}

const ModelTimeEntry* ModelSeqGetEvents(HModel model, u32 index, u32* count) {
    ASSERTMSG(count, "count");
    const CModelSkeleton* skel = Lookup(model)->m_skel;
    if (index >= skel->m_seqCount) {
        *count = 0;
        return nullptr;
    }
    const ModelSequence& s = skel->m_sequences[index];
    *count = s.timeCount;
    // Points into the skeleton's own table, so the caller must not free it or use it after the
    // skeleton is gone.
    return s.timeCount ? &skel->m_timeTable[s.firstTime] : nullptr;
}

// Appends to what the array already holds; an id with several records appears once for each.
void ModelSeqGetIds(HModel model, TArray<u32>* ids) {
    ASSERTMSG(ids, "sequenceArray");
    for (const ModelSequence& s : Lookup(model)->m_skel->m_sequences)
        ids->Add(s.id);
}

void ModelSeqSetFallbacks(u32 count, const u32* pairs) {
    ASSERTMSG(!s_fallback, "!s_fallback");
    s_fallback = std::make_unique<std::unordered_map<u32, u32>>();
    // A later pair with the same id replaces the earlier one.
    for (u32 i = 0; i < count; ++i)
        (*s_fallback)[pairs[2 * (size_t)i]] = pairs[2 * (size_t)i + 1];
}

void ModelSeqClearFallbacks() {
    s_fallback.reset();
}
