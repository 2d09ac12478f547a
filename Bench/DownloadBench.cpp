// Content download over loopback: the file-server protocol against HTTP/1.1 on the same served
// bytes (each file's compressed stream), both served by a thv-sandbox child process.
//   Download/ours: the whole file client: FcInitialize with its lookup of the server names, the
//     connection and the server choice; one request of every base number, expanded through
//     the dependency table into tasks of 16 files a record with at most 32 in flight; the
//     receive parser and the window rules. The archive writer is replaced by a procedure that
//     drops each file as it arrives (the dependency table alone is written).
//   Download/curl: one easy handle reused for every file (a keep-alive HTTP/1.1 connection),
//     one request and answer per file, the body gathered into memory.
//   Download/window_bound: what the window allows here, with no protocol around it: the same
//     streams' bytes (each file's compressed size, as Download/ours saw them) moved in rounds of
//     at most 32 KiB, each asked for by a 12-byte message, between this process and a forked
//     child on blocking sockets; the client's buffers are the file client's 65,535 bytes and
//     it reads up to 64 KiB a call.
// Argument 0: 2,000 files of 1-16 KiB (items/s = files/s); 1: 64 files of 4 MiB (bytes/s). Each
// benchmark starts the sandbox on its set and stops it again.
// On large files the protocol's window decides: the server sends at most 32 KiB, then waits
// for the client's acknowledgement, so a connection moves 32 KiB per round trip (two wake-ups
// and a handful of system calls on each side) while HTTP streams the whole body.
// Each iteration is timed from the first request to the last byte. Counter cpu_ms_per_MB: this
// process's CPU time (user and system, every thread) per megabyte served.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchSmoke.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FileCli.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbFileLookup.h"
#include "Tools/Sandbox/SbProcess.h"

namespace {

// A sandbox serving one data set: a file server on 127.0.0.1 on a free port pair, and the HTTP
// server; and the client's side: the set's base numbers and an archive in a temporary folder
// holding the client's profile (the table joins it on the first run).
struct Served {
    CSbProcess process;
    u16 httpPort = 0;
    std::vector<u32> baseIds;  // the content files, without the table and the program
    std::vector<u32> fileIds;
    std::vector<u32> streamBytes;  // each file's compressed size, once the file client fetched them
    std::string folder;
    HArchive archive = nullptr;
    bool ok = false;

    FcDeploy deployBefore{};  // the file client's settings as they were, put back at the end

    ~Served() {
        if (archive) {
            while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(archive)))
                usleep(100);
            FileSetDefaultArchive(nullptr);
            HandleClose(archive);
            FcDeploySet(&deployBefore);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// The set for each benchmark, taken down with it (the sandbox stopped, the archive closed and no
// longer the default, the file client's ports as they were). The smoke run serves a tenth of
// the small files and an eighth of the large ones.
std::unique_ptr<Served> Serve(int which) {
    auto served = std::make_unique<Served>();
    CbFileSetParams params;
    params.count = which ? BenchSize(64u, 8u) : BenchSize(2000u, 200u);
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
        std::string path = served->folder + "/Kx.dat";
        served->archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (served->archive) {
            served->deployBefore = *FcDeployGet();
            FcDeploy deploy = served->deployBefore;
            deploy.ports[0] = (u16)ports[0];
            deploy.ports[1] = (u16)ports[1];
            FcDeploySet(&deploy);
            FileSetDefaultArchive(served->archive);
            CbWriteStartingArchive((FileMgrArchive*)FileGetSource(served->archive), set, ports[0]);
            served->ok = true;
        }
    }
    return served;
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
        s_streamBytes.clear();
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
        if (done)
            served->streamBytes = s_streamBytes;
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
        s_streamBytes.push_back(compressedBytes);
    }

    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline u32 s_done = 0;
    static inline u64 s_bytes = 0;
    static inline std::vector<u32> s_streamBytes;
};

void Report(benchmark::State& state, u64 bytes, size_t files, double cpu) {
    state.SetBytesProcessed((int64_t)bytes);
    state.SetItemsProcessed((int64_t)files);
    state.counters["cpu_ms_per_MB"] = bytes ? cpu * 1000.0 / (bytes / 1e6) : 0;
}

