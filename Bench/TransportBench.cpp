// The message transport against TLS 1.3 on loopback TCP, same framing and 1,460-byte writes:
// messages per second for small and large messages, and connections per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Net/Msg/MsgConnInternal.h"
#include "Tools/Sandbox/SbMsg.h"

namespace {

// Two pairs of benchmarks, one for steady sending and one for connection set-up, run over new
// loopback socket pairs. In the sending pair the timed thread writes while a reader thread
// decrypts and raises s_received; after the loop the sender pushes out its remainder, waits for
// that count to reach its own, and only then shuts the socket down and joins the reader. In the
// set-up pair the server's half of each handshake runs on its own thread, joined within the
// iteration. Certificates and keys are made or loaded once per process, outside the timed loops.
constexpr i32 BENCH_CHANNEL = 0x90;  // bit 7: fields up to 4,096 bytes both ways
// Only the address matters: it identifies the owner when the channel is registered, used and
// unregistered.
const int s_owner = 0;
constexpr u32 WRITE_BYTES = 1460;

const u32 DESC_SMALL[] = {1, MSG_FIELD(MSG_FIELD_BLOCK, 0, 10)};     // 12 bytes on the wire
const u32 DESC_LARGE[] = {2, MSG_FIELD(MSG_FIELD_BLOCK, 0, 4094)};  // 4,096 bytes on the wire

std::atomic<u64> s_received;

// Runs once per delivered message. Relaxed order is enough because the counter publishes no other
// data.
u32 Count(const void*, void*) {
    s_received.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// The benchmark's channel, registered while a benchmark runs (its connections keep their own
// reference) and unregistered after.
struct Channel {
    Channel() {
        const MsgSendRow send[] = {{DESC_SMALL, 2}, {DESC_LARGE, 2}};
        const MsgRecvRow recv[] = {{DESC_SMALL, 2, Count}, {DESC_LARGE, 2, Count}};
        MsgChannelRegister(BENCH_CHANNEL, &s_owner, send, 2, recv, 2);
    }
    ~Channel() { MsgChannelUnregister(BENCH_CHANNEL, &s_owner); }
    // A copy would unregister the channel a second time when destroyed.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
};

// A connected loopback TCP pair.
void TcpPair(int* client, int* server) {
    // The port stays zero in bind, so the kernel picks a free one, and getsockname reads it back
    // into sin for the connect.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sin);
    bind(listener, (sockaddr*)&sin, sizeof(sin));
    listen(listener, 1);
    getsockname(listener, (sockaddr*)&sin, &len);
    *client = socket(AF_INET, SOCK_STREAM, 0);
    // The listen backlog completes this connect before accept is called, which lets one thread do
    // both.
    connect(*client, (sockaddr*)&sin, sizeof(sin));
    *server = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    // Small writes leave at once instead of waiting for earlier ones to be acknowledged. Only the
    // client end needs it for the bulk sending.
    setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// A write may take only part of the data, so the rest is retried from where it stopped. An error
// ends the loop without a report to the caller.
void WriteAll(int fd, const void* data, u32 bytes) {
    const u8* p = (const u8*)data;
    while (bytes) {
        ssize_t n = write(fd, p, bytes);
        if (n <= 0)
            return;
        p += n;
        bytes -= (u32)n;
    }
}

// The context carries the descriptor's number itself, not a pointer to it.
void SinkToFd(void* context, const void* data, u32 bytes) {
    WriteAll((int)(intptr_t)context, data, bytes);
}

const u8 KEY[20] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Returns only when every message sent has arrived, so callers must first push out whatever is
// still buffered.
void WaitFor(u64 target) {
    while (s_received.load(std::memory_order_relaxed) < target)
        std::this_thread::yield();
}

void BM_TransportOurs(benchmark::State& state) {
    const Channel channel;
    const u32 large = (u32)state.range(0) > 12;
    const u32 fieldBytes = large ? 4094 : 10;
    int cfd, sfd;
    TcpPair(&cfd, &sfd);
    CMsgConn* sender = MsgConnCreateRole(nullptr, BENCH_CHANNEL, &s_owner, false, nullptr);
    CMsgConn* receiver = MsgConnCreateRole(nullptr, BENCH_CHANNEL, &s_owner, true, nullptr);
    MsgConnSetSink(sender, SinkToFd, (void*)(intptr_t)cfd);
    // Both ends get the same key directly, which keeps the key exchange out of this benchmark.
    MsgConnKeyed(sender, KEY);
    MsgConnKeyed(receiver, KEY);
    s_received.store(0);
    std::thread reader([&] {
        std::vector<u8> buffer(65536);
        for (;;) {
            ssize_t n = read(sfd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            MsgConnReceive(receiver, buffer.data(), (u32)n, nullptr);
        }
    });
    // In memory the id takes four bytes, on the wire two: the small record is 4 + 10 = 14 bytes
    // here and counts as 12 in the totals.
    std::vector<u8> record(4 + fieldBytes, 0x5A);
    StoreLe32(record.data(), large ? 2 : 1);
    u64 sent = 0;
    for (auto _ : state) {
        MsgConnSend(sender, (u32)record.size(), record.data());
        ++sent;
    }
    // The last messages may still be gathered in the connection; left there, they would keep
    // WaitFor spinning.
    MsgConnFlush(sender);
    WaitFor(sent);
    // The end of the stream makes the reader's read return 0 and its loop end. The sockets are
    // closed only after the join, since the reader uses sfd until then.
    shutdown(cfd, SHUT_WR);
    reader.join();
    close(cfd);
    close(sfd);
    MsgConnDestroy(sender, 0, 0);
    MsgConnDestroy(receiver, 0, 0);
    state.SetItemsProcessed((int64_t)sent);
    state.SetBytesProcessed((int64_t)sent * (fieldBytes + 2));
}

// TLS 1.3 with a self-signed P-256 certificate that the client pins.
struct Tls {
    SSL_CTX* server = nullptr;
    SSL_CTX* client = nullptr;
    Tls() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const u8*)"localhost", -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // The signature covers the fields set above, so signing comes last.
        X509_sign(cert, key, EVP_sha256());
        server = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(server, TLS1_3_VERSION);
        SSL_CTX_use_certificate(server, cert);
        SSL_CTX_use_PrivateKey(server, key);
        // A TLS 1.3 server would otherwise send session tickets after the handshake, which the
        // client here never reads.
        SSL_CTX_set_num_tickets(server, 0);
        client = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(client, TLS1_3_VERSION);
        SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
        // With the certificate itself in the trust store, the self-signed chain verifies. The
        // store and the server context hold their own references, so the local ones can be freed
        // below.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(client), cert);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    ~Tls() {
        SSL_CTX_free(server);
        SSL_CTX_free(client);
    }
};

// Built on first use and kept until the process ends, so all TLS benchmarks share one key and
// certificate.
Tls& TlsContexts() {
    static Tls* s_tls = new Tls;
    return *s_tls;
}

void BM_TransportTls(benchmark::State& state) {
    const u32 large = (u32)state.range(0) > 12;
    const u32 messageBytes = large ? 4096 : 12;
    Tls& tls = TlsContexts();
    int cfd, sfd;
    TcpPair(&cfd, &sfd);
    SSL* server = SSL_new(tls.server);
    SSL_set_fd(server, sfd);
    std::atomic<bool> ready{false};
    s_received.store(0);
    // The handshake needs both ends to answer in turn on blocking sockets, so the server's half
    // cannot run on the client's thread.
    std::thread reader([&] {
        if (SSL_accept(server) != 1)
            return;
        ready = true;
        std::vector<u8> buffer(65536);
        u64 bytes = 0;
        for (;;) {
            int n = SSL_read(server, buffer.data(), (int)buffer.size());
            if (n <= 0)
                break;
            bytes += (u64)n;
            // Reads do not end on message boundaries, so whole messages are derived from the byte
            // total: after 1,460 bytes of 12-byte messages the count is 121, after 2,920 it is
            // 243.
            s_received.store(bytes / messageBytes, std::memory_order_relaxed);
        }
    });
    SSL* client = SSL_new(tls.client);
    SSL_set_fd(client, cfd);
    if (SSL_connect(client) != 1)
        state.SkipWithError("TLS handshake failed");
    // The same framing: u16 id, then the payload; coalesced into 1,460-byte writes.
    std::vector<u8> message(messageBytes, 0x5A);
    message[0] = large ? 2 : 1;
    message[1] = 0x80;
    u8 pending[WRITE_BYTES];
    u32 used = 0;
    u64 sent = 0;
    for (auto _ : state) {
        const u8* p = message.data();
        u32 left = messageBytes;
        while (left) {
            // Messages are cut wherever the buffer fills. A first message of 4,096 bytes gives two
            // full writes and leaves 1,176 bytes; the next one adds 284 to complete the third.
            u32 n = left < WRITE_BYTES - used ? left : WRITE_BYTES - used;
            memcpy(pending + used, p, n);
            used += n;
            p += n;
            left -= n;
            if (used == WRITE_BYTES) {
                SSL_write(client, pending, (int)used);
                used = 0;
            }
        }
        ++sent;
    }
    if (used)
        SSL_write(client, pending, (int)used);
    WaitFor(sent);
    SSL_shutdown(client);
    shutdown(cfd, SHUT_WR);
    reader.join();
    SSL_free(client);
    SSL_free(server);
    close(cfd);
    close(sfd);
    state.SetItemsProcessed((int64_t)sent);
    state.SetBytesProcessed((int64_t)sent * messageBytes);
}

// Connection set-up: TCP connect, then our key exchange (two modexps on the client, one on
// the server) up to the keyed state on both sides.
void BM_TransportConnectOurs(benchmark::State& state) {
    const Channel channel;
    // Loaded once and kept for the process, so reading the key file is not timed.
    static SbKeys* s_keys = [] {
        auto* keys = new SbKeys;
        SbKeysLoad(SbKeysDefaultPath().c_str(), keys);
        return keys;
    }();
    u32 paramBytes;
    const u8* params = MsgDhGetParams(&paramBytes);
    SbMsgConfig config;
    config.channelKey = BENCH_CHANNEL;
    config.owner = &s_owner;
    for (auto _ : state) {
        int cfd, sfd;
        TcpPair(&cfd, &sfd);
        // The session lives on this thread and is fed until it is keyed; a closed socket or
        // refused input ends the loop early.
        std::thread server([&] {
            CSbMsgSession session(config, s_keys, [&](const void* d, u32 n) { WriteAll(sfd, d, n); });
            u8 buffer[256];
            while (!session.Keyed()) {
                ssize_t n = read(sfd, buffer, sizeof(buffer));
                if (n <= 0 || !session.Feed(buffer, (u32)n))
                    break;
            }
        });
        CMsgConn* client = MsgConnCreateRole(nullptr, BENCH_CHANNEL, &s_owner, false, nullptr);
        // The sink has to be in place before the exchange starts, as the client's messages leave
        // through it.
        MsgConnSetSink(client, SinkToFd, (void*)(intptr_t)cfd);
        MsgConnStartKeyExchange(client, paramBytes, params, 0, nullptr);
        u8 buffer[256];
        while (MsgConnGetMode(client) != MSGCONN_MODE_ENCRYPTED) {
            ssize_t n = read(cfd, buffer, sizeof(buffer));
            if (n <= 0 || !MsgConnReceive(client, buffer, (u32)n, nullptr))
                break;
        }
        // Joining inside the iteration counts the server's share of the work too, and keeps sfd
        // open while its thread uses it.
        server.join();
        MsgConnDestroy(client, 0, 0);
        close(cfd);
        close(sfd);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_TransportConnectTls(benchmark::State& state) {
    Tls& tls = TlsContexts();
    for (auto _ : state) {
        int cfd, sfd;
        TcpPair(&cfd, &sfd);
        SSL* server = SSL_new(tls.server);
        SSL_set_fd(server, sfd);
        std::thread accept([&] { SSL_accept(server); });
        SSL* client = SSL_new(tls.client);
        SSL_set_fd(client, cfd);
        if (SSL_connect(client) != 1)
            state.SkipWithError("TLS handshake failed");
        // In TLS 1.3 the client finishes first, while the server still has to read its last
        // message. The join waits for that, and must precede freeing the server object.
        accept.join();
        SSL_free(client);
        SSL_free(server);
        close(cfd);
        close(sfd);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

}  // namespace

// Wall-clock time is used because the work is split between two threads, and the calling thread's
// CPU time would leave out the other. The argument is the message's size on the wire; anything
// above 12 selects the large one.
BENCHMARK(BM_TransportOurs)->Name("Transport/ours")->Arg(12)->Arg(4096)->UseRealTime();
BENCHMARK(BM_TransportTls)->Name("Transport/tls")->Arg(12)->Arg(4096)->UseRealTime();
BENCHMARK(BM_TransportConnectOurs)->Name("TransportConnect/ours")->UseRealTime();
BENCHMARK(BM_TransportConnectTls)->Name("TransportConnect/tls")->UseRealTime();
