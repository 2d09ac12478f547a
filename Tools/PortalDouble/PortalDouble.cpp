// The portal double: a stand-in of the account portal's library with the same entry points,
// built as a shared library (and as a variant without PortalCancelLogin, to exercise a
// missing entry point). Each call queues a job for one worker thread, which talks to the
// sandbox's portal service (PortalWire.h) and calls the registered notification procedure
// from that thread, as the real library may.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Portal/Portal.h"
#include "Tools/PortalDouble/PortalWire.h"

// Unmangled and visible, so that the entry points can be looked up by their plain names in the
// shared library.
#define PORTAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// JOB_CANCELLED asks the service nothing; it only brings a cancel onto the worker thread, where
// notifications are made.
enum JobKind { JOB_LOGIN, JOB_SECOND, JOB_ACCOUNTS, JOB_TOKEN, JOB_CANCELLED };

struct Job {
    JobKind kind;
    std::string account;   // UTF-8
    // Also carries the second step's code, so both get the same wiping.
    std::string password;  // UTF-8; wiped once the proof is made
    std::string product;
    // Only JOB_SECOND uses it: the number sent along with the code.
    uint32_t value = 0;
};

// Shared by the callers' threads and the worker. The lock covers the queue, running, the
// notification procedure and the writing of the answers; fd is used by the worker alone, and
// server is set before the worker can take its first job.
struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::thread worker;
    bool running = false;
    std::atomic<bool> cancel{false};
    // The login waits for the player's second step: nothing runs that a cancel could stop, so
    // the cancel itself ends the login.
    std::atomic<bool> secondStep{false};
    PortalNotifyProc notify = nullptr;
    uintptr_t notifyParam = 0;
    sockaddr_in server{};
    int fd = -1;
    uint8_t userId[PORTAL_USER_ID_BYTES] = {};
    uint32_t accountInfo[2] = {};
    std::vector<std::u16string> names;         // of the last accounts answer
    std::vector<const char16_t*> namePointers;  // what notification 4's value points at
};

State s_state;

// Null gives an empty string. A surrogate pair becomes one four-byte character: D83D DE00 is
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, or F0 9F 98 80. Looking at p[1] stays within the text,
// as it is at worst the ending zero. A lone surrogate is encoded as three bytes.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Names are plain ASCII in the sandbox; anything else is taken byte by byte.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out += (char16_t)c;
    return out;
}

// Runs on the worker thread. The record lives only for the call and is wiped afterwards, so the
// procedure must copy what it wants to keep. A token, if given, must hold PORTAL_TOKEN_BYTES
// bytes.
void Notify(uint32_t code, uint32_t error, uintptr_t value = 0, uint32_t count = 0, const uint8_t* token = nullptr) {
    PortalNotifyRecord record{};
    record.error = error & 0xFFFF;
    record.value = value;
    record.count = count;
    if (token)
        memcpy(record.token, token, PORTAL_TOKEN_BYTES);
    PortalNotifyProc proc;
    uintptr_t param;
    {
        // The procedure is copied out and called without the lock, because it may call back into
        // functions such as PortalLogin, which take the same non-recursive mutex.
        std::lock_guard<std::mutex> hold(s_state.lock);
        proc = s_state.notify;
        param = s_state.notifyParam;
    }
    if (proc)
        proc(code, param, &record);
    explicit_bzero(&record, sizeof(record));
}

void Disconnect() {
    if (s_state.fd >= 0)
        close(s_state.fd);
    s_state.fd = -1;
}

// Reuses the open connection, so that later requests continue the session begun by RunLogin.
bool Connect() {
    if (s_state.fd >= 0)
        return true;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Five seconds for each send or receive; without a limit a silent service would hold the
    // worker, and with it the join in Stop, for good.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, (const sockaddr*)&s_state.server, sizeof(s_state.server)) != 0) {
        close(fd);
        return false;
    }
    s_state.fd = fd;
    return true;
}

