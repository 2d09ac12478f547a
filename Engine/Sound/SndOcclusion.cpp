// The listener's reverb blended from the environments that playing scripts ask for, the reverb
// fader, and each sound's room send and occlusion by the world map.
#include <cstddef>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Sound/SndFader.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// Blends the environments requested by playing sounds into one listener reverb, and works out a
// room send and an occlusion level for each sound. SndReverbBlend walks the request list and adds
// each environment through a table of field offsets. SndReverbBeginFrame steps the fader and
// clears the count of line-of-sight tests, so it has to run before the frame's calls to
// SndReverbUpdateSound. Those share that test budget and use the fader's level as a ceiling.
struct Field {
    size_t offset;
    bool integer;
};

#define SND_INT_FIELD(name) {offsetof(SndReverbRecord, name), true}
#define SND_FLOAT_FIELD(name) {offsetof(SndReverbRecord, name), false}
const Field REVERB_FIELDS[] = {
    SND_INT_FIELD(room),
    SND_INT_FIELD(roomHF),
    SND_INT_FIELD(roomLF),
    SND_FLOAT_FIELD(roomRolloffFactor),
    SND_FLOAT_FIELD(decayTime),
    SND_FLOAT_FIELD(decayHFRatio),
    SND_FLOAT_FIELD(decayLFRatio),
    SND_INT_FIELD(reflections),
    SND_FLOAT_FIELD(reflectionsDelay),
    SND_FLOAT_FIELD(reflectionsPan[0]),
    SND_FLOAT_FIELD(reflectionsPan[1]),
    SND_FLOAT_FIELD(reflectionsPan[2]),
    SND_FLOAT_FIELD(echoTime),
    SND_FLOAT_FIELD(echoDepth),
    SND_FLOAT_FIELD(modulationTime),
    SND_FLOAT_FIELD(modulationDepth),
    SND_INT_FIELD(reverb),
    SND_FLOAT_FIELD(reverbDelay),
    SND_FLOAT_FIELD(reverbPan[0]),
    SND_FLOAT_FIELD(reverbPan[1]),
    SND_FLOAT_FIELD(reverbPan[2]),
    SND_FLOAT_FIELD(environmentDiffusion),
    SND_FLOAT_FIELD(airAbsorptionHF),
};
#undef SND_INT_FIELD
#undef SND_FLOAT_FIELD
// The 23 entries of four bytes make 92 bytes. A field added to the record but not to the table
// stops the build here; a wrong integer mark would not be noticed.
static_assert(sizeof(REVERB_FIELDS) / sizeof(REVERB_FIELDS[0]) * 4 == sizeof(SndReverbRecord));

struct ReverbState {
    TList<CSoundImp> requests{LINK_OFFSET(CSoundImp, m_reverbLink)};
    SndFader fader;
    u32 tests = 0;  // line-of-sight tests this frame
    SndMapProcs map{};
};

ReverbState& R() {
    static ReverbState state;
    return state;
}

// Adds weight x (environment - minimum) of every field to the blend.
void AddWeighted(SndReverbRecord* blend, const SndReverbRecord& env, f32 weight) {
    // The blend starts at the minimum record, so each call adds only what the environment has
    // above it. Several loud requests can overshoot the range, which the clamp in SndReverbBlend
    // corrects.
    const u8* e = reinterpret_cast<const u8*>(&env);
    const u8* lo = reinterpret_cast<const u8*>(&SND_REVERB_MIN);
    u8* b = reinterpret_cast<u8*>(blend);
    for (const Field& f : REVERB_FIELDS) {
        if (f.integer) {
            i32 ev, lv, bv;
            memcpy(&ev, e + f.offset, 4);
            memcpy(&lv, lo + f.offset, 4);
            memcpy(&bv, b + f.offset, 4);
            // The cast drops the fraction at each addition: a weight of 0.5 and a difference of
            // 2001 add 1000.
            bv += (i32)(weight * (f32)(ev - lv));
            memcpy(b + f.offset, &bv, 4);
        } else {
            f32 ev, lv, bv;
            memcpy(&ev, e + f.offset, 4);
            memcpy(&lv, lo + f.offset, 4);
            memcpy(&bv, b + f.offset, 4);
            bv += weight * (ev - lv);
            memcpy(b + f.offset, &bv, 4);
        }
    }
}

