// Sounds and their handles: creation from a request, the attenuation rule, the 256-sound play
// queue with its eviction rule, category limits, voices for positioned looping sounds nearest
// first, the one-shot completion check, the script timer and envelopes.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// The least important sound is on top: key = -1 - rank as an unsigned number.
using PlayQueue = TPriQ<CSoundImp, u32, PriQGreaterBefore>;
PlayQueue s_queue{LINK_OFFSET(CSoundImp, m_queueLink)};
TList<CSoundImp> s_all{LINK_OFFSET(CSoundImp, m_allLink)};
TList<CSoundImp> s_check{LINK_OFFSET(CSoundImp, m_checkLink)};
TList<CSoundImp> s_envelopes{LINK_OFFSET(CSoundImp, m_envLink)};
TList<CSoundImp> s_loops{LINK_OFFSET(CSoundImp, m_loopLink)};
// Script sounds by the time of their next run.
TPriQ<CSoundImp, u32, PriQWrapBefore> s_timer{LINK_OFFSET(CSoundImp, m_timerLink)};
// True during a pass of SndSoundRunScripts; StartScript then puts a new script's first run 1 ms
// later, beyond the time that pass works with.
bool s_runningScripts = false;
u32 s_resetStamp = 0;
u32 s_streamed = 0;
u32 s_live = 0;

ISndDevice* Device() {
    return SndGetDevice();
}

// Ranks a sound for the play queue; the higher, the harder to evict. The first match wins: a
// looping sound of type 1 ranks 6 and an important one of type 3 ranks 4, so the important flag
// tells only for sounds that neither loop nor have type 2, 3 or 4.
u32 RankOf(u32 flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
        case 4:
            return 5;
        case 3:
            return 4;
        case 2:
            return 3;
        default:
            break;
    }
    if (flags & SND_FLAG_IMPORTANT)
        return 2;
    return (flags & SND_FLAG_TYPE_MASK) == 1 ? 1 : 0;
}

f32 DistSq(const f32* a, const f32* b) {
    f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Leaves the squared distance to the listener in m_distSq, which SndSoundAssignVoices sorts by.
// The limit is squared as well, so a range scale of 2 multiplies it by 4 to reach twice as far. A
// range of 0 counts as not given.
bool InRange(CSoundImp* s) {
    if (!(s->m_info.flags & SND_FLAG_POSITIONED))
        return true;
    s->m_distSq = DistSq(s->m_info.position, SndGetListenerPosition());
    f32 limit = SndGetMaxDistanceSq();
    if ((s->m_info.flags & SND_FLAG_RANGE) && s->m_info.range != 0)
        limit *= s->m_info.range * s->m_info.range;
    return s->m_distSq < limit;
}

// Takes the sound's voice but keeps the sound in s_loops, where it may win a voice again. Outside
// the queue it uses none of the 256 places and cannot be evicted. A streaming sound keeps its
// buffer, which came from its stream task and not from CreateBuffer.
void MakeVirtual(CSoundImp* s) {
    s->m_virtual = true;
    if (s->m_queueLink.IsLinked())
        s_queue.RemoveAt(s->m_queueLink.m_index);
    if (!(s->m_info.flags & SND_FLAG_STREAMING) && s->m_buffer) {
        Device()->ReleaseSound(s->m_buffer);
        s->m_buffer = nullptr;
    }
}

// Hands the sound's per-sound reverb settings to the device and asks for a listener update.
void PrepareSpatial(CSoundImp* s) {
    SndReverbUpdateSound(s, true);
    SndMarkListenerDirty();
}

void ComputeAttenuation(CSoundImp* s) {
    s->m_info.attenuation = SndSoundAttenuation(s->m_info, s->m_category);
}

}  // namespace

// Both pointers are cleared first, so that SndSoundDestroy does not write into a handle that is
// going away. Looping and script sounds end with their handle because the one-shot check never
// sees them; other sounds play on.
CSoundHandle::~CSoundHandle() {
    if (CSoundImp* sound = m_sound) {
        m_sound = nullptr;
        sound->m_handle = nullptr;
        if ((sound->m_info.flags & SND_FLAG_LOOPING) || sound->m_context)
            SndSoundDestroy(sound);
    }
}