// One request line out, one answer line back; false (and disconnected) on any failure.
bool Exchange(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    if (!Connect())
        return false;
    std::string out = line + "\n";
    // send may take only part of the line. MSG_NOSIGNAL turns a closed connection into an error
    // here instead of a SIGPIPE that would end the process.
    for (size_t done = 0; done < out.size();) {
        ssize_t n = send(s_state.fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            Disconnect();
            return false;
        }
        done += (size_t)n;
    }
    std::string in;
    char c;
    // One byte at a time, so nothing behind the newline is taken from the socket; the cap bounds
    // an answer that has no newline.
    while (in.size() < 65536) {
        ssize_t n = recv(s_state.fd, &c, 1, 0);
        if (n <= 0) {
            // Closing after a timeout also keeps a late answer from being read as the reply to the
            // next request.
            Disconnect();
            return false;
        }
        if (c == '\n')
            break;
        in += c;
    }
    std::istringstream split(in);
    std::string word;
    while (split >> word)
        words->push_back(word);
    return !words->empty();
}

// A missing or non-numeric word counts as 0, so callers need no length check of their own.
uint32_t Number(const std::vector<std::string>& words, size_t i) {
    return i < words.size() ? (uint32_t)strtoul(words[i].c_str(), nullptr, 10) : 0;
}

// Waits out a scripted delay; false when the login was cancelled meanwhile.
bool Delay(uint32_t ms) {
    std::unique_lock<std::mutex> hold(s_state.lock);
    // A cancel or a stop ends the wait early; the wake-up for a newly queued job does not, as the
    // condition is checked again. A stop counts as not cancelled.
    s_state.wake.wait_for(hold, std::chrono::milliseconds(ms), [] { return s_state.cancel.load() || !s_state.running; });
    return !s_state.cancel.load();
}

// Clears the flag so that one cancel is reported once. It is reported as a login notification
// whichever request was running.
void Cancelled() {
    s_state.cancel = false;
    Notify(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_CANCELLED);
}

// Notification 0 or 1 (or any code the service scripts) from an "N" answer.
void NotifyFromAnswer(const std::vector<std::string>& words) {
    // The words are N, code, error, value and delay in milliseconds: "N 0 0 7 250" waits 250 ms,
    // then notifies code 0 with error 0 and value 7.
    if (words.size() < 5 || words[0] != "N") {
        Notify(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_NO_SERVER);
        return;
    }
    if (!Delay(Number(words, 4))) {
        Cancelled();
        return;
    }
    // Set before notifying, because the procedure may answer or cancel the second step from within
    // the call.
    s_state.secondStep = Number(words, 1) == PORTAL_NOTIFY_SECONDARY_AUTH && Number(words, 2) == 0;
    Notify(Number(words, 1), Number(words, 2), Number(words, 3));
}

// Challenge and response: the service sends a salt and a nonce, the digest is made from salt,
// account and password, and the proof from nonce and digest. Only the proof is sent, and the
// password is wiped on both the failing and the normal way.
void RunLogin(Job* job) {
    std::vector<std::string> words;
    Disconnect();  // every login starts a fresh session
    bool asked = Exchange("LOGIN " + PortalWire::Hex(job->account), &words);
    std::string salt, nonce;
    // The sizes are checked because Digest and Proof get bare pointers without a length.
    if (!asked || words.size() < 3 || words[0] != "CHALLENGE" || !PortalWire::Unhex(words[1], &salt) ||
        !PortalWire::Unhex(words[2], &nonce) || salt.size() != PortalWire::SALT_BYTES ||
        nonce.size() != PortalWire::NONCE_BYTES) {
        PortalWire::Wipe(&job->password);
        Notify(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_NO_SERVER);
        return;
    }
    uint8_t digest[PortalWire::DIGEST_BYTES];
    uint8_t proof[PortalWire::DIGEST_BYTES];
    PortalWire::Digest((const uint8_t*)salt.data(), job->account, job->password, digest);
    PortalWire::Wipe(&job->password);
    PortalWire::Proof((const uint8_t*)nonce.data(), digest, proof);
    explicit_bzero(digest, sizeof(digest));
    // A cancel does not interrupt an Exchange under way, so it is looked at between the two.
    if (s_state.cancel) {
        Cancelled();
        return;
    }
    if (!Exchange("PROOF " + PortalWire::Hex(proof, sizeof(proof)), &words)) {
        Notify(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_NO_SERVER);
        return;
    }
    NotifyFromAnswer(words);
}

