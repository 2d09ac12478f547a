/*
 * Keeps sounds as memory buffers whose play cursor is worked out from a settable clock, so a test
 * decides how far playback has come. Streaming code locks a range, writes to it and unlocks it;
 * the device checks refills against the cursor and collects what was written. Released sounds are
 * only marked as not live and are freed with the device, so their records stay readable until
 * then.
 */
#include "Tests/Support/SndFakeDevice.h"

#include <algorithm>
#include <cstring>

namespace TestSupport {

SndFakeDevice::SndFakeDevice() = default;

SndFakeDevice::~SndFakeDevice() {
    for (Sound* s : m_all)
        delete s;
}

u32 SndFakeDevice::LiveSounds() {
    std::lock_guard<std::mutex> g(m_lock);
    return (u32)std::count(m_live.begin(), m_live.end(), true);
}

u32 SndFakeDevice::Created() {
    std::lock_guard<std::mutex> g(m_lock);
    return (u32)m_all.size();
}

SndFakeDevice::Sound* SndFakeDevice::Last() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_all.empty() ? nullptr : m_all.back();
}

std::vector<u8> SndFakeDevice::Written(Sound* s) {
    // Returns a copy made under the lock, so a later unlock on another thread does not disturb it.
    // The sound must not be null.
    std::lock_guard<std::mutex> g(m_lock);
    return s->written;
}

std::vector<i32> SndFakeDevice::Volumes(Sound* s) {
    std::lock_guard<std::mutex> g(m_lock);
    return s->volumes;
}

bool SndFakeDevice::Ended(Sound* s) {
    std::lock_guard<std::mutex> g(m_lock);
    return s->ended;
}

bool SndFakeDevice::BadLock(Sound* s) {
    std::lock_guard<std::mutex> g(m_lock);
    return s->badLock;
}

u32 SndFakeDevice::Locks(Sound* s) {
    std::lock_guard<std::mutex> g(m_lock);
    return s->locks;
}

u32 SndFakeDevice::Cursor(Sound* s) {
    std::lock_guard<std::mutex> g(m_lock);
    return CursorLocked(s);
}

// Expects m_lock to be held. LockSound calls this and not Cursor, which would take the lock a
// second time.
u32 SndFakeDevice::CursorLocked(const Sound* s) const {
    if (s->data.empty())
        return 0;
    // Cut to 32 bits before widening, so the elapsed time stays right when a 32-bit clock wraps.
    u64 ms = (u32)(clockMs.load() - s->clockStart);
    // Rounds down to whole blocks, then wraps at the buffer's end. At 176400 bytes per second with
    // 4-byte blocks, 5 ms is 882 bytes, rounded to 880, which is position 80 in an 800-byte
    // buffer. The 64-bit product matters after about 24 seconds.
    return (u32)((u64)s->format.nAvgBytesPerSec * ms / 1000 / s->format.nBlockAlign * s->format.nBlockAlign %
                 s->data.size());
}

void SndFakeDevice::AddRefSound(SndDevSound* sound) {
    Of(sound)->refs.fetch_add(1);
}

SndDevSound* SndFakeDevice::CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) {
    // DuplicateSound comes through here as well, so this makes it fail too.
    if (failCreate.load())
        return nullptr;
    Sound* s = new Sound;
    s->format = *wfx;
    s->flags = flags;
    s->data.assign(bytes, 0);
    if (data)
        memcpy(s->data.data(), data, bytes);
    std::lock_guard<std::mutex> g(m_lock);
    s->clockStart = clockMs.load();
    // Both lists grow together under the lock, so one index means the same sound in each.
    m_all.push_back(s);
    m_live.push_back(true);
    return As(s);
}

SndDevSound* SndFakeDevice::DuplicateSound(SndDevSound* sound) {
    const Sound* from = Of(sound);
    return CreateSound(from->flags, &from->format, (u32)from->data.size(), from->data.data());
}

bool SndFakeDevice::GetPlayPosition(SndDevSound* sound, u32* position) {
    std::lock_guard<std::mutex> g(m_lock);
    *position = CursorLocked(Of(sound));
    return true;
}

bool SndFakeDevice::LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                              u32* bytes2) {
    std::lock_guard<std::mutex> g(m_lock);
    Sound* s = Of(sound);
    u32 size = (u32)s->data.size();
    // Also turns down every lock of an empty buffer. A refused lock is not counted.
    if (offset >= size || bytes > size)
        return false;
    ++s->locks;
    u32 u = unit.load();
    // The first lock is taken as the initial fill and not checked; a unit of 0 turns the check
    // off.
    if (u && s->locks > 1) {
        // Refills: whole units, ending at least `guard` bytes before the cursor.
        u32 cursor = CursorLocked(s);
        // Distance from offset forward to the cursor, around the ring. With size 800, offset 600
        // and cursor 100 it is 300; with unit 100 and guard 50, 200 bytes fit and 300 do not. A
        // bad refill is marked, but the lock still succeeds.
        u32 space = (cursor + size - offset) % size;
        if (bytes % u || bytes + guard.load() > space)
            s->badLock = true;
    }
    // Splits a range that passes the end: 300 bytes at offset 600 of 800 become 200 there and 100
    // at the start.
    u32 first = std::min(bytes, size - offset);
    *ptr1 = s->data.data() + offset;
    *bytes1 = first;
    if (ptr2)
        *ptr2 = bytes > first ? s->data.data() : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    return true;
}

void SndFakeDevice::UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) {
    std::lock_guard<std::mutex> g(m_lock);
    Sound* s = Of(sound);
    const u8* a = static_cast<const u8*>(ptr1);
    // Appends in the order of unlocking, so the record is the whole stream even after the ring has
    // been overwritten.
    s->written.insert(s->written.end(), a, a + bytes1);
    if (ptr2) {
        const u8* b = static_cast<const u8*>(ptr2);
        s->written.insert(s->written.end(), b, b + bytes2);
    }
}

void SndFakeDevice::ReleaseSound(SndDevSound* sound) {
    Sound* s = Of(sound);
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (s->refs.fetch_sub(1) != 1)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    for (size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i] == s)
            m_live[i] = false;
}

void SndFakeDevice::EndLoop(SndDevSound* sound) {
    std::lock_guard<std::mutex> g(m_lock);
    // Only noted for the test; the cursor goes on wrapping.
    Of(sound)->ended = true;
}

void SndFakeDevice::SetSoundVolume(SndDevSound* sound, i32 millibels) {
    std::lock_guard<std::mutex> g(m_lock);
    Of(sound)->volumes.push_back(millibels);
}

}  // namespace TestSupport
