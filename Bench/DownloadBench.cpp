// Content download over loopback: the file-server protocol against HTTP/1.1 on the same served
// bytes (each file's compressed stream), both served by a thv-sandbox child process.
//   Download/ours: the file client's wire on the platform sockets: the opening block, requests
//     of 16 files with at most 32 in flight, acknowledgements when the window is full, the
//     window doubling after four fast rounds up to 32 KiB, the receive parser; each file's
//     bytes gathered into memory and dropped.
//   Download/curl: one easy handle reused for every file (a keep-alive HTTP/1.1 connection),
//     one request and answer per file, the body gathered into memory.
// Argument 0: 2,000 files of 1-16 KiB (items/s = files/s); 1: 64 files of 4 MiB (bytes/s).
// Counter cpu_ms_per_MB: this process's CPU time (user and system) per megabyte served.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Net/FileCli/FcProto.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbProcess.h"

namespace {

// One sandbox per data set: the file server on a free port pair and the HTTP server.
struct Served {
    CSbProcess process;
    u16 filePort = 0;
    u16 httpPort = 0;
    std::vector<u32> fileIds;  // the content files, without the table and the program
    bool ok = false;
};

Served* GetServed(int which) {
    static std::unique_ptr<Served> s_served[2];
    if (s_served[which])
        return s_served[which].get();
    auto served = std::make_unique<Served>();
    CbFileSetParams params;
    params.count = which ? 64 : 2000;
    params.minBytes = which ? 4u << 20 : 1024;
    params.maxBytes = which ? 4u << 20 : 16384;
    params.olderEvery = 0;
    CbFileSet set;
    CbBuildFileSet(params, &set);
    for (const CbFile& f : set.files)
        if (f.fileId != set.tableFileId && f.fileId != set.programFileId)
            served->fileIds.push_back(f.fileId);
    std::vector<std::string> args = {"--files", std::to_string(params.count), "--files-only", "--file-bytes",
                                     std::to_string(params.minBytes) + "," + std::to_string(params.maxBytes),
                                     "--file-older-every", "0", "--file-ports", "0,0", "--http", "0"};
    u32 ports[2] = {}, http = 0;
    if (served->process.Start(THV_SANDBOX_PROGRAM, args) &&
        sscanf(served->process.ReadLine(120000).c_str(), "files %u %u", &ports[0], &ports[1]) == 2 &&
        sscanf(served->process.ReadLine(10000).c_str(), "http %u", &http) == 1) {
        served->filePort = (u16)ports[0];
        served->httpPort = (u16)http;
        served->ok = true;
    }
    s_served[which] = std::move(served);
    return s_served[which].get();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The file client's side of one connection, driven by the socket thread's notices.
class COursDownload final : public IFcRecordSink {
public:
    explicit COursDownload(const std::vector<u32>* fileIds) : m_fileIds(fileIds) {}

    // Connects, fetches every file and returns the compressed bytes received (0 on failure).
    u64 Run(u16 port) {
        NetAddress addr{};
        addr.family = NET_ADDRESS_FAMILY_IPV4;
        addr.port = htons(port);
        addr.addr = htonl(0x7F000001);
        u8 open[FC_OPEN_BLOCK_BYTES];
        FcProtoOpenBlock(open);
        u32 id = 0;
        ExeSocketConnect(&id, &addr, Notify, 0, (uintptr_t)this, open, sizeof(open), 0, 0, EXE_SOCKET_BUFFER_BYTES,
                         EXE_SOCKET_BUFFER_BYTES);
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_ended || m_done == m_fileIds->size(); });
        if (m_socket)
            ExeSocketShutdown(m_socket, 1);
        m_changed.wait(lock, [this] { return m_ended; });
        return m_done == m_fileIds->size() ? m_bytes : 0;
    }

    void OnRound(u8) override {
        // A fast link: every round is within the target, so four of them double the window.
        if (++m_fastRounds == 4) {
            m_fastRounds = 0;
            if (m_window < 32768) {
                m_window *= 2;
                TArray<u8> out;
                FcProtoPutWindow(&out, m_sendSequence, m_window);
                Send(out);
            }
        }
    }

