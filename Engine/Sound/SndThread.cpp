/*
 * Runs sound work on one background thread: whole MP3 decodes, streamed rings refilled as they
 * play, generated music and volume fades. Submit links a task into the active list and wakes the
 * thread, and RunPass steps each task in turn. A task that ends moves to the done list, from which
 * SndDecodeReap, on the caller's side, deletes it once its handle is closed or a stop proc is set.
 * Results pass to SndDecodePoll through the atomic m_done. The lock guards only the list links;
 * steps and destructors run outside it.
 */
#include "Engine/Sound/SndThread.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndAmp.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndVolume.h"

namespace {

constexpr u32 HANDLE_KEY = HandleKey("sdec");
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;

class CDecodeTask;

// The object of an HDecodeTask handle.
class CTaskHandle : public CHandleObject {
public:
    explicit CTaskHandle(CDecodeTask* task) : m_task(task) {}
    ~CTaskHandle() override;
    CDecodeTask* m_task;  // null once the task is destroyed (main thread only)
};

struct DecodeContext {
    SndDecodeHost host{};
    CCritSect lock;
    CEvent wake{false};
    HThread thread = nullptr;
    std::atomic<bool> running{false};
    // Counts CBufferedMp3 objects until they are deleted, so one that has finished still counts
    // until it is reaped.
    std::atomic<u32> inFlight{0};
    std::atomic<u32> passes{0};
    u32 lastReap = 0;
    // False until lastReap holds a real time, so that the first reap runs at once.
    bool reaped = false;
};

DecodeContext& Ctx() {
    static DecodeContext s_ctx;
    return s_ctx;
}

ISndDevice* Device() {
    return Ctx().host.device ? Ctx().host.device() : nullptr;
}

u32 NowMs() {
    return Ctx().host.nowMs ? Ctx().host.nowMs() : ExeTimeGetMs();
}

// An answer of 0 holds buffered decodes where they are: Step returns at once and tries again in
// the next pass.
u32 DecodeSteps() {
    return Ctx().host.decodeSteps ? Ctx().host.decodeSteps() : 1;
}

class CDecodeTask {
public:
    CDecodeTask(u32 flags, CSndFilter* filter) : m_flags(flags), m_filter(filter) {
        if (m_filter)
            m_filter->ChainAddRef();
    }
    // Drops only the task's own reference on the sound; SndDecodePoll gave its caller another. The
    // handle can outlive the task, so its pointer is cleared for later polls to find null. The
    // stop proc is called only while the decoder runs, so tasks deleted by SndDecodeStop go
    // without it.
    virtual ~CDecodeTask() {
        if (m_filter)
            m_filter->ChainRelease();
        if (m_sound)
            if (ISndDevice* device = Device())
                device->ReleaseSound(m_sound);
        if (CTaskHandle* owner = m_owner.load(std::memory_order_relaxed))
            owner->m_task = nullptr;
        SndDecodeStopProc proc = m_stopProc.load(std::memory_order_acquire);
        if (proc && Ctx().running.load(std::memory_order_relaxed))
            proc(m_stopValue);
    }
    CDecodeTask(const CDecodeTask&) = delete;
    CDecodeTask& operator=(const CDecodeTask&) = delete;

    // One step on the decode thread; true keeps the task.
    virtual bool Step() = 0;
    // The longest wait in ms before the next pass; the thread sleeps for the smallest among the
    // tasks it keeps.
    virtual u32 Interval() const = 0;

