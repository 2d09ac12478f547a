#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Os/Linux/OsPath.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/BusyWorkers.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

using TestSupport::TempDir;
using TestSupport::Wide;

namespace {

void NoNotify(HExeFile, u32, ExeIoOp*, uintptr_t*) {}

HExeFile Open(const std::string& path, u32 flags, u32* error, ExeFileNotifyProc notify = NoNotify,
              uintptr_t param = 0) {
    return ExeFileOpen(Wide(path).c_str(), notify, error, flags, param, nullptr, nullptr);
}

// Records what the test hook saw; faults come from a per-test rule.
struct HookLog {
    std::mutex lock;
    std::map<std::string, std::vector<std::pair<u32, const void*>>> calls;  // by path
    std::function<void(const ExeIoHookCall&, ExeIoHookFault*)> rule;
};

void RecordingHook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
    HookLog* log = (HookLog*)context;
    std::lock_guard<std::mutex> lock(log->lock);
    if (call.op != EXE_HOOK_OPEN && call.op != EXE_HOOK_FLUSHED)
        log->calls[call.path].push_back({call.op, call.buffer});
    if (log->rule)
        log->rule(call, fault);
}

class HookScope {
public:
    explicit HookScope(HookLog* log) { ExeFileSetTestHook(RecordingHook, log); }
    ~HookScope() { ExeFileSetTestHook(nullptr, nullptr); }
};

// Records, while it lives, every write the back end makes: file, offset, thread and start.
struct WriteLog {
    struct Write {
        std::string path;
        u64 offset;
        long thread;
        std::chrono::steady_clock::time_point start;
    };
    std::mutex lock;
    std::vector<Write> writes;

    WriteLog() { ExeFileSetTestHook(Record, this); }
    ~WriteLog() { ExeFileSetTestHook(nullptr, nullptr); }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return writes.size();
    }
    static void Record(void* context, const ExeIoHookCall& call, ExeIoHookFault*) {
        if (call.op != EXE_HOOK_WRITE)
            return;
        WriteLog* log = (WriteLog*)context;
        std::lock_guard<std::mutex> guard(log->lock);
        log->writes.push_back({call.path, call.offset, (long)gettid(), std::chrono::steady_clock::now()});
    }
};

}  // namespace