f32 DistSq(const f32* a, const f32* b) {
    f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether the map blocks the line from the listener's ear to the sound.
bool Blocked(const f32* ear, const f32* at) {
    // Without a sight procedure nothing is blocked.
    if (!R().map.querySight)
        return false;
    f32 fraction = 1.0f;
    // A hit alone is not enough; its fraction must also lie below SND_SIGHT_BLOCKED.
    return R().map.querySight(ear, at, SND_SIGHT_MASK, &fraction, 0.0f) && fraction < SND_SIGHT_BLOCKED;
}

// A sound's new occlusion target when its next test is due; otherwise the one it has.
f32 Target(CSoundImp* s, bool first) {
    // Between tests the old target is kept, so the glide goes on towards it without another map
    // query.
    if (SndGetTimeSeconds() <= s->m_nextTest)
        return s->m_occTarget;
    const f32* listener = SndGetListenerPosition();
    const f32 ear[3] = {listener[0], listener[1], listener[2] + SND_LISTENER_EAR};
    const f32 d2 = DistSq(ear, s->m_info.position);
    ReverbState& r = R();
    // Sounds without a place in the world are never tested.
    if (!(s->m_info.flags & SND_FLAG_POSITIONED) || !r.map.isLoaded || !r.map.isLoaded() || !SndGetEax() ||
        d2 <= SND_OCCLUSION_NEAR_SQ || SndGetQuality() < SND_OCCLUSION_QUALITY ||
        !(r.tests < SND_OCCLUSION_TESTS || first))
        return 1.0f;
    // The early return above leaves m_nextTest alone, so a sound turned away by the budget is due
    // again next frame. A sound's first test is made even when the budget is spent.
    bool blocked = Blocked(ear, s->m_info.position);
    // The next test comes at least 1.5 seconds later, and the random part keeps sounds that
    // started together from being tested together for long.
    s->m_nextTest = SndGetTimeSeconds() + (f32)(1500 + RandomInt(0, 500)) / 1000.0f;
    ++r.tests;
    if (!blocked)
        return 1.0f;
    // The ratio uses squared distances: at half the far distance it is 0.25, giving 0.4 - 0.05 =
    // 0.35. From the far distance on, the result stays at 0.2.
    f32 depth = d2 / SND_OCCLUSION_FAR_SQ;
    return 0.4f - 0.2f * (depth > 1.0f ? 1.0f : depth);
}

}  // namespace

void SndReverbFade(f32 scale, u32 ms) {
    R().fader.FadeTo(scale < 0 ? 0 : scale > 1 ? 1 : scale, SndGetTime(), ms);
}

i32 SndReverbFaderLevel() {
    return R().fader.current;
}

void SndSetMapProcs(const SndMapProcs* procs) {
    // The procedures are copied, so the caller's struct need not live on. Null clears them, and
    // new occlusion targets are then 1, fully open.
    R().map = procs ? *procs : SndMapProcs{};
}

void SndReverbRequest(CSoundImp* sound) {
    // Unlinking first keeps one entry per sound and moves a repeated request to the end, behind
    // older ones.
    sound->m_reverbLink.Unlink();
    R().requests.LinkTail(sound);
}

void SndReverbBlend() {
    ReverbState& r = R();
    const u32 count = SndReverbEnvironmentCount();
    // With no request the current reverb is left as it is, not reset.
    if (!count || !r.requests.Head())
        return;
    SndReverbRecord blend = SND_REVERB_MIN;
    u32 taken = 0;
    // The count goes up on continue too, so a sound with a bad index uses up one of the
    // SND_BLEND_SOUNDS places.
    for (CSoundImp* s = r.requests.Head(); s && taken < SND_BLEND_SOUNDS; s = r.requests.Next(s), ++taken) {
        const i32 index = SndScriptEnvironment(s->m_context);
        if (index < 0 || (u32)index >= count) {
            // An index from content that names no environment adds nothing.
            if (!s->m_envLogged) {
                s->m_envLogged = true;
                LogMsgW(2, u"Sound: '%s' asks for reverb environment %d of %u", FilePrintName(s->m_entry->m_name).Text(),
                        index, count);
            }
            continue;
        }
        // The sound's own volume is the weight, so a script that fades out takes its environment
        // with it.
        AddWeighted(&blend, *SndReverbEnvironment((u32)index), SndMillibelsToVolume(s->m_info.ownVolume));
    }
    SndReverbClamp(&blend);
    SndReverbSetCurrent(blend);
}

void SndReverbBeginFrame() {
    ReverbState& r = R();
    if (r.fader.active)
        r.fader.Step(SndGetTime());
    r.tests = 0;
}

void SndReverbUpdateSound(CSoundImp* s, bool force) {
    SndOcclusionRecord& o = s->m_occlusion;
    o.room = o.roomHF = SndGetEax() ? s->m_category->GetEffects() : SND_MB_SILENT;
    const f32 current = SndMillibelsToVolume(o.occlusion);
    // Read before Target, which sets m_nextTest when it makes a test. While it is still 0 the
    // level jumps to the target instead of gliding.
    const bool first = s->m_nextTest == 0;
    const f32 target = s->m_occTarget = Target(s, first);
    f32 level = target;
    if (!first) {
        const f32 step = SND_OCCLUSION_GLIDE * SndGetElapsedSeconds();
        // The step never passes the target: with a step of 0.1, 0.35 heading for 0.4 lands on 0.4,
        // and 1.0 heading for 0.2 reaches 0.9.
        level = current < target ? (current + step < target ? current + step : target)
                                 : (current - step > target ? current - step : target);
    }
    const i32 mb = SndVolumeToMillibels(level < 0 ? 0 : level > 1 ? 1 : level);
    // The lower value wins, so the reverb fader caps every sound. The capped value is also where
    // the next glide starts.
    o.occlusion = mb < R().fader.current ? mb : R().fader.current;
    SndOcclusionClamp(&o);
    // The device is called only when the record differs from the last one sent, unless force is
    // set.
    if (!force && !memcmp(&o, &s->m_occlusionSent, sizeof(o)))
        return;
    s->m_occlusionSent = o;
    SndGetDevice()->SetSoundOcclusion(s->m_buffer, &o);
}
