/*
 * Keeps a text log of device calls, with separate lists for the reverb records, occlusion records
 * and played sounds that a line cannot hold in full. Calls that need a working sound go on to the
 * mute device, while settings such as pan, volume and reverb end in the log. The second half is a
 * decoder: PcmCreate stores a file in a task behind a handle, and PcmPoll turns it into a sound
 * through the current sound device. When that device is the recorder, decoding therefore shows up
 * in the log as CreateSound.
 */
#include "Tests/Support/SndDevRecorder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndSound.h"

namespace TestSupport {

namespace {

ISndDevice* Mute() {
    return SndDevMute();
}

// Declared apart from its definition because GCC takes this attribute on a declaration. It makes
// the compiler check the arguments against the format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    // Cuts a line off after 255 characters instead of overrunning the buffer.
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

}  // namespace

void SndDevRecorder::Record(const std::string& line) {
    // The mutex is not recursive, so a caller must not hold m_lock when it records a line.
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(line);
}

std::vector<std::string> SndDevRecorder::Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<std::string> SndDevRecorder::CallsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Calls())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

u32 SndDevRecorder::Count(const std::string& prefix) {
    return (u32)CallsOf(prefix).size();
}

// Empties the records but leaves the scripted answers, such as initOk and failDuplicate, as they
// were set.
void SndDevRecorder::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_reverbs.clear();
    m_occlusions.clear();
    m_played.clear();
}

std::vector<SndReverbRecord> SndDevRecorder::Reverbs() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reverbs;
}

bool SndDevRecorder::LastOcclusion(SndDevSound* sound, SndOcclusionRecord* record) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Searches from the newest record back, so the first match is the latest one. Without a match
    // *record is left untouched.
    for (auto it = m_occlusions.rbegin(); it != m_occlusions.rend(); ++it) {
        if (it->first == sound) {
            *record = it->second;
            return true;
        }
    }
    return false;
}

std::vector<SndDevSound*> SndDevRecorder::Played() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_played;
}

void SndDevRecorder::SetSoundOcclusion(SndDevSound* sound, const SndOcclusionRecord* o) {
    // Written before the lock below is taken, as Record locks too. Another thread may thus see the
    // line shortly before the record.
    Record(Format("SetSoundOcclusion occlusion=%d room=%d roomHF=%d", o->occlusion, o->room, o->roomHF));
    std::lock_guard<std::mutex> guard(m_lock);
    m_occlusions.emplace_back(sound, *o);
}

void SndDevRecorder::AddRefSound(SndDevSound* sound) {
    // Forwarded without a line, as are the play position, lock, unlock, playing and release calls,
    // so Count finds none of these.
    Mute()->AddRefSound(sound);
}

SndDevSound* SndDevRecorder::CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) {
    // Recorded before the call goes on, so the line is there even when no sound comes back.
    Record(Format("CreateSound flags=%#x channels=%u bytes=%u", flags, wfx->nChannels, bytes));
    return Mute()->CreateSound(flags, wfx, bytes, data);
}

void SndDevRecorder::Shutdown() {
    Record("Shutdown");
    Mute()->Shutdown();
}

SndDevSound* SndDevRecorder::DuplicateSound(SndDevSound* sound) {
    // A duplication that is scripted to fail still counts as a call.
    Record("DuplicateSound");
    if (failDuplicate)
        return nullptr;
    return Mute()->DuplicateSound(sound);
}

bool SndDevRecorder::GetPlayPosition(SndDevSound* sound, u32* position) {
    return Mute()->GetPlayPosition(sound, position);
}

bool SndDevRecorder::Init() {
    Record("Init");
    // With initOk false the mute device is not initialised at all.
    return initOk && Mute()->Init();
}

bool SndDevRecorder::LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                               u32* bytes2) {
    return Mute()->LockSound(sound, offset, bytes, ptr1, bytes1, ptr2, bytes2);
}

void SndDevRecorder::PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* wfx, SndDevSound* sound) {
    Record(Format("PlaySound flags=%#x volume=%d pos=%g,%g,%g", info->flags, info->attenuation, info->position[0],
                  info->position[1], info->position[2]));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A sound played twice is listed twice. The lock ends with this block, before the mute
        // device is called.
        m_played.push_back(sound);
    }
    Mute()->PlaySound(info, wfx, sound);
}

bool SndDevRecorder::IsPlaying(SndDevSound* sound) {
    return Mute()->IsPlaying(sound);
}

void SndDevRecorder::ReleaseSound(SndDevSound* sound) {
    Mute()->ReleaseSound(sound);
}

void SndDevRecorder::SetForceStereo(bool force) {
    Record(Format("SetForceStereo %d", force ? 1 : 0));
}

void SndDevRecorder::Set3dSettings(f32 rolloff, f32 minScale, f32 maxScale, f32 range) {
    Record(Format("Set3dSettings %g %g %g %g", rolloff, minScale, maxScale, range));
}

void SndDevRecorder::ClearFatalError() {
    Record("ClearFatalError");
    fatal = false;
}

void SndDevRecorder::EndLoop(SndDevSound* sound) {
    Record("EndLoop");
    Mute()->EndLoop(sound);
}

