/*
 * Turns 16-bit samples into a smoothed loudness curve kept in a ring of levels. Process tracks the
 * peak of each window and, when the window is full, moves the level towards it and stores the
 * result at the write index. GetLevel reads at its own index and advances it by the step, stopping
 * at the write index. The two sides share only atomics, so no lock is taken.
 */
#include "Engine/Sound/SndFilter.h"

#include "Base/Rtl/Assert.h"

CSndFilter::~CSndFilter() = default;

CSndFilter* SndFilterCreate(u32 type) {
    if (type != SND_FILTER_LEVEL) {
        ASSERTMSG(0, "0");
        return nullptr;
    }
    CSndFilter* filter = new CSndFilter;
    filter->IncRef();
    return filter;
}

void CSndFilter::Init(const WAVEFORMATEX* wfx, u32 entries) {
    ASSERTMSG(wfx, "wfx");
    m_format = *wfx;
    m_entries = entries;
    Reset();
    m_history.reset(entries ? new std::atomic<f32>[entries] : nullptr);
    for (u32 i = 0; i < entries; ++i)
        m_history[i].store(0.0f, std::memory_order_relaxed);
    m_window = wfx->nSamplesPerSec / 1000;
}

void CSndFilter::Process(const void* samples, u32 bytes) {
    const u8* p = static_cast<const u8*>(samples);
    f32 level = m_level.load(std::memory_order_relaxed);
    u32 write = m_write.load(std::memory_order_relaxed);
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        // A full window is closed by the next value to arrive, not by its own last one. At 44100
        // Hz the window is 44 values, which in stereo is 22 frames.
        if (m_count >= m_window) {
            f32 target = (f32)m_peak / 32768.0f * 0.9f;
            // This is the change of velocity that would land on the target at once; the clamps
            // make it gradual. From rest, a peak of 16384 gives target 0.45, and the level goes to
            // 0.00009, then 0.00027.
            f32 d = target - level - m_velocity;
            if (d < -FALL_MAX)
                d = -FALL_MAX;
            if (d > RISE_MAX)
                d = RISE_MAX;
            m_velocity += d;
            level += m_velocity;
            if (level < 0.0f) {
                level = 0.0f;
                m_velocity = 0.0f;
            } else if (level > LEVEL_MAX) {
                level = LEVEL_MAX;
                m_velocity = 0.0f;
            }
            m_level.store(level, std::memory_order_relaxed);
            if (m_entries) {
                m_history[write].store(level, std::memory_order_relaxed);
                write = (write + 1) % m_entries;
                // Release order pairs with the acquire in GetLevel, so a reader that sees the new
                // index also sees the level stored before it.
                m_write.store(write, std::memory_order_release);
            }
            m_count = 0;
            m_peak = 0;
        }
        i32 x = (i16)(p[i] | p[i + 1] << 8);
        u32 mag = (u32)(x < 0 ? -x : x);
        if (mag > m_peak)
            m_peak = mag;
        ++m_count;
    }
    m_fed.store(true, std::memory_order_release);
}

void CSndFilter::GetLevel(f32* level) {
    u32 step = m_step.load(std::memory_order_relaxed);
    // With no step or nothing fed yet, the newest level is returned and the reader stays put.
    if (!step || !m_fed.load(std::memory_order_acquire)) {
        *level = m_level.load(std::memory_order_relaxed);
        return;
    }
    u32 write = m_write.load(std::memory_order_acquire);
    u32 read = m_read.load(std::memory_order_relaxed);
    // A history shorter than the reader's start holds nothing to read.
    if (read == write || read >= m_entries) {
        *level = 0.0f;
        return;
    }
    *level = m_history[read].load(std::memory_order_relaxed);
    for (u32 i = 0; i < step && read != write; ++i)
        read = (read + 1) % m_entries;
    m_read.store(read, std::memory_order_relaxed);
}

void CSndFilter::Reset() {
    m_read.store(READ_START, std::memory_order_relaxed);
}

void CSndFilter::ChainSetStep(u32 step) {
    for (CSndFilter* f = this; f; f = f->m_next)
        f->SetStep(step);
}

void CSndFilter::ChainProcess(const void* samples, u32 bytes) {
    for (CSndFilter* f = this; f; f = f->m_next)
        f->Process(samples, bytes);
}

void CSndFilter::ChainReset() {
    for (CSndFilter* f = this; f; f = f->m_next)
        f->Reset();
}

void CSndFilter::ChainAddRef() {
    CSndFilter* last = this;
    while (last->m_next)
        last = last->m_next;
    last->IncRef();
}

void CSndFilter::ChainRelease() {
    CSndFilter* last = this;
    while (last->m_next)
        last = last->m_next;
    last->DecRef();
}