    TLink m_link;
    // Null once the handle is closed: a stream then ends at its next step, and SndDecodeReap may
    // delete the task when it has ended.
    std::atomic<CTaskHandle*> m_owner{nullptr};
    u32 m_flags;
    SndDevSound* m_sound = nullptr;
    // Stored with release order after m_sound, m_bytes and m_format are written; SndDecodePoll
    // reads those only after seeing it true.
    std::atomic<bool> m_done{false};
    u32 m_bytes = 0;
    WAVEFORMATEX m_format{};
    CSndFilter* m_filter;
    std::atomic<SndDecodeStopProc> m_stopProc{nullptr};
    uintptr_t m_stopValue = 0;
};

CTaskHandle::~CTaskHandle() {
    if (m_task)
        m_task->m_owner.store(nullptr, std::memory_order_relaxed);
}

using TaskList = TList<CDecodeTask>;

TaskList& Active() {
    static TaskList s_list{LINK_OFFSET(CDecodeTask, m_link)};
    return s_list;
}

// Ended tasks waiting for SndDecodeReap. A task has one link for both lists, so it is in only one
// of them at a time.
TaskList& Done() {
    static TaskList s_list{LINK_OFFSET(CDecodeTask, m_link)};
    return s_list;
}

// Keeps a duplicate of the file handle whose content a task reads.
class CFileHold {
public:
    // The duplicate keeps the content open after the caller closes its own handle. With a null
    // file nothing is held, and the caller must keep the data alive as long as the task.
    explicit CFileHold(const void* file) : m_dup(file ? HandleDuplicate(file) : nullptr) {}
    ~CFileHold() { HandleCloseSafe(m_dup); }
    CFileHold(const CFileHold&) = delete;
    CFileHold& operator=(const CFileHold&) = delete;

private:
    HandleRec* m_dup;
};

// ---- Buffered MP3 decode ----------------------------------------------------------------

class CBufferedMp3 : public CDecodeTask {
public:
    CBufferedMp3(const void* file, const void* data, u32 bytes, u32 flags, CSndFilter* filter)
        : CDecodeTask(flags, filter), m_file(file), m_decoder(std::make_unique<Mp3Decoder>()) {
        Ctx().inFlight.fetch_add(1, std::memory_order_relaxed);
        SndAmpInfo amp = SndAmpParse(data, bytes);
        m_headTrim = amp.headTrim;
        m_tailTrim = amp.tailTrim;
        m_open = Mp3Open(m_decoder.get(), amp.mp3, amp.mp3Bytes, &m_format);
        m_pcm.reserve((size_t)bytes * 16);
        if (m_filter && m_open)
            m_filter->Init(&m_format, bytes);
    }
    ~CBufferedMp3() override { Ctx().inFlight.fetch_sub(1, std::memory_order_relaxed); }

    u32 Interval() const override { return SND_BUFFERED_INTERVAL; }

    // Decodes at most DecodeSteps() chunks a pass, so a long file does not hold up the streams on
    // the same thread. The sound is made once all the PCM is there. A file that does not open or
    // gives no PCM still ends as done, with no sound.
    bool Step() override {
        u32 steps = DecodeSteps();
        if (!steps)
            return true;
        bool more = m_open;
        for (u32 i = 0; i < steps && more; ++i)
            more = DecodeChunk();
        if (more)
            return true;
        m_bytes = (u32)m_pcm.size();
        if (m_bytes) {
            if (ISndDevice* device = Device())
                m_sound = device->CreateSound(m_flags, &m_format, m_bytes, m_pcm.data());
            if (m_filter)
                m_filter->ChainProcess(m_pcm.data(), m_bytes);
        }
        m_done.store(true, std::memory_order_release);
        return false;
    }

private:
    // Grows the PCM by a chunk, then cuts off what the decoder left unused: of 1000 bytes with 200
    // left, 800 stay. Trims wait for the end, because the tail trim needs the total length.
    bool DecodeChunk() {
        size_t old = m_pcm.size();
        m_pcm.resize(old + SND_DECODE_CHUNK_BYTES);
        u8* p = m_pcm.data() + old;
        u32 left = SND_DECODE_CHUNK_BYTES;
        int rc = Mp3Decode(m_decoder.get(), &p, &left);
        m_pcm.resize(old + SND_DECODE_CHUNK_BYTES - left);
        if (rc > 0)
            return true;
        if (m_headTrim || m_tailTrim) {
            // Trims reaching past the PCM leave it empty.
            u32 offset = 0, keep = 0;
            SndAmpTrimRange((u32)m_pcm.size(), m_headTrim, m_tailTrim, m_format.wBitsPerSample / 8, &offset, &keep);
            memmove(m_pcm.data(), m_pcm.data() + offset, keep);
            m_pcm.resize(keep);
        }
        return false;
    }

    CFileHold m_file;
    std::unique_ptr<Mp3Decoder> m_decoder;
    std::vector<u8> m_pcm;
    u32 m_headTrim = 0, m_tailTrim = 0;
    bool m_open = false;
};

// ---- Streamed tasks ----------------------------------------------------------------------

class CStreamTask : public CDecodeTask {
public:
    using CDecodeTask::CDecodeTask;

    u32 Interval() const override { return SND_STREAM_INTERVAL; }