// Many files under random reads, writes, flushes and markers: each file's operations run in
// the order they were queued, and data read back matches that order.
TEST(W9xFile, PerFileOrderAcrossTwoWorkers) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2048 && limit.rlim_max >= 2048) {
        limit.rlim_cur = 2048;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr u32 FILES = 1000;
    constexpr u32 OPS = 16;
    constexpr u32 FILE_BYTES = 512;
    TempDir dir;
    HookLog log;
    log.rule = [](const ExeIoHookCall& call, ExeIoHookFault* fault) {
        if (call.op == EXE_HOOK_FLUSH)
            fault->skip = true;  // order matters here, not the disk
    };
    HookScope hook(&log);

    struct Issued {
        u32 kind;
        std::vector<u8> data;      // write: the bytes; read: the buffer
        std::vector<u8> expected;  // read: what it must see
        u64 offset;
        u32 writesBefore;  // non-marker operations queued before it
    };
    struct FileState {
        HExeFile file;
        std::string path;
        std::vector<u8> model;
        std::vector<Issued> ops;
        u32 lastKey;
    };
    static std::atomic<u32> s_notified;
    static std::atomic<u32> s_badBarrier;
    static HookLog* s_log;
    static std::vector<FileState>* s_files;
    s_notified = 0;
    s_badBarrier = 0;
    s_log = &log;
    std::vector<FileState> files(FILES);
    s_files = &files;

    // A marker's notify checks that everything queued before it on that file has run.
    auto notify = [](HExeFile, u32 kind, ExeIoOp* op, uintptr_t* fileParam) {
        if (kind == EXE_IO_OP_NOTIFY || kind == EXE_IO_OP_FLUSH) {
            FileState& state = (*s_files)[*fileParam];
            const Issued& issued = state.ops[op->param];
            std::lock_guard<std::mutex> lock(s_log->lock);
            size_t ran = 0;
            for (auto& call : s_log->calls[state.path])
                ran += call.first == EXE_HOOK_WRITE || call.first == EXE_HOOK_READ ||
                       call.first == EXE_HOOK_FLUSH;
            if (ran < issued.writesBefore + (kind == EXE_IO_OP_FLUSH))
                ++s_badBarrier;
        }
        ++s_notified;
    };

    std::mt19937 rng(12345);
    for (u32 f = 0; f < FILES; ++f) {
        FileState& state = files[f];
        state.path = dir.File("f" + std::to_string(f));
        state.model.assign(FILE_BYTES, 0);
        TestSupport::WriteFile(state.path, std::string(FILE_BYTES, '\0'));
        u32 error = 99;
        state.file = Open(state.path, EXE_FILE_OPEN_WRITE, &error, notify, f);
        ASSERT_TRUE(state.file) << state.path;
        ASSERT_EQ(error, 0u);
        state.ops.reserve(OPS);
    }
    u32 expectedNotifies = 0;
    for (u32 round = 0; round < OPS; ++round) {
        for (u32 f = 0; f < FILES; ++f) {
            FileState& state = files[f];
            u32 before = 0;
            for (auto& op : state.ops)
                before += op.kind != EXE_IO_OP_NOTIFY;
            Issued issued{};
            issued.writesBefore = before;
            u32 choice = rng() % 8;
            issued.kind = choice < 4   ? EXE_IO_OP_WRITE
                          : choice < 6 ? EXE_IO_OP_READ
                          : choice < 7 ? EXE_IO_OP_FLUSH
                                       : EXE_IO_OP_NOTIFY;
            u32 bytes = 1 + rng() % 64;
            issued.offset = rng() % (FILE_BYTES - bytes);
            if (issued.kind == EXE_IO_OP_WRITE) {
                issued.data.resize(bytes);
                for (auto& b : issued.data)
                    b = (u8)rng();
                std::copy(issued.data.begin(), issued.data.end(), state.model.begin() + (long)issued.offset);
            } else if (issued.kind == EXE_IO_OP_READ) {
                issued.data.assign(bytes, 0xEE);
                issued.expected.assign(state.model.begin() + (long)issued.offset,
                                       state.model.begin() + (long)(issued.offset + bytes));
            }
            state.ops.push_back(std::move(issued));
            Issued& op = state.ops.back();
            u32 index = (u32)state.ops.size() - 1;
            switch (op.kind) {
                case EXE_IO_OP_WRITE:
                    state.lastKey = ExeFileWrite(state.file, op.offset, op.data.data(), (u32)op.data.size(),
                                                 EXE_IO_FLAG_NOTIFY, index);
                    break;
                case EXE_IO_OP_READ:
                    state.lastKey = ExeFileRead(state.file, op.offset, op.data.data(), (u32)op.data.size(),
                                                EXE_IO_FLAG_NOTIFY, index);
                    break;
                case EXE_IO_OP_FLUSH:
                    state.lastKey = ExeFileFlush(state.file, IO_FILE_DONT_TRUNCATE, 1, index);
                    break;
                default:
                    state.lastKey = ExeFileNotify(state.file, 1, index);
                    break;
            }
            ++expectedNotifies;
        }
    }
    for (auto& state : files)
        EXPECT_EQ(ExeIoWait(state.file, state.lastKey, 60000), 1u);
    for (int i = 0; i < 6000 && s_notified.load() < expectedNotifies; ++i)
        usleep(1000);
    EXPECT_EQ(s_notified.load(), expectedNotifies);
    EXPECT_EQ(s_badBarrier.load(), 0u);

    for (auto& state : files) {
        // Reads, writes and flushes ran in the order they were queued.
        std::vector<std::pair<u32, const void*>> expected;
        for (auto& op : state.ops) {
            if (op.kind == EXE_IO_OP_WRITE)
                expected.push_back({EXE_HOOK_WRITE, op.data.data()});
            else if (op.kind == EXE_IO_OP_READ)
                expected.push_back({EXE_HOOK_READ, op.data.data()});
            else if (op.kind == EXE_IO_OP_FLUSH)
                expected.push_back({EXE_HOOK_FLUSH, nullptr});
        }
        EXPECT_EQ(log.calls[state.path], expected) << state.path;
        for (auto& op : state.ops)
            if (op.kind == EXE_IO_OP_READ) {
                EXPECT_EQ(op.data, op.expected);
            }
        ExeFileClose(state.file, IO_FILE_DONT_TRUNCATE);
        std::string content = TestSupport::ReadFile(state.path);
        std::string model(state.model.begin(), state.model.end());
        // The file holds the model up to the furthest byte written.
        EXPECT_EQ(content, model.substr(0, content.size()));
    }
}

namespace {

struct Completion {
    std::mutex lock;
    std::vector<ExeIoOp> ops;
    std::vector<u32> kinds;
};

void CollectNotify(HExeFile, u32 kind, ExeIoOp* op, uintptr_t* fileParam) {
    Completion* done = (Completion*)*fileParam;
    std::lock_guard<std::mutex> lock(done->lock);
    done->ops.push_back(*op);
    done->kinds.push_back(kind);
}

std::atomic<u32> s_diskFullCalls;
void CountDiskFull() {
    ++s_diskFullCalls;
}

}  // namespace

