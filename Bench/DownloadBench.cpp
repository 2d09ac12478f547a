// Content download over loopback: the file-server protocol against HTTP/1.1 on the same served
// bytes (each file's compressed stream), both served by a thv-sandbox child process.
//   Download/ours: the whole file client: FcInitialize with its lookup of the server names, the
//     connection and the server choice; one request of every base number, expanded through
//     the dependency table into tasks of 16 files a record with at most 32 in flight; the
//     receive parser and the window rules. The archive writer is replaced by a procedure that
//     drops each file as it arrives (the dependency table alone is written).
//   Download/curl: one easy handle reused for every file (a keep-alive HTTP/1.1 connection),
//     one request and answer per file, the body gathered into memory.
// Argument 0: 2,000 files of 1-16 KiB (items/s = files/s); 1: 64 files of 4 MiB (bytes/s).
// On large files the protocol's window decides: the server sends at most 32 KiB, then waits
// for the client's acknowledgement, so a connection moves 32 KiB per round trip (two wake-ups
// and a handful of system calls on each side) while HTTP streams the whole body.
// Each iteration is timed from the first request to the last byte. Counter cpu_ms_per_MB: this
// process's CPU time (user and system, every thread) per megabyte served.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FileCli.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbFileLookup.h"
#include "Tools/Sandbox/SbProcess.h"

namespace {

// One sandbox per data set: a file server on 127.0.0.1 on a free port pair, and the HTTP
// server; and the client's side: the set's base numbers and an archive in a temporary folder
// holding the client's profile (the table joins it on the first run).
struct Served {
    CSbProcess process;
    u16 httpPort = 0;
    std::vector<u32> baseIds;  // the content files, without the table and the program
    std::vector<u32> fileIds;
    std::string folder;
    HArchive archive = nullptr;
    bool ok = false;