    // The first step opens the stream and reports done even on failure, so a poller is not left
    // waiting; later steps refill. A closed handle or a stop proc ends the stream here.
    bool Step() override {
        bool ok;
        if (!m_sound) {
            ok = Open();
            m_done.store(true, std::memory_order_release);
        } else {
            ok = Refill();
        }
        return ok && m_owner.load(std::memory_order_relaxed) && !m_stopProc.load(std::memory_order_relaxed);
    }

protected:
    // The stream's format, ring size and refill unit; false when there is no stream.
    virtual bool OpenSource() = 0;
    // Fills dst; false when the data has ended (the rest zero-filled).
    virtual bool Decode(u8* dst, u32 bytes) = 0;

    u32 m_unit = 0;

private:
    // Fills the whole ring before a poller can see the sound. If the lock fails, the sound is
    // released and the null m_sound tells the poller that there is no stream.
    bool Open() {
        ISndDevice* device = Device();
        if (!device || !OpenSource())
            return false;
        m_flags |= SND_FLAG_STREAMING;
        m_sound = device->CreateSound(m_flags, &m_format, m_bytes, nullptr);
        if (!m_sound)
            return false;
        if (m_filter)
            m_filter->Init(&m_format, m_bytes);
        void* p1 = nullptr;
        u32 b1 = 0;
        if (!device->LockSound(m_sound, 0, m_bytes, &p1, &b1, nullptr, nullptr)) {
            device->ReleaseSound(m_sound);
            m_sound = nullptr;
            return false;
        }
        u32 fill = b1 < m_bytes ? b1 : m_bytes;
        Decode(static_cast<u8*>(p1), fill);
        if (m_filter)
            m_filter->ChainProcess(p1, fill);
        if (b1 > fill)
            memset(static_cast<u8*>(p1) + fill, 0, b1 - fill);
        device->UnlockSound(m_sound, p1, b1, nullptr, 0);
        m_write = 0;
        return true;
    }

    // Refills the part already played, in whole units, staying SND_STREAM_GUARD short of the play
    // position. With a ring of 1000, play at 300, write at 800 and unit and guard of 100 each,
    // space is (300 + 1000 - 800) % 1000 = 500 and fill is 400: 200 bytes up to the ring's end and
    // 200 from its start.
    bool Refill() {
        ISndDevice* device = Device();
        u32 play = 0;
        if (!device || !device->GetPlayPosition(m_sound, &play))
            return true;
        play %= m_bytes;
        // Equal positions give 0, read as a full ring with nothing to refill, which is the state
        // just after Open.
        u32 space = (play + m_bytes - m_write) % m_bytes;
        if (space <= m_unit + SND_STREAM_GUARD)
            return true;
        u32 fill = (space - SND_STREAM_GUARD) / m_unit * m_unit;
        if (!fill || fill > m_bytes)
            return true;
        void *p1 = nullptr, *p2 = nullptr;
        u32 b1 = 0, b2 = 0;
        if (!device->LockSound(m_sound, m_write, fill, &p1, &b1, &p2, &b2))
            return false;
        bool more = Decode(static_cast<u8*>(p1), b1);
        if (m_filter)
            m_filter->ChainProcess(p1, b1);
        if (p2 && b2) {
            if (more) {
                more = Decode(static_cast<u8*>(p2), b2);
                if (m_filter)
                    m_filter->ChainProcess(p2, b2);
            } else {
                memset(p2, 0, b2);
            }
        }
        device->UnlockSound(m_sound, p1, b1, p2, b2);
        // After the data ends, refills go on with silence until one reaches the ring's end, and
        // only then is the loop ended. In a ring of 1000, a fill of 200 at 600 goes on and the
        // next, at 800, ends it.
        if (more || m_write + fill < m_bytes) {
            m_write = (m_write + fill) % m_bytes;
            return true;
        }
        device->EndLoop(m_sound);
        return false;
    }

    u32 m_write = 0;
};

class CStreamedMp3 : public CStreamTask {
public:
    CStreamedMp3(const void* file, const void* data, u32 bytes, u32 flags, CSndFilter* filter)
        : CStreamTask(flags, filter), m_file(file), m_decoder(std::make_unique<Mp3Decoder>()) {
        SndAmpInfo amp = SndAmpParse(data, bytes);
        m_data = amp.mp3;
        m_dataBytes = amp.mp3Bytes;
    }

protected:
    bool OpenSource() override {
        if (!Mp3Open(m_decoder.get(), m_data, m_dataBytes, &m_format))
            return false;
        m_unit = Mp3GetFrameBytes(m_format.nSamplesPerSec, m_format.nChannels, 2);
        // The ring is a whole number of units, so m_write, which moves by whole units, is still on
        // a unit boundary after it wraps.
        m_bytes = SND_STREAM_UNITS * m_unit;
        return true;
    }