void SndDevRecorder::SetSoundFrequency(SndDevSound*, u32 rate) {
    Record(Format("SetSoundFrequency %u", rate));
}

void SndDevRecorder::UpdateListener(const f32* p, const f32* f) {
    Record(Format("UpdateListener %g,%g,%g %g,%g,%g", p[0], p[1], p[2], f[0], f[1], f[2]));
    Mute()->UpdateListener(p, f);
}

void SndDevRecorder::SetReverb(const SndReverbRecord* reverb) {
    Record(Format("SetReverb room=%d", reverb->room));
    std::lock_guard<std::mutex> guard(m_lock);
    // Copies the whole record, since the line shows only the room value.
    m_reverbs.push_back(*reverb);
}

void SndDevRecorder::SetSoundPan(SndDevSound*, f32 pan) {
    Record(Format("SetSoundPan %g", pan));
}

void SndDevRecorder::SetSoundPosition(SndDevSound*, const f32* p) {
    Record(Format("SetSoundPosition %g,%g,%g", p[0], p[1], p[2]));
}

void SndDevRecorder::SetSoundVolume(SndDevSound*, i32 millibels) {
    Record(Format("SetSoundVolume %d", millibels));
}

void SndDevRecorder::UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) {
    Mute()->UnlockSound(sound, ptr1, bytes1, ptr2, bytes2);
}

namespace {

constexpr u32 PCM_KEY = HandleKey("tpcm");
constexpr u32 PCM_RATE = 44100;
std::atomic<bool> s_hold{false};
// Counts task objects from construction to destruction, so a task leaves the count when its object
// is destroyed, not when its sound is made.
std::atomic<u32> s_inFlight{0};

struct PcmTask : CHandleObject {
    std::string bytes;
    u32 flags = 0;
    PcmTask() { ++s_inFlight; }
    ~PcmTask() override { --s_inFlight; }
};

HDecodeTask PcmCreate(const void*, const void* data, u32 bytes, u32 flags, CSndFilter*) {
    PcmTask* task = new PcmTask;
    // The task has its own copy, so decoding does not depend on the caller's buffer after this
    // returns.
    task->bytes.assign((const char*)data, bytes);
    task->flags = flags;
    return reinterpret_cast<HDecodeTask>(HandleCreate(task, "HDecodeTask", PCM_KEY));
}

bool PcmPoll(HDecodeTask* handle, SndDevSound** sound, u32* bytes, WAVEFORMATEX* wfx) {
    PcmTask* task = HandleLookupAs<PcmTask>(*handle, PCM_KEY);
    // While held, the handle and the outputs are left as they are, and a later poll can finish the
    // task.
    if (s_hold)
        return false;
    *sound = nullptr;
    const std::string& b = task->bytes;
    // Anything without a full "PCM1" or "PCM2" tag is reported as done with a null sound; bytes
    // and wfx are then not written.
    if (b.size() >= 4 && b.compare(0, 3, "PCM") == 0 && (b[3] == '1' || b[3] == '2')) {
        u16 channels = (u16)(b[3] - '0');
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = channels;
        f.nSamplesPerSec = PCM_RATE;
        f.wBitsPerSample = 16;
        // Two bytes per sample and channel: stereo gives blocks of 4 bytes and 44100 * 4 = 176400
        // bytes per second.
        f.nBlockAlign = (u16)(2 * channels);
        f.nAvgBytesPerSec = PCM_RATE * f.nBlockAlign;
        // Leaves out the 4 tag bytes: a 404-byte stereo file holds 400 bytes, or 100 frames.
        u32 n = (u32)b.size() - 4;
        if (SndDevSound* s = SndGetDevice()->CreateSound(task->flags, &f, n, b.data() + 4)) {
            *sound = s;
            *bytes = n;
            *wfx = f;
        }
    }
    // Must come after CreateSound, because b refers to the bytes inside the task.
    HandleClose(*handle);
    *handle = nullptr;
    // True means finished, not successful; the caller learns of a failure from the null sound.
    return true;
}

bool PcmMayStream(const void*, u32, u32) {
    return false;
}

u32 PcmInFlight() {
    return s_inFlight.load();
}

// The entries are matched by position, so their order must follow the fields of SndDecodeProcs.
const SndDecodeProcs s_pcmProcs{PcmCreate, PcmPoll, PcmMayStream, PcmInFlight};

}  // namespace

const SndDecodeProcs* SndPcmDecodeProcs() {
    return &s_pcmProcs;
}

void SndPcmDecodeHold(bool hold) {
    // The flag is shared by all tasks and lasts until it is cleared, so a test that holds must
    // also let go.
    s_hold = hold;
}

std::string SndPcmFile(u32 channels, u32 frames) {
    // Any channel count other than 2 makes a mono file, here and in the size below.
    std::string out = channels == 2 ? "PCM2" : "PCM1";
    // Two channels and 100 frames give 4 + 400 bytes. Each sample is two 0x10 bytes, so it reads
    // 0x1010. The cast keeps large frame counts from overflowing 32 bits.
    out.append((size_t)frames * 2 * (channels == 2 ? 2 : 1), '\x10');
    return out;
}

}  // namespace TestSupport