void RunSecond(const Job& job) {
    std::vector<std::string> words;
    // A dash stands for an empty code, since an empty word would be lost in a line split at
    // blanks.
    const std::string code = job.password.empty() ? std::string("-") : PortalWire::Hex(job.password);
    if (!Exchange("SECOND " + std::to_string(job.value) + " " + code, &words)) {
        Notify(PORTAL_NOTIFY_SECONDARY_AUTH, PORTAL_ERROR_NO_SERVER);
        return;
    }
    NotifyFromAnswer(words);
}

// The answer is A, error, count, two account values and delay, then the names in hex from word 6
// on. A name that does not decode is left out, while the count passed on is the service's own.
void RunAccounts(const Job& job) {
    std::vector<std::string> words;
    if (!Exchange("ACCOUNTS " + PortalWire::Hex(job.product), &words) || words.size() < 6 || words[0] != "A") {
        Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, PORTAL_ERROR_NO_SERVER);
        return;
    }
    std::vector<std::u16string> names;
    for (size_t i = 6; i < words.size(); ++i) {
        std::string name;
        if (PortalWire::Unhex(words[i], &name))
            names.push_back(FromUtf8(name));
    }
    {
        std::lock_guard<std::mutex> hold(s_state.lock);
        s_state.accountInfo[0] = Number(words, 3);
        s_state.accountInfo[1] = Number(words, 4);
        s_state.names = std::move(names);
        // The pointers are taken after the move, from the strings in their final place: a short
        // string keeps its characters inside itself, so an earlier c_str() would dangle.
        s_state.namePointers.clear();
        for (const std::u16string& name : s_state.names)
            s_state.namePointers.push_back(name.c_str());
        // Ends the list, and gives an answer without names a valid array too.
        s_state.namePointers.push_back(nullptr);
    }
    if (!Delay(Number(words, 5))) {
        Cancelled();
        return;
    }
    // The list stays put until the next accounts answer, which only this thread makes.
    Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, Number(words, 1), (uintptr_t)s_state.namePointers.data(), Number(words, 2));
}

// The answer is T, error, user id and token, the last two in hex. Both must decode even when an
// error is given.
void RunToken(const Job& job) {
    std::vector<std::string> words;
    std::string userId, token;
    if (!Exchange("TOKEN " + PortalWire::Hex(job.product), &words) || words.size() < 4 || words[0] != "T" ||
        !PortalWire::Unhex(words[2], &userId) || !PortalWire::Unhex(words[3], &token)) {
        Notify(PORTAL_NOTIFY_GAME_TOKEN, PORTAL_ERROR_NO_SERVER);
        return;
    }
    uint32_t error = Number(words, 1);
    // Notify and the copy below take fixed byte counts, so other sizes must stop here; with error
    // 0 they are reported as PORTAL_ERROR_NO_SERVER.
    if (error || userId.size() != PORTAL_USER_ID_BYTES || token.size() != PORTAL_TOKEN_BYTES) {
        Notify(PORTAL_NOTIFY_GAME_TOKEN, error ? error : PORTAL_ERROR_NO_SERVER);
        return;
    }
    {
        // Stored before the notification, so that the procedure can already fetch it with
        // PortalGetUserId.
        std::lock_guard<std::mutex> hold(s_state.lock);
        memcpy(s_state.userId, userId.data(), PORTAL_USER_ID_BYTES);
    }
    Notify(PORTAL_NOTIFY_GAME_TOKEN, 0, 0, 0, (const uint8_t*)token.data());
    PortalWire::Wipe(&token);
}