    // m_sinceRestart begins true, so a looping file without PCM is reopened once, meets its end
    // again and then gives silence and false. A sound with a duration repeats like a loop here;
    // the one-shot check ends it when its time is up.
    bool Decode(u8* dst, u32 bytes) override {
        u8* p = dst;
        u32 left = bytes;
        while (left) {
            int rc = Mp3Decode(m_decoder.get(), &p, &left);
            if (rc > 0) {
                m_sinceRestart = true;
                continue;
            }
            // A looping stream restarts at its end, unless it gave no PCM since the last
            // restart (it would restart for ever).
            if (rc == MP3_DECODE_END && (m_flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION)) && m_sinceRestart &&
                Mp3Open(m_decoder.get(), m_data, m_dataBytes, nullptr)) {
                m_sinceRestart = false;
                continue;
            }
            memset(p, 0, left);
            return rc == MP3_DECODE_SHORT;  // a region shorter than a frame: silence, not the end
        }
        return true;
    }

private:
    CFileHold m_file;
    std::unique_ptr<Mp3Decoder> m_decoder;
    const u8* m_data = nullptr;
    u32 m_dataBytes = 0;
    bool m_sinceRestart = true;
};

class CGeneratedMusic : public CStreamTask {
public:
    explicit CGeneratedMusic(u32 piece) : CStreamTask(SND_FLAG_STREAMING, nullptr), m_piece(piece) {}
    ~CGeneratedMusic() override { SndGenMusicStop(m_piece); }

protected:
    // At 44100 Hz, 16-bit stereo, the ring is 176400 * 4 = 705600 bytes and the unit 7056. The
    // 64-bit product keeps a huge rate from wrapping round to a size that would pass the check.
    bool OpenSource() override {
        if (!SndGenMusicGetFormat(m_piece, &m_format))
            return false;
        // The library's format is outside data: a ring of 4 seconds must be one we can hold.
        u32 align = m_format.nBlockAlign;
        u64 ring = (u64)m_format.nAvgBytesPerSec * 4;
        if (!align || ring < 100 || ring > (64u << 20))
            return false;
        m_bytes = (u32)(ring / align * align);
        m_unit = m_bytes / 100;
        // Rounding down to whole blocks can fall below 100: a ring of 120 with blocks of 64
        // becomes 64. From 100 up m_unit is at least 1, which Refill needs because it divides by
        // it.
        return m_bytes >= 100;
    }

    // A short answer is padded with silence and the stream goes on; only 0 bytes mean the end.
    bool Decode(u8* dst, u32 bytes) override {
        u32 got = SndGenMusicGetData(m_piece, dst, bytes);
        if (got > bytes)
            got = bytes;
        memset(dst + got, 0, bytes - got);
        return got != 0;
    }

private:
    u32 m_piece;
};

// ---- Fades -------------------------------------------------------------------------------

class CFade : public CDecodeTask {
public:
    // Takes its own reference, so the sound that played this buffer may be destroyed while it
    // fades. The destructor here gives it back; m_sound stays null, so the base destructor does
    // not release the buffer a second time.
    CFade(SndDevSound* sound, u32 durationMs, i32 baseMb)
        : CDecodeTask(0, nullptr), m_duration(durationMs), m_start(NowMs()), m_base(baseMb) {
        m_fadeSound = sound;
        if (ISndDevice* device = Device())
            device->AddRefSound(sound);
    }
    ~CFade() override {
        if (ISndDevice* device = Device())
            device->ReleaseSound(m_fadeSound);
    }

    u32 Interval() const override { return SND_FADE_INTERVAL; }

    // Linear in volume, then converted: 250 ms into a fade of 1000, v is 0.75 and the base
    // attenuation is added to its millibels. The value comes from the clock, so a late step
    // catches up. The last step sets 0 and ends the task.
    bool Step() override {
        i32 elapsed = (i32)(NowMs() - m_start);
        f32 v = 1.0f - (f32)(elapsed < 0 ? 0 : elapsed) / (f32)m_duration;
        if (v < 0.0f)
            v = 0.0f;
        if (ISndDevice* device = Device())
            device->SetSoundVolume(m_fadeSound, SndVolumeToMillibels(v) + m_base);
        return v != 0.0f;
    }

private:
    SndDevSound* m_fadeSound;
    u32 m_duration;
    u32 m_start;
    i32 m_base;
};