// Sums millibels and clamps to SND_MB_SILENT .. 0: -600 - 300 + 200 - 100 gives -800, while a sum
// of +200 gives 0, so an offset can make up for other cuts but not amplify.
i32 SndSoundAttenuation(const SndPlayInfo& info, const ISndCategory* category) {
    if (!SndIsAppActive() && !SndGetPlayInBackground())
        return SND_MB_SILENT;
    i64 a = (i64)SndGetTypeAttenuation(info.flags & SND_FLAG_TYPE_MASK) + info.ownVolume + info.volumeOffset;
    if ((info.flags & SND_FLAG_CATEGORY) && category)
        a += category->GetVolume();
    if (a > 0)
        a = 0;
    return a >= SND_MB_SILENT ? (i32)a : SND_MB_SILENT;
}

// The flags argument replaces info.flags. The sound enters the play queue here, before Start,
// which is why Start leaves the sound itself out when it counts the queue.
CSoundImp* SndSoundCreate(CSndCacheEntry* entry, CSoundHandle* handle, const SndPlayInfo& info, u32 flags) {
    CSoundImp* s = new CSoundImp;
    ++s_live;
    s_all.LinkTail(s);
    s->m_info = info;
    s->m_info.flags = flags;
    if (handle) {
        handle->m_sound = s;
        s->m_handle = handle;
    }
    s->m_entry = entry;
    entry->AddSound(s);

    SndPlayInfo& i = s->m_info;
    if (!(i.flags & SND_FLAG_CATEGORY)) {
        i.category = SND_CATEGORY_DEFAULT;
        i.flags |= SND_FLAG_CATEGORY;
    }
    if (!(i.flags & SND_FLAG_VOLUME))
        i.volumeOffset = 0;
    // Advance(0) reads the starting value without moving on: a first key of -500 at 200 ms also
    // stands at 0 and gives -500. This has to come before ComputeAttenuation, which adds
    // volumeOffset.
    if (i.flags & (SND_FLAG_LEVEL_FILTER | SND_FLAGS_ENVELOPES)) {
        s_envelopes.LinkTail(s);
        if (i.flags & SND_FLAG_ENV_FREQUENCY)
            i.frequency = i.frequencyEnvelope.Advance(0);
        if (i.flags & SND_FLAG_ENV_PAN)
            i.pan = i.panEnvelope.Advance(0);
        if (i.flags & SND_FLAG_ENV_VOLUME)
            i.volumeOffset = i.volumeEnvelope.Advance(0);
    }
    s->m_category = SndCategoryFind(i.category);
    if (!(i.flags & SND_FLAG_TYPE_MASK)) {
        // The category's type comes from a downloaded file: a type outside 0..4 counts as 0.
        i32 type = s->m_category->GetSoundType();
        if (type > 0 && (u32)type < SND_NUM_TYPES)
            i.flags |= (u32)type;
    }
    ComputeAttenuation(s);
    s->m_rank = RankOf(i.flags);
    // Rank 0 gets the key 0xFFFFFFFF and rank 6 gets 0xFFFFFFF9, so Top() is the sound to evict
    // first.
    s_queue.Add(s, 0xFFFFFFFFu - s->m_rank);
    return s;
}

void SndSoundDestroy(CSoundImp* s) {
    if (s->m_handle) {
        s->m_handle->m_sound = nullptr;
        s->m_handle = nullptr;
    }
    if (s->m_countedStream) {
        s->m_entry->ReleaseStreamBytes(s->m_entry->m_bufferSize);
        --s_streamed;
    }
    s->m_entry->RemoveSound(s);
    if (s->m_buffer)
        Device()->ReleaseSound(s->m_buffer);
    // Start sets this flag along with AddPlaying. A sound that Start refused, or a positioned
    // loop, does not carry it and must not lower the count.
    if (s->m_info.flags & SND_FLAG_COUNTED) {
        ASSERTMSG(s->m_category->GetNumPlaying(), "m_category->GetNumPlaying()");
        s->m_category->RemovePlaying();
    }
    HandleCloseSafe(s->m_context);
    HandleCloseSafe(s->m_task);
    --s_live;
    delete s;  // its links leave every list and the queue
}

void SndSoundDestroyAll() {
    while (CSoundImp* s = s_all.Head())
        SndSoundDestroy(s);
}

// Fades the buffer from its present attenuation and leaves the sound itself alone. The fade task
// holds its own reference on the buffer, so the caller may destroy the sound straight after.
void SndSoundFadeOut(CSoundImp* s, u32 fadeMs) {
    if (!fadeMs || !s->m_buffer || s->m_virtual)
        return;
    SndDecodeFade(s->m_buffer, fadeMs, s->m_info.attenuation);
}

void SndSoundFadeAll(u32 fadeMs) {
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        SndSoundFadeOut(s, fadeMs);
}