    ~Served() {
        if (archive) {
            while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(archive)))
                usleep(100);
            HandleClose(archive);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

std::unique_ptr<Served> s_served;

// At exit, before the platform layer's own exit handler (registered earlier) stops it.
void ReleaseServed() {
    s_served.reset();
}

// One set at a time (the archive is the default one): the pairs of a set run one after the other.
Served* GetServed(int which) {
    static int s_which = -1;
    if (s_served && s_which == which)
        return s_served.get();
    s_served.reset();
    s_which = which;
    auto served = std::make_unique<Served>();
    CbFileSetParams params;
    params.count = which ? 64 : 2000;
    params.minBytes = which ? 4u << 20 : 1024;
    params.maxBytes = which ? 4u << 20 : 16384;
    params.olderEvery = 0;
    CbFileSet set;
    CbBuildFileSet(params, &set);
    for (const CbFile& f : set.files)
        if (f.fileId != set.tableFileId && f.fileId != set.programFileId) {
            served->baseIds.push_back(f.baseId);
            served->fileIds.push_back(f.fileId);
        }
    std::vector<std::string> args = {"--files", std::to_string(params.count), "--files-only", "--file-bytes",
                                     std::to_string(params.minBytes) + "," + std::to_string(params.maxBytes),
                                     "--file-older-every", "0", "--file-ports", "0,0", "--http", "0"};
    u32 ports[2] = {}, http = 0;
    char folder[] = "/tmp/thv-download-XXXXXX";
    if (served->process.Start(THV_SANDBOX_PROGRAM, args) &&
        sscanf(served->process.ReadLine(120000).c_str(), "files %u %u", &ports[0], &ports[1]) == 2 &&
        sscanf(served->process.ReadLine(10000).c_str(), "http %u", &http) == 1 && mkdtemp(folder)) {
        served->folder = folder;
        served->httpPort = (u16)http;
        FcDeploy deploy = *FcDeployGet();
        deploy.ports[0] = (u16)ports[0];
        deploy.ports[1] = (u16)ports[1];
        FcDeploySet(&deploy);
        std::string path = served->folder + "/Kx.dat";
        served->archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (served->archive) {
            FileSetDefaultArchive(served->archive);
            CbWriteStartingArchive((FileMgrArchive*)FileGetSource(served->archive), set, ports[0]);
            served->ok = true;
            static bool s_atExit = atexit(ReleaseServed) == 0;
            (void)s_atExit;
        }
    }
    s_served = std::move(served);
    return s_served.get();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The file client from start to shutdown, on the thread's property context; files are dropped
// as they arrive.
class COursDownload {
public:
    // Fetches every base number; the seconds from the request to the last file, or -1.
    static double Run(Served* served, u64* bytes) {
        // The client's callers are interactive; the archive's owner is not.
        PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        CSbFileLookup lookup({1});
        lookup.Install();
        s_bytes = 0;
        s_done = 0;
        FcHostProcs procs{};
        procs.contextGet = ContextGet;
        procs.signalCompletion = Completed;
        procs.takeFile = Drop;
        FcInitialize((FileMgrArchive*)FileGetSource(served->archive), 0, &procs);
        auto begin = std::chrono::steady_clock::now();
        u32 sequence = FcRequestFiles(served->baseIds.data(), (u32)served->baseIds.size(), 1);
        bool done;
        {
            std::unique_lock<std::mutex> lock(s_lock);
            done = s_changed.wait_for(lock, std::chrono::seconds(120), [&] { return s_done == sequence; });
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        FcShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        *bytes = s_bytes;
        return done ? seconds : -1;
    }

private:
    static void* ContextGet() {
        static int s_eventContext;
        return &s_eventContext;
    }
    static void Completed(void*, u32 sequence) {
        std::lock_guard<std::mutex> lock(s_lock);
        s_done = sequence;
        s_changed.notify_all();
    }
    static void Drop(u32, u32, u32, u32 compressedBytes, TArray<u8>*) {
        s_bytes += compressedBytes;  // the caller frees the data
    }

    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline u32 s_done = 0;
    static inline u64 s_bytes = 0;
};

void Report(benchmark::State& state, u64 bytes, size_t files, double cpu) {
    state.SetBytesProcessed((int64_t)bytes);
    state.SetItemsProcessed((int64_t)files);
    state.counters["cpu_ms_per_MB"] = bytes ? cpu * 1000.0 / (bytes / 1e6) : 0;
}

void BM_DownloadOurs(benchmark::State& state) {
    Served* served = GetServed((int)state.range(0));
    if (!served->ok) {
        state.SkipWithError("thv-sandbox did not start");
        return;
    }
    u64 bytes = 0, got = 0;
    if (COursDownload::Run(served, &got) < 0) {  // the first run also fetches the table
        state.SkipWithError("the download failed");
        return;
    }
    size_t files = 0;
    double cpu = CpuSeconds();
    for (auto _ : state) {
        double seconds = COursDownload::Run(served, &got);
        if (seconds < 0) {
            state.SkipWithError("the download failed");
            return;
        }
        state.SetIterationTime(seconds);
        bytes += got;
        files += served->baseIds.size();
    }
    Report(state, bytes, files, CpuSeconds() - cpu);
}

size_t Gather(char* data, size_t size, size_t count, void* buffer) {
    ((std::string*)buffer)->append(data, size * count);
    return size * count;
}

void BM_DownloadCurl(benchmark::State& state) {
    Served* served = GetServed((int)state.range(0));
    if (!served->ok) {
        state.SkipWithError("thv-sandbox did not start");
        return;
    }
    static bool s_global = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)s_global;
    u64 bytes = 0;
    size_t files = 0;
    double cpu = CpuSeconds();
    std::string body;
    std::string base = "http://127.0.0.1:" + std::to_string(served->httpPort) + "/";
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Gather);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (u32 id : served->fileIds) {
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, (base + std::to_string(id)).c_str());
            long status = 0;
            if (curl_easy_perform(curl) != CURLE_OK ||
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
                curl_easy_cleanup(curl);
                state.SkipWithError("the download failed");
                return;
            }
            bytes += body.size();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        files += served->fileIds.size();
    }
    curl_easy_cleanup(curl);
    Report(state, bytes, files, CpuSeconds() - cpu);
}

}  // namespace

BENCHMARK(BM_DownloadOurs)->Name("Download/ours")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->Name("Download/curl")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadOurs)->Name("Download/ours")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->Name("Download/curl")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