    bool OnRecord(u8 type, const u8* rec, u32 length) override {
        switch (type) {
            case FC_REC_HELLO:
                RequestMore();
                RequestMore();
                return true;
            case FC_REC_FILE_START: {
                FcFileStart start;
                if (!FcProtoReadFileStart(rec, length, &start))
                    return false;
                m_fileBytes = start.compressedBytes;
                m_data.clear();
                m_data.reserve(start.compressedBytes);
                return true;
            }
            case FC_REC_FILE_DATA: {
                u32 n = length - FC_RECORD_HEADER;
                if (n > m_fileBytes - m_data.size())
                    return false;
                m_data.insert(m_data.end(), rec + FC_RECORD_HEADER, rec + length);
                m_unacked += n;
                m_bytes += n;
                if (m_data.size() == m_fileBytes) {
                    ++m_done;
                    --m_inFlight;
                    if (m_inFlight <= FC_REQUEST_MAX_FILES)
                        RequestMore();
                    if (m_done == m_fileIds->size())
                        m_changed.notify_all();
                }
                if (m_unacked >= m_window) {
                    BeginRound();
                    TArray<u8> out;
                    FcProtoPutAck(&out, m_sendSequence, m_unacked);
                    m_unacked = 0;
                    Send(out);
                }
                return true;
            }
            default:
                return true;
        }
    }

private:
    static u32 Notify(ExeSocket* socket, u32 kind, void* record, u32*) {
        auto* self = kind <= EXE_SOCKET_CONNECTED ? (COursDownload*)((ExeSocketConnectRec*)record)->param : s_active;
        std::lock_guard<std::mutex> lock(self->m_lock);
        switch (kind) {
            case EXE_SOCKET_CONNECTED:
                self->m_socket = socket;
                return 1;
            case EXE_SOCKET_RECEIVED: {
                auto* rec = (ExeSocketRecvRec*)record;
                rec->consumed = self->m_parser.Feed(rec->data, rec->bytes, self);
                return self->m_parser.Failed() ? 0 : 1;
            }
            case EXE_SOCKET_CONNECT_FAILED:
            case EXE_SOCKET_DISCONNECTED:
                if (kind == EXE_SOCKET_DISCONNECTED)
                    ExeSocketClose(socket);
                self->m_socket = nullptr;
                self->m_ended = true;
                self->m_changed.notify_all();
                return 0;
            default:
                return 1;
        }
    }

    void BeginRound() {
        if (m_sendSequence == m_parser.Sequence())
            ++m_sendSequence;
    }
    void Send(const TArray<u8>& out) {
        if (m_socket && out.Count())
            ExeSocketSend(m_socket, out.Ptr(), out.Count());
    }
    void RequestMore() {
        FcRequestEntry entries[FC_REQUEST_MAX_FILES];
        u32 n = 0;
        while (n < FC_REQUEST_MAX_FILES && m_next < m_fileIds->size())
            entries[n++] = {(*m_fileIds)[m_next++], 0};
        if (!n)
            return;
        BeginRound();
        TArray<u8> out;
        FcProtoPutRequest(&out, m_sendSequence, m_unacked, entries, n);
        m_unacked = 0;
        m_inFlight += n;
        Send(out);
    }

public:
    static COursDownload* s_active;

private:
    const std::vector<u32>* m_fileIds;
    std::mutex m_lock;
    std::condition_variable m_changed;
    CFcRecvParser m_parser{FC_REC_WINDOW + 1};
    ExeSocket* m_socket = nullptr;
    bool m_ended = false;
    u8 m_sendSequence = FC_SEQUENCE_START;
    u32 m_window = FC_WINDOW_START;
    u32 m_fastRounds = 0;
    u32 m_unacked = 0;
    size_t m_next = 0;
    u32 m_inFlight = 0;
    size_t m_done = 0;
    u64 m_bytes = 0;
    u32 m_fileBytes = 0;
    std::vector<u8> m_data;
};
COursDownload* COursDownload::s_active = nullptr;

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
    u64 bytes = 0;
    size_t files = 0;
    double cpu = CpuSeconds();
    for (auto _ : state) {
        COursDownload download(&served->fileIds);
        COursDownload::s_active = &download;
        u64 got = download.Run(served->filePort);
        COursDownload::s_active = nullptr;
        if (!got) {
            state.SkipWithError("the download failed");
            return;
        }
        bytes += got;
        files += served->fileIds.size();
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
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Gather);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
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
        files += served->fileIds.size();
        curl_easy_cleanup(curl);
    }
    Report(state, bytes, files, CpuSeconds() - cpu);
}

}  // namespace

BENCHMARK(BM_DownloadOurs)->Name("Download/ours")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->Name("Download/curl")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