// Loops without a voice are not in the queue, so they need the second pass; script sounds left the
// queue in StartScript and are not looked for. The loops are gathered first because destroying one
// unlinks it from the list being walked.
void SndSoundDestroyForReinit() {
    while (CSoundImp* s = s_queue.Top())
        SndSoundDestroy(s);
    std::vector<CSoundImp*> loops;
    for (CSoundImp* s = s_loops.Head(); s; s = s_loops.Next(s))
        if (s->m_virtual)
            loops.push_back(s);
    for (CSoundImp* s : loops)
        SndSoundDestroy(s);
}

// False means the sound may not play; it is not destroyed here. True does not mean it is heard
// yet, as a positioned loop still waits for a voice.
bool CSoundImp::Start() {
    ASSERTMSG(m_category, "m_category");
    u32 now = SndGetTime();
    m_startTime = m_lastEnvStep = m_lastFilterStep = now;
    SndPlayInfo& i = m_info;
    const WAVEFORMATEX& wfx = m_entry->m_format;
    if ((i.flags & (SND_FLAG_POSITIONED | SND_FLAG_MOVABLE)) && wfx.nChannels > 1)
        i.flags &= ~(SND_FLAG_POSITIONED | SND_FLAG_MOVABLE);  // stereo data plays as 2-D

    bool streamed = (i.flags & SND_FLAG_STREAMING) != 0;
    if (i.flags & SND_FLAG_POSITIONED) {
        if (i.flags & SND_FLAG_LOOPING) {
            // A voice comes at the next assignment, nearest first.
            s_loops.LinkTail(this);
            MakeVirtual(this);
            return true;
        }
        if (!streamed && !InRange(this))
            return false;
    }

    u32 others = s_queue.Count() - (m_queueLink.IsLinked() ? 1 : 0);
    // The sound may itself be on top of the queue. Against 256 others, a newcomer of rank 3 evicts
    // a top of rank 2 but is refused by one of rank 3, so equals do not push each other out.
    if (others >= SND_PLAY_QUEUE_MAX) {
        CSoundImp* top = s_queue.Top();
        if (top == this || m_rank <= top->m_rank)
            return false;
        SndSoundDestroy(top);
    }
    // Checked after the eviction, since the sound just destroyed may have given back a place in
    // this category.
    if ((i32)m_category->GetNumPlaying() >= m_category->GetMaxSounds())
        return false;
    if (!streamed) {
        ASSERTMSG(!m_buffer, "!m_buffer");
        m_buffer = m_entry->CreateBuffer();
    }
    if (!m_buffer)
        return false;

    i.flags |= SND_FLAG_COUNTED;
    m_category->AddPlaying();
    if (!(i.flags & SND_FLAG_LOOPING))
        s_check.LinkTail(this);
    ComputeAttenuation(this);
    if (i.flags & SND_FLAG_POSITIONED)
        PrepareSpatial(this);
    Device()->PlaySound(&m_info, &wfx, m_buffer);
    return true;
}

// To be called until it answers true, which means settled, not successful: m_buffer stays null
// when the stream failed. The first call creates the task and later ones poll it.
bool CSoundImp::PrepareStream() {
    if (!m_task) {
        ASSERTMSG(!(m_info.flags & SND_FLAG_STREAMING), "!(m_info.flags & SND_FLAG_STREAMING)");
        m_info.flags |= SND_FLAG_STREAMING;
        m_task = m_entry->CreateStreamTask();
        if (!m_task) {
            m_entry->m_hasData = false;
            return true;  // Start finds no buffer and fails
        }
        return false;
    }
    if (!m_entry->PollStreamTask(&m_task, &m_buffer))
        return false;
    if (!m_buffer) {
        m_entry->m_hasData = false;
        return true;
    }
    m_entry->AddStreamBytes(m_entry->m_bufferSize);
    m_countedStream = true;
    ++s_streamed;
    return true;
}

// A script sound has no buffer of its own, so it leaves the play queue, where it would use up a
// place and could be evicted. From here on s_timer drives it.
void CSoundImp::StartScript(HSndScriptCode code) {
    ASSERTMSG(!m_buffer, "!m_buffer");
    ASSERTMSG(!m_context, "!m_context");
    m_context = SndScriptCreateContext(code, m_info.position, m_info.range, m_info.flags);
    if (m_queueLink.IsLinked())
        s_queue.RemoveAt(m_queueLink.m_index);
    // A script started by another's run waits for the next frame, so that a script that plays
    // itself cannot hold the frame.
    s_timer.Add(this, SndGetTime() + (s_runningScripts ? 1 : 0));
}

f32 CSoundImp::GetLevel() {
    if (m_context)
        if (f32 level = SndScriptLevel(m_context))
            return level;
    return m_entry->m_level;
}

