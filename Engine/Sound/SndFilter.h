// The audio level filter: follows the loudness of a sound's 16-bit PCM, one level per window
// of a millisecond's values, for lip sync. The decode thread feeds it (Process); the main
// thread steps and reads it (SetStep, GetLevel). A read may see a level one window old.
#pragma once

#include <atomic>
#include <memory>

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Handle.h"

class CSndFilter : public CHandleObject {
public:
    CSndFilter() = default;
    ~CSndFilter() override;

    // Copies the format, resets the reader and allocates a zeroed history of `entries` levels.
    virtual void Init(const WAVEFORMATEX* wfx, u32 entries);
    // The level at the reader, then moves the reader on by the step (the elapsed milliseconds).
    virtual void GetLevel(f32* level);
    // Feeds 16-bit values (channels interleaved, each counted).
    virtual void Process(const void* samples, u32 bytes);
    // Puts the reader back to entry 200 of the history.
    virtual void Reset();

    void SetStep(u32 step) { m_step.store(step, std::memory_order_relaxed); }

    // The filter chain: each operation acts on this filter and every filter reached through
    // next; references of a chain are those of its last filter.
    void ChainSetStep(u32 step);
    void ChainProcess(const void* samples, u32 bytes);
    void ChainReset();
    void ChainAddRef();
    void ChainRelease();
    CSndFilter* m_next = nullptr;

    static constexpr u32 READ_START = 200;
    static constexpr f32 LEVEL_MAX = 0.4f;
    static constexpr f32 RISE_MAX = 0.00009f;
    static constexpr f32 FALL_MAX = 0.00004f;

    u32 WindowLength() const { return m_window; }

private:
    WAVEFORMATEX m_format{};
    std::unique_ptr<std::atomic<f32>[]> m_history;
    u32 m_entries = 0;
    std::atomic<u32> m_write{0};
    std::atomic<u32> m_read{READ_START};
    std::atomic<u32> m_step{0};
    u32 m_window = 0;
    u32 m_count = 0;
    u32 m_peak = 0;
    std::atomic<f32> m_level{0.0f};
    f32 m_velocity = 0.0f;
    std::atomic<bool> m_fed{false};
};

constexpr u32 SND_FILTER_LEVEL = 0;
// A new filter with one reference; type 0 is the only one.
CSndFilter* SndFilterCreate(u32 type);