// ---- The thread --------------------------------------------------------------------------

// A marker in the active list that ends one pass.
class CMarker : public CDecodeTask {
public:
    CMarker() : CDecodeTask(0, nullptr) {}
    bool Step() override { return true; }
    u32 Interval() const override { return EXE_WAIT_INFINITE; }
};

// Steps each task once. With tasks A and B and the marker M, the list goes from A B M to B M A to
// M A B. Tasks submitted meanwhile land behind the marker and wait for the next pass.
u32 RunPass() {
    DecodeContext& c = Ctx();
    CMarker marker;
    u32 timeout = EXE_WAIT_INFINITE;
    c.lock.Enter();
    Active().LinkTail(&marker);
    for (CDecodeTask* task; (task = Active().Head()) != &marker;) {
        // Stepping without the lock lets Submit go on during a long decode. The task stays linked
        // meanwhile, which works because no other thread takes tasks from the active list until
        // SndDecodeStop has joined this one.
        c.lock.Leave();
        bool keep = task->Step();
        c.lock.Enter();
        if (keep) {
            Active().LinkTail(task);
            if (task->Interval() < timeout)
                timeout = task->Interval();
        } else {
            Done().LinkTail(task);
        }
    }
    // The marker lives in this stack frame, so it must leave the list before the function returns.
    Active().Unlink(&marker);
    // Counted before the lock goes: whoever finds a task of this pass done finds the pass counted.
    c.passes.fetch_add(1, std::memory_order_relaxed);
    c.lock.Leave();
    return timeout;
}

u32 DecodeThreadProc(ThreadRec* rec) {
    DecodeContext& c = Ctx();
    ThreadSetPriority(rec->handle, THREAD_PRIORITY_ABOVE_NORMAL);
    SndGenMusicLoad();
    u32 timeout = EXE_WAIT_INFINITE;
    for (;;) {
        c.wake.Wait(timeout);
        if (!c.running.load(std::memory_order_acquire))
            break;
        ISndDevice* device = Device();
        // The thread ends here for good; unfinished tasks stay linked until SndDecodeStop deletes
        // them.
        if (device && device->GetFatalError())
            break;
        timeout = RunPass();
    }
    return 0;
}

HDecodeTask Submit(CDecodeTask* task) {
    CTaskHandle* owner = new CTaskHandle(task);
    // Stored before the task is linked, because the thread may step it at once and a stream that
    // finds no owner ends.
    task->m_owner.store(owner, std::memory_order_relaxed);
    HDecodeTask handle = HandleCreateAs<HDecodeTask>(owner, "HDecodeTask", HANDLE_KEY);
    {
        CCritSectScope scope(&Ctx().lock);
        Active().LinkTail(task);
    }
    Ctx().wake.Set();
    return handle;
}

void DestroyAll(TaskList* list) {
    while (CDecodeTask* task = list->Head()) {
        list->Unlink(task);
        delete task;
    }
}

}  // namespace

void SndDecodeSetHost(const SndDecodeHost* host) {
    // The decode thread reads the host without a lock, so change it only while that thread is not
    // running.
    Ctx().host = host ? *host : SndDecodeHost{};
}

bool SndDecodeStart() {
    DecodeContext& c = Ctx();
    Mp3Start();
    ASSERTMSG(!c.thread, "!s_decodeThread");
    // Set before the thread exists, or the thread could find it false at its first wake and end.
    c.running.store(true, std::memory_order_release);
    c.thread = ThreadCreate(DecodeThreadProc, nullptr, u"DsDecodeThread");
    return true;
}

// The thread is joined first, since a task in the active list could be in the middle of a step.
// Handles still open are left with a null task, and a later poll answers true without a sound.
void SndDecodeStop() {
    DecodeContext& c = Ctx();
    if (c.thread) {
        c.running.store(false, std::memory_order_release);
        c.wake.Set();
        ThreadWaitAndClose(c.thread);
        c.thread = nullptr;
    }
    TaskList tasks{LINK_OFFSET(CDecodeTask, m_link)};
    {
        CCritSectScope scope(&c.lock);
        while (CDecodeTask* task = Active().Head())
            tasks.LinkTail(task);
        while (CDecodeTask* task = Done().Head())
            tasks.LinkTail(task);
    }
    DestroyAll(&tasks);
    c.reaped = false;  // the next host's clock starts its own reap interval
}