bool CSoundImp::IsActive() {
    return m_virtual || m_context || (m_buffer && Device()->IsPlaying(m_buffer));
}

// The threshold is compared with the squared distance from the last accepted position. At 0.25 a
// move of 0.4 is dropped, but another 0.4 the same way makes 0.8 and is taken, so slow movement is
// not lost.
void CSoundImp::SetPosition(const f32* p) {
    if (!(m_info.flags & SND_FLAG_MOVABLE))
        return;
    if (DistSq(m_info.position, p) < SndGetQualityRow().moveThreshold)
        return;
    for (int k = 0; k < 3; ++k)
        m_info.position[k] = p[k];
    SndMarkListenerDirty();
    if (m_buffer)
        Device()->SetSoundPosition(m_buffer, m_info.position);
    if (m_context)
        SndScriptSetPosition(m_context, m_info.position);
}

void CSoundImp::SetVolume(f32 volume) {
    m_info.ownVolume = SndVolumeToMillibels(volume);
    UpdateAttenuation();
    if (m_context)
        SndScriptSetVolume(m_context, volume);
}

void CSoundImp::UpdateAttenuation() {
    i32 a = SndSoundAttenuation(m_info, m_category);
    if (a == m_info.attenuation)
        return;
    m_info.attenuation = a;
    if (m_buffer)
        Device()->SetSoundVolume(m_buffer, a);
}

void CSoundImp::UpdateTypeVolume(u32 type) {
    if (Type() == type)
        UpdateAttenuation();
}

void SndSoundUpdateAll() {
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        s->UpdateAttenuation();
}

void SndSoundUpdateType(u32 type) {
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        s->UpdateTypeVolume(type);
}

// Destroys finished sounds until it meets a live one, which goes to the tail, so a call tests at
// most one live sound. With A finished, B live and C finished, the first call destroys A and moves
// B behind C; the next call destroys C.
void SndSoundCheckOneShots() {
    u32 now = SndGetTime();
    while (CSoundImp* s = s_check.Head()) {
        // A duration overrides the state of the buffer: a sound started at 1000 with 500 ms goes
        // at the first test from 1500 on. The unsigned difference stays right when the clock
        // wraps.
        bool alive = (s->m_info.flags & SND_FLAG_DURATION) ? now - s->m_startTime < s->m_info.duration
                                                             : s->IsActive();
        if (!alive) {
            SndSoundDestroy(s);
            continue;
        }
        s_check.Unlink(s);
        s_check.LinkTail(s);
        break;
    }
}

// Shares out voices among the positioned loops. Those out of range lose theirs; in each category
// the nearest GetMaxSounds() keep or get one. With a limit of 2 and squared distances of 1, 4 and
// 9, the third goes without.
void SndSoundAssignVoices() {
    std::vector<CSoundImp*> candidates;
    std::vector<CSoundImp*> out;
    for (CSoundImp* s = s_loops.Head(); s; s = s_loops.Next(s)) {
        if (InRange(s))
            candidates.push_back(s);
        else if (!s->m_virtual)
            out.push_back(s);
    }
    for (CSoundImp* s : out)
        MakeVirtual(s);
    // The sort is stable, so loops at equal distances do not trade voices while their list order
    // stays the same.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CSoundImp* a, const CSoundImp* b) {
        if (a->m_info.category != b->m_info.category)
            return a->m_info.category < b->m_info.category;
        return a->m_distSq < b->m_distSq;
    });
    i32 n = 0;
    u32 category = 0;
    bool first = true;
    for (CSoundImp* s : candidates) {
        if (first || s->m_info.category != category) {
            n = 0;
            category = s->m_info.category;
            first = false;
        }
        if (n >= s->m_category->GetMaxSounds()) {
            if (!s->m_virtual)
                MakeVirtual(s);
            continue;
        }
        ++n;
        if (!s->m_virtual)
            continue;
        s->m_virtual = false;
        s_queue.Add(s, 0xFFFFFFFFu - s->m_rank);
        if (s->m_info.flags & SND_FLAG_STREAMING)
            continue;
        s->m_buffer = s->m_entry->CreateBuffer();
        if (!s->m_buffer) {
            MakeVirtual(s);  // tried again at the next assignment
            continue;
        }
        ComputeAttenuation(s);
        PrepareSpatial(s);
        Device()->PlaySound(&s->m_info, &s->m_entry->m_format, s->m_buffer);
    }
}

