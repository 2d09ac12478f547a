// What the file client's runs against the sandbox file servers share: a clock of real time plus
// a jump the test controls, the sandbox's lookup table of the file-server names, the
// client started with the download layer's procedures, and the checks against the built set.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Prop.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnBloat.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcInternal.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbFileLookup.h"

namespace SbFileClient {

inline std::atomic<u32> s_jump{0};
inline u32 Clock() {
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return 0x7FFF0000u + (u32)ms.count() + s_jump.load();
}

inline void* ContextGet() {
    static int s_context;
    return &s_context;
}

// What the program's wiring gives the file client, but the event loop: the test's context and
// the expansion of arriving content.
inline FcHostProcs HostProcs() {
    FcHostProcs procs{};
    procs.contextGet = ContextGet;
    procs.bloatKind = DnBloatKind;
    procs.bloat = DnBloat;
    return procs;
}

// Polls cond every 2 ms, running the client context's archive updates in between.
inline bool WaitFor(const std::function<bool()>& cond, int ms) {
    for (int i = 0; i < ms / 2; ++i) {
        if (cond())
            return true;
        FcArchiveUpdate();  // maps are written on the client context
        usleep(2000);
    }
    return cond();
}

// The client on the test's clock and lookup table, with its own property context.
class CClient {
public:
    void Start(FileMgrArchive* archive, const std::vector<u32>& hosts) {
        ExeTimeSetTestSource(Clock);
        m_lookup = std::make_unique<CSbFileLookup>(hosts);
        m_lookup->Install();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        Restart(archive);
    }
    void Restart(FileMgrArchive* archive) {
        const FcHostProcs procs = HostProcs();
        FcInitialize(archive, 0, &procs);
        m_running = true;
    }
    void Shutdown() {
        if (m_running)
            FcShutdown();
        m_running = false;
    }
    // After Shutdown and after whatever feeds the client has stopped.
    void End() {
        Shutdown();
        if (m_context) {
            PropContextSet(nullptr);
            PropContextDestroy(m_context);
            m_context = nullptr;
        }
        m_lookup.reset();
        ExeTimeSetTestSource(nullptr);
        s_jump = 0;
    }

private:
    std::unique_ptr<CSbFileLookup> m_lookup;
    PropContext* m_context = nullptr;
    bool m_running = false;
};

// Asks for every content file of the set (the table and the program come with the hello).
inline u32 RequestAll(const CbFileSet& set) {
    std::vector<u32> bases;
    for (const CbFile& f : set.files)
        if (f.baseId != FC_BASE_DEPENDENCY_TABLE && f.baseId != FC_BASE_PROGRAM)
            bases.push_back(f.baseId);
    return FcRequestFiles(bases.data(), (u32)bases.size(), 1);
}

// Asks for every content file with progress tracking on and waits until the task is done and
// the progress value has reached complete, sampling the value every 2 ms as a loading screen
// would.
struct TrackedFetch {
    bool done = false;       // the task finished and the value reached complete in time
    bool monotonic = true;   // the value never fell
    u32 samples = 0;
    double seconds = 0;      // until the task was done
};
inline TrackedFetch FetchAllTracked(const CbFileSet& set, int timeoutMs) {
    TrackedFetch r;
    DnBeginTracking(false, false);
    auto begin = std::chrono::steady_clock::now();
    u32 t = RequestAll(set);
    u32 last = 0;
    auto sample = [&] {
        DnTrackStatus st;
        DnGetStatus(&st);
        r.monotonic = r.monotonic && st.value >= last;
        last = st.value;
        ++r.samples;
    };
    r.done = WaitFor(
        [&] {
            sample();
            return FcGetTaskState(t) == FILECLI_STATE_DONE;
        },
        timeoutMs);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    r.done = r.done && WaitFor(
                           [&] {
                               sample();
                               return last == DN_TRACK_COMPLETE;
                           },
                           5000);
    DnEndTracking();
    return r;
}

// The second half of a stop at threshold 2, once the servers have sent every file of the
// task: the task is not done and a sample file waits in stream 255, not in stream 0; the client
// restarts at threshold 1, asks again and must finish (true) from what it kept. The sample file
// is gone from stream 255 afterwards. The stop waits until the client has stored every file
// the servers sent (a loaded machine may still be receiving the last ones).
inline bool FinishAfterThresholdStop(CClient* client, FileMgrArchive* fm, const CbFileSet& set, u32 task) {
    EXPECT_NE(FILECLI_STATE_DONE, FcGetTaskState(task));
    const CbFile& sample = set.files[3];
    bool kept = WaitFor(
        [&] {
            for (const CbFile& f : set.files)
                if (f.baseId != FC_BASE_DEPENDENCY_TABLE && f.baseId != FC_BASE_PROGRAM &&
                    !FileMgrStreamExists(fm, f.fileId, 255) && !FileMgrStreamExists(fm, f.fileId, 0))
                    return false;
            return FileMgrStreamExists(fm, sample.fileId, 255);
        },
        20000);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(FileMgrStreamExists(fm, sample.fileId, 0));
    client->Shutdown();
    client->Restart(fm);
    FcSetMode(1);
    task = RequestAll(set);
    bool done = WaitFor([&] { return FcGetTaskState(task) == FILECLI_STATE_DONE; }, 60000);
    EXPECT_FALSE(FileMgrStreamExists(fm, sample.fileId, 255));
    return kept && done;
}

// Files whose current content in the archive differs from the builder's, and the bytes compared.
inline u32 ArchiveMismatches(TestSupport::TestArchive& archive, const CbFileSet& set, u64* bytes = nullptr) {
    archive.WaitIdle();
    u32 bad = 0;
    for (const CbFile& f : set.files) {
        if (f.baseId == FC_BASE_PROGRAM)
            continue;
        bad += archive.Get(f.baseId) != f.data;
        if (bytes)
            *bytes += f.data.size();
    }
    return bad;
}

// A run of the kill tests opens the archive a killed run left at path (or a new one) as the
// default archive, and writes the set's starting archive into it when it has none yet.
inline HArchive OpenRunArchive(const std::string& path, const CbFileSet& set, u32 port) {
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive)
        return nullptr;
    FileSetDefaultArchive(archive);
    auto* fm = (FileMgrArchive*)FileGetSource(archive);
    if (!FileMgrStreamExists(fm, 1, 0))
        CbWriteStartingArchive(fm, set, port);
    return archive;
}