// Runs jobs one at a time in the order queued, with the lock released while a job runs so that
// callers can queue or cancel meanwhile.
void Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(s_state.lock);
            s_state.wake.wait(hold, [] { return !s_state.jobs.empty() || !s_state.running; });
            // Tested before the queue, so a stop wins over waiting jobs.
            if (!s_state.running)
                break;
            job = std::move(s_state.jobs.front());
            s_state.jobs.pop_front();
        }
        switch (job.kind) {
            case JOB_LOGIN:
                RunLogin(&job);
                break;
            case JOB_SECOND:
                RunSecond(job);
                break;
            case JOB_ACCOUNTS:
                RunAccounts(job);
                break;
            case JOB_TOKEN:
                RunToken(job);
                break;
            case JOB_CANCELLED:
                // The flag may be gone by now, cleared by a newer login or by a job that already
                // reported the cancel; then there is nothing to tell.
                if (s_state.cancel)
                    Cancelled();
                break;
        }
        // Mainly for the second step's code; RunLogin has already wiped its password.
        PortalWire::Wipe(&job.password);
    }
    Disconnect();
}

// Address and port are in network byte order. While a worker runs the call changes nothing, even
// when it names another server.
void Start(uint32_t addr, uint16_t port) {
    std::lock_guard<std::mutex> hold(s_state.lock);
    if (s_state.running)
        return;
    s_state.server.sin_family = AF_INET;
    s_state.server.sin_addr.s_addr = addr;
    s_state.server.sin_port = port;
    s_state.running = true;
    s_state.cancel = false;
    s_state.worker = std::thread(Worker);
}

// Waiting jobs are wiped and dropped without a notification; the one running is finished first.
// Must not be called from the notification procedure, which runs on the very thread joined here.
void Stop() {
    {
        std::lock_guard<std::mutex> hold(s_state.lock);
        if (!s_state.running)
            return;
        s_state.running = false;
        for (Job& job : s_state.jobs)
            PortalWire::Wipe(&job.password);
        s_state.jobs.clear();
    }
    s_state.wake.notify_all();
    // Outside the lock, which the worker needs in order to see running and leave. The join also
    // lets a later Start assign a new thread.
    s_state.worker.join();
}

// A result of 0 means only that the job is queued; its outcome arrives as a notification. Without
// a worker the password is wiped here, as no job will do it.
uint32_t Queue(Job job) {
    {
        std::lock_guard<std::mutex> hold(s_state.lock);
        if (!s_state.running) {
            PortalWire::Wipe(&job.password);
            return PORTAL_ERROR_NO_SERVER;
        }
        s_state.jobs.push_back(std::move(job));
    }
    s_state.wake.notify_all();
    return 0;
}

}  // namespace

PORTAL_EXPORT u32 PortalInitialize(u32 port) {
    (void)port;  // the old entry knows no server: the portal's usual address
    // Nothing connects yet: the first job does, so an absent service shows up there and not in
    // this result.
    Start(htonl(INADDR_LOOPBACK), htons((uint16_t)PORTAL_DEFAULT_PORT));
    return 0;
}

PORTAL_EXPORT u32 PortalInitializeWithParams(u32 flags, u32 reserved, const NetAddress* server, u32 port,
                                             const char16_t* product) {
    (void)flags;
    (void)reserved;
    (void)product;
    // The port in the address is already in network order, the separate one in host order. The
    // latter counts when there is no address or its port is 0.
    uint16_t netPort = server && server->port ? server->port : htons((uint16_t)port);
    Start(server ? server->addr : htonl(INADDR_LOOPBACK), netPort);
    return 0;
}

