// The sound file cache.
#include "Engine/Sound/SndCache.h"

#include <unordered_map>
#include <vector>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndScript.h"

namespace {

constexpr u32 NAME_CHARS = 259;
constexpr u32 MIB = 0x100000;

// Keyed by name hash alone: unequal names may collide, and one name may have several entries that
// differ in their buffer-kind flags.
std::unordered_multimap<u32, CSndCacheEntry*> s_table;
TList<CSndCacheEntry> s_pending{LINK_OFFSET(CSndCacheEntry, m_pendingLink)};
// Entries without sounds, longest idle at the head: RemoveSound appends here and AddSound unlinks.
TList<CSndCacheEntry> s_lru{LINK_OFFSET(CSndCacheEntry, m_lruLink)};
// The sum of m_cacheBytes over all entries; a change to one must be made to the other, or the
// asserts in Destroy and SndCacheDestroyAll fail.
u32 s_cacheBytes = 0;
u32 s_budget = 64 * MIB;
u32 s_stamp = 0;
SndDecodeProcs s_procs{};

ISndDevice* Device() {
    return SndGetDevice();
}

void LogNotFound(const char16_t* name) {
    if (u32 id = ExtractArchiveFileId(name))
        LogMsg(2, "Sound '%#08x' not found", id);
    else
        LogMsgW(2, u"Sound '%s' not found", name);
}

void CloseFile(CSndCacheEntry* e) {
    if (e->m_content) {
        FileUnlock(e->m_file, e->m_content);
        e->m_content = nullptr;
        e->m_contentBytes = 0;
    }
    HandleCloseSafe(e->m_file);
    e->m_file = nullptr;
}

// Looping sounds and types 3 and 4 skip the volume and load tests. Others need a type volume of at
// least 0.01 and a free decode slot: with a decodeLimit of 4, three in flight admit the entry and
// four refuse it.
bool MayDecode(const CSndCacheEntry* e) {
    u32 type = e->m_flags & SND_FLAG_TYPE_MASK;
    if ((e->m_flags & SND_FLAG_LOOPING) || type == 3 || type == 4)
        return true;
    if (type >= SND_NUM_TYPES || SndGetTypeVolume(type) < 0.01f)
        return false;
    u32 inFlight = s_procs.inFlight ? s_procs.inFlight() : 0;
    return inFlight < SndGetQualityRow().decodeLimit;
}

// Loading; false while the entry still waits for its file or its decode.
bool Load(CSndCacheEntry* e) {
    // True means settled, not loaded: content that cannot be locked or decoded also gives true,
    // with m_hasData cleared.
    if (e->m_cached || e->m_script || e->m_streamed || !e->m_hasData)
        return true;
    // A set m_task means an earlier pass got through the file steps, so this pass goes straight to
    // polling.
    if (!e->m_task) {
        if (!e->m_file) {
            e->m_hasData = false;
            return false;
        }
        if (!FileIsReady(e->m_file))
            return false;
        u32 bytes = 0;
        e->m_content = FileLock(e->m_file, &bytes);
        e->m_contentBytes = bytes;
        if (!e->m_content) {
            CloseFile(e);
            e->m_hasData = false;
            return true;
        }
        if (RiffGetType(bytes, e->m_content) == SND_RIFF_TYPE_SCRIPT) {
            HRiff riff = RiffOpen(0, bytes, e->m_content);
            if (riff) {
                e->m_script = SndScriptLoad(e->m_name, riff);
                RiffClose(riff);
                e->m_cacheBytes += bytes;
                s_cacheBytes += bytes;
            } else {
                e->m_hasData = false;
            }
            CloseFile(e);
            return true;
        }
        if (!MayDecode(e)) {
            // Back to not loaded: the next request for the file opens it again.
            CloseFile(e);
            e->m_reopen = true;
            return true;
        }
        if (s_procs.mayStream && s_procs.mayStream(e->m_content, bytes, e->m_flags)) {
            // The file stays open and locked, because CreateStreamTask hands m_content to each
            // stream's decode task.
            e->m_streamed = true;
            e->m_flags |= SND_FLAG_STREAMING;
            return true;
        }
        e->m_task = s_procs.create ? s_procs.create(e->m_file, e->m_content, bytes, e->m_flags, e->m_filter) : nullptr;
        if (!e->m_task) {
            CloseFile(e);
            e->m_hasData = false;
            return true;
        }
    }
    SndDevSound* sound = nullptr;
    u32 size = 0;
    WAVEFORMATEX wfx{};
    // A poll that returns false means still decoding. With no poll procedure the result cannot be
    // fetched, so the task is closed and handled as a failed decode.
    if (!s_procs.poll || !s_procs.poll(&e->m_task, &sound, &size, &wfx)) {
        if (s_procs.poll)
            return false;
        HandleCloseSafe(e->m_task);
        sound = nullptr;
    }
    e->m_task = nullptr;
    e->m_hasData = sound != nullptr;
    if (sound) {
        e->m_cached = sound;
        e->m_format = wfx;
        e->m_bufferSize = size;
        e->m_cacheBytes += size;
        s_cacheBytes += size;
    }
    CloseFile(e);
    return true;
}

void Process(CSndCacheEntry* e) {
    if (!Load(e)) {
        if (!e->m_pendingLink.IsLinked())
            s_pending.LinkTail(e);
        return;
    }
    bool waiting = false;
    // Each pass has its own stamp and each turn of the loop marks one sound, so no sound is tried
    // twice in a pass and the repeated walk from the head ends.
    u32 stamp = ++s_stamp;
    // Starting a sound may evict another sound of this entry: walk again from the head.
    for (;;) {
        CSoundImp* s = e->m_sounds.Head();
        while (s && (s->m_stamp == stamp || s->m_buffer || s->m_context || s->m_virtual))
            s = e->m_sounds.Next(s);
        if (!s)
            break;
        s->m_stamp = stamp;
        if (e->m_script) {
            // Scripts may play scripts, themselves among them: a bound keeps their number from
            // growing without end.
            if (SndSoundTimerCount() < SND_SCRIPT_LIVE_MAX) {
                s->StartScript(e->m_script);
            } else {
                LogMsgW(2, u"Sound: script '%s' not started: %u scripts run", FilePrintName(e->m_name).Text(),
                        SND_SCRIPT_LIVE_MAX);
                SndSoundDestroy(s);
            }
            continue;
        }
        if (e->m_streamed && !s->PrepareStream()) {
            // This sound keeps its stamp, so the pass moves on to the others while the entry stays
            // pending for a later try.
            waiting = true;
            continue;
        }
        if (!s->Start())
            SndSoundDestroy(s);
    }
    if (waiting) {
        if (!e->m_pendingLink.IsLinked())
            s_pending.LinkTail(e);
    } else {
        e->m_pendingLink.Unlink();
    }
}

void Destroy(CSndCacheEntry* e) {
    // Sounds go first, while the cached device sound and the script they were started from still
    // exist. The loop relies on SndSoundDestroy taking each one off m_sounds.
    while (CSoundImp* s = e->m_sounds.Head())
        SndSoundDestroy(s);
    if (e->m_cached)
        Device()->ReleaseSound(e->m_cached);
    ASSERTMSG(s_cacheBytes >= e->m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= e->m_cacheBytes;
    CloseFile(e);
    HandleCloseSafe(e->m_task);
    HandleCloseSafe(e->m_script);
    // Other entries may share the hash, so the match is by pointer; erasing by key would drop them
    // too.
    auto range = s_table.equal_range(e->m_hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == e) {
            s_table.erase(it);
            break;
        }
    }
    delete e;
}

bool OpenFile(CSndCacheEntry* e) {
    e->m_file = FileOpen(e->m_name, FILE_OPEN_READ);
    if (e->m_file)
        return true;
    LogNotFound(e->m_name);
    // A failed open does not set m_reopen, so later requests that find this entry do not try the
    // file again.
    e->m_hasData = false;
    return false;
}

}  // namespace