// Closes an archive once its writes are done.
inline void CloseRunArchive(HArchive archive) {
    while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(archive)))
        usleep(100);
    HandleClose(archive);
}

// The files whose current content the archive at path holds with the builder's bytes (the
// archive is opened and closed again; no client may run on it).
inline std::set<u32> CommittedFiles(const std::string& path, const CbFileSet& set) {
    std::set<u32> files;
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive)
        return files;
    for (const CbFile& f : set.files) {
        HFile file = FileOpenFromArchive(archive, f.baseId, 0, FILE_OPEN_READ);
        if (!file)
            continue;
        u32 bytes;
        const void* p = FileLock(file, &bytes);
        if (std::string((const char*)p, bytes) == f.data)
            files.insert(f.fileId);
        FileUnlock(file, p);
        HandleClose(file);
    }
    CloseRunArchive(archive);
    return files;
}

// Starts this test program again running only the tests of filter, with extra environment
// entries ("NAME=value"); the child's id, or -1.
inline pid_t SpawnSelf(const std::string& filter, std::vector<std::string> env) {
    std::string self = "/proc/self/exe";
    std::string flag = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), flag.data(), nullptr};
    std::vector<char*> envp;
    for (char** e = ::environ; *e; ++e)  // declared by unistd.h (GNU)
        envp.push_back(*e);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

}  // namespace SbFileClient