// Cuts short a scripted delay, so that the join in a following PortalDestroy need not sit it out.
// The worker itself keeps running.
PORTAL_EXPORT void PortalStartCleanup() {
    s_state.cancel = true;
    s_state.wake.notify_all();
}

PORTAL_EXPORT void PortalDestroy() {
    // Called before taking the lock, which Stop takes itself. Once it returns no notification is
    // under way, so the names can go; pointers to them end here.
    Stop();
    std::lock_guard<std::mutex> hold(s_state.lock);
    s_state.notify = nullptr;
    s_state.names.clear();
    s_state.namePointers.clear();
    memset(s_state.userId, 0, sizeof(s_state.userId));
}

// There is one procedure at a time, called on the worker thread; null turns notifications off. A
// notification already being delivered may still reach the former one.
PORTAL_EXPORT u32 PortalRegisterNotify(PortalNotifyProc proc, uintptr_t param) {
    std::lock_guard<std::mutex> hold(s_state.lock);
    s_state.notify = proc;
    s_state.notifyParam = param;
    return 0;
}

PORTAL_EXPORT u32 PortalLogin(const char16_t* account, const char16_t* password, const char16_t* language) {
    (void)language;
    // A cancel left from before would otherwise end this login at its first check.
    s_state.cancel = false;
    s_state.secondStep = false;
    // The texts are converted here, so the caller may reuse or wipe its buffers once this returns.
    Job job{JOB_LOGIN, ToUtf8(account), ToUtf8(password), "", 0};
    return Queue(std::move(job));
}

// The data is the code the player typed, as the user interface hands it over: UTF-16, ended by
// a zero within 16 units. It travels like the password and is wiped with the job.
PORTAL_EXPORT u32 PortalLoginSecondaryAuth(const void* data, u32 value) {
    constexpr size_t CODE_UNITS = 16;
    // The extra unit stays zero, so ToUtf8 finds an end even when all 16 are used. Null data gives
    // an empty code.
    char16_t code[CODE_UNITS + 1] = {};
    if (data)
        for (size_t i = 0; i < CODE_UNITS && static_cast<const char16_t*>(data)[i]; ++i)
            code[i] = static_cast<const char16_t*>(data)[i];
    // The step is answered, so a cancel from here on is left to the checks in the running job.
    s_state.secondStep = false;
    Job job{JOB_SECOND, "", ToUtf8(code), "", value};
    explicit_bzero(code, sizeof(code));
    return Queue(std::move(job));
}

// Points at the library's own buffer: zeros until a token request succeeds, overwritten by the
// next one and zeroed by PortalDestroy.
PORTAL_EXPORT const u8* PortalGetUserId() {
    return s_state.userId;
}

PORTAL_EXPORT u32 PortalListGameAccounts(const char16_t* product) {
    return Queue(Job{JOB_ACCOUNTS, "", "", ToUtf8(product), 0});
}

PORTAL_EXPORT u32 PortalRequestGameToken(const char16_t* product) {
    return Queue(Job{JOB_TOKEN, "", "", ToUtf8(product), 0});
}

#ifndef PORTAL_DOUBLE_WITHOUT_CANCEL
PORTAL_EXPORT void PortalCancelLogin() {
    s_state.cancel = true;
    s_state.wake.notify_all();
    // Taking the flag with exchange lets repeated cancels queue one job at most.
    if (s_state.secondStep.exchange(false))
        Queue(Job{JOB_CANCELLED, "", "", "", 0});
}
#endif

// Hands out a pointer to the two values of the last accounts answer, not a copy: they are 0 before
// the first one and change in place with the next.
PORTAL_EXPORT u32 PortalGetGameAccountList(PortalGameAccountList* out) {
    if (!out)
        return 1;
    std::lock_guard<std::mutex> hold(s_state.lock);
    out->values = s_state.accountInfo;
    return 0;
}