// Failures of the system calls reach the completion as failures; a short write that the
// system finishes on the next call is a success.
TEST(W9xFile, FaultsReachTheCompletion) {
    TempDir dir;
    Completion done;
    u32 error;
    HExeFile file = Open(dir.File("data"), EXE_FILE_OPEN_WRITE, &error, CollectNotify, (uintptr_t)&done);
    ASSERT_TRUE(file);
    s_diskFullCalls = 0;
    ExeFileSetDiskFullProc(CountDiskFull);

    struct Case {
        const char* name;
        u32 kind;
        std::vector<ExeIoHookFault> faults;  // one per system call, in turn
        u32 result;
        u32 sysError;
        u32 bytesDone;
        u32 diskFull;
    };
    const std::vector<Case> cases = {
        {"write EIO", EXE_IO_OP_WRITE, {{EIO, ~0u, 0, false}}, EXE_IO_ERROR_FAILED, EIO, 0, 0},
        {"short write then ENOSPC",
         EXE_IO_OP_WRITE,
         {{0, 100, 0, false}, {ENOSPC, ~0u, 0, false}},
         EXE_IO_ERROR_FAILED,
         ENOSPC,
         100,
         1},
        {"short writes completed", EXE_IO_OP_WRITE, {{0, 100, 0, false}, {0, 1000, 0, false}}, 0, 0, 4096, 0},
        {"read EIO", EXE_IO_OP_READ, {{EIO, ~0u, 0, false}}, EXE_IO_ERROR_FAILED, EIO, 0, 0},
        {"short read then EIO",
         EXE_IO_OP_READ,
         {{0, 10, 0, false}, {EIO, ~0u, 0, false}},
         EXE_IO_ERROR_FAILED,
         EIO,
         10,
         0},
        {"flush EIO", EXE_IO_OP_FLUSH, {{EIO, ~0u, 0, false}}, EXE_IO_ERROR_FAILED, EIO, 0, 0},
        {"flush ENOSPC", EXE_IO_OP_FLUSH, {{ENOSPC, ~0u, 0, false}}, EXE_IO_ERROR_FAILED, ENOSPC, 0, 0},
    };
    std::vector<u8> block(4096, 0x5A);
    {
        // The file is 4 KiB long before the faults start.
        u32 key = ExeFileWrite(file, 0, block.data(), (u32)block.size(), 0, 0);
        ASSERT_EQ(ExeIoWait(file, key, 10000), 1u);
    }
    for (const Case& c : cases) {
        HookLog log;
        size_t call = 0;
        log.rule = [&](const ExeIoHookCall& hookCall, ExeIoHookFault* fault) {
            if (hookCall.op == EXE_HOOK_FLUSHED || hookCall.op == EXE_HOOK_TRUNCATE)
                return;
            if (call < c.faults.size())
                *fault = c.faults[call];
            ++call;
        };
        HookScope hook(&log);
        CLogCapture capture;
        std::vector<u8> buffer(4096, 0xEE);
        u32 key;
        if (c.kind == EXE_IO_OP_WRITE)
            key = ExeFileWrite(file, 0, block.data(), (u32)block.size(), EXE_IO_FLAG_NOTIFY, 7);
        else if (c.kind == EXE_IO_OP_READ)
            key = ExeFileRead(file, 0, buffer.data(), (u32)buffer.size(), EXE_IO_FLAG_NOTIFY, 7);
        else
            key = ExeFileFlush(file, IO_FILE_DONT_TRUNCATE, 1, 7);
        ASSERT_EQ(ExeIoWait(file, key, 10000), 1u) << c.name;
        std::lock_guard<std::mutex> lock(done.lock);
        ASSERT_EQ(done.ops.size(), 1u) << c.name;
        EXPECT_EQ(done.kinds[0], c.kind) << c.name;
        EXPECT_EQ(done.ops[0].key, key) << c.name;
        EXPECT_EQ(done.ops[0].param, 7u) << c.name;
        EXPECT_EQ(done.ops[0].result, c.result) << c.name;
        EXPECT_EQ(done.ops[0].sysError, c.sysError) << c.name;
        if (c.kind != EXE_IO_OP_FLUSH) {
            EXPECT_EQ(done.ops[0].bytesDone, c.bytesDone) << c.name;
        }
        if (c.kind == EXE_IO_OP_READ && c.result) {
            // A failed read never hands back stale bytes.
            for (u32 i = c.bytesDone; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], 0) << c.name;
        }
        EXPECT_EQ(s_diskFullCalls.exchange(0), c.diskFull) << c.name;
        done.ops.clear();
        done.kinds.clear();
    }
    ExeFileSetDiskFullProc(nullptr);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, SynchronousCallsAnswerTheirErrors) {
    TempDir dir;
    u32 error;
    HExeFile file = Open(dir.File("data"), EXE_FILE_OPEN_WRITE, &error, CollectNotify, 0);
    ASSERT_TRUE(file);
    std::vector<u8> block(512, 0x33), back(512, 0xEE);
    EXPECT_EQ(ExeFileWrite(file, 0, block.data(), (u32)block.size(), EXE_IO_FLAG_SYNC, 0), 0u);
    EXPECT_EQ(ExeFileRead(file, 0, back.data(), (u32)back.size(), EXE_IO_FLAG_SYNC, 0), 0u);
    EXPECT_EQ(back, block);
    {
        HookLog log;
        log.rule = [](const ExeIoHookCall& call, ExeIoHookFault* fault) {
            if (call.op == EXE_HOOK_READ || call.op == EXE_HOOK_WRITE)
                *fault = {EIO, ~0u, 0, false};
        };
        HookScope hook(&log);
        CLogCapture capture;
        EXPECT_EQ(ExeFileRead(file, 0, back.data(), (u32)back.size(), EXE_IO_FLAG_SYNC, 0),
                  EXE_IO_ERROR_FAILED);
        EXPECT_EQ(back, std::vector<u8>(512, 0));  // never stale bytes
        EXPECT_EQ(ExeFileWrite(file, 0, block.data(), (u32)block.size(), EXE_IO_FLAG_SYNC, 0),
                  EXE_IO_ERROR_FAILED);
    }
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, DiskFullEndsTheProgram) {
    TempDir dir;
    auto child = TestSupport::RunChild([&] {
        u32 error;
        HExeFile file = Open(dir.File("full"), EXE_FILE_OPEN_WRITE, &error);
        ExeFileSetTestHook(
            [](void*, const ExeIoHookCall& call, ExeIoHookFault* fault) {
                if (call.op == EXE_HOOK_WRITE)
                    fault->error = ENOSPC;
            },
            nullptr);
        ExeFileSetQuickExitProc([] { fprintf(stderr, "quick exit\n"); });
        // A forked child has no workers: the write runs on the calling thread.
        char byte = 1;
        ExeFileWrite(file, 0, &byte, 1, EXE_IO_FLAG_SYNC, 0);
        _exit(0);
    });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_NE(child.output.find("Disk full!"), std::string::npos);
    EXPECT_NE(child.output.find("quick exit"), std::string::npos);
}