// Envelopes move only while there is a buffer, in steps of at least fadeStepMs: with 50, calls
// after 30 and 60 ms make one step of 60. m_lastEnvStep stands still without a buffer, so the
// first step after a voice comes also covers the wait.
void SndSoundStepEnvelopes() {
    u32 now = SndGetTime();
    u32 fadeStep = SndGetQualityRow().fadeStepMs;
    std::vector<CSoundImp*> done;
    for (CSoundImp* s = s_envelopes.Head(); s; s = s_envelopes.Next(s)) {
        SndPlayInfo& i = s->m_info;
        if ((i.flags & SND_FLAGS_ENVELOPES) && s->m_buffer && now - s->m_lastEnvStep >= fadeStep) {
            u32 dt = now - s->m_lastEnvStep;
            s->m_lastEnvStep = now;
            if (i.flags & SND_FLAG_ENV_VOLUME) {
                i32 v = i.volumeEnvelope.Advance(dt);
                if (v != i.volumeOffset) {
                    i.volumeOffset = v;
                    s->UpdateAttenuation();
                }
                if (i.volumeEnvelope.Done())
                    i.flags &= ~SND_FLAG_ENV_VOLUME;
            }
            if (i.flags & SND_FLAG_ENV_FREQUENCY) {
                f32 r = i.frequencyEnvelope.Advance(dt);
                if (r != i.frequency) {
                    i.frequency = r;
                    Device()->SetSoundFrequency(s->m_buffer, (u32)(r * (f32)s->m_entry->m_format.nSamplesPerSec));
                }
                if (i.frequencyEnvelope.Done())
                    i.flags &= ~SND_FLAG_ENV_FREQUENCY;
            }
            if (i.flags & SND_FLAG_ENV_PAN) {
                f32 p = i.panEnvelope.Advance(dt);
                if (p != i.pan) {
                    i.pan = p;
                    Device()->SetSoundPan(s->m_buffer, p);
                }
                if (i.panEnvelope.Done())
                    i.flags &= ~SND_FLAG_ENV_PAN;
            }
        }
        if ((i.flags & SND_FLAG_LEVEL_FILTER) && s->IsActive()) {
            u32 dt = now - s->m_lastFilterStep;
            s->m_entry->StepFilter(dt ? dt : 1);
            s->m_lastFilterStep = now;
        }
        if (!(i.flags & (SND_FLAG_LEVEL_FILTER | SND_FLAGS_ENVELOPES)))
            done.push_back(s);
    }
    // Unlinked after the walk, which needs each sound's link to find the next one.
    for (CSoundImp* s : done)
        s->m_envLink.Unlink();
}

// A script runs at most once per call, because the time is read once and its next run lies later.
// Delays count from this call and not from when the run was due, so a late run shifts those after
// it.
void SndSoundRunScripts() {
    const u32 now = SndGetTime();
    s_runningScripts = true;
    while (CSoundImp* s = s_timer.Top()) {
        // The signed difference keeps the order across a clock wrap: a run due at 5 when now is
        // 0xFFFFFFFB lies 10 ms ahead and waits.
        if ((i32)(s_timer.PriorityOf(s) - now) > 0)
            break;
        // Taken out before it runs, because the run can start other scripts and so reorder the
        // timer queue.
        s_timer.RemoveAt(0);
        const u32 delay = SndScriptRun(s->m_context);
        // Asked before the sound may be destroyed below, so a request made in a script's last run
        // still counts.
        if (SndScriptTakeEnvironmentRequest(s->m_context))
            SndReverbRequest(s);
        if (delay)
            s_timer.Add(s, now + delay);
        else
            SndSoundDestroy(s);
    }
    s_runningScripts = false;
}

void SndSoundResetScripts() {
    // A reset closes the script's children, which may be script sounds waiting here too: look
    // for the next sound not reset yet after each one.
    const u32 stamp = ++s_resetStamp;
    for (;;) {
        CSoundImp* next = nullptr;
        for (u32 i = 0; i < s_timer.Count() && !next; ++i)
            if (s_timer.At(i)->m_resetStamp != stamp)
                next = s_timer.At(i);
        if (!next)
            break;
        // Stamped before the reset, so the next scan, which begins again at index 0, passes over
        // it and the loop comes to an end.
        next->m_resetStamp = stamp;
        SndScriptReset(next->m_context);
    }
}

u32 SndSoundTimerCount() {
    return s_timer.Count();
}

void SndSoundUpdateReverb() {
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        if (s->m_buffer)
            SndReverbUpdateSound(s, false);
}

u32 SndSoundQueueCount() {
    return s_queue.Count();
}
u32 SndSoundStreamedCount() {
    return s_streamed;
}
u32 SndSoundLiveCount() {
    return s_live;
}