HDecodeTask SndDecodeCreate(const void* file, const void* data, u32 bytes, u32 flags, CSndFilter* filter) {
    ASSERTMSG(data, "fileDataPtr");
    if (flags & SND_FLAG_STREAMING)
        return Submit(new CStreamedMp3(file, data, bytes, flags, filter));
    return Submit(new CBufferedMp3(file, data, bytes, flags, filter));
}

HDecodeTask SndDecodeCreateGenerated(u32 piece) {
    ASSERTMSG(piece, "m_context");
    return Submit(new CGeneratedMusic(piece));
}

// True means settled: the sound is null if decoding failed or the task is gone. A returned sound
// carries a reference for the caller, and wfx must then be given. The handle is closed and nulled
// except for an open stream, which would end without it.
bool SndDecodePoll(HDecodeTask* handle, SndDevSound** sound, u32* bytes, WAVEFORMATEX* wfx) {
    ASSERTMSG(handle && *handle, "handle");
    CTaskHandle* owner = HandleLookupAs<CTaskHandle>(*handle, HANDLE_KEY);
    CDecodeTask* task = owner->m_task;
    if (sound)
        *sound = nullptr;
    if (!task) {
        HandleClose(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->m_done.load(std::memory_order_acquire))
        return false;
    if (task->m_sound) {
        if (ISndDevice* device = Device())
            device->AddRefSound(task->m_sound);
        ASSERTMSG(wfx, "wfx");
        if (sound)
            *sound = task->m_sound;
        if (bytes)
            *bytes = task->m_bytes;
        *wfx = task->m_format;
    }
    if (!((task->m_flags & SND_FLAG_STREAMING) && task->m_sound)) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

// The proc is called when a later reap deletes the task, or at once if the task is already gone. A
// null proc stops nothing; a stream without one is stopped by closing its handle. A buffered
// decode still runs to its end first.
void SndDecodeStopTask(HDecodeTask handle, SndDecodeStopProc proc, uintptr_t value) {
    ASSERTMSG(handle, "handle");
    CTaskHandle* owner = HandleLookupAs<CTaskHandle>(handle, HANDLE_KEY);
    CDecodeTask* task = owner->m_task;
    if (!task) {
        if (proc)
            proc(value);
        return;
    }
    task->m_stopValue = value;
    task->m_stopProc.store(proc, std::memory_order_release);
}

void SndDecodeFade(SndDevSound* sound, u32 durationMs, i32 baseMb) {
    ASSERTMSG(sound, "buffer");
    // A duration of 0 becomes 1 ms, because CFade divides by it.
    HDecodeTask handle = Submit(new CFade(sound, durationMs ? durationMs : 1, baseMb));
    // Nobody polls a fade: its handle goes at once, and the task is reaped when it ends.
    HandleClose(handle);
}

bool SndDecodeMayStream(const void* data, u32 bytes, u32 flags) {
    if (bytes <= SND_STREAM_MIN_BYTES)
        return false;
    // The streamed decoder leaves trims out, so a trimmed file may stream only when it plays once;
    // a repeat would bring back the untrimmed ends each time round.
    SndAmpInfo amp = SndAmpParse(data, bytes);
    if (amp.headTrim || amp.tailTrim)
        return !(flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION));
    return true;
}

// Deletes ended tasks from the head until it meets one whose handle is still open and has no stop
// proc. That one goes to the tail and ends the search, so it cannot block the tasks behind it at
// the next call.
void SndDecodeReap() {
    DecodeContext& c = Ctx();
    u32 now = NowMs();
    if (c.reaped && (i32)(now - c.lastReap) < (i32)SND_REAP_INTERVAL)
        return;
    c.reaped = true;
    c.lastReap = now;
    TaskList dead{LINK_OFFSET(CDecodeTask, m_link)};
    {
        CCritSectScope scope(&c.lock);
        while (CDecodeTask* task = Done().Head()) {
            if (!task->m_owner.load(std::memory_order_relaxed) || task->m_stopProc.load(std::memory_order_relaxed)) {
                dead.LinkTail(task);
            } else {
                Done().LinkTail(task);
                break;
            }
        }
    }
    DestroyAll(&dead);
}

u32 SndDecodeInFlight() {
    return Ctx().inFlight.load(std::memory_order_relaxed);
}

u32 SndDecodePassCount() {
    return Ctx().passes.load(std::memory_order_relaxed);
}