void BM_DownloadOurs(benchmark::State& state) {
    const std::unique_ptr<Served> served = Serve((int)state.range(0));
    if (!served->ok) {
        state.SkipWithError("thv-sandbox did not start");
        return;
    }
    u64 bytes = 0, got = 0;
    if (COursDownload::Run(served.get(), &got) < 0) {  // the first run also fetches the table
        state.SkipWithError("the download failed");
        return;
    }
    size_t files = 0;
    double cpu = CpuSeconds();
    for (auto _ : state) {
        double seconds = COursDownload::Run(served.get(), &got);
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
    const std::unique_ptr<Served> served = Serve((int)state.range(0));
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

// The bare stop-and-wait loop: a child that answers each 12-byte message (the bytes wanted, in
// its first 4 bytes; 0 ends it) with that many bytes, and a client that asks for one round at a
// time.
class CWindowBound {
public:
    static constexpr u32 ROUND_BYTES = 32768;
    static constexpr int BUFFER_BYTES = 65535;

    ~CWindowBound() {
        if (m_fd >= 0) {
            if (m_connected)
                Ask(0);
            close(m_fd);
        }
        if (m_child > 0) {
            if (!m_connected)
                kill(m_child, SIGKILL);  // still waiting for the connection
            waitpid(m_child, nullptr, 0);
        }
    }

    bool Start() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sin);
        if (listener < 0 || bind(listener, (sockaddr*)&sin, sizeof(sin)) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, (sockaddr*)&sin, &len) != 0) {
            if (listener >= 0)
                close(listener);
            return false;
        }
        m_child = fork();
        if (m_child == 0)
            Serve(listener);  // never returns
        close(listener);
        if (m_child < 0)
            return false;
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int size = BUFFER_BYTES;
        setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        m_connected = connect(m_fd, (sockaddr*)&sin, sizeof(sin)) == 0;
        return m_connected;
    }

    // Moves one file of the given size; false when the connection failed.
    bool File(u32 bytes) {
        while (bytes) {
            u32 round = bytes < ROUND_BYTES ? bytes : ROUND_BYTES;
            if (!Ask(round))
                return false;
            for (u32 got = 0; got < round;) {
                ssize_t n = recv(m_fd, m_buffer, sizeof(m_buffer), 0);
                if (n <= 0)
                    return false;
                got += (u32)n;
            }
            bytes -= round;
        }
        return true;
    }

private:
    bool Ask(u32 bytes) {
        u8 message[12] = {};
        StoreLe32(message, bytes);
        return send(m_fd, message, sizeof(message), MSG_NOSIGNAL) == (ssize_t)sizeof(message);
    }

    [[noreturn]] static void Serve(int listener) {
        static u8 s_data[ROUND_BYTES];
        int fd = accept(listener, nullptr, nullptr);
        for (;;) {
            u8 message[12];
            u32 got = 0;
            while (got < sizeof(message)) {
                ssize_t n = fd >= 0 ? recv(fd, message + got, sizeof(message) - got, 0) : -1;
                if (n <= 0)
                    _exit(0);
                got += (u32)n;
            }
            u32 bytes = LoadLe32(message);
            if (!bytes || bytes > ROUND_BYTES)
                _exit(0);
            for (u32 sent = 0; sent < bytes;) {
                ssize_t n = send(fd, s_data + sent, bytes - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    _exit(0);
                sent += (u32)n;
            }
        }
    }

    pid_t m_child = -1;
    int m_fd = -1;
    bool m_connected = false;
    u8 m_buffer[64 * 1024];
};

void BM_DownloadWindowBound(benchmark::State& state) {
    const std::unique_ptr<Served> served = Serve((int)state.range(0));
    // Each file's stream size, from the file client's fetch of the set: its first fetch also
    // takes the table, the second hands every file over as Download/ours measures it.
    u64 got = 0;
    if (!served->ok || COursDownload::Run(served.get(), &got) < 0 || COursDownload::Run(served.get(), &got) < 0 ||
        served->streamBytes.empty()) {
        state.SkipWithError("no stream sizes");
        return;
    }
    auto bound = std::make_unique<CWindowBound>();
    if (!bound->Start()) {
        state.SkipWithError("the loop did not start");
        return;
    }
    u64 bytes = 0;
    size_t files = 0;
    double cpu = CpuSeconds();
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (u32 size : served->streamBytes) {
            if (!bound->File(size)) {
                state.SkipWithError("the loop failed");
                return;
            }
            bytes += size;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        files += served->streamBytes.size();
    }
    Report(state, bytes, files, CpuSeconds() - cpu);
}

}  // namespace

BENCHMARK(BM_DownloadOurs)->Name("Download/ours")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->Name("Download/curl")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadOurs)->Name("Download/ours")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->Name("Download/curl")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadWindowBound)->Name("Download/window_bound")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
