// Helpers of the file manager tests: wide paths, waiting for commits, a power-loss hook.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Tests/Base/Rtl/Exe/ArcModel.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WideText.h"

using TestSupport::Wide;

// Opens an archive; the back end lets go of a file just after its last completion, so a file
// closed a moment ago may still be held.
inline FileMgrArchive* OpenArchive(const std::string& path, u32 flags, u32* result) {
    std::u16string wide(path.begin(), path.end());
    FileMgrArchive* arc = FileMgrOpenArchive(wide.c_str(), flags, result, nullptr);
    for (int i = 0; i < 2000 && !arc && *result == FILE_ERROR_SHARING; ++i) {
        usleep(1000);
        arc = FileMgrOpenArchive(wide.c_str(), flags, result, nullptr);
    }
    return arc;
}

using TestSupport::WaitIdle;

inline std::string LockString(FileMgrArchive* a, u32 id, u32 stream = 0) {
    u32 opened = 0;
    if (!FileMgrOpenStream(a, id, stream, FILE_OPEN_READ, &opened))
        return "<missing>";
    u32 bytes;
    const void* p = FileMgrLockStream(a, id, stream, &bytes);
    std::string s((const char*)p, bytes);
    FileMgrUnlock(p);
    FileMgrCloseStream(a, id, stream, &opened);
    return s;
}

// The transaction the archive holds (file 999 holds its number as text), 0 for none.
inline u32 FoundTransaction(FileMgrArchive* a) {
    std::string s = LockString(a, 999);
    return s == "<missing>" || s.empty() ? 0 : (u32)std::stoul(s);
}

inline void WriteString(FileMgrArchive* a, u32 id, const std::string& s, u32 stream = 0, u32 flags = 0) {
    u32 opened = 0;
    FileMgrWriteStream(a, id, stream, s.data(), (u32)s.size(), flags, &opened);
    FileMgrCloseStream(a, id, stream, &opened);
}

// Makes one change of a model transaction in the archive.
inline void ApplyOp(FileMgrArchive* arc, const ArcModel::Op& op, u32 writeFlags = 0) {
    switch (op.kind) {
        case ArcModel::Op::WRITE:
            WriteString(arc, op.id, op.bytes, op.other, writeFlags);
            break;
        case ArcModel::Op::LINK:
            FileMgrLink(arc, op.id, op.other);
            break;
        case ArcModel::Op::DEL:
            FileMgrDelete(arc, op.id);
            break;
    }
}

// "" when the archive holds every number and stream of the model and no other number up to
// maxId; else the first difference.
inline std::string CompareToModel(FileMgrArchive* arc, const ArcModel& model, u32 maxId) {
    std::map<u32, std::map<u32, std::string>> files = model.Files();
    for (auto& [id, streams] : files) {
        for (u32 s = 0; s < 2; ++s) {
            auto it = streams.find(s);
            std::string want = it == streams.end() ? "<missing>" : it->second;
            if (LockString(arc, id, s) != want)
                return "file " + std::to_string(id) + " stream " + std::to_string(s) + " differs";
        }
    }
    for (u32 id = 1; id <= maxId; ++id)
        if (!files.count(id) && FileMgrStreamExists(arc, id, 0))
            return "file " + std::to_string(id) + " should be gone";
    return "";
}

// Power loss through the file back end's test hook: every write to the watched file records
// what it overwrites, and every completed flush forgets the record. Once the power is cut,
// writes, flushes and truncations are skipped (reported as done); Restore() then puts the
// file back to its state at the last completed flush.
class PowerLossHook {
public:
    explicit PowerLossHook(const std::string& path) : m_path(path) { ExeFileSetTestHook(Hook, this); }
    ~PowerLossHook() { ExeFileSetTestHook(nullptr, nullptr); }

    // Cut the power at the given number of write, flush and truncate calls from now.
    void CutAfter(u32 calls) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_countdown = calls;
    }
    bool Dead() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_dead;
    }
    void Restore() {
        std::lock_guard<std::mutex> lock(m_lock);
        FILE* f = fopen(m_path.c_str(), "r+b");
        for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
            fseek(f, (long)it->offset, SEEK_SET);
            size_t put = fwrite(it->bytes.data(), 1, it->bytes.size(), f);
            (void)put;
        }
        fclose(f);
        if (m_journaledSize != ~0ull && truncate(m_path.c_str(), (off_t)m_journaledSize) != 0)
            perror("truncate");
        m_journal.clear();
        m_journaledSize = ~0ull;
        m_dead = false;
        m_countdown = 0;
    }

private:
    struct Record {
        u64 offset;
        std::vector<u8> bytes;
    };
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        static_cast<PowerLossHook*>(context)->OnCall(call, fault);
    }
    void OnCall(const ExeIoHookCall& call, ExeIoHookFault* fault) {
        if (!call.path || m_path != call.path || call.op == EXE_HOOK_OPEN || call.op == EXE_HOOK_READ)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        if (call.op == EXE_HOOK_FLUSHED) {
            if (!m_dead) {
                m_journal.clear();
                m_journaledSize = ~0ull;
            }
            return;
        }
        if (m_countdown && --m_countdown == 0)
            m_dead = true;
        if (m_dead) {
            fault->skip = true;
            return;
        }
        if (m_journaledSize == ~0ull) {
            struct stat st;
            fstat(call.fd, &st);
            m_journaledSize = (u64)st.st_size;
        }
        if (call.op == EXE_HOOK_WRITE) {
            Record r{call.offset, std::vector<u8>(call.bytes)};
            ssize_t got = pread(call.fd, r.bytes.data(), call.bytes, (off_t)call.offset);
            r.bytes.resize(got > 0 ? (size_t)got : 0);
            m_journal.push_back(std::move(r));
        } else if (call.op == EXE_HOOK_TRUNCATE) {
            // Bytes cut off by a truncation come back too.
            struct stat st;
            fstat(call.fd, &st);
            if ((u64)st.st_size > call.offset) {
                Record r{call.offset, std::vector<u8>((size_t)st.st_size - call.offset)};
                if (pread(call.fd, r.bytes.data(), r.bytes.size(), (off_t)call.offset) < 0)
                    r.bytes.clear();
                m_journal.push_back(std::move(r));
            }
        }
    }
    std::string m_path;
    std::mutex m_lock;
    std::vector<Record> m_journal;
    u64 m_journaledSize = ~0ull;
    u32 m_countdown = 0;
    bool m_dead = false;
};