void SndCacheSetDecodeProcs(const SndDecodeProcs* procs) {
    s_procs = procs ? *procs : SndDecodeProcs{};
}

u32 SndCacheBudgetForMemory(u32 megabytes) {
    // By these limits 256 MB gives a 16 MiB budget, 384 MB gives 32 MiB and 512 MB gives 64 MiB.
    if (megabytes < 272)
        return 16 * MIB;
    if (megabytes < 400)
        return 32 * MIB;
    return 64 * MIB;
}

u32 SndCacheGetBudget() {
    return s_budget;
}
u32 SndCacheBytes() {
    return s_cacheBytes;
}
u32 SndCacheDecodesInFlight() {
    return s_procs.inFlight ? s_procs.inFlight() : 0;
}
u32 SndCachePendingCount() {
    return s_pending.Count();
}
u32 SndCacheEntryCount() {
    return (u32)s_table.size();
}

void SndCacheSetBudgetFromMemory() {
    OsMemoryStatusRec status{};
    OsMemoryStatus(&status);
    // Clamped before the cast, which would otherwise wrap a huge size to a small one and could
    // pick too small a budget.
    s_budget = SndCacheBudgetForMemory((u32)(status.totalPhys >> 20 > 0xFFFFFFFFu ? 0xFFFFFFFFu : status.totalPhys >> 20));
}

