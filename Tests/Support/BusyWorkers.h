// Keeps the platform's file workers busy for a stress test, for spells the test chooses:
// threads that write bursts of blocks to files of their own, some writes notifying (a worker
// is woken at once), some left to the deferral clock, now and then waiting for the last, with
// short gaps between bursts. Between spells nothing wakes the workers: a wake-up lost then
// is not covered up by the next burst.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Types.h"

namespace TestSupport {

class BusyWorkers {
public:
    // Files are made in folder (which must exist), one per thread.
    BusyWorkers(const std::string& folder, u32 threads);
    ~BusyWorkers();  // stops the threads and closes their files
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

    // Busy from now for the given time.
    void Busy(u32 microseconds);
    u32 Notified() const { return m_notified.load(); }

private:
    void Run(const std::string& path, u32 seed);

    std::atomic<bool> m_stop{false};
    std::atomic<i64> m_busyUntil{0};  // steady clock, nanoseconds
    std::atomic<u32> m_notified{0};
    std::vector<std::thread> m_threads;
};

}  // namespace TestSupport