// Share modes: a read-write open is exclusive, read-only opens share with each other, and
// other processes are refused the same way.
TEST(W9xFile, OpenFlagsAndSharing) {
    TempDir dir;
    std::string path = dir.File("shared");
    u32 error = 99;
    u64 size = 1;

    EXPECT_FALSE(Open(path, 0, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_NOT_FOUND);
    EXPECT_FALSE(Open(path, EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_NO_CREATE, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_NOT_FOUND);
    EXPECT_FALSE(Open(dir.Path(), 0, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_NOT_FOUND);

    HExeFile writer =
        ExeFileOpen(Wide(path).c_str(), NoNotify, &error, EXE_FILE_OPEN_WRITE, 0, &size, nullptr);
    ASSERT_TRUE(writer);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(size, 0u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u);  // never writable by every user

    EXPECT_FALSE(Open(path, 0, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);
    EXPECT_FALSE(Open(path, EXE_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);
    auto child = TestSupport::RunChild([&] {
        u32 childError = 0;
        HExeFile other = Open(path, EXE_FILE_OPEN_READ_ONLY, &childError);
        _exit(other ? 100 : (int)childError);
    });
    EXPECT_EQ(child.exitCode, (int)EXE_IO_ERROR_SHARING);
    ExeFileClose(writer, IO_FILE_DONT_TRUNCATE);

    // Readers share; a writer is then refused (its read-only fallback is allowed).
    HExeFile reader1 = Open(path, EXE_FILE_OPEN_READ_ONLY, &error);
    ASSERT_TRUE(reader1);
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);  // the reason it is not writable
    HExeFile reader2 = Open(path, 0, &error);
    ASSERT_TRUE(reader2);
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);
    EXPECT_FALSE(Open(path, EXE_FILE_OPEN_WRITE, &error));
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);
    ExeFileClose(reader1, IO_FILE_DONT_TRUNCATE);
    ExeFileClose(reader2, IO_FILE_DONT_TRUNCATE);

    // A write-protected file (not for root, whom the system lets write anyway).
    if (geteuid() != 0) {
        chmod(path.c_str(), 0444);
        HExeFile ro = Open(path, 0, &error);
        EXPECT_TRUE(ro);
        EXPECT_EQ(error, EXE_IO_ERROR_ACCESS);
        if (ro)
            ExeFileClose(ro, IO_FILE_DONT_TRUNCATE);
        EXPECT_FALSE(Open(path, EXE_FILE_OPEN_WRITE, &error));
        EXPECT_EQ(error, EXE_IO_ERROR_ACCESS);
    }
}

namespace {

// What a machine that loses power keeps: the file as of its last completed flush. The hook
// journals what each write overwrites and forgets the journal at every completed flush.
struct PowerLoss {
    std::mutex lock;
    bool sizeKnown = false;
    off_t sizeAtFlush = 0;
    std::vector<std::pair<u64, std::string>> undo;

    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault*) {
        PowerLoss* self = (PowerLoss*)context;
        std::lock_guard<std::mutex> guard(self->lock);
        if (call.op == EXE_HOOK_FLUSHED) {
            self->undo.clear();
            self->sizeKnown = false;
        } else if (call.op == EXE_HOOK_WRITE) {
            struct stat st;
            fstat(call.fd, &st);
            if (!self->sizeKnown) {
                self->sizeAtFlush = st.st_size;
                self->sizeKnown = true;
            }
            std::string old(call.bytes, '\0');
            ssize_t got = pread(call.fd, old.data(), call.bytes, (off_t)call.offset);
            old.resize(got > 0 ? (size_t)got : 0);
            self->undo.push_back({call.offset, old});
        }
    }
    void Cut(const std::string& path) {
        std::lock_guard<std::mutex> guard(lock);
        int fd = open(path.c_str(), O_RDWR);
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (void)!pwrite(fd, it->second.data(), it->second.size(), (off_t)it->first);
        if (sizeKnown)
            (void)!ftruncate(fd, sizeAtFlush);
        close(fd);
    }
};

}  // namespace

TEST(W9xFile, PowerLossKeepsTheLastFlush) {
    TempDir dir;
    std::string path = dir.File("archive");
    u32 error;
    HExeFile file = Open(path, EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    PowerLoss power;
    ExeFileSetTestHook(PowerLoss::Hook, &power);
    ExeFileWrite(file, 0, "committed", 9, 0, 0);
    ExeFileFlush(file, IO_FILE_DONT_TRUNCATE, 0, 0);
    ExeFileWrite(file, 0, "OVER", 4, 0, 0);
    u32 key = ExeFileWrite(file, 9, " and lost", 9, 0, 0);
    ASSERT_EQ(ExeIoWait(file, key, 10000), 1u);
    ExeFileSetTestHook(nullptr, nullptr);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(TestSupport::ReadFile(path), "OVERitted and lost");
    power.Cut(path);
    EXPECT_EQ(TestSupport::ReadFile(path), "committed");
}

// Taking the hook away waits for its calls under way on the workers, so that whatever the
// hook's context points at may go right after.
TEST(W9xFile, ReplacingTheHookWaitsForItsCalls) {
    TempDir dir;
    std::string path = dir.File("data");
    TestSupport::WriteFile(path, "abcdef");
    u32 error;
    HExeFile file = Open(path, 0, &error);
    ASSERT_TRUE(file);
    struct Slow {
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
    } slow;
    ExeFileSetTestHook(
        [](void* context, const ExeIoHookCall& call, ExeIoHookFault*) {
            if (call.op != EXE_HOOK_READ)
                return;
            Slow* s = (Slow*)context;
            s->entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            s->left = true;
        },
        &slow);
    char buffer[6];
    u32 key = ExeFileRead(file, 0, buffer, 6, 0, 0);
    while (!slow.entered)
        std::this_thread::yield();
    ExeFileSetTestHook(nullptr, nullptr);
    EXPECT_TRUE(slow.left);
    EXPECT_EQ(ExeIoWait(file, key, 10000), 1u);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, RawOpen) {
    TempDir dir;
    std::u16string path = Wide(dir.File("raw"));
    u32 error = 99;
    u64 size = 1, time = 0;
    HExeFile file = ExeFileOpenRaw(path.c_str(), NoNotify, &error, OS_ACCESS_READ | OS_ACCESS_WRITE,
                                   OS_CREATE_NEW, 0, 0, 0, &size, &time);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_GT(time, 116444736000000000ull);
    EXPECT_FALSE(ExeFileOpenRaw(path.c_str(), NoNotify, &error, OS_ACCESS_READ, OS_OPEN_EXISTING,
                                EXE_SHARE_READ, 0, 0, nullptr, nullptr));
    EXPECT_EQ(error, EXE_IO_ERROR_SHARING);
    ExeFileSetTime(file, 116444736000000000ull + 10000000ull * 86400);  // 1970-01-02
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_FALSE(ExeFileOpenRaw(path.c_str(), NoNotify, &error, OS_ACCESS_READ | OS_ACCESS_WRITE,
                                OS_CREATE_NEW, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(error, EXE_IO_ERROR_ACCESS);
    file = ExeFileOpenRaw(path.c_str(), NoNotify, &error, OS_ACCESS_READ, OS_OPEN_EXISTING, EXE_SHARE_READ, 0,
                          0, &size, &time);
    ASSERT_TRUE(file);
    EXPECT_EQ(time, 116444736000000000ull + 10000000ull * 86400);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Closing with queued reads keeps the file until they are done; reads past the end give
// zero bytes; waiting on old keys returns at once; closing with a size sets it.
TEST(W9xFile, CloseWaitAndReadPastEnd) {
    TempDir dir;
    std::string path = dir.File("data");
    TestSupport::WriteFile(path, "abcdef");
    Completion done;
    u32 error;
    HExeFile file = Open(path, 0, &error, CollectNotify, (uintptr_t)&done);
    ASSERT_TRUE(file);

    HookLog log;
    log.rule = [](const ExeIoHookCall& call, ExeIoHookFault* fault) {
        if (call.op == EXE_HOOK_READ)
            fault->delayMs = 50;
    };
    HookScope hook(&log);
    char buffer[3][16];
    memset(buffer, 0x77, sizeof(buffer));
    u32 keys[3];
    for (u32 i = 0; i < 3; ++i)
        keys[i] = ExeFileRead(file, i * 2, buffer[i], 16, EXE_IO_FLAG_NOTIFY, i);
    EXPECT_EQ(ExeIoWait(file, keys[2], 0), 0u);  // still queued
    EXPECT_EQ(ExeIoWait(file, keys[2], 1), 0u);  // times out
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ExeIoWait(nullptr, keys[2], 10000), 1u);
    EXPECT_EQ(ExeIoWait(nullptr, keys[0], 0), 1u);  // long done
    std::lock_guard<std::mutex> lock(done.lock);
    ASSERT_EQ(done.ops.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(done.ops[i].result, 0u);
        EXPECT_EQ(done.ops[i].bytesDone, 6 - i * 2);
        EXPECT_EQ(std::string(buffer[i], 6 - i * 2), std::string("abcdef").substr(i * 2));
        for (u32 k = 6 - i * 2; k < 16; ++k)
            EXPECT_EQ(buffer[i][k], 0);
    }

    HExeFile again = Open(path, EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(again);
    ExeFileClose(again, 3);
    EXPECT_EQ(TestSupport::ReadFile(path), "abc");
}

namespace {

// A file whose write completes while the completion holds on, closed and opened again with
// write access, either by another thread while the completion runs or by the completion.
struct Reopen {
    std::string path;
    bool closeInCompletion;
    HExeFile file = nullptr;
    std::promise<void> completed;
    std::promise<void> tried;  // the other thread tried the open
    bool opened = false;
    u32 error = 99;

    void TryOpen() {
        HExeFile again = Open(path, EXE_FILE_OPEN_WRITE, &error);
        opened = again != nullptr;
        if (again)
            ExeFileClose(again, IO_FILE_DONT_TRUNCATE);
    }
    static void Notify(HExeFile file, u32 kind, ExeIoOp*, uintptr_t* fileParam) {
        Reopen* r = (Reopen*)*fileParam;
        if (kind != EXE_IO_OP_WRITE)
            return;
        if (r->closeInCompletion) {
            ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
            r->TryOpen();
            r->completed.set_value();
        } else {
            r->completed.set_value();
            r->tried.get_future().wait();
        }
    }
};

}  // namespace

// Once a file's operations are reported done, closing it lets go of the file at once: it
// opens again for writing right away, however long the completion still runs.
TEST(W9xFile, ClosedAfterItsCompletionOpensAgainAtOnce) {
    for (bool closeInCompletion : {false, true}) {
        SCOPED_TRACE(closeInCompletion ? "closed by the completion" : "closed while the completion runs");
        TempDir dir;
        Reopen r;
        r.path = dir.File("data");
        r.closeInCompletion = closeInCompletion;
        u32 error;
        r.file = Open(r.path, EXE_FILE_OPEN_WRITE, &error, Reopen::Notify, (uintptr_t)&r);
        ASSERT_TRUE(r.file);
        u32 key = ExeFileWrite(r.file, 0, "written", 7, EXE_IO_FLAG_NOTIFY, 0);
        r.completed.get_future().wait();
        if (!closeInCompletion) {
            ExeFileClose(r.file, IO_FILE_DONT_TRUNCATE);
            r.TryOpen();
            r.tried.set_value();
        }
        ASSERT_EQ(ExeIoWait(nullptr, key, 10000), 1u);  // the worker is done with r
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.error, 0u);
        EXPECT_EQ(TestSupport::ReadFile(r.path), "written");
    }
}

TEST(W9xFile, OpenNeedsAFullPath) {
    // Relative and over-long paths are refused with an error, not a stop of the process.
    TempDir dir;
    const std::u16string refused[] = {
        u"relative/name",
        u"",
        Wide(dir.Path() + "/" + std::string(OS_MAX_PATH, 'a')),
    };
    for (const std::u16string& path : refused) {
        u32 error = 0;
        EXPECT_FALSE(ExeFileOpen(path.c_str(), NoNotify, &error, EXE_FILE_OPEN_WRITE, 0, nullptr, nullptr));
        EXPECT_EQ(error, (u32)EXE_IO_ERROR_FAILED);
    }
    EXPECT_EQ(access(dir.File("x").c_str(), F_OK), -1);
    // Either separator, and letter case, are accepted by the check.
    std::string path = dir.File("x");
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    u32 error;
    HExeFile file = Open(path, EXE_FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_TRUE(ExeFileDelete(Wide(dir.File("x")).c_str()));
}

namespace {
std::atomic<u32> s_idleCalls;
std::atomic<u32> s_idleWorker;
u32 IdleOnce(u32, u32 worker) {
    s_idleWorker = worker;
    ++s_idleCalls;
    return 0;  // again at once
}
}  // namespace

// Idle procedures run on a worker while it has nothing queued, and stop once removed.
TEST(W9xFile, IdleProceduresRunAndStop) {
    s_idleCalls = 0;
    IdleProcAdd(IdleOnce);
    for (int i = 0; i < 2000 && s_idleCalls.load() < 100; ++i)
        usleep(1000);
    EXPECT_GE(s_idleCalls.load(), 100u);
    u32 worker = s_idleWorker.load();
    EXPECT_TRUE(worker == 1 || worker == 2);
    IdleProcRemove(IdleOnce);
    IdleProcRemove(IdleOnce);  // absent: ignored
    usleep(20000);
    u32 after = s_idleCalls.load();
    usleep(50000);
    EXPECT_EQ(s_idleCalls.load(), after);
}

namespace {
// The idle procedure a round of the stress test waits for, and a slow one that stays
// registered, so that the workers spend time in their idle passes.
std::atomic<u32> s_roundCalls;
std::atomic<bool> s_slowInPass;
u32 AwaitedIdle(u32, u32) {
    ++s_roundCalls;
    return EXE_WAIT_INFINITE;  // wants nothing more than its first call
}
u32 SlowIdle(u32, u32) {
    s_slowInPass = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < end) {
    }
    s_slowInPass = false;
    return EXE_WAIT_INFINITE;
}
}  // namespace

// An idle procedure added while the workers are busy with files, and while one of them is in
// its idle pass, gets its first call within a second: the wake-up it sends is never lost
// between the worker holding the idle role and the other one. (The event loop's interactive
// context rides on this: a lost call froze it.)
TEST(W9xFile, IdleProcedureAddedUnderLoadIsCalledWithinASecond) {
    constexpr int ROUNDS = 300;
    TempDir dir;
    TestSupport::BusyWorkers busy(dir.Path(), 2);
    IdleProcAdd(SlowIdle);
    std::mt19937 random(7);
    int late = 0;
    for (int round = 0; round < ROUNDS && !late; ++round) {
        // While the workers are busy, as they go quiet, or after; often just as a worker is
        // in its idle pass.
        busy.Busy(random() % 3000);
        usleep(random() % 4000);
        if (round % 2)
            for (int i = 0; i < 2000 && !s_slowInPass.load(); ++i)
                std::this_thread::yield();
        s_roundCalls = 0;
        IdleProcAdd(AwaitedIdle);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!s_roundCalls.load() && std::chrono::steady_clock::now() < deadline)
            usleep(200);
        if (!s_roundCalls.load())
            late = round + 1;
        IdleProcRemove(AwaitedIdle);
    }
    EXPECT_EQ(late, 0) << "round " << late << ": an idle procedure waited over a second for its first call";
    IdleProcRemove(SlowIdle);
    EXPECT_GT(busy.Notified(), 0u);
}

// Threads that queue writes and wait for them without a limit, racing each other and the
// workers (a waiter runs its file's pending operations itself): every file still sees its
// writes in queue order, each exactly once, and an operation that notifies never runs on a
// waiting thread.
TEST(W9xFile, WaitersAndWorkersKeepQueueOrder) {
    constexpr u32 FILES = 4;
    constexpr u32 WRITES = 300;
    constexpr int MAX_FD = 4096;
    TempDir dir;
    // What the hook saw per descriptor. A file's system calls are made under its lock, one
    // at a time, so each record is only ever touched by one thread at once.
    struct Seen {
        std::vector<const void*> writes;
        std::vector<long> threads;
    };
    static std::vector<Seen>* s_seen;
    std::vector<Seen> seen(MAX_FD);
    s_seen = &seen;
    ExeFileSetTestHook(
        [](void*, const ExeIoHookCall& call, ExeIoHookFault*) {
            if (call.op != EXE_HOOK_WRITE || call.fd < 0 || call.fd >= MAX_FD)
                return;
            (*s_seen)[call.fd].writes.push_back(call.buffer);
            (*s_seen)[call.fd].threads.push_back((long)gettid());
        },
        nullptr);

    struct PerFile {
        HExeFile file;
        std::string path;
        std::vector<u64> words;  // the buffer of write i is &words[i]
        std::atomic<u32> lastKey{0};
    };
    std::vector<PerFile> files(FILES);
    for (u32 f = 0; f < FILES; ++f) {
        files[f].path = dir.File("w" + std::to_string(f));
        u32 error;
        files[f].file = Open(files[f].path, EXE_FILE_OPEN_WRITE, &error, NoNotify);
        ASSERT_TRUE(files[f].file);
        files[f].words.resize(WRITES);
        for (u32 i = 0; i < WRITES; ++i)
            files[f].words[i] = ((u64)f << 32) | i;
    }
    std::atomic<bool> producing{true};
    std::vector<std::thread> threads;
    for (u32 f = 0; f < FILES; ++f) {
        PerFile& pf = files[f];
        // The producer queues in bursts and waits for a burst's last write now and then.
        threads.emplace_back([&pf] {
            std::mt19937 rng((u32)pf.words[0]);
            for (u32 i = 0; i < WRITES; ++i) {
                u32 key = ExeFileWrite(pf.file, (u64)i * 8, &pf.words[i], 8, 0, 0);
                pf.lastKey.store(key);
                if (rng() % 8 == 0) {
                    EXPECT_EQ(ExeIoWait(pf.file, key, EXE_WAIT_INFINITE), 1u);
                }
            }
        });
        // A second thread waits for whatever the producer queued last.
        threads.emplace_back([&pf, &producing] {
            while (producing.load()) {
                if (u32 key = pf.lastKey.load()) {
                    EXPECT_EQ(ExeIoWait(pf.file, key, EXE_WAIT_INFINITE), 1u);
                }
                std::this_thread::yield();
            }
        });
    }
    for (u32 f = 0; f < FILES; ++f)
        threads[2 * f].join();
    producing = false;
    for (u32 f = 0; f < FILES; ++f)
        threads[2 * f + 1].join();
    for (PerFile& pf : files) {
        // Everything ran: the last write is done.
        EXPECT_EQ(ExeIoWait(pf.file, pf.lastKey.load(), EXE_WAIT_INFINITE), 1u);
    }

    // Operations that notify: waited for here without a limit, run on the workers.
    Completion done;
    std::vector<u64> tail(16);
    u32 error;
    HExeFile notified = Open(dir.File("n"), EXE_FILE_OPEN_WRITE, &error, CollectNotify, (uintptr_t)&done);
    ASSERT_TRUE(notified);
    u32 key = 0;
    for (u32 i = 0; i < tail.size(); ++i)
        key = ExeFileWrite(notified, (u64)i * 8, &tail[i], 8, EXE_IO_FLAG_NOTIFY, i);
    EXPECT_EQ(ExeIoWait(notified, key, EXE_WAIT_INFINITE), 1u);
    ExeFileSetTestHook(nullptr, nullptr);

    u32 checked = 0;
    for (const Seen& record : seen) {
        if (record.writes.size() == WRITES) {
            u32 f = (u32)(*(const u64*)record.writes[0] >> 32);
            ASSERT_LT(f, FILES);
            for (u32 i = 0; i < WRITES; ++i)
                ASSERT_EQ(record.writes[i], &files[f].words[i]) << "file " << f << " write " << i;
            ++checked;
        } else if (record.writes.size() == tail.size()) {
            for (long tid : record.threads)
                EXPECT_NE(tid, (long)gettid());
            ++checked;
        }
    }
    EXPECT_EQ(checked, FILES + 1);
    for (PerFile& pf : files) {
        ExeFileClose(pf.file, IO_FILE_DONT_TRUNCATE);
        std::string content = TestSupport::ReadFile(pf.path);
        ASSERT_EQ(content.size(), WRITES * 8);
        EXPECT_EQ(std::memcmp(content.data(), pf.words.data(), content.size()), 0);
    }
    ExeFileClose(notified, IO_FILE_DONT_TRUNCATE);
    std::lock_guard<std::mutex> doneLock(done.lock);
    EXPECT_EQ(done.ops.size(), tail.size());
}

// How a file's operations pass between the threads that queue and wait and the workers:
// writes without notification that nobody waits for still run, on a worker and soon; a
// waiter that reaches an operation that notifies leaves it and the rest to a worker; and
// waiting with a time-out brings a worker for the awaited write.
TEST(W9xFile, QueuedWorkReachesAWorker) {
    TempDir dir;
    WriteLog seen;
    Completion done;
    u32 error;
    HExeFile file = Open(dir.File("data"), EXE_FILE_OPEN_WRITE, &error, CollectNotify, (uintptr_t)&done);
    ASSERT_TRUE(file);
    const long self = (long)gettid();
    char bytes[8] = "written";

    // Queued and left alone: a worker runs them within the deferral (generously bounded).
    for (u32 i = 0; i < 3; ++i)
        ExeFileWrite(file, i * 8, bytes, 8, 0, 0);
    for (int ms = 0; ms < 5000 && seen.Count() < 3; ++ms)
        usleep(1000);
    {
        std::lock_guard<std::mutex> guard(seen.lock);
        ASSERT_EQ(seen.writes.size(), 3u);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(seen.writes[i].offset, i * 8u);
            EXPECT_NE(seen.writes[i].thread, self);
        }
        seen.writes.clear();
    }

    // Silent, silent, notifying, silent; the caller waits for the last without a limit.
    for (u32 round = 0; round < 50; ++round) {
        u32 key = 0;
        for (u32 i = 0; i < 4; ++i)
            key = ExeFileWrite(file, i * 8, bytes, 8, i == 2 ? (u32)EXE_IO_FLAG_NOTIFY : 0u, round);
        ASSERT_EQ(ExeIoWait(file, key, EXE_WAIT_INFINITE), 1u);
        std::lock_guard<std::mutex> guard(seen.lock);
        ASSERT_EQ(seen.writes.size(), 4u);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(seen.writes[i].offset, i * 8u);
        EXPECT_NE(seen.writes[2].thread, self);
        seen.writes.clear();
    }

    // A time-out: the awaited write is not left to the deferred wake-up.
    for (u32 round = 0; round < 20; ++round) {
        u32 key = ExeFileWrite(file, 0, bytes, 8, 0, 0);
        EXPECT_EQ(ExeIoWait(file, key, 10000), 1u);
        std::lock_guard<std::mutex> guard(seen.lock);
        ASSERT_EQ(seen.writes.size(), 1u);
        EXPECT_NE(seen.writes[0].thread, self);
        seen.writes.clear();
    }
    ExeFileSetTestHook(nullptr, nullptr);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    std::lock_guard<std::mutex> doneLock(done.lock);
    EXPECT_EQ(done.ops.size(), 50u);
}

// Writes without notification that nobody waits for are left to a thread that may still wait
// for them for about a millisecond: no worker takes one sooner than half of that, whether the
// workers were quiet or keeping time for writes just before, and every one reaches a worker.
// (Each write has a file of its own: a worker that holds a file runs its later writes at once.)
TEST(W9xFile, UnwaitedWritesWaitForTheDeferral) {
    TempDir dir;
    using Clock = std::chrono::steady_clock;
    WriteLog seen;
    constexpr u32 ROUNDS = 12;
    HExeFile files[ROUNDS];
    for (u32 round = 0; round < ROUNDS; ++round) {
        u32 error;
        files[round] = Open(dir.File("data" + std::to_string(round)), EXE_FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(files[round]);
    }
    char bytes[8] = "written";
    Clock::time_point queued[ROUNDS];
    for (u32 round = 0; round < ROUNDS; ++round) {
        // Even rounds follow a quiet spell; odd ones come while the workers keep time.
        usleep(round % 2 ? 950 : 20000);
        queued[round] = Clock::now();
        ExeFileWrite(files[round], 0, bytes, 8, 0, 0);
    }
    for (int ms = 0; ms < 5000 && seen.Count() < ROUNDS; ++ms)
        usleep(1000);
    ExeFileSetTestHook(nullptr, nullptr);
    for (HExeFile file : files)
        ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    std::lock_guard<std::mutex> guard(seen.lock);
    ASSERT_EQ(seen.writes.size(), ROUNDS);
    for (const WriteLog::Write& write : seen.writes) {
        u32 round = 0;
        while (round < ROUNDS && write.path != dir.File("data" + std::to_string(round)))
            ++round;
        ASSERT_LT(round, ROUNDS) << write.path;
        EXPECT_GE(write.start - queued[round], std::chrono::microseconds(450)) << round;
    }
}