void SndCacheRequest(const char16_t* name, CSoundHandle* handle, u32 flags, const SndPlayInfo& info) {
    char16_t copy[NAME_CHARS + 1];
    StrCopy(copy, name, NAME_CHARS + 1);
    u32 hash = StrHashI(copy);
    u32 kind = flags & SND_FLAGS_BUFFER_KIND;
    auto range = s_table.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheEntry* e = it->second;
        if ((e->m_flags & SND_FLAGS_BUFFER_KIND) != kind || StrCmpI(e->m_name, copy) != 0)
            continue;
        // The request is dropped without touching handle while a sound of this entry exists.
        if ((flags & SND_FLAG_ONLY_ONE) && e->m_sounds.Head())
            return;
        if (e->m_reopen && !e->m_file && !e->m_task) {
            e->m_reopen = false;
            // Set before OpenFile, which clears it again on failure.
            e->m_hasData = true;
            OpenFile(e);
        }
        SndSoundCreate(e, handle, info, flags);
        Process(e);
        return;
    }
    CSndCacheEntry* e = new CSndCacheEntry;
    e->m_flags = flags;
    e->m_hash = hash;
    StrCopy(e->m_name, copy, NAME_CHARS + 1);
    s_table.emplace(hash, e);
    OpenFile(e);
    s_pending.LinkTail(e);
    SndSoundCreate(e, handle, info, flags);
    Process(e);
}

void SndCacheProcessPending() {
    // Process links and unlinks entries in s_pending, so the walk uses a copy; entries added
    // meanwhile wait for the next call.
    std::vector<CSndCacheEntry*> pending;
    for (CSndCacheEntry* e = s_pending.Head(); e; e = s_pending.Next(e))
        pending.push_back(e);
    for (CSndCacheEntry* e : pending)
        Process(e);
}

// Entries with sounds are not on s_lru, so the total may stay above the budget until some fall
// idle. Reaching the budget exactly already evicts.
void SndCacheTrim() {
    while (s_cacheBytes >= s_budget && s_lru.Head())
        Destroy(s_lru.Head());
}

void SndCacheUpdateType(u32 type) {
    SndSoundUpdateType(type);
}

void SndCacheFlush() {
    // Destroy erases from s_table, which would invalidate the iterator, so the entries are
    // gathered first. Scripts are left out and survive the flush.
    std::vector<CSndCacheEntry*> doomed;
    for (const auto& it : s_table)
        if (!it.second->m_script)
            doomed.push_back(it.second);
    // Destroying an entry destroys only its own sounds: the other entries stay.
    for (CSndCacheEntry* e : doomed)
        Destroy(e);
}

void SndCacheDestroyAll() {
    while (!s_table.empty())
        Destroy(s_table.begin()->second);
    ASSERTMSG(!s_pending.Head(), "!s_pending.Head()");
    ASSERTMSG(!s_lru.Head(), "!s_lru.Head()");
    ASSERTMSG(!s_cacheBytes, "s_cacheBytes == 0");
}

SndDevSound* CSndCacheEntry::CreateBuffer() {
    if (!m_hasData)
        return nullptr;
    ASSERTMSG(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!m_cached)
        return nullptr;
    SndDevSound* copy = Device()->DuplicateSound(m_cached);
    if (copy)
        return copy;
    // When duplication fails the cached sound is given up and its bytes returned; with m_cached
    // null, later calls return null before reaching the device.
    Device()->ReleaseSound(m_cached);
    m_cached = nullptr;
    ASSERTMSG(s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= m_cacheBytes;
    m_cacheBytes = 0;
    return nullptr;
}

void CSndCacheEntry::AddStreamBytes(u32 bytes) {
    m_cacheBytes += bytes;
    s_cacheBytes += bytes;
}

// Undoes AddStreamBytes. Both counters drop together, so that Destroy later subtracts only what
// the entry still holds.
void CSndCacheEntry::ReleaseStreamBytes(u32 bytes) {
    ASSERTMSG(s_cacheBytes >= bytes, "s_cacheBytes >= m_bufferSize");
    ASSERTMSG(m_cacheBytes >= bytes, "m_cacheBytes >= m_bufferSize");
    s_cacheBytes -= bytes;
    m_cacheBytes -= bytes;
}

HDecodeTask CSndCacheEntry::CreateStreamTask() {
    if (!s_procs.create || !m_content)
        return nullptr;
    return s_procs.create(m_file, m_content, m_contentBytes, m_flags, m_filter);
}

// True means the task is over, and a null *sound then means it gave no sound. Polling writes the
// size and format into the entry, where its streams share them.
bool CSndCacheEntry::PollStreamTask(HDecodeTask* task, SndDevSound** sound) {
    *sound = nullptr;
    if (!s_procs.poll) {
        HandleCloseSafe(*task);
        *task = nullptr;
        return true;
    }
    return s_procs.poll(task, sound, &m_bufferSize, &m_format);
}

void CSndCacheEntry::AddSound(CSoundImp* sound) {
    m_sounds.LinkTail(sound);
    // An entry with a sound must not be on s_lru, where SndCacheTrim would destroy it in use.
    m_lruLink.Unlink();
}

void CSndCacheEntry::RemoveSound(CSoundImp* sound) {
    m_sounds.Unlink(sound);
    if (!m_sounds.Head())
        s_lru.LinkTail(this);
}

void CSndCacheEntry::StepFilter(u32) {}
