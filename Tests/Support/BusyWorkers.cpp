#include "Tests/Support/BusyWorkers.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"

namespace TestSupport {

BusyWorkers::BusyWorkers(const std::string& folder, u32 threads) {
    for (u32 i = 0; i < threads; ++i)
        m_threads.emplace_back(&BusyWorkers::Run, this, folder + "/busy" + std::to_string(i), i + 1);
}

namespace {
i64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void BusyWorkers::Busy(u32 microseconds) {
    m_busyUntil = NowNs() + (i64)microseconds * 1000;
}

BusyWorkers::~BusyWorkers() {
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

void BusyWorkers::Run(const std::string& path, u32 seed) {
    u32 error = 0;
    const std::u16string wide(path.begin(), path.end());  // test folders are ASCII
    HExeFile file = ExeFileOpen(
        wide.c_str(), [](HExeFile, u32, ExeIoOp*, uintptr_t* param) { ++*(std::atomic<u32>*)*param; },
        &error, EXE_FILE_OPEN_WRITE, (uintptr_t)&m_notified, nullptr, nullptr);
    if (!file)
        return;
    std::mt19937 random(seed);
    std::vector<u8> block(512, (u8)seed);
    std::vector<u32> issued;  // the writes' keys: each reads the block until it is done
    while (!m_stop.load()) {
        if (NowNs() >= m_busyUntil.load()) {
            usleep(100);
            continue;
        }
        u32 burst = random() % 16;
        u32 last = 0;
        for (u32 i = 0; i < burst; ++i) {
            last = ExeFileWrite(file, (random() % 64) * 512, block.data(), (u32)block.size(),
                                random() % 2 ? (u32)EXE_IO_FLAG_NOTIFY : 0u, 0);
            if (last)
                issued.push_back(last);
        }
        if (last && random() % 2)
            ExeIoWait(file, last, EXE_WAIT_INFINITE);
        usleep(random() % 500);
    }
    // A closed file's queued writes still run, reading the block: it goes only once they are
    // done (a wait for one already done returns at once).
    for (u32 key : issued)
        ExeIoWait(file, key, EXE_WAIT_INFINITE);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

}  // namespace TestSupport
